// The Steam layer over the linked-in service: the start-up road for each
// backend and fault against its log lines, the callback and call-result
// objects, statistics and achievements on the local backend, the steam_*
// rows with Steam off and the general queries with Steam on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "data/general_info.h"
#include "data/object.h"
#include "net/steam.h"
#include "net/steam_modules.h"
#include "builtins/blackbox_calls.h"
#include "run/runner.h"
#include "support/console_capture.h"
#include "support/runner_process.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/value_builders.h"
#include "support/net_recorder.h"
#include "core/async_request.h"
#include "run/step_events.h"
#include "storage/buffer.h"
#include "storage/ds_functions.h"
#include "storage/ds_map.h"
#include "storage/load_save.h"
#include "steam_fixture.h"

namespace steam_test {

namespace {

using namespace steam_fixture;

// ------------------------------------------------------------- start-up

const char* const kStartedLines =
    "Steam_Init\n"
    "Steam - SteamAPI_InitSafe\n"
    "Steam - SteamClient()->SetWarningMessageHook()\n"
    "Steam - Steam_UserStats_Init()\n"
    "Steam - Steam_RemoteStorage_Init()\n"
    "Steam - Steam_Screenshots_Init()\n"
    "Steam - Steam_Friends_Init()\n"
    "Steam - Steam_UGC_Init()\n"
    "Logged in steam user id 76561197960287930\n"
    "Found 0 subscribed items\n"
    "g_bSteamInitialised being set to true"
    "Steam_Init\n"
    "LoadSteamLib and _steamInit both ok\n";

// Each case starts the service anew and compares the whole log text, so an extra, missing or
// reordered line fails it. The case table pairs a backend and its faults with the lines expected
// and with whether Steam ends up on.
TEST_F(Steam, StartUpRoadsLogTheirLinesAndLeaveSteamOnOrOff) {
  struct Case {
    const char* name;
    int32_t appId;
    steam::Backend backend;
    steam::Faults faults;
    // The application id's own line is kept out because it depends on the sign of the id and on
    // the temporary folder's path. The loop builds it and puts it in front.
    std::string lines;  // after the application id's own line
    bool on;
  };
  steam::Faults twoMissing;
  // The names stand here in the opposite order to the two error lines expected in the log, so the
  // text does not follow the order given here. Both names must be reported, which means the load
  // may not stop at the first entry point it fails to find.
  twoMissing.missingEntryPoints = {"SteamAPI_UnregisterCallResult", "SteamAPI_RunCallbacks"};
  steam::Faults refused;
  refused.refusedInterface = "STEAMAPPS_INTERFACE_VERSION007";
  const std::string fail = "SteamInit failed: ";
  const Case cases[] = {
      {"local", 480, steam::Backend::Local, {}, kStartedLines, true},
      {"negative id", -480, steam::Backend::Local, {}, kStartedLines, true},
      {"absent", 480, steam::Backend::Absent, {},
       "Steam_Init\nERROR: Failed to load steam_api.dll error 126\n"
       "Failed LoadSteamLib() call: Error loading steam_api.dll\n" +
           fail + "Error loading steam_api.dll\n",
       false},
      {"two entry points missing", 480, steam::Backend::Local, twoMissing,
       "Steam_Init\nERROR: Failed to find function SteamAPI_RunCallbacks error 127\n"
       "ERROR: Failed to find function SteamAPI_UnregisterCallResult error 127\n"
       "Failed LoadSteamLib() call: Failed to find steam api functions\n" +
           fail + "Failed to find steam api functions\n",
       false},
      {"not running", 480, steam::Backend::NotRunning, {},
       "Steam_Init\nSteam - SteamAPI_InitSafe\nSteamAPI_InitSafe() failed\nSteam_Init\n" + fail +
           "Steam must be running to play this game (SteamAPI_InitSafe() failed)\n",
       false},
      {"refused interface", 480, steam::Backend::Local, refused,
       "Steam_Init\nSteam - SteamAPI_InitSafe\nSteamInterfaces() failed\nSteam_Init\n" + fail +
           "Failed to get steam interfaces\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Steam_Reset();
    // The cases share one executable folder, and a positive id leaves steam_appid.txt in it.
    // Without this removal the file written by the "local" case would still be there for the
    // "negative id" case, whose check that no file exists would then fail.
    std::remove(m_exeDir.File("steam_appid.txt").c_str());
    m_log.text.clear();
    Start(c.appId, c.backend, c.faults);
    // A positive id is written to the file beside the executable and the log names that path. A
    // negative id writes no file, and the log gives its absolute value: -480 is reported as 480.
    const std::string idLine = c.appId > 0 ? "steamfile:" + m_exeDir.File("steam_appid.txt") + "\n"
                                           : "Steam being initialised with appId 480\n";
    EXPECT_EQ(m_log.text, idLine + c.lines);
    EXPECT_EQ(Steam_IsInitialised(), c.on);
    EXPECT_EQ(Real("steam_initialised"), c.on ? 1 : 0);
    if (c.appId > 0) {
      EXPECT_EQ(ReadFileBytes(m_exeDir.File("steam_appid.txt")), "480");
    } else {
      EXPECT_FALSE(FileExists(m_exeDir.File("steam_appid.txt")));
    }
    // Started or failed, a second start only says so.
    m_log.text.clear();
    // The log is cleared just before, so the single line is this call's whole output. A failed
    // start counts as a start here too: it is not tried again, even in the cases where Steam
    // stayed off.
    Steam_Init();
    EXPECT_EQ(m_log.text, "Steam already initialised\n");
    if (!c.on) {
      // Failed for good: no library, and the tick and the shut-down do
      // nothing.
      EXPECT_EQ(g_SteamState.module, nullptr);
      // The number of calls is remembered rather than the log cleared, because the failed start
      // may itself have called the service. If the tick or the shut-down made a call after that,
      // the two sizes would differ.
      const size_t calls = steam::CallLog().size();
      Steam_Tick();
      Steam_Shutdown();
      EXPECT_EQ(steam::CallLog().size(), calls);
      EXPECT_EQ(m_log.text, "Steam already initialised\n");
    }
  }
}

// Id 0 differs from a failed start. A failed start makes the next Steam_Init say that Steam is
// already initialised, while id 0 records no attempt at all, so a second call logs nothing either.
TEST_F(Steam, ApplicationIdZeroLeavesSteamOffSilently) {
  Start(0);
  EXPECT_EQ(m_log.text, "");
  EXPECT_FALSE(FileExists(m_exeDir.File("steam_appid.txt")));
  EXPECT_TRUE(steam::CallLog().empty());
  EXPECT_EQ(Real("steam_initialised"), 0);
  Steam_Init();  // nothing was tried: still silent
  EXPECT_EQ(m_log.text, "");
}

// The version decides before the id does: with version 12 the id 480 is present but must not be
// used. The empty log shows that no start was attempted, as opposed to one that was tried and
// failed.
TEST_F(Steam, GeneralInformationBeforeFormat13NamesNoApplication) {
  g_GeneralInfo.version = 12;
  Start(480);  // an id left over from an earlier game
  EXPECT_EQ(m_log.text, "");
  EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(Steam, AnUnwritableIdFileIsLoggedAndTheStartGoesOn) {
  // The id file goes beside the executable. Pointing the executable into a folder that was not
  // created makes opening the file fail, without any fault having to be set in the service.
  s_executable = m_exeDir.File("missing/runner");
  Start(480);
  EXPECT_TRUE(m_log.Has("Failed to open " + m_exeDir.File("missing/steam_appid.txt") + "\n"));
  EXPECT_TRUE(Steam_IsInitialised());
}

// The whole call log is compared, so this test fixes the interface versions, the order in which
// they are fetched and the order in which the modules register their callbacks. Adding a callback
// or a call to the start means extending the list at the right place.
TEST_F(Steam, TheStartFetchesInOrderAndStartsTheModulesInOrder) {
  Start(480);
  ASSERT_TRUE(Steam_IsInitialised());
  const std::vector<std::string> expected = {
      "SteamAPI_InitSafe",
      "SteamClient",
      "ISteamClient::GetISteamUser SteamUser018",
      "ISteamClient::GetISteamFriends SteamFriends015",
      "ISteamClient::GetISteamUtils SteamUtils007",
      "ISteamClient::GetISteamMatchmaking SteamMatchMaking009",
      "ISteamClient::GetISteamMatchmakingServers SteamMatchMakingServers002",
      "ISteamClient::GetISteamUserStats STEAMUSERSTATS_INTERFACE_VERSION011",
      "ISteamClient::GetISteamApps STEAMAPPS_INTERFACE_VERSION007",
      "ISteamClient::GetISteamNetworking SteamNetworking005",
      "ISteamClient::GetISteamRemoteStorage STEAMREMOTESTORAGE_INTERFACE_VERSION013",
      "ISteamClient::GetISteamScreenshots STEAMSCREENSHOTS_INTERFACE_VERSION002",
      "ISteamClient::GetISteamHTTP STEAMHTTP_INTERFACE_VERSION002",
      "ISteamClient::GetISteamUnifiedMessages STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
      "ISteamClient::GetISteamController SteamController003",
      "ISteamClient::GetISteamUGC STEAMUGC_INTERFACE_VERSION007",
      "ISteamClient::GetISteamAppList STEAMAPPLIST_INTERFACE_VERSION001",
      "ISteamClient::GetISteamMusic STEAMMUSIC_INTERFACE_VERSION001",
      "ISteamClient::GetISteamMusicRemote STEAMMUSICREMOTE_INTERFACE_VERSION001",
      "ISteamClient::GetISteamHTMLSurface STEAMHTMLSURFACE_INTERFACE_VERSION_003",
      "ISteamClient::GetISteamInventory STEAMINVENTORY_INTERFACE_V001",
      "ISteamClient::GetISteamVideo STEAMVIDEO_INTERFACE_V001",
      "SteamClient",
      "ISteamClient::SetWarningMessageHook",
      // user statistics
      "SteamAPI_RegisterCallback 1102",
      "SteamAPI_RegisterCallback 1103",
      "SteamAPI_RegisterCallback 1101",
      "ISteamUserStats::RequestCurrentStats",
      // screenshots, then friends
      "SteamAPI_RegisterCallback 2302",
      "ISteamScreenshots::HookScreenshots 1",
      "SteamAPI_RegisterCallback 331",
      "SteamAPI_RegisterCallback 304",
      // the workshop, which lists the subscribed items to whitelist
      "SteamAPI_RegisterCallback 1321",
      "SteamAPI_RegisterCallback 1322",
      "SteamAPI_RegisterCallback 3405",
      "ISteamUser::BLoggedOn",
      "ISteamUser::GetSteamID",
      "ISteamUGC::GetNumSubscribedItems",
  };
  EXPECT_EQ(steam::CallLog(), expected);
  // The leaderboard table has its room of 64 entries as soon as the statistics module has started,
  // before any board is known. The shut-down below must give it back, which the null entries
  // pointer checks.
  EXPECT_EQ(g_SteamUserStats.leaderboards.capacity, 64);
  EXPECT_EQ(g_SteamUserStats.leaderboards.count, 0);

  // Clearing both logs here leaves only what the shut-down does, so the two comparisons that
  // follow can be exact.
  steam::ClearCallLog();
  m_log.text.clear();
  Steam_Shutdown();
  EXPECT_EQ(m_log.text, "Steam_Shutdown\n");
  // The modules stop in the order in which they started, but within one module the callbacks go in
  // reverse. Statistics registered 1102, 1103, 1101 and gives up 1101, 1103, 1102.
  // SteamAPI_Shutdown has to come last, since the unregistrations still call the library.
  const std::vector<std::string> down = {
      "SteamAPI_UnregisterCallback 1101", "SteamAPI_UnregisterCallback 1103", "SteamAPI_UnregisterCallback 1102",
      "SteamAPI_UnregisterCallback 2302", "SteamAPI_UnregisterCallback 304",  "SteamAPI_UnregisterCallback 331",
      "SteamAPI_UnregisterCallback 3405", "SteamAPI_UnregisterCallback 1322", "SteamAPI_UnregisterCallback 1321",
      "SteamAPI_Shutdown",
  };
  EXPECT_EQ(steam::CallLog(), down);
  EXPECT_TRUE(steam::RegisteredCallbackIds().empty());
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(g_SteamState.module, nullptr);
  EXPECT_EQ(g_SteamUserStats.leaderboards.entries, nullptr);
  // After the shut-down this row answers -1, its value with Steam off. That is different from 0,
  // which means that Steam runs but the statistics have not arrived yet.
  EXPECT_EQ(Real("steam_stats_ready"), -1);
}

// The message holds a %s on purpose. It must reach the log unchanged, so the text may not be used
// as a format string, where %s would look for an argument that does not exist.
TEST_F(Steam, ClientWarningsGoToTheRunnerLogAsText) {
  Start(480);
  m_log.text.clear();
  steam::Warning(1, "low disk %s\n");
  EXPECT_EQ(m_log.text, "low disk %s\n");
}

TEST_F(Steam, OverlayAndScreenshotBroadcastsReachTheModules) {
  Start(480);
  ASSERT_NE(g_SteamFriendsCallbacks, nullptr);
  const GameOverlayActivated_t on{1}, off{0};
  steam::Broadcast(GameOverlayActivated_t::kCallbackId, &on, sizeof on);
  // A broadcast only queues the record. The module's handler runs when Steam_Tick dispatches it,
  // so game code sees the flag change between ticks and not in the middle of a step.
  EXPECT_EQ(g_SteamFriendsCallbacks->m_overlayActive, 0);  // only inside the tick
  Steam_Tick();
  EXPECT_EQ(g_SteamFriendsCallbacks->m_overlayActive, 1);
  // The overlay's closing and the screenshot request are queued together and delivered by one
  // tick, which shows that a tick hands out more than one waiting record and takes each to its own
  // module.
  steam::Broadcast(GameOverlayActivated_t::kCallbackId, &off, sizeof off);
  const ScreenshotRequested_t shot{};
  steam::Broadcast(ScreenshotRequested_t::kCallbackId, &shot, sizeof shot);
  Steam_Tick();
  EXPECT_EQ(g_SteamFriendsCallbacks->m_overlayActive, 0);
  EXPECT_EQ(g_SteamScreenshotCallbacks->m_screenshotRequested, 1);
  EXPECT_TRUE(m_log.Has("Steam overlay now active\nSteam overlay now inactive\n"));
}

// ------------------------------------------------------ callback objects

struct Probe {
  // The call result is a member, so it goes with the probe. If a probe is destroyed while still
  // armed, its call result unregisters itself, and the service is not left with a pointer to a
  // dead object.
  CCallResult<Probe, UserStatsStored_t> result;
  std::vector<int32_t> answers;  // the record's result, negated on transport failure
  // The sign carries the transport flag, so one list of numbers records both facts. An answer with
  // result 22 that failed in transport is stored as -22, and a good one as 22.
  void On(UserStatsStored_t* record, bool ioFailure) { answers.push_back(ioFailure ? -record->result : record->result); }
};

// Makes a zeroed record with the game id that the tests pass to Start, so that tests can tell
// records apart by the result alone.
UserStatsStored_t Stored(int32_t result) {
  UserStatsStored_t record{};
  record.gameId = 480;
  record.result = result;
  return record;
}

// Three calls are already complete before the probe waits for anything. The probe is armed for the
// first and then for the second, so just the second's answer may reach it, and the third belongs
// to nobody.
TEST_F(Steam, CallResultsAnswerOnlyTheirOwnHandle) {
  Start(480);
  Probe probe;
  const UserStatsStored_t first = Stored(11), second = Stored(22), foreign = Stored(33);
  const SteamAPICall_t a = steam::CompleteCall(UserStatsStored_t::kCallbackId, &first, sizeof first);
  // The last argument marks this call as failed in transport. Its answer therefore appears below
  // as -22 and not 22.
  const SteamAPICall_t b = steam::CompleteCall(UserStatsStored_t::kCallbackId, &second, sizeof second, true);
  steam::CompleteCall(UserStatsStored_t::kCallbackId, &foreign, sizeof foreign);

  steam::ClearCallLog();
  probe.result.Set(a, &probe, &Probe::On);
  // Arming an object that already waits first gives up the old handle and then registers the new
  // one, as the log comparison below shows. In any other order or without the first step, the
  // service would hold two registrations for one object.
  probe.result.Set(b, &probe, &Probe::On);  // drops a
  EXPECT_EQ(steam::CallLog(), (std::vector<std::string>{"SteamAPI_RegisterCallResult " + std::to_string(a),
                                                         "SteamAPI_UnregisterCallResult " + std::to_string(a),
                                                         "SteamAPI_RegisterCallResult " + std::to_string(b)}));
  EXPECT_EQ(steam::RegisteredCallResults(), std::vector<SteamAPICall_t>{b});
  // A result for another handle is ignored by the object itself.
  UserStatsStored_t stray = Stored(44);
  // Run is called directly, past the service, with handle a while the object waits for b. The
  // object has to compare the handle itself, and the empty answer list shows that it does.
  probe.result.Run(&stray, false, a);
  EXPECT_TRUE(probe.answers.empty());

  Steam_Tick();
  // There is exactly one answer, from b. The results of a, which was given up, and of the foreign
  // call are not handed to the probe, although both calls had completed.
  EXPECT_EQ(probe.answers, std::vector<int32_t>{-22});
  // Being answered ends the wait. Had the object stayed active, its destructor or the next Set
  // would unregister a handle that the service has already finished with.
  EXPECT_FALSE(probe.result.IsActive());  // idle again, nothing to unregister
  EXPECT_TRUE(steam::RegisteredCallResults().empty());

  steam::ClearCallLog();
  // A handle of 0 means that no call was started. Registering it would leave the object waiting
  // for an answer that cannot come, so Set leaves it idle and makes no service call.
  probe.result.Set(0, &probe, &Probe::On);  // no call was made: stays idle
  EXPECT_FALSE(probe.result.IsActive());
  EXPECT_TRUE(steam::CallLog().empty());
  // An idle object must also refuse a result that carries handle 0. The count stays at 1, which is
  // the answer from b recorded earlier.
  probe.result.Run(&stray, false, 0);
  EXPECT_EQ(probe.answers.size(), 1u);
}

TEST_F(Steam, AnObjectTheServiceNeverAcceptedUnregistersNothing) {
  Start(480);
  steam::ClearCallLog();
  {
    // With no owner and no method there is nothing to call, so the constructor registers nothing
    // and the registered flag stays clear. The destructor looks at that flag before it
    // unregisters.
    CCallback<Probe, UserStatsStored_t, false> unbound(nullptr, nullptr);
    EXPECT_EQ(unbound.m_flags & CCallbackBase::kRegistered, 0);
    EXPECT_EQ(unbound.GetCallbackSizeBytes(), 16);
    // This probe is the counterpart: it is armed and then leaves the scope without a tick. Its
    // answer is complete but undelivered, so its destructor has to unregister it.
    Probe waiting;
    const UserStatsStored_t record = Stored(1);
    waiting.result.Set(steam::CompleteCall(UserStatsStored_t::kCallbackId, &record, sizeof record), &waiting,
                       &Probe::On);
  }
  // The armed call result went with its unregistration; the unbound object
  // without one.
  EXPECT_EQ(CountOf(steam::CallLog(), "SteamAPI_UnregisterCallback 0"), 0u);
  // The two entries are the registration and the unregistration of the call result in the inner
  // scope. The unbound callback adds neither, so a third entry would mean that it had reached the
  // service.
  EXPECT_EQ(steam::CallLog().size(), 2u);
  EXPECT_TRUE(steam::RegisteredCallResults().empty());
}

// Handlers that delete themselves (and a neighbour) while the service runs
// them; the sanitizer reports any use after the deletion.
struct SelfDeleting {
  // Constructing the object binds its handler to the service. The pointer to the list is declared
  // before the callback member and so is set first, which the handler relies on.
  explicit SelfDeleting(std::vector<SelfDeleting*>* all) : all(all), overlay(this, &SelfDeleting::OnOverlay) {}
  void OnOverlay(GameOverlayActivated_t*) {
    // The counter is raised before any deletion, and it is static because the object does not
    // outlive its handler.
    ++s_calls;
    // The first one called also deletes the one after it.
    auto self = std::find(all->begin(), all->end(), this);
    // This holds just for the object at the front of the list that still has a neighbour. With
    // three objects the first call deletes the second. The third is then alone in the list when
    // its turn comes and deletes itself only.
    if (self + 1 != all->end() && self == all->begin()) {
      delete *(self + 1);
      all->erase(self + 1);
      self = std::find(all->begin(), all->end(), this);
    }
    // The entry is removed while the list pointer can still be read from this object. After the
    // delete below no member may be touched, so the deletion must stay the last statement.
    all->erase(self);
    delete this;
  }
  // The list belongs to the test and is shared by the objects in it. It holds plain pointers, so
  // an object must take out its own entry, and that of a neighbour it deletes, to leave no
  // dangling pointer behind.
  std::vector<SelfDeleting*>* all;
  CCallback<SelfDeleting, GameOverlayActivated_t, false> overlay;
  static int s_calls;
};
int SelfDeleting::s_calls = 0;

struct SelfDeletingRequest {
  // This deletes the object that holds the call result currently being run. The code that called
  // the handler may therefore not touch the call result after the handler returns.
  void OnStored(UserStatsStored_t*, bool) {
    ++SelfDeleting::s_calls;
    delete this;
  }
  CCallResult<SelfDeletingRequest, UserStatsStored_t> result;
};

TEST_F(Steam, HandlersMayDeleteThemselvesDuringDispatch) {
  Start(480);
  // The counter is static and keeps its value between tests, so it is set back to 0 for the exact
  // count below.
  SelfDeleting::s_calls = 0;
  std::vector<SelfDeleting*> all;
  for (int i = 0; i < 3; ++i) all.push_back(new SelfDeleting(&all));
  const UserStatsStored_t record = Stored(1);
  auto* request = new SelfDeletingRequest();
  request->result.Set(steam::CompleteCall(UserStatsStored_t::kCallbackId, &record, sizeof record), request,
                      &SelfDeletingRequest::OnStored);
  const GameOverlayActivated_t on{1};
  steam::Broadcast(GameOverlayActivated_t::kCallbackId, &on, sizeof on);
  Steam_Tick();
  // The first deleted the second before it was called; the third ran; and
  // the call result ran once.
  EXPECT_EQ(SelfDeleting::s_calls, 3);
  EXPECT_TRUE(all.empty());
  const std::vector<int32_t> ids = steam::RegisteredCallbackIds();
  // One overlay callback must remain, the one registered by the friends module. The three test
  // objects unregistered theirs when they were deleted, even though a dispatch was in progress.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), GameOverlayActivated_t::kCallbackId), 1);  // the module's own
  EXPECT_TRUE(steam::RegisteredCallResults().empty());
}

// ------------------------------------------------ statistics, achievements

TEST_F(Steam, StatisticsAnswerZeroUntilTheyArriveThenChangesStoreOncePerStep) {
  // The prepared file gives the local service its starting values. They are expected back below
  // once the statistics arrive, for example 7 for score and 1.5 for distance.
  StatsFile();
  Start(480);
  EXPECT_EQ(Real("steam_stats_ready"), 0);
  EXPECT_EQ(Real("steam_get_stat_int", {Text("score")}), 0);
  // Before the values arrive a change is refused with 0 and not kept for later. The next line
  // checks that the service was not even asked.
  EXPECT_EQ(Real("steam_set_stat_int", {Text("score"), MakeReal(5)}), 0);
  EXPECT_EQ(CountOf(steam::CallLog(), "ISteamUserStats::SetStat score 5"), 0u);  // not asked

  // The start has already requested the statistics, and this tick delivers the answer. From here
  // on the rows read and write real values.
  Steam_Tick();
  EXPECT_TRUE(m_log.Has("Received stats and achievements from Steam\n"));
  EXPECT_EQ(Real("steam_stats_ready"), 1);
  EXPECT_EQ(Real("steam_get_stat_int", {Text("score")}), 7);
  EXPECT_EQ(Real("steam_get_stat_float", {Text("distance")}), 1.5);
  EXPECT_EQ(Real("steam_get_achievement", {Text("MET")}), 1);
  EXPECT_EQ(Real("steam_get_achievement", {Text("WON")}), 0);
  EXPECT_EQ(Real("steam_get_achievement", {Text("NOPE")}), 0);
  EXPECT_EQ(Real("steam_set_stat_int", {Text("nope"), MakeReal(1)}), 0);
  EXPECT_FALSE(g_SteamUserStats.storePending);  // an unknown name marks nothing

  m_log.text.clear();
  // The integer row drops the fraction, so 2.9 is stored as 2. The file and the value read back
  // below both show 2.
  EXPECT_EQ(Real("steam_set_stat_int", {Text("score"), MakeReal(2.9)}), 1);
  EXPECT_EQ(Real("steam_set_stat_float", {Text("distance"), MakeReal(4.25)}), 1);
  EXPECT_EQ(Real("steam_set_achievement", {Text("WON")}), 1);
  EXPECT_EQ(Real("steam_set_stat_avg_rate", {Text("pace"), MakeReal(30), MakeReal(60)}), 1);
  // The rate is the count divided by the time: 30 over 60 gives 0.5.
  EXPECT_EQ(Real("steam_get_stat_avg_rate", {Text("pace")}), 0.5);
  Steam_Tick();
  // Four changes were made in this step, but the tick stores once. The rows only mark that a store
  // is pending, and the tick sends them together.
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 1u);
  Steam_Tick();  // the stored answers arrive; nothing more to store
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 1u);
  EXPECT_TRUE(m_log.Has("StoreStats - success\n"));
  EXPECT_TRUE(m_log.Has("achievement store SUCCESS\n"));
  const std::string stored = ReadFileBytes(m_root.File("stats.json"));
  // The file is read back to show that the store reached the disk and not just the service's
  // memory. The streamed text appears if the check fails.
  EXPECT_NE(stored.find("\"value\":2"), std::string::npos) << stored;
  int32_t score = 0;
  ASSERT_TRUE(steam::LocalStatInt("score", &score));
  EXPECT_EQ(score, 2);

  // The resets leave the preset result and mark a store.
  const Answer reset = Call("steam_reset_all_stats_achievements");
  EXPECT_EQ(reset.kind, VALUE_REAL);
  // 1234 is the value that the test puts in the result before the call. Finding it unchanged shows
  // that the reset rows do not write a result at all.
  EXPECT_EQ(reset.real, 1234);
  EXPECT_EQ(Real("steam_get_achievement", {Text("MET")}), 0);
  // Clearing an achievement that the reset has already cleared still succeeds. The row reports
  // that the name was accepted, not that something changed.
  EXPECT_EQ(Real("steam_clear_achievement", {Text("MET")}), 1);
  Steam_Tick();
  // The text log was not cleared since the first store, so 2 counts both. The reset and the clear
  // together caused a single further store.
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 2u);
}

TEST_F(Steam, ARefusedStoreIsTriedAgainInTheNextStep) {
  StatsFile();
  steam::Faults faults;
  // Just the first store is refused. The fault sits in the service, so the test can watch the
  // module's own pending mark instead of a simulated one.
  faults.storeRefusals = 1;
  Start(480, steam::Backend::Local, faults);
  // This tick lets the statistics arrive. Without it the change below would be refused with 0 and
  // there would be nothing to store.
  Steam_Tick();
  m_log.text.clear();
  EXPECT_EQ(Real("steam_set_stat_int", {Text("score"), MakeReal(3)}), 1);
  Steam_Tick();
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 1u);
  // The mark is dropped only once a store has been accepted. If it were cleared on the attempt,
  // the refused change would be lost until some other change marked a new store.
  EXPECT_TRUE(g_SteamUserStats.storePending);
  Steam_Tick();
  // The tick before this one repeats the store and is accepted. This extra tick shows that the
  // module then stops: the count stays at 2.
  Steam_Tick();
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 2u);
  EXPECT_FALSE(g_SteamUserStats.storePending);
}

