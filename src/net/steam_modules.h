// The Steam modules that the start and shut-down sequences run, and the
// state of the user-statistics module (statistics, achievements and the
// leaderboard table it owns).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/steam_callbacks.h"

struct SValue;
class CInstance;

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
  int32_t requestId;  // download: the id of its request record
  SLeaderboardRequest* next;
  int32_t postId;
  int32_t* details;  // upload: a copy of the extra data, or null (malloc)
  int32_t detailsCount;
  uint8_t force;  // upload: replace the score even when it is not better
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

// --------------------------------------------------------- leaderboards

// A download's result as its request record's data area holds it.
constexpr int32_t kLeaderboardMaxEntries = 100;
constexpr int32_t kLeaderboardMaxDetails = 64;
constexpr int32_t kLeaderboardMaxUploadBytes = 256;
struct SLeaderboardDownloadEntry {
  uint64_t user;
  int32_t globalRank;
  int32_t score;
  int32_t detailsCount;
  uint64_t ugc;
};
struct SLeaderboardDetails {
  int32_t count;
  int32_t values[kLeaderboardMaxDetails];
};
struct SLeaderboardDownload {
  uint64_t handle;
  char name[128];
  int32_t count;
  SLeaderboardDownloadEntry entries[kLeaderboardMaxEntries];
  SLeaderboardDetails details[kLeaderboardMaxEntries];
};

// A find that fails in transport is asked again at most so many times, the
// first after kLeaderboardRetryMicroseconds, each further one after twice
// the delay before it; then its queued requests fail as for a missing
// board.
constexpr int32_t kLeaderboardFindRetries = 4;
constexpr int64_t kLeaderboardRetryMicroseconds = 500 * 1000;

// Resets the post counter (the user-statistics start).
void Steam_Leaderboards_Init();
// In every tick: the finds whose retry is due are asked again.
void Steam_Leaderboards_Tick();
// Frees the handlers still waiting (the user-statistics shut-down).
void Steam_Leaderboards_Shutdown();
// The entries text of a download's result (as the download event holds it).
std::string Steam_LeaderboardEntriesText(const SLeaderboardDownload& download);

// The leaderboard rows.
void F_SteamCreateLeaderboard(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUploadScore(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUploadScoreExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUploadScoreBuffer(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUploadScoreBufferExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamDownloadScores(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamDownloadScoresAroundUser(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamDownloadFriendsScores(SValue* result, CInstance*, CInstance*, int argc, SValue* args);

// ----------------------------------------------- friends and screenshots

class CSteamFriendsCallbacks {
 public:
  CSteamFriendsCallbacks();
  void OnOverlayActivated(GameOverlayActivated_t* record);
  // Posts the persona-name events waiting for the user's name.
  void OnPersonaStateChange(PersonaStateChange_t* record);
  uint8_t m_overlayActive = 0;
  // Persona-name requests whose name is being fetched: {user, request id}.
  std::vector<std::pair<uint64_t, int32_t>> m_personaRequests;

 private:
  CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t, false> m_overlay;
  CCallback<CSteamFriendsCallbacks, PersonaStateChange_t, false> m_persona;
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

// The overlay, persona-name and screenshot rows.
void F_SteamActivateOverlay(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamIsOverlayEnabled(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamIsOverlayActivated(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamGetPersonaName(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamActivateOverlayBrowser(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamActivateOverlayUser(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamActivateOverlayStore(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamGetUserPersonaName(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamIsScreenshotRequested(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamSendScreenshot(SValue* result, CInstance*, CInstance*, int argc, SValue* args);

// ------------------------------------------------- cloud files, publish

// The module operations behind the cloud rows: 1.0 or 0.0; the read gives a
// new zero-terminated text (delete[]) or null.
double Steam_RemoteStorage_FileWrite(const char* name, const char* data, int32_t size);
double Steam_RemoteStorage_FileWriteFromLocal(const char* cloudName, const char* localName);
char* Steam_RemoteStorage_FileRead(const char* name);
double Steam_RemoteStorage_FileShare(const char* name);
double Steam_RemoteStorage_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                               const char* description);
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();

void F_SteamIsCloudEnabledForApp(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamIsCloudEnabledForAccount(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFilePersisted(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamGetQuotaTotal(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamGetQuotaFree(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFileWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFileWriteFile(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFileRead(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFileDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFileExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFileSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamFileShare(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamPublishWorkshopFile(SValue* result, CInstance*, CInstance*, int argc, SValue* args);

// ------------------------------------------------------------ workshop

// The notifications of this application's items: subscribed and
// unsubscribed items are posted, installed ones whitelisted and posted.
class CUGCCallbacks {
 public:
  CUGCCallbacks();
  void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* record);
  void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* record);
  void OnInstalled(ItemInstalled_t* record);

 private:
  CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t, false> m_subscribed;
  CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t, false> m_unsubscribed;
  CCallback<CUGCCallbacks, ItemInstalled_t, false> m_installed;
};
extern CUGCCallbacks* g_SteamUGCCallbacks;

// The folder a workshop item's install info names (and the one buffer
// size it is read with).
constexpr uint32_t kWorkshopPathCapacity = 4096;

void Steam_UGC_Init();
void Steam_UGC_Shutdown();
// The item's install folder on the save whitelist (see AddToWhitelist).
void Steam_UGC_WhitelistItem(uint64_t item);
// The folder (a legacy item's: its file's directory), made canonical
// (links resolved), goes on the save whitelist as a folder unless a folder
// entry already covers it; a folder that does not exist adds nothing.
void Steam_UGC_AddToWhitelist(const char* folder, uint32_t itemState);
// A download of the content into the save area under the destination
// name: the request id, or -1 for a name that is refused (absolute, with a
// drive letter or a ".." part).
int32_t Steam_UGC_Download(uint64_t content, const char* destination);
// Adds the 27 keys of an item's details to the map.
void Steam_UGC_DetailsToMap(int32_t map, const SteamUGCDetails_t& details);

void F_SteamUGCDownload(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCCreateItem(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCStartItemUpdate(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSetItemTitle(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSetItemDescription(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSetItemVisibility(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSetItemTags(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSetItemContent(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSetItemPreview(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSubmitItemUpdate(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCGetItemUpdateProgress(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSubscribeItem(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCUnsubscribeItem(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCNumSubscribedItems(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCGetSubscribedItems(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCGetItemInstallInfo(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCGetItemUpdateInfo(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCRequestItemDetails(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCCreateQueryUser(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCCreateQueryUserEx(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCCreateQueryAll(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCCreateQueryAllEx(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQuerySetCloudFilenameFilter(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQuerySetMatchAnyTag(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQuerySetSearchText(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQuerySetRankedByTrendDays(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQueryAddRequiredTag(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQueryAddExcludedTag(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQuerySetReturnLongDescription(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQuerySetReturnTotalOnly(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCQuerySetAllowCachedResponse(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
void F_SteamUGCSendQuery(SValue* result, CInstance*, CInstance*, int argc, SValue* args);
