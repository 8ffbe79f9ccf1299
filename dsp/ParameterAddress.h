#pragma once
// Addresses of the effect's fourteen parameters, shared by the kernel, the
// audio unit and the editor.

#include <cstdint>

enum class ParameterAddress : uint64_t {
  bite,
  curve,
  haze,
  heft,
  scrub,
  tilt,
  volume,
  bypass,
  harsh,
  numb,
  tangy,
  cheap,
  dizzy,
  sync
};
