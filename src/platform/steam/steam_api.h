// The store-platform service the runner's Steam layer talks to: the entry
// points it resolves by name, the client and the interfaces it fetches by
// version string, the result records, and the base of the callback objects
// the service runs. Only the members the runner uses are declared.
//
// The service is our own (steam_service.h chooses its backend); there is no
// outside library behind these declarations.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;  // 0: no call was made
using AppId_t = uint32_t;
using ScreenshotHandle = uint32_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using AccountID_t = uint32_t;
// Query and update handles mark "none" with all bits set, unlike SteamAPICall_t, where 0 means no
// call. A test against zero would take this value for a real handle.
constexpr UGCQueryHandle_t k_UGCQueryHandleInvalid = ~0ull;
constexpr UGCUpdateHandle_t k_UGCUpdateHandleInvalid = ~0ull;

// A user's 64-bit id; the account id is its low word.
struct CSteamID {
  uint64_t id = 0;
  uint64_t ConvertToUint64() const { return id; }
  // The cast keeps the low 32 bits: id 0x100000005 gives account 5. Ids that differ only in the
  // high word give the same account, so compare whole ids to tell users apart.
  uint32_t GetAccountID() const { return static_cast<uint32_t>(id); }
};

// The base the service knows of every callback and call-result object.
class CCallbackBase {
 public:
  CCallbackBase() = default;
  virtual ~CCallbackBase() = default;
  // The registration entry points take the object's address. A copy would carry the flags and the
  // id over without being registered itself, so copying is ruled out.
  CCallbackBase(const CCallbackBase&) = delete;
  CCallbackBase& operator=(const CCallbackBase&) = delete;
  // The call-result entry: the record, whether the call failed in
  // transport, and the call's handle.
  virtual void Run(void* parameter, bool ioFailure, SteamAPICall_t call) = 0;
  // The broadcast entry.
  virtual void Run(void* parameter) = 0;
  // A concrete object has to override this and both Run overloads, or it stays abstract.
  // Overriding just one Run in a derived class also hides the other one from calls made through
  // that class.
  virtual int32_t GetCallbackSizeBytes() = 0;

  // A mask, to be tested with & so that other bits in m_flags do not disturb the answer.
  static constexpr uint8_t kRegistered = 1;  // flags bit 0: the service accepted the registration
  uint8_t m_flags = 0;
  // 0 until it is set; the record types below carry their numbers as kCallbackId.
  int32_t m_callbackId = 0;
};

// ------------------------------------------------------------- records

