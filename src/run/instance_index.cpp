// The spatial index of instances for the collision queries' list walks.
#include "run/instance_index.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/instance.h"
#include "core/instance_index.h"
#include "core/instance_lists.h"
#include "data/object.h"
#include "data/room.h"
#include "run/collision_tree.h"

namespace {

constexpr int32_t kCellShift = 5;  // 32 x 32 cells
// The most cells one instance may be filed in; a larger one goes to s_everywhere. A box from 0 to
// 511 both ways covers 16 x 16 = 256 cells and still fits, while one pixel more in width makes 17
// x 16 = 272.
constexpr int64_t kMaxFiledCells = 256;
// The most cells a query may visit. An area from 0 to 255 both ways takes 8 x 8 = 64 and is
// accepted; reaching 256 in one direction makes 72 and Begin refuses.
constexpr int64_t kMaxWalkCells = 64;
// The most instances a walk over all objects collects and sorts before it gives up.
constexpr size_t kMaxGathered = 256;
// Beyond this a float no longer holds every whole number near it with room
// to spare, and the queries' own box tests round.
constexpr float kFarthest = 4194304.0f;
constexpr int32_t kFarthestWhole = 4194304;

struct SEntry {
  uint64_t key;  // the list order (listed instances), else the address
  CInstance* instance;
};

// Entries stay sorted by ascending key: Erase finds them by binary search and Next merges buckets
// on that order.
struct SBucket {
  CObject* object;  // whose lists hold these instances; null: none
  std::vector<SEntry> entries;  // by key
};

struct SCell {
  std::vector<SBucket> buckets;
};

bool s_enabled = true;
// Set while a walk is under way. Walks hold raw pointers into the entry vectors, and a second
// Begin would call Settle, which can move them; so only one walk may run at a time.
bool s_walking = false;
std::unordered_map<uint64_t, SCell> s_cells;
// Holds the instances that can't be placed in cells. Both kinds of walk read it in full, whatever
// the area.
SCell s_everywhere;
// Number of the latest gathering; an instance whose seen mark equals it has already been met in
// that gathering.
uint64_t s_gather = 0;

// The numbering of the active list.
uint64_t s_activeWalk = 0;
uint64_t s_activeEdits = 0;
const CRoom* s_activeRoom = nullptr;
const CInstance* s_activeFirst = nullptr;
int32_t s_activeCount = -1;

uint64_t CellKey(int32_t column, int32_t row) {
  // Both halves go through uint32_t first. A row of -1 widened directly would fill the upper 32
  // bits with ones and wipe out the column.
  return (uint64_t{static_cast<uint32_t>(column)} << 32) | static_cast<uint32_t>(row);
}

int32_t CellOf(int32_t v) { return v >> kCellShift; }  // rounds down, also below 0

uint64_t KeyOf(const CInstance* instance) {
  const SInstanceIndexState& state = instance->m_index;
  return state.listedObject != nullptr ? state.listedOrder
                                       : static_cast<uint64_t>(reinterpret_cast<uintptr_t>(instance));
}

}  // namespace

bool InstanceIndex_Skeletal(const CInstance* instance) {
  // An instance with a skeleton of its own is settled here, without looking at its sprite.
  if (instance->m_skeleton != nullptr) return true;
  CSprite* sprite = Sprite_Data(instance->sprite_index);
  if (sprite == nullptr) return false;
  SSpriteInfo info{0, 0, {0, 0, 0, 0}, 0, 0, false, nullptr};
  CSprite_GetInfo(sprite, &info);
  return info.type == SPRITE_TYPE_SKELETON;
}

