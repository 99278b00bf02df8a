// The index tables of the scripts' data structures: one per kind, where a
// structure's index is its slot. New structures take the lowest free slot;
// a table grows by 16 entries and its count (the slots handed out so far)
// never shrinks while the game runs. The tables own their structures.
//
// Also here: "DsMutex", the re-entrant lock that guards the map table, every
// map operation and the clearing of lists and maps (the HTTP thread builds
// maps too); the destruction of the structures that marked values name; the
// clean-up at shut-down; and the installation of the library's services.
#pragma once

#include <cstdint>

#include "core/value.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

// The type codes of ds_exists.
enum : int32_t {
  DS_TYPE_MAP = 1,
  DS_TYPE_LIST = 2,
  DS_TYPE_STACK = 3,
  DS_TYPE_QUEUE = 4,
  DS_TYPE_GRID = 5,
  DS_TYPE_PRIORITY = 6,
};

template <class T>
struct DsIndexTable {
  int32_t capacity = 0;
  T** entries = nullptr;  // null: a free slot
  int32_t count = 0;      // the high-water mark

  // The structure at a valid index (0 <= index < count, entry not null),
  // else null.
  T* Get(int32_t index) const { return index >= 0 && index < count ? entries[index] : nullptr; }
  bool InRange(int32_t index) const { return index >= 0 && index < count; }
  // Stores the structure (which may be null: a structure that could not be
  // made) in the lowest free slot and returns the slot; -1 when the table
  // cannot grow.
  int32_t Allocate(T* structure);
  // Frees the entry array; capacity and count 0. The structures are the
  // caller's to destroy first.
  void FreeEntries();
};

extern DsIndexTable<CDS_Map> g_DsMaps;
extern DsIndexTable<CDS_List> g_DsLists;
extern DsIndexTable<CDS_Stack> g_DsStacks;
extern DsIndexTable<CDS_Queue> g_DsQueues;
extern DsIndexTable<CDS_Grid> g_DsGrids;
extern DsIndexTable<CDS_Priority> g_DsPriorities;

// "DsMutex": made on first use; the thread holding it may take it again.
void DsMutex_Lock();
void DsMutex_Unlock();
class DsLock {
 public:
  DsLock() { DsMutex_Lock(); }
  ~DsLock() { DsMutex_Unlock(); }
  DsLock(const DsLock&) = delete;
  DsLock& operator=(const DsLock&) = delete;
};

// A list or map on the clearing set while its Clear runs (under
// "DsMutex"): a marked value that leads back to it, directly or through
// other structures, leaves it alone instead of destroying it again.
class DsClearScope {
 public:
  explicit DsClearScope(const void* structure);
  ~DsClearScope();
  DsClearScope(const DsClearScope&) = delete;
  DsClearScope& operator=(const DsClearScope&) = delete;
};

// An element whose kind word has low 16 bits 0 and a mark names a nested
// structure by its truncated number: with the map mark, the map at that
// index is destroyed and its slot freed; otherwise, with the list mark, the
// list. A free slot, an index outside the table or a structure being
// cleared is skipped. Under "DsMutex".
void Ds_DestroyMarked(const SValue* element);

// Empty the slot, then destroy the structure (nested structures with it).
// Nothing for a free slot or an index outside the table.
void DsMap_DestroyAt(int32_t index);
void DsList_DestroyAt(int32_t index);

// Stores a new structure in the lowest free slot of its table and returns
// the slot; -1, the structure deleted, when the table cannot grow.
template <class T>
int32_t DsTable_Adopt(DsIndexTable<T>& table, T* structure) {
  const int32_t index = table.Allocate(structure);
  if (index < 0) delete structure;
  return index;
}
// Empties the slot, then destroys the structure (a mark that names the slot
// again on the way down finds nothing); nothing for a free slot or an index
// outside the table.
template <class T>
void DsTable_Destroy(DsIndexTable<T>& table, int32_t index) {
  T* structure = table.Get(index);
  if (structure == nullptr) return;
  table.entries[index] = nullptr;
  delete structure;
}

// New structures in the lowest free slot of their table; the index.
int32_t DsList_Create();
int32_t DsMap_Create();  // the slot taken under "DsMutex"
// A map made and filled by the caller, stored under "DsMutex"; -1 (the map
// deleted) when the table cannot grow.
int32_t DsMap_Adopt(CDS_Map* map);
// A width x height grid of zeros. A size that is negative or whose cell
// count passes DS_MAX_SLOTS gives no grid: the slot stays free-but-counted,
// so its index reports the missing-structure error.
int32_t DsGrid_Create(int32_t width, int32_t height);

// "Data structure with index does not exist." as a non-fatal error.
void Ds_ReportMissing();

// The runner's shut-down: under "DsMutex", every map, then every list
// (nested structures with them), then every stack, queue, grid and priority
// queue is destroyed; the tables are freed.
void DsShutdown();

// The run-time checks as the data structures see them (on at start): while
// on, a grid's maximum and minimum warn about mixed strings and numbers and
// the grid cell accessors check (setting them rebinds ds_grid_set and
// ds_grid_get).
void Ds_SetRuntimeChecks(bool on);
bool Ds_RuntimeChecks();

// Adds the "DS.." built-in family.
void DataStructures_Init();
