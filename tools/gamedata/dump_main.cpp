// gamedata-dump <file>: lists the chunks and records of a game-data image,
// or of a debug-information file when the name ends in ".vxdebug".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/dump.h"

// Reads the whole file into memory and hands it to one of two listing functions, chosen by the
// ending of the file name. The listing goes to standard output and messages to standard error, so
// what was listed before a fault can still be redirected on its own. The exit code is 2 for wrong
// usage, 1 for an unreadable, oversized or broken file, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gamedata-dump <file>\n");
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gamedata-dump: cannot open %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "gamedata-dump: cannot read %s\n", path.c_str());
    return 1;
  }
  if (bytes.size() > UINT32_MAX) {
    std::fprintf(stderr, "gamedata-dump: %s is 4 GB or more\n", path.c_str());
    return 1;
  }
  const std::string suffix = ".vxdebug";
  // The length test must come first: for a name shorter than the suffix the subtraction would wrap
  // round.
  const bool debug = path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  std::string error;
  const bool ok = debug ? gamedata::DumpDebugInfo(bytes, std::cout, &error)
                        : gamedata::DumpImage(bytes, std::cout, &error);
  std::cout.flush();
  if (!ok) {
    std::fprintf(stderr, "gamedata-dump: %s: broken file: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
