// The built game program as a player starts it from its build folder: with
// "-debug" the runner's log is shown while the game runs, a test start of a
// user level that is not there is refused on the error stream with exit
// code 1, and its window carries the game's icon and the class its desktop
// entry names. Each run has its own save area; it runs on SDL's offscreen
// driver, or in a window on a virtual X display.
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
#include "support/x_display.h"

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
  // On SDL's offscreen driver, or in a window on the X display given.
  GameProcess(const TempDir& dir, const std::vector<std::string>& words, const std::string& display = "")
      : err_(dir.File("stderr.txt")), pidFile_(dir.File("pid")) {
    const std::string video = display.empty() ? "SDL_VIDEODRIVER=offscreen" : "SDL_VIDEODRIVER=x11 DISPLAY=" + display;
    std::string command = "cd '" + BuildFolder() + "' && echo $$ > '" + pidFile_ + "' && " + video +
                          " XDG_DATA_HOME='" + dir.File("save") + "' exec ./game";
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

// What the window system says of the display's window of that title: its
// class and icon, as xprop reads them.
std::string WindowProperties(const std::string& display, const std::string& title) {
  auto output = [](const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
      pclose(p);
    }
    return text;
  };
  const std::string tree = output("xwininfo -display " + display + " -root -tree");
  const size_t at = tree.find("\"" + title + "\"");
  if (at == std::string::npos) return "no window \"" + title + "\" in: " + tree;
  const size_t start = tree.rfind("0x", at);
  const std::string id = tree.substr(start, tree.find(' ', start) - start);
  // The icon as its width and height, the first two of its numbers.
  return output("xprop -display " + display + " -id " + id + " -f _NET_WM_ICON 32c ' = $0 x $1\\n' WM_CLASS _NET_WM_ICON");
}

// The game's window carries the icon the build draws from its art beside it
// (icon.png), and the class its desktop entry names (StartupWMClass), so
// that a desktop shows the game's icon for its window.
TEST(GameProgram, TheWindowCarriesTheGamesIconAndTheDesktopEntrysClass) {
  test_support::XDisplay x(640, 480);
  ASSERT_FALSE(x.Name().empty()) << x.Error();
  TempDir dir;
  const std::string folder = dir.File("save/VozurTobbin");
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  std::FILE* options = std::fopen((folder + "/options.ini").c_str(), "w");
  ASSERT_NE(options, nullptr);
  std::fputs("[Display]\nScreenSize=1\nVSync=0\nResolution=240\n", options);
  std::fclose(options);
  GameProcess game(dir, {"-debug"}, x.Name());
  // The runner's log shows the start under way; the window follows.
  ASSERT_TRUE(game.WaitFor("Attempting to set gamepadcount", 90)) << game.Output() << game.Errors();
  std::string properties;
  for (int tries = 0; tries < 50; ++tries) {
    properties = WindowProperties(x.Name(), "Vozur Tobbin");
    if (properties.find(" x ") != std::string::npos) break;
    usleep(200000);
  }
  game.Stop();
  EXPECT_NE(properties.find("WM_CLASS(STRING) = \"vozurtobbin\", \"vozurtobbin\""), std::string::npos) << properties;
  EXPECT_NE(properties.find("_NET_WM_ICON(CARDINAL) = 256 x 256\n"), std::string::npos) << properties;
}

}  // namespace
}  // namespace game_program_test
