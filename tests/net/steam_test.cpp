// The Steam layer over the linked-in service: the start-up road for each
// backend and fault against its log lines, the callback and call-result
// objects, statistics and achievements on the local backend, the steam_*
// rows with Steam off and the general queries with Steam on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/builtin.h"
#include "core/builtin_registry.h"
#include "data/general_info.h"
#include "net/steam.h"
#include "net/steam_modules.h"
#include "builtins/blackbox_calls.h"
#include "support/console_capture.h"
#include "support/runner_process.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/value_builders.h"

namespace {

using test_support::ConsoleCapture;

std::string s_executable;
const char* TestExecutable() { return s_executable.c_str(); }
int64_t s_now = 0;
int64_t TestClock() { return s_now; }

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A built-in called by name; the result's kind and value are read from the
// returned value. Arguments are freed after the call.
struct Answer {
  uint32_t kind = VALUE_UNSET;
  double real = 0;
  int64_t i64 = 0;
  std::string text;
};
SValue Text(const char* text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_InitString(&value, text);
  return value;
}
Answer Call(const char* name, std::vector<SValue> args = {}) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
  Answer answer;
  if (id < 0) return answer;
  // Preset to a number no row answers: a row that writes nothing leaves it.
  SValue result = MakeReal(1234);
  BuiltinFunction implementation = nullptr;
  EXPECT_TRUE(Function_GetImplementation(id, &implementation));
  implementation(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  answer.kind = Value_Kind(&result);
  if (answer.kind == VALUE_REAL) answer.real = result.real;
  if (answer.kind == VALUE_INT64) answer.i64 = result.v64;
  if (answer.kind == VALUE_STRING && result.str != nullptr && result.str->text != nullptr) answer.text = result.str->text;
  Value_Free(&result);
  for (SValue& arg : args) Value_Free(&arg);
  return answer;
}
double Real(const char* name, std::vector<SValue> args = {}) {
  const Answer answer = Call(name, std::move(args));
  EXPECT_EQ(answer.kind, VALUE_REAL) << name;
  return answer.real;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class Steam : public ::testing::Test {
 protected:
  Steam() {
    m_savedAppId = g_GeneralInfo.steamAppId;
    m_savedVersion = g_GeneralInfo.version;
    g_GeneralInfo.version = 13;
    m_savedPath = g_SteamExecutablePath;
    m_savedClock = g_SteamStatsClock;
    s_executable = m_exeDir.File("runner");
    g_SteamExecutablePath = &TestExecutable;
    g_SteamStatsClock = &TestClock;
    s_now = 1000;
    Steam_Reset();
  }
  ~Steam() override {
    Steam_Reset();
    Function_FreeAll();
    steam::Configure(steam::Backend::NotRunning);
    g_GeneralInfo.steamAppId = m_savedAppId;
    g_GeneralInfo.version = m_savedVersion;
    g_SteamExecutablePath = m_savedPath;
    g_SteamStatsClock = m_savedClock;
  }

  // Registers the rows, which starts Steam for the application id.
  void Start(int32_t appId, steam::Backend backend = steam::Backend::Local, const steam::Faults& faults = {}) {
    steam::Configure(backend, m_root.path(), faults);
    g_GeneralInfo.steamAppId = appId;
    Function_FreeAll();
    Steam_InitFunctions();
  }
  void StatsFile() {
    WriteFile(m_root.File("stats.json"), R"({"stats": {"score": {"type": "int", "value": 7},
      "distance": {"type": "float", "value": 1.5}, "pace": {"type": "avgrate", "value": 0}},
      "achievements": {"WON": false, "MET": true}})");
  }

  TempDir m_exeDir;
  TempDir m_root;
  ConsoleCapture m_log;

 private:
  int32_t m_savedAppId;
  int32_t m_savedVersion;
  const char* (*m_savedPath)();
  int64_t (*m_savedClock)();
};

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
    "g_bSteamInitialised being set to true"
    "Steam_Init\n"
    "LoadSteamLib and _steamInit both ok\n";

