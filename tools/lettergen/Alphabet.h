#pragma once
// The alphabet: one lowercase heavy slab-serif design, each letter built
// from stems, slab serifs, bowls, shoulders and terminals in a y-up design
// space whose x-height is 24 units, baseline at y 0, ink starting at x 0.

#include "tools/lettergen/Outline.h"

namespace lettergen {

// The weights of the design. Widths of the letters are fixed; a heavier
// style narrows the counters.
struct Style {
  double stem = 9.12;       // vertical stems of i, l, h, n, m, r, t, u, f
  double bowlStem = 9.52;   // stems that carry a bowl: b, d, p, g, a
  double serifTop = 6.24;   // thickness of the serifs hanging from a top
  double serifFoot = 6.29;  // thickness of the serifs standing on a foot
  double left = 2.01;       // how far a serif stands out to the left
  double right = 2.31;      // ... and to the right
  double thin = 5.3;        // horizontal strokes of bowls and arches
  double round = 9.5;       // vertical strokes of bowls
};

inline constexpr double xHeight = 24;
inline constexpr double ascender = 36;

Glyph letter(char c, const Style& st = Style{});

// Where the letter's vertical axis runs: the middle of its foot (for most
// letters the middle of the ink; for letters on flat feet the middle of
// what rests on the baseline).
double axis(const Glyph& g, const Style& st = Style{});

}  // namespace lettergen
