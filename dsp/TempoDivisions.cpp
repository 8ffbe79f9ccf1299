#include "dsp/TempoDivisions.h"

#include <cmath>

static_assert(syncDivisionNames.size() == syncDivisionBeats.size());
static_assert(delayDivisionNames.size() == delayDivisionBeats.size());

namespace {

// round() with halves away from zero, limited to 0 ... last; NaN gives 0.
// Limiting before the conversion keeps huge and infinite values defined.
std::size_t roundedIndex(double x, std::size_t last) noexcept {
  const double r = std::round(x);
  if (!(r > 0.0)) return 0;
  if (r >= static_cast<double>(last)) return last;
  return static_cast<std::size_t>(r);
}

constexpr bool fallsStrictly() {
  for (std::size_t i = 1; i < syncDivisionBeats.size(); ++i)
    if (!(syncDivisionBeats[i] < syncDivisionBeats[i - 1])) return false;
  return true;
}
static_assert(fallsStrictly(), "sync divisions must get shorter row by row");

}  // namespace

std::size_t syncDivisionIndex(double curve) noexcept {
  return roundedIndex(15.0 * curve, syncDivisionBeats.size() - 1);
}

int delayDivisionIndex(float value, double tempo) noexcept {
  // The table is sorted, so the divisions that fit are a prefix of it.
  const double beatsPerSecond = tempo / 60.0;
  std::size_t count = 0;
  while (count < delayDivisionBeats.size() && delayDivisionBeats[count] <= beatsPerSecond) ++count;
  if (count == 0) return -1;
  return static_cast<int>(
      roundedIndex(static_cast<double>(value) * static_cast<double>(count - 1), count - 1));
}
