/*
 * Drives the two ways of raising an error, Runtime_Error and VM_Error, mostly with a fake in place
 * of the report and exit actions, and checks what is reported, which exit code follows and how the
 * interpreter frame is left. Global flags choose between exiting, ending the game and only
 * recording. The last tests cover the console text buffer.
 */
#include "core/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "core/vm/vm_exec.h"
#include "support/fake_error_report.h"

namespace {

class RuntimeErrors : public ::testing::Test {
 protected:
  FakeErrorReport errors;
};

TEST_F(RuntimeErrors, ReportCarriesTheFrameChainAndEndsWithCodeOne) {
  SScriptFrame script{nullptr, "vdl_Script_scr_move", 12};
  SScriptFrame event{&script, "vdl_Object_obj_player_Step_0", 3};
  SScriptFrame builtin{&event, "instance_create", -1};
  // Each frame points to its caller, so the report starts at this innermost one and walks
  // outwards. A line of -1 prints without a line number.
  g_ScriptFrameHead = &builtin;
  Runtime_Error("unable to add a number to %s", "string");
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.messages[0], "unable to add a number to string");
  EXPECT_TRUE(errors.fatal[0]);
  EXPECT_EQ(errors.reports[0],
            "FATAL unable to add a number to string\n"
            "--------------------------------------------------------------------------------------------\n"
            "called from - instance_create\n"
            "called from - vdl_Object_obj_player_Step_0 (line 3)\n"
            "called from - vdl_Script_scr_move (line 12)\n");
  EXPECT_EQ(errors.exitCodes, std::vector<int>{1});
  EXPECT_FALSE(g_ErrorRaised) << "only capture and VM errors raise the flag";
}

TEST_F(RuntimeErrors, VmErrorEndsWithMinusOne) {
  VMExec frame;
  frame.pc = 8;
  frame.codeSize = 40;
  frame.callDepth = 2;
  VM_Error(&frame, "DoDiv :: Divide by zero");
  EXPECT_EQ(errors.Last(), "DoDiv :: Divide by zero");
  EXPECT_EQ(errors.exitCodes, std::vector<int>{-1});
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_EQ(frame.pc, 8) << "outside capture the frame is left to the exit";
}

TEST_F(RuntimeErrors, MessageIsCutAt1023Characters) {
  std::string longText(3000, 'q');
  Runtime_Error("%s", longText.c_str());
  EXPECT_EQ(errors.Last(), std::string(1023, 'q'));
  VMExec frame;
  VM_Error(&frame, "x%sy", longText.c_str());
  // The limit applies to the formatted whole: x takes one of the 1023 places, so 1022 letters fit
  // and the y is lost.
  EXPECT_EQ(errors.Last(), "x" + std::string(1022, 'q'));
}

TEST_F(RuntimeErrors, CaptureOnlyRecords) {
  g_ErrorCapture = true;
  Runtime_Error("hidden %d", 1);
  EXPECT_TRUE(g_ErrorRaised);
  // Cleared so that the next check shows VM_Error setting the flag itself.
  g_ErrorRaised = false;
  VMExec frame;
  frame.pc = 4;
  frame.codeSize = 96;
  frame.callDepth = 3;
  VM_Error(&frame, "hidden");
  EXPECT_TRUE(g_ErrorRaised);
  EXPECT_EQ(frame.pc, 96) << "the run ends after the current instruction";
  EXPECT_EQ(frame.callDepth, 0) << "without going back into the calling scripts";
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_TRUE(errors.exitCodes.empty());
}

TEST_F(RuntimeErrors, ReturnToGameEndsTheGameInstead) {
  g_ReturnToGame = true;
  Runtime_Error("first");
  VMExec frame;
  VM_Error(&frame, "second");
  EXPECT_EQ(errors.reports.size(), 2u) << "the error is still reported";
  EXPECT_EQ(errors.gameEnds, 2);
  EXPECT_TRUE(errors.exitCodes.empty());
}

TEST(RuntimeErrorDefaults, PrintTheReportAndExitTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No fake is installed here, so the default actions run and end the child process.
  EXPECT_EXIT(Runtime_Error("boom"), ::testing::ExitedWithCode(1), "");
  VMExec frame;
  // Exit code -1 arrives as 255, because a POSIX process status keeps only the low eight bits.
  EXPECT_EXIT(VM_Error(&frame, "boom"), ::testing::ExitedWithCode(255), "");
}

TEST(ErrStreamConsole, GrowsStepByStepWithoutLosingText) {
  TErrStreamConsole console;
  EXPECT_EQ(console.Capacity(), 102400u);
  EXPECT_STREQ(console.Text(), "");
  EXPECT_TRUE(console.Query());
  std::string expected;
  for (int step = 0; step < 20; ++step) {
    std::string text(10240, static_cast<char>('a' + step));
    console.Output("%s", text.c_str());
    expected += text;
    EXPECT_GT(console.Capacity(), expected.size() + 1);
  }
  EXPECT_EQ(console.Text(), expected);
  // From the tenth 10 KB text on each one adds its length + 1024.
  EXPECT_EQ(console.Capacity(), 102400u + 10 * (10240u + 1024u));
}

TEST(ErrStreamConsole, OneOutputIsCutAtTheScratchSize) {
  TErrStreamConsole console;
  std::string huge(20000, 'w');
  console.Output("%s", huge.c_str());
  // 20000 characters would fit the initial capacity, so the cut comes from the scratch buffer for
  // one output: 16384 with the terminator.
  EXPECT_EQ(std::string(console.Text()), std::string(16383, 'w'));
}

}  // namespace
