#pragma once
// Views: rectangles in a tree that draw themselves and take events.
//
// Coordinates: a view's frame is in its superview's coordinates (a root
// view's in the window's: origin at the bottom left of the content area,
// y up). A view's own coordinates (its bounds, origin (0, 0)) have the
// origin at the bottom left with y up, or, when isFlipped() answers true, at
// the top left with y down. convertPoint/convertRect map between any two
// views of a tree through the window's coordinates.
//
// Drawing, back to front: the view's layer background (if layer-backed),
// draw(), the backing layer's sublayers, then the subviews in order. Later
// subviews therefore draw above earlier ones, and hit testing asks them first.
//
// Views are shared objects: make them with std::make_shared (or View::make).
// A superview owns its subviews; the superview and window links are plain
// pointers cleared when the link ends. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Event.h"

namespace ui {

class GestureRecognizer;
class Layer;
class ViewController;
class Window;

// How a view's frame follows a change of its superview's size.
enum AutoresizingMask : unsigned {
  ViewNotSizable = 0,
  ViewMinXMargin = 1u << 0,
  ViewWidthSizable = 1u << 1,
  ViewMaxXMargin = 1u << 2,
  ViewMinYMargin = 1u << 3,
  ViewHeightSizable = 1u << 4,
  ViewMaxYMargin = 1u << 5,
};

// A size component that a view does not have (intrinsicContentSize).
inline constexpr double ViewNoIntrinsicMetric = -1;

class View;

// Animates a view's properties inside Animation::runAnimationGroup (see
// Animation.h). Outside a group the change animates over the default
// duration of the current animation context.
class ViewAnimator {
 public:
  explicit ViewAnimator(View& view) : view_(view) {}
  void setAlphaValue(double alpha);

 private:
  View& view_;
};

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(const gfx::Rect& frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  static std::shared_ptr<View> make(const gfx::Rect& frame = {}) {
    return std::make_shared<View>(frame);
  }

  // --- Geometry ---------------------------------------------------------
  const gfx::Rect& frame() const { return frame_; }
  // Moves and resizes the view. A size change resizes autoresizing subviews
  // and marks the view as needing layout.
  virtual void setFrame(const gfx::Rect& frame);
  void setFrameOrigin(const gfx::Point& origin);
  void setFrameSize(const gfx::Size& size);
  // (0, 0, frame width, frame height).
  gfx::Rect bounds() const { return {0, 0, frame_.size.width, frame_.size.height}; }
  virtual bool isFlipped() const { return false; }

  // A point or rectangle in `view`'s coordinates (null: the window's) in
  // this view's coordinates, and back. Both views must share a window, or
  // the same root when they have none.
  gfx::Point convertPointFromView(const gfx::Point& point, const View* view) const;
  gfx::Point convertPointToView(const gfx::Point& point, const View* view) const;
  gfx::Rect convertRectFromView(const gfx::Rect& rect, const View* view) const;
  gfx::Rect convertRectToView(const gfx::Rect& rect, const View* view) const;

  // --- Tree -------------------------------------------------------------
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // Adds the view above all others (moving it from any other superview).
  void addSubview(std::shared_ptr<View> view);
  // Inserts at `index` from the back (clamped to the end).
  void insertSubview(std::shared_ptr<View> view, std::size_t index);
  void removeFromSuperview();
  bool isDescendantOf(const View& view) const;
  // Hooks for subclasses.
  virtual void didAddSubview(View& subview);
  virtual void willRemoveSubview(View& subview);
  virtual void viewDidMoveToWindow();
  virtual void viewDidMoveToSuperview();

  // The window showing this view tree, or null.
  Window* window() const { return window_; }
  // Pixels per point where this view is shown: its window's backing scale
  // factor, or, outside a window, the headless scale (1 unless a snapshot is
  // being drawn at another scale).
  double backingScaleFactor() const;

  // --- Layout -----------------------------------------------------------
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  // Kept for layout code that places views by constraints (default true:
  // the autoresizing mask applies).
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }

  bool needsLayout() const { return needsLayout_; }
  void setNeedsLayout(bool needs);
  // Lays out the view's subviews. The base places the subviews that layout
  // constraints place (see Constraint.h); subclasses override it (calling
  // the base) to place their subviews.
  virtual void layout();
  // Runs layout() on this view and then on its subviews wherever it is
  // needed, top down.
  void layoutSubtreeIfNeeded();
  // The natural size of the content (a label's text, an image), or
  // ViewNoIntrinsicMetric in a component that has none.
  virtual gfx::Size intrinsicContentSize() const;

