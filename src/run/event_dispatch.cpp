// Event dispatch, the per-event object lists and the collision pair table.
#include "run/event_dispatch.h"

#include <vector>

#include "core/error_report.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "data/script.h"
#include "data/timeline.h"
#include "run/game_step.h"
#include "run/room_run.h"

int32_t g_EventDepth = 0;
SCollisionPair* g_CollisionPairs = nullptr;
int32_t g_CollisionPairCount = 0;

namespace {

int32_t s_collisionPairCapacity = 0;

// The lists by type; types without lists have none.
constexpr int32_t kHighest[EVENT_TYPE_COUNT] = {
    0,    // create
    0,    // destroy
    12,   // alarm
    16,   // step
    -1,   // collision
    128,  // keyboard
    128,  // mouse
    128,  // other
    0,    // draw
    128,  // key press
    128,  // key release
    -1,   // trigger
    -1,   // clean up
    128,  // gesture
    0,    // pre-create
};
SEventObjectList s_lists[EVENT_TYPE_COUNT][129];

void ShowFatal(const char* text) { Error_Show(text, true); }

bool ValidEvent(int32_t type, int32_t number) { return type >= 0 && type < EVENT_TYPE_COUNT && number >= 0; }

// The chain's own handler for (type, number), with its owner.
CEvent* FindOnChain(const CObject* object, int32_t type, int32_t number, int32_t* owner) {
  for (const CObject* at = object; at != nullptr; at = at->m_parent) {
    if (CEvent* event = at->GetEvent(type, number)) {
      *owner = at->m_index;
      return event;
    }
  }
  return nullptr;
}

}  // namespace

CEvent* PerformEvent_FindHandler(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner) {
  *owner = objectIndex;
  const CObject* object = Object_FindByIndex(objectIndex);
  if (object == nullptr) return nullptr;
  if (!ValidEvent(type, number)) {
    object->GetEvent(type, number);  // reports the bad argument
    return nullptr;
  }
  if (CEvent* event = FindOnChain(object, type, number, owner)) return event;
  if (type != EVENT_COLLISION) return nullptr;
  const CObject* other = Object_FindByIndex(number);
  if (other == nullptr) return nullptr;
  // A handler for the other object itself wins over one for its parent; the
  // instance's whole chain is asked for each of the other's ancestors.
  for (const CObject* q = other->m_parent; q != nullptr; q = q->m_parent) {
    *owner = objectIndex;
    if (CEvent* event = FindOnChain(object, EVENT_COLLISION, q->m_index, owner)) return event;
  }
  *owner = objectIndex;
  return nullptr;
}

namespace {

// Runs the handler found for (type, number) with owner as the current
// event's object.
void RunHandler(CInstance* self, CInstance* other, CEvent* event, int32_t owner, int32_t type, int32_t number) {
  if (++g_EventDepth > EVENT_MAX_DEPTH) {
    ShowFatal("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    --g_EventDepth;
    return;
  }
  const int32_t savedObject = g_CurrentEventObject;
  const int32_t savedType = g_CurrentEventType;
  const int32_t savedNumber = g_CurrentEventNumber;
  g_CurrentEventObject = owner;
  g_CurrentEventType = type;
  g_CurrentEventNumber = number;
  event->Execute(self, other);
  --g_EventDepth;
  g_CurrentEventObject = savedObject;
  g_CurrentEventType = savedType;
  g_CurrentEventNumber = savedNumber;
}

}  // namespace

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  int32_t owner = objectIndex;
  CEvent* event = PerformEvent_FindHandler(objectIndex, type, number, &owner);
  if (event != nullptr) RunHandler(self, other, event, owner, type, number);
}

bool Event_PassesRoomFilter(const CInstance* self, int32_t type) {
  if (type == EVENT_CLEANUP) return !(g_ErrorCapture && g_ErrorRaised);
  if (Run_RoomRequest == ROOM_REQUEST_NONE) return true;
  switch (type) {
    case EVENT_CREATE:
    case EVENT_PRECREATE:
    case EVENT_DESTROY:
    case EVENT_ALARM:
    case EVENT_OTHER:
      return (self != nullptr && self->persistent != 0) || Run_CurrentRoomPersistent();
    default:
      return false;
  }
}

void PerformEventObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  if (Event_PassesRoomFilter(self, type)) PerformEvent(self, other, objectIndex, type, number);
}

void PerformInstanceEvent(CInstance* self, CInstance* other, int32_t type, int32_t number) {
  // An instance of no object keeps 0 in object_index; object 0's events are not its own.
  if (self == nullptr || self->m_object == nullptr) return;
  PerformEventObject(self, other, self->object_index, type, number);
}

