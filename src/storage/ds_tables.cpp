/*
 * Gives structures of six kinds their integer indexes, one table for each kind, and destroys them
 * together with the structures their marked elements name. Destruction empties the table slot,
 * then deletes; deleting a list clears it, and that can come back through Ds_DestroyMarked to
 * further slots. The re-entrant mutex and the set of running clears let this recursion proceed
 * without deadlock or double destruction. Small functions near the end give access to the tables
 * and the containers' fields.
 */
#include "storage/ds_tables.h"

#include <algorithm>
#include <vector>

#include "core/builtin_families.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/threads.h"
#include "storage/ds_functions.h"
#include "storage/ds_grid.h"
#include "storage/ds_map.h"
#include "storage/ds_priority.h"
#include "storage/ds_sequence.h"
#include "storage/buffer.h"
#include "storage/load_save.h"
#include "storage/value_compare.h"

DsIndexTable<CDS_Map> g_DsMaps;
DsIndexTable<CDS_List> g_DsLists;
DsIndexTable<CDS_Stack> g_DsStacks;
DsIndexTable<CDS_Queue> g_DsQueues;
DsIndexTable<CDS_Grid> g_DsGrids;
DsIndexTable<CDS_Priority> g_DsPriorities;

template <class T>
int32_t DsIndexTable<T>::Allocate(T* structure) {
  // Holes are filled before the table grows: once index 1 of 0, 1, 2 is destroyed, the next
  // structure gets 1, so an index kept from before can come to name a new structure.
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i] == nullptr) {
      entries[i] = structure;
      return i;
    }
  }
  if (count >= capacity) {
    const int64_t grown = int64_t{count} + 16;
    if (grown * static_cast<int64_t>(sizeof(T*)) > INT32_MAX) return -1;
    auto** bigger = static_cast<T**>(VD_REALLOC(entries, static_cast<uint32_t>(grown * sizeof(T*))));
    if (bigger == nullptr) return -1;
    std::fill(bigger + capacity, bigger + grown, nullptr);
    entries = bigger;
    capacity = static_cast<int32_t>(grown);
  }
  entries[count] = structure;
  return count++;
}

template <class T>
void DsIndexTable<T>::FreeEntries() {
  VD_FREE(entries);
  entries = nullptr;
  capacity = 0;
  count = 0;
}

// The member functions are defined in this source, so other sources can link to them only for the
// kinds listed here; a new kind needs its own line.
template struct DsIndexTable<CDS_Map>;
template struct DsIndexTable<CDS_List>;
template struct DsIndexTable<CDS_Stack>;
template struct DsIndexTable<CDS_Queue>;
template struct DsIndexTable<CDS_Grid>;
template struct DsIndexTable<CDS_Priority>;

namespace {

bool s_runtimeChecks = true;

// The lists and maps whose Clear is running, innermost last; only touched
// under "DsMutex", which every Clear holds.
std::vector<const void*>& Clearing() {
  static std::vector<const void*> structures;
  return structures;
}

// Matters when a list is cleared directly and so still sits in its slot. If list 0 holds a
// list-marked 0, its Clear reaches its own index, and without this test the list would be deleted
// in the middle of its loop.
bool BeingCleared(const void* structure) {
  const std::vector<const void*>& clearing = Clearing();
  return std::find(clearing.begin(), clearing.end(), structure) != clearing.end();
}

// True when the table holds a structure at the index (destroyed now, unless
// it is being cleared further up).
template <class T>
bool DestroyNested(DsIndexTable<T>& table, int32_t index) {
  T* structure = table.Get(index);
  if (structure == nullptr) return false;
  if (!BeingCleared(structure)) DsTable_Destroy(table, index);
  return true;
}

// The entry array goes last because DsTable_Destroy still reads and writes it.
template <class T>
void DestroyTable(DsIndexTable<T>& table) {
  for (int32_t i = 0; i < table.count; ++i) DsTable_Destroy(table, i);
  table.FreeEntries();
}

// Gives out the live array, not a copy. The count includes freed slots, so callers must expect
// null entries, and the array may move when Allocate grows the table.
template <class T>
T** TableOf(DsIndexTable<T>& table, int32_t* count) {
  *count = table.count;
  return table.entries;
}

Mutex& DsMutex() {
  static Mutex mutex = Mutex_Create("DsMutex");
  return mutex;
}

}  // namespace

// Locks nest on one thread: DsList_DestroyAt locks, then the list's Clear and Ds_DestroyMarked
// lock again.
void DsMutex_Lock() { Mutex_Lock(&DsMutex()); }
void DsMutex_Unlock() { Mutex_Unlock(&DsMutex()); }

// Scopes end in reverse order of their start, so the pop removes the structure its own constructor
// pushed. The lock must already be held.
DsClearScope::DsClearScope(const void* structure) { Clearing().push_back(structure); }
DsClearScope::~DsClearScope() { Clearing().pop_back(); }

void Ds_DestroyMarked(const SValue* element) {
  const uint32_t kind = element->kind;
  if ((kind & 0xFFFFu) != 0 || (kind & (VALUE_MARK_MAP | VALUE_MARK_LIST)) == 0) return;
  // The fraction is dropped, so 3.7 names slot 3.
  const int32_t index = Real_TruncToInt32(element->real);
  DsLock lock;
  // With both marks and index 4, an existing map 4 ends the work, even if it is only skipped as
  // being cleared; list 4 is tried when there is no map 4.
  if ((kind & VALUE_MARK_MAP) != 0 && DestroyNested(g_DsMaps, index)) return;
  if ((kind & VALUE_MARK_LIST) != 0) DestroyNested(g_DsLists, index);
}

