#pragma once
// Headless drawing: a view tree into a bitmap, with no window.

#include "platform/graphics/Bitmap.h"

namespace ui {

class View;

// Draws the view and its subviews at `scale` pixels per point into a
// transparent bitmap of ceil(bounds × scale) pixels (write it out with
// gfx::Bitmap::writePNG). A view outside a window is first laid out afresh
// at that scale (every view of the tree is marked as needing layout, so
// layer contents made from images are rendered at the snapshot's pixel
// density); a view in a window is drawn as it stands, after any pending
// layout. [main thread]
gfx::Bitmap snapshot(View& view, double scale = 1.0);

// The backing scale factor of views outside any window (1 unless a snapshot
// is being drawn). [main thread]
double headlessBackingScaleFactor();
void setHeadlessBackingScaleFactor(double scale);

}  // namespace ui
