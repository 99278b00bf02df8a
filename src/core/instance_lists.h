// The containers that carry the runner's instances and objects: the
// instance map (by id) and the object map (by index), the room's depth-
// ordered instance list whose links live in each CInstance, and growable
// pointer vectors for the step's deferred-change lists. Main thread only.
#pragma once

#include <cstdint>

#include "core/hash.h"
#include "core/memory_manager.h"

class CInstance;
class CObject;

// Instances by id: 512 buckets, made at start-up, freed at exit.
extern CHash<CInstance> g_InstanceHash;
// Objects by index: made by the object loader (null until then).
extern CHash<CObject>* g_ObjectHash;

// The instance with that id, or null (always null for a negative id).
CInstance* Instance_FindById(int32_t id);
// The object with that index, or null.
CObject* Object_FindByIndex(int32_t index);
// Deletes every instance of the instance map and empties it.
void Instance_FreeAll();

// A room's instance list, from the lowest depth (first) to the highest
// (last); equal depths keep their insertion order.
struct CInstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
};

// Inserts after the last instance whose sort depth is not above the
// instance's depth (first when there is none); records the sort depth.
void InstanceList_InsertByDepth(CInstanceList* list, CInstance* instance);
// Unlinks the instance and treats it by mode (1 delete, 2 free its memory);
// true.
bool InstanceList_Remove(CInstanceList* list, CInstance* instance, int mode);
// Unlinks the instance only; true.
bool InstanceList_Unlink(CInstanceList* list, CInstance* instance);

// A growable vector of pointers; always created with a capacity above 0.
template <typename T>
struct TPointerVector {
  explicit TPointerVector(int32_t initialCapacity) : capacity(initialCapacity) {
    items = static_cast<T**>(VD_CALLOC(sizeof(T*) * static_cast<uint32_t>(initialCapacity)));
  }
  ~TPointerVector() { VD_FREE(items); }
  TPointerVector(const TPointerVector&) = delete;
  TPointerVector& operator=(const TPointerVector&) = delete;

  T** items;
  int32_t capacity;
  int32_t count = 0;
};

// Doubles the capacity when the vector is full.
template <typename T>
void PointerVector_Reserve(TPointerVector<T>* vector) {
  if (vector->count < vector->capacity) return;
  const int32_t capacity = vector->capacity * 2;
  vector->items = static_cast<T**>(VD_REALLOC(vector->items, sizeof(T*) * static_cast<uint32_t>(capacity)));
  vector->capacity = capacity;
}

// Appends the pointer.
template <typename T>
void PointerVector_Append(TPointerVector<T>* vector, T* pointer) {
  PointerVector_Reserve(vector);
  vector->items[vector->count++] = pointer;
}

using CInstanceVector = TPointerVector<CInstance>;
// Appends the instance unless the vector already holds it.
void InstanceVector_Add(CInstanceVector* vector, CInstance* instance);
// Takes the instance out of the vector, keeping the order of the rest.
void InstanceVector_Remove(CInstanceVector* vector, const CInstance* instance);

// The deferred-change lists of the current step stage (each made at
// start-up with room for 32): instances whose object changed, instances
// waiting to be re-sorted by depth, and instances whose activation was
// requested. The game loop applies and empties them after each stage.
extern CInstanceVector g_ChangedObjectList;
extern CInstanceVector g_DepthChangedList;
extern CInstanceVector g_ActivationList;
// Takes the instance out of all three (an instance being deleted does).
void Instance_ForgetDeferred(const CInstance* instance);
