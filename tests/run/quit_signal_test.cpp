// A quit signal to the built program: a running game ends through its
// normal close (a settings file still open is written) with code 0, and a
// game stuck in a script that never ends is still ended. Standard output
// that takes nothing (a pipe nobody reads, a pipe whose reader went away)
// neither holds the game up nor ends it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/runner_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where the program's standard output goes.
enum class Stdout {
  kFile,         // "stdout.txt"
  kUnreadPipe,   // a pipe that nobody reads
  kClosedPipe,   // a pipe whose read end is closed
  kSharedPipe,   // with the error stream, one pipe that nobody reads
};

// The built program started on the game in the folder, in the background,
// as a desktop would start it; its error stream goes to "stderr.txt" (unless
// it shares standard output's pipe), the game's messages to "output.txt",
// the runner's log to "log.txt". Headless, unless the game is to write to
// standard output (then on SDL's off-screen video driver).
class RunningGame {
 public:
  RunningGame(TestGame& game, const TempDir& folder, Stdout out = Stdout::kFile) : m_folder(folder.path()) {
    const std::string file = game.WriteTo(m_folder);
    std::vector<std::string> args = {VD_RUNNER_PATH, "-game", file, "-output", m_folder + "/output.txt",
                                     "-debugoutput", m_folder + "/log.txt"};
    if (out == Stdout::kFile) args.emplace_back("-headless");
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + m_folder + "/save"};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 &&
          std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
        env.emplace_back(*e);
    }
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string err = m_folder + "/stderr.txt";
    const std::string stdoutFile = m_folder + "/stdout.txt";
    int ends[2] = {-1, -1};
    if (out != Stdout::kFile && pipe(ends) != 0) ADD_FAILURE() << "no pipe";
    if (out == Stdout::kClosedPipe) {
      close(ends[0]);
      ends[0] = -1;
    }
    m_pid = fork();
    if (m_pid == 0) {
      const int fd = out == Stdout::kFile ? open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : ends[1];
      if (fd >= 0) dup2(fd, STDOUT_FILENO);
      const int errFd = out == Stdout::kSharedPipe ? ends[1] : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errFd >= 0) dup2(errFd, STDERR_FILENO);
      if (chdir(m_folder.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    // The read end stays open here and is never read.
    if (ends[1] >= 0) close(ends[1]);
    m_unread = ends[0];
  }
  ~RunningGame() {
    if (m_pid > 0 && !m_ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_unread >= 0) close(m_unread);
  }

  // Polls until the game has printed the line (false after two minutes, or
  // when the program ended before).
  bool WaitForLine(const std::string& line) {
    for (int i = 0; i < 6000; ++i) {
      if (ReadAll(m_folder + "/output.txt").find(line + "\n") != std::string::npos) return true;
      if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
        m_ended = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Signal(int signal) { kill(m_pid, signal); }
  // True when the program has ended within a minute.
  bool Ended() {
    for (int i = 0; i < 3000 && !m_ended; ++i) {
      if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
      if (!m_ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_ended;
  }
  int status() const { return m_status; }
  std::string err() const { return ReadAll(m_folder + "/stderr.txt"); }
  std::string log() const { return ReadAll(m_folder + "/log.txt"); }

 private:
  std::string m_folder;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
  int m_unread = -1;
};

// A game whose keeper opens a settings file that the close of the game
// writes, prints the lines, then "ready".
void AddKeeper(TestGame& game, const std::string& lines) {
  game.RunSteps();
  const int32_t keeper = game.AddObject("o_keeper");
  game.AddEvent(keeper, 0, 0, R"(
    push.s "settings.ini"
    conv.s.v
    call.i ini_open(argc=1)
    popz.v
    push.d 7
    conv.d.v
    push.s "volume"
    conv.s.v
    push.s "audio"
    conv.s.v
    call.i ini_write_real(argc=3)
    popz.v
  )" + lines + R"(
    push.s "ready"
    conv.s.v
    call.i show_debug_message(argc=1)
    popz.v
  )");
  game.PlaceInstance(keeper);
}

TEST(QuitSignal, ARunningGameEndsAsOnANormalCloseAndSavesItsSettings) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    TestGame game;
    AddKeeper(game, "");
    RunningGame running(game, dir);
    ASSERT_TRUE(running.WaitForLine("ready")) << running.err();
    running.Signal(signal);
    ASSERT_TRUE(running.Ended()) << "the game went on after the quit signal";
    ASSERT_TRUE(WIFEXITED(running.status())) << running.status();
    EXPECT_EQ(WEXITSTATUS(running.status()), 0) << running.err();
    EXPECT_NE(ReadAll(dir.File("save/vdtest/settings.ini")).find("volume=\"7"), std::string::npos);
  }
}

TEST(QuitSignal, StandardOutputThatTakesNothingNeitherHoldsTheGameNorEndsIt) {
  // 400 lines of 1000 bytes: far more than a pipe holds.
  std::string lines;
  for (int k = 0; k < 400; ++k)
    lines += "push.s \"" + std::string(999, static_cast<char>('a' + k % 26)) +
             "\"\nconv.s.v\ncall.i show_debug_message(argc=1)\npopz.v\n";
  struct Case {
    const char* name;
    Stdout out;
  };
  for (const Case& c : {Case{"a pipe nobody reads", Stdout::kUnreadPipe},
                        Case{"a pipe whose reader went away", Stdout::kClosedPipe},
                        Case{"one pipe for both streams that nobody reads", Stdout::kSharedPipe}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TestGame game;
    AddKeeper(game, lines);
    RunningGame running(game, dir, c.out);
    ASSERT_TRUE(running.WaitForLine("ready")) << "the game stopped at its output\n" << running.err();
    running.Signal(SIGTERM);
    ASSERT_TRUE(running.Ended()) << "the game went on after the quit signal";
    ASSERT_TRUE(WIFEXITED(running.status())) << running.status();
    EXPECT_EQ(WEXITSTATUS(running.status()), 0) << running.err();
    EXPECT_NE(ReadAll(dir.File("save/vdtest/settings.ini")).find("volume=\"7"), std::string::npos);
    // What could not go out is counted in the log file.
    EXPECT_NE(running.log().find("could not take"), std::string::npos) << running.log();
    EXPECT_NE(running.log().find("of output: they were dropped"), std::string::npos);
  }
}

TEST(QuitSignal, AGameStuckInAScriptIsEndedAfterTheGraceTime) {
  TempDir dir;
  TestGame game;
  game.RoomCreationCode(R"(
    push.s "looping"
    conv.s.v
    call.i show_debug_message(argc=1)
    popz.v
  again:
    b again
  )");
  RunningGame running(game, dir);
  ASSERT_TRUE(running.WaitForLine("looping")) << running.err();
  running.Signal(SIGTERM);
  ASSERT_TRUE(running.Ended()) << "the stuck game was not ended";
  ASSERT_TRUE(WIFEXITED(running.status())) << running.status();
  EXPECT_EQ(WEXITSTATUS(running.status()), 128 + SIGTERM);
  EXPECT_NE(running.err().find("did not end within a second of the quit request"), std::string::npos)
      << running.err();
}

}  // namespace
