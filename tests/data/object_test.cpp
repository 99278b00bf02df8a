// Objects from writer-built images: fields, sprites, masks and physics by
// format version, event look-up through the parent chain, the instance
// lists, the instance iterator, the table operations and broken chunks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/code.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/object.h"
#include "data/room.h"
#include "data/resource_fixtures.h"
#include "support/fake_error_report.h"

using gamedata::Event;
using gamedata::Format;
using gamedata::Object;
using gamedata::Writer;

namespace {

// Sets the three members the tests vary; sprite, mask, flags and physics keep the defaults Object
// gives them. The parent is an index into the list later handed to AddObjt, and an empty events
// argument is allowed, as the cycle cases below show.
Object MakeObject(const std::string& name, int32_t parent, std::vector<std::vector<Event>> events) {
  Object o;
  o.name = name;
  o.parent = parent;
  o.events = std::move(events);
  return o;
}

// Event type t of an object: a list with the events given.
std::vector<std::vector<Event>> Events(std::initializer_list<std::pair<int, Event>> events) {
  // One list per event type is made up front, so types[type] below is in range for each event type
  // the tests name. In {EVENT_CREATE, {0, {4}}} the 0 is the event number and the 4 is the code
  // index that CodeOf later reads back. Several pairs of one type are appended in the order given.
  std::vector<std::vector<Event>> types(EVENT_TYPE_COUNT);
  for (const auto& [type, event] : events) types[type].push_back(event);
  return types;
}

// Folds a missing event and an event without code into -1, which matches no code index used here,
// so a failed look-up shows as an unequal number rather than a crash on a null pointer.
int CodeOf(const CEvent* event) {
  return event != nullptr && event->m_code != nullptr ? event->m_code->m_codeIndex : -1;
}

class Objects : public ResourceTest {
 protected:
  // 0 grand <- 1 parent <- 2 child, and 4 sibling (child of 1); 3 other.
  void LoadFamily() {
    // ASSERT_TRUE returns from its function without a value, so this helper has to stay void.
    ASSERT_TRUE(Load([](Writer& w) {
      // The position in this list becomes the object's index, which the parent arguments and the
      // collision event numbers refer to. Along the chain the code indices differ (0, 3 and 4 for
      // create, 1 for step, 2 for collision), so an index alone tells whose handler a look-up
      // found.
      w.AddObjt({
          MakeObject("obj_grand", -100, Events({{EVENT_CREATE, {0, {0}}}, {EVENT_STEP, {0, {1}}}})),
          MakeObject("obj_parent", 0, Events({{EVENT_CREATE, {0, {3}}}, {EVENT_COLLISION, {3, {2}}}})),
          MakeObject("obj_child", 1, Events({{EVENT_CREATE, {0, {4}}}})),
          MakeObject("obj_other", -100, Events({{EVENT_COLLISION, {1, {5}}}, {EVENT_COLLISION, {0, {6}}},
                                                {EVENT_COLLISION, {4, {7}}}})),
          MakeObject("obj_sibling", 1, Events({{EVENT_ALARM, {2, {1}}}, {EVENT_ALARM, {40, {2}}}})),
      });
    }));
  }
  static CObject* Obj(int32_t index) { return Object_FindByIndex(index); }
};

TEST_F(Objects, EventLookUpThroughAThreeLevelParentChain) {
  LoadFamily();
  const CObject* child = Obj(2);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_parent, Obj(1));
  EXPECT_EQ(Obj(1)->m_parent, Obj(0));
  EXPECT_EQ(Obj(0)->m_parent, nullptr) << "-100 is no parent";

