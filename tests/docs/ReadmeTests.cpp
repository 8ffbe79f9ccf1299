// A user who follows the README from the top has each program it runs built
// by a command it showed before.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> all;
  for (std::string line; std::getline(file, line);) all.push_back(line);
  return all;
}

// The targets `scripts/demo` builds: the words after --target.
std::set<std::string> demoTargets() {
  std::set<std::string> targets;
  for (const std::string& line : lines(WOB_SOURCE_DIR "/scripts/demo")) {
    const auto at = line.find("--target ");
    if (line.find("cmake --build") == std::string::npos || at == std::string::npos) continue;
    std::istringstream words(line.substr(at + 9));
    for (std::string word; words >> word && word[0] != '-' && word[0] != '#';) targets.insert(word);
  }
  return targets;
}

TEST(Readme, EveryProgramItRunsIsBuiltByACommandItShowedBefore) {
  const std::set<std::string> byDemo = demoTargets();
  ASSERT_TRUE(byDemo.count("auhost")) << "scripts/demo builds auhost";
  std::set<std::string> built;
  bool everything = false;
  int runs = 0;
  const std::vector<std::string> readme = lines(WOB_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());
  for (const std::string& line : readme) {
    // Commands are the indented lines. Running the tests is not asked of a
    // user who wants the programs, so what they build does not count.
    if (line.rfind("    ", 0) != 0) continue;
    const std::string command = line.substr(4);
    if (command.rfind("scripts/demo", 0) == 0) built.insert(byDemo.begin(), byDemo.end());
    const auto build = command.find("cmake --build build/release");
    if (build != std::string::npos && command.find("--target", build) == std::string::npos)
      everything = true;
    static const std::string kBin = "build/release/bin/";
    if (command.rfind(kBin, 0) != 0) continue;
    const std::string program = command.substr(kBin.size(), command.find(' ') - kBin.size());
    ++runs;
    EXPECT_TRUE(everything || built.count(program))
        << program << " is run before any command shown builds it: " << command;
  }
  EXPECT_GT(runs, 0);
}

}  // namespace
