// Leaderboards by name. A board is known to the service by a handle that
// only a find answers, so the first use of a name starts a find, and every
// upload or download made before its answer waits in the queue; the answer
// sends the queue (or fails it when the board does not exist). Results
// reach the scripts as asynchronous events 69: uploads through a posted
// map, downloads through their request record, whose data area holds the
// entries until the asynchronous stage builds the event from it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/async_request.h"
#include "core/console.h"
#include "core/digest.h"
#include "core/ds_link.h"
#include "core/ibuffer.h"
#include "net/steam_modules.h"
#include "storage/buffer.h"
#include "storage/ds_functions.h"

namespace {

// Upload results, download results and the persona names of the friends module share this number;
// "event_type" tells them apart.
constexpr int32_t kLeaderboardsSteamAsyncEvent = 69;

ISteamUserStats* SteamLeaderboardsStats() { return g_SteamState.interfaces != nullptr ? g_SteamState.interfaces->userStats : nullptr; }
// The entries and the request queue live in the shared statistics state. What this code owns
// itself is the list of live handlers and the post counter.
SLeaderboardTable& Table() { return g_SteamUserStats.leaderboards; }

// The next upload's id, which the script gets back and meets again as "post_id". Counting from 1
// keeps it apart from the -1 of a refused upload.
int32_t s_nextPostId = 1;

// A name as the table keeps it: at most 127 bytes and the terminating zero.
struct BoardName {
  // The zero fill supplies the terminator, as the copy writes at most 127 bytes. Names that agree
  // in their first 127 bytes therefore mean the same board.
  char text[128] = {};
  explicit BoardName(const char* name) {
    if (name != nullptr) std::strncpy(text, name, sizeof text - 1);
  }
};

// The pointer is good only until the table changes: AddEntry may move the whole block and
// RemoveEntry refills the slot. Code that waits for an answer keeps the name and looks it up
// again.
SLeaderboardEntry* FindEntry(const char* name) {
  SLeaderboardTable& table = Table();
  for (int32_t i = 0; i < table.count; ++i)
    if (std::strncmp(table.entries[i].name, name, sizeof table.entries[i].name) == 0) return &table.entries[i];
  return nullptr;
}

// A new entry (not found); a full table grows by 64 entries first. Null
// when no room can be had.
SLeaderboardEntry* AddEntry(const char* name, uint8_t createRequested) {
  // The caller has to check with FindEntry first, because a duplicate name is not noticed here.
  SLeaderboardTable& table = Table();
  if (table.count >= table.capacity) {
    const int32_t capacity = table.capacity + kLeaderboardTableGrowth;
    // The result goes into its own variable so that the old table survives a failure. Entries are
    // moved as plain bytes, so SLeaderboardEntry must stay trivially copyable. With 64 of 64 in
    // use, the block grows to 128.
    void* grown = std::realloc(table.entries, sizeof(SLeaderboardEntry) * static_cast<size_t>(capacity));
    if (grown == nullptr) return nullptr;
    table.entries = static_cast<SLeaderboardEntry*>(grown);
    table.capacity = capacity;
  }
  SLeaderboardEntry* entry = &table.entries[table.count++];
  *entry = SLeaderboardEntry{};
  std::strncpy(entry->name, name, sizeof entry->name - 1);
  entry->createRequested = createRequested;
  return entry;
}

// The last entry moves into the removed one's place.
void RemoveEntry(const char* name) {
  // Order is not kept: removing A from A, B, C leaves C, B. For the last entry the copy is onto
  // itself and does nothing but let the count drop.
  SLeaderboardTable& table = Table();
  SLeaderboardEntry* entry = FindEntry(name);
  if (entry == nullptr) return;
  *entry = table.entries[table.count - 1];
  --table.count;
}

// Walks the list of asynchronous requests under its lock. A record may be gone by the time an
// answer arrives, so callers must handle null.
HTTP_REQ_CONTEXT* FindRecord(int32_t id) {
  DsMutexGuard lock;
  for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next)
    if (r->m_id == id) return r;
  return nullptr;
}

// The data area is viewed as a download only if it is large enough for the whole structure.
// BuildDownloadEvent treats the null as a failed download.
SLeaderboardDownload* DownloadOf(HTTP_REQ_CONTEXT* record) {
  return record->m_data != nullptr && record->m_dataCapacity >= static_cast<int32_t>(sizeof(SLeaderboardDownload))
             ? reinterpret_cast<SLeaderboardDownload*>(record->m_data)
             : nullptr;
}