TEST_F(Steam, StartUpRoadsLogTheirLinesAndLeaveSteamOnOrOff) {
  struct Case {
    const char* name;
    int32_t appId;
    steam::Backend backend;
    steam::Faults faults;
    std::string lines;  // after the application id's own line
    bool on;
  };
  steam::Faults twoMissing;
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
    std::remove(m_exeDir.File("steam_appid.txt").c_str());
    m_log.text.clear();
    Start(c.appId, c.backend, c.faults);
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
    Steam_Init();
    EXPECT_EQ(m_log.text, "Steam already initialised\n");
    if (!c.on) {
      // Failed for good: no library, and the tick and the shut-down do
      // nothing.
      EXPECT_EQ(g_SteamState.module, nullptr);
      const size_t calls = steam::CallLog().size();
      Steam_Tick();
      Steam_Shutdown();
      EXPECT_EQ(steam::CallLog().size(), calls);
      EXPECT_EQ(m_log.text, "Steam already initialised\n");
    }
  }
}

TEST_F(Steam, ApplicationIdZeroLeavesSteamOffSilently) {
  Start(0);
  EXPECT_EQ(m_log.text, "");
  EXPECT_FALSE(FileExists(m_exeDir.File("steam_appid.txt")));
  EXPECT_TRUE(steam::CallLog().empty());
  EXPECT_EQ(Real("steam_initialised"), 0);
  Steam_Init();  // nothing was tried: still silent
  EXPECT_EQ(m_log.text, "");
}

TEST_F(Steam, GeneralInformationBeforeFormat13NamesNoApplication) {
  g_GeneralInfo.version = 12;
  Start(480);  // an id left over from an earlier game
  EXPECT_EQ(m_log.text, "");
  EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(Steam, AnUnwritableIdFileIsLoggedAndTheStartGoesOn) {
  s_executable = m_exeDir.File("missing/runner");
  Start(480);
  EXPECT_TRUE(m_log.Has("Failed to open " + m_exeDir.File("missing/steam_appid.txt") + "\n"));
  EXPECT_TRUE(Steam_IsInitialised());
}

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
  };
  EXPECT_EQ(steam::CallLog(), expected);
  EXPECT_EQ(g_SteamUserStats.leaderboards.capacity, 64);
  EXPECT_EQ(g_SteamUserStats.leaderboards.count, 0);

  steam::ClearCallLog();
  m_log.text.clear();
  Steam_Shutdown();
  EXPECT_EQ(m_log.text, "Steam_Shutdown\n");
  const std::vector<std::string> down = {
      "SteamAPI_UnregisterCallback 1101", "SteamAPI_UnregisterCallback 1103", "SteamAPI_UnregisterCallback 1102",
      "SteamAPI_UnregisterCallback 2302", "SteamAPI_UnregisterCallback 331",  "SteamAPI_Shutdown",
  };
  EXPECT_EQ(steam::CallLog(), down);
  EXPECT_TRUE(steam::RegisteredCallbackIds().empty());
  EXPECT_FALSE(Steam_IsInitialised());
  EXPECT_EQ(g_SteamState.module, nullptr);
  EXPECT_EQ(g_SteamUserStats.leaderboards.entries, nullptr);
  EXPECT_EQ(Real("steam_stats_ready"), -1);
}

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
  EXPECT_EQ(g_SteamFriendsCallbacks->m_overlayActive, 0);  // only inside the tick
  Steam_Tick();
  EXPECT_EQ(g_SteamFriendsCallbacks->m_overlayActive, 1);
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
  CCallResult<Probe, UserStatsStored_t> result;
  std::vector<int32_t> answers;  // the record's result, negated on transport failure
  void On(UserStatsStored_t* record, bool ioFailure) { answers.push_back(ioFailure ? -record->result : record->result); }
};

UserStatsStored_t Stored(int32_t result) {
  UserStatsStored_t record{};
  record.gameId = 480;
  record.result = result;
  return record;
}

