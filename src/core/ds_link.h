// What the runtime core needs of the data-structure and file library, which
// is not part of the core: the tables of live ds_* structures, their lock,
// the marking of the values they hold for the collector, the fields the
// debugger's records read and edit, the grid made by CSV loading, and the
// save-area and bundle file reads. The functions are declared here and
// defined by the storage library (src/storage); a program without it links
// its stand-in.
#pragma once

#include <cstdint>

struct SValue;
class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

// One entry of a ds_map made from pairs: a text when `text` is not null,
// else the number.
struct SDsMapPair {
  const char* key;
  double number;
  const char* text;
};

// The structures' lock "DsMutex"; the thread holding it may take it again.
void DsMutex_Lock();
void DsMutex_Unlock();

// The table of each kind by index, null slots for destroyed structures;
// its length through count.
CDS_Map** DsMap_Table(int32_t* count);
CDS_List** DsList_Table(int32_t* count);
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Grid** DsGrid_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);

// Gc_MarkValue on every value the structure holds (maps: every key and
// every value).
void DsMap_Mark(CDS_Map* map, uint32_t* bits, int32_t capacity);
void DsList_Mark(CDS_List* list, uint32_t* bits, int32_t capacity);
void DsStack_Mark(CDS_Stack* stack, uint32_t* bits, int32_t capacity);
void DsQueue_Mark(CDS_Queue* queue, uint32_t* bits, int32_t capacity);
void DsGrid_Mark(CDS_Grid* grid, uint32_t* bits, int32_t capacity);
void DsPriority_Mark(CDS_Priority* priority, uint32_t* bits, int32_t capacity);

// The fields the debugger reads. A list's size and its values; a stack's
// size and values (the top at size - 1); a queue's head and tail indices
// into its values (the head is the oldest); a priority queue's size, values
// and priorities (two parallel value arrays, in storage order); a grid's
// width, height and row-major cells (x, y) at width * y + x.
int32_t CDS_List_Size(CDS_List* list);
SValue* CDS_List_Values(CDS_List* list);
int32_t CDS_Stack_Size(CDS_Stack* stack);
SValue* CDS_Stack_Values(CDS_Stack* stack);
int32_t CDS_Queue_Head(CDS_Queue* queue);
int32_t CDS_Queue_Tail(CDS_Queue* queue);
SValue* CDS_Queue_Values(CDS_Queue* queue);
int32_t CDS_Priority_Size(CDS_Priority* priority);
SValue* CDS_Priority_Values(CDS_Priority* priority);
SValue* CDS_Priority_Priorities(CDS_Priority* priority);
int32_t CDS_Grid_Width(CDS_Grid* grid);
int32_t CDS_Grid_Height(CDS_Grid* grid);
SValue* CDS_Grid_Cells(CDS_Grid* grid);
// A map's entry count, and its entries in bucket order: each call gives
// the next entry's key and value cells and advances the cursor (0 at the
// start); false once there are no more.
int32_t CDS_Map_Size(CDS_Map* map);
bool CDS_Map_Next(CDS_Map* map, int32_t* cursor, SValue** key, SValue** value);

// CDS_Grid::SetCell: the old value released, then a copy of the value by
// the copy rule. The coordinates are the caller's to check.
void CDS_Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const SValue* value);
// A new width x height grid in the first free slot of the grid table; its
// index, or -1.
int32_t DsGrid_Create(int32_t width, int32_t height);

// The file exists in the save area / among the program's own files.
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// The whole file in a new MemoryManager block the caller frees, its size
// through size; null when it cannot be read.
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);

// A new ds_map with the pairs as entries (a text value when one is given,
// else the number; of two equal keys the first), filled before it takes its
// slot, so any thread may call it; its index, or -1.
int32_t DsMap_CreateFromPairs(int32_t count, const SDsMapPair* pairs);

// (first, second, tolerance) -> -1, 0 or 1: the order of two values that
// the structures' searches and array_equals use, 0 when they count as
// equal.
int32_t Value_Compare(const SValue* first, const SValue* second, double tolerance);

// Under "DsMutex", the map at the index destroyed and its slot freed;
// nothing for an index that names no map. Any thread.
void DsMap_Free(int32_t index);
// The buffer at the index destroyed; nothing for an index that names none.
// Main thread.
void Buffer_Free(int32_t index);

// The structure at an index of its table, or null (no such structure, an
// index outside the table, or no table). The map table is read under
// "DsMutex".
CDS_List* DsList_Get(int32_t index);
CDS_Map* DsMap_Get(int32_t index);
CDS_Stack* DsStack_Get(int32_t index);
CDS_Queue* DsQueue_Get(int32_t index);
CDS_Priority* DsPriority_Get(int32_t index);
CDS_Grid* DsGrid_Get(int32_t index);

// Takes "DsMutex" for its lifetime.
class DsMutexGuard {
 public:
  DsMutexGuard() { DsMutex_Lock(); }
  ~DsMutexGuard() { DsMutex_Unlock(); }
  DsMutexGuard(const DsMutexGuard&) = delete;
  DsMutexGuard& operator=(const DsMutexGuard&) = delete;
};