// A download that will get no entries: its event says status -1.
void FailRecord(int32_t id) {
  HTTP_REQ_CONTEXT* record = FindRecord(id);
  if (record == nullptr) return;
  // BuildDownloadEvent looks for a negative value here. It is set before the record is marked
  // finished, so a finished record already carries its outcome.
  record->m_httpStatus = -1;
  record->m_status = ASYNC_STATUS_FINISHED;
}

// Every handler alive, so that the shut-down frees those still waiting.
class LeaderboardHandler {
 public:
  // Handlers are made with new and delete themselves once their answer is dealt with. This list
  // holds the address of each, and so does the callback registration, which is why copying is
  // forbidden.
  LeaderboardHandler() { Live().push_back(this); }
  // A derived handler's CCallResult is destroyed before this runs, so a call still pending has
  // been unregistered by the time the handler leaves the list.
  virtual ~LeaderboardHandler() { Live().erase(std::find(Live().begin(), Live().end(), this)); }
  LeaderboardHandler(const LeaderboardHandler&) = delete;
  LeaderboardHandler& operator=(const LeaderboardHandler&) = delete;
  // Does nothing for uploads and downloads, which just wait for Steam; finds override it to time
  // their retries.
  virtual void Tick(int64_t) {}
  // A local static, so the list exists as soon as the first handler is constructed.
  static std::vector<LeaderboardHandler*>& Live() {
    static std::vector<LeaderboardHandler*> live;
    return live;
  }
};

// Lives from an accepted upload call to its answer, and carries the post id that links the event
// to the script's call.
class CLeaderboardUploadHandler final : public LeaderboardHandler {
 public:
  explicit CLeaderboardUploadHandler(int32_t postId) : m_postId(postId) {}
  void OnUploaded(LeaderboardScoreUploaded_t* record, bool ioFailure);
  int32_t m_postId;
  CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_call;
};

// Holds the id of the request record and not a pointer, because the record belongs to the
// asynchronous list and may go before the answer comes.
class CLeaderboardDownloadHandler final : public LeaderboardHandler {
 public:
  explicit CLeaderboardDownloadHandler(int32_t requestId) : m_requestId(requestId) {}
  void OnDownloaded(LeaderboardScoresDownloaded_t* record, bool ioFailure);
  int32_t m_requestId;
  CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_call;
};

// Looks for one board until it is found, is reported missing or has used up its retries. The
// requests for the board wait in the shared queue meanwhile, not in the handler.
class CLeaderboardFindHandler final : public LeaderboardHandler {
 public:
  // The name is copied because it is needed again for each retry and for the table lookup, long
  // after the caller's text is gone.
  CLeaderboardFindHandler(const char* name, uint8_t create, int32_t sort, int32_t display)
      : m_create(create), m_sort(sort), m_display(display) {
    std::strncpy(m_name, name, sizeof m_name - 1);
  }
  // Makes the find call and waits for its answer; a call the service does
  // not take (no handle) counts as one that failed in transport. May delete
  // the handler.
  void Ask() {
    ISteamUserStats* stats = SteamLeaderboardsStats();
    const SteamAPICall_t call =
        m_create != 0 ? stats->FindOrCreateLeaderboard(m_name, m_sort, m_display) : stats->FindLeaderboard(m_name);
    // Goes through OnFound so that a refused call gets the same retries as a transport error. The
    // record is null on this path.
    if (call == 0) return OnFound(nullptr, true);
    m_call.Set(call, this, &CLeaderboardFindHandler::OnFound);
  }
  void OnFound(LeaderboardFindResult_t* record, bool ioFailure);
  void Tick(int64_t now) override {
    if (m_retryAt < 0 || now < m_retryAt) return;
    // Cleared before asking, since Ask may set a new time or delete the handler; clearing it
    // afterwards would lose the retry or touch freed memory.
    m_retryAt = -1;
    Ask();
  }

  char m_name[128] = {};
  CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_call;
  uint8_t m_create;
  int32_t m_sort;
  int32_t m_display;
  int32_t m_retriesLeft = kLeaderboardFindRetries;
  // Doubled after each failure: the waits are one, two, then four times the starting value, for as
  // long as retries are left.
  int64_t m_delay = kLeaderboardRetryMicroseconds;
  int64_t m_retryAt = -1;  // -1: no retry waiting
};

