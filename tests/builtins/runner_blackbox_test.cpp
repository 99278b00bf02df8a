// The built runner on images the tests write: creation code and events
// calling built-ins, their printed output checked whole.
#include <gtest/gtest.h>

#include "support/runner_process.h"

namespace {

TEST(RunnerBlackBox, CreationCodePrints) {
  TestGame game;
  game.RoomCreationCode(R"(
    push.s "hello"
    conv.s.v
    call.i show_debug_message(argc=1)
    popz.v
  )");
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(run.output, "hello\n") << run.err;
}

}  // namespace
