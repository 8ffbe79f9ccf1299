/*
 * Tests the gfx drawing layer. They cover standardised rectangles, how paths record elements and
 * winding rules, and the per-thread current context that ContextScope installs. They also cover
 * the journal a RecordingContext keeps, images whose handler renders each time they are drawn or
 * turned into a bitmap, and platform images that wrap cairo callbacks. The last tests rasterise
 * through CairoContext into Bitmaps and write them as PNG. Drawing calls such as Path::fill and
 * Color::setFill act on whatever Context::current() is, so most tests install a context first.
 */
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/graphics/Graphics.h"

using namespace gfx;

namespace {

// Builds a closed square with its top-left corner at (x, y) and side s, visiting the corners
// clockwise in y-down terms. For example, square(0, 0, 4) goes (0,0), (4,0), (4,4), (0,4) and then
// closes.
Path square(double x, double y, double s) {
  Path p;
  p.moveTo({x, y});
  p.lineTo({x + s, y});
  p.lineTo({x + s, y + s});
  p.lineTo({x, y + s});
  p.closePath();
  return p;
}

}  // namespace

// --- Geometry ---------------------------------------------------------------

TEST(Rect, AccessorsReadTheStandardisedRectangle) {
  // Each case pairs a rectangle, whose size may be negative, with the minimum corner and
  // non-negative size expected after standardising.
  struct Case {
    Rect r;
    double minX, minY, width, height;
  };
  // A negative width moves the minimum left by its amount: {10, 20, -4, 6} gives minX 10 - 4 = 6
  // and width 4. A negative height does the same to minY.
  const Case cases[] = {
      {{1, 2, 3, 4}, 1, 2, 3, 4},
      {{10, 20, -4, 6}, 6, 20, 4, 6},
      {{10, 20, 4, -6}, 10, 14, 4, 6},
      {{0.5, 0.25, -0.5, -0.25}, 0, 0, 0.5, 0.25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.minX(), c.minX);
    EXPECT_EQ(c.r.minY(), c.minY);
    EXPECT_EQ(c.r.width(), c.width);
    EXPECT_EQ(c.r.height(), c.height);
    // maxX is minX plus the positive width, so for {10, 20, -4, 6} it is 6 + 4 = 10, the stored
    // origin.
    EXPECT_EQ(c.r.maxX(), c.minX + c.width);
    EXPECT_EQ(c.r.standardized(), (Rect{c.minX, c.minY, c.width, c.height}));
  }
  // The stored size stays as given.
  EXPECT_EQ((Rect{10, 20, -4, 6}).size.width, -4);
}

// --- Paths ------------------------------------------------------------------

TEST(Path, ReportsElementsWithTheirKindsAndPointsInOrder) {
  Path p;
  p.moveTo({1, 2});
  p.addLine({3, 4});
  // The arguments are end, control 1, control 2, so (9, 10) is the end point. elementAt reports
  // them in a different order.
  p.addCurve({9, 10}, {5, 6}, {7, 8});
  // The quad's end (13, 14) is given first and its control (11, 12) second; elementAt reports the
  // control first.
  p.quadCurveTo({13, 14}, {11, 12});
  p.closePath();
  ASSERT_EQ(p.elementCount(), 5u);
  Point pts[3];
  EXPECT_EQ(static_cast<int>(p.elementAt(0, pts)), 0);
  EXPECT_EQ(pts[0], (Point{1, 2}));
  EXPECT_EQ(static_cast<int>(p.elementAt(1, pts)), 1);
  EXPECT_EQ(pts[0], (Point{3, 4}));
  // A cubic reports control 1, control 2, end.
  EXPECT_EQ(static_cast<int>(p.elementAt(2, pts)), 2);
  EXPECT_EQ(pts[0], (Point{5, 6}));
  EXPECT_EQ(pts[1], (Point{7, 8}));
  EXPECT_EQ(pts[2], (Point{9, 10}));
  EXPECT_EQ(static_cast<int>(p.elementAt(3, pts)), 4);
  EXPECT_EQ(pts[0], (Point{11, 12}));
  EXPECT_EQ(pts[1], (Point{13, 14}));
  // A close element has no points, and a null point buffer is passed for it.
  EXPECT_EQ(static_cast<int>(p.elementAt(4, nullptr)), 3);
}

