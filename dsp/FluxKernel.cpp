#include "dsp/FluxKernel.h"

#include "platform/accel/Accel.h"

#include <cmath>

namespace {
// One unit in the last place below single-precision pi; the tables are built
// with this value, and pi itself gives slightly different ones.
constexpr float kPiBelow = 3.1415925f;
}  // namespace

void FluxShape::process(float* block, int64_t frameCount) const noexcept {
  if (frameCount < 1) return;
  accel::vtabi(block, scale, offset, table.data(), static_cast<std::ptrdiff_t>(table.size()), block,
               frameCount);
}

FluxKernel::FluxKernel() {
  configure(2.0f, 16.0f, 1.0f);
}

void FluxKernel::configure(float frequency, float inbound, float outbound) noexcept {
  shape_.offset = 16.0f;
  const float b = inbound > 0.001f ? inbound : 0.001f;  // NaN acts as 0.001 as well
  shape_.scale = 16.0f / b;
  const float w = (frequency + frequency) * kPiBelow / 33.0f;
  if (w == frequency_ && outbound == outbound_) return;
  frequency_ = w;
  outbound_ = outbound;
  shape_.table[16] = 0.0f;
  for (int k = 1; k <= 15; ++k) {
    const float v = outbound * std::sin(static_cast<float>(k) * w);
    shape_.table[static_cast<std::size_t>(16 + k)] = v;
    shape_.table[static_cast<std::size_t>(16 - k)] = -v;
  }
}
