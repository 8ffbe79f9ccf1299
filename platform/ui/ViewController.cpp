/*
 * Makes the controller's view the first time it is asked for and keeps the view's back pointer in
 * step. setView points the new view at this controller. Replacing the view or destroying the
 * controller clears that pointer, but only while it still points here. The lifecycle hooks do
 * nothing by default.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/View.h"

namespace ui {

ViewController::~ViewController() {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    // When loadView sets no view, viewDidLoad is skipped and the next view() call runs loadView
    // again.
    if (view_) viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->controller_ = this;
}

void ViewController::loadView() {}
void ViewController::viewDidLoad() {}
void ViewController::viewWillLayout() {}
void ViewController::viewDidLayout() {}
void ViewController::viewWillAppear() {}
void ViewController::viewDidAppear() {}
void ViewController::viewWillDisappear() {}
void ViewController::viewDidDisappear() {}

}  // namespace ui
