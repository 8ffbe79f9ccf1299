#pragma once
// Images drawn by a closure each time they are rendered, and the current
// native drawing context.

#include <functional>
#include <memory>

#include "platform/graphics/Image.h"

typedef struct _cairo cairo_t;

namespace gfx {

// The image's handler, at each rendering: no current context, or one
// without a native context, answers false and draws nothing; otherwise calls
// draw with the native context and answers true.
std::shared_ptr<Image> renderPlatformImage(Size size, bool flipped,
                                           std::function<void(cairo_t*)> draw);

// The image's handler, at each rendering: no current context answers false;
// otherwise calls drawInContext and answers true.
std::shared_ptr<Image> renderPlatformImage(Size size, bool flipped,
                                           std::function<void()> drawInContext);

// The current context's native drawing context; null without a current
// context or when it has none.
cairo_t* currentCGContext();

}  // namespace gfx
