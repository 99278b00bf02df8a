// The file family called through the registry in the temporary tree of the
// buffer tests (R/cwd the current directory, R/game/ the game's own files,
// R/save/ the save area), with the runner log captured. Every file still
// open is closed after each test.
#pragma once

#include <sys/stat.h>

#include <string>

#include "storage/buffer_fixture.h"
#include "storage/file_functions.h"
#include "support/console_capture.h"

class FileTest : public BufferTest {
 protected:
  FileTest() {
    Function_FreeAll();
    File_InitFunctions();
  }
  ~FileTest() override { Files_Shutdown(); }

  std::string Game(const std::string& name) const { return root + "/game/" + name; }
  std::string Saved(const std::string& name) const { return root + "/save/" + name; }
  // The runner log since the last look, then forgotten.
  std::string Log() {
    std::string text = log.text;
    log.text.clear();
    return text;
  }
  static ino_t Inode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  test_support::ConsoleCapture log;
};
