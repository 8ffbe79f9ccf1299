/*
 * Binds Xlib's one-function table from libX11.so.6 once per process, at the first dl::x11() call.
 */
#include "platform/dl/X11.h"

namespace dl {

const X11Functions& x11() {
  static const Bound<X11Functions> bound(
      "libX11.so.6", [](X11Functions& table, Binder& bind) { WOB_X11_FUNCTIONS(WOB_DL_BIND) });
  return bound.get();
}

}  // namespace dl
