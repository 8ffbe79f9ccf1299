/*
 * Wraps native drawing closures as images whose handler looks up the calling thread's current
 * context at each draw, not when the image is made, and exposes that context's cairo handle.
 */
#include "platform/graphics/PlatformImage.h"

#include "platform/graphics/Context.h"

namespace gfx {

std::shared_ptr<Image> renderPlatformImage(Size size, bool flipped,
                                           std::function<void(cairo_t*)> draw) {
  return Image::make(size, flipped, [draw = std::move(draw)](const Rect&) {
    Context* context = Context::current();
    if (!context) return false;
    cairo_t* cr = context->cairoContext();
    if (!cr) return false;
    // An empty draw closure still counts as drawn: the handler answers true whenever a native
    // context exists.
    if (draw) draw(cr);
    return true;
  });
}

std::shared_ptr<Image> renderPlatformImage(Size size, bool flipped,
                                           std::function<void()> drawInContext) {
  return Image::make(size, flipped, [drawInContext = std::move(drawInContext)](const Rect&) {
    if (!Context::current()) return false;
    if (drawInContext) drawInContext();
    return true;
  });
}

cairo_t* currentCGContext() {
  Context* context = Context::current();
  return context ? context->cairoContext() : nullptr;
}

}  // namespace gfx
