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

// A difference between the design and one of the fixed reference rows that
// the generated data takes verbatim.
struct PinReport {
    std::string where;
    double maxDifference = 0;  // in group fractions
};

std::vector<Picture> buildPictures(std::vector<PinReport>* pins = nullptr);

double round5(double v);

}  // namespace lettergen
