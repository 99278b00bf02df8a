// User statistics and achievements: the request at start, the received and
// stored handlers, the once-per-step store, the leaderboard table's
// lifetime and the twelve statistics rows.
#include <cstdlib>
#include <cstring>

#include "core/builtin.h"
#include "core/console.h"
#include "core/timing.h"
#include "net/steam_modules.h"

// Script calls and Steam's callbacks meet in one shared state object. Start-up registers the
// callbacks and asks for the player's statistics; until a good answer raises statsReceived, the
// rows that read or change statistics give up early. An accepted change only raises storePending,
// and Steam_StoreStatsIfPending later sends all the changes gathered so far in one StoreStats
// call. The same routine repeats a failed request once its deadline has passed.
SUserStatsState g_SteamUserStats;
// Both the retry deadline and the test against it read this pointer, so a replacement clock must
// also count in microseconds and must not be swapped while a retry is waiting.
int64_t (*g_SteamStatsClock)() = &Timing_GetMicroseconds;

namespace {

ISteamUserStats* Stats() { return g_SteamState.interfaces != nullptr ? g_SteamState.interfaces->userStats : nullptr; }

// Runs at start-up as well as at shut-down. Resetting the table at the end clears its pointers, so
// a second call in a row finds nothing left to free.
void FreeLeaderboards() {
  SLeaderboardTable& table = g_SteamUserStats.leaderboards;
  std::free(table.entries);
  for (SLeaderboardRequest* request = table.queue; request != nullptr;) {
    // The link is read before the node is freed, as the node's memory may not be touched
    // afterwards.
    SLeaderboardRequest* next = request->next;
    std::free(request->details);
    std::free(request);
    request = next;
  }
  table = SLeaderboardTable{};
}

}  // namespace

bool Steam_IsOwnGameId(uint64_t gameId) {
  ISteamUtils* utils = g_SteamState.interfaces != nullptr ? g_SteamState.interfaces->utils : nullptr;
  if (utils == nullptr) return false;
  // The whole 64-bit id has to equal the app id. For app 1234, the id 0x4D2 passes, but
  // 0x1000004D2 fails although its low half is the same.
  return static_cast<uint32_t>(gameId) == utils->GetAppID() && (gameId >> 32) == 0;
}

UserStatCallbacks::UserStatCallbacks()
    : m_stored(this, &UserStatCallbacks::OnStatsStored),
      m_achievementStored(this, &UserStatCallbacks::OnAchievementStored),
      m_received(this, &UserStatCallbacks::OnStatsReceived) {}

void UserStatCallbacks::OnStatsReceived(UserStatsReceived_t* record) {
  if (!Steam_IsOwnGameId(record->gameId)) return;
  SUserStatsState& state = g_SteamUserStats;
  if (record->result == 1) {
    g_RunnerLog->Output("Received stats and achievements from Steam\n");
    state.statsReceived = true;
    state.retryAt = -1;
    return;
  }
  // A failure leaves statsReceived as it was. Only the deadline is set here; the request itself
  // goes out from Steam_StoreStatsIfPending, which also counts the retry. With no retries left,
  // retryAt stays at -1 and the asking stops.
  g_RunnerLog->Output("RequestStats - failed: %d\n", record->result);
  if (state.retriesLeft > 0) state.retryAt = g_SteamStatsClock() + kStatsRetryMicroseconds;
}

void UserStatCallbacks::OnStatsStored(UserStatsStored_t* record) {
  if (!Steam_IsOwnGameId(record->gameId)) return;
  if (record->result == 1) {
    g_RunnerLog->Output("StoreStats - success\n");
  } else if (record->result == 8) {
    g_RunnerLog->Output("StoreStats - some failed to validate\n");
  } else {
    g_RunnerLog->Output("Error storing stats\n");
  }
}

void UserStatCallbacks::OnAchievementStored(UserAchievementStored_t* record) {
  if (!Steam_IsOwnGameId(record->gameId)) return;
  g_RunnerLog->Output("achievement store SUCCESS\n");
}

void Steam_UserStats_Init() {
  SUserStatsState& state = g_SteamUserStats;
  // The callbacks are registered before the request at the end of this function, so that a
  // listener exists when the answer comes.
  state.callbacks = new UserStatCallbacks();
  FreeLeaderboards();
  Steam_Leaderboards_Init();
  state.leaderboards.entries =
      static_cast<SLeaderboardEntry*>(std::calloc(kLeaderboardTableGrowth, sizeof(SLeaderboardEntry)));
  // The capacity follows the allocation: if calloc fails it is 0, which keeps it in step with the
  // null entries pointer.
  state.leaderboards.capacity = state.leaderboards.entries != nullptr ? kLeaderboardTableGrowth : 0;
  state.statsReceived = false;
  state.storePending = false;
  state.retriesLeft = kStatsRequestRetries;
  state.retryAt = -1;
  Stats()->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
  SUserStatsState& state = g_SteamUserStats;
  delete state.callbacks;
  state.callbacks = nullptr;
  Steam_Leaderboards_Shutdown();
  FreeLeaderboards();
  // With -1 here, a retry still waiting from this session can no longer fall due.
  state.retryAt = -1;
}

void Steam_StoreStatsIfPending() {
  SUserStatsState& state = g_SteamUserStats;
  // A negative retryAt means that no retry is waiting. It is cleared before the new request, so
  // one failure leads to one repeat. Starting with 2 retries, up to 3 requests are sent in all.
  if (state.retryAt >= 0 && g_SteamStatsClock() >= state.retryAt) {
    state.retryAt = -1;
    --state.retriesLeft;
    Stats()->RequestCurrentStats();
  }
  if (state.statsReceived && state.storePending) {
    g_RunnerLog->Output("StoreStats called\n");
    // A store that the service refuses to start leaves the flag up, and the next call tries again.
    // Once it has started, the flag drops, and the later outcome is only logged by OnStatsStored.
    state.storePending = !Stats()->StoreStats();
  }
}

