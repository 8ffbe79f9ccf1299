// The committed outline data is exactly what the generator writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the whole file in binary mode, so line endings compare byte for byte. A file that cannot
// be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LetterGenerator, CommittedDataIsWhatTheGeneratorWrites) {
  const std::string out = testing::TempDir() + "LetterData.generated.cpp";
  // Both paths are quoted so the shell keeps spaces in the directories. LETTERGEN_EXE and
  // LETTER_DATA_SOURCE are macros that this file does not define.
  const std::string command = std::string("\"") + LETTERGEN_EXE + "\" \"" + out + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string generated = readFile(out);
  const std::string committed = readFile(LETTER_DATA_SOURCE);
  // The temporary output is removed before the assertions run, so a failing comparison still
  // leaves nothing behind.
  std::remove(out.c_str());
  ASSERT_FALSE(generated.empty());
  EXPECT_TRUE(generated == committed)
      << "artwork/LetterData.cpp is stale: rebuild it with the lettergen_update target";
}

}  // namespace
