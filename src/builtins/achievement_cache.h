// The achievement cache: achievement and score posts that have not reached
// the platform's achievement service yet, kept in arrival order in memory
// and in "playerachievementcache.dat" in the save area, and handed to the
// service one at a time by a small sender that waits 600 steps after each
// failure. This platform switches the service off at start-up, so entries
// are loaded and saved but never sent.
//
// The file is a plain run of records, no header: type (4 bytes,
// little-endian), the name's bytes and a 0 byte, the value (4 bytes,
// little-endian: an integer for type 1, float bits for types 2 and 3).
//
// Main thread, except that a service answering from another thread sets the
// sender's state with AchievementCache_Answer (under the cache mutex).
#pragma once

#include <cstdint>

constexpr int32_t ACHIEVEMENT_CACHE_MAX_PENDING = 2048;  // adds beyond this many are ignored
constexpr int32_t ACHIEVEMENT_CACHE_RETRY_STEPS = 600;

enum AchievementCacheState : int32_t {
  ACHIEVEMENT_IDLE = 0,
  ACHIEVEMENT_WAITING = 1,   // handed to the service
  ACHIEVEMENT_ACCEPTED = 2,  // the service took the entry
  ACHIEVEMENT_REFUSED = 3,   // the service refused it
  ACHIEVEMENT_BACKOFF = 4,   // waiting after a failure
};

struct SAchievementEntry {
  SAchievementEntry* next;
  SAchievementEntry* previous;
  int32_t type;    // 1 integer score; 2, 3 float achievement; others invalid
  uint32_t value;  // the integer, or the float's bits
  char name[1];    // the rest of the block
};

// The cache's start (once per registration): makes the cache mutex
// ("comsachievementcache") when it does not exist yet and frees every
// pending entry.
void AchievementCache_Init();
// With the list empty: adds each whole record of the file in file order (as
// AchievementCache_Add does, without writing the file back). A missing file
// adds nothing; a last record cut short is not read.
void AchievementCache_Load();
// Appends an entry and saves the file; ignored while more than 2048 are
// pending (so at most 2049 are).
void AchievementCache_Add(int32_t type, const char* name, uint32_t value);
// Unlinks and frees the entry, then saves the file.
void AchievementCache_Remove(SAchievementEntry* entry);
// Writes every pending entry. An empty list writes an empty file once it
// has changed (so an entry that went stays gone), else nothing.
void AchievementCache_Save();
// Frees every pending entry without saving (the end of the program, tests).
void AchievementCache_Clear();

void AchievementCache_SetEnabled(bool enabled);
bool AchievementCache_Enabled();
// One step of the sender; nothing unless the service is enabled and an
// entry is pending.
void AchievementCache_Process();
// The service's answer for the entry handed to it: ACHIEVEMENT_ACCEPTED or
// ACHIEVEMENT_REFUSED. Any thread.
void AchievementCache_Answer(AchievementCacheState state);

// Inspection.
SAchievementEntry* AchievementCache_Head();
int32_t AchievementCache_Count();
AchievementCacheState AchievementCache_State();
int32_t AchievementCache_Wait();
// The file's name below the save area: the platform's player name and
// "achievementcache.dat".
const char* AchievementCache_FileName();

// The platform's posts of an entry: true when the post went out. Null: the
// platform layer's Win32_PostAchievementUpdate.
struct SAchievementServiceHooks {
  bool (*postScore)(const char* name, int32_t value);
  bool (*postAchievement)(const char* name, float value);
};
extern SAchievementServiceHooks g_AchievementServiceHooks;
