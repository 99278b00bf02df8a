// Program entry of the runner. The game loop is not built yet: the runner
// starts its core services, looks for game data and says what it found.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"

namespace {

bool FileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  std::string game = "data.win";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-game") == 0 && i + 1 < argc) game = argv[++i];
  }
  if (!FileExists(game)) {
    std::fprintf(stderr, "No game data present (looked for \"%s\"); nothing to run.\n", game.c_str());
    return 0;
  }
  std::fprintf(stderr, "Found game data \"%s\", but this runner cannot run games yet.\n", game.c_str());
  return 0;
}
