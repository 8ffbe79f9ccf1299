// The knob cap's tooth data: tooth k is tooth 0 turned counterclockwise by
// k x 18 degrees, written within 0.00003; and the committed data is what the
// generator writes.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "artwork/NeoCapData.h"
#include "tools/capgen/CapGen.h"

using kit::Command;
using kit::Op;

namespace {

// One of the three generated cap paths. data points at the generated command array, which the
// tests read as a start move at index 0, twenty teeth of four commands each at 1 to 80, a close at
// 81 and the six hole commands at 82 to 87. tipRadius and rootRadius are distances from the centre
// (0.5, 0.5).
struct Row {
  const char* name;
  const Command* data;
  Command move;
  Command tooth[4];
  Command hole[6];
  double tipRadius, rootRadius;
};

// Tooth 0 and the holes as the design tables give them.
const Row rows[] = {
    {"rim",
     kit::cap::rim,
     {Op::move, 0.52334, 0.00054},
     {{Op::curve, 0.47666, 0.00054, 0.50779, -0.00018, 0.49221, -0.00018},
      {Op::line, 0.44634, 0.06988},
      {Op::curve, 0.41812, 0.07435, 0.43688, 0.07106, 0.42748, 0.07255},
      {Op::line, 0.36786, 0.01778}},
     {{Op::move, 0.5, 0.17261},
      {Op::curve, 0.82739, 0.5, 0.68069, 0.17261, 0.82739, 0.31931},
      {Op::curve, 0.5, 0.82739, 0.82739, 0.68069, 0.68069, 0.82739},
      {Op::curve, 0.17261, 0.5, 0.31931, 0.82739, 0.17261, 0.68069},
      {Op::curve, 0.5, 0.17261, 0.17261, 0.31931, 0.31931, 0.17261},
      {Op::close}},
     0.5,
     0.43345},
    {"notchedDisc",
     kit::cap::notchedDisc,
     {Op::move, 0.55093, 0.07119},
     {{Op::curve, 0.44906, 0.07119, 0.51709, 0.06717, 0.4829, 0.06717},
      {Op::line, 0.48338, 0.13721},
      {Op::curve, 0.40369, 0.14983, 0.45643, 0.13844, 0.4297, 0.14268},
      {Op::line, 0.41593, 0.07644}},
     {{Op::move, 0.49999, 0.41363},
      {Op::curve, 0.58636, 0.5, 0.54766, 0.41363, 0.58636, 0.45233},
      {Op::curve, 0.49999, 0.58636, 0.58636, 0.54766, 0.54766, 0.58636},
      {Op::curve, 0.41363, 0.5, 0.45233, 0.58636, 0.41363, 0.54766},
      {Op::curve, 0.49999, 0.41363, 0.41363, 0.45233, 0.45233, 0.41363},
      {Op::close}},
     0.43182,
     0.36317},
    {"innerRing",
     kit::cap::innerRing,
     {Op::move, 0.51688, 0.13675},
     {{Op::curve, 0.48312, 0.13675, 0.50563, 0.13623, 0.49436, 0.13623},
      {Op::line, 0.46171, 0.19264},
      {Op::curve, 0.44144, 0.19584, 0.45492, 0.19348, 0.44816, 0.19456},
      {Op::line, 0.40381, 0.14932}},
     {{Op::move, 0.5, 0.25574},
      {Op::curve, 0.74426, 0.5, 0.63481, 0.25574, 0.74426, 0.36519},
      {Op::curve, 0.5, 0.74426, 0.74426, 0.63481, 0.63481, 0.74426},
      {Op::curve, 0.25575, 0.5, 0.36519, 0.74426, 0.25575, 0.63481},
      {Op::curve, 0.5, 0.25574, 0.25575, 0.36519, 0.36519, 0.25574},
      {Op::close}},
     0.36364,
     0.30974},
};

// Turns a point by going to polar form (fx = 0.5 + r sin t, fy = 0.5 - r cos t,
// t clockwise from 12 o'clock on the image) and subtracting the angle.
void turnPolar(double fx, double fy, double degrees, double& x, double& y) {
  // t is measured clockwise from 12 o'clock because atan2 gets the x offset first and the negated
  // y offset second, and image y grows downward. Subtracting degrees therefore turns the point
  // counterclockwise. For example, (0.5, 0) has r 0.5 and t 0, and turning it by 90 gives t =
  // -pi/2, so it lands at (0, 0.5), which is 9 o'clock.
  const double r = std::hypot(fx - 0.5, fy - 0.5);
  const double t = std::atan2(fx - 0.5, -(fy - 0.5)) - degrees * std::numbers::pi / 180;
  x = 0.5 + r * std::sin(t);
  y = 0.5 - r * std::cos(t);
}

// The op is asserted first, so a wrong op ends this helper before any coordinate is compared. All
// six coordinates are compared whatever the op, so unused control points must match too.
void expectCommand(const Command& got, const Command& want, double tol, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(got.op, want.op);
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.x1, want.x1, tol);
  EXPECT_NEAR(got.y1, want.y1, tol);
  EXPECT_NEAR(got.x2, want.x2, tol);
  EXPECT_NEAR(got.y2, want.y2, tol);
}