// Sort and display matter only when create is set; a plain find passes 0 for both. The handler is
// not touched after Ask, which may have deleted it.
void StartFind(const char* name, uint8_t create, int32_t sort, int32_t display) {
  auto* handler = new CLeaderboardFindHandler(name, create, sort, display);
  handler->Ask();
}

// Method 2 overwrites the stored score and 1 keeps the better one. With a count of zero no details
// pointer is passed.
void SendUpload(SteamLeaderboard_t handle, bool force, int32_t score, const int32_t* details, int32_t count,
                int32_t postId) {
  const SteamAPICall_t call =
      SteamLeaderboardsStats()->UploadLeaderboardScore(handle, force ? 2 : 1, score, count > 0 ? details : nullptr, count);
  if (call == 0) return;  // nothing will answer
  // Made after the call was accepted, so a refused upload leaves no handler waiting for an answer.
  auto* handler = new CLeaderboardUploadHandler(postId);
  handler->m_call.Set(call, handler, &CLeaderboardUploadHandler::OnUploaded);
}

// The type is Steam's own: 0 for global ranks, 1 for ranks around the user, 2 for friends.
void SendDownload(SteamLeaderboard_t handle, int32_t type, int32_t start, int32_t end, int32_t requestId) {
  const SteamAPICall_t call = SteamLeaderboardsStats()->DownloadLeaderboardEntries(handle, type, start, end);
  if (call == 0) {
    // The script already holds this id, and with no answer to come the record would stay
    // unfinished, so it is ended here with a failed event.
    FailRecord(requestId);
    return;
  }
  auto* handler = new CLeaderboardDownloadHandler(requestId);
  handler->m_call.Set(call, handler, &CLeaderboardDownloadHandler::OnDownloaded);
}

void FreeRequest(SLeaderboardRequest* request) {
  // Details are null for downloads and for uploads without data, which free accepts. Both blocks
  // come from the C allocator and must not be released with delete.
  std::free(request->details);
  std::free(request);
}

// Sends every queued request whose board is found now, in the order the
// scripts made them (the queue holds the newest first), so that of two
// forced uploads the later one stands.
void SendQueue() {
  std::vector<SLeaderboardRequest*> ready;
  // Points at the pointer that leads to the current request, so unlinking is one assignment and
  // the head of the queue needs no special case.
  SLeaderboardRequest** link = &Table().queue;
  while (SLeaderboardRequest* request = *link) {
    const SLeaderboardEntry* entry = FindEntry(request->name);
    if (entry == nullptr || entry->found == 0) {
      link = &request->next;
      continue;
    }
    *link = request->next;
    ready.push_back(request);
  }
  // Uploads of 10 and then 20 lie in the queue as 20, 10 and are collected that way; walking
  // backwards sends 10 first and 20 last.
  for (auto it = ready.rbegin(); it != ready.rend(); ++it) {
    SLeaderboardRequest* request = *it;
    const SLeaderboardEntry* entry = FindEntry(request->name);
    if (entry != nullptr && entry->found != 0) {
      const SteamLeaderboard_t handle = entry->handle;
      if (request->isUpload != 0) {
        g_RunnerLog->Output("Sending queued LB post: %s, %d \n", request->name, request->score);
        SendUpload(handle, request->force != 0, request->score, request->details, request->detailsCount,
                   request->postId);
      } else {
        const char* name = SteamLeaderboardsStats()->GetLeaderboardName(handle);
        g_RunnerLog->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name != nullptr ? name : "",
                            request->requestId, request->requestType, request->rangeStart, request->rangeEnd);
        SendDownload(handle, request->requestType, request->rangeStart, request->rangeEnd, request->requestId);
      }
    }
    // Freed only after the send, which still reads the name and the details.
    FreeRequest(request);
  }
}

// The queued requests of a board that does not exist: downloads end with a
// failed event, uploads are dropped.
void FailQueued(const char* name) {
  SLeaderboardRequest** link = &Table().queue;
  while (SLeaderboardRequest* request = *link) {
    if (std::strncmp(request->name, name, sizeof request->name) != 0) {
      link = &request->next;
      continue;
    }
    *link = request->next;
    // A download has a record that must be finished or its event would never come. An upload has
    // none, so its post id simply gets no event.
    if (request->isUpload == 0) FailRecord(request->requestId);
    FreeRequest(request);
  }
}

