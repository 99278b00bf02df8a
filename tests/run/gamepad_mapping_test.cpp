// Controller mappings: the parser and the lister, texts of lines, the
// built-in text, look-ups and the start-up sources.
#include "run/gamepad_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/runner.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace {

// The parsed mappings sit in one global list, g_GamepadMappings, that outlives a test, so it is
// emptied on both sides of each one. Tests feed lines or whole texts to the parser, then check the
// result through the listing, a look-up by guid or the list itself, and compare the console text
// gathered in log.
class Mappings : public ::testing::Test {
 protected:
  void SetUp() override { GamepadMapping_FreeAll(); }
  void TearDown() override { GamepadMapping_FreeAll(); }
  test_support::ConsoleCapture log;
};

TEST_F(Mappings, LinesParseAndListBackTheSame) {
  struct Line {
    const char* name;
    const char* line;
    const char* listed;  // null: the line adds nothing
    const char* logged;  // "" for nothing
  };
  // The listing puts the platform right after the name and the entries in a fixed order, so the
  // expected text can differ from the line. In the first row x3 is refused with a message and only
  // a stays unset; b:b2 behind it is still taken. The last entry of a line needs no closing comma,
  // as righty:a3 shows.
  const Line lines[] = {
      {"a bad value leaves its entry unset", "g1,Bad,a:x3,b:b2,platform:Linux,", "g1,Bad,platform:linux,b:b2,\n",
       "Unable to parse gamepad mapping value - x3\n"},
      {"no platform lists as Windows", "g2,NoPlatform,a:b0,", "g2,NoPlatform,platform:Windows,a:b0,\n", ""},
      {"a hat", "g3,Hat,dpdown:h0.4,platform:Mac OS X,", "g3,Hat,platform:Mac OS X,dpdown:h0.4,\n", ""},
      {"a hat of two digits", "g4,Hat12,dpup:h12.3,platform:linux,", "g4,Hat12,platform:linux,dpup:h12.3,\n", ""},
      {"a pair without a colon ends the line", "g5,Stop,a:b1,oops,b:b2,platform:linux,",
       "g5,Stop,platform:Windows,a:b1,\n", ""},
      {"keys in any case, entries in table order", "g6,Case,BACK:b9,A:a1,PLATFORM:LINUX,unknown:b3,righty:a3",
       "g6,Case,platform:linux,a:a1,righty:a3,back:b9,\n", ""},
      {"an empty value changes nothing", "g7,Empty,a:,platform:windows,", "g7,Empty,platform:Windows,\n", ""},
      {"a line without its name's comma", "g8,Name", nullptr, ""},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.name);
    // The listing covers the whole list, so a mapping left from the row before would show up in
    // this row's text.
    GamepadMapping_FreeAll();
    log.text.clear();
    EXPECT_EQ(GamepadMapping_Parse(l.line), l.listed != nullptr);
    EXPECT_EQ(log.text, l.logged);
    const std::string listed = GamepadMapping_List();
    EXPECT_EQ(listed, l.listed != nullptr ? l.listed : "");
    if (l.listed == nullptr) continue;
    GamepadMapping_FreeAll();
    // The listing ends in a newline, which is cut off because the parser takes a single line
    // without its end.
    ASSERT_TRUE(GamepadMapping_Parse(listed.substr(0, listed.size() - 1).c_str()));
    EXPECT_EQ(GamepadMapping_List(), listed) << "the listing parses back to itself";
  }
}

TEST_F(Mappings, TheNewestMappingOfThisPlatformWinsAndGuidsMatchInAnyCase) {
  GamepadMapping_Parse("00aa,Old,a:b1,platform:Linux,");
  GamepadMapping_Parse("00AA,New,a:b2,platform:Linux,");
  GamepadMapping_Parse("00aa,Newest but Windows,a:b3,platform:Windows,");
  GamepadMapping_Parse("00bb,No platform,a:b3,");
  // The search goes from the newest mapping back. The Windows one is passed over for its platform,
  // then 00AA matches 00aa although the case differs, so the result is New and its a entry holds
  // button 2, not 1.
  const SGamepadMapping* found = GamepadMapping_Find("00aa");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "New");
  EXPECT_EQ(found->entries[0].index, 2);
  EXPECT_EQ(GamepadMapping_Find("00bb"), nullptr) << "a mapping that names no platform never matches";
  EXPECT_EQ(GamepadMapping_Find("00cc"), nullptr);
}

