#pragma once
// Windows. A window shows a content view filling its content area, draws
// the view tree with Cairo at its backing scale factor, only when something
// changed, and dispatches mouse and keyboard events to its views.
//
// Backends: an SDL2 window on the desktop, or headless (no display at all:
// the same tree, layout, first responder and event dispatch, drawn only when
// asked for a snapshot). Window::setHeadless(true) makes every window made
// afterwards headless; tests use it. A headless window is visible (on
// screen, for view controllers) between makeKeyAndOrderFront and close.
//
// Coordinates: the window's coordinates are the content area's, origin at
// its bottom left, y up, in points. An optional menu-bar view sits above
// the content area (at y = content height, full width, its own height); the
// window's total height is the menu bar's plus the content's.
//
// Event routing: a press goes to the deepest visible view under the pointer
// (the menu bar included); that view keeps the pointer until the release:
// its and its ancestors' gesture recognisers, then the view itself, see the
// press, every drag and the release. Pointer moves with no button held go to
// the deepest visible view under the pointer (see View::mouseEntered). Key
// events go first to the application key handler (key equivalents), then
// Escape to the recognisers of a press in progress, then to the first
// responder; text input to the first responder. A press outside the first
// responder takes the focus away from it (ending a text field's editing),
// giving it to the pressed view when that view accepts it.
//
// Main thread only. Windows are shared objects: make them with
// std::make_shared (or Window::make); the process keeps every window that is
// shown until it is closed.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Event.h"
#include "platform/ui/Notification.h"

namespace ui {

class View;
class ViewController;
class Window;
namespace detail {
class Dispatcher;
// The dispatcher that holds the focus for a view's tree (its window's, or a
// windowless event injector's), or null.
Dispatcher* dispatcherFor(const View& view);
}  // namespace detail

// Thrown when a window is to be shown and there is no display to show it on:
// what() reads "no display to show a window on (REASON)", where the reason
// says what the environment offered and what SDL answered.
class NoDisplayError : public std::runtime_error {
 public:
  explicit NoDisplayError(std::string reason)
      : std::runtime_error("no display to show a window on (" + reason + ")"),
        reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

enum WindowStyleMask : unsigned {
  WindowStyleMaskBorderless = 0,
  WindowStyleMaskTitled = 1u << 0,
  WindowStyleMaskClosable = 1u << 1,
  WindowStyleMaskMiniaturizable = 1u << 2,
  WindowStyleMaskResizable = 1u << 3,
};

enum class BackingStoreType { retained = 0, nonretained = 1, buffered = 2 };

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  // Asked before a user's close; false keeps the window open.
  virtual bool windowShouldClose(class Window& window);
  virtual void windowWillClose(const Notification& notification);
  virtual void windowDidResize(const Notification& notification);
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  // `contentRect` gives the content size in points (its origin is a screen
  // position, bottom-left based, used until the window is centred).
  Window(const gfx::Rect& contentRect, unsigned styleMask,
         BackingStoreType backing = BackingStoreType::buffered, bool defer = false);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  static std::shared_ptr<Window> make(const gfx::Rect& contentRect, unsigned styleMask) {
    return std::make_shared<Window>(contentRect, styleMask);
  }

  // Windows made from now on are headless (true) or SDL2 windows (false,
  // the default). Also set by the environment variable WOB_UI_HEADLESS=1.
  static void setHeadless(bool headless);
  static bool isHeadlessDefault();
  bool isHeadless() const;

  // The windows that are shown, in the order they were shown.
  static std::vector<std::shared_ptr<Window>> windows();

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  unsigned styleMask() const { return styleMask_; }

  // --- Content ------------------------------------------------------------
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // The view fills the content area from now on.
  void setContentView(std::shared_ptr<View> view);
  // Shows the controller's view (loading it) as the content view, sized to
  // the controller's preferred content size when it has one.
  void setContentViewController(std::shared_ptr<ViewController> controller);
  const std::shared_ptr<ViewController>& contentViewController() const {
    return contentViewController_;
  }

  // An optional view shown above the content area across its width; its
  // frame's height is the bar's height. Null removes it.
  void setMenuBarView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& menuBarView() const { return menuBarView_; }
  double menuBarHeight() const;
  // Makes the menu-bar view of every window made from now on (null, or a
  // provider answering null: none). The application sets it with its main
  // menu, so that a window has its bar before it is centred and shown.
  using MenuBarProvider = std::function<std::shared_ptr<View>(Window& window)>;
  static void setMenuBarProvider(MenuBarProvider provider);

  // An optional view above everything else (content and menu bar), its
  // frame in window coordinates: for pop-up menus and the like. It is asked
  // first in hit testing; where its hitTest answers null the views below
  // take the event. Null removes it.
  void setOverlayView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& overlayView() const { return overlayView_; }

  // --- Geometry -------------------------------------------------------------
  gfx::Size contentSize() const { return contentSize_; }
  // Resizes the content area; the content view follows and is laid out.
  void setContentSize(const gfx::Size& size);
  // The content rectangle on the screen, in points (bottom-left based).
  gfx::Rect contentRect() const;
  // Centres the window on its screen.
  void center();
  // Pixels per point: 1, or 2 on a high-density screen (WOB_UI_SCALE=2
  // draws a window at twice its size in pixels).
  double backingScaleFactor() const { return scale_; }

