// capgen [file]: writes the knob cap's toothed outline data to the file, or
// to standard output.

#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/capgen/CapGen.h"

int main(int argc, char** argv) {
  const std::string source = capgen::generateSource();
  if (argc < 2) {
    std::cout << source;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "capgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
