#pragma once
// Pango, PangoCairo and GObject (text layout on Cairo), opened at first use;
// see Library.h for why. Call `dl::pango_name(...)` where the libraries' own
// headers have `pango_name(...)`. Each library is a table of its own, as each
// is a shared library of its own.

#include <pango/pangocairo.h>

#include "platform/dl/Cairo.h"  // text is laid out on Cairo
#include "platform/dl/Library.h"

// Every Pango function we call.
#define WOB_PANGO_FUNCTIONS(X)                \
  X(pango_context_get_metrics)                \
  X(pango_font_description_free)              \
  X(pango_font_description_new)               \
  X(pango_font_description_set_absolute_size) \
  X(pango_font_description_set_family)        \
  X(pango_font_description_set_weight)        \
  X(pango_font_family_is_monospace)           \
  X(pango_font_map_create_context)            \
  X(pango_font_map_get_family)                \
  X(pango_font_metrics_get_ascent)            \
  X(pango_font_metrics_get_descent)           \
  X(pango_font_metrics_unref)                 \
  X(pango_layout_context_changed)             \
  X(pango_layout_get_context)                 \
  X(pango_layout_get_extents)                 \
  X(pango_layout_get_text)                    \
  X(pango_layout_index_to_pos)                \
  X(pango_layout_new)                         \
  X(pango_layout_set_font_description)        \
  X(pango_layout_set_single_paragraph_mode)   \
  X(pango_layout_set_text)                    \
  X(pango_layout_xy_to_index)

// Every PangoCairo function we call.
#define WOB_PANGOCAIRO_FUNCTIONS(X)       \
  X(pango_cairo_context_set_font_options) \
  X(pango_cairo_create_layout)            \
  X(pango_cairo_font_map_get_default)     \
  X(pango_cairo_show_layout)

// Every GObject function we call.
#define WOB_GOBJECT_FUNCTIONS(X) X(g_object_unref)

namespace dl {

struct PangoFunctions {
  WOB_PANGO_FUNCTIONS(WOB_DL_POINTER)
};
struct PangoCairoFunctions {
  WOB_PANGOCAIRO_FUNCTIONS(WOB_DL_POINTER)
};
struct GObjectFunctions {
  WOB_GOBJECT_FUNCTIONS(WOB_DL_POINTER)
};

// [any thread] Each library's functions, bound on the first call; each
// throws LoadError when its library cannot be loaded.
const PangoFunctions& pango();
const PangoCairoFunctions& pangoCairo();
const GObjectFunctions& gobject();

#define WOB_DL_PANGO_FUNCTION(name) WOB_DL_FUNCTION(pango, PangoFunctions, name)
#define WOB_DL_PANGOCAIRO_FUNCTION(name) WOB_DL_FUNCTION(pangoCairo, PangoCairoFunctions, name)
#define WOB_DL_GOBJECT_FUNCTION(name) WOB_DL_FUNCTION(gobject, GObjectFunctions, name)
WOB_PANGO_FUNCTIONS(WOB_DL_PANGO_FUNCTION)
WOB_PANGOCAIRO_FUNCTIONS(WOB_DL_PANGOCAIRO_FUNCTION)
WOB_GOBJECT_FUNCTIONS(WOB_DL_GOBJECT_FUNCTION)
#undef WOB_DL_PANGO_FUNCTION
#undef WOB_DL_PANGOCAIRO_FUNCTION
#undef WOB_DL_GOBJECT_FUNCTION

}  // namespace dl