namespace {

// *found made for self's object and the tables as they are.
__attribute__((noinline)) void FindHandlerFor(const CInstance* self, SFoundHandler* found, int32_t type, int32_t number) {
  found->object = self->object_index;
  found->key = EventTables_Key();
  found->owner = self->object_index;
  found->event = PerformEvent_FindHandler(self->object_index, type, number, &found->owner);
  found->function = found->event != nullptr ? Code_LinkedFunction(found->event->m_code) : nullptr;
}

// The handler of *found, found again first when self is of another object
// or the tables have changed.
__attribute__((always_inline)) inline CEvent* CurrentHandler(const CInstance* self, SFoundHandler* found, int32_t type,
                                                             int32_t number) {
  if (found->object != self->object_index || found->key != EventTables_Key()) FindHandlerFor(self, found, type, number);
  return found->event;
}

// The handler PerformInstanceEventFound runs for self, null when none or
// when the room-change filter holds the event back. Inlined: the step's
// walks ask it once per instance.
__attribute__((always_inline)) inline CEvent* FoundHandler(CInstance* self, SFoundHandler* found, int32_t type, int32_t number) {
  if (self == nullptr || self->m_object == nullptr) return nullptr;
  // With no room change pending every event but clean up passes.
  if ((type == EVENT_CLEANUP || Run_RoomRequest != ROOM_REQUEST_NONE) && !Event_PassesRoomFilter(self, type))
    return nullptr;
  return CurrentHandler(self, found, type, number);
}

}  // namespace

void PerformInstanceEventFound(CInstance* self, SFoundHandler* found, int32_t type, int32_t number) {
  if (CEvent* event = FoundHandler(self, found, type, number)) RunHandler(self, self, event, found->owner, type, number);
}

namespace {

// The instances of the own lists of the objects a list names, one at a
// time, as EventList_ForEachInstance visits them: each one's successor is
// taken when it is handed out, before its body runs.
class ListedInstances {
 public:
  explicit ListedInstances(const SEventObjectList* list) : m_list(list) {}
  CInstance* Next() {
    for (;;) {
      while (SLinkedListNode<CInstance>* node = m_node) {
        m_node = node->next;
        if (node->value != nullptr) return node->value;
      }
      if (m_object >= m_list->count) return nullptr;
      if (const CObject* object = Object_FindByIndex(m_list->objects[m_object++])) m_node = object->m_instances.head;
    }
  }

 private:
  const SEventObjectList* m_list;
  int32_t m_object = 0;
  SLinkedListNode<CInstance>* m_node = nullptr;
};

// The walk of Event_PerformListed over the instances of a list: each one
// that qualifies runs its handler with the current event set for it. A
// bytecode body that ends as it began goes on with the next instances of
// the same body on its frame (NextSameBody).
class ListedWalk final : public VMBodyWalk {
 public:
  ListedWalk(const SEventObjectList* list, int32_t type, int32_t number, uint64_t before)
      : m_instances(list), m_type(type), m_number(number), m_before(before), m_depth(g_EventDepth) {}

  void Run() {
    // The walk's place is kept here, where the calls of linked bodies leave
    // it in registers; a bytecode body's run takes it up (NextSameBody).
    ListedInstances instances = m_instances;
    CInstance* pending = nullptr;
    for (;;) {
      CInstance* instance = pending != nullptr ? pending : instances.Next();
      pending = nullptr;
      if (instance == nullptr) return;
      if (!Find(instance)) continue;
      // A linked body is found only with its event, so it is asked first.
      // Either kind of body runs with the relative flag cleared, as
      // CEvent::Execute runs it.
      SetCurrent();
      g_ActionRelative = false;
      if (m_found.function != nullptr) {
        Code_ExecuteLinked(instance, instance, m_found.function);
      } else {
        m_instances = instances;
        m_pending = nullptr;
        Code_ExecuteInRun(&m_bodies, instance, instance, m_found.event->m_code, this);
        instances = m_instances;
        pending = m_pending;
      }
    }
  }

  CInstance* NextSameBody(const CCode* code) override {
    // What the body's own run would do first: nothing with "-oldexec", a
    // sample of its own while the profiler is on.
    if (g_RunnerOldExec || g_ProfilerActive) return nullptr;
    for (;;) {
      CInstance* instance = m_instances.Next();
      if (instance == nullptr) return nullptr;
      if (!Find(instance)) continue;
      if (m_found.function != nullptr || m_found.event->m_code != code) {
        m_pending = instance;  // found again by Run, which finds the same
        return nullptr;
      }
      SetCurrent();
      g_ActionRelative = false;
      g_ErrorRaised = false;
      return instance;
    }
  }

