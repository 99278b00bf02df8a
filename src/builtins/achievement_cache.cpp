// The achievement cache's list, file and sender.
#include "builtins/achievement_cache.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/threads.h"
#include "run/platform_layer.h"
#include "storage/load_save.h"

// Holds pending posts in a doubly linked list and rewrites the save file after each add, removal
// or reordering. AchievementCache_Process drives a small state machine: from idle it posts the
// head entry, AchievementCache_Answer records the reply, and a later step removes the entry or
// moves it to the tail and starts a countdown. The state and the entry in flight sit in s_cache,
// and the mutex guards the sender's step against an answer from another thread.
// AchievementCache_Init has to run first, since it makes that mutex.
SAchievementServiceHooks g_AchievementServiceHooks{};

namespace {

struct SCache {
  SAchievementEntry* head = nullptr;
  SAchievementEntry* tail = nullptr;
  int32_t count = 0;
  // Set by each link or unlink, cleared by a load or a save. It matters only for an empty list,
  // where it tells "just emptied" from "never had anything".
  bool changed = false;
  AchievementCacheState state = ACHIEVEMENT_IDLE;
  // Points into the list and owns nothing; null when no entry is in flight.
  SAchievementEntry* processing = nullptr;
  int32_t wait = 0;
  bool enabled = false;
};
SCache s_cache;
Mutex s_mutex;
std::string s_fileName;

// Takes the entry out without freeing it; the caller then frees it or appends it again.
void Unlink(SAchievementEntry* entry) {
  if (entry->previous != nullptr) entry->previous->next = entry->next;
  else s_cache.head = entry->next;
  if (entry->next != nullptr) entry->next->previous = entry->previous;
  else s_cache.tail = entry->previous;
  entry->next = entry->previous = nullptr;
  --s_cache.count;
  s_cache.changed = true;
}

// The entry must not be in the list, as both of its links are overwritten.
void Append(SAchievementEntry* entry) {
  entry->next = nullptr;
  entry->previous = s_cache.tail;
  if (s_cache.tail != nullptr) s_cache.tail->next = entry;
  else s_cache.head = entry;
  s_cache.tail = entry;
  ++s_cache.count;
  s_cache.changed = true;
}

// Lowest byte first on every machine: 0x01020304 is written as 04 03 02 01.
void PutWord(std::vector<uint8_t>* out, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(word >> shift));
}

// Reads byte by byte because names of any length leave the words of the file unaligned.
uint32_t GetWord(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// A new entry at the tail; false (nothing added) while more than the
// limit are pending.
bool AddEntry(int32_t type, const char* name, uint32_t value) {
  if (s_cache.count > ACHIEVEMENT_CACHE_MAX_PENDING) return false;
  if (name == nullptr) name = "";
  const size_t length = std::strlen(name);
  // The struct already counts one name byte, which covers the terminator, so adding the bare
  // length is enough.
  auto* entry = static_cast<SAchievementEntry*>(VD_MALLOC(sizeof(SAchievementEntry) + length));
  entry->type = type;
  entry->value = value;
  std::memcpy(entry->name, name, length + 1);
  Append(entry);
  return true;
}

bool Post(const SAchievementEntry* entry) {
  if (entry->type == 1) {
    if (g_AchievementServiceHooks.postScore != nullptr)
      return g_AchievementServiceHooks.postScore(entry->name, static_cast<int32_t>(entry->value));
  } else {
    float value = 0;
    // The value field carries the float's bits, so they are copied rather than converted as a
    // number.
    std::memcpy(&value, &entry->value, sizeof value);
    if (g_AchievementServiceHooks.postAchievement != nullptr)
      return g_AchievementServiceHooks.postAchievement(entry->name, value);
  }
  // Reached only when the hook for this entry's type is null.
  return Win32_PostAchievementUpdate();
}

}  // namespace

const char* AchievementCache_FileName() {
  s_fileName = std::string(Win32_AchievementPlayerName()) + "achievementcache.dat";
  // The pointer belongs to s_fileName and holds until the next call rebuilds the string.
  return s_fileName.c_str();
}

void AchievementCache_Init() {
  if (s_mutex.m_pSection == nullptr) Mutex_Init(&s_mutex, "comsachievementcache");
  AchievementCache_Clear();
}

void AchievementCache_Clear() {
  while (s_cache.head != nullptr) {
    SAchievementEntry* entry = s_cache.head;
    s_cache.head = entry->next;
    VD_FREE(entry);
  }
  // Resetting the whole struct would also switch the service off, so the flag is carried over.
  const bool enabled = s_cache.enabled;
  s_cache = SCache{};
  s_cache.enabled = enabled;
}