// ------------------------------------------------------------- the rows

namespace {

// Steam off: -1; statistics not arrived: 0. Otherwise the operation runs.
bool SteamUserstatsReady(SValue* result) {
  // When this returns false the result is already filled in and the caller has only to return.
  // When it returns true the result is untouched and the caller must set it.
  if (!Steam_IsInitialised()) {
    Result_SetReal(result, -1);
    return false;
  }
  if (!g_SteamUserStats.statsReceived || Stats() == nullptr) {
    Result_SetReal(result, 0);
    return false;
  }
  return true;
}
// A change: 1 and a store pending when the service took it.
void Changed(SValue* result, bool taken) {
  if (taken) g_SteamUserStats.storePending = true;
  Result_SetTruth(result, taken);
}

void F_SteamSetAchievement(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  if (SteamUserstatsReady(result)) Changed(result, Stats()->SetAchievement(name != nullptr ? name : ""));
}
void F_SteamGetAchievement(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  if (!SteamUserstatsReady(result)) return;
  bool achieved = false;
  const bool known = Stats()->GetAchievement(name != nullptr ? name : "", &achieved);
  // An unknown achievement and a locked one both give 0.
  Result_SetTruth(result, known && achieved);
}
void F_SteamClearAchievement(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  if (SteamUserstatsReady(result)) Changed(result, Stats()->ClearAchievement(name != nullptr ? name : ""));
}
void F_SteamSetStatInt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  const int32_t value = a.Int32(1);
  // The type of the value picks the SetStat overload: int32_t here, float in the next row.
  // Changing the variable's type would address the other kind of statistic.
  if (SteamUserstatsReady(result)) Changed(result, Stats()->SetStat(name != nullptr ? name : "", value));
}
void F_SteamSetStatFloat(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  const float value = static_cast<float>(a.Real(1));
  if (SteamUserstatsReady(result)) Changed(result, Stats()->SetStat(name != nullptr ? name : "", value));
}
void F_SteamSetStatAvgRate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  const float count = static_cast<float>(a.Real(1));
  const double seconds = a.Real(2);
  // The service works out the average itself from the count and the seconds of this session, so
  // the raw amounts are passed on, not a quotient.
  if (SteamUserstatsReady(result)) Changed(result, Stats()->UpdateAvgRateStat(name != nullptr ? name : "", count, seconds));
}
void F_SteamGetStatInt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  if (!SteamUserstatsReady(result)) return;
  int32_t value = 0;
  // A failed read gives 0, which a script can't tell from a stored 0.
  Result_SetReal(result, Stats()->GetStat(name != nullptr ? name : "", &value) ? value : 0);
}
void F_SteamGetStatFloat(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  if (!SteamUserstatsReady(result)) return;
  float value = 0;
  Result_SetReal(result, Stats()->GetStat(name != nullptr ? name : "", &value) ? static_cast<double>(value) : 0.0);
}
// The reset rows leave the result as the caller preset it.
void SteamUserstatsReset(bool achievementsToo) {
  if (!Steam_IsInitialised() || !g_SteamUserStats.statsReceived || Stats() == nullptr) return;
  if (Stats()->ResetAllStats(achievementsToo)) g_SteamUserStats.storePending = true;
}
void F_SteamResetAllStats(SValue*, CInstance*, CInstance*, int, SValue*) { SteamUserstatsReset(false); }
void F_SteamResetAllStatsAchievements(SValue*, CInstance*, CInstance*, int, SValue*) { SteamUserstatsReset(true); }
void F_SteamStatsReady(SValue* result, CInstance*, CInstance*, int, SValue*) {
  if (!Steam_IsInitialised()) {
    Result_SetReal(result, -1);
    return;
  }
  Result_SetTruth(result, g_SteamUserStats.statsReceived);
}

// The first number matches the arguments a row reads: steam_set_stat_avg_rate reads indexes 0 to
// 2, hence 3. An average rate is read back as a float, so its getter shares F_SteamGetStatFloat.
constexpr SBuiltinRow kUserStatsRows[] = {
    {"steam_set_achievement", &F_SteamSetAchievement, 1, 0},
    {"steam_get_achievement", &F_SteamGetAchievement, 1, 0},
    {"steam_clear_achievement", &F_SteamClearAchievement, 1, 0},
    {"steam_set_stat_int", &F_SteamSetStatInt, 2, 0},
    {"steam_set_stat_float", &F_SteamSetStatFloat, 2, 0},
    {"steam_set_stat_avg_rate", &F_SteamSetStatAvgRate, 3, 0},
    {"steam_get_stat_int", &F_SteamGetStatInt, 1, 0},
    {"steam_get_stat_float", &F_SteamGetStatFloat, 1, 0},
    {"steam_get_stat_avg_rate", &F_SteamGetStatFloat, 1, 0},
    {"steam_reset_all_stats", &F_SteamResetAllStats, 0, 0},
    {"steam_reset_all_stats_achievements", &F_SteamResetAllStatsAchievements, 0, 0},
    {"steam_stats_ready", &F_SteamStatsReady, 0, 0},
};

}  // namespace

void Steam_UserStats_AddFunctions() { Function_AddRows(kUserStatsRows); }
