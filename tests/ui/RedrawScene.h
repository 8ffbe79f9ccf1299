#pragma once
// A window full of things whose anti-aliased edges move when they change (a
// turning knob, a tilted layer reaching past its view, fading views, a text
// field being edited, a toggle, an open menu under a moving pointer), at
// fractional positions, and a script of changes to it. After each change a
// display pass repaints only what changed; what it leaves in the window must
// be what a full redraw draws, pixel for pixel.

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/ui/UI.h"

namespace redraw {

struct FlippedView : ui::View {
  using View::View;
  bool isFlipped() const override { return true; }
};

// A filled disc with a darker rim.
inline std::shared_ptr<gfx::Image> disc(gfx::Size size, gfx::Color fill) {
  return gfx::Image::make(size, false, [size, fill](const gfx::Rect&) {
    gfx::Path body = gfx::Path::ovalIn({3.3, 3.3, size.width - 6.6, size.height - 6.6});
    fill.setFill();
    body.fill();
    body.setLineWidth(1.7);
    gfx::Color{0.1, 0.1, 0.2, 1}.setStroke();
    body.stroke();
    return true;
  });
}

// A pointer from the centre towards the bottom edge, y up.
inline std::shared_ptr<gfx::Image> pointer(gfx::Size size) {
  return gfx::Image::make(size, false, [size](const gfx::Rect&) {
    gfx::Path line;
    line.moveTo({size.width / 2, size.height / 2});
    line.lineTo({size.width / 2 + 0.4, 5.2});
    line.setLineWidth(2.6);
    gfx::Color{1, 0.9, 0.2, 1}.setStroke();
    line.stroke();
    return true;
  });
}

inline ui::Transform3D turn(double degrees) {
  return ui::Transform3D::makeRotation(degrees * 3.141592653589793 / 180, 0, 0, 1);
}

// Content 321 x 240 under a 24-point menu bar (an odd width: a part pixel
// at the edge at scale 1.5).
struct Scene {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> content = ui::View::make();
  std::shared_ptr<FlippedView> knob = std::make_shared<FlippedView>(gfx::Rect{170.3, 20.6, 90, 90});
  std::shared_ptr<ui::Layer> underlay = ui::Layer::make();
  std::shared_ptr<ui::Layer> overlay = ui::Layer::make();
  std::shared_ptr<ui::View> square = ui::View::make({20.4, 30.35, 60.5, 50.25});
  std::shared_ptr<ui::Layer> tilted = ui::Layer::make();
  std::shared_ptr<ui::View> fading = ui::View::make({100.25, 60.5, 80.5, 70.75});
  std::shared_ptr<ui::TextField> field = ui::TextField::textFieldWithString("tempo 120.0");
  std::shared_ptr<ui::TextField> label = ui::TextField::labelWithString("Rate 1/8 dotted");
  std::shared_ptr<ui::Button> toggle =
      std::make_shared<ui::Button>(gfx::Rect{200.2, 150.7, 90, 28});
  std::shared_ptr<ui::MenuBarView> bar;
  std::unique_ptr<ui::EventInjector> input;

  Scene() {
    window = ui::Window::make({0, 0, 321, 240}, ui::WindowStyleMaskTitled);
    window->setTitle("redraw scene");

    knob->setWantsLayer(true);
    knob->layer()->addSublayer(underlay);
    knob->layer()->addSublayer(overlay);
    content->addSubview(knob);

    square->setWantsLayer(true);
    square->layer()->setBackgroundColor(gfx::Color{0.8, 0.85, 0.9, 1});
    tilted->setFrame({10.5, 5.25, 44, 44});
    tilted->setBackgroundColor(gfx::Color{0.7, 0.1, 0.3, 0.85});
    square->layer()->addSublayer(tilted);
    content->addSubview(square);

    fading->setWantsLayer(true);
    fading->layer()->setBackgroundColor(gfx::Color{0.2, 0.5, 0.3, 1});
    auto inner = ui::TextField::labelWithString("faded");
    inner->setFrameOrigin({5.5, 20.25});
    fading->addSubview(inner);
    content->addSubview(fading);

    field->setFrame({20.5, 150.3, 160, 24});
    content->addSubview(field);
    label->setFrameOrigin({30.3, 120.7});
    content->addSubview(label);
    toggle->setButtonType(ui::ButtonType::toggle);
    toggle->setTitle("Sync");
    content->addSubview(toggle);
    window->setContentView(content);

    auto menu = ui::Menu::make();
    auto edit = ui::MenuItem::make("Edit");
    auto items = ui::Menu::make("Edit");
    items->addItem(ui::MenuItem::make("Copy", "copy:", "c"));
    items->addItem(ui::MenuItem::make("Paste", "paste:", "v"));
    items->addItem(ui::MenuItem::make("Select All", "selectAll:", "a"));
    edit->setSubmenu(items);
    menu->addItem(edit);
    bar = std::make_shared<ui::MenuBarView>(menu);
    window->setMenuBarView(bar);

    window->makeKeyAndOrderFront();
    // Layer contents at the window's pixel density.
    const gfx::Size size{90, 90};
    for (const auto& layer : {underlay, overlay}) layer->setFrame({0, 0, 90, 90});
    underlay->setContents(knob->bitmapForImage(*disc(size, {0.35, 0.35, 0.4, 1})));
    overlay->setContents(knob->bitmapForImage(*pointer(size)));
    input = std::make_unique<ui::EventInjector>(content);
    window->displayIfNeeded();
  }
  ~Scene() { window->close(); }

