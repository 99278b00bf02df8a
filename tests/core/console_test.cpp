/*
 * Runs the console objects and the trace writer for real and compares what reaches standard
 * output, the error stream and the files on disk. Their settings are globals, so a test sets
 * fields of g_ConsoleSettings and g_LayerFormat, captures a stream around the calls, then reads
 * the files back. The console fixture saves and restores those globals, which keeps one test's
 * settings out of the next. The trace fixture points g_TraceFile at a struct and buffer of its own
 * and clears the pointer afterwards.
 */
#include "core/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// The settings take raw pointers to the path strings held here. TearDown runs before the members
// are destroyed, so the globals are put back while those strings still exist.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    savedSettings_ = g_ConsoleSettings;
    savedLayerFormat_ = g_LayerFormat;
    outPath_ = dir_.File("out.txt");
    debugPath_ = dir_.File("debug.txt");
  }
  void TearDown() override {
    g_ConsoleSettings = savedSettings_;
    g_LayerFormat = savedLayerFormat_;
  }

  // Only a pointer to the text of outPath_ is stored, so the string must not be changed once this
  // has been called.
  void GiveOutput() {
    g_ConsoleSettings.outputGiven = true;
    g_ConsoleSettings.outputFile = outPath_.c_str();
  }
  // As "-debugoutput" sets it: the file, and the runner's log shown.
  void GiveDebugOutput() {
    g_ConsoleSettings.debugOutputGiven = true;
    g_ConsoleSettings.debugOutputFile = debugPath_.c_str();
    g_ConsoleSettings.showRunnerLog = true;
  }

  TempDir dir_;
  std::string outPath_;
  std::string debugPath_;
  ConsoleSettings savedSettings_;
  bool savedLayerFormat_ = false;
};

TEST_F(ConsoleTest, OutputFileTakesGameMessagesAndDebugOutputFileTakesRunnerMessages) {
  GiveOutput();
  testing::internal::CaptureStdout();
  g_DebugConsole->Output("line %d\n", 1);
  g_DebugConsole->Output("line %d\n", 2);
  // No debug output is set up yet, so this line reaches neither standard output nor a file.
  g_RunnerLog->Output("runner %s\n", "not shown");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "line 1\nline 2\n")
      << "the runner's log is not on standard output unless asked for";
  EXPECT_EQ(ReadFileBytes(outPath_), "line 1\nline 2\n");
  // The log file comes into being with the first line written to it, so its absence shows that the
  // runner's line went nowhere.
  EXPECT_FALSE(FileExists(debugPath_));

  GiveDebugOutput();
  testing::internal::CaptureStdout();
  // Both logs now share standard output in the order of the calls, while their files stay apart:
  // the runner's line must not turn up in out.txt.
  g_RunnerLog->Output("Total memory used = %d\n", 1000);
  g_DebugConsole->Output("line 3\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Total memory used = 1000\nline 3\n");
  EXPECT_EQ(ReadFileBytes(debugPath_), "Total memory used = 1000\n");
  EXPECT_EQ(ReadFileBytes(outPath_), "line 1\nline 2\nline 3\n");
}

// "-debug" shows the runner's log on standard output without a file; in
// the layer format too.
TEST_F(ConsoleTest, TheRunnersLogIsShownWhenAskedFor) {
  for (bool layer : {false, true}) {
    g_LayerFormat = layer;
    // The first pass leaves this flag set, so it has to be cleared before the hidden case is tried
    // again in the layer format.
    g_ConsoleSettings.showRunnerLog = false;
    testing::internal::CaptureStdout();
    g_RunnerLog->Output("GAMEPAD: %d axis values\n", 40);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "layer format " << layer;
    g_ConsoleSettings.showRunnerLog = true;
    testing::internal::CaptureStdout();
    g_RunnerLog->Output("GAMEPAD: %d axis values\n", 40);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GAMEPAD: 40 axis values\n") << "layer format " << layer;
  }
  EXPECT_FALSE(FileExists(debugPath_));
}

