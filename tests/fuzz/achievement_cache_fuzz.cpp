// Fuzz target: the achievement cache file read from a save area and written
// back. The written file is the input's run of whole records (at most 2049
// of them), so reading it again gives the same entries and writes the same
// bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "builtins/achievement_cache.h"
#include "fuzz_support.h"
#include "run/runner.h"
#include "storage/load_save.h"

namespace {

std::string s_save;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's bytes after a load and a save of the given bytes.
std::string Cycle(const std::string& bytes) {
  const std::string path = s_save + AchievementCache_FileName();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  AchievementCache_Init();
  AchievementCache_Load();
  std::remove(path.c_str());
  // An empty list writes nothing (the file stays missing).
  AchievementCache_Save();
  AchievementCache_Clear();
  return ReadAll(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  char folder[] = "/tmp/vd_achievement_fuzz_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  s_save = std::string(folder) + "/";
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(s_save, ignored);
  });
  Runner_SetSavePrePend(s_save.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string written = Cycle(input);
  FUZZ_CHECK(written.size() <= input.size());
  FUZZ_CHECK(input.compare(0, written.size(), written) == 0);
  FUZZ_CHECK(Cycle(written) == written);
  return 0;
}
