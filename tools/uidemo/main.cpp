// uidemo: a window of the toolkit's controls, to look at and to drive by hand.
//
//   uidemo                      a real window (SDL2); close it to quit
//   uidemo --png out.png [--scale 2]   the same view tree as a PNG
//
// A dial turns under a drag (and resets on a double click), two toggles
// switch, a text field takes typing (Return or a click outside ends it), and
// a label fades in while the dial is dragged.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/ui/UI.h"

namespace {

// Draws a ring inset by 10% of the width with a stroke of 8%, plus an optional centre dot 30%
// wide. For 64×64 that gives an inset of 6.4, a ring 51.2 across, a 5.12 line and a 19.2 dot.
std::shared_ptr<gfx::Image> disc(gfx::Size size, gfx::Color color, bool dot) {
  return gfx::Image::make(size, true, [color, dot](const gfx::Rect& r) {
    const double inset = r.width() * 0.1;
    gfx::Path ring = gfx::Path::ovalIn(
        {r.minX() + inset, r.minY() + inset, r.width() - 2 * inset, r.height() - 2 * inset});
    ring.setLineWidth(r.width() * 0.08);
    color.setStroke();
    ring.stroke();
    if (dot) {
      const double d = r.width() * 0.3;
      color.setFill();
      gfx::Path::ovalIn({r.midX() - d / 2, r.midY() - d / 2, d, d}).fill();
    }
    return true;
  });
}

// A dial: flipped, layer-backed, a face and a turning pointer.
class Dial : public ui::View {
 public:
  explicit Dial(const gfx::Rect& frame) : View(frame) {
    setWantsLayer(true);
    layer()->addSublayer(face_);
    layer()->addSublayer(pointer_);
    auto pan = std::make_shared<ui::PanRecognizer>([this](ui::GestureRecognizer& r) {
      auto& p = static_cast<ui::PanRecognizer&>(r);
      if (p.state() == ui::GestureRecognizerState::began) {
        // Remembers the angle at the start of the drag, because each change applies the whole
        // translation since then, and cancelling restores it.
        home_ = angle_;
        if (onDrag) onDrag(true);
      } else if (p.state() == ui::GestureRecognizerState::changed) {
        const gfx::Point t = p.translationInView(this);
        // Projects the drag onto the diagonal: in this flipped view y grows downward, so moving
        // right or up turns the dial forward. A quarter of the width maps to one radian; for a
        // width of 110, a 27.5-point drag to the right gives 27.5 × 0.7071 / 27.5 ≈ 0.707 rad.
        setAngle(home_ + (t.x - t.y) * 0.7071067811865476 / (bounds().size.width * 0.25));
      } else if (p.state() == ui::GestureRecognizerState::cancelled) {
        setAngle(home_);
        if (onDrag) onDrag(false);
      } else if (p.state() == ui::GestureRecognizerState::ended) {
        if (onDrag) onDrag(false);
      }
    });
    auto twice =
        std::make_shared<ui::ClickRecognizer>([this](ui::GestureRecognizer&) { setAngle(0); });
    twice->setNumberOfClicksRequired(2);
    addGestureRecognizer(pan);
    addGestureRecognizer(twice);
  }
  bool isFlipped() const override { return true; }
  void layout() override {
    View::layout();
    const gfx::Rect b = bounds();
    // Skips layout while the width is zero, negative or NaN, since there is nothing to draw.
    if (!(b.width() > 0)) return;
    // Actions are disabled so the new bounds, position and contents are not animated.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    for (auto* l : {face_.get(), pointer_.get()}) {
      l->setBounds(b);
      l->setPosition({b.midX(), b.midY()});
    }
    // Both bitmaps are redrawn at every layout to fit the current size. The face is a dark disc
    // inset 2 points, and the pointer is a 3-point white line from the centre to 6 points below
    // the top edge.
    face_->setContents(bitmapForImage(*gfx::Image::make(b.size, true, [](const gfx::Rect& r) {
      gfx::Color{0.2, 0.2, 0.22, 1}.setFill();
      gfx::Path::ovalIn({r.minX() + 2, r.minY() + 2, r.width() - 4, r.height() - 4}).fill();
      return true;
    })));
    pointer_->setContents(bitmapForImage(*gfx::Image::make(b.size, true, [](const gfx::Rect& r) {
      gfx::Path line;
      line.moveTo({r.midX(), r.midY()});
      line.lineTo({r.midX(), r.minY() + 6});
      line.setLineWidth(3);
      gfx::Color{1, 1, 1, 1}.setStroke();
      line.stroke();
      return true;
    })));
    ui::Transaction::commit();
    // Reapplies the current angle's rotation to the freshly laid-out pointer and refreshes the
    // readout through onTurn.
    setAngle(angle_);
  }
  void setAngle(double a) {
    // Keeps the angle within ±2.8 rad, including during a drag; a clamped value is what gets
    // reported.
    angle_ = std::clamp(a, -2.8, 2.8);
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    pointer_->setTransform(ui::Transform3D::makeRotation(angle_, 0, 0, 1));
    ui::Transaction::commit();
    // Called on every set, including from layout and the double-click reset, so onTurn listeners
    // must tolerate repeats.
    if (onTurn) onTurn(angle_);
  }
  std::function<void(double)> onTurn;
  std::function<void(bool)> onDrag;