  // --- Visibility and drawing ---------------------------------------------
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  // Opacity of the view and its subviews, 0 to 1. A view of alpha 0 takes
  // no events.
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  ViewAnimator animator() { return ViewAnimator(*this); }

  bool wantsLayer() const { return wantsLayer_; }
  // Gives the view a backing layer (or takes it away).
  void setWantsLayer(bool wants);
  // The backing layer, or null when the view does not want one.
  const std::shared_ptr<Layer>& layer() const { return layer_; }

  // Marks the view as needing to be drawn: its window repaints the view's
  // rectangle (what of it the ancestors show) at its next display pass.
  // Setters call it only when a value changes. A hidden view marks nothing;
  // false only clears the flag.
  void setNeedsDisplay(bool needs = true);
  // Marks only `rect` (in this view's coordinates) as needing to be drawn.
  void setNeedsDisplayInRect(const gfx::Rect& rect);
  // Set by a change, cleared when the window has drawn the view.
  bool needsDisplay() const { return needsDisplay_; }
  // Draws the view's own content, with the current gfx context's user space
  // set to the view's coordinates (y up or down as isFlipped() says). The
  // base draws nothing.
  virtual void draw(const gfx::Rect& dirtyRect);

  // Draws an image upright into `rect` of this view's coordinates, in the
  // current context, whichever way the view is flipped.
  void drawImage(const gfx::Image& image, const gfx::Rect& rect) const;
  // The image rendered at this view's backing scale into a new bitmap (never
  // cached): what a layer's contents are made of.
  std::shared_ptr<gfx::Bitmap> bitmapForImage(const gfx::Image& image) const;

  // --- Events -------------------------------------------------------------
  // The deepest visible view at `point` (in the superview's coordinates),
  // this one or a descendant, or null.
  virtual View* hitTest(const gfx::Point& point);
  // Called for the press that hit this view, then for each drag and the
  // release wherever the pointer goes. The base does nothing.
  virtual void mouseDown(const Event& event);
  virtual void mouseDragged(const Event& event);
  virtual void mouseUp(const Event& event);
  virtual void rightMouseDown(const Event& event);
  // The pointer grab was lost during a press.
  virtual void mouseCancelled(const Event& event);
  // The pointer moving with no button held: the deepest visible view under
  // it gets mouseEntered when the pointer comes into it, mouseMoved for
  // every move inside it (the entering one included), and mouseExited when
  // the pointer goes to another view or leaves the window. The base does
  // nothing.
  virtual void mouseEntered(const Event& event);
  virtual void mouseMoved(const Event& event);
  virtual void mouseExited(const Event& event);

  // Keyboard focus (see Window::makeFirstResponder).
  virtual bool acceptsFirstResponder() const { return false; }
  // Asked when the view is about to become or stop being the first
  // responder; answering false refuses.
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }
  virtual void keyDown(const Event& event);
  virtual void keyUp(const Event& event);
  // Text typed while this view is the first responder (UTF-8).
  virtual void insertText(const std::string& text);

  // Recognisers see the presses, drags and releases that reach this view or
  // its descendants, in the order they were added.
  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const GestureRecognizer& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return recognizers_;
  }

  // The controller whose view this is (set by ViewController::setView).
  ViewController* viewController() const { return controller_; }

 protected:
  // Sets a property the view draws, marking the view for display only when
  // the value changes.
  template <class T, class V>
  void setDisplayed(T& property, V&& value) {
    if (property == value) return;
    property = std::forward<V>(value);
    setNeedsDisplay(true);
  }

 private:
  friend class ViewController;
  friend class Window;
  friend class EventInjector;
  friend struct ViewAccess;

  void setWindow(Window* window);
  // Tells the window to repaint `rect` (this view's coordinates) as far as
  // this view and its ancestors show it, hidden or not.
  void invalidateInWindow(const gfx::Rect& rect) const;
  void resizeSubviewsWithOldSize(const gfx::Size& oldSize);
  void updateOnScreen();

  gfx::Rect frame_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  ViewController* controller_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::shared_ptr<Layer> layer_;
  unsigned autoresizingMask_ = ViewNotSizable;
  double alpha_ = 1;
  bool autoresizesSubviews_ = true;
  bool translatesMask_ = true;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  bool hidden_ = false;
  bool wantsLayer_ = false;
  bool onScreen_ = false;
};

}  // namespace ui
