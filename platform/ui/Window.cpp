#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {
namespace {
bool& headlessDefault() {
  static bool headless = false;
  return headless;
}
std::vector<std::shared_ptr<Window>>& shownWindows() {
  static std::vector<std::shared_ptr<Window>> list;
  return list;
}
Window*& currentKeyWindow() {
  static Window* key = nullptr;
  return key;
}
}  // namespace

struct Window::Backend {
  bool headless = true;
};

bool WindowDelegate::windowShouldClose(Window&) {
  return true;
}
void WindowDelegate::windowWillClose(const Notification&) {}
void WindowDelegate::windowDidResize(const Notification&) {}

Window::Window(const gfx::Rect& contentRect, unsigned styleMask, BackingStoreType, bool)
    : styleMask_(styleMask),
      screenOrigin_(contentRect.origin),
      contentSize_(contentRect.size),
      backend_(std::make_unique<Backend>()) {
  backend_->headless = headlessDefault();
}

Window::~Window() {
  if (currentKeyWindow() == this) currentKeyWindow() = nullptr;
  if (contentView_) contentView_->setWindow(nullptr);
  if (menuBarView_) menuBarView_->setWindow(nullptr);
}

void Window::setHeadless(bool headless) {
  headlessDefault() = headless;
}
bool Window::isHeadlessDefault() {
  return headlessDefault();
}
bool Window::isHeadless() const {
  return backend_->headless;
}

std::vector<std::shared_ptr<Window>> Window::windows() {
  return shownWindows();
}

void Window::setTitle(const std::string& title) {
  title_ = title;
}

void Window::setContentView(std::shared_ptr<View> view) {
  if (contentView_ == view) return;
  if (contentView_) {
    auto old = contentView_;
    contentView_.reset();
    old->setWindow(nullptr);
    old->updateOnScreen();
  }
  contentView_ = std::move(view);
  if (contentView_) {
    contentView_->removeFromSuperview();
    contentView_->setFrame({0, 0, contentSize_.width, contentSize_.height});
    contentView_->setWindow(this);
    contentView_->updateOnScreen();
  }
  setViewsNeedDisplay(true);
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
  contentViewController_ = std::move(controller);
  if (!contentViewController_) return setContentView(nullptr);
  auto view = contentViewController_->view();
  const gfx::Size preferred = contentViewController_->preferredContentSize();
  if (preferred.width > 0 && preferred.height > 0) contentSize_ = preferred;
  setContentView(view);
}

void Window::setMenuBarView(std::shared_ptr<View> view) {
  if (menuBarView_) menuBarView_->setWindow(nullptr);
  menuBarView_ = std::move(view);
  if (menuBarView_) {
    menuBarView_->removeFromSuperview();
    menuBarView_->setFrame(
        {0, contentSize_.height, contentSize_.width, menuBarView_->frame().size.height});
    menuBarView_->setWindow(this);
    menuBarView_->updateOnScreen();
  }
  setViewsNeedDisplay(true);
}

double Window::menuBarHeight() const {
  return menuBarView_ ? menuBarView_->frame().size.height : 0;
}

void Window::setContentSize(const gfx::Size& size) {
  contentSize_ = size;
  layoutContent();
}

void Window::layoutContent() {
  if (contentView_) contentView_->setFrame({0, 0, contentSize_.width, contentSize_.height});
  if (menuBarView_)
    menuBarView_->setFrame({0, contentSize_.height, contentSize_.width, menuBarHeight()});
  setViewsNeedDisplay(true);
}

gfx::Rect Window::contentRect() const {
  return {screenOrigin_, contentSize_};
}
void Window::center() {}

void Window::makeKeyAndOrderFront() {
  if (closed_) return;
  if (!visible_) {
    visible_ = true;
    auto& list = shownWindows();
    auto self = shared_from_this();
    if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
    updateOnScreen();
  }
  currentKeyWindow() = this;
}

void Window::orderOut() {
  if (!visible_) return;
  visible_ = false;
  if (currentKeyWindow() == this) currentKeyWindow() = nullptr;
  updateOnScreen();
}

bool Window::isKeyWindow() const {
  return currentKeyWindow() == this;
}
Window* Window::keyWindow() {
  return currentKeyWindow();
}

void Window::close() {
  if (closed_) return;
  auto keep = shared_from_this();
  orderOut();
  closed_ = true;
  auto& list = shownWindows();
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
}

void Window::performClose() {
  if (auto d = delegate_.lock())
    if (!d->windowShouldClose(*this)) return;
  close();
}

void Window::addCloseObserver(std::function<void(Window&)>) {}

bool Window::makeFirstResponder(View* view) {
  firstResponder_ = view;
  return true;
}

void Window::setApplicationKeyHandler(KeyHandler) {}
void Window::sendEvent(Event) {}
View* Window::hitTest(const gfx::Point& point) const {
  if (menuBarView_)
    if (View* v = menuBarView_->hitTest(point)) return v;
  return contentView_ ? contentView_->hitTest(point) : nullptr;
}

void Window::setViewsNeedDisplay(bool needs) {
  needsDisplay_ = needs;
}
void Window::displayIfNeeded() {}
gfx::Bitmap Window::snapshot() {
  gfx::Bitmap bitmap(static_cast<int>(std::ceil(contentSize_.width * scale_)),
                     static_cast<int>(std::ceil((contentSize_.height + menuBarHeight()) * scale_)));
  return bitmap;
}
unsigned Window::sdlWindowID() const {
  return 0;
}
bool Window::processWindowSystemEvents() {
  return false;
}
void Window::displayAllIfNeeded() {}
bool Window::waitForWindowSystemEvent(double) {
  return false;
}
void Window::wakeWindowSystem() {}
void Window::dispatchMouse(const Event&) {}
void Window::dispatchKey(const Event&) {}
void Window::viewWillBeRemoved(View& view) {
  if (firstResponder_ && firstResponder_->isDescendantOf(view)) firstResponder_ = nullptr;
}
void Window::updateOnScreen() {
  if (contentView_) contentView_->updateOnScreen();
  if (menuBarView_) menuBarView_->updateOnScreen();
}
void Window::drawInto(gfx::Bitmap&, double) {}

}  // namespace ui
