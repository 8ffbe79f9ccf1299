#include "platform/ui/EventInjector.h"

#include "platform/ui/View.h"

namespace ui {

struct EventInjector::Impl {
  std::shared_ptr<View> root;
  View* firstResponder = nullptr;
};

EventInjector::EventInjector(std::shared_ptr<View> root) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
}
EventInjector::~EventInjector() = default;

void EventInjector::mouseDown(const View&, const gfx::Point&, int) {}
void EventInjector::mouseDragged(const View&, const gfx::Point&) {}
void EventInjector::mouseUp(const View&, const gfx::Point&, int) {}
void EventInjector::cancelPointer() {}
void EventInjector::click(const View& view, const gfx::Point& point, int clickCount) {
  mouseDown(view, point, clickCount);
  mouseUp(view, point, clickCount);
}
void EventInjector::doubleClick(const View& view, const gfx::Point& point) {
  click(view, point, 1);
  click(view, point, 2);
}
void EventInjector::drag(const View&, const gfx::Point&, const gfx::Point&, int) {}
void EventInjector::keyDown(Key, unsigned, const std::string&) {}
void EventInjector::typeText(const std::string&) {}
View* EventInjector::firstResponder() const {
  return impl_->firstResponder;
}
bool EventInjector::makeFirstResponder(View* view) {
  impl_->firstResponder = view;
  return true;
}
void EventInjector::send(Event) {}

}  // namespace ui
