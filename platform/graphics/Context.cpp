/*
 * Keeps the drawing state in the base Context and updates it before calling each backend hook, so
 * backends only mirror it. Also holds each thread's current context, which Color's setters target.
 */
#include "platform/graphics/Context.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"

namespace gfx {

namespace {
// Being thread_local, setting the context on one thread never changes another thread's current
// context.
thread_local Context* currentContext = nullptr;
}

Transform Transform::after(const Transform& f) const {
  // Composes this ∘ f. Example: a scaling by 2 after a translation by (1,0) maps (0,0) to (2,0).
  return {a * f.a + c * f.b, b * f.a + d * f.b,        a * f.c + c * f.d,
          b * f.c + d * f.d, a * f.tx + c * f.ty + tx, b * f.tx + d * f.ty + ty};
}

Context* Context::current() {
  return currentContext;
}
void Context::setCurrent(Context* context) {
  currentContext = context;
}

void Context::setFillColor(const Color& color) {
  state_.fill = color;
  onSetFillColor(color);
}

void Context::setStrokeColor(const Color& color) {
  state_.stroke = color;
  onSetStrokeColor(color);
}

void Context::concat(const Transform& t) {
  state_.ctm = state_.ctm.after(t);
  onConcat(t);
}

void Context::saveState() {
  saved_.push_back(state_);
  onSave();
}

void Context::restoreState() {
  // An unmatched restore leaves both the state and the backend untouched.
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
  onRestore();
}

void Context::fillPath(const Path& path) {
  doFill(path);
}
void Context::strokePath(const Path& path) {
  doStroke(path);
}
void Context::drawBitmap(const Bitmap& bitmap, const Rect& dest) {
  doDrawBitmap(bitmap, dest);
}

void Color::setFill() const {
  if (Context* c = Context::current()) c->setFillColor(*this);
}

void Color::setStroke() const {
  if (Context* c = Context::current()) c->setStrokeColor(*this);
}

}  // namespace gfx
