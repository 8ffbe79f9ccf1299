/*
 * Tests, run with every window headless, of when a window displays and what it repaints, and of
 * its layout and event routing. Simple tests build a window from a content view and subviews,
 * while the redraw tests use `redraw::Scene` from RedrawScene.h. The checks cover several paths:
 * one display pass per real change, a menu bar laid out above the content, Control keys going to
 * the application handler before the first responder, and centring on the nominal screen. They
 * also cover an overlay hit only where it has a subview, and dirty rectangles that cover only what
 * changed while each display still matches a full snapshot.
 */
#include <memory>
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/UI.h"
#include "tests/ui/RedrawScene.h"

namespace {

// SetUp runs before every TEST_F body, so each window these tests make is created with headless
// mode already on.
struct Headless : ::testing::Test {
  void SetUp() override { ui::Window::setHeadless(true); }
};

}  // namespace

TEST_F(Headless, AWindowRedrawsOnlyWhenSomethingChanged) {
  auto window = ui::Window::make({0, 0, 200, 100}, ui::WindowStyleMaskTitled);
  auto content = ui::View::make();
  auto label = ui::TextField::labelWithString("x");
  content->addSubview(label);
  window->setContentView(content);
  window->makeKeyAndOrderFront();
  // Ordering the window front displays it once, so the count starts at 1 and later counts are
  // measured against it.
  const long first = window->displayCount();
  EXPECT_EQ(first, 1);
  // Two passes with nothing changed show that a clean window is not displayed again.
  ui::RunLoop::main().runOnce(0);
  ui::RunLoop::main().runOnce(0);
  EXPECT_EQ(window->displayCount(), first);
  // A different string marks the label, so exactly one more display follows, and a further pass
  // adds none.
  label->setStringValue("y");
  ui::RunLoop::main().runOnce(0);
  EXPECT_EQ(window->displayCount(), first + 1);
  ui::RunLoop::main().runOnce(0);
  EXPECT_EQ(window->displayCount(), first + 1);
  window->close();
}

TEST_F(Headless, AMenuBarSitsAboveTheContentAndTheApplicationSeesKeysFirst) {
  auto window = ui::Window::make({0, 0, 400, 300}, ui::WindowStyleMaskTitled);
  auto content = ui::View::make();
  auto field = ui::TextField::textFieldWithString("");
  field->setFrame({10, 10, 100, 22});
  content->addSubview(field);
  window->setContentView(content);
  // The bar's own height, 24, becomes the menu bar height; its width and origin are replaced by
  // the window's layout.
  auto bar = ui::View::make({0, 0, 10, 24});
  window->setMenuBarView(bar);
  EXPECT_EQ(window->menuBarHeight(), 24);
  // The bar spans the full 400-point width and sits at y 300, directly on top of the 300-high
  // content, so the window grows to 300 + 24 = 324.
  EXPECT_EQ(bar->frame(), (gfx::Rect{0, 300, 400, 24}));
  EXPECT_EQ(content->frame(), (gfx::Rect{0, 0, 400, 300}));
  // The point (5, 310) falls in the bar's band from 300 to 324.
  EXPECT_EQ(window->hitTest({5, 310}), bar.get());
  EXPECT_EQ(window->snapshot().height(), 324);

  std::vector<std::string> seen;
  // The handler claims only keys carrying the Control modifier, by returning true, and records
  // their characters.
  ui::Window::setApplicationKeyHandler([&](ui::Window&, const ui::Event& e) {
    if (!(e.modifierFlags & ui::ModifierControl)) return false;
    seen.push_back(e.characters);
    return true;
  });
  window->makeKeyAndOrderFront();
  // The field is made first responder so that a view could take the key; seeing "q" shows that the
  // application handler got it first.
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  ui::Event ctrlQ;
  ctrlQ.type = ui::EventType::keyDown;
  ctrlQ.key = ui::Key::character;
  ctrlQ.characters = "q";
  ctrlQ.modifierFlags = ui::ModifierControl;
  window->sendEvent(ctrlQ);
  EXPECT_EQ(seen, (std::vector<std::string>{"q"}));
  // The handler is static, so it is reset here; otherwise it would outlive the `seen` vector it
  // captures by reference.
  ui::Window::setApplicationKeyHandler(nullptr);

  // Observers stay registered for the process, so this one owns what it counts.
  auto closed = std::make_shared<int>(0);
  // The lambda copies the shared counter and compares window addresses, because this observer will
  // also fire for windows closed by later tests.
  ui::Window::addCloseObserver([closed, target = window.get()](ui::Window& w) {
    if (&w == target) ++*closed;
  });
  // Closing notifies each close observer once and removes the window from the list of windows.
  window->performClose();
  EXPECT_EQ(*closed, 1);
  EXPECT_TRUE(ui::Window::windows().empty());
}

