// The interaction built-ins through the built runner: a headless run
// cancels every dialog at once, and the high-score table added to in one
// run is written to "hiscore.dat" at its end and read back by the next.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "blackbox_calls.h"
#include "support/runner_process.h"
#include "support/temp_dir.h"

namespace interaction_blackbox_test {

namespace {

using namespace blackbox;

RunnerRun RunGame(TempDir& dir, const std::string& code) {
  TestGame game;
  game.info().game_name = "ScoreGame";
  game.RoomCreationCode(code);
  return RunRunnerOnImage(game.WriteTo(dir.path()), dir.path());
}

TEST(InteractionBlackBox, HeadlessDialogsCancelAndHighScoresLastAcrossRuns) {
  TempDir dir;
  RunnerRun run = RunGame(dir, Show("get_string", {S("name?"), S("Ann")}) +
                                   Show("show_question", {S("sure?")}) + Show("keyboard_check", {N(0)}) +
                                   Do("highscore_add", {S("Ann"), N(42)}) + Show("highscore_name", {N(1)}) +
                                   Do("show_message", {S("a#b")}));
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "\n0\n1\nAnn\n") << run.log;
  EXPECT_NE(run.log.find("a\rb"), std::string::npos) << run.log;
  const std::string file = ReadFileBytes(dir.File("save/ScoreGame/hiscore.dat"));
  ASSERT_GE(file.size(), 20u);
  EXPECT_EQ(file.substr(0, 4), "HISC");
  EXPECT_EQ(file.substr(8, 12), std::string("\x03\0\0\0Ann\xF0\x2A\0\0\0", 12));

  run = RunGame(dir, Show("highscore_name", {N(1)}) + Show("highscore_value", {N(1)}) +
                         Show("highscore_name", {N(2)}));
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // The output file of the first run is written on.
  const std::string second = "Ann\n42\n<nobody>\n";
  ASSERT_GE(run.output.size(), second.size()) << run.log;
  EXPECT_EQ(run.output.substr(run.output.size() - second.size()), second) << run.log;
}

// Asynchronous dialogs in a headless run: each is cancelled at once and
// still delivered as its own dialog event, in call order.
TEST(InteractionBlackBox, HeadlessAsynchronousDialogsArriveCancelledInOrder) {
  TestGame game;
  game.RunSteps();
  const int32_t object = game.AddObject("obj_asker");
  game.AddEvent(object, 0, 0,
                Show("get_string_async", {S("name?"), S("Ann")}) + Show("show_message_async", {S("hello")}) +
                    Show("get_login_async", {S("Ann"), S("pw")}));
  const Arg load{"push.v self.async_load\n"};
  const std::string declare = ".builtin async_load\n";
  game.AddEvent(object, 7, 63,
                declare + Show("ds_map_find_value", {load, S("id")}) + Show("ds_map_find_value", {load, S("status")}) +
                    Show("ds_map_find_value", {load, S("result")}) +
                    Show("ds_map_find_value", {load, S("username")}) + Do("game_end", {}));
  game.PlaceInstance(object);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output,
            "0\n1\n2\n"
            "0\n0\n\nundefined\n"
            "1\n1\nundefined\nundefined\n"
            "2\n0\nundefined\n\n")
      << run.log;
}

}  // namespace
}  // namespace interaction_blackbox_test