TEST_F(Steam, CallResultsAnswerOnlyTheirOwnHandle) {
  Start(480);
  Probe probe;
  const UserStatsStored_t first = Stored(11), second = Stored(22), foreign = Stored(33);
  const SteamAPICall_t a = steam::CompleteCall(UserStatsStored_t::kCallbackId, &first, sizeof first);
  const SteamAPICall_t b = steam::CompleteCall(UserStatsStored_t::kCallbackId, &second, sizeof second, true);
  steam::CompleteCall(UserStatsStored_t::kCallbackId, &foreign, sizeof foreign);

  steam::ClearCallLog();
  probe.result.Set(a, &probe, &Probe::On);
  probe.result.Set(b, &probe, &Probe::On);  // drops a
  EXPECT_EQ(steam::CallLog(), (std::vector<std::string>{"SteamAPI_RegisterCallResult " + std::to_string(a),
                                                         "SteamAPI_UnregisterCallResult " + std::to_string(a),
                                                         "SteamAPI_RegisterCallResult " + std::to_string(b)}));
  EXPECT_EQ(steam::RegisteredCallResults(), std::vector<SteamAPICall_t>{b});
  // A result for another handle is ignored by the object itself.
  UserStatsStored_t stray = Stored(44);
  probe.result.Run(&stray, false, a);
  EXPECT_TRUE(probe.answers.empty());

  Steam_Tick();
  EXPECT_EQ(probe.answers, std::vector<int32_t>{-22});
  EXPECT_FALSE(probe.result.IsActive());  // idle again, nothing to unregister
  EXPECT_TRUE(steam::RegisteredCallResults().empty());

  steam::ClearCallLog();
  probe.result.Set(0, &probe, &Probe::On);  // no call was made: stays idle
  EXPECT_FALSE(probe.result.IsActive());
  EXPECT_TRUE(steam::CallLog().empty());
  probe.result.Run(&stray, false, 0);
  EXPECT_EQ(probe.answers.size(), 1u);
}

TEST_F(Steam, AnObjectTheServiceNeverAcceptedUnregistersNothing) {
  Start(480);
  steam::ClearCallLog();
  {
    CCallback<Probe, UserStatsStored_t, false> unbound(nullptr, nullptr);
    EXPECT_EQ(unbound.m_flags & CCallbackBase::kRegistered, 0);
    EXPECT_EQ(unbound.GetCallbackSizeBytes(), 16);
    Probe waiting;
    const UserStatsStored_t record = Stored(1);
    waiting.result.Set(steam::CompleteCall(UserStatsStored_t::kCallbackId, &record, sizeof record), &waiting,
                       &Probe::On);
  }
  // The armed call result went with its unregistration; the unbound object
  // without one.
  EXPECT_EQ(CountOf(steam::CallLog(), "SteamAPI_UnregisterCallback 0"), 0u);
  EXPECT_EQ(steam::CallLog().size(), 2u);
  EXPECT_TRUE(steam::RegisteredCallResults().empty());
}

// Handlers that delete themselves (and a neighbour) while the service runs
// them; the sanitizer reports any use after the deletion.
struct SelfDeleting {
  explicit SelfDeleting(std::vector<SelfDeleting*>* all) : all(all), overlay(this, &SelfDeleting::OnOverlay) {}
  void OnOverlay(GameOverlayActivated_t*) {
    ++s_calls;
    // The first one called also deletes the one after it.
    auto self = std::find(all->begin(), all->end(), this);
    if (self + 1 != all->end() && self == all->begin()) {
      delete *(self + 1);
      all->erase(self + 1);
      self = std::find(all->begin(), all->end(), this);
    }
    all->erase(self);
    delete this;
  }
  std::vector<SelfDeleting*>* all;
  CCallback<SelfDeleting, GameOverlayActivated_t, false> overlay;
  static int s_calls;
};
int SelfDeleting::s_calls = 0;

struct SelfDeletingRequest {
  void OnStored(UserStatsStored_t*, bool) {
    ++SelfDeleting::s_calls;
    delete this;
  }
  CCallResult<SelfDeletingRequest, UserStatsStored_t> result;
};

TEST_F(Steam, HandlersMayDeleteThemselvesDuringDispatch) {
  Start(480);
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
  EXPECT_EQ(std::count(ids.begin(), ids.end(), GameOverlayActivated_t::kCallbackId), 1);  // the module's own
  EXPECT_TRUE(steam::RegisteredCallResults().empty());
}

// ------------------------------------------------ statistics, achievements

