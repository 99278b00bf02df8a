// The profiler on a clock the tests move by hand: the call tree, the
// status report's layout, the dump text and when the dump is written.
#include "net/profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/instance_link.h"
#include "data/game_data.h"
#include "data/save_area.h"
#include "support/temp_dir.h"

namespace {

// Time in microseconds. It moves only when a test adds to it, so the measured times can be
// compared exactly.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

// Reads a report as little-endian 32-bit words. It keeps a reference, so the vector must outlive
// it, and at() throws on a report that is too short instead of reading past its end.
struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes.at(at + i)) << (8 * i);
    at += 4;
    return v;
  }
  float F32() {
    const uint32_t bits = U32();
    float f;
    // Copies the bits, because reading the integer through a float pointer would break the
    // aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    profiler::SetClock(&FakeClock);
    savedName_ = g_GameData.fileName;
    // The global now points into this fixture, so TearDown must put the old pointer back before
    // the fixture is destroyed.
    g_GameData.fileName = name_;
  }
  void TearDown() override {
    profiler::Shutdown();
    profiler::SetClock(nullptr);
    g_GameData.fileName = savedName_;
    SaveArea_SetDirectory(nullptr);
  }
  // A block of `us` microseconds.
  static void Block(uint32_t kind, uint32_t id, uint64_t us) {
    profiler::Begin(kind, id);
    g_now += us;
    profiler::End();
  }
  // One frame of `us` microseconds with nothing timed in it.
  static void EmptyFrame(uint64_t us) {
    profiler::FrameStart();
    g_now += us;
    profiler::FrameEnd();
  }

  char name_[16] = "game.win";
  char* savedName_ = nullptr;
};

