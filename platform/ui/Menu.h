#pragma once
// Menus: a menu is a list of items; an item has a title, an action, a key
// equivalent and optionally a submenu. The application's main menu is shown
// as a menu bar along the top of each window (see MenuBarView): its items'
// submenus drop down from it.
//
// Actions are names ("terminate:"). Choosing an item sends its action to its
// target when one is set (held weakly: a target that has gone gets nothing),
// otherwise up the responder chain: the key window's first responder and its
// superviews, then the application, then the application's delegate; the
// first ActionResponder that handles the action performs it.
//
// Key equivalents are Ctrl + the key here (where other desktops use the
// Command key): an item with key equivalent "q" is chosen by Ctrl+Q, an
// uppercase key equivalent ("Q") asks for Shift as well. Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Event.h"

namespace ui {

class Menu;
class MenuItem;

// An object that performs actions by name, as menu items send them.
class ActionResponder {
 public:
  virtual ~ActionResponder() = default;
  // Performs the action when this object handles it; answers whether it did.
  virtual bool tryToPerform(const std::string& action, MenuItem* sender) = 0;
};

class MenuItem : public std::enable_shared_from_this<MenuItem> {
 public:
  // An item without a title, action or key equivalent.
  MenuItem() = default;
  MenuItem(std::string title, std::string action, std::string keyEquivalent);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  static std::shared_ptr<MenuItem> make(std::string title = {}, std::string action = {},
                                        std::string keyEquivalent = {}) {
    return std::make_shared<MenuItem>(std::move(title), std::move(action),
                                      std::move(keyEquivalent));
  }

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // The action's name ("terminate:"), empty for none.
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  // Set: the action goes to this object only (held weakly). Unset (the
  // default): it goes up the responder chain.
  void setTarget(std::weak_ptr<ActionResponder> target);
  std::shared_ptr<ActionResponder> target() const { return target_.lock(); }
  bool hasTarget() const { return hasTarget_; }

  // One character, "" for none.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key);
  // The modifiers that go with the key (ModifierFlags); Control by default.
  unsigned keyEquivalentModifierMask() const { return keyModifiers_; }
  void setKeyEquivalentModifierMask(unsigned mask);
  // How the shortcut is shown: "Ctrl+Q"; "" without a key equivalent.
  std::string keyEquivalentDisplayString() const;
  // Whether a key-down event is this item's key equivalent.
  bool matchesKeyEquivalent(const Event& event) const;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }

  // A menu that opens from this item (the item's submenu knows the item's
  // menu as its supermenu).
  const std::shared_ptr<Menu>& submenu() const { return submenu_; }
  void setSubmenu(std::shared_ptr<Menu> submenu);
  bool hasSubmenu() const { return submenu_ != nullptr; }
  // The menu holding the item, or null.
  Menu* menu() const { return menu_; }

 private:
  friend class Menu;
  void changed();

  std::string title_;
  std::string action_;
  std::string keyEquivalent_;
  unsigned keyModifiers_ = ModifierControl;
  std::weak_ptr<ActionResponder> target_;
  bool hasTarget_ = false;
  bool enabled_ = true;
  long tag_ = 0;
  std::shared_ptr<Menu> submenu_;
  Menu* menu_ = nullptr;
};

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  explicit Menu(std::string title = {});
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  static std::shared_ptr<Menu> make(std::string title = {}) {
    return std::make_shared<Menu>(std::move(title));
  }

  const std::string& title() const { return title_; }
  void setTitle(std::string title);

  // Appends the item (taking it from any other menu).
  void addItem(std::shared_ptr<MenuItem> item);
  void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
  void removeItem(const MenuItem& item);
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  std::size_t numberOfItems() const { return items_.size(); }
  // Null past the end.
  MenuItem* itemAtIndex(std::size_t index) const;
  // The first item with the title, or null.
  MenuItem* itemWithTitle(const std::string& title) const;

  // The menu whose item opens this one, or null.
  Menu* supermenu() const { return supermenu_; }

  // The enabled item, in this menu or its submenus, whose key equivalent
  // the event is; null when none is.
  MenuItem* itemForKeyEquivalent(const Event& event) const;
  // Chooses that item (sends its action); answers whether one was found.
  bool performKeyEquivalent(const Event& event);
  // Sends the item's action as choosing it does; answers whether someone
  // performed it. Disabled items and items with a submenu send nothing.
  bool performActionForItemAtIndex(std::size_t index);

  // Bumped by every change to the menu or an item or menu below it, so a
  // menu bar can tell that it must redraw.
  unsigned long changeCount() const { return changeCount_; }

 private:
  friend class MenuItem;
  void changed();

  std::string title_;
  std::vector<std::shared_ptr<MenuItem>> items_;
  Menu* supermenu_ = nullptr;
  unsigned long changeCount_ = 0;
};

}  // namespace ui