TEST_F(Steam, StoredAnswersAreLoggedByResult) {
  // Each case sets the result carried by the stored answer, and whether the service's own file can
  // be written. The third case keeps result 1 and fails through the file, so the error line comes
  // from the failure and not from the number.
  struct Case {
    int32_t storedResult;
    bool fileFailure;
    const char* line;
  };
  const Case cases[] = {{1, false, "StoreStats - success\n"},
                        {8, false, "StoreStats - some failed to validate\n"},
                        {1, true, "Error storing stats\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Steam_Reset();
    StatsFile();
    steam::Faults faults;
    faults.storedResult = c.storedResult;
    faults.fileFailure = c.fileFailure;
    Start(480, steam::Backend::Local, faults);
    Steam_Tick();
    Real("steam_set_stat_int", {Text("score"), MakeReal(9)});
    m_log.text.clear();
    // The first tick sends the store and the next one delivers its answer. The log was cleared
    // before both, so it must hold exactly those two lines.
    Steam_Tick();
    Steam_Tick();
    EXPECT_EQ(m_log.text, std::string("StoreStats called\n") + c.line);
  }
}

TEST_F(Steam, RecordsOfAnotherGameAreIgnored) {
  StatsFile();
  steam::Faults faults;
  // The service's own answer is made to fail while the foreign records carry a good result.
  // Statistics could therefore become ready just by accepting a foreign record, which makes the
  // last check meaningful.
  faults.receivedResult = 2;
  Start(480, steam::Backend::Local, faults);
  // The second id has 480 in its low 32 bits but a 1 above them. It is refused only if the whole
  // 64-bit value is compared; a comparison of the low word alone would accept it.
  for (const uint64_t gameId : {uint64_t{481}, (uint64_t{1} << 32) | 480u}) {
    UserStatsReceived_t record{};
    record.gameId = gameId;
    record.result = 1;
    steam::Broadcast(UserStatsReceived_t::kCallbackId, &record, sizeof record);
  }
  Steam_Tick();
  EXPECT_TRUE(m_log.Has("RequestStats - failed: 2\n"));
  EXPECT_FALSE(m_log.Has("Received stats"));
  EXPECT_EQ(Real("steam_stats_ready"), 0);
}

// The clock is the fixture's s_now in microseconds, so the test steps over ten seconds without
// waiting. The request count shows when a repeat goes out and that the repeats end after three.
TEST_F(Steam, AFailedReceiptIsAskedAgainThreeTimesTenSecondsApart) {
  StatsFile();
  steam::Faults faults;
  faults.receivedResult = 2;
  Start(480, steam::Backend::Local, faults);
  // The count is taken from the whole call log each time, so it includes the request made by the
  // start. That is why the expected values begin at 1.
  const auto requests = [] { return CountOf(steam::CallLog(), "ISteamUserStats::RequestCurrentStats"); };
  Steam_Tick();  // the first answer fails: a repeat is due in ten seconds
  EXPECT_EQ(requests(), 1u);
  for (int round = 0; round < 5; ++round) {
    // One microsecond before the ten seconds are over nothing may be asked. In round 0 the count
    // is still 1 here and becomes 2 after the last microsecond. In round 3 it is 4 both times,
    // because the three repeats are used up.
    s_now += 9'999'999;
    Steam_Tick();
    EXPECT_EQ(requests(), static_cast<size_t>(1 + std::min(round, 3)));
    s_now += 1;
    Steam_Tick();  // asks again; its answer comes with the next tick
    Steam_Tick();
    EXPECT_EQ(requests(), static_cast<size_t>(1 + std::min(round + 1, 3)));
  }
  // One failure belongs to the first request and three to the repeats. The fifth round adds none.
  EXPECT_EQ(Occurrences(m_log.text, "RequestStats - failed: 2\n"), 4u);
}

// ------------------------------------------- the local service's boards

// Waits for one answer of each kind the leaderboard calls give.
struct BoardProbe {
  // The record type is part of the call result's type, so each kind of answer needs its own
  // object. Each can wait for one call at a time, and arming it again gives up the earlier call.
  CCallResult<BoardProbe, LeaderboardFindResult_t> find;
  CCallResult<BoardProbe, LeaderboardScoreUploaded_t> upload;
  CCallResult<BoardProbe, LeaderboardScoresDownloaded_t> download;
  // The handlers copy the records, so a test can look at them after the tick has ended and does
  // not depend on how long the service keeps its own.
  LeaderboardFindResult_t found{};
  LeaderboardScoreUploaded_t uploaded{};
  LeaderboardScoresDownloaded_t downloaded{};
  // All three handlers write this flag, so it describes the last answer of any kind.
  bool ioFailure = false;
  void OnFind(LeaderboardFindResult_t* r, bool io) { found = *r, ioFailure = io; }
  void OnUpload(LeaderboardScoreUploaded_t* r, bool io) { uploaded = *r, ioFailure = io; }
  void OnDownload(LeaderboardScoresDownloaded_t* r, bool io) { downloaded = *r, ioFailure = io; }
};

TEST_F(Steam, TheLocalServiceKeepsLeaderboardsInItsFolder) {
  WriteFile(m_root.File("leaderboards.json"), R"({"boards": [{"name": "times", "sort": 1, "display": 3,
    "entries": [{"steam_id": "5", "score": 40}, {"steam_id": "6", "score": 50, "details": [7, 8]}]}]})");
  Start(480);
  ISteamUserStats* stats = g_SteamState.interfaces->userStats;
  BoardProbe probe;
  // The find starts a call whose answer comes with the next tick, so each request here is followed
  // by one. An unknown name is a proper answer with found equal to 0, not a transport failure.
  probe.find.Set(stats->FindLeaderboard("missing"), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  EXPECT_EQ(probe.found.found, 0);
  probe.find.Set(stats->FindLeaderboard("times"), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  ASSERT_EQ(probe.found.found, 1);
  // The handle is kept apart because the later finds overwrite the probe's record.
  const SteamLeaderboard_t times = probe.found.leaderboard;
  EXPECT_STREQ(stats->GetLeaderboardName(times), "times");

  // Ascending: lower is better. Keep-best ignores a worse score; force
  // takes it.
  struct Upload {
    // Method 1 keeps the better score and method 2 forces the new one. The other two fields are
    // what the answer must report: whether the entry changed and the user's rank afterwards.
    int32_t method, score;
    uint8_t changed;
    int32_t rank;
  };
  const int32_t details[2] = {1, 2};
  // The others have 40 and 50. A score of 45 ranks second, and 60 is worse than 45 and changes
  // nothing. Then 30 takes the first place, and the forced 55 falls behind both to the third.
  for (const Upload& u : {Upload{1, 45, 1, 2}, Upload{1, 60, 0, 2}, Upload{1, 30, 1, 1}, Upload{2, 55, 1, 3}}) {
    probe.upload.Set(stats->UploadLeaderboardScore(times, u.method, u.score, details, 2), &probe,
                     &BoardProbe::OnUpload);
    Steam_Tick();
    EXPECT_EQ(probe.uploaded.success, 1) << u.score;
    EXPECT_EQ(probe.uploaded.scoreChanged, u.changed) << u.score;
    EXPECT_EQ(probe.uploaded.globalRankNew, u.rank) << u.score;
  }
  // This asks for ranks 2 to 10 of a board that now has three entries. The range is cut at the end
  // of the board, so ranks 2 and 3 come back.
  probe.download.Set(stats->DownloadLeaderboardEntries(times, 0, 2, 10), &probe, &BoardProbe::OnDownload);
  Steam_Tick();
  ASSERT_EQ(probe.downloaded.entryCount, 2);
  LeaderboardEntry_t entry{};
  int32_t values[64] = {};
  // Index 0 means the first entry of the download, not the first of the board. That is user 6 with
  // 50 points and rank 2, whose two details come from the file.
  ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(probe.downloaded.entries, 0, &entry, values, 64));
  EXPECT_EQ(entry.user.id, 6u);
  EXPECT_EQ(entry.globalRank, 2);
  EXPECT_EQ(entry.details, 2);
  EXPECT_EQ(values[1], 8);
  // Valid indexes run from 0 to one below the entry count. With two entries both 2 and -1 must be
  // refused.
  EXPECT_FALSE(stats->GetDownloadedLeaderboardEntry(probe.downloaded.entries, 2, &entry, values, 64));
  EXPECT_FALSE(stats->GetDownloadedLeaderboardEntry(probe.downloaded.entries, -1, &entry, values, 64));

  // A new board is created and written; the next run finds both.
  probe.find.Set(stats->FindOrCreateLeaderboard("points", 2, 1), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  EXPECT_EQ(probe.found.found, 1);
  Steam_Reset();
  Start(480);
  // The interface pointer is fetched again because the reset ended the run it belonged to. The
  // folder is kept, so the second run reads what the first one wrote.
  stats = g_SteamState.interfaces->userStats;
  probe.find.Set(stats->FindLeaderboard("points"), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  EXPECT_EQ(probe.found.found, 1);
  // The range is relative to the user, from one rank above to one below. The handle comes from the
  // first run, so this also needs the board to have the same handle after a restart.
  probe.download.Set(stats->DownloadLeaderboardEntries(times, 1, -1, 1), &probe,
                     &BoardProbe::OnDownload);
  Steam_Tick();
  EXPECT_EQ(probe.downloaded.entryCount, 2);  // the user is last: one above, none below
}

TEST_F(Steam, CallFaultsOfTheLocalService) {
  steam::Faults faults;
  faults.zeroCallHandles = true;
  Start(480, steam::Backend::Local, faults);
  // A handle of 0 tells the caller that no call was made, so no answer will follow. The next fault
  // is different: there the call is made and answered, but with the transport flag set.
  EXPECT_EQ(g_SteamState.interfaces->userStats->FindOrCreateLeaderboard("x", 2, 1), 0u);
  Steam_Reset();
  faults = {};
  faults.ioFailure = true;
  Start(480, steam::Backend::Local, faults);
  BoardProbe probe;
  probe.find.Set(g_SteamState.interfaces->userStats->FindOrCreateLeaderboard("x", 2, 1), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  EXPECT_TRUE(probe.ioFailure);
  // Logged off.
  Steam_Reset();
  // The faults are emptied between the parts, so that each start has one fault and a result cannot
  // come from the one before.
  faults = {};
  faults.loggedOff = true;
  Start(480, steam::Backend::Local, faults);
  EXPECT_EQ(Real("steam_is_user_logged_on"), 0);
}

struct ShareProbe {
  CCallResult<ShareProbe, RemoteStorageFileShareResult_t> share;
  int32_t result = 0;
  // Keeps only the result code. The tests set no transport fault, so the flag is left unnamed.
  void OnShare(RemoteStorageFileShareResult_t* r, bool) { result = r->result; }
};

TEST_F(Steam, TheLocalServiceKeepsCloudFilesInItsFolder) {
  // The quota is made as small as 10 bytes so that the following writes can reach its limit
  // exactly.
  WriteFile(m_root.File("profile.json"), R"({"cloud_quota": 10})");
  // This file lies one level above the cloud folder. A name that climbed out with ".." would find
  // it, so the checks on "../outside" have a real file to miss.
  WriteFile(m_root.File("outside"), "keep");
  Start(480);
  ISteamRemoteStorage* cloud = g_SteamState.interfaces->remoteStorage;
  int32_t total = 0, available = 0;
  ASSERT_TRUE(cloud->GetQuota(&total, &available));
  EXPECT_EQ(total, 10);
  EXPECT_EQ(available, 10);
  EXPECT_TRUE(cloud->FileWrite("save.txt", "hello", 5));
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/save.txt")), "hello");
  // Five bytes are in use, and six more would make 11, over the quota of 10. The refused write
  // must leave the first file and its count alone.
  EXPECT_FALSE(cloud->FileWrite("big.txt", "0123456789", 6));  // over the quota
  // The new size replaces the old one in the sum: 5 - 5 + 10 is 10, which just fits. Counting the
  // old bytes as well would give 15 and refuse the write.
  EXPECT_TRUE(cloud->FileWrite("save.txt", "0123456789", 10));  // replacing counts the old bytes out
  cloud->GetQuota(&total, &available);
  EXPECT_EQ(available, 0);
  EXPECT_TRUE(cloud->FileExists("save.txt"));
  EXPECT_EQ(cloud->GetFileSize("save.txt"), 10);
  char text[16] = {};
  // The read stops at the four bytes asked for, though the file has ten. The array was zeroed, so
  // the text ends after them and can be compared as a string.
  EXPECT_EQ(cloud->FileRead("save.txt", text, 4), 4);
  EXPECT_STREQ(text, "0123");
  EXPECT_TRUE(cloud->FilePersisted("save.txt"));
  // Forgetting a file ends its persistence but does not remove it. The next two checks keep these
  // two states apart.
  EXPECT_TRUE(cloud->FileForget("save.txt"));
  EXPECT_FALSE(cloud->FilePersisted("save.txt"));
  EXPECT_TRUE(cloud->FileExists("save.txt"));

  ShareProbe probe;
  probe.share.Set(cloud->FileShare("save.txt"), &probe, &ShareProbe::OnShare);
  Steam_Tick();
  EXPECT_EQ(probe.result, 1);
  probe.share.Set(cloud->FileShare("none.txt"), &probe, &ShareProbe::OnShare);
  Steam_Tick();
  // Only a failure is required here, not a particular code.
  EXPECT_NE(probe.result, 1);

  // A name is one file of the cloud folder, never a path out of it.
  for (const char* name : {"../outside", "a/b", "", "..", ".", "x\\y", "save.txt.new"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(cloud->FileExists(name));
    EXPECT_FALSE(cloud->FileWrite(name, "x", 1));
    EXPECT_FALSE(cloud->FileDelete(name));
    EXPECT_EQ(cloud->FileRead(name, text, 4), 0);
  }
  EXPECT_FALSE(cloud->FileWrite(nullptr, "x", 1));
  EXPECT_EQ(ReadFileBytes(m_root.File("outside")), "keep");
  EXPECT_TRUE(cloud->FileDelete("save.txt"));
  EXPECT_FALSE(cloud->FileExists("save.txt"));
  // The second delete has nothing to remove and must say so. Success is reported for a file that
  // was there and is gone, not for a name that is merely absent.
  EXPECT_FALSE(cloud->FileDelete("save.txt"));
}

TEST_F(Steam, AFailingCloudWriteKeepsTheOldFile) {
  Start(480);
  ISteamRemoteStorage* cloud = g_SteamState.interfaces->remoteStorage;
  // The old content has to be written by a run without the fault. The folder survives the reset,
  // so the run with the fault finds the file there.
  ASSERT_TRUE(cloud->FileWrite("a", "old", 3));
  Steam_Reset();
  steam::Faults faults;
  faults.fileFailure = true;
  Start(480, steam::Backend::Local, faults);
  cloud = g_SteamState.interfaces->remoteStorage;
  EXPECT_FALSE(cloud->FileWrite("a", "new", 3));
  // A failed write may not leave an empty or half-written file in place of the old one. Checking
  // just the returned value would miss that.
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/a")), "old");
}

TEST_F(Steam, ScreenshotsAddedToTheLibraryAreCopied) {
  Start(480);
  ISteamScreenshots* shots = g_SteamState.interfaces->screenshots;
  WriteFile(m_exeDir.File("shot.png"), "PNGDATA");
  // The returned handle also names the copy in the library folder. The thumbnail is optional and
  // is passed as null.
  const ScreenshotHandle handle = shots->AddScreenshotToLibrary(m_exeDir.File("shot.png").c_str(), nullptr, 4, 3);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(ReadFileBytes(m_root.File("screenshots/" + std::to_string(handle) + ".png")), "PNGDATA");
  // A missing source gives handle 0, as does the width of 0 on the next line even though that file
  // exists. Zero is the failure value, which is why the first handle had to differ from it.
  EXPECT_EQ(shots->AddScreenshotToLibrary(m_exeDir.File("none.png").c_str(), nullptr, 4, 3), 0u);
  EXPECT_EQ(shots->AddScreenshotToLibrary(m_exeDir.File("shot.png").c_str(), nullptr, 0, 3), 0u);
}

// ----------------------------------------------------------- the rows

struct SteamRow {
  const char* name;
  // The tests with Steam off use this count too, to build a call with the right number of
  // arguments for each row.
  int32_t count;
};
// The registration order with the argument counts.
const SteamRow kRows[] = {
    {"steam_activate_overlay", 1}, {"steam_is_overlay_enabled", 0}, {"steam_is_overlay_activated", 0},
    {"steam_get_persona_name", 0}, {"steam_initialised", 0}, {"steam_is_cloud_enabled_for_app", 0},
    {"steam_is_cloud_enabled_for_account", 0}, {"steam_file_persisted", 1}, {"steam_get_quota_total", 0},
    {"steam_get_quota_free", 0}, {"steam_file_write", 3}, {"steam_file_write_file", 2}, {"steam_file_read", 1},
    {"steam_file_delete", 1}, {"steam_file_exists", 1}, {"steam_file_size", 1}, {"steam_file_share", 1},
    {"steam_publish_workshop_file", 4}, {"steam_is_screenshot_requested", 0}, {"steam_send_screenshot", 3},
    {"steam_is_user_logged_on", 0}, {"steam_get_user_steam_id", 0}, {"steam_current_game_language", 1},
    {"steam_available_languages", 1}, {"steam_activate_overlay_browser", 1}, {"steam_activate_overlay_user", 2},
    {"steam_activate_overlay_store", 1}, {"steam_get_user_persona_name", 1}, {"steam_set_achievement", 1},
    {"steam_get_achievement", 1}, {"steam_clear_achievement", 1}, {"steam_set_stat_int", 2},
    {"steam_set_stat_float", 2}, {"steam_set_stat_avg_rate", 3}, {"steam_get_stat_int", 1},
    {"steam_get_stat_float", 1}, {"steam_get_stat_avg_rate", 1}, {"steam_reset_all_stats", 0},
    {"steam_reset_all_stats_achievements", 0}, {"steam_stats_ready", 0}, {"steam_create_leaderboard", 3},
    {"steam_upload_score", 2}, {"steam_download_scores_around_user", 3}, {"steam_download_scores", 3},
    {"steam_download_friends_scores", 1}, {"steam_upload_score_buffer", 3}, {"steam_upload_score_ext", 3},
    {"steam_upload_score_buffer_ext", 4}, {"steam_get_app_id", 0}, {"steam_get_user_account_id", 0},
    {"steam_ugc_download", 2}, {"steam_ugc_create_item", 2}, {"steam_ugc_start_item_update", 2},
    {"steam_ugc_set_item_title", 2}, {"steam_ugc_set_item_description", 2}, {"steam_ugc_set_item_visibility", 2},
    {"steam_ugc_set_item_tags", 2}, {"steam_ugc_set_item_content", 2}, {"steam_ugc_set_item_preview", 2},
    {"steam_ugc_submit_item_update", 2}, {"steam_ugc_get_item_update_progress", 2}, {"steam_ugc_subscribe_item", 1},
    {"steam_ugc_unsubscribe_item", 1}, {"steam_ugc_num_subscribed_items", 0}, {"steam_ugc_get_subscribed_items", 1},
    {"steam_ugc_get_item_install_info", 2}, {"steam_ugc_get_item_update_info", 2},
    {"steam_ugc_request_item_details", 2}, {"steam_ugc_create_query_user", 4}, {"steam_ugc_create_query_user_ex", 7},
    {"steam_ugc_create_query_all", 3}, {"steam_ugc_create_query_all_ex", 5},
    {"steam_ugc_query_set_cloud_filename_filter", 2}, {"steam_ugc_query_set_match_any_tag", 2},
    {"steam_ugc_query_set_search_text", 2}, {"steam_ugc_query_set_ranked_by_trend_days", 2},
    {"steam_ugc_query_add_required_tag", 2}, {"steam_ugc_query_add_excluded_tag", 2},
    {"steam_ugc_query_set_return_long_description", 2}, {"steam_ugc_query_set_return_total_only", 2},
    {"steam_ugc_query_set_allow_cached_response", 2}, {"steam_ugc_send_query", 1},
};

TEST_F(Steam, TheRowsRegisterInOrderWithTheirCounts) {
  Start(0);
  ASSERT_EQ(g_BuiltinFunctionCount, 82);
  // The position in the table is the function id, so a row inserted in the middle moves the ids
  // after it. A change of the rows needs the table and both 82s changed together.
  for (int32_t id = 0; id < 82; ++id) {
    const SBuiltinFunction* row = Function_Row(id);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, kRows[id].name) << id;
    EXPECT_EQ(row->argumentCount, kRows[id].count) << row->name;
    EXPECT_EQ(row->flag, 0) << row->name;
  }
}

// The fall-back of a row with Steam off.
Answer OffAnswer(const char* name) {
  // The name is copied into a string so that the comparisons below look at the characters and not
  // at the addresses of two pointers.
  const std::string n = name;
  Answer answer;
  answer.kind = VALUE_REAL;
  // Most rows answer the number -1, so it is the starting value, and the branches below list the
  // exceptions. A new row with another fall-back needs a branch of its own.
  answer.real = -1;
  if (n == "steam_initialised" || n == "steam_activate_overlay_browser" || n == "steam_activate_overlay_user" ||
      n == "steam_activate_overlay_store" || n == "steam_get_user_persona_name") {
    answer.real = 0;
  } else if (n == "steam_get_persona_name" || n == "steam_current_game_language" ||
             n == "steam_available_languages" || n == "steam_file_read") {
    // The text is left empty, which is the answer expected of these rows. The number goes back to
    // 0 because the test compares that field for text answers too.
    answer.kind = VALUE_STRING;
    answer.real = 0;
  } else if (n == "steam_reset_all_stats" || n == "steam_reset_all_stats_achievements") {
    answer.real = 1234;  // untouched
  } else if (n == "steam_get_user_steam_id" || n.rfind("steam_ugc_create_query", 0) == 0 ||
             n == "steam_ugc_start_item_update") {
    // The prefix test covers the four query-creating rows, including the two whose names end in
    // _ex. Their -1 is a 64-bit integer, so the number field is set to 0.
    answer.kind = VALUE_INT64;
    answer.i64 = -1;
    answer.real = 0;
  }
  return answer;
}

TEST_F(Steam, EveryRowAnswersItsFallBackWithSteamOffBeforeAndAfterAFailedStart) {
  // The two passes reach Steam off in different ways. The first uses id 0, so no start is tried,
  // and the second uses id 480 with the client not running, so the start fails.
  for (const steam::Backend backend : {steam::Backend::Local, steam::Backend::NotRunning}) {
    Steam_Reset();
    Start(backend == steam::Backend::Local ? 0 : 480, backend);
    ASSERT_FALSE(Steam_IsInitialised());
    steam::ClearCallLog();
    for (const SteamRow& row : kRows) {
      SCOPED_TRACE(row.name);
      std::vector<SValue> args;
      // The first argument is a text and the others are the number 1, whatever a row would
      // normally take. The fall-back must come back even where the first argument should be a
      // number, as for steam_activate_overlay.
      for (int32_t i = 0; i < row.count; ++i) args.push_back(i == 0 ? Text("name") : MakeReal(1));
      const Answer got = Call(row.name, std::move(args));
      const Answer want = OffAnswer(row.name);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.real, want.real);
      EXPECT_EQ(got.i64, want.i64);
      EXPECT_EQ(got.text, "");
    }
    // No row may have reached the service in the whole pass. The call log was cleared after the
    // failed start, so calls made by the start itself do not count.
    EXPECT_TRUE(steam::CallLog().empty());
  }
}

TEST_F(Steam, GeneralQueriesWithSteamOn) {
  WriteFile(m_root.File("profile.json"), R"({"steam_id": "76561200107749377", "app_id": 4294967295,
    "language": "german", "languages": "english,german", "logged_on": false})");
  Start(480);
  ASSERT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(Real("steam_initialised"), 1);
  // The user may be logged off while Steam itself is initialised, so the two rows are independent
  // of each other.
  EXPECT_EQ(Real("steam_is_user_logged_on"), 0);
  const Answer id = Call("steam_get_user_steam_id");
  EXPECT_EQ(id.kind, VALUE_INT64);
  EXPECT_EQ(id.i64, 76561200107749377);
  // The account id is the low 32 bits taken as an unsigned number. As a signed value it would come
  // out as -2147483647. The application id in the next line, which the profile sets above the
  // signed range, is treated in the same way.
  EXPECT_EQ(Real("steam_get_user_account_id"), 2147483649.0);  // low word 0x80000001
  EXPECT_EQ(Real("steam_get_app_id"), 4294967295.0);
  EXPECT_EQ(Call("steam_current_game_language", {MakeReal(0)}).text, "german");
  EXPECT_EQ(Call("steam_available_languages", {MakeReal(0)}).text, "english,german");
}

TEST_F(Steam, ABrokenProfileTakesTheDefaults) {
  // The text ends after a comma without its closing brace, so it is not valid JSON as a whole. The
  // defaults are expected for every value read from it below.
  WriteFile(m_root.File("profile.json"), R"({"steam_id": "12x", "app_id": -5, "language": 3,)");
  // Neither entry is usable: "a" is a number where an object belongs, and "b" has a type that is
  // not known. The file still counts as loaded, since the statistics become ready below.
  WriteFile(m_root.File("stats.json"), R"({"stats": {"a": 5, "b": {"type": "mystery"}}, "achievements": [1]})");
  WriteFile(m_root.File("leaderboards.json"), R"({"boards": [7, {"name": 3}, {"name": "ok", "sort": "x",
    "entries": [5, {"steam_id": "-1", "score": 1}, {"steam_id": "9", "score": 1e300, "details": "no"}]}]})");
  Start(480);
  ISteamUserStats* stats = g_SteamState.interfaces->userStats;
  BoardProbe probe;
  // Handle 1 is the first board that was accepted. The two broken ones before it use up no handle,
  // and handle 2 names no board.
  probe.download.Set(stats->DownloadLeaderboardEntries(1, 0, 1, 10), &probe, &BoardProbe::OnDownload);
  Steam_Tick();
  EXPECT_EQ(Real("steam_stats_ready"), 1);
  EXPECT_EQ(Real("steam_get_app_id"), 480);
  EXPECT_EQ(Call("steam_current_game_language", {MakeReal(0)}).text, "english");
  EXPECT_EQ(Real("steam_get_stat_int", {Text("a")}), 0);
  EXPECT_EQ(Real("steam_set_stat_int", {Text("b"), MakeReal(1)}), 0);
  // The one well-formed board with its one well-formed entry.
  EXPECT_STREQ(stats->GetLeaderboardName(1), "ok");
  EXPECT_STREQ(stats->GetLeaderboardName(2), "");
  ASSERT_EQ(probe.downloaded.entryCount, 1);
  LeaderboardEntry_t entry{};
  ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(probe.downloaded.entries, 0, &entry, nullptr, 0));
  EXPECT_EQ(entry.user.id, 9u);
  // The score of 1e300 does not fit in 32 bits, so it is held at the largest value. Converting it
  // directly would be undefined behaviour in C++.
  EXPECT_EQ(entry.score, INT32_MAX);
  // The details were a text instead of a list. The entry is kept and simply has none.
  EXPECT_EQ(entry.details, 0);
}

