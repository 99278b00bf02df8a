// A small game written the way the compiled game code is: native bodies in
// a code-entry table, variables reached by slot and by bound id, built-ins
// called by bound number, a `with` block through the iterator, and script
// frames on the frame chain. The runner side registers the built-ins, binds
// the references, makes the code objects and runs them through Code_Execute.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/error_report.h"
#include "core/function_call.h"
#include "core/game_link.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "core/with_iterator.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/value_builders.h"
#include "support/variable_tables.h"

namespace {

// ---------------------------------------------------------- the game side

constexpr int32_t obj_parent = 0;
constexpr int32_t obj_child = 1;

// Compiled variables by slot: instance variable hp, global score.
constexpr int32_t kSlotHp = 0;
constexpr int32_t kSlotScore = 1;

SVariableRef ref_hp{"hp", 0};
SVariableRef ref_score{"score", 1};
SVariableRef ref_x{"x", -1};  // a built-in variable, bound at load
SVariableRef* g_variableRefs[] = {&ref_hp, &ref_score, &ref_x, nullptr};

SFunctionRef fn_string{"string", 0};
SFunctionRef fn_instance_create{"instance_create", 0};
SFunctionRef fn_instance_destroy{"instance_destroy", 0};
SFunctionRef fn_ceil{"ceil", 0};
SFunctionRef* g_functionRefs[] = {&fn_string, &fn_instance_create, &fn_instance_destroy, &fn_ceil, nullptr};

// What the bodies saw, for the test to check.
struct Observed {
  std::vector<double> reads;         // in the order the step event reads them
  uint8_t missAfterNoone = 0;
  std::vector<int32_t> withVisits;   // instance ids, in visiting order
  std::vector<int32_t> withOthers;
  CInstance* selfAfterWith = nullptr;
  std::string text;                  // what string(hp) gave
  int32_t textsLeft = -1;            // converted argument texts left after the call
} g_seen;

inline SValue Real(double number) { return MakeReal(number); }

// Pushes and pops the body's frame like every compiled function.
struct Frame {
  explicit Frame(const char* name) : record{g_ScriptFrameHead, name, 0} { g_ScriptFrameHead = &record; }
  ~Frame() { g_ScriptFrameHead = record.previous; }
  SScriptFrame record;
};

SValue* vdl_Script_helper(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  Frame frame("vdl_Script_helper");
  frame.record.line = 2;
  // return ceil(argument0);
  SValue* call[1] = {argc > 0 ? args[0] : result};
  Function_CallByIndex(self, other, result, 1, fn_ceil.id, call);
  return result;
}

void vdl_Object_obj_parent_Create_0(CInstance* self, CInstance* /*other*/) {
  Frame frame("vdl_Object_obj_parent_Create_0");
  // hp = 10;
  SValue ten = Real(10);
  Value_AssignIndexed(self->GetSlot(kSlotHp), &ten, ARRAY_INDEX_WHOLE);
  // x = 5;  (built-in by id)
  frame.record.line = 1;
  SValue five = Real(5);
  Variable_SetValue(self, ref_x.id, ARRAY_INDEX_WHOLE, &five);
  // global.score = 1;
  frame.record.line = 2;
  SValue one = Real(1);
  Value_AssignIndexed(g_GlobalObject->GetSlot(kSlotScore), &one, ARRAY_INDEX_WHOLE);
}

void vdl_Object_obj_child_Step_0(CInstance* self, CInstance* other) {
  Frame frame("vdl_Object_obj_child_Step_0");
  SValue t = MakeKind(VALUE_UNDEFINED);
  auto read = [&](bool ok) {
    g_seen.reads.push_back(ok && Value_Kind(&t) == VALUE_REAL ? t.real : -1.0);
    Value_Free(&t);
    t = MakeKind(VALUE_UNDEFINED);
  };
  // self.hp, other.hp and global.score by slot
  read(Value_GetIndexed(&t, self->GetSlot(kSlotHp), ARRAY_INDEX_WHOLE));
  read(Value_GetIndexed(&t, other->GetSlot(kSlotHp), ARRAY_INDEX_WHOLE));
  read(Value_GetIndexed(&t, g_GlobalObject->GetSlot(kSlotScore), ARRAY_INDEX_WHOLE));
  frame.record.line = 1;
  // (instance id of other).hp = 42; obj_parent.hp (an object with descendants)
  SValue fortyTwo = Real(42);
  Variable_SetSlotOnTarget(other->id, kSlotHp, ARRAY_INDEX_WHOLE, &fortyTwo);
  read(Variable_GetSlotOnTarget(obj_parent, kSlotHp, ARRAY_INDEX_WHOLE, &t));
  // all.x = 7 (by id); obj_child.x; hp by id on self; global.score by id
  frame.record.line = 2;
  SValue seven = Real(7);
  Variable_SetOnTarget(SCOPE_ALL, ref_x.id, ARRAY_INDEX_WHOLE, &seven);
  read(Variable_GetOnTarget(obj_child, ref_x.id, ARRAY_INDEX_WHOLE, &t));
  read(Variable_GetValue(self, VARIABLE_ID_BASE + kSlotHp, ARRAY_INDEX_WHOLE, &t));
  SValue three = Real(3);
  Variable_SetGlobal(VARIABLE_ID_BASE + kSlotScore, ARRAY_INDEX_WHOLE, &three);
  read(Value_GetIndexed(&t, g_GlobalObject->GetSlot(kSlotScore), ARRAY_INDEX_WHOLE));
  // noone.hp
  Variable_GetOnTarget(SCOPE_NOONE, VARIABLE_ID_BASE + kSlotHp, ARRAY_INDEX_WHOLE, &t);
  g_seen.missAfterNoone = InstanceMissFlag;
  // text = string(hp);
  frame.record.line = 3;
  SValue hp = MakeKind(VALUE_UNDEFINED);
  Value_GetIndexed(&hp, self->GetSlot(kSlotHp), ARRAY_INDEX_WHOLE);
  SValue* args[1] = {&hp};
  const int32_t texts = ArgText_Count();
  Function_CallByIndex(self, other, &t, 1, fn_string.id, args);
  g_seen.textsLeft = ArgText_Count() - texts;
  g_seen.text = Value_GetText(&t) != nullptr ? Value_GetText(&t) : "";
  Value_Free(&t);
  Value_Free(&hp);
  // helper("not a number");
  frame.record.line = 4;
  SValue word = MakeKind(VALUE_UNDEFINED);
  Value_SetString(&word, "not a number");
  SValue result = MakeKind(VALUE_UNDEFINED);
  SValue* helperArgs[1] = {&word};
  vdl_Script_helper(self, other, &result, 1, helperArgs);
  Value_Free(&result);
  Value_Free(&word);
}

// User event 0 of obj_parent: with (obj_parent) { hp += 1; ... }
void vdl_Object_obj_parent_Other_10(CInstance* self, CInstance* other) {
  Frame frame("vdl_Object_obj_parent_Other_10");
  SWithIterator it;
  if (With_Begin(&it, &self, &other, obj_parent) > 0) {
    do {
      frame.record.line = 1;
      g_seen.withVisits.push_back(self->id);
      g_seen.withOthers.push_back(other->id);
      SValue* hp = self->GetSlot(kSlotHp);
      SValue one = Real(1);
      SValue sum = MakeKind(VALUE_UNDEFINED);
      Value_Copy(&sum, hp);
      sum.real += one.real;
      Value_AssignIndexed(hp, &sum, ARRAY_INDEX_WHOLE);
      if (g_seen.withVisits.size() == 1) {
        // instance_create(0, 0, obj_child); then destroy the instance the
        // block visits next.
        frame.record.line = 2;
        SValue x = Real(0), y = Real(0), object = Real(obj_child);
        SValue* createArgs[3] = {&x, &y, &object};
        SValue created = MakeKind(VALUE_UNDEFINED);
        Function_CallByIndex(self, other, &created, 3, fn_instance_create.id, createArgs);
        SValue none = MakeKind(VALUE_UNDEFINED);
        SValue* destroyArgs[1] = {&none};
        CInstance* next = it.cursor[-1];
        Function_CallByIndex(next, self, &created, 0, fn_instance_destroy.id, destroyArgs);
      }
    } while (With_Next(&it, &self));
  }
  With_End(&it, &self, &other);
  g_seen.selfAfterWith = self;
}

SCodeEntry g_codeEntries[] = {
    {"vdl_Script_helper", CodeEntry_FromScript(&vdl_Script_helper)},
    {"vdl_Object_obj_parent_Create_0", &vdl_Object_obj_parent_Create_0},
    {"vdl_Object_obj_child_Step_0", &vdl_Object_obj_child_Step_0},
    {"vdl_Object_obj_parent_Other_10", &vdl_Object_obj_parent_Other_10},
};

// ---------------------------------------------------------- the runner side

class Game;
Game* s_game = nullptr;

bool GetX(CInstance* self, int32_t, SValue* result) {
  Value_Free(result);
  *result = Real(self->x);
  return true;
}
bool SetX(CInstance* self, int32_t, SValue* value) {
  self->x = static_cast<float>(Value_ToReal(value));
  return true;
}

void F_String(SValue* result, CInstance*, CInstance*, int, SValue* args) { Value_SetString(result, Arg_GetString(args, 0)); }
void F_Ceil(SValue* result, CInstance*, CInstance*, int, SValue* args) { *result = Real(Arg_GetFloat(args, 0)); }
void F_InstanceCreate(SValue* result, CInstance*, CInstance*, int, SValue* args);
void F_InstanceDestroy(SValue*, CInstance* self, CInstance*, int, SValue*) { self->m_marked = 1; }

class Game : public ::testing::Test {
 protected:
  Game() {
    s_game = this;
    world.AddObject(obj_parent, "obj_parent");
    world.AddObject(obj_child, "obj_child").parent = obj_parent;
    // Start-up: the built-ins, then the link record and its bindings.
    Function_FreeAll();
    Function_Add("string", &F_String, 1, 0);
    Function_Add("instance_create", &F_InstanceCreate, 3, 0);
    Function_Add("instance_destroy", &F_InstanceDestroy, -1, 0);
    Function_Add("ceil", &F_Ceil, 1, 0);
    Variable_BuiltIn_Add("x", &GetX, &SetX);
    link = SGameLink{nullptr, 0, 2, 2, 4, g_variableRefs, g_functionRefs, g_codeEntries, &g_ScriptFrameHead};
    g_GameLink = &link;
    for (SVariableRef** ref = link.variableRefs; *ref != nullptr; ++ref) (*ref)->id = Variable_FindIdByName((*ref)->name);
    for (SFunctionRef** ref = link.functionRefs; *ref != nullptr; ++ref) Function_ResolveName((*ref)->name, &(*ref)->id);
    g_GlobalObject = VXObjectBase::Alloc(2, VALUE_UNSET, false);
    for (int32_t index = 0; index < link.codeCount; ++index) Code_AddEntry(index, 0);
    g_seen = Observed{};
  }
  ~Game() override {
    for (auto& instance : instances) g_InstanceHash.Remove(instance->id);
    instances.clear();
    Code_FreeTable();
    g_GameLink = nullptr;
    g_GlobalObject->Release();
    g_GlobalObject = nullptr;
    VXObjectBase::FlushPool();
    Function_FreeAll();
    s_game = nullptr;
  }

