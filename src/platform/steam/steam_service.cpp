// The linked-in store-platform service: the backends, the entry points
// handed out by name, the local service's interfaces over its files, and
// the delivery of results inside SteamAPI_RunCallbacks.
#include "platform/steam/steam_service.h"

#include <dirent.h>
#include <json-c/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <ctime>
#include <filesystem>
#include <map>

namespace steam {

struct Library {
  int unused = 0;
};

namespace {

constexpr int kErrorModuleNotFound = 126;
constexpr int kErrorProcedureNotFound = 127;
constexpr uint64_t kDefaultSteamId = 76561197960287930ull;

struct Pending {
  bool isCall = false;
  int32_t callbackId = 0;
  SteamAPICall_t handle = 0;
  bool ioFailure = false;
  std::vector<uint8_t> record;
};

enum class StatType { Int, Float, AvgRate };
struct Stat {
  StatType type = StatType::Int;
  double value = 0;    // int and float statistics
  double count = 0;    // average rate: the amount counted ...
  double seconds = 0;  // ... over this time
};

struct Profile {
  uint64_t steamId = kDefaultSteamId;
  std::string personaName = "Player";
  bool loggedOn = true;
  uint32_t appId = 480;
  std::string language = "english";
  std::string languages = "english";
  bool overlayEnabled = true;
  bool cloudEnabled = true;
  int32_t cloudQuota = 100 * 1024 * 1024;
  std::map<uint64_t, std::string> users;  // other users' persona names
};

struct BoardEntry {
  uint64_t user = 0;
  int32_t score = 0;
  std::vector<int32_t> details;
};
struct Board {
  std::string name;
  int32_t sort = 2;  // 1 ascending: lower is better; otherwise higher is better
  int32_t display = 1;
  std::vector<BoardEntry> entries;  // best first
};
struct Download {
  std::vector<LeaderboardEntry_t> entries;
  std::vector<std::vector<int32_t>> details;
};

// A workshop item of workshop.json; its content is the folder
// "workshop/<id>" of the root (a legacy item: the one file named `file` in
// it), its preview the file "workshop/<id>.preview".
struct WorkshopItem {
  uint64_t id = 0;
  uint32_t appId = 0;
  uint64_t owner = 0;
  std::string title;
  std::string description;
  int32_t visibility = 0;
  int32_t fileType = 0;
  std::vector<std::string> tags;
  bool legacy = false;
  std::string file;  // legacy items: the file's name
  bool subscribed = false;
  uint32_t votesUp = 0;
  uint32_t votesDown = 0;
  uint32_t timeCreated = 0;
  uint32_t timeUpdated = 0;
};
// An item update between StartItemUpdate and its submission.
struct ItemUpdate {
  uint64_t item = 0;
  bool submitted = false;
  SteamAPICall_t call = 0;  // the submission's answer
  uint64_t bytes = 0;
  bool hasTitle = false, hasDescription = false, hasVisibility = false, hasTags = false;
  std::string title, description, content, preview;
  int32_t visibility = 0;
  std::vector<std::string> tags;
};
struct Query {
  bool user = false;
  AccountID_t account = 0;
  int32_t listType = 0;
  AppId_t creator = 0;
  AppId_t consumer = 0;
  uint32_t page = 1;
  std::vector<std::string> required, excluded;
  bool matchAny = false, longDescription = false, totalOnly = false;
  std::string searchText, cloudFileName;
  bool sent = false;
  std::vector<uint64_t> results;  // the answered page
};

struct Service {
  Backend backend = Backend::NotRunning;
  bool configured = false;
  std::string root;
  Faults faults;
  bool running = false;  // between a successful InitSafe and Shutdown
  std::vector<std::pair<CCallbackBase*, int32_t>> callbacks;
  std::vector<std::pair<CCallbackBase*, SteamAPICall_t>> callResults;
  std::deque<Pending> pending;
  std::vector<std::string> log;
  SteamAPICall_t nextHandle = 1;
  SteamAPIWarningMessageHook_t warningHook = nullptr;
  Profile profile;
  std::map<std::string, Stat> stats;
  std::map<std::string, bool> achievements;
  std::vector<std::string> achievementsChanged;  // since the last accepted store
  bool statsLoaded = false;
  // Leaderboards: a board's handle is its position plus one.
  std::vector<Board> boards;
  std::map<SteamLeaderboardEntries_t, Download> downloads;
  SteamLeaderboardEntries_t nextEntries = 1;
  // Cloud files forgotten (kept, no longer persisted) this run.
  std::vector<std::string> forgotten;
  UGCHandle_t nextShare = 1ull << 40;  // apart from the items' content handles
  // Shared content by handle: the path of its file (cloud shares, legacy
  // items' files and previews).
  std::map<UGCHandle_t, std::string> content;
  std::vector<WorkshopItem> items;
  std::map<UGCUpdateHandle_t, ItemUpdate> updates;
  UGCUpdateHandle_t nextUpdate = 1;
  std::map<UGCQueryHandle_t, Query> queries;
  UGCQueryHandle_t nextQuery = 1;
  // Other users whose names were fetched this run, and those being fetched
  // (known once their persona-change broadcast is delivered).
  std::vector<uint64_t> personasKnown;
  std::vector<uint64_t> personasFetching;
};

Service& S() {
  static Service service;
  return service;
}

void Log(std::string line) { S().log.push_back(std::move(line)); }

std::string RootFile(const char* name) {
  std::string path = S().root;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// The file's JSON object, or null (missing, unreadable or not an object).
json_object* ReadJsonObject(const std::string& path) {
  json_object* root = json_object_from_file(path.c_str());
  if (root != nullptr && !json_object_is_type(root, json_type_object)) {
    json_object_put(root);
    return nullptr;
  }
  return root;
}

const char* JsonString(json_object* object, const char* key) {
  json_object* value = nullptr;
  if (!json_object_object_get_ex(object, key, &value) || !json_object_is_type(value, json_type_string))
    return nullptr;
  return json_object_get_string(value);
}
bool JsonNumber(json_object* object, const char* key, double* out) {
  json_object* value = nullptr;
  if (!json_object_object_get_ex(object, key, &value)) return false;
  if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double)) return false;
  *out = json_object_get_double(value);
  return std::isfinite(*out);
}
bool JsonBool(json_object* object, const char* key, bool* out) {
  json_object* value = nullptr;
  if (!json_object_object_get_ex(object, key, &value) || !json_object_is_type(value, json_type_boolean))
    return false;
  *out = json_object_get_boolean(value) != 0;
  return true;
}

// A user id written as decimal text; false (nothing changed) otherwise.
bool ParseSteamId(const char* text, uint64_t* id) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *id = value;
  return true;
}