// The built runner on a game without an application id: every row, its
// answer's kind and value.
TEST(SteamBlackBox, EveryRowAnswersItsFallBackInARunWithoutSteam) {
  TestGame game;
  std::string code;
  std::string expected;
  for (const SteamRow& row : kRows) {
    std::vector<blackbox::Arg> args;
    for (int32_t i = 0; i < row.count; ++i) args.push_back(i == 0 ? blackbox::S("name") : blackbox::N(1));
    // Each row is called twice: once inside typeof to print the kind of its answer and once to
    // print the value. Both lines are needed because an empty text and a number cannot be told
    // apart reliably by the value alone.
    code += blackbox::Show("typeof", {blackbox::Nested(row.name, args)});
    code += blackbox::Show(row.name, args);
    Answer want = OffAnswer(row.name);
    // The reset rows write no result, so what is seen is the value the caller had put there. That
    // is 1234 in the tests inside this process and 0 in the interpreter.
    if (want.real == 1234) want.real = 0;  // the interpreter's preset result
    if (want.kind == VALUE_STRING) {
      expected += "string\n\n";
    } else if (want.kind == VALUE_INT64) {
      expected += "int64\n" + std::to_string(want.i64) + "\n";
    } else {
      // The conversion to an integer makes the text "-1". std::to_string on the double itself
      // would give "-1.000000", which is not what the runner prints.
      expected += "number\n" + std::to_string(static_cast<int>(want.real)) + "\n";
    }
  }
  game.RoomCreationCode(code);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(run.output, expected);
  // A game without an application id must leave no trace of Steam in the log, not even a line
  // saying that it is off.
  EXPECT_EQ(run.log.find("Steam"), std::string::npos) << run.log;
}

