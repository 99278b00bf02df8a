// The high-score table: ordering of added scores, the file's bytes both
// ways, and broken files.
#include "storage/highscore.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/runner.h"
#include "storage/load_save.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the ten-place score table through adding, setting, encoding, decoding, saving and
// loading, and compares the results with bytes built by hand. The table and its changed flag are
// global, so SetUp resets them before each test. A file is a four-byte magic and its total size,
// then ten records of name length, name, filler up to a multiple of four, and score.
Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The low byte goes first on any host: 2 becomes 02 00 00 00.
void U32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A file of ten records "Pn" (place n) with the score 100 - n.
Bytes TenRecords() {
  // The size word stays zero until the records are in and the length is known.
  Bytes out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (int p = 1; p <= 10; ++p) {
    U32(out, 2);
    // Each record takes 12 bytes: length 4, name 2, filler 2, score 4. Place 10 is named "P0" so
    // that its name keeps two bytes as well.
    out.insert(out.end(), {'P', static_cast<uint8_t>('0' + p % 10), 0xF0, 0xF0});
    U32(out, static_cast<uint32_t>(100 - p));
  }
  // The size counts the header too: 8 + 10 * 12 = 128.
  const auto size = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

class Highscores : public ::testing::Test {
 protected:
  // After this pair each place reads "<nobody>" with score 0 and the changed flag is off.
  void SetUp() override { Highscore_Clear(); Highscore_Decode(nullptr, 0); }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int p = 1; p <= 10; ++p) out.push_back(Highscore_GetName(p));
    return out;
  }
  std::vector<int32_t> Scores() {
    std::vector<int32_t> out;
    for (int p = 1; p <= 10; ++p) out.push_back(Highscore_GetValue(p));
    return out;
  }
};

TEST_F(Highscores, AddedScoresKeepTheBestTenTiesGoingAfter) {
  Highscore_Add("ten", 10);
  Highscore_Add("thirty", 30);
  Highscore_Add("twenty", 20);
  EXPECT_EQ(Scores(), (std::vector<int32_t>{30, 20, 10, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Names()[3], "<nobody>");
  EXPECT_TRUE(Highscore_Changed());
  // A new score has to be above an old one to pass it, so the second 10 lands behind the first.
  Highscore_Add("tie", 10);
  EXPECT_EQ(Names()[2], "ten");
  EXPECT_EQ(Names()[3], "tie");
  // 0 is not above the nobody entries' 0.
  Highscore_Clear();
  Highscore_Decode(nullptr, 0);
  Highscore_Add("zero", 0);
  EXPECT_FALSE(Highscore_Changed());
  EXPECT_EQ(Names()[0], "<nobody>");
  // A better eleventh score pushes the tenth out.
  for (int i = 1; i <= 10; ++i) Highscore_Add(std::to_string(i).c_str(), i * 10);
  Highscore_Add("best", 1000);
  EXPECT_EQ(Names().front(), "best");
  EXPECT_EQ(Names().back(), "2");  // "1" (score 10) dropped out
  // Places outside 1..10.
  for (int place : {0, 11, -1}) {
    EXPECT_EQ(Highscore_GetValue(place), 0);
    EXPECT_STREQ(Highscore_GetName(place), "");
  }
}

TEST_F(Highscores, TheFileHoldsPaddedRecordsAndItsOwnSize) {
  // An empty name is stored as a zero length, so an unused place takes 8 bytes. The eight letters
  // of "<nobody>" would make it 16 and upset the offsets below.
  for (int p = 1; p <= 10; ++p) Highscore_Set(p, nullptr, 0);
  Highscore_Set(1, "Ann", 42);
  Highscore_Set(2, "Bobby", -1);  // 5 bytes: 3 filler bytes
  Highscore_Set(3, "Carl", 7);    // 4 bytes: none
  const Bytes file = Highscore_Encode();
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), Hex("48495343"));
  EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24, static_cast<int>(file.size()));
  // The length word holds 3, without the filler; then come "Ann", one F0 and 42 (2A).
  const Bytes records = Hex("03000000416E6EF02A000000");
  EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 20), records);
  // 4 + 5 + 3 + 4 = 16 bytes, with the score -1 in two's complement.
  EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 36), Hex("05000000426F626279F0F0F0FFFFFFFF"));
  EXPECT_EQ(Bytes(file.begin() + 36, file.begin() + 48), Hex("040000004361726C07000000"));
  // Seven empty places: a zero length and the score each.
  EXPECT_EQ(file.size(), 48u + 7 * 8);

  // Back again: the same table.
  Highscore_Clear();
  Highscore_Decode(file.data(), file.size());
  EXPECT_EQ(Names()[0], "Ann");
  EXPECT_EQ(Names()[1], "Bobby");
  // A stored empty name comes back empty and does not turn into "<nobody>".
  EXPECT_EQ(Names()[3], "");
  EXPECT_EQ(Scores()[0], 42);
  EXPECT_EQ(Scores()[1], -1);
  EXPECT_EQ(Highscore_Encode(), file);
}