// Only the end point is turned for move and line. Their control points are copied unchanged, so
// they still compare equal to the reference.
Command turned(const Command& c, double degrees) {
  Command out = c;
  turnPolar(c.x, c.y, degrees, out.x, out.y);
  if (c.op == Op::curve) {
    turnPolar(c.x1, c.y1, degrees, out.x1, out.y1);
    turnPolar(c.x2, c.y2, degrees, out.x2, out.y2);
  }
  return out;
}

}  // namespace

TEST(CapData, ToothKIsToothZeroTurnedCounterclockwise) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The start move is compared with zero tolerance, so it must be written exactly as the table
    // gives it.
    expectCommand(row.data[0], row.move, 0, "start");
    // Tooth k occupies data[1 + 4k] to data[4 + 4k]. For example, tooth 3 command 2 is data[15],
    // checked against tooth[2] turned by 54 degrees. The 0.00003 tolerance absorbs the rounding to
    // five decimals.
    for (int k = 0; k < 20; ++k)
      for (int i = 0; i < 4; ++i)
        expectCommand(row.data[1 + 4 * k + i], turned(row.tooth[i], 18.0 * k), 0.00003,
                      "tooth " + std::to_string(k) + " command " + std::to_string(i));
    // 1 start plus 20 x 4 tooth commands fills indices 0 to 80, so the toothed outline closes at
    // 81. The hole path, which is not turned, follows unchanged.
    EXPECT_EQ(row.data[81].op, Op::close);
    for (int i = 0; i < 6; ++i) expectCommand(row.data[82 + i], row.hole[i], 0, "hole");
    // The last line of tooth 19 comes back to the start.
    EXPECT_NEAR(row.data[80].x, row.move.x, 0.00003);
    EXPECT_NEAR(row.data[80].y, row.move.y, 0.00003);
    // Written with five decimals.
    for (std::size_t i = 0; i < kit::cap::toothedCommands; ++i)
      for (double v : {row.data[i].x, row.data[i].y, row.data[i].x1, row.data[i].y1, row.data[i].x2,
                       row.data[i].y2})
        EXPECT_NEAR(v * 1e5, std::round(v * 1e5), 1e-6);
  }
}

TEST(CapData, TeethRunCounterclockwiseOnTheirRadii) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int k = 0; k < 20; ++k) {
      const Command& tip = row.data[1 + 4 * k];   // the outer arc's end
      const Command& root = row.data[3 + 4 * k];  // the inner arc's end
      // Within each tooth, command 0 ends on the tip radius and command 2 ends on the root radius.
      EXPECT_NEAR(std::hypot(tip.x - 0.5, tip.y - 0.5), row.tipRadius, 0.00003);
      EXPECT_NEAR(std::hypot(root.x - 0.5, root.y - 0.5), row.rootRadius, 0.00003);
    }
    // Tooth 5 stands at 9 o'clock, tooth 15 at 3 o'clock.
    EXPECT_LT(row.data[1 + 4 * 5].x, 0.5 - 0.95 * row.tipRadius);
    EXPECT_GT(row.data[1 + 4 * 15].x, 0.5 + 0.95 * row.tipRadius);
  }
}

TEST(CapData, CommittedDataIsWhatTheGeneratorWrites) {
  // The file is read in binary mode so that line endings are compared byte for byte.
  // WOB_SOURCE_DIR must expand to a string literal for this concatenation to compile.
  std::ifstream in(WOB_SOURCE_DIR "/artwork/NeoCapData.cpp", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream committed;
  committed << in.rdbuf();
  // The whole file is compared with the generator's output as one string, so any change of spacing
  // or order fails.
  EXPECT_EQ(committed.str(), capgen::generateSource())
      << "regenerate with: cmake --build <dir> --target capgen_update";
}