// Ends in one of three ways: the board is found and the queue sent, a retry is set and the handler
// lives on, or the board is given up. The failure flag is tested before the record is read,
// because Ask passes a null record.
void CLeaderboardFindHandler::OnFound(LeaderboardFindResult_t* record, bool ioFailure) {
  SLeaderboardEntry* entry = FindEntry(m_name);
  if (entry == nullptr) {
    g_RunnerLog->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name);
    delete this;
    return;
  }
  if (ioFailure && m_retriesLeft > 0) {
    g_RunnerLog->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name);
    --m_retriesLeft;
    // The handler stays alive and unarmed until Tick sees this time pass. The table entry stays
    // too, so further requests for the name keep queuing and start no second plain find.
    m_retryAt = g_SteamStatsClock() + m_delay;
    m_delay *= 2;
    return;
  }
  if (ioFailure) {
    g_RunnerLog->Output("IO Error finding leaderboard \"%s\" - giving up\n", m_name);
  } else if (record->found == 0) {
    g_RunnerLog->Output("Failed to find leaderboard \"%s\"\n", m_name);
  } else {
    g_RunnerLog->Output("found leaderboard: %s\n", m_name);
    // Both fields must be set before SendQueue runs, as it sends just the requests whose entry is
    // marked found and takes the handle from there.
    entry->found = 1;
    entry->handle = record->leaderboard;
    SendQueue();
    delete this;
    return;
  }
  FailQueued(m_name);
  // With the entry gone, the next use of the name counts as a first use and starts a new find. If
  // it stayed, later requests would queue with nothing left to answer them.
  RemoveEntry(m_name);
  delete this;
}

void CLeaderboardUploadHandler::OnUploaded(LeaderboardScoreUploaded_t* record, bool ioFailure) {
  const char* name = SteamLeaderboardsStats() != nullptr ? SteamLeaderboardsStats()->GetLeaderboardName(record->leaderboard) : nullptr;
  if (name == nullptr) name = "";
  // Two separate results: a score that does not beat the stored one, sent without force, still
  // succeeds, with "success" 1 and "updated" 0.
  int32_t success = 0;
  int32_t updated = 0;
  if (ioFailure) {
    g_RunnerLog->Output("IO Error uploading score %d to \"%s\"\n", record->score, name);
  } else if (record->success == 0) {
    g_RunnerLog->Output("Failed to upload score %d to \"%s\"\n", record->score, name);
  } else {
    success = 1;
    updated = record->scoreChanged != 0 ? 1 : 0;
    g_RunnerLog->Output(updated != 0 ? "uploaded score %d to lb %s - score was updated\n"
                                     : "uploaded score %d to lb %s - score was not updated\n",
                        record->score, name);
  }
  const SDsMapPair pairs[] = {
      {"event_type", 0, "leaderboard_upload"}, {"lb_name", 0, name}, {"success", static_cast<double>(success), nullptr},
      {"updated", static_cast<double>(updated), nullptr}, {"post_id", static_cast<double>(m_postId), nullptr},
      {"score", static_cast<double>(record->score), nullptr},
  };
  Async_PostEvent(DsMap_CreateFromPairs(static_cast<int32_t>(std::size(pairs)), pairs), kLeaderboardsSteamAsyncEvent);
  delete this;
}