// The built runner with the local service: a negative id starts Steam
// without writing the id file, the rows answer, and the shut-down runs.
TEST(SteamBlackBox, ANegativeIdStartsTheLocalServiceAndShutsItDown) {
  TempDir root;
  const std::string setting = "local:" + root.path();
  // The runner is a separate process and takes its service from this variable. It has to be set
  // before the game runs, and its scope ends with the test.
  ScopedEnvironment service("VD_STEAM_SERVICE", setting.c_str());
  TestGame game;
  game.info().steam_app_id = -480;
  game.RoomCreationCode(blackbox::Show("steam_initialised", {}) + blackbox::Show("steam_get_app_id", {}) +
                        blackbox::Show("steam_stats_ready", {}) + blackbox::Show("steam_get_stat_int", {blackbox::S("x")}) +
                        blackbox::Show("steam_get_persona_name", {}) +
                        blackbox::Show("steam_activate_overlay", {blackbox::N(5)}) +
                        blackbox::Show("steam_create_leaderboard", {blackbox::S("b"), blackbox::N(2), blackbox::N(1)}) +
                        blackbox::Show("steam_upload_score", {blackbox::S("b"), blackbox::N(9)}) +
                        blackbox::Show("steam_is_screenshot_requested", {}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log;
  // The lines follow the order of the calls above. The two zeros after 480 are the statistics,
  // which have not arrived while the creation code runs. The upload's 1 is its request id, and the
  // last 0 says that no screenshot was asked for.
  EXPECT_EQ(run.output, "1\n480\n0\n0\nPlayer\n1\n1\n1\n0\n");
  EXPECT_NE(run.log.find("Steam being initialised with appId 480\n"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("LoadSteamLib and _steamInit both ok\n"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Steam_Shutdown\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("steamfile:"), std::string::npos) << run.log;
}


// The built runner with the local service: a score uploaded and the board
// downloaded reach the asynchronous event 69 of an object.
TEST(SteamBlackBox, LeaderboardResultsReachTheAsynchronousEvent) {
  TempDir root;
  WriteFile(root.File("leaderboards.json"), R"({"boards": [{"name": "pts", "sort": 2, "entries": []}]})");
  WriteFile(root.File("profile.json"), R"({"persona_name": "Ann"})");
  using blackbox::Do;
  using blackbox::N;
  using blackbox::S;
  using blackbox::Show;
  // Pushes the map that the event provides. The event code reads its keys with ds_map_find_value
  // and branches on event_type, because the upload and the download arrive through the same event.
  const blackbox::Arg map{"push.v self.async_load\n"};
  // The upload's event asks for the board; the download's event ends the game.
  const RunnerRun run = RunSteamGame(
      root.path(), Show("steam_upload_score", {S("pts"), N(42)}),
      "call.i show_debug_message(argc=1)\npopz.v\n" + blackbox::Call("ds_map_find_value", {map, S("event_type")}) +
          "push.s \"leaderboard_upload\"\nset.s.v eq\nbf download\n" + Show("ds_map_find_value", {map, S("post_id")}) +
          Do("steam_download_scores", {S("pts"), N(1), N(10)}) + "b done\n" + "download: push.d 0\npopz.d\n" +
          Show("ds_map_find_value", {map, S("num_entries")}) + Show("ds_map_find_value", {map, S("entries")}) +
          Do("game_end", {}) + "done: push.d 0\npopz.d\n");
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // The first 1 is the id returned by the upload call. The upload event then prints its type and
  // the same id as post_id, and the download event prints its type, the number of entries and
  // their text.
  EXPECT_EQ(run.output,
            "1\nleaderboard_upload\n1\nleaderboard_download\n1\n"
            "{\n\"entries\": [\n{ \"name\":\"Ann\" , \"score\":42 , \"rank\":1 }\n]}\n")
      << run.log;
  EXPECT_NE(run.log.find("found leaderboard: pts\n"), std::string::npos) << run.log;
}

// ------------------------------------- leaderboards, overlay and personas

TEST_F(SteamEvents, UploadsBeforeTheFindWaitAndAreSentInCallOrderWithTheirMethod) {
  Boards(R"({"boards": [{"name": "points", "sort": 2, "entries": []}]})");
  Start(480);
  // Clearing the log leaves out the calls made by the start, so the counts below belong to the
  // uploads.
  steam::ClearCallLog();
  EXPECT_EQ(Real("steam_upload_score", {Text("points"), MakeReal(10)}), 1);
  // The board is already being looked up, so this upload joins the queue and starts no second
  // find. It still receives its id at once, before anything has been sent.
  EXPECT_EQ(Real("steam_upload_score_ext", {Text("points"), MakeReal(5), MakeReal(1)}), 2);
  EXPECT_EQ(Calls("ISteamUserStats::FindLeaderboard points"), 1u);
  EXPECT_EQ(Calls("ISteamUserStats::UploadLeaderboardScore"), 0u);
  m_log.text.clear();
  // The find's answer arrives in this tick, and the waiting uploads are sent from its handler. The
  // log shows them in the order in which they were called.
  Steam_Tick();
  EXPECT_TRUE(m_log.Has("found leaderboard: points\nSending queued LB post: points, 10 \n"
                        "Sending queued LB post: points, 5 \n"))
      << m_log.text;
  // The queued forced upload keeps its method; a forced upload to a known
  // board goes out at once.
  EXPECT_EQ(Real("steam_upload_score_ext", {Text("points"), MakeReal(7), MakeReal(1)}), 3);
  EXPECT_EQ(Real("steam_upload_score", {Text("points"), MakeReal(6)}), 4);
  // The numbers in each entry are the board's handle, the method, the score and the count of extra
  // values. Method 2 belongs to the two forced uploads, including the one that had waited in the
  // queue.
  EXPECT_EQ(CallsOf("ISteamUserStats::UploadLeaderboardScore"),
            (std::vector<std::string>{"ISteamUserStats::UploadLeaderboardScore 1 1 10 0",
                                      "ISteamUserStats::UploadLeaderboardScore 1 2 5 0",
                                      "ISteamUserStats::UploadLeaderboardScore 1 2 7 0",
                                      "ISteamUserStats::UploadLeaderboardScore 1 1 6 0"}));
  EXPECT_EQ(Calls("ISteamUserStats::FindLeaderboard"), 1u);
  // Events already posted are joined with those of one more step. The test therefore fixes their
  // number and order but not the step in which each one comes.
  std::vector<SteamEvent> events = Deliver();
  const std::vector<SteamEvent> later = Step();
  events.insert(events.end(), later.begin(), later.end());
  ASSERT_EQ(events.size(), 4u);
  // 10 is the first score; 5 and 7 are forced; 6 does not beat 7.
  const char* const updated[] = {"1", "1", "1", "0"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i]["event_type"], "leaderboard_upload");
    EXPECT_EQ(events[i]["lb_name"], "points");
    // The ids were handed out as 1 to 4 when the rows were called. They must match the events one
    // for one, because they are how a game recognises its own upload.
    EXPECT_EQ(events[i]["post_id"], std::to_string(i + 1));
    EXPECT_EQ(events[i]["success"], "1");
    EXPECT_EQ(events[i]["updated"], updated[i]);
  }
  EXPECT_EQ(events[1]["score"], "5");
  EXPECT_TRUE(m_log.Has("uploaded score 10 to lb points - score was updated\n"));
  EXPECT_TRUE(m_log.Has("uploaded score 6 to lb points - score was not updated\n"));
}

TEST_F(SteamEvents, UploadDataIsTheBufferUpToItsPositionInLittleEndianValues) {
  Boards(R"({"boards": [{"name": "b", "sort": 2, "entries": []}]})");
  Start(480);
  // The board is made known first, so the uploads below are sent within the call and can be read
  // from the log without a tick.
  Real("steam_create_leaderboard", {Text("b"), MakeReal(2), MakeReal(1)});
  Step();
  const uint8_t five[] = {1, 2, 3, 4, 5};
  // The buffer is larger than the longest position used below, 300, so moving there is possible
  // although only five bytes were written.
  const int32_t buffer = Buffer_Create(512, eBuffer_Grow, 1);
  Buffer_Get(buffer)->WriteBlock(five, 1, 5);
  struct Case {
    int32_t bytes;  // the buffer's position; -1: an index with no buffer
    const char* call;
    const char* line;
  };
  const Case cases[] = {
      {5, "ISteamUserStats::UploadLeaderboardScore 1 2 100 2", nullptr},
      {300, "ISteamUserStats::UploadLeaderboardScore 1 2 101 64",
       "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"},
      {0, "ISteamUserStats::UploadLeaderboardScore 1 2 102 0", nullptr},
      {-1, "ISteamUserStats::UploadLeaderboardScore 1 2 103 0",
       "buffer index 77 does not exist - no data will be uploaded\n"},
  };
  // The score rises by one with each case and appears in the expected call, 100 to 103. That ties
  // each log entry to its case.
  int32_t score = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The position decides how much is sent, in values of four bytes rounded up. Five bytes give 2
    // values, 0 gives none, and 300 is cut to 256 bytes, which are 64 values.
    if (c.bytes >= 0) Buffer_Get(buffer)->Seek(eSeek_Start, c.bytes);
    steam::ClearCallLog();
    m_log.text.clear();
    Real("steam_upload_score_buffer_ext", {Text("b"), MakeReal(score++), MakeReal(c.bytes >= 0 ? buffer : 77), MakeReal(1)});
    EXPECT_EQ(CallsOf("ISteamUserStats::UploadLeaderboardScore"), std::vector<std::string>{c.call});
    if (c.line != nullptr) {
      EXPECT_EQ(m_log.text, c.line);
    }
    // Takes the upload's own event out of the way, so that the download's event is the only one in
    // the next step.
    Step();
    if (c.bytes == 5) {
      // The fifth byte and three zero bytes make the second value.
      Real("steam_download_scores", {Text("b"), MakeReal(1), MakeReal(1)});
      const std::vector<SteamEvent> events = Step();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_NE(events[0]["entries"].find("\"data\":\"AQIDBAUAAAA=\""), std::string::npos) << events[0]["entries"];
    }
  }
  Buffer_Free(buffer);
}

TEST_F(SteamEvents, DownloadsGiveTheEntriesTextAtMostAHundredEntries) {
  std::string many;
  // Builds 150 entries with different users and with scores 0 to 149, more than one download may
  // return.
  for (int i = 0; i < 150; ++i) many += (i ? "," : "") + std::string(R"({"steam_id": ")") + std::to_string(1000 + i) + R"(", "score": )" + std::to_string(i) + "}";
  WriteFile(m_root.File("profile.json"), R"({"users": [{"steam_id": "1", "persona_name": "A"},
    {"steam_id": "2", "persona_name": "B"}, {"steam_id": "3", "persona_name": "Q\"\\\u0001"}]})");
  Boards(R"({"boards": [{"name": "duo", "sort": 2, "entries": [{"steam_id": "1", "score": 10},
    {"steam_id": "2", "score": 5, "details": [1]}]}, {"name": "odd", "entries": [{"steam_id": "3", "score": 1}]},
    {"name": "many", "entries": [)" + many + "]}]}");
  Start(480);
  const double duo = Real("steam_download_scores", {Text("duo"), MakeReal(1), MakeReal(10)});
  const double odd = Real("steam_download_scores_around_user", {Text("odd"), MakeReal(-5), MakeReal(5)});
  const double range = Real("steam_download_scores", {Text("many"), MakeReal(1), MakeReal(150)});
  // None of the three boards has been found yet, so the downloads are held back just like uploads.
  // Their ids are already given out and serve to find the events below.
  EXPECT_EQ(Calls("ISteamUserStats::DownloadLeaderboardEntries"), 0u);  // queued until found
  m_log.text.clear();
  Steam_Tick();
  EXPECT_TRUE(m_log.Has("Sending queued LB get: duo, " + std::to_string(static_cast<int>(duo)) + ", 0, 1, 10 \n"))
      << m_log.text;
  const std::vector<SteamEvent> events = Step();
  ASSERT_EQ(events.size(), 3u);
  // The events are sorted by request id because the test does not depend on the order in which the
  // three boards answer.
  std::map<std::string, SteamEvent> byId;
  for (const SteamEvent& e : events) byId[e["id"]] = e;
  auto of = [&](double id) { return byId[std::to_string(static_cast<int>(id))]; };
  EXPECT_EQ(of(duo)["event_type"], "leaderboard_download");
  EXPECT_EQ(of(duo)["status"], "0");
  EXPECT_EQ(of(duo)["lb_name"], "duo");
  EXPECT_EQ(of(duo)["num_entries"], "2");
  // The second entry has extra values and therefore a "data" field, while the first has none and
  // the field is left out.
  EXPECT_EQ(of(duo)["entries"],
            "{\n\"entries\": [\n"
            "{ \"name\":\"A\" , \"score\":10 , \"rank\":1 },\n"
            "{ \"name\":\"B\" , \"score\":5 , \"rank\":2, \"data\":\"AQAAAA==\" }\n"
            "]}");
  // The local service knows the user in no board: around the user is empty.
  EXPECT_EQ(of(odd)["num_entries"], "0");
  EXPECT_EQ(of(odd)["entries"], "{\n\"entries\": [\n]}");
  // Ranks 1 to 150 were asked for, but the answer ends at 100. The checks on ranks 100 and 101
  // show that the range is cut at its end and not at its start.
  EXPECT_EQ(of(range)["num_entries"], "100");
  EXPECT_EQ(Occurrences(of(range)["entries"], "\"name\""), 100u);
  EXPECT_EQ(Occurrences(of(range)["entries"], "\"rank\":100 }"), 1u);
  EXPECT_EQ(Occurrences(of(range)["entries"], "\"rank\":101"), 0u);
  EXPECT_TRUE(m_log.Has("got scores for lb:many 100 entries\n")) << m_log.text;
  // A quote, a backslash and a control character in a name.
  auto download = std::make_unique<SLeaderboardDownload>();
  // The entry is filled in by hand, so the text is tested without a download. The name comes from
  // the profile, where user 3 has the awkward characters.
  download->count = 1;
  download->entries[0] = SLeaderboardDownloadEntry{3, 1, 1, 0, 0};
  EXPECT_EQ(Steam_LeaderboardEntriesText(*download),
            "{\n\"entries\": [\n{ \"name\":\"Q\\\"\\\\\\u0001\" , \"score\":1 , \"rank\":1 }\n]}");
  // Sixty-four values are written whole.
  download->details[0].count = 64;
  // The count is kept both with the values and in the entry, and the two are set alike here. The
  // values are zero because make_unique clears the object.
  download->entries[0].detailsCount = 64;
  const std::string full = Steam_LeaderboardEntriesText(*download);
  // 64 values are 256 bytes. In Base64 that is 85 full groups of three bytes, or 340 letters, and
  // one byte left over that needs a last group ending in "==". The text searched for reaches the
  // closing brace, so nothing was cut off.
  EXPECT_NE(full.find(std::string(340, 'A') + "==\" }"), std::string::npos);
}

