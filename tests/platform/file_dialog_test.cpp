// Dialog program sessions: runs one after the other with their outputs
// joined, a failing or over-long run cancelling, a poll that does not wait,
// and a session given up while its program still runs.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace {

using Runs = std::vector<std::vector<std::string>>;

// The whole argument vector, its first word being the program's own name. The path to execute is
// given to the session separately.
std::vector<std::string> Shell(const std::string& script) { return {"sh", "-c", script}; }

TEST(DialogSession, RunsFollowEachOtherWhileTheyAnswer) {
  struct Case {
    const char* what;
    Runs runs;
    size_t maxOutput;
    int state;
    std::string output;
  };
  // The newline that ends a run's output is dropped and the runs are joined by one, so echo and
  // printf answer alike. Cancelled rows leave the output column empty because it is not compared
  // for them. The over-long run writes 5000 bytes against a limit of 100.
  const std::vector<Case> cases = {
      {"one run", {Shell("echo Ann")}, 100, dialog::Session::kAnswered, "Ann"},
      {"two runs", {Shell("echo Ann"), Shell("printf secret")}, 100, dialog::Session::kAnswered, "Ann\nsecret"},
      {"an empty answer", {Shell("true")}, 100, dialog::Session::kAnswered, ""},
      {"the second run cancels", {Shell("echo Ann"), Shell("exit 1")}, 100, dialog::Session::kCancelled, ""},
      {"too much output", {Shell("head -c 5000 /dev/zero | tr '\\0' x")}, 100, dialog::Session::kCancelled, ""},
      {"killed", {Shell("kill -9 $$")}, 100, dialog::Session::kCancelled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog::Session session("/bin/sh", c.runs, c.maxOutput);
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(session.Wait(), c.state);
    if (c.state == dialog::Session::kAnswered) {
      EXPECT_EQ(session.Output(), c.output);
    }
  }
  // A missing program may show up in Start or only in Wait; either will do, as long as the session
  // never counts as answered.
  dialog::Session missing("/no/such/program", {{"x"}}, 100);
  EXPECT_FALSE(missing.Start() && missing.Wait() == dialog::Session::kAnswered);
}

TEST(DialogSession, PollingDoesNotWaitAndGivingUpEndsTheProgram) {
  TempDir dir;
  const std::string pidFile = dir.File("pid");
  long pid = 0;
  {
    // The pid is written under another name and then moved into place, so the test reads a whole
    // number or finds no file. The exec keeps that pid for the sleep, so the number names the
    // process that must be gone once the session is destroyed at the end of this block.
    dialog::Session session("/bin/sh", {Shell("echo $$ > '" + pidFile + ".new'; mv '" + pidFile + ".new' '" +
                                              pidFile + "'; exec sleep 300")},
                            100);
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(session.Poll(), dialog::Session::kRunning);
    while (pid == 0) {
      // While the file is missing the read fails and pid stays 0, which keeps the loop going.
      std::ifstream(pidFile) >> pid;
      if (pid == 0) os::SleepMilliseconds(1);
    }
    EXPECT_EQ(session.Poll(), dialog::Session::kRunning);
  }
  // Ended and reaped: the process is gone.
  EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0);
  dialog::Session quick("/bin/sh", {Shell("echo done")}, 100);
  ASSERT_TRUE(quick.Start());
  int state = dialog::Session::kRunning;
  while ((state = quick.Poll()) == dialog::Session::kRunning) os::SleepMilliseconds(1);
  EXPECT_EQ(state, dialog::Session::kAnswered);
  EXPECT_EQ(quick.Output(), "done");
  // Wipe empties the stored answer, so a secret does not have to stay in the session until it is
  // destroyed.
  quick.Wipe();
  EXPECT_EQ(quick.Output(), "");
}

}  // namespace