void CLeaderboardDownloadHandler::OnDownloaded(LeaderboardScoresDownloaded_t* record, bool ioFailure) {
  HTTP_REQ_CONTEXT* request = FindRecord(m_requestId);
  SLeaderboardDownload* download = request != nullptr ? DownloadOf(request) : nullptr;
  if (download == nullptr) {
    g_RunnerLog->Output("ERROR: failed to identify context for leaderboard download result\n");
    delete this;
    return;
  }
  if (ioFailure) {
    request->m_httpStatus = -1;
    request->m_status = ASYNC_STATUS_FINISHED;
    g_RunnerLog->Output("Download leaderboard scores: IO Failure\n");
    delete this;
    return;
  }
  // The arrays in the record have a fixed size, so a longer answer is cut to what they hold.
  const int32_t count = std::clamp(record->entryCount, 0, kLeaderboardMaxEntries);
  download->handle = record->leaderboard;
  // The event carries the name as Steam reports it for the handle, not the text the script passed
  // in.
  const char* name = SteamLeaderboardsStats()->GetLeaderboardName(record->leaderboard);
  std::memset(download->name, 0, sizeof download->name);
  if (name != nullptr) std::strncpy(download->name, name, sizeof download->name - 1);
  download->count = count;
  g_RunnerLog->Output("got scores for lb:%s %d entries\n", download->name, count);
  for (int32_t i = 0; i < count; ++i) {
    LeaderboardEntry_t entry{};
    SLeaderboardDetails& details = download->details[i];
    std::memset(&details, 0, sizeof details);
    // Steam writes the details straight into the record's own array, and the last argument keeps
    // it within that array.
    SteamLeaderboardsStats()->GetDownloadedLeaderboardEntry(record->entries, i, &entry, details.values, kLeaderboardMaxDetails);
    // Later loops run up to this count, so it is held to the array size here.
    details.count = std::clamp(entry.details, 0, kLeaderboardMaxDetails);
    download->entries[i] = SLeaderboardDownloadEntry{entry.user.ConvertToUint64(), entry.globalRank, entry.score,
                                                     details.count, entry.ugc};
  }
  // Set once the entries are in place; a value that is not negative makes BuildDownloadEvent take
  // the branch with the entries.
  request->m_httpStatus = 1;
  request->m_status = ASYNC_STATUS_FINISHED;
  delete this;
}

// Builds the download event of a finished download record.
int32_t BuildDownloadEvent(HTTP_REQ_CONTEXT* record, void*, int32_t* outMap) {
  const SLeaderboardDownload* download = DownloadOf(record);
  const double id = static_cast<double>(record->m_id);
  // Both maps have the same keys, so a script can read them without checking first. In the failed
  // one "lb_name" and "entries" carry no text.
  if (record->m_httpStatus < 0 || download == nullptr) {
    const SDsMapPair pairs[] = {
        {"id", id, nullptr},          {"event_type", 0, "leaderboard_download"}, {"status", -1, nullptr},
        {"lb_name", 0, nullptr},      {"num_entries", 0, nullptr},             {"entries", 0, nullptr},
    };
    *outMap = DsMap_CreateFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
    return kLeaderboardsSteamAsyncEvent;
  }
  // The text is made when the event is built, not when the scores arrive, so it uses the persona
  // names Steam knows at that moment. The string must outlive the map's creation below.
  const std::string text = Steam_LeaderboardEntriesText(*download);
  const SDsMapPair pairs[] = {
      {"id", id, nullptr},
      {"event_type", 0, "leaderboard_download"},
      {"status", 0, nullptr},
      {"lb_name", 0, download->name},
      {"num_entries", static_cast<double>(download->count), nullptr},
      {"entries", 0, text.c_str()},
  };
  *outMap = DsMap_CreateFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  return kLeaderboardsSteamAsyncEvent;
}

// The name as JSON text: the quote and the backslash escaped, control
// characters as \u00XX.
void AppendEscaped(std::string* out, const char* name) {
  for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not taken for negative control
    // characters; they pass through unchanged.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out->append(escaped);
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
}

// Also requires the statistics interface, which the senders then use without a test. The
// interfaces pointer is not tested, so callers check Steam_IsInitialised first.
bool LoggedOn(const char* refusal) {
  ISteamUser* user = g_SteamState.interfaces->user;
  if (user != nullptr && user->BLoggedOn() && SteamLeaderboardsStats() != nullptr) return true;
  g_RunnerLog->Output("%s", refusal);
  return false;
}