TEST(Path, EvenOddFlagFollowsTheWindingRule) {
  Path p;
  EXPECT_FALSE(p.usesEvenOddFillRule());
  // A new path uses the non-zero rule (0); the even-odd flag reads and writes the rule, which
  // becomes 1 when set.
  EXPECT_EQ(static_cast<int>(p.windingRule()), 0);
  p.setUsesEvenOddFillRule(true);
  EXPECT_TRUE(p.usesEvenOddFillRule());
  EXPECT_EQ(static_cast<int>(p.windingRule()), 1);
  p.setUsesEvenOddFillRule(false);
  EXPECT_EQ(static_cast<int>(p.windingRule()), 0);

  // The callback gets the current flag by reference, and whatever it leaves there becomes the
  // winding rule: false flipped to true gives even-odd.
  p.modifyUsesEvenOddFillRule([](bool& v) {
    EXPECT_FALSE(v);
    v = !v;
  });
  EXPECT_EQ(static_cast<int>(p.windingRule()), 1);
  // An unchanged value is written back as it was.
  p.modifyUsesEvenOddFillRule([](bool&) {});
  EXPECT_TRUE(p.usesEvenOddFillRule());
}

TEST(Path, CgPathRebuildsEveryElement) {
  // An empty path converts to a path with no elements.
  EXPECT_EQ(Path().cgPath().elementCount(), 0u);

  Path p;
  p.moveTo({1, 2});
  p.lineTo({3, 4});
  p.curveTo({9, 10}, {5, 6}, {7, 8});
  p.closePath();
  p.quadCurveTo({13, 14}, {11, 12});
  p.setUsesEvenOddFillRule(true);
  // The copy keeps every element in order, including the quad curve added after the close, so the
  // two element lists compare equal.
  const Path cg = p.cgPath();
  EXPECT_EQ(cg.elements(), p.elements());
  Point pts[3];
  ASSERT_EQ(cg.elementAt(4, pts), ElementKind::quadCurveTo);
  EXPECT_EQ(pts[1], (Point{13, 14}));  // ends at the element's second point
}

// A subclass with an extra field, used to show that ovalIn builds the requested type: the default
// tag 7 survives the call.
struct OvalPath : Path {
  int tag = 7;
};

TEST(Path, OvalInYieldsTheCallingClassHoldingOneOvalInTheRectangle) {
  const Rect r{10, 20, 100, 50};
  OvalPath oval = Path::ovalIn<OvalPath>(r);
  EXPECT_EQ(oval.tag, 7);
  // One move, four cubic quarters and one close.
  ASSERT_EQ(oval.elementCount(), 6u);
  EXPECT_EQ(oval.elements()[0].kind, ElementKind::moveTo);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(oval.elements()[i].kind, ElementKind::curveTo);
  EXPECT_EQ(oval.elements()[5].kind, ElementKind::closePath);
  EXPECT_FALSE(oval.usesEvenOddFillRule());

  // Points along each quarter lie on the ellipse within 0.03 % of its radius.
  Point start = oval.elements()[0].points[0];
  for (int i = 1; i <= 4; ++i) {
    const auto& e = oval.elements()[i];
    // Evaluates each cubic quarter, B(t) = u³P0 + 3u²tP1 + 3ut²P2 + t³P3, at nine steps from 0 to
    // 1. P0 is the end of the previous quarter.
    for (double t = 0; t <= 1; t += 0.125) {
      const double u = 1 - t;
      const double x = u * u * u * start.x + 3 * u * u * t * e.points[0].x +
                       3 * u * t * t * e.points[1].x + t * t * t * e.points[2].x;
      const double y = u * u * u * start.y + 3 * u * u * t * e.points[0].y +
                       3 * u * t * t * e.points[1].y + t * t * t * e.points[2].y;
      // The rectangle {10, 20, 100, 50} has centre (60, 45) and radii 50 and 25, so a point on the
      // ellipse normalises to length 1.
      const double nx = (x - 60) / 50, ny = (y - 45) / 25;
      EXPECT_NEAR(std::sqrt(nx * nx + ny * ny), 1.0, 3e-4);
    }
    start = e.points[2];
  }
  // A rectangle of zero width gives an oval with no elements.
  EXPECT_EQ(Path::ovalIn(Rect{5, 5, 0, 10}).elementCount(), 0u);
}

