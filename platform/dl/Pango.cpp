/*
 * Binds the Pango, PangoCairo and GObject tables, each from its own shared library, once, at the
 * first call to its accessor; a failure in one library leaves the other two usable.
 */
#include "platform/dl/Pango.h"

namespace dl {

const PangoFunctions& pango() {
  // The function-local static is built once even when threads race; a failed load is kept and
  // rethrown by every later get().
  static const Bound<PangoFunctions> bound(
      "libpango-1.0.so.0",
      [](PangoFunctions& table, Binder& bind) { WOB_PANGO_FUNCTIONS(WOB_DL_BIND) });
  return bound.get();
}

const PangoCairoFunctions& pangoCairo() {
  static const Bound<PangoCairoFunctions> bound(
      "libpangocairo-1.0.so.0",
      [](PangoCairoFunctions& table, Binder& bind) { WOB_PANGOCAIRO_FUNCTIONS(WOB_DL_BIND) });
  return bound.get();
}

const GObjectFunctions& gobject() {
  static const Bound<GObjectFunctions> bound(
      "libgobject-2.0.so.0",
      [](GObjectFunctions& table, Binder& bind) { WOB_GOBJECT_FUNCTIONS(WOB_DL_BIND) });
  return bound.get();
}

}  // namespace dl