// The upload of a score, with the data of the buffer (index -1: none).
void Upload(SValue* result, const char* rawName, int32_t score, int32_t bufferIndex, bool force) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  if (!LoggedOn("Upload score failed: must be logged on\n")) return Result_SetReal(result, -1);
  const BoardName name(rawName);
  uint8_t area[kLeaderboardMaxUploadBytes] = {};
  int32_t length = 0;
  // A missing buffer is logged and the score still goes up, just without data.
  if (bufferIndex >= 0) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
      g_RunnerLog->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
    } else {
      // The data runs from the start of the buffer to its current position, not to its size: 64
      // bytes with the position at 10 give 10 bytes.
      length = std::clamp(buffer->Tell(), 0, std::max(buffer->GetSize(), 0));
      if (length > kLeaderboardMaxUploadBytes) {
        g_RunnerLog->Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", length);
        length = kLeaderboardMaxUploadBytes;
      }
      if (length > 0 && buffer->GetData() != nullptr) std::memcpy(area, buffer->GetData(), static_cast<size_t>(length));
    }
  }
  // Little-endian 32-bit values, the last one padded with zero bytes.
  const int32_t count = (length + 3) / 4;
  int32_t details[kLeaderboardMaxUploadBytes / 4] = {};
  // The bytes 01 02 00 00 become 513. The shifts are done unsigned so that a high top byte does
  // not shift into a sign bit.
  for (int32_t i = 0; i < count; ++i)
    details[i] = static_cast<int32_t>(static_cast<uint32_t>(area[4 * i]) | static_cast<uint32_t>(area[4 * i + 1]) << 8 |
                                      static_cast<uint32_t>(area[4 * i + 2]) << 16 |
                                      static_cast<uint32_t>(area[4 * i + 3]) << 24);
  // The counter moves on at the end, so a call that returns early uses up no number.
  const int32_t postId = s_nextPostId;
  if (const SLeaderboardEntry* entry = FindEntry(name.text); entry != nullptr && entry->found != 0) {
    SendUpload(entry->handle, force, score, details, count, postId);
  } else {
    // Only a name that was not in the table starts a find. An entry not yet marked found already
    // has one under way, and this request joins the queue for its answer.
    if (entry == nullptr && AddEntry(name.text, 0) != nullptr) StartFind(name.text, 0, 0, 0);
    auto* request = static_cast<SLeaderboardRequest*>(std::calloc(1, sizeof(SLeaderboardRequest)));
    if (request == nullptr) return Result_SetReal(result, -1);
    std::memcpy(request->name, name.text, sizeof request->name);
    request->isUpload = 1;
    request->score = score;
    request->postId = postId;
    request->force = force ? 1 : 0;
    if (count > 0) {
      request->details = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(count)));
      // When there is no memory for the details, the count stays 0 from calloc and the score is
      // sent without them.
      if (request->details != nullptr) {
        std::memcpy(request->details, details, sizeof(int32_t) * static_cast<size_t>(count));
        request->detailsCount = count;
      }
    }
    // Put at the head, newest first, which is the order SendQueue relies on when it reverses.
    request->next = Table().queue;
    Table().queue = request;
  }
  ++s_nextPostId;
  Result_SetReal(result, postId);
}

void Download(SValue* result, const char* rawName, int32_t type, int32_t start, int32_t end) {
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  if (!LoggedOn("Download scores failed: must be logged on\n")) return Result_SetReal(result, -1);
  const BoardName name(rawName);
  // Made before the board is looked up, so the script gets an id in every case from here on and
  // later failures reach it as an event. The asynchronous list holds the record; it is not deleted
  // here.
  auto* record = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(sizeof(SLeaderboardDownload)),
                                      &BuildDownloadEvent, nullptr, nullptr, false);
  const int32_t id = record->m_id;
  // Clears the area so that its count is 0 and its name empty until an answer fills it.
  if (record->m_data != nullptr) std::memset(record->m_data, 0, sizeof(SLeaderboardDownload));
  if (const SLeaderboardEntry* entry = FindEntry(name.text); entry != nullptr && entry->found != 0) {
    SendDownload(entry->handle, type, start, end, id);
  } else {
    if (entry == nullptr && AddEntry(name.text, 0) != nullptr) StartFind(name.text, 0, 0, 0);
    auto* request = static_cast<SLeaderboardRequest*>(std::calloc(1, sizeof(SLeaderboardRequest)));
    if (request == nullptr) {
      // The id is still returned below; the script learns of the failure from the event with
      // status -1.
      FailRecord(id);
    } else {
      std::memcpy(request->name, name.text, sizeof request->name);
      request->requestType = type;
      request->rangeStart = start;
      request->rangeEnd = end;
      request->requestId = id;
      request->next = Table().queue;
      Table().queue = request;
    }
  }
  Result_SetReal(result, id);
}

}  // namespace