namespace {

bool Near(int32_t v) { return v >= -kFarthestWhole && v <= kFarthestWhole; }

// The cells of the box: false when it lies too far out or spans too many.
bool CellsOfBox(const SBoundingBox& box, int32_t cells[4]) {
  SIndexArea area;
  if (!InstanceIndex_AreaOfBox(box, &area)) return false;
  cells[0] = CellOf(area.left);
  cells[1] = CellOf(area.top);
  cells[2] = CellOf(area.right);
  cells[3] = CellOf(area.bottom);
  // Counted in 64 bits because coordinates up to 4194304 either way can span 262145 cells per
  // side, whose product overflows 32 bits.
  return (int64_t{cells[2]} - cells[0] + 1) * (int64_t{cells[3]} - cells[1] + 1) <= kMaxFiledCells;
}

SBucket* FindBucket(SCell& cell, const CObject* object) {
  for (SBucket& bucket : cell.buckets) {
    if (bucket.object == object) return &bucket;
  }
  return nullptr;
}

bool ByKey(const SEntry& a, uint64_t key) { return a.key < key; }

// Puts the entry at its sorted place, creating the object's bucket on first use. It doesn't look
// for an existing entry, which is why File calls Unfile first.
void Insert(SCell& cell, CObject* object, uint64_t key, CInstance* instance) {
  SBucket* bucket = FindBucket(cell, object);
  if (bucket == nullptr) {
    cell.buckets.push_back(SBucket{object, {}});
    bucket = &cell.buckets.back();
  }
  std::vector<SEntry>& entries = bucket->entries;
  entries.insert(std::lower_bound(entries.begin(), entries.end(), key, ByKey), SEntry{key, instance});
}

// Takes the entry out; true when the cell is left empty.
bool Erase(SCell& cell, const CObject* object, uint64_t key, const CInstance* instance) {
  SBucket* bucket = FindBucket(cell, object);
  // With no bucket for the object there is nothing to remove, but the caller still learns whether
  // the cell is empty.
  if (bucket == nullptr) return cell.buckets.empty();
  std::vector<SEntry>& entries = bucket->entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), key, ByKey);
  // lower_bound may land on another instance's entry when the key is absent, so the instance is
  // compared before anything is erased.
  if (at != entries.end() && at->instance == instance) entries.erase(at);
  if (entries.empty()) {
    *bucket = std::move(cell.buckets.back());
    cell.buckets.pop_back();
  }
  return cell.buckets.empty();
}

// Calls each with the key of every cell in the box, edges included. The corners must be in order,
// left to right and top to bottom, since the loops stop only on meeting the far edge exactly.
template <class Each>
void ForEachCell(const int32_t cells[4], Each each) {
  for (int32_t column = cells[0];; ++column) {
    for (int32_t row = cells[1];; ++row) {
      each(CellKey(column, row));
      if (row == cells[3]) break;
    }
    if (column == cells[2]) break;
  }
}

// Works from the object, key and cells remembered at filing time, not the current ones. The list
// order or box may have changed since, and the entries still sit under the old values. Cells left
// empty are removed from the map.
void Unfile(CInstance* instance) {
  SInstanceIndexState& state = instance->m_index;
  if (state.filed == SInstanceIndexState::kEverywhere) {
    Erase(s_everywhere, state.filedObject, state.filedKey, instance);
  } else if (state.filed == SInstanceIndexState::kInCells) {
    ForEachCell(state.filedCells, [&](uint64_t key) {
      auto found = s_cells.find(key);
      if (found != s_cells.end() && Erase(found->second, state.filedObject, state.filedKey, instance))
        s_cells.erase(found);
    });
  }
  state.filed = SInstanceIndexState::kNotFiled;
  state.filedObject = nullptr;
}

void Forget(CInstance* instance) { Unfile(instance); }

void File(CInstance* instance) {
  SInstanceIndexState& state = instance->m_index;
  int32_t cells[4] = {0, 0, 0, 0};
  // A box marked dirty, a skeletal instance or a box that is too far out or too large sends the
  // instance to s_everywhere, so that no walk misses it.
  const bool everywhere = instance->m_bboxDirty != 0 || InstanceIndex_Skeletal(instance) || !CellsOfBox(instance->m_bbox, cells);
  CObject* object = state.listedObject;
  const uint64_t key = KeyOf(instance);
  if (state.filedObject == object && state.filedKey == key) {
    if (everywhere && state.filed == SInstanceIndexState::kEverywhere) return;
    const int32_t* held = state.filedCells;
    // The old filing is kept when it covers the new cells, so small moves cost nothing. Held
    // columns 0 to 2 still serve a box now in columns 1 to 2; the walk may then offer the instance
    // for a cell it has left, so a walk yields candidates and not hits.
    if (!everywhere && state.filed == SInstanceIndexState::kInCells && held[0] <= cells[0] && held[1] <= cells[1] &&
        held[2] >= cells[2] && held[3] >= cells[3])
      return;
  }
  Unfile(instance);
  state.filedObject = object;
  state.filedKey = key;
  if (everywhere) {
    Insert(s_everywhere, object, key, instance);
    state.filed = SInstanceIndexState::kEverywhere;
    return;
  }
  ForEachCell(cells, [&](uint64_t cellKey) { Insert(s_cells[cellKey], object, key, instance); });
  // Remembered for Unfile, which must visit exactly these cells later.
  std::copy(cells, cells + 4, state.filedCells);
  state.filed = SInstanceIndexState::kInCells;
}

// Files every touched instance again.
void Settle() {
  // The static makes the registration happen once, on the first Settle. Nothing is filed before
  // that, so Forget has nothing to undo earlier.
  static const bool s_forgets = (InstanceIndex_SetForget(&Forget), true);
  (void)s_forgets;
  while (CInstance* instance = InstanceIndex_FirstTouched()) {
    InstanceIndex_Untouch(instance);
    File(instance);
  }
}

