/*
 * Binds Cairo's function table from libcairo.so.2 once per process, at the first dl::cairo() call.
 */
#include "platform/dl/Cairo.h"

namespace dl {

const CairoFunctions& cairo() {
  static const Bound<CairoFunctions> bound(
      "libcairo.so.2",
      [](CairoFunctions& table, Binder& bind) { WOB_CAIRO_FUNCTIONS(WOB_DL_BIND) });
  return bound.get();
}

}  // namespace dl
