// The Steam modules that the start and shut-down sequences run, and the
// state of the user-statistics module (statistics, achievements and the
// leaderboard table it owns).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "net/steam_callbacks.h"

// ------------------------------------------------------ user statistics

// The leaderboard table: names to the handles that a find answers.
struct SLeaderboardEntry {
  uint64_t handle;
  char name[128];
  uint8_t found;
  uint8_t createRequested;
};
// A request waiting for its leaderboard's find result (newest first).
struct SLeaderboardRequest {
  char name[128];
  uint8_t isUpload;
  int32_t requestType;  // download: 0 global, 1 around the user, 2 friends
  int32_t score;
  int32_t rangeStart;
  int32_t rangeEnd;
  void* asyncRequest;  // download: its request record
  SLeaderboardRequest* next;
  int32_t postId;
  int32_t* details;  // upload: a copy of the extra data, or null (malloc)
  int32_t detailsCount;
};
struct SLeaderboardTable {
  SLeaderboardEntry* entries = nullptr;  // malloc, `capacity` entries
  int32_t count = 0;
  int32_t capacity = 0;
  SLeaderboardRequest* queue = nullptr;
};
constexpr int32_t kLeaderboardTableGrowth = 64;

class UserStatCallbacks {
 public:
  UserStatCallbacks();
  void OnStatsStored(UserStatsStored_t* record);
  void OnAchievementStored(UserAchievementStored_t* record);
  void OnStatsReceived(UserStatsReceived_t* record);

 private:
  CCallback<UserStatCallbacks, UserStatsStored_t, false> m_stored;
  CCallback<UserStatCallbacks, UserAchievementStored_t, false> m_achievementStored;
  CCallback<UserStatCallbacks, UserStatsReceived_t, false> m_received;
};

struct SUserStatsState {
  UserStatCallbacks* callbacks = nullptr;
  bool statsReceived = false;
  bool storePending = false;
  // A failed receipt is asked again, at most kStatsRequestRetries times,
  // kStatsRetryMicroseconds apart.
  int32_t retriesLeft = 0;
  int64_t retryAt = -1;  // -1: none scheduled
  SLeaderboardTable leaderboards;
};
extern SUserStatsState g_SteamUserStats;
constexpr int32_t kStatsRequestRetries = 3;
constexpr int64_t kStatsRetryMicroseconds = 10 * 1000 * 1000;
// The clock of the retries (microseconds); tests set their own.
extern int64_t (*g_SteamStatsClock)();

// Whether the record's game id names this application (low word the
// application id, high word 0).
bool Steam_IsOwnGameId(uint64_t gameId);

void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
// In every tick after the callbacks: one store request for all changes
// made since the last accepted one (and a due repeat of a failed receipt).
void Steam_StoreStatsIfPending();
// The twelve statistics rows.
void Steam_UserStats_AddFunctions();

// ----------------------------------------------- friends and screenshots

class CSteamFriendsCallbacks {
 public:
  CSteamFriendsCallbacks();
  void OnOverlayActivated(GameOverlayActivated_t* record);
  uint8_t m_overlayActive = 0;

 private:
  CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t, false> m_overlay;
};
class ScreenshotCallbacks {
 public:
  ScreenshotCallbacks();
  void OnScreenshotRequested(ScreenshotRequested_t* record);
  uint8_t m_screenshotRequested = 0;

 private:
  CCallback<ScreenshotCallbacks, ScreenshotRequested_t, false> m_requested;
};
extern CSteamFriendsCallbacks* g_SteamFriendsCallbacks;
extern ScreenshotCallbacks* g_SteamScreenshotCallbacks;

void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();

// ------------------------------------------------------------ workshop

void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