 private:
  // Whether the instance qualifies and has a handler, m_found made for it.
  // The walk's instances are not null, and clean up has no list, so with
  // no room change pending the filter passes them all.
  bool Find(CInstance* instance) {
    if (!Run_Qualifies(instance, m_before) || instance->m_object == nullptr) return false;
    if (Run_RoomRequest != ROOM_REQUEST_NONE && !Event_PassesRoomFilter(instance, m_type)) return false;
    CurrentHandler(instance, &m_found, m_type, m_number);
    return m_found.event != nullptr;
  }
  // RunHandler's settings for each: the nesting depth and the current event
  // are set for every handler, and nothing between two handlers reads
  // them, so Event_PerformListed puts them back once, after the walk.
  void SetCurrent() const {
    g_EventDepth = m_depth + 1;
    g_CurrentEventObject = m_found.owner;
    g_CurrentEventType = m_type;
    g_CurrentEventNumber = m_number;
  }

  ListedInstances m_instances;
  const int32_t m_type;
  const int32_t m_number;
  const uint64_t m_before;
  const int32_t m_depth;
  SFoundHandler m_found;
  CInstance* m_pending = nullptr;  // taken from the list, not yet run
  // The bodies share one frame and stack block for the walk.
  VMBodyRun m_bodies;
};

}  // namespace

void Event_PerformListed(int32_t type, int32_t number) {
  const uint64_t before = Run_InstancePassCounter++;
  // Most lists are empty in most steps: nothing but the count then.
  const SEventObjectList* list = EventList_Get(type, number);
  if (list == nullptr || list->count == 0) return;
  if (g_EventDepth >= EVENT_MAX_DEPTH) {  // each handler refused as RunHandler says
    SFoundHandler found;
    EventList_ForEachInstance(type, number, [&](CInstance* instance) {
      if (Run_Qualifies(instance, before)) PerformInstanceEventFound(instance, &found, type, number);
    });
    return;
  }
  // The depth, the current event and the actions' relative flag (which
  // CEvent::Execute clears for each handler's run) are put back once,
  // after the walk.
  const int32_t depth = g_EventDepth;
  const int32_t savedObject = g_CurrentEventObject;
  const int32_t savedType = g_CurrentEventType;
  const int32_t savedNumber = g_CurrentEventNumber;
  const bool relative = g_ActionRelative;
  {
    ListedWalk walk(list, type, number, before);
    walk.Run();
  }
  g_EventDepth = depth;
  g_CurrentEventObject = savedObject;
  g_CurrentEventType = savedType;
  g_CurrentEventNumber = savedNumber;
  g_ActionRelative = relative;
}

void PerformEventAll(int32_t type, int32_t number) {
  if (Run_RoomRequest != ROOM_REQUEST_NONE) return;
  CInstanceList* list = Run_ActiveList();
  if (list == nullptr) return;
  for (CInstance* at = list->first; at != nullptr;) {
    CInstance* next = at->m_next;
    if (!at->m_marked && !at->m_deactivated) PerformEventObject(at, at, at->object_index, type, number);
    at = next;
  }
}

void Timeline_RunMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  if (Run_RoomRequest != ROOM_REQUEST_NONE) return;
  CTimeLine* data = TimeLine_Data(timeline);
  if (data == nullptr || moment < 0 || moment >= data->GetCount()) return;
  const TimeLineEntry entry = data->GetEvent(moment);
  if (entry == 0) return;
  const int32_t savedObject = g_CurrentEventObject;
  const int32_t savedType = g_CurrentEventType;
  const int32_t savedNumber = g_CurrentEventNumber;
  g_CurrentEventObject = timeline;
  g_CurrentEventType = EVENT_TIMELINE_MOMENT;
  g_CurrentEventNumber = data->GetTime(moment);
  if (TimeLine_IsScriptEntry(entry)) {
    SValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    Script_Execute(TimeLine_EntryScript(entry), self, other, 0, &result, nullptr);
    Value_Free(&result);
  } else if (CEvent* event = TimeLine_EntryEvent(entry)) {
    event->Execute(self, other);
  }
  g_CurrentEventObject = savedObject;
  g_CurrentEventType = savedType;
  g_CurrentEventNumber = savedNumber;
}

// ------------------------------------------------------------ object lists

int32_t EventList_HighestNumber(int32_t type) {
  return type >= 0 && type < EVENT_TYPE_COUNT ? kHighest[type] : -1;
}

const SEventObjectList* EventList_Get(int32_t type, int32_t number) {
  if (number < 0 || number > EventList_HighestNumber(type)) return nullptr;
  return &s_lists[type][number];
}

