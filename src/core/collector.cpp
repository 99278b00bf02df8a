// Mark-and-sweep over the object table, shut-down release and the context
// pools.
#include "core/collector.h"

#include <algorithm>
#include <vector>

#include "core/ds_link.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/variables.h"

bool g_GcMultithreaded = false;
CInstance* Layer_DummyInstance = nullptr;
CInstance* Run_CodeInstance = nullptr;

namespace {

uint32_t s_markedCount = 0;

// The sweep: where the next one starts (0: a cycle is complete), the table
// capacity when the cycle began and the positions one call sweeps.
int32_t s_sweepStart = 0;
int32_t s_sweepCapacity = 0;
int32_t s_sweepPerCall = 0;

// Objects waiting to be visited. Marking follows references depth first
// through this stack instead of the machine stack, so a long chain of
// objects cannot overflow it.
std::vector<VXObjectBase*> s_pending;

inline bool HoldsObject(const SValue* value) {
  const uint32_t kind = Value_Kind(value);
  return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->ptr != nullptr;
}

inline void Push(const SValue* value) {
  if (HoldsObject(value)) s_pending.push_back(static_cast<VXObjectBase*>(value->ptr));
}

// Visits one object: records the collection, sets its bit and queues what
// it refers to (pushed in reverse so that they are visited in order).
void Visit(VXObjectBase* object, uint32_t* bits, int32_t capacity) {
  if (object->m_gcMark.collection >= g_GcCollectionNumber) return;
  object->m_gcMark.collection = g_GcCollectionNumber;
  ++s_markedCount;
  object->m_flags &= ~OBJECT_FLAG_GC;
  const size_t first = s_pending.size();
  if (object->m_kind == OBJECT_KIND_METHOD) {
    auto* method = static_cast<CScriptRef*>(object);
    Push(&method->m_value);
    Push(&method->m_boundSelf);
  }
  const int32_t index = object->m_tableIndex;
  if (index >= 0 && index < capacity) bits[index / 32] |= 1u << (index % 32);
  if (object->m_prototype != nullptr) s_pending.push_back(object->m_prototype);
  if (object->m_variables != nullptr) {
    int32_t at = 0;
    int32_t key = 0;
    while (SValue** cell = CVariableMap::IterateNext(object->m_variables, &at, &key)) {
      if (*cell != nullptr) Push(*cell);
    }
  }
  if (object->m_slots != nullptr) {
    for (int32_t i = 0; i < object->m_slotCount; ++i) Push(&object->m_slots[i]);
  }
  std::reverse(s_pending.begin() + static_cast<std::ptrdiff_t>(first), s_pending.end());
}

void MarkList(CInstanceList* list, uint32_t* bits, int32_t capacity) {
  if (list == nullptr) return;
  for (CInstance* instance = list->first; instance != nullptr; instance = instance->m_next)
    Gc_MarkObject(instance, bits, capacity);
}

template <typename T>
void MarkTable(T** (*table)(int32_t*), void (*mark)(T*, uint32_t*, int32_t), uint32_t* bits, int32_t capacity) {
  int32_t count = 0;
  T** entries = table(&count);
  if (entries == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i] != nullptr) mark(entries[i], bits, capacity);
  }
}

void MarkRoots(uint32_t* bits, int32_t capacity) {
  if (g_GlobalObject != nullptr) Gc_MarkObject(g_GlobalObject, bits, capacity);
  if (Run_CurrentRoom != nullptr) {
    MarkList(CRoom_GetActiveList(Run_CurrentRoom), bits, capacity);
    MarkList(CRoom_GetDeactivatedList(Run_CurrentRoom), bits, capacity);
  }
  if (Layer_DummyInstance != nullptr) Gc_MarkObject(Layer_DummyInstance, bits, capacity);
  if (Run_CodeInstance != nullptr) Gc_MarkObject(Run_CodeInstance, bits, capacity);
  // Every other instance too: those of the rooms that are not current (kept
  // persistent, or placed in a room's record) and those waiting to join a
  // room belong to their rooms and lists, never to the collector, and what
  // their variables refer to must outlive the step.
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) {
    VXObjectBase* object = g_ObjectTable.m_entries[i];
    if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) Gc_MarkObject(object, bits, capacity);
  }

  DsMutexGuard lock;
  MarkTable(&DsMap_Table, &DsMap_Mark, bits, capacity);
  MarkTable(&DsList_Table, &DsList_Mark, bits, capacity);
  MarkTable(&DsStack_GetTable, &DsStack_Mark, bits, capacity);
  MarkTable(&DsQueue_GetTable, &DsQueue_Mark, bits, capacity);
  MarkTable(&DsGrid_GetTable, &DsGrid_Mark, bits, capacity);
  MarkTable(&DsPriority_GetTable, &DsPriority_Mark, bits, capacity);
}

