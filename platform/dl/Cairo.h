#pragma once
// Cairo (raster drawing and PNG output), opened at first use; see Library.h
// for why. Call `dl::cairo_name(...)` where the library's own header has
// `cairo_name(...)`.

#include <cairo.h>

#include "platform/dl/Library.h"

// Every Cairo function we call.
#define WOB_CAIRO_FUNCTIONS(X)           \
  X(cairo_clip)                          \
  X(cairo_clip_extents)                  \
  X(cairo_close_path)                    \
  X(cairo_create)                        \
  X(cairo_curve_to)                      \
  X(cairo_destroy)                       \
  X(cairo_fill)                          \
  X(cairo_font_options_create)           \
  X(cairo_font_options_destroy)          \
  X(cairo_font_options_set_antialias)    \
  X(cairo_font_options_set_hint_metrics) \
  X(cairo_font_options_set_hint_style)   \
  X(cairo_get_matrix)                    \
  X(cairo_get_source)                    \
  X(cairo_image_surface_create)          \
  X(cairo_image_surface_get_data)        \
  X(cairo_image_surface_get_stride)      \
  X(cairo_line_to)                       \
  X(cairo_matrix_init)                   \
  X(cairo_move_to)                       \
  X(cairo_new_path)                      \
  X(cairo_paint)                         \
  X(cairo_paint_with_alpha)              \
  X(cairo_pattern_set_filter)            \
  X(cairo_pop_group_to_source)           \
  X(cairo_push_group)                    \
  X(cairo_rectangle)                     \
  X(cairo_reference)                     \
  X(cairo_restore)                       \
  X(cairo_save)                          \
  X(cairo_scale)                         \
  X(cairo_set_fill_rule)                 \
  X(cairo_set_line_width)                \
  X(cairo_set_operator)                  \
  X(cairo_set_source_rgba)               \
  X(cairo_set_source_surface)            \
  X(cairo_stroke)                        \
  X(cairo_surface_destroy)               \
  X(cairo_surface_flush)                 \
  X(cairo_surface_status)                \
  X(cairo_status_to_string)              \
  X(cairo_surface_write_to_png_stream)   \
  X(cairo_transform)                     \
  X(cairo_translate)

namespace dl {

struct CairoFunctions {
  WOB_CAIRO_FUNCTIONS(WOB_DL_POINTER)
};

// [any thread] Cairo's functions, bound on the first call; throws LoadError
// when the library cannot be loaded.
const CairoFunctions& cairo();

#define WOB_DL_CAIRO_FUNCTION(name) WOB_DL_FUNCTION(cairo, CairoFunctions, name)
WOB_CAIRO_FUNCTIONS(WOB_DL_CAIRO_FUNCTION)
#undef WOB_DL_CAIRO_FUNCTION

}  // namespace dl
