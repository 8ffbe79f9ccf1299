#pragma once
// Writes the outline data of the knob cap's three toothed fills: each is the
// start point of tooth 0, twenty teeth of four commands (tooth k is tooth 0
// turned counterclockwise on the image by k x 18 degrees about the centre,
// written with five decimals), a close, then the hole (move, four curves,
// close).

#include <array>
#include <string>

namespace capgen {

// A command of tooth 0 or a hole: 'm' move, 'l' line, 'c' curve (end point,
// control 1, control 2), 'z' close.
struct Cmd {
  char op;
  double x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct ToothedFill {
  const char* name;          // the array's name in the generated source
  Cmd move;                  // start point: the clockwise end of tooth 0's tip
  std::array<Cmd, 4> tooth;  // curve, line, curve, line
  std::array<Cmd, 6> hole;   // move, four curves, close
};

// The three toothed fills, outermost first.
const std::array<ToothedFill, 3>& toothedFills();

// (fx, fy) turned counterclockwise as seen on the image (y down) by
// `degrees` about (0.5, 0.5).
void turn(double fx, double fy, double degrees, double& outX, double& outY);

// The whole generated source file.
std::string generateSource();

}  // namespace capgen
