// The tokenizer, the options and the argument list.
#include <string>
#include <vector>

#include "core/code.h"
#include "core/timing.h"
#include "run/run_fixtures.h"

namespace {

class CommandLine : public RunnerTest {
 protected:
  // Parses the line and copies the arguments out through the count and the indexed getter, so the
  // result does not depend on a later parse. The parse also applies the options it meets, which is
  // why tests can read the option globals right after this call.
  std::vector<std::string> Tokens(const std::string& line) {
    Runner_ParseCommandLine(line.c_str());
    std::vector<std::string> out;
    for (int32_t i = 0; i < CommandLine_ArgumentCount(); ++i) out.emplace_back(CommandLine_Argument(i));
    return out;
  }
};

TEST_F(CommandLine, TokenizerTable) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V tokens;
  };
  // Quotes group characters but do not bound a token: ab"c d"e stays one token, abc de, with its
  // inner space kept. A pair of quotes alone still yields a token, an empty one, while runs of
  // blanks and tabs yield none.
  const Case cases[] = {
      {"runner -game \"/my games/a b.win\"", V{"runner", "-game", "/my games/a b.win"}},
      {"runner ab\"c d\"e", V{"runner", "abc de"}},
      {"runner /spiele/größe.win", V{"runner", "/spiele/größe.win"}},
      {"runner -exit \"\" x", V{"runner", "-exit", "", "x"}},
      {"  \t runner\t\t-noaudio  ", V{"runner", "-noaudio"}},
      {"runner -sleepmargin", V{"runner", "-sleepmargin"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
  EXPECT_EQ(Tokens("runner -profiledump dump.txt 12abc").size(), 4u) << "option arguments are counted";
  // The leading digits count and the tail is dropped, so 12abc reads as 12.
  EXPECT_EQ(g_RunnerOptions.profileDumpCount, 12);
}

TEST_F(CommandLine, OverlongAndTooManyTokensAreCutWithinBounds) {
  // A token of 5000 bytes whose cut falls inside a two-byte character.
  std::string longToken = std::string(4094, 'a') + "\xC3\xA9" + std::string(900, 'b');
  // The 4094 letters and the two-byte character would together take 4096 bytes. The cut drops the
  // whole character rather than keep half of it, and skips the rest of the token up to the blank,
  // so "after" is still a token of its own.
  std::vector<std::string> tokens = Tokens("runner " + longToken + " after");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1], std::string(4094, 'a')) << "cut before the character that does not fit";
  EXPECT_EQ(tokens[2], "after");

  // The line has 152 tokens: runner, t0 to t149 and the option. With runner at place 0 and t0 at
  // place 1, t98 sits at place 99, so the list holds 100.
  std::string many = "runner";
  for (int i = 0; i < 150; ++i) many += " t" + std::to_string(i);
  many += " -noerrors";
  tokens = Tokens(many);
  EXPECT_EQ(tokens.size(), static_cast<size_t>(kCommandMaxArguments));
  EXPECT_EQ(tokens.back(), "t98");
  EXPECT_TRUE(g_RunnerOptions.noErrors) << "options beyond the list still act";
  // The limit itself is one place past the last argument and gives null.
  EXPECT_EQ(CommandLine_Argument(kCommandMaxArguments), nullptr);
}

TEST_F(CommandLine, DebugCountsOnlyBeforeAGameFile) {
  Runner_ParseCommandLine("runner -debug -game a.win");
  EXPECT_TRUE(g_RunnerOptions.debugMode);
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 2u);
  EXPECT_STREQ(GameData_GetStartupFileName(), "a.win");

  // Clears the name set by the first line, so that the refusal of -debug below comes from this
  // line's own -game.
  GameData_SetStartupFileName(nullptr);
  Runner_ParseCommandLine("runner -game a.win -debug -audiodebug");
  EXPECT_FALSE(g_RunnerOptions.debugMode);
  // The value is 16 alone: -audiodebug still acts after the game file, while -debug has not added
  // its 2.
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 16u);

  // A "data.win" found beside the program counts as a game file too.
  Runner_ParseCommandLine("runner -debug");
  EXPECT_FALSE(g_RunnerOptions.debugMode);
}

