/*
 * Keeps the game's object definitions in a table by index and finds event handlers and instances
 * through them. Object_LoadChunk reads the definitions and then links each one to its parent;
 * event lookup, inheritance tests and the recursive instance lists all follow those links, so they
 * need a linked table free of cycles. Adding an instance lists it with its object and with each
 * ancestor. The iterator walks these lists for one target and then the instances waiting in the
 * global changed and activation lists.
 */
#include "data/object.h"

#include <cstdio>
#include <cstring>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_index.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/game_link.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/general_info.h"

int32_t g_CurrentEventObject = -1;
int32_t g_CurrentEventType = -1;
int32_t g_CurrentEventNumber = -1;
bool g_ActionRelative = false;
// Collects the top bit of the sprite words met while loading; one object with the bit set is
// enough to set it here.
uint32_t g_ObjectSpriteMarker = 0;

int32_t g_ObjectNextIndex = 0;
// Advances when the table is made, emptied, or gains or loses an object. One operation can add
// more than 1 (ObjectHash_Create adds 2), so compare it for inequality. Relinking parents alone
// does not change it.
uint64_t g_ObjectTableChanges = 0;

namespace {

bool ObjectCodeAvailable() { return g_RunnerCompiledCode || g_GameCodeData.hasBytecode; }

void ReportInvalidEvent() {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime("Invalid event argument", true);
}

// The number has no upper limit here because OwnSlot treats one beyond its list as an absent
// event.
bool ValidEvent(int32_t type, int32_t number) { return number >= 0 && type >= 0 && type < EVENT_TYPE_COUNT; }

// Calls fn(object) for every object in table order.
template <typename Fn>
void ForEachObject(Fn fn) {
  if (g_ObjectHash == nullptr) return;
  CHash<CObject>::Iterator it;
  // The end is recognised by the node, not by the value, so an entry with a null value is skipped
  // without ending the walk.
  for (CObject* object = g_ObjectHash->IterateBegin(&it); it.node != nullptr;
       object = g_ObjectHash->IterateNextValue(&it)) {
    if (object != nullptr) fn(object);
  }
}

// The copy comes from VD_MALLOC and is released with VD_FREE by SetName or Clear.
char* ObjectCopyName(const char* name) {
  const size_t length = std::strlen(name);
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, name, length + 1);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------- CEvent

CEvent::~CEvent() { delete m_code; }

// Loading again replaces the earlier code, so the last of several definitions for one event wins.
// Without an action or any executable code the event stays as it was.
void CEvent::Load(bool hasAction, int32_t codeIndex) {
  if (!ObjectCodeAvailable() || !hasAction) return;
  m_name = "";
  delete m_code;
  m_code = new CCode(codeIndex, 0);
}

bool CEvent::ExecuteCode(CInstance* self, CInstance* other) {
  // The flag is cleared for the event's code and put back afterwards, so an event run from inside
  // another neither inherits the caller's setting nor changes it.
  const bool relative = g_ActionRelative;
  g_ActionRelative = false;
  SValue result;
  result.v64 = 0;
  result.flags = 0;
  // Set beforehand so that the test after the call is meaningful even when the code stores no
  // result.
  result.kind = VALUE_UNDEFINED;
  const bool ok = Code_ExecuteChecked(self, other, m_code, &result, true);
  // An event body mostly leaves no value: nothing to release then.
  if (Value_Kind(&result) != VALUE_UNDEFINED) Value_Free(&result);
  g_ActionRelative = relative;
  return ok;
}

// ---------------------------------------------------------------- CObject

CObject::~CObject() { Free(); }

// Clear does not touch m_index. That is why Object_LoadChunk can call Init first and
// LoadFromChunk, which clears again, afterwards.
void CObject::Init(int32_t index) {
  Clear();
  m_index = index;
  m_parentIndex = -1;
  m_parent = nullptr;
}

void CObject::DeleteEvents() {
  for (SEventList& list : m_events) {
    // Slots without an event are null, and deleting null does nothing.
    for (int32_t i = 0; i < list.count; ++i) delete list.events[i];
    if (list.events != nullptr) VD_FREE(list.events);
    list = SEventList{};
  }
}

void CObject::Clear() {
  m_spriteIndex = -1;
  m_parentIndex = -1;
  m_maskIndex = -1;
  m_depth = 0;
  m_flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISIONS;
  m_parent = nullptr;
  if (m_name != nullptr) VD_FREE(m_name);
  m_name = nullptr;
  m_usesPhysics = 0;
  m_physicsSensor = 0;
  m_physicsShape = 0;
  m_collisionGroup = 0;
  m_density = 0.5f;
  m_restitution = 0.1f;
  m_linearDamping = 0.1f;
  m_angularDamping = 0.1f;
  m_friction = 0.2f;
  m_awake = 1;
  m_kinematic = 0;
  if (m_points != nullptr) VD_FREE(m_points);
  m_points = nullptr;
  m_pointCount = 0;
  DeleteEvents();
  // Takes the object's instances out of the instance index as well; the object must not be cleared
  // while its lists are still needed.
  ClearInstanceLists();
}

void CObject::Free() { Clear(); }

// An empty name is stored as null, which Object_GetName reports as undefined. The argument must
// not be the object's own current name, because that is released before the copy is made.
void CObject::SetName(const char* name) {
  if (m_name != nullptr) VD_FREE(m_name);
  m_name = name != nullptr && name[0] != '\0' ? ObjectCopyName(name) : nullptr;
}

// Fills the object from its record in the game image, where entry and the list offsets inside the
// record are absolute positions. On false the object may be partly filled and is only fit to be
// deleted. Clear drops the name, so the caller sets it afterwards.
bool CObject::LoadFromChunk(ChunkData& image, uint32_t entry) {
  Clear();
  const uint64_t e = entry;
  const uint32_t spriteWord = image.U32(e + 4);
  // The top bit is a marker only when the three bits below it are clear. The word 80000005
  // hexadecimal gives sprite 5 and sets the marker, while FFFFFFFF is kept whole and gives -1, no
  // sprite.
  if ((spriteWord & 0x70000000u) == 0) {
    g_ObjectSpriteMarker |= spriteWord & 0x80000000u;
    m_spriteIndex = static_cast<int32_t>(spriteWord & 0x7fffffffu);
  } else {
    m_spriteIndex = static_cast<int32_t>(spriteWord);
  }
  uint32_t flags = OBJECT_FLAG_COLLISIONS;
  if (image.U32(e + 8) != 0) flags |= OBJECT_FLAG_VISIBLE;
  if (image.U32(e + 12) != 0) flags |= OBJECT_FLAG_SOLID;
  m_depth = image.I32(e + 16);
  if (image.U32(e + 20) != 0) flags |= OBJECT_FLAG_PERSISTENT;
  m_flags = flags;
  m_parentIndex = image.I32(e + 24);
  m_maskIndex = image.I32(e + 28);
  uint64_t at = e + 32;

  const int32_t version = g_GeneralInfo.version;
  // The record grows with the format version: 36 bytes of physics data from version 6, and 12 more
  // from version 9. The shape points of a version 9 record therefore start at e + 80.
  if (version >= 6) {
    m_usesPhysics = image.U32(at) != 0;
    m_physicsSensor = image.U32(at + 4) != 0;
    m_physicsShape = image.I32(at + 8);
    m_density = image.F32(at + 12);
    m_restitution = image.F32(at + 16);
    m_collisionGroup = image.I32(at + 20);
    m_linearDamping = image.F32(at + 24);
    m_angularDamping = image.F32(at + 28);
    const uint32_t points = image.U32(at + 32);
    at += 36;
    if (version >= 9) {
      m_friction = image.F32(at);
      m_awake = image.U32(at + 4) != 0;
      m_kinematic = image.U32(at + 8) != 0;
      at += 12;
    }
    // Checked before the allocation, so a count larger than the image can hold does not reserve
    // memory.
    if (image.Need(at, uint64_t{points} * 8, "shape points") && points > 0) {
      if (points > INT32_MAX / 8) {
        image.Fail("%u shape points", points);
        return false;
      }
      m_points = static_cast<SObjectPoint*>(VD_MALLOC(sizeof(SObjectPoint) * points));
      m_pointCount = static_cast<int32_t>(points);
      for (uint32_t i = 0; i < points; ++i) {
        m_points[i].x = image.F32(at + 8 * uint64_t{i});
        m_points[i].y = image.F32(at + 8 * uint64_t{i} + 4);
      }
    }
    // The event part follows the points directly, so its position depends on their count.
    at += uint64_t{points} * 8;
  }

  const uint32_t types = image.U32(at);
  // m_events has one list per known type, and the loop below uses t as its index.
  if (image.ok() && types > static_cast<uint32_t>(EVENT_TYPE_COUNT)) {
    image.Fail("%u event types (at most %d)", types, EVENT_TYPE_COUNT);
  }
  image.Need(at + 4, uint64_t{types} * 4, "event-type list");
  for (uint32_t t = 0; t < types && image.ok(); ++t) {
    const uint32_t list = image.U32(at + 4 + 4 * uint64_t{t});
    // An offset of 0 means there are no events of this type; the place in the list still counts,
    // since the type is the position.
    if (list == 0) continue;
    const uint32_t count = image.U32(list);
    image.Need(uint64_t{list} + 4, uint64_t{count} * 4, "event list");
    for (uint32_t k = 0; k < count && image.ok(); ++k) {
      const uint32_t event = image.U32(uint64_t{list} + 4 + 4 * uint64_t{k});
      if (event == 0) continue;
      const uint32_t number = image.U32(event);
      const uint32_t actions = image.U32(uint64_t{event} + 4);
      int32_t codeIndex = -1;
      bool hasAction = false;
      if (actions > 0) {
        // Only the first action is read; it supplies the event's code index.
        const uint32_t action = image.U32(uint64_t{event} + 8);
        if (action != 0) {
          codeIndex = image.I32(uint64_t{action} + 32);
          hasAction = true;
        }
      }
      // After a failed read the values above mean nothing, so they must not reach the checks or
      // the slot array.
      if (!image.ok()) break;
      // Refuses a bad code index while loading, when the event it belongs to can still be named.
      if (hasAction && !Code_IndexLinked(codeIndex)) {
        image.Fail("event type %u number %u: code index %d is not a row of the code table (%d rows)", t, number,
                   codeIndex, g_GameLink->codeCount);
        break;
      }
      // The number decides the size of the slot array, so it is limited before the array grows.
      if (number >= EVENT_NUMBER_LIMIT) {
        image.Fail("event type %u: event number %u (at most %u)", t, number, EVENT_NUMBER_LIMIT - 1);
        break;
      }
      SEventList& slots = m_events[t];
      // Slots are indexed by event number and the array grows on demand. If it has 2 slots, event
      // number 5 extends it to 6.
      if (static_cast<int32_t>(number) >= slots.count) {
        const int32_t grown = static_cast<int32_t>(number) + 1;
        slots.events = static_cast<CEvent**>(VD_REALLOC(slots.events, sizeof(CEvent*) * static_cast<uint32_t>(grown)));
        // Reallocation leaves the new part undefined, and lookups take a null slot as no event.
        std::memset(slots.events + slots.count, 0, sizeof(CEvent*) * static_cast<size_t>(grown - slots.count));
        slots.count = grown;
      }
      // A repeated event number reuses the slot, and Load then replaces its code.
      if (slots.events[number] == nullptr) slots.events[number] = new CEvent();
      slots.events[number]->Load(hasAction, codeIndex);
    }
  }
  return image.ok();
}

// Walks the events that are present and records each in the current-event globals, so the last one
// found stays there. The result is true in every case.
bool CObject::Prepare() {
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    for (int32_t number = 0; number < m_events[type].count; ++number) {
      const CEvent* event = m_events[type].events[number];
      if (event == nullptr || !event->IsPresent()) continue;
      g_CurrentEventType = type;
      g_CurrentEventNumber = number;
    }
  }
  return true;
}

