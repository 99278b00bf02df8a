/*
 * Tests how variables are named, found, read, written and saved. World and Targets build instances
 * in known states and run the same targets through the id functions and the slot functions, whose
 * results and error reports differ. The name tests fill scoped or plain tables and translate
 * between names, ids and slots, including code locals read from a byte block. Globals works on a
 * two-slot global object and covers flags, the saved byte image and refused loads. Much of the
 * state is global, so fixtures and tests put pointers and switches back when they finish.
 */
#include "core/variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/object_model.h"
#include "core/vm/vm_exec.h"
#include "core/with_iterator.h"
#include "support/fake_buffer.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/fake_run.h"
#include "support/value_builders.h"
#include "support/variable_tables.h"

namespace {

constexpr int32_t kSlot = 3;
// The same variable is reached by position through kSlot and by id through kSlotId; ids for slots
// start at VARIABLE_ID_BASE, and lower ids belong to built-ins.
constexpr int32_t kSlotId = VARIABLE_ID_BASE + kSlot;

// The built-in "x": the instance's x, settable.
bool GetX(CInstance* self, int32_t, SValue* result) {
  if (self == nullptr) return false;
  // The result may still own a string or an array, so it is released before being overwritten.
  Value_Free(result);
  *result = MakeReal(self->x);
  return true;
}
bool SetX(CInstance* self, int32_t, SValue* value) {
  if (self == nullptr) return false;
  // The real member is read without looking at the kind, so callers must pass a real. The store
  // narrows it to float.
  self->x = static_cast<float>(value->real);
  return true;
}

// Instances of a small world, registered by id and on the room's list.
class World : public ::testing::Test {
 protected:
  // obj_child descends from obj_parent, so a search for object 1 can also reach instances of
  // object 2. obj_empty has instances only if a test makes one.
  World() {
    world.AddObject(1, "obj_parent");
    world.AddObject(2, "obj_child").parent = 1;
    world.AddObject(3, "obj_empty");
  }
  ~World() override {
    // The ids are read from the instances, so they leave the hash before clear() destroys them;
    // otherwise the hash would keep dangling pointers.
    for (auto& instance : instances) g_InstanceHash.Remove(instance->id);
    instances.clear();
    g_GlobalObject = nullptr;
  }
  // Ids count up from 100000 in order of creation, and the tables below rely on that. The join
  // argument goes to the constructor, while inRoom decides whether the instance enters the room's
  // active list. An instance made with both false can be found by id only, until a test lists it
  // somewhere.
  CInstance* Make(int32_t objectIndex, double slotValue, bool join = true, bool inRoom = true) {
    instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, nextId++, objectIndex, join));
    CInstance* instance = instances.back().get();
    g_InstanceHash.Insert(instance->id, instance);
    if (inRoom) InstanceList_InsertByDepth(&world.activeList, instance);
    SValue value = MakeReal(slotValue);
    Value_AssignIndexed(instance->GetSlot(kSlot), &value, ARRAY_INDEX_WHOLE);
    // x gets the same number as the slot, so one expected value serves for both the built-in and
    // the slot variable.
    instance->x = static_cast<float>(slotValue);
    return instance;
  }
  static double SlotOf(CInstance* instance) { return instance->GetSlot(kSlot)->real; }

  FakeErrorReport errors;
  VariableTables names{8};
  FakeGameWorld world;
  int32_t nextId = 100000;
  std::vector<std::unique_ptr<CInstance>> instances;
};

// parent (obj_parent, 10), child (obj_child, 20), sleeping (obj_child,
// deactivated, 30), doomed (obj_parent, marked, 40), in that list order.
class Targets : public World {
 protected:
  // Creation order fixes the ids: parent 100000, child 100001, sleeping 100002, doomed 100003. The
  // flags are set after Make, so sleeping and doomed are still on the lists and searches have to
  // skip them by their state.
  Targets() {
    xId = names.AddBuiltIn("x", &GetX, &SetX);
    parent = Make(1, 10);
    child = Make(2, 20);
    sleeping = Make(2, 30);
    sleeping->m_deactivated = 1;
    doomed = Make(1, 40);
    doomed->m_marked = 1;
  }
  // The slot values after a write of 99 to the instances written.
  std::vector<double> Slots() { return {SlotOf(parent), SlotOf(child), SlotOf(sleeping), SlotOf(doomed)}; }

  int32_t xId = -1;
  CInstance* parent = nullptr;
  CInstance* child = nullptr;
  CInstance* sleeping = nullptr;
  CInstance* doomed = nullptr;
};

