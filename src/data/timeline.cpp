/*
 * Keeps the game's timelines in two parallel arrays, objects and names, where one index means the
 * same timeline in both. The chunk loader or TimeLine_Create fills them, and deleting a timeline
 * only empties its slot. Each timeline holds two further parallel arrays, times and entries, with
 * the times strictly ascending; the searches depend on that order and the insert path preserves
 * it. An entry is either an owned event or a script number tagged by its low bit, so entries are
 * released through DeleteEntry.
 */
#include "data/timeline.h"

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/game_link.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"

namespace {

// The table: timelines (owned) and their names (owned copies), always of
// equal length.
cARRAY_CLASS<CTimeLine> s_timelines(8);
// Slots hold null for an empty timeline slot, otherwise a block from CopyName.
cARRAY_MEMORY<char> s_timelineNames(8);

// A null name gives an empty string, so the result can be used as text either way. The caller owns
// the copy and releases it with VD_FREE.
char* CopyName(const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  if (length > 0) std::memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}

// A script entry comes back as a null event, and deleting null does nothing. Script 5, for
// example, is stored as 11, which is odd and so never treated as a pointer.
void DeleteEntry(TimeLineEntry entry) { delete TimeLine_EntryEvent(entry); }

}  // namespace

// ---------------------------------------------------------------- CTimeLine

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
  for (int32_t i = 0; i < m_eventCount; ++i) DeleteEntry(m_events[i]);
  if (m_events != nullptr) VD_FREE(m_events);
  if (m_times != nullptr) VD_FREE(m_times);
  m_events = nullptr;
  m_times = nullptr;
  m_eventCount = 0;
  m_timeCount = 0;
}

bool CTimeLine::Load(ChunkData& image, uint32_t entry) {
  Clear();
  const uint32_t moments = image.U32(uint64_t{entry} + 4);
  // The list starts 8 bytes into the entry and takes 8 bytes per moment: an entry at offset 100
  // with 3 moments needs 24 bytes from offset 108. Passing this check comes before count sizes the
  // allocations.
  if (!image.Need(uint64_t{entry} + 8, uint64_t{moments} * 8, "moment list")) return false;
  if (moments == 0) return true;
  m_events = static_cast<TimeLineEntry*>(VD_CALLOC(sizeof(TimeLineEntry) * moments));
  m_times = static_cast<int32_t*>(VD_CALLOC(sizeof(int32_t) * moments));
  for (uint32_t k = 0; k < moments; ++k) {
    const uint64_t at = uint64_t{entry} + 8 + 8 * uint64_t{k};
    const int32_t time = image.I32(at);
    const uint32_t data = image.U32(at + 4);
    bool hasAction = false;
    int32_t codeIndex = -1;
    // Only the first action record counts. A moment with no event data, no actions or a zero
    // record offset still gets an event, loaded with no action and code index -1.
    if (data != 0 && image.U32(data) > 0) {
      const uint32_t action = image.U32(uint64_t{data} + 4);
      if (action != 0) {
        codeIndex = image.I32(uint64_t{action} + 32);
        hasAction = true;
      }
    }
    // The code index is checked only where an action supplied it, since the -1 of an empty moment
    // is legitimate.
    if (image.ok() && hasAction && !Code_IndexLinked(codeIndex)) {
      image.Fail("moment %u: code index %d is not a row of the code table (%d rows)", k, codeIndex,
                 g_GameLink->codeCount);
    }
    // Equal times are refused too: 0, 10, 10 fails at moment 2. FindMomentAtOrBefore stops at the
    // first later time and would miss moments in an unsorted list.
    if (image.ok() && k > 0 && time <= m_times[k - 1]) {
      image.Fail("moment %u at time %d does not follow the time %d before it", k, time, m_times[k - 1]);
    }
    if (!image.ok()) return false;
    auto* event = new CEvent();
    event->Load(hasAction, codeIndex);
    m_times[k] = time;
    m_events[k] = reinterpret_cast<TimeLineEntry>(event);
    // The counts grow one moment at a time, so after a failure Clear deletes exactly the events
    // made so far.
    m_eventCount = m_timeCount = static_cast<int32_t>(k + 1);
  }
  return true;
}

