#pragma once
// Identifies a kind of audio unit: type, subtype and manufacturer four-character
// codes plus flags.

#include <cstdint>

namespace au {

struct ComponentDescription {
  uint32_t componentType = 0;
  uint32_t componentSubType = 0;
  uint32_t componentManufacturer = 0;
  uint32_t componentFlags = 0;
  uint32_t componentFlagsMask = 0;
  friend bool operator==(const ComponentDescription&, const ComponentDescription&) = default;
};

// 'abcd' as a big-endian 32-bit code.
constexpr uint32_t fourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The component type of effects.
inline constexpr uint32_t kTypeEffect = fourCC("aufx");

}  // namespace au