void DsMap_DestroyAt(int32_t index) {
  DsLock lock;
  DsTable_Destroy(g_DsMaps, index);
}

void DsList_DestroyAt(int32_t index) {
  DsLock lock;
  DsTable_Destroy(g_DsLists, index);
}

// Takes no lock, unlike DsMap_Create: it is the map table that the HTTP thread adds to as well.
int32_t DsList_Create() { return DsTable_Adopt(g_DsLists, new CDS_List); }

int32_t DsMap_Create() { return DsMap_Adopt(new CDS_Map); }

int32_t DsMap_Adopt(CDS_Map* map) {
  DsLock lock;
  return DsTable_Adopt(g_DsMaps, map);
}

int32_t DsGrid_Create(int32_t width, int32_t height) {
  CDS_Grid* grid = CDS_Grid::Create(width, height);
  // After the report the null grid is still adopted, so the caller gets an index whose look-up
  // finds nothing. The slot counts as free, and a later grid can take it.
  if (grid == nullptr) Ds_ReportMissing();
  return DsTable_Adopt(g_DsGrids, grid);
}

void Ds_ReportMissing() {
  if (g_ErrorReportHooks.reportRuntime != nullptr)
    g_ErrorReportHooks.reportRuntime("Data structure with index does not exist.", false);
}

void DsShutdown() {
  DsLock lock;
  // Destroying one structure can empty slots further on; those indexes then find null and are
  // passed over. Both entry arrays outlive both loops because marks are still looked up in them.
  for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyAt(i);
  for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyAt(i);
  g_DsMaps.FreeEntries();
  g_DsLists.FreeEntries();
  DestroyTable(g_DsStacks);
  DestroyTable(g_DsQueues);
  DestroyTable(g_DsGrids);  // a grid empties itself to 0 x 0 as it goes
  DestroyTable(g_DsPriorities);
}

void Ds_SetRuntimeChecks(bool on) {
  // The flag and the grid accessors change together, so that Ds_RuntimeChecks agrees with what the
  // accessors do.
  s_runtimeChecks = on;
  DsGrid_SelectAccessors(on);
}
bool Ds_RuntimeChecks() { return s_runtimeChecks; }

CDS_Map** DsMap_Table(int32_t* count) { return TableOf(g_DsMaps, count); }
CDS_List** DsList_Table(int32_t* count) { return TableOf(g_DsLists, count); }
CDS_Stack** DsStack_GetTable(int32_t* count) { return TableOf(g_DsStacks, count); }
CDS_Queue** DsQueue_GetTable(int32_t* count) { return TableOf(g_DsQueues, count); }
CDS_Grid** DsGrid_GetTable(int32_t* count) { return TableOf(g_DsGrids, count); }
CDS_Priority** DsPriority_GetTable(int32_t* count) { return TableOf(g_DsPriorities, count); }
void DsMap_Mark(CDS_Map* map, uint32_t* bits, int32_t capacity) { map->MarkValues(bits, capacity); }
void DsList_Mark(CDS_List* list, uint32_t* bits, int32_t capacity) { list->MarkValues(bits, capacity); }
void DsStack_Mark(CDS_Stack* stack, uint32_t* bits, int32_t capacity) { stack->MarkValues(bits, capacity); }
void DsQueue_Mark(CDS_Queue* queue, uint32_t* bits, int32_t capacity) { queue->MarkValues(bits, capacity); }
void DsGrid_Mark(CDS_Grid* grid, uint32_t* bits, int32_t capacity) { grid->MarkValues(bits, capacity); }
void DsPriority_Mark(CDS_Priority* priority, uint32_t* bits, int32_t capacity) {
  priority->MarkValues(bits, capacity);
}
int32_t CDS_List_Size(CDS_List* list) { return list->Size(); }
SValue* CDS_List_Values(CDS_List* list) { return list->m_elements; }
int32_t CDS_Stack_Size(CDS_Stack* stack) { return stack->Size(); }
SValue* CDS_Stack_Values(CDS_Stack* stack) { return stack->m_elements; }
// Head and tail are raw slot indexes: with head 3 and tail 5 the live values are in slots 3 and 4.
int32_t CDS_Queue_Head(CDS_Queue* queue) { return queue->m_head; }
int32_t CDS_Queue_Tail(CDS_Queue* queue) { return queue->m_tail; }
SValue* CDS_Queue_Values(CDS_Queue* queue) { return queue->m_elements; }
int32_t CDS_Priority_Size(CDS_Priority* priority) { return priority->Size(); }
SValue* CDS_Priority_Values(CDS_Priority* priority) { return priority->m_values; }
SValue* CDS_Priority_Priorities(CDS_Priority* priority) { return priority->m_priorities; }
int32_t CDS_Grid_Width(CDS_Grid* grid) { return grid->m_width; }
int32_t CDS_Grid_Height(CDS_Grid* grid) { return grid->m_height; }
SValue* CDS_Grid_Cells(CDS_Grid* grid) { return grid->m_cells; }
int32_t CDS_Map_Size(CDS_Map* map) { return map->Size(); }
// At the end the cursor and both out pointers are left untouched. Otherwise they point at the
// entry's own key and value, not at copies.
bool CDS_Map_Next(CDS_Map* map, int32_t* cursor, SValue** key, SValue** value) {
  SDsMapEntry* entry = map->EntryAt(*cursor);
  if (entry == nullptr) return false;
  *key = &entry->key;
  *value = &entry->value;
  ++*cursor;
  return true;
}
void CDS_Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const SValue* value) { grid->SetCell(x, y, value); }
void DsMap_Free(int32_t index) {
  DsLock lock;
  DsMap_DestroyAt(index);
}

void DataStructures_Init() {
  Function_AddFamily("DS..", &DsFunctions_Register);
}