// Writes the JSON (released) as the root's file; the old file is replaced
// only by a complete new one. False when the file-failure fault is on.
bool WriteRootJson(const char* name, json_object* root) {
  const std::string path = RootFile(name);
  const std::string temporary = path + ".new";
  bool ok = !S().faults.fileFailure && json_object_to_file_ext(temporary.c_str(), root, JSON_C_TO_STRING_PRETTY) == 0;
  json_object_put(root);
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

void LoadProfile() {
  Profile profile;
  if (json_object* root = ReadJsonObject(RootFile("profile.json"))) {
    ParseSteamId(JsonString(root, "steam_id"), &profile.steamId);
    if (const char* name = JsonString(root, "persona_name")) profile.personaName = name;
    JsonBool(root, "logged_on", &profile.loggedOn);
    double app = 0;
    if (JsonNumber(root, "app_id", &app) && app >= 0 && app <= 4294967295.0) profile.appId = static_cast<uint32_t>(app);
    if (const char* language = JsonString(root, "language")) profile.language = language;
    if (const char* languages = JsonString(root, "languages")) profile.languages = languages;
    JsonBool(root, "overlay_enabled", &profile.overlayEnabled);
    JsonBool(root, "cloud_enabled", &profile.cloudEnabled);
    double quota = 0;
    if (JsonNumber(root, "cloud_quota", &quota) && quota >= 0 && quota <= 2147483647.0)
      profile.cloudQuota = static_cast<int32_t>(quota);
    json_object* users = nullptr;
    if (json_object_object_get_ex(root, "users", &users) && json_object_is_type(users, json_type_array)) {
      for (size_t i = 0; i < json_object_array_length(users); ++i) {
        json_object* user = json_object_array_get_idx(users, i);
        uint64_t id = 0;
        const char* name = json_object_is_type(user, json_type_object) ? JsonString(user, "persona_name") : nullptr;
        if (name != nullptr && ParseSteamId(JsonString(user, "steam_id"), &id)) profile.users[id] = name;
      }
    }
    json_object_put(root);
  }
  S().profile = profile;
}

void LoadStats() {
  Service& s = S();
  s.stats.clear();
  s.achievements.clear();
  s.achievementsChanged.clear();
  json_object* root = ReadJsonObject(RootFile("stats.json"));
  if (root == nullptr) return;
  json_object* stats = nullptr;
  if (json_object_object_get_ex(root, "stats", &stats) && json_object_is_type(stats, json_type_object)) {
    json_object_object_foreach(stats, name, entry) {
      if (!json_object_is_type(entry, json_type_object)) continue;
      const char* type = JsonString(entry, "type");
      if (type == nullptr) continue;
      Stat stat;
      if (std::strcmp(type, "int") == 0) {
        stat.type = StatType::Int;
      } else if (std::strcmp(type, "float") == 0) {
        stat.type = StatType::Float;
      } else if (std::strcmp(type, "avgrate") == 0) {
        stat.type = StatType::AvgRate;
      } else {
        continue;
      }
      JsonNumber(entry, "value", &stat.value);
      if (stat.type == StatType::Int) stat.value = std::trunc(std::clamp(stat.value, -2147483648.0, 2147483647.0));
      JsonNumber(entry, "count", &stat.count);
      JsonNumber(entry, "seconds", &stat.seconds);
      s.stats[name] = stat;
    }
  }
  json_object* achievements = nullptr;
  if (json_object_object_get_ex(root, "achievements", &achievements) &&
      json_object_is_type(achievements, json_type_object)) {
    json_object_object_foreach(achievements, name, value) {
      if (json_object_is_type(value, json_type_boolean)) s.achievements[name] = json_object_get_boolean(value) != 0;
    }
  }
  json_object_put(root);
}

bool SaveStats() {
  Service& s = S();
  if (s.faults.fileFailure) return false;
  json_object* root = json_object_new_object();
  json_object* stats = json_object_new_object();
  for (const auto& [name, stat] : s.stats) {
    json_object* entry = json_object_new_object();
    const char* type = stat.type == StatType::Int ? "int" : stat.type == StatType::Float ? "float" : "avgrate";
    json_object_object_add(entry, "type", json_object_new_string(type));
    if (stat.type == StatType::Int) {
      json_object_object_add(entry, "value", json_object_new_int64(static_cast<int64_t>(stat.value)));
    } else {
      json_object_object_add(entry, "value", json_object_new_double(stat.value));
    }
    if (stat.type == StatType::AvgRate) {
      json_object_object_add(entry, "count", json_object_new_double(stat.count));
      json_object_object_add(entry, "seconds", json_object_new_double(stat.seconds));
    }
    json_object_object_add(stats, name.c_str(), entry);
  }
  json_object_object_add(root, "stats", stats);
  json_object* achievements = json_object_new_object();
  for (const auto& [name, achieved] : s.achievements)
    json_object_object_add(achievements, name.c_str(), json_object_new_boolean(achieved));
  json_object_object_add(root, "achievements", achievements);
  return WriteRootJson("stats.json", root);
}

template <typename Record>
void Post(const Record& record) {
  Pending pending;
  pending.callbackId = Record::kCallbackId;
  pending.record.resize(sizeof(Record));
  std::memcpy(pending.record.data(), &record, sizeof(Record));
  S().pending.push_back(std::move(pending));
}

// An asynchronous call that completes with the record at the next delivery.
SteamAPICall_t PostCall(int32_t callbackId, const void* record, size_t size, bool ioFailure) {
  Service& s = S();
  if (s.faults.zeroCallHandles || s.faults.answeredCalls == 0) return 0;
  if (s.faults.answeredCalls > 0) --s.faults.answeredCalls;
  Pending pending;
  pending.isCall = true;
  pending.callbackId = callbackId;
  pending.handle = s.nextHandle++;
  pending.ioFailure = ioFailure || s.faults.ioFailure;
  if (s.faults.ioFailureCalls > 0) {
    --s.faults.ioFailureCalls;
    pending.ioFailure = true;
  }
  pending.record.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
  // A record shorter than its kind reads zeros past what was given.
  pending.record.resize(std::max<size_t>(size, 256));
  const SteamAPICall_t handle = pending.handle;
  s.pending.push_back(std::move(pending));
  return handle;
}
template <typename Record>
SteamAPICall_t PostCall(const Record& record) {
  return PostCall(Record::kCallbackId, &record, sizeof(Record), false);
}

uint64_t GameId() { return S().profile.appId; }

// ---------------------------------------------------------- leaderboards

bool Better(const Board& board, int32_t a, int32_t b) { return board.sort == 1 ? a < b : a > b; }

void SortBoard(Board* board) {
  std::stable_sort(board->entries.begin(), board->entries.end(),
                   [&](const BoardEntry& a, const BoardEntry& b) { return Better(*board, a.score, b.score); });
}

void LoadBoards() {
  Service& s = S();
  s.boards.clear();
  json_object* root = ReadJsonObject(RootFile("leaderboards.json"));
  if (root == nullptr) return;
  json_object* boards = nullptr;
  if (json_object_object_get_ex(root, "boards", &boards) && json_object_is_type(boards, json_type_array)) {
    const size_t count = json_object_array_length(boards);
    for (size_t i = 0; i < count; ++i) {
      json_object* item = json_object_array_get_idx(boards, i);
      const char* name = json_object_is_type(item, json_type_object) ? JsonString(item, "name") : nullptr;
      if (name == nullptr) continue;
      Board board;
      board.name = name;
      double number = 0;
      if (JsonNumber(item, "sort", &number)) board.sort = static_cast<int32_t>(std::clamp(number, -1e9, 1e9));
      if (JsonNumber(item, "display", &number)) board.display = static_cast<int32_t>(std::clamp(number, -1e9, 1e9));
      json_object* entries = nullptr;
      if (json_object_object_get_ex(item, "entries", &entries) && json_object_is_type(entries, json_type_array)) {
        const size_t n = json_object_array_length(entries);
        for (size_t j = 0; j < n; ++j) {
          json_object* e = json_object_array_get_idx(entries, j);
          if (!json_object_is_type(e, json_type_object)) continue;
          BoardEntry entry;
          if (!ParseSteamId(JsonString(e, "steam_id"), &entry.user)) continue;
          if (JsonNumber(e, "score", &number))
            entry.score = static_cast<int32_t>(std::clamp(number, -2147483648.0, 2147483647.0));
          json_object* details = nullptr;
          if (json_object_object_get_ex(e, "details", &details) && json_object_is_type(details, json_type_array)) {
            const size_t m = std::min<size_t>(json_object_array_length(details), 64);
            for (size_t k = 0; k < m; ++k) entry.details.push_back(json_object_get_int(json_object_array_get_idx(details, k)));
          }
          board.entries.push_back(std::move(entry));
        }
      }
      SortBoard(&board);
      s.boards.push_back(std::move(board));
    }
  }
  json_object_put(root);
}

bool SaveBoards() {
  json_object* root = json_object_new_object();
  json_object* boards = json_object_new_array();
  for (const Board& board : S().boards) {
    json_object* item = json_object_new_object();
    json_object_object_add(item, "name", json_object_new_string(board.name.c_str()));
    json_object_object_add(item, "sort", json_object_new_int(board.sort));
    json_object_object_add(item, "display", json_object_new_int(board.display));
    json_object* entries = json_object_new_array();
    for (const BoardEntry& entry : board.entries) {
      json_object* e = json_object_new_object();
      json_object_object_add(e, "steam_id", json_object_new_string(std::to_string(entry.user).c_str()));
      json_object_object_add(e, "score", json_object_new_int(entry.score));
      json_object* details = json_object_new_array();
      for (int32_t value : entry.details) json_object_array_add(details, json_object_new_int(value));
      json_object_object_add(e, "details", details);
      json_object_array_add(entries, e);
    }
    json_object_object_add(item, "entries", entries);
    json_object_array_add(boards, item);
  }
  json_object_object_add(root, "boards", boards);
  return WriteRootJson("leaderboards.json", root);
}

Board* BoardOf(SteamLeaderboard_t handle) {
  auto& boards = S().boards;
  return handle >= 1 && handle <= boards.size() ? &boards[handle - 1] : nullptr;
}
SteamLeaderboard_t BoardNamed(const char* name) {
  auto& boards = S().boards;
  for (size_t i = 0; name != nullptr && i < boards.size(); ++i)
    if (boards[i].name == name) return i + 1;
  return 0;
}

// ------------------------------------------------------ the interfaces

class LocalUser final : public ISteamUser {
 public:
  bool BLoggedOn() override {
    Log("ISteamUser::BLoggedOn");
    return S().profile.loggedOn && !S().faults.loggedOff;
  }
  CSteamID GetSteamID() override {
    Log("ISteamUser::GetSteamID");
    return CSteamID{S().profile.steamId};
  }
};

class LocalFriends final : public ISteamFriends {
 public:
  const char* GetPersonaName() override {
    Log("ISteamFriends::GetPersonaName");
    return S().profile.personaName.c_str();
  }
  const char* GetFriendPersonaName(CSteamID user) override {
    Log("ISteamFriends::GetFriendPersonaName " + std::to_string(user.id));
    Service& s = S();
    if (user.id == s.profile.steamId) return s.profile.personaName.c_str();
    auto it = s.profile.users.find(user.id);
    return it != s.profile.users.end() ? it->second.c_str() : "[unknown]";
  }
  // The user's own name and fetched names are known; any other is fetched:
  // true, and the persona-change broadcast follows.
  bool RequestUserInformation(CSteamID user, bool nameOnly) override {
    Log("ISteamFriends::RequestUserInformation " + std::to_string(user.id) + (nameOnly ? " 1" : " 0"));
    Service& s = S();
    if (user.id == s.profile.steamId ||
        std::find(s.personasKnown.begin(), s.personasKnown.end(), user.id) != s.personasKnown.end())
      return false;
    if (std::find(s.personasFetching.begin(), s.personasFetching.end(), user.id) != s.personasFetching.end())
      return true;
    s.personasFetching.push_back(user.id);
    PersonaStateChange_t record{};
    record.steamId = user.id;
    record.changeFlags = k_EPersonaChangeName;
    Post(record);
    return true;
  }
  void ActivateGameOverlay(const char* dialog) override {
    Log(std::string("ISteamFriends::ActivateGameOverlay ") + (dialog != nullptr ? dialog : ""));
  }
  void ActivateGameOverlayToUser(const char* dialog, CSteamID user) override {
    Log(std::string("ISteamFriends::ActivateGameOverlayToUser ") + (dialog != nullptr ? dialog : "") + " " +
        std::to_string(user.id));
  }
  void ActivateGameOverlayToWebPage(const char* url) override {
    Log(std::string("ISteamFriends::ActivateGameOverlayToWebPage ") + (url != nullptr ? url : ""));
  }
  void ActivateGameOverlayToStore(AppId_t app, int32_t flag) override {
    Log("ISteamFriends::ActivateGameOverlayToStore " + std::to_string(app) + " " + std::to_string(flag));
  }
};

class LocalUtils final : public ISteamUtils {
 public:
  AppId_t GetAppID() override { return S().profile.appId; }
  bool IsOverlayEnabled() override {
    Log("ISteamUtils::IsOverlayEnabled");
    return S().profile.overlayEnabled;
  }
};

class LocalUserStats final : public ISteamUserStats {
 public:
  bool RequestCurrentStats() override {
    Log("ISteamUserStats::RequestCurrentStats");
    Service& s = S();
    LoadStats();
    s.statsLoaded = s.faults.receivedResult == 1;
    UserStatsReceived_t record{};
    record.gameId = GameId();
    record.result = s.faults.receivedResult;
    record.user = CSteamID{s.profile.steamId};
    Post(record);
    return true;
  }
  bool GetStat(const char* name, int32_t* value) override {
    Stat* stat = Find(name, StatType::Int);
    if (stat == nullptr) return false;
    *value = static_cast<int32_t>(stat->value);
    return true;
  }
  bool GetStat(const char* name, float* value) override {
    Stat* stat = Find(name, StatType::Float);
    if (stat == nullptr) stat = Find(name, StatType::AvgRate);
    if (stat == nullptr) return false;
    *value = static_cast<float>(stat->value);
    return true;
  }
  bool SetStat(const char* name, int32_t value) override {
    Log(std::string("ISteamUserStats::SetStat ") + Name(name) + " " + std::to_string(value));
    Stat* stat = Find(name, StatType::Int);
    if (stat == nullptr) return false;
    stat->value = value;
    return true;
  }
  bool SetStat(const char* name, float value) override {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    Log(std::string("ISteamUserStats::SetStat ") + Name(name) + " " + text);
    Stat* stat = Find(name, StatType::Float);
    if (stat == nullptr) return false;
    stat->value = value;
    return true;
  }
  bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) override {
    char text[96];
    std::snprintf(text, sizeof text, "%g %g", static_cast<double>(countThisSession), sessionLength);
    Log(std::string("ISteamUserStats::UpdateAvgRateStat ") + Name(name) + " " + text);
    Stat* stat = Find(name, StatType::AvgRate);
    if (stat == nullptr || !std::isfinite(countThisSession) || !std::isfinite(sessionLength) || sessionLength < 0)
      return false;
    stat->count += countThisSession;
    stat->seconds += sessionLength;
    stat->value = stat->seconds > 0 ? stat->count / stat->seconds : 0;
    return true;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    auto it = S().statsLoaded && name != nullptr ? S().achievements.find(name) : S().achievements.end();
    if (it == S().achievements.end()) return false;
    *achieved = it->second;
    return true;
  }
  bool SetAchievement(const char* name) override { return Mark(name, true); }
  bool ClearAchievement(const char* name) override { return Mark(name, false); }
  bool StoreStats() override {
    Log("ISteamUserStats::StoreStats");
    Service& s = S();
    if (!s.statsLoaded) return false;
    if (s.faults.storeRefusals > 0) {
      --s.faults.storeRefusals;
      return false;
    }
    UserStatsStored_t stored{};
    stored.gameId = GameId();
    stored.result = SaveStats() ? s.faults.storedResult : 2;
    Post(stored);
    for (const std::string& name : s.achievementsChanged) {
      UserAchievementStored_t record{};
      record.gameId = GameId();
      std::snprintf(record.achievementName, sizeof record.achievementName, "%s", name.c_str());
      Post(record);
    }
    s.achievementsChanged.clear();
    return true;
  }
  bool ResetAllStats(bool achievementsToo) override {
    Log(std::string("ISteamUserStats::ResetAllStats ") + (achievementsToo ? "1" : "0"));
    Service& s = S();
    if (!s.statsLoaded) return false;
    for (auto& [name, stat] : s.stats) stat.value = stat.count = stat.seconds = 0;
    if (achievementsToo) {
      for (auto& [name, achieved] : s.achievements) {
        if (achieved) s.achievementsChanged.push_back(name);
        achieved = false;
      }
    }
    return true;
  }
  SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                         ELeaderboardDisplayType display) override {
    Log(std::string("ISteamUserStats::FindOrCreateLeaderboard ") + Name(name) + " " + std::to_string(sort) + " " +
        std::to_string(display));
    LeaderboardFindResult_t record{};
    if (name != nullptr && name[0] != '\0' && std::strlen(name) < 128) {
      if (BoardNamed(name) == 0) {
        Board board;
        board.name = name;
        board.sort = sort;
        board.display = display;
        S().boards.push_back(std::move(board));
        SaveBoards();
      }
      record.leaderboard = BoardNamed(name);
      record.found = 1;
    }
    return PostCall(record);
  }
  SteamAPICall_t FindLeaderboard(const char* name) override {
    Log(std::string("ISteamUserStats::FindLeaderboard ") + Name(name));
    LeaderboardFindResult_t record{};
    record.leaderboard = BoardNamed(name);
    record.found = record.leaderboard != 0 ? 1 : 0;
    return PostCall(record);
  }
  const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) override {
    const Board* board = BoardOf(leaderboard);
    return board != nullptr ? board->name.c_str() : "";
  }
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, ELeaderboardDataRequest request,
                                            int32_t start, int32_t end) override {
    Log("ISteamUserStats::DownloadLeaderboardEntries " + std::to_string(leaderboard) + " " + std::to_string(request) +
        " " + std::to_string(start) + " " + std::to_string(end));
    Service& s = S();
    Board* board = BoardOf(leaderboard);
    Download download;
    if (board != nullptr) {
      const int64_t count = static_cast<int64_t>(board->entries.size());
      int64_t user = -1;  // the user's position
      for (int64_t i = 0; i < count; ++i)
        if (board->entries[static_cast<size_t>(i)].user == s.profile.steamId) user = i;
      int64_t first = 0, last = -1;  // positions, inclusive
      if (request == 0) {
        first = std::max<int64_t>(start, 1) - 1;
        last = static_cast<int64_t>(end) - 1;
      } else if (request == 1 && user >= 0) {
        first = user + start;
        last = user + end;
      } else if (request == 2 && user >= 0) {
        first = last = user;  // the local service knows no friends
      }
      first = std::max<int64_t>(first, 0);
      last = std::min<int64_t>(last, count - 1);
      for (int64_t i = first; i <= last; ++i) {
        const BoardEntry& e = board->entries[static_cast<size_t>(i)];
        LeaderboardEntry_t entry{};
        entry.user = CSteamID{e.user};
        entry.globalRank = static_cast<int32_t>(i + 1);
        entry.score = e.score;
        entry.details = static_cast<int32_t>(e.details.size());
        download.entries.push_back(entry);
        download.details.push_back(e.details);
      }
    }
    LeaderboardScoresDownloaded_t record{};
    record.leaderboard = leaderboard;
    record.entries = s.nextEntries++;
    record.entryCount = static_cast<int32_t>(download.entries.size());
    s.downloads[record.entries] = std::move(download);
    return PostCall(record);
  }
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                     int32_t* details, int32_t detailsMax) override {
    auto it = S().downloads.find(entries);
    if (it == S().downloads.end() || index < 0 || static_cast<size_t>(index) >= it->second.entries.size() ||
        entry == nullptr)
      return false;
    *entry = it->second.entries[static_cast<size_t>(index)];
    const std::vector<int32_t>& values = it->second.details[static_cast<size_t>(index)];
    for (int32_t i = 0; details != nullptr && i < detailsMax && static_cast<size_t>(i) < values.size(); ++i)
      details[i] = values[static_cast<size_t>(i)];
    return true;
  }
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, ELeaderboardUploadScoreMethod method,
                                        int32_t score, const int32_t* details, int32_t detailsCount) override {
    Log("ISteamUserStats::UploadLeaderboardScore " + std::to_string(leaderboard) + " " + std::to_string(method) + " " +
        std::to_string(score) + " " + std::to_string(detailsCount));
    Service& s = S();
    LeaderboardScoreUploaded_t record{};
    record.leaderboard = leaderboard;
    record.score = score;
    Board* board = BoardOf(leaderboard);
    if (board != nullptr && detailsCount >= 0 && detailsCount <= 64 && (detailsCount == 0 || details != nullptr)) {
      auto mine = std::find_if(board->entries.begin(), board->entries.end(),
                               [&](const BoardEntry& e) { return e.user == s.profile.steamId; });
      if (mine != board->entries.end()) record.globalRankPrevious = static_cast<int32_t>(mine - board->entries.begin()) + 1;
      if (mine == board->entries.end()) {
        board->entries.push_back(BoardEntry{s.profile.steamId, score, {}});
        mine = board->entries.end() - 1;
        record.scoreChanged = 1;
      } else if (method == 2 ? mine->score != score : Better(*board, score, mine->score)) {
        mine->score = score;
        record.scoreChanged = 1;
      }
      if (record.scoreChanged != 0 || method == 2) mine->details.assign(details, details + detailsCount);
      SortBoard(board);
      for (size_t i = 0; i < board->entries.size(); ++i)
        if (board->entries[i].user == s.profile.steamId) record.globalRankNew = static_cast<int32_t>(i) + 1;
      record.success = SaveBoards() ? 1 : 0;
    }
    return PostCall(record);
  }

 private:
  static const char* Name(const char* name) { return name != nullptr ? name : "(null)"; }
  static Stat* Find(const char* name, StatType type) {
    if (!S().statsLoaded || name == nullptr) return nullptr;
    auto it = S().stats.find(name);
    return it != S().stats.end() && it->second.type == type ? &it->second : nullptr;
  }
  static bool Mark(const char* name, bool achieved) {
    Log(std::string(achieved ? "ISteamUserStats::SetAchievement " : "ISteamUserStats::ClearAchievement ") +
        Name(name));
    Service& s = S();
    auto it = s.statsLoaded && name != nullptr ? s.achievements.find(name) : s.achievements.end();
    if (it == s.achievements.end()) return false;
    it->second = achieved;
    s.achievementsChanged.push_back(name);
    return true;
  }
};