// Looks at this object only, without its ancestors. Type and number must have passed ValidEvent,
// since neither is checked for negative values here.
CEvent* CObject::OwnSlot(int32_t type, int32_t number) const {
  const SEventList& list = m_events[type];
  if (number >= list.count) return nullptr;
  CEvent* event = list.events[number];
  return event != nullptr && event->IsPresent() ? event : nullptr;
}

CEvent* CObject::GetEvent(int32_t type, int32_t number) const {
  if (!ValidEvent(type, number)) {
    ReportInvalidEvent();
    return nullptr;
  }
  return OwnSlot(type, number);
}

CEvent* CObject::FindEventHandler(int32_t type, int32_t number) const {
  if (!ValidEvent(type, number)) {
    ReportInvalidEvent();
    return nullptr;
  }
  // The nearest definition wins: an object's own event hides that of its parent.
  for (const CObject* at = this; at != nullptr; at = at->m_parent) {
    if (CEvent* event = at->OwnSlot(type, number)) return event;
  }
  // For a collision event the number is the index of the other object, which is what makes the
  // second search possible.
  if (type != EVENT_COLLISION) return nullptr;
  const CObject* other = Object_FindByIndex(number);
  if (other == nullptr) return nullptr;
  // A collision with a child object is handled by a handler for its parent.
  for (const CObject* ancestor = other->m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
    // The whole chain of this object is tried for one ancestor of the other before moving to the
    // next. If a ball hits a brick whose parent is a wall, the ball and its ancestors are asked
    // for brick first and then for wall.
    for (const CObject* at = this; at != nullptr; at = at->m_parent) {
      if (CEvent* event = at->OwnSlot(EVENT_COLLISION, ancestor->m_index)) return event;
    }
  }
  return nullptr;
}

