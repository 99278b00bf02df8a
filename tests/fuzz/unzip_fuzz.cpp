// Fuzz target: zip archives unpacked by unzip into a save area in a
// temporary folder: whatever the archive holds, nothing is written outside
// the target folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "run/commands.h"
#include "run/runner.h"
#include "storage/load_save.h"

namespace {

std::string s_root, s_save, s_game;

size_t CountFiles(const std::string& folder) {
  std::error_code error;
  size_t count = 0;
  for (auto at = std::filesystem::recursive_directory_iterator(folder, error);
       at != std::filesystem::recursive_directory_iterator(); at.increment(error)) {
    if (error) break;
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  char pattern[] = "/tmp/vd-unzip-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern) != nullptr);
  s_root = pattern;
  s_save = s_root + "/save/";
  s_game = s_root + "/game/";
  std::filesystem::create_directories(s_save);
  std::filesystem::create_directories(s_game);
  Runner_SetSavePrePend(s_save.c_str());
  Runner_SetGameDirectory(s_game.c_str());
  std::atexit([] { std::filesystem::remove_all(s_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FILE* archive = std::fopen((s_save + "in.zip").c_str(), "wb");
  FUZZ_CHECK(archive != nullptr);
  FUZZ_CHECK(std::fwrite(data, 1, size, archive) == size);
  std::fclose(archive);
  char names[4][64];
  (void)Command_UnzipFile("in.zip", "out", &names[0][0], 4, 64);
  // Only the archive and what lies in the target folder.
  std::filesystem::remove(s_save + "in.zip");
  std::error_code error;
  std::filesystem::remove_all(s_save + "out", error);
  FUZZ_CHECK(CountFiles(s_root) == 2);  // the two folders
  return 0;
}