struct UserStatsReceived_t {
  // The number belongs to the type and takes no room in the record, so code templated on a record
  // type can register for it without being told the number. The numbers in this header are all
  // different.
  static constexpr int32_t kCallbackId = 1101;
  // Without initialisers, a record declared with no braces holds indeterminate values here and in
  // result, while user starts at 0. Declare it with {} to zero the rest.
  uint64_t gameId;
  int32_t result;  // 1 success
  CSteamID user;
};
struct UserStatsStored_t {
  static constexpr int32_t kCallbackId = 1102;
  uint64_t gameId;
  // Compare with 1 rather than testing for nonzero: 8 is nonzero too.
  int32_t result;  // 1 success, 8 some values failed validation
};
struct UserAchievementStored_t {
  static constexpr int32_t kCallbackId = 1103;
  uint64_t gameId;
  bool groupAchievement;
  // Room for 127 characters and the terminator. The text lies in the record itself, so a copy of
  // the record keeps it.
  char achievementName[128];
  uint32_t currentProgress;
  uint32_t maxProgress;
};
struct LeaderboardFindResult_t {
  static constexpr int32_t kCallbackId = 1104;
  SteamLeaderboard_t leaderboard;
  // Separate from the ioFailure argument of Run: a call can get through and still find no
  // leaderboard, so both need checking before the handle is used.
  uint8_t found;
};
struct LeaderboardScoresDownloaded_t {
  static constexpr int32_t kCallbackId = 1105;
  SteamLeaderboard_t leaderboard;
  // Only a handle to the downloaded rows; GetDownloadedLeaderboardEntry reads them one at a time,
  // and entryCount tells how many there are.
  SteamLeaderboardEntries_t entries;
  int32_t entryCount;
};
struct LeaderboardScoreUploaded_t {
  static constexpr int32_t kCallbackId = 1106;
  uint8_t success;
  SteamLeaderboard_t leaderboard;
  int32_t score;
  // Not the same as success: with the keep-the-best method, an upload of 50 over a better stored
  // score can succeed and change nothing.
  uint8_t scoreChanged;
  int32_t globalRankNew;
  int32_t globalRankPrevious;
};
// One downloaded entry.
struct LeaderboardEntry_t {
  CSteamID user;
  int32_t globalRank;
  int32_t score;
  // The values themselves are not in the entry; they go to the separate array given to
  // GetDownloadedLeaderboardEntry.
  int32_t details;  // the number of detail values
  UGCHandle_t ugc;
};
// Sort methods (1 ascending, 2 descending), display types, upload methods
// (1 keep the best, 2 force) and download requests (0 global, 1 around the
// user, 2 friends), as the runner passes them.
using ELeaderboardSortMethod = int32_t;
using ELeaderboardDisplayType = int32_t;
using ELeaderboardUploadScoreMethod = int32_t;
using ELeaderboardDataRequest = int32_t;
struct RemoteStorageFileShareResult_t {
  static constexpr int32_t kCallbackId = 1307;
  int32_t result;  // 1 success
  // The kind of handle that UGCDownloadToLocation takes to fetch the content.
  UGCHandle_t file;
  char fileName[260];
};
struct GameOverlayActivated_t {
  static constexpr int32_t kCallbackId = 331;
  uint8_t active;
};
// A user's persona changed; bit 0 of the flags: the name.
struct PersonaStateChange_t {
  static constexpr int32_t kCallbackId = 304;
  uint64_t steamId;
  // Several changes can come in one broadcast, so test the bits: 5 & k_EPersonaChangeName is 1 and
  // the name changed, while 4 & k_EPersonaChangeName is 0.
  int32_t changeFlags;
};
constexpr int32_t k_EPersonaChangeName = 1;
struct ScreenshotRequested_t {
  // Carries no data; its arrival is the whole message. An empty struct still has a size of at
  // least 1 in C++, so sizeof does not give 0 for it.
  static constexpr int32_t kCallbackId = 2302;
};
struct RemoteStoragePublishFileResult_t {
  static constexpr int32_t kCallbackId = 1309;
  int32_t result;
  PublishedFileId_t publishedFileId;
  uint8_t userNeedsToAcceptLegalAgreement;
};
struct RemoteStorageSubscribePublishedFileResult_t {
  static constexpr int32_t kCallbackId = 1313;
  // Answers the program's own SubscribeItem call, whereas RemoteStoragePublishedFileSubscribed_t
  // is a broadcast and has no result to check.
  int32_t result;
  PublishedFileId_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
  static constexpr int32_t kCallbackId = 1315;
  int32_t result;
  PublishedFileId_t publishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
  static constexpr int32_t kCallbackId = 1317;
  int32_t result;
  UGCHandle_t file;
  AppId_t appId;
  // Signed 32 bits, so the largest size it can express is 2147483647 bytes.
  int32_t sizeInBytes;
  char fileName[260];
  uint64_t steamIdOwner;
};
// Broadcasts: an item of an application was subscribed / unsubscribed.
struct RemoteStoragePublishedFileSubscribed_t {
  static constexpr int32_t kCallbackId = 1321;
  PublishedFileId_t publishedFileId;
  // Lets a listener pass over items that belong to another application.
  AppId_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
  static constexpr int32_t kCallbackId = 1322;
  PublishedFileId_t publishedFileId;
  AppId_t appId;
};
// One workshop item as a query or a details request answers it.
struct SteamUGCDetails_t {
  // The texts are held inline, which makes one of these nearly 10 KB. A hundred of them in a local
  // array would take close to 1 MB of stack.
  PublishedFileId_t publishedFileId;
  // Each item has its own result beside that of the query, so a completed query does not vouch for
  // every item in it.
  int32_t result;
  int32_t fileType;
  AppId_t creatorAppId;
  AppId_t consumerAppId;
  char title[129];
  char description[8000];
  uint64_t steamIdOwner;
  uint32_t timeCreated;
  uint32_t timeUpdated;
  uint32_t timeAddedToUserList;
  int32_t visibility;
  uint8_t banned;
  uint8_t acceptedForUse;
  uint8_t tagsTruncated;
  // Up to 1024 characters and the terminator. Two tags read as "a,b", so the text has to be split
  // at the commas; tagsTruncated is the flag for a list that was cut short.
  char tags[1025];  // comma-separated
  UGCHandle_t file;
  UGCHandle_t previewFile;
  char fileName[260];
  int32_t fileSize;
  int32_t previewFileSize;
  char url[256];
  uint32_t votesUp;
  uint32_t votesDown;
  float score;
  uint32_t numChildren;
};
struct SteamUGCQueryCompleted_t {
  static constexpr int32_t kCallbackId = 3401;
  // The query this answers: the handle to give to GetQueryUGCResult and, when done, to
  // ReleaseQueryUGCRequest.
  UGCQueryHandle_t handle;
  int32_t result;
  // Counts this page only, while totalMatchingResults covers all pages: 120 matches might come
  // with 50 returned here. Bound the index of GetQueryUGCResult by this one, not by the total.
  uint32_t numResultsReturned;
  uint32_t totalMatchingResults;
  uint8_t cachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
  static constexpr int32_t kCallbackId = 3402;
  // Embedded whole rather than pointed to, so this record is as large as the details themselves.
  SteamUGCDetails_t details;
  uint8_t cachedData;
};
struct CreateItemResult_t {
  static constexpr int32_t kCallbackId = 3403;
  int32_t result;
  // The id to hand to StartItemUpdate: CreateItem takes only an application and a file type, so
  // title, description and content are set through an update.
  PublishedFileId_t publishedFileId;
  uint8_t userNeedsToAcceptLegalAgreement;
};
struct SubmitItemUpdateResult_t {
  static constexpr int32_t kCallbackId = 3404;
  // The record does not name the item. A program with several submissions under way has to
  // remember which call handle went with which item.
  int32_t result;
  uint8_t userNeedsToAcceptLegalAgreement;
};
struct ItemInstalled_t {
  static constexpr int32_t kCallbackId = 3405;
  uint32_t appId;
  uint64_t publishedFileId;
};
// A list of texts handed to the service (tags).
struct SteamParamStringArray_t {
  // Borrowed pointers: the struct has no destructor and frees nothing, so the caller keeps the
  // array and its texts alive while it is in use.
  const char** strings;
  int32_t count;
};
// Item states (bits of GetItemState).
constexpr uint32_t k_EItemStateSubscribed = 1;
constexpr uint32_t k_EItemStateLegacyItem = 2;  // the install folder is the path of the item's one file
// States combine: an item that is subscribed, installed and out of date has 1 | 4 | 8 = 13. Test
// single bits instead of comparing the whole value.
constexpr uint32_t k_EItemStateInstalled = 4;
constexpr uint32_t k_EItemStateNeedsUpdate = 8;
constexpr uint32_t k_EItemStateDownloading = 16;
constexpr uint32_t k_EItemStateDownloadPending = 32;