// Gives a limit for looping over event numbers that takes inherited events in. With 3 slots here
// and 7 in the parent it is 7; slots below the limit may still be empty.
int32_t CObject::ChainEventBound(int32_t type) const {
  if (type < 0 || type >= EVENT_TYPE_COUNT) return 0;
  int32_t bound = 0;
  for (const CObject* at = this; at != nullptr; at = at->m_parent) {
    if (at->m_events[type].count > bound) bound = at->m_events[type].count;
  }
  return bound;
}

// Unlike FindEventHandler, this does not try the ancestors of the other object for a collision, so
// it can be false where a handler is found.
bool CObject::HasEvent(int32_t type, int32_t number) const {
  if (!ValidEvent(type, number)) {
    ReportInvalidEvent();
    return false;
  }
  for (const CObject* at = this; at != nullptr; at = at->m_parent) {
    if (at->OwnSlot(type, number) != nullptr) return true;
  }
  return false;
}

// Starts at the parent, so an object does not inherit from itself. Like the other walks, it ends
// because Object_LinkParents cuts cycles.
bool CObject::InheritsFrom(int32_t index) const {
  for (const CObject* at = m_parent; at != nullptr; at = at->m_parent) {
    if (at->m_index == index) return true;
  }
  return false;
}

void CObject::AddInstance(CInstance* instance) {
  m_instances.Append(instance);
  // Each ancestor lists the instance too, so a walk over a parent object meets the instances of
  // its descendants. Parents must be linked before instances are added, or the ancestors miss
  // them.
  for (CObject* at = this; at != nullptr; at = at->m_parent) at->m_recursiveInstances.Append(instance);
  InstanceIndex_Listed(instance, this);
}