TEST_F(SteamEvents, AMissingBoardFailsItsDownloadsDropsItsUploadsAndIsFoundAgainNextTime) {
  Start(480);
  const double id = Real("steam_download_scores", {Text("nope"), MakeReal(1), MakeReal(10)});
  EXPECT_EQ(Real("steam_upload_score", {Text("nope"), MakeReal(3)}), 1);
  m_log.text.clear();
  const std::vector<SteamEvent> events = Step();
  EXPECT_TRUE(m_log.Has("Failed to find leaderboard \"nope\"\n"));
  // A download has a caller waiting for its id, so it gets an event with status -1. The queued
  // upload is dropped without an event, and it was not sent either.
  ASSERT_EQ(events.size(), 1u);  // no upload event
  EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(id)));
  EXPECT_EQ(events[0]["status"], "-1");
  EXPECT_EQ(events[0]["num_entries"], "0");
  // In a failed download these two keys hold the number 0 and not an empty text. A game that
  // expects text there has to look at the status first.
  for (const char* key : {"lb_name", "entries"}) {
    EXPECT_EQ(events[0].kind.at(key), static_cast<uint32_t>(VALUE_REAL)) << key;
    EXPECT_EQ(events[0][key], "0") << key;
  }
  EXPECT_EQ(Calls("ISteamUserStats::UploadLeaderboardScore"), 0u);
  Real("steam_download_scores", {Text("nope"), MakeReal(1), MakeReal(10)});
  // A failed find is not remembered. The next request asks the service again, so a board created
  // in the meantime can be found.
  EXPECT_EQ(Calls("ISteamUserStats::FindLeaderboard nope"), 2u);
  EXPECT_EQ(Step().size(), 1u);
  // Creating finds or makes the board once.
  EXPECT_EQ(Real("steam_create_leaderboard", {Text("made"), MakeReal(1), MakeReal(3)}), 1);
  // The second call comes while the first is still under way, and the third after the board is
  // known. Both succeed, but neither may ask the service again.
  EXPECT_EQ(Real("steam_create_leaderboard", {Text("made"), MakeReal(1), MakeReal(3)}), 1);
  Step();
  EXPECT_EQ(Real("steam_create_leaderboard", {Text("made"), MakeReal(1), MakeReal(3)}), 1);
  EXPECT_EQ(CallsOf("ISteamUserStats::FindOrCreateLeaderboard"),
            std::vector<std::string>{"ISteamUserStats::FindOrCreateLeaderboard made 1 3"});
}

