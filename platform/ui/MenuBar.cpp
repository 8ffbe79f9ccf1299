/*
 * Draws the main menu's titles across the bar and runs its drop-down menus. The bar keeps which
 * title is open and which item is highlighted; a MenuPanelView, the window's overlay while a menu
 * is open, draws the open submenu and forwards its mouse events back to the bar. All geometry is
 * recomputed from the fonts on demand: titleRect sums title widths, menuRectInWindow sizes the
 * open menu and hangs it under its title, and hit tests reuse those rectangles. closeMenu detaches
 * the panel and removes the overlay, and setMenu, menuChanges, the destructor and a move to
 * another window close through it.
 */
#include "platform/ui/MenuBar.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "platform/ui/detail/Drawing.h"
#include "platform/ui/detail/Text.h"

namespace ui {
namespace {

constexpr double kFontSize = 13;
// Space before the first title and on each side of every title.
constexpr double kBarInset = 6;
constexpr double kTitlePadding = 8;
// Inside a dropped-down menu: space above and below the items, beside the
// texts, and between a title and its shortcut.
constexpr double kMenuPadding = 4;
constexpr double kTextInset = 14;
constexpr double kShortcutGap = 36;
constexpr double kMinimumMenuWidth = 140;

constexpr gfx::Color kBarColour{0.965, 0.965, 0.965, 1};
constexpr gfx::Color kBarEdgeColour{0.78, 0.78, 0.78, 1};
constexpr gfx::Color kMenuEdgeColour{0.70, 0.70, 0.70, 1};
constexpr gfx::Color kShadowColour{0, 0, 0, 0.12};
constexpr gfx::Color kHighlightColour{0.20, 0.45, 0.85, 1};
constexpr gfx::Color kTextColour{0, 0, 0, 1};
constexpr gfx::Color kShortcutColour{0.45, 0.45, 0.45, 1};
constexpr gfx::Color kDisabledColour{0.62, 0.62, 0.62, 1};
constexpr gfx::Color kHighlightTextColour{1, 1, 1, 1};

std::shared_ptr<Font> menuFont() {
  return Font::systemFontOfSize(kFontSize);
}
// Only the first title of the bar uses this bold font.
std::shared_ptr<Font> applicationFont() {
  return Font::boldSystemFontOfSize(kFontSize);
}

void fill(gfx::Context& context, const gfx::Rect& rect, const gfx::Color& colour) {
  context.setFillColor(colour);
  context.fillPath(detail::rectPath(rect));
}

// Text vertically centred in `rect`, from `x`, in a top-down user space.
void drawLine(gfx::Context& context, const Font& font, const std::string& text, double x,
              const gfx::Rect& rect, const gfx::Color& colour) {
  // Rounds the offset to a whole point; a 22-point row with a 16-point line height puts the text 3
  // points down.
  const double y = rect.minY() + std::round((rect.height() - font.lineHeight()) / 2);
  detail::drawText(context, font, text, {x, y}, colour);
}

}  // namespace

// The open menu, the window's overlay while it is open. It covers the whole
// content area (not the bar), so that a press anywhere outside the menu
// closes it instead of reaching the content.
class MenuPanelView : public View {
 public:
  // bar_ is a raw back pointer; closeMenu detaches it, after which every mouse handler does
  // nothing.
  explicit MenuPanelView(MenuBarView& bar) : bar_(&bar) {}
  void detach() { bar_ = nullptr; }

  bool isFlipped() const override { return true; }

  // The panel takes every press inside its frame, which spans the content area, so nothing beneath
  // it sees the press.
  View* hitTest(const gfx::Point& point) override { return View::hitTest(point) ? this : nullptr; }