// ------------------------------------------------------------ workshop

constexpr uint64_t kFirstItemId = 100000;
constexpr UGCHandle_t kPreviewHandleBit = 1ull << 62;
constexpr uint32_t kQueryPageSize = 50;
constexpr int32_t kResultOk = 1;
constexpr int32_t kResultFail = 2;
constexpr int32_t kResultFileNotFound = 9;
constexpr int32_t kResultNotLoggedOn = 21;

std::string ItemFolder(uint64_t id) { return RootFile("workshop") + "/" + std::to_string(id); }
std::string PreviewPath(uint64_t id) { return ItemFolder(id) + ".preview"; }

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
int64_t RegularFileBytes(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}
// The bytes of every regular file below the folder (links not followed).
uint64_t TreeBytes(const std::string& folder) {
  std::error_code error;
  uint64_t total = 0;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) total += it->file_size(error);
  }
  return total;
}

// A plain file name of at most 259 bytes: no folder part, not "." or "..".
bool PlainName(const std::string& name) {
  return !name.empty() && name.size() < 260 && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

WorkshopItem* ItemOf(uint64_t id) {
  for (WorkshopItem& item : S().items)
    if (item.id == id) return &item;
  return nullptr;
}

bool ItemInstalled(const WorkshopItem& item) {
  if (!item.subscribed || !IsDirectory(ItemFolder(item.id))) return false;
  return !item.legacy || RegularFileBytes(ItemFolder(item.id) + "/" + item.file) >= 0;
}

// The content handles of the items' files and previews.
void IndexItemContent(const WorkshopItem& item) {
  auto& content = S().content;
  if (item.legacy) content[item.id] = ItemFolder(item.id) + "/" + item.file;
  content[item.id | kPreviewHandleBit] = PreviewPath(item.id);
}

void LoadWorkshop() {
  Service& s = S();
  s.items.clear();
  json_object* root = ReadJsonObject(RootFile("workshop.json"));
  if (root == nullptr) return;
  json_object* items = nullptr;
  if (json_object_object_get_ex(root, "items", &items) && json_object_is_type(items, json_type_array)) {
    for (size_t i = 0; i < json_object_array_length(items); ++i) {
      json_object* entry = json_object_array_get_idx(items, i);
      WorkshopItem item;
      if (!json_object_is_type(entry, json_type_object) || !ParseSteamId(JsonString(entry, "id"), &item.id) ||
          item.id == 0 || (item.id & kPreviewHandleBit) != 0 || ItemOf(item.id) != nullptr)
        continue;
      double number = 0;
      item.appId = s.profile.appId;
      if (JsonNumber(entry, "app_id", &number) && number >= 0 && number <= 4294967295.0)
        item.appId = static_cast<uint32_t>(number);
      item.owner = s.profile.steamId;
      ParseSteamId(JsonString(entry, "owner"), &item.owner);
      if (const char* text = JsonString(entry, "title")) item.title = text;
      if (const char* text = JsonString(entry, "description")) item.description = text;
      if (JsonNumber(entry, "visibility", &number)) item.visibility = static_cast<int32_t>(std::clamp(number, -1e9, 1e9));
      if (JsonNumber(entry, "file_type", &number)) item.fileType = static_cast<int32_t>(std::clamp(number, -1e9, 1e9));
      json_object* tags = nullptr;
      if (json_object_object_get_ex(entry, "tags", &tags) && json_object_is_type(tags, json_type_array)) {
        for (size_t t = 0; t < json_object_array_length(tags); ++t) {
          json_object* tag = json_object_array_get_idx(tags, t);
          if (json_object_is_type(tag, json_type_string)) item.tags.emplace_back(json_object_get_string(tag));
        }
      }
      if (const char* file = JsonString(entry, "file")) {
        if (!PlainName(file)) continue;  // a legacy item's file lies in its own folder
        item.legacy = true;
        item.file = file;
      }
      JsonBool(entry, "subscribed", &item.subscribed);
      if (JsonNumber(entry, "votes_up", &number) && number >= 0 && number <= 4294967295.0)
        item.votesUp = static_cast<uint32_t>(number);
      if (JsonNumber(entry, "votes_down", &number) && number >= 0 && number <= 4294967295.0)
        item.votesDown = static_cast<uint32_t>(number);
      if (JsonNumber(entry, "time_created", &number) && number >= 0 && number <= 4294967295.0)
        item.timeCreated = static_cast<uint32_t>(number);
      if (JsonNumber(entry, "time_updated", &number) && number >= 0 && number <= 4294967295.0)
        item.timeUpdated = static_cast<uint32_t>(number);
      IndexItemContent(item);
      s.items.push_back(std::move(item));
    }
  }
  json_object_put(root);
}

bool SaveWorkshop() {
  json_object* root = json_object_new_object();
  json_object* items = json_object_new_array();
  for (const WorkshopItem& item : S().items) {
    json_object* entry = json_object_new_object();
    json_object_object_add(entry, "id", json_object_new_string(std::to_string(item.id).c_str()));
    json_object_object_add(entry, "app_id", json_object_new_int64(item.appId));
    json_object_object_add(entry, "owner", json_object_new_string(std::to_string(item.owner).c_str()));
    json_object_object_add(entry, "title", json_object_new_string(item.title.c_str()));
    json_object_object_add(entry, "description", json_object_new_string(item.description.c_str()));
    json_object_object_add(entry, "visibility", json_object_new_int(item.visibility));
    json_object_object_add(entry, "file_type", json_object_new_int(item.fileType));
    json_object* tags = json_object_new_array();
    for (const std::string& tag : item.tags) json_object_array_add(tags, json_object_new_string(tag.c_str()));
    json_object_object_add(entry, "tags", tags);
    if (item.legacy) json_object_object_add(entry, "file", json_object_new_string(item.file.c_str()));
    json_object_object_add(entry, "subscribed", json_object_new_boolean(item.subscribed));
    json_object_object_add(entry, "votes_up", json_object_new_int64(item.votesUp));
    json_object_object_add(entry, "votes_down", json_object_new_int64(item.votesDown));
    json_object_object_add(entry, "time_created", json_object_new_int64(item.timeCreated));
    json_object_object_add(entry, "time_updated", json_object_new_int64(item.timeUpdated));
    json_object_array_add(items, entry);
  }
  json_object_object_add(root, "items", items);
  return WriteRootJson("workshop.json", root);
}

uint64_t NewItemId() {
  uint64_t id = kFirstItemId;
  for (const WorkshopItem& item : S().items) id = std::max(id, item.id + 1);
  return id;
}

uint32_t Now() { return static_cast<uint32_t>(std::time(nullptr)); }

// Copies a regular file; the target's folders are made. False, nothing
// left behind, on any failure.
bool CopyRegularFile(const std::string& from, const std::string& to) {
  if (RegularFileBytes(from) < 0) return false;
  std::error_code error;
  const std::filesystem::path target(to);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  const std::string temporary = to + ".new";
  std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) std::filesystem::rename(temporary, to, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

// Replaces the item's folder with a copy of the source tree (regular files
// and folders; links are not followed), keeping the old one on failure.
bool ReplaceItemFolder(uint64_t id, const std::string& source) {
  std::error_code error;
  const std::string folder = ItemFolder(id);
  const std::string fresh = folder + ".new";
  std::filesystem::remove_all(fresh, error);
  std::filesystem::create_directories(fresh, error);
  if (error) return false;
  const std::filesystem::path from(source);
  for (std::filesystem::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    if (it->is_symlink(error)) continue;
    const std::filesystem::path target = std::filesystem::path(fresh) / std::filesystem::relative(it->path(), from, error);
    if (it->is_directory(error)) {
      std::filesystem::create_directories(target, error);
    } else if (it->is_regular_file(error)) {
      std::filesystem::copy_file(it->path(), target, error);
    }
  }
  if (error) {
    std::filesystem::remove_all(fresh, error);
    return false;
  }
  const std::string old = folder + ".old";
  std::filesystem::remove_all(old, error);
  if (std::filesystem::exists(folder, error)) std::filesystem::rename(folder, old, error);
  std::filesystem::rename(fresh, folder, error);
  if (error) return false;
  std::filesystem::remove_all(old, error);
  return true;
}

std::string JoinedTags(const std::vector<std::string>& tags) {
  std::string text;
  for (const std::string& tag : tags) text += (text.empty() ? "" : ",") + tag;
  return text;
}

template <size_t N>
void CopyText(char (&out)[N], const std::string& text) {
  std::snprintf(out, N, "%s", text.c_str());
}

void FillDetails(const WorkshopItem& item, bool longDescription, SteamUGCDetails_t* details) {
  std::memset(details, 0, sizeof *details);
  details->publishedFileId = item.id;
  details->result = kResultOk;
  details->fileType = item.fileType;
  details->creatorAppId = item.appId;
  details->consumerAppId = item.appId;
  CopyText(details->title, item.title);
  CopyText(details->description, longDescription ? item.description : item.description.substr(0, 255));
  details->steamIdOwner = item.owner;
  details->timeCreated = item.timeCreated;
  details->timeUpdated = item.timeUpdated;
  details->timeAddedToUserList = item.subscribed ? item.timeUpdated : 0;
  details->visibility = item.visibility;
  details->acceptedForUse = 1;
  const std::string tags = JoinedTags(item.tags);
  details->tagsTruncated = tags.size() >= sizeof details->tags ? 1 : 0;
  CopyText(details->tags, tags);
  if (item.legacy) {
    details->file = item.id;
    CopyText(details->fileName, item.file);
    details->fileSize = static_cast<int32_t>(std::clamp<int64_t>(RegularFileBytes(ItemFolder(item.id) + "/" + item.file), 0, INT32_MAX));
  } else {
    details->fileSize = static_cast<int32_t>(std::min<uint64_t>(TreeBytes(ItemFolder(item.id)), INT32_MAX));
  }
  const int64_t preview = RegularFileBytes(PreviewPath(item.id));
  if (preview >= 0) {
    details->previewFile = item.id | kPreviewHandleBit;
    details->previewFileSize = static_cast<int32_t>(std::min<int64_t>(preview, INT32_MAX));
  }
  CopyText(details->url, "");
  details->votesUp = item.votesUp;
  details->votesDown = item.votesDown;
  const uint32_t votes = item.votesUp + item.votesDown;
  details->score = votes > 0 ? static_cast<float>(item.votesUp) / static_cast<float>(votes) : 0.0f;
}

bool HasTag(const WorkshopItem& item, const std::string& tag) {
  return std::find(item.tags.begin(), item.tags.end(), tag) != item.tags.end();
}

// Whether the item answers the query (before paging).
bool Matches(const Query& query, const WorkshopItem& item) {
  Service& s = S();
  if (query.consumer != 0 && item.appId != query.consumer) return false;
  if (query.creator != 0 && item.appId != query.creator) return false;
  if (query.user) {
    // List type 3: the user's subscriptions; any other: the items the user made.
    if (query.listType == 3 ? !item.subscribed : static_cast<AccountID_t>(item.owner) != query.account) return false;
  } else if (item.visibility != 0 && item.owner != s.profile.steamId) {
    return false;  // all-item queries see public items and the user's own
  }
  if (!query.required.empty()) {
    const auto has = [&](const std::string& tag) { return HasTag(item, tag); };
    const bool ok = query.matchAny ? std::any_of(query.required.begin(), query.required.end(), has)
                                   : std::all_of(query.required.begin(), query.required.end(), has);
    if (!ok) return false;
  }
  for (const std::string& tag : query.excluded)
    if (HasTag(item, tag)) return false;
  if (!query.searchText.empty() && item.title.find(query.searchText) == std::string::npos &&
      item.description.find(query.searchText) == std::string::npos)
    return false;
  if (!query.cloudFileName.empty() && (!item.legacy || item.file != query.cloudFileName)) return false;
  return true;
}

// Cloud files live in the root's "cloud" folder under their own names; a
// name that is not one plain file name is refused.
class LocalRemoteStorage final : public ISteamRemoteStorage {
 public:
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    Log(std::string("ISteamRemoteStorage::FileWrite ") + Shown(name) + " " + std::to_string(size));
    std::string path;
    if (!PathOf(name, &path) || size < 0 || (size > 0 && data == nullptr) || S().faults.fileFailure) return false;
    const int64_t old = std::max<int64_t>(FileBytes(path), 0);
    if (Used() - old + size > S().profile.cloudQuota) return false;
    mkdir(RootFile("cloud").c_str(), 0755);
    const std::string temporary = path + ".new";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
      std::remove(temporary.c_str());
      return false;
    }
    Unforget(name);
    return true;
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    Log(std::string("ISteamRemoteStorage::FileRead ") + Shown(name) + " " + std::to_string(size));
    std::string path;
    if (!PathOf(name, &path) || size <= 0 || data == nullptr) return 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    const size_t n = std::fread(data, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    return static_cast<int32_t>(n);
  }
  bool FileForget(const char* name) override {
    Log(std::string("ISteamRemoteStorage::FileForget ") + Shown(name));
    std::string path;
    if (!PathOf(name, &path) || FileBytes(path) < 0) return false;
    Unforget(name);
    S().forgotten.push_back(name);
    return true;
  }
  bool FileDelete(const char* name) override {
    Log(std::string("ISteamRemoteStorage::FileDelete ") + Shown(name));
    std::string path;
    if (!PathOf(name, &path) || std::remove(path.c_str()) != 0) return false;
    Unforget(name);
    return true;
  }
  SteamAPICall_t FileShare(const char* name) override {
    Log(std::string("ISteamRemoteStorage::FileShare ") + Shown(name));
    RemoteStorageFileShareResult_t record{};
    std::string path;
    const bool there = PathOf(name, &path) && FileBytes(path) >= 0;
    record.result = there ? 1 : 9;  // 9: no such file
    if (there) {
      record.file = S().nextShare++;
      S().content[record.file] = path;
      std::snprintf(record.fileName, sizeof record.fileName, "%s", name);
    }
    return PostCall(record);
  }
  bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
    Log(std::string("ISteamRemoteStorage::SetSyncPlatforms ") + Shown(name) + " " + std::to_string(platforms));
    std::string path;
    return PathOf(name, &path) && FileBytes(path) >= 0;
  }
  bool FileExists(const char* name) override {
    std::string path;
    return PathOf(name, &path) && FileBytes(path) >= 0;
  }
  bool FilePersisted(const char* name) override {
    const auto& forgotten = S().forgotten;
    return FileExists(name) && std::find(forgotten.begin(), forgotten.end(), name) == forgotten.end();
  }
  int32_t GetFileSize(const char* name) override {
    std::string path;
    if (!PathOf(name, &path)) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(FileBytes(path), 0, INT32_MAX));
  }
  bool GetQuota(int32_t* total, int32_t* available) override {
    const int64_t quota = S().profile.cloudQuota;
    if (total != nullptr) *total = static_cast<int32_t>(quota);
    if (available != nullptr) *available = static_cast<int32_t>(std::max<int64_t>(quota - Used(), 0));
    return true;
  }
  bool IsCloudEnabledForAccount() override { return S().profile.cloudEnabled; }
  bool IsCloudEnabledForApp() override { return S().profile.cloudEnabled; }
  // A cloud file published as a new legacy item: the file (and preview)
  // copied into the item's folder.
  SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t app, const char* title,
                                     const char* description, int32_t visibility, const SteamParamStringArray_t* tags,
                                     int32_t fileType) override {
    Log(std::string("ISteamRemoteStorage::PublishWorkshopFile ") + Shown(file) + " " + Shown(preview) + " " +
        std::to_string(app) + " " + Shown(title) + " " + Shown(description) + " " + std::to_string(visibility) + " " +
        (tags != nullptr ? std::to_string(tags->count) : std::string("(none)")) + " " + std::to_string(fileType));
    Service& s = S();
    RemoteStoragePublishFileResult_t record{};
    std::string path, previewPath;
    const bool havePreview = preview != nullptr && preview[0] != '\0';
    if (!PathOf(file, &path) || FileBytes(path) < 0 ||
        (havePreview && (!PathOf(preview, &previewPath) || FileBytes(previewPath) < 0))) {
      record.result = kResultFileNotFound;
      return PostCall(record);
    }
    WorkshopItem item;
    item.id = NewItemId();
    item.appId = app;
    item.owner = s.profile.steamId;
    item.title = Shown(title);
    item.description = Shown(description);
    item.visibility = visibility;
    item.fileType = fileType;
    item.legacy = true;
    item.file = file;
    item.timeCreated = item.timeUpdated = Now();
    for (int32_t i = 0; tags != nullptr && tags->strings != nullptr && i < tags->count; ++i)
      item.tags.emplace_back(Shown(tags->strings[i]));
    bool ok = CopyRegularFile(path, ItemFolder(item.id) + "/" + file);
    if (ok && havePreview) ok = CopyRegularFile(previewPath, PreviewPath(item.id));
    if (ok) {
      s.items.push_back(item);
      ok = SaveWorkshop();
      if (!ok) s.items.pop_back();
    }
    if (ok) IndexItemContent(item);
    record.result = ok ? kResultOk : kResultFail;
    record.publishedFileId = ok ? item.id : 0;
    return PostCall(record);
  }
  // Shared content copied to the location (its folders made).
  SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) override {
    Log("ISteamRemoteStorage::UGCDownloadToLocation " + std::to_string(content) + " " + Shown(location) + " " +
        std::to_string(priority));
    Service& s = S();
    RemoteStorageDownloadUGCResult_t record{};
    record.file = content;
    record.appId = s.profile.appId;
    auto it = s.content.find(content);
    if (it == s.content.end() || location == nullptr || location[0] == '\0' || RegularFileBytes(it->second) < 0) {
      record.result = kResultFileNotFound;
      return PostCall(record);
    }
    const uint64_t item = content & ~kPreviewHandleBit;
    const WorkshopItem* owner = ItemOf(item);
    record.steamIdOwner = owner != nullptr ? owner->owner : s.profile.steamId;
    if (owner != nullptr) record.appId = owner->appId;
    const std::string& source = it->second;
    const size_t slash = source.find_last_of('/');
    std::snprintf(record.fileName, sizeof record.fileName, "%s",
                  source.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    record.sizeInBytes = static_cast<int32_t>(std::min<int64_t>(RegularFileBytes(source), INT32_MAX));
    record.result = CopyRegularFile(source, location) ? kResultOk : kResultFail;
    return PostCall(record);
  }

 private:
  static std::string Shown(const char* name) { return name != nullptr ? name : "(null)"; }
  static bool PathOf(const char* name, std::string* path) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) >= 260) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p != '\0'; ++p) {
      if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 32) return false;
    }
    // The service's own temporary files are not cloud files.
    const size_t length = std::strlen(name);
    if (length >= 4 && std::strcmp(name + length - 4, ".new") == 0) return false;
    *path = RootFile("cloud") + "/" + name;
    return true;
  }
  // The size of a regular file, -1 when there is none.
  static int64_t FileBytes(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
  }
  static int64_t Used() {
    int64_t total = 0;
    DIR* dir = opendir(RootFile("cloud").c_str());
    if (dir == nullptr) return 0;
    while (dirent* entry = readdir(dir)) {
      std::string path;
      if (PathOf(entry->d_name, &path)) total += std::max<int64_t>(FileBytes(path), 0);
    }
    closedir(dir);
    return total;
  }
  static void Unforget(const char* name) {
    auto& forgotten = S().forgotten;
    forgotten.erase(std::remove(forgotten.begin(), forgotten.end(), name), forgotten.end());
  }
};