TEST_F(Targets, ReadsByIdAndBySlotPerTargetKind) {
  // No instance holds -1, so finding it still in the result proves that a miss left the result
  // alone.
  const double kMiss = -1.0;
  const struct {
    const char* what;
    int32_t target;
    double byId;    // Variable_GetOnTarget of the slot variable
    double bySlot;  // Variable_GetSlotOnTarget
  } cases[] = {
      {"all: first active of the room", SCOPE_ALL, 10, 10},
      {"instance id", 100000, 10, 10},
      {"deactivated instance id is found", 100002, 30, 30},
      {"marked instance id", 100003, kMiss, kMiss},
      {"unknown instance id", 199999, kMiss, kMiss},
      {"object: first active of its recursive list", 1, 10, 10},
      {"child object skips the deactivated one", 2, 20, 20},
      {"object without instances", 3, kMiss, kMiss},
      {"no such object", 9, kMiss, kMiss},
      {"self is no target here", SCOPE_SELF, kMiss, kMiss},
      {"noone", SCOPE_NOONE, kMiss, kMiss},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SValue byId = MakeReal(kMiss);
    // Starting from 1 makes a hit prove that the call itself cleared the flag.
    InstanceMissFlag = 1;
    const bool idHit = Variable_GetOnTarget(c.target, kSlotId, ARRAY_INDEX_WHOLE, &byId);
    EXPECT_EQ(byId.real, c.byId);
    EXPECT_EQ(idHit, c.byId != kMiss);
    EXPECT_EQ(InstanceMissFlag, c.byId == kMiss ? 1 : 0) << "cleared at entry, set by a miss";
    SValue builtin = MakeReal(kMiss);
    Variable_GetOnTarget(c.target, xId, ARRAY_INDEX_WHOLE, &builtin);
    EXPECT_EQ(builtin.real, c.byId) << "built-in variables by id reach the same instance";
    SValue bySlot = MakeReal(kMiss);
    EXPECT_EQ(Variable_GetSlotOnTarget(c.target, kSlot, ARRAY_INDEX_WHOLE, &bySlot), c.bySlot != kMiss);
    EXPECT_EQ(bySlot.real, c.bySlot);
  }
  EXPECT_TRUE(errors.messages.empty()) << "reads never report";
}

TEST_F(Targets, WritesByIdAndBySlotPerTargetKind) {
  const double o = 0;  // untouched
  const struct {
    const char* what;
    int32_t target;
    // Each list marks with 99 the instances a write must reach; expected() below turns the marks
    // into slot values.
    std::vector<double> byId;  // parent, child, sleeping, doomed after writing 99
    bool idResult;
    const char* idMessage;
    std::vector<double> bySlot;
    // The slot form returns true even when it finds nobody to write, as for a marked id or an
    // object without instances. Among these rows only SCOPE_OTHER makes it return false.
    bool slotResult;
  } cases[] = {
      {"all: every active instance", SCOPE_ALL, {99, 99, o, o}, true, "", {99, 99, o, o}, true},
      {"instance id", 100001, {o, 99, o, o}, true, "", {o, 99, o, o}, true},
      {"deactivated instance id", 100002, {o, o, 99, o}, true, "", {o, o, 99, o}, true},
      {"marked instance id", 100003, {o, o, o, o}, false,
       "Unable to find any instance for object index '100003'", {o, o, o, o}, true},
      {"object and its descendants", 1, {99, 99, o, o}, true, "", {99, 99, o, o}, true},
      {"object without instances", 3, {o, o, o, o}, false,
       "Unable to find any instance for object index '3' name 'obj_empty'", {o, o, o, o}, true},
      {"no such object", 9, {o, o, o, o}, false, "Unable to find any instance for object index '9' name '(null)'",
       {o, o, o, o}, true},
      {"other negative target", SCOPE_OTHER, {o, o, o, o}, false, "", {o, o, o, o}, false},
  };
  // Taken before any write: 10, 20, 30, 40.
  const std::vector<double> start = Slots();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both forms write to the same four instances, so the slots are restored before each call;
    // otherwise a 99 left by one form could hide a missed write by the other.
    auto reset = [&] {
      for (size_t i = 0; i < 4; ++i) {
        CInstance* instance = std::vector<CInstance*>{parent, child, sleeping, doomed}[i];
        SValue value = MakeReal(start[i]);
        Value_AssignIndexed(instance->GetSlot(kSlot), &value, ARRAY_INDEX_WHOLE);
      }
    };
    // Marks {o, 99, o, o} become {10, 99, 30, 40}, so instances that must stay untouched are
    // compared as well.
    auto expected = [&](const std::vector<double>& marks) {
      std::vector<double> out = start;
      for (size_t i = 0; i < 4; ++i)
        if (marks[i] == 99) out[i] = 99;
      return out;
    };
    SValue ninetyNine = MakeReal(99);
    reset();
    errors.Clear();
    EXPECT_EQ(Variable_SetOnTarget(c.target, kSlotId, ARRAY_INDEX_WHOLE, &ninetyNine), c.idResult);
    EXPECT_EQ(Slots(), expected(c.byId));
    // After Clear an empty last message means nothing was reported. A failed object target names
    // the object in its message, while a failed instance id gives only the number.
    EXPECT_EQ(errors.Last(), c.idMessage);
    reset();
    errors.Clear();
    EXPECT_EQ(Variable_SetSlotOnTarget(c.target, kSlot, ARRAY_INDEX_WHOLE, &ninetyNine), c.slotResult);
    EXPECT_EQ(Slots(), expected(c.bySlot));
    EXPECT_TRUE(errors.messages.empty()) << "the slot form never reports";
  }
}

