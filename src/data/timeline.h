// Timelines: lists of moments, each a step count and an action to perform
// when an instance running the timeline reaches that step. The table is
// read from the "TMLN" chunk or grows through timeline_add.
//
// "TMLN": u32 count, then count u32 image offsets of entries (0 = an empty
// slot). Entry: {u32 name offset, u32 moment count M, M pairs {int32 time,
// u32 offset of the moment's event data}}; event data {u32 action count, u32
// offsets of the action records}, word 8 of the first action record being
// the code index. Moments are stored in ascending, distinct times.
//
// A moment's entry is either a CEvent* or a script reference (script index
// x 2 + 1, odd, which no pointer can be). The timeline stage runs an odd
// entry as script entry / 2 (Script_Execute) and an even one with
// CEvent::Execute.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/array_class.h"

class CEvent;
class ChunkData;

using TimeLineEntry = uintptr_t;

inline bool TimeLine_IsScriptEntry(TimeLineEntry entry) { return (entry & 1) != 0; }
inline int32_t TimeLine_EntryScript(TimeLineEntry entry) { return static_cast<int32_t>(entry / 2); }
inline CEvent* TimeLine_EntryEvent(TimeLineEntry entry) {
  return (entry & 1) == 0 ? reinterpret_cast<CEvent*>(entry) : nullptr;
}
inline TimeLineEntry TimeLine_ScriptEntry(int32_t script) {
  return static_cast<TimeLineEntry>(static_cast<uint32_t>(script)) * 2 + 1;
}

class CTimeLine {
 public:
  CTimeLine() : m_self(this) {}
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Reads the entry at image offset `entry` (Clear first): one CEvent per
  // moment. False, with the fault recorded in `image`, for an entry that
  // does not fit the image or whose times do not ascend.
  bool Load(ChunkData& image, uint32_t entry);
  // Drops every moment (events deleted, script references dropped).
  void Clear();
  int32_t GetCount() const { return m_eventCount; }
  // The entry / the time of moment i; 0 when out of range.
  TimeLineEntry GetEvent(int32_t i) const;
  int32_t GetTime(int32_t i) const;
  // The position of the moment at exactly that time; -1.
  int32_t FindTime(int32_t time) const;
  // The first position whose time >= position; the count when every time
  // lies below (0 for an empty timeline).
  int32_t FindMoment(double position) const;
  // The last position whose time <= position; -1 when none.
  int32_t FindMomentAtOrBefore(double position) const;
  // Inserts a script moment at its sorted place; nothing when a moment with
  // that time exists.
  void AddScriptMoment(int32_t time, int32_t script);
  // With no moment at or before the time, the first moment gets the script
  // reference; otherwise the last moment at or before it, unless that
  // moment's time equals the time given. A replaced event is deleted.
  void SetScriptMoment(int32_t time, int32_t script);
  // Removes the moment at that time (its event deleted); later moments
  // move down.
  void ClearMoment(int32_t time);
  // Sets the current event type to 100000 and the number to each time.
  bool Prepare();

  CTimeLine* m_self;
  int32_t m_eventCount = 0;
  TimeLineEntry* m_events = nullptr;
  int32_t m_timeCount = 0;
  int32_t* m_times = nullptr;

 private:
  void InsertAt(int32_t position, int32_t time, TimeLineEntry entry);
};

// ---------------------------------------------------------------- the table

// The "TMLN" reader: replaces the table with the chunk's timelines. False
// (reported) for a broken chunk.
bool TimeLine_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
// Deletes every timeline and name and leaves both arrays empty (the chunk
// walk's reset).
void TimeLine_ResetAll();
// The same at shut-down.
void TimeLine_FreeAll();
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
// The name, or "<undefined>".
const char* TimeLine_Name(int32_t index);
// Null when out of range or empty.
CTimeLine* TimeLine_Data(int32_t index);
// The lowest filled index with exactly that name; -1.
int32_t TimeLine_FindIndex(const char* name);
// Appends an empty timeline named "__newtimeline%d" (the old count);
// returns its index.
int32_t TimeLine_Create();
// Deletes the timeline and its name and leaves its slot empty: later
// timelines keep their indices. False for an empty slot or a bad index.
bool TimeLine_Delete(int32_t index);
// Start-up (PrepareGame): prepares every timeline, each the current event
// object while it is prepared; false at the first failure.
bool TimeLine_PrepareAll();

// Registers the "TMLN" reader (reset TimeLine_ResetAll, release
// TimeLine_FreeAll).
void TimeLine_RegisterModule();