// Workshop items of workshop.json with their folders under "workshop".
// Subscribing installs an item whose folder is there (the subscription and
// install broadcasts follow); submitting an update copies the content
// folder into the item's folder.
class LocalUGC final : public ISteamUGC {
 public:
  UGCQueryHandle_t CreateQueryUserUGCRequest(AccountID_t account, int32_t listType, int32_t matchingType,
                                             int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                             uint32_t page) override {
    Log("ISteamUGC::CreateQueryUserUGCRequest " + std::to_string(account) + " " + std::to_string(listType) + " " +
        std::to_string(matchingType) + " " + std::to_string(sortOrder) + " " + std::to_string(creatorApp) + " " +
        std::to_string(consumerApp) + " " + std::to_string(page));
    Query query;
    query.user = true;
    query.account = account;
    query.listType = listType;
    query.creator = creatorApp;
    query.consumer = consumerApp;
    query.page = page;
    return Add(std::move(query));
  }
  UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, AppId_t creatorApp,
                                            AppId_t consumerApp, uint32_t page) override {
    Log("ISteamUGC::CreateQueryAllUGCRequest " + std::to_string(queryType) + " " + std::to_string(matchingType) +
        " " + std::to_string(creatorApp) + " " + std::to_string(consumerApp) + " " + std::to_string(page));
    Query query;
    query.creator = creatorApp;
    query.consumer = consumerApp;
    query.page = page;
    return Add(std::move(query));
  }
  SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t handle) override {
    Log("ISteamUGC::SendQueryUGCRequest " + std::to_string(handle));
    Query* query = Open(handle);
    if (query == nullptr) return 0;
    query->sent = true;
    std::vector<uint64_t> matching;
    for (const WorkshopItem& item : S().items)
      if (Matches(*query, item)) matching.push_back(item.id);
    SteamUGCQueryCompleted_t record{};
    record.handle = handle;
    record.result = kResultOk;
    record.totalMatchingResults = static_cast<uint32_t>(matching.size());
    if (!query->totalOnly && query->page >= 1) {
      const uint64_t first = static_cast<uint64_t>(query->page - 1) * kQueryPageSize;
      for (uint64_t i = first; i < matching.size() && i < first + kQueryPageSize; ++i)
        query->results.push_back(matching[i]);
    }
    record.numResultsReturned = static_cast<uint32_t>(query->results.size());
    return PostCall(record);
  }
  bool GetQueryUGCResult(UGCQueryHandle_t handle, uint32_t index, SteamUGCDetails_t* details) override {
    auto it = S().queries.find(handle);
    if (it == S().queries.end() || details == nullptr || index >= it->second.results.size() ||
        static_cast<int64_t>(index) == S().faults.failedQueryResult)
      return false;
    const WorkshopItem* item = ItemOf(it->second.results[index]);
    if (item == nullptr) return false;
    FillDetails(*item, it->second.longDescription, details);
    return true;
  }
  bool ReleaseQueryUGCRequest(UGCQueryHandle_t handle) override {
    Log("ISteamUGC::ReleaseQueryUGCRequest " + std::to_string(handle));
    return S().queries.erase(handle) > 0;
  }
  bool AddRequiredTag(UGCQueryHandle_t handle, const char* tag) override {
    return Option("AddRequiredTag", handle, Text(tag), [&](Query& q) { q.required.emplace_back(Text(tag)); }, tag != nullptr);
  }
  bool AddExcludedTag(UGCQueryHandle_t handle, const char* tag) override {
    return Option("AddExcludedTag", handle, Text(tag), [&](Query& q) { q.excluded.emplace_back(Text(tag)); }, tag != nullptr);
  }
  bool SetReturnLongDescription(UGCQueryHandle_t handle, bool value) override {
    return Option("SetReturnLongDescription", handle, value ? "1" : "0", [&](Query& q) { q.longDescription = value; });
  }
  bool SetReturnTotalOnly(UGCQueryHandle_t handle, bool value) override {
    return Option("SetReturnTotalOnly", handle, value ? "1" : "0", [&](Query& q) { q.totalOnly = value; });
  }
  bool SetAllowCachedResponse(UGCQueryHandle_t handle, uint32_t seconds) override {
    return Option("SetAllowCachedResponse", handle, std::to_string(seconds), [](Query&) {});
  }
  bool SetCloudFileNameFilter(UGCQueryHandle_t handle, const char* name) override {
    return Option("SetCloudFileNameFilter", handle, Text(name), [&](Query& q) { q.cloudFileName = Text(name); }, name != nullptr);
  }
  bool SetMatchAnyTag(UGCQueryHandle_t handle, bool value) override {
    return Option("SetMatchAnyTag", handle, value ? "1" : "0", [&](Query& q) { q.matchAny = value; });
  }
  bool SetSearchText(UGCQueryHandle_t handle, const char* text) override {
    return Option("SetSearchText", handle, Text(text), [&](Query& q) { q.searchText = Text(text); }, text != nullptr);
  }
  bool SetRankedByTrendDays(UGCQueryHandle_t handle, uint32_t days) override {
    return Option("SetRankedByTrendDays", handle, std::to_string(days), [](Query&) {});
  }
  SteamAPICall_t RequestUGCDetails(PublishedFileId_t id, uint32_t maxAge) override {
    Log("ISteamUGC::RequestUGCDetails " + std::to_string(id) + " " + std::to_string(maxAge));
    SteamUGCRequestUGCDetailsResult_t record{};
    if (const WorkshopItem* item = ItemOf(id)) {
      FillDetails(*item, true, &record.details);
    } else {
      record.details.publishedFileId = id;
      record.details.result = kResultFileNotFound;
    }
    return PostCall(record);
  }
  SteamAPICall_t CreateItem(AppId_t app, int32_t fileType) override {
    Log("ISteamUGC::CreateItem " + std::to_string(app) + " " + std::to_string(fileType));
    Service& s = S();
    CreateItemResult_t record{};
    if (!s.profile.loggedOn || s.faults.loggedOff) {
      record.result = kResultNotLoggedOn;
    } else {
      WorkshopItem item;
      item.id = NewItemId();
      item.appId = app;
      item.owner = s.profile.steamId;
      item.fileType = fileType;
      item.visibility = 2;  // private until an update says otherwise
      item.timeCreated = item.timeUpdated = Now();
      s.items.push_back(item);
      if (SaveWorkshop()) {
        record.result = kResultOk;
        record.publishedFileId = item.id;
        IndexItemContent(item);
      } else {
        s.items.pop_back();
        record.result = kResultFail;
      }
    }
    return PostCall(record);
  }
  UGCUpdateHandle_t StartItemUpdate(AppId_t app, PublishedFileId_t id) override {
    Log("ISteamUGC::StartItemUpdate " + std::to_string(app) + " " + std::to_string(id));
    ItemUpdate update;
    update.item = id;
    const UGCUpdateHandle_t handle = S().nextUpdate++;
    S().updates[handle] = std::move(update);
    return handle;
  }
  bool SetItemTitle(UGCUpdateHandle_t handle, const char* title) override {
    return Change("SetItemTitle", handle, Text(title), [&](ItemUpdate& u) {
      u.hasTitle = true;
      u.title = Text(title);
      return title != nullptr && std::strlen(title) < 129;
    });
  }
  bool SetItemDescription(UGCUpdateHandle_t handle, const char* description) override {
    return Change("SetItemDescription", handle, Text(description), [&](ItemUpdate& u) {
      u.hasDescription = true;
      u.description = Text(description);
      return description != nullptr && std::strlen(description) < 8000;
    });
  }
  bool SetItemVisibility(UGCUpdateHandle_t handle, int32_t visibility) override {
    return Change("SetItemVisibility", handle, std::to_string(visibility), [&](ItemUpdate& u) {
      if (visibility < 0 || visibility > 2) return false;
      u.hasVisibility = true;
      u.visibility = visibility;
      return true;
    });
  }
  bool SetItemTags(UGCUpdateHandle_t handle, const SteamParamStringArray_t* tags) override {
    std::vector<std::string> list;
    for (int32_t i = 0; tags != nullptr && tags->strings != nullptr && i < tags->count; ++i)
      list.emplace_back(Text(tags->strings[i]));
    std::string shown;
    for (const std::string& tag : list) shown += "[" + tag + "]";
    return Change("SetItemTags", handle, shown, [&](ItemUpdate& u) {
      if (tags == nullptr || tags->count < 0) return false;
      u.hasTags = true;
      u.tags = list;
      return true;
    });
  }
  bool SetItemContent(UGCUpdateHandle_t handle, const char* folder) override {
    return Change("SetItemContent", handle, Text(folder), [&](ItemUpdate& u) {
      if (folder == nullptr || !IsDirectory(folder)) return false;
      u.content = folder;
      return true;
    });
  }
  bool SetItemPreview(UGCUpdateHandle_t handle, const char* file) override {
    return Change("SetItemPreview", handle, Text(file), [&](ItemUpdate& u) {
      if (file == nullptr || RegularFileBytes(file) < 0) return false;
      u.preview = file;
      return true;
    });
  }
  SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t handle, const char* note) override {
    Log("ISteamUGC::SubmitItemUpdate " + std::to_string(handle) + " " + Text(note));
    Service& s = S();
    auto it = s.updates.find(handle);
    if (it == s.updates.end() || it->second.submitted) return 0;
    ItemUpdate& update = it->second;
    update.submitted = true;
    SubmitItemUpdateResult_t record{};
    WorkshopItem* item = ItemOf(update.item);
    if (item == nullptr || item->owner != s.profile.steamId) {
      record.result = item == nullptr ? kResultFileNotFound : kResultFail;
    } else {
      bool ok = true;
      if (!update.content.empty()) {
        ok = ReplaceItemFolder(item->id, update.content);
        if (ok) {
          item->legacy = false;
          item->file.clear();
          update.bytes = TreeBytes(ItemFolder(item->id));
        }
      }
      if (ok && !update.preview.empty()) ok = CopyRegularFile(update.preview, PreviewPath(item->id));
      if (ok) {
        if (update.hasTitle) item->title = update.title;
        if (update.hasDescription) item->description = update.description;
        if (update.hasVisibility) item->visibility = update.visibility;
        if (update.hasTags) item->tags = update.tags;
        item->timeUpdated = Now();
        ok = SaveWorkshop();
      }
      record.result = ok ? kResultOk : kResultFail;
    }
    update.call = PostCall(record);
    return update.call;
  }
  // A submitted update commits its changes until its answer is delivered.
  int32_t GetItemUpdateProgress(UGCUpdateHandle_t handle, uint64_t* processed, uint64_t* total) override {
    Service& s = S();
    auto it = s.updates.find(handle);
    const bool committing = it != s.updates.end() && it->second.submitted && it->second.call != 0 &&
                            std::any_of(s.pending.begin(), s.pending.end(),
                                        [&](const Pending& p) { return p.isCall && p.handle == it->second.call; });
    if (processed != nullptr) *processed = committing ? it->second.bytes : 0;
    if (total != nullptr) *total = committing ? it->second.bytes : 0;
    return committing ? 5 : 0;
  }
  SteamAPICall_t SubscribeItem(PublishedFileId_t id) override {
    Log("ISteamUGC::SubscribeItem " + std::to_string(id));
    return Subscription<RemoteStorageSubscribePublishedFileResult_t>(id, true);
  }
  SteamAPICall_t UnsubscribeItem(PublishedFileId_t id) override {
    Log("ISteamUGC::UnsubscribeItem " + std::to_string(id));
    return Subscription<RemoteStorageUnsubscribePublishedFileResult_t>(id, false);
  }
  uint32_t GetNumSubscribedItems() override {
    Log("ISteamUGC::GetNumSubscribedItems");
    return static_cast<uint32_t>(std::count_if(S().items.begin(), S().items.end(),
                                               [](const WorkshopItem& item) { return item.subscribed; }));
  }
  uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) override {
    Log("ISteamUGC::GetSubscribedItems " + std::to_string(maxEntries));
    uint32_t n = 0;
    for (const WorkshopItem& item : S().items)
      if (item.subscribed && items != nullptr && n < maxEntries) items[n++] = item.id;
    return n;
  }
  uint32_t GetItemState(PublishedFileId_t id) override {
    const WorkshopItem* item = ItemOf(id);
    if (item == nullptr) return 0;
    uint32_t state = 0;
    if (item->subscribed) state |= k_EItemStateSubscribed;
    if (item->legacy) state |= k_EItemStateLegacyItem;
    if (ItemInstalled(*item)) state |= k_EItemStateInstalled;
    return state;
  }
  bool GetItemInstallInfo(PublishedFileId_t id, uint64_t* size, char* folder, uint32_t folderSize,
                          uint32_t* timeStamp) override {
    Log("ISteamUGC::GetItemInstallInfo " + std::to_string(id) + " " + std::to_string(folderSize));
    const WorkshopItem* item = ItemOf(id);
    if (item == nullptr || !ItemInstalled(*item)) return false;
    const std::string path = item->legacy ? ItemFolder(id) + "/" + item->file : ItemFolder(id);
    if (folder == nullptr || path.size() + 1 > folderSize) return false;
    std::memcpy(folder, path.c_str(), path.size() + 1);
    if (size != nullptr) *size = item->legacy ? static_cast<uint64_t>(RegularFileBytes(path)) : TreeBytes(path);
    if (timeStamp != nullptr) *timeStamp = item->timeUpdated;
    return true;
  }
  bool GetItemDownloadInfo(PublishedFileId_t id, uint64_t* downloaded, uint64_t* total) override {
    const WorkshopItem* item = ItemOf(id);
    if (item == nullptr || !item->subscribed) return false;
    const uint64_t bytes = ItemInstalled(*item) ? TreeBytes(ItemFolder(id)) : 0;
    if (downloaded != nullptr) *downloaded = bytes;
    if (total != nullptr) *total = bytes;
    return true;
  }

 private:
  static std::string Text(const char* text) { return text != nullptr ? text : ""; }
  static UGCQueryHandle_t Add(Query query) {
    const UGCQueryHandle_t handle = S().nextQuery++;
    S().queries[handle] = std::move(query);
    return handle;
  }
  // A query that can still be changed and sent.
  static Query* Open(UGCQueryHandle_t handle) {
    auto it = S().queries.find(handle);
    return it != S().queries.end() && !it->second.sent ? &it->second : nullptr;
  }
  template <typename Apply>
  static bool Option(const char* member, UGCQueryHandle_t handle, const std::string& shown, Apply apply,
                     bool valid = true) {
    Log(std::string("ISteamUGC::") + member + " " + std::to_string(handle) + " " + shown);
    Query* query = Open(handle);
    if (query == nullptr || !valid) return false;
    apply(*query);
    return true;
  }
  template <typename Apply>
  static bool Change(const char* member, UGCUpdateHandle_t handle, const std::string& shown, Apply apply) {
    Log(std::string("ISteamUGC::") + member + " " + std::to_string(handle) + " " + shown);
    auto it = S().updates.find(handle);
    if (it == S().updates.end() || it->second.submitted) return false;
    return apply(it->second);
  }
  template <typename Record>
  static SteamAPICall_t Subscription(PublishedFileId_t id, bool subscribe) {
    Record record{};
    record.publishedFileId = id;
    WorkshopItem* item = ItemOf(id);
    if (item == nullptr) {
      record.result = kResultFileNotFound;
      return PostCall(record);
    }
    const bool was = item->subscribed;
    item->subscribed = subscribe;
    if (!SaveWorkshop()) {
      item->subscribed = was;
      record.result = kResultFail;
      return PostCall(record);
    }
    record.result = kResultOk;
    const SteamAPICall_t call = PostCall(record);
    if (subscribe) {
      RemoteStoragePublishedFileSubscribed_t subscribed{};
      subscribed.publishedFileId = id;
      subscribed.appId = item->appId;
      Post(subscribed);
      if (ItemInstalled(*item)) {
        ItemInstalled_t installed{};
        installed.appId = item->appId;
        installed.publishedFileId = id;
        Post(installed);
      }
    } else {
      RemoteStoragePublishedFileUnsubscribed_t unsubscribed{};
      unsubscribed.publishedFileId = id;
      unsubscribed.appId = item->appId;
      Post(unsubscribed);
    }
    return call;
  }
};

