// Variables by id and by slot, the built-in variable registry, the name
// tables, the slot flags and the globals of a saved game.
#include "core/variables.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/ibuffer.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "core/with_iterator.h"

// Resolves script variables by number and by name, reads and writes them on one instance or on a
// group, and keeps the name tables behind the numbers. An id below VARIABLE_BUILTIN_LIMIT picks a
// getter and setter row; an id from VARIABLE_ID_BASE up is a slot number plus that base. Target
// functions first turn an instance id, object index or SCOPE_ALL into instances, then use the
// single-instance functions or the slot cell. Variable_InitNameTables empties the name tables
// before names are resolved into them. Saved games depend on the global name count, because a load
// is refused when it differs.
VXObjectBase* g_GlobalObject = nullptr;
VXObjectBase* g_GlobalScope = nullptr;
// Tells a caller why a read returned false: 1 means no instance was found for the target.
// Variable_GetOnTarget clears it first, so false with 0 means an instance was found but the read
// itself failed.
uint8_t InstanceMissFlag = 0;
// While false, Variable_GetName answers from s_plainNames whatever the scope; once true, the scope
// picks the table.
bool g_VariableScopedNames = false;

SBuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_ROWS];
int32_t g_BuiltinVariableCount = 0;

namespace {

constexpr int32_t kNameMapCapacity = 128;
constexpr int32_t kNameArrayStart = 8;
const char kUnknownVariable[] = "<unknown variable>";
const char kUnknownBuiltin[] = "<unknown built-in variable>";
const char kUnknownObject[] = "<unknown_object>";

// ---------------------------------------------------------------- tables

// A growable array of owned names (null where a position has none).
struct NameArray {
  char** names = nullptr;
  // Positions 0..count-1 are in use but may still hold null, as after Variable_InitNameTables,
  // which sets the count before names are known.
  int32_t count = 0;
  int32_t capacity = 0;
};

// Doubles from the present capacity until the need fits: a capacity of 8 with 9 needed becomes 16.
void NameArray_Reserve(NameArray* array, int32_t needed) {
  if (needed <= array->capacity) return;
  int32_t capacity = array->capacity > 0 ? array->capacity : kNameArrayStart;
  while (capacity < needed) capacity *= 2;
  array->names = static_cast<char**>(VD_REALLOC(array->names, sizeof(char*) * static_cast<uint32_t>(capacity)));
  // The new tail must be null, since NameArray_SetAt frees what a position holds and
  // NameArray_Find skips nulls. Growing from 8 to 16 clears positions 8 to 15.
  std::memset(array->names + array->capacity, 0, sizeof(char*) * static_cast<size_t>(capacity - array->capacity));
  array->capacity = capacity;
}

// Gives position `slot` a copy of the name (freeing the old one) and raises
// the count to cover it.
void NameArray_SetAt(NameArray* array, int32_t slot, const char* name) {
  // The slot must not be negative. A slot past the count leaves null positions between the old end
  // and itself.
  NameArray_Reserve(array, slot + 1);
  // The old string goes before the new one is copied, so the name passed in must not be the one
  // stored at this position.
  VD_FREE(array->names[slot]);
  array->names[slot] = name != nullptr ? String_Duplicate(name) : nullptr;
  if (array->count < slot + 1) array->count = slot + 1;
}

// Walking to the count is enough, because NameArray_SetAt raises the count over each position it
// fills.
void NameArray_Free(NameArray* array) {
  for (int32_t i = 0; i < array->count; ++i) VD_FREE(array->names[i]);
  VD_FREE(array->names);
  *array = NameArray{};
}

// A linear search, so the lowest position wins when a name occurs twice.
int32_t NameArray_Find(const NameArray& array, const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < array.count; ++i)
    if (array.names[i] != nullptr && std::strcmp(array.names[i], name) == 0) return i;
  return -1;
}

// The returned text still belongs to the array and dies when its position is set again or the
// array is freed. Null stands for both an out-of-range slot and a position without a name.
const char* NameArray_At(const NameArray& array, int32_t slot) {
  return slot >= 0 && slot < array.count ? array.names[slot] : nullptr;
}

// The locals of one code body.
struct CodeLocals {
  char* codeName;
  // Counts the names filled so far, so CodeLocals_Free can also release a record whose loading
  // stopped halfway.
  int32_t count;
  char** names;
};

// Owns the records and the strings in them but has no destructor, so a plain struct copy hands the
// ownership over, as Variable_LoadCodeLocals does.
struct CodeLocalsTable {
  CodeLocals* records = nullptr;
  int32_t count = 0;
};

void CodeLocals_Free(CodeLocalsTable* table) {
  for (int32_t r = 0; r < table->count; ++r) {
    CodeLocals& record = table->records[r];
    for (int32_t i = 0; i < record.count; ++i) VD_FREE(record.names[i]);
    VD_FREE(record.names);
    VD_FREE(record.codeName);
  }
  VD_FREE(table->records);
  *table = CodeLocalsTable{};
}

