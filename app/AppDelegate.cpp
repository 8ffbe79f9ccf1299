/*
 * Builds the host application's interface once launching has finished. It first sets a main menu
 * whose only item holds a Quit submenu. It then makes a fixed-size window whose white content view
 * holds a vertical stack, placed by layout constraints: the knob cap image, a version label, a
 * separator and a caption. The window is kept in window_ so it outlives this call, and it is shown
 * only after every view is in place.
 */
#include "AppDelegate.h"

#include <string>

#include "artwork/KnobsStyleKit.h"
#include "platform/plist/PropertyList.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace {

// A string of the main bundle's information dictionary, or "?" when there
// is no dictionary, no such key, or a value that is not a string.
std::string infoString(const plist::Dictionary* info, const char* key) {
  if (!info) return "?";
  const auto it = info->find(key);
  if (it == info->end()) return "?";
  // string() gives null for a value of another type, such as a number, and that case also falls
  // back to "?".
  const std::string* s = it->second.string();
  return s ? *s : "?";
}

}  // namespace

// window_ starts empty, and the destructor's release of it drops the delegate's hold on the
// window.
AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching(const ui::Notification&) {
  // 1. The menu: an untitled application item whose submenu quits.
  auto mainMenu = ui::Menu::make();
  auto appMenuItem = ui::MenuItem::make();
  mainMenu->addItem(appMenuItem);
  auto appMenu = ui::Menu::make();
  // The action is named by its selector string terminate:, with q as the key equivalent.
  appMenu->addItem(ui::MenuItem::make("Quit Wobblitude", "terminate:", "q"));
  appMenuItem->setSubmenu(appMenu);
  // Handed over only after the submenu is attached, so the application receives the finished menu.
  ui::Application::sharedApplication().setMainMenu(mainMenu);

  // 2. The window: titled, closable, miniaturizable, not resizable.
  window_ = std::make_shared<ui::Window>(
      gfx::Rect{0, 0, 400, 300},
      ui::WindowStyleMaskTitled | ui::WindowStyleMaskClosable | ui::WindowStyleMaskMiniaturizable,
      ui::BackingStoreType::buffered, false);
  window_->setTitle("Wobblitude");
  // Centring replaces the 0, 0 origin given above and keeps the 400 × 300 size.
  window_->center();

  // 3. A white content view.
  auto contentView = ui::View::make({0, 0, 400, 300});
  contentView->setWantsLayer(true);
  // Background colour is set on the layer, which exists only after setWantsLayer(true); the check
  // covers a layer that is still empty.
  if (const auto& layer = contentView->layer())
    layer->setBackgroundColor(ui::colorWithRed(1, 1, 1, 1));
  window_->setContentView(contentView);

  // 4. A column centred in the content, at most 0.85 of its width.
  auto stack = std::make_shared<ui::StackView>();
  stack->setOrientation(ui::UserInterfaceLayoutOrientation::vertical);
  stack->setAlignment(ui::LayoutAttribute::centerX);
  stack->setSpacing(10);
  // Without this, constraints made from the autoresizing mask would compete with the three
  // activated below.
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentView->addSubview(stack);
  // Width is bounded only from above: with 400 points of content the stack is at most 340 wide,
  // and narrower when its arranged views need less.
  ui::Constraint::activateConstraints({
      ui::centerXAnchor(*stack).constraintEqualToAnchor(ui::centerXAnchor(*contentView)),
      ui::centerYAnchor(*stack).constraintEqualToAnchor(ui::centerYAnchor(*contentView)),
      ui::widthAnchor(*stack).constraintLessThanOrEqualToAnchor(ui::widthAnchor(*contentView),
                                                                0.85),
  });

  // 5. The knob cap, 100 × 100.
  auto imageView = ui::ImageView::imageViewWithImage(
      KnobsStyleKit::imageOfNeoOverlay(gfx::Rect{0, 0, 100, 100}));
  imageView->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Both sizes are pinned to match the 100 × 100 frame the image was drawn for, so the stack
  // cannot resize it.
  ui::widthAnchor(*imageView).constraintEqualToConstant(100)->setActive(true);
  ui::heightAnchor(*imageView).constraintEqualToConstant(100)->setActive(true);
  // The order of addArrangedSubview calls is the top-to-bottom order: cap, version, separator,
  // caption.
  stack->addArrangedSubview(imageView);

  // 6. The version: "v1.0.0 (1)".
  const plist::Dictionary* info = ui::Bundle::mainBundle().infoDictionary();
  // With CFBundleShortVersionString 1.0.0 and CFBundleVersion 1 the text becomes v1.0.0 (1); with
  // no dictionary it becomes v? (?).
  const std::string shortVersion = infoString(info, "CFBundleShortVersionString");
  const std::string buildNumber = infoString(info, "CFBundleVersion");
  std::string versionText = "v";
  versionText += shortVersion;
  versionText += " (";
  versionText += buildNumber;
  versionText += ")";
  auto versionLabel = ui::TextField::labelWithString(versionText);
  versionLabel->setFont(ui::Font::systemFontOfSize(12));
  versionLabel->setTextColor(ui::blackColor());
  versionLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  stack->addArrangedSubview(versionLabel);

  // 7. A thin separator line, 180 × 1.
  auto separator = ui::View::make();
  separator->setWantsLayer(true);
  if (const auto& layer = separator->layer())
    layer->setBackgroundColor(ui::colorWithRed(0, 0, 0, 0.3));
  separator->setTranslatesAutoresizingMaskIntoConstraints(false);
  // A plain view has no content size, so height and width are both fixed here; without the width
  // constraint nothing gives the line any width.
  ui::heightAnchor(*separator).constraintEqualToConstant(1)->setActive(true);
  ui::widthAnchor(*separator).constraintEqualToConstant(180)->setActive(true);
  stack->addArrangedSubview(separator);

  // 8. The caption.
  auto caption = ui::TextField::labelWithString("Audio Unit Effect (AUv3)");
  caption->setFont(ui::Font::systemFontOfSize(13));
  caption->setTextColor(ui::blackColor());
  caption->setAlignment(ui::TextAlignment::center);
  caption->setTranslatesAutoresizingMaskIntoConstraints(false);
  stack->addArrangedSubview(caption);

  // 9. Show it.
  window_->makeKeyAndOrderFront();
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed(ui::Application&) {
  return true;
}