TEST_F(Headless, CentringPutsTheContentInTheMiddleOfTheScreen) {
  auto window = ui::Window::make({0, 0, 400, 300}, ui::WindowStyleMaskTitled);
  window->center();
  const gfx::Rect r = window->contentRect();
  EXPECT_EQ(r.size, (gfx::Size{400, 300}));
  // Centring on the 1440 × 900 screen gives x = (1440 − 400) / 2 = 520 and y = (900 − 300) / 2 =
  // 300.
  EXPECT_EQ(r.origin, (gfx::Point{520, 300}));  // on the nominal 1440 × 900 screen
}

TEST_F(Headless, AnOverlayIsHitFirstOnlyWhereItHasAView) {
  auto window = ui::Window::make({0, 0, 200, 100}, ui::WindowStyleMaskTitled);
  auto content = ui::View::make();
  window->setContentView(content);
  // A transparent full-window overlay holding one pop-up.
  struct PassThrough : ui::View {
    using View::View;
    // The base hitTest returns this view itself when the point misses every subview; turning that
    // into nullptr lets the window go on to the content view.
    View* hitTest(const gfx::Point& p) override {
      View* hit = View::hitTest(p);
      return hit == this ? nullptr : hit;
    }
  };
  auto overlay = std::make_shared<PassThrough>(gfx::Rect{0, 0, 200, 100});
  auto popup = ui::View::make({10, 10, 50, 50});
  overlay->addSubview(popup);
  window->setOverlayView(overlay);
  // (20, 20) lies inside the pop-up at (10, 10, 50, 50), so the overlay wins there; (150, 50)
  // misses it and falls through to the content.
  EXPECT_EQ(window->hitTest({20, 20}), popup.get());
  EXPECT_EQ(window->hitTest({150, 50}), content.get());
}

TEST_F(Headless, EachDisplayPassLeavesWhatAFullRedrawDrawsPixelForPixel) {
  redraw::Scene scene;
  ui::Window& window = *scene.window;
  const gfx::Bitmap first = window.displayedBitmap();
  // Before any change, the scene's first display must already match a full snapshot, with
  // `difference` reporting nothing.
  ASSERT_EQ(redraw::difference(first, window.snapshot()), "");
  // The window's area in pixels, which bounds how much an ordinary step may repaint.
  const double whole = double(first.width()) * first.height();
  for (const auto& [name, change] : redraw::steps()) {
    SCOPED_TRACE(name);
    change(scene);
    window.displayIfNeeded();
    ASSERT_EQ(redraw::difference(window.displayedBitmap(), window.snapshot()), "");
    // Only the overlay coming and going repaints everything.
    if (name != "open the menu" && name != "close the menu") {
      // Every step except the overlay's opening and closing must repaint less than half of that
      // area.
      EXPECT_LT(redraw::repaintedArea(window), whole / 2);
    }
  }
}