// Writes the JSON by hand. An entry without details reads { "name":"A" , "score":10 , "rank":1 };
// one with details gets a "data" text as well.
std::string Steam_LeaderboardEntriesText(const SLeaderboardDownload& download) {
  ISteamFriends* friends =
      Steam_IsInitialised() && g_SteamState.interfaces != nullptr ? g_SteamState.interfaces->friends : nullptr;
  std::string text = "{\n\"entries\": [\n";
  const int32_t count = std::clamp(download.count, 0, kLeaderboardMaxEntries);
  for (int32_t i = 0; i < count; ++i) {
    const SLeaderboardDownloadEntry& entry = download.entries[i];
    const SLeaderboardDetails& details = download.details[i];
    text += "{ \"name\":\"";
    AppendEscaped(&text, friends != nullptr ? friends->GetFriendPersonaName(CSteamID{entry.user}) : "");
    // The fixed text and two numbers of at most 11 characters come to 44, well within the array.
    // The name is appended separately because its length has no such limit.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d", entry.score, entry.globalRank);
    text += numbers;
    const int32_t values = std::clamp(details.count, 0, kLeaderboardMaxDetails);
    if (values > 0) {
      // Undoes the packing in Upload, lowest byte first: 513 becomes 01 02 00 00 again. Data
      // returns in whole values, so an upload of 10 bytes comes back as 12.
      uint8_t bytes[kLeaderboardMaxDetails * 4];
      for (int32_t v = 0; v < values; ++v)
        for (int32_t b = 0; b < 4; ++b)
          bytes[4 * v + b] = static_cast<uint8_t>(static_cast<uint32_t>(details.values[v]) >> (8 * b));
      // Base64 needs four characters for every three bytes begun, plus the terminator: 12 bytes
      // take 16 characters and a zero.
      char encoded[(kLeaderboardMaxDetails * 4 + 2) / 3 * 4 + 1];
      Base64_Encode(bytes, values * 4, encoded);
      text += ", \"data\":\"";
      text += encoded;
      text += "\"";
    }
    text += " }";
    text += i + 1 < count ? ",\n" : "\n";
  }
  text += "]}";
  return text;
}

void Steam_Leaderboards_Init() { s_nextPostId = 1; }

void Steam_Leaderboards_Tick() {
  // Works on a copy because a find that gives up deletes itself during its Tick and so changes the
  // live list. No handler deletes another there, so the copied pointers hold until their turn.
  const std::vector<LeaderboardHandler*> live = LeaderboardHandler::Live();
  if (live.empty()) return;
  const int64_t now = g_SteamStatsClock();
  for (LeaderboardHandler* handler : live) handler->Tick(now);
}

// Each destructor takes its handler off the list, which is what ends the loop, and drops the
// pending call, so no answer can reach a freed object.
void Steam_Leaderboards_Shutdown() {
  while (!LeaderboardHandler::Live().empty()) delete LeaderboardHandler::Live().back();
}

// The 1 means that the request was taken, not that the board exists; no event reports the outcome.
// Not being logged on gives 0, and Steam being off gives -1.
void F_SteamCreateLeaderboard(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1);
  if (!LoggedOn("Create leaderboard failed: must be logged on\n")) return Result_SetReal(result, 0);
  const BoardName name(a.String(0));
  const int32_t sort = a.Int32(1);
  const int32_t display = a.Int32(2);
  SLeaderboardEntry* entry = FindEntry(name.text);
  if (entry == nullptr) {
    if (AddEntry(name.text, 1) != nullptr) StartFind(name.text, 1, sort, display);
  } else if (entry->found == 0 && entry->createRequested == 0) {
    entry->createRequested = 1;
    StartFind(name.text, 1, sort, display);
  }
  Result_SetReal(result, 1);
}

// Passes buffer index -1 for no data and does not force, so a lower result does not replace a
// better score.
void F_SteamUploadScore(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Upload(result, a.String(0), a.Int32(1), -1, false);
}
void F_SteamUploadScoreExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Upload(result, a.String(0), a.Int32(1), -1, a.Bool(2));
}
void F_SteamUploadScoreBuffer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Upload(result, a.String(0), a.Int32(1), a.Int32(2), false);
}
void F_SteamUploadScoreBufferExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Upload(result, a.String(0), a.Int32(1), a.Int32(2), a.Bool(3));
}
void F_SteamDownloadScores(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Download(result, a.String(0), 0, a.Int32(1), a.Int32(2));
}
// Start and end count from the user's own rank here, so -4 to 5 asks for four places above and
// five below.
void F_SteamDownloadScoresAroundUser(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Download(result, a.String(0), 1, a.Int32(1), a.Int32(2));
}
// Steam ignores the range for friends, so zeros are passed.
void F_SteamDownloadFriendsScores(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Download(result, a.String(0), 2, 0, 0);
}