// Numbers the current room's active list when it changed since the last
// numbering.
void NumberActiveList() {
  const CRoom* room = Run_CurrentRoom;
  const CInstance* first = room != nullptr ? room->m_active.first : nullptr;
  const int32_t count = room != nullptr ? room->m_active.count : 0;
  // Any difference in room, first instance, count or edit number forces a new numbering; the test
  // for 0 covers the first call ever.
  if (s_activeWalk != 0 && room == s_activeRoom && first == s_activeFirst && count == s_activeCount &&
      g_InstanceListEdits == s_activeEdits)
    return;
  ++s_activeWalk;
  s_activeRoom = room;
  s_activeFirst = first;
  s_activeCount = count;
  s_activeEdits = g_InstanceListEdits;
  if (room == nullptr) return;
  int32_t position = 0;
  for (CInstance* at = room->m_active.first; at != nullptr; at = at->m_next) {
    // Stamps the instance as part of this numbering. Instances no longer in the list keep an older
    // stamp, which is how Begin tells them apart without clearing anything.
    at->m_index.activeWalk = s_activeWalk;
    at->m_index.activePosition = position++;
  }
}

// No new walk starts while the index is off, another walk runs or the collision tree is on.
bool Usable() { return s_enabled && !s_walking && !Collision_TreeOn(); }

}  // namespace

bool InstanceIndex_AreaOfRect(float x1, float y1, float x2, float y2, SIndexArea* area) {
  for (float v : {x1, y1, x2, y2}) {
    if (!(v >= -kFarthest && v <= kFarthest)) return false;  // also NaN
  }
  // Rounding down, not towards zero, keeps areas below 0 in the right cell: -0.5 becomes -1 and so
  // cell -1, where a bare cast would give 0. The corners may come in either order.
  area->left = static_cast<int32_t>(std::floor(std::min(x1, x2)));
  area->right = static_cast<int32_t>(std::floor(std::max(x1, x2)));
  area->top = static_cast<int32_t>(std::floor(std::min(y1, y2)));
  area->bottom = static_cast<int32_t>(std::floor(std::max(y1, y2)));
  return true;
}

// Orders the edges so that left <= right and top <= bottom, as ForEachCell needs. When it returns
// false, area is left unwritten.
bool InstanceIndex_AreaOfBox(const SBoundingBox& box, SIndexArea* area) {
  if (!Near(box.left) || !Near(box.right) || !Near(box.top) || !Near(box.bottom)) return false;
  area->left = std::min(box.left, box.right);
  area->right = std::max(box.left, box.right);
  area->top = std::min(box.top, box.bottom);
  area->bottom = std::max(box.top, box.bottom);
  return true;
}

CInstanceIndexWalk::~CInstanceIndexWalk() {
  // Only a walk that really began clears the flag; one that was refused because another was
  // running must not release that other one.
  if (m_active) s_walking = false;
}

