// Workshop items: every asynchronous request takes an id from the request
// counter, makes a handler that waits for its one answer and posts the
// answer as an asynchronous event 69 ("id", "event_type", "result" and the
// request's own keys), then deletes itself. Besides the requests: item
// updates, the subscribed list, install and download information, queries,
// and the start-up that puts every installed item's folder on the save
// whitelist so that the game's file functions may read it.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "core/builtin.h"
#include "core/async_request.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "core/value.h"
#include "net/steam_modules.h"
#include "storage/ds_functions.h"
#include "storage/ds_tables.h"
#include "storage/file_system.h"
#include "storage/load_save.h"

// Script rows turn their arguments into Steam Workshop calls, and the answers come back to the
// game as event maps. A call that answers later goes through Request, which ties a heap-allocated
// handler to the call; the handler's OnResult builds the map, posts it and frees the handler. Item
// updates and queries are built up in steps around a 64-bit handle: create it, set its options,
// then submit or send it. Notifications that belong to no request arrive through the global
// callbacks object. Start-up, install notifications and install queries all lead to
// Steam_UGC_AddToWhitelist, which opens an item's folder to the game.
CUGCCallbacks* g_SteamUGCCallbacks = nullptr;

namespace {

constexpr int32_t kSteamAsyncEvent = 69;
constexpr size_t kLocalPathCapacity = 1024;
constexpr size_t kDestinationNameCapacity = 1024;
constexpr size_t kDownloadLocationCapacity = 2048;

ISteamUGC* UGC() { return g_SteamState.interfaces != nullptr ? g_SteamState.interfaces->ugc : nullptr; }
// Gives 0 when the utilities interface is missing, and the notification handlers then drop records
// that carry a real app id.
AppId_t AppId() {
  ISteamUtils* utils = g_SteamState.interfaces != nullptr ? g_SteamState.interfaces->utils : nullptr;
  return utils != nullptr ? utils->GetAppID() : 0;
}

// A fixed text field of a record, read no further than its size.
template <size_t N>
std::string Field(const char (&text)[N]) {
  // A field filled to its last byte has no terminator, so the length is capped at N. A char[4]
  // holding a, b, c, d gives four characters; one holding a, b and a zero gives two.
  return std::string(text, strnlen(text, N));
}

// The event map of a request: "id", "event_type", "result".
int32_t RequestMap(int32_t id, const char* eventType, int32_t result) {
  const SDsMapPair pairs[] = {
      {"id", static_cast<double>(id), nullptr},
      {"event_type", 0, eventType},
      {"result", static_cast<double>(result), nullptr},
  };
  return DsMap_CreateFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
}

// Every handler waiting, so that the shut-down frees those still waiting.
class UGCHandler {
 public:
  // Registration sits in the base class, so handlers of all record types share one list without
  // any code of their own.
  UGCHandler() { Live().push_back(this); }
  virtual ~UGCHandler() {
    // Both ways a handler can end, its answer and the shut-down, pass through here. The shut-down
    // loop relies on this removal, since it runs until the list is empty.
    auto& live = Live();
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i] == this) live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
  }
  UGCHandler(const UGCHandler&) = delete;
  UGCHandler& operator=(const UGCHandler&) = delete;
  // The list is a function-local static, so it is constructed on first use, whatever the order in
  // which other globals are set up.
  static std::vector<UGCHandler*>& Live() {
    static std::vector<UGCHandler*> live;
    return live;
  }
};

// The keys a request's record adds to its map, and its result code.
void AddKeys(int32_t map, const CreateItemResult_t& r, const std::string&) {
  // The overload is chosen by the record's type. The unnamed string is the download's destination
  // name, which the other records don't need but must accept, because OnResult passes it to all of
  // them.
  DsMap_AddReal(map, "legal_agreement_required", r.userNeedsToAcceptLegalAgreement != 0 ? 1 : 0);
  // Ids go in as 64-bit integers because a double is exact only up to 2^53: 9007199254740993 would
  // become 9007199254740992 and name another item.
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r.publishedFileId));
}
void AddKeys(int32_t map, const SubmitItemUpdateResult_t& r, const std::string&) {
  DsMap_AddReal(map, "legal_agreement_required", r.userNeedsToAcceptLegalAgreement != 0 ? 1 : 0);
}
void AddKeys(int32_t map, const RemoteStorageSubscribePublishedFileResult_t& r, const std::string&) {
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r.publishedFileId));
}
void AddKeys(int32_t map, const RemoteStorageUnsubscribePublishedFileResult_t& r, const std::string&) {
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(r.publishedFileId));
}
void AddKeys(int32_t map, const RemoteStorageDownloadUGCResult_t& r, const std::string& destination) {
  DsMap_AddString(map, "original_filename", Field(r.fileName).c_str());
  DsMap_AddString(map, "dest_filename", destination.c_str());
  DsMap_AddInt64(map, "ugc_handle", static_cast<int64_t>(r.file));
}
template <typename Record>
int32_t ResultOf(const Record& r) {
  return r.result;
}