// ---------------------------------------------------------- interfaces

class ISteamUser {
 public:
  // Calls go through the virtual table, so the order and signatures of the functions in these
  // interfaces are a contract: the caller and the service must be built with the same
  // declarations.
  virtual bool BLoggedOn() = 0;
  virtual CSteamID GetSteamID() = 0;

 protected:
  // Protected and not virtual: code that holds an interface pointer cannot delete it through this
  // type, and the destructor takes no slot in the virtual table. The other interfaces that declare
  // functions do the same.
  ~ISteamUser() = default;
};

class ISteamFriends {
 public:
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(CSteamID user) = 0;
  // True when the name has to be fetched (a persona-change broadcast
  // follows); false when it is known already.
  virtual bool RequestUserInformation(CSteamID user, bool nameOnly) = 0;
  // Returns nothing, so the call itself does not tell whether the overlay opened;
  // GameOverlayActivated_t is the record for that.
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, CSteamID user) = 0;
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToStore(AppId_t app, int32_t flag) = 0;

 protected:
  ~ISteamFriends() = default;
};

class ISteamUtils {
 public:
  virtual AppId_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;

 protected:
  ~ISteamUtils() = default;
};

class ISteamUserStats {
 public:
  // The bool speaks only for the request; UserStatsReceived_t is the record that carries a result.
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool GetStat(const char* name, float* value) = 0;
  // The argument's type picks the overload: 1 stores an integer and 1.0f a float. A plain 1.0 is a
  // double, which fits both equally well and does not compile.
  virtual bool SetStat(const char* name, int32_t value) = 0;
  virtual bool SetStat(const char* name, float value) = 0;
  // Takes the session's count and length instead of a finished average, so the caller does not
  // divide them itself.
  virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  // Leaderboards; the asynchronous ones answer a call handle (0: no call).
  virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                                 ELeaderboardDisplayType display) = 0;
  // Takes no sort or display setting because it creates nothing; a missing leaderboard shows in
  // the found field of LeaderboardFindResult_t.
  virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) = 0;
  virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, ELeaderboardDataRequest request,
                                                    int32_t start, int32_t end) = 0;
  // Fills two outputs: the entry, and up to detailsMax values in the caller's details array. Read
  // no more values than the smaller of detailsMax and entry->details.
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                             LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax) = 0;
  virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, ELeaderboardUploadScoreMethod method,
                                                int32_t score, const int32_t* details, int32_t detailsCount) = 0;

 protected:
  ~ISteamUserStats() = default;
};

