/*
 * Implements view geometry, the view tree, autoresizing, layout passes, invalidation and hit
 * testing. Conversions between views compose the detail toWindow transforms, inverting one side,
 * so every conversion passes through window coordinates. Tree changes keep the superview and
 * window links and the on-screen state in step, and run a controller's appear and disappear hooks
 * when that state flips. Invalidation clips a rectangle to each ancestor's bounds while mapping it
 * upward, then hands the result to the window.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animation.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/detail/Dispatch.h"
#include "platform/ui/detail/Drawing.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

using detail::inverted;
using detail::toSuperview;
using detail::toWindow;

// Maps two opposite corners and takes the rectangle they span; min and abs absorb a flip. For
// example, y' = 100 − y turns (0, 10, 20, 30) into corners (0, 90) and (20, 60), giving (0, 60,
// 20, 30).
gfx::Rect mapRect(const gfx::Transform& t, const gfx::Rect& r) {
  const gfx::Point p1 = t.apply({r.minX(), r.minY()});
  const gfx::Point p2 = t.apply({r.maxX(), r.maxY()});
  return {std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::abs(p2.x - p1.x), std::abs(p2.y - p1.y)};
}

}  // namespace

gfx::Point Event::locationInView(const View& view) const {
  return view.convertPointFromView(locationInWindow, nullptr);
}

View::View(const gfx::Rect& frame) : frame_(frame) {}

View::~View() {
  // Subviews that live on (held elsewhere) leave the tree and its window.
  for (auto& sub : subviews_) {
    sub->superview_ = nullptr;
    sub->setWindow(nullptr);
  }
  // Recognisers and the layer lose their back-pointer to this view, so they hold no pointer to the
  // destroyed view.
  for (auto& r : recognizers_) r->view_ = nullptr;
  if (layer_) layer_->hostView_ = nullptr;
  if (controller_ && controller_->view_.get() == this) controller_ = nullptr;
}

void View::setFrame(const gfx::Rect& frame) {
  const gfx::Size oldSize = frame_.size;
  if (frame == frame_) return;
  // Where the view was, then (below) where it is.
  if (!isHiddenOrHasHiddenAncestor()) invalidateInWindow(bounds());
  frame_ = frame;
  // Keeps the backing layer's bounds equal to the view's new bounds.
  if (layer_) layer_->bounds_ = bounds();
  // A pure move neither resizes subviews nor marks layout; setNeedsDisplay below then marks the
  // new place.
  if (!(oldSize == frame.size)) {
    resizeSubviewsWithOldSize(oldSize);
    setNeedsLayout(true);
  }
  setNeedsDisplay(true);
}

void View::setFrameOrigin(const gfx::Point& origin) {
  setFrame({origin, frame_.size});
}
void View::setFrameSize(const gfx::Size& size) {
  setFrame({frame_.origin, size});
}

// Shares each axis's size change equally among the flexible parts the subview's mask names. With
// dw = 30 and MinXMargin | WidthSizable, each part gets 15, so the origin moves 15 right and the
// width grows 15. A MaxXMargin part takes its share but changes nothing in the frame.
void View::resizeSubviewsWithOldSize(const gfx::Size& oldSize) {
  if (!autoresizesSubviews_) return;
  const double dw = frame_.size.width - oldSize.width;
  const double dh = frame_.size.height - oldSize.height;
  if (dw == 0 && dh == 0) return;
  for (auto& sub : subviews_) {
    const unsigned m = sub->autoresizingMask_;
    if (m == ViewNotSizable) continue;
    gfx::Rect f = sub->frame_;
    auto share = [](double delta, bool lo, bool mid, bool hi, double& origin, double& size) {
      const int n = int(lo) + int(mid) + int(hi);
      if (n == 0) return;
      const double part = delta / n;
      if (lo) origin += part;
      if (mid) size += part;
    };
    share(dw, m & ViewMinXMargin, m & ViewWidthSizable, m & ViewMaxXMargin, f.origin.x,
          f.size.width);
    // Margins are in the superview's coordinates: in a flipped view the
    // "min Y" margin is the top one, which is what moves the origin there too.
    share(dh, m & ViewMinYMargin, m & ViewHeightSizable, m & ViewMaxYMargin, f.origin.y,
          f.size.height);
    // A shrink can push sizes below zero, so sizes are clamped; origins are not.
    if (f.size.width < 0) f.size.width = 0;
    if (f.size.height < 0) f.size.height = 0;
    // The subview's own setFrame then resizes its subviews in turn when its size changed.
    sub->setFrame(f);
  }
}

// A null view means the point is already in window coordinates; otherwise it goes into the window
// through `view`'s transform, then out through the inverse of this view's.
gfx::Point View::convertPointFromView(const gfx::Point& point, const View* view) const {
  const gfx::Point inWindow = view ? toWindow(*view).apply(point) : point;
  return inverted(toWindow(*this)).apply(inWindow);
}

gfx::Point View::convertPointToView(const gfx::Point& point, const View* view) const {
  const gfx::Point inWindow = toWindow(*this).apply(point);
  return view ? inverted(toWindow(*view)).apply(inWindow) : inWindow;
}

gfx::Rect View::convertRectFromView(const gfx::Rect& rect, const View* view) const {
  const gfx::Transform t = view ? toWindow(*view) : gfx::Transform{};
  // The transforms are composed first (t applied before the inverse), so mapRect runs once over
  // the whole path.
  return mapRect(inverted(toWindow(*this)).after(t), rect);
}

gfx::Rect View::convertRectToView(const gfx::Rect& rect, const View* view) const {
  const gfx::Transform back = view ? inverted(toWindow(*view)) : gfx::Transform{};
  return mapRect(back.after(toWindow(*this)), rect);
}

void View::addSubview(std::shared_ptr<View> view) {
  insertSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
  // Rejects null, the view itself and any ancestor of this view, since adding one would make a
  // cycle.
  if (!view || view.get() == this || isDescendantOf(*view)) return;
  auto keep = view;
  view->removeFromSuperview();
  // The index is clamped after the removal, so moving a view within this same superview shifts the
  // list first. Moving subview a of [a, b, c] to index 3 gives [b, c, a].
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = this;
  // Links come first, then the hooks, then the on-screen state (which may run controller hooks),
  // then display marking, which needs the window link to reach the window.
  view->setWindow(window_);
  view->viewDidMoveToSuperview();
  didAddSubview(*view);
  view->updateOnScreen();
  view->setNeedsDisplay(true);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // Erasing this view from the parent's list may drop its last owner; keep holds it until the
  // method returns.
  auto keep = shared_from_this();
  // What it showed is uncovered.
  if (!isHiddenOrHasHiddenAncestor()) invalidateInWindow(bounds());
  parent->willRemoveSubview(*this);
  // Focus and a press inside the leaving subtree are let go of.
  if (window_)
    window_->viewWillBeRemoved(*this);
  else if (detail::Dispatcher* d = detail::windowlessDispatcherFor(*this))
    d->forget(*this);
  auto& list = parent->subviews_;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::shared_ptr<View>& v) { return v.get() == this; }),
             list.end());
  superview_ = nullptr;
  setWindow(nullptr);
  // Links are already cleared here, so updateOnScreen finds no window and runs the disappear hooks
  // of controllers that were on screen.
  viewDidMoveToSuperview();
  updateOnScreen();
}

// A view counts as a descendant of itself.
bool View::isDescendantOf(const View& view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == &view) return true;
  return false;
}

void View::didAddSubview(View&) {}
void View::willRemoveSubview(View&) {}
void View::viewDidMoveToWindow() {}
void View::viewDidMoveToSuperview() {}

void View::setWindow(Window* window) {
  // Recursion goes on even when this view's window is unchanged, so any subview whose window
  // differs is still updated. viewDidMoveToWindow runs only where the window changed, after that
  // view's subviews.
  if (window_ == window) {
    for (auto& sub : subviews_) sub->setWindow(window);
    return;
  }
  window_ = window;
  for (auto& sub : subviews_) sub->setWindow(window);
  viewDidMoveToWindow();
}

double View::backingScaleFactor() const {
  return window_ ? window_->backingScaleFactor() : headlessBackingScaleFactor();
}

void View::setNeedsLayout(bool needs) {
  // The window lays out on every display pass; what the layout moves or
  // changes marks itself for display.
  needsLayout_ = needs;
}

void View::layout() {
  // Subviews placed by layout constraints.
  Constraint::layoutSubviewsOfView(*this);
}

void View::layoutSubtreeIfNeeded() {
  if (needsLayout_) {
    // The flag is cleared before layout(), so a layout that marks the view again leaves it for the
    // next pass. viewDidLayout is skipped if layout gave the view to another controller or to
    // none.
    needsLayout_ = false;
    ViewController* controller = controller_;
    if (controller) controller->viewWillLayout();
    layout();
    if (controller_ && controller_ == controller) controller->viewDidLayout();
  }
  // Copy: a layout pass may rearrange the tree.
  const auto subviews = subviews_;
  for (auto& sub : subviews) sub->layoutSubtreeIfNeeded();
}

gfx::Size View::intrinsicContentSize() const {
  return {ViewNoIntrinsicMetric, ViewNoIntrinsicMetric};
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  updateOnScreen();
  // The flag is set directly because setNeedsDisplay marks nothing while the view is hidden. Both
  // hiding and showing repaint the bounds, unless an ancestor hides them anyway.
  needsDisplay_ = true;
  if (!superview_ || !superview_->isHiddenOrHasHiddenAncestor()) invalidateInWindow(bounds());
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->hidden_) return true;
  return false;
}

void View::setAlphaValue(double alpha) {
  if (alpha_ == alpha) return;
  alpha_ = alpha;
  setNeedsDisplay(true);
}

void View::setWantsLayer(bool wants) {
  if (wantsLayer_ == wants) return;
  wantsLayer_ = wants;
  if (wants) {
    layer_ = Layer::make();
    layer_->hostView_ = this;
    layer_->setBounds(bounds());
  } else if (layer_) {
    // The old layer may still be held elsewhere, so it is unlinked from this view before it is
    // released.
    layer_->hostView_ = nullptr;
    layer_.reset();
  }
  setNeedsDisplay(true);
}

void View::setNeedsDisplay(bool needs) {
  needsDisplay_ = needs;
  if (needs && !isHiddenOrHasHiddenAncestor()) invalidateInWindow(bounds());
}

void View::setNeedsDisplayInRect(const gfx::Rect& rect) {
  needsDisplay_ = true;
  if (!isHiddenOrHasHiddenAncestor()) invalidateInWindow(rect);
}

void View::invalidateInWindow(const gfx::Rect& rect) const {
  if (!window_) return;
  // A view draws nothing outside its bounds (the drawing pass clips each
  // view to them: rotated layers and shadows included), nor outside its
  // ancestors'.
  gfx::Rect r = rect.standardized();
  // Each step clips to the view's bounds in its own coordinates, then maps into its superview's. A
  // root view's frame is in window coordinates, so the loop ends there. For example, (−10, 0, 50,
  // 20) in a 30 × 20 view is clipped to (0, 0, 30, 20) before mapping.
  for (const View* v = this; v; v = v->superview_) {
    r = r.intersection(v->bounds());
    if (r.isEmpty()) return;
    r = mapRect(toSuperview(*v), r);
  }
  window_->setNeedsDisplayInRect(r);
}

void View::draw(const gfx::Rect&) {}

void View::drawImage(const gfx::Image& image, const gfx::Rect& rect) const {
  gfx::Context* context = gfx::Context::current();
  if (!context) return;
  if (isFlipped()) {
    image.draw(*context, rect);
    return;
  }
  context->saveState();
  // Mirrors within rect: y' = minY + maxY − y swaps the rect's top and bottom edges in place. For
  // rect y 10..40, y' = 50 − y.
  context->concat({1, 0, 0, -1, 0, rect.minY() + rect.maxY()});
  image.draw(*context, rect);
  context->restoreState();
}

std::shared_ptr<gfx::Bitmap> View::bitmapForImage(const gfx::Image& image) const {
  return std::make_shared<gfx::Bitmap>(gfx::Bitmap::of(image, backingScaleFactor()));
}

View* View::hitTest(const gfx::Point& point) {
  // !(alpha_ > 0) also rejects a NaN alpha.
  if (hidden_ || !(alpha_ > 0)) return nullptr;
  const gfx::Point local = inverted(toSuperview(*this)).apply(point);
  const gfx::Rect b = bounds();
  // The bounds test is half-open: a point on the max x or max y edge misses.
  if (!(local.x >= b.minX() && local.x < b.maxX() && local.y >= b.minY() && local.y < b.maxY()))
    return nullptr;
  // Subviews are asked front to back, from the last added to the first.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (View* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

void View::mouseDown(const Event&) {}
void View::mouseDragged(const Event&) {}
void View::mouseUp(const Event&) {}
void View::rightMouseDown(const Event&) {}
void View::mouseCancelled(const Event&) {}
void View::mouseEntered(const Event&) {}
void View::mouseMoved(const Event&) {}
void View::mouseExited(const Event&) {}
void View::keyDown(const Event&) {}
void View::keyUp(const Event&) {}
void View::insertText(const std::string&) {}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  // A recogniser belongs to one view, so it is first taken off any other view; adding it again to
  // the same view does nothing.
  if (recognizer->view_ && recognizer->view_ != this)
    recognizer->view_->removeGestureRecognizer(*recognizer);
  if (recognizer->view_ == this) return;
  recognizer->view_ = this;
  recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                         [&](const auto& r) { return r.get() == &recognizer; });
  if (it == recognizers_.end()) return;
  (*it)->view_ = nullptr;
  recognizers_.erase(it);
}

void View::updateOnScreen() {
  // Recomputed from scratch each time: the view must have a window, that window must be visible,
  // and no view up the chain may be hidden.
  const bool on = window_ && window_->isVisible() && !isHiddenOrHasHiddenAncestor();
  if (on != onScreen_) {
    onScreen_ = on;
    if (controller_) {
      ViewController* c = controller_;
      if (on) {
        c->viewWillAppear();
        // visible_ changes between the will and did hooks, so each hook sees the state before or
        // after the change.
        c->visible_ = true;
        c->viewDidAppear();
      } else {
        c->viewWillDisappear();
        c->visible_ = false;
        c->viewDidDisappear();
      }
    }
  }
  // Iterates over a copy, because the controller hooks may change the subviews. Each subview
  // recomputes its own state even when this view's state did not change.
  const auto subviews = subviews_;
  for (auto& sub : subviews) sub->updateOnScreen();
}

}  // namespace ui