TEST_F(Targets, AllWithAnEmptyRoomAndBuiltinsWithoutSetter) {
  // Only the room's list is emptied. The instances still exist and stay registered by id, so the
  // failure comes from SCOPE_ALL having nothing to walk.
  world.activeList = CInstanceList{};
  SValue value = MakeReal(5);
  EXPECT_FALSE(Variable_SetOnTarget(SCOPE_ALL, kSlotId, ARRAY_INDEX_WHOLE, &value));
  EXPECT_EQ(errors.Last(), "Unable to find any instance for object index '-3'");
  EXPECT_TRUE(Variable_SetSlotOnTarget(SCOPE_ALL, kSlot, ARRAY_INDEX_WHOLE, &value));

  // Without a setter the write must fail before it reaches x; the same write through xId, which
  // has SetX, then changes x from 10 to 5.
  const int32_t readOnly = names.AddBuiltIn("fps", &GetX, nullptr);
  EXPECT_FALSE(Variable_SetValue(parent, readOnly, ARRAY_INDEX_WHOLE, &value));
  EXPECT_EQ(parent->x, 10.0f) << "nothing written";
  EXPECT_TRUE(Variable_SetValue(parent, xId, ARRAY_INDEX_WHOLE, &value));
  EXPECT_EQ(parent->x, 5.0f);
  // These are a negative id, the last row of the 500-row table, which is not filled here, and an
  // id past the table. The negative one is tried for writing only.
  for (int32_t bad : {-1, 499, 9999}) {
    SValue out = MakeReal(-1);
    EXPECT_FALSE(Variable_SetValue(parent, bad, ARRAY_INDEX_WHOLE, &value)) << bad;
    if (bad >= 0) {
      EXPECT_FALSE(Variable_GetValue(parent, bad, ARRAY_INDEX_WHOLE, &out)) << "a row without a getter";
    }
  }
}

TEST_F(Targets, TargetNames) {
  const struct {
    int32_t target;
    const char* name;
  } cases[] = {
      {SCOPE_ALL, "obj_parent"}, {2, "obj_child"},           {9, "<undefined>"}, {100001, "obj_child"},
      {100003, "<unknown_object>"}, {199999, "<unknown_object>"}, {SCOPE_SELF, "<unknown_object>"},
  };
  // SCOPE_ALL takes the name from the first active instance, here parent. An object index without
  // an object gives "<undefined>", while a target that leads to no usable instance gives
  // "<unknown_object>".
  for (const auto& c : cases) EXPECT_STREQ(Variable_TargetName(c.target), c.name) << c.target;
  world.activeList = CInstanceList{};
  // Cleared by hand so that the 1 checked below can only come from the failed lookup.
  InstanceMissFlag = 0;
  EXPECT_STREQ(Variable_TargetName(SCOPE_ALL), "<unknown_object>");
  EXPECT_EQ(InstanceMissFlag, 1);
}