// Returns the first record with this code name. The pointer is into the table and ends when the
// table is replaced or freed.
const CodeLocals* CodeLocals_Find(const CodeLocalsTable& table, const char* codeName) {
  if (codeName == nullptr) return nullptr;
  for (int32_t r = 0; r < table.count; ++r)
    if (table.records[r].codeName != nullptr && std::strcmp(table.records[r].codeName, codeName) == 0)
      return &table.records[r];
  return nullptr;
}

// The keys are borrowed, so a row's name must stay allocated for as long as the map refers to it.
CNameMap s_builtinMap;      // built-in variable name -> row; keys are the rows' names
CNameMap s_instanceMap;     // instance variable name -> slot; keys owned here
NameArray s_globalNames;
NameArray s_instanceNames;
NameArray s_plainNames;     // position + 100000 is the id
CodeLocalsTable s_codeLocals;
// The slot count declared to Variable_InitNameTables. Names added later raise
// s_instanceNames.count but leave this number alone.
int32_t s_instanceSlotCount = 0;

uint8_t* s_slotFlags = nullptr;
int32_t s_slotFlagCount = 0;

// Frees the keys the instance map owns, then the map.
void InstanceMap_Free() {
  // The keys have to go first, because the entries that point at them are given up by the Free
  // call below.
  for (int32_t i = 0; i < s_instanceMap.m_capacity; ++i)
    if (s_instanceMap.m_entries[i].hash != 0) VD_FREE(const_cast<char*>(s_instanceMap.m_entries[i].key));
  s_instanceMap.Free();
}

void InstanceMap_Insert(const char* name, int32_t slot) {
  // Variable_FindOrAddSlot can be called before Variable_InitNameTables, so the map is set up on
  // first use.
  if (s_instanceMap.m_entries == nullptr) s_instanceMap.Init(kNameMapCapacity);
  s_instanceMap.Insert(String_Duplicate(name), slot);
}

// Frees every table and clears both maps' memory.
struct TablesOwner {
  TablesOwner() = default;
  // Runs at program exit. The object is defined after the tables and maps above, and statics of
  // one source file are destroyed in reverse order, so those are still alive here.
  ~TablesOwner() {
    Variable_FreeNameTables();
    Variable_BuiltIn_Clear();
  }
  TablesOwner(const TablesOwner&) = delete;
  TablesOwner& operator=(const TablesOwner&) = delete;
};
TablesOwner s_tablesOwner;

void ShowMessage(const char* text) { Win32_ShowMessage(text); }

// ---------------------------------------------------------------- targets

inline bool IsActive(const CInstance* instance) { return instance->m_deactivated == 0 && instance->m_marked == 0; }

// The active list of the current room, or null while there is no room. The SCOPE_ALL functions
// treat null like an empty list.
CInstanceList* RoomActiveList() {
  if (Run_CurrentRoom == nullptr) return nullptr;
  return CRoom_GetActiveList(Run_CurrentRoom);
}

// Takes the first active instance in list order, so a read on SCOPE_ALL yields one instance's
// value even when many are active.
CInstance* FirstActiveOfRoom() {
  CInstanceList* list = RoomActiveList();
  if (list == nullptr) return nullptr;
  for (CInstance* instance = list->first; instance != nullptr; instance = instance->m_next)
    if (IsActive(instance)) return instance;
  return nullptr;
}

// The instance with the id unless it is marked for destruction.
CInstance* LiveInstance(int32_t id) {
  CInstance* instance = Instance_FindById(id);
  return instance != nullptr && instance->m_marked == 0 ? instance : nullptr;
}

SLinkedList<CInstance>* RecursiveList(CObject* object) {
  if (object == nullptr) return nullptr;
  return CObject_GetRecursiveList(object);
}

CInstance* FirstActiveOfObject(CObject* object) {
  SLinkedList<CInstance>* list = RecursiveList(object);
  if (list == nullptr) return nullptr;
  for (SLinkedListNode<CInstance>* node = list->head; node != nullptr; node = node->next)
    if (node->value != nullptr && IsActive(node->value)) return node->value;
  return nullptr;
}

// The instance's object is the target or has it as an ancestor.
bool OfObjectOrDescendant(const CInstance* instance, int32_t target) {
  if (instance->object_index == target) return true;
  return instance->m_object != nullptr && CObject_InheritsFrom(instance->m_object, target);
}

// The first active instance of a deferred list that matches the target.
CInstance* FirstActiveDeferred(const CInstanceVector& list, int32_t target, bool withAncestors) {
  for (int32_t i = 0; i < list.count; ++i) {
    CInstance* instance = list.items[i];
    if (instance == nullptr || !IsActive(instance)) continue;
    if (withAncestors ? OfObjectOrDescendant(instance, target) : instance->object_index == target) return instance;
  }
  return nullptr;
}

// The instance an object target reads from (see the header).
CInstance* ObjectReadTarget(int32_t objectIndex, bool withAncestors) {
  CInstance* found = FirstActiveOfObject(Object_FindByIndex(objectIndex));
  if (found == nullptr) found = FirstActiveDeferred(g_ChangedObjectList, objectIndex, withAncestors);
  if (found == nullptr) found = FirstActiveDeferred(g_ActivationList, objectIndex, withAncestors);
  return found;
}

