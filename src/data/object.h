// Objects and their events: the object table (g_ObjectHash of the core,
// filled from the "OBJT" chunk or by object_add), CObject with its fifteen
// event lists of CEvent, the look-up of an event handler through the parent
// chain, the per-object instance lists, and the instance iterator that walks
// the instances a target names.
//
// Event types (shared with the dispatcher, the named constants and the
// compiled code): 0 create, 1 destroy, 2 alarm, 3 step, 4 collision,
// 5 keyboard, 6 mouse, 7 other, 8 draw, 9 key press, 10 key release,
// 11 trigger, 12 clean up, 13 gesture, 14 pre-create. Each object keeps one
// list per type indexed by the event number (alarm number, step kind, key
// code, the other object's index for collisions, ...).
//
// Parents are linked by Object_LinkParents, which refuses a parent chain
// that runs in a cycle. Every walk up the chain follows the linked parent
// pointers.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/code.h"
#include "core/linked_list.h"

class CCode;
class CInstance;
class ChunkData;

constexpr int32_t EVENT_TYPE_COUNT = 15;
enum : int32_t {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_TRIGGER = 11,
  EVENT_CLEANUP = 12,
  EVENT_GESTURE = 13,
  EVENT_PRECREATE = 14,
};
// Object indices stay below this (targets of 100000 and above are instance
// ids), and so do the event numbers read from the game data (a collision
// event's number is the other object's index).
constexpr uint32_t OBJECT_INDEX_LIMIT = 100000;
constexpr uint32_t EVENT_NUMBER_LIMIT = OBJECT_INDEX_LIMIT;

// CObject flags.
constexpr uint32_t OBJECT_FLAG_SOLID = 1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 4;
constexpr uint32_t OBJECT_FLAG_COLLISIONS = 16;

// The object's parent index when it has none.
constexpr int32_t OBJECT_NO_PARENT = -100;

// The event being performed (or prepared): its object (or timeline) index,
// type (100000 for a timeline moment) and number. The dispatcher sets them
// around every event it performs; the event built-ins read them.
extern int32_t g_CurrentEventObject;
extern int32_t g_CurrentEventType;
extern int32_t g_CurrentEventNumber;
// The actions' relative flag of the action built-ins; CEvent::Execute
// clears it for the run and puts it back.
extern bool g_ActionRelative;
// The marker bits of the objects' sprite words (bit 31 when bits 28-30 are
// clear), collected for the debug overlay.
extern uint32_t g_ObjectSpriteMarker;

class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Without bytecode and without compiled code nothing is read. Otherwise
  // the event becomes present (name "") with a new code object for the code
  // index; an event without actions stays as it was.
  void Load(bool hasAction, int32_t codeIndex);
  // Runs the code with (self, other) and a scratch result, the actions'
  // relative flag cleared for the run. The run's result. A linked compiled
  // body fills no result and always succeeds: it is called from here.
  bool Execute(CInstance* self, CInstance* other) {
    CodeEventFunction function = Code_LinkedFunction(m_code);
    if (function == nullptr) return ExecuteCode(self, other);
    const bool relative = g_ActionRelative;
    g_ActionRelative = false;
    Code_ExecuteLinked(self, other, function);
    g_ActionRelative = relative;
    return true;
  }
  bool IsPresent() const { return m_name != nullptr; }

  CCode* m_code = nullptr;        // owned
  const char* m_name = nullptr;   // set ("") when the event has code

 private:
  // Execute of the code that needs the scratch result.
  bool ExecuteCode(CInstance* self, CInstance* other);
};

struct SEventList {
  int32_t count = 0;            // highest event number + 1
  CEvent** events = nullptr;    // by event number; holes null
};

struct SObjectPoint {
  float x;
  float y;
};

class CObject {
 public:
  CObject() = default;
  virtual ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  // Empty lists, then Clear, the index set, no parent.
  void Init(int32_t index);
  // Sprite, parent and mask -1, depth 0, flags visible and collisions, no
  // parent pointer, the name freed, the physics settings back to their
  // defaults, every event deleted, both instance lists emptied.
  void Clear();
  // Clear (the instance lists are then already empty).
  void Free();
  // A copy of the name; null or "" leaves none.
  void SetName(const char* name);
  const char* GetName() const { return m_name; }

  // Reads the object entry at image offset `entry` through the image's
  // checked reads (Clear first); the name is left to the caller. False, with
  // the fault recorded in `image`, for an entry that does not fit the image
  // or breaks the format.
  bool LoadFromChunk(ChunkData& image, uint32_t entry);
  // Sets the current event type and number for every present event.
  bool Prepare();

  // This object's own present handler; null otherwise. A number below 0 or
  // a type outside 0-14 reports "Invalid event argument".
  CEvent* GetEvent(int32_t type, int32_t number) const;
  // The handler of this object or its nearest ancestor; for a collision
  // with an object O that none handles, the handler for O's nearest
  // ancestor that this object's chain handles.
  CEvent* FindEventHandler(int32_t type, int32_t number) const;
  // A present handler on this object or an ancestor.
  bool HasEvent(int32_t type, int32_t number) const;
  // The numbers of `type` at or past this bound have no handler on this
  // object or an ancestor: the longest own list of the type on the chain.
  int32_t ChainEventBound(int32_t type) const;
  // The index is on the chain of ancestors (the object itself not counted).
  bool InheritsFrom(int32_t index) const;

