#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/dl/Cairo.h"
#include "platform/dl/Sdl.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/detail/Dispatch.h"
#include "platform/ui/detail/Display.h"
#include "platform/ui/detail/Drawing.h"
#include "platform/ui/detail/Keyboard.h"

namespace ui {
namespace {

// More marked rectangles than this and the next pass draws everything.
constexpr std::size_t kMaxPendingRects = 64;

// The window background behind the views.
constexpr gfx::Color kWindowBackground{0.93, 0.93, 0.93, 1};
// The nominal screen of headless windows, in points.
constexpr gfx::Size kHeadlessScreen{1440, 900};
// How far from the last press, in points either way, a press may land and
// still be the next click of a series (GTK's double-click distance).
constexpr double kClickDistance = 5;

bool envFlag(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

bool& headlessDefault() {
  static bool headless = envFlag("WOB_UI_HEADLESS");
  return headless;
}

double defaultScale() {
  const char* v = std::getenv("WOB_UI_SCALE");
  if (!v) return 1.0;
  const double s = std::atof(v);
  return s >= 1 && s <= 4 ? s : 1.0;
}

// The registries below are never destroyed: a window that a static object
// owns (a program's delegate) is released during exit, after function
// statics are gone, and still takes itself out of them.
std::vector<std::shared_ptr<Window>>& shownWindows() {
  static auto* list = new std::vector<std::shared_ptr<Window>>;
  return *list;
}

// Every window with an SDL window, for routing SDL events.
std::vector<Window*>& sdlWindows() {
  static auto* list = new std::vector<Window*>;
  return *list;
}

Window*& currentKeyWindow() {
  static Window* key = nullptr;
  return key;
}

Window::KeyHandler& applicationKeyHandler() {
  static Window::KeyHandler handler;
  return handler;
}

Window::MenuBarProvider& menuBarProvider() {
  static Window::MenuBarProvider provider;
  return provider;
}

std::vector<std::function<void(Window&)>>& closeObservers() {
  static std::vector<std::function<void(Window&)>> list;
  return list;
}

// SDL video is set up once, on the first real window; wake-ups from other
// threads push a user event only once it is.
std::atomic<bool> sdlReady{false};
Uint32 wakeEventType = 0;

// Starts SDL's video on a driver that shows windows, or throws NoDisplayError
// saying what was there to try.
void startVideo() {
  const detail::Environment env = detail::processEnvironment();
  if (!env("SDL_VIDEODRIVER")) {
    std::vector<std::string> available;
    for (int i = 0, n = dl::SDL_GetNumVideoDrivers(); i < n; ++i)
      if (const char* name = dl::SDL_GetVideoDriver(i)) available.emplace_back(name);
    const std::string drivers = detail::videoDriversToTry(available, env);
    if (drivers.empty())
      throw NoDisplayError(detail::displayEnvironment(env) +
                           "; SDL has no video driver that shows windows");
    dl::SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (dl::SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw NoDisplayError(detail::displayEnvironment(env) + "; SDL: " + dl::SDL_GetError());
  // Only a driver the user named may draw nowhere (SDL falls back to one
  // when SDL_VIDEODRIVER is set but empty).
  const char* driver = dl::SDL_GetCurrentVideoDriver();
  if (!driver || (detail::drawsNowhere(driver) && !detail::namedByUser(driver, env))) {
    const std::string taken = driver ? driver : "no";
    dl::SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw NoDisplayError(detail::displayEnvironment(env) + "; SDL took its " + taken +
                         " video driver, which shows nothing");
  }
}

void initSDL() {
  if (sdlReady.load()) return;
  try {
    dl::sdl();
  } catch (const dl::LoadError& e) {
    throw std::runtime_error(std::string("ui::Window: cannot open a window: ") + e.what());
  }
  // Signals keep their default meaning: SIGTERM and SIGINT end the process.
  dl::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  dl::SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  dl::SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Plain window surfaces: an accelerated one makes SDL destroy and create
  // the window again (with an OpenGL visual) on its first frame, after it is
  // shown.
  dl::SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  startVideo();
  wakeEventType = dl::SDL_RegisterEvents(1);
  // The window system's own events, for the state each key event had.
  dl::SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  dl::SDL_StartTextInput();
  sdlReady.store(true);
}

// The keypad's navigation keys: those printed under its digits and period.
Key keypadNavigationKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_7:
      return Key::home;
    case SDLK_KP_1:
      return Key::end;
    case SDLK_KP_4:
      return Key::left;
    case SDLK_KP_6:
      return Key::right;
    case SDLK_KP_8:
      return Key::up;
    case SDLK_KP_2:
      return Key::down;
    case SDLK_KP_PERIOD:
      return Key::forwardDelete;
    default:
      return Key::none;
  }
}

Key keyFor(SDL_Keycode sym, Uint16 mod) {
  // SDL names a keypad key by its digit whatever Num Lock says. As X's keypad
  // type has it, the key is its navigation key with Num Lock off, or with
  // Shift held (X then makes no text of it); with Num Lock on it types its
  // digit or the period through text input instead.
  if (!(mod & KMOD_NUM) || (mod & KMOD_SHIFT)) {
    const Key navigation = keypadNavigationKey(sym);
    if (navigation != Key::none) return navigation;
  }
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::returnKey;
    case SDLK_TAB:
      return Key::tab;
    case SDLK_ESCAPE:
      return Key::escape;
    case SDLK_BACKSPACE:
      return Key::backspace;
    case SDLK_DELETE:
      return Key::forwardDelete;
    case SDLK_LEFT:
      return Key::left;
    case SDLK_RIGHT:
      return Key::right;
    case SDLK_UP:
      return Key::up;
    case SDLK_DOWN:
      return Key::down;
    case SDLK_HOME:
      return Key::home;
    case SDLK_END:
      return Key::end;
    default:
      return Key::character;
  }
}

unsigned modifiersFor(Uint16 mod) {
  unsigned flags = 0;
  if (mod & KMOD_SHIFT) flags |= ModifierShift;
  if (mod & KMOD_CTRL) flags |= ModifierControl;
  if (mod & KMOD_ALT) flags |= ModifierOption;
  if (mod & KMOD_GUI) flags |= ModifierCommand;
  return flags;
}

// Num Lock and the layout's third level as the X event behind the next key
// event SDL reports had them (detail::layoutModifiers); empty where SDL runs
// on another window system, and once that key event has taken them.
std::optional<Uint16>& nextKeyLayoutModifiers() {
  static std::optional<Uint16> modifiers;
  return modifiers;
}

// A key event's modifiers with Num Lock and AltGr as the layout gave them:
// SDL's own hold Num Lock as SDL last saw it change, and AltGr as right Alt.
Uint16 keyModifiers(Uint16 mod) {
  std::optional<Uint16>& layout = nextKeyLayoutModifiers();
  if (!layout) return mod;
  mod = (mod & ~(KMOD_NUM | KMOD_MODE)) | *layout;
  layout.reset();
  return mod;
}

// Whether text typed with these modifiers came from the layout's third level
// (AltGr) and so is typing, not an Alt shortcut: left Alt, Control or Super
// held too still make a shortcut.
bool typedWithAltGr(Uint16 mod) {
  return (mod & KMOD_MODE) && !(mod & (KMOD_LALT | KMOD_CTRL | KMOD_GUI));
}

// The last press in any window: where (window coordinates) and which button,
// and its count in the series of clicks.
struct Press {
  const Window* window = nullptr;
  Uint8 button = 0;
  gfx::Point at;
  int clicks = 0;
};
Press& lastPress() {
  static Press press;
  return press;
}

}  // namespace

struct Window::Backend {
  bool headless = true;
  SDL_Window* window = nullptr;
  // The window surface last drawn on and its size: a new one (after a
  // resize) is drawn on whole.
  SDL_Surface* surface = nullptr;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  // The last key event's modifiers. SDL sends the text a key types right
  // after the key's press, without them; the text input event carries them.
  Uint16 keyModifiers = 0;
};

bool WindowDelegate::windowShouldClose(Window&) {
  return true;
}
void WindowDelegate::windowWillClose(const Notification&) {}
void WindowDelegate::windowDidResize(const Notification&) {}

Window::Window(const gfx::Rect& contentRect, unsigned styleMask, BackingStoreType, bool)
    : styleMask_(styleMask),
      screenOrigin_(contentRect.origin),
      contentSize_(contentRect.size.width > 0 ? contentRect.size.width : 0,
                   contentRect.size.height > 0 ? contentRect.size.height : 0),
      scale_(defaultScale()),
      dispatcher_(
          std::make_unique<detail::Dispatcher>([this](const gfx::Point& p) { return hitTest(p); })),
      backend_(std::make_unique<Backend>()) {
  backend_->headless = headlessDefault();
  if (backend_->headless) scale_ = 1.0;
  if (const MenuBarProvider provider = menuBarProvider())
    if (auto bar = provider(*this)) setMenuBarView(std::move(bar));
}

Window::~Window() {
  if (currentKeyWindow() == this) currentKeyWindow() = nullptr;
  destroyBackendWindow();
  if (contentView_) contentView_->setWindow(nullptr);
  if (menuBarView_) menuBarView_->setWindow(nullptr);
  if (overlayView_) overlayView_->setWindow(nullptr);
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
  if (backend_->window) dl::SDL_SetWindowTitle(backend_->window, title_.c_str());
}

// --- Content ---------------------------------------------------------------

void Window::setContentView(std::shared_ptr<View> view) {
  if (contentView_ == view) return;
  if (contentView_) {
    auto old = std::move(contentView_);
    contentView_.reset();
    dispatcher_->forget(*old);
    old->setWindow(nullptr);
    old->updateOnScreen();
  }
  if (view) {
    view->removeFromSuperview();
    view->setFrame({0, 0, contentSize_.width, contentSize_.height});
    contentView_ = std::move(view);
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
  if (preferred.width > 0 && preferred.height > 0) setContentSize(preferred);
  setContentView(view);
}

void Window::setMenuBarView(std::shared_ptr<View> view) {
  if (menuBarView_) {
    auto old = std::move(menuBarView_);
    menuBarView_.reset();
    dispatcher_->forget(*old);
    old->setWindow(nullptr);
    old->updateOnScreen();
  }
  if (view) {
    view->removeFromSuperview();
    menuBarView_ = std::move(view);
    menuBarView_->setWindow(this);
    menuBarView_->updateOnScreen();
  }
  layoutContent();
}

void Window::setMenuBarProvider(MenuBarProvider provider) {
  menuBarProvider() = std::move(provider);
}

void Window::setOverlayView(std::shared_ptr<View> view) {
  if (overlayView_) {
    auto old = std::move(overlayView_);
    overlayView_.reset();
    dispatcher_->forget(*old);
    old->setWindow(nullptr);
    old->updateOnScreen();
  }
  if (view) {
    view->removeFromSuperview();
    overlayView_ = std::move(view);
    overlayView_->setWindow(this);
    overlayView_->updateOnScreen();
  }
  setViewsNeedDisplay(true);
}

double Window::menuBarHeight() const {
  return menuBarView_ ? std::max(0.0, menuBarView_->frame().size.height) : 0;
}

// --- Geometry --------------------------------------------------------------

void Window::setContentSize(const gfx::Size& size) {
  contentSize_ = {std::max(0.0, size.width), std::max(0.0, size.height)};
  layoutContent();
  if (backend_->window) {
    dl::SDL_SetWindowSize(
        backend_->window, static_cast<int>(std::lround(contentSize_.width * scale_)),
        static_cast<int>(std::lround((contentSize_.height + menuBarHeight()) * scale_)));
  }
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

void Window::center() {
  gfx::Size screen = kHeadlessScreen;
  if (!backend_->headless && sdlReady.load()) {
    SDL_Rect r;
    if (dl::SDL_GetDisplayBounds(0, &r) == 0) screen = {r.w / scale_, r.h / scale_};
  }
  const double totalHeight = contentSize_.height + menuBarHeight();
  screenOrigin_ = {std::floor((screen.width - contentSize_.width) / 2),
                   std::floor((screen.height - totalHeight) / 2)};
  centred_ = true;
  if (backend_->window)
    dl::SDL_SetWindowPosition(backend_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// --- Ordering --------------------------------------------------------------

void Window::createBackendWindow() {
  if (backend_->headless || backend_->window) return;
  initSDL();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (styleMask_ & WindowStyleMaskResizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!(styleMask_ & WindowStyleMaskTitled)) flags |= SDL_WINDOW_BORDERLESS;
  const int w = static_cast<int>(std::lround(contentSize_.width * scale_));
  const int h = static_cast<int>(std::lround((contentSize_.height + menuBarHeight()) * scale_));
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (!centred_) {
    SDL_Rect r{0, 0, 0, 0};
    dl::SDL_GetDisplayBounds(0, &r);
    x = static_cast<int>(std::lround(screenOrigin_.x * scale_));
    y = r.h - h - static_cast<int>(std::lround(screenOrigin_.y * scale_));
  }
  backend_->window =
      dl::SDL_CreateWindow(title_.c_str(), x, y, std::max(w, 1), std::max(h, 1), flags);
  if (!backend_->window)
    throw std::runtime_error(std::string("ui::Window: cannot open a window: ") +
                             dl::SDL_GetError());
  sdlWindows().push_back(this);
}

void Window::destroyBackendWindow() {
  if (!backend_->window) return;
  auto& list = sdlWindows();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  dl::SDL_DestroyWindow(backend_->window);
  backend_->window = nullptr;
}

void Window::makeKeyAndOrderFront() {
  if (closed_) return;
  auto self = shared_from_this();
  createBackendWindow();
  if (!visible_) {
    // The first layout runs before the views come on screen.
    layoutViews();
    visible_ = true;
    auto& list = shownWindows();
    if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
    if (backend_->window) dl::SDL_ShowWindow(backend_->window);
    setViewsNeedDisplay(true);
    updateOnScreen();
  }
  if (backend_->window) dl::SDL_RaiseWindow(backend_->window);
  currentKeyWindow() = this;
  displayIfNeeded();
}

void Window::orderOut() {
  if (!visible_) return;
  visible_ = false;
  if (backend_->window) dl::SDL_HideWindow(backend_->window);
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
  closed_ = true;
  orderOut();
  auto& list = shownWindows();
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  const Notification n{WindowWillCloseNotification, this};
  if (auto d = delegate_.lock()) d->windowWillClose(n);
  const auto observers = closeObservers();
  for (const auto& observer : observers)
    if (observer) observer(*this);
  destroyBackendWindow();
}

void Window::performClose() {
  if (closed_) return;
  if (auto d = delegate_.lock())
    if (!d->windowShouldClose(*this)) return;
  close();
}

void Window::addCloseObserver(std::function<void(Window&)> observer) {
  closeObservers().push_back(std::move(observer));
}

// --- Focus and events ------------------------------------------------------

View* Window::firstResponder() const {
  return dispatcher_->firstResponder();
}

bool Window::makeFirstResponder(View* view) {
  if (view && view->window() != this) return false;
  return dispatcher_->makeFirstResponder(view);
}

void Window::setApplicationKeyHandler(KeyHandler handler) {
  applicationKeyHandler() = std::move(handler);
}

bool Window::handleApplicationKey(Window& window, const Event& event) {
  const KeyHandler handler = applicationKeyHandler();
  return handler && handler(window, event);
}

void Window::sendEvent(Event event) {
  if (closed_) return;
  auto keep = shared_from_this();
  event.window = this;
  if (event.timestamp == 0) event.timestamp = RunLoop::main().now();
  // Layout first, so that events meet the frames that are shown.
  layoutViews();
  dispatcher_->dispatch(event, this);
}

View* Window::hitTest(const gfx::Point& point) const {
  if (overlayView_)
    if (View* v = overlayView_->hitTest(point)) return v;
  if (menuBarView_)
    if (View* v = menuBarView_->hitTest(point)) return v;
  return contentView_ ? contentView_->hitTest(point) : nullptr;
}

void Window::viewWillBeRemoved(View& view) {
  dispatcher_->forget(view);
}

void Window::updateOnScreen() {
  if (contentView_) contentView_->updateOnScreen();
  if (menuBarView_) menuBarView_->updateOnScreen();
  if (overlayView_) overlayView_->updateOnScreen();
}

// --- Drawing ---------------------------------------------------------------

void Window::layoutViews() {
  if (contentView_) contentView_->layoutSubtreeIfNeeded();
  if (menuBarView_) menuBarView_->layoutSubtreeIfNeeded();
  if (overlayView_) overlayView_->layoutSubtreeIfNeeded();
}

void Window::setViewsNeedDisplay(bool needs) {
  needsDisplay_ = needs;
  needsFullDisplay_ = needs;
  dirtyRects_.clear();
}

void Window::setNeedsDisplayInRect(const gfx::Rect& rect) {
  if (needsFullDisplay_) return;
  const gfx::Rect r = rect.standardized();
  const double totalHeight = contentSize_.height + menuBarHeight();
  if (!(r.width() > 0) || !(r.height() > 0) || r.maxX() <= 0 || r.maxY() <= 0 ||
      r.minX() >= contentSize_.width || r.minY() >= totalHeight)
    return;
  for (const auto& d : dirtyRects_)
    if (d.contains(r)) return;
  dirtyRects_.erase(std::remove_if(dirtyRects_.begin(), dirtyRects_.end(),
                                   [&](const gfx::Rect& d) { return r.contains(d); }),
                    dirtyRects_.end());
  dirtyRects_.push_back(r);
  needsDisplay_ = true;
  // Scattered changes piling up (a window not shown for a while): draw it all.
  if (dirtyRects_.size() > kMaxPendingRects) setViewsNeedDisplay(true);
}

std::vector<gfx::Rect> Window::rectsNeedingDisplay() const {
  if (!needsDisplay_) return {};
  if (needsFullDisplay_) return {{0, 0, contentSize_.width, contentSize_.height + menuBarHeight()}};
  return dirtyRects_;
}

namespace {

// Integer pixel rectangles, x0 <= x < x1 and y0 <= y < y1, top-left origin.
struct PixelRect {
  int x0, y0, x1, y1;
  bool overlaps(const PixelRect& o) const {
    return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  PixelRect united(const PixelRect& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
};

// More rectangles than this are repainted as the one that holds them all.
constexpr std::size_t kMaxRects = 8;

// The device pixels that the rectangles (window coordinates) touch, a pixel
// touched in part counted whole, overlapping ones joined.
std::vector<PixelRect> pixelRects(const std::vector<gfx::Rect>& rects, double scale,
                                  double totalHeight, int width, int height) {
  std::vector<PixelRect> out;
  for (const auto& r : rects) {
    // Window coordinates run up from the bottom of the content; pixels down.
    const double x0 = std::floor(r.minX() * scale), x1 = std::ceil(r.maxX() * scale);
    const double y0 = std::floor((totalHeight - r.maxY()) * scale);
    const double y1 = std::ceil((totalHeight - r.minY()) * scale);
    PixelRect p{static_cast<int>(std::clamp(x0, 0.0, double(width))),
                static_cast<int>(std::clamp(y0, 0.0, double(height))),
                static_cast<int>(std::clamp(x1, 0.0, double(width))),
                static_cast<int>(std::clamp(y1, 0.0, double(height)))};
    if (p.x1 <= p.x0 || p.y1 <= p.y0) continue;
    // Join with every rectangle it overlaps, again until none does.
    for (bool joined = true; joined;) {
      joined = false;
      for (auto it = out.begin(); it != out.end(); ++it) {
        if (it->overlaps(p)) {
          p = p.united(*it);
          out.erase(it);
          joined = true;
          break;
        }
      }
    }
    out.push_back(p);
  }
  if (out.size() > kMaxRects) {
    PixelRect all = out.front();
    for (const auto& p : out) all = all.united(p);
    out = {all};
  }
  return out;
}

}  // namespace

std::shared_ptr<gfx::Image> Window::windowImage() {
  const double totalHeight = contentSize_.height + menuBarHeight();
  return gfx::Image::make({contentSize_.width, totalHeight}, true,
                          [this, totalHeight](const gfx::Rect& r) {
                            gfx::Context* context = gfx::Context::current();
                            if (!context) return false;
                            context->saveState();
                            context->setFillColor(kWindowBackground);
                            context->fillPath(detail::rectPath(r));
                            // Window coordinates: y up from the bottom of the content area.
                            context->concat({1, 0, 0, -1, 0, totalHeight});
                            if (contentView_) detail::drawView(*contentView_, *context);
                            if (menuBarView_) detail::drawView(*menuBarView_, *context);
                            if (overlayView_) detail::drawView(*overlayView_, *context);
                            context->restoreState();
                            return true;
                          });
}

gfx::Bitmap Window::render(double scale) {
  return gfx::Bitmap::of(*windowImage(), scale);
}

void Window::redrawRects(const std::vector<gfx::Rect>& pixelRects) {
  // The same drawing as render() into the kept pixels, clipped to whole
  // device pixels: each pixel inside is cleared and drawn once, from the
  // back, exactly as a full redraw draws it.
  auto image = windowImage();
  gfx::CairoContext context(displayed_, scale_);
  cairo_t* cr = context.cairoContext();
  for (const auto& p : pixelRects)
    dl::cairo_rectangle(cr, p.minX() / scale_, p.minY() / scale_, p.width() / scale_,
                        p.height() / scale_);
  dl::cairo_clip(cr);
  dl::cairo_save(cr);
  dl::cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  dl::cairo_paint(cr);
  dl::cairo_restore(cr);
  image->draw(context, {0, 0, image->size().width, image->size().height});
  dl::cairo_surface_flush(displayed_.surface());
}

void Window::displayIfNeeded() {
  if (closed_) return;
  auto keep = shared_from_this();
  layoutViews();
  if (!needsDisplay_ || !visible_) return;
  const double totalHeight = contentSize_.height + menuBarHeight();
  const auto width = static_cast<int>(gfx::Bitmap::pixelsFor(contentSize_.width, scale_));
  const auto height = static_cast<int>(gfx::Bitmap::pixelsFor(totalHeight, scale_));
  const bool whole = needsFullDisplay_ || displayed_.width() != width ||
                     displayed_.height() != height || displayed_.scale() != scale_;
  const auto rects = whole ? std::vector<PixelRect>{}
                           : pixelRects(dirtyRects_, scale_, totalHeight, width, height);
  // Marks made while drawing wait for the next pass.
  setViewsNeedDisplay(false);
  clearViewsNeedDisplay();
  lastDisplayedRects_.clear();
  if (whole) {
    displayed_ = render(scale_);
    lastDisplayedRects_.push_back({0, 0, double(displayed_.width()), double(displayed_.height())});
  } else {
    for (const auto& p : rects)
      lastDisplayedRects_.push_back(
          {double(p.x0), double(p.y0), double(p.x1 - p.x0), double(p.y1 - p.y0)});
    if (lastDisplayedRects_.empty()) return;
    redrawRects(lastDisplayedRects_);
  }
  ++displayCount_;
  present(whole);
}

void Window::clearViewsNeedDisplay() {
  std::vector<View*> stack;
  for (const auto* root : {&contentView_, &menuBarView_, &overlayView_})
    if (*root) stack.push_back(root->get());
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    v->needsDisplay_ = false;
    for (const auto& sub : v->subviews_) stack.push_back(sub.get());
  }
}

void Window::present(bool whole) {
  const gfx::Bitmap& bitmap = displayed_;
  if (!backend_->window || bitmap.width() == 0 || bitmap.height() == 0) return;
  SDL_Surface* surface = dl::SDL_GetWindowSurface(backend_->window);
  if (!surface) return;
  if (surface != backend_->surface || surface->w != backend_->surfaceWidth ||
      surface->h != backend_->surfaceHeight) {
    // A new surface holds nothing of what was drawn before.
    whole = true;
    backend_->surface = surface;
    backend_->surfaceWidth = surface->w;
    backend_->surfaceHeight = surface->h;
  }
  cairo_surface_t* source = bitmap.surface();
  const unsigned char* data = dl::cairo_image_surface_get_data(source);
  const int stride = dl::cairo_image_surface_get_stride(source);
  const int bytes = surface->format->BytesPerPixel;
  const int w = std::min(surface->w, bitmap.width());
  const int h = std::min(surface->h, bitmap.height());
  std::vector<SDL_Rect> rects;
  if (whole) {
    rects.push_back({0, 0, w, h});
  } else {
    for (const auto& r : lastDisplayedRects_) {
      const int x0 = std::min(static_cast<int>(r.minX()), w);
      const int y0 = std::min(static_cast<int>(r.minY()), h);
      const int x1 = std::min(static_cast<int>(r.maxX()), w);
      const int y1 = std::min(static_cast<int>(r.maxY()), h);
      if (x1 > x0 && y1 > y0) rects.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  }
  if (rects.empty()) return;
  if (SDL_MUSTLOCK(surface)) dl::SDL_LockSurface(surface);
  for (const SDL_Rect& r : rects) {
    dl::SDL_ConvertPixels(
        r.w, r.h, SDL_PIXELFORMAT_ARGB8888, data + r.y * stride + r.x * 4, stride,
        surface->format->format,
        static_cast<unsigned char*>(surface->pixels) + r.y * surface->pitch + r.x * bytes,
        surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) dl::SDL_UnlockSurface(surface);
  if (whole)
    dl::SDL_UpdateWindowSurface(backend_->window);
  else
    dl::SDL_UpdateWindowSurfaceRects(backend_->window, rects.data(),
                                     static_cast<int>(rects.size()));
}

gfx::Bitmap Window::snapshot() {
  layoutViews();
  return render(scale_);
}

unsigned Window::sdlWindowID() const {
  return backend_->window ? dl::SDL_GetWindowID(backend_->window) : 0;
}

void Window::displayAllIfNeeded() {
  const auto windows = shownWindows();
  for (const auto& w : windows) w->displayIfNeeded();
}

// --- The window system -----------------------------------------------------

gfx::Point Window::windowPoint(double x, double y) const {
  const double totalHeight = contentSize_.height + menuBarHeight();
  return {x / scale_, totalHeight - y / scale_};
}

void Window::handleSDLEvent(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  Event event;
  event.timestamp = RunLoop::main().now();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_LEFT)
        event.type = down ? EventType::leftMouseDown : EventType::leftMouseUp;
      else if (e.button.button == SDL_BUTTON_RIGHT)
        event.type = down ? EventType::rightMouseDown : EventType::rightMouseUp;
      else
        return;
      event.locationInWindow = windowPoint(e.button.x, e.button.y);
      // SDL counts a press soon enough after the last one of its button as
      // the next click of a series up to 32 pixels away from it; an entry
      // takes it so only within a few points, else it begins a new series.
      // A release carries its press's count.
      if (down) {
        Press& last = lastPress();
        const gfx::Point at = event.locationInWindow;
        const bool near = last.window == this && last.button == e.button.button &&
                          std::abs(at.x - last.at.x) <= kClickDistance &&
                          std::abs(at.y - last.at.y) <= kClickDistance;
        last = {this, e.button.button, at, e.button.clicks > 1 && near ? last.clicks + 1 : 1};
      }
      event.clickCount = lastPress().button == e.button.button ? lastPress().clicks : 1;
      event.modifierFlags = modifiersFor(dl::SDL_GetModState());
      sendEvent(event);
      return;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.state & SDL_BUTTON_LMASK)
        event.type = EventType::leftMouseDragged;
      else if (e.motion.state & SDL_BUTTON_RMASK)
        event.type = EventType::rightMouseDragged;
      else
        event.type = EventType::mouseMoved;
      event.locationInWindow = windowPoint(e.motion.x, e.motion.y);
      event.modifierFlags = modifiersFor(dl::SDL_GetModState());
      sendEvent(event);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      event.type = e.type == SDL_KEYDOWN ? EventType::keyDown : EventType::keyUp;
      const Uint16 mod = keyModifiers(e.key.keysym.mod);
      event.key = keyFor(e.key.keysym.sym, mod);
      event.modifierFlags = modifiersFor(mod);
      backend_->keyModifiers = mod;
      if (event.key == Key::character && e.key.keysym.sym > 0 && e.key.keysym.sym < 128)
        event.characters = std::string(1, static_cast<char>(e.key.keysym.sym));
      sendEvent(event);
      return;
    }
    case SDL_TEXTINPUT:
      event.type = EventType::textInput;
      event.characters = e.text.text;
      event.modifierFlags = modifiersFor(backend_->keyModifiers);
      // AltGr text is typing: the key's Alt is not a shortcut's.
      if (typedWithAltGr(backend_->keyModifiers)) event.modifierFlags &= ~ModifierOption;
      sendEvent(event);
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          const double w = e.window.data1 / scale_;
          const double h = e.window.data2 / scale_ - menuBarHeight();
          if (w != contentSize_.width || h != contentSize_.height) {
            contentSize_ = {std::max(0.0, w), std::max(0.0, h)};
            layoutContent();
            if (auto d = delegate_.lock())
              d->windowDidResize({"WindowDidResizeNotification", this});
          }
          setViewsNeedDisplay(true);
          return;
        }
        case SDL_WINDOWEVENT_EXPOSED:
          setViewsNeedDisplay(true);
          return;
        case SDL_WINDOWEVENT_LEAVE:
          event.type = EventType::mouseExited;
          sendEvent(event);
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          currentKeyWindow() = this;
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (dispatcher_->isPressing()) {
            event.type = EventType::mouseCancelled;
            sendEvent(event);
          }
          if (currentKeyWindow() == this) currentKeyWindow() = nullptr;
          return;
        case SDL_WINDOWEVENT_CLOSE:
          performClose();
          return;
        default:
          return;
      }
    default:
      return;
  }
}

bool Window::processWindowSystemEvents() {
  if (!sdlReady.load()) return false;
  bool any = false;
  SDL_Event e;
  while (dl::SDL_PollEvent(&e)) {
    if (e.type == wakeEventType || e.type == SDL_QUIT) continue;
    if (e.type == SDL_SYSWMEVENT) {
      if (const auto layout = detail::layoutModifiers(*e.syswm.msg))
        nextKeyLayoutModifiers() = layout;
      continue;
    }
    Uint32 id = 0;
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        id = e.button.windowID;
        break;
      case SDL_MOUSEMOTION:
        id = e.motion.windowID;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        id = e.key.windowID;
        break;
      case SDL_TEXTINPUT:
        id = e.text.windowID;
        break;
      case SDL_WINDOWEVENT:
        id = e.window.windowID;
        break;
      default:
        continue;
    }
    const auto windows = sdlWindows();
    for (Window* w : windows) {
      if (w->sdlWindowID() == id) {
        any = true;
        w->handleSDLEvent(&e);
        break;
      }
    }
  }
  return any;
}

bool Window::waitForWindowSystemEvent(double timeout) {
  if (!sdlReady.load() || sdlWindows().empty()) return false;
  const double ms = std::ceil(std::max(0.0, timeout) * 1000.0);
  dl::SDL_WaitEventTimeout(nullptr, ms > 1e9 ? 1000000000 : static_cast<int>(ms));
  return true;
}

void Window::wakeWindowSystem() {
  if (!sdlReady.load()) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = wakeEventType;
  dl::SDL_PushEvent(&e);
}

namespace detail {

Dispatcher* dispatcherFor(const View& view) {
  if (Window* w = view.window()) return w->dispatcher_.get();
  return windowlessDispatcherFor(view);
}

}  // namespace detail
}  // namespace ui