TEST_F(World, DeferredListsStandInForTheObjectLists) {
  // An instance of obj_empty changed into obj_child during the stage, and
  // an obj_child instance waiting for activation (in no object list yet).
  CInstance* changed = Make(3, 50);
  // The instance was created under object 3 and now counts as object 2. Lookups must find it under
  // its new object although it was made under the old one.
  changed->SetObjectIndex(2);
  CInstance* activated = Make(2, 60, false, false);
  // Appended by hand because join and inRoom were both false, so neither an object list nor the
  // room's list leads to this instance.
  g_ActivationList.items[g_ActivationList.count++] = activated;

  SValue out = MakeReal(-1);
  // The target is object 1 and the instance is now object 2, whose parent is 1, so the id form
  // accepts it. The slot form below needs the exact index 2.
  EXPECT_TRUE(Variable_GetOnObject(1, kSlotId, ARRAY_INDEX_WHOLE, &out)) << "by id: an ancestor counts";
  EXPECT_EQ(out.real, 50);
  out = MakeReal(-1);
  EXPECT_FALSE(Variable_GetSlotOnObject(1, kSlot, ARRAY_INDEX_WHOLE, &out)) << "by slot: the own object only";
  EXPECT_TRUE(Variable_GetSlotOnObject(2, kSlot, ARRAY_INDEX_WHOLE, &out));
  EXPECT_EQ(out.real, 50);

  SValue seven = MakeReal(7);
  EXPECT_TRUE(Variable_SetOnTarget(1, kSlotId, ARRAY_INDEX_WHOLE, &seven));
  EXPECT_EQ(SlotOf(changed), 7);
  EXPECT_EQ(SlotOf(activated), 7) << "the id form also writes the activation list";
  SValue eight = MakeReal(8);
  // The value changes from 7 to 8 so that activated, still at 7, shows it was not written this
  // time.
  EXPECT_TRUE(Variable_SetSlotOnTarget(2, kSlot, ARRAY_INDEX_WHOLE, &eight));
  EXPECT_EQ(SlotOf(changed), 8);
  EXPECT_EQ(SlotOf(activated), 7) << "the slot form leaves the activation list alone";
  EXPECT_TRUE(errors.messages.empty());
}

TEST_F(World, ElementsOfArrayVariables) {
  CInstance* a = Make(1, 0);
  SValue seven = MakeReal(7);
  // Row and column are packed into one index: row 2, column 1 is 2 * ARRAY_ROW_STRIDE + 1.
  EXPECT_TRUE(Variable_SetValue(a, kSlotId, 2 * ARRAY_ROW_STRIDE + 1, &seven));
  SValue out = MakeReal(0);
  EXPECT_TRUE(Variable_GetOnTarget(a->id, kSlotId, 2 * ARRAY_ROW_STRIDE + 1, &out));
  EXPECT_EQ(out.real, 7);
  // out held 7 before this call, so the 0 below shows that a missing element overwrites the
  // result, unlike a missing instance, which leaves it alone.
  EXPECT_FALSE(Variable_GetSlotOnTarget(a->id, kSlot, 5, &out)) << "a missing element reads false";
  EXPECT_EQ(out.real, 0);
  Value_Free(&out);
}

// ---------------------------------------------------------------- registry

TEST(BuiltinVariables, FiveHundredRowsAtMost) {
  // Collects the message boxes, so the overflow below can be checked by its text.
  FakeRunCalls gameLoop;
  VariableTables names;
  for (int i = 0; i < 500; ++i) Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), &GetX, nullptr);
  EXPECT_TRUE(gameLoop.messageBoxes.empty());
  // Rows 0 to 499 are taken. The extra row is dropped whole: the count stays at 500 and the name
  // does not enter the lookup map.
  Variable_BuiltIn_Add("one_too_many", &GetX, &SetX);
  EXPECT_EQ(g_BuiltinVariableCount, 500);
  EXPECT_EQ(gameLoop.messageBoxes, std::vector<std::string>{"INTERNAL ERROR: Adding too many variables"});
  EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
  EXPECT_EQ(Variable_BuiltIn_Find("v499"), 499);
  EXPECT_EQ(g_BuiltinVariables[7].canSet, 0);
  EXPECT_STREQ(Variable_BuiltIn_GetName(499), "v499");
  EXPECT_STREQ(Variable_BuiltIn_GetName(500), "<unknown built-in variable>");
  // 99999 lies below the slot ids, so it is looked up as a built-in row, whatever scope is passed.
  EXPECT_STREQ(Variable_GetName("any", SCOPE_SELF, 99999), "<unknown built-in variable>");
  Variable_BuiltIn_Clear();
  EXPECT_EQ(Variable_BuiltIn_Find("v3"), -1) << "the map goes with the names";
  Variable_BuiltIn_Add("again", &GetX, &SetX);
  // Clearing also resets the count, so the next variable goes into row 0 again.
  EXPECT_EQ(Variable_BuiltIn_Find("again"), 0);
  EXPECT_EQ(g_BuiltinVariables[0].canSet, 1);
}

// ---------------------------------------------------------------- names