TEST_F(Headless, SettersThatChangeNothingMarkNothingForDisplay) {
  using redraw::Scene;
  // Each case pairs a call that sets the value a property already has with a call that sets a
  // different one.
  struct Case {
    const char* name;
    std::function<void(Scene&)> same;    // sets the value the property has
    std::function<void(Scene&)> change;  // sets another
  };
  // A non-null image, so that setting it on the button is a real change.
  auto image = gfx::Image::make({10, 10}, true, [](const gfx::Rect&) { return true; });
  auto font = ui::Font::systemFontOfSize(15);
  const std::vector<Case> cases = {
      {"view frame", [](Scene& x) { x.knob->setFrame(x.knob->frame()); },
       [](Scene& x) {
         x.knob->setFrameOrigin({171, 20});
       }},
      {"view hidden", [](Scene& x) { x.knob->setHidden(false); },
       [](Scene& x) { x.knob->setHidden(true); }},
      {"view alpha", [](Scene& x) { x.fading->setAlphaValue(1); },
       [](Scene& x) { x.fading->setAlphaValue(0.5); }},
      {"layer transform", [](Scene& x) { x.overlay->setTransform(x.overlay->transform()); },
       [](Scene& x) { x.overlay->setTransform(redraw::turn(10)); }},
      {"layer frame", [](Scene& x) { x.tilted->setFrame(x.tilted->frame()); },
       [](Scene& x) {
         x.tilted->setFrame({1, 2, 3, 4});
       }},
      {"layer bounds", [](Scene& x) { x.tilted->setBounds(x.tilted->bounds()); },
       [](Scene& x) {
         x.tilted->setBounds({0, 0, 5, 5});
       }},
      {"layer position", [](Scene& x) { x.tilted->setPosition(x.tilted->position()); },
       [](Scene& x) {
         x.tilted->setPosition({7, 7});
       }},
      {"layer contents", [](Scene& x) { x.overlay->setContents(x.overlay->contents()); },
       [](Scene& x) { x.overlay->setContents(nullptr); }},
      {"layer colour", [](Scene& x) { x.tilted->setBackgroundColor(x.tilted->backgroundColor()); },
       [](Scene& x) {
         x.tilted->setBackgroundColor(gfx::Color{0, 0, 1, 1});
       }},
      {"layer opacity", [](Scene& x) { x.overlay->setOpacity(1); },
       [](Scene& x) { x.overlay->setOpacity(0.5f); }},
      {"layer hidden", [](Scene& x) { x.overlay->setHidden(false); },
       [](Scene& x) { x.overlay->setHidden(true); }},
      {"field text", [](Scene& x) { x.field->setStringValue("tempo 120.0"); },
       [](Scene& x) { x.field->setStringValue("tempo 121.0"); }},
      {"field text colour", [](Scene& x) { x.field->setTextColor(ui::blackColor()); },
       [](Scene& x) { x.field->setTextColor(ui::grayColor()); }},
      {"field background", [](Scene& x) { x.field->setBackgroundColor(ui::whiteColor()); },
       [](Scene& x) { x.field->setBackgroundColor(ui::grayColor()); }},
      {"field alignment", [](Scene& x) { x.field->setAlignment(ui::TextAlignment::natural); },
       [](Scene& x) { x.field->setAlignment(ui::TextAlignment::right); }},
      {"field font", [](Scene& x) { x.field->setFont(x.field->font()); },
       [font](Scene& x) { x.field->setFont(font); }},
      {"field flags",
       [](Scene& x) {
         // These must all equal the field's current flags in the scene; only turning the bezel off
         // counts as a change.
         x.field->setBezeled(true);
         x.field->setBordered(false);
         x.field->setDrawsBackground(true);
         x.field->setEditable(true);
         x.field->setSelectable(true);
       },
       [](Scene& x) { x.field->setBezeled(false); }},
      {"control enabled", [](Scene& x) { x.toggle->setEnabled(true); },
       [](Scene& x) { x.toggle->setEnabled(false); }},
      {"button state", [](Scene& x) { x.toggle->setState(ui::ControlStateValueOff); },
       [](Scene& x) { x.toggle->setState(ui::ControlStateValueOn); }},
      {"button title", [](Scene& x) { x.toggle->setTitle("Sync"); },
       [](Scene& x) { x.toggle->setTitle("Free"); }},
      {"button images",
       [](Scene& x) {
         // As with the field, each call repeats the button's existing setting, and only giving it
         // an image changes it.
         x.toggle->setImage(nullptr);
         x.toggle->setAlternateImage(nullptr);
         x.toggle->setImagePosition(ui::ImagePosition::noImage);
         x.toggle->setImageScaling(ui::ImageScaling::proportionallyDown);
         x.toggle->setButtonType(ui::ButtonType::toggle);
         x.toggle->setBordered(true);
         x.toggle->setBezelStyle(ui::BezelStyle::rounded);
         x.toggle->setFont(nullptr);
       },
       [image](Scene& x) { x.toggle->setImage(image); }},
      {"menu highlight", [](Scene& x) { x.bar->setHighlightedIndex(std::nullopt); },
       [](Scene& x) {
         // Opening the menu and then highlighting an item must leave something marked for display.
         x.bar->openMenu(0);
         x.bar->setHighlightedIndex(1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window for each case: every change marks the one before.
    redraw::Scene scene;
    // The scene has to start with nothing pending, or the checks after the "same" call would prove
    // nothing.
    ASSERT_FALSE(scene.window->viewsNeedDisplay());
    const long displays = scene.window->displayCount();
    c.same(scene);
    EXPECT_FALSE(scene.window->viewsNeedDisplay());
    // A setter that changes nothing adds neither a flag nor a rectangle, and a display pass then
    // does not run.
    EXPECT_TRUE(scene.window->rectsNeedingDisplay().empty());
    scene.window->displayIfNeeded();
    EXPECT_EQ(scene.window->displayCount(), displays);
    // The same window does see a real change.
    c.change(scene);
    EXPECT_TRUE(scene.window->viewsNeedDisplay());
  }
}

namespace {
// Rectangles from transforms and fractional origins carry floating-point error, so each edge is
// compared within 1e-9.
void expectNear(const gfx::Rect& a, const gfx::Rect& b) {
  EXPECT_NEAR(a.minX(), b.minX(), 1e-9);
  EXPECT_NEAR(a.minY(), b.minY(), 1e-9);
  EXPECT_NEAR(a.width(), b.width(), 1e-9);
  EXPECT_NEAR(a.height(), b.height(), 1e-9);
}
}  // namespace

TEST_F(Headless, AChangeRepaintsAndShowsOnlyThePixelsOfWhatChanged) {
  redraw::Scene scene;
  ui::Window& window = *scene.window;
  // A turned knob: its own rectangle (170.3, 20.6, 90, 90), though the
  // turned pointer layer's corners reach past it (the view clips them).
  scene.overlay->setTransform(redraw::turn(33));
  // Only the knob view's own rectangle is marked, not the larger bounds of the turned corners,
  // because the view clips its layer.
  auto rects = window.rectsNeedingDisplay();
  ASSERT_EQ(rects.size(), 1u);
  expectNear(rects[0], {170.3, 20.6, 90, 90});
  window.displayIfNeeded();
  // Whole pixels, top down in a window 264 high: x 170 to 261, y 153 to 244.
  EXPECT_EQ(window.lastDisplayedRects(), (std::vector<gfx::Rect>{{170, 153, 91, 91}}));

  // A view that moves: where it was and where it is.
  const gfx::Rect was = scene.label->frame();
  scene.label->setFrameOrigin({40.5, 10.25});
  rects = window.rectsNeedingDisplay();
  // The old frame is marked first, then the new one.
  ASSERT_EQ(rects.size(), 2u);
  expectNear(rects[0], was);
  expectNear(rects[1], scene.label->frame());

  // Within a view: a moving menu highlight marks the two items only.
  window.displayIfNeeded();
  scene.bar->openMenu(0);
  window.displayIfNeeded();
  // Displaying after each step leaves only the move of the highlight from item 0 to item 2
  // pending, and it marks exactly those two items.
  scene.hover(scene.itemCentre(0));
  window.displayIfNeeded();
  scene.hover(scene.itemCentre(2));
  rects = window.rectsNeedingDisplay();
  ASSERT_EQ(rects.size(), 2u);
  expectNear(rects[0], scene.bar->menuItemRectInWindow(0));
  expectNear(rects[1], scene.bar->menuItemRectInWindow(2));

  // Parts of a view that its ancestors do not show mark nothing.
  window.displayIfNeeded();
  scene.label->setFrameOrigin({400, 10});
  // The move itself is displayed first, so only the text change is left to test.
  window.displayIfNeeded();
  scene.label->setStringValue("out of sight");
  EXPECT_TRUE(window.rectsNeedingDisplay().empty());
}