TEST_F(ProfilerTest, OneBlockUnderTwoParentsIsTwoNodesAndOneDumpLine) {
  profiler::Init(nullptr, 0, true);
  profiler::SetEnabled(true);
  profiler::FrameStart();
  profiler::Begin(6, 4);
  Block(0, 0x0FFFFFFF, 100);
  profiler::End();
  profiler::Begin(6, 8);
  Block(0, 0x0FFFFFFF, 200);
  profiler::End();
  profiler::FrameEnd();

  const auto& nodes = profiler::Nodes();
  // Nodes are numbered in the order they are first entered, so each parent is followed by its
  // child: 1 and 2, then 3 and 4.
  ASSERT_EQ(nodes.size(), 5u);  // root, step, built-in, alarm, built-in
  EXPECT_EQ(nodes[0].firstChild, 1);
  EXPECT_EQ(nodes[1].nextSibling, 3) << "the second parent is the first's sibling";
  EXPECT_EQ(nodes[1].firstChild, 2);
  EXPECT_EQ(nodes[3].firstChild, 4);
  EXPECT_EQ(nodes[2].key, nodes[4].key);
  EXPECT_EQ(nodes[2].totalTime, 100u);
  EXPECT_EQ(nodes[4].totalTime, 200u);
  EXPECT_EQ(nodes[1].totalTime, 100u) << "a parent's time includes its child's";

  const std::string text = profiler::DumpText();
  size_t lines = 0;
  for (size_t at = text.find("<?>"); at != std::string::npos; at = text.find("<?>", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << "the unnamed built-in here and is merged into one line:\n" << text;
  // The two nodes add up to 100 + 200 = 300 microseconds over one frame and two calls: 0.300 ms
  // per frame, 0.150 per call, 2 calls per frame.
  EXPECT_NE(text.find("<?>                                                "
                      "0.300        0.150        2.000"),
            std::string::npos)
      << text;
}

TEST_F(ProfilerTest, ReportsOnlyZeroBeforeAnyFrameAndMidFrame) {
  profiler::Init(nullptr, 0, true);
  profiler::SetEnabled(true);
  std::vector<uint8_t> before;
  profiler::SendReport(&before);
  // Four zero bytes are a single word, a frame count of 0, with nothing after it.
  EXPECT_EQ(before, std::vector<uint8_t>(4, 0));

  EmptyFrame(10);
  profiler::FrameStart();
  std::vector<uint8_t> mid;
  profiler::SendReport(&mid);
  EXPECT_EQ(mid, std::vector<uint8_t>(4, 0)) << "a frame in progress reports nothing";
  profiler::FrameEnd();
  // The finished frame and the one that was open during the request both count; a new period would
  // have left 1.
  EXPECT_EQ(profiler::FrameCount(), 2) << "the mid-frame request did not start a new period";
}

TEST_F(ProfilerTest, RootOnlyReportHasNoNodeRecordsAndStartsANewPeriod) {
  profiler::Init(nullptr, 0, true);  // layer format: no sample stream
  profiler::SetEnabled(true);
  EmptyFrame(2000);
  EmptyFrame(3000);
  std::vector<uint8_t> report;
  profiler::SendReport(&report);
  Reader r{report};
  EXPECT_EQ(r.U32(), 2u);
  // The two frames together: 2000 + 3000 microseconds.
  EXPECT_FLOAT_EQ(r.F32(), 5.0f);  // frame ms
  EXPECT_FLOAT_EQ(r.F32(), 0.0f);  // step ms
  // The frames start at 1000 and 3000, so 2 ms. The second frame's own length has no part in it.
  EXPECT_FLOAT_EQ(r.F32(), 2.0f);  // wall ms between the two frame starts
  EXPECT_EQ(r.U32(), 1u) << "root only";
  EXPECT_EQ(r.U32(), 0u) << "no sample stream";
  // Six words in all; nothing follows the zero that stands for the missing stream.
  EXPECT_EQ(r.at, report.size());

  std::vector<uint8_t> again;
  profiler::SendReport(&again);
  EXPECT_EQ(again, std::vector<uint8_t>(4, 0)) << "the report started a new period";
}

TEST_F(ProfilerTest, ReportCarriesNodesAndTheSampleStream) {
  profiler::Init(nullptr, 0,
                 false);  // older data without a dump: the stream is on
  profiler::SetEnabled(true);
  profiler::FrameStart();
  profiler::BeginStep();
  Block(1, 3, 40);
  g_now += 10;
  profiler::EndStep();
  profiler::FrameEnd();

  std::vector<uint8_t> report;
  profiler::SendReport(&report);
  Reader r{report};
  EXPECT_EQ(r.U32(), 1u);
  r.F32();
  // 40 microseconds in the block and 10 outside it, all between BeginStep and EndStep.
  EXPECT_FLOAT_EQ(r.F32(), 0.05f);
  r.F32();
  ASSERT_EQ(r.U32(), 3u);
  // root, DoAStep (key code 600021), code 3 (100003): key, calls, time, child,
  // sibling
  const uint32_t expected[3][5] = {
      {0, 0, 0, 1, 0xFFFFFFFF}, {600021, 1, 50, 2, 0xFFFFFFFF}, {100003, 1, 40, 0xFFFFFFFF, 0xFFFFFFFF}};
  // A key is the kind times 100000 plus the id: Block(1, 3) gives 100003. All ones means no child
  // or no sibling. The step's 50 includes its child's 40, while the root has neither calls nor
  // time.
  for (const auto& row : expected)
    for (uint32_t v : row) EXPECT_EQ(r.U32(), v);
  ASSERT_EQ(r.U32(), 1u) << "stream follows";
  EXPECT_EQ(r.U32(), 50u);  // frame time
  EXPECT_EQ(r.U32(), 50u);  // step time
  EXPECT_EQ(r.U32(), 3u);   // node count
  // The stream leaves out the call count and packs both links into one word, sibling in the high
  // half and child in the low: 0xFFFF0001 is no sibling, child 1.
  const uint32_t stream[3][3] = {{0, 0, 0xFFFF0001}, {600021, 50, 0xFFFF0002}, {100003, 40, 0xFFFFFFFF}};
  for (const auto& row : stream)
    for (uint32_t v : row) EXPECT_EQ(r.U32(), v);
  EXPECT_EQ(r.at, report.size()) << "the stream runs to the end";
}

TEST_F(ProfilerTest, PausedOrDisabledFramesAreNotMeasured) {
  profiler::Init(nullptr, 0, true);
  EmptyFrame(10);
  EXPECT_FALSE(profiler::Active());
  profiler::SetEnabled(true);
  profiler::FrameStart();
  EXPECT_TRUE(profiler::Active());
  profiler::SetPaused(true);
  EXPECT_FALSE(profiler::Active());
  profiler::FrameEnd();
  EmptyFrame(10);
  // Three frames have passed and none counts: one before enabling, one paused halfway and one
  // paused throughout.
  EXPECT_EQ(profiler::FrameCount(), 0);
  // What the other subsystems test before a sample follows it, and the
  // run's end clears it mid-frame.
  profiler::SetPaused(false);
  profiler::FrameStart();
  EXPECT_TRUE(g_ProfilerActive);
  // Disabling takes effect in the middle of the frame; the flag does not wait for FrameEnd.
  profiler::SetEnabled(false);
  EXPECT_FALSE(g_ProfilerActive);
  profiler::SetEnabled(true);
  profiler::FrameStart();
  profiler::Shutdown();
  EXPECT_FALSE(g_ProfilerActive);
}

TEST_F(ProfilerTest, DumpTextMatchesTheGolden) {
  profiler::Init(nullptr, 0, true);
  profiler::SetEnabled(true);
  // This frame lasts 3000 + 1000 + 500 + 500 = 5000 microseconds. The next lasts 3000 + 500 +
  // 1500, also 5000, hence 10 ms in total and 5.00 on average.
  profiler::FrameStart();
  Block(6, 4, 3000);
  Block(6, 12, 1000);
  Block(2, 5, 500);  // a kind with no names
  g_now += 500;
  profiler::FrameEnd();
  profiler::FrameStart();
  profiler::BeginStep();
  // The same block as in the first frame, now inside the step. The dump merges both into one line:
  // 6 ms over two frames and two calls.
  Block(6, 4, 3000);
  g_now += 500;
  profiler::EndStep();
  g_now += 1500;
  profiler::FrameEnd();

  // The step took 3.5 ms in one of two frames, so it averages 1.75 and has 0.500 calls per frame.
  // Lines are ordered by time per frame, largest first.
  EXPECT_EQ(profiler::DumpText(),
            "game.win (Linux)\n\n"
            "Frame Count:                   2\n"
            "Frame total ms:                10\n"
            "Average frame time(ms):        5.00\n"
            "Average step time(ms):         1.75\n"
            "\n"
            "CALL                                               MS/FRAME     "
            "MS/CALL      CALLS/FRAME\n"
            "[HandleStep]                                       3.000        "
            "3.000        1.000\n"
            "[DoAStep]                                          1.750        "
            "3.500        0.500\n"
            "[DrawRoom]                                         0.500        "
            "1.000        0.500\n"
            "<?>                                                0.250        "
            "0.500        0.500\n");
}

TEST_F(ProfilerTest, IntervalZeroDumpsOnlyAtTheEndOfTheRun) {
  TempDir dir;
  const std::string path = dir.File("profile.txt");
  profiler::Init(path.c_str(), 0, true);
  // 50 seconds pass on the fake clock, so an interval that counted at all would have written the
  // file by now.
  for (int i = 0; i < 5; ++i) EmptyFrame(10'000'000);
  EXPECT_FALSE(FileExists(path));
  profiler::EndRun();
  EXPECT_NE(ReadFileBytes(path).find("Frame Count:                   5"), std::string::npos);
}

TEST_F(ProfilerTest, IntervalDumpsWhenItHasPassed) {
  TempDir dir;
  const std::string path = dir.File("profile.txt");
  profiler::Init(path.c_str(), 2, true);
  EmptyFrame(1'000'000);  // the first timed frame starts the interval
  EmptyFrame(1'000'000);
  EXPECT_FALSE(FileExists(path));
  // Even counted from the end of the first frame, 1 + 1.5 = 2.5 seconds have now passed, more than
  // the 2 asked for, so the dump appears without EndRun.
  EmptyFrame(1'500'000);
  EXPECT_NE(ReadFileBytes(path).find("Frame Count:                   3"), std::string::npos);
}

TEST_F(ProfilerTest, BareDumpNameLandsInTheSaveArea) {
  TempDir dir;
  // Set before Init, since DumpPath must give the full path before any frame has run.
  SaveArea_SetDirectory(dir.path().c_str());
  profiler::Init("prof.txt", 0, true);
  EXPECT_EQ(profiler::DumpPath(), dir.File("prof.txt"));
  EmptyFrame(100);
  profiler::EndRun();
  EXPECT_TRUE(FileExists(dir.File("prof.txt")));
}

TEST_F(ProfilerTest, NamesOfStagesAndSystems) {
  EXPECT_STREQ(profiler::StageName(0), "HandleCollision");
  EXPECT_STREQ(profiler::StageName(26), "End_Frame");
  // Past its last name StageName returns null, while OsName returns "?", so only a stage name
  // needs a null check.
  EXPECT_EQ(profiler::StageName(27), nullptr);
  EXPECT_STREQ(profiler::OsName(6), "Linux");
  EXPECT_STREQ(profiler::OsName(18), "Windows UWP");
  EXPECT_STREQ(profiler::OsName(19), "?");
}

}  // namespace