 public:
  CInstance* Create(int32_t objectIndex) {
    instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, nextId++, objectIndex, true));
    CInstance* instance = instances.back().get();
    g_InstanceHash.Insert(instance->id, instance);
    InstanceList_InsertByDepth(&world.activeList, instance);
    return instance;
  }
  bool Run(int32_t codeIndex, CInstance* self, CInstance* other) {
    TestValue result;
    return Code_Execute(self, other, Code_GetByIndex(codeIndex), result.get(), true);
  }

 protected:
  FakeErrorReport errors;
  VariableTables names{2, 2};
  FakeGameWorld world;
  SGameLink link{};
  int32_t nextId = 100000;
  std::vector<std::unique_ptr<CInstance>> instances;
};

void F_InstanceCreate(SValue* result, CInstance*, CInstance*, int, SValue* args) {
  CInstance* instance = s_game->Create(Arg_GetInt32(args, 2));
  *result = Real(instance->id);
}

TEST_F(Game, ReferencesAreBoundByName) {
  EXPECT_EQ(ref_hp.id, 100000);
  EXPECT_EQ(ref_score.id, 100001);
  EXPECT_EQ(ref_x.id, 0) << "the built-in variable's row";
  EXPECT_EQ(fn_string.id, 0);
  EXPECT_EQ(fn_ceil.id, 3);
  ASSERT_NE(Code_GetByIndex(3), nullptr);
  EXPECT_STREQ(Code_GetByIndex(3)->m_name, "vdl_Object_obj_parent_Other_10");
}

