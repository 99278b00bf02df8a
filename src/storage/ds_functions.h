// The data-structure built-ins: the "DS.." family (ds_set_precision,
// ds_exists, then the stack, queue, list, map, priority-queue and grid
// built-ins, in that order), and the services that compiled code and other
// subsystems call directly.
//
// A bad structure index reports "Data structure with index does not
// exist." as a non-fatal error and the built-in then changes nothing.
// Main thread only, except what takes "DsMutex" (every map built-in and
// service).
#pragma once

#include <cstdint>

#include "core/ds_link.h"  // SDsMapPair

struct SValue;

// The family's registrar: adds its rows, in their fixed order, flag 1, and
// binds ds_grid_set and ds_grid_get as the run-time checks stand.
void DsFunctions_Register();

// ----------------------------------------------------------------- lists

// As ds_list_clear, with the index as argument.
void DsList_ClearByIndex(int32_t index);
// Appends a 64-bit integer value.
void DsList_AddInt64(int32_t index, int64_t number);
// Appends the map index as a number marked as a map.
void DsList_AddMap(int32_t listIndex, int32_t mapIndex);

// ------------------------------------------------------------------ maps

// ds_map_add for compiled code: adds only an absent key; whether it did. A
// bad index raises the run-time error "Data structure with index %d, does
// not exist".
bool DsMap_AddValue(int32_t index, const SValue* key, const SValue* value);
// As ds_map_clear.
void DsMap_Clear(int32_t index);
// Through ds_map_add with a string key (its lock, index check and message;
// an existing key is left alone): the integer as a number, the double, the
// 64-bit integer as int64, the text as a string.
void DsMap_AddInt(int32_t index, const char* key, int32_t number);
void DsMap_AddReal(int32_t index, const char* key, double number);
void DsMap_AddInt64(int32_t index, const char* key, int64_t number);
void DsMap_AddString(int32_t index, const char* key, const char* text);
// Through ds_map_add_list, with its checks and messages.
void DsMap_AddList(int32_t index, const char* key, int32_t list);
// Under "DsMutex": adds (key as a string, value) when the key is absent, for
// a map the caller has just made (no message); whether it did.
bool DsMap_AddRealLocked(int32_t index, const char* key, double number);
bool DsMap_AddStringLocked(int32_t index, const char* key, const char* text);
// A new 256-bucket map of the pairs (a text value when one is given, else
// the number; of two equal keys the first), filled before it takes its
// slot, so any thread may call it; the index.
int32_t DsMap_CreateFromPairs(int32_t count, const SDsMapPair* pairs);
// Under "DsMutex" from the look-up to the add: false for a null key or a
// map that does not exist; otherwise (key as a string, number) is added
// unless the key is present, and the answer is true either way.
bool DsMap_AddRealByIndex(int32_t index, const char* key, double number);
// Runs ds_map_destroy with the index.
void DsMap_Destroy(int32_t index);

// ---------------------------------------------------------------- queues

// One value for DsQueue_EnqueueValues: a pointer value when the pointer is
// not null, else the number.
struct SDsQueueItem {
  double number;
  void* pointer;
};
// As ds_queue_create; the index.
int32_t DsQueue_Create();
// Nothing for a negative index; otherwise ds_queue_enqueue of each item in
// order.
void DsQueue_EnqueueValues(int32_t index, int32_t count, const SDsQueueItem* items);
// For an index not negative: ds_queue_dequeue, its result in out.
void DsQueue_Dequeue(int32_t index, SValue* out);
// 0 for a negative index; otherwise ds_queue_size (0 after its error).
int32_t DsQueue_Size(int32_t index);
// For an index not negative: ds_queue_clear.
void DsQueue_Clear(int32_t index);

// ----------------------------------------------------------------- grids

// Binds the names ds_grid_set and ds_grid_get to their checked forms (checks
// on) or to the unchecked ones.
void DsGrid_SelectAccessors(bool checks);
// The cell (x, y) of a grid, for reading, from compiled code. With the
// run-time checks on, a missing grid reports the missing-structure error and
// a cell outside the grid writes the reading bounds line and gives cell
// (0, 0). A missing grid or cell gives an undefined value otherwise (and
// when the grid has no cell (0, 0)).
const SValue* DsGrid_GetCellPtr(int32_t index, int32_t x, int32_t y);
// The cell becomes a copy of the value. With the checks on a missing grid
// reports the error and a cell outside writes the writing bounds line;
// either way nothing outside the grid is written.
void DsGrid_SetCell(int32_t index, int32_t x, int32_t y, const SValue* value);
