// The platform function library: its rows and their order, virtual keys,
// URLs through a stand-in opener, the system queries, the digests and their
// file forms in a temporary save area and game folder, the GUI size and the
// device mouse, the pause event, the stubbed services and the achievement
// cache's file and sender.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "builtins/achievement_cache.h"
#include "builtins/platform_library.h"
#include "core/async_request.h"
#include "core/builtin_registry.h"
#include "core/ds_link.h"
#include "render/display.h"
#include "render/draw_pass.h"
#include "render/window_views.h"
#include "run/game_change.h"
#include "run/main_window.h"
#include "run/platform_layer.h"
#include "run/runner.h"
#include "run/virtual_keys.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/fake_jsobjects.h"
#include "support/runner_process.h"
#include "support/stub_opener.h"
#include "support/temp_dir.h"

namespace {

// The save area and game folder of the running test, set afresh by each fixture constructor. Both
// end in a slash, so a file name can be appended directly.
std::string s_save, s_game;

// Replaces the file's content. The stream is a temporary that closes at the end of the statement,
// so the bytes are in the file before the function returns.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Points the runner at two empty folders and fills the function table. Nearly everything it
// touches is process-wide, so the destructor has to put back what a test may have changed, or the
// next test would start from it.
class PlatformLibrary : public BuiltinTest {
 protected:
  PlatformLibrary() {
    s_save = dir.path() + "/save/";
    s_game = dir.path() + "/game/";
    mkdir(s_save.c_str(), 0755);
    mkdir(s_game.c_str(), 0755);
    Runner_SetSavePrePend(s_save.c_str());
    Runner_SetGameDirectory(s_game.c_str());
    DataStructures_Init();
    IO_VirtualKey_Init();
    // Comes last because registering also loads the achievement cache from the save area, so the
    // folder has to be set by then.
    Register();
  }
  ~PlatformLibrary() override {
    // The test of the row order installs an operators hook; left in place, it would add its marker
    // row at later registrations.
    FakeJSObjects_SetOperators(nullptr);
    AchievementCache_Clear();
    AchievementCache_SetEnabled(false);
    Tavrin_ResetPauseEvent();
    IO_VirtualKey_End();
    DsShutdown();
    g_DrawPass = SDrawPassState{};
    // The application surface switches are globals that rows called by these tests can change.
    g_WindowViews.appSurfaceEnabled = true;
    g_GameDefaults.appSurfaceAutoDraw = true;
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
  }
  // The library's rows again after the table was emptied.
  void Register() {
    // Keeps whatever registering prints away from the test's own output.
    test_support::ConsoleCapture quiet;
    Function_Tavrin_Init();
  }
  // Gives null when the name has no row, so callers that compare two results must first check that
  // one is not null.
  static BuiltinFunction Implementation(const char* name) {
    const SBuiltinFunction* row = Function_Row(IdOf(name));
    return row != nullptr ? row->implementation : nullptr;
  }
  // The non-fatal run-time errors, in order.
  std::vector<std::string> ErrorsSince(size_t from) const {
    // The start is clamped to the list's size, so a count taken before the list was cleared gives
    // an empty result rather than an iterator past the end.
    return std::vector<std::string>(Errors().begin() + static_cast<long>(std::min(from, Errors().size())),
                                    Errors().end());
  }

  // Destroyed after the destructor's body has run, so the runner's paths are reset before the
  // folder object goes.
  TempDir dir;
};

// ---- the registration

TEST_F(PlatformLibrary, TheRowsStandInTheirOrderBeforeTheOperatorsHook) {
  // The constructor has already registered the rows once. Emptying the table makes ids start at 0
  // again, so the positions below can be compared as absolute numbers.
  Function_FreeAll();
  // The marker's id equals the number of library rows, which shows that the hook runs after the
  // last of them.
  FakeJSObjects_SetOperators([] { Function_Add("operators_marker", nullptr, 0, 0); });
  Register();
  ASSERT_EQ(g_BuiltinFunctionCount, TAVRIN_FUNCTION_ROWS + 1);
  EXPECT_EQ(IdOf("Tavrin_AddVirtualKey"), 0);
  EXPECT_EQ(IdOf("video_set_volume"), TAVRIN_FUNCTION_ROWS - 1);
  EXPECT_EQ(IdOf("operators_marker"), TAVRIN_FUNCTION_ROWS);
  // The groups follow one another: each first row right after the last of
  // the group before.
  const std::pair<const char*, const char*> seams[] = {
      {"virtual_key_hide", "Tavrin_LoginAchievements"}, {"cloud_synchronise", "Tavrin_OpenURL"},
      {"url_get_domain", "Tavrin_EnableAds"},           {"shop_leave_rating", "Tavrin_GetTimer"},
      {"code_is_compiled", "display_get_dpi_x"},        {"display_set_gui_maximise", "Tavrin_OF_StartDashboard"},
      {"openfeint_send_result", "Tavrin_MouseCheckButton"}, {"device_is_keypad_open", "facebook_init"},
      {"facebook_request_publish_permissions", "Tavrin_OSPauseEvent"}, {"os_lock_orientation", "analytics_event"},
      {"winphone_tile_small_background_image", "vdl_release_mode"}, {"vxg_player_launch_args", "extension_stubfunc_real"},
      {"extension_stubfunc_string", "ps4_share_screenshot_enable"},
  };
  // In each pair the last row of one group comes first and the opening row of the next group
  // second. A row inserted or dropped at a seam breaks the difference of 1.
  for (const auto& [last, first] : seams) EXPECT_EQ(IdOf(first), IdOf(last) + 1) << last << " / " << first;
  // The final group has no seam after it, so its length is checked instead: a distance of 182
  // means 183 rows with both ends counted.
  EXPECT_EQ(IdOf("video_set_volume") - IdOf("ps4_share_screenshot_enable"), 182);

  // An argument count of -1 marks rows that take a varying number; analytics_event_ext, for one,
  // is called with both three and four arguments further down.
  struct Count {
    const char* name;
    int32_t arguments;
    uint8_t flag;
  } counts[] = {
      {"Tavrin_DisableAds", 0, 0},        {"analytics_event_ext", -1, 0},     {"winphone_tile_cycle_images", -1, 0},
      {"winphone_tile_wide_content", 2, 0}, {"achievement_send_challenge", 5, 0}, {"clickable_add_ext", 8, 0},
      {"cloud_file_save", 2, 1},          {"cloud_synchronise", 0, 1},        {"vdl_release_mode", 1, 1},
      {"application_surface_is_enabled", 0, 1}, {"application_get_position", 0, 0}, {"vxg_player_run", 4, 0},
      {"xboxone_fire_event", -1, 1},      {"xboxone_stats_get_social_leaderboard", 7, 1}, {"psn_tick", 0, 1},
      {"extension_stubfunc_real", 0, 0},  {"facebook_post_message", 7, 0},
  };
  for (const Count& c : counts) {
    const SBuiltinFunction* row = Function_Row(IdOf(c.name));
    // Stops the test here, since the next lines read through the pointer.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->argumentCount, c.arguments) << c.name;
    EXPECT_EQ(row->flag, c.flag) << c.name;
  }
}

TEST_F(PlatformLibrary, OlderNamesShareTheImplementationOfTheirPlainNames) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Tavrin_AddVirtualKey", "virtual_key_add"},     {"Tavrin_DeleteVirtualKey", "virtual_key_delete"},
      {"Tavrin_ShowVirtualKey", "virtual_key_show"},   {"Tavrin_HideVirtualKey", "virtual_key_hide"},
      {"Tavrin_LoginAchievements", "achievement_login"}, {"Tavrin_PostAchievement", "achievement_post"},
      {"Tavrin_PostScore", "achievement_post_score"},  {"Tavrin_AchievementsAvailable", "achievement_available"},
      {"Tavrin_OpenURL", "url_open"},                  {"Tavrin_OpenURL_ext", "url_open_ext"},
      {"Tavrin_OpenURL_full", "url_open_full"},        {"Tavrin_LeaveRating", "shop_leave_rating"},
      {"Tavrin_GetTimer", "get_timer"},                {"Tavrin_GetConfig", "os_get_config"},
      {"Tavrin_OF_StartDashboard", "openfeint_start"}, {"Tavrin_OF_AddAchievement", "achievement_map_achievement"},
      {"Tavrin_OF_AddLeaderboard", "achievement_map_leaderboard"}, {"Tavrin_OF_IsOnline", "achievement_login_status"},
      {"Tavrin_OF_AcceptChallenge", "openfeint_accept_challenge"}, {"Tavrin_OF_SendChallengeResult", "openfeint_send_result"},
      {"Tavrin_MouseCheckButton", "device_mouse_check_button"}, {"Tavrin_MouseX", "device_mouse_x"},
      {"Tavrin_MouseYRaw", "device_mouse_raw_y"},      {"Tavrin_GetTiltZ", "device_get_tilt_z"},
      {"Tavrin_IsKeypadOpen", "device_is_keypad_open"}, {"Tavrin_OSPauseEvent", "os_is_paused"},
      {"winphone_tile_background_color", "winphone_tile_background_colour"},
      {"xboxone_get_user_count", "video_set_volume"},
  };
  for (const auto& [older, plain] : pairs) {
    // Without this check two names that both lack an implementation would compare equal and pass.
    ASSERT_NE(Implementation(older), nullptr) << older;
    EXPECT_EQ(Implementation(older), Implementation(plain)) << older << " / " << plain;
  }
  // Guards against the comparison above holding for everything: these similar names must keep
  // functions of their own.
  EXPECT_NE(Implementation("url_open"), Implementation("url_open_ext"));
  EXPECT_NE(Implementation("achievement_post"), Implementation("achievement_increment"));
}