TEST_F(SteamEvents, AFindFailingInTransportIsRetriedWithGrowingDelaysThenGivesUp) {
  Boards(R"({"boards": [{"name": "b", "entries": []}]})");
  steam::Faults faults;
  faults.ioFailureCalls = 1;
  Start(480, steam::Backend::Local, faults);
  Steam_Tick();  // the statistics arrive
  Real("steam_upload_score", {Text("b"), MakeReal(3)});
  m_log.text.clear();
  Step();
  EXPECT_EQ(m_log.text, "IO Error finding leaderboard \"b\" - retrying\n");
  // The clock stops one microsecond short of the delay, and the number of finds must still be 1.
  // The next microsecond makes the repeat due.
  s_now += kLeaderboardRetryMicroseconds - 1;
  Step();
  EXPECT_EQ(Calls("ISteamUserStats::FindLeaderboard b"), 1u);
  s_now += 1;
  Steam_Tick();  // asks again
  EXPECT_EQ(Calls("ISteamUserStats::FindLeaderboard b"), 2u);
  Steam_Tick();
  // The upload stayed in the queue through the failed find and goes out once the second one
  // succeeds. A transport failure is therefore treated differently from a board that does not
  // exist.
  EXPECT_TRUE(m_log.Has("found leaderboard: b\nSending queued LB post: b, 3 \n")) << m_log.text;
  EXPECT_EQ(Step().size(), 1u);

  // Failing for good, or not taken at all (no call handle): the retries
  // run out and the queued download fails.
  for (const bool noHandles : {false, true}) {
    SCOPED_TRACE(noHandles);
    Steam_Reset();
    faults = {};
    // A large count makes every find of this pass fail. In the other pass this fault is off, and
    // the service returns no call handle instead; both must take the same path of retries.
    faults.ioFailureCalls = noHandles ? 0 : 1000;
    faults.zeroCallHandles = noHandles;
    Start(480, steam::Backend::Local, faults);
    m_log.text.clear();
    steam::ClearCallLog();
    const double id = Real("steam_download_scores", {Text("b"), MakeReal(1), MakeReal(1)});
    std::vector<SteamEvent> events = Step();
    // The delay doubles after each retry: first the base delay, then twice and four times as much.
    // The test keeps its own copy and moves the clock exactly that far.
    int64_t delay = kLeaderboardRetryMicroseconds;
    for (int32_t retry = 0; retry < kLeaderboardFindRetries; ++retry) {
      EXPECT_TRUE(events.empty());
      s_now += delay;
      delay *= 2;
      Steam_Tick();
      // The tick above sends the repeated find, and this step receives its failure. The events
      // must stay empty until the last retry has failed too.
      events = Step();
    }
    // The first attempt is not a retry, so there is one find more than the number of retries. Each
    // failure but the last logs "retrying", and the last logs "giving up".
    EXPECT_EQ(Calls("ISteamUserStats::FindLeaderboard b"), 1u + kLeaderboardFindRetries);
    EXPECT_EQ(Occurrences(m_log.text, "IO Error finding leaderboard \"b\" - retrying\n"),
              static_cast<size_t>(kLeaderboardFindRetries));
    EXPECT_TRUE(m_log.Has("IO Error finding leaderboard \"b\" - giving up\n"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(id)));
    EXPECT_EQ(events[0]["status"], "-1");
  }
}