class LocalApps final : public ISteamApps {
 public:
  const char* GetCurrentGameLanguage() override { return S().profile.language.c_str(); }
  const char* GetAvailableGameLanguages() override { return S().profile.languages.c_str(); }
};

// Screenshots added to the library are copied into the root's
// "screenshots" folder as "<handle>.<the source's extension>".
class LocalScreenshots final : public ISteamScreenshots {
 public:
  ScreenshotHandle AddScreenshotToLibrary(const char* path, const char*, int32_t width, int32_t height) override {
    Log(std::string("ISteamScreenshots::AddScreenshotToLibrary ") + (path != nullptr ? path : "") + " " +
        std::to_string(width) + " " + std::to_string(height));
    if (path == nullptr || width <= 0 || height <= 0) return 0;
    FILE* source = std::fopen(path, "rb");
    if (source == nullptr) return 0;
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash != nullptr ? slash : path, '.');
    const ScreenshotHandle handle = m_next++;
    mkdir(RootFile("screenshots").c_str(), 0755);
    const std::string target = RootFile("screenshots") + "/" + std::to_string(handle) + (dot != nullptr ? dot : "");
    FILE* copy = std::fopen(target.c_str(), "wb");
    bool ok = copy != nullptr;
    char block[4096];
    for (size_t n; ok && (n = std::fread(block, 1, sizeof block, source)) > 0;)
      ok = std::fwrite(block, 1, n, copy) == n;
    ok = !std::ferror(source) && ok;
    std::fclose(source);
    if (copy != nullptr && std::fclose(copy) != 0) ok = false;
    if (!ok) {
      std::remove(target.c_str());
      return 0;
    }
    return handle;
  }
  void HookScreenshots(bool hook) override {
    Log(std::string("ISteamScreenshots::HookScreenshots ") + (hook ? "1" : "0"));
  }
  ScreenshotHandle m_next = 1;
};