TEST(Path, ColourHelpersSetTheContextAndLeaveThePathAlone) {
  RecordingContext ctx;
  ContextScope scope(&ctx);
  Path p = square(0, 0, 4);
  p.setUsesEvenOddFillRule(true);
  // The path is copied before the colour setters run, to show they change the current context's
  // colours and not the path's elements or rule.
  const Path before = p;
  p.setFill(Color::white());
  p.setStroke(Color::gray());
  EXPECT_EQ(p, before);
  EXPECT_EQ(ctx.fillColor(), Color::white());
  EXPECT_EQ(ctx.strokeColor(), Color::gray());
}

// --- Contexts ---------------------------------------------------------------

TEST(Context, CurrentContextIsPerThreadAndScoped) {
  // No context is current before any scope. Nested scopes replace the current context and give it
  // back when they end.
  EXPECT_EQ(Context::current(), nullptr);
  RecordingContext a, b;
  {
    ContextScope sa(&a);
    EXPECT_EQ(Context::current(), &a);
    {
      ContextScope sb(&b);
      EXPECT_EQ(Context::current(), &b);
    }
    EXPECT_EQ(Context::current(), &a);
    Context* seenByOtherThread = &a;
    // seenByOtherThread starts at &a, so a null afterwards can only come from the new thread,
    // which sees no current context.
    std::thread([&] { seenByOtherThread = Context::current(); }).join();
    EXPECT_EQ(seenByOtherThread, nullptr);
  }
  EXPECT_EQ(Context::current(), nullptr);
}

TEST(Context, DrawingWithoutACurrentContextDoesNothing) {
  // With no current context these fill, stroke and colour calls have no context to act on. No
  // cairo context is current either.
  Path p = square(0, 0, 1);
  p.fill();
  p.stroke();
  Color::white().setFill();
  EXPECT_EQ(currentCGContext(), nullptr);
}

TEST(RecordingContext, JournalHoldsFillsWithPathColourRuleAndTransformInOrder) {
  RecordingContext ctx;
  ContextScope scope(&ctx);
  Color::rgba(1, 0, 0, 1).setFill();
  Path a = square(0, 0, 2);
  a.fill();
  ctx.saveState();
  ctx.translate(5, 6);
  Color::white().setFill();
  Path b = square(1, 1, 1);
  b.setUsesEvenOddFillRule(true);
  b.fill();
  ctx.restoreState();
  Path c = square(0, 0, 3);
  c.setLineWidth(2);
  c.stroke();

  using Op = RecordingContext::Op;
  const auto& j = ctx.journal();
  // The eight entries are setFill, fill, save, translate (recorded as concat), setFill, fill,
  // restore and stroke. Each drawing entry carries the colour, path and transform in force at that
  // moment.
  ASSERT_EQ(j.size(), 8u);
  const Op ops[] = {Op::setFill, Op::fill, Op::save,    Op::concat,
                    Op::setFill, Op::fill, Op::restore, Op::stroke};
  for (std::size_t i = 0; i < std::size(ops); ++i) EXPECT_EQ(j[i].op, ops[i]) << i;
  EXPECT_EQ(j[1].color, Color::rgba(1, 0, 0, 1));
  EXPECT_EQ(j[1].path, a);
  EXPECT_EQ(j[5].color, Color::white());
  EXPECT_EQ(j[5].path.windingRule(), WindingRule::evenOdd);
  EXPECT_EQ(j[5].transform, Transform::translation(5, 6));
  // Restoring brings back the colour and transform saved.
  EXPECT_EQ(ctx.fillColor(), Color::rgba(1, 0, 0, 1));
  // After restoreState the stroke is recorded with the identity transform again.
  EXPECT_EQ(j[7].transform, Transform());
  EXPECT_EQ(j[7].path.lineWidth(), 2);
  // fills() lists only the two fill entries, not the stroke.
  EXPECT_EQ(ctx.fills().size(), 2u);
}