  void draw(const gfx::Rect&) override {
    gfx::Context* context = gfx::Context::current();
    Menu* menu = openMenu();
    if (!context || !menu) return;
    // The menu's rectangle comes from the bar in window coordinates and is converted into this
    // flipped view's own.
    const gfx::Rect box = convertRectFromView(bar_->menuRectInWindow(), nullptr);
    // A translucent shadow offset right and down, then the edge colour, then white inset by one
    // point, which leaves a one-point border.
    fill(*context, {box.minX() + 1, box.minY() + 2, box.width(), box.height()}, kShadowColour);
    fill(*context, box, kMenuEdgeColour);
    fill(*context, {box.minX() + 1, box.minY() + 1, box.width() - 2, box.height() - 2},
         whiteColour());
    const auto font = menuFont();
    const auto highlighted = bar_->highlightedIndex();
    for (std::size_t i = 0; i < menu->numberOfItems(); ++i) {
      const MenuItem& item = *menu->itemAtIndex(i);
      const gfx::Rect r = convertRectFromView(bar_->menuItemRectInWindow(i), nullptr);
      // A disabled item is never lit, even when it is the highlighted index.
      const bool lit = highlighted == i && item.isEnabled();
      if (lit)
        fill(*context, {r.minX() + 1, r.minY(), r.width() - 2, r.height()}, kHighlightColour);
      const gfx::Color text =
          lit ? kHighlightTextColour : (item.isEnabled() ? kTextColour : kDisabledColour);
      drawLine(*context, *font, item.title(), r.minX() + kTextInset, r, text);
      const std::string shortcut =
          item.hasSubmenu() ? std::string("\u25B8") : item.keyEquivalentDisplayString();
      if (!shortcut.empty()) {
        const double w = font->sizeOfString(shortcut).width;
        drawLine(*context, *font, shortcut, r.maxX() - kTextInset - w, r,
                 lit ? kHighlightTextColour : kShortcutColour);
      }
    }
  }

  void mouseDown(const Event& event) override {
    if (!bar_) return;
    const auto item = bar_->menuItemAtPoint(event.locationInWindow);
    // A press closes the menu only when it is off the items and outside the menu box; a press on
    // padding or a disabled item clears the highlight instead.
    if (!bar_->menuRectInWindow().isEmpty() && !item && !insideMenu(event.locationInWindow)) {
      bar_->closeMenu();
      return;
    }
    bar_->setHighlightedIndex(item);
  }

  void mouseDragged(const Event& event) override {
    if (bar_) bar_->setHighlightedIndex(bar_->menuItemAtPoint(event.locationInWindow));
  }

  // The pointer moving over the open menu with no button held highlights
  // the item under it, and nothing once it is off the items.
  void mouseMoved(const Event& event) override {
    if (bar_) bar_->setHighlightedIndex(bar_->menuItemAtPoint(event.locationInWindow));
  }
  void mouseExited(const Event&) override {
    if (bar_) bar_->setHighlightedIndex(std::nullopt);
  }

  void mouseUp(const Event& event) override {
    if (!bar_) return;
    // Letting go over anything but an enabled item leaves the menu open.
    if (const auto item = bar_->menuItemAtPoint(event.locationInWindow)) bar_->chooseItem(*item);
  }

 private:
  static constexpr gfx::Color whiteColour() { return {1, 1, 1, 1}; }
  Menu* openMenu() const {
    if (!bar_ || !bar_->openIndex() || !bar_->menu()) return nullptr;
    MenuItem* item = bar_->menu()->itemAtIndex(*bar_->openIndex());
    return item ? item->submenu().get() : nullptr;
  }
  bool insideMenu(const gfx::Point& p) const {
    const gfx::Rect r = bar_->menuRectInWindow();
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
  }