// Calls write(instance) for every active instance an object target
// reaches; the number of instances written.
template <typename Write>
int32_t ForEachObjectInstance(int32_t objectIndex, bool withAncestors, bool withActivation, Write write) {
  int32_t written = 0;
  if (SLinkedList<CInstance>* list = RecursiveList(Object_FindByIndex(objectIndex))) {
    for (SLinkedListNode<CInstance>* node = list->head; node != nullptr;) {
      // The next node is fetched before the write, because a setter may unlink the current node
      // from the list.
      SLinkedListNode<CInstance>* next = node->next;
      if (node->value != nullptr && IsActive(node->value)) {
        write(node->value);
        ++written;
      }
      node = next;
    }
  }
  auto deferred = [&](const CInstanceVector& list) {
    // The count is read again on each step, so instances appended to the list by a write are
    // visited as well.
    for (int32_t i = 0; i < list.count; ++i) {
      CInstance* instance = list.items[i];
      if (instance == nullptr || !IsActive(instance)) continue;
      if (withAncestors ? OfObjectOrDescendant(instance, objectIndex) : instance->object_index == objectIndex) {
        write(instance);
        ++written;
      }
    }
  };
  deferred(g_ChangedObjectList);
  if (withActivation) deferred(g_ActivationList);
  return written;
}

template <typename Write>
int32_t ForEachActiveOfRoom(Write write) {
  int32_t written = 0;
  CInstanceList* list = RoomActiveList();
  if (list == nullptr) return 0;
  for (CInstance* instance = list->first; instance != nullptr;) {
    // Saved before the write for the same reason as in ForEachObjectInstance: the write may take
    // the instance out of the list.
    CInstance* next = instance->m_next;
    if (IsActive(instance)) {
      write(instance);
      ++written;
    }
    instance = next;
  }
  return written;
}

const char* ObjectNameOrNull(CObject* object) {
  if (object == nullptr) return nullptr;
  return CObject_GetName(object);
}

// Object_GetName: the object's name, or "<undefined>".
const char* ObjectName(int32_t objectIndex) {
  const char* name = ObjectNameOrNull(Object_FindByIndex(objectIndex));
  return name != nullptr ? name : "<undefined>";
}

inline bool HasSlots(const VXObjectBase* object) { return object != nullptr && object->m_slotCount > 0; }

// The cell of a slot without creating it, or null.
const SValue* PeekSlot(VXObjectBase* object, int32_t slot) {
  if (object == nullptr) return nullptr;
  if (object->m_slots != nullptr) return slot >= 0 && slot < object->m_slotCount ? &object->m_slots[slot] : nullptr;
  if (object->m_variables == nullptr) return nullptr;
  SValue** cell = object->m_variables->FindValue(slot);
  return cell != nullptr ? *cell : nullptr;
}

// Writes the fields without freeing what was there, so it is meant for a fresh cell that owns
// nothing.
inline void VariablesSetUnset(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNSET;
}

inline void VariablesSetUndefined(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

}  // namespace

// ------------------------------------------------ built-in variable table

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  // The table has a fixed size; once it is full, the new variable is reported and dropped, and the
  // existing rows stay as they are.
  if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_ROWS) {
    ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  if (s_builtinMap.m_entries == nullptr) s_builtinMap.Init(kNameMapCapacity);
  SBuiltinVariable& row = g_BuiltinVariables[g_BuiltinVariableCount];
  VD_FREE(row.name);
  // The row owns a copy, and that same pointer becomes the map key below, so the two must be
  // released together in Variable_BuiltIn_Clear.
  row.name = String_Duplicate(name != nullptr ? name : "");
  row.getter = getter;
  row.setter = setter;
  // Derived from the setter: a variable registered with a null setter is read-only, and
  // Variable_SetValue refuses it.
  row.canSet = setter != nullptr ? 1 : 0;
  s_builtinMap.Insert(row.name, g_BuiltinVariableCount);
  // Raised last, because the row number is the variable's id and was just stored in the map under
  // the name.
  ++g_BuiltinVariableCount;
}

// The result is the row number, which serves directly as the id, or -1 for an unknown name.
int32_t Variable_BuiltIn_Find(const char* name) { return s_builtinMap.FindValue(name, -1); }

const char* Variable_BuiltIn_GetName(int32_t id) {
  if (id < 0 || id >= g_BuiltinVariableCount) return kUnknownBuiltin;
  return g_BuiltinVariables[id].name;
}

void Variable_BuiltIn_Clear() {
  for (SBuiltinVariable& row : g_BuiltinVariables) {
    VD_FREE(row.name);
    row = SBuiltinVariable{};
  }
  g_BuiltinVariableCount = 0;
  // The map's keys were the rows' names: it must not outlive them.
  s_builtinMap.Free();
  // The slot flags are dropped along with the built-ins. Until they are set up or loaded again,
  // Variable_GetSlotFlag answers 0.
  VD_FREE(s_slotFlags);
  s_slotFlags = nullptr;
  s_slotFlagCount = 0;
}

// ------------------------------------------------------ access by id