// Declared ahead of their bodies because OnResult, defined before them, calls both.
void PostQuery(int32_t id, const SteamUGCQueryCompleted_t& record, bool ioFailure);
void PostDetails(int32_t id, const SteamUGCRequestUGCDetailsResult_t& record, bool ioFailure);

// One request's handler: the id (and a download's destination name) and
// the call result for its record.
template <typename Record>
class CUGCRequestHandler final : public UGCHandler {
 public:
  // Must be created with new, since OnResult deletes the object. The destination stays empty for
  // anything but a download.
  CUGCRequestHandler(int32_t id, std::string destination) : m_id(id), m_destination(std::move(destination)) {}
  // Kept apart from the constructor: Request makes a handler only once it holds a handle, and then
  // binds the two.
  void Bind(SteamAPICall_t call) { m_call.Set(call, this, &CUGCRequestHandler::OnResult); }
  void OnResult(Record* record, bool ioFailure);
  // The "event_type" of the requests whose map is built here (queries and
  // details build their own).
  static const char* EventType();

 private:
  int32_t m_id;
  std::string m_destination;
  CCallResult<CUGCRequestHandler, Record> m_call;
};

template <typename Record>
void CUGCRequestHandler<Record>::OnResult(Record* record, bool ioFailure) {
  // The branches not taken are dropped at compile time, so the query and details records need
  // neither an EventType nor an AddKeys overload.
  if constexpr (std::is_same_v<Record, SteamUGCQueryCompleted_t>) {
    PostQuery(m_id, *record, ioFailure);
  } else if constexpr (std::is_same_v<Record, SteamUGCRequestUGCDetailsResult_t>) {
    PostDetails(m_id, *record, ioFailure);
  } else {
    // A transport failure is reported as result 0, apart from Steam's success code 1. The
    // request's own keys are added in either case, so scripts have to look at "result" first.
    const int32_t map = RequestMap(m_id, EventType(), ioFailure ? 0 : ResultOf(*record));
    AddKeys(map, *record, m_destination);
    Async_PostEvent(map, kSteamAsyncEvent);
  }
  // Has to stay the last statement, as no member may be touched after it. The base destructor also
  // takes the handler off the live list.
  delete this;
}

using CCreateItemResultHandler = CUGCRequestHandler<CreateItemResult_t>;
using CSubmitItemUpdateResultHandler = CUGCRequestHandler<SubmitItemUpdateResult_t>;
using CSubscribeItemResultHandler = CUGCRequestHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = CUGCRequestHandler<RemoteStorageUnsubscribePublishedFileResult_t>;
using CUGCDownloadResultHandler = CUGCRequestHandler<RemoteStorageDownloadUGCResult_t>;
using CRequestUGCDetailsResultHandler = CUGCRequestHandler<SteamUGCRequestUGCDetailsResult_t>;
using CQueryUGCResultHandler = CUGCRequestHandler<SteamUGCQueryCompleted_t>;

// The general template declares EventType without a body, so a new record type that reaches the
// common branch of OnResult needs its own specialization to build. These must also stand before
// the first Request that uses their type.
template <>
const char* CCreateItemResultHandler::EventType() {
  return "ugc_create_item";
}
template <>
const char* CSubmitItemUpdateResultHandler::EventType() {
  return "ugc_update_item";
}
template <>
const char* CSubscribeItemResultHandler::EventType() {
  return "ugc_subscribe_item";
}
template <>
const char* CUnsubscribeItemResultHandler::EventType() {
  return "ugc_unsubscribe_item";
}
template <>
const char* CUGCDownloadResultHandler::EventType() {
  return "ugc_download";
}

// The request pattern: the id first, then the call; a call of handle 0 is
// never answered, so no handler waits for it.
template <typename Record, typename Call>
int32_t Request(Call call, std::string destination = std::string()) {
  // The id is used up even if the call then yields handle 0. The caller still gets a valid-looking
  // id in that case, but no event will follow for it.
  const int32_t id = Async_TakeRequestId();
  const SteamAPICall_t handle = call();
  if (handle != 0) {
    // The handler belongs to nobody after this: it frees itself when answered, or the shut-down
    // finds it through the live list.
    auto* handler = new CUGCRequestHandler<Record>(id, std::move(destination));
    handler->Bind(handle);
  }
  return id;
}