TEST_F(Game, EventsReachVariablesOnEveryTargetKind) {
  CInstance* parent = Create(obj_parent);
  CInstance* child = Create(obj_child);
  ASSERT_TRUE(Run(1, parent, parent));
  ASSERT_TRUE(Run(1, child, child));  // the child inherits the create event
  EXPECT_EQ(parent->GetSlot(kSlotHp)->real, 10);
  EXPECT_EQ(parent->x, 5.0f);

  SValue fifty = Real(50);
  Value_AssignIndexed(child->GetSlot(kSlotHp), &fifty, ARRAY_INDEX_WHOLE);
  ASSERT_TRUE(Run(2, child, parent));
  // self.hp, other.hp, global.score, obj_parent.hp after id.hp = 42,
  // obj_child.x after all.x = 7, hp by id, global.score after the write.
  EXPECT_EQ(g_seen.reads, (std::vector<double>{50, 10, 1, 42, 7, 50, 3}));
  EXPECT_EQ(parent->x, 7.0f);
  EXPECT_EQ(g_seen.missAfterNoone, 1);
  EXPECT_EQ(g_seen.text, "50");
  EXPECT_EQ(g_seen.textsLeft, 0) << "the built-in's converted argument text was freed after the call";
  EXPECT_EQ(g_GlobalObject->GetSlot(kSlotScore)->flags, 0u) << "a set global keeps its flags";
}

