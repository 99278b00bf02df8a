// Options ("OPTN", both layouts), languages ("LANG") and "options.ini".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instance_link.h"
#include "core/vm/vm_exec.h"
#include "data/game_data_fixtures.h"

using gamedata::Format;
using gamedata::GeneralInfo;
using gamedata::Options;
using gamedata::Writer;

namespace {

// An image with a general information of the version, the options and
// (optionally) a label the options' image offset points at.
std::vector<uint8_t> OptionsImage(int version, Options options, uint32_t* imageOffset = nullptr) {
  Writer w(Format{version, false});
  GeneralInfo info;
  info.room_order = {0};
  // The room order is written from version 8 on here; older images go without one.
  if (version < 8) info.room_order.clear();
  w.AddGen8(info);
  gamedata::ChunkBuilder& target = w.BeginChunk("DAFL");
  // This word keeps the marked place away from the start of the chunk body, which is why the
  // offset computed below is the body plus 4.
  target.U32(0);
  // Mark notes the position of the next word. It has to be set before AddOptn writes the options
  // that refer to it.
  options.image = target.Mark();
  target.U32(0);
  w.AddOptn(options);
  // Written last, after the chunks whose texts it has to hold.
  w.AddStrg();
  std::vector<uint8_t> bytes = w.Build();
  // Taken from the finished bytes, since chunk positions are known after Build.
  if (imageOffset != nullptr) *imageOffset = BodyOf(bytes, "DAFL") + 4;
  return bytes;
}

class OptionsTest : public LoaderTest {};

TEST_F(OptionsTest, NewLayoutReadsBackEveryFieldAndConstant) {
  Options o;
  // Bit 40 needs the 64-bit literal, as shifting a 32-bit one that far is undefined. It is there
  // to show that a bit beyond the lower word disturbs none of the flags.
  const uint64_t bits = (1u << 0) | (1u << 2) | (1u << 7) | (1u << 15) | (1u << 21) | (1u << 23) | (1u << 24) |
                        (1u << 26) | (1ull << 40);  // bit 40 lies beyond the word the reader takes
  o.flags = bits;
  o.value_a = 77;
  o.window_colour = 0x123456;
  o.colour_depth = 2;
  o.resolution = 3;
  o.frequency = 5;
  o.value_b = 8;
  o.value_c = 9;
  o.value_d = 0;
  // The two "@@" names stand among ordinary ones on purpose: taking them out must close the gaps
  // and keep the order of the rest.
  o.constants = {{"@@SleepMargin", "1"}, {"VersionMajor", "2"}, {"@@DrawColour", "4294967295"},
                 {"VersionMinor", "7"}, {"Lives", "3"}};
  uint32_t imageOffset = 0;
  ExactBytes image(OptionsImage(16, o, &imageOffset));
  ASSERT_TRUE(LoadImage(image));

  const SOptions& g = g_Options;
  // The shift binds tighter than the &, so this compares bit n alone. Flag 19 is left out of the
  // comparison.
  for (int n = 0; n < kOptionFlagCount; ++n) {
    if (n == 19) continue;
    EXPECT_EQ(g.flags[n], (bits >> n & 1) != 0) << "flag " << n;
  }
  EXPECT_EQ(g_OptionFlags & OPTION_COLLISION_TREE, OPTION_COLLISION_TREE) << "the instance code reads the word";
  EXPECT_EQ(g_OptionFlags & OPTION_OLD_BBOX, 0u);
  EXPECT_EQ(g.valueA, 77);
  EXPECT_EQ(g.windowColour, 0x123456u);
  // The same colour with the top byte filled, so 0x123456 becomes 0xFF123456.
  EXPECT_EQ(g.windowBackground, 0xFF123456u);
  // The chunk holds codes, not sizes: depth code 2 gives 32, resolution code 3 gives 800 by 600,
  // and frequency code 5 gives 120.
  EXPECT_EQ(g.displayDepth, 32);
  EXPECT_EQ(g.displayWidth, 800);
  EXPECT_EQ(g.displayHeight, 600);
  EXPECT_EQ(g.displayFrequency, 120);
  EXPECT_EQ(g.valueB, 8);
  EXPECT_EQ(g.valueC, 9);
  EXPECT_FALSE(g.valueD);
  // The offset in the chunk becomes a pointer into the loaded image, so the image has to outlive
  // the options.
  EXPECT_EQ(g.image, image.data.get() + imageOffset);
  EXPECT_EQ(Timing_GetSleepMargin(), 1);
  EXPECT_TRUE(g.drawColourSet);
  // 4294967295 is the largest unsigned 32-bit value and must arrive whole, in the current colour
  // and the starting one alike.
  EXPECT_EQ(g.drawColour, 0xFFFFFFFFu);
  EXPECT_EQ(g.startDrawColour, 0xFFFFFFFFu);
  // Five constants less the two special ones. "Lives" was fifth in the chunk and moves up to
  // position 2.
  ASSERT_EQ(g.constantCount, 3);
  EXPECT_STREQ(g.constantNames[0], "VersionMajor");
  EXPECT_STREQ(g.constantValues[0], "2");
  EXPECT_STREQ(g.constantNames[2], "Lives");
  EXPECT_STREQ(g.constantValues[2], "3");
  EXPECT_TRUE(GameData_ContainsPointer(g.constantNames[2]));  // texts stay in the image
  // The two version constants are kept in the list and also read as numbers.
  EXPECT_EQ(g.versionMajor, 2);
  EXPECT_EQ(g.versionMinor, 7);
}

TEST_F(OptionsTest, OldLayoutReadsOneWordPerOptionAndFlag23ByVersion) {
  for (const int version : {4, 5}) {
    SCOPED_TRACE(version);
    // Both passes run inside one test, so the options of the first would otherwise carry over into
    // the second.
    ResetLoaderState();
    Options o;
    o.layout = Options::Layout::Old;
    o.flags = (1u << 1) | (1u << 9) | (1u << 17) | (1u << 22) | (1u << 23);
    o.value_a = 5;
    o.window_colour = 0xFF0000;
    o.resolution = 6;
    o.frequency = 9;  // not a code: unchanged
    o.value_c = 4;
    o.value_d = 255;
    o.constants = {{"Lives", "3"}};
    uint32_t imageOffset = 0;
    ExactBytes image(OptionsImage(version, o, &imageOffset));
    // Flags the old layout has no word for: 24 and 25 become false, 26 and
    // 27 keep their values; 23 is read only above version 4.
    for (int n : {23, 24, 25, 26, 27}) g_Options.flags[n] = true;
    // The flags are preset after the image is built and before it is loaded, so a flag the reader
    // skips still shows true below.
    ASSERT_TRUE(LoadImage(image));
    const SOptions& g = g_Options;
    for (int n = 0; n <= 22; ++n) {
      if (n == 19) continue;
      EXPECT_EQ(g.flags[n], (o.flags >> n & 1) != 0) << "flag " << n;
    }
    // True in both passes, but for different reasons: version 4 keeps the preset, version 5 reads
    // the set bit. The loop below tells the two apart by leaving the bit clear.
    EXPECT_TRUE(g.flags[23]);  // set in the chunk, or kept from before
    EXPECT_FALSE(g.flags[24]);
    EXPECT_FALSE(g.flags[25]);
    EXPECT_TRUE(g.flags[26]);
    EXPECT_TRUE(g.flags[27]);
    EXPECT_EQ(g.valueA, 5);
    EXPECT_EQ(g.windowColour, 0xFF0000u);
    EXPECT_EQ(g.displayWidth, 1600);
    EXPECT_EQ(g.displayHeight, 1200);
    // Code 9 stands for no frequency, so the -1 from before the load stays.
    EXPECT_EQ(g.displayFrequency, -1);
    EXPECT_EQ(g.displayDepth, -1);
    EXPECT_EQ(g.valueC, 4);
    // 255 reads as true, so the word is not compared with 1.
    EXPECT_TRUE(g.valueD);
    EXPECT_EQ(g.image, image.data.get() + imageOffset);
    ASSERT_EQ(g.constantCount, 1);
    EXPECT_STREQ(g.constantValues[0], "3");
  }
  // Flag 23 clear in a version-4 chunk leaves the earlier value; version 5 reads it.
  for (const int version : {4, 5}) {
    ResetLoaderState();
    Options o;
    o.layout = Options::Layout::Old;
    ExactBytes image(OptionsImage(version, o));
    g_Options.flags[23] = true;
    ASSERT_TRUE(LoadImage(image));
    // The flag starts as true and the chunk holds it clear. Version 4 does not read it and keeps
    // true; version 5 reads it and ends at false.
    EXPECT_EQ(g_Options.flags[23], version == 4) << version;
  }
}

TEST_F(OptionsTest, NewLayoutOfAnotherVersionLeavesTheDefaults) {
  for (const int32_t layoutVersion : {1, 3}) {
    Options o;
    // This is the options chunk's own layout version, independent of the format version 16 used
    // for the image.
    o.version = layoutVersion;
    o.flags = 1;
    o.value_a = 5;
    o.constants = {{"Lives", "3"}, {"@@SleepMargin", "4"}};
    // Kept apart from the image because the end of the test looks up the chunk position in these
    // bytes.
    const std::vector<uint8_t> bytes = OptionsImage(16, o);
    ExactBytes image(bytes);
    ASSERT_TRUE(LoadImage(image));  // the walk ignores the reader's false
    // The chunk sets bit 0, value 5 and a sleep margin of 4; none of them may arrive, so the
    // rejection has to come before any field or constant is applied.
    EXPECT_FALSE(g_Options.flags[kOptionFullScreen]);
    EXPECT_TRUE(g_Options.flags[kOptionShowCursor]);
    EXPECT_EQ(g_Options.valueA, 100);
    EXPECT_EQ(g_Options.constantCount, 0);
    EXPECT_EQ(Timing_GetSleepMargin(), TIMING_DEFAULT_SLEEP_MARGIN);
    // The word just before a chunk's body is its size, hence body - 4 below.
    const uint32_t body = BodyOf(bytes, "OPTN");
    // Called directly because LoadImage succeeds either way; the return value is the one place
    // where the refusal shows.
    EXPECT_FALSE(Option_LoadChunk(image.data.get() + body, WordAt(bytes, body - 4), image.data.get()));
  }
}

TEST_F(OptionsTest, SpecialConstantsActAndAreNotKept) {
  struct Case {
    const char* colour;
    uint32_t want;
  };
  // The rules match strtoul with base 0 and a 32-bit result. "010" is octal and gives 8, leading
  // spaces are skipped, and "-2" wraps to 0xFFFFFFFE. 4294967296 is one too large and stops at
  // 0xFFFFFFFF rather than wrapping to 0. Text without digits gives 0.
  for (const Case c : {Case{"0xFF0000", 0xFF0000}, Case{"4294967295", 0xFFFFFFFF}, Case{"4294967296", 0xFFFFFFFF},
                       Case{"-1", 0xFFFFFFFF}, Case{"-2", 0xFFFFFFFE}, Case{"010", 8}, Case{"  16", 16},
                       Case{"red", 0}, Case{"", 0}}) {
    ResetLoaderState();
    Options o;
    // The number ends at the first character that is no digit, so "3ms" sets a margin of 3.
    o.constants = {{"@@DrawColour", c.colour}, {"@@SleepMargin", "3ms"}};
    ExactBytes image(OptionsImage(16, o));
    ASSERT_TRUE(LoadImage(image));
    EXPECT_EQ(g_Options.drawColour, c.want) << c.colour;
    EXPECT_EQ(g_Options.startDrawColour, c.want) << c.colour;
    // Both constants were special, so none is left, and then there is no name array either.
    EXPECT_EQ(g_Options.constantCount, 0);
    EXPECT_EQ(g_Options.constantNames, nullptr);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
  }
}

TEST_F(OptionsTest, DefaultsAndTheWindowSwitch) {
  for (bool& flag : g_Options.flags) flag = true;
  // These members are moved off their defaults first, so the checks below hold only if the reset
  // writes them.
  g_Options.valueA = 1;
  g_Options.windowColour = 0;
  g_Options.resolutionCode = 4;
  g_Options.valueD = false;
  Option_ResetDefaults();
  const SOptions& g = g_Options;
  // Indexed by flag number. True by default are 2, 4, 9 to 14, 16, 18, 19 and 23 to 27.
  const bool want[kOptionFlagCount] = {false, false, true,  false, true,  false, false, false, false, true,
                                       true,  true,  true,  true,  true,  false, true,  false, true,  true,
                                       false, false, false, true,  true,  true,  true,  true};
  for (int n = 0; n < kOptionFlagCount; ++n) EXPECT_EQ(g.flags[n], want[n]) << "flag " << n;
  EXPECT_EQ(g.valueA, 100);
  EXPECT_EQ(g.windowColour, 0xFFFFFFu);
  EXPECT_EQ(g.resolutionCode, 0);
  EXPECT_TRUE(g.valueD);

  Options o;
  // Bit 0 asks for full screen. The window switch is set before the load and wins over the chunk.
  o.flags = 1;
  ExactBytes image(OptionsImage(16, o));
  g_LoaderSwitches.inAWindow = true;
  ASSERT_TRUE(LoadImage(image));
  EXPECT_FALSE(g_Options.flags[kOptionFullScreen]);
}

// ---------------------------------------------------------------------------
// "LANG"

TEST_F(OptionsTest, LanguagesReadBackAndEmptyTablesSelectNone) {
  gamedata::Languages l;
  l.entries = {"start", "quit", "lives"};
  // Each language's texts run parallel to the entries: "quit" is entry 1, so texts[1] of the
  // second language is "Ende".
  l.languages = {{"English", "GB", {"Start", "Quit", "Lives"}}, {"Deutsch", "DE", {"Los", "Ende", "Leben"}}};
  Writer w;
  w.AddLang(l);
  w.AddStrg();
  ExactBytes image(w.Build());
  ASSERT_TRUE(LoadImage(image));
  const SLanguages& g = g_Languages;
  ASSERT_EQ(g.languageCount, 2);
  ASSERT_EQ(g.entryCount, 3);
  // The first language is selected when the table has entries.
  EXPECT_EQ(g.current, 0);
  EXPECT_STREQ(g.entries[2], "lives");
  EXPECT_STREQ(g.languages[1].name, "Deutsch");
  EXPECT_STREQ(g.languages[1].region, "DE");
  EXPECT_STREQ(g.languages[1].texts[1], "Ende");
  EXPECT_STREQ(g.languages[0].texts[0], "Start");

  // Two languages without entries, or entries without languages: none.
  for (const gamedata::Languages& empty :
       {gamedata::Languages{1, {}, {{"English", "GB", {}}, {"Deutsch", "DE", {}}}}, gamedata::Languages{1, {"a"}, {}}}) {
    // Nothing is reset between these loads, so the zeros below show that the two languages loaded
    // above are gone, and -1 that no language is selected.
    Writer e;
    e.AddLang(empty);
    e.AddStrg();
    ExactBytes emptyImage(e.Build());
    ASSERT_TRUE(LoadImage(emptyImage));
    EXPECT_EQ(g_Languages.languageCount, 0);
    EXPECT_EQ(g_Languages.entryCount, 0);
    EXPECT_EQ(g_Languages.languages, nullptr);
    EXPECT_EQ(g_Languages.current, -1);
  }
}

// ---------------------------------------------------------------------------
// "options.ini"

TEST(OptionsIniParse, TextFormat) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* want;  // null: not found
  };
  // Quotes keep leading spaces and a ";" in the value, and the rest of the line after the closing
  // quote is dropped. Unquoted, " 4 ; comment" gives "4". An empty pair of quotes is a value that
  // is found, whereas nothing after "=" counts as no key.
  const Case cases[] = {
      {"[Windows]\nSleepMargin=4\n", "Windows", "SleepMargin", "4"},
      {"\xEF\xBB\xBF[Windows]\r\nSleepMargin = 4 ; comment\r\n", "Windows", "SleepMargin", "4"},
      {"[Windows]\nSleepMargin=\"  4 ;x\" tail\n", "Windows", "SleepMargin", "  4 ;x"},
      {"[Windows]\nSleepMargin='a\"b'\n", "Windows", "SleepMargin", "a\"b"},
      {"[Windows]\nSleepMargin=\"\"\n", "Windows", "SleepMargin", ""},
      {"[Windows]\nSleepMargin=\nNext=1\n", "Windows", "SleepMargin", nullptr},  // nothing after "="
      {"[Windows]\nSleepMargin=\nNext=1\n", "Windows", "Next", "1"},
      {"Top=1\n[Windows]\n", "Windows", "Top", nullptr},  // above the first section
      {"# note\n; more\n[DEFAULT]\nDebug=1 # on\n", "DEFAULT", "Debug", "1"},
      {"[DEFAULT]\nDebug=1\nDebug=2\n", "DEFAULT", "Debug", "2"},  // the later key stands in front
      {"[A]\nk=1\n[A]\nk=2\n", "A", "k", "2"},
      {"[A]\nk=1\n[A]\nj=2\n", "A", "k", nullptr},  // only the front section of the name
      {"[A]\nk=1\n[B\nk=2\n", "A", "k", "1"},        // "[" without "]" ends the parse
      {"[a]\nk=1\n", "A", "k", nullptr},             // names are case-sensitive
      {"[A]\nkey word\t=v\n", "A", "key word", "v"},
      {"", "A", "k", nullptr},
  };
  for (const Case& c : cases) {
    // The parser takes an explicit length and returns an object the caller owns. It stays alive
    // here until the found text has been compared.
    std::unique_ptr<IOptionsIni> ini(OptionsIni_Parse(c.text, static_cast<uint32_t>(std::strlen(c.text))));
    const char* got = ini->FindKey(c.section, c.key);
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr) << c.text;
    } else {
      // Stops before the comparison, so a missing key is reported as such.
      ASSERT_NE(got, nullptr) << c.text;
      EXPECT_STREQ(got, c.want) << c.text;
    }
  }
}