void PostQuery(int32_t id, const SteamUGCQueryCompleted_t& record, bool ioFailure) {
  const int32_t result = ioFailure ? 0 : record.result;
  const int32_t map = RequestMap(id, "ugc_query", result);
  // The counts are added whatever the result, while "results_list" appears only for a successful
  // query with at least one item. Scripts must test for that key before using it.
  DsMap_AddReal(map, "num_results", static_cast<double>(record.numResultsReturned));
  DsMap_AddReal(map, "total_matching", static_cast<double>(record.totalMatchingResults));
  DsMap_AddInt64(map, "ugc_query_handle", static_cast<int64_t>(record.handle));
  DsMap_AddReal(map, "cached_data", record.cachedData != 0 ? 1 : 0);
  ISteamUGC* ugc = UGC();
  if (result == 1 && record.numResultsReturned > 0 && ugc != nullptr) {
    const int32_t list = DsList_Create();
    DsMap_AddList(map, "results_list", list);
    for (uint32_t i = 0; i < record.numResultsReturned; ++i) {
      SteamUGCDetails_t details{};
      // An entry that can't be read is left out, so the list may be shorter than "num_results":
      // with 5 returned and one unreadable, it holds 4 maps.
      if (!ugc->GetQueryUGCResult(record.handle, i, &details)) continue;
      const int32_t item = DsMap_Create();
      Steam_UGC_DetailsToMap(item, details);
      DsList_AddMap(list, item);
    }
  }
  // Released only after the loop, because GetQueryUGCResult needs the live query. By the time the
  // game sees the event, "ugc_query_handle" no longer names a usable query and serves just to
  // match the answer to its request.
  if (ugc != nullptr) ugc->ReleaseQueryUGCRequest(record.handle);
  Async_PostEvent(map, kSteamAsyncEvent);
}

void PostDetails(int32_t id, const SteamUGCRequestUGCDetailsResult_t& record, bool ioFailure) {
  const int32_t result = ioFailure ? 0 : record.details.result;
  const int32_t map = RequestMap(id, "ugc_item_details", result);
  DsMap_AddReal(map, "cached_data", record.cachedData != 0 ? 1 : 0);
  // The details go straight into the event map instead of a nested one. This writes "result" a
  // second time, but with the same value, since the branch requires it to be 1.
  if (result == 1) Steam_UGC_DetailsToMap(map, record.details);
  Async_PostEvent(map, kSteamAsyncEvent);
}

// A notification map: "event_type" and the item.
void PostNotification(const char* eventType, uint64_t item) {
  // There is no "id" or "result" here because no request of the game led to this event; scripts
  // tell it apart by "event_type" and the item.
  const SDsMapPair pairs[] = {{"event_type", 0, eventType}};
  const int32_t map = DsMap_CreateFromPairs(1, pairs);
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(item));
  Async_PostEvent(map, kSteamAsyncEvent);
}

// A destination below the save area: relative, no drive letter, no ".."
// part.
bool SafeDestination(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
  // Refuses forms such as "C:file" as well as "C:\file". The cast matters because isalpha is
  // undefined for negative char values.
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  const char* part = name;
  // Parts are split at both kinds of slash, and each is tested where it ends. In "a/../b" the
  // second slash closes a part of length 2 made of dots, so the name is refused; "a..b" and "..."
  // pass.
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      // The terminator ends the loop only after the last part has been tested, so that "a/.." is
      // refused too.
      if (*p == '\0') break;
      part = p + 1;
    }
  }
  return true;
}

}  // namespace

// ------------------------------------------------------ notifications

CUGCCallbacks::CUGCCallbacks()
    : m_subscribed(this, &CUGCCallbacks::OnSubscribed),
      m_unsubscribed(this, &CUGCCallbacks::OnUnsubscribed),
      m_installed(this, &CUGCCallbacks::OnInstalled) {}

void CUGCCallbacks::OnSubscribed(RemoteStoragePublishedFileSubscribed_t* record) {
  // Workshop notifications can concern other apps of the same user, so records for a different app
  // id are dropped.
  if (record->appId != AppId()) return;
  g_RunnerLog->Output("Steam UGC - an item was subscribed (%llu)\n",
                      static_cast<unsigned long long>(record->publishedFileId));
  PostNotification("ugc_item_subscribed", record->publishedFileId);
}

void CUGCCallbacks::OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* record) {
  if (record->appId != AppId()) return;
  g_RunnerLog->Output("Steam UGC - an item was unsubscribed (%llu)\n",
                      static_cast<unsigned long long>(record->publishedFileId));
  PostNotification("ugc_item_unsubscribed", record->publishedFileId);
}

void CUGCCallbacks::OnInstalled(ItemInstalled_t* record) {
  if (record->appId != AppId()) return;
  g_RunnerLog->Output("SteamUGC - an item was installed (%llx)\n",
                      static_cast<unsigned long long>(record->publishedFileId));
  // The folder is opened before the event is posted, so a script that reacts to the event can read
  // the files at once.
  Steam_UGC_WhitelistItem(record->publishedFileId);
  PostNotification("ugc_item_installed", record->publishedFileId);
}

// ------------------------------------------------- start-up, whitelist