TimeLineEntry CTimeLine::GetEvent(int32_t i) const { return i >= 0 && i < m_eventCount ? m_events[i] : 0; }

int32_t CTimeLine::GetTime(int32_t i) const { return i >= 0 && i < m_timeCount ? m_times[i] : 0; }

int32_t CTimeLine::FindTime(int32_t time) const {
  for (int32_t i = 0; i < m_timeCount; ++i) {
    if (m_times[i] == time) return i;
  }
  return -1;
}

int32_t CTimeLine::FindMoment(double position) const {
  for (int32_t i = 0; i < m_timeCount; ++i) {
    // With times 0, 10 and 20, position 10.5 gives 2 and position 25 gives 3, one past the last
    // moment.
    if (m_times[i] >= position) return i;
  }
  return m_timeCount;
}

int32_t CTimeLine::FindMomentAtOrBefore(double position) const {
  int32_t found = -1;
  // With times 0, 10 and 20, position 10.5 gives 1, and any position below 0 leaves -1.
  for (int32_t i = 0; i < m_timeCount && m_times[i] <= position; ++i) found = i;
  return found;
}

// Position runs from 0 to m_eventCount, the latter appending. The caller picks it so that the
// times stay ascending; nothing here checks that. The timeline takes over the entry.
void CTimeLine::InsertAt(int32_t position, int32_t time, TimeLineEntry entry) {
  const int32_t count = m_eventCount + 1;
  m_events = static_cast<TimeLineEntry*>(VD_REALLOC(m_events, sizeof(TimeLineEntry) * static_cast<uint32_t>(count)));
  m_times = static_cast<int32_t*>(VD_REALLOC(m_times, sizeof(int32_t) * static_cast<uint32_t>(count)));
  const size_t later = static_cast<size_t>(m_eventCount - position);
  // The ranges overlap by all but one element, so this needs memmove rather than memcpy.
  std::memmove(m_events + position + 1, m_events + position, sizeof(TimeLineEntry) * later);
  std::memmove(m_times + position + 1, m_times + position, sizeof(int32_t) * later);
  m_events[position] = entry;
  m_times[position] = time;
  m_eventCount = m_timeCount = count;
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t script) {
  if (FindTime(time) >= 0) return;
  // Adding time 15 to 0, 10, 20 finds position 1 and inserts at 2, ahead of 20. When no earlier
  // moment exists, -1 + 1 puts it at the front.
  InsertAt(FindMomentAtOrBefore(time) + 1, time, TimeLine_ScriptEntry(script));
}

// Replaces an entry but leaves its time alone. With times 10 and 20, a call for 15 changes the
// moment at 10, a call for 5 also changes the one at 10, and a call for 20 does nothing.
void CTimeLine::SetScriptMoment(int32_t time, int32_t script) {
  int32_t i = FindMomentAtOrBefore(time);
  if (i < 0) {
    if (m_eventCount == 0) return;
    i = 0;
  } else if (m_times[i] == time) {
    return;
  }
  DeleteEntry(m_events[i]);
  m_events[i] = TimeLine_ScriptEntry(script);
}

void CTimeLine::ClearMoment(int32_t time) {
  const int32_t i = FindTime(time);
  if (i < 0) return;
  DeleteEntry(m_events[i]);
  // For the last moment this is 0 and nothing is moved. The arrays keep their allocated size; only
  // the counts drop.
  const size_t later = static_cast<size_t>(m_eventCount - i - 1);
  std::memmove(m_events + i, m_events + i + 1, sizeof(TimeLineEntry) * later);
  std::memmove(m_times + i, m_times + i + 1, sizeof(int32_t) * later);
  m_eventCount = m_timeCount = m_eventCount - 1;
}

bool CTimeLine::Prepare() {
  g_CurrentEventType = 100000;
  for (int32_t i = 0; i < m_timeCount; ++i) g_CurrentEventNumber = m_times[i];
  return true;
}

// ---------------------------------------------------------------- the table

