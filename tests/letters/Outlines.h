#pragma once
// Helpers for checking letter outlines: contours as absolute points, exact
// ink bounds, direction, winding numbers, and what a picture drew.

#include <span>
#include <string>
#include <vector>

#include "artwork/KitDrawing.h"
#include "artwork/LetterData.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace letters_test {

struct Seg {
  bool curve = false;
  gfx::Point c1, c2, p;
};

struct Contour {
  gfx::Point start;
  std::vector<Seg> segs;
};

struct Bounds {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  void add(gfx::Point p);
  void add(const Bounds& b);
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
};

// The contours of a command list, its points taken as they are (fractions)
// or placed in a group.
std::vector<Contour> contours(std::span<const kit::Command> commands);
std::vector<Contour> contours(std::span<const kit::Command> commands, const gfx::Rect& group);
// The contours of a path as drawn.
std::vector<Contour> contours(const gfx::Path& path);

Bounds inkBounds(const Contour& c);
Bounds inkBounds(const std::vector<Contour>& cs);
// Signed area in a y-down space: negative for a contour that runs
// counter-clockwise as seen.
double signedArea(const Contour& c);
// Winding number of the contours around p.
int winding(const std::vector<Contour>& cs, gfx::Point p);
// Sorted x where the outline crosses the horizontal line at y.
std::vector<double> crossings(const std::vector<Contour>& cs, double y);
// Some point strictly inside the contour's filled area (for a simple contour).
gfx::Point insidePoint(const Contour& c);
// Turns every point about a centre by an angle in degrees (clockwise as seen
// for positive angles in a y-down space).
std::vector<Contour> rotated(const std::vector<Contour>& cs, gfx::Point centre, double degrees);

int lineCount(const std::vector<Contour>& cs);
int curveCount(const std::vector<Contour>& cs);

// What one draw function filled: the paths and their rules, in order.
struct Drawn {
  std::vector<gfx::Path> paths;
  std::vector<gfx::Color> colours;
};
Drawn record(void (*draw)(const gfx::Rect&), const gfx::Rect& frame);

}  // namespace letters_test