void Steam_UGC_Init() {
  // Created ahead of the early returns below, so notifications are listened for even when nothing
  // is subscribed yet. The interfaces pointer must already be set, as the next line reads it
  // unchecked.
  g_SteamUGCCallbacks = new CUGCCallbacks();
  ISteamUser* user = g_SteamState.interfaces->user;
  if (user != nullptr && user->BLoggedOn())
    g_RunnerLog->Output("Logged in steam user id %llu\n",
                        static_cast<unsigned long long>(user->GetSteamID().ConvertToUint64()));
  ISteamUGC* ugc = UGC();
  if (ugc == nullptr) {
    g_RunnerLog->Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t n = ugc->GetNumSubscribedItems();
  g_RunnerLog->Output("Found %d subscribed items\n", static_cast<int32_t>(n));
  if (n == 0) return;
  std::vector<PublishedFileId_t> items(n);
  // The count may change between the two calls. The smaller number keeps the loop inside the
  // vector and skips slots that were not filled: with n at 5 and 3 written, three items are
  // handled.
  const uint32_t written = std::min(ugc->GetSubscribedItems(items.data(), n), n);
  for (uint32_t i = 0; i < written; ++i) Steam_UGC_WhitelistItem(items[i]);
}

void Steam_UGC_Shutdown() {
  // Notifications stop first. The loop then deletes the handlers still waiting, whose requests end
  // without an event; each delete shrinks the live list by one through the base destructor.
  delete g_SteamUGCCallbacks;
  g_SteamUGCCallbacks = nullptr;
  while (!UGCHandler::Live().empty()) delete UGCHandler::Live().back();
}

void Steam_UGC_WhitelistItem(uint64_t item) {
  ISteamUGC* ugc = UGC();
  if (ugc == nullptr) return;
  // The state is needed for its legacy flag, which decides how the reported folder is to be
  // understood.
  const uint32_t state = ugc->GetItemState(item);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[kWorkshopPathCapacity] = {};
  // An item without install information, such as one subscribed but not yet downloaded, is passed
  // over. OnInstalled brings it back here once its files have arrived.
  if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
  // Guarantees an end to the string even if the path filled the whole buffer.
  folder[sizeof folder - 1] = '\0';
  Steam_UGC_AddToWhitelist(folder, state);
}

void Steam_UGC_AddToWhitelist(const char* folder, uint32_t itemState) {
  if (folder == nullptr || folder[0] == '\0') return;
  // For a legacy item Steam reports the path of its single file rather than a folder, so the
  // directory part is taken. Other items are already reported by folder.
  const std::string path = (itemState & k_EItemStateLegacyItem) != 0 ? Filename_Path(folder) : std::string(folder);
  if (path.empty()) return;
  // Links resolved, so that an entry names the folder the files really lie
  // in; a folder that is not there adds nothing.
  char* canonical = realpath(path.c_str(), nullptr);
  if (canonical == nullptr) return;
  // The same item can arrive here from start-up, from an install notification and from each
  // install query. This test keeps a folder that is already covered from being added again.
  if (!LoadSave_IsInAllowedFolder(g_SaveWhitelist, canonical)) {
    g_RunnerLog->Output("Adding Workshop Item to whitelist: %s\n", canonical);
    LoadSave_AddSaveWhitelist(canonical, true);
  }
  // With a null second argument, realpath allocates its answer with malloc, and the caller has to
  // free it.
  std::free(canonical);
}

int32_t Steam_UGC_Download(uint64_t content, const char* destination) {
  // The name comes from the script, so it is checked before being mapped to a path. Both refusals
  // here return -1 before an id is taken, and no event follows.
  if (!SafeDestination(destination)) {
    g_RunnerLog->Output("steam_ugc_download: refusing destination \"%s\"\n", destination != nullptr ? destination : "");
    return -1;
  }
  char location[kDownloadLocationCapacity];
  if (!LoadSave_MapWritePath(location, sizeof location, destination)) return -1;
  std::string name(destination);
  // Only the name echoed back as "dest_filename" is shortened: 1024 characters become 1023. The
  // download itself goes to the location mapped from the full name.
  if (name.size() >= kDestinationNameCapacity) name.resize(kDestinationNameCapacity - 1);
  ISteamRemoteStorage* cloud = g_SteamState.interfaces->remoteStorage;
  // The lambda borrows local variables by reference, which works because Request runs it before
  // returning and doesn't keep it.
  return Request<RemoteStorageDownloadUGCResult_t>([&] { return cloud->UGCDownloadToLocation(content, location, 0); },
                                                   name);
}

// Fills either a query's nested item map or the details event map itself, so a key added here
// shows up in both and must not clash with the keys of the event.
void Steam_UGC_DetailsToMap(int32_t map, const SteamUGCDetails_t& d) {
  DsMap_AddInt64(map, "published_file_id", static_cast<int64_t>(d.publishedFileId));
  DsMap_AddReal(map, "result", d.result);
  DsMap_AddReal(map, "file_type", d.fileType);
  DsMap_AddReal(map, "creator_app_id", static_cast<double>(d.creatorAppId));
  DsMap_AddReal(map, "consumer_app_id", static_cast<double>(d.consumerAppId));
  DsMap_AddString(map, "title", Field(d.title).c_str());
  DsMap_AddString(map, "description", Field(d.description).c_str());
  DsMap_AddInt64(map, "steam_id_owner", static_cast<int64_t>(d.steamIdOwner));
  DsMap_AddReal(map, "time_created", static_cast<double>(d.timeCreated));
  DsMap_AddReal(map, "time_updated", static_cast<double>(d.timeUpdated));
  DsMap_AddReal(map, "time_added_to_user_list", static_cast<double>(d.timeAddedToUserList));
  DsMap_AddReal(map, "visibility", d.visibility);
  DsMap_AddReal(map, "banned", d.banned != 0 ? 1 : 0);
  DsMap_AddReal(map, "accepted_for_use", d.acceptedForUse != 0 ? 1 : 0);
  DsMap_AddReal(map, "tags_truncated", d.tagsTruncated != 0 ? 1 : 0);
  DsMap_AddString(map, "tags", Field(d.tags).c_str());
  DsMap_AddInt64(map, "handle_file", static_cast<int64_t>(d.file));
  DsMap_AddInt64(map, "handle_preview_file", static_cast<int64_t>(d.previewFile));
  DsMap_AddString(map, "filename", Field(d.fileName).c_str());
  DsMap_AddReal(map, "file_size", d.fileSize);
  DsMap_AddReal(map, "preview_file_size", d.previewFileSize);
  DsMap_AddString(map, "url", Field(d.url).c_str());
  DsMap_AddReal(map, "votes_up", static_cast<double>(d.votesUp));
  DsMap_AddReal(map, "votes_down", static_cast<double>(d.votesDown));
  DsMap_AddReal(map, "score", static_cast<double>(d.score));
  DsMap_AddReal(map, "num_children", static_cast<double>(d.numChildren));
  // The low 32 bits of a SteamID are the account id: 76561197960265729 is 0x0110000100000001 and
  // gives 1. The inner cast cuts off the upper half.
  DsMap_AddReal(map, "account_id_owner", static_cast<int32_t>(static_cast<uint32_t>(d.steamIdOwner)));
}

// ------------------------------------------------------------------ rows

#define UGC_OFF_MINUS_ONE() \
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1)
// Both guards return from the row that uses them and expect its parameter to be called result.
// This one answers with a 64-bit -1, so a row that yields handles keeps the same value type
// whether Steam is on or off.
#define UGC_OFF_NO_HANDLE() \
  if (!Steam_IsInitialised()) return Result_SetInt64(result, -1)

