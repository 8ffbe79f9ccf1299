#pragma once
// A preset: a number (factory presets count from 0; host user presets are
// negative) and a name. Shared by reference, so identity is observable.

#include <cstdint>
#include <memory>
#include <string>

namespace au {

struct Preset {
  int64_t number = 0;
  std::string name;
};

inline std::shared_ptr<Preset> makePreset(int64_t number, std::string name) {
  auto p = std::make_shared<Preset>();
  p->number = number;
  p->name = std::move(name);
  return p;
}

}  // namespace au
