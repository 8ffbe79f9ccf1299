#include "platform/ui/ViewController.h"

namespace ui {

ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (view_) viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {}
void ViewController::viewDidLoad() {}

}  // namespace ui
