/*
 * Renders view trees, layers, images and text into bitmaps with ui::snapshot at a given scale and
 * checks single pixels or counts of them. The helpers build images from drawing callbacks (a solid
 * colour, red over blue) and a view whose isFlipped is true. Each test builds its own views, so
 * the tests share no state. Together they cover the order of sublayers, the direction of a
 * rotation, scale-2 snapshots that re-render layer images, label glyphs, a toggle button's
 * alternate image and how an image view places an image.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Graphics.h"
#include "platform/ui/UI.h"
#include "platform/ui/detail/Drawing.h"

namespace {

using Pixel = gfx::Bitmap::Pixel;

// Pixels are compared with == on all four channels, so these only match fully opaque pure colours;
// the tests sample points away from anti-aliased edges.
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

// With y = 0 at the top, this is the second orientation the first test runs under, and the only
// one the rotation test uses.
struct FlippedView : ui::View {
  using View::View;
  bool isFlipped() const override { return true; }
};

// An image of a solid colour filling its rectangle.
std::shared_ptr<gfx::Image> solid(gfx::Size size, gfx::Color color) {
  // color is captured by value, so the callback does not refer to the parameter once solid has
  // returned.
  return gfx::Image::make(size, true, [color](const gfx::Rect& r) {
    gfx::Path path = ui::detail::rectPath(r);
    color.setFill();
    path.fill();
    return true;
  });
}

// An image whose top half is red and bottom half blue, as it stands upright.
std::shared_ptr<gfx::Image> redOverBlue(gfx::Size size) {
  return gfx::Image::make(size, true, [](const gfx::Rect& r) {
    for (int half = 0; half < 2; ++half) {
      gfx::Path path;
      // For a 40-point-high rect from y 0: half 0 fills y 0 to 20 in red, half 1 fills y 20 to 40
      // in blue.
      const double y0 = r.minY() + half * r.height() / 2, y1 = y0 + r.height() / 2;
      path.moveTo({r.minX(), y0});
      path.lineTo({r.maxX(), y0});
      path.lineTo({r.maxX(), y1});
      path.lineTo({r.minX(), y1});
      path.closePath();
      (half == 0 ? gfx::Color{1, 0, 0, 1} : gfx::Color{0, 0, 1, 1}).setFill();
      path.fill();
    }
    return true;
  });
}

}  // namespace

TEST(Drawing, SublayersAndSubviewsDrawInOrderAndLayerContentsStayUpright) {
  // Both orientations must give red at (20, 5), so layer contents are not turned over by a flipped
  // view.
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped" : "plain");
    std::shared_ptr<ui::View> view = flipped
                                         ? std::make_shared<FlippedView>(gfx::Rect{0, 0, 40, 40})
                                         : ui::View::make({0, 0, 40, 40});
    view->setWantsLayer(true);
    view->layer()->setBackgroundColor(gfx::Color{1, 1, 1, 1});
    auto under = ui::Layer::make();
    auto over = ui::Layer::make();
    view->layer()->addSublayer(under);
    view->layer()->addSublayer(over);
    under->setBounds({0, 0, 40, 40});
    // Both layers sit at the same position; over is added after under, so its white 10 × 10 square
    // covers (20, 20).
    under->setPosition({20, 20});
    under->setContents(view->bitmapForImage(*redOverBlue({40, 40})));
    over->setBounds({0, 0, 10, 10});
    over->setPosition({20, 20});
    over->setBackgroundColor(gfx::Color{1, 1, 1, 1});

    const gfx::Bitmap shot = ui::snapshot(*view, 1);
    ASSERT_EQ(shot.width(), 40);
    EXPECT_EQ(shot.pixel(20, 5), kRed);     // top of the picture on top
    EXPECT_EQ(shot.pixel(20, 35), kBlue);   // bottom below
    EXPECT_EQ(shot.pixel(20, 20), kWhite);  // the later sublayer above
  }
}

TEST(Drawing, APositiveRotationTurnsClockwiseOnScreenInAFlippedView) {
  // A thin red bar from the centre up to the top edge, turned by +90
  // degrees, points right in a flipped view.
  auto view = std::make_shared<FlippedView>(gfx::Rect{0, 0, 40, 40});
  view->setWantsLayer(true);
  auto pointer = ui::Layer::make();
  view->layer()->addSublayer(pointer);
  // The test checks that this begin and the commit below bring the nesting depth back to 0.
  ui::Transaction::begin();
  ui::Transaction::setDisableActions(true);
  pointer->setBounds({0, 0, 40, 40});
  pointer->setPosition({20, 20});
  pointer->setContents(view->bitmapForImage(*gfx::Image::make({40, 40}, true, [](const gfx::Rect&) {
    gfx::Path bar;
    // The bar spans x 18 to 22 and y 0 to 20 of the image: the centre column up to the top edge.
    bar.moveTo({18, 0});
    bar.lineTo({22, 0});
    bar.lineTo({22, 20});
    bar.lineTo({18, 20});
    bar.closePath();
    gfx::Color{1, 0, 0, 1}.setFill();
    bar.fill();
    return true;
  })));
  pointer->setTransform(ui::Transform3D::makeRotation(M_PI / 2, 0, 0, 1));
  ui::Transaction::commit();
  EXPECT_EQ(ui::Transaction::depth(), 0);

  const gfx::Bitmap shot = ui::snapshot(*view, 1);
  // Red at (35, 20) with (20, 5) and (5, 20) transparent means the bar turned right, not left and
  // not left in place.
  EXPECT_EQ(shot.pixel(35, 20).r, 255);  // right of centre
  EXPECT_EQ(shot.pixel(20, 5).a, 0);     // no longer up
  EXPECT_EQ(shot.pixel(5, 20).a, 0);
}

TEST(Drawing, SnapshotsAtScaleTwoHaveTwiceThePixelsAndLayerImagesRenderedForThem) {
  // A view that makes its layer contents from an image at each layout, as
  // the knob does.
  struct Knob : FlippedView {
    using FlippedView::FlippedView;
    std::shared_ptr<ui::Layer> face = ui::Layer::make();
    double contentScale = 0;
    void layout() override {
      FlippedView::layout();
      // Only the first layout turns the layer on and adds face; later layouts just reframe it and
      // draw a new image.
      if (!wantsLayer()) {
        setWantsLayer(true);
        layer()->addSublayer(face);
      }
      face->setFrame(bounds());
      auto bitmap = bitmapForImage(*gfx::Image::make(bounds().size, true, [](const gfx::Rect& r) {
        gfx::Color{0, 0, 0, 1}.setFill();
        gfx::Path::ovalIn(r).fill();
        return true;
      }));
      // The scale bitmapForImage picks follows the snapshot under way, giving 1 and then 2 here.
      contentScale = bitmap->scale();
      face->setContents(bitmap);
    }
  };
  auto knob = std::make_shared<Knob>(gfx::Rect{0, 0, 30, 30});
  const gfx::Bitmap one = ui::snapshot(*knob, 1);
  EXPECT_EQ(knob->contentScale, 1);
  const gfx::Bitmap two = ui::snapshot(*knob, 2);
  EXPECT_EQ(knob->contentScale, 2);
  EXPECT_EQ(one.width(), 30);
  EXPECT_EQ(two.width(), 60);
  EXPECT_EQ(two.height(), 60);
  // pixelAtPoint takes points, so (15, 15) is the oval's centre at both scales; (1, 1) is outside
  // the inscribed oval.
  EXPECT_EQ(one.pixelAtPoint(15, 15).a, 255);
  EXPECT_EQ(two.pixelAtPoint(15, 15).a, 255);
  EXPECT_EQ(two.pixelAtPoint(1, 1).a, 0);
  EXPECT_TRUE(two.writePNG(std::string(WOB_TEST_TMP) + "/knob_scale2.png"));
  // A scale-2 snapshot leaves the headless backing scale at 1.
  EXPECT_EQ(ui::headlessBackingScaleFactor(), 1);
}

TEST(Drawing, LabelsDrawRealGlyphsInTheirColourAndAlpha) {
  auto root = ui::View::make({0, 0, 120, 40});
  auto label = ui::TextField::labelWithString("1/16 T");
  label->setFont(ui::Font::monospacedSystemFontOfSize(20, ui::FontWeight::medium));
  label->setTextColor(ui::blackColor());
  label->setBackgroundColor(ui::whiteColor());
  label->setDrawsBackground(true);
  label->setAlignment(ui::TextAlignment::center);
  label->setFrame({0, 0, 120, 40});
  root->addSubview(label);
  const gfx::Bitmap shot = ui::snapshot(*root, 2);
  ASSERT_TRUE(shot.writePNG(std::string(WOB_TEST_TMP) + "/label.png"));
  // 240 is the shot's width at scale 2 (120 points × 2), so the first dark pixel found lowers
  // left.
  int dark = 0, left = 240, right = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y).r < 100) {
        ++dark;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // More than 200 dark pixels at scale 2 shows glyphs were drawn rather than nothing.
  EXPECT_GT(dark, 200);
  // Centred: the ink's middle near the middle.
  EXPECT_NEAR((left + right) / 2.0, 120, 8);
  EXPECT_EQ(shot.pixel(2, 2), kWhite);

  // At alpha 0 the label leaves (60, 20) fully transparent, its white background included.
  label->setAlphaValue(0);
  const gfx::Bitmap hidden = ui::snapshot(*root, 1);
  EXPECT_EQ(hidden.pixel(60, 20).a, 0);
}

TEST(Drawing, AToggleButtonShowsItsAlternateImageWhileOnScaledProportionally) {
  auto button = std::make_shared<ui::Button>(gfx::Rect{0, 0, 40, 20});
  button->setButtonType(ui::ButtonType::toggle);
  button->setBordered(false);
  button->setTitle("");
  button->setImage(solid({64, 64}, {1, 0, 0, 1}));
  button->setAlternateImage(solid({64, 64}, {0, 0, 1, 1}));
  button->setImagePosition(ui::ImagePosition::imageOnly);
  // Fitted proportionally, the 64 × 64 image becomes 20 × 20 in the 40 × 20 frame.
  button->setImageScaling(ui::ImageScaling::proportionallyUpOrDown);
  gfx::Bitmap off = ui::snapshot(*button, 1);
  EXPECT_EQ(off.pixel(20, 10), kRed);
  EXPECT_EQ(off.pixel(5, 10).a, 0);  // a 20 × 20 square centred in 40 × 20
  button->setState(ui::ControlStateValueOn);
  gfx::Bitmap on = ui::snapshot(*button, 1);
  EXPECT_EQ(on.pixel(20, 10), kBlue);
}

TEST(Drawing, ImageViewsScaleProportionallyAndCentre) {
  using S = ui::ImageScaling;
  const gfx::Rect box{0, 0, 100, 50};
  // 64 × 64 into 100 × 50 scales by 50/64 to 50 × 50, centred at x = (100 − 50) / 2 = 25.
  EXPECT_EQ(ui::ImageView::imageRect({64, 64}, box, S::proportionallyUpOrDown),
            (gfx::Rect{25, 0, 50, 50}));
  // 20 × 10 scales up by 5 to exactly 100 × 50.
  EXPECT_EQ(ui::ImageView::imageRect({20, 10}, box, S::proportionallyUpOrDown),
            (gfx::Rect{0, 0, 100, 50}));
  // Only scaling down is allowed here, so 20 × 10 keeps its size, centred at (40, 20).
  EXPECT_EQ(ui::ImageView::imageRect({20, 10}, box, S::proportionallyDown),
            (gfx::Rect{40, 20, 20, 10}));
  EXPECT_EQ(ui::ImageView::imageRect({20, 10}, box, S::axesIndependently), box);
}
