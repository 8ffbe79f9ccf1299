#pragma once
// The test process's environment, changed for a program it starts.

#include <string>
#include <vector>

extern char** environ;

namespace test {

// Entries "NAME=VALUE" in `changes` replace NAME, a bare "NAME" removes it.
// Under LeakSanitizer the table of suppressed system-library leaks is left
// out, or it would follow the program's own last line on standard error.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (nameOf(entry) == "LSAN_OPTIONS") entry += ":print_suppressions=0";
    bool changed = false;
    for (const auto& c : changes) changed = changed || nameOf(c) == nameOf(entry);
    if (!changed) env.push_back(entry);
  }
  for (const auto& c : changes)
    if (c.find('=') != std::string::npos) env.push_back(c);
  return env;
}

}  // namespace test
