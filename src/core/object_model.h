// Script-visible objects. Every object scripts can see is a VXObjectBase:
// room instances (CInstance), method values (CScriptRef), the global-
// variables object, interpreter locals and the script object library's
// objects. An object keeps its variables either in a slot array (objects
// allocated with one) or in a CVariableMap keyed by variable slot number
// whose cells come from the value-cell pool; GetSlot hides the difference
// and creates a map cell on first use.
//
// Every live object has a position in the object table (the collector's
// roots walk it). Released objects wait in a free pool and are handed out
// again by Alloc; method objects are deleted instead.
//
// Main thread only; nothing here takes a lock.
#pragma once

#include <cstdint>

#include "core/object_link.h"
#include "core/value.h"
#include "core/variable_map.h"

class CCode;

// A built-in function: (result, self, other, argument count, arguments).
using BuiltinFunction = void (*)(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// The three property hooks the script object library installs on objects it
// dresses (null for the others).
using GetOwnPropertyHook = void (*)(VXObjectBase* object, SValue* out, const char* name);
using DeletePropertyHook = void (*)(VXObjectBase* object, SValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(VXObjectBase* object, const char* name, SValue* descriptor, bool throwOnFail);

// The root of every object: a virtual destructor and the look-up of a
// variable by slot.
class CInstanceBase {
 public:
  CInstanceBase() = default;
  virtual ~CInstanceBase() = default;
  CInstanceBase(const CInstanceBase&) = delete;
  CInstanceBase& operator=(const CInstanceBase&) = delete;

  // The object's value for the slot.
  virtual SValue* GetSlot(int32_t slot) = 0;
};

// One collector record: a counter and a collection number.
struct SGcRecord {
  uint32_t counter;
  uint32_t collection;
};

constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;  // new named variables may be added
constexpr uint32_t OBJECT_FLAG_GC = 2;          // cleared by the collector's marker

class VXObjectBase : public CInstanceBase {
 public:
  // Fields as given below; not registered in the object table.
  VXObjectBase(int32_t slotCount, uint32_t defaultKind);
  ~VXObjectBase() override;

  // A pooled object or a new one, registered in the object table; with
  // wantSlots it has a slot array of slotCount values. Null when no object
  // can be had.
  static VXObjectBase* Alloc(int32_t slotCount, uint32_t defaultKind, bool wantSlots);
  // Deletes every pooled object (end of a run).
  static void FlushPool();
  // An interpreter locals object of slotCount unset slots (a slot array
  // when there are any), class "Locals", as Alloc makes one; one with slots
  // is taken first from those ReleaseLocals kept. The common case is
  // inline, for the interpreter's calls.
  static VXObjectBase* AllocLocals(int32_t slotCount);
  // Release for a locals object the frame that made it owns: one still as
  // AllocLocals made it, apart from its slot values, goes back the short
  // way (keeping its slot array for the next AllocLocals); any other is
  // released in full.
  void ReleaseLocals();
  // The class name of locals objects (one address for all).
  static constexpr char kLocalsClass[] = "Locals";

  // Slot array entry n (no bounds check) or the map cell for key n, created
  // with the default kind when missing.
  SValue* GetSlot(int32_t slot) final {
    if (m_slots != nullptr) return &m_slots[slot];
    return LookupOrCreate(slot);
  }
  // The map cell for the slot, created (with the map, when missing) with
  // the default kind and a zero payload.
  // Most variables sit at their key's own position, which is looked at
  // here; the search past it and the creation are out of line, so that a
  // caller's own code holds nothing for them.
  SValue* LookupOrCreate(int32_t slot) {
    if (const CVariableMap* map = m_variables) {
      const uint32_t hash = VariableMap_Hash(slot);
      const SVariableMapEntry& home = map->m_entries[hash & static_cast<uint32_t>(map->m_mask)];
      if (home.hash == hash && hash != 0) return home.value;
    }
    return LookupAwayOrCreate(slot);
  }

  // Leaves the object table and joins the free pool with no variables; a
  // method object is deleted instead (the pointer is then dead). A plain
  // object's "dispose" method is called first while dispose calls are on.
  void Release();
  // Frees every variable, cell, the map, the slot array and the owned texts.
  void Destroy();
  // Frees every variable with the map and the slot array; keeps the object.
  void ReleaseVariables();
  // A new empty map of 8 entries (the old one, if any, is the caller's).
  void CreateVariableMap();
  // A new map holding copies of the source map's values (nothing when the
  // source has no map); the old map is the caller's.
  void CopyVariableMap(const VXObjectBase* source);

  // The map holds the name with a kind other than unset.
  bool HasVariable(const char* name);
  // Null when the name is no known variable name; else GetSlot.
  SValue* FindVariable(const char* name);
  // GetSlot of the name's slot, the name added to the name tables first.
  SValue* GetOrAddVariable(const char* name);

  // Set or add a named variable (only while the object is extensible); the
  // property flags go into the value's flags word.
  void AddObject(const char* name, VXObjectBase* value, uint32_t flags);
  void AddBool(const char* name, bool value, uint32_t flags);
  void AddInt(const char* name, int64_t value, uint32_t flags);
  void AddReal(const char* name, double value, uint32_t flags);
  void AddString(const char* name, const char* value, uint32_t flags);
  void AddPtr(const char* name, void* value, uint32_t flags);
  void AddValue(const char* name, const SValue* value, uint32_t flags);

  bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

  // The mark the value text uses to print an object once per text: the
  // counter of the first collector record, which the collector leaves alone.
  uint32_t VisitMark() const { return m_gcMark.counter; }
  void SetVisitMark(uint32_t mark) { m_gcMark.counter = mark; }

  VXObjectBase* m_poolNext = nullptr;      // next in the free pool
  VXObjectBase* m_scope = nullptr;         // enclosing scope (locals, global scope chain)
  char* m_creationTrace = nullptr;         // back-trace text, only under the interpreter trace
  char* m_creationSite = nullptr;          // site label, same condition
  VXObjectBase* m_prototype = nullptr;
  void* m_regex = nullptr;                 // compiled regular expression
  void* m_regexStudy = nullptr;            // and its study data
  uint32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
  SGcRecord m_gcMark = {0, 0};             // collection of the last mark
  SGcRecord m_gcAlloc = {0, 0};            // collection of the allocation
  const char* m_className = nullptr;       // the script object library's class name
  int32_t m_tableIndex = -1;               // object-table position, -1 outside it
  int32_t m_kind = OBJECT_KIND_PLAIN;
  GetOwnPropertyHook m_getOwnProperty = nullptr;
  DeletePropertyHook m_deleteProperty = nullptr;
  DefineOwnPropertyHook m_defineOwnProperty = nullptr;
  uint32_t m_defaultKind = VALUE_UNSET;    // kind word of newly created cells
  int32_t m_mapWord = 0;                   // cleared when the map is created
  // The slot counts lie on the line of the variables' homes, which an
  // instance's variable reads and writes test them with.
  int32_t m_slotCount = 0;                 // slots in use
  int32_t m_slotCapacity = 0;              // allocated length of the slot array
  // The two homes of the variables, side by side: GetSlot reads both.
  SValue* m_slots = nullptr;               // slot array, or null
  CVariableMap* m_variables = nullptr;     // null until first needed

 protected:
  // Frees every map cell's value, gives the cells back, deletes the map.
  void FreeVariableMap();

 private:
  SValue* CreateCell(int32_t slot);
  // LookupOrCreate past the key's own position.
  __attribute__((noinline)) SValue* LookupAwayOrCreate(int32_t slot);
  // The named variable's cell with its old value freed and set undefined,
  // or null when nothing may be stored.
  SValue* PrepareNamedCell(const char* name);
  void FreeSlotArray();
  void FreeRegex();
  // A pooled object made ready for Alloc's caller (Reset past the growth
  // of a slot array too short).
  void Reuse(int32_t slotCount, uint32_t defaultKind, bool wantSlots);
  void Reset(int32_t slotCount, uint32_t defaultKind);
  // Still as AllocLocals made it, apart from the values in its slots.
  // (The fields that must be null are tested together, in one branch.)
  bool IsPlainLocals() const {
    const uintptr_t dressed =
        reinterpret_cast<uintptr_t>(m_variables) | reinterpret_cast<uintptr_t>(m_prototype) |
        reinterpret_cast<uintptr_t>(m_regex) | reinterpret_cast<uintptr_t>(m_regexStudy) |
        reinterpret_cast<uintptr_t>(m_getOwnProperty) | reinterpret_cast<uintptr_t>(m_deleteProperty) |
        reinterpret_cast<uintptr_t>(m_defineOwnProperty) | static_cast<uint32_t>(m_mapWord) |
        (m_flags ^ OBJECT_FLAG_EXTENSIBLE) | (m_defaultKind ^ VALUE_UNSET) |
        static_cast<uint32_t>(m_kind ^ OBJECT_KIND_PLAIN);
    return dressed == 0 && m_className == kLocalsClass && m_slotCount <= m_slotCapacity;
  }
  // AllocLocals past its inline case.
  static VXObjectBase* AllocLocalsSlow(int32_t slotCount);

  // Released objects waiting for reuse, linked through m_poolNext; and
  // released locals objects with a slot array, linked the same way, each
  // keeping its array (every slot cleared) for the next locals object.
  static VXObjectBase* s_freePool;
  static VXObjectBase* s_localsPool;
  // Calls a plain object's "dispose" method, when it is slotless and
  // dispose calls are on.
  void CallDispose();
};

// Hooks of method objects, installed by the script object library.
using HasInstanceHook = int (*)(VXObjectBase* function, SValue* value);
using ConstructHook = void (*)(SValue* result, VXObjectBase* function, CInstance* other, int argc, SValue* args);

// A method value: a script body or a built-in, with a kept value and a bound
// self. Registers itself in the object table.
class CScriptRef final : public VXObjectBase {
 public:
  CScriptRef(int32_t slotCount, uint32_t defaultKind);
  ~CScriptRef() override;

  CCode* m_code = nullptr;           // the body it runs; null for a built-in
  BuiltinFunction m_builtin = nullptr;
  SValue m_value;                    // kept with the method (captured scope)
  SValue m_boundSelf;                // an object here is self for calls
  HasInstanceHook m_hasInstance = nullptr;
  ConstructHook m_construct = nullptr;
  int32_t m_reserved = 0;
};

// The object table: every live object at its position.
struct CObjectTable {
  VXObjectBase** m_entries = nullptr;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_hint = 0;  // where the search for a free position starts
};
// Created at start-up with 128 positions, freed at exit.
extern CObjectTable g_ObjectTable;

// Stores the object at the first free position from the hint on (wrapping),
// growing the table by half when it is full; the index, or -1 (not
// counted) when no position can be had. The object's own index field is the
// caller's. Both settle the deferred locals first (below).
int32_t ObjectTable_Register(CObjectTable* table, VXObjectBase* object);
// Clears the object's position (when it holds the object), lowers the hint
// to it and counts it out.
void ObjectTable_Remove(CObjectTable* table, VXObjectBase* object);

// Interpreter calls whose body has no instruction that reaches its locals
// object put off making it: this counts those calls. Before anything takes
// or gives back a table position or a pooled object, the interpreter makes
// every one of them, in call order (VM_MakeDeferredLocals); so each object
// still ends up at the position, and with the pooled object, it would have
// had, had they been made at their calls.
extern int32_t g_DeferredLocals;
void VM_MakeDeferredLocals();
inline void ObjectTable_Settle() {
  if (__builtin_expect(g_DeferredLocals != 0, 0)) VM_MakeDeferredLocals();
}

// The collector's switches and counter, read here.
extern bool g_GcEnabled;              // the game data switches the collector on
extern bool g_GcDisposeCalls;         // Release may call "dispose" (off during Gc_Shutdown)
extern uint32_t g_GcCollectionNumber; // raised at the start of every collection
// The interpreter trace switch ("-vmtrace", debug_event "VMTraceOn"/"VMTraceOff"):
// new objects record a back-trace and a site label.
extern bool g_InterpreterTrace;

// ObjectTable_Register where the hint's position or the one after it is
// free, which they mostly are (a release lowers the hint to the position it
// frees, and objects made one after another take positions one after
// another); the search otherwise. The position after the hint is the one
// the search would try next, and it becomes the hint as the search would
// make it. Its callers settle the deferred locals first.
inline int32_t ObjectTable_RegisterInline(CObjectTable* table, VXObjectBase* object) {
  const int32_t hint = table->m_hint;
  if (table->m_count < table->m_capacity && hint >= 0 && hint < table->m_capacity) {
    if (table->m_entries[hint] == nullptr) {
      table->m_entries[hint] = object;
      ++table->m_count;
      return hint;
    }
    const int32_t next = hint + 1;
    if (next < table->m_capacity && table->m_entries[next] == nullptr) {
      table->m_entries[next] = object;
      ++table->m_count;
      table->m_hint = next;
      return next;
    }
  }
  return ObjectTable_Register(table, object);
}
// ObjectTable_Remove, inline; its callers settle the deferred locals first.
inline void ObjectTable_RemoveInline(CObjectTable* table, VXObjectBase* object) {
  const int32_t index = object->m_tableIndex;
  if (index < 0 || index >= table->m_capacity || table->m_entries[index] != object) return;
  table->m_entries[index] = nullptr;
  if (index < table->m_hint) table->m_hint = index;
  --table->m_count;
}

inline void VXObjectBase::Reset(int32_t slotCount, uint32_t defaultKind) {
  m_poolNext = nullptr;
  m_slotCount = slotCount;
  m_defaultKind = defaultKind;
  m_kind = OBJECT_KIND_PLAIN;
  // What the script object library dressed the old object with does not
  // carry over to the new one.
  m_flags = OBJECT_FLAG_EXTENSIBLE;
  m_getOwnProperty = nullptr;
  m_deleteProperty = nullptr;
  m_defineOwnProperty = nullptr;
  m_mapWord = 0;
  // Each slot takes the kind (kind 5, undefined, leaves them).
  if (m_slots != nullptr && defaultKind != VALUE_UNDEFINED)
    for (int32_t i = 0; i < slotCount; ++i) m_slots[i].kind = defaultKind;
}

inline VXObjectBase* VXObjectBase::AllocLocals(int32_t slotCount) {
  ObjectTable_Settle();
  if (slotCount < 0) slotCount = 0;
  // A pooled object whose slot array (if any) has room: one without slots
  // comes from the free pool as Alloc would take it; one with slots from
  // those that kept theirs, cleared when they came back, so that it takes
  // the kinds over them as a new slot array would.
  VXObjectBase** pool = slotCount > 0 ? &s_localsPool : &s_freePool;
  VXObjectBase* object = *pool;
  if (object == nullptr || slotCount > object->m_slotCapacity) return AllocLocalsSlow(slotCount);
  *pool = object->m_poolNext;
  object->Reset(slotCount, VALUE_UNSET);
  object->m_tableIndex = ObjectTable_RegisterInline(&g_ObjectTable, object);
  object->m_gcAlloc = SGcRecord{0, g_GcCollectionNumber};
  object->m_className = kLocalsClass;
  object->m_scope = nullptr;
  return object;
}

inline void VXObjectBase::ReleaseLocals() {
  ObjectTable_Settle();
  // A slotless one may have a "dispose" method to call: that, and anything
  // not plain, is the full release's.
  if (!IsPlainLocals() || (m_slots == nullptr && g_GcDisposeCalls)) {
    Release();
    return;
  }
  ObjectTable_RemoveInline(&g_ObjectTable, this);
  m_tableIndex = -1;
  m_gcAlloc.counter = 0;
  m_className = nullptr;
  m_scope = nullptr;
  if (m_slots == nullptr) {
    // Into the free pool as the full release leaves an object.
    m_slotCount = 0;
    m_slotCapacity = 0;
    m_poolNext = s_freePool;
    s_freePool = this;
    return;
  }
  // The slot array stays, each slot freed and cleared to zero bytes as a
  // new array's are.
  for (int32_t i = 0; i < m_slotCount; ++i) {
    const uint32_t kind = Value_Kind(&m_slots[i]);
    if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) Value_Free(&m_slots[i]);
    m_slots[i].v64 = 0;
    m_slots[i].flags = 0;
    m_slots[i].kind = 0;
  }
  m_slotCount = 0;
  m_poolNext = s_localsPool;
  s_localsPool = this;
}
