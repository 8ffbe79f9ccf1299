#pragma once
// Memoryless waveshaper: maps each sample through a 33-point odd sine curve
// with linear interpolation. Inputs inside -inbound ... +inbound bend along
// the sine (folding back past its peak); inputs at or beyond the ends give 0.

#include "platform/accel/Accel.h"

#include <array>
#include <cstdint>

// The lookup itself: table, index per unit input and index of input 0. A
// plain value, so the kernel can hand a finished copy to the render thread.
struct FluxShape {
  std::array<float, 33> table{};
  float scale = 0.0f;
  float offset = 0.0f;

  // Shapes block[0 .. frameCount - 1] in place; nothing for frameCount < 1.
  void process(float* block, int64_t frameCount) const noexcept;
  // The same for one sample, returned shaped.
  float processSample(float x) const noexcept {
    return accel::tabi(x, scale, offset, table.data(), static_cast<std::ptrdiff_t>(table.size()));
  }
};

class FluxKernel {
 public:
  FluxKernel();  // built for frequency 2, inbound 16, outbound 1

  // Input range -inbound ... +inbound (0.001 or less acts as 0.001); the
  // table is rebuilt only when frequency or outbound changed.
  void configure(float frequency, float inbound, float outbound) noexcept;
  void process(float* block, int64_t frameCount) const noexcept {
    shape_.process(block, frameCount);
  }

  const FluxShape& shape() const noexcept { return shape_; }
  const std::array<float, 33>& fluxTable() const noexcept { return shape_.table; }
  float scale() const noexcept { return shape_.scale; }
  float offset() const noexcept { return shape_.offset; }
  float frequencyStep() const noexcept { return frequency_; }
  float outbound() const noexcept { return outbound_; }

 private:
  FluxShape shape_;
  float frequency_ = 0.0f;  // angle step between table points of the last build
  float outbound_ = 1.0f;   // amplitude of the last build
};
