// Event dispatch: finding an event's handler through the object's parent
// chain and running it with the current-event variables set, the filter that
// holds most events back while a room change is pending, the nesting limit,
// one timeline moment, the per-event lists of objects that have a handler
// (which the step's stages walk instead of every instance) and the table of
// object pairs that have collision events.
//
// Event types and numbers are those of data/object.h (EVENT_CREATE ...);
// the numbers of the mouse and other events follow below.
//
// Main thread only: the nesting counter and the current-event variables are
// plain globals, back to their previous values when a dispatch returns.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instance_lists.h"
#include "data/object.h"

class CInstance;

// Mouse event numbers.
enum : int32_t {
  EV_MOUSE_LEFT = 0,
  EV_MOUSE_RIGHT = 1,
  EV_MOUSE_MIDDLE = 2,
  EV_MOUSE_NOBUTTON = 3,
  EV_MOUSE_LEFT_PRESS = 4,
  EV_MOUSE_LEFT_RELEASE = 7,
  EV_MOUSE_ENTER = 10,
  EV_MOUSE_LEAVE = 11,
  EV_MOUSE_GLOBAL_PRESS = 12,
  EV_MOUSE_GLOBAL_RELEASE = 13,
  EV_MOUSE_GLOBAL_LEFT = 50,
  EV_MOUSE_GLOBAL_LEFT_PRESS = 53,
  EV_MOUSE_GLOBAL_LEFT_RELEASE = 56,
  EV_MOUSE_WHEEL_UP = 60,
  EV_MOUSE_WHEEL_DOWN = 61,
};

// Other event numbers.
enum : int32_t {
  EV_OTHER_OUTSIDE = 0,
  EV_OTHER_BOUNDARY = 1,
  EV_OTHER_GAME_START = 2,
  EV_OTHER_GAME_END = 3,
  EV_OTHER_ROOM_START = 4,
  EV_OTHER_ROOM_END = 5,
  EV_OTHER_NO_MORE_LIVES = 6,
  EV_OTHER_ANIMATION_END = 7,
  EV_OTHER_END_OF_PATH = 8,
  EV_OTHER_NO_MORE_HEALTH = 9,
  EV_OTHER_USER0 = 10,
  EV_OTHER_CLOSE_BUTTON = 30,
  EV_OTHER_OUTSIDE_VIEW0 = 40,
  EV_OTHER_BOUNDARY_VIEW0 = 50,
  EV_OTHER_ASYNC_FIRST = 60,
  EV_OTHER_ASYNC_HTTP = 62,
  EV_OTHER_ASYNC_IAP = 66,
  EV_OTHER_ASYNC_SYSTEM = 75,
};

// Step event numbers.
enum : int32_t {
  EV_STEP_NORMAL = 0,
  EV_STEP_BEGIN = 1,
  EV_STEP_END = 2,
};

// The event type under which a timeline moment runs (its number is the
// moment's time, its object the timeline index).
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;

// Dispatches nest at most this deep.
constexpr int32_t EVENT_MAX_DEPTH = 32;

// Dispatches in progress.
extern int32_t g_EventDepth;

// The handler for (type, number) on the object or its nearest ancestor, with
// the object it was found on in *owner; for a collision, then handlers for
// each ancestor of the other object in turn, each searched through the whole
// chain. Null (owner untouched beyond the object) when there is none.
CEvent* PerformEvent_FindHandler(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner);

// Finds the handler starting at the object and runs it for (self, other);
// nothing when there is none. The 33rd nested dispatch is refused with a
// fatal error and does not run.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// PerformEvent behind the room-change filter: with a room change pending
// only create, pre-create, destroy, alarm and other events run, and only for
// a persistent instance or in a persistent room; clean up always runs.
void PerformEventObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// PerformEventObject with self's object: PerformInstanceEvent, declared in
// core/instance_link.h for the layers below.