TEST_F(ConsoleTest, FileIsAppendedToNotReplaced) {
  {
    FILE* f = std::fopen(outPath_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("earlier run\n", f);
    // Closing flushes the earlier text to disk before the console opens the same file, so the
    // order of the two lines is certain.
    std::fclose(f);
  }
  GiveOutput();
  testing::internal::CaptureStdout();
  g_DebugConsole->Output("this run\n");
  // The text is not needed, but this call also ends the capture and gives standard output back.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFileBytes(outPath_), "earlier run\nthis run\n");
}

TEST_F(ConsoleTest, HeadlessWritesFilesButNothingToStandardOutput) {
  GiveOutput();
  GiveDebugOutput();
  g_ConsoleSettings.headless = true;
  for (bool layer : {false, true}) {
    g_LayerFormat = layer;
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("game\r\n");
    g_RunnerLog->Output("runner\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "layer format " << layer;
  }
  // The file gets the line once per format, and its CR LF stays whole even in the layer format.
  EXPECT_EQ(ReadFileBytes(outPath_), "game\r\ngame\r\n");
  EXPECT_EQ(ReadFileBytes(debugPath_), "runner\nrunner\n");
}

TEST_F(ConsoleTest, PercentSignsInArgumentsAreWrittenUnchanged) {
  GiveOutput();
  for (bool layer : {false, true}) {
    g_LayerFormat = layer;
    testing::internal::CaptureStdout();
    // The argument itself looks like a format. If the finished text were used as a format a second
    // time, its %d and %s would read arguments that were not passed.
    g_DebugConsole->Output("%s", "100%d done %s\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%d done %s\n") << "layer format " << layer;
  }
  EXPECT_EQ(ReadFileBytes(outPath_), "100%d done %s\n100%d done %s\n");
}

TEST_F(ConsoleTest, LongTextIsCutTo4095BytesExceptOnDirectStandardOutput) {
  GiveOutput();
  const std::string text(5000, 'x');

  testing::internal::CaptureStdout();
  g_DebugConsole->Output("%s", text.c_str());
  // In the plain format all 5000 bytes are shown, while the file gets a copy cut to 4095. A single
  // expected length for both places would therefore be wrong.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
  EXPECT_EQ(ReadFileBytes(outPath_), text.substr(0, 4095));

  g_LayerFormat = true;
  testing::internal::CaptureStdout();
  g_DebugConsole->Output("%s", text.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text.substr(0, 4095));
  // The second write is appended to the first: 4095 + 4095 = 8190 bytes.
  EXPECT_EQ(ReadFileBytes(outPath_).size(), 2u * 4095);
}

TEST_F(ConsoleTest, LayerFormatJoinsLineEndPairsOnStandardOutputOnly) {
  GiveOutput();
  g_LayerFormat = true;
  struct Case {
    const char* text;
    const char* shown;
  };
  // A CR and LF side by side, in either order, become one LF. A CR with no LF next to it stays, in
  // the middle of the text or at its end. In "\n\r\n" one pair is joined and one LF is left over,
  // which gives two line ends.
  const std::vector<Case> cases = {
      {"a\r\nb", "a\nb"},     {"a\n\rb", "a\nb"},       {"a\rb\n", "a\rb\n"},
      {"\r\n\r\n", "\n\n"},   {"\n\r\n", "\n\n"},       {"end\r", "end\r"},
  };
  std::string expectedFile;
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("%s", c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown) << "text " << testing::PrintToString(c.text);
    // The file is expected to hold the unjoined text of all the cases so far, as they are appended
    // to one file.
    expectedFile += c.text;
  }
  EXPECT_EQ(ReadFileBytes(outPath_), expectedFile);

  // Without the layer format the pairs stay as they are.
  g_LayerFormat = false;
  testing::internal::CaptureStdout();
  g_DebugConsole->Output("a\r\nb");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\r\nb");
}

// Outside text cannot act on the terminal: control bytes and bytes that
// are no UTF-8 are escaped on standard output, on the error stream and in
// the log files, in both formats; readable text is written as it is.
TEST_F(ConsoleTest, ControlBytesOfOutsideTextAreEscapedEverywhere) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // The bytes c2 9b are well-formed UTF-8 but encode a C1 control, so both are escaped; c2 a0,
  // just past that range, is kept. In malformed sequences each byte is escaped by itself, so the
  // cut e2 82 becomes two escapes. The literal is split before "31m" because a hex escape would
  // otherwise take in the digits 3 and 1.
  const std::vector<Case> cases = {
      {"\x1b[2J\x1b]0;title\x07 name\n", "\\x1b[2J\\x1b]0;title\\x07 name\n"},
      {"tab\tand line ends\r\n", "tab\tand line ends\r\n"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n"},
      {"c1 \xc2\x9b" "31m and \xc2\xa0\n", "c1 \\xc2\\x9b" "31m and \xc2\xa0\n"},
      {"lone \x9b, \xff, del \x7f, bell \x07\n", "lone \\x9b, \\xff, del \\x7f, bell \\x07\n"},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80 cut \xe2\x82", "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80 cut \\xe2\\x82"},
  };
  GiveOutput();
  GiveDebugOutput();
  for (bool layer : {false, true}) {
    g_LayerFormat = layer;
    std::string expectedFile;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.text) + (layer ? " in the layer format" : ""));
      testing::internal::CaptureStdout();
      g_DebugConsole->Output("%s", c.text);
      std::string shown = c.shown;
      // No case holds more than one CR LF, so replacing the first is enough. A new case with two
      // would need a loop here.
      if (layer && shown.find("\r\n") != std::string::npos) shown.replace(shown.find("\r\n"), 2, "\n");
      EXPECT_EQ(testing::internal::GetCapturedStdout(), shown);
      expectedFile += c.shown;
      testing::internal::CaptureStderr();
      Console_WriteErrorStream("%s", c.text);
      // The error stream is compared with the unjoined text in both passes, since the layer format
      // does not join line ends there.
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown);
    }
    EXPECT_EQ(ReadFileBytes(outPath_), expectedFile);
    // Each pass builds expectedFile from nothing, so the file of the pass before must go, or its
    // text would still stand in front.
    std::remove(outPath_.c_str());
  }
  testing::internal::CaptureStdout();
  g_RunnerLog->Output("level \"%s\"\n", "\x1b]2;x\x07");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFileBytes(debugPath_), "level \"\\x1b]2;x\\x07\"\n");
}