bool Variable_GetValue(CInstance* instance, int32_t id, int32_t index, SValue* result) {
  // Ids in this range go to a getter. A row that is not registered or has no getter fails here and
  // never falls through to the slots.
  if (id >= 0 && id < VARIABLE_BUILTIN_LIMIT) {
    if (id >= g_BuiltinVariableCount || g_BuiltinVariables[id].getter == nullptr) return false;
    return g_BuiltinVariables[id].getter(instance, index, result);
  }
  if (!HasSlots(instance)) return false;
  // Slot ids carry the base: VARIABLE_ID_BASE + 3 reads slot 3.
  return Value_GetIndexed(result, instance->GetSlot(id - VARIABLE_ID_BASE), index);
}

bool Variable_SetValue(CInstance* instance, int32_t id, int32_t index, SValue* value) {
  if (id < VARIABLE_BUILTIN_LIMIT) {
    if (id < 0 || id >= g_BuiltinVariableCount || g_BuiltinVariables[id].canSet == 0 ||
        g_BuiltinVariables[id].setter == nullptr)
      return false;
    return g_BuiltinVariables[id].setter(instance, index, value);
  }
  if (HasSlots(instance)) Value_AssignIndexed(instance->GetSlot(id - VARIABLE_ID_BASE), value, index);
  return true;
}

void Variable_SetGlobal(int32_t id, int32_t index, SValue* value) {
  // Makes the global object the context for the assignment; the guard stays in force until the
  // function returns.
  ContextStackGuard guard(g_GlobalObject);
  if (!HasSlots(g_GlobalObject)) return;
  SValue* slot = g_GlobalObject->GetSlot(id - VARIABLE_ID_BASE);
  // Both the unset test and the flags have to be taken before the assignment, which may change the
  // cell.
  const bool wasUnset = Value_Kind(slot) == VALUE_UNSET;
  const uint32_t flags = slot->flags;
  Value_AssignIndexed(slot, value, index);
  // A global written for the first time becomes enumerable, configurable and writable. One that
  // already had a value keeps its earlier flags, whatever the assignment did to them.
  slot->flags = wasUnset ? (VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE) : flags;
}

// ------------------------------------------------------ access on a target

bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t index, SValue* result) {
  CInstance* instance = LiveInstance(instanceId);
  if (instance == nullptr) {
    InstanceMissFlag = 1;
    return false;
  }
  return Variable_GetValue(instance, id, index, result);
}

bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t index, SValue* result) {
  CInstance* instance = ObjectReadTarget(objectIndex, true);
  if (instance == nullptr) {
    InstanceMissFlag = 1;
    return false;
  }
  return Variable_GetValue(instance, id, index, result);
}

// Target ranges are tested from the top: instance ids, then object indices from 0 up, then
// negative scopes, of which SCOPE_ALL alone is served. Other negative targets count as a miss.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, SValue* result) {
  InstanceMissFlag = 0;
  if (target >= SCOPE_INSTANCE_ID_BASE) return Variable_GetOnInstanceId(target, id, index, result);
  if (target >= 0) return Variable_GetOnObject(target, id, index, result);
  CInstance* instance = target == SCOPE_ALL ? FirstActiveOfRoom() : nullptr;
  if (instance == nullptr) {
    InstanceMissFlag = 1;
    return false;
  }
  return Variable_GetValue(instance, id, index, result);
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, SValue* value) {
  bool result = false;
  // Each call overwrites the result, so with several instances the caller sees the outcome of the
  // last write.
  auto write = [&](CInstance* instance) { result = Variable_SetValue(instance, id, index, value); };
  if (target == SCOPE_ALL) {
    if (ForEachActiveOfRoom(write) == 0) Runtime_Error("Unable to find any instance for object index '%d'", target);
    return result;
  }
  if (target >= SCOPE_INSTANCE_ID_BASE) {
    CInstance* instance = LiveInstance(target);
    if (instance == nullptr) {
      Runtime_Error("Unable to find any instance for object index '%d'", target);
      return false;
    }
    return Variable_SetValue(instance, id, index, value);
  }
  if (target < 0) return false;
  // Covers descendants and both deferred lists, the same reach as the read in
  // Variable_GetOnObject, though it writes to all matches instead of the first.
  if (ForEachObjectInstance(target, true, true, write) == 0) {
    const char* name = ObjectNameOrNull(Object_FindByIndex(target));
    Runtime_Error("Unable to find any instance for object index '%d' name '%s'", target,
                  name != nullptr ? name : "(null)");
  }
  return result;
}

// The slot functions take a bare slot number without VARIABLE_ID_BASE, bypass the built-ins and
// leave InstanceMissFlag untouched.
bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t index, SValue* result) {
  CInstance* instance = LiveInstance(instanceId);
  if (instance == nullptr) return false;
  return Value_GetIndexed(result, instance->GetSlot(slot), index);
}

bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t index, SValue* result) {
  // With false, an instance on a deferred list must have exactly this object index; a descendant
  // waiting there is not matched.
  CInstance* instance = ObjectReadTarget(objectIndex, false);
  if (instance == nullptr) return false;
  return Value_GetIndexed(result, instance->GetSlot(slot), index);
}

bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t index, SValue* result) {
  if (target >= SCOPE_INSTANCE_ID_BASE) return Variable_GetSlotOnInstanceId(target, slot, index, result);
  if (target >= 0) return Variable_GetSlotOnObject(target, slot, index, result);
  CInstance* instance = target == SCOPE_ALL ? FirstActiveOfRoom() : nullptr;
  if (instance == nullptr) return false;
  return Value_GetIndexed(result, instance->GetSlot(slot), index);
}

bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t index, SValue* value) {
  auto write = [&](CInstance* instance) { Value_AssignIndexed(instance->GetSlot(slot), value, index); };
  // A target that matches nothing raises no error here and still gives true, unlike
  // Variable_SetOnTarget. False is kept for negative targets other than SCOPE_ALL.
  if (target == SCOPE_ALL) {
    ForEachActiveOfRoom(write);
    return true;
  }
  if (target >= SCOPE_INSTANCE_ID_BASE) {
    if (CInstance* instance = LiveInstance(target)) write(instance);
    return true;
  }
  if (target < 0) return false;
  // Leaves out g_ActivationList, although Variable_GetSlotOnObject does look there when reading.
  ForEachObjectInstance(target, false, false, write);
  return true;
}

// An object index is named without needing an instance, SCOPE_ALL takes the object of the first
// active instance, and an instance id takes the object of that instance.
const char* Variable_TargetName(int32_t target) {
  if (target == SCOPE_ALL) {
    CInstance* instance = FirstActiveOfRoom();
    if (instance == nullptr) {
      InstanceMissFlag = 1;
      return kUnknownObject;
    }
    return ObjectName(instance->object_index);
  }
  if (target >= SCOPE_INSTANCE_ID_BASE) {
    CInstance* instance = LiveInstance(target);
    return instance != nullptr ? ObjectName(instance->object_index) : kUnknownObject;
  }
  if (target >= 0) return ObjectName(target);
  return kUnknownObject;
}

// ------------------------------------------------------------ names

void Variable_FreeNameTables() {
  NameArray_Free(&s_globalNames);
  NameArray_Free(&s_instanceNames);
  NameArray_Free(&s_plainNames);
  CodeLocals_Free(&s_codeLocals);
  InstanceMap_Free();
  s_instanceSlotCount = 0;
}

void Variable_InitNameTables(int32_t globalCount, int32_t instanceCount) {
  Variable_FreeNameTables();
  globalCount = globalCount > 0 ? globalCount : 0;
  instanceCount = instanceCount > 0 ? instanceCount : 0;
  NameArray_Reserve(&s_globalNames, globalCount);
  // The count is set at once, so the declared slots exist without names and can be filled in any
  // order by Variable_ResolveName. With 10 instance slots declared, the next name added at run
  // time gets slot 10.
  s_globalNames.count = globalCount;
  NameArray_Reserve(&s_instanceNames, instanceCount);
  s_instanceNames.count = instanceCount;
  s_instanceMap.Init(kNameMapCapacity);
  s_instanceSlotCount = instanceCount;
}

int32_t Variable_GlobalCount() { return s_globalNames.count; }
int32_t Variable_InstanceSlotCount() { return s_instanceSlotCount; }

// For SCOPE_GLOBAL_OR_SELF this is a pure look-up: global names win over instance names, and
// built-ins come last, with -1 when nothing matches. For SCOPE_GLOBAL and SCOPE_SELF it records
// the name for the given slot and returns the slot's id.
int32_t Variable_ResolveName(const char* name, int32_t scope, int32_t slot) {
  switch (scope) {
    case SCOPE_GLOBAL_OR_SELF: {
      const int32_t global = Variable_FindGlobalName(name);
      if (global >= 0) return global + VARIABLE_ID_BASE;
      const int32_t instance = Variable_FindInstanceSlot(name);
      if (instance >= 0) return instance + VARIABLE_ID_BASE;
      return Variable_BuiltIn_Find(name);
    }
    case SCOPE_GLOBAL:
      if (slot >= 0) NameArray_SetAt(&s_globalNames, slot, name);
      return slot + VARIABLE_ID_BASE;
    case SCOPE_SELF:
      // A slot beyond the declared ones is not put in the array; its name goes into the map alone,
      // which is why Variable_GetName falls back to searching the map.
      if (slot >= 0 && slot < s_instanceNames.count) NameArray_SetAt(&s_instanceNames, slot, name);
      if (name != nullptr) InstanceMap_Insert(name, slot);
      return slot + VARIABLE_ID_BASE;
    default:
      return slot + VARIABLE_ID_BASE;
  }
}

namespace {

bool ReadU32(const uint8_t* table, uint32_t size, uint32_t at, uint32_t* out) {
  // Testing at against size first keeps the unsigned subtraction from wrapping. With size 20,
  // offset 16 is the last one accepted.
  if (at > size || size - at < 4) return false;
  *out = static_cast<uint32_t>(table[at]) | static_cast<uint32_t>(table[at + 1]) << 8 |
         static_cast<uint32_t>(table[at + 2]) << 16 | static_cast<uint32_t>(table[at + 3]) << 24;
  return true;
}

// The text at an image offset (0: none); false when it does not end inside
// the image.
bool ImageText(const uint8_t* image, uint32_t imageSize, uint32_t offset, const char** out) {
  // Offset 0 succeeds with a null text, so an unnamed record or local is not a load failure.
  if (offset == 0) {
    *out = nullptr;
    return true;
  }
  if (image == nullptr || offset >= imageSize) return false;
  // The terminating zero must lie within the image, so that later string calls on the text stay
  // inside it.
  if (std::memchr(image + offset, 0, imageSize - offset) == nullptr) return false;
  *out = reinterpret_cast<const char*>(image + offset);
  return true;
}

char* CopyOrNull(const char* text) { return text != nullptr ? String_Duplicate(text) : nullptr; }

}  // namespace