// What the handlers objects get are found from: it changes whenever the
// handler an object gets for an event may have (EventTables_Key).
// One counter holds it: g_ObjectTableChanges, which the object lists' rebuilds
// raise too, so that a walk compares one word per instance.
struct SEventTablesKey {
  uint64_t changes = ~uint64_t{0};  // g_ObjectTableChanges when taken
  friend bool operator==(const SEventTablesKey&, const SEventTablesKey&) = default;
};
// The handler of one (type, number) for the instances of one object, found
// once for a stage's walk over many instances; found again when an instance
// of another object comes or the key has changed. Starts empty.
struct SFoundHandler {
  int32_t object = -1;
  CEvent* event = nullptr;
  int32_t owner = -1;
  // The event's linked compiled body (Code_LinkedFunction), null for the
  // others: it stays the same while the event does.
  CodeEventFunction function = nullptr;
  SEventTablesKey key;
};
// PerformInstanceEvent(self, self, type, number), finding the handler
// through *found.
void PerformInstanceEventFound(CInstance* self, SFoundHandler* found, int32_t type, int32_t number);
// The event for every instance of the own lists of the objects listed for
// (type, number) that was made before the walk and is neither marked nor
// deactivated when its turn comes, each as its own other, through
// PerformInstanceEventFound.
void Event_PerformListed(int32_t type, int32_t number);
// Changes whenever the handler an object gets for an event may have: the
// object lists were rebuilt (as a parent change does), an object was added
// or deleted.
inline SEventTablesKey EventTables_Key() { return {g_ObjectTableChanges}; }
// With no room change pending: the event on every active instance that is
// neither marked nor deactivated, head to tail, each as its own other.
void PerformEventAll(int32_t type, int32_t number);
// Whether the filter lets the event through for the instance now.
bool Event_PassesRoomFilter(const CInstance* self, int32_t type);

// Runs moment `moment` of the timeline for (self, other) with no room change
// pending: a script moment through Script_Execute, an event moment through
// CEvent::Execute. Does not count towards the nesting limit.
void Timeline_RunMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// ------------------------------------------------------------ object lists

// The objects that have a handler for one (type, number), in ascending
// index order.
struct SEventObjectList {
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t* objects = nullptr;
};

// The highest listed number of a type; -1 for the types without lists
// (collision, trigger, clean up).
int32_t EventList_HighestNumber(int32_t type);
// The list of (type, number); null when the pair has none.
const SEventObjectList* EventList_Get(int32_t type, int32_t number);
// Calls fn(instance) for every instance of the own instance lists of the
// objects listed for (type, number), in list order; fn may take the
// instance out of its list.
template <typename Fn>
void EventList_ForEachInstance(int32_t type, int32_t number, Fn fn) {
  const SEventObjectList* list = EventList_Get(type, number);
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    CObject* object = Object_FindByIndex(list->objects[i]);
    if (object == nullptr) continue;
    for (SLinkedListNode<CInstance>* node = object->m_instances.head; node != nullptr;) {
      SLinkedListNode<CInstance>* next = node->next;
      if (node->value != nullptr) fn(node->value);
      node = next;
    }
  }
}

// Whether an object may have a handler for the (type, number) of a list,
// by object index: true for every object the list names, false only for
// those that have none. Holds until the objects' handlers may change
// (EventTables_Key), so a walk asks Update at its start and after each
// event it performs.
class CListedObjects {
 public:
  CListedObjects(int32_t type, int32_t number) : m_type(type), m_number(number) {}
  void Update() {
    if (!(m_key == EventTables_Key())) Refresh();
  }
  bool MayHandle(int32_t objectIndex) const {
    return objectIndex < 0 || objectIndex >= static_cast<int32_t>(m_listed.size()) ||
           m_listed[static_cast<size_t>(objectIndex)] != 0;
  }

 private:
  void Refresh();
  int32_t m_type;
  int32_t m_number;
  SEventTablesKey m_key;
  std::vector<uint8_t> m_listed;
};

// Rebuilds every per-event list, then the collision pair table.
void ObjectLists_Rebuild();
// Rebuilds the lists of one type, numbers 0 to highest.
void ObjectLists_BuildType(int32_t type, int32_t highest);
// Frees the lists and the pair table.
void ObjectLists_Free();

// ------------------------------------------------------- collision pairs

// Object flag: the object takes part in a collision pair.
constexpr uint32_t OBJECT_FLAG_IN_COLLISION_PAIR = 8;

struct SCollisionPair {
  int32_t a;
  int32_t b;
  CObject* objectA;
  CObject* objectB;
  uint8_t active;
};

extern SCollisionPair* g_CollisionPairs;
extern int32_t g_CollisionPairCount;

// Marks every object with a collision handler for another (or itself), and,
// unless the collision tree handles the pairs, lists each unordered pair
// once.
void CollisionPairs_Build();
