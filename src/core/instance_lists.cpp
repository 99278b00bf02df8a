// Instance and object maps, the depth-ordered room list and the pointer
// vectors.
#include "core/instance_lists.h"

#include "core/instance.h"
#include "core/instance_index.h"

CHash<CInstance> g_InstanceHash(512);
CHash<CObject>* g_ObjectHash = nullptr;

CInstanceVector g_ChangedObjectList(32);
CInstanceVector g_DepthChangedList(32);
CInstanceVector g_ActivationList(32);

CInstance* Instance_FindById(int32_t id) {
  if (id < 0) return nullptr;
  return g_InstanceHash.Find(id);
}

CObject* Object_FindByIndex(int32_t index) {
  if (g_ObjectHash == nullptr) return nullptr;
  return g_ObjectHash->Find(index);
}

void Instance_FreeAll() {
  // Each step takes the map's first node out, deleting its instance; the
  // walk stops at a node without a value and the rest goes in one sweep.
  for (;;) {
    CHash<CInstance>::Iterator it;
    CInstance* instance = g_InstanceHash.IterateBegin(&it);
    if (instance == nullptr) break;
    g_InstanceHash.RemoveAndDelete(it.node->key, HASH_DELETE);
  }
  g_InstanceHash.DeleteAll(HASH_DELETE);
}

// ------------------------------------------------------------ room lists

void InstanceList_InsertByDepth(CInstanceList* list, CInstance* instance) {
  ++g_InstanceListEdits;
  ++list->count;
  instance->m_sortDepth = instance->depth;
  if (list->first == nullptr) {
    list->first = list->last = instance;
    instance->m_next = instance->m_previous = nullptr;
    return;
  }
  for (CInstance* at = list->last; at != nullptr; at = at->m_previous) {
    if (at->m_sortDepth <= instance->depth) {
      instance->m_previous = at;
      instance->m_next = at->m_next;
      if (at->m_next != nullptr) at->m_next->m_previous = instance;
      else list->last = instance;
      at->m_next = instance;
      return;
    }
  }
  instance->m_previous = nullptr;
  instance->m_next = list->first;
  list->first->m_previous = instance;
  list->first = instance;
}

namespace {

void InstanceListsUnlink(CInstanceList* list, CInstance* instance) {
  ++g_InstanceListEdits;
  if (instance->m_previous != nullptr) instance->m_previous->m_next = instance->m_next;
  else if (list->first == instance) list->first = instance->m_next;
  if (instance->m_next != nullptr) instance->m_next->m_previous = instance->m_previous;
  else if (list->last == instance) list->last = instance->m_previous;
  instance->m_next = instance->m_previous = nullptr;
  --list->count;
}

}  // namespace

bool InstanceList_Remove(CInstanceList* list, CInstance* instance, int mode) {
  InstanceListsUnlink(list, instance);
  if (mode == HASH_DELETE) delete instance;
  else if (mode == HASH_FREE) VD_FREE(instance);
  return true;
}

bool InstanceList_Unlink(CInstanceList* list, CInstance* instance) {
  InstanceListsUnlink(list, instance);
  return true;
}

// --------------------------------------------------------- pointer vectors

namespace {

// The instance's record of its place in one of the deferred-change lists;
// null for any other vector.
int32_t* DeferredPlace(const CInstanceVector* vector, CInstance* instance) {
  if (vector == &g_ChangedObjectList) return &instance->m_deferredAt[0];
  if (vector == &g_DepthChangedList) return &instance->m_deferredAt[1];
  if (vector == &g_ActivationList) return &instance->m_deferredAt[2];
  return nullptr;
}

}  // namespace

void InstanceVector_Remove(CInstanceVector* vector, const CInstance* instance) {
  int32_t kept = 0;
  for (int32_t i = 0; i < vector->count; ++i) {
    CInstance* item = vector->items[i];
    if (item == instance) continue;
    if (kept != i && item != nullptr) {
      if (int32_t* place = DeferredPlace(vector, item)) *place = kept;
    }
    vector->items[kept++] = item;
  }
  vector->count = kept;
}

void Instance_ForgetDeferred(const CInstance* instance) {
  InstanceVector_Remove(&g_ChangedObjectList, instance);
  InstanceVector_Remove(&g_DepthChangedList, instance);
  InstanceVector_Remove(&g_ActivationList, instance);
}

void InstanceVector_Add(CInstanceVector* vector, CInstance* instance) {
  PointerVector_Reserve(vector);
  int32_t* place = instance != nullptr ? DeferredPlace(vector, instance) : nullptr;
  if (place != nullptr) {
    // Items only ever leave these lists by InstanceVector_Remove, which
    // keeps the places, or all at once when the list is emptied: the
    // instance is in the list exactly when it is still at its place.
    if (*place >= 0 && *place < vector->count && vector->items[*place] == instance) return;
    *place = vector->count;
  } else {
    for (int32_t i = 0; i < vector->count; ++i)
      if (vector->items[i] == instance) return;
  }
  vector->items[vector->count++] = instance;
}
