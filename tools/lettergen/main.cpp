// lettergen [--report] [file]: writes the letter outline data of the word
// pictures to the file, or to standard output. With --report it also prints,
// to standard error, how the placed words meet the fixed rectangles and rows;
// with --metrics only each letter's size, segment counts and directions.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "tools/lettergen/Alphabet.h"
#include "tools/lettergen/Emit.h"
#include "tools/lettergen/Layout.h"

int main(int argc, char** argv) {
  bool report = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report") == 0) {
      report = true;
    } else if (std::strcmp(argv[i], "--metrics") == 0) {
      // Each letter's ink box, segment counts and contour directions.
      for (char ch : std::string("abcdefghilmnoprstuvwyz")) {
        const lettergen::Glyph g = lettergen::letter(ch);
        const lettergen::Box b = lettergen::inkBox(g);
        std::printf("%c  w %6.2f  y %6.2f .. %6.2f  %2d + %2d  areas", ch, b.width(), b.minY,
                    b.maxY, lettergen::countLines(g), lettergen::countCurves(g));
        for (const auto& c : g.contours) std::printf(" %8.1f", lettergen::signedArea(c));
        std::printf("  x %.2f\n", b.minX);
      }
      return 0;
    } else
      path = argv[i];
  }
  std::string source;
  try {
    lettergen::Report notes;
    source = lettergen::generateSource(lettergen::buildPictures(&notes));
    if (report)
      for (const std::string& line : notes.lines) std::fprintf(stderr, "%s\n", line.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lettergen: %s\n", e.what());
    return 1;
  }
  if (!path) {
    std::cout << source;
    return 0;
  }
  std::ofstream out(path, std::ios::binary);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "lettergen: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
