// The built program started as a service or a sandbox may start it: no
// HOME, no XDG_DATA_HOME, and a user the user database does not know. The
// game has no save area then: it says so once and writes nothing, not into
// the folder it was started from either.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtins/blackbox_calls.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

namespace {

// A user id that the user database has no entry for.
uid_t UnknownUser() {
  for (uid_t id = 54321; id < 54400; ++id) {
    if (getpwuid(id) == nullptr) return id;
  }
  return 0;
}

TEST(SaveArea, WithoutAnyHomeTheGameWritesNothingAndSaysSoOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "starting the program as a user without a home needs root";
  const uid_t user = UnknownUser();
  ASSERT_NE(user, 0u);
  TempDir dir;
  TestGame game;
  // An INI file and a text file, each written as a save would be.
  using blackbox::Do;
  using blackbox::G;
  using blackbox::N;
  using blackbox::S;
  game.RoomCreationCode(Do("ini_open", {S("settings.ini")}) + Do("ini_write_real", {S("audio"), S("volume"), N(7)}) +
                        Do("ini_close", {}) + blackbox::Store("notes", "file_text_open_write", {S("notes.txt")}) +
                        Do("file_text_write_string", {G("notes"), S("hello")}) +
                        Do("file_text_close", {G("notes")}));
  const std::string folder = dir.File("started_here");
  std::filesystem::create_directories(folder);
  chmod(dir.path().c_str(), 0755);
  chmod(folder.c_str(), 0777);
  const std::string file = game.WriteTo(dir.path());
  chmod(file.c_str(), 0644);
  const std::string err = dir.File("stderr.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(125);
    if (chdir(folder.c_str()) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(126);
    execl(VD_RUNNER_PATH, VD_RUNNER_PATH, "-game", file.c_str(), "-headless", "-noaudio", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes(err);
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing is written where the game was started";
  const std::string said = ReadFileBytes(err);
  const std::string line = "No save area: neither XDG_DATA_HOME nor HOME is set";
  ASSERT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said once\n" << said;
}

}  // namespace
