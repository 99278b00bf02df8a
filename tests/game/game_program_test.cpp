// The built game program as a player starts it from its build folder: with
// "-debug" the runner's log is shown while the game runs, and a test start
// of a user level that is not there is refused on the error stream with
// exit code 1. Each run has its own save area and SDL's offscreen driver.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace game_program_test {

namespace {

std::string BuildFolder() {
  const std::string program = VD_GAME_PROGRAM;
  return program.substr(0, program.rfind('/'));
}

// The game started in its build folder with the words; its standard output
// is read as it comes, its error stream goes to a file.
class GameProcess {
 public:
  GameProcess(const TempDir& dir, const std::vector<std::string>& words)
      : err_(dir.File("stderr.txt")), pidFile_(dir.File("pid")) {
    std::string command = "cd '" + BuildFolder() + "' && echo $$ > '" + pidFile_ +
                          "' && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" + dir.File("save") + "' exec ./game";
    for (const std::string& w : words) command += " '" + w + "'";
    command += " -noaudio 2>'" + err_ + "'";
    pipe_ = popen(command.c_str(), "r");
  }
  ~GameProcess() {
    Stop();
    if (pipe_ != nullptr) pclose(pipe_);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // Reads standard output until it holds `wanted` (any text: until the
  // program ends), the output ends or the time is up; whether it came.
  bool WaitFor(const std::string& wanted, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pipe_ != nullptr && !ended_ && (wanted.empty() || output_.find(wanted) == std::string::npos)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fileno(pipe_), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fileno(pipe_), buffer, sizeof buffer);
      if (n <= 0) ended_ = true;
      if (n > 0) output_.append(buffer, static_cast<size_t>(n));
    }
    return !wanted.empty() && output_.find(wanted) != std::string::npos;
  }
  // The exit code once the program has ended by itself (-1 when it did not
  // within two minutes).
  int Wait() {
    WaitFor("", 120);
    if (!ended_) return -1;
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Stop() {
    if (pipe_ == nullptr || ended_) return;
    const pid_t pid = static_cast<pid_t>(std::atoi(ReadFileBytes(pidFile_).c_str()));
    if (pid > 0) kill(pid, SIGKILL);
  }
  const std::string& Output() const { return output_; }
  std::string Errors() const { return ReadFileBytes(err_); }

 private:
  std::string err_, pidFile_;
  FILE* pipe_ = nullptr;
  bool ended_ = false;
  std::string output_;
};

// "-debug" is honoured when the game starts from its build folder: nothing
// there is taken for a game file named on the command line, and the
// runner's log shows on standard output as the game starts.
TEST(GameProgram, DebugFromTheBuildFolderShowsTheRunnersLog) {
  TempDir dir;
  GameProcess game(dir, {"-debug"});
  EXPECT_TRUE(game.WaitFor("Attempting to set gamepadcount", 90)) << game.Output() << game.Errors();
  game.Stop();
  TempDir plain;
  GameProcess quiet(plain, {});
  // Without "-debug" the start says nothing there.
  EXPECT_FALSE(quiet.WaitFor("Attempting to set gamepadcount", 5)) << quiet.Output();
}

// A test start of a level, room or layout that is not there ends at once
// with code 1, saying on the error stream which is missing and where it
// was looked for, and no frame-rate block.
TEST(GameProgram, ATestStartOfAMissingUserLevelIsRefused) {
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{"test", "nosuch", "0", "0"}, "No user level \"nosuch\": its info file is not found as \""},
      {{"test", "sample", "9", "0"},
       "The user level \"sample\" has no room 9: its info file \"" + BuildFolder() +
           "/levels/sample/info.ztnfo\" offers rooms 0 to 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    TempDir dir;
    GameProcess game(dir, c.words);
    EXPECT_EQ(game.Wait(), 1);
    const std::string errors = game.Errors();
    const size_t at = errors.find(c.said);
    ASSERT_NE(at, std::string::npos) << errors;
    if (c.words[1] == "nosuch")
      EXPECT_NE(errors.find(" nor as \"" + BuildFolder() + "/levels/nosuch/info.ztnfo\"", at), std::string::npos) << errors;
    EXPECT_EQ(game.Output().find("minFPS"), std::string::npos) << game.Output();
  }
}

}  // namespace
}  // namespace game_program_test