bool CObject::RemoveInstance(CInstance* instance) {
  bool removed = m_instances.Remove(instance);
  // Gets the outcome for the direct list, so it has to come before the loop reuses the variable.
  InstanceIndex_Unlisted(instance, this, removed);
  for (CObject* at = this; at != nullptr; at = at->m_parent) removed = at->m_recursiveInstances.Remove(instance);
  return removed;
}

void CObject::ClearInstanceLists() {
  // Comes first because the counts are lost once the lists are cleared.
  InstanceIndex_ListsCleared(this, m_instances.count, m_recursiveInstances.count);
  // Only direct instances are reported as unlisted; the recursive list also holds those of
  // descendants, which remain on their own object's list.
  for (SLinkedListNode<CInstance>* node = m_instances.head; node != nullptr; node = node->next) {
    if (node->value != nullptr) InstanceIndex_Unlisted(node->value, this, true);
  }
  m_instances.Clear();
  m_recursiveInstances.Clear();
}

// ---------------------------------------------------------------- the table

void ObjectHash_Create() {
  // Frees an existing table first, so this can be called repeatedly. The result is an empty table
  // with numbering from 0.
  Object_Shutdown();
  ++g_ObjectTableChanges;
  g_ObjectHash = new CHash<CObject>(512);
  g_ObjectNextIndex = 0;
}

void Object_Shutdown() {
  ++g_ObjectTableChanges;
  if (g_ObjectHash != nullptr) {
    g_ObjectHash->DeleteAll(HASH_DELETE);
    delete g_ObjectHash;
  }
  g_ObjectHash = nullptr;
  // Told after the objects are gone, because deleting them still reports their own lists to the
  // index.
  InstanceIndex_AllListsCleared();
  g_ObjectNextIndex = 0;
}

