#pragma once
// Outline data of the knob cap (written by tools/capgen for the toothed
// fills), as fractions of the cap's group rectangle.

#include <cstddef>

#include "artwork/KitDrawing.h"

namespace kit::cap {

// Move, 20 teeth of 4 commands, close; then the hole: move, 4 curves, close.
inline constexpr std::size_t toothedCommands = 1 + 20 * 4 + 1 + 6;

extern const Command rim[toothedCommands];          // black: teeth r 0.43345 to 0.5, hole r 0.32739
extern const Command notchedDisc[toothedCommands];  // white: lands to r 0.43182, hole r 0.08637
extern const Command
    innerRing[toothedCommands];  // black: teeth r 0.30974 to 0.36364, hole r 0.24426

}  // namespace kit::cap
