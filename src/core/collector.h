// The collector: a non-moving mark-and-sweep over the object table that
// frees the script-visible objects nothing reachable refers to. The roots
// are the global-variables object, the current room's active and
// deactivated instances, the runner's two kept instances and every value
// held by the data structures. It runs at the start of every game step and
// once when the game ends; the game data switches it on (information flag
// 0x8000, g_GcEnabled) and with the switch off every operation here does
// nothing.
//
// Also here: the four context pools the loader numbers and shut-down
// resets; nothing else reads them.
//
// Main thread only; the data structures are marked under "DsMutex".
#pragma once

#include <cstdint>

class CInstance;
class VXObjectBase;
struct SValue;

// The two instances the runner keeps (either may be null): the layer
// system's dummy instance and the instance that runs code outside events.
// Both are roots.
extern CInstance* Layer_DummyInstance;
extern CInstance* Run_CodeInstance;

// The collector's worker-thread switch (debug_event "MultithreadGCOn" and
// "MultithreadGCOff"), off at start. Collections run on the main thread
// either way.
extern bool g_GcMultithreaded;

// Null: one full collection (false). An object: marks from the roots and
// answers whether that object is unreachable (not in the object table, or
// not marked); nothing is freed. False whenever the switch is off.
bool Gc_Collect(VXObjectBase* probe);
// Marks the object and, depth first, its prototype and every object its
// variables and slots refer to; a method also its kept value and bound
// self. Each object is visited once per collection.
void Gc_MarkObject(VXObjectBase* object, uint32_t* bits, int32_t capacity);
// Marks the object of an object or accessor value; other kinds hold none.
void Gc_MarkValue(const SValue* value, uint32_t* bits, int32_t capacity);
// At shut-down (switch on): releases every registered object with dispose
// calls off, then clears the global-variables object and the script object
// library's roots.
void Gc_Shutdown();
// At shut-down (switch on): clears the collector's statistics and sweep
// position and resets the four context pools.
void Gc_ResetContextPools();
// Objects marked since start-up or the last reset (statistics).
uint32_t Gc_MarkedCount();

// --------------------------------------------------------- context pools

struct SContextPoolEntry {
  uint32_t key;
  uint32_t value;
  uint32_t hash;  // 0: empty
};

// A small robin-hood map of three-word entries (16 at first, grown past
// 0.6 of the capacity) with a pool number and the settings it starts with.
class ContextPool {
 public:
  ContextPool();
  ~ContextPool();
  ContextPool(const ContextPool&) = delete;
  ContextPool& operator=(const ContextPool&) = delete;

  // ContextPool_Reset: the entries freed and made again, empty, at the
  // current capacity; the settings back to their start values.
  void Reset();

  SContextPoolEntry* m_entries = nullptr;
  int32_t m_capacity = 16;
  int32_t m_count = 0;
  int32_t m_mask = 15;
  int32_t m_threshold = 9;
  int32_t m_number = 0;
  int32_t m_countWord = 0;
  int32_t m_first = -1;
  int32_t m_second = -1;
  int32_t m_limit = 2147483647;
  float m_floats[3] = {0.0f, 0.0f, 0.0f};
  double m_size = 4096.0;
  int32_t m_words[2] = {0, 0};

 private:
  void InitMap();
};

constexpr int32_t GC_CONTEXT_POOL_COUNT = 4;
// Made at start-up, freed at exit.
extern ContextPool g_ContextPools[GC_CONTEXT_POOL_COUNT];
// The loader numbers the pools 0 to 3 before its first chunk.
void Gc_NumberContextPools();
