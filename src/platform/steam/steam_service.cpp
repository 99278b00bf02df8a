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
  UGCHandle_t nextShare = 1;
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
  const std::string path = RootFile("stats.json");
  const std::string temporary = path + ".new";
  bool ok = json_object_to_file_ext(temporary.c_str(), root, JSON_C_TO_STRING_PRETTY) == 0;
  json_object_put(root);
  // The old file is replaced only by a complete new one.
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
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
  if (s.faults.zeroCallHandles) return 0;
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
  const std::string path = RootFile("leaderboards.json");
  const std::string temporary = path + ".new";
  bool ok = !S().faults.fileFailure && json_object_to_file_ext(temporary.c_str(), root, JSON_C_TO_STRING_PRETTY) == 0;
  json_object_put(root);
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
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
ISteamUGC g_ugc;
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

Backend CurrentBackend() { return S().backend; }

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
bool LocalStatFloat(const char* name, float* value) { return g_userStats.GetStat(name, value); }
bool LocalAchievement(const char* name, bool* achieved) { return g_userStats.GetAchievement(name, achieved); }

}  // namespace steam