  EXPECT_EQ(CodeOf(child->FindEventHandler(EVENT_CREATE, 0)), 4) << "the own handler wins";
  // Neither the child nor the parent has a step event, so the search goes 2, 1, 0 and ends at code
  // 1.
  EXPECT_EQ(CodeOf(child->FindEventHandler(EVENT_STEP, 0)), 1) << "inherited from the grandparent";
  EXPECT_EQ(child->FindEventHandler(EVENT_DRAW, 0), nullptr);
  EXPECT_EQ(child->GetEvent(EVENT_STEP, 0), nullptr) << "GetEvent answers the own list only";
  EXPECT_EQ(CodeOf(child->GetEvent(EVENT_CREATE, 0)), 4);
  EXPECT_TRUE(child->HasEvent(EVENT_STEP, 0));
  EXPECT_FALSE(child->HasEvent(EVENT_DRAW, 0));
  // The number has to match as well as the type: object 0 has create event 0 but no create event
  // 1.
  EXPECT_FALSE(Obj(0)->HasEvent(EVENT_CREATE, 1));

  EXPECT_TRUE(child->InheritsFrom(1));
  EXPECT_TRUE(child->InheritsFrom(0));
  EXPECT_FALSE(child->InheritsFrom(2)) << "the object itself does not count";
  EXPECT_FALSE(child->InheritsFrom(3));
  // The stored parent index of object 0 is -100, yet it names no object and so does not count as
  // an ancestor.
  EXPECT_FALSE(Obj(0)->InheritsFrom(-100));
  EXPECT_TRUE(CObject_InheritsFrom(child, 0));

  // Collisions: the chain of this object first, then the other object's
  // ancestors, nearest first.
  EXPECT_EQ(CodeOf(child->FindEventHandler(EVENT_COLLISION, 3)), 2) << "inherited collision handler";
  const CObject* other = Obj(3);
  // Object 3 has collision events numbered 1, 0 and 4. There is none for 2, so the ancestors of
  // object 2 are tried: 1 comes before 0, which gives code 5 and not 6.
  EXPECT_EQ(CodeOf(other->FindEventHandler(EVENT_COLLISION, 2)), 5) << "a handler for the child's parent";
  // Object 4 also descends from 1, so code 5 would come out here if ancestors were tried before
  // the number itself.
  EXPECT_EQ(CodeOf(other->FindEventHandler(EVENT_COLLISION, 4)), 7) << "a handler for the object itself wins";
  EXPECT_EQ(CodeOf(other->FindEventHandler(EVENT_COLLISION, 0)), 6);
  EXPECT_EQ(other->FindEventHandler(EVENT_COLLISION, 99), nullptr);

  // An event number far past the list grows it with holes.
  const SEventList& alarms = Obj(4)->m_events[EVENT_ALARM];
  // An ASSERT, because the lines below index up to 40. Event numbers serve directly as positions:
  // the highest, 40, makes a count of 41, and a number without an event holds null, which a loop
  // over the list has to expect.
  ASSERT_EQ(alarms.count, 41);
  EXPECT_EQ(CodeOf(alarms.events[40]), 2);
  EXPECT_EQ(alarms.events[39], nullptr);
  EXPECT_EQ(alarms.events[0], nullptr);
}

TEST_F(Objects, InvalidEventArgumentsAreReportedAndFindNothing) {
  LoadFamily();
  // Has to exist before the calls below, because it collects the messages they raise.
  FakeErrorReport report;
  const CObject* child = Obj(2);
  EXPECT_EQ(child->FindEventHandler(EVENT_CREATE, -1), nullptr);
  EXPECT_EQ(child->GetEvent(EVENT_TYPE_COUNT, 0), nullptr);
  EXPECT_FALSE(child->HasEvent(-1, 0));
  // One message for each call above: a negative event number, a type one past the last, and a
  // negative type. The parentheses make this three copies of the text.
  EXPECT_EQ(report.messages, (std::vector<std::string>(3, "Invalid event argument")));
  EXPECT_EQ(report.fatal, (std::vector<bool>(3, true)));
}