bool Object_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  // The old table goes before the new chunk is checked, so a refused chunk leaves an empty table,
  // not the previous objects.
  ObjectHash_Create();
  ChunkData d(body, size);
  const uint32_t count = d.U32(0);
  d.Need(4, uint64_t{count} * 4, "object list");
  if (d.ok() && count >= OBJECT_INDEX_LIMIT) {
    d.Fail("%u objects (object indices stay below %u)", count, OBJECT_INDEX_LIMIT);
  }
  if (!d.Report()) return false;
  // Empty entries count as used indices, so objects made at run time are numbered after everything
  // in the chunk.
  g_ObjectNextIndex = static_cast<int32_t>(count);
  ++g_ObjectTableChanges;
  // Two readers are in use: d covers the chunk body with the offset list, and image covers the
  // whole game image that those offsets refer to.
  ChunkData image = GameData_ImageData();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = d.U32(4 + 4 * uint64_t{i});
    // A zero entry leaves a gap; the objects after it keep their positions as indices.
    if (entry == 0) continue;
    const char* name = image.String(entry, "object name");
    auto* object = new CObject();
    object->Init(static_cast<int32_t>(i));
    if (!image.ok() || !object->LoadFromChunk(image, entry)) {
      // The object is not in the table yet, so it has to be deleted here. Objects inserted earlier
      // stay in the table.
      delete object;
      GameData_ChunkError("object %u at offset %u: %s", i, entry, image.error());
      return false;
    }
    object->SetName(name);
    g_ObjectHash->Insert(static_cast<int32_t>(i), object);
    ++g_ObjectTableChanges;
  }
  int32_t cycle = -1;
  // Done after all objects are loaded, since a parent may come later in the list than its child.
  if (!Object_LinkParents(&cycle)) {
    GameData_ChunkError("object %d (%s): its parent chain runs in a cycle", cycle, Object_GetName(cycle));
    return false;
  }
  return true;
}

// Sets every m_parent from m_parentIndex and then cuts any cycle. The first pass must finish
// before the second, which follows links through the whole table. Returns false if a cycle was
// found, with *cycle naming an object on the first one.
bool Object_LinkParents(int32_t* cycle) {
  if (g_ObjectHash == nullptr) return true;
  InstanceIndex_ParentsChanged();
  ForEachObject([](CObject* object) {
    const int32_t parent = object->m_parentIndex;
    // A parent outside the index range, such as -1, or one that is not in the table means no
    // parent.
    const bool named = parent >= 0 && parent < static_cast<int32_t>(OBJECT_INDEX_LIMIT);
    object->m_parent = named ? Object_FindByIndex(parent) : nullptr;
  });
  // Any chain longer than the table holds objects runs in a cycle; the
  // object reached after that many steps lies on it.
  const int32_t steps = g_ObjectHash->m_count;
  bool sound = true;
  ForEachObject([&](CObject* object) {
    CObject* at = object;
    // With 3 objects, a chain without a cycle reaches null in at most 3 steps; anything left after
    // that is on a cycle.
    for (int32_t n = 0; n < steps && at != nullptr; ++n) at = at->m_parent;
    if (at == nullptr) return;
    if (sound && cycle != nullptr) *cycle = at->m_index;
    // Cutting the link here ends later walks, including those of the remaining objects in this
    // pass. m_parentIndex is kept, so the next call finds the same cycle again.
    at->m_parent = nullptr;
    sound = false;
  });
  return sound;
}

bool Object_Exists(int32_t index) { return Object_FindByIndex(index) != nullptr; }

const char* Object_GetName(int32_t index) {
  const CObject* object = Object_FindByIndex(index);
  return object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>";
}

int32_t Object_FindByName(const char* name) {
  if (name == nullptr) return -1;
  int32_t found = -1;
  ForEachObject([&](CObject* object) {
    // The first match in table order is kept; the walk itself goes on to the end.
    if (found < 0 && object->m_name != nullptr && std::strcmp(object->m_name, name) == 0) found = object->m_index;
  });
  return found;
}