LocalUser g_user;
LocalFriends g_friends;
LocalUtils g_utils;
LocalUserStats g_userStats;
LocalApps g_apps;
LocalScreenshots g_screenshots;
ISteamMatchmaking g_matchmaking;
ISteamMatchmakingServers g_matchmakingServers;
ISteamNetworking g_networking;
LocalRemoteStorage g_remoteStorage;
ISteamHTTP g_http;
ISteamUnifiedMessages g_unifiedMessages;
ISteamController g_controller;
LocalUGC g_ugc;
ISteamAppList g_appList;
ISteamMusic g_music;
ISteamMusicRemote g_musicRemote;
ISteamHTMLSurface g_htmlSurface;
ISteamInventory g_inventory;
ISteamVideo g_video;

constexpr HSteamUser kUser = 1;
constexpr HSteamPipe kPipe = 1;

class LocalClient final : public ISteamClient {
 public:
  template <typename T>
  static T* Hand(const char* accessor, const char* version, T* interface) {
    Log(std::string("ISteamClient::") + accessor + " " + (version != nullptr ? version : "(null)"));
    if (version == nullptr || S().faults.refusedInterface == version) return nullptr;
    return interface;
  }
  ISteamUser* GetISteamUser(HSteamUser, HSteamPipe, const char* v) override { return Hand("GetISteamUser", v, &g_user); }
  ISteamFriends* GetISteamFriends(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamFriends", v, &g_friends);
  }
  ISteamUtils* GetISteamUtils(HSteamPipe, const char* v) override { return Hand("GetISteamUtils", v, &g_utils); }
  ISteamMatchmaking* GetISteamMatchmaking(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamMatchmaking", v, &g_matchmaking);
  }
  ISteamMatchmakingServers* GetISteamMatchmakingServers(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamMatchmakingServers", v, &g_matchmakingServers);
  }
  ISteamUserStats* GetISteamUserStats(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamUserStats", v, &g_userStats);
  }
  ISteamApps* GetISteamApps(HSteamUser, HSteamPipe, const char* v) override { return Hand("GetISteamApps", v, &g_apps); }
  ISteamNetworking* GetISteamNetworking(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamNetworking", v, &g_networking);
  }
  ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamRemoteStorage", v, &g_remoteStorage);
  }
  ISteamScreenshots* GetISteamScreenshots(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamScreenshots", v, &g_screenshots);
  }
  ISteamHTTP* GetISteamHTTP(HSteamUser, HSteamPipe, const char* v) override { return Hand("GetISteamHTTP", v, &g_http); }
  ISteamUnifiedMessages* GetISteamUnifiedMessages(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamUnifiedMessages", v, &g_unifiedMessages);
  }
  ISteamController* GetISteamController(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamController", v, &g_controller);
  }
  ISteamUGC* GetISteamUGC(HSteamUser, HSteamPipe, const char* v) override { return Hand("GetISteamUGC", v, &g_ugc); }
  ISteamAppList* GetISteamAppList(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamAppList", v, &g_appList);
  }
  ISteamMusic* GetISteamMusic(HSteamUser, HSteamPipe, const char* v) override { return Hand("GetISteamMusic", v, &g_music); }
  ISteamMusicRemote* GetISteamMusicRemote(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamMusicRemote", v, &g_musicRemote);
  }
  ISteamHTMLSurface* GetISteamHTMLSurface(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamHTMLSurface", v, &g_htmlSurface);
  }
  ISteamInventory* GetISteamInventory(HSteamUser, HSteamPipe, const char* v) override {
    return Hand("GetISteamInventory", v, &g_inventory);
  }
  ISteamVideo* GetISteamVideo(HSteamUser, HSteamPipe, const char* v) override { return Hand("GetISteamVideo", v, &g_video); }
  void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) override {
    Log("ISteamClient::SetWarningMessageHook");
    S().warningHook = hook;
  }
};