void F_SteamUGCCreateItem(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  const AppId_t app = static_cast<AppId_t>(a.Int32(0));
  const int32_t type = a.Int32(1);
  // The script receives the request id, not the new item's id; that comes later as
  // "published_file_id" in the "ugc_create_item" event.
  Result_SetReal(result, Request<CreateItemResult_t>([&] { return UGC()->CreateItem(app, type); }));
}

void F_SteamUGCStartItemUpdate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_NO_HANDLE();
  const BuiltinArgs a(argc, args);
  // The unsigned handle travels through the script as a signed 64-bit value with the same bits,
  // and the later rows cast it back. Steam's invalid handle, all bits set, therefore also reads as
  // -1.
  Result_SetInt64(result, static_cast<int64_t>(UGC()->StartItemUpdate(static_cast<AppId_t>(a.Int32(0)),
                                                                      static_cast<uint64_t>(a.Int64(1)))));
}

void F_SteamUGCSetItemTitle(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  // This and the other item setters only record a change on the update handle. Nothing is uploaded
  // until steam_ugc_submit_item_update's row, F_SteamUGCSubmitItemUpdate, sends it.
  Result_SetTruth(result, UGC()->SetItemTitle(static_cast<uint64_t>(a.Int64(0)), a.String(1)));
}

void F_SteamUGCSetItemDescription(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, UGC()->SetItemDescription(static_cast<uint64_t>(a.Int64(0)), a.String(1)));
}

void F_SteamUGCSetItemVisibility(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, UGC()->SetItemVisibility(static_cast<uint64_t>(a.Int64(0)), a.Int32(1)));
}

// Only the first row's strings are tags; anything that is not an array
// gives no tags.
void F_SteamUGCSetItemTags(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  std::vector<const char*> tags;
  const SValue* array = a.At(1);
  // Each level of the array is tested before the next is read, so an empty or unset array simply
  // leaves the tag list empty.
  if (array != nullptr && Value_Kind(array) == VALUE_ARRAY && array->arr != nullptr && array->arr->rowCount > 0 &&
      array->arr->rows != nullptr) {
    const SArrayRow& row = array->arr->rows[0];
    for (int32_t i = 0; row.values != nullptr && i < row.length; ++i) {
      const SValue& element = row.values[i];
      // Elements of other types are skipped without an error: "a", 5, "b" gives two tags. A string
      // element without text still counts, as an empty tag.
      if (Value_Kind(&element) != VALUE_STRING) continue;
      tags.push_back(element.str != nullptr && element.str->text != nullptr ? element.str->text : "");
    }
  }
  // With no tags found the service is not called, so passing an empty array doesn't clear the tags
  // an item already has.
  if (tags.empty()) return Result_SetReal(result, 0);
  // The list only points at the vector, which in turn points at the script's strings. None of them
  // may change or go away before SetItemTags returns.
  const SteamParamStringArray_t list{tags.data(), static_cast<int32_t>(tags.size())};
  Result_SetTruth(result, UGC()->SetItemTags(static_cast<uint64_t>(a.Int64(0)), &list));
}

