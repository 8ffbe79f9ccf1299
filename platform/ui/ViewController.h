#pragma once
// The base of view controllers. The view is made on first need: loadView()
// makes it and sets it with setView(), then viewDidLoad() runs. The base's
// loadView() makes none, so a controller without a view of its own stays
// unloaded.
//
// Lifecycle calls, all on the main thread:
// - viewDidLayout() after each layout pass of the view (View::layout of the
//   controller's view, run by a window, a snapshot or layoutSubtreeIfNeeded);
// - viewDidAppear() when the view comes on screen (in a shown window, the
//   view and its ancestors not hidden), viewDidDisappear() when it leaves
//   (window closed or ordered out, view removed or hidden).
// A controller does not own the window its view is in; the view refers back
// to the controller by a plain pointer cleared when either goes.

#include <memory>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  bool isViewLoaded() const { return view_ != nullptr; }
  // Loads the view when it is not loaded yet and answers it (null when none).
  std::shared_ptr<View> view();
  void setView(std::shared_ptr<View> view);

  virtual void loadView();
  virtual void viewDidLoad();
  virtual void viewWillLayout();
  virtual void viewDidLayout();
  virtual void viewWillAppear();
  virtual void viewDidAppear();
  virtual void viewWillDisappear();
  virtual void viewDidDisappear();

  // The size the controller's view would like; (0, 0) when it has none.
  gfx::Size preferredContentSize() const { return preferredContentSize_; }
  void setPreferredContentSize(const gfx::Size& size) { preferredContentSize_ = size; }

  // Whether the view is on screen (between viewDidAppear and
  // viewDidDisappear).
  bool isViewVisible() const { return visible_; }

 private:
  friend class View;
  std::shared_ptr<View> view_;
  gfx::Size preferredContentSize_;
  bool visible_ = false;
};

}  // namespace ui