// The caller owns the result, so each use wraps it in a unique_ptr.
IOptionsIni* Ini(const char* text) { return OptionsIni_Parse(text, static_cast<uint32_t>(std::strlen(text))); }

TEST_F(OptionsTest, IniKeysOverrideTheDefaults) {
  std::unique_ptr<IOptionsIni> ini(Ini(
      "[Windows]\nCreateTexturesOnDemand=1\nVertexBufferMethod=2\nAlternateSyncMethod=1\nSleepMargin=-5\n"
      "[DEFAULT]\nOrientLandscape=True\nOrientPortrait=yes\nOrientLandscapeFlipped=7\nOrientPortraitFlipped=False\n"
      "Debug=1\nTrace=1\n"));
  // One call takes in both sections, "Windows" and "DEFAULT".
  OptionsIni_Load(ini.get());
  const SOptionsIniSettings& s = g_OptionsIniSettings;
  EXPECT_TRUE(s.createTexturesOnDemand);
  EXPECT_EQ(s.vertexBufferMethod, 2);
  EXPECT_TRUE(s.alternateSync);
  EXPECT_EQ(Timing_GetSleepMargin(), 0);  // below 1 becomes 0
  // "True" and the non-zero number 7 switch an orientation on; "False" and the unknown word "yes"
  // leave it at 0.
  EXPECT_EQ(s.orientLandscape, 1);
  EXPECT_EQ(s.orientPortrait, 0);
  EXPECT_EQ(s.orientLandscapeFlipped, 1);
  EXPECT_EQ(s.orientPortraitFlipped, 0);
  EXPECT_TRUE(g_LoaderSwitches.debug);
  EXPECT_TRUE(g_LoaderSwitches.trace);
  EXPECT_TRUE(g_VMScriptTrace) << "the script trace, as \"-trace\" switches it on";

  // Trace 0 turns it off; Debug 0 does not undo "-debug"; other vertex
  // buffer methods and empty "Windows" values change nothing.
  std::unique_ptr<IOptionsIni> second(
      Ini("[Windows]\nVertexBufferMethod=3\nSleepMargin=\"\"\n[DEFAULT]\nDebug=0\nTrace=0\n"));
  // A margin other than the 0 left by the first text, so that a change caused by the empty value
  // would show.
  Timing_SetSleepMargin(6);
  OptionsIni_Load(second.get());
  // s refers to the global settings and so already shows the second load. Method 3 is not taken,
  // and the earlier 2 stays.
  EXPECT_EQ(s.vertexBufferMethod, 2);
  EXPECT_EQ(Timing_GetSleepMargin(), 6);
  EXPECT_TRUE(g_LoaderSwitches.debug);
  EXPECT_FALSE(g_LoaderSwitches.trace);
  EXPECT_FALSE(g_VMScriptTrace);
  OptionsIni_Load(nullptr);  // nothing happens
}