void CListedObjects::Refresh() {
  m_key = EventTables_Key();
  m_listed.assign(static_cast<size_t>(Object_NextIndex() > 0 ? Object_NextIndex() : 0), 0);
  const SEventObjectList* list = EventList_Get(m_type, m_number);
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    const int32_t object = list->objects[i];
    if (object >= 0 && object < static_cast<int32_t>(m_listed.size())) m_listed[static_cast<size_t>(object)] = 1;
  }
}

void ObjectLists_BuildType(int32_t type, int32_t highest) {
  if (type < 0 || type >= EVENT_TYPE_COUNT) return;
  ++g_ObjectTableChanges;  // the handlers found from the lists may change
  if (highest > kHighest[type]) highest = kHighest[type];
  const int32_t objects = Object_NextIndex();
  // Each object's bound of the type: past it no number is handled, so the
  // lists ask only the objects that may handle a number.
  std::vector<int32_t> bounds(static_cast<size_t>(objects > 0 ? objects : 0), 0);
  for (int32_t index = 0; index < objects; ++index) {
    if (const CObject* object = Object_FindByIndex(index)) bounds[static_cast<size_t>(index)] = object->ChainEventBound(type);
  }
  for (int32_t number = 0; number <= highest; ++number) {
    SEventObjectList& list = s_lists[type][number];
    list.count = 0;
    for (int32_t index = 0; index < objects; ++index) {
      if (number >= bounds[static_cast<size_t>(index)]) continue;
      const CObject* object = Object_FindByIndex(index);
      if (object == nullptr || object->FindEventHandler(type, number) == nullptr) continue;
      if (list.count == list.capacity) {
        list.capacity += 5;
        list.objects = static_cast<int32_t*>(
            VD_REALLOC(list.objects, sizeof(int32_t) * static_cast<uint32_t>(list.capacity)));
      }
      list.objects[list.count++] = index;
    }
  }
}

void ObjectLists_Rebuild() {
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    if (kHighest[type] >= 0) ObjectLists_BuildType(type, kHighest[type]);
  }
  CollisionPairs_Build();
}

void ObjectLists_Free() {
  ++g_ObjectTableChanges;  // the handlers found from the lists may change
  for (auto& byType : s_lists) {
    for (SEventObjectList& list : byType) {
      VD_FREE(list.objects);
      list = SEventObjectList{};
    }
  }
  VD_FREE(g_CollisionPairs);
  g_CollisionPairs = nullptr;
  g_CollisionPairCount = 0;
  s_collisionPairCapacity = 0;
}

// ------------------------------------------------------- collision pairs

void CollisionPairs_Build() {
  VD_FREE(g_CollisionPairs);
  g_CollisionPairs = nullptr;
  g_CollisionPairCount = 0;
  s_collisionPairCapacity = 0;
  const int32_t objects = Object_NextIndex();
  bool anyWithoutPhysics = false;
  for (int32_t index = 0; index < objects; ++index) {
    const CObject* object = Object_FindByIndex(index);
    if (object != nullptr && object->m_usesPhysics == 0) anyWithoutPhysics = true;
  }
  const bool treeHandlesPairs = (g_OptionFlags & OPTION_COLLISION_TREE) != 0 && anyWithoutPhysics;
  for (int32_t a = 0; a < objects; ++a) {
    CObject* objectA = Object_FindByIndex(a);
    // An object whose chain has no collision handler pairs with none.
    if (objectA == nullptr || objectA->ChainEventBound(EVENT_COLLISION) == 0) continue;
    for (int32_t b = 0; b < objects; ++b) {
      CObject* objectB = Object_FindByIndex(b);
      if (objectB == nullptr) continue;
      int32_t owner = a;
      if (PerformEvent_FindHandler(a, EVENT_COLLISION, b, &owner) == nullptr) continue;
      if (!treeHandlesPairs) {
        const int32_t low = a < b ? a : b;
        const int32_t high = a < b ? b : a;
        bool listed = false;
        for (int32_t i = 0; i < g_CollisionPairCount && !listed; ++i)
          listed = g_CollisionPairs[i].a == low && g_CollisionPairs[i].b == high;
        if (listed) continue;
        if (g_CollisionPairCount == s_collisionPairCapacity) {
          s_collisionPairCapacity += 5;
          g_CollisionPairs = static_cast<SCollisionPair*>(VD_REALLOC(
              g_CollisionPairs, sizeof(SCollisionPair) * static_cast<uint32_t>(s_collisionPairCapacity)));
        }
        g_CollisionPairs[g_CollisionPairCount++] = SCollisionPair{a, b, objectA, objectB, 1};
      }
      objectA->m_flags |= OBJECT_FLAG_IN_COLLISION_PAIR;
      objectB->m_flags |= OBJECT_FLAG_IN_COLLISION_PAIR;
    }
  }
}