// The table holds a record count, then per record a local count and a name offset, followed by 8
// bytes per local whose second word is the name offset. Everything is built in a separate table
// and swapped in at the end, so a malformed input leaves the present locals unchanged.
bool Variable_LoadCodeLocals(const uint8_t* table, uint32_t size, const uint8_t* image, uint32_t imageSize) {
  if (table == nullptr) return false;
  uint32_t count = 0;
  // A record takes at least 8 bytes, so this bounds the allocation below. A table under 4 bytes
  // already fails in ReadU32, before size - 4 could wrap.
  if (!ReadU32(table, size, 0, &count) || count > (size - 4) / 8) return false;
  CodeLocalsTable loaded;
  loaded.records = static_cast<CodeLocals*>(VD_CALLOC(sizeof(CodeLocals) * (count > 0 ? count : 1)));
  uint32_t at = 4;
  bool ok = true;
  for (uint32_t r = 0; r < count && ok; ++r) {
    uint32_t localCount = 0;
    uint32_t nameOffset = 0;
    const char* codeName = nullptr;
    // The order matters: once both reads succeed, size - at - 8 cannot wrap. For a 20-byte table
    // with one record, at is 4 and (20 - 4 - 8) / 8 allows one local.
    ok = ReadU32(table, size, at, &localCount) && ReadU32(table, size, at + 4, &nameOffset) &&
         localCount <= (size - at - 8) / 8 && ImageText(image, imageSize, nameOffset, &codeName);
    if (!ok) break;
    at += 8;
    // Counted before it is filled, so that CodeLocals_Free releases this record too if one of its
    // locals fails.
    CodeLocals& record = loaded.records[loaded.count++];
    record.codeName = CopyOrNull(codeName);
    record.names = static_cast<char**>(VD_CALLOC(sizeof(char*) * (localCount > 0 ? localCount : 1)));
    for (uint32_t i = 0; i < localCount && ok; ++i) {
      uint32_t localOffset = 0;
      const char* localName = nullptr;
      ok = ReadU32(table, size, at + 4, &localOffset) && ImageText(image, imageSize, localOffset, &localName);
      if (!ok) break;
      record.names[record.count++] = CopyOrNull(localName);
      at += 8;
    }
  }
  if (!ok) {
    CodeLocals_Free(&loaded);
    return false;
  }
  CodeLocals_Free(&s_codeLocals);
  // Moves the pointers over; the local table is not freed afterwards, since s_codeLocals now owns
  // its memory.
  s_codeLocals = loaded;
  return true;
}

// Unknown names are added to the plain list, so asking again for the same name gives the same id.
int32_t Variable_FindIdByName(const char* name) {
  const int32_t builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  int32_t position = NameArray_Find(s_plainNames, name);
  if (position < 0) {
    position = s_plainNames.count;
    NameArray_SetAt(&s_plainNames, position, name);
  }
  return position + VARIABLE_ID_BASE;
}

int32_t Variable_FindGlobalName(const char* name) { return NameArray_Find(s_globalNames, name); }

int32_t Variable_FindInstanceSlot(const char* name) { return s_instanceMap.FindValue(name, -1); }

namespace {

inline bool UsesGlobalNames(const VXObjectBase* object) {
  // Global names apply to the global object just while g_GcEnabled is off. When it is on, the
  // global object shares the slot numbering of instances.
  return object != nullptr && object == g_GlobalObject && !g_GcEnabled;
}

}  // namespace

int32_t Variable_FindSlot(VXObjectBase* object, const char* name) {
  return UsesGlobalNames(object) ? Variable_FindGlobalName(name) : Variable_FindInstanceSlot(name);
}

int32_t Variable_FindOrAddSlot(VXObjectBase* object, const char* name) {
  if (name == nullptr) return -1;
  if (UsesGlobalNames(object)) {
    int32_t slot = Variable_FindGlobalName(name);
    if (slot >= 0) return slot;
    // The first position without a name is reused before the list grows: with names at 0 and 2, a
    // new one gets slot 1.
    slot = 0;
    while (slot < s_globalNames.count && s_globalNames.names[slot] != nullptr) ++slot;
    NameArray_SetAt(&s_globalNames, slot, name);
    return slot;
  }
  int32_t slot = Variable_FindInstanceSlot(name);
  if (slot >= 0) return slot;
  // Instance slots are appended, so holes among the declared slots stay as they are. The array
  // maps slot to name and the map name to slot, so both must be updated.
  slot = s_instanceNames.count;
  NameArray_SetAt(&s_instanceNames, slot, name);
  InstanceMap_Insert(name, slot);
  return slot;
}