  MenuBarView* bar_;
};

MenuBarView::MenuBarView(std::shared_ptr<Menu> menu)
    : View(gfx::Rect{0, 0, 0, barHeight}), menu_(std::move(menu)) {
  setAutoresizingMask(ViewWidthSizable);
}

MenuBarView::~MenuBarView() {
  // Closing detaches the panel and takes it off the window, so it never keeps pointing at a
  // destroyed bar.
  closeMenu();
}

void MenuBarView::setMenu(std::shared_ptr<Menu> menu) {
  // The open index belongs to the old menu, so the menu closes before the swap.
  closeMenu();
  menu_ = std::move(menu);
  menuDidChange();
}

void MenuBarView::menuDidChange() {
  if (openIndex_) {
    Menu* open = openMenuObject();
    // Closes when the open item no longer has a submenu, or when the highlight now lies past the
    // end of its items.
    if (!open || (highlighted_ && *highlighted_ >= open->numberOfItems())) closeMenu();
  }
  setNeedsDisplay(true);
  if (panel_) panel_->setNeedsDisplay(true);
}

std::string MenuBarView::displayTitle(std::size_t index) const {
  MenuItem* item = menu_ ? menu_->itemAtIndex(index) : nullptr;
  if (!item) return {};
  // Only an untitled first item is replaced by the application's name.
  if (index == 0 && item->title().empty())
    return Application::sharedApplication().applicationName();
  return item->title();
}

gfx::Rect MenuBarView::titleRect(std::size_t index) const {
  if (!menu_ || index >= menu_->numberOfItems()) return {};
  double x = kBarInset;
  // Walks from the left summing widths, each the title's rounded-up width plus padding on both
  // sides; the bounds check above ends the loop. Example: a first title measuring 13.2 points
  // takes 14 + 16 = 30, so the second starts at 6 + 30 = 36.
  for (std::size_t i = 0;; ++i) {
    const auto font = i == 0 ? applicationFont() : menuFont();
    const double w = std::ceil(font->sizeOfString(displayTitle(i)).width) + 2 * kTitlePadding;
    if (i == index) return {x, 0, w, barHeight};
    x += w;
  }
}

std::optional<std::size_t> MenuBarView::titleIndexAt(const gfx::Point& p) const {
  // Points above or below the bar, or right of the last title, give no index.
  if (!menu_ || p.y < 0 || p.y >= barHeight) return std::nullopt;
  for (std::size_t i = 0; i < menu_->numberOfItems(); ++i) {
    const gfx::Rect r = titleRect(i);
    if (p.x >= r.minX() && p.x < r.maxX()) return i;
  }
  return std::nullopt;
}

Menu* MenuBarView::openMenuObject() const {
  if (!openIndex_ || !menu_) return nullptr;
  MenuItem* item = menu_->itemAtIndex(*openIndex_);
  return item ? item->submenu().get() : nullptr;
}

void MenuBarView::openMenu(std::size_t index) {
  if (!menu_ || !window() || !window()->contentView()) return;
  MenuItem* item = menu_->itemAtIndex(index);
  if (!item || !item->hasSubmenu() || !item->isEnabled()) return;
  openIndex_ = index;
  // Opening another menu keeps the same panel and only clears the highlight; the overlay is set
  // only when the window does not already show this panel.
  highlighted_.reset();
  if (!panel_) panel_ = std::make_shared<MenuPanelView>(*this);
  if (window()->overlayView() != panel_) window()->setOverlayView(panel_);
  placePanel();
  panel_->setNeedsDisplay(true);
  setNeedsDisplay(true);
}

void MenuBarView::placePanel() {
  if (!panel_ || !window()) return;
  const gfx::Size content = window()->contentSize();
  // The panel spans the window's whole content size from its origin, whatever the bar's own size.
  panel_->setFrame({0, 0, content.width, content.height});
}

void MenuBarView::layout() {
  View::layout();
  placePanel();
}

void MenuBarView::closeMenu() {
  // Returns early when nothing is open, so repeated calls from the destructor, setMenu and the
  // mouse do not redraw.
  if (!openIndex_ && !panel_) return;
  openIndex_.reset();
  highlighted_.reset();
  if (panel_) {
    // The member is emptied before the overlay is removed, and the overlay is cleared only when it
    // is still this panel.
    auto panel = std::move(panel_);
    panel->detach();
    if (Window* w = panel->window(); w && w->overlayView() == panel) w->setOverlayView(nullptr);
  }
  setNeedsDisplay(true);
}

void MenuBarView::setHighlightedIndex(std::optional<std::size_t> index) {
  Menu* open = openMenuObject();
  // An index past the open menu's end, or any index with no menu open, becomes no highlight.
  if (index && (!open || *index >= open->numberOfItems())) index.reset();
  if (highlighted_ == index) return;
  // Only the two items redraw.
  for (const auto& i : {highlighted_, index})
    if (i && panel_)
      panel_->setNeedsDisplayInRect(panel_->convertRectFromView(menuItemRectInWindow(*i), nullptr));
  highlighted_ = index;
}

gfx::Rect MenuBarView::menuRectInWindow() const {
  Menu* open = openMenuObject();
  if (!open || !window()) return {};
  const auto font = menuFont();
  double width = kMinimumMenuWidth;
  for (const auto& item : open->items()) {
    // The width is the largest of 140 and each item's rounded-up need: an inset on both sides, the
    // title and, with a shortcut or submenu marker, the gap plus its width.
    double w = 2 * kTextInset + font->sizeOfString(item->title()).width;
    const std::string shortcut = item->keyEquivalentDisplayString();
    if (item->hasSubmenu() || !shortcut.empty())
      w += kShortcutGap + font->sizeOfString(item->hasSubmenu() ? "\u25B8" : shortcut).width;
    width = std::max(width, std::ceil(w));
  }
  // Example: three items give 2 * 4 + 22 * 3 = 74 points.
  const double height = 2 * kMenuPadding + itemHeight * static_cast<double>(open->numberOfItems());
  const gfx::Rect title = convertRectToView(titleRect(*openIndex_), nullptr);
  const double right = window()->contentSize().width;
  // Clamps so the menu starts under its title but never passes the content's right edge, nor its
  // left edge when wider than the window.
  const double x = std::max(0.0, std::min(title.minX(), right - width));
  // Window coordinates run upward: the menu hangs from the bar's lower edge.
  return {x, title.minY() - height, width, height};
}

gfx::Rect MenuBarView::menuItemRectInWindow(std::size_t index) const {
  const gfx::Rect box = menuRectInWindow();
  if (box.isEmpty()) return {};
  // Items run down from the top: with the menu's top at y 500, item 0 spans 474 to 496 and item 1
  // spans 452 to 474.
  const double top = box.maxY() - kMenuPadding - itemHeight * static_cast<double>(index + 1);
  return {box.minX(), top, box.width(), itemHeight};
}

std::optional<std::size_t> MenuBarView::menuItemAtPoint(const gfx::Point& p) const {
  Menu* open = openMenuObject();
  if (!open) return std::nullopt;
  for (std::size_t i = 0; i < open->numberOfItems(); ++i) {
    const gfx::Rect r = menuItemRectInWindow(i);
    if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY()) {
      // A point over a disabled item answers no item rather than searching further; padding
      // answers none too.
      if (!open->itemAtIndex(i)->isEnabled()) return std::nullopt;
      return i;
    }
  }
  return std::nullopt;
}