TEST_F(Objects, EventExecuteRunsTheCodeWithTheRelativeFlagCleared) {
  LoadFamily();
  // Made-up addresses that the test compares and does not dereference; they differ so that a swap
  // of self and other would show.
  auto* self = reinterpret_cast<CInstance*>(0x1000);
  auto* other = reinterpret_cast<CInstance*>(0x2000);
  // Starts as true so that both halves are visible: the recorded call must see false, and the flag
  // must be true again afterwards. Starting from false, neither check could fail.
  g_ActionRelative = true;
  EXPECT_TRUE(Obj(2)->FindEventHandler(EVENT_STEP, 0)->Execute(self, other));
  EXPECT_TRUE(g_ActionRelative) << "put back afterwards";
  // The flag is a global, so it is cleared here for the tests that follow.
  g_ActionRelative = false;
  ASSERT_EQ(CodeCalls().size(), 1u);
  // Code 1 belongs to the grandparent, so an inherited handler runs with the instances passed to
  // Execute.
  EXPECT_EQ(CodeCalls()[0].code, 1);
  EXPECT_EQ(CodeCalls()[0].self, self);
  EXPECT_EQ(CodeCalls()[0].other, other);
  EXPECT_FALSE(CodeCalls()[0].relative);
}

TEST_F(Objects, FieldsSpritesMasksAndPhysicsOfEveryFormat) {
  Object plain;
  plain.name = "obj_plain";
  Object marked;
  marked.name = "obj_marked";
  // 0x80000003 does not fit a signed 32-bit literal, hence the cast. The loader is expected to
  // split it into sprite index 3 and the marker 0x80000000, both checked below.
  marked.sprite = static_cast<int32_t>(0x80000003u);  // marker bit over sprite 3
  marked.mask = 5;
  marked.visible = false;
  marked.solid = true;
  marked.persistent = true;
  marked.depth = -10;
  marked.uses_physics = true;
  marked.sensor = true;
  marked.shape = 1;
  marked.density = 0.7f;
  marked.restitution = 0.4f;
  marked.group = -2;
  marked.linear_damping = 0.25f;
  marked.angular_damping = 0.5f;
  marked.points = {{1, 2}, {3, 4}};
  marked.friction = 0.3f;
  marked.awake = false;
  marked.kinematic = true;
  Object whole = plain;
  whole.name = "obj_whole_word";
  whole.sprite = 0x20000005;  // bits 28-30 not clear: the whole word is the index

  // The members after the version are what the loader should give for "marked" in that format,
  // which can differ from what was set on it.
  struct Case {
    const char* name;
    int version;
    float friction;
    bool awake, kinematic;
    int32_t points;
  };
  // Friction 0.3, awake false and kinematic true come back in version 16. Version 6 gives 0.2,
  // true and false instead, the values used when these fields are not read, and version 5 has no
  // shape points either.
  for (const Case& c : {Case{"version 16", 16, 0.3f, false, true, 2}, Case{"version 6", 6, 0.2f, true, false, 2},
                        Case{"version 5", 5, 0.2f, true, false, 0}}) {
    SCOPED_TRACE(c.name);
    // The marker is a global that an earlier pass has already set; clearing it makes the check
    // below prove that this load wrote it.
    g_ObjectSpriteMarker = 0;
    ASSERT_TRUE(Load([&](Writer& w) { w.AddObjt({plain, marked, std::nullopt, whole}); }, Format{c.version}));
    // The empty entry still uses up index 2, so the next free index is 4 although three objects
    // exist.
    EXPECT_EQ(Object_NextIndex(), 4);
    EXPECT_FALSE(Object_Exists(2)) << "an entry of offset 0 leaves its index empty";
    SObjectDefaults d{};
    CObject_GetDefaults(Object_FindByIndex(0), &d);
    EXPECT_EQ(d.spriteIndex, -1);
    EXPECT_EQ(d.maskIndex, -1);
    // Neither object asks for the collisions flag, yet both are expected to have it.
    EXPECT_EQ(d.flags, OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISIONS);
    EXPECT_FALSE(d.usesPhysics);

    CObject_GetDefaults(Object_FindByIndex(1), &d);
    EXPECT_EQ(d.spriteIndex, 3);
    EXPECT_EQ(g_ObjectSpriteMarker, 0x80000000u);
    EXPECT_EQ(d.maskIndex, 5);
    EXPECT_EQ(d.depth, -10);
    EXPECT_EQ(d.flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_COLLISIONS);
    // The object was marked for physics in each pass, but below version 6 the setting does not
    // arrive.
    EXPECT_EQ(d.usesPhysics, c.version >= 6);
    SObjectPhysics p{};
    CObject_GetPhysics(Object_FindByIndex(1), &p);
    EXPECT_STREQ(p.name, "obj_marked");
    // Has to stop the test on a mismatch, since the next lines read four floats through p.points.
    // Two points lie there flat as x, y, x, y.
    ASSERT_EQ(p.pointCount, c.points);
    if (c.points > 0) {
      EXPECT_EQ(std::vector<float>(p.points, p.points + 4), (std::vector<float>{1, 2, 3, 4}));
    }
    EXPECT_FLOAT_EQ(p.properties.friction, c.friction);
    EXPECT_EQ(p.properties.awake, c.awake);
    EXPECT_EQ(p.properties.kinematic, c.kinematic);
    if (c.version >= 6) {
      EXPECT_EQ(p.shape, 1);
      EXPECT_FLOAT_EQ(p.properties.density, 0.7f);
      EXPECT_FLOAT_EQ(p.properties.restitution, 0.4f);
      EXPECT_FLOAT_EQ(p.properties.linearDamping, 0.25f);
      EXPECT_FLOAT_EQ(p.properties.angularDamping, 0.5f);
      EXPECT_EQ(p.properties.collisionGroup, -2);
      EXPECT_TRUE(p.properties.sensor);
    }
    CObject_GetDefaults(Object_FindByIndex(3), &d);
    EXPECT_EQ(d.spriteIndex, 0x20000005);
    EXPECT_STREQ(Object_GetName(3), "obj_whole_word");
  }
}