// A tiny image holding texts at known offsets, and a code-locals block.
struct LocalsImage {
  // Eight filler bytes come first, so no text gets offset 0.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
  // The terminating zero is stored too. With "vdl_Script_walk" at 8 and its 16 bytes, "i" lands at
  // 24 and "step" at 26.
  uint32_t Text(const char* text) {
    const auto offset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
    return offset;
  }
  // Writes the lowest byte first: 0x0102 becomes 02 01 00 00.
  static void Word(std::vector<uint8_t>* out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
};

TEST(VariableNames, ScopedTablesResolveAndName) {
  // Four instance names and three global names, which is why appended names below get positions 4
  // and 3.
  VariableTables names(4, 3);
  g_VariableScopedNames = true;
  const int32_t builtin = names.AddBuiltIn("x");
  // The id is the base plus the position passed in, so position 1 gives 100001.
  EXPECT_EQ(Variable_ResolveName("score", SCOPE_GLOBAL, 1), 100001);
  EXPECT_EQ(Variable_ResolveName("hp", SCOPE_SELF, 2), 100002);
  EXPECT_EQ(Variable_ResolveName("far", SCOPE_SELF, 10), 100010) << "past the instance names: only in the map";
  EXPECT_EQ(Variable_ResolveName("anything", SCOPE_LOCAL, 5), 100005);
  const struct {
    const char* name;
    int32_t id;
  } anyScope[] = {{"score", 100001}, {"hp", 100002}, {"far", 100010}, {"x", builtin}, {"nothing", -1}};
  // This scope only looks up names that are already known: globals, instance names, the map and
  // built-ins are tried, and the position -6 plays no part in the ids returned. An unknown name
  // gives -1.
  for (const auto& c : anyScope) EXPECT_EQ(Variable_ResolveName(c.name, SCOPE_GLOBAL_OR_SELF, -6), c.id) << c.name;

  const struct {
    int32_t scope;
    int32_t id;
    const char* name;
  } cases[] = {
      {SCOPE_GLOBAL, 100001, "score"},     {SCOPE_GLOBAL, 100000, "<unknown variable>"},
      {SCOPE_GLOBAL, 100003, "<unknown variable>"}, {SCOPE_SELF, 100002, "hp"},
      {SCOPE_INSTANCE_9, 100002, "hp"},    {100004, 100002, "hp"},
      {SCOPE_SELF, 100010, "far"},         {SCOPE_SELF, 100011, "<unknown variable>"},
      {SCOPE_OTHER, 100002, "<unknown variable>"}, {SCOPE_LOCAL, 100000, "<unknown variable>"},
      {SCOPE_SELF, 0, "x"},
  };
  // A scope of 100004 is an instance id and reads the instance names just as SCOPE_SELF does. Id 0
  // is below the slot ids and therefore names a built-in.
  for (const auto& c : cases) EXPECT_STREQ(Variable_GetName("code", c.scope, c.id), c.name) << c.scope << " " << c.id;

  // A null object stands for the instance names. The result is a plain slot, 4, and not the id
  // 100004; asking again finds the same slot instead of adding another.
  EXPECT_EQ(Variable_FindOrAddSlot(nullptr, "fresh"), 4) << "appended after the instance names";
  EXPECT_EQ(Variable_FindOrAddSlot(nullptr, "fresh"), 4);
  EXPECT_EQ(Variable_FindSlot(nullptr, "hp"), 2);
  EXPECT_STREQ(Variable_InstanceNameAt(4), "fresh");
  ASSERT_NE(Variable_NameMapFind("fresh"), nullptr);
  EXPECT_EQ(Variable_NameMapFind("fresh")->value, 4);

  // Globals: FindOrAddSlot fills the first empty position, then appends.
  g_GlobalObject = VXObjectBase::Alloc(3, VALUE_UNSET, false);
  // Only position 1 is taken, by score. The new names therefore go to 0, then 2, and then to 3 at
  // the end, which makes the four globals counted below.
  EXPECT_EQ(Variable_FindOrAddSlot(g_GlobalObject, "first"), 0);
  EXPECT_EQ(Variable_FindOrAddSlot(g_GlobalObject, "second"), 2) << "position 1 holds score";
  EXPECT_EQ(Variable_FindOrAddSlot(g_GlobalObject, "third"), 3);
  EXPECT_EQ(Variable_FindSlot(g_GlobalObject, "score"), 1);
  EXPECT_EQ(Variable_FindSlot(g_GlobalObject, "hp"), -1) << "the global object uses the global names";
  g_GcEnabled = true;
  EXPECT_EQ(Variable_FindSlot(g_GlobalObject, "hp"), 2) << "with the collector on, the instance map";
  g_GcEnabled = false;
  EXPECT_EQ(Variable_GlobalCount(), 4);

  const struct {
    int32_t kind;
    const char* name;
    int32_t id;
  } debugger[] = {{0, "score", 100001}, {1, "score", -1}, {1, "hp", 100002}, {3, "hp", 100002},
                  {0, "hp", -1},        {2, "x", builtin}};
  // Kind 0 searches the globals, kinds 1 and 3 the instance names, and kind 2 the built-ins, or
  // the locals of the running code as the next test shows.
  for (const auto& c : debugger) EXPECT_EQ(Variable_FindForDebugger(c.name, c.kind), c.id) << c.kind << c.name;
  g_GlobalObject->Release();
  g_GlobalObject = nullptr;
  VXObjectBase::FlushPool();
}

TEST(VariableNames, CodeLocalsFromTheGameData) {
  VariableTables names(2, 0);
  g_VariableScopedNames = true;
  LocalsImage image;
  const uint32_t code = image.Text("vdl_Script_walk");
  const uint32_t a = image.Text("i");
  const uint32_t b = image.Text("step");
  std::vector<uint8_t> block;
  LocalsImage::Word(&block, 1);  // one record
  LocalsImage::Word(&block, 2);  // two locals
  LocalsImage::Word(&block, code);
  for (uint32_t offset : {a, b}) {
    // This word is 0 for both locals, yet "step" is found as 100001, so the number of a local
    // follows from its place in the record.
    LocalsImage::Word(&block, 0);
    LocalsImage::Word(&block, offset);
  }
  const auto size = static_cast<uint32_t>(block.size());
  const auto imageSize = static_cast<uint32_t>(image.bytes.size());
  ASSERT_TRUE(Variable_LoadCodeLocals(block.data(), size, image.bytes.data(), imageSize));
  EXPECT_STREQ(Variable_GetName("vdl_Script_walk", SCOPE_LOCAL, 100001), "step");
  EXPECT_STREQ(Variable_GetName("vdl_Script_walk", SCOPE_LOCAL_12, 100000), "i");
  EXPECT_STREQ(Variable_GetName("vdl_Script_walk", SCOPE_LOCAL, 100002), "<unknown variable>");
  EXPECT_STREQ(Variable_GetName("walk", SCOPE_LOCAL, 100001), "<unknown variable>");
  g_GcEnabled = true;
  EXPECT_STREQ(Variable_GetName("walk", SCOPE_LOCAL, 100001), "step") << "with the collector: the script's name";
  g_GcEnabled = false;

  // While the interpreter runs the script's body.
  VMExec running;
  // The name must equal the code name in the block, since that is how the locals of the running
  // code are found.
  running.name = "vdl_Script_walk";
  g_VMCurrent = &running;
  EXPECT_EQ(Variable_FindForDebugger("step", 2), 100001);
  // running is a local variable, so the global pointer must be cleared before it goes out of
  // scope.
  g_VMCurrent = nullptr;
  EXPECT_EQ(Variable_FindForDebugger("step", 2), -1);

  // Broken blocks are refused whole; the loaded table stays.
  std::vector<uint8_t> cut(block.begin(), block.end() - 4);
  // Byte 16 follows three header words and the first word of the pair. Its value changes from 24
  // to 240, while the image has only 31 bytes.
  std::vector<uint8_t> outside = block;
  outside[12 + 4] = 0xF0;  // the first local's name offset far past the image
  std::vector<uint8_t> tooMany = block;
  // The block now announces 255 records but holds one, so the count has to be checked against the
  // block size.
  tooMany[0] = 0xFF;
  for (const auto* broken : {&cut, &outside, &tooMany}) {
    EXPECT_FALSE(Variable_LoadCodeLocals(broken->data(), static_cast<uint32_t>(broken->size()), image.bytes.data(),
                                         imageSize));
  }
  // "step" starts at 26, so an image of 28 bytes ends after "st", before any terminating zero.
  EXPECT_FALSE(Variable_LoadCodeLocals(block.data(), size, image.bytes.data(), b + 2)) << "a name cut by the image end";
  EXPECT_STREQ(Variable_GetName("vdl_Script_walk", SCOPE_LOCAL, 100001), "step");
}

TEST(VariableNames, PlainListWithoutScopedTables) {
  VariableTables names;
  const int32_t builtin = names.AddBuiltIn("x");
  // Without scoped tables an unknown name is added to a single list and a known one returns its
  // old id, so "a" stays 100000 after "b" has taken 100001.
  EXPECT_EQ(Variable_FindIdByName("a"), 100000);
  EXPECT_EQ(Variable_FindIdByName("b"), 100001);
  EXPECT_EQ(Variable_FindIdByName("a"), 100000);
  EXPECT_EQ(Variable_FindIdByName("x"), builtin);
  EXPECT_STREQ(Variable_GetName("code", SCOPE_GLOBAL, 100001), "b") << "the scope does not matter";
  EXPECT_STREQ(Variable_GetName("code", SCOPE_SELF, 100002), "<unknown variable>");
}

// ---------------------------------------------------------------- globals

class Globals : public ::testing::Test {
 protected:
  Globals() {
    // Two unset slots match the two global names. Variable_LoadGlobals compares the saved count
    // with this number.
    g_GlobalObject = VXObjectBase::Alloc(2, VALUE_UNSET, false);
    Variable_InitSlotFlags();
  }
  ~Globals() override {
    g_GlobalObject->Release();
    g_GlobalObject = nullptr;
    VXObjectBase::FlushPool();
  }
  FakeErrorReport errors;
  VariableTables names{0, 2};
};

TEST_F(Globals, SetGlobalGivesNewGlobalsFlagsSevenAndKeepsOthers) {
  SValue five = MakeReal(5);
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, &five);
  SValue* slot = g_GlobalObject->GetSlot(1);
  EXPECT_EQ(slot->real, 5);
  EXPECT_EQ(slot->flags, 7u);
  // 5 differs from the 7 a new global gets, so the second write would show if it applied the flags
  // again.
  slot->flags = 5;
  SValue six = MakeReal(6);
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, &six);
  EXPECT_EQ(slot->real, 6);
  EXPECT_EQ(slot->flags, 5u);
  // The collector is on just for this write, which goes through the context stack. Index 3 turns
  // the global into an array.
  g_GcEnabled = true;
  Variable_SetGlobal(100000, 3, &six);
  g_GcEnabled = false;
  EXPECT_EQ(ElementNumber(g_GlobalObject->GetSlot(0), 3), 6);
  EXPECT_EQ(ContextStack_Count(), 0) << "the global object was on the context stack only for the write";
}