  // The pointer at a point in window coordinates, no button held.
  void hover(const gfx::Point& p) { input->mouseMoved(*content, p); }
  gfx::Point itemCentre(std::size_t i) const {
    const gfx::Rect r = bar->menuItemRectInWindow(i);
    return {r.midX() + 0.3, r.midY() - 0.2};
  }
};

using Step = std::pair<std::string, std::function<void(Scene&)>>;

// The script: each step is a change (or several) followed, by the caller,
// by one display pass.
inline std::vector<Step> steps() {
  std::vector<Step> s;
  for (double a : {13.7, 40.51424, -87.3, 160.0, -160.0, 0.5, 211.1})
    s.push_back({"turn the knob to " + std::to_string(a),
                 [a](Scene& x) { x.overlay->setTransform(turn(a)); }});
  s.push_back({"fade the pointer", [](Scene& x) { x.overlay->setOpacity(0.42f); }});
  s.push_back({"turn the faded pointer", [](Scene& x) { x.overlay->setTransform(turn(-33.3)); }});
  s.push_back({"show the pointer again", [](Scene& x) { x.overlay->setOpacity(1); }});
  for (double a : {30.0, 47.5, 90.25})
    s.push_back({"tilt the layer past its view to " + std::to_string(a),
                 [a](Scene& x) { x.tilted->setTransform(turn(a)); }});
  for (double alpha : {0.37, 0.8, 0.0, 0.61, 1.0})
    s.push_back({"fade a view to " + std::to_string(alpha),
                 [alpha](Scene& x) { x.fading->setAlphaValue(alpha); }});
  s.push_back({"grow the faded view", [](Scene& x) { x.fading->setFrameSize({85.3, 66.6}); }});
  for (gfx::Point p : {gfx::Point{33.9, 118.2}, gfx::Point{200.45, 5.55}, gfx::Point{150.5, 80.1}})
    s.push_back({"move the label over others", [p](Scene& x) { x.label->setFrameOrigin(p); }});
  s.push_back({"change the label", [](Scene& x) { x.label->setStringValue("Rate 1/16"); }});
  s.push_back({"edit the field", [](Scene& x) { x.window->makeFirstResponder(x.field.get()); }});
  s.push_back({"type", [](Scene& x) { x.input->typeText("98.5"); }});
  s.push_back({"move the caret", [](Scene& x) { x.input->keyDown(ui::Key::left); }});
  s.push_back({"select", [](Scene& x) { x.input->keyDown(ui::Key::left, ui::ModifierShift); }});
  s.push_back({"type over it", [](Scene& x) { x.input->typeText("7"); }});
  s.push_back({"end editing", [](Scene& x) { x.input->keyDown(ui::Key::returnKey); }});
  s.push_back({"toggle", [](Scene& x) { x.toggle->performClick(); }});
  s.push_back({"retitle the toggle", [](Scene& x) { x.toggle->setTitle("Free"); }});
  s.push_back({"hide the knob", [](Scene& x) { x.knob->setHidden(true); }});
  s.push_back({"turn the hidden knob", [](Scene& x) { x.overlay->setTransform(turn(75)); }});
  s.push_back({"show the knob", [](Scene& x) { x.knob->setHidden(false); }});
  s.push_back({"take the square away", [](Scene& x) { x.square->removeFromSuperview(); }});
  s.push_back({"put it back on top", [](Scene& x) { x.content->addSubview(x.square); }});
  s.push_back({"open the menu", [](Scene& x) { x.bar->openMenu(0); }});
  for (std::size_t i : {0, 1, 2, 1})
    s.push_back(
        {"point at item " + std::to_string(i), [i](Scene& x) { x.hover(x.itemCentre(i)); }});
  s.push_back({"point beside the menu", [](Scene& x) { x.hover({300.5, 20.5}); }});
  s.push_back({"point at the last item", [](Scene& x) { x.hover(x.itemCentre(2)); }});
  s.push_back({"leave the window", [](Scene& x) { x.input->mouseExitedWindow(); }});
  s.push_back({"close the menu", [](Scene& x) { x.bar->closeMenu(); }});
  s.push_back({"several changes at once", [](Scene& x) {
                 x.overlay->setTransform(turn(-120.7));
                 x.label->setFrameOrigin({10.1, 200.9});
                 x.fading->setAlphaValue(0.5);
                 x.toggle->performClick();
               }});
  return s;
}

// "" when the two bitmaps are the same pixel for pixel; else how many pixels
// differ and the first that does.
inline std::string difference(const gfx::Bitmap& shown, const gfx::Bitmap& full) {
  if (shown.width() != full.width() || shown.height() != full.height())
    return "sizes differ: " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) +
           " against " + std::to_string(full.width()) + "x" + std::to_string(full.height());
  long count = 0;
  std::string first;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) {
      const auto a = shown.pixel(x, y), b = full.pixel(x, y);
      if (a == b) continue;
      if (count++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "first at (%d, %d): %d %d %d %d against %d %d %d %d", x, y,
                      a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a);
        first = text;
      }
    }
  return count ? std::to_string(count) + " pixels differ, " + first : std::string();
}

// The pixels the window's last display pass repainted.
inline double repaintedArea(const ui::Window& window) {
  double area = 0;
  for (const auto& r : window.lastDisplayedRects()) area += r.width() * r.height();
  return area;
}

}  // namespace redraw