TEST_F(Objects, TableOperationsAndParentsRelinkedAfterADeletion) {
  LoadFamily();
  EXPECT_EQ(Object_FindByName("obj_child"), 2);
  EXPECT_EQ(Object_FindByName("OBJ_CHILD"), -1);
  EXPECT_STREQ(Object_GetName(99), "<undefined>");
  // Indices 0 to 4 came from the image, so the first run-time object gets 5, and its name is built
  // from that index.
  EXPECT_EQ(Object_CreateRuntime(), 5) << "run-time objects continue from the loaded count";
  EXPECT_STREQ(Object_GetName(5), "__newobject5");
  EXPECT_EQ(Object_FindByName("__newobject5"), 5);
  EXPECT_EQ(Object_CreateRuntime(), 6);

  // Deleting the middle of the chain cuts the child off from object 0 as well, though object 0
  // still exists: its step handler is no longer found.
  EXPECT_TRUE(Object_Delete(1));
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_EQ(Obj(2)->m_parent, nullptr) << "a parent that no longer exists is no parent";
  EXPECT_FALSE(Obj(2)->InheritsFrom(0));
  EXPECT_EQ(Obj(2)->FindEventHandler(EVENT_STEP, 0), nullptr);
}

TEST_F(Objects, InstanceListsAndTheIteratorOverAnObjectTarget) {
  LoadFamily();
  // The third argument is the instance id and the fourth the object index. With the last argument
  // true, an instance joins its object's lists at once.
  auto* grand = new CInstance(0, 0, 100001, 0, true);
  auto* parent = new CInstance(0, 0, 100002, 1, true);
  auto* child1 = new CInstance(0, 0, 100003, 2, true);
  auto* child2 = new CInstance(0, 0, 100004, 2, true);
  auto* changed = new CInstance(0, 0, 100005, 3, true);
  auto* stranger = new CInstance(0, 0, 100006, 3, true);
  auto ids = [](const SLinkedList<CInstance>& list) {
    std::vector<int32_t> out;
    for (auto* node = list.head; node != nullptr; node = node->next) out.push_back(node->value->id);
    return out;
  };
  EXPECT_EQ(ids(Obj(0)->m_instances), (std::vector<int32_t>{100001}));
  // The recursive list holds the object's own instances and those of its descendants, in order of
  // creation here.
  EXPECT_EQ(ids(Obj(0)->m_recursiveInstances), (std::vector<int32_t>{100001, 100002, 100003, 100004}));
  EXPECT_EQ(ids(Obj(1)->m_recursiveInstances), (std::vector<int32_t>{100002, 100003, 100004}));
  EXPECT_EQ(ids(Obj(2)->m_instances), (std::vector<int32_t>{100003, 100004}));

  changed->SetObjectIndex(1);  // stays in object 3's lists until the stage ends
  // Put on the changed list by hand while still of object 3. A walk over object 1 must therefore
  // check the object index of each entry there and not take the whole list.
  InstanceVector_Add(&g_ChangedObjectList, stranger);
  CRoom room;  // its deactivated list holds the one instance put there
  auto* asleep = new CInstance(0, 0, 100007, 1, false);
  // A list of one instance: first and last are the same.
  room.m_deactivated.first = room.m_deactivated.last = asleep;
  // The iterator is given no room, so the deactivated instances have to be reachable through this
  // global.
  Run_CurrentRoom = &room;

  auto walk = [](int32_t target, CInstance* self, bool withDeactivated) {
    std::vector<int32_t> out;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, nullptr, withDeactivated);
    // Get returns the current instance without moving on; without the call to Next the loop would
    // not end.
    for (CInstance* i = InstanceIterator_Get(&it); i != nullptr; i = InstanceIterator_Get(&it)) {
      out.push_back(i->id);
      InstanceIterator_Next(&it);
    }
    return out;
  };
  // The first three come from object 1's recursive list. 100005 still stands in object 3's lists
  // and is found as a changed instance, while 100006 is passed over.
  EXPECT_EQ(walk(1, nullptr, false), (std::vector<int32_t>{100002, 100003, 100004, 100005}));
  EXPECT_EQ(walk(1, nullptr, true), (std::vector<int32_t>{100002, 100003, 100004, 100005, 100007}));
  // -1 stands for the self passed in. -2 stands for the other, which walk leaves null, so that
  // walk is empty.
  EXPECT_EQ(walk(-1, child2, false), (std::vector<int32_t>{100004}));
  EXPECT_EQ(walk(-2, child2, false), (std::vector<int32_t>{}));
  EXPECT_EQ(walk(99, nullptr, true), (std::vector<int32_t>{})) << "an index naming no object";

  // The destructor takes the instance out of its object's own list and out of the recursive lists
  // of the ancestors.
  delete child1;
  EXPECT_EQ(ids(Obj(0)->m_recursiveInstances), (std::vector<int32_t>{100001, 100002, 100004}));
  EXPECT_EQ(ids(Obj(2)->m_instances), (std::vector<int32_t>{100004}));

  // The room is a local, so the global must not outlive it. The lists are emptied before the
  // instances go, so that none keeps a pointer to a deleted one; child1 is missing from the loop
  // because it was deleted above.
  Run_CurrentRoom = nullptr;
  room.m_deactivated.first = room.m_deactivated.last = nullptr;
  g_ChangedObjectList.count = 0;
  g_DepthChangedList.count = 0;
  for (CInstance* i : {grand, parent, child2, changed, stranger, asleep}) delete i;
  Object_ResetInstanceLists();
  EXPECT_EQ(Obj(0)->m_recursiveInstances.count, 0);
}

