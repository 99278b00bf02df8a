// The platform layer: URLs through a stand-in desktop opener (support/
// stub_opener.h), the language table, the DPI fallback and the stubbed services.
#include "run/platform_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "platform/display.h"
#include "platform/os_shell.h"
#include "platform/window.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"
#include "support/scoped_environment.h"
#include "support/stub_opener.h"
#include "support/temp_dir.h"

namespace {

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  // The stream is a temporary, so the file is written and closed before chmod runs. The mode is
  // set outright because the umask would otherwise take bits from it.
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

std::string Normalised(const char* url) {
  // The returned text belongs to the caller, so it is copied before it is freed.
  char* text = Url_Normalise(url);
  std::string s = text;
  VD_FREE(text);
  return s;
}

TEST(PlatformUrls, SlashesAreNormalisedButTheSchemePairStays) {
  struct Case {
    const char* url;
    const char* opened;
  } cases[] = {
      {"http://host//path\\to\\page.html", "http://host/path/to/page.html"},
      {"http:///three", "http://three"},
      {"//starts/with/two", "/starts/with/two"},
      {"https://a///b////c", "https://a/b/c"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalised(c.url), c.opened) << c.url;
}

TEST(PlatformUrls, TheOpenerGetsTheUrlAsItsOneArgument) {
  StubOpener opener;
  FakeErrorReport errors;
  // 0.0 means the opener was started, 1.0 that the URL was refused or the launch failed.
  EXPECT_EQ(Win32_OpenURL("https://a/b?x=1&y=$(id)"), 0.0);
  // The stub records one argument per line. A shell would have run $(id) and split the text at the
  // &, so finding both unchanged on one line shows that the URL goes to the opener directly.
  EXPECT_EQ(opener.Arguments(), "https://a/b?x=1&y=$(id)\n");
  EXPECT_TRUE(errors.messages.empty());
}

TEST(PlatformUrls, AFileUrlOpensAnExistingFileByItsFullPath) {
  StubOpener opener;
  TempDir dir;
  WriteFile(dir.File("my notes.txt"), "x");
  FakeErrorReport errors;
  // If the path starts with a slash, this URL has two slashes after the colon and the one further
  // down has three. Both forms must find the file.
  EXPECT_EQ(Win32_OpenURL(("file:/" + dir.File("my notes.txt")).c_str()), 0.0);
  // Only the expected text is built here; no file of that name exists. The space goes to the
  // opener as %20.
  std::string escaped = dir.File("my%20notes.txt");
  EXPECT_EQ(opener.Arguments(), "file://" + escaped + "\n");
  // Escapes in the URL are undone to find the file; a plain name of an
  // existing file is opened as its URL too.
  opener.Forget();
  EXPECT_EQ(Win32_OpenURL(("file://" + dir.File("my%20notes.txt")).c_str()), 0.0);
  EXPECT_EQ(opener.Arguments(), "file://" + escaped + "\n");
  // The expected text is the same each time, so the earlier record must go, or it could satisfy
  // the next check without the opener running.
  opener.Forget();
  EXPECT_EQ(Win32_OpenURL(dir.File("my notes.txt").c_str()), 0.0);
  EXPECT_EQ(opener.Arguments(), "file://" + escaped + "\n");
  EXPECT_TRUE(errors.messages.empty());
}

TEST(PlatformUrls, OtherSchemesAndMissingFilesAreRefused) {
  StubOpener opener;
  TempDir dir;
  struct Case {
    std::string url;
    // The whole log line, or null where it holds the temporary directory's path and only its
    // beginning is compared. The last case names the directory itself: it exists, but it is not a
    // file and counts as missing.
    const char* logged;
  } cases[] = {
      {"javascript:alert(1)", "OpenURL: Refused \"javascript:alert(1)\": only http, https, mailto and file URLs and existing files are opened.\n"},
      {"JavaScript:alert(1)", "OpenURL: Refused \"JavaScript:alert(1)\": only http, https, mailto and file URLs and existing files are opened.\n"},
      {"no scheme at all", "OpenURL: Refused \"no scheme at all\": only http, https, mailto and file URLs and existing files are opened.\n"},
      {"file:/" + dir.File("absent.txt"), nullptr},
      {"file:/" + dir.path(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FakeErrorReport errors;
    test_support::ConsoleCapture log;
    EXPECT_EQ(Win32_OpenURL(c.url.c_str()), 1.0);
    if (c.logged != nullptr) {
      EXPECT_EQ(log.text, c.logged);
    } else {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(log.text.rfind("OpenURL: No such file: ", 0), 0u) << log.text;
    }
    // The reason for a refusal goes to the log. The game gets the same general message for every
    // case, once, and it is not fatal.
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "Could not launch openUrl");
    EXPECT_FALSE(errors.fatal[0]);
  }
  EXPECT_FALSE(opener.Ran());
}

TEST(PlatformUrls, WithoutAnOpenerTheLaunchFails) {
  TempDir empty;
  // With only an empty directory to search, xdg-open cannot be found, even on a machine that has
  // it.
  ScopedEnvironment path("PATH", empty.path().c_str());
  FakeErrorReport errors;
  test_support::ConsoleCapture log;
  EXPECT_EQ(Win32_OpenURL("http://example.com/"), 1.0);
  EXPECT_EQ(log.text, "OpenURL: Failed to start xdg-open.\n");
  EXPECT_EQ(errors.Last(), "Could not launch openUrl");
}

TEST(PlatformSystem, LanguageAndRegionComeFromTheLocale) {
  // The language goes through a table and the region does not: da_DK and fa_IR give "--" for the
  // language but keep DK and IR, nb becomes no, and C has no region to give.
  struct Case {
    const char* locale;
    const char* language;
    const char* region;
  } cases[] = {
      {"de_DE.UTF-8", "de", "DE"}, {"da_DK", "--", "DK"},   {"C", "--", ""},    {"nb_NO.UTF-8", "no", "NO"},
      {"mk_MK", "mk", "MK"},       {"fa_IR", "--", "IR"},   {"en_GB", "en", "GB"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment all("LC_ALL", c.locale);
    EXPECT_STREQ(Win32_GetLanguage(), c.language) << c.locale;
    // The region is a new string for the caller to free; the language is not freed here.
    char* region = Win32_GetRegion();
    EXPECT_STREQ(region, c.region) << c.locale;
    VD_FREE(region);
  }
  // LC_ALL first, then LC_MESSAGES, then LANG; an empty one does not count.
  ScopedEnvironment all("LC_ALL", "");
  ScopedEnvironment messages("LC_MESSAGES", "fr_FR");
  ScopedEnvironment lang("LANG", "it_IT");
  EXPECT_STREQ(Win32_GetLanguage(), "fr");
}

TEST(PlatformSystem, DpiIs96WhenTheVideoLayerCannotTell) {
  // The first pair is asked before the video layer is up, so the functions must cope without it.
  // The second pair asks a running layer that has no real screen.
  EXPECT_EQ(Win32_GetDpiX(), 96.0);
  EXPECT_EQ(Win32_GetDpiY(), 96.0);
  const char* error = nullptr;
  ASSERT_TRUE(gui::Init("offscreen", &error)) << error;
  EXPECT_EQ(Win32_GetDpiX(), 96.0);
  EXPECT_EQ(Win32_GetDpiY(), 96.0);
  EXPECT_FALSE(Win32_HasFocus());
  gui::Quit();
  EXPECT_GE(Win32_GetOSVersion(), 2 * 65536.0);
}

// The usage report's machine description: its fields in their order, names
// kept from ending or splitting a field.
TEST(PlatformSystem, TheMachineDescriptionGivesItsFieldsInOrder) {
  os::MachineFacts machine;
  // Quotes and the backslash would end or escape the quoted field, so each becomes one space. That
  // is why the expected text has two spaces on both sides of Fast.
  machine.processor = "Testing \"Fast\" CPU\\2";
  machine.cores = 4;
  machine.logical = 8;
  machine.is64 = true;
  machine.memory = 0x3E8000000ull;
  machine.memoryLoad = 42;
  std::vector<SMachineDisplay> displays(2);
  // Brackets and commas separate the displays and their values, so in a name they turn into spaces
  // as well. The third and fourth numbers come out the other way round: 24, 60 here is 60,24 in
  // the text.
  displays[0] = {"Panel (left), 27\"", 2560, 1440, 24, 60, 0};
  displays[1] = {"TV", 1920, 1080, 32, 0, 512};
  EXPECT_EQ(Win32_FormatMachine(machine, displays),
            "\"cpu\" : \"Testing  Fast  CPU 2\",\"cpuN\" : \"4,8\",\"w64\" : \"64\",\"phyM\" : \"0x00000003e8000000\","
            "\"ldM\" : \"42\",\"mon\" : \"2,(2560,1440,60,24,Panel  left   27 ,0),(1920,1080,0,32,TV,512),\",");
  machine.is64 = false;
  const std::string none = Win32_FormatMachine(machine, {});
  EXPECT_NE(none.find("\"w64\" : \"32\","), std::string::npos) << none;
  // Comparing to the end of the text also checks that the displays are the last field and that an
  // empty list still gives its count.
  EXPECT_EQ(none.substr(none.find("\"mon\"")), "\"mon\" : \"0,\",") << none;

  // This machine: one entry per display the video layer sees.
  EXPECT_NE(Win32_DescribeMachine().find("\"mon\" : \"0,\","), std::string::npos) << "no video layer, no display";
  const char* error = nullptr;
  ASSERT_TRUE(gui::Init("offscreen", &error)) << error;
  const std::string described = Win32_DescribeMachine();
  // The count must be read before Quit, while the displays can still be seen.
  const int32_t count = gui::DisplayCount();
  gui::Quit();
  EXPECT_GE(count, 1);
  EXPECT_EQ(described.rfind("\"cpu\" : \"", 0), 0u) << described;
  // The ",(" after the count makes sure that at least one entry follows and that the number is not
  // just the beginning of a longer one.
  EXPECT_NE(described.find("\"mon\" : \"" + std::to_string(count) + ",("), std::string::npos) << described;
}

TEST(PlatformUrls, TheShellHandsDocumentsAndAddressesToTheOpenerAsTheyStand) {
  StubOpener opener;
  TempDir dir;
  WriteFile(dir.File("read me.txt"), "x");
  // The relative name is looked up in the directory given as the third argument. Unlike
  // Win32_OpenURL, this passes a plain path with its space unescaped.
  EXPECT_TRUE(Win32_ExecuteShell("read me.txt", "ignored", dir.path().c_str()));
  EXPECT_EQ(opener.Arguments(), dir.File("read me.txt") + "\n");
  opener.Forget();
  // Both the parameters and the directory may be null.
  EXPECT_TRUE(Win32_ExecuteShell("mailto:a@b.example?subject=$(id)", nullptr, nullptr));
  EXPECT_EQ(opener.Arguments(), "mailto:a@b.example?subject=$(id)\n");
}

TEST(PlatformStubs, StubbedServicesHaveTheirFixedAnswers) {
  struct Case {
    const char* name;
    PlatformStubResult result;
    double number;
    const char* text;
  } cases[] = {
      {"achievement_login_status", PLATFORM_STUB_NUMBER, 0, nullptr},
      {"facebook_status", PLATFORM_STUB_TEXT, 0, "IDLE"},
      {"facebook_user_id", PLATFORM_STUB_TEXT, 0, ""},
      {"os_device", PLATFORM_STUB_NUMBER, -1, nullptr},
      {"Tavrin_GetDevice", PLATFORM_STUB_NUMBER, -1, nullptr},
      {"cloud_synchronise", PLATFORM_STUB_NOTHING, 0, nullptr},
  };
  for (const Case& c : cases) {
    const SPlatformStub* stub = Win32_FindStub(c.name);
    ASSERT_NE(stub, nullptr) << c.name;
    EXPECT_EQ(stub->result, c.result) << c.name;
    // The number is compared for every kind of answer, so stubs that give text or nothing must
    // hold 0. The text is compared only where one is expected.
    EXPECT_EQ(stub->number, c.number) << c.name;
    if (c.text != nullptr) {
      EXPECT_STREQ(stub->text, c.text) << c.name;
    }
  }
  // A name without a stub gives null, so callers must check before they read the result.
  EXPECT_EQ(Win32_FindStub("url_open"), nullptr);
  EXPECT_FALSE(Win32_PostAchievementUpdate());
  EXPECT_STREQ(Win32_AchievementPlayerName(), "player");
  // Starts as true, so that false afterwards shows that the call wrote it.
  bool queue = true;
  Win32_AchievementsInit(&queue);
  EXPECT_FALSE(queue);
}

}  // namespace