// Each broken file leaves the table as it was, or as far as it was read.
TEST_F(Highscores, BrokenFilesLoadAsFarAsTheyAreWhole) {
  const Bytes good = TenRecords();
  struct Case {
    const char* what;
    Bytes file;
    int placesRead;  // places taken from the file; -1: the nobody table untouched
    int placeWithoutName;  // the place left without a name, 0 for none
  };
  Bytes foreign = good;
  foreign[0] = 'X';
  Bytes sizeTooLarge = good;
  // 129 for a file of 128 bytes. The whole file is then refused, not read up to its end.
  sizeTooLarge[4] = static_cast<uint8_t>(good.size() + 1);
  Bytes longName = good;
  // Place 3's length becomes 257.
  const size_t third = 8 + 2 * 12;
  longName[third] = 0x01;
  longName[third + 1] = 0x01;
  Bytes hugeName = good;
  // The length becomes 0xFF000002. Taken as a signed number it would be negative and would pass a
  // check against 256 alone.
  hugeName[third + 3] = 0xFF;
  Bytes cutInScore(good.begin(), good.begin() + 8 + 4 * 12 + 10);
  // The size word is set to the cut length, 66, so the header is accepted and the reader meets the
  // cut itself. Place 5 then has its name but only two of its four score bytes.
  cutInScore[4] = static_cast<uint8_t>(cutInScore.size());
  // 58 bytes: two of the four length bytes of place 5. With no length read, that place keeps
  // "<nobody>".
  Bytes cutInLength(good.begin(), good.begin() + 8 + 4 * 12 + 2);
  cutInLength[4] = static_cast<uint8_t>(cutInLength.size());
  const std::vector<Case> cases = {
      {"empty", {}, -1, 0},
      {"header only", Hex("48495343"), -1, 0},
      {"foreign magic", foreign, -1, 0},
      {"size word above the file", sizeTooLarge, -1, 0},
      {"name above 256 bytes", longName, 2, 3},
      {"a length near 4 GB", hugeName, 2, 3},
      {"a record cut in its score", cutInScore, 4, 5},
      {"cut inside a length", cutInLength, 4, 0},
      {"whole", good, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Highscore_Clear();
    // Setting the flag first shows that decoding turns it off, even for a file it refuses.
    Highscore_MarkChanged();
    Highscore_Decode(c.file.data(), c.file.size());
    EXPECT_FALSE(Highscore_Changed());
    for (int p = 1; p <= 10; ++p) {
      if (p <= c.placesRead) {
        EXPECT_EQ(Highscore_GetName(p), "P" + std::to_string(p % 10));
        EXPECT_EQ(Highscore_GetValue(p), 100 - p);
      } else if (p == c.placeWithoutName) {
        EXPECT_STREQ(Highscore_GetName(p), "");
      } else {
        EXPECT_STREQ(Highscore_GetName(p), "<nobody>");
        EXPECT_EQ(Highscore_GetValue(p), 0);
      }
    }
  }
}

class HighscoreFile : public Highscores {
 protected:
  void SetUp() override {
    Highscores::SetUp();
    char resolved[PATH_MAX];
    s_save = std::string(realpath(dir.path().c_str(), resolved)) + "/save/";
    Runner_SetSavePrePend(s_save.c_str());
  }
  // Runs before the members are destroyed, so the prefix is reset while the folder still exists.
  void TearDown() override { Runner_ResetSavePrePend(); }
  std::string Read() {
    std::ifstream in(s_save + "hiscore.dat", std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened adds nothing, so a missing file reads as "".
    text << in.rdbuf();
    return text.str();
  }
  TempDir dir;
  // Static, so the text given to Runner_SetSavePrePend outlives the single test object.
  static inline std::string s_save;
};

TEST_F(HighscoreFile, OnlyAChangedTableIsWrittenAndLoadsBack) {
  Highscore_Save();
  EXPECT_EQ(Read(), "") << "a table only cleared is not written";
  Highscore_Add("Ann", 42);
  Highscore_Save();
  EXPECT_FALSE(Highscore_Changed());
  const Bytes encoded = Highscore_Encode();
  EXPECT_EQ(Read(), std::string(encoded.begin(), encoded.end()));
  // Emptied first, so that Ann and 42 can only come from the file.
  Highscore_Clear();
  Highscore_Load();
  EXPECT_STREQ(Highscore_GetName(1), "Ann");
  EXPECT_EQ(Highscore_GetValue(1), 42);
}

}  // namespace