TEST_F(SteamEvents, NotLoggedOnRefusesWithoutUsingAnId) {
  steam::Faults faults;
  faults.loggedOff = true;
  Start(480, steam::Backend::Local, faults);
  m_log.text.clear();
  steam::ClearCallLog();
  EXPECT_EQ(Real("steam_create_leaderboard", {Text("b"), MakeReal(1), MakeReal(1)}), 0);
  // The uploads and downloads answer -1 because 0 or more would look like a request id. Creating a
  // board has no id and answers 0 for failure.
  EXPECT_EQ(Real("steam_upload_score_buffer", {Text("b"), MakeReal(1), MakeReal(-1)}), -1);
  EXPECT_EQ(Real("steam_download_friends_scores", {Text("b")}), -1);
  EXPECT_EQ(m_log.text,
            "Create leaderboard failed: must be logged on\nUpload score failed: must be logged on\n"
            "Download scores failed: must be logged on\n");
  // No request may be left in the list, since no answer would ever finish it. The service must not
  // have been asked for anything on leaderboards or statistics either.
  EXPECT_EQ(Async_ListHead(), nullptr);
  EXPECT_EQ(Calls("ISteamUserStats::"), 0u);
}

TEST_F(SteamEvents, OverlayTypesOpenTheirDialogsAndTheFlagsFollowTheService) {
  Start(480);
  steam::ClearCallLog();
  const char* const dialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};
  // The type is a position in the list of dialogs, so 0 to 5 are valid. The neighbours 6 and -1
  // are refused below without opening anything.
  for (int type = 0; type < 6; ++type) EXPECT_EQ(Real("steam_activate_overlay", {MakeReal(type)}), 1) << type;
  EXPECT_EQ(Real("steam_activate_overlay", {MakeReal(6)}), 0);
  EXPECT_EQ(Real("steam_activate_overlay", {MakeReal(-1)}), 0);
  std::vector<std::string> expected;
  for (const char* dialog : dialogs) expected.push_back(std::string("ISteamFriends::ActivateGameOverlay ") + dialog);
  EXPECT_EQ(CallsOf("ISteamFriends::ActivateGameOverlay "), expected);
  // The application id loses its fraction: 480.7 opens the store page for 480, as the call log
  // shows further down.
  EXPECT_EQ(Real("steam_activate_overlay_store", {MakeReal(480.7)}), 1);
  EXPECT_EQ(Real("steam_activate_overlay_browser", {Text("https://example.com/")}), 1);
  EXPECT_EQ(Real("steam_activate_overlay_user", {Text("steamid"), MakeReal(5)}), 1);
  EXPECT_EQ(Calls("ISteamFriends::ActivateGameOverlayToStore 480 0"), 1u);
  EXPECT_EQ(Calls("ISteamFriends::ActivateGameOverlayToUser steamid 5"), 1u);
  EXPECT_EQ(Real("steam_is_overlay_enabled"), 1);
  EXPECT_EQ(Call("steam_get_persona_name").text, "Player");

  const GameOverlayActivated_t on{1}, off{0};
  steam::Broadcast(GameOverlayActivated_t::kCallbackId, &on, sizeof on);
  Steam_Tick();
  EXPECT_EQ(Real("steam_is_overlay_activated"), 1);
  steam::Broadcast(GameOverlayActivated_t::kCallbackId, &off, sizeof off);
  Steam_Tick();
  EXPECT_EQ(Real("steam_is_overlay_activated"), 0);

  // Two presses before a query count once.
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);
  const ScreenshotRequested_t shot{};
  steam::Broadcast(ScreenshotRequested_t::kCallbackId, &shot, sizeof shot);
  steam::Broadcast(ScreenshotRequested_t::kCallbackId, &shot, sizeof shot);
  Steam_Tick();
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 1);
  // The query takes the request with it, so the second one answers 0. Two presses set the same
  // flag, which is why they count once.
  EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);
}