class ISteamApps {
 public:
  virtual const char* GetCurrentGameLanguage() = 0;
  virtual const char* GetAvailableGameLanguages() = 0;

 protected:
  ~ISteamApps() = default;
};

// The user's cloud files of this application, by name.
class ISteamRemoteStorage {
 public:
  // The size is a signed 32-bit count, so a size_t length has to be checked against 2147483647
  // before it is narrowed.
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // The bytes read (at most size), 0 for a file that is not there.
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  // Asynchronous, unlike the reads and writes around it: the content handle comes later, in
  // RemoteStorageFileShareResult_t.
  virtual SteamAPICall_t FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  // The account's setting and the application's are asked for separately; one answer says nothing
  // about the other.
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  // A cloud file (with an optional preview, "" for none) published as a
  // new single-file workshop item.
  virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t consumerApp,
                                             const char* title, const char* description, int32_t visibility,
                                             const SteamParamStringArray_t* tags, int32_t fileType) = 0;
  // Fetches shared content into the file at the location.
  virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;

 protected:
  ~ISteamRemoteStorage() = default;
};

class ISteamScreenshots {
 public:
  virtual ScreenshotHandle AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width,
                                                  int32_t height) = 0;
  virtual void HookScreenshots(bool hook) = 0;

 protected:
  ~ISteamScreenshots() = default;
};

// Interfaces the runner fetches but does not call.
class ISteamMatchmaking {};
// With no virtual functions, an object of such a type offers nothing to call; a pointer to one can
// only be kept, compared or passed on.
class ISteamMatchmakingServers {};
class ISteamNetworking {};
class ISteamHTTP {};
class ISteamUnifiedMessages {};
class ISteamController {};
class ISteamAppList {};
class ISteamMusic {};
class ISteamMusicRemote {};
class ISteamHTMLSurface {};
class ISteamInventory {};
class ISteamVideo {};