void F_SteamUGCSetItemContent(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  const char* name = a.String(1);
  char path[kLocalPathCapacity];
  // The save area is tried before the game's own files, so a folder of the same name there wins.
  // Both attempts write to the same buffer, and the short-circuit leaves in it the path that was
  // found.
  const bool found = (LoadSave_MapWritePath(path, sizeof path, name) && Directory_Exists(path)) ||
                     (LoadSave_MapReadPath(path, sizeof path, name) && Directory_Exists(path));
  if (!found) {
    g_RunnerLog->Output("ERROR:failed to find content directory %s\n", name != nullptr ? name : "");
    return Result_SetReal(result, 0);
  }
  g_RunnerLog->Output("Found content directory: %s\n", path);
  const bool ok = UGC()->SetItemContent(static_cast<uint64_t>(a.Int64(0)), path);
  g_RunnerLog->Output("SetItemContent result=%d\n", ok ? 1 : 0);
  Result_SetTruth(result, ok);
}

void F_SteamUGCSetItemPreview(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  const char* name = a.String(1);
  char path[kLocalPathCapacity] = {};
  bool found = false;
  // The place is chosen by where the file exists, with the save area first. Once a file is found
  // there, the bundle is not tried, even if mapping the path then fails.
  if (LoadSave_SaveFileExists(name)) {
    found = LoadSave_MapWritePath(path, sizeof path, name);
  } else if (LoadSave_BundleFileExists(name)) {
    found = LoadSave_MapReadPath(path, sizeof path, name);
  }
  if (!found) {
    g_RunnerLog->Output("ERROR:failed to find preview file %s\n", name != nullptr ? name : "");
    return Result_SetReal(result, 0);
  }
  g_RunnerLog->Output("found preview file: %s\n", path);
  const bool ok = UGC()->SetItemPreview(static_cast<uint64_t>(a.Int64(0)), path);
  g_RunnerLog->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
  Result_SetTruth(result, ok);
}

void F_SteamUGCSubmitItemUpdate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  const uint64_t handle = static_cast<uint64_t>(a.Int64(0));
  const char* note = a.String(1);
  // Returns the request id; the outcome arrives as "ugc_update_item". The handle and the note are
  // read beforehand because the lambda captures them.
  Result_SetReal(result, Request<SubmitItemUpdateResult_t>([&] { return UGC()->SubmitItemUpdate(handle, note); }));
}