  // --- Ordering -------------------------------------------------------------
  // Shows the window and makes it the key window. The first SDL window of
  // the process starts SDL's video; throws NoDisplayError when no display
  // can show it (SDL found none, or only a driver that draws nowhere).
  void makeKeyAndOrderFront();
  void orderOut();
  bool isVisible() const { return visible_; }
  bool isKeyWindow() const;
  static Window* keyWindow();
  // Closes the window: hides it, tells the delegate and the close observers,
  // and releases its SDL window. A closed window is not shown again.
  void close();
  // A close as the user asks for it (title-bar button): asks the delegate
  // first.
  void performClose();
  bool isClosed() const { return closed_; }

  void setDelegate(std::weak_ptr<WindowDelegate> delegate) { delegate_ = std::move(delegate); }
  // Called for every window of the process that closes, after its delegate.
  static void addCloseObserver(std::function<void(Window& window)> observer);

  // --- Focus ----------------------------------------------------------------
  View* firstResponder() const;
  // Moves keyboard focus: the old responder must agree to resign, the new
  // one (null: the window itself) must accept and agree. Answers whether the
  // focus moved.
  bool makeFirstResponder(View* view);

  // --- Events ---------------------------------------------------------------
  // Sees every key event before the window's views; answering true consumes
  // it. The application sets it (key equivalents such as Ctrl+Q).
  using KeyHandler = std::function<bool(Window& window, const Event& event)>;
  static void setApplicationKeyHandler(KeyHandler handler);
  // Runs the application key handler; answers whether it took the event.
  static bool handleApplicationKey(Window& window, const Event& event);
  // Dispatches an event as if the window system had sent it (tests use it
  // on headless windows).
  void sendEvent(Event event);
  // The deepest visible view at a point in window coordinates.
  View* hitTest(const gfx::Point& pointInWindow) const;

  // --- Drawing --------------------------------------------------------------
  // The window keeps its pixels between display passes. A pass repaints
  // only the rectangles marked since the last one: it clears them and draws
  // the whole tree back to front clipped to them (on whole device pixels),
  // so they come out as a full redraw would draw them, and shows only them.
  //
  // Marks the whole window as needing a redraw (true), or forgets every
  // mark (false).
  void setViewsNeedDisplay(bool needs = true);
  // Marks a rectangle in window coordinates (views do it when they change).
  void setNeedsDisplayInRect(const gfx::Rect& rectInWindow);
  bool viewsNeedDisplay() const { return needsDisplay_; }
  // The rectangles marked since the last pass, in window coordinates: one
  // rectangle of the whole window when everything is to be drawn.
  std::vector<gfx::Rect> rectsNeedingDisplay() const;
  // Lays out what needs it and, when something changed, redraws now.
  void displayIfNeeded();
  // Draws the whole window (menu bar and content) into a bitmap at the
  // backing scale factor.
  gfx::Bitmap snapshot();
  // What the display passes have drawn so far: the pixels the window shows.
  const gfx::Bitmap& displayedBitmap() const { return displayed_; }
  // The pixel rectangles the last pass repainted and showed (top-left
  // origin, whole pixels).
  const std::vector<gfx::Rect>& lastDisplayedRects() const { return lastDisplayedRects_; }
  // How many times the window has been drawn (redraw only when dirty).
  long displayCount() const { return displayCount_; }

  // The SDL window id, 0 for a headless window.
  unsigned sdlWindowID() const;

  // [main thread] Polls the window system and dispatches its events to the
  // windows; the run loop calls it on each pass. Answers whether any event
  // arrived.
  static bool processWindowSystemEvents();
  // [main thread] Lays out and redraws every window that needs it.
  static void displayAllIfNeeded();
  // [main thread] Waits up to `timeout` seconds for a window-system event or a
  // wake-up (false when no SDL window exists: the caller waits itself).
  static bool waitForWindowSystemEvent(double timeout);
  // [any thread] Wakes waitForWindowSystemEvent.
  static void wakeWindowSystem();

 private:
  friend class View;
  friend class EventInjector;
  struct Backend;
  void layoutContent();
  void layoutViews();
  void dispatchMouse(const Event& event);
  void dispatchKey(const Event& event);
  void viewWillBeRemoved(View& view);
  void updateOnScreen();
  std::shared_ptr<gfx::Image> windowImage();
  gfx::Bitmap render(double scale);
  void redrawRects(const std::vector<gfx::Rect>& pixelRects);
  void clearViewsNeedDisplay();
  void createBackendWindow();
  void destroyBackendWindow();
  void present(bool whole);
  gfx::Point windowPoint(double x, double y) const;
  void handleSDLEvent(const void* sdlEvent);
  friend detail::Dispatcher* detail::dispatcherFor(const View& view);

  std::string title_;
  unsigned styleMask_;
  gfx::Point screenOrigin_;
  gfx::Size contentSize_;
  double scale_ = 1;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> menuBarView_;
  std::shared_ptr<View> overlayView_;
  std::shared_ptr<ViewController> contentViewController_;
  std::weak_ptr<WindowDelegate> delegate_;
  std::unique_ptr<detail::Dispatcher> dispatcher_;
  bool centred_ = false;
  bool visible_ = false;
  bool closed_ = false;
  bool needsDisplay_ = true;
  // Everything is to be drawn (else only dirtyRects_).
  bool needsFullDisplay_ = true;
  // Marked rectangles in window coordinates, none inside another.
  std::vector<gfx::Rect> dirtyRects_;
  gfx::Bitmap displayed_{0, 0};
  std::vector<gfx::Rect> lastDisplayedRects_;
  long displayCount_ = 0;
  std::unique_ptr<Backend> backend_;
};

}  // namespace ui