// Workshop items: queries, creation and update, subscriptions, installs.
class ISteamUGC {
 public:
  // Begins a query: set its options on the returned handle, send it, wait for
  // SteamUGCQueryCompleted_t, read the results by index, then release the handle. Compare the
  // handle with k_UGCQueryHandleInvalid before using it.
  virtual UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t listType, int32_t matchingType,
                                                     int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                                     uint32_t page) = 0;
  virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, AppId_t creatorApp,
                                                    AppId_t consumerApp, uint32_t page) = 0;
  virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
  virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
  // Comes after the last GetQueryUGCResult, since the results are read through this same handle. A
  // query that is given up needs releasing too.
  virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
  // Takes one tag a call, so several required tags need several calls. Like the other options it
  // shapes the request, so it belongs before SendQueryUGCRequest.
  virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool value) = 0;
  virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool value) = 0;
  virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
  virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* fileName) = 0;
  // Decides how several required tags combine: with "a" and "b" required, an item that has only
  // "a" matches when this is true and not when it is false.
  virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool value) = 0;
  virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
  virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
  // Asks about one item by its id, with no query handle to create or release;
  // SteamUGCRequestUGCDetailsResult_t brings the answer.
  virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
  virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;
  // Begins a set of changes to an existing item. The setters below add to the handle it returns,
  // and SubmitItemUpdate sends them; k_UGCUpdateHandleInvalid is the handle value that stands for
  // none.
  virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) = 0;
  virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
  virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
  virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
  virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
  // Takes a folder, whereas SetItemPreview takes a single file.
  virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
  virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
  virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
  // The status (0 invalid .. 5 committing changes) and the bytes done.
  virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
  virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
  virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  // Size the array with GetNumSubscribedItems, pass its capacity as maxEntries, and go by the
  // count returned here, because the list can change between the two calls.
  virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
  virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
  // Writes the path into the caller's buffer of folderSize bytes. Check k_EItemStateLegacyItem
  // first: with that bit set, the path names a file and cannot be listed as a folder.
  virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                  uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;

 protected:
  ~ISteamUGC() = default;
};

using SteamAPIWarningMessageHook_t = void (*)(int severity, const char* text);

class ISteamClient {
 public:
  // The user and pipe are the values that the SteamAPI_GetHSteamUser_t and
  // SteamAPI_GetHSteamPipe_t entry points return. The version text names the interface wanted, so
  // it has to go with the class declared here.
  virtual ISteamUser* GetISteamUser(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamFriends* GetISteamFriends(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  // Takes only the pipe, unlike the other getters, so a shared helper for fetching interfaces
  // needs a case for it.
  virtual ISteamUtils* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMatchmaking* GetISteamMatchmaking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMatchmakingServers* GetISteamMatchmakingServers(HSteamUser user, HSteamPipe pipe,
                                                                const char* version) = 0;
  virtual ISteamUserStats* GetISteamUserStats(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamApps* GetISteamApps(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamNetworking* GetISteamNetworking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamScreenshots* GetISteamScreenshots(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamHTTP* GetISteamHTTP(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamUnifiedMessages* GetISteamUnifiedMessages(HSteamUser user, HSteamPipe pipe,
                                                          const char* version) = 0;
  virtual ISteamController* GetISteamController(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamUGC* GetISteamUGC(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamAppList* GetISteamAppList(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMusic* GetISteamMusic(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamMusicRemote* GetISteamMusicRemote(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamHTMLSurface* GetISteamHTMLSurface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamInventory* GetISteamInventory(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual ISteamVideo* GetISteamVideo(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  // A plain function pointer with no context argument: a lambda that captures does not convert to
  // it, and whatever state the hook needs must be reachable from static storage.
  virtual void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) = 0;

 protected:
  ~ISteamClient() = default;
};

// --------------------------------------------------------- entry points

// The signatures of the entry points, looked up by their exact names
// ("SteamAPI_Init", "SteamAPI_InitSafe", "SteamClient", ...).
using SteamAPI_Init_t = bool (*)();
using SteamAPI_InitSafe_t = bool (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_RegisterCallback_t = void (*)(CCallbackBase* callback, int32_t callbackId);
using SteamAPI_UnregisterCallback_t = void (*)(CCallbackBase* callback);
using SteamAPI_RegisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);
using SteamAPI_UnregisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);
