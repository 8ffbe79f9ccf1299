#pragma once
// The menu bar: the application's main menu drawn along the top of a
// window, above the content area. Each item of the main menu shows its title
// (an untitled first item shows the application's name, in bold); a click
// on a title drops its submenu down over the content area, where the item
// under the pointer is highlighted as it moves, a click on an item chooses
// it and a click anywhere else closes the menu. Pressing a title and
// releasing over an item chooses it too. While a menu is open,
// Up and Down move the highlight, Return chooses, Left and Right go to the
// neighbouring menu and Escape closes it. Key equivalents are shown beside
// their items ("Ctrl+Q") and work whether or not a menu is open (the
// application handles them).
//
// The application makes one bar per window; a bar is a flipped view (origin
// at its top left). The dropped-down menu is the window's overlay view
// while it is open. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Menu.h"
#include "platform/ui/View.h"

namespace ui {

class MenuPanelView;

class MenuBarView : public View {
 public:
  // The bar's height, in points.
  static constexpr double barHeight = 24;
  // The height of an item of a dropped-down menu, in points.
  static constexpr double itemHeight = 22;

  explicit MenuBarView(std::shared_ptr<Menu> menu);
  ~MenuBarView() override;

  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu);
  // The menu changed: lay the titles out again and redraw.
  void menuDidChange();

  // The text shown for the main menu's item at `index`.
  std::string displayTitle(std::size_t index) const;
  // Where that title sits, in the bar's coordinates.
  gfx::Rect titleRect(std::size_t index) const;

  // --- The dropped-down menu ------------------------------------------------
  bool isMenuOpen() const { return openIndex_.has_value(); }
  // The index of the main menu item whose submenu is open.
  std::optional<std::size_t> openIndex() const { return openIndex_; }
  // Opens the submenu of the main menu's item at `index` (nothing for an
  // item without one, or outside a window).
  void openMenu(std::size_t index);
  void closeMenu();
  // The highlighted item of the open menu.
  std::optional<std::size_t> highlightedIndex() const { return highlighted_; }
  void setHighlightedIndex(std::optional<std::size_t> index);
  // The rectangle of the open menu, and of its item at `index`, in window
  // coordinates (empty when no menu is open).
  gfx::Rect menuRectInWindow() const;
  gfx::Rect menuItemRectInWindow(std::size_t index) const;
  // The open menu's item at a point in window coordinates.
  std::optional<std::size_t> menuItemAtPoint(const gfx::Point& pointInWindow) const;
  // Closes the menu and sends the item's action.
  void chooseItem(std::size_t index);
  // The view that shows the open menu, or null.
  View* menuPanel() const;
  // The keys of an open menu; answers whether the key was taken (all keys
  // are while a menu is open).
  bool handleKey(const Event& event);

  bool isFlipped() const override { return true; }
  void draw(const gfx::Rect& dirtyRect) override;
  void layout() override;
  View* hitTest(const gfx::Point& point) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  void mouseCancelled(const Event& event) override;
  void viewDidMoveToWindow() override;

 private:
  Menu* openMenuObject() const;
  void placePanel();
  std::optional<std::size_t> titleIndexAt(const gfx::Point& pointInBar) const;
  void moveHighlight(int step);
  void openNeighbour(int step);

  std::shared_ptr<Menu> menu_;
  std::optional<std::size_t> openIndex_;
  std::optional<std::size_t> highlighted_;
  std::shared_ptr<MenuPanelView> panel_;
};

}  // namespace ui