void F_SteamUGCGetItemUpdateProgress(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  // The index is Steam's status code, so the order must not change: 3 gives "UploadingContent". A
  // code outside 0 to 5 is reported as "unknown".
  static const char* const kStatusNames[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                             "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
  const BuiltinArgs a(argc, args);
  uint64_t processed = 0, total = 0;
  const int32_t status = UGC()->GetItemUpdateProgress(static_cast<uint64_t>(a.Int64(0)), &processed, &total);
  const int32_t map = a.Int32(1);
  // A negative map index skips the output, yet the row still returns 1. The 1 says only that Steam
  // was asked; the state of the update is in "status_code".
  if (map >= 0) {
    DsMap_Clear(map);
    DsMap_AddReal(map, "status_code", status);
    DsMap_AddString(map, "status_string",
                    status >= 0 && status < static_cast<int32_t>(std::size(kStatusNames)) ? kStatusNames[status]
                                                                                          : "unknown");
    DsMap_AddReal(map, "bytes_processed", static_cast<double>(processed));
    DsMap_AddReal(map, "bytes_total", static_cast<double>(total));
  }
  Result_SetReal(result, 1);
}

void F_SteamUGCSubscribeItem(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  // The id is copied out of the temporary argument reader here, so the lambda holds a plain
  // number.
  const uint64_t item = static_cast<uint64_t>(BuiltinArgs(argc, args).Int64(0));
  Result_SetReal(result, Request<RemoteStorageSubscribePublishedFileResult_t>([&] { return UGC()->SubscribeItem(item); }));
}

void F_SteamUGCUnsubscribeItem(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const uint64_t item = static_cast<uint64_t>(BuiltinArgs(argc, args).Int64(0));
  Result_SetReal(result,
                 Request<RemoteStorageUnsubscribePublishedFileResult_t>([&] { return UGC()->UnsubscribeItem(item); }));
}

void F_SteamUGCNumSubscribedItems(SValue* result, CInstance*, CInstance*, int, SValue*) {
  UGC_OFF_MINUS_ONE();
  Result_SetReal(result, static_cast<double>(UGC()->GetNumSubscribedItems()));
}

void F_SteamUGCGetSubscribedItems(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const int32_t list = BuiltinArgs(argc, args).Int32(0);
  ISteamUGC* ugc = UGC();
  const uint32_t n = ugc->GetNumSubscribedItems();
  // A negative list index gives 0 however many items are subscribed, so 0 does not prove that
  // there are none.
  if (list < 0) return Result_SetReal(result, 0);
  // Cleared even when nothing is subscribed, so that entries from an earlier call don't remain.
  DsList_ClearByIndex(list);
  uint32_t written = 0;
  if (n > 0) {
    std::vector<PublishedFileId_t> items(n);
    written = std::min(ugc->GetSubscribedItems(items.data(), n), n);
    for (uint32_t i = 0; i < written; ++i) DsList_AddInt64(list, static_cast<int64_t>(items[i]));
  }
  Result_SetReal(result, static_cast<double>(written));
}

void F_SteamUGCGetItemInstallInfo(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  const uint64_t item = static_cast<uint64_t>(a.Int64(0));
  const int32_t map = a.Int32(1);
  ISteamUGC* ugc = UGC();
  const uint32_t state = ugc->GetItemState(item);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[kWorkshopPathCapacity] = {};
  const bool ok = ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
  folder[sizeof folder - 1] = '\0';
  if (map >= 0) {
    // The map is emptied before success is tested. After a failure it holds no keys, rather than
    // those of the item asked about before.
    DsMap_Clear(map);
    if (ok) {
      DsMap_AddReal(map, "size_on_disk", static_cast<double>(size));
      DsMap_AddReal(map, "legacy_item", (state & k_EItemStateLegacyItem) != 0 ? 1 : 0);
      DsMap_AddString(map, "folder", folder);
    }
  }
  // Asking for the install information also opens the folder, so the script can use the "folder"
  // it has just received.
  if (ok) Steam_UGC_AddToWhitelist(folder, state);
  Result_SetTruth(result, ok);
}

void F_SteamUGCGetItemUpdateInfo(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  const uint64_t item = static_cast<uint64_t>(a.Int64(0));
  const int32_t map = a.Int32(1);
  ISteamUGC* ugc = UGC();
  uint64_t downloaded = 0, total = 0;
  const bool ok = ugc->GetItemDownloadInfo(item, &downloaded, &total);
  const uint32_t state = ugc->GetItemState(item);
  if (map >= 0) {
    // Without download information the map ends up empty, even though the item's state was
    // fetched; the flags are written only together with the byte counts.
    DsMap_Clear(map);
    if (ok) {
      // Turns one bit of the state into 1 or 0. The flags are independent of each other, so an
      // item can be both installed and in need of an update.
      const auto flag = [&](uint32_t bit) { return (state & bit) != 0 ? 1.0 : 0.0; };
      DsMap_AddReal(map, "needs_update", flag(k_EItemStateNeedsUpdate));
      DsMap_AddReal(map, "is_downloading", flag(k_EItemStateDownloading));
      DsMap_AddReal(map, "bytes_downloaded", static_cast<double>(downloaded));
      DsMap_AddReal(map, "bytes_total", static_cast<double>(total));
      DsMap_AddReal(map, "is_legacy", flag(k_EItemStateLegacyItem));
      DsMap_AddReal(map, "is_download_pending", flag(k_EItemStateDownloadPending));
      DsMap_AddReal(map, "is_installed", flag(k_EItemStateInstalled));
    }
  }
  Result_SetTruth(result, ok);
}

void F_SteamUGCDownload(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  // Gives the request id, or -1 when the destination is refused. That is the same value as with
  // Steam off.
  Result_SetReal(result, Steam_UGC_Download(static_cast<uint64_t>(a.Int64(0)), a.String(1)));
}

void F_SteamUGCRequestItemDetails(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  const uint64_t item = static_cast<uint64_t>(a.Int64(0));
  // The age, in seconds, says how old a cached answer may be. A negative argument wraps to a huge
  // unsigned number: -1 becomes 4294967295.
  const uint32_t maxAge = static_cast<uint32_t>(a.Int32(1));
  Result_SetReal(result,
                 Request<SteamUGCRequestUGCDetailsResult_t>([&] { return UGC()->RequestUGCDetails(item, maxAge); }));
}

void F_SteamUGCCreateQueryUser(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_NO_HANDLE();
  const BuiltinArgs a(argc, args);
  ISteamUser* user = g_SteamState.interfaces->user;
  // The query is about the user signed in; without a user interface the account is 0. The creator
  // app is passed as 0 and the consumer app is the running one.
  const AccountID_t account = user != nullptr ? user->GetSteamID().GetAccountID() : 0;
  // Creating a query sends nothing. The handle is meant to go through the option rows next and
  // then to F_SteamUGCSendQuery.
  Result_SetInt64(result, static_cast<int64_t>(UGC()->CreateQueryUserUGCRequest(
                              account, a.Int32(0), a.Int32(1), a.Int32(2), 0, AppId(), static_cast<uint32_t>(a.Int32(3)))));
}

void F_SteamUGCCreateQueryUserEx(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_NO_HANDLE();
  const BuiltinArgs a(argc, args);
  // The script's order differs from Steam's: arguments 0 to 2 keep the order of the shorter row, 3
  // is the page, 4 the account, 5 the creator app and 6 the consumer app. The page therefore comes
  // before the account here, but goes last in the call.
  Result_SetInt64(result, static_cast<int64_t>(UGC()->CreateQueryUserUGCRequest(
                              static_cast<AccountID_t>(a.Int32(4)), a.Int32(0), a.Int32(1), a.Int32(2),
                              static_cast<AppId_t>(a.Int32(5)), static_cast<AppId_t>(a.Int32(6)),
                              static_cast<uint32_t>(a.Int32(3)))));
}

void F_SteamUGCCreateQueryAll(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_NO_HANDLE();
  const BuiltinArgs a(argc, args);
  // Takes no account, since it searches the items of all users. Argument 2 is the page, although
  // it is passed last.
  Result_SetInt64(result, static_cast<int64_t>(UGC()->CreateQueryAllUGCRequest(a.Int32(0), a.Int32(1), 0, AppId(),
                                                                               static_cast<uint32_t>(a.Int32(2)))));
}

void F_SteamUGCCreateQueryAllEx(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_NO_HANDLE();
  const BuiltinArgs a(argc, args);
  // The two apps were appended after the page, so arguments 0 to 2 mean the same as in the shorter
  // row. Argument 3 is the creator app and 4 the consumer app.
  Result_SetInt64(result, static_cast<int64_t>(UGC()->CreateQueryAllUGCRequest(
                              a.Int32(0), a.Int32(1), static_cast<AppId_t>(a.Int32(3)),
                              static_cast<AppId_t>(a.Int32(4)), static_cast<uint32_t>(a.Int32(2)))));
}

// The query options: the handle, then a text, a flag or a number.
#define UGC_QUERY_TEXT_OPTION(Row, Member)                                                   \
  void Row(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {                 \
    UGC_OFF_MINUS_ONE();                                                                      \
    const BuiltinArgs a(argc, args);                                                          \
    Result_SetTruth(result, UGC()->Member(static_cast<uint64_t>(a.Int64(0)), a.String(1)));   \
  }
// Any number other than 0 turns the flag on, so 2 and -1 count as true as well.
#define UGC_QUERY_FLAG_OPTION(Row, Member)                                                    \
  void Row(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {                  \
    UGC_OFF_MINUS_ONE();                                                                       \
    const BuiltinArgs a(argc, args);                                                           \
    Result_SetTruth(result, UGC()->Member(static_cast<uint64_t>(a.Int64(0)), a.Int32(1) != 0)); \
  }
// The number is converted to unsigned, so a negative argument arrives as a very large value
// instead of being refused.
#define UGC_QUERY_NUMBER_OPTION(Row, Member)                                                                   \
  void Row(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {                                   \
    UGC_OFF_MINUS_ONE();                                                                                        \
    const BuiltinArgs a(argc, args);                                                                            \
    Result_SetTruth(result, UGC()->Member(static_cast<uint64_t>(a.Int64(0)), static_cast<uint32_t>(a.Int32(1)))); \
  }

// Each line expands to a whole row function, hence no semicolons. Options work only on a query
// that has not been sent; the service's answer, 1 or 0, goes back to the script.
UGC_QUERY_TEXT_OPTION(F_SteamUGCQuerySetCloudFilenameFilter, SetCloudFileNameFilter)
UGC_QUERY_FLAG_OPTION(F_SteamUGCQuerySetMatchAnyTag, SetMatchAnyTag)
UGC_QUERY_TEXT_OPTION(F_SteamUGCQuerySetSearchText, SetSearchText)
UGC_QUERY_NUMBER_OPTION(F_SteamUGCQuerySetRankedByTrendDays, SetRankedByTrendDays)
UGC_QUERY_TEXT_OPTION(F_SteamUGCQueryAddRequiredTag, AddRequiredTag)
UGC_QUERY_TEXT_OPTION(F_SteamUGCQueryAddExcludedTag, AddExcludedTag)
UGC_QUERY_FLAG_OPTION(F_SteamUGCQuerySetReturnLongDescription, SetReturnLongDescription)
UGC_QUERY_FLAG_OPTION(F_SteamUGCQuerySetReturnTotalOnly, SetReturnTotalOnly)
UGC_QUERY_NUMBER_OPTION(F_SteamUGCQuerySetAllowCachedResponse, SetAllowCachedResponse)

void F_SteamUGCSendQuery(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  UGC_OFF_MINUS_ONE();
  const uint64_t query = static_cast<uint64_t>(BuiltinArgs(argc, args).Int64(0));
  // A handle is good for one sending, because PostQuery releases the query when its answer
  // arrives. Another page or a repeat needs a newly created query.
  Result_SetReal(result, Request<SteamUGCQueryCompleted_t>([&] { return UGC()->SendQueryUGCRequest(query); }));
}

// Its macros end with the file, which shares a translation unit with others.
#undef UGC_OFF_MINUS_ONE
#undef UGC_OFF_NO_HANDLE
#undef UGC_QUERY_TEXT_OPTION
#undef UGC_QUERY_FLAG_OPTION
#undef UGC_QUERY_NUMBER_OPTION
