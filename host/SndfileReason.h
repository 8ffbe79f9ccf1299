#pragma once
// libsndfile's reason for a failure, a system error in the system's words.

#include <sndfile.h>

#include <string>
#include <string_view>

namespace auhost {

// libsndfile's reason for the last failure of `file` (nullptr: of the last
// open), a system error in the system's own words.
inline std::string libraryReason(SNDFILE* file) {
  std::string why = sf_strerror(file);
  static constexpr std::string_view kSystem = "System error : ";
  if (why.starts_with(kSystem)) {
    why.erase(0, kSystem.size());
    if (!why.empty() && why.back() == '.') why.pop_back();
  }
  return why;
}

}  // namespace auhost