TEST_F(OptionsTest, IniKeysYieldToTheCommandLine) {
  std::unique_ptr<IOptionsIni> ini(
      Ini("[Windows]\nVertexBufferMethod=1\nAlternateSyncMethod=1\nSleepMargin=25\n"));
  // Each switch holds off one key: noVB the buffer method, manualVSync the sync method, and
  // sleepMarginGiven the margin, which stays at 3 and does not become 25.
  g_LoaderSwitches.noVB = true;
  g_LoaderSwitches.manualVSync = true;
  g_LoaderSwitches.sleepMarginGiven = true;
  Timing_SetSleepMargin(3);
  OptionsIni_LoadWindows(ini.get());
  EXPECT_EQ(g_OptionsIniSettings.vertexBufferMethod, 0);
  EXPECT_FALSE(g_OptionsIniSettings.alternateSync);
  EXPECT_EQ(Timing_GetSleepMargin(), 3);

  // Clears the three switches, so the sync method and the margin now come from the same parsed
  // text. multiVB holds off the buffer method just as noVB did.
  g_LoaderSwitches = SLoaderSwitches{};
  g_LoaderSwitches.multiVB = true;
  OptionsIni_LoadWindows(ini.get());
  EXPECT_EQ(g_OptionsIniSettings.vertexBufferMethod, 0);
  EXPECT_TRUE(g_OptionsIniSettings.alternateSync);
  EXPECT_EQ(Timing_GetSleepMargin(), 25);
}

}  // namespace
