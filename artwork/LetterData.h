#pragma once
// Letter outlines of the word pictures (written by tools/lettergen): the knob
// labels, the switch labels and the wordmark. Each word is its paths in
// drawing order; each path its commands as fractions of the picture's group
// rectangle, and whether it is filled with the even-odd rule.

#include <cstddef>
#include <span>

#include "artwork/KitDrawing.h"

namespace kit::letters {

struct Letter {
  const Command* commands;
  std::size_t count;
  bool evenOdd;
  std::span<const Command> span() const { return {commands, count}; }
};

struct Word {
  const Letter* paths;
  std::size_t count;
  std::span<const Letter> span() const { return {paths, count}; }
};

// Knob labels.
extern const Word bite, curve, haze, heft, scrub, tilt;
// Switch labels; sync's points are fractions of its inner group.
extern const Word harsh, numb, tangy, cheap, dizzy, sync;
// The wordmark.
extern const Word wobFooter;

}  // namespace kit::letters