// Every row with no arguments at all, compiled and interpreted. No row
// reads an argument that was not passed (the sanitizers watch). Both calls
// answer alike, a row that sets no result leaving the interpreter's
// starting 0, except rows whose answer is new at every call (which then
// grows); every number is finite. The only errors are the non-fatal reports
// of the rows that need their argument, one per call. A missing text reads
// as "".
TEST_F(PlatformLibrary, EveryRowCopesWithNoArguments) {
  // These rows give a new handle, time, request id or map at each call, so the two answers cannot
  // be compared for equality.
  const std::set<std::string> counting = {"Tavrin_AddVirtualKey", "virtual_key_add", "Tavrin_GetTimer", "get_timer",
                                          "cloud_synchronise", "os_get_info"};
  std::map<std::string, std::string> reporting;
  for (const char* name : {"Tavrin_DeleteVirtualKey", "Tavrin_ShowVirtualKey", "Tavrin_HideVirtualKey",
                           "virtual_key_delete", "virtual_key_show", "virtual_key_hide"})
    reporting[name] = "Illegal virtual key handle";
  for (const char* name : {"Tavrin_PostAchievement", "Tavrin_PostScore", "achievement_post", "achievement_post_score",
                           "achievement_increment", "cloud_file_save", "cloud_string_save", "Tavrin_OpenURL",
                           "Tavrin_OpenURL_ext", "Tavrin_OpenURL_full", "url_open", "url_open_ext", "url_open_full",
                           "winphone_tile_cycle_images"})
    reporting[name] = "Illegal argument count";
  const std::map<std::string, std::string> known = {
      {"md5_string_utf8", "s:d41d8cd98f00b204e9800998ecf8427e"},
      {"sha1_string_unicode", "s:da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"base64_encode", "s:"},
      {"display_get_dpi_x", "n:96"},
      {"facebook_status", "s:IDLE"},
      {"achievement_login_status", "n:0"},
  };
  // Accepts only answers of the form "n:" and a number, and leaves the output alone otherwise,
  // which is why callers start it at 0.
  const auto number = [](const std::string& answer, double* out) {
    if (answer.rfind("n:", 0) != 0) return false;
    *out = std::strtod(answer.c_str() + 2, nullptr);
    return true;
  };

  const int32_t first = IdOf("Tavrin_AddVirtualKey");
  test_support::ConsoleCapture log;
  // Counts how many names of the known table were met. A misspelt name there would otherwise be
  // skipped without notice; the check after the loop catches it.
  size_t seen = 0;
  for (int32_t id = first; id < first + TAVRIN_FUNCTION_ROWS; ++id) {
    const std::string name = Function_GetName(id);
    SCOPED_TRACE(name);
    // Errors pile up over the whole loop, so each row looks only at those added after this count.
    const size_t before = Errors().size();
    const std::string compiled = Call(name.c_str());
    const std::string interpreted = Interpret(name.c_str(), "", 0);

    for (const std::string& answer : {compiled, interpreted}) {
      double n = 0;
      if (number(answer, &n)) EXPECT_TRUE(std::isfinite(n)) << answer;
      else EXPECT_TRUE(answer == "undefined" || answer == "array" || answer.rfind("s:", 0) == 0) << answer;
    }
    // Three cases: a counting row must grow from the compiled to the interpreted call, a row
    // without a result must read 0 in the interpreter, and the rest must answer the same twice.
    double a = 0, b = 0;
    if (counting.count(name) != 0) {
      ASSERT_TRUE(number(compiled, &a) && number(interpreted, &b)) << compiled << " / " << interpreted;
      EXPECT_GT(b, a);
    } else if (compiled == "undefined") {
      EXPECT_EQ(interpreted, "n:0");
    } else {
      EXPECT_EQ(interpreted, compiled);
    }
    if (const auto k = known.find(name); k != known.end()) {
      EXPECT_EQ(compiled, k->second);
      ++seen;
    }

    const std::vector<std::string> errors = ErrorsSince(before);
    const auto r = reporting.find(name);
    // Two copies of the message are expected, one from the compiled call and one from the
    // interpreted call. A row outside the reporting table must add none.
    EXPECT_EQ(errors, r != reporting.end() ? std::vector<std::string>(2, r->second) : std::vector<std::string>{});
    // The fatal marks run parallel to the error list, so the same index serves both.
    for (size_t i = before; i < ErrorsFatal().size(); ++i) EXPECT_FALSE(ErrorsFatal()[i]) << Errors()[i];
  }
  EXPECT_EQ(seen, known.size());
  // The loop also calls vxg_player_run, which can ask for a game change; the request is global and
  // has to go before the next test.
  Game_ResetChange();
}

// ---- virtual keys

TEST_F(PlatformLibrary, VirtualKeysTakeTheLowestFreeRecordUntilTheTableIsFull) {
  // The first four arguments are x, y, width and height. The record keeps edges instead: right is
  // 10 + 30 = 40 and bottom is 20 + 40 = 60.
  auto add = [&](double key) { return Call("virtual_key_add", {Num(10), Num(20), Num(30), Num(40), Num(key)}); };
  EXPECT_EQ(add(65), "n:1");
  // Handles start at 1 and the table at 0, so handle 1 is record 0. The reference follows that
  // record through showing, hiding and deleting.
  const SVirtualKey& first = IO_VirtualKey_Table()[0];
  EXPECT_EQ(first.flags, VIRTUAL_KEY_IN_USE);
  EXPECT_EQ(first.right, 40);
  EXPECT_EQ(first.bottom, 60);
  EXPECT_EQ(first.key, 65);
  EXPECT_EQ(first.button, 0);
  Call("virtual_key_show", {Num(1)});
  // The flags are separate bits: showing adds one to the in-use bit, and hiding takes only that
  // one away, so the record stays taken.
  EXPECT_EQ(first.flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN);
  Call("Tavrin_HideVirtualKey", {Num(1)});
  EXPECT_EQ(first.flags, VIRTUAL_KEY_IN_USE);
  Call("virtual_key_delete", {Num(1)});
  // The deleted record is the lowest free one again, so handle 1 comes back for a different key.
  EXPECT_EQ(add(66), "n:1");
  // Handle 1 is still taken, so the loop starts at 2 and runs until each record is in use. The add
  // after it answers -1 without reporting an error.
  for (int i = 2; i <= IO_VIRTUAL_KEY_SLOTS; ++i) ASSERT_EQ(add(67), "n:" + std::to_string(i));
  EXPECT_EQ(add(67), "n:-1");
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(PlatformLibrary, IllegalHandlesAndKeyCodesChangeNothing) {
  for (const char* name : {"virtual_key_delete", "virtual_key_show", "virtual_key_hide"}) {
    // Handles start at 1, so 0 and -3 lie below the range, while 129 lies above it.
    for (double handle : {0.0, 129.0, -3.0}) {
      // Clearing before each call makes sure that the message checked was raised by this call and
      // not left from the round before.
      ClearErrors();
      Call(name, {Num(handle)});
      EXPECT_EQ(LastError(), "Illegal virtual key handle") << name << " " << handle;
    }
  }
  // A handle of a free record is no error.
  ClearErrors();
  Call("virtual_key_delete", {Num(5)});
  EXPECT_TRUE(Errors().empty());
  // Key codes index the 256-entry keyboard arrays.
  for (double key : {-1.0, 256.0, 1000.0})
    EXPECT_EQ(Call("virtual_key_add", {Num(0), Num(0), Num(8), Num(8), Num(key)}), "n:-1") << key;
  // 255 is the highest key code accepted. It gets handle 1, which shows that the refused calls
  // above took no record.
  EXPECT_EQ(Call("virtual_key_add", {Num(0), Num(0), Num(8), Num(8), Num(255)}), "n:1");
}

// ---- URLs

class PlatformUrls : public PlatformLibrary {
 protected:
  // Stands in for the system's opener and records what it is given, one argument per line, which
  // is why the expected texts end in a line break.
  StubOpener opener;
};

TEST_F(PlatformUrls, WebAddressesGoToTheOpenerAsTheyStand) {
  EXPECT_EQ(Call("url_open", {Str("https://example.org/a?b=1")}), "n:0");
  EXPECT_EQ(opener.Arguments(), "https://example.org/a?b=1\n");
  // Drops the recorded arguments, so the next check sees only what the next call passes on.
  opener.Forget();
  // The further arguments of the longer forms are ignored.
  EXPECT_EQ(Call("url_open_full", {Str("http://example.org/"), Str("_blank"), Str("status=1")}), "n:0");
  EXPECT_EQ(opener.Arguments(), "http://example.org/\n");
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(PlatformUrls, ABareNameOpensTheSavedOrIncludedFile) {
  // The same name lies in both folders and the saved file must win. The name that exists only in
  // the game folder shows the fallback.
  WriteBytes(s_save + "notes.txt", "saved");
  WriteBytes(s_game + "notes.txt", "included");
  WriteBytes(s_game + "manual.txt", "included");
  EXPECT_EQ(Call("url_open", {Str("notes.txt")}), "n:0");
  EXPECT_EQ(opener.Arguments(), "file://" + s_save + "notes.txt\n");
  opener.Forget();
  EXPECT_EQ(Call("url_open_ext", {Str("manual.txt"), Str("_self")}), "n:0");
  EXPECT_EQ(opener.Arguments(), "file://" + s_game + "manual.txt\n");
  opener.Forget();
  // A name that looks like a query or an escape still names its file.
  WriteBytes(s_save + "50%20off#1?.txt", "x");
  EXPECT_EQ(Call("url_open", {Str("50%20off#1?.txt")}), "n:0");
  // The file name is escaped on its way into the file address: % becomes %25, # becomes %23 and ?
  // becomes %3F. Unescaped, the # would start a fragment and the %20 would be read as a space.
  EXPECT_EQ(opener.Arguments(), "file://" + s_save + "50%2520off%231%3F.txt\n");
  EXPECT_TRUE(Errors().empty()) << LastError();
}

TEST_F(PlatformUrls, MisuseIsReportedAndOpensNothing) {
  const char* missing =
      "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
  struct Case {
    const char* name;
    std::vector<SValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"url_open", {Num(5)}, "Illegal argument type"});
  cases.push_back({"url_open", {}, "Illegal argument count"});
  cases.push_back({"url_open", {Str("http://a/"), Str("b")}, "Illegal argument count"});
  cases.push_back({"url_open_ext", {}, "Illegal argument count"});
  cases.push_back({"url_open", {Str("nowhere.txt")}, missing});
  // A drive letter makes a file name.
  cases.push_back({"url_open", {Str("C:\\x.txt")}, missing});
  cases.push_back({"url_open", {Str("file:/C:/x.txt")}, "file URI protocol not support."});
  cases.push_back({"url_open", {Str("file:///C:/x.txt")}, "file URI protocol not support."});
  for (Case& c : cases) {
    ClearErrors();
    // The arguments are moved into the call, so a case can be run only once. Misuse still answers
    // 0, so the error text is what tells it from success.
    EXPECT_EQ(Call(c.name, std::move(c.args)), "n:0") << c.error;
    EXPECT_EQ(LastError(), c.error);
  }
  // Checked once after the loop, so it covers all the cases above together.
  EXPECT_FALSE(opener.Ran());
  // Other schemes stop at the opener's own refusal.
  ClearErrors();
  test_support::ConsoleCapture log;
  // This scheme gets past the protocol check, so the refusal comes later and looks different: the
  // result is 1 instead of 0, with an error of its own, and the opener is still not run.
  EXPECT_EQ(Call("url_open", {Str("javascript:alert(1)")}), "n:1");
  EXPECT_EQ(LastError(), "Could not launch openUrl");
  EXPECT_FALSE(opener.Ran());
  EXPECT_EQ(Call("url_get_domain", {Str("x")}), "s:localhost");
}

// ---- the system

TEST_F(PlatformLibrary, SystemQueriesAnswerForThisPlatform) {
  EXPECT_EQ(Call("Tavrin_GetPlatform"), "n:0");
  EXPECT_EQ(Call("Tavrin_GetDevice"), "n:-1");
  EXPECT_EQ(Call("Tavrin_GetCPUDetails"), "n:0");
  EXPECT_EQ(Call("code_is_compiled"), "n:1");
  EXPECT_EQ(Call("os_request_permission", {Str("camera")}), "n:0");
  EXPECT_EQ(Call("os_lock_orientation", {Num(1)}), "n:0");
  EXPECT_EQ(Call("url_get_domain"), "s:localhost");
  EXPECT_EQ(OS_GetType(), 0);
  const std::string language = Call("os_get_language");
  // Either the placeholder for an unknown language or a code of at least two letters, which with
  // the "s:" prefix makes four characters. The answer depends on the machine, so no exact value is
  // expected.
  EXPECT_TRUE(language == "s:--" || language.size() >= 4) << language;
}

TEST_F(PlatformLibrary, TheInfoMapIsNewOnEachCallAndHoldsTheSaltedMachineId) {
  const std::string first = Call("os_get_info");
  const std::string second = Call("os_get_info");
  ASSERT_NE(first, second);
  // The answer is "n:" followed by the map's id, so the number starts at the third character.
  const int32_t map = std::stoi(first.substr(2));
  // Held to the end of the test, because the entry found below points into the map and is read
  // until the last line.
  DsMutexGuard lock;
  CDS_Map* info = DsMap_Get(map);
  ASSERT_NE(info, nullptr);
  SValue key;
  Value_InitString(&key, "udid");
  const SDsMapEntry* found = info->Find(&key);
  // The key is needed only for the search. The entry belongs to the map, so it can be read after
  // the key is freed.
  Value_Free(&key);
  ASSERT_NE(found, nullptr);
  const SValue* udid = &found->value;
  ASSERT_EQ(Value_Kind(udid), VALUE_STRING);
  const std::string text = udid->str->text;
  // The id depends on the machine, so only its shape is checked: the fixed text for no id, or 36
  // characters with a dash after the first eight, as in a UUID.
  EXPECT_TRUE(text == "NOT SUPPORTED" || (text.size() == 36 && text[8] == '-')) << text;
}

TEST_F(PlatformLibrary, ThePauseEventHoldsForTheOneStepAfterARequest) {
  test_support::ConsoleCapture log;
  // Two requests before a step count as one. Neither shows until the frame hook runs, so
  // os_is_paused still answers 0 right after them.
  Tavrin_RequestPauseEvent();
  Tavrin_RequestPauseEvent();
  EXPECT_EQ(Call("os_is_paused"), "n:0");
  std::vector<std::string> seen;
  for (int step = 0; step < 3; ++step) {
    Tavrin_FrameHook();
    seen.push_back(Call("os_is_paused"));
  }
  // The first hook raises the event, the second drops it and the third finds nothing to do. The
  // log agrees, with one line for each change.
  EXPECT_EQ(seen, (std::vector<std::string>{"n:1", "n:0", "n:0"}));
  EXPECT_EQ(log.text, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(PlatformLibrary, ThePlayerRunsOnlyTheGamesOwnFiles) {
  test_support::ConsoleCapture log;
  WriteBytes(s_save + "saved.win", "x");
  WriteBytes(s_game + "both.win", "x");
  WriteBytes(s_save + "both.win", "x");
  // A copy in the save area is enough to refuse the name, even though the game folder holds the
  // file as well.
  for (const char* file : {"saved.win", "both.win", "nowhere.win"}) {
    Call("vxg_player_run", {Str(file), Str("args"), Num(0), Num(0)});
    EXPECT_FALSE(Game_ChangeRequested()) << file;
  }
  // Now the file exists in the game folder alone, the one arrangement that is accepted.
  WriteBytes(s_game + "other.win", "x");
  Call("vxg_player_run", {Str("other.win"), Str("args"), Num(0), Num(0)});
  EXPECT_TRUE(Game_ChangeRequested());
  // The request is global and would otherwise still be pending in later tests.
  Game_ResetChange();
  EXPECT_NE(log.text.find("Launching game from vxg_player_run..\n"), std::string::npos) << log.text;
}

// ---- encodings and digests

TEST_F(PlatformLibrary, Base64FollowsTheStandardAndStopsAtForeignCharacters) {
  // The lengths go through each padding case: one byte left over gives two characters and "==",
  // two bytes give three characters and "=", and a full group of three needs none.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Call("base64_encode", {Str(plain)}), std::string("s:") + encoded);
    EXPECT_EQ(Call("base64_decode", {Str(encoded)}), std::string("s:") + plain);
  }
  // Groups before a foreign character, a short last group, a zero byte.
  EXPECT_EQ(Call("base64_decode", {Str("Zm9v*YmFy")}), "s:foo");
  // Padding may be missing. Two characters left over carry one byte and three carry two, but the
  // single Z two lines down holds only 6 bits and adds nothing.
  EXPECT_EQ(Call("base64_decode", {Str("Zm9vYg")}), "s:foob");
  EXPECT_EQ(Call("base64_decode", {Str("Zm9vYmE")}), "s:fooba");
  EXPECT_EQ(Call("base64_decode", {Str("Zm9vYmFyZ")}), "s:foobar");
  // The four characters decode to the bytes 61 00 62, and the text ends at the zero byte, so only
  // "a" is left.
  EXPECT_EQ(Call("base64_decode", {Str("YQBi")}), "s:a");
  // A number is turned into its text first, so this encodes the two characters "12".
  EXPECT_EQ(Call("base64_encode", {Num(12)}), "s:MTI=");
}

TEST_F(PlatformLibrary, DigestsAreLowerCaseHexOfTheStandardAlgorithms) {
  // The 80-character input is longer than one 64-byte block, so the digest has to carry its state
  // into a second one.
  const std::pair<const char*, const char*> md5[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, hex] : md5) EXPECT_EQ(Call("md5_string_utf8", {Str(text)}), std::string("s:") + hex);
  // The last text is 56 bytes long. With the end mark and the 8-byte length it no longer fits in
  // 64 bytes, so the padding needs a block of its own.
  const std::pair<const char*, const char*> sha1[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const auto& [text, hex] : sha1) EXPECT_EQ(Call("sha1_string_utf8", {Str(text)}), std::string("s:") + hex);
  // The unicode forms: 16-bit units, low byte first; U+00E9 is E9 00.
  EXPECT_EQ(Call("md5_string_unicode", {Str("abc")}), "s:ce1473cf80c6b3fda8e3dfc006adc315");
  EXPECT_EQ(Call("sha1_string_unicode", {Str("abc")}), "s:9f04f41a848514162050e3d68c1a7abb441dc2b5");
  // The two UTF-8 bytes are decoded to one character before hashing, so the digest covers E9 00
  // and not C3 A9.
  EXPECT_EQ(Call("md5_string_unicode", {Str("\xC3\xA9")}), "s:ed71e8ffd3d8c47c1a2e22c53cd384aa");
  EXPECT_EQ(Call("sha1_string_unicode", {Str("\xC3\xA9")}), "s:29cb44b6fba6968e58a7088a126fedc445f76645");
  EXPECT_EQ(Call("md5_string_unicode", {Str("")}), "s:d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(PlatformLibrary, FileDigestsPreferTheSaveAreaAndGiveNothingForAMissingFile) {
  // The two files of this name differ, so the digest tells which one was read. 5000 bytes are 78
  // blocks of 64 and a rest of 8, which tests reading across many blocks.
  WriteBytes(s_save + "data.bin", std::string(5000, 'x'));
  WriteBytes(s_game + "data.bin", "file content");
  WriteBytes(s_game + "game.bin", "file content");
  WriteBytes(s_save + "empty.bin", "");
  EXPECT_EQ(Call("md5_file", {Str("data.bin")}), "s:a6bb7bde3251ca2d810d32dadd9e8ae7");
  EXPECT_EQ(Call("sha1_file", {Str("data.bin")}), "s:c068a1f54d77965b428a7969125313ce29abb93b");
  EXPECT_EQ(Call("md5_file", {Str("game.bin")}), "s:d10b4c3ff123b26dc068d43a8bef2d23");
  EXPECT_EQ(Call("sha1_file", {Str("empty.bin")}), "s:da39a3ee5e6b4b0d3255bfef95601890afd80709");
  test_support::ConsoleCapture log;
  // A missing file gives an empty text, with nothing printed, no error raised and no report made.
  // A caller has only the empty result to go by.
  EXPECT_EQ(Call("md5_file", {Str("missing.bin")}), "s:");
  EXPECT_EQ(Call("sha1_file", {Str("missing.bin")}), "s:");
  EXPECT_EQ(log.text, "");
  EXPECT_TRUE(Errors().empty() && reports.empty());
}

// ---- GUI size and device mouse

TEST_F(PlatformLibrary, TheGuiSizeFollowsTheWindowUntilItIsSet) {
  // The window's size as the platform layer reports it.
  const int32_t savedWidth = g_Display.backBufferWidth, savedHeight = g_Display.backBufferHeight;
  g_Display.backBufferWidth = 800;
  g_Display.backBufferHeight = 600;
  EXPECT_EQ(Call("display_get_gui_width"), "n:800");
  EXPECT_EQ(Call("display_get_gui_height"), "n:600");
  EXPECT_EQ(Call("display_set_gui_size", {Num(416), Num(240)}), "n:0");
  EXPECT_EQ(Call("display_get_gui_width"), "n:416");
  EXPECT_EQ(Call("display_get_gui_height"), "n:240");
  EXPECT_FALSE(g_DrawPass.guiMaximise);
  // Called with no arguments it drops the size set before and follows the window again, leaving
  // the offsets marked as unset.
  Call("display_set_gui_maximise");
  EXPECT_EQ(Call("display_get_gui_width"), "n:800");
  EXPECT_TRUE(g_DrawPass.guiMaximise);
  EXPECT_EQ(g_DrawPass.maximiseXOffset, GUI_OFFSET_UNSET);
  // The arguments are the x scale, the y scale and the x offset. The fourth, the y offset, is not
  // passed and so stays unset.
  Call("display_set_gui_maximise", {Num(2), Num(3), Num(10)});
  EXPECT_EQ(g_DrawPass.maximiseYScale, 3.0f);
  EXPECT_EQ(g_DrawPass.maximiseXOffset, 10.0f);
  EXPECT_EQ(g_DrawPass.maximiseYOffset, GUI_OFFSET_UNSET);
  // Back to a set size: maximise off, scales and offsets reset.
  Call("display_set_gui_size", {Num(-1), Num(100)});
  EXPECT_EQ(Call("display_get_gui_width"), "n:800");
  EXPECT_EQ(Call("display_get_gui_height"), "n:100");
  EXPECT_EQ(g_DrawPass.maximiseXScale, 1.0f);
  EXPECT_EQ(g_DrawPass.maximiseXOffset, GUI_OFFSET_UNSET);
  g_Display.backBufferWidth = savedWidth;
  g_Display.backBufferHeight = savedHeight;
}

TEST_F(PlatformLibrary, DeviceMouseRowsAnswerOnlyForTheTenDevices) {
  // Button number 0 answers 1 here although the test presses nothing, while -1 and 4 answer 0.
  EXPECT_EQ(Call("device_mouse_check_button", {Num(0), Num(0)}), "n:1");
  EXPECT_EQ(Call("device_mouse_check_button", {Num(0), Num(-1)}), "n:0");
  EXPECT_EQ(Call("device_mouse_check_button", {Num(0), Num(4)}), "n:0");
  EXPECT_EQ(Call("device_mouse_check_button_pressed", {Num(0), Num(0)}), "n:1");
  // Devices are numbered 0 to 9, so these two lie just outside. The raw positions answer 0 for
  // them, but the GUI position gives no result at all, which reads as undefined.
  for (double device : {10.0, -1.0}) {
    EXPECT_EQ(Call("device_mouse_raw_x", {Num(device)}), "n:0");
    EXPECT_EQ(Call("device_mouse_raw_y", {Num(device)}), "n:0");
    EXPECT_EQ(Call("device_mouse_x_to_gui", {Num(device)}), "undefined");
  }
  EXPECT_EQ(Call("device_mouse_x_to_gui", {Num(0)}), "n:0");
  EXPECT_EQ(Call("device_get_tilt_x"), "n:0");
  EXPECT_EQ(Call("device_is_keypad_open"), "n:0");
  EXPECT_EQ(Call("display_get_dpi_x").substr(0, 2), "n:");
}

TEST_F(PlatformLibrary, TheApplicationSurfaceSwitchesReachTheRenderer) {
  // Each switch is turned off and then on again. The enabling switch is read back through its own
  // row, the drawing switch from the renderer's global.
  Call("application_surface_enable", {Num(0)});
  EXPECT_EQ(Call("application_surface_is_enabled"), "n:0");
  Call("application_surface_enable", {Num(1)});
  EXPECT_EQ(Call("application_surface_is_enabled"), "n:1");
  Call("application_surface_draw_enable", {Num(0)});
  EXPECT_FALSE(g_GameDefaults.appSurfaceAutoDraw);
  Call("application_surface_draw_enable", {Num(1)});
  EXPECT_TRUE(g_GameDefaults.appSurfaceAutoDraw);
  EXPECT_EQ(Call("application_get_position"), "array");
}

TEST_F(PlatformLibrary, ReleaseModeSwitchesTheRunTimeChecksOffAndOn) {
  // The threshold is inclusive here: 0.5 already turns release mode on, and 0.49 leaves it off.
  // The runner's flag and the data structures' flag must change together.
  Call("vdl_release_mode", {Num(0.5)});
  EXPECT_FALSE(g_Runner.checks);
  EXPECT_FALSE(Ds_RuntimeChecks());
  // Runs last so that the checks are on when the test ends; the destructor of this fixture does
  // not set them back.
  Call("vdl_release_mode", {Num(0.49)});
  EXPECT_TRUE(g_Runner.checks);
  EXPECT_TRUE(Ds_RuntimeChecks());
}

// ---- stubbed services

TEST_F(PlatformLibrary, AchievementPostsCheckTheirArguments) {
  // The arguments of each case, made afresh for every call.
  const std::pair<std::vector<SValue> (*)(), const char*> cases[] = {
      {[] { return std::vector<SValue>{Str("first_win"), Num(1)}; }, ""},
      {[] { return std::vector<SValue>{Num(1), Num(1)}; }, "Illegal argument type"},
      {[] { return std::vector<SValue>{Str("first_win"), Str("1")}; }, "Illegal argument type"},
      {[] { return std::vector<SValue>{Str("first_win")}; }, "Illegal argument count"},
  };
  // Each posting row gets the same four cases. All of them answer 0, so only the error text
  // separates an accepted call from a refused one.
  for (const char* name : {"achievement_post", "achievement_increment", "achievement_post_score"}) {
    for (const auto& [args, error] : cases) {
      ClearErrors();
      EXPECT_EQ(Call(name, args()), "n:0") << name;
      EXPECT_EQ(LastError(), error) << name;
    }
  }
  // The service is off here: nothing is queued.
  EXPECT_EQ(AchievementCache_Count(), 0);
  EXPECT_EQ(Call("achievement_available"), "n:0");
}

TEST_F(PlatformLibrary, StubsAnswerWithTheirFixedValues) {
  struct Case {
    const char* name;
    std::vector<SValue> args;
    const char* result;
    const char* error;
  };
  std::vector<Case> cases;
  // Slots run from 0 to 4, so 5 is the first one refused and 4 the last one taken. Both calls read
  // as undefined, since ads_move sets no result.
  cases.push_back({"ads_move", {Num(0), Num(0), Num(5)}, "undefined", "Illegal advertising slot number"});
  cases.push_back({"ads_move", {Num(0), Num(0), Num(4)}, "undefined", ""});
  cases.push_back({"ads_disable", {Num(-1)}, "undefined", "Illegal advertising slot number"});
  cases.push_back({"ads_get_display_width", {Num(2)}, "n:0", ""});
  cases.push_back({"ads_get_display_height", {Num(9)}, "undefined", "Illegal advertising slot number"});
  cases.push_back({"facebook_status", {}, "s:IDLE", ""});
  cases.push_back({"facebook_login", {Num(1), Num(2)}, "n:0", ""});
  cases.push_back({"facebook_user_id", {}, "s:", ""});
  cases.push_back({"facebook_check_permission", {Str("email")}, "n:0", ""});
  cases.push_back({"openfeint_accept_challenge", {}, "s:", ""});
  cases.push_back({"achievement_login_status", {}, "n:0", ""});
  cases.push_back({"achievement_get_info", {Str("x")}, "n:0", ""});
  cases.push_back({"achievement_show", {Num(1), Str("x")}, "undefined", ""});
  cases.push_back({"extension_stubfunc_real", {}, "n:0", ""});
  cases.push_back({"extension_stubfunc_string", {}, "s:", ""});
  cases.push_back({"xboxone_get_user_count", {}, "n:-1", ""});
  // The arguments are ignored and the answer stays -1.
  cases.push_back({"psn_tick", {Str("any"), Num(3)}, "n:-1", ""});
  cases.push_back({"winphone_tile_cycle_images", {}, "n:0", "Illegal argument count"});
  for (Case& c : cases) {
    ClearErrors();
    // The arguments are moved out of the case, so a case serves for one call only.
    EXPECT_EQ(Call(c.name, std::move(c.args)), c.result) << c.name;
    EXPECT_EQ(LastError(), c.error) << c.name;
  }
}

TEST_F(PlatformLibrary, CloudRequestsTakeANewIdEach) {
  // Cloud rows of different kinds draw on one counter. With the first id as n, the second save
  // gets n + 1 and the synchronise n + 2.
  const std::string first = Call("cloud_string_save", {Str("text"), Str("desc")});
  const std::string second = Call("cloud_string_save", {Str("text"), Str("desc")});
  ASSERT_EQ(first.substr(0, 2), "n:");
  EXPECT_EQ(std::stoi(second.substr(2)), std::stoi(first.substr(2)) + 1);
  EXPECT_EQ(std::stoi(Call("cloud_synchronise").substr(2)), std::stoi(first.substr(2)) + 2);
  test_support::ConsoleCapture log;
  // The file is opened before an id is taken: this failure answers 0 and uses none up, so the next
  // good save gets n + 3.
  EXPECT_EQ(Call("cloud_file_save", {Str("absent.sav"), Str("desc")}), "n:0");
  EXPECT_EQ(log.text, "ERROR!!! :: Failed to open file: absent.sav\n");
  WriteBytes(s_save + "slot.sav", "state");
  EXPECT_EQ(std::stoi(Call("cloud_file_save", {Str("slot.sav"), Str("desc")}).substr(2)),
            std::stoi(first.substr(2)) + 3);
  EXPECT_EQ(Call("cloud_string_save", {Num(1), Num(2)}), "n:0");
  EXPECT_EQ(LastError(), "Illegal argument type");
}

TEST_F(PlatformLibrary, CloudAnswersBecomeEventMaps) {
  // Reads one entry as text: a string as it stands, a number with six decimals, so 5 gives
  // "5.000000", and "none" for a key that is not there. The lock is taken for each lookup and held
  // until the value has been copied.
  auto entry = [](int32_t map, const char* key) {
    DsMutexGuard lock;
    SValue k;
    Value_InitString(&k, key);
    const SDsMapEntry* found = DsMap_Get(map)->Find(&k);
    Value_Free(&k);
    if (found == nullptr) return std::string("none");
    const SValue* value = &found->value;
    return Value_Kind(value) == VALUE_STRING ? std::string(value->str->text) : std::to_string(value->real);
  };
  const char both[] = "desc\0result";
  // The size leaves out the zero that the compiler adds: 4 + 1 + 6 = 11 bytes. The zero in the
  // middle splits the two texts, and the second one ends with the data.
  const int32_t done = Tavrin_CloudResult(4, 0, reinterpret_cast<const uint8_t*>(both), sizeof both - 1);
  ASSERT_GE(done, 0);
  EXPECT_EQ(entry(done, "description"), "desc");
  EXPECT_EQ(entry(done, "resultString"), "result");
  // On success the error entry is the number 0, not an empty text. A negative status, as in the
  // next call, puts the text under errorString instead.
  EXPECT_EQ(entry(done, "errorString"), "0.000000");
  // An unterminated text ends with the data.
  const int32_t failed = Tavrin_CloudResult(5, -2, reinterpret_cast<const uint8_t*>("oops"), 4);
  EXPECT_EQ(entry(failed, "errorString"), "oops");
  EXPECT_EQ(entry(failed, "status"), "-2.000000");
  EXPECT_EQ(entry(failed, "id"), "5.000000");
  Async_FreeAll();
}

TEST_F(PlatformLibrary, AnalyticsPairsAndPhoneTilesSayWhatIsWrong) {
  // After the event's name the arguments are read in pairs of a string and a number. A last string
  // without a partner is passed over without a report.
  Call("analytics_event_ext", {Str("level"), Str("score"), Num(1), Str("trailing")});
  EXPECT_TRUE(reports.empty());
  // Here the number comes before the string, so the pair is reported.
  Call("analytics_event_ext", {Str("level"), Num(1), Str("score")});
  EXPECT_EQ(reports, std::vector<std::string>{"malformed analytics parameter must be string, number pair"});
  test_support::ConsoleCapture log;
  EXPECT_EQ(Call("winphone_tile_title", {Num(5)}), "n:0");
  EXPECT_EQ(Call("winphone_tile_small_background_image", {Str("a.png")}), "n:0");
  EXPECT_EQ(Call("winphone_tile_count", {Num(3)}), "undefined");
  EXPECT_EQ(Call("winphone_tile_cycle_images", {Str("a.png"), Str("b.png")}), "n:0");
  // One line for each of the four calls, in order: the first has an argument of the wrong type and
  // gets its own message, the other three get the general one.
  EXPECT_EQ(log.text,
            "incorrect arguments to winphone_tile_title( title )\n"
            "Windows Phone functionality not supported on this platform\n"
            "Windows Phone functionality not supported on this platform\n"
            "Windows Phone functionality not supported on this platform\n");
}

// ---- the achievement cache

class AchievementCache : public PlatformLibrary {
 protected:
  std::string FilePath() const { return s_save + "playerachievementcache.dat"; }
  // Builds the bytes of one entry as the file holds it: the type in four bytes, low byte first,
  // the name with a closing zero, then the value in four bytes. Record(1, "a", 5) takes 4 + 1 + 1
  // + 4 = 10 bytes.
  static std::string Record(int32_t type, const std::string& name, uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(static_cast<uint32_t>(type) >> shift);
    bytes += name;
    bytes += '\0';
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift);
    return bytes;
  }
  // Gives the float's bit pattern rather than its rounded value, so 1.5 becomes 0x3FC00000.
  // Entries with fractional values are stored this way.
  static uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
};

TEST_F(AchievementCache, TheFileLoadsInOrderAndSavesTheSameBytes) {
  const std::string file = Record(1, "a", 5) + Record(2, "bb", FloatBits(1.5f));
  // 10 bytes for the first record and 11 for the second, whose name is one character longer. This
  // checks the test's own data before it is used.
  ASSERT_EQ(file.size(), 21u);
  WriteBytes(FilePath(), file);
  // The fixture registered before the file existed, so registering again is what loads it.
  Register();
  ASSERT_EQ(AchievementCache_Count(), 2);
  const SAchievementEntry* head = AchievementCache_Head();
  EXPECT_STREQ(head->name, "a");
  EXPECT_EQ(head->value, 5u);
  EXPECT_STREQ(head->next->name, "bb");
  EXPECT_EQ(head->next->value, FloatBits(1.5f));
  // With the loaded file removed, the bytes compared below can only come from the save at
  // shutdown, which also empties the list.
  std::remove(FilePath().c_str());
  Tavrin_ShutDownHook();
  EXPECT_EQ(ReadFileBytes(FilePath()), file);
  EXPECT_EQ(AchievementCache_Count(), 0);
  // Disabled here: the entries stay pending.
  Register();
  // The service is off, so steps neither send the entries nor drop them.
  for (int i = 0; i < 5; ++i) Tavrin_FrameHook();
  EXPECT_EQ(AchievementCache_Count(), 2);
}

TEST_F(AchievementCache, ACutLastRecordIsNotRead) {
  const std::string whole = Record(1, "a", 5);
  // The second record is 11 bytes long. The first cut ends inside the name before its closing
  // zero, the second after two bytes of the value, and the third after two bytes of the type. Each
  // time only the whole record before the cut may load.
  for (const std::string& cut : {whole + Record(1, "bb", 7).substr(0, 6), whole + Record(1, "bb", 7).substr(0, 9),
                                 whole + std::string("\x01\x00", 2)}) {
    // Starts each round with an empty list, so the count of 1 comes from this round's file alone.
    AchievementCache_Clear();
    WriteBytes(FilePath(), cut);
    Register();
    EXPECT_EQ(AchievementCache_Count(), 1) << cut.size();
  }
}

TEST_F(AchievementCache, AnEmptyListWritesNothingUntilAnEntryWent) {
  // Nothing was loaded or added, so shutting down must not create a file.
  Tavrin_ShutDownHook();
  EXPECT_FALSE(FileExists(FilePath()));
  // Adding an entry writes the file at once, without waiting for the shutdown.
  AchievementCache_Add(1, "a", 5);
  EXPECT_EQ(ReadFileBytes(FilePath()), Record(1, "a", 5));
  // Once an entry was removed, the empty list has to be written too; otherwise the old file would
  // bring the entry back at the next start.
  AchievementCache_Remove(AchievementCache_Head());
  EXPECT_TRUE(FileExists(FilePath()));
  EXPECT_EQ(ReadFileBytes(FilePath()), "");
  Register();
  EXPECT_EQ(AchievementCache_Count(), 0);
}

TEST_F(AchievementCache, TheListHoldsAtMost2049Entries) {
  std::string file;
  // The entries share one name and are still counted one by one, so equal names are not merged.
  for (int i = 0; i < 2100; ++i) file += Record(1, "n", static_cast<uint32_t>(i));
  WriteBytes(FilePath(), file);
  Register();
  // The list may reach one more than the constant. Records past that are dropped on loading, and a
  // later add on a full list changes nothing.
  EXPECT_EQ(AchievementCache_Count(), ACHIEVEMENT_CACHE_MAX_PENDING + 1);
  AchievementCache_Add(1, "late", 1);
  EXPECT_EQ(AchievementCache_Count(), ACHIEVEMENT_CACHE_MAX_PENDING + 1);
}

TEST_F(AchievementCache, PostsJoinTheCacheWhileTheServiceIsOn) {
  AchievementCache_SetEnabled(true);
  EXPECT_EQ(Call("achievement_available"), "n:1");
  // Plain posts are kept as type 2 and increments as type 3, both with float bits, while a score
  // is type 1 with a whole number. The file lists them in the order of the calls.
  Call("achievement_post", {Str("win"), Num(1.5)});
  Call("achievement_increment", {Str("steps"), Num(2)});
  Call("Tavrin_PostScore", {Str("score"), Num(7)});
  EXPECT_EQ(ReadFileBytes(FilePath()),
            Record(2, "win", FloatBits(1.5f)) + Record(3, "steps", FloatBits(2.0f)) + Record(1, "score", 7));
}

// What the fake service answers when a score is posted: true for taken, false for a post that
// could not go out.
bool s_serviceTakes = true;
// The posts that reached the fake service, as name=value. It outlives a test, so the test clears
// it before use.
std::vector<std::string> s_posted;

TEST_F(AchievementCache, TheSenderRetriesAfterAFailureAtTheBackOfTheList) {
  // The lambda captures nothing and reaches the test through the two variables above. The hook is
  // global and is reset at the end.
  g_AchievementServiceHooks.postScore = [](const char* name, int32_t value) {
    s_posted.push_back(std::string(name) + "=" + std::to_string(value));
    return s_serviceTakes;
  };
  s_posted.clear();
  // Type 7 is not one of the types that the posting rows store, so the sender drops this entry
  // instead of posting it.
  AchievementCache_Add(7, "bad", 0);
  AchievementCache_Add(1, "first", 1);
  AchievementCache_Add(1, "second", 2);
  AchievementCache_SetEnabled(true);
  // The invalid entry goes at once, then 600 steps pass before the next.
  AchievementCache_Process();
  EXPECT_EQ(AchievementCache_Count(), 2);
  EXPECT_EQ(AchievementCache_State(), ACHIEVEMENT_BACKOFF);
  // The wait of RETRY_STEPS calls and one more pass without a post; only the call after these
  // sends. Sending too early would show up in the list of posts.
  for (int i = 0; i < ACHIEVEMENT_CACHE_RETRY_STEPS + 1; ++i) AchievementCache_Process();
  EXPECT_TRUE(s_posted.empty());
  AchievementCache_Process();
  EXPECT_EQ(s_posted, std::vector<std::string>{"first=1"});
  // The sender now does nothing more until an answer arrives. An answer is only noted when it is
  // given, and the next Process call acts on it.
  EXPECT_EQ(AchievementCache_State(), ACHIEVEMENT_WAITING);
  // Refused: moved behind the other entry.
  AchievementCache_Answer(ACHIEVEMENT_REFUSED);
  AchievementCache_Process();
  EXPECT_STREQ(AchievementCache_Head()->name, "second");
  // The full wait starts again after a refusal. The entry is kept, only behind the other one, so a
  // single bad post does not block the list.
  EXPECT_EQ(AchievementCache_Wait(), ACHIEVEMENT_CACHE_RETRY_STEPS);
  // The same count as before, but with the sending call included, so "second" is posted on the
  // last round.
  for (int i = 0; i < ACHIEVEMENT_CACHE_RETRY_STEPS + 2; ++i) AchievementCache_Process();
  AchievementCache_Answer(ACHIEVEMENT_ACCEPTED);
  AchievementCache_Process();
  EXPECT_EQ(s_posted, (std::vector<std::string>{"first=1", "second=2"}));
  ASSERT_EQ(AchievementCache_Count(), 1);
  EXPECT_STREQ(AchievementCache_Head()->name, "first");
  // The accepted entry has left the file as well as the list, so it would not be sent again after
  // a restart.
  EXPECT_EQ(ReadFileBytes(FilePath()), Record(1, "first", 1));
  // A post that cannot go out counts as refused.
  s_serviceTakes = false;
  AchievementCache_Process();
  // No answer is given here: the hook's false result alone sets the state. The post was also tried
  // right away, since an accepted entry starts no wait.
  EXPECT_EQ(AchievementCache_State(), ACHIEVEMENT_REFUSED);
  s_serviceTakes = true;
  g_AchievementServiceHooks = SAchievementServiceHooks{};
}

}  // namespace

// The library's rows in the runner's table: room creation code calls them
// and prints what they give; assigning os_type ends the run with the
// read-only error.
namespace {

TEST(PlatformLibraryBlackBox, TheRunnerAnswersThroughTheLibrary) {
  // Runs the library inside the runner with a small game, so the rows are reached by name through
  // the real table and not through the fixture's helpers.
  TestGame game;
  // Arguments are pushed in reverse, the first one last. For virtual_key_add, 65 is pushed first
  // and is the key, then the height and width of 8, then y and x of 0.
  game.RoomCreationCode(R"(
    .builtin os_type
    push.s "foobar"
    conv.s.v
    call.i base64_encode(argc=1)
    call.i show_debug_message(argc=1)
    popz.v
    push.s "abc"
    conv.s.v
    call.i md5_string_utf8(argc=1)
    call.i show_debug_message(argc=1)
    popz.v
    push.d 65
    conv.d.v
    push.d 8
    conv.d.v
    push.d 8
    conv.d.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    call.i virtual_key_add(argc=5)
    call.i show_debug_message(argc=1)
    popz.v
    call.i xboxone_get_user_count(argc=0)
    call.i show_debug_message(argc=1)
    popz.v
    call.i achievement_available(argc=0)
    call.i show_debug_message(argc=1)
    popz.v
    push.v self.os_type
    call.i show_debug_message(argc=1)
    popz.v
    push.d 3
    conv.d.v
    pop.v.v self.os_type
  )");
  const RunnerRun run = game.Run();
  // One line for each message in order: the encoded text, the digest, handle 1, the fixed -1, the
  // service being off and os_type as 0.
  EXPECT_EQ(run.output, "Zm9vYmFy\n900150983cd24fb0d6963f7d28e17f72\n1\n-1\n0\n0\n") << run.log;
  // The assignment comes after the last message, so the output above is complete before the run
  // ends. The error is looked for in the log, not in the output.
  EXPECT_NE(run.log.find("os_type - read only variable?"), std::string::npos) << run.log;
}

}  // namespace