// A raw OBJT chunk of one version-16 object whose event table the test
// writes.
void RawObject(Writer& w, uint32_t points, const std::function<void(gamedata::ChunkBuilder&)>& events,
               int32_t entry = -1) {
  gamedata::ChunkBuilder& c = w.BeginChunk("OBJT");
  c.U32(1);
  // The label normally supplies the object's offset. A non-negative entry is written in its place,
  // so the table can point anywhere.
  gamedata::Label at = w.NewLabel();
  if (entry >= 0) c.U32(static_cast<uint32_t>(entry));
  else c.Offset(at);
  c.Define(at);
  c.String("obj_raw");
  for (int32_t word : {-1, 1, 0, 0, 0, -100, -1, 0, 0, 0}) c.I32(word);
  c.F32(0.5f);
  c.F32(0.1f);
  c.I32(0);
  c.F32(0.1f);
  c.F32(0.1f);
  // Just the count is written and no points follow, so anything but 0 makes the reader take later
  // bytes, or bytes past the image, as points.
  c.U32(points);
  c.F32(0.2f);
  c.U32(1);
  c.U32(0);
  // The event table comes last in the object, so the callback's bytes follow directly.
  events(c);
}

TEST_F(Objects, BrokenChunksFailTheLoadWithAClearMessage) {
  struct Case {
    const char* name;
    std::function<void(Writer&)> add;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"entry outside the image", [](Writer& w) { RawObject(w, 0, [](auto&) {}, 0x7ffffff0); },
       "Broken game data in chunk OBJT: object 0 at offset 2147483632:"},
      {"sixteen event types",
       [](Writer& w) {
         // 64 zero bytes are sixteen words of four bytes, one for each type announced. The table
         // is complete, which leaves the count as the one thing to reject.
         RawObject(w, 0, [](gamedata::ChunkBuilder& c) {
           c.U32(16);
           c.Zeros(64);
         });
       },
       "16 event types (at most 15)"},
      {"event number too high",
       [](Writer& w) {
         // Labels come from the writer, so this lambda captures w as well as using the builder.
         RawObject(w, 0, [&](gamedata::ChunkBuilder& c) {
           gamedata::Label list = w.NewLabel(), event = w.NewLabel();
           c.U32(1);
           c.Offset(list);
           c.Define(list);
           c.U32(1);
           c.Offset(event);
           c.Define(event);
           // One above the highest number allowed, to pin the limit itself.
           c.U32(100000);
           c.U32(0);
         });
       },
       "event type 0: event number 100000 (at most 99999)"},
      {"shape points past the image", [](Writer& w) { RawObject(w, 0x10000000, [](auto&) {}); }, "shape points:"},
      {"a parent cycle",
       [](Writer& w) {
         // The cycle runs 0, 2, 1 and back to 0. Object 3 is not part of it but leads into it
         // through its parent 2.
         w.AddObjt({MakeObject("obj_a", 2, {}), MakeObject("obj_b", 0, {}), MakeObject("obj_c", 1, {}),
                    MakeObject("obj_d", 2, {})});
       },
       "its parent chain runs in a cycle"},
      {"its own parent", [](Writer& w) { w.AddObjt({MakeObject("obj_self", 0, {})}); },
       "object 0 (obj_self): its parent chain runs in a cycle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so a message from an earlier case cannot satisfy this one.
    test_support::ConsoleCapture log;
    EXPECT_FALSE(Load(c.add));
    EXPECT_TRUE(log.Has(c.message)) << log.text;
  }
}