TEST_F(Globals, SavedGlobalsByteImage) {
  SValue number = MakeReal(1.5);
  Variable_SetGlobal(100000, ARRAY_INDEX_WHOLE, &number);
  TestValue text("x");
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, text.get());
  FakeBuffer buffer;
  Variable_SaveGlobals(&buffer);

  FakeBuffer expected;
  // The image starts with the number of globals. A kind and its payload follow for each: eight
  // bytes for a real, zero-terminated text without a length for a string. The flag count and one
  // word per flag close it.
  expected.PutInt32(2);
  expected.PutInt32(VALUE_REAL);
  expected.PutDouble(1.5);
  expected.PutInt32(VALUE_STRING);
  expected.bytes.push_back('x');
  expected.bytes.push_back(0);
  expected.PutInt32(VARIABLE_SLOT_FLAG_COUNT);
  for (int i = 0; i < VARIABLE_SLOT_FLAG_COUNT; ++i) expected.PutInt32(0);
  EXPECT_EQ(buffer.bytes, expected.bytes);

  // Loading it back replaces both globals (the old string released).
  SValue other = MakeReal(9);
  Variable_SetGlobal(100000, ARRAY_INDEX_WHOLE, &other);
  TestValue replaced("old");
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, replaced.get());
  ASSERT_TRUE(Variable_LoadGlobals(&buffer));
  EXPECT_EQ(g_GlobalObject->GetSlot(0)->real, 1.5);
  EXPECT_STREQ(Value_GetText(g_GlobalObject->GetSlot(1)), "x");
  EXPECT_EQ(g_GlobalObject->GetSlot(1)->flags, 7u) << "a load keeps the slot's flags";
  // The load must consume the image to its last byte, flags included; stopping early would
  // misplace whatever is read next from the same buffer.
  EXPECT_EQ(buffer.position, buffer.bytes.size());
}