// Kind 1 searches instance names, 0 global names, 2 the locals of the running code, and 3 all of
// them in the order instance, global, local. Built-ins come first for each kind. The id does not
// tell which table matched, since slot 4 gives the same id in all three.
int32_t Variable_FindForDebugger(const char* name, int32_t kind) {
  const int32_t builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  if (kind == 1 || kind == 3) {
    const int32_t slot = Variable_FindInstanceSlot(name);
    if (slot >= 0) return slot + VARIABLE_ID_BASE;
  }
  if (kind == 0 || kind == 3) {
    const int32_t slot = Variable_FindGlobalName(name);
    if (slot >= 0) return slot + VARIABLE_ID_BASE;
  }
  if ((kind == 2 || kind == 3) && name != nullptr) {
    if (const CodeLocals* record = CodeLocals_Find(s_codeLocals, VM_RunningCodeName())) {
      for (int32_t i = 0; i < record->count; ++i)
        if (record->names[i] != nullptr && std::strcmp(record->names[i], name) == 0) return i + VARIABLE_ID_BASE;
    }
  }
  return -1;
}

// The pointer is into the map's own entry array, so use it before the map is changed or freed.
const SNameMapEntry* Variable_NameMapFind(const char* name) {
  const int32_t position = s_instanceMap.FindSlot(name);
  return position < 0 ? nullptr : &s_instanceMap.m_entries[position];
}

const char* Variable_InstanceNameAt(int32_t slot) { return NameArray_At(s_instanceNames, slot); }
const char* Variable_GlobalNameAt(int32_t slot) { return NameArray_At(s_globalNames, slot); }
int32_t Variable_CodeLocalsCount() { return s_codeLocals.count; }
// The outputs are borrowed from the loaded table and end with the next successful
// Variable_LoadCodeLocals or with Variable_FreeNameTables. On false they are left unwritten.
bool Variable_CodeLocalsAt(int32_t list, const char** codeName, int32_t* count, const char* const** names) {
  if (list < 0 || list >= s_codeLocals.count) return false;
  const CodeLocals& record = s_codeLocals.records[list];
  *codeName = record.codeName;
  *count = record.count;
  *names = record.names;
  return true;
}

const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id) {
  if (id < VARIABLE_ID_BASE) return Variable_BuiltIn_GetName(id);
  const int32_t slot = id - VARIABLE_ID_BASE;
  if (!g_VariableScopedNames) {
    const char* name = NameArray_At(s_plainNames, slot);
    return name != nullptr ? name : kUnknownVariable;
  }
  if (scope == SCOPE_GLOBAL) {
    const char* name = NameArray_At(s_globalNames, slot);
    return name != nullptr ? name : kUnknownVariable;
  }
  if (scope == SCOPE_LOCAL || scope == SCOPE_LOCAL_12) {
    const CodeLocals* record = CodeLocals_Find(s_codeLocals, codeName);
    // The second look-up is tried just when the plain code name has no record.
    if (record == nullptr && g_GcEnabled && codeName != nullptr) {
      // A script's code is also found under its compiled name.
      char scriptName[1024];
      std::snprintf(scriptName, sizeof scriptName, "vdl_Script_%s", codeName);
      record = CodeLocals_Find(s_codeLocals, scriptName);
    }
    if (record != nullptr && slot < record->count && record->names[slot] != nullptr) return record->names[slot];
    return kUnknownVariable;
  }
  if (scope == SCOPE_SELF || scope == SCOPE_INSTANCE_9 || scope == SCOPE_INSTANCE_11 ||
      scope >= SCOPE_INSTANCE_ID_BASE) {
    if (const char* name = NameArray_At(s_instanceNames, slot)) return name;
    // Covers slots whose name is in the map alone. Scanning all entries is slow, but it is reached
    // only when the array has no name for the slot.
    for (int32_t i = s_instanceMap.m_capacity - 1; i >= 0; --i) {
      const SNameMapEntry& entry = s_instanceMap.m_entries[i];
      if (entry.hash != 0 && entry.value == slot) return entry.key;
    }
  }
  return kUnknownVariable;
}

// --------------------------------------------- slot flags, saved games

void Variable_InitSlotFlags() {
  VD_FREE(s_slotFlags);
  s_slotFlags = static_cast<uint8_t*>(VD_CALLOC(VARIABLE_SLOT_FLAG_COUNT));
  s_slotFlagCount = VARIABLE_SLOT_FLAG_COUNT;
}

// Takes a variable id, not a slot. Ids below the base, ids past the table and a missing table all
// read as 0.
uint8_t Variable_GetSlotFlag(int32_t id) {
  const int32_t slot = id - VARIABLE_ID_BASE;
  if (s_slotFlags == nullptr || slot < 0 || slot >= s_slotFlagCount) return 0;
  return s_slotFlags[slot];
}

namespace {

void WriteS32(IBuffer* buffer, int32_t number) { IBuffer_WriteNumber(buffer, eBuffer_S32, number); }

bool ReadNumber(IBuffer* buffer, double* out) { return IBuffer_ReadNumber(buffer, eBuffer_S32, out); }

}  // namespace

