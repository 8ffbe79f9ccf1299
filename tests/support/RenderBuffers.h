#pragma once
// The buffers of a stereo render cycle in the two layouts a host uses, for
// tests, benchmarks and fuzz targets: two buffers of one channel each (left,
// right), or one buffer of two interleaved channels. Owns the samples.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/Render.h"

struct StereoRenderBuffers {
  explicit StereoRenderBuffers(uint32_t frameCount, float fill = 0.0f)
      : frames(frameCount),
        left(frameCount, fill),
        right(frameCount, fill),
        interleaved(2 * std::size_t{frameCount}, fill) {}

  // A buffer list over all frames of `interleaved`, or of `left` and `right`.
  au::BufferList list(bool interleavedLayout) {
    au::BufferList l;
    const auto bytes = static_cast<uint32_t>(frames * sizeof(float));
    if (interleavedLayout) {
      l.mNumberBuffers = 1;
      l.mBuffers[0] = {2, 2 * bytes, interleaved.data()};
    } else {
      l.mNumberBuffers = 2;
      l.mBuffers[0] = {1, bytes, left.data()};
      l.mBuffers[1] = {1, bytes, right.data()};
    }
    return l;
  }

  uint32_t frames;
  std::vector<float> left, right, interleaved;
};