TEST_F(Objects, PreparationLogsEveryObjectAndRefusesACycleMadeAfterLoading) {
  LoadFamily();
  {
    StartupCapture startup;
    EXPECT_TRUE(Object_PrepareAll());
    EXPECT_TRUE(startup.Has("Preparing 5 objects:\n\tObjects 0: obj_grand\n\tObjects 1: obj_parent\n"));
    // Preparation leaves these globals at the last event it visited, which is alarm 40 of object
    // 4.
    EXPECT_EQ(g_CurrentEventObject, 4);
    EXPECT_EQ(g_CurrentEventType, EVENT_ALARM);
    EXPECT_EQ(g_CurrentEventNumber, 40);
  }
  // Set directly on the loaded object, because the loader would refuse such a chain.
  Obj(0)->m_parentIndex = 2;  // grand <- parent <- child <- grand
  test_support::ConsoleCapture log;
  EXPECT_FALSE(Object_PrepareAll());
  EXPECT_TRUE(log.Has("its parent chain runs in a cycle")) << log.text;
  // 99 names no object and no member of the family has a draw event, so neither search can stop at
  // a match; each has to notice the cycle to end.
  EXPECT_FALSE(Obj(2)->InheritsFrom(99)) << "every walk up the chain still ends";
  EXPECT_EQ(Obj(2)->FindEventHandler(EVENT_DRAW, 0), nullptr);
}

}  // namespace