// --- Images -----------------------------------------------------------------

TEST(Image, HandlerRunsAtEveryRenderingAndNeverAtCreation) {
  int calls = 0;
  Rect seen;
  auto image = Image::make({30, 20}, true, [&](const Rect& r) {
    ++calls;
    seen = r;
    return true;
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(image->size(), (Size{30, 20}));
  RecordingContext ctx;
  // The 60 × 40 destination is twice the image size in each direction.
  EXPECT_TRUE(image->draw(ctx, {100, 100, 60, 40}));
  EXPECT_EQ(calls, 1);
  // The handler sees the image's own bounds, whatever the destination.
  EXPECT_EQ(seen, (Rect{0, 0, 30, 20}));
  (void)Bitmap::of(*image, 2);
  (void)Bitmap::of(*image, 1);
  // Each Bitmap::of renders the image again, so two more handler calls make three.
  EXPECT_EQ(calls, 3);
}

TEST(Image, DrawMakesTheContextCurrentAndMapsTheImageOntoTheDestination) {
  // The scale is 60 / 30 = 2 and 40 / 20 = 2. A flipped image maps (0, 0) to the destination's top
  // left (100, 100) and (30, 20) to (160, 140). An unflipped one mirrors y, so (0, 0) lands at y
  // 100 + 40 = 140.
  struct Case {
    bool flipped;
    Point image, expected;
  };
  // dest (100, 100, 60, 40) for an image of 30 × 20: scale 2.
  const Case cases[] = {
      {true, {0, 0}, {100, 100}},
      {true, {30, 20}, {160, 140}},
      {false, {0, 0}, {100, 140}},  // unflipped: origin at the bottom left
      {false, {30, 20}, {160, 100}},
  };
  for (const Case& c : cases) {
    RecordingContext ctx;
    Context* currentInHandler = nullptr;
    Transform ctmInHandler;
    auto image = Image::make({30, 20}, c.flipped, [&](const Rect&) {
      currentInHandler = Context::current();
      ctmInHandler = Context::current()->transform();
      return true;
    });
    EXPECT_TRUE(image->draw(ctx, {100, 100, 60, 40}));
    // While the handler runs, the drawn context is current and carries the image-to-destination
    // transform. After draw, the transform is identity again and no context is current.
    EXPECT_EQ(currentInHandler, &ctx);
    EXPECT_EQ(ctmInHandler.apply(c.image), c.expected);
    EXPECT_EQ(ctx.transform(), Transform());  // restored
    EXPECT_EQ(Context::current(), nullptr);
  }
}

TEST(Image, EmptyImagesDrawNothing) {
  int calls = 0;
  // Sizes with zero or negative width or height.
  for (Size s : {Size{0, 10}, Size{-5, 10}, Size{10, 0}}) {
    auto image = Image::make(s, true, [&](const Rect&) { return ++calls, true; });
    RecordingContext ctx;
    // draw answers false without calling the handler, and the bitmap made from the image has no
    // pixels.
    EXPECT_FALSE(image->draw(ctx, {0, 0, 10, 10}));
    Bitmap b = Bitmap::of(*image);
    EXPECT_EQ(b.width() * b.height(), 0);
  }
  EXPECT_EQ(calls, 0);
}

TEST(PlatformImage, HandlersAnswerFalseWithoutACurrentContextAndDrawOnlyWhenRendered) {
  int nativeCalls = 0, plainCalls = 0;
  // The native variant's callback takes the cairo context; the plain variant's takes nothing.
  auto native = renderPlatformImage(Size{8, 8}, true, [&](cairo_t*) { ++nativeCalls; });
  auto plain = renderPlatformImage(Size{8, 8}, false, [&]() { ++plainCalls; });
  EXPECT_TRUE(native->isFlipped());
  EXPECT_FALSE(plain->isFlipped());
  EXPECT_EQ(nativeCalls + plainCalls, 0);

  // With no context current, runHandler answers false and calls neither callback.
  EXPECT_FALSE(native->runHandler());
  EXPECT_FALSE(plain->runHandler());
  EXPECT_EQ(nativeCalls + plainCalls, 0);

  // A context without a native one: only the plain variant draws.
  RecordingContext rec;
  // A recording context has no cairo context, so the native handler is not run and draw answers
  // false.
  EXPECT_FALSE(native->draw(rec, {0, 0, 8, 8}));
  EXPECT_TRUE(plain->draw(rec, {0, 0, 8, 8}));
  EXPECT_EQ(nativeCalls, 0);
  EXPECT_EQ(plainCalls, 1);

  Bitmap bitmap(8, 8);
  CairoContext cairo(bitmap);
  // Each draw on a cairo context runs the handler again, so two native draws give two calls.
  EXPECT_TRUE(native->draw(cairo, {0, 0, 8, 8}));
  EXPECT_TRUE(native->draw(cairo, {0, 0, 8, 8}));
  EXPECT_TRUE(plain->draw(cairo, {0, 0, 8, 8}));
  EXPECT_EQ(nativeCalls, 2);
  EXPECT_EQ(plainCalls, 2);
}

TEST(PlatformImage, NativeHandlerGetsTheCurrentCairoContext) {
  Bitmap bitmap(4, 4);
  CairoContext cairo(bitmap);
  cairo_t* seen = nullptr;
  cairo_t* current = nullptr;
  auto image = renderPlatformImage(Size{4, 4}, true, [&](cairo_t* cr) {
    seen = cr;
    current = currentCGContext();
  });
  EXPECT_TRUE(image->draw(cairo, {0, 0, 4, 4}));
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(seen, current);
  EXPECT_EQ(seen, cairo.cairoContext());
  RecordingContext rec;
  ContextScope scope(&rec);
  // Under a recording context, currentCGContext gives null.
  EXPECT_EQ(currentCGContext(), nullptr);
}

TEST(PlatformImage, ImageOwnsTheClosureAndReleasesItWithTheImage) {
  // The closure captures a copy of the token. Its weak pointer expires only after the last handle
  // to the image is reset, so the image keeps the closure alive until then.
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> weak = token;
  auto image = renderPlatformImage(Size{1, 1}, true, [token]() {});
  token.reset();
  EXPECT_FALSE(weak.expired());
  auto copy = image;
  image.reset();
  EXPECT_FALSE(weak.expired());
  copy.reset();
  EXPECT_TRUE(weak.expired());
}

// --- Cairo rasterising ------------------------------------------------------

TEST(CairoContext, FillsWithTheWindingRuleInPremultipliedRgba) {
  Bitmap bitmap(20, 20);
  CairoContext ctx(bitmap);
  ContextScope scope(&ctx);
  // Two nested squares wound the same way: non-zero fills the inner one,
  // even-odd leaves it empty.
  for (WindingRule rule : {WindingRule::nonZero, WindingRule::evenOdd}) {
    Path p = square(0, 0, 10);
    p.moveTo({3, 3});
    p.lineTo({7, 3});
    p.lineTo({7, 7});
    p.lineTo({3, 7});
    p.closePath();
    p.setWindingRule(rule);
    // The non-zero version draws at x 0–10 and the even-odd version is shifted to x 10–20.
    const double x = rule == WindingRule::nonZero ? 0 : 10;
    ctx.saveState();
    ctx.translate(x, 0);
    // Half-transparent red is stored premultiplied: 255 × 0.5 rounds to 128 for both red and
    // alpha.
    Color::rgba(1, 0, 0, 0.5).setFill();
    p.fill();
    ctx.restoreState();
  }
  // Flushing finishes cairo's pending drawing before pixels are read straight from the surface.
  cairo_surface_flush(bitmap.surface());
  // (1, 1) and (11, 1) lie in the outer rings; (5, 5) is the inner square under non-zero and is
  // filled. (15, 5) is the inner square under even-odd and stays empty; (5, 15) is below both
  // shapes.
  EXPECT_EQ(bitmap.pixel(1, 1), (Bitmap::Pixel{128, 0, 0, 128}));
  EXPECT_EQ(bitmap.pixel(5, 5), (Bitmap::Pixel{128, 0, 0, 128}));
  EXPECT_EQ(bitmap.pixel(15, 5), (Bitmap::Pixel{}));
  EXPECT_EQ(bitmap.pixel(11, 1), (Bitmap::Pixel{128, 0, 0, 128}));
  EXPECT_EQ(bitmap.pixel(5, 15), (Bitmap::Pixel{}));
}

TEST(CairoContext, AntiAliasesEdgesAndStrokesWithTheLineWidth) {
  Bitmap bitmap(10, 10);
  CairoContext ctx(bitmap);
  ContextScope scope(&ctx);
  Color::black().setFill();
  square(0, 0, 4.5).fill();  // the column x 4 is half covered
  Path line;
  line.moveTo({8, 0});
  line.lineTo({8, 10});
  line.setLineWidth(2);
  Color::white().setStroke();
  line.stroke();
  cairo_surface_flush(bitmap.surface());
  EXPECT_EQ(bitmap.pixel(3, 2).a, 255);
  EXPECT_NEAR(bitmap.pixel(4, 2).a, 128, 2);
  EXPECT_EQ(bitmap.pixel(5, 2).a, 0);
  EXPECT_EQ(bitmap.pixel(7, 5), (Bitmap::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(bitmap.pixel(8, 5), (Bitmap::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(bitmap.pixel(6, 5).a, 0);
  EXPECT_EQ(bitmap.pixel(9, 5).a, 0);
}

TEST(Bitmap, ImageAtAPixelScaleAndItsPng) {
  auto image = Image::make({10, 5}, true, [](const Rect&) {
    Color::black().setFill();
    square(0, 0, 1).fill();  // the image's top-left point
    return true;
  });
  // Scale 2 turns 10 × 5 points into 20 × 10 pixels, and the 1-point square covers pixels 0 and 1
  // in each direction.
  Bitmap b = Bitmap::of(*image, 2);
  EXPECT_EQ(b.width(), 20);
  EXPECT_EQ(b.height(), 10);
  EXPECT_EQ(b.pixel(1, 1).a, 255);
  EXPECT_EQ(b.pixel(2, 2).a, 0);
  EXPECT_EQ(b.pixelAtPoint(0.5, 0.5).a, 255);
  // The width is 10 × 1.5 = 15 pixels.
  EXPECT_EQ(Bitmap::of(*image, 1.5).width(), 15);
  // A width of 10.2 points comes out as 11 pixels, and a null handler is accepted.
  EXPECT_EQ(Bitmap::of(*Image::make({10.2, 1}, true, nullptr), 1).width(), 11);

  const std::string file = std::string(WOB_TEST_TMP) + "/bitmap_test.png";
  ASSERT_TRUE(b.writePNG(file));
  const auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The file's bytes are kept for comparison with the descriptor write below.
  const std::string png = slurp(file);
  // Reading the file back through cairo checks that it is a 20 × 10 PNG.
  cairo_surface_t* read = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 20);
  EXPECT_EQ(cairo_image_surface_get_height(read), 10);
  cairo_surface_destroy(read);
  std::string why;
  // why receives the system's message for the failed open.
  EXPECT_FALSE(b.writePNG("/nonexistent-dir/x.png", &why));
  EXPECT_EQ(why, "No such file or directory");
  // A full disk shows when the buffered bytes are written.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    // /dev/full opens, but writes to it fail with no space left on the device.
    EXPECT_FALSE(b.writePNG("/dev/full", &why));
    EXPECT_EQ(why, "No space left on device");
  }
  // Into a descriptor: the same bytes, from where it stands, and it stays
  // open; a write that fails gives the system's reason.
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // One byte is written first, so the PNG must follow at the descriptor's current offset.
  ASSERT_EQ(::write(fd, "x", 1), 1);
  EXPECT_TRUE(b.writePNG(fd, &why)) << why;
  // A successful close shows that writePNG left the descriptor open.
  EXPECT_EQ(::close(fd), 0);
  // The file should hold "x" followed by exactly the bytes of the earlier PNG.
  EXPECT_TRUE(slurp(file) == "x" + png) << slurp(file).size() << " bytes";
  if (const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC); full >= 0) {
    EXPECT_FALSE(b.writePNG(full, &why));
    EXPECT_EQ(why, "No space left on device");
    ::close(full);
  }
  // An invalid descriptor reports EBADF's message.
  EXPECT_FALSE(b.writePNG(-1, &why));
  EXPECT_EQ(why, "Bad file descriptor");
}

TEST(Bitmap, SizesCairoCannotHoldGiveAnEmptyBitmap) {
  // 40000 pixels is wider than a cairo image surface can hold, so the bitmap is empty and pixel
  // reads give the zero pixel.
  Bitmap huge(40000, 10);
  EXPECT_EQ(huge.width(), 0);
  EXPECT_EQ(huge.pixel(0, 0), (Bitmap::Pixel{}));
  int calls = 0;
  // A 1e9 × 1e9 image at scale 1 is likewise too large, and writing the resulting empty bitmap
  // fails.
  auto image = Image::make({1e9, 1e9}, true, [&](const Rect&) { return ++calls, true; });
  const Bitmap b = Bitmap::of(*image, 1);
  EXPECT_EQ(b.width() * b.height(), 0);
  EXPECT_FALSE(b.writePNG(std::string(WOB_TEST_TMP) + "/never.png"));
}

TEST(Context, DrawsABitmapScaledIntoTheDestination) {
  auto image = Image::make({2, 2}, true, [](const Rect&) {
    Color::white().setFill();
    square(0, 0, 2).fill();
    return true;
  });
  const Bitmap small = Bitmap::of(*image, 1);
  Bitmap target(10, 10);
  CairoContext ctx(target);
  // The 2 × 2 bitmap is scaled into the 4 × 4 square at (2, 2), covering pixels 2 to 5. (3, 3) is
  // inside it, while (1, 1) and (7, 7) are outside.
  ctx.drawBitmap(small, {2, 2, 4, 4});
  cairo_surface_flush(target.surface());
  EXPECT_EQ(target.pixel(3, 3), (Bitmap::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(target.pixel(1, 1).a, 0);
  EXPECT_EQ(target.pixel(7, 7).a, 0);

  RecordingContext rec;
  // The recording journal keeps the destination, the bitmap's pixel size and the transform in
  // force, here the translation by (1, 0).
  rec.translate(1, 0);
  rec.drawBitmap(small, {2, 2, 4, 4});
  ASSERT_EQ(rec.journal().back().op, RecordingContext::Op::drawBitmap);
  EXPECT_EQ(rec.journal().back().rect, (Rect{2, 2, 4, 4}));
  EXPECT_EQ(rec.journal().back().pixels, (Size{2, 2}));
  EXPECT_EQ(rec.journal().back().transform, Transform::translation(1, 0));
}
