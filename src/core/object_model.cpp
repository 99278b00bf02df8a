// Script-visible objects: construction, variables by slot and by name, the
// object table, the free pool, release and method objects.
#include "core/object_model.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "core/memory_manager.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"

// Hands out script objects from a free pool or the heap, registers them in the object table, and
// takes them back on release. Alloc pops or constructs an object; Release empties it and links it
// into s_freePool, from which FlushPool deletes it at the end of a run. In between, its values
// live in a slot array or in map cells made on first use, and the Add functions reach their cell
// through PrepareNamedCell. The deferred locals are settled before the table or the pools are
// touched, because making them takes positions and pooled objects too.
bool g_GcEnabled = false;
bool g_GcDisposeCalls = true;
uint32_t g_GcCollectionNumber = 0;
bool g_InterpreterTrace = false;
int32_t g_DeferredLocals = 0;

namespace {

constexpr int32_t kObjectTableStart = 128;
constexpr int32_t kInitialMapCapacity = 8;

// Overwrites without releasing anything, so a value that may own a payload goes through Value_Free
// first.
inline void SetUndefined(SValue* value) {
  value->v64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

// Gives each of count slots the kind word; kind 5 (undefined) leaves them.
void SetSlotKinds(SValue* slots, int32_t count, uint32_t kind) {
  if (slots == nullptr || kind == VALUE_UNDEFINED) return;
  for (int32_t i = 0; i < count; ++i) slots[i].kind = kind;
}

// The object table lives for the whole process; its storage is set up
// before any object can be made and given back at exit.
struct ObjectTableOwner {
  ObjectTableOwner() {
    // A null entry is what ObjectTable_Register takes for a free position, so the array has to
    // start zeroed.
    g_ObjectTable.m_entries =
        static_cast<VXObjectBase**>(VD_CALLOC(sizeof(VXObjectBase*) * static_cast<uint32_t>(kObjectTableStart)));
    g_ObjectTable.m_capacity = kObjectTableStart;
  }
  ~ObjectTableOwner() {
    VD_FREE(g_ObjectTable.m_entries);
    // With the capacity back at 0, a removal that comes later during exit stops at the range check
    // instead of reading the freed array.
    g_ObjectTable = CObjectTable{};
  }
  ObjectTableOwner(const ObjectTableOwner&) = delete;
  ObjectTableOwner& operator=(const ObjectTableOwner&) = delete;
};

}  // namespace

// constinit gives the table its empty state before any constructor runs, so no later
// initialisation can wipe out the array that s_objectTableOwner puts in.
constinit CObjectTable g_ObjectTable;
VXObjectBase* VXObjectBase::s_freePool = nullptr;
VXObjectBase* VXObjectBase::s_localsPool = nullptr;
static ObjectTableOwner s_objectTableOwner;

// ---------------------------------------------------------- the object table

int32_t ObjectTable_Register(CObjectTable* table, VXObjectBase* object) {
  ObjectTable_Settle();
  // A full table grows by half: 128 positions become 192, then 288. If the reallocation fails, the
  // old array stays in use, the search below finds nothing free and the result is -1.
  if (table->m_count >= table->m_capacity && table->m_capacity > 0) {
    const int32_t capacity = table->m_capacity * 3 / 2;
    auto* entries = static_cast<VXObjectBase**>(
        VD_REALLOC(table->m_entries, sizeof(VXObjectBase*) * static_cast<uint32_t>(capacity)));
    if (entries != nullptr) {
      for (int32_t i = table->m_capacity; i < capacity; ++i) entries[i] = nullptr;
      table->m_entries = entries;
      table->m_capacity = capacity;
    }
  }
  if (table->m_capacity >= 1) {
    // The search goes once round from the hint. With positions 0 to 127 taken, the hint at 127 and
    // the table just grown to 192, it looks at 127, steps on and stores at 128. The hint stays on
    // the position just filled, so the next search begins there.
    int32_t start = table->m_hint;
    if (start < 0 || start >= table->m_capacity) start = 0;
    int32_t position = start;
    do {
      if (table->m_entries[position] == nullptr) {
        table->m_entries[position] = object;
        ++table->m_count;
        table->m_hint = position;
        return position;
      }
      position = position + 1 == table->m_capacity ? 0 : position + 1;
    } while (position != start);
  }
  // Nothing was stored, so nothing is counted: the count stays the number
  // of occupied positions, which shut-down releases until it reaches 0.
  return -1;
}

void ObjectTable_Remove(CObjectTable* table, VXObjectBase* object) {
  // Deferred locals must take their positions while this object still holds its own; settled
  // afterwards, one of them could land in the position freed here.
  ObjectTable_Settle();
  ObjectTable_RemoveInline(table, object);
}

// ---------------------------------------------------------------- lifetime

VXObjectBase::VXObjectBase(int32_t slotCount, uint32_t defaultKind)
    : m_gcMark{0, g_GcCollectionNumber},
      m_gcAlloc{0, g_GcCollectionNumber},
      m_defaultKind(defaultKind),
      m_slotCount(slotCount),
      m_slotCapacity(slotCount) {
  // Both texts belong to the object and are freed by Destroy. Release leaves them alone, so a
  // pooled object keeps those of its construction.
  if (g_InterpreterTrace) {
    m_creationTrace = MemoryManager::DumpStack();
    m_creationSite = String_Duplicate(ObjectTracking_GetSiteName());
  }
}

VXObjectBase::~VXObjectBase() {
  // An object deleted while still registered must not stay in the table.
  ObjectTable_Remove(&g_ObjectTable, this);
  Destroy();
}

void VXObjectBase::Reuse(int32_t slotCount, uint32_t defaultKind, bool wantSlots) {
  if (slotCount > m_slotCapacity) {
    m_slotCapacity = slotCount;
    if (wantSlots) {
      // Realloc clears what it adds, so no slot holds stale bytes.
      m_slots = static_cast<SValue*>(VD_REALLOC(m_slots, sizeof(SValue) * static_cast<uint32_t>(slotCount)));
    }
  }
  // Reset comes after the growth because it writes the default kind into the first slotCount
  // slots, which must all exist by then.
  Reset(slotCount, defaultKind);
}

VXObjectBase* VXObjectBase::Alloc(int32_t slotCount, uint32_t defaultKind, bool wantSlots) {
  // This has to come before s_freePool is read, since making the deferred locals may take the very
  // object at its head.
  ObjectTable_Settle();
  VXObjectBase* object = s_freePool;
  if (object != nullptr) {
    s_freePool = object->m_poolNext;
    object->Reuse(slotCount, defaultKind, wantSlots);
  } else {
    object = new (std::nothrow) VXObjectBase(slotCount, defaultKind);
    if (object == nullptr) return nullptr;
  }
  // Reached with no array by a newly constructed object, whose constructor only notes the counts.
  // A pooled one normally got its array in Reuse: its capacity was 0, so a request for 3 slots
  // already allocated them there.
  if (wantSlots && object->m_slots == nullptr) {
    object->m_slots = static_cast<SValue*>(VD_CALLOC(sizeof(SValue) * static_cast<uint32_t>(slotCount)));
    object->m_slotCapacity = slotCount;
    SetSlotKinds(object->m_slots, slotCount, defaultKind);
  }
  // The index is -1 when the table could not take the object. The object is still returned, and a
  // later removal ignores it.
  object->m_tableIndex = ObjectTable_Register(&g_ObjectTable, object);
  object->m_gcAlloc = SGcRecord{0, g_GcCollectionNumber};
  return object;
}

void VXObjectBase::FlushPool() {
  ObjectTable_Settle();
  for (VXObjectBase** pool : {&s_freePool, &s_localsPool}) {
    while (*pool != nullptr) {
      VXObjectBase* object = *pool;
      *pool = object->m_poolNext;
      object->m_poolNext = nullptr;
      // A pooled object's table index is -1, so the removal in the destructor does nothing and
      // only the memory is given back.
      delete object;
    }
  }
}

// With no pooled object, or one whose slot array is too short (it grows,
// cleared where it grows).
VXObjectBase* VXObjectBase::AllocLocalsSlow(int32_t slotCount) {
  VXObjectBase** pool = slotCount > 0 ? &s_localsPool : &s_freePool;
  VXObjectBase* object = *pool;
  if (object == nullptr) {
    // Alloc looks in s_freePool itself, so locals with slots can still reuse a general pooled
    // object when s_localsPool is empty.
    object = Alloc(slotCount, VALUE_UNSET, slotCount > 0);
  } else {
    *pool = object->m_poolNext;
    // The object is unlinked first because Reuse ends in Reset, which clears m_poolNext. A kept
    // array of 4 slots asked for 6 is reallocated to 6, and all 6 become unset.
    object->Reuse(slotCount, VALUE_UNSET, slotCount > 0);
    object->m_tableIndex = ObjectTable_RegisterInline(&g_ObjectTable, object);
    object->m_gcAlloc = SGcRecord{0, g_GcCollectionNumber};
  }
  if (object != nullptr) {
    // ReleaseLocals recognises a locals object by this address, not by comparing text, so the
    // constant itself must be stored.
    object->m_className = kLocalsClass;
    object->m_scope = nullptr;
  }
  return object;
}

void VXObjectBase::CallDispose() {
  if (m_kind != OBJECT_KIND_PLAIN || m_slots != nullptr || !g_GcDisposeCalls) return;
  SValue method;
  method.v64 = 0;
  method.flags = 0;
  // The look-up leaves the value unset when no object answers, which is how a missing "dispose" is
  // told apart from one that is present.
  method.kind = VALUE_UNSET;
  JS_GetPropertyCopy(this, &method, "dispose");
  if (Value_Kind(&method) != VALUE_UNSET && JS_IsCallable(&method)) {
    SValue result;
    SetUndefined(&result);
    JS_CallIfFunction(this, &result, &method, 0, nullptr);
    Value_Free(&result);
  }
  Value_Free(&method);
}

void VXObjectBase::Release() {
  ObjectTable_Settle();
  // Instances and method values are never pooled: an instance is owned by
  // its room and lists and is deleted whole (its destructor leaves the table).
  if (m_kind == OBJECT_KIND_INSTANCE) {
    // The destructor of the base class settles and removes the table entry, so nothing is done
    // about it here.
    delete this;
    return;
  }
  ObjectTable_Remove(&g_ObjectTable, this);
  if (m_kind == OBJECT_KIND_METHOD) {
    // m_tableIndex still names the old position, but that no longer holds this object, so the
    // second removal in the destructor changes nothing.
    delete this;
    return;
  }
  m_tableIndex = -1;
  m_gcAlloc.counter = 0;
  // The look-up follows the prototype chain and the method may read the object's variables, so
  // this must precede the lines that drop both.
  CallDispose();
  m_className = nullptr;
  m_prototype = nullptr;
  ReleaseVariables();
  m_scope = nullptr;
  // The pool head is read only now: a "dispose" method may have allocated or released other
  // objects and so changed it.
  m_poolNext = s_freePool;
  s_freePool = this;
}

void VXObjectBase::FreeVariableMap() {
  if (m_variables == nullptr) return;
  int32_t index = 0;
  int32_t key = 0;
  while (SValue** entry = CVariableMap::IterateNext(m_variables, &index, &key)) {
    SValue* cell = *entry;
    if (cell == nullptr) continue;
    Value_Free(cell);
    // The cell goes back to a pool, so it is cleared to keep no pointer to the payload just freed.
    SetUndefined(cell);
    ValueCell_Free(cell);
  }
  delete m_variables;
  m_variables = nullptr;
}

void VXObjectBase::FreeSlotArray() {
  if (m_slots != nullptr) {
    // Slots past m_slotCount own nothing. An array of 6 reused for 2 values has its other 4 slots
    // still cleared from the last ReleaseLocals.
    for (int32_t i = 0; i < m_slotCount; ++i) {
      Value_Free(&m_slots[i]);
      SetUndefined(&m_slots[i]);
    }
    VD_FREE(m_slots);
  }
  m_slots = nullptr;
  // A capacity of 0 makes the next Reuse that wants slots allocate a new array.
  m_slotCapacity = 0;
  m_slotCount = 0;
}

void VXObjectBase::FreeRegex() {
  for (void** data : {&m_regex, &m_regexStudy}) {
    if (*data != nullptr) JS_FreeRegex(*data);
    *data = nullptr;
  }
}

void VXObjectBase::ReleaseVariables() {
  FreeSlotArray();
  FreeVariableMap();
  FreeRegex();
  m_prototype = nullptr;
}

void VXObjectBase::Destroy() {
  FreeVariableMap();
  FreeSlotArray();
  FreeRegex();
  m_prototype = nullptr;
  VD_FREE(m_creationTrace);
  VD_FREE(m_creationSite);
  m_creationTrace = nullptr;
  m_creationSite = nullptr;
}

// ------------------------------------------------------------- variables

void VXObjectBase::CreateVariableMap() {
  m_variables = new CVariableMap();
  m_variables->m_capacity = kInitialMapCapacity;
  m_variables->Init();
  m_mapWord = 0;
}

SValue* VXObjectBase::LookupAwayOrCreate(int32_t slot) {
  // The caller has looked only at the key's own position, so the entry may still sit elsewhere in
  // the map.
  if (m_variables != nullptr) {
    if (SValue** found = m_variables->FindValue(slot)) return *found;
  }
  return CreateCell(slot);
}

SValue* VXObjectBase::CreateCell(int32_t slot) {
  if (m_variables == nullptr) CreateVariableMap();
  // No check for an existing entry is made here; the caller has already searched. The map stores
  // the cell's address, so the returned pointer does not depend on where the entry lies.
  SValue* cell = ValueCell_Alloc(m_defaultKind);
  m_variables->Insert(slot, cell);
  return cell;
}

void VXObjectBase::CopyVariableMap(const VXObjectBase* source) {
  CVariableMap* from = source->m_variables;
  if (from == nullptr) return;
  // From here on an empty source map still gives this object a new, empty map; only a source
  // without one leaves the object as it was.
  CreateVariableMap();
  for (int32_t n = 0; n < from->m_count; ++n) {
    int32_t key = 0;
    SValue** entry = from->GetNth(n, &key);
    if (entry == nullptr || *entry == nullptr) continue;
    SValue* cell = ValueCell_Alloc(VALUE_UNDEFINED);
    // Strings and arrays are shared (an ownerless array gets the copy as its
    // owner), objects noted by the write barrier, plain kinds copied.
    Value_Copy(cell, *entry);
    m_variables->Insert(key, cell);
  }
}

bool VXObjectBase::HasVariable(const char* name) {
  if (m_variables == nullptr) return false;
  // Neither this look-up nor FindValue adds anything, so asking about a name never creates a cell,
  // unlike FindVariable.
  const int32_t slot = Variable_FindSlot(this, name);
  if (slot < 0) return false;
  SValue** cell = m_variables->FindValue(slot);
  return cell != nullptr && *cell != nullptr && Value_Kind(*cell) != VALUE_UNSET;
}

SValue* VXObjectBase::FindVariable(const char* name) {
  const int32_t slot = Variable_FindSlot(this, name);
  // A known name that this object lacks gets a new cell of the default kind, so a non-null result
  // does not prove the variable was there before.
  return slot < 0 ? nullptr : GetSlot(slot);
}

SValue* VXObjectBase::GetOrAddVariable(const char* name) {
  const int32_t slot = Variable_FindOrAddSlot(this, name);
  return slot < 0 ? nullptr : GetSlot(slot);
}

SValue* VXObjectBase::PrepareNamedCell(const char* name) {
  // Tested ahead of the look-up, so an object that is not extensible also keeps its existing
  // variables unchanged.
  if (!IsExtensible()) return nullptr;
  SValue* cell = GetOrAddVariable(name);
  if (cell == nullptr) return nullptr;
  Value_Free(cell);
  SetUndefined(cell);
  return cell;
}

void VXObjectBase::AddObject(const char* name, VXObjectBase* value, uint32_t flags) {
  SValue* cell = PrepareNamedCell(name);
  if (cell == nullptr) return;
  cell->kind = VALUE_OBJECT;
  cell->obj = value;
  cell->flags = flags;
  if (value != nullptr) Gc_WriteBarrier(nullptr, value);
}

void VXObjectBase::AddBool(const char* name, bool value, uint32_t flags) {
  SValue* cell = PrepareNamedCell(name);
  if (cell == nullptr) return;
  cell->kind = VALUE_BOOL;
  cell->real = value ? 1.0 : 0.0;
  cell->flags = flags;
}

void VXObjectBase::AddInt(const char* name, int64_t value, uint32_t flags) {
  SValue* cell = PrepareNamedCell(name);
  if (cell == nullptr) return;
  cell->kind = VALUE_REAL;
  // Whole numbers are exact up to 2^53; beyond that they round, so 9007199254740993 is stored as
  // 9007199254740992.
  cell->real = static_cast<double>(value);
  cell->flags = flags;
}

void VXObjectBase::AddReal(const char* name, double value, uint32_t flags) {
  SValue* cell = PrepareNamedCell(name);
  if (cell == nullptr) return;
  cell->kind = VALUE_REAL;
  cell->real = value;
  cell->flags = flags;
}

void VXObjectBase::AddString(const char* name, const char* value, uint32_t flags) {
  SValue* cell = PrepareNamedCell(name);
  if (cell == nullptr) return;
  Value_InitString(cell, value);
  cell->flags = flags;
}

void VXObjectBase::AddPtr(const char* name, void* value, uint32_t flags) {
  SValue* cell = PrepareNamedCell(name);
  if (cell == nullptr) return;
  cell->kind = VALUE_PTR;
  cell->ptr = value;
  cell->flags = flags;
}

void VXObjectBase::AddValue(const char* name, const SValue* value, uint32_t flags) {
  // PrepareNamedCell tests this too, but testing here avoids making a copy that would only be
  // freed again.
  if (!IsExtensible()) return;
  // The copy is taken before the cell is cleared: the value may be the
  // cell itself or live inside it.
  SValue copy;
  Value_Copy(&copy, value);
  SValue* cell = PrepareNamedCell(name);
  if (cell == nullptr) {
    // No cell took the copy over, so its reference is given back here. On the normal path the
    // assignment below moves it into the cell, and the copy must not be freed.
    Value_Free(&copy);
    return;
  }
  *cell = copy;
  // Value_Copy made the local copy the owner of an array that had none. That local ends with this
  // function, so the ownership is moved to the cell.
  if (Value_Kind(cell) == VALUE_ARRAY && cell->arr != nullptr && cell->arr->owner == &copy) cell->arr->owner = cell;
  cell->flags = flags;
}

// ---------------------------------------------------------- method objects

CScriptRef::CScriptRef(int32_t slotCount, uint32_t defaultKind) : VXObjectBase(slotCount, defaultKind) {
  // This kind makes Release delete the object; the pools hand out plain VXObjectBase objects,
  // which have no room for these extra fields.
  m_kind = OBJECT_KIND_METHOD;
  for (SValue* value : {&m_value, &m_boundSelf}) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
  }
  // The base constructor does not register and methods do not come from Alloc, so it happens here,
  // once both values are set to unset.
  m_tableIndex = ObjectTable_Register(&g_ObjectTable, this);
}

CScriptRef::~CScriptRef() {
  // Objects held here are the collector's; a string kept here is ours.
  Value_Free(&m_value);
  Value_Free(&m_boundSelf);
}
