// The script-call queue of extension libraries: drained first in the
// asynchronous stage, malformed runs of values dropped.
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "core/error_report.h"
#include "core/game_link.h"
#include "data/game_data_fixtures.h"
#include "data/prepare_game.h"
#include "data/script.h"
#include "gamedata/writer.h"
#include "net/async_calls.h"
#include "net/net_fixture.h"
#include "storage/ds_functions.h"
#include "support/runner_reports.h"

namespace {

// One recorded call: the number of the script that ran and its arguments in the order received.
struct ScriptCall {
  int32_t script;
  std::vector<double> args;
};
// Outlives a single test, so the test clears it before anything is queued.
std::vector<ScriptCall> s_calls;

// Script N of the test's game: compiled code that records its call; script
// 5 fails.
template <int N>
SValue* ScriptRow(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  // A call taken from the queue runs on behalf of no instance, so both pointers must be null.
  EXPECT_EQ(self, nullptr);
  EXPECT_EQ(other, nullptr);
  ScriptCall call{N, {}};
  for (int i = 0; i < argc; ++i) call.args.push_back(args[i]->real);
  s_calls.push_back(call);
  if (N == 5) {
    // A script fails by leaving its text and raising the flag; it still returns normally, after
    // its call was recorded.
    Runner_SetLastErrorText("script 5 failed");
    g_ErrorRaised = true;
  }
  return result;
}

TEST_F(NetTest, QueuedScriptCallsRunWithTheirArgumentsAndJunkIsDropped) {
  s_calls.clear();
  test_support::RunnerReports runner;
  // Row N holds ScriptRow<N>, matching the name and index written for script N below. The link
  // points into this local array, so g_GameLink must be cleared before the test returns.
  SCodeEntry rows[] = {{"scr_0", CodeEntry_FromScript(&ScriptRow<0>)}, {"scr_1", CodeEntry_FromScript(&ScriptRow<1>)},
                       {"scr_2", CodeEntry_FromScript(&ScriptRow<2>)}, {"scr_3", CodeEntry_FromScript(&ScriptRow<3>)},
                       {"scr_4", CodeEntry_FromScript(&ScriptRow<4>)}, {"scr_5", CodeEntry_FromScript(&ScriptRow<5>)}};
  ResetLoaderState();
  GameResources_Init();
  SGameLink link{};
  link.codeCount = 6;
  link.codeEntries = rows;
  g_GameLink = &link;
  gamedata::Writer w;
  w.AddGen8(gamedata::GeneralInfo{});
  std::vector<gamedata::Script> scripts;
  for (uint32_t i = 0; i < 6; ++i) scripts.push_back({"scr_" + std::to_string(i), i});
  w.AddScpt(scripts);
  w.AddStrg();
  ExactBytes image(w.Build());
  ASSERT_TRUE(LoadImage(image));
  ASSERT_TRUE(Script_PrepareAll());

  const int32_t queue = DsQueue_Create();
  int marker = 0;
  // Each run is script, argument count, arguments. The -1 must cost just one value, or the 5 after
  // it would not be read as a script.
  const SDsQueueItem items[] = {
      {0, &marker},       // not a number: dropped
      {3, nullptr},  {2, nullptr}, {10, nullptr}, {20, nullptr},  // script 3 (10, 20)
      {-1, nullptr},      // no script: dropped
      {5, nullptr},  {9, nullptr}, {30, nullptr},  // script 5 asks for 9, one is left
  };
  DsQueue_EnqueueValues(queue, 9, items);
  g_ScriptCallQueue = queue;
  Step();
  g_ScriptCallQueue = -1;

  // Nine values yield two calls, in queue order; the count of 9 is cut to the one argument left.
  ASSERT_EQ(s_calls.size(), 2u);
  EXPECT_EQ(s_calls[0].script, 3);
  EXPECT_EQ(s_calls[0].args, (std::vector<double>{10, 20}));
  EXPECT_EQ(s_calls[1].script, 5);
  EXPECT_EQ(s_calls[1].args, (std::vector<double>{30}));
  EXPECT_EQ(runner.errors, std::vector<std::string>{"script 5 failed"}) << "the error of script 5 is shown, the game goes on";
  EXPECT_FALSE(g_ErrorRaised);
  // Dropped values are consumed too, so nothing remains for a later step.
  EXPECT_EQ(DsQueue_Size(queue), 0);
  ResetLoaderState();
  g_GameLink = nullptr;
}

}  // namespace