LocalClient g_client;

// --------------------------------------------------------- entry points

bool EntryInit() {
  Log("SteamAPI_Init");
  return false;
}
bool EntryInitSafe() {
  Log("SteamAPI_InitSafe");
  Service& s = S();
  if (s.backend != Backend::Local) return false;
  LoadProfile();
  LoadBoards();
  LoadWorkshop();
  s.running = true;
  return true;
}
ISteamClient* EntryClient() {
  Log("SteamClient");
  return S().running ? &g_client : nullptr;
}
void EntryRunCallbacks() {
  Service& s = S();
  // Only what was posted before this call; posts made by the handlers wait.
  std::deque<Pending> batch;
  batch.swap(s.pending);
  for (Pending& item : batch) {
    if (item.isCall) {
      auto it = std::find_if(s.callResults.begin(), s.callResults.end(),
                             [&](const auto& entry) { return entry.second == item.handle; });
      if (it == s.callResults.end()) continue;
      CCallbackBase* target = it->first;
      s.callResults.erase(it);
      target->m_flags &= static_cast<uint8_t>(~CCallbackBase::kRegistered);
      target->Run(item.record.data(), item.ioFailure, item.handle);
      continue;
    }
    if (item.callbackId == PersonaStateChange_t::kCallbackId) {
      PersonaStateChange_t change{};
      std::memcpy(&change, item.record.data(), sizeof change);
      auto fetching = std::find(s.personasFetching.begin(), s.personasFetching.end(), change.steamId);
      if (fetching != s.personasFetching.end()) {
        s.personasFetching.erase(fetching);
        s.personasKnown.push_back(change.steamId);
      }
    }
    std::vector<CCallbackBase*> targets;
    for (const auto& [object, id] : s.callbacks)
      if (id == item.callbackId) targets.push_back(object);
    for (CCallbackBase* target : targets) {
      const bool stillThere = std::any_of(s.callbacks.begin(), s.callbacks.end(),
                                          [&](const auto& entry) { return entry.first == target; });
      if (stillThere) target->Run(item.record.data());
    }
  }
}
void EntryShutdown() {
  Log("SteamAPI_Shutdown");
  Service& s = S();
  s.running = false;
  s.pending.clear();
}
HSteamUser EntryGetUser() { return kUser; }
HSteamPipe EntryGetPipe() { return kPipe; }
void EntryRegisterCallback(CCallbackBase* callback, int32_t id) {
  Log("SteamAPI_RegisterCallback " + std::to_string(id));
  if (callback == nullptr) return;
  callback->m_callbackId = id;
  callback->m_flags |= CCallbackBase::kRegistered;
  S().callbacks.emplace_back(callback, id);
}
void EntryUnregisterCallback(CCallbackBase* callback) {
  Log("SteamAPI_UnregisterCallback " + std::to_string(callback != nullptr ? callback->m_callbackId : 0));
  auto& list = S().callbacks;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == callback; }),
             list.end());
  if (callback != nullptr) callback->m_flags &= static_cast<uint8_t>(~CCallbackBase::kRegistered);
}
void EntryRegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  Log("SteamAPI_RegisterCallResult " + std::to_string(call));
  if (callback == nullptr || call == 0) return;
  callback->m_flags |= CCallbackBase::kRegistered;
  S().callResults.emplace_back(callback, call);
}
void EntryUnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  Log("SteamAPI_UnregisterCallResult " + std::to_string(call));
  auto& list = S().callResults;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& entry) { return entry.first == callback && entry.second == call; }),
             list.end());
  if (callback != nullptr) callback->m_flags &= static_cast<uint8_t>(~CCallbackBase::kRegistered);
}