TEST_F(ConsoleTest, UnopenableLogFileIsSkippedAndTheLineStillShown) {
  // The folders in this path do not exist, so opening the file for writing fails.
  const std::string missing = dir_.File("no/such/folder/out.txt");
  g_ConsoleSettings.outputGiven = true;
  g_ConsoleSettings.outputFile = missing.c_str();
  testing::internal::CaptureStdout();
  g_DebugConsole->Output("still here\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still here\n");
  EXPECT_FALSE(FileExists(missing));
}

TEST_F(ConsoleTest, StartupConsoleAndNullFormatShowNothing) {
  GiveOutput();
  GiveDebugOutput();
  const char* noFormat = nullptr;
  testing::internal::CaptureStdout();
  g_StartupConsole->Output("step %d\n", 1);
  g_DebugConsole->Output(noFormat);
  g_RunnerLog->Output(noFormat);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Neither the startup console's line nor the null formats may even create a log file, although
  // both outputs are switched on.
  EXPECT_FALSE(FileExists(outPath_));
  EXPECT_FALSE(FileExists(debugPath_));
  EXPECT_TRUE(g_StartupConsole->Query());
  EXPECT_TRUE(g_RunnerLog->Query());
}

// The trace writer, over a trace file set up the way an opener would.
class TraceFileTest : public testing::Test {
 protected:
  // A capacity of 0 gives a null buffer, the unbuffered case. The trace struct borrows the buffer
  // and the path from the fixture, and no file is created here.
  void Open(int32_t capacity) {
    buffer_.assign(capacity > 0 ? static_cast<size_t>(capacity) : 0, 0);
    trace_.buffer = buffer_.empty() ? nullptr : buffer_.data();
    trace_.used = 0;
    trace_.capacity = capacity;
    trace_.fileName = path_.c_str();
    g_TraceFile = &trace_;
  }
  void TearDown() override { g_TraceFile = nullptr; }

  // Builds the expected record: the tag, the text length as four bytes with the lowest first, then
  // the text without a terminator. "ev" gives EVNT, 02 00 00 00, ev, which is 10 bytes.
  static std::string Record(const std::string& text) {
    const auto n = static_cast<uint32_t>(text.size());
    std::string r = "EVNT";
    for (int shift = 0; shift < 32; shift += 8) r += static_cast<char>((n >> shift) & 0xFF);
    return r + text;
  }

  TempDir dir_;
  // Members are initialised in the order of declaration, so dir_ has to stay above this line.
  std::string path_ = dir_.File("trace.bin");
  std::vector<uint8_t> buffer_;
  TraceFile trace_;
};

TEST_F(TraceFileTest, EventRecordsAreBufferedUntilFlushed) {
  Open(64);
  Trace_WriteEvent("SwitchRoom to %s", "rm_title");
  EXPECT_FALSE(FileExists(path_));
  // Tag and length take 8 bytes and "SwitchRoom to rm_title" 22. The second record adds 8 + 2,
  // which makes 40 of 64, so nothing leaves the buffer before the flush.
  EXPECT_EQ(trace_.used, 8 + 22);
  Trace_WriteEvent("%s", "ev");
  TraceFile_Flush();
  EXPECT_EQ(trace_.used, 0);
  EXPECT_EQ(ReadFileBytes(path_), Record("SwitchRoom to rm_title") + Record("ev"));
}

TEST_F(TraceFileTest, FullBufferIsFlushedFirstAndOversizedWritesGoStraightThrough) {
  Open(16);
  TraceFile_Write("abcdefghij", 10);
  TraceFile_Write("klmnop", 6);  // 10 + 6 reaches the capacity: "abcdefghij" goes out first
  EXPECT_EQ(ReadFileBytes(path_), "abcdefghij");
  EXPECT_EQ(trace_.used, 6);
  const std::string big(40, 'Z');
  // 40 bytes can never fit into 16. The waiting "klmnop" must be written out first, or the file
  // would lose the order of the calls.
  TraceFile_Write(big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(ReadFileBytes(path_), "abcdefghijklmnop" + big);
  EXPECT_EQ(trace_.used, 0);
}

TEST_F(TraceFileTest, WithoutCapacityEveryWriteGoesToTheFile) {
  Open(0);
  Trace_WriteEvent("%s", std::string(600, 'q').c_str());
  // The event text is cut to 511 bytes, and the length field counts the cut text: 511 is stored as
  // FF 01 00 00.
  EXPECT_EQ(ReadFileBytes(path_), Record(std::string(511, 'q')));
}

TEST_F(TraceFileTest, NothingHappensWithoutATraceFile) {
  g_TraceFile = nullptr;
  Trace_WriteEvent("event %d", 1);
  TraceFile_Write("x", 1);
  TraceFile_Flush();
  EXPECT_FALSE(FileExists(path_));
}

}  // namespace