void AchievementCache_Load() {
  if (s_cache.head != nullptr) return;
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile(AchievementCache_FileName(), &size);
  if (data == nullptr) return;
  const uint8_t* end = data + size;
  const uint8_t* at = data;
  // Each record needs its type, a terminated name and four value bytes; a
  // record cut short ends the reading.
  while (end - at >= 4) {
    const int32_t type = static_cast<int32_t>(GetWord(at));
    const uint8_t* name = at + 4;
    const void* zero = std::memchr(name, 0, static_cast<size_t>(end - name));
    if (zero == nullptr) break;
    const uint8_t* value = static_cast<const uint8_t*>(zero) + 1;
    if (end - value < 4) break;
    // Goes through AddEntry, not AchievementCache_Add, which would rewrite the file once per
    // record while it is being read.
    AddEntry(type, reinterpret_cast<const char*>(name), GetWord(value));
    at = value + 4;
  }
  VD_FREE(data);
  // The list is what the file holds: nothing to write back yet.
  s_cache.changed = false;
}

void AchievementCache_Add(int32_t type, const char* name, uint32_t value) {
  if (AddEntry(type, name, value)) AchievementCache_Save();
}

void AchievementCache_Remove(SAchievementEntry* entry) {
  if (entry == nullptr) return;
  // Forgets the entry in flight before it is freed; an acceptance that comes later then removes
  // null, which does nothing.
  if (s_cache.processing == entry) s_cache.processing = nullptr;
  Unlink(entry);
  VD_FREE(entry);
  AchievementCache_Save();
}

void AchievementCache_Save() {
  if (s_cache.head == nullptr && !s_cache.changed) return;
  std::vector<uint8_t> bytes;
  for (const SAchievementEntry* entry = s_cache.head; entry != nullptr; entry = entry->next) {
    PutWord(&bytes, static_cast<uint32_t>(entry->type));
    const size_t length = std::strlen(entry->name);
    // The terminator is written too, since the reader finds the end of the name by it. A
    // two-letter name makes a record of 4 + 3 + 4 = 11 bytes.
    bytes.insert(bytes.end(), entry->name, entry->name + length + 1);
    PutWord(&bytes, entry->value);
  }
  // Gives the zero-length write a valid pointer, as an empty vector's data() may be null.
  const uint8_t none = 0;
  LoadSave_WriteSaveFile(AchievementCache_FileName(), bytes.empty() ? &none : bytes.data(),
                         static_cast<int32_t>(bytes.size()));
  s_cache.changed = false;
}

void AchievementCache_SetEnabled(bool enabled) { s_cache.enabled = enabled; }
bool AchievementCache_Enabled() { return s_cache.enabled; }

void AchievementCache_Process() {
  // An empty list stops the countdown as well, so a backoff resumes where it stood once an entry
  // is added.
  if (!s_cache.enabled || s_cache.head == nullptr) return;
  Mutex_Lock(&s_mutex);
  switch (s_cache.state) {
    case ACHIEVEMENT_IDLE: {
      SAchievementEntry* entry = s_cache.head;
      s_cache.processing = entry;
      s_cache.state = ACHIEVEMENT_WAITING;
      if (entry->type >= 1 && entry->type <= 3) {
        // A post that cannot go out at all counts as refused; a service
        // that took it answers later.
        if (!Post(entry)) s_cache.state = ACHIEVEMENT_REFUSED;
      } else {
        // A type outside 1 to 3 can never be posted, so the entry is dropped instead of being
        // queued again.
        AchievementCache_Remove(entry);
        s_cache.wait = ACHIEVEMENT_CACHE_RETRY_STEPS;
        s_cache.state = ACHIEVEMENT_BACKOFF;
      }
      break;
    }
    case ACHIEVEMENT_WAITING:
      break;
    case ACHIEVEMENT_ACCEPTED:
      AchievementCache_Remove(s_cache.processing);
      s_cache.state = ACHIEVEMENT_IDLE;
      break;
    case ACHIEVEMENT_REFUSED:
      s_cache.wait = ACHIEVEMENT_CACHE_RETRY_STEPS;
      s_cache.state = ACHIEVEMENT_BACKOFF;
      // The refused entry goes to the tail so that it does not hold up the others: a, b, c becomes
      // b, c, a, and the file is saved in that order.
      if (SAchievementEntry* entry = s_cache.processing) {
        Unlink(entry);
        Append(entry);
        AchievementCache_Save();
      }
      s_cache.processing = nullptr;
      break;
    case ACHIEVEMENT_BACKOFF:
      // From 600, the next 600 steps count down to 0, one more returns to idle, and the step after
      // that posts.
      if (s_cache.wait > 0) --s_cache.wait;
      else s_cache.state = ACHIEVEMENT_IDLE;
      break;
  }
  Mutex_Unlock(&s_mutex);
}

void AchievementCache_Answer(AchievementCacheState state) {
  Mutex_Lock(&s_mutex);
  // An answer counts only while an entry is out; a late or repeated one changes nothing.
  if (s_cache.state == ACHIEVEMENT_WAITING && (state == ACHIEVEMENT_ACCEPTED || state == ACHIEVEMENT_REFUSED))
    s_cache.state = state;
  Mutex_Unlock(&s_mutex);
}

SAchievementEntry* AchievementCache_Head() { return s_cache.head; }
int32_t AchievementCache_Count() { return s_cache.count; }
AchievementCacheState AchievementCache_State() { return s_cache.state; }
int32_t AchievementCache_Wait() { return s_cache.wait; }