struct Export {
  const char* name;
  void* address;
};
const Export kExports[] = {
    {"SteamAPI_Init", reinterpret_cast<void*>(&EntryInit)},
    {"SteamAPI_InitSafe", reinterpret_cast<void*>(&EntryInitSafe)},
    {"SteamClient", reinterpret_cast<void*>(&EntryClient)},
    {"SteamAPI_RunCallbacks", reinterpret_cast<void*>(&EntryRunCallbacks)},
    {"SteamAPI_Shutdown", reinterpret_cast<void*>(&EntryShutdown)},
    {"SteamAPI_GetHSteamUser", reinterpret_cast<void*>(&EntryGetUser)},
    {"SteamAPI_GetHSteamPipe", reinterpret_cast<void*>(&EntryGetPipe)},
    {"SteamAPI_RegisterCallback", reinterpret_cast<void*>(&EntryRegisterCallback)},
    {"SteamAPI_UnregisterCallback", reinterpret_cast<void*>(&EntryUnregisterCallback)},
    {"SteamAPI_RegisterCallResult", reinterpret_cast<void*>(&EntryRegisterCallResult)},
    {"SteamAPI_UnregisterCallResult", reinterpret_cast<void*>(&EntryUnregisterCallResult)},
};

Library g_library;

}  // namespace

void Configure(Backend backend, const std::string& root, const Faults& faults) {
  Service& s = S();
  s = Service{};
  s.backend = backend;
  s.configured = true;
  s.root = root;
  s.faults = faults;
  g_screenshots.m_next = 1;
}

void ConfigureFromEnvironment() {
  if (S().configured) return;
  const char* setting = std::getenv("VD_STEAM_SERVICE");
  if (setting == nullptr) {
    Configure(Backend::NotRunning);
  } else if (std::strcmp(setting, "absent") == 0) {
    Configure(Backend::Absent);
  } else if (std::strncmp(setting, "local:", 6) == 0 && setting[6] != '\0') {
    Configure(Backend::Local, setting + 6);
  } else {
    Configure(Backend::NotRunning);
  }
}

Library* LibraryLoad(int* lastError) {
  ConfigureFromEnvironment();
  if (S().backend == Backend::Absent) {
    if (lastError != nullptr) *lastError = kErrorModuleNotFound;
    return nullptr;
  }
  if (lastError != nullptr) *lastError = 0;
  return &g_library;
}

void* LibraryFind(Library* library, const char* name, int* lastError) {
  if (lastError != nullptr) *lastError = kErrorProcedureNotFound;
  if (library != &g_library || name == nullptr) return nullptr;
  const auto& missing = S().faults.missingEntryPoints;
  if (std::find(missing.begin(), missing.end(), name) != missing.end()) return nullptr;
  for (const Export& entry : kExports) {
    if (std::strcmp(entry.name, name) == 0) {
      if (lastError != nullptr) *lastError = 0;
      return entry.address;
    }
  }
  return nullptr;
}

void LibraryFree(Library*) {}

void Broadcast(int32_t callbackId, const void* record, size_t size) {
  Pending pending;
  pending.callbackId = callbackId;
  pending.record.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
  // A record shorter than its kind reads zeros past what was given.
  pending.record.resize(std::max<size_t>(size, 256));
  S().pending.push_back(std::move(pending));
}

SteamAPICall_t CompleteCall(int32_t callbackId, const void* record, size_t size, bool ioFailure) {
  return PostCall(callbackId, record, size, ioFailure);
}

void Warning(int severity, const char* text) {
  if (S().warningHook != nullptr) S().warningHook(severity, text);
}

const std::vector<std::string>& CallLog() { return S().log; }
void ClearCallLog() { S().log.clear(); }

std::vector<int32_t> RegisteredCallbackIds() {
  std::vector<int32_t> ids;
  for (const auto& entry : S().callbacks) ids.push_back(entry.second);
  return ids;
}
std::vector<SteamAPICall_t> RegisteredCallResults() {
  std::vector<SteamAPICall_t> handles;
  for (const auto& entry : S().callResults) handles.push_back(entry.second);
  return handles;
}

void SetNextScreenshotHandle(ScreenshotHandle handle) { g_screenshots.m_next = handle; }

bool LocalStatInt(const char* name, int32_t* value) { return g_userStats.GetStat(name, value); }

}  // namespace steam