TEST_F(SteamEvents, PersonaNamesArePostedAtOnceWhenKnownAndOnTheirChangeWhenFetched) {
  WriteFile(m_root.File("profile.json"), R"({"steam_id": "7", "persona_name": "Me",
    "users": [{"steam_id": "9223372036854775809", "persona_name": "Far"}]})");
  Start(480);
  // The user's own name is known without a fetch, so the event is posted within the call and
  // Deliver finds it without a tick.
  const double own = Real("steam_get_user_persona_name", {MakeInt64(7)});
  std::vector<SteamEvent> events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(own)));
  EXPECT_EQ(events[0]["event_type"], "user_persona_name");
  EXPECT_EQ(events[0]["persona_name"], "Me");
  EXPECT_EQ(events[0].kind.at("steamid"), static_cast<uint32_t>(VALUE_INT64));
  EXPECT_EQ(events[0]["steamid"], "7");
  // The id given to the request has been used up. Taking a new one must not return it again, or
  // two requests would share an id.
  EXPECT_NE(Async_TakeRequestId(), static_cast<int32_t>(own));

  // The id lies above the signed 64-bit range and becomes negative in the conversion,
  // -9223372036854775807. The profile holds the unsigned text, and the event reports the signed
  // value.
  const int64_t far = static_cast<int64_t>(9223372036854775809ull);
  const double fetched = Real("steam_get_user_persona_name", {MakeInt64(far)});
  // Both requests wait for the same change of the user's data. Each keeps its own id, and the
  // single answer has to finish both in the order in which they were made.
  const double again = Real("steam_get_user_persona_name", {MakeInt64(far)});  // still being fetched
  EXPECT_TRUE(Deliver().empty());
  events = Step();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(fetched)));
  EXPECT_EQ(events[1]["id"], std::to_string(static_cast<int>(again)));
  EXPECT_EQ(events[1]["persona_name"], "Far");
  EXPECT_EQ(events[1]["steamid"], std::to_string(far));
  // Known now: at once.
  Real("steam_get_user_persona_name", {MakeInt64(far)});
  EXPECT_EQ(Deliver().size(), 1u);
}

TEST_F(SteamEvents, ScreenshotsPreferTheSaveAreaAndAnswerUnsignedHandles) {
  TempDir game, save;
  Runner_SetGameDirectory(game.path().c_str());
  Runner_SetSavePrePend(save.path().c_str());
  WriteFile(game.File("shot.png"), "GAME");
  WriteFile(game.File("own.png"), "OWN");
  WriteFile(save.File("shot.png"), "SAVED");
  Start(480);
  // The handle is set above the signed 32-bit range. The row must answer 2147483653 and not a
  // negative number, which a script would take for a failure.
  steam::SetNextScreenshotHandle(0x80000005u);
  EXPECT_EQ(Real("steam_send_screenshot", {Text("shot.png"), MakeReal(4.9), MakeReal(3)}), 2147483653.0);
  // shot.png exists in both folders with different contents, so the copied bytes tell which one
  // was used. own.png exists only in the game folder and shows that this is the second place
  // searched.
  EXPECT_EQ(ReadFileBytes(m_root.File("screenshots/2147483653.png")), "SAVED");
  EXPECT_EQ(CallsOf("ISteamScreenshots::AddScreenshotToLibrary"),
            std::vector<std::string>{"ISteamScreenshots::AddScreenshotToLibrary " + save.File("shot.png") + " 4 3"});
  EXPECT_EQ(Real("steam_send_screenshot", {Text("own.png"), MakeReal(4), MakeReal(3)}), 2147483654.0);
  EXPECT_EQ(ReadFileBytes(m_root.File("screenshots/2147483654.png")), "OWN");
  m_log.text.clear();
  // A missing file answers -1, whereas the service itself uses handle 0 for failure. The name in
  // the log is the one the game passed, without a folder.
  EXPECT_EQ(Real("steam_send_screenshot", {Text("none.png"), MakeReal(4), MakeReal(3)}), -1);
  EXPECT_EQ(m_log.text, "steam_send_screenshot: failed to find file none.png\n");
  // The directories are settings of the runner and would stay in force after this test, while the
  // temporary folders go away with it. They are put back here for the tests that follow.
  Runner_SetGameDirectory(nullptr);
  Runner_ResetSavePrePend();
}

}  // namespace
}  // namespace steam_test