// Releases every unmarked object from the sweep start on.
void Sweep(uint32_t* bits, int32_t capacity) {
  if (s_sweepStart == 0 || s_sweepStart >= capacity) {
    s_sweepStart = 0;
    s_sweepCapacity = capacity;
    s_sweepPerCall = capacity;
  }
  int32_t end = s_sweepStart + s_sweepPerCall;
  if (end > s_sweepCapacity) end = s_sweepCapacity;
  if (end > capacity) end = capacity;
  // Positions past the capacity in the last word count as marked.
  if (capacity % 32 != 0) bits[capacity / 32] |= ~0u << (capacity % 32);

  const int32_t lastWord = (end + 31) / 32 - 1;
  for (int32_t word = s_sweepStart / 32; word <= lastWord; ++word) {
    if (bits[word] == ~0u) continue;
    const int32_t firstBit = word == s_sweepStart / 32 ? s_sweepStart % 32 : 0;
    for (int32_t bit = firstBit; bit < 32; ++bit) {
      if ((bits[word] & (1u << bit)) != 0) continue;
      const int32_t position = word * 32 + bit;
      if (position >= end || position >= g_ObjectTable.m_capacity) break;
      // Read the table afresh: a "dispose" call may have grown it.
      VXObjectBase* object = g_ObjectTable.m_entries[position];
      if (object == nullptr) continue;
      // An object made by a "dispose" call during this sweep was never
      // looked at by the marker; it waits for the next collection.
      if (object->m_gcAlloc.collection == g_GcCollectionNumber) continue;
      object->Release();
    }
  }
  s_sweepStart = end >= s_sweepCapacity ? 0 : end;
}

}  // namespace

void Gc_MarkObject(VXObjectBase* object, uint32_t* bits, int32_t capacity) {
  if (object == nullptr) return;
  const size_t base = s_pending.size();
  s_pending.push_back(object);
  while (s_pending.size() > base) {
    VXObjectBase* next = s_pending.back();
    s_pending.pop_back();
    Visit(next, bits, capacity);
  }
}

void Gc_MarkValue(const SValue* value, uint32_t* bits, int32_t capacity) {
  if (HoldsObject(value)) Gc_MarkObject(static_cast<VXObjectBase*>(value->ptr), bits, capacity);
}

bool Gc_Collect(VXObjectBase* probe) {
  if (!g_GcEnabled) return false;
  // Deferred locals objects are made before the collection number moves on.
  ObjectTable_Settle();
  ++g_GcCollectionNumber;
  const int32_t capacity = g_ObjectTable.m_capacity;
  const int32_t words = (capacity + 31) / 32;
  auto* bits = static_cast<uint32_t*>(VD_CALLOC(sizeof(uint32_t) * static_cast<uint32_t>(words > 0 ? words : 1)));
  MarkRoots(bits, capacity);

  if (probe != nullptr) {
    const int32_t index = probe->m_tableIndex;
    const bool registered = index >= 0 && index < capacity && g_ObjectTable.m_entries[index] == probe;
    const bool unreachable = !registered || (bits[index / 32] & (1u << (index % 32))) == 0;
    VD_FREE(bits);
    return unreachable;
  }
  if (capacity > 0) Sweep(bits, capacity);
  VD_FREE(bits);
  return false;
}

void Gc_Shutdown() {
  if (!g_GcEnabled) return;
  g_GcDisposeCalls = false;
  while (g_ObjectTable.m_count > 0) {
    bool released = false;
    for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) {
      VXObjectBase* object = g_ObjectTable.m_entries[i];
      if (object == nullptr) continue;
      object->Release();
      released = true;
    }
    if (!released) break;  // nothing registered is left to release
  }
  g_GlobalObject = nullptr;
  JS_ClearGlobalRoots();
  g_GcDisposeCalls = true;
}

void Gc_ResetContextPools() {
  if (!g_GcEnabled) return;
  s_markedCount = 0;
  s_sweepStart = 0;
  for (ContextPool& pool : g_ContextPools) pool.Reset();
}

uint32_t Gc_MarkedCount() { return s_markedCount; }

// ---------------------------------------------------------- context pools

ContextPool g_ContextPools[GC_CONTEXT_POOL_COUNT];

ContextPool::ContextPool() { InitMap(); }

ContextPool::~ContextPool() { VD_FREE(m_entries); }

void ContextPool::InitMap() {
  m_mask = m_capacity - 1;
  m_count = 0;
  m_threshold = static_cast<int32_t>(static_cast<float>(m_capacity) * 0.6f);
  m_entries = static_cast<SContextPoolEntry*>(
      VD_CALLOC(sizeof(SContextPoolEntry) * static_cast<uint32_t>(m_capacity)));
}

void ContextPool::Reset() {
  VD_FREE(m_entries);
  InitMap();
  m_countWord = 0;
  m_first = -1;
  m_second = -1;
  m_limit = 2147483647;
  m_floats[0] = m_floats[1] = m_floats[2] = 0.0f;
  m_words[0] = m_words[1] = 0;
  m_size = 4096.0;
}

void Gc_NumberContextPools() {
  for (int32_t i = 0; i < GC_CONTEXT_POOL_COUNT; ++i) g_ContextPools[i].m_number = i;
}
