/*
 * Keeps the two-way links between menus and items: a menu owns its items through shared pointers,
 * each item points back at its menu, and a submenu points at the menu holding its item.
 * insertItem, removeItem, setSubmenu and the destructor update both sides together. Setters that
 * change something call changed, which counts the change up to the root menu and tells the
 * application.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/Application.h"

namespace ui {
namespace {

// The modifiers that take part in key equivalents.
constexpr unsigned kKeyModifiers =
    ModifierShift | ModifierControl | ModifierOption | ModifierCommand;

// Only a single uppercase character counts, so a longer string never asks for Shift.
bool isUpper(const std::string& key) {
  return key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// --- MenuItem --------------------------------------------------------------

MenuItem::MenuItem(std::string title, std::string action, std::string keyEquivalent)
    : title_(std::move(title)),
      action_(std::move(action)),
      keyEquivalent_(std::move(keyEquivalent)) {}

void MenuItem::setTitle(std::string title) {
  if (title_ == title) return;
  title_ = std::move(title);
  changed();
}

void MenuItem::setTarget(std::weak_ptr<ActionResponder> target) {
  target_ = std::move(target);
  hasTarget_ = true;
}

void MenuItem::setKeyEquivalent(std::string key) {
  if (keyEquivalent_ == key) return;
  keyEquivalent_ = std::move(key);
  changed();
}

void MenuItem::setKeyEquivalentModifierMask(unsigned mask) {
  // Bits outside the four key modifiers are dropped before comparing, so passing only such bits
  // changes nothing.
  if (keyModifiers_ == (mask & kKeyModifiers)) return;
  keyModifiers_ = mask & kKeyModifiers;
  changed();
}

void MenuItem::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  changed();
}

std::string MenuItem::keyEquivalentDisplayString() const {
  if (keyEquivalent_.empty()) return {};
  unsigned mods = keyModifiers_;
  // Example: "Q" with the default Control gives "Ctrl+Shift+Q"; the prefixes always come in the
  // order Ctrl, Alt, Shift, Super.
  if (isUpper(keyEquivalent_)) mods |= ModifierShift;
  std::string s;
  if (mods & ModifierControl) s += "Ctrl+";
  if (mods & ModifierOption) s += "Alt+";
  if (mods & ModifierShift) s += "Shift+";
  if (mods & ModifierCommand) s += "Super+";
  std::string key = keyEquivalent_;
  if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return s + key;
}

bool MenuItem::matchesKeyEquivalent(const Event& event) const {
  if (event.type != EventType::keyDown || event.key != Key::character) return false;
  if (keyEquivalent_.empty() || event.characters.empty()) return false;
  // Characters compare without case, then the modifiers must match exactly: "q" with Control
  // matches Ctrl+Q but not Ctrl+Shift+Q.
  if (lower(event.characters) != lower(keyEquivalent_)) return false;
  unsigned wanted = keyModifiers_;
  if (isUpper(keyEquivalent_)) wanted |= ModifierShift;
  return (event.modifierFlags & kKeyModifiers) == wanted;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
  if (submenu_ == submenu) return;
  // The old submenu forgets its supermenu; the new one gets the item's menu, which stays null
  // until insertItem sets it.
  if (submenu_) submenu_->supermenu_ = nullptr;
  submenu_ = std::move(submenu);
  if (submenu_) submenu_->supermenu_ = menu_;
  changed();
}

void MenuItem::changed() {
  if (menu_) menu_->changed();
}

// --- Menu ------------------------------------------------------------------

Menu::Menu(std::string title) : title_(std::move(title)) {}

// Clears the back pointers so items and submenus that outlive this menu point at nothing.
Menu::~Menu() {
  for (auto& item : items_) {
    item->menu_ = nullptr;
    if (item->submenu_) item->submenu_->supermenu_ = nullptr;
  }
}

void Menu::setTitle(std::string title) {
  if (title_ == title) return;
  title_ = std::move(title);
  changed();
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
  insertItem(std::move(item), items_.size());
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
  if (!item) return;
  auto keep = item;
  // Removing first makes a move within the same menu work: the index is clamped to the shortened
  // list, so moving the first of three items to index 3 puts it last.
  if (item->menu_) item->menu_->removeItem(*item);
  index = std::min(index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
  item->menu_ = this;
  if (item->submenu_) item->submenu_->supermenu_ = this;
  changed();
}

void Menu::removeItem(const MenuItem& item) {
  // Matches by identity, not title; an item not found here changes nothing and bumps no count.
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const std::shared_ptr<MenuItem>& i) { return i.get() == &item; });
  if (it == items_.end()) return;
  (*it)->menu_ = nullptr;
  if ((*it)->submenu_) (*it)->submenu_->supermenu_ = nullptr;
  items_.erase(it);
  changed();
}

MenuItem* Menu::itemAtIndex(std::size_t index) const {
  return index < items_.size() ? items_[index].get() : nullptr;
}

MenuItem* Menu::itemWithTitle(const std::string& title) const {
  for (const auto& item : items_)
    if (item->title() == title) return item.get();
  return nullptr;
}

MenuItem* Menu::itemForKeyEquivalent(const Event& event) const {
  for (const auto& item : items_) {
    // A disabled item hides its whole submenu; an item with a submenu is only searched, never
    // matched itself.
    if (!item->isEnabled()) continue;
    if (item->submenu_) {
      if (MenuItem* found = item->submenu_->itemForKeyEquivalent(event)) return found;
    } else if (item->matchesKeyEquivalent(event)) {
      return item.get();
    }
  }
  return nullptr;
}

bool Menu::performKeyEquivalent(const Event& event) {
  MenuItem* item = itemForKeyEquivalent(event);
  if (!item) return false;
  // The item may sit in a submenu, so its index is looked up in the menu holding it; the answer is
  // true once an item is found, whatever the action does.
  Menu* owner = item->menu();
  auto keep = item->shared_from_this();
  const auto& list = owner->items();
  const auto index = static_cast<std::size_t>(
      std::find_if(list.begin(), list.end(), [&](const auto& i) { return i.get() == item; }) -
      list.begin());
  owner->performActionForItemAtIndex(index);
  return true;
}

bool Menu::performActionForItemAtIndex(std::size_t index) {
  if (index >= items_.size()) return false;
  // The copy keeps the item alive while its action runs, even if the action removes it.
  auto item = items_[index];
  if (!item->isEnabled() || item->hasSubmenu() || item->action().empty()) return false;
  // A set target that has gone yields false without falling back to the responder chain.
  if (item->hasTarget()) {
    auto target = item->target();
    return target && target->tryToPerform(item->action(), item.get());
  }
  return Application::sharedApplication().sendAction(item->action(), item.get());
}

void Menu::changed() {
  // Example: a change to a submenu of the main menu bumps both counts and reports the main menu to
  // the application.
  ++changeCount_;
  Menu* root = this;
  while (root->supermenu_) {
    root = root->supermenu_;
    ++root->changeCount_;
  }
  Application::sharedApplication().menuDidChange(*root);
}

}  // namespace ui