TEST_F(Globals, FlagsLoadAsOnesAboveHalf) {
  FakeBuffer buffer;
  buffer.PutInt32(2);
  // VALUE_UNDEFINED has no payload, so the next word is already the kind of the second global.
  buffer.PutInt32(VALUE_UNDEFINED);
  buffer.PutInt32(VALUE_INT32);
  buffer.PutInt32(-4);
  buffer.PutInt32(3);
  // The loaded flag is 1 for a stored 2 as well, so the flags 0, 1, 2 read back as 0, 1, 1.
  for (int32_t flag : {0, 1, 2}) buffer.PutInt32(flag);
  ASSERT_TRUE(Variable_LoadGlobals(&buffer));
  EXPECT_EQ(Variable_GetSlotFlag(100000), 0);
  EXPECT_EQ(Variable_GetSlotFlag(100001), 1);
  EXPECT_EQ(Variable_GetSlotFlag(100002), 1);
  EXPECT_EQ(Variable_GetSlotFlag(100003), 0) << "the table now has three flags";
  // 5 is no slot id, so the flag lookup answers 0 instead of indexing the table with a negative
  // position.
  EXPECT_EQ(Variable_GetSlotFlag(5), 0);
  EXPECT_EQ(g_GlobalObject->GetSlot(1)->v32, -4);
}