  // Appends to the own list, then to the recursive list of this object and
  // of every ancestor.
  void AddInstance(CInstance* instance);
  // Takes the instance out of the same lists; the result of the last removal.
  bool RemoveInstance(CInstance* instance);
  // Frees the nodes of both lists (not the instances).
  void ClearInstanceLists();

  uint32_t m_flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISIONS;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;  // -1 or -100: none
  int32_t m_maskIndex = -1;
  char* m_name = nullptr;      // owned
  int32_t m_index = 0;
  uint8_t m_usesPhysics = 0;
  uint8_t m_physicsSensor = 0;
  int32_t m_physicsShape = 0;  // 0 circle, 1 box, 2 polygon
  int32_t m_collisionGroup = 0;
  float m_density = 0.5f;
  float m_restitution = 0.1f;
  float m_linearDamping = 0.1f;
  float m_angularDamping = 0.1f;
  float m_friction = 0.2f;
  uint8_t m_awake = 1;
  uint8_t m_kinematic = 0;
  int32_t m_pointCount = 0;
  SObjectPoint* m_points = nullptr;  // owned
  CObject* m_parent = nullptr;       // linked by Object_LinkParents
  SEventList m_events[EVENT_TYPE_COUNT];
  SLinkedList<CInstance> m_instances;           // this object's instances
  SLinkedList<CInstance> m_recursiveInstances;  // and those of every descendant

 private:
  void DeleteEvents();
  // The event of the own list, present or not (null outside the list).
  CEvent* OwnSlot(int32_t type, int32_t number) const;
};

// ---------------------------------------------------------------- the table

// An empty table of 512 buckets (the old one, if any, emptied and freed);
// the next object index becomes 0.
void ObjectHash_Create();
// The "OBJT" reader: the next index becomes the count; one object per
// non-empty entry; then the parents are linked. False (reported) for a
// broken chunk or a parent cycle.
bool Object_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
// Sets every object's parent pointer from its parent index (null when the
// index is negative, 100000 or more, or names no object). A chain that runs
// in a cycle is refused: the pointer that closes it is cleared, the
// object's index is returned in *cycle (when given) and the result is false.
bool Object_LinkParents(int32_t* cycle = nullptr);
bool Object_Exists(int32_t index);
// The name, or "<undefined>".
const char* Object_GetName(int32_t index);
// The first object in table order with exactly that name; -1 when none.
int32_t Object_FindByName(const char* name);
// A new object with the next index, named "__newobject" and the index;
// returns the index.
int32_t Object_CreateRuntime();
// Removes the object from the table and deletes it; the parents are linked
// again. True.
bool Object_Delete(int32_t index);
// Start-up (PrepareGame): logs and prepares every object's events, then
// links the parents (false for a cycle).
bool Object_PrepareAll();
// Empties every object's instance lists.
void Object_ResetInstanceLists();
// Deletes every object and the table; the next index becomes 0.
void Object_Shutdown();
// The next object index (the count of loaded and added objects). Inline:
// the step's listed walks ask it for every instance.
extern int32_t g_ObjectNextIndex;
inline int32_t Object_NextIndex() { return g_ObjectNextIndex; }
// Raised by every change of the object table: made, freed, an object added
// or deleted (whoever fills g_ObjectHash by other means raises it too); the
// run's per-event object lists raise it when rebuilt. What a walk found for
// an object's handlers holds while it stays.
extern uint64_t g_ObjectTableChanges;

// ---------------------------------------------------------------- iteration

enum : int32_t {
  ITERATE_ALL = -2,
  ITERATE_SINGLE = -1,
  ITERATE_OBJECT_LIST = 0,
  ITERATE_CHANGED = 1,
  ITERATE_ACTIVATION = 2,
  ITERATE_DEACTIVATED = 3,
  ITERATE_DONE = 4,
};

// The instances a target names: -1 self, -2 other, an instance id (100000
// and above), -3 every instance of the room's active list, or an object
// index: the object's recursive list, then the instances of the changed-
// object list and of the activation list whose object index is the target,
// then (with include-deactivated) the room's deactivated instances of that
// object. The caller loops Get, use, Next until Get yields null.
struct InstanceIterator {
  SLinkedListNode<CInstance>* node;
  CInstance* active;
  CInstance* deactivated;
  CObject* object;
  CInstance* single;
  int32_t target;
  int32_t state;
  int32_t listIndex;
  bool includeDeactivated;
};
void InstanceIterator_Init(InstanceIterator* it, int32_t target, CInstance* self, CInstance* other,
                           bool includeDeactivated);
CInstance* InstanceIterator_Get(InstanceIterator* it);
void InstanceIterator_Next(InstanceIterator* it);

// Registers the "OBJT" reader (reset: a new empty table; release:
// Object_Shutdown) and installs the object services of the instances.
void Object_RegisterModule();