int32_t Object_CreateRuntime() {
  if (g_ObjectHash == nullptr) ObjectHash_Create();
  // The counter only rises while the table exists, so the index of a deleted object is not given
  // out again.
  const int32_t index = g_ObjectNextIndex++;
  char name[64];
  std::snprintf(name, sizeof name, "__newobject%d", index);
  auto* object = new CObject();
  object->Init(index);
  object->SetName(name);
  g_ObjectHash->Insert(index, object);
  ++g_ObjectTableChanges;
  return index;
}

bool Object_Delete(int32_t index) {
  if (g_ObjectHash == nullptr) return true;
  g_ObjectHash->RemoveAndDelete(index, HASH_DELETE);
  ++g_ObjectTableChanges;
  // Children still point at the deleted object. Linking again sets their parent to null, because
  // its index can no longer be found.
  Object_LinkParents();
  return true;
}

bool Object_PrepareAll() {
  // The figure is the next free index, so it includes gaps and may exceed the number of objects
  // listed below.
  g_StartupConsole->Output("Preparing %d objects:\n", g_ObjectNextIndex);
  ForEachObject([](CObject* object) {
    g_StartupConsole->Output("\tObjects %d: %s\n", object->m_index, object->m_name != nullptr ? object->m_name : "");
    g_CurrentEventObject = object->m_index;
    object->Prepare();
  });
  int32_t cycle = -1;
  if (Object_LinkParents(&cycle)) return true;
  g_RunnerLog->Output("Object %d (%s): its parent chain runs in a cycle\n", cycle, Object_GetName(cycle));
  return false;
}

void Object_ResetInstanceLists() {
  ForEachObject([](CObject* object) { object->ClearInstanceLists(); });
  InstanceIndex_AllListsCleared();
}

// ---------------------------------------------------------------- iteration

namespace {

// Null when no room is running, which the iterator treats as an empty list.
CInstanceList* RoomList(CInstanceList* (*get)(CRoom*)) {
  return Run_CurrentRoom != nullptr ? get(Run_CurrentRoom) : nullptr;
}

// Moves the iterator to the next instance it yields from its current
// position on, changing state when a source is exhausted.
void Settle(InstanceIterator* it) {
  for (;;) {
    switch (it->state) {
      case ITERATE_OBJECT_LIST:
        if (it->node != nullptr) return;
        it->state = ITERATE_CHANGED;
        it->listIndex = 0;
        break;
      case ITERATE_CHANGED:
      case ITERATE_ACTIVATION: {
        // These two lists hold instances of mixed objects, so they are filtered. The test is for
        // the exact object: instances of descendants are found in the recursive list but not here.
        const CInstanceVector& list = it->state == ITERATE_CHANGED ? g_ChangedObjectList : g_ActivationList;
        while (it->listIndex < list.count &&
               (list.items[it->listIndex] == nullptr || list.items[it->listIndex]->object_index != it->target))
          ++it->listIndex;
        if (it->listIndex < list.count) return;
        if (it->state == ITERATE_CHANGED) {
          it->state = ITERATE_ACTIVATION;
          // Both lists share listIndex, so it restarts when the walk moves from one to the other.
          it->listIndex = 0;
        } else if (it->includeDeactivated) {
          CInstanceList* deactivated = RoomList(&CRoom_GetDeactivatedList);
          it->deactivated = deactivated != nullptr ? deactivated->first : nullptr;
          it->state = ITERATE_DEACTIVATED;
        } else {
          it->state = ITERATE_DONE;
        }
        break;
      }
      case ITERATE_DEACTIVATED:
        while (it->deactivated != nullptr && it->deactivated->object_index != it->target)
          it->deactivated = it->deactivated->m_next;
        if (it->deactivated != nullptr) return;
        it->state = ITERATE_DONE;
        break;
      // A single instance, the walk over all and the finished state need no search.
      default:
        return;
    }
  }
}

}  // namespace