TEST_F(Steam, StatisticsAnswerZeroUntilTheyArriveThenChangesStoreOncePerStep) {
  StatsFile();
  Start(480);
  EXPECT_EQ(Real("steam_stats_ready"), 0);
  EXPECT_EQ(Real("steam_get_stat_int", {Text("score")}), 0);
  EXPECT_EQ(Real("steam_set_stat_int", {Text("score"), MakeReal(5)}), 0);
  EXPECT_EQ(CountOf(steam::CallLog(), "ISteamUserStats::SetStat score 5"), 0u);  // not asked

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
  EXPECT_EQ(Real("steam_set_stat_int", {Text("score"), MakeReal(2.9)}), 1);
  EXPECT_EQ(Real("steam_set_stat_float", {Text("distance"), MakeReal(4.25)}), 1);
  EXPECT_EQ(Real("steam_set_achievement", {Text("WON")}), 1);
  EXPECT_EQ(Real("steam_set_stat_avg_rate", {Text("pace"), MakeReal(30), MakeReal(60)}), 1);
  EXPECT_EQ(Real("steam_get_stat_avg_rate", {Text("pace")}), 0.5);
  Steam_Tick();
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 1u);
  Steam_Tick();  // the stored answers arrive; nothing more to store
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 1u);
  EXPECT_TRUE(m_log.Has("StoreStats - success\n"));
  EXPECT_TRUE(m_log.Has("achievement store SUCCESS\n"));
  const std::string stored = ReadFileBytes(m_root.File("stats.json"));
  EXPECT_NE(stored.find("\"value\":2"), std::string::npos) << stored;
  int32_t score = 0;
  ASSERT_TRUE(steam::LocalStatInt("score", &score));
  EXPECT_EQ(score, 2);

  // The resets leave the preset result and mark a store.
  const Answer reset = Call("steam_reset_all_stats_achievements");
  EXPECT_EQ(reset.kind, VALUE_REAL);
  EXPECT_EQ(reset.real, 1234);
  EXPECT_EQ(Real("steam_get_achievement", {Text("MET")}), 0);
  EXPECT_EQ(Real("steam_clear_achievement", {Text("MET")}), 1);
  Steam_Tick();
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 2u);
}

TEST_F(Steam, ARefusedStoreIsTriedAgainInTheNextStep) {
  StatsFile();
  steam::Faults faults;
  faults.storeRefusals = 1;
  Start(480, steam::Backend::Local, faults);
  Steam_Tick();
  m_log.text.clear();
  EXPECT_EQ(Real("steam_set_stat_int", {Text("score"), MakeReal(3)}), 1);
  Steam_Tick();
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 1u);
  EXPECT_TRUE(g_SteamUserStats.storePending);
  Steam_Tick();
  Steam_Tick();
  EXPECT_EQ(Occurrences(m_log.text, "StoreStats called\n"), 2u);
  EXPECT_FALSE(g_SteamUserStats.storePending);
}

TEST_F(Steam, StoredAnswersAreLoggedByResult) {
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
    Steam_Tick();
    Steam_Tick();
    EXPECT_EQ(m_log.text, std::string("StoreStats called\n") + c.line);
  }
}

