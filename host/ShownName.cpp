#include "host/ShownName.h"

#include <algorithm>
#include <cstdio>

namespace auhost {
namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

std::string shownName(std::string_view name) {
  if (name.empty()) return "''";
  if (std::none_of(name.begin(), name.end(), [](char c) { return isControl(c); }))
    return std::string(name);
  std::string quoted = "$'";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (const char* escape = c == '\n'   ? "\\n"
                             : c == '\t' ? "\\t"
                             : c == '\r' ? "\\r"
                             : c == '\\' ? "\\\\"
                             : c == '\'' ? "\\'"
                                         : nullptr) {
      quoted += escape;
    } else if (isControl(c)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      quoted += hex;
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

}  // namespace auhost