TEST_F(Game, RunTimeErrorReportNamesTheFrameChain) {
  CInstance* parent = Create(obj_parent);
  CInstance* child = Create(obj_child);
  Run(1, child, child);
  Run(2, child, parent);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "ceil argument 1 incorrect type (string) expecting a Number (VXGF)");
  EXPECT_EQ(errors.reports[0],
            "FATAL ceil argument 1 incorrect type (string) expecting a Number (VXGF)\n"
            "--------------------------------------------------------------------------------------------\n"
            "called from - vdl_Script_helper (line 2)\n"
            "called from - vdl_Object_obj_child_Step_0 (line 4)\n");
  EXPECT_EQ(errors.exitCodes, std::vector<int>{1});
  EXPECT_EQ(g_ScriptFrameHead, nullptr) << "every frame popped on the way out";
  EXPECT_EQ(g_CurrentBuiltinName, nullptr);
}

TEST_F(Game, WithOverAnObjectWithDescendants) {
  CInstance* a = Create(obj_parent);
  CInstance* b = Create(obj_child);
  CInstance* c = Create(obj_parent);
  CInstance* opener = Create(obj_child);
  const size_t before = instances.size();
  for (CInstance* instance : {a, b, c, opener}) {
    SValue zero = Real(0);
    Value_AssignIndexed(instance->GetSlot(kSlotHp), &zero, ARRAY_INDEX_WHOLE);
  }
  ASSERT_TRUE(Run(3, opener, a));
  // Newest first; the instance made during the block is not visited; the
  // one destroyed by the first iteration still is.
  EXPECT_EQ(g_seen.withVisits, (std::vector<int32_t>{opener->id, c->id, b->id, a->id}));
  EXPECT_EQ(g_seen.withOthers, std::vector<int32_t>(4, opener->id)) << "other is the instance that began the block";
  EXPECT_EQ(g_seen.selfAfterWith, opener);
  ASSERT_EQ(instances.size(), before + 1);
  CInstance* made = instances.back().get();
  EXPECT_EQ(Value_Kind(made->GetSlot(kSlotHp)), VALUE_UNSET) << "the new instance was not visited";
  EXPECT_EQ(c->m_marked, 1) << "destroyed by the first iteration";
  for (CInstance* instance : {a, b, c, opener}) EXPECT_EQ(instance->GetSlot(kSlotHp)->real, 1);
  EXPECT_TRUE(errors.messages.empty());

  // The next with over the same object sees the new instance, not the
  // destroyed one.
  g_seen = Observed{};
  ASSERT_TRUE(Run(3, a, a));
  EXPECT_EQ(g_seen.withVisits.front(), made->id);
  EXPECT_EQ(std::count(g_seen.withVisits.begin(), g_seen.withVisits.end(), c->id), 0);
}

}  // namespace