// The runner's log reaches standard output only when asked for; a player's
// start says nothing there.
TEST_F(CommandLine, TheRunnersLogIsShownWithDebugOutputOrDebugOnly) {
  const struct {
    const char* line;
    bool shown;
  } cases[] = {
      {"runner -game a.win", false},
      {"runner -game a.win -output game.txt -audiodebug", false},
      {"runner -debug -game a.win", true},
      {"runner -game a.win -debug", false},
      {"runner -game a.win -debugoutput log.txt", true},
  };
  for (const auto& c : cases) {
    // Each case starts without a game file; a name kept from the case before would count as given
    // before -debug and hide it.
    GameData_SetStartupFileName(nullptr);
    Runner_ParseCommandLine(c.line);
    EXPECT_EQ(g_ConsoleSettings.showRunnerLog, c.shown) << c.line;
    // Freeing the command line also switches the log off, so a case that shows it cannot colour
    // the next one.
    CommandLine_Free();
    EXPECT_FALSE(g_ConsoleSettings.showRunnerLog) << c.line;
  }
  GameData_SetStartupFileName(nullptr);
}

TEST_F(CommandLine, OptionsAndTheirValues) {
  Runner_ParseCommandLine(
      "runner -record one.rec -playback two.rec -oldexec -inawindow -headless -sleepmargin 4 -manualvsync "
      "vdplayer://levels/first/ -noerrors -exit back.win");
  EXPECT_TRUE(g_RunnerOptions.recording);
  EXPECT_TRUE(g_RunnerOptions.playback);
  // Both -record and -playback name the input file, and the later one on the line wins.
  EXPECT_STREQ(g_RunnerOptions.inputFile, "two.rec");
  EXPECT_TRUE(g_RunnerOldExec);
  EXPECT_TRUE(g_LoaderSwitches.inAWindow);
  EXPECT_TRUE(g_ConsoleSettings.headless);
  EXPECT_EQ(Timing_GetSleepMargin(), 4);
  EXPECT_TRUE(g_LoaderSwitches.sleepMarginGiven);
  EXPECT_TRUE(g_LoaderSwitches.manualVSync);
  // The launch argument loses its scheme, the two slashes after it and the closing slash. The form
  // with a bare colon, parsed further down, is accepted as well.
  EXPECT_STREQ(g_RunnerOptions.launchArgs, "levels/first");
  EXPECT_STREQ(g_RunnerOptions.exitGame, "back.win");
  Runner_ParseCommandLine("runner vdplayer:abc");
  EXPECT_STREQ(g_RunnerOptions.launchArgs, "abc");

  // A new parse resets the per-pass switches and keeps the others.
  Runner_ParseCommandLine("runner");
  EXPECT_FALSE(g_RunnerOptions.recording);
  EXPECT_FALSE(g_RunnerOldExec);
  EXPECT_FALSE(g_LoaderSwitches.inAWindow);
  EXPECT_TRUE(g_RunnerOptions.noErrors);
  EXPECT_EQ(CommandLine_ArgumentCount(), 1);
  // These settings are globals that outlive the fixture's test body, so they are put back by hand.
  g_RunnerOldExec = false;
  Timing_SetSleepMargin(TIMING_DEFAULT_SLEEP_MARGIN);
}