TEST_F(Mappings, TextsSplitAtLineEndsSkipCommentsAndSayWhichLinesFail) {
  // The text mixes all three line ends: CR LF, LF and a lone CR. The empty lines between them are
  // passed over without a message, while a line with no comma is reported and not counted.
  const std::string text = "# comment\r\nt1,One,a:b0,platform:linux,\n\n\nbroken line\rt2,Two,b:b1,";
  EXPECT_EQ(GamepadMapping_ParseText(text.data(), static_cast<int32_t>(text.size())), 2);
  EXPECT_EQ(log.text, "Unable to parse mapping string - broken line\n");
  EXPECT_EQ(GamepadMapping_List(), "t2,Two,platform:Windows,b:b1,\nt1,One,platform:linux,a:b0,\n");
  // The length has to be given, since a string built from the bare literal would stop at the zero.
  // The 23 characters are 14 for the first mapping, the zero and 8 for the second.
  const std::string cut("t3,Three,a:b0,\0t4,Four,", 23);
  EXPECT_EQ(GamepadMapping_ParseText(cut.data(), static_cast<int32_t>(cut.size())), 1) << "a zero ends the line";
}

TEST_F(Mappings, TheBuiltInTextIsACommentAnd46WindowsMappings) {
  const std::string text = kGamepadBuiltinMappings;
  EXPECT_EQ(text.rfind("# Windows - DINPUT\n", 0), 0u);
  // One comment line and 46 mappings, each closed by a newline, make 47.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 47);
  EXPECT_EQ(GamepadMapping_ParseText(text.data(), static_cast<int32_t>(text.size())), 46);
  EXPECT_EQ(log.text, "");
  int32_t mappings = 0;
  for (const SGamepadMapping* m = g_GamepadMappings; m != nullptr; m = m->next, ++mappings) {
    EXPECT_EQ(m->platform, GAMEPAD_PLATFORM_WINDOWS) << m->name;
    EXPECT_EQ(m->guid.size(), 32u) << m->name;
    // The tests run as Linux, so a guid that is in the list is still not found when its mapping is
    // for Windows.
    EXPECT_EQ(GamepadMapping_Find(m->guid.c_str()), nullptr);
  }
  EXPECT_EQ(mappings, 46);
}

TEST_F(Mappings, TheStartUpSourcesComeInOrderAndTheSaveAreaFileBeforeTheGamesOwn) {
  TempDir dir;
  // The closing slashes matter: the file names below are appended directly to these strings.
  const std::string game = dir.File("game/"), save = dir.File("save/");
  for (const std::string& folder : {game, save}) std::filesystem::create_directories(folder);
  Runner_SetGameDirectory(game.c_str());
  Runner_SetSavePrePend(save.c_str());
  std::ofstream(game + "gamecontrollerdb.txt") << "f2,Game folder,a:b0,platform:linux,\n";
  setenv("SDL_GAMECONTROLLERCONFIG", "e1,Environment,a:b0,platform:linux,", 1);

  GamepadMapping_LoadSources();
  EXPECT_EQ(GamepadMapping_Find("e1")->name, "Environment");
  // Later sources go in front of earlier ones, so the head is the environment's mapping and the
  // file's comes second. The check also guards the read through next below.
  ASSERT_NE(g_GamepadMappings->next, nullptr);
  EXPECT_EQ(g_GamepadMappings->next->guid, "f2") << "newest first: the variable, then the file, then the built-ins";
  GamepadMapping_FreeAll();

  // The second line has no entries and no platform, but its name ends in a comma, which is enough
  // to count as a mapping. That makes the 2 expected below.
  std::ofstream(save + "gamecontrollerdb.txt") << "f1,Save area,a:b0,platform:linux,\nf1b,Save area too,\n";
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  EXPECT_EQ(GamepadMapping_LoadFile("gamecontrollerdb.txt"), 2);
  EXPECT_EQ(GamepadMapping_Find("f2"), nullptr) << "the game folder's file is not read when the save area has one";
  EXPECT_EQ(GamepadMapping_LoadFile("nothing.txt"), 0);
  Runner_SetGameDirectory(nullptr);
  Runner_ResetSavePrePend();
}

}  // namespace