void MenuBarView::chooseItem(std::size_t index) {
  Menu* open = openMenuObject();
  if (!open) return;
  // The menu closes before the action runs, so the action meets a quiet
  // window (and may close it).
  auto keep = open->shared_from_this();
  closeMenu();
  keep->performActionForItemAtIndex(index);
}

View* MenuBarView::menuPanel() const {
  return panel_.get();
}

void MenuBarView::moveHighlight(int step) {
  Menu* open = openMenuObject();
  if (!open || open->numberOfItems() == 0) return;
  const auto n = static_cast<long>(open->numberOfItems());
  // With no highlight, Down starts from -1 so it lands on the first item, and Up starts from n so
  // it lands on the last.
  long i = highlighted_ ? static_cast<long>(*highlighted_) : (step > 0 ? -1 : n);
  for (long tries = 0; tries < n; ++tries) {
    // Wraps both ways; C++ % keeps the sign, hence adding n: from item 0 of four, Up gives ((0 -
    // 1) % 4 + 4) % 4 = 3. When every item is disabled the highlight stays after n tries.
    i = ((i + step) % n + n) % n;
    if (open->itemAtIndex(static_cast<std::size_t>(i))->isEnabled()) {
      setHighlightedIndex(static_cast<std::size_t>(i));
      return;
    }
  }
}

void MenuBarView::openNeighbour(int step) {
  if (!menu_ || !openIndex_) return;
  const auto n = static_cast<long>(menu_->numberOfItems());
  long i = static_cast<long>(*openIndex_);
  // Skips titles without an enabled submenu; when no other title qualifies, the last try lands on
  // the open index and reopens it, clearing the highlight.
  for (long tries = 0; tries < n; ++tries) {
    i = ((i + step) % n + n) % n;
    MenuItem* item = menu_->itemAtIndex(static_cast<std::size_t>(i));
    if (item->hasSubmenu() && item->isEnabled()) {
      openMenu(static_cast<std::size_t>(i));
      return;
    }
  }
}