// Prepares a walk over the candidates for an area. A target of -3 means all objects; otherwise it
// is an object index, and objects that inherit from it count too. False means the index can't
// answer and no walk has begun. An object that has begun can't begin again.
bool CInstanceIndexWalk::Begin(int32_t target, const SIndexArea& area) {
  if (m_active || !Usable()) return false;
  const bool all = target == -3;
  CObject* object = nullptr;
  if (!all) {
    if (target < 0 || target >= static_cast<int32_t>(OBJECT_INDEX_LIMIT) || InstanceIndex_ListsIrregular())
      return false;
    object = Object_FindByIndex(target);
    if (object == nullptr) return false;
  }
  const int32_t cells[4] = {CellOf(area.left), CellOf(area.top), CellOf(area.right), CellOf(area.bottom)};
  if ((int64_t{cells[2]} - cells[0] + 1) * (int64_t{cells[3]} - cells[1] + 1) > kMaxWalkCells) return false;
  // Must come before any pointer is taken: filing inserts into the entry vectors, which can move
  // their storage.
  Settle();
  m_ranges.clear();
  m_found.clear();
  m_next = 0;
  m_last = nullptr;
  if (all) {
    NumberActiveList();
    ++s_gather;
    bool fits = true;
    auto gather = [&](const SCell& cell) {
      for (const SBucket& bucket : cell.buckets) {
        for (const SEntry& entry : bucket.entries) {
          SInstanceIndexState& state = entry.instance->m_index;
          // An instance spanning several cells turns up in each of them; the mark lets only the
          // first meeting through.
          if (state.seen == s_gather) continue;
          state.seen = s_gather;
          // Leaves out instances that are filed but not in the current room's active list.
          if (state.activeWalk != s_activeWalk) continue;
          // Tested only for a new, active instance, so exactly 256 still succeed and the 257th
          // makes Begin return false.
          if (m_found.size() == kMaxGathered) {
            fits = false;
            return;
          }
          m_found.push_back(entry.instance);
        }
      }
    };
    gather(s_everywhere);
    ForEachCell(cells, [&](uint64_t key) {
      if (!fits) return;
      auto found = s_cells.find(key);
      if (found != s_cells.end()) gather(found->second);
    });
    if (!fits) return false;
    // Cells deliver instances in no useful order; sorting by position restores the order of the
    // active list.
    std::sort(m_found.begin(), m_found.end(), [](const CInstance* a, const CInstance* b) {
      return a->m_index.activePosition < b->m_index.activePosition;
    });
    m_ordered = true;
  } else {
    auto take = [&](const SCell& cell) {
      for (const SBucket& bucket : cell.buckets) {
        // Bucket without an object holds unlisted instances keyed by address, which belong to no
        // object's list.
        if (bucket.object == nullptr || bucket.entries.empty()) continue;
        if (bucket.object != object && !bucket.object->InheritsFrom(target)) continue;
        // Only the bounds of the sorted run are noted, nothing is copied. Next then merges the
        // runs.
        m_ranges.push_back(SRange{bucket.entries.data(), bucket.entries.data() + bucket.entries.size()});
      }
    };
    take(s_everywhere);
    ForEachCell(cells, [&](uint64_t key) {
      auto found = s_cells.find(key);
      if (found != s_cells.end()) take(found->second);
    });
    m_ordered = false;
  }
  m_active = true;
  s_walking = true;
  return true;
}

// For all objects it steps through the sorted m_found. For one object it takes the smallest key
// among the fronts of all ranges each time, which yields ascending list order across cells and
// child objects. Null marks the end.
CInstance* CInstanceIndexWalk::Next() {
  if (!m_active) return nullptr;
  if (m_ordered) return m_next < m_found.size() ? m_found[m_next++] : nullptr;
  for (;;) {
    SRange* best = nullptr;
    for (SRange& range : m_ranges) {
      if (range.at == range.end) continue;
      if (best == nullptr || static_cast<const SEntry*>(range.at)->key < static_cast<const SEntry*>(best->at)->key)
        best = &range;
    }
    if (best == nullptr) return nullptr;
    const SEntry* entry = static_cast<const SEntry*>(best->at);
    best->at = entry + 1;
    // An instance filed in several cells comes once from each; they follow
    // one another, having the same key.
    if (entry->instance == m_last) continue;
    m_last = entry->instance;
    return entry->instance;
  }
}

// Affects only later calls of Begin; a walk under way runs on, and existing filings are kept.
void InstanceIndex_SetEnabled(bool enabled) { s_enabled = enabled; }

bool InstanceIndex_Enabled() { return s_enabled; }

// Empties the index and touches each instance it held, so the next Settle files them afresh. The
// filed state must be reset too, or File could take the old filing as still good and return early.
void InstanceIndex_Clear() {
  auto drop = [](SCell& cell) {
    for (SBucket& bucket : cell.buckets) {
      for (SEntry& entry : bucket.entries) {
        SInstanceIndexState& state = entry.instance->m_index;
        state.filed = SInstanceIndexState::kNotFiled;
        state.filedObject = nullptr;
        InstanceIndex_Touch(entry.instance);
      }
    }
    cell.buckets.clear();
  };
  drop(s_everywhere);
  for (auto& [key, cell] : s_cells) drop(cell);
  s_cells.clear();
  s_activeCount = -1;  // numbered again at the next walk
}

// Takes room coordinates, not cell numbers: (40, -1) looks in column 1, row -1. It doesn't call
// Settle, so touched instances still appear where they were last filed.
std::vector<CInstance*> InstanceIndex_CellAt(int32_t x, int32_t y) {
  std::vector<CInstance*> held;
  auto found = s_cells.find(CellKey(CellOf(x), CellOf(y)));
  if (found == s_cells.end()) return held;
  for (const SBucket& bucket : found->second.buckets)
    for (const SEntry& entry : bucket.entries) held.push_back(entry.instance);
  return held;
}

// Like InstanceIndex_CellAt, shows the filing as it stands, without settling touched instances
// first.
std::vector<CInstance*> InstanceIndex_Everywhere() {
  std::vector<CInstance*> held;
  for (const SBucket& bucket : s_everywhere.buckets)
    for (const SEntry& entry : bucket.entries) held.push_back(entry.instance);
  return held;
}