bool TimeLine_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  // The old table goes before the new chunk is looked at, so a refused chunk does not bring it
  // back.
  TimeLine_ResetAll();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "timeline list");
  if (!d.Report()) return false;
  if (count == 0) return true;
  s_timelines.SetLength(static_cast<int32_t>(count));
  s_timelineNames.SetLength(static_cast<int32_t>(count));
  // The capacities show whether both arrays really grew; storing into slots that do not exist must
  // not be attempted.
  if (s_timelines.Capacity() < static_cast<int32_t>(count) || s_timelineNames.Capacity() < static_cast<int32_t>(count)) {
    GameData_ChunkError("%u timelines do not fit the table", count);
    return false;
  }
  // Entry offsets count from the start of the whole image, not from this chunk, so they need a
  // reader of their own.
  ChunkData image = GameData_ImageData();
  for (uint32_t i = 0; i < count; ++i) {
    const auto index = static_cast<int32_t>(i);
    const uint32_t entry = d.U32(4 + 4 * uint64_t{i});
    if (entry == 0) {
      s_timelines.SetAt(index, nullptr);
      s_timelineNames.SetAt(index, nullptr);
      continue;
    }
    const char* name = image.String(entry, "timeline name");
    auto* timeline = new CTimeLine();
    if (!image.ok() || !timeline->Load(image, entry)) {
      // The error text belongs to image, not to the timeline, so it can still be reported after
      // this.
      delete timeline;
      GameData_ChunkError("timeline %u at offset %u: %s", i, entry, image.error());
      return false;
    }
    // The table owns the timeline from here on; until now each failure path had to delete it.
    s_timelines.SetAt(index, timeline);
    s_timelineNames.SetAt(index, CopyName(name));
  }
  return true;
}

void TimeLine_ResetAll() {
  s_timelines.SetLength(0);
  s_timelineNames.SetLength(0);
}

void TimeLine_FreeAll() { TimeLine_ResetAll(); }

// Counts empty slots as well, so it is the upper limit for indices rather than the number of live
// timelines.
int32_t TimeLine_Count() { return s_timelines.Count(); }

bool TimeLine_Exists(int32_t index) { return s_timelines.GetAt(index) != nullptr; }

const char* TimeLine_Name(int32_t index) {
  const char* name = TimeLine_Exists(index) ? s_timelineNames.GetAt(index) : nullptr;
  // The result is never null, so callers can print it directly.
  return name != nullptr ? name : "<undefined>";
}

CTimeLine* TimeLine_Data(int32_t index) { return s_timelines.GetAt(index); }

int32_t TimeLine_FindIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < s_timelines.Count(); ++i) {
    const char* own = s_timelineNames.GetAt(i);
    if (s_timelines.GetAt(i) != nullptr && own != nullptr && std::strcmp(own, name) == 0) return i;
  }
  return -1;
}

int32_t TimeLine_Create() {
  // Deleted slots still count and are not reused. With 4 slots, the new timeline gets index 4 and
  // the name "__newtimeline4".
  const int32_t index = s_timelines.Count();
  char name[64];
  std::snprintf(name, sizeof name, "__newtimeline%d", index);
  auto* timeline = new CTimeLine();
  char* copy = CopyName(name);
  if (s_timelines.Append(timeline) < 0 || s_timelineNames.Append(copy) < 0) {
    // The arrays could not grow: leave the table as it was.
    if (s_timelines.GetAt(index) == timeline) s_timelines.SetAt(index, nullptr);
    delete timeline;
    VD_FREE(copy);
    return -1;
  }
  return index;
}

bool TimeLine_Delete(int32_t index) {
  CTimeLine* timeline = s_timelines.GetAt(index);
  if (timeline == nullptr) return false;
  delete timeline;
  // The slot stays, now null: after deleting index 1 of 3 the count is still 3, and the next
  // timeline created gets index 3.
  s_timelines.SetAt(index, nullptr);
  if (char* name = s_timelineNames.GetAt(index)) VD_FREE(name);
  s_timelineNames.SetAt(index, nullptr);
  return true;
}

bool TimeLine_PrepareAll() {
  for (int32_t i = 0; i < s_timelines.Count(); ++i) {
    CTimeLine* timeline = s_timelines.GetAt(i);
    // Empty slots are passed over, so they neither become the current event object nor end the
    // walk.
    if (timeline == nullptr) continue;
    g_CurrentEventObject = i;
    if (!timeline->Prepare()) return false;
  }
  return true;
}

void TimeLine_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("TMLN"), {&TimeLine_LoadChunk, &TimeLine_ResetAll, &TimeLine_FreeAll});
}