void InstanceIterator_Init(InstanceIterator* it, int32_t target, CInstance* self, CInstance* other,
                           bool includeDeactivated) {
  *it = InstanceIterator{nullptr, nullptr, nullptr, nullptr, nullptr, target, ITERATE_DONE, 0, includeDeactivated};
  // The target -1 means self, -2 means other, and values from 100000 up are instance ids. Below,
  // -3 means all active instances, and 0 to 99999 is an object index. Any other negative value
  // yields nothing.
  if (target == -1 || target == -2 || target >= 100000) {
    it->single = target == -1 ? self : target == -2 ? other : Instance_FindById(target);
    it->state = it->single != nullptr ? ITERATE_SINGLE : ITERATE_DONE;
  } else if (target == -3) {
    CInstanceList* active = RoomList(&CRoom_GetActiveList);
    it->active = active != nullptr ? active->first : nullptr;
    it->state = ITERATE_ALL;
  } else if (target >= 0) {
    it->object = Object_FindByIndex(target);
    // An unknown object leaves the iterator in its initial finished state, so the changed and
    // activation lists are not searched either.
    if (it->object != nullptr) {
      it->node = it->object->m_recursiveInstances.head;
      it->state = ITERATE_OBJECT_LIST;
    }
  }
}

// Returns the current instance without moving on, so repeated calls give the same one while the
// lists are unchanged. Null means the end.
CInstance* InstanceIterator_Get(InstanceIterator* it) {
  Settle(it);
  switch (it->state) {
    case ITERATE_SINGLE:
      return it->single;
    case ITERATE_ALL:
      return it->active;
    case ITERATE_OBJECT_LIST:
      return it->node->value;
    case ITERATE_CHANGED:
      return g_ChangedObjectList.items[it->listIndex];
    case ITERATE_ACTIVATION:
      return g_ActivationList.items[it->listIndex];
    case ITERATE_DEACTIVATED:
      return it->deactivated;
    default:
      return nullptr;
  }
}

// Follows the links of the current node or instance, which must still be intact at this point. A
// caller that removes the current instance has to advance first.
void InstanceIterator_Next(InstanceIterator* it) {
  Settle(it);
  switch (it->state) {
    case ITERATE_SINGLE:
      it->state = ITERATE_DONE;
      break;
    case ITERATE_ALL:
      // Settle does not finish this state when the list ends, so the null test is needed here. In
      // the list states below, settling has already made sure there is a current item.
      if (it->active != nullptr) it->active = it->active->m_next;
      break;
    case ITERATE_OBJECT_LIST:
      it->node = it->node->next;
      break;
    case ITERATE_CHANGED:
    case ITERATE_ACTIVATION:
      ++it->listIndex;
      break;
    case ITERATE_DEACTIVATED:
      it->deactivated = it->deactivated->m_next;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- services

void CObject_GetDefaults(const CObject* object, SObjectDefaults* out) {
  out->spriteIndex = object->m_spriteIndex;
  out->maskIndex = object->m_maskIndex;
  out->depth = object->m_depth;
  out->flags = object->m_flags;
  out->usesPhysics = object->m_usesPhysics != 0;
}

// The name and points are borrowed from the object and hold only until it is cleared or renamed.
void CObject_GetPhysics(const CObject* object, SObjectPhysics* out) {
  out->name = object->m_name != nullptr ? object->m_name : "";
  out->shape = object->m_physicsShape;
  out->pointCount = object->m_pointCount;
  // Points are passed as a flat run of x and y pairs, so the receiver reads twice pointCount
  // values. Without points the pointer is null.
  out->points = object->m_points != nullptr ? &object->m_points[0].x : nullptr;
  out->properties = SPhysicsFixtureProperties{object->m_density,
                                              object->m_restitution,
                                              object->m_friction,
                                              object->m_linearDamping,
                                              object->m_angularDamping,
                                              static_cast<int16_t>(object->m_collisionGroup),
                                              object->m_physicsSensor != 0,
                                              object->m_awake != 0,
                                              object->m_kinematic != 0};
}

void CObject_AddInstance(CObject* object, CInstance* instance) { object->AddInstance(instance); }
bool CObject_RemoveInstance(CObject* object, CInstance* instance) { return object->RemoveInstance(instance); }
SLinkedList<CInstance>* CObject_GetRecursiveList(CObject* object) { return &object->m_recursiveInstances; }
bool CObject_InheritsFrom(const CObject* object, int32_t index) { return object->InheritsFrom(index); }
// May be null for an unnamed object, unlike Object_GetName.
const char* CObject_GetName(const CObject* object) { return object->m_name; }

namespace {

// Leaves an empty table, where Object_Shutdown leaves none.
void ResetTable() { ObjectHash_Create(); }

}  // namespace

void Object_RegisterModule() {
  GameData_RegisterChunk(ChunkTag("OBJT"), {&Object_LoadChunk, &ResetTable, &Object_Shutdown});
}