TEST_F(Steam, RecordsOfAnotherGameAreIgnored) {
  StatsFile();
  steam::Faults faults;
  faults.receivedResult = 2;
  Start(480, steam::Backend::Local, faults);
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

TEST_F(Steam, AFailedReceiptIsAskedAgainThreeTimesTenSecondsApart) {
  StatsFile();
  steam::Faults faults;
  faults.receivedResult = 2;
  Start(480, steam::Backend::Local, faults);
  const auto requests = [] { return CountOf(steam::CallLog(), "ISteamUserStats::RequestCurrentStats"); };
  Steam_Tick();  // the first answer fails: a repeat is due in ten seconds
  EXPECT_EQ(requests(), 1u);
  for (int round = 0; round < 5; ++round) {
    s_now += 9'999'999;
    Steam_Tick();
    EXPECT_EQ(requests(), static_cast<size_t>(1 + std::min(round, 3)));
    s_now += 1;
    Steam_Tick();  // asks again; its answer comes with the next tick
    Steam_Tick();
    EXPECT_EQ(requests(), static_cast<size_t>(1 + std::min(round + 1, 3)));
  }
  EXPECT_EQ(Occurrences(m_log.text, "RequestStats - failed: 2\n"), 4u);
}

// ------------------------------------------- the local service's boards

// Waits for one answer of each kind the leaderboard calls give.
struct BoardProbe {
  CCallResult<BoardProbe, LeaderboardFindResult_t> find;
  CCallResult<BoardProbe, LeaderboardScoreUploaded_t> upload;
  CCallResult<BoardProbe, LeaderboardScoresDownloaded_t> download;
  LeaderboardFindResult_t found{};
  LeaderboardScoreUploaded_t uploaded{};
  LeaderboardScoresDownloaded_t downloaded{};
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
  probe.find.Set(stats->FindLeaderboard("missing"), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  EXPECT_EQ(probe.found.found, 0);
  probe.find.Set(stats->FindLeaderboard("times"), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  ASSERT_EQ(probe.found.found, 1);
  const SteamLeaderboard_t times = probe.found.leaderboard;
  EXPECT_STREQ(stats->GetLeaderboardName(times), "times");

  // Ascending: lower is better. Keep-best ignores a worse score; force
  // takes it.
  struct Upload {
    int32_t method, score;
    uint8_t changed;
    int32_t rank;
  };
  const int32_t details[2] = {1, 2};
  for (const Upload& u : {Upload{1, 45, 1, 2}, Upload{1, 60, 0, 2}, Upload{1, 30, 1, 1}, Upload{2, 55, 1, 3}}) {
    probe.upload.Set(stats->UploadLeaderboardScore(times, u.method, u.score, details, 2), &probe,
                     &BoardProbe::OnUpload);
    Steam_Tick();
    EXPECT_EQ(probe.uploaded.success, 1) << u.score;
    EXPECT_EQ(probe.uploaded.scoreChanged, u.changed) << u.score;
    EXPECT_EQ(probe.uploaded.globalRankNew, u.rank) << u.score;
  }
  probe.download.Set(stats->DownloadLeaderboardEntries(times, 0, 2, 10), &probe, &BoardProbe::OnDownload);
  Steam_Tick();
  ASSERT_EQ(probe.downloaded.entryCount, 2);
  LeaderboardEntry_t entry{};
  int32_t values[64] = {};
  ASSERT_TRUE(stats->GetDownloadedLeaderboardEntry(probe.downloaded.entries, 0, &entry, values, 64));
  EXPECT_EQ(entry.user.id, 6u);
  EXPECT_EQ(entry.globalRank, 2);
  EXPECT_EQ(entry.details, 2);
  EXPECT_EQ(values[1], 8);
  EXPECT_FALSE(stats->GetDownloadedLeaderboardEntry(probe.downloaded.entries, 2, &entry, values, 64));
  EXPECT_FALSE(stats->GetDownloadedLeaderboardEntry(probe.downloaded.entries, -1, &entry, values, 64));

  // A new board is created and written; the next run finds both.
  probe.find.Set(stats->FindOrCreateLeaderboard("points", 2, 1), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  EXPECT_EQ(probe.found.found, 1);
  Steam_Reset();
  Start(480);
  stats = g_SteamState.interfaces->userStats;
  probe.find.Set(stats->FindLeaderboard("points"), &probe, &BoardProbe::OnFind);
  Steam_Tick();
  EXPECT_EQ(probe.found.found, 1);
  probe.download.Set(stats->DownloadLeaderboardEntries(times, 1, -1, 1), &probe,
                     &BoardProbe::OnDownload);
  Steam_Tick();
  EXPECT_EQ(probe.downloaded.entryCount, 2);  // the user is last: one above, none below
}

TEST_F(Steam, CallFaultsOfTheLocalService) {
  steam::Faults faults;
  faults.zeroCallHandles = true;
  Start(480, steam::Backend::Local, faults);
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
  faults = {};
  faults.loggedOff = true;
  Start(480, steam::Backend::Local, faults);
  EXPECT_EQ(Real("steam_is_user_logged_on"), 0);
}

struct ShareProbe {
  CCallResult<ShareProbe, RemoteStorageFileShareResult_t> share;
  int32_t result = 0;
  void OnShare(RemoteStorageFileShareResult_t* r, bool) { result = r->result; }
};

TEST_F(Steam, TheLocalServiceKeepsCloudFilesInItsFolder) {
  WriteFile(m_root.File("profile.json"), R"({"cloud_quota": 10})");
  WriteFile(m_root.File("outside"), "keep");
  Start(480);
  ISteamRemoteStorage* cloud = g_SteamState.interfaces->remoteStorage;
  int32_t total = 0, available = 0;
  ASSERT_TRUE(cloud->GetQuota(&total, &available));
  EXPECT_EQ(total, 10);
  EXPECT_EQ(available, 10);
  EXPECT_TRUE(cloud->FileWrite("save.txt", "hello", 5));
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/save.txt")), "hello");
  EXPECT_FALSE(cloud->FileWrite("big.txt", "0123456789", 6));  // over the quota
  EXPECT_TRUE(cloud->FileWrite("save.txt", "0123456789", 10));  // replacing counts the old bytes out
  cloud->GetQuota(&total, &available);
  EXPECT_EQ(available, 0);
  EXPECT_TRUE(cloud->FileExists("save.txt"));
  EXPECT_EQ(cloud->GetFileSize("save.txt"), 10);
  char text[16] = {};
  EXPECT_EQ(cloud->FileRead("save.txt", text, 4), 4);
  EXPECT_STREQ(text, "0123");
  EXPECT_TRUE(cloud->FilePersisted("save.txt"));
  EXPECT_TRUE(cloud->FileForget("save.txt"));
  EXPECT_FALSE(cloud->FilePersisted("save.txt"));
  EXPECT_TRUE(cloud->FileExists("save.txt"));

  ShareProbe probe;
  probe.share.Set(cloud->FileShare("save.txt"), &probe, &ShareProbe::OnShare);
  Steam_Tick();
  EXPECT_EQ(probe.result, 1);
  probe.share.Set(cloud->FileShare("none.txt"), &probe, &ShareProbe::OnShare);
  Steam_Tick();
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
  EXPECT_FALSE(cloud->FileDelete("save.txt"));
}

TEST_F(Steam, AFailingCloudWriteKeepsTheOldFile) {
  Start(480);
  ISteamRemoteStorage* cloud = g_SteamState.interfaces->remoteStorage;
  ASSERT_TRUE(cloud->FileWrite("a", "old", 3));
  Steam_Reset();
  steam::Faults faults;
  faults.fileFailure = true;
  Start(480, steam::Backend::Local, faults);
  cloud = g_SteamState.interfaces->remoteStorage;
  EXPECT_FALSE(cloud->FileWrite("a", "new", 3));
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/a")), "old");
}

TEST_F(Steam, ScreenshotsAddedToTheLibraryAreCopied) {
  Start(480);
  ISteamScreenshots* shots = g_SteamState.interfaces->screenshots;
  WriteFile(m_exeDir.File("shot.png"), "PNGDATA");
  const ScreenshotHandle handle = shots->AddScreenshotToLibrary(m_exeDir.File("shot.png").c_str(), nullptr, 4, 3);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(ReadFileBytes(m_root.File("screenshots/" + std::to_string(handle) + ".png")), "PNGDATA");
  EXPECT_EQ(shots->AddScreenshotToLibrary(m_exeDir.File("none.png").c_str(), nullptr, 4, 3), 0u);
  EXPECT_EQ(shots->AddScreenshotToLibrary(m_exeDir.File("shot.png").c_str(), nullptr, 0, 3), 0u);
}

// ----------------------------------------------------------- the rows

struct SteamRow {
  const char* name;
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
  const std::string n = name;
  Answer answer;
  answer.kind = VALUE_REAL;
  answer.real = -1;
  if (n == "steam_initialised" || n == "steam_activate_overlay_browser" || n == "steam_activate_overlay_user" ||
      n == "steam_activate_overlay_store" || n == "steam_get_user_persona_name") {
    answer.real = 0;
  } else if (n == "steam_get_persona_name" || n == "steam_current_game_language" ||
             n == "steam_available_languages" || n == "steam_file_read") {
    answer.kind = VALUE_STRING;
    answer.real = 0;
  } else if (n == "steam_reset_all_stats" || n == "steam_reset_all_stats_achievements") {
    answer.real = 1234;  // untouched
  } else if (n == "steam_get_user_steam_id" || n.rfind("steam_ugc_create_query", 0) == 0 ||
             n == "steam_ugc_start_item_update") {
    answer.kind = VALUE_INT64;
    answer.i64 = -1;
    answer.real = 0;
  }
  return answer;
}

TEST_F(Steam, EveryRowAnswersItsFallBackWithSteamOffBeforeAndAfterAFailedStart) {
  for (const steam::Backend backend : {steam::Backend::Local, steam::Backend::NotRunning}) {
    Steam_Reset();
    Start(backend == steam::Backend::Local ? 0 : 480, backend);
    ASSERT_FALSE(Steam_IsInitialised());
    steam::ClearCallLog();
    for (const SteamRow& row : kRows) {
      SCOPED_TRACE(row.name);
      std::vector<SValue> args;
      for (int32_t i = 0; i < row.count; ++i) args.push_back(i == 0 ? Text("name") : MakeReal(1));
      const Answer got = Call(row.name, std::move(args));
      const Answer want = OffAnswer(row.name);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.real, want.real);
      EXPECT_EQ(got.i64, want.i64);
      EXPECT_EQ(got.text, "");
    }
    EXPECT_TRUE(steam::CallLog().empty());
  }
}

TEST_F(Steam, GeneralQueriesWithSteamOn) {
  WriteFile(m_root.File("profile.json"), R"({"steam_id": "76561200107749377", "app_id": 4294967295,
    "language": "german", "languages": "english,german", "logged_on": false})");
  Start(480);
  ASSERT_TRUE(Steam_IsInitialised());
  EXPECT_EQ(Real("steam_initialised"), 1);
  EXPECT_EQ(Real("steam_is_user_logged_on"), 0);
  const Answer id = Call("steam_get_user_steam_id");
  EXPECT_EQ(id.kind, VALUE_INT64);
  EXPECT_EQ(id.i64, 76561200107749377);
  EXPECT_EQ(Real("steam_get_user_account_id"), 2147483649.0);  // low word 0x80000001
  EXPECT_EQ(Real("steam_get_app_id"), 4294967295.0);
  EXPECT_EQ(Call("steam_current_game_language", {MakeReal(0)}).text, "german");
  EXPECT_EQ(Call("steam_available_languages", {MakeReal(0)}).text, "english,german");
}

TEST_F(Steam, ABrokenProfileTakesTheDefaults) {
  WriteFile(m_root.File("profile.json"), R"({"steam_id": "12x", "app_id": -5, "language": 3,)");
  WriteFile(m_root.File("stats.json"), R"({"stats": {"a": 5, "b": {"type": "mystery"}}, "achievements": [1]})");
  WriteFile(m_root.File("leaderboards.json"), R"({"boards": [7, {"name": 3}, {"name": "ok", "sort": "x",
    "entries": [5, {"steam_id": "-1", "score": 1}, {"steam_id": "9", "score": 1e300, "details": "no"}]}]})");
  Start(480);
  ISteamUserStats* stats = g_SteamState.interfaces->userStats;
  BoardProbe probe;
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
  EXPECT_EQ(entry.score, INT32_MAX);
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
    code += blackbox::Show("typeof", {blackbox::Nested(row.name, args)});
    code += blackbox::Show(row.name, args);
    Answer want = OffAnswer(row.name);
    if (want.real == 1234) want.real = 0;  // the interpreter's preset result
    if (want.kind == VALUE_STRING) {
      expected += "string\n\n";
    } else if (want.kind == VALUE_INT64) {
      expected += "int64\n" + std::to_string(want.i64) + "\n";
    } else {
      expected += "number\n" + std::to_string(static_cast<int>(want.real)) + "\n";
    }
  }
  game.RoomCreationCode(code);
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.log.find("Steam"), std::string::npos) << run.log;
}

// The built runner with the local service: a negative id starts Steam
// without writing the id file, the rows answer, and the shut-down runs.
TEST(SteamBlackBox, ANegativeIdStartsTheLocalServiceAndShutsItDown) {
  TempDir root;
  const std::string setting = "local:" + root.path();
  ScopedEnvironment service("VD_STEAM_SERVICE", setting.c_str());
  TestGame game;
  game.info().steam_app_id = -480;
  game.RoomCreationCode(blackbox::Show("steam_initialised", {}) + blackbox::Show("steam_get_app_id", {}) +
                        blackbox::Show("steam_stats_ready", {}) + blackbox::Show("steam_get_stat_int", {blackbox::S("x")}) +
                        blackbox::Show("steam_get_persona_name", {}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(run.output, "1\n480\n0\n0\n\n");
  EXPECT_NE(run.log.find("Steam being initialised with appId 480\n"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("LoadSteamLib and _steamInit both ok\n"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Steam_Shutdown\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("steamfile:"), std::string::npos) << run.log;
}

}  // namespace
