#pragma once
// Places the alphabet into the thirteen word pictures and writes every point
// as fractions of the picture's group rectangle (y growing downward).

#include <string>
#include <vector>

#include "tools/lettergen/Outline.h"

namespace lettergen {

// One path of a picture: its contours in group fractions, rounded to five
// decimals, and its fill rule.
struct PathOut {
  std::string note;  // the letter it draws
  std::vector<Contour> contours;
  bool evenOdd = false;
};

struct Picture {
  std::string name;  // the lowercase word; "wobfooter" for the wordmark
  std::vector<PathOut> paths;
};

// How the design met the fixed values: for each knob label the tight box of
// its placed ink against the table's rectangle (the small difference is
// taken up by scaling), and for each reference row that the generated data
// takes verbatim how far the design was from it.
struct Report {
  std::vector<std::string> lines;
};

std::vector<Picture> buildPictures(Report* report = nullptr);

double round5(double v);

}  // namespace lettergen