TEST_F(Globals, RefusedLoadsTouchNothing) {
  TestValue kept("kept");
  Variable_SetGlobal(100000, ARRAY_INDEX_WHOLE, kept.get());
  // kept and the global share this holder, so its count is 2. A refused load that released or
  // replaced the global would change the count or the pointer.
  const SStringRef* holder = g_GlobalObject->GetSlot(0)->str;

  // The three records are well formed, so the count alone causes the refusal.
  FakeBuffer otherCount;
  otherCount.PutInt32(3);
  for (int i = 0; i < 3; ++i) {
    otherCount.PutInt32(VALUE_STRING);
    otherCount.bytes.push_back('s');
    otherCount.bytes.push_back(0);
  }
  FakeBuffer cutShort;  // the second record is missing
  cutShort.PutInt32(2);
  cutShort.PutInt32(VALUE_STRING);
  cutShort.bytes.push_back('n');
  cutShort.bytes.push_back(0);
  FakeBuffer noFlags;
  noFlags.PutInt32(2);
  noFlags.PutInt32(VALUE_REAL);
  noFlags.PutDouble(1);
  noFlags.PutInt32(VALUE_REAL);
  noFlags.PutDouble(2);
  noFlags.PutInt32(5);  // five flags announced, one there
  noFlags.PutInt32(1);
  FakeBuffer negativeFlags = noFlags;
  // Takes off the flag count and the single flag, 4 bytes each. Both complete records remain, so
  // only the count of -1 is wrong.
  negativeFlags.bytes.resize(negativeFlags.bytes.size() - 8);
  negativeFlags.PutInt32(-1);

  // Another global count is a non-fatal run-time error; a broken record is
  // none. Either way the saved game is refused and the game goes on.
  const struct {
    const char* what;
    FakeBuffer* buffer;
    const char* error;
  } cases[] = {{"another global count", &otherCount, "Save game format has changed"},
               {"a record cut short", &cutShort, ""},
               {"flags cut short", &noFlags, ""},
               {"a negative flag count", &negativeFlags, ""}};
  for (const auto& c : cases) {
    errors.Clear();
    c.buffer->position = 0;
    EXPECT_FALSE(Variable_LoadGlobals(c.buffer)) << c.what;
    EXPECT_EQ(errors.Last(), c.error) << c.what;
    // Compares one false per reported message, so a fatal report fails the test; with no message
    // both lists are empty.
    EXPECT_EQ(errors.fatal, std::vector<bool>(errors.messages.size(), false)) << c.what;
    // Records before the broken one are readable, as in cutShort, so the load must check the whole
    // image before it assigns to any global.
    EXPECT_EQ(g_GlobalObject->GetSlot(0)->str, holder) << c.what;
    EXPECT_EQ(holder->refCount, 2) << c.what;
    EXPECT_EQ(Variable_GetSlotFlag(100000), 0) << c.what;
  }
  EXPECT_EQ(Variable_GetSlotFlag(VARIABLE_ID_BASE + VARIABLE_SLOT_FLAG_COUNT - 1), 0);
}

// A built-in function to find through a global's name.
void Sqrt(SValue*, CInstance*, CInstance*, int, SValue*) {}

TEST_F(Globals, UnsetGlobalNamedLikeABuiltinReadsAsAMethod) {
  // The function table is global, so it is emptied first to leave "sqrt" as the only function, and
  // again at the end.
  Function_FreeAll();
  Function_Add("sqrt", &Sqrt, 1, 0);
  g_VariableScopedNames = true;
  // Gives global 1 the name of the built-in function. Its slot stays unset, and both conditions
  // are needed for the read to return a method.
  Variable_ResolveName("sqrt", SCOPE_GLOBAL, 1);
  Variable_ResolveName("score", SCOPE_GLOBAL, 0);
  SValue result = MakeKind(VALUE_UNSET);
  EXPECT_TRUE(Variable_GetFunctionRef(100001, ARRAY_INDEX_WHOLE, &result));
  ASSERT_EQ(Value_Kind(&result), VALUE_OBJECT);
  ASSERT_NE(result.obj, nullptr);
  EXPECT_EQ(result.obj->m_kind, OBJECT_KIND_METHOD);
  EXPECT_EQ(static_cast<CScriptRef*>(result.obj)->m_builtin, &Sqrt);
  // The read hands over a new method object, so the test releases the reference it was given.
  result.obj->Release();

  SValue unknown = MakeKind(VALUE_UNSET);
  Variable_GetFunctionRef(100000, ARRAY_INDEX_WHOLE, &unknown);
  EXPECT_EQ(Value_Kind(&unknown), VALUE_UNSET) << "score names no function";
  SValue five = MakeReal(5);
  // Once the global has a value, the name no longer matters: the read below gives 5 instead of a
  // method.
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, &five);
  SValue set = MakeKind(VALUE_UNSET);
  EXPECT_TRUE(Variable_GetFunctionRef(100001, ARRAY_INDEX_WHOLE, &set));
  EXPECT_EQ(set.real, 5) << "a set global is read as it is";
  Function_FreeAll();
}

}  // namespace
