#pragma once
// A context that rasterises with Cairo: anti-aliased fills and strokes into
// premultiplied RGBA.

#include "platform/graphics/Context.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class Bitmap;

class CairoContext : public Context {
 public:
  // Draws into the cairo context (takes its own reference). The current
  // cairo transform becomes device space: user space starts as identity.
  explicit CairoContext(cairo_t* cr);
  // Draws into the bitmap at `scale` pixels per point.
  explicit CairoContext(Bitmap& bitmap, double scale = 1.0);
  ~CairoContext() override;

  cairo_t* cairoContext() override { return cr_; }

 protected:
  void doFill(const Path& path) override;
  void doStroke(const Path& path) override;
  void doDrawBitmap(const Bitmap& bitmap, const Rect& dest) override;
  void onConcat(const Transform& t) override;
  void onSave() override;
  void onRestore() override;

 private:
  void buildPath(const Path& path);
  cairo_t* cr_;
};

}  // namespace gfx
