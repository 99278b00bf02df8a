// The script-call queue of extension libraries: drained first in the
// asynchronous stage, malformed runs of values dropped.
#include <gtest/gtest.h>

#include <vector>

#include "core/error_report.h"
#include "core/function_call.h"
#include "core/instance_link.h"
#include "net/async_calls.h"
#include "data/script.h"
#include "net/net_fixture.h"
#include "storage/ds_functions.h"
#include "support/runner_reports.h"

namespace {

struct ScriptCall {
  int32_t script;
  std::vector<double> args;
};
std::vector<ScriptCall> s_calls;

TEST_F(NetTest, QueuedScriptCallsRunWithTheirArgumentsAndJunkIsDropped) {
  s_calls.clear();
  test_support::RunnerReports runner;
  g_FunctionCallServices.Script_Execute = [](int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue*,
                                             SArrayRow* args) {
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(other, nullptr);
    ScriptCall call{index, {}};
    for (int32_t i = 0; i < argc; ++i) call.args.push_back(args->values[i].real);
    s_calls.push_back(call);
    g_ErrorRaised = index == 5;
    if (g_ErrorRaised) Runner_SetLastErrorText("script 5 failed");
  };
  const int32_t queue = DsQueue_Create();
  int marker = 0;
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
  g_FunctionCallServices.Script_Execute = nullptr;

  ASSERT_EQ(s_calls.size(), 2u);
  EXPECT_EQ(s_calls[0].script, 3);
  EXPECT_EQ(s_calls[0].args, (std::vector<double>{10, 20}));
  EXPECT_EQ(s_calls[1].script, 5);
  EXPECT_EQ(s_calls[1].args, (std::vector<double>{30}));
  EXPECT_EQ(runner.errors, std::vector<std::string>{"script 5 failed"}) << "the error of script 5 is shown, the game goes on";
  EXPECT_FALSE(g_ErrorRaised);
  EXPECT_EQ(DsQueue_Size(queue), 0);
}

}  // namespace