// Each number option keeps to its range: a value outside, or a text that is
// no number, is said on the error stream and held at the nearest end (the
// sleep margin and the dump interval; the lowest for no number) or refused
// (the ports).
TEST_F(CommandLine, NumberOptionsAreHeldToTheirRanges) {
  struct Case {
    const char* line;
    int32_t (*read)();
    int32_t value;
    const char* message;  // "" when nothing is said
  };
  // The readers capture nothing, which lets them convert to the plain function pointer in Case.
  auto margin = [] { return Timing_GetSleepMargin(); };
  auto interval = [] { return g_RunnerOptions.profileDumpCount; };
  auto server = [] { return g_RunnerOptions.debugServerPort; };
  auto ping = [] { return g_RunnerOptions.debugPingPort; };
  // The rows sit on both sides of each limit: 3000 is taken quietly, 3001 is held at 3000 with a
  // message. The twenty-digit value does not fit 64 bits and must still end at the upper limit
  // instead of wrapping. Digits with a tail pass as a number, a lone minus does not. Port 0 is
  // accepted for the server but refused for the ping, and a refused port reads as -1.
  const Case cases[] = {
      {"-sleepmargin 0", margin, 0, ""},
      {"-sleepmargin 3000", margin, 3000, ""},
      {"-sleepmargin 7abc", margin, 7, ""},
      {"-sleepmargin -99999999", margin, 0,
       "Command line: -sleepmargin -99999999 is outside 0 to 3000 milliseconds; 0 is used\n"},
      {"-sleepmargin 3001", margin, 3000,
       "Command line: -sleepmargin 3001 is outside 0 to 3000 milliseconds; 3000 is used\n"},
      {"-sleepmargin 99999999999999999999", margin, 3000,
       "Command line: -sleepmargin 99999999999999999999 is outside 0 to 3000 milliseconds; 3000 is used\n"},
      {"-sleepmargin nan", margin, 0, "Command line: -sleepmargin nan is not a number (0 to 3000 milliseconds); 0 is used\n"},
      {"-sleepmargin -", margin, 0, "Command line: -sleepmargin - is not a number (0 to 3000 milliseconds); 0 is used\n"},
      {"-sleepmargin", margin, 0, "Command line: -sleepmargin  is not a number (0 to 3000 milliseconds); 0 is used\n"},
      {"-profiledump d.txt x", interval, 0,
       "Command line: -profiledump x is not a number (0 to 2147483647 seconds); 0 is used\n"},
      {"-profiledump d.txt 2147483647", interval, INT32_MAX, ""},
      {"-profiledump d.txt -5", interval, 0,
       "Command line: -profiledump -5 is outside 0 to 2147483647 seconds; 0 is used\n"},
      {"-profiledump d.txt 2147483648", interval, INT32_MAX,
       "Command line: -profiledump 2147483648 is outside 0 to 2147483647 seconds; 2147483647 is used\n"},
      {"-debugserver 6502", server, 6502, ""},
      {"-debugserver 65535", server, 65535, ""},
      {"-debugserver 0", server, 0, ""},  // any free port
      {"-debugserver -1", server, -1,
       "Command line: -debugserver -1 is not a port (0 to 65535); no debugger link is opened\n"},
      {"-debugserver 65536", server, -1,
       "Command line: -debugserver 65536 is not a port (0 to 65535); no debugger link is opened\n"},
      {"-debugserver any", server, -1,
       "Command line: -debugserver any is not a port (0 to 65535); no debugger link is opened\n"},
      {"-debugping 1", ping, 1, ""},
      {"-debugping 0", ping, -1, "Command line: -debugping 0 is not a port (1 to 65535); no ping is sent\n"},
      {"-debugping -80", ping, -1, "Command line: -debugping -80 is not a port (1 to 65535); no ping is sent\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Runner_ParseCommandLine((std::string("runner ") + c.line).c_str());
    // The whole error stream is compared, so an empty message also proves that an accepted value
    // prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.line;
    EXPECT_EQ(c.read(), c.value) << c.line;
  }
  Timing_SetSleepMargin(TIMING_DEFAULT_SLEEP_MARGIN);
  g_RunnerOptions.debugServerPort = g_RunnerOptions.debugPingPort = -1;
}

TEST_F(CommandLine, ProgramArgumentsBecomeOneLine) {
  // An argument of quotes alone stays an (empty) argument, so later ones
  // keep their places.
  const char* argv[] = {"runner", "-game", "a b.win", "", "x\"y", "\"\"", "last"};
  // Blanks make an argument quoted, an empty one becomes a bare pair of quotes, and a quote inside
  // an argument is dropped, so x"y turns into xy.
  char* line = CommandLine_FromArguments(7, argv);
  EXPECT_STREQ(line, "runner -game \"a b.win\" \"\" xy \"\" last");
  // Reading the line back gives seven tokens in the same places, which is what the empty pairs are
  // for.
  EXPECT_EQ(Tokens(line), (std::vector<std::string>{"runner", "-game", "a b.win", "", "xy", "", "last"}));
  // The line belongs to the caller, who frees it once the last use is over.
  VD_FREE(line);
}

}  // namespace
