#pragma once
// Routing of events to views and recognisers (internal), shared by windows
// and by the headless event injector.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Event.h"

namespace ui {
class GestureRecognizer;
class View;
class Window;
namespace detail {

class Dispatcher {
 public:
  // Finds the deepest visible view at a point in window coordinates.
  using HitTest = std::function<View*(const gfx::Point&)>;
  explicit Dispatcher(HitTest hitTest) : hitTest_(std::move(hitTest)) {}

  void dispatch(const Event& event, Window* window);

  View* firstResponder() const { return firstResponder_; }
  // Moves focus as Window::makeFirstResponder describes.
  bool makeFirstResponder(View* view);
  // Forgets the responder and the press where they are inside `view`
  // (which is leaving the tree); no resign call.
  void forget(View& view);
  // Drops the focus without asking the responder (it gave it up itself).
  void dropFirstResponder(View& view);
  bool isPressing() const { return !pressed_.expired(); }
  // The view the pointer is in (hover), or null.
  View* pointerView() const { return hovered_.lock().get(); }

 private:
  void mouseDown(const Event& event);
  void mouseDragged(const Event& event);
  void mouseUp(const Event& event);
  void cancelPress(const Event& event);
  void mouseMoved(const Event& event);
  void mouseExited(const Event& event);
  void key(const Event& event, Window* window);

  HitTest hitTest_;
  View* firstResponder_ = nullptr;
  std::weak_ptr<View> pressed_;
  // The deepest visible view under the pointer as it last moved with no
  // button held.
  std::weak_ptr<View> hovered_;
  std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
};

// Event injectors without a window register the root of the tree they
// drive, so that views of that tree find the focus holder.
void registerWindowless(const View* root, Dispatcher* dispatcher);
void unregisterWindowless(Dispatcher* dispatcher);
Dispatcher* windowlessDispatcherFor(const View& view);

}  // namespace detail
}  // namespace ui