bool MenuBarView::handleKey(const Event& event) {
  if (!isMenuOpen()) return false;
  // Event types other than key-down are swallowed while a menu is open.
  if (event.type != EventType::keyDown) return true;
  switch (event.key) {
    case Key::escape:
      closeMenu();
      break;
    case Key::down:
      moveHighlight(1);
      break;
    case Key::up:
      moveHighlight(-1);
      break;
    case Key::left:
      openNeighbour(-1);
      break;
    case Key::right:
      openNeighbour(1);
      break;
    case Key::returnKey:
      if (highlighted_) chooseItem(*highlighted_);
      break;
    default:
      break;
  }
  return true;
}

// --- Drawing and the mouse -------------------------------------------------

void MenuBarView::draw(const gfx::Rect&) {
  gfx::Context* context = gfx::Context::current();
  if (!context) return;
  const gfx::Rect b = bounds();
  fill(*context, b, kBarColour);
  // A one-point edge along the bar's bottom; the open highlight and the title text rectangles stop
  // one point short of it.
  fill(*context, {b.minX(), b.maxY() - 1, b.width(), 1}, kBarEdgeColour);
  if (!menu_) return;
  for (std::size_t i = 0; i < menu_->numberOfItems(); ++i) {
    const gfx::Rect r = titleRect(i);
    const bool open = openIndex_ == i;
    if (open) fill(*context, {r.minX(), r.minY(), r.width(), r.height() - 1}, kHighlightColour);
    const auto font = i == 0 ? applicationFont() : menuFont();
    const bool enabled = menu_->itemAtIndex(i)->isEnabled();
    drawLine(*context, *font, displayTitle(i), r.minX() + kTitlePadding,
             {r.minX(), r.minY(), r.width(), r.height() - 1},
             open ? kHighlightTextColour : (enabled ? kTextColour : kDisabledColour));
  }
}

View* MenuBarView::hitTest(const gfx::Point& point) {
  // The titles are drawn, not views: the bar takes every press on it.
  return View::hitTest(point) ? this : nullptr;
}

void MenuBarView::mouseDown(const Event& event) {
  const auto index = titleIndexAt(event.locationInView(*this));
  // Pressing the open title closes it; another title goes through openMenu, which leaves the
  // current menu open if that item has no enabled submenu.
  if (index && openIndex_ == index) {
    closeMenu();
  } else if (index) {
    openMenu(*index);
  } else {
    closeMenu();
  }
}

void MenuBarView::mouseDragged(const Event& event) {
  if (!isMenuOpen()) return;
  const auto index = titleIndexAt(event.locationInView(*this));
  // Dragging onto another title with a submenu switches menus; otherwise the highlight follows the
  // pointer over the open menu.
  if (index && index != openIndex_) {
    MenuItem* item = menu_->itemAtIndex(*index);
    if (item && item->hasSubmenu()) openMenu(*index);
    return;
  }
  setHighlightedIndex(menuItemAtPoint(event.locationInWindow));
}

void MenuBarView::mouseUp(const Event& event) {
  if (!isMenuOpen()) return;
  if (const auto item = menuItemAtPoint(event.locationInWindow)) {
    chooseItem(*item);
    return;
  }
  // A click on a title leaves its menu open; a press dragged off the menu
  // and let go elsewhere closes it.
  if (titleIndexAt(event.locationInView(*this))) return;
  const gfx::Rect box = menuRectInWindow();
  const gfx::Point p = event.locationInWindow;
  const bool inMenu =
      p.x >= box.minX() && p.x < box.maxX() && p.y >= box.minY() && p.y < box.maxY();
  if (!inMenu) closeMenu();
}

void MenuBarView::mouseCancelled(const Event&) {
  closeMenu();
}

void MenuBarView::viewDidMoveToWindow() {
  View::viewDidMoveToWindow();
  // The open menu is the old window's overlay.
  if (panel_ && panel_->window() != window()) closeMenu();
}

}  // namespace ui
