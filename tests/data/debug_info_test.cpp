// The debug-information file: parts recorded by tag, looked up per code
// index, with every offset checked against the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_data_fixtures.h"
#include "gamedata/debug_info.h"

namespace {

// Adds nothing to LoaderTest; it only groups these tests under a suite name of their own.
class DebugInfoTest : public LoaderTest {};

// Code 0 gets a line table of two pairs and a source text; code 1 gets neither, so a lookup can be
// in range and still find nothing.
gamedata::DebugInfo TwoCodes() {
  gamedata::DebugInfo info;
  info.line_tables = {std::vector<gamedata::LinePosition>{{0, 0}, {8, 6}}, std::nullopt};
  info.sources = {"x = 1;\ny = 2;", std::nullopt};
  info.debugger_count = 2;
  info.debugger_list = {1, 2, 3, 4, 5, 6, 7, 8};
  return info;
}

// Copies the bytes because p may not be aligned for a uint32_t, which a cast and dereference would
// require.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Appends a chunk and fixes the outer size word.
void AppendChunk(std::vector<uint8_t>& file, const char* tag, const std::vector<uint8_t>& body) {
  // Takes exactly four characters, so the NUL that ends the literal stays out of the file.
  file.insert(file.end(), tag, tag + 4);
  const uint32_t size = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(size >> (8 * i)));
  file.insert(file.end(), body.begin(), body.end());
  // The outer size leaves out its own tag and size word, hence the 8. With a stale value the load
  // would record the base and no parts.
  PutWord(file, 4, static_cast<uint32_t>(file.size() - 8));
}

TEST_F(DebugInfoTest, PartsAreRecordedAndLookedUpPerCode) {
  ExactBytes file(gamedata::BuildDebugInfo(TwoCodes()));
  StartupCapture startup;
  // The load keeps pointers into this buffer instead of a copy, so file has to outlive every
  // lookup.
  EXPECT_TRUE(DebugInfo_Load(file.data.get(), file.size));
  EXPECT_TRUE(startup.Has("Process Chunk: DBGI   "));
  EXPECT_TRUE(startup.Has("Process Chunk: INST   "));
  EXPECT_EQ(g_DebugInfo.base, file.data.get());
  EXPECT_EQ(g_DebugInfo.lineTableCount, 2u);
  EXPECT_EQ(g_DebugInfo.sourceCount, 2u);
  EXPECT_EQ(g_DebugInfo.debuggerCount, 2u);
  EXPECT_EQ(g_DebugInfo.debuggerListSize, 8u);
  EXPECT_EQ(g_DebugInfo.debuggerList[7], 8);

  const SDebugCodeInfo first = DebugInfo_ForCode(0);
  EXPECT_STREQ(first.source, "x = 1;\ny = 2;");
  // Two pairs of two words each make 4.
  ASSERT_EQ(first.wordCount, 4u);
  // lineWords advances in bytes: 8 skips the pair {0, 0}, so 8 and 12 reach the words of {8, 6}.
  EXPECT_EQ(Word(first.lineWords + 8), 8u);
  EXPECT_EQ(Word(first.lineWords + 12), 6u);
  const SDebugCodeInfo second = DebugInfo_ForCode(1);
  EXPECT_EQ(second.source, nullptr);
  EXPECT_EQ(second.lineWords, nullptr);
  // 2 is the first index past the two codes.
  for (int32_t index : {2, -1}) EXPECT_EQ(DebugInfo_ForCode(index).source, nullptr) << index;
}

TEST_F(DebugInfoTest, SizeMismatchRecordsOnlyTheBase) {
  std::vector<uint8_t> bytes = gamedata::BuildDebugInfo(TwoCodes());
  // One byte too many is enough to reject the parts, yet the load still returns true, so its
  // result does not tell whether parts were found.
  PutWord(bytes, 4, WordAt(bytes, 4) + 1);
  ExactBytes file(bytes);
  EXPECT_TRUE(DebugInfo_Load(file.data.get(), file.size));
  EXPECT_EQ(g_DebugInfo.base, file.data.get());
  EXPECT_EQ(g_DebugInfo.lineTables, nullptr);
  EXPECT_EQ(g_DebugInfo.sources, nullptr);
  EXPECT_EQ(DebugInfo_ForCode(0).source, nullptr);
}

TEST_F(DebugInfoTest, EmptyChunksAreSkippedAndALaterChunkWins) {
  std::vector<uint8_t> bytes = gamedata::BuildDebugInfo(TwoCodes());
  AppendChunk(bytes, "DBGI", {});            // skipped: the first line tables stay
  AppendChunk(bytes, "SCPT", {0, 0, 0, 0});  // an empty source list wins
  AppendChunk(bytes, "XTRA", {1, 2});        // ignored
  ExactBytes file(bytes);
  DebugInfo_Load(file.data.get(), file.size);
  EXPECT_EQ(DebugInfo_ForCode(0).wordCount, 4u);
  EXPECT_EQ(g_DebugInfo.sourceCount, 0u);
  EXPECT_EQ(DebugInfo_ForCode(0).source, nullptr);
}

TEST_F(DebugInfoTest, BrokenOffsetsGiveNothingAndNeverLeaveTheFile) {
  const std::vector<uint8_t> good = gamedata::BuildDebugInfo(TwoCodes());
  const uint32_t dbgi = BodyOf(good, "DBGI");
  const uint32_t scpt = BodyOf(good, "SCPT");
  struct Case {
    const char* name;
    uint32_t at, value;
    bool lines, source;  // still found
    const char* log;
  };
  const uint32_t size = static_cast<uint32_t>(good.size());
  // File offset of code 0's source record, whose first word is in turn the file offset of the
  // text.
  const uint32_t record = WordAt(good, scpt + 4);
  // Each row overwrites one word. An offset of size - 2 starts inside the file but leaves two
  // bytes for a four-byte word. A length of 1 << 30 words is 2^32 bytes, which wraps to 0 in
  // 32-bit arithmetic.
  const Case cases[] = {
      {"line-table list past its chunk", dbgi, 1000, false, true, "Broken debug information in chunk DBGI: its 1000 offsets run past its end"},
      {"line table outside the file", dbgi + 4, size - 2, false, true, ""},
      {"line table longer than the file", WordAt(good, dbgi + 4), 1u << 30, false, true, ""},
      {"source record outside the file", scpt + 4, size, true, false, ""},
      {"source text outside the file", record, size + 8, true, false, ""},
      {"source text without its NUL", record, size - 3, true, false, ""},
      {"chunk past the end of the file", dbgi - 4, size, false, false, "Broken debug information in chunk DBGI: its body of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    PutWord(bytes, c.at, c.value);
    bytes[size - 1] = 'z';  // the file does not end in a NUL
    ExactBytes file(bytes);
    CaptureConsole log;
    DebugInfo_Load(file.data.get(), file.size);
    const SDebugCodeInfo info = DebugInfo_ForCode(0);
    // Damage to one part must leave the other readable, so both are checked in every row.
    EXPECT_EQ(info.lineWords != nullptr, c.lines);
    EXPECT_EQ(info.source != nullptr, c.source);
    EXPECT_TRUE(log.Has(c.log)) << log.text;
    // Runs before file is freed at the end of the pass, while the recorded pointers are still
    // valid.
    DebugInfo_Clear();
  }
}

}  // namespace