// Writes the global count, one value per slot, the flag count and then the flags, the numbers as
// signed 32-bit. Variable_LoadGlobals reads in this same order, so the two must change together.
void Variable_SaveGlobals(IBuffer* buffer) {
  const int32_t count = Variable_GlobalCount();
  WriteS32(buffer, count);
  for (int32_t i = 0; i < count; ++i) {
    // A slot without a cell is written as an unset value, which keeps the record count equal to
    // the number in front.
    const SValue* cell = PeekSlot(g_GlobalObject, i);
    SValue unset;
    VariablesSetUnset(&unset);
    Value_WriteToBuffer(cell != nullptr ? cell : &unset, buffer);
  }
  WriteS32(buffer, s_slotFlagCount);
  for (int32_t i = 0; i < s_slotFlagCount; ++i) WriteS32(buffer, s_slotFlags[i]);
}

bool Variable_LoadGlobals(IBuffer* buffer) {
  double number = 0.0;
  if (!ReadNumber(buffer, &number)) return false;
  const int32_t count = Variable_GlobalCount();
  // Compared as doubles, so a stored number outside the integer range needs no conversion. Global
  // names added at run time raise the count and thus decide which saves match.
  if (number != static_cast<double>(count)) {
    // A non-fatal run-time error, and the saved game is refused even when
    // the report returns: its records would not fit the slots.
    if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime("Save game format has changed", false);
    return false;
  }
  // Everything is read before anything is stored, so a broken record
  // changes nothing.
  std::vector<SValue> values(static_cast<size_t>(count));
  bool ok = true;
  int32_t read = 0;
  for (; read < count && ok; ++read) {
    // Gives the cell a defined content before the read, so it can be freed if the read fails
    // partway.
    VariablesSetUndefined(&values[static_cast<size_t>(read)]);
    ok = Value_ReadFromBuffer(&values[static_cast<size_t>(read)], buffer);
  }
  std::vector<uint8_t> flags;
  double flagCount = 0.0;
  // The upper bound is the largest int32, which makes the conversion in the loop below valid.
  if (ok) ok = ReadNumber(buffer, &flagCount) && flagCount >= 0.0 && flagCount <= 2147483647.0;
  for (int32_t i = 0; ok && i < static_cast<int32_t>(flagCount); ++i) {
    double flag = 0.0;
    ok = ReadNumber(buffer, &flag);
    // The list grows record by record instead of being sized from the stored count, so a huge
    // count with little data behind it stops at the first failed read.
    flags.push_back(flag > 0.5 ? 1 : 0);
  }
  if (!ok) {
    // The loop above raises read even after a failure, so this also frees the cell whose read
    // failed.
    for (int32_t i = 0; i < read; ++i) Value_Free(&values[static_cast<size_t>(i)]);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    SValue* source = &values[static_cast<size_t>(i)];
    // With no slots to store into, the values read are released instead.
    if (!HasSlots(g_GlobalObject)) {
      Value_Free(source);
      continue;
    }
    SValue* slot = g_GlobalObject->GetSlot(i);
    // The slot keeps its own flags; those that came with the loaded value are dropped.
    const uint32_t slotFlags = slot->flags;
    Value_Free(slot);
    *slot = *source;
    slot->flags = slotFlags;
    // An array remembers the address of the cell that owns it. After the plain copy that is still
    // the temporary cell, which dies on return, so it is pointed at the slot; another owner is
    // left alone.
    if (Value_Kind(slot) == VALUE_ARRAY && slot->arr != nullptr && slot->arr->owner == source) slot->arr->owner = slot;
  }
  // Replaces the whole flag table, so its length becomes the saved one. With no flags saved, the
  // pointer stays null and Variable_GetSlotFlag answers 0.
  VD_FREE(s_slotFlags);
  s_slotFlags = nullptr;
  s_slotFlagCount = static_cast<int32_t>(flags.size());
  if (s_slotFlagCount > 0) {
    s_slotFlags = static_cast<uint8_t*>(VD_MALLOC(static_cast<uint32_t>(s_slotFlagCount)));
    std::memcpy(s_slotFlags, flags.data(), flags.size());
  }
  return true;
}

// Reads a global first and, if the result is unset, looks the variable's name up among the
// functions and returns a reference to the implementation.
bool Variable_GetFunctionRef(int32_t id, int32_t index, SValue* result) {
  bool read = false;
  if (HasSlots(g_GlobalObject)) read = Value_GetIndexed(result, g_GlobalObject->GetSlot(id - VARIABLE_ID_BASE), index);
  // When the global object has no slots, the result is examined as the caller passed it in, so it
  // must be initialised beforehand.
  if (Value_Kind(result) != VALUE_UNSET) return read;
  int32_t function = -1;
  if (!Function_ResolveName(Variable_GetName(nullptr, SCOPE_GLOBAL, id), &function)) return read;
  BuiltinFunction implementation = nullptr;
  if (!Function_GetImplementation(function, &implementation)) return read;
  Value_InitScriptRef(result);
  // The reference object may not have been created, so it is checked before the implementation is
  // stored in it.
  if (result->obj == nullptr) return read;
  static_cast<CScriptRef*>(result->obj)->m_builtin = implementation;
  return true;
}