 private:
  std::shared_ptr<ui::Layer> face_ = ui::Layer::make();
  std::shared_ptr<ui::Layer> pointer_ = ui::Layer::make();
  double angle_ = 0;
  double home_ = 0;
};

struct Demo : ui::TextFieldDelegate {
  std::shared_ptr<ui::View> root;
  std::shared_ptr<Dial> dial;
  std::shared_ptr<ui::TextField> readout, field, status, badge;
  std::shared_ptr<ui::Button> toggles[2];

  void build() {
    root = ui::View::make({0, 0, 400, 230});
    root->setWantsLayer(true);
    root->layer()->setBackgroundColor(ui::whiteColor());
    // Lets the root follow the window's content size when the window is resized.
    root->setAutoresizingMask(ui::ViewWidthSizable | ui::ViewHeightSizable);

    dial = std::make_shared<Dial>(gfx::Rect{20, 60, 110, 110});
    root->addSubview(dial);

    auto title = ui::TextField::labelWithString("Toolkit demo");
    title->setFont(ui::Font::boldSystemFontOfSize(16));
    title->sizeToFit();
    title->setFrameOrigin({20, 190});
    root->addSubview(title);

    readout = ui::TextField::labelWithString("0.000 rad");
    readout->setFont(ui::Font::monospacedSystemFontOfSize(12, ui::FontWeight::medium));
    readout->setAlignment(ui::TextAlignment::center);
    readout->setFrame({20, 35, 110, 18});
    root->addSubview(readout);

    badge = ui::TextField::labelWithString("dragging");
    badge->setFont(ui::Font::monospacedSystemFontOfSize(14.72, ui::FontWeight::medium));
    badge->setAlignment(ui::TextAlignment::center);
    badge->setTextColor(ui::blackColor());
    badge->setBackgroundColor(ui::whiteColor());
    badge->setDrawsBackground(true);
    badge->setFrame({20, 58, 110, 18.72});
    badge->setAlphaValue(0);
    root->addSubview(badge);

    for (int i = 0; i < 2; ++i) {
      // The two toggles sit at y 150 and 120, each next to its label at x 270.
      auto b = std::make_shared<ui::Button>(gfx::Rect{330, 150.0 - i * 30, 20, 20});
      b->setButtonType(ui::ButtonType::toggle);
      b->setBezelStyle(ui::BezelStyle::badge);
      b->setTitle("");
      b->setImage(disc({64, 64}, {0, 0, 0, 1}, false));
      b->setAlternateImage(disc({64, 64}, {0, 0, 0, 1}, true));
      b->setImagePosition(ui::ImagePosition::imageOnly);
      b->setImageScaling(ui::ImageScaling::proportionallyUpOrDown);
      b->setBordered(false);
      // Tags 8 and 9 identify the switch in the status text, which reports "on" for any nonzero
      // state.
      b->setTag(8 + i);
      b->setAction([this](ui::Control& sender) {
        status->setStringValue("switch " + std::to_string(sender.tag()) + " " +
                               (static_cast<ui::Button&>(sender).state() ? "on" : "off"));
      });
      auto label = ui::TextField::labelWithString(i == 0 ? "harsh" : "sync");
      label->setFont(ui::Font::systemFontOfSize(13));
      label->setFrameOrigin({270, 150.0 - i * 30});
      root->addSubview(b);
      root->addSubview(label);
      toggles[i] = b;
    }

    field = ui::TextField::textFieldWithString("120.0");
    field->setFrame({270, 80, 100, 22});
    field->setAlignment(ui::TextAlignment::center);
    root->addSubview(field);

    auto image = ui::ImageView::imageViewWithImage(disc({64, 64}, {0.8, 0.1, 0.1, 1}, true));
    image->setFrame({160, 90, 80, 60});
    image->setImageScaling(ui::ImageScaling::proportionallyUpOrDown);
    root->addSubview(image);

    status = ui::TextField::labelWithString("drag the dial, double-click to reset");
    status->setTextColor(ui::grayColor());
    status->setFrame({150, 20, 240, 18});
    root->addSubview(status);

    dial->onTurn = [this](double a) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f rad", a);
      readout->setStringValue(text);
    };
    dial->onDrag = [this](bool on) {
      // The badge fades in over 0.15 s when a drag begins and out over 0.25 s when it ends or is
      // cancelled.
      ui::Animation::runAnimationGroup([&](ui::AnimationContext& c) {
        c.setDuration(on ? 0.15 : 0.25);
        badge->animator().setAlphaValue(on ? 1 : 0);
      });
    };
  }

  void controlTextDidEndEditing(const ui::Notification& n) override {
    // Other text fields' end-editing notifications are ignored; only the editable field reports
    // what was typed.
    if (n.object != field.get()) return;
    status->setStringValue("typed \"" + field->stringValue() + "\"");
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string png;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    // Each flag consumes the following argument. A flag without a value, or any other argument,
    // prints the usage and exits with 2.
    if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
      png = argv[++i];
    else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
      scale = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "usage: uidemo [--png out.png [--scale s]]\n");
      return 2;
    }
  }
  auto demo = std::make_shared<Demo>();
  demo->build();
  // The Demo acts as the field's delegate, so this step needs the shared pointer and comes after
  // build().
  demo->field->setDelegate(demo);
  if (!png.empty()) {
    // With no user input, presets the dial to 0.7 rad (the readout shows "0.700 rad"), turns the
    // first toggle on and shows the badge, so the PNG displays these states.
    demo->dial->setAngle(0.7);
    demo->toggles[0]->setState(ui::ControlStateValueOn);
    demo->badge->setAlphaValue(1);
    if (!ui::snapshot(*demo->root, scale).writePNG(png)) {
      std::fprintf(stderr, "uidemo: cannot write %s\n", png.c_str());
      return 1;
    }
    return 0;
  }
  auto window =
      ui::Window::make({0, 0, 400, 230}, ui::WindowStyleMaskTitled | ui::WindowStyleMaskClosable |
                                             ui::WindowStyleMaskResizable);
  window->setTitle("uidemo");
  window->setContentView(demo->root);
  window->center();
  // The observer is registered on Window rather than on this window, and it stops the main run
  // loop, which lets main return.
  ui::Window::addCloseObserver([](ui::Window&) { ui::RunLoop::main().stop(); });
  window->makeKeyAndOrderFront();
  ui::RunLoop::main().run();
  return 0;
}
