// The instance built-ins over a writer-built game: targets with parents,
// the destroy event once, activation with its byte set at once, regions
// compared without strictness, the special region's lists, changes and
// copies, and the direct-call forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/startup_globals.h"
#include "data/general_info.h"
#include "game_fixture.h"
#include "run/game_step.h"

namespace {

// Runs the instance built-ins against a small live room and checks three things: the text each
// call returns, the rows its events log, and the instance's own fields. Calls go by name through
// the fixture's Call, which takes self and other, or straight through the Direct_ functions. A
// change such as a destroy or deactivation shows in an instance's flags at once, while the room's
// lists follow when Run_ApplyDeferred or Run_RemoveDead is called, so tests that count list
// entries call those first. The room is built after the base fixture and dropped before it.
class InstanceBuiltins : public GameBuiltins {
 protected:
  void SetUp() override {
    GameBuiltins::SetUp();
    // The base fixture must be up first, and TearDown undoes the two in reverse.
    room = std::make_unique<TestRoom>();
    // Instances the commands make take ids apart from the test room's.
    Instance_SetLastId(200000);
  }
  void TearDown() override {
    room.reset();
    GameBuiltins::TearDown();
  }
  CInstance* Make(int32_t object, float x = 0, float y = 0) { return room->Create(object, x, y); }
  // Call gives its results as text, so an expected instance is written as its id in the same form.
  std::string Id(const CInstance* instance) { return std::to_string(instance->id); }

  std::unique_ptr<TestRoom> room;
};

// The room holds one parent, two children and one unrelated object, so kObjParent counts 1 + 2 =
// 3, kObjChild 2, and -3 all 4.
TEST_F(InstanceBuiltins, TargetsCountFindAndTellExistence) {
  CInstance* parent = Make(kObjParent, 0, 0);
  CInstance* child1 = Make(kObjChild, 10, 0);
  CInstance* child2 = Make(kObjChild, 20, 0);
  CInstance* other = Make(kObjOther, 100, 100);
  struct Case {
    const char* name;
    std::vector<double> args;
    // The text form of the result. A search that finds nothing expects -4, and a count of nothing
    // 0.
    std::string expected;
  } cases[] = {
      {"instance_number", {kObjParent}, "3"},  // its children count
      {"instance_number", {kObjChild}, "2"},
      {"instance_number", {-1}, "1"},
      {"instance_number", {-2}, "1"},  // other is the parent
      {"instance_number", {-3}, "4"},
      {"instance_number", {-4}, "0"},
      {"instance_number", {99}, "0"},
      {"instance_number", {static_cast<double>(child1->id)}, "1"},
      {"instance_exists", {kObjParent}, "1"},
      {"instance_exists", {kObjBare}, "0"},
      {"instance_exists", {-4}, "0"},
      {"instance_exists", {static_cast<double>(other->id)}, "1"},
      {"instance_exists", {100999}, "0"},
      {"instance_find", {kObjBare, 0}, "-4"},
      {"instance_find", {kObjParent, 0}, Id(parent)},
      {"instance_find", {kObjParent, 2}, Id(child2)},
      {"instance_find", {kObjParent, 3}, "-4"},
      {"instance_find", {kObjParent, -1}, "-4"},
      {"instance_find", {-3, 3}, Id(other)},
      {"instance_find", {-1, 0}, Id(parent)},
      // Ties go to the first met; self and other are no candidates.
      {"instance_nearest", {5, 0, kObjParent}, Id(parent)},
      {"instance_nearest", {19, 0, -3}, Id(child2)},
      {"instance_nearest", {0, 0, -1}, "-4"},
      {"instance_nearest", {0, 0, static_cast<double>(parent->id)}, "-4"},
      {"instance_furthest", {10, 0, kObjParent}, Id(parent)},
      {"instance_furthest", {0, 0, -3}, Id(other)},
      {"instance_furthest", {0, 0, kObjBare}, "-4"},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(V(a));
    // The parent is passed as both self and other, which is why -1 and -2 each count 1. From 5, 0
    // the parent at 0 and child1 at 10 are both 5 away, and the parent, made first, wins. From 10,
    // 0 the parent and child2 are both 10 away, with the same outcome for the furthest.
    EXPECT_EQ(Call(parent, c.name, std::move(args), parent), c.expected) << c.name << " " << c.args[0];
  }
  // Object 99 and id 100999 match nothing, but asking for them is no error.
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(Direct_InstanceExists(parent, nullptr, kObjChild));
  EXPECT_EQ(Direct_InstanceNumber(nullptr, nullptr, -1), 0) << "no self";

  // Marked and deactivated instances are invisible at once.
  Call(child1, "instance_destroy");
  // A target given by id needs no calling instance, so self is null here.
  Call(nullptr, "instance_deactivate_object", Args(static_cast<double>(other->id)));
  // Of the three that counted before, child1 is marked, which leaves the parent and child2.
  EXPECT_EQ(Call(parent, "instance_number", Args(kObjParent)), "2");
  EXPECT_EQ(Call(parent, "instance_exists", Args(static_cast<double>(other->id))), "0");
  // Index 0 skips the marked child1. The index counts visible instances, not list positions.
  EXPECT_EQ(Call(parent, "instance_find", Args(kObjChild, 0)), Id(child2));
  // Four less the marked child1 and the deactivated other.
  EXPECT_EQ(Call(parent, "instance_number", Args(-3)), "2");
  // Even self fails to exist for -1 once it is deactivated, though the pointer passed in is good.
  EXPECT_FALSE(Direct_InstanceExists(other, nullptr, -1));
}

TEST_F(InstanceBuiltins, AnInstanceChangedThisStepIsFoundOnce) {
  CInstance* a = Make(kObjChild);
  CInstance* b = Make(kObjChild);
  // b becomes obj_parent: still in its old lists (obj_parent's recursive
  // list among them) and in the changed-object list.
  Direct_InstanceChange(b, kObjParent, false);
  // a is index 0, since a child counts for its parent object, and b follows as index 1.
  EXPECT_EQ(Call(a, "instance_find", Args(kObjParent, 1)), Id(b));
  // If b were met once in each list it stands in, it would turn up again here as index 2.
  EXPECT_EQ(Call(a, "instance_find", Args(kObjParent, 2)), "-4");
  // The count follows the same rule: 2, not 3.
  EXPECT_EQ(Call(a, "instance_number", Args(kObjParent)), "2");
}

TEST_F(InstanceBuiltins, TheDestroyEventRunsOnceAndNeverAfterACleanUpOnlyDestroy) {
  CInstance* twice = Make(kObjParent);
  CInstance* quiet = Make(kObjParent);
  CInstance* child = Make(kObjChild);
  ClearLog();
  // Destroyed twice in its own step event.
  On(kRowStep, [&](CInstance* self, CInstance* other) {
    // The handler runs inside the step event, so the first call's destroy and clean-up rows are
    // logged after the step row and the second call adds none.
    Call(self, "instance_destroy", {}, other);
    Call(self, "instance_destroy", {}, other);
  });
  PerformInstanceEvent(twice, twice, EVENT_STEP, 0);
  EXPECT_EQ(RowsOf(twice), (std::vector<int>{kRowStep, kRowDestroy, kRowCleanUp}));
  // Two calls on one instance raise the counter by one only.
  EXPECT_EQ(Run_DestroyedInstanceCount, 1);

  // The flag false: the clean-up only, and no destroy event later either.
  Call(nullptr, "instance_destroy", Args(static_cast<double>(quiet->id), 0));
  EXPECT_EQ(RowsOf(quiet), (std::vector<int>{kRowCleanUp}));
  // Leaving out the destroy event does not spare the instance: it is marked like any other.
  EXPECT_NE(quiet->m_marked, 0);
  // The last argument asks for events, so the new object's create event runs. The old object's
  // destroy event would be expected too, but stays out because quiet is already destroyed.
  Direct_InstanceChange(quiet, kObjOther, true);
  EXPECT_EQ(RowsOf(quiet), (std::vector<int>{kRowCleanUp, kRowOtherCreate})) << "no destroy event on a change";

  // The direct form converts its values; a parent target takes the child.
  SValue target = V(kObjParent);
  // The direct form takes an array of pointers to values, as compiled code passes them, with the
  // count before it.
  SValue* values[] = {&target};
  Direct_InstanceDestroy(nullptr, nullptr, 1, values);
  EXPECT_EQ(RowsOf(child), (std::vector<int>{kRowDestroy, kRowCleanUp}));
  // One each for twice, quiet and child.
  EXPECT_EQ(Run_DestroyedInstanceCount, 3);
  // The active list is read only after this call, which takes the marked instances out of it.
  Run_RemoveDead();
  EXPECT_EQ(room->active.count, 0);
}

TEST_F(InstanceBuiltins, DeactivationTakesEffectAtOnceAndTheListsFollowAtTheUpkeep) {
  CInstance* caller = Make(kObjParent);
  CInstance* child = Make(kObjChild);
  CInstance* other = Make(kObjOther);
  Call(caller, "instance_deactivate_all", Args(1));
  EXPECT_EQ(caller->m_deactivated, 0) << "not me";
  // Asked before Run_ApplyDeferred, so the answer rests on the flag and not on the lists having
  // moved.
  EXPECT_EQ(Call(caller, "instance_exists", Args(static_cast<double>(child->id))), "0");
  EXPECT_EQ(Call(caller, "instance_number", Args(-3)), "1");
  Run_ApplyDeferred();
  // The caller stays active, and child and other move to the deactivated list.
  EXPECT_EQ(room->active.count, 1);
  EXPECT_EQ(room->deactivated.count, 2);

  // The object with its descendants; then -3.
  Call(caller, "instance_activate_object", Args(kObjParent));
  // child descends from kObjParent and comes back with it. other does not, and stays away until
  // everything is activated.
  EXPECT_EQ(child->m_deactivated, 0);
  EXPECT_NE(other->m_deactivated, 0);
  EXPECT_EQ(Call(caller, "instance_exists", Args(kObjChild)), "1") << "at once, through the activation list";
  Call(caller, "instance_activate_all");
  Run_ApplyDeferred();
  EXPECT_EQ(room->active.count, 3);
  EXPECT_EQ(Call(caller, "instance_number", Args(-3)), "3");

  // Self and other, and an id.
  Call(caller, "instance_deactivate_object", Args(-1));
  // -2 is resolved from the other argument, even though the caller acting as self was deactivated
  // by the call before.
  Call(caller, "instance_deactivate_object", Args(-2), other);
  EXPECT_NE(caller->m_deactivated, 0);
  EXPECT_NE(other->m_deactivated, 0);
  // An instance that is deactivated can still name itself with -1 to come back.
  Call(caller, "instance_activate_object", Args(-1));
  Call(nullptr, "instance_activate_object", Args(static_cast<double>(other->id)));
  EXPECT_EQ(caller->m_deactivated, 0);
  EXPECT_EQ(other->m_deactivated, 0);
  Call(caller, "instance_deactivate_all", Args(0));
  // With the argument 0 the caller is taken along, unlike the first call of this test.
  EXPECT_NE(caller->m_deactivated, 0);
}

TEST_F(InstanceBuiltins, RegionsTouchingTheEdgeCountAsInside) {
  // A 16 x 16 box from x; the region is 0..100 both ways.
  struct Case {
    float x;
    bool inside;
    bool deactivated;
  } cases[] = {
      {100, true, true}, {101, true, false}, {-15, true, true}, {-16, true, false},
      {100, false, false}, {101, false, true}, {50, false, false},
  };
  // Traced at the edges: a box at 100 starts on the region's right edge and touches it, one at 101
  // does not. A box at -15 covers -15 to 0 and touches the left edge, one at -16 ends at -1 and
  // misses it. With inside 0 the outcome flips.
  for (const Case& c : cases) {
    // A room of its own for each case, so an instance an earlier case left deactivated is not met
    // again.
    TestRoom fresh;
    CInstance* instance = fresh.Create(kObjOther, c.x, 50);
    Call(nullptr, "instance_deactivate_region", Args(0, 0, 100, 100, c.inside ? 1 : 0, 0));
    EXPECT_EQ(instance->m_deactivated != 0, c.deactivated) << c.x << (c.inside ? " inside" : " outside");
  }
}

TEST_F(InstanceBuiltins, ActivationByRegionTestsAPointWithoutASprite) {
  CInstance* bare = Make(kObjBare, 100, 100);
  // Its box begins at 101, one past the region's edge, so the first activation must miss it.
  CInstance* box = Make(kObjOther, 101, 50);
  CInstance* far = Make(kObjOther, 300, 300);
  Call(nullptr, "instance_deactivate_all", Args(0));
  Run_ApplyDeferred();
  Call(nullptr, "instance_activate_region", Args(0, 0, 100, 100, 1));
  EXPECT_EQ(bare->m_deactivated, 0) << "the point 100, 100 touches the region";
  EXPECT_NE(box->m_deactivated, 0);
  // The last argument 0 selects what lies outside, which brings back both box and far.
  Call(nullptr, "instance_activate_region", Args(0, 0, 100, 100, 0));
  EXPECT_EQ(box->m_deactivated, 0);
  EXPECT_EQ(far->m_deactivated, 0);
}

TEST_F(InstanceBuiltins, TheSpecialRegionReadsItsListsOnlyWhenPassed) {
  CInstance* caller = Make(kObjParent, 0, 0);
  CInstance* child = Make(kObjChild, 500, 0);
  CInstance* near = Make(kObjOther, 10, 10);
  CInstance* far = Make(kObjOther, 500, 500);
  auto reset = [&] {
    // Clears the flags directly, so each call below starts from four active instances.
    for (CInstance* i : {caller, child, near, far}) i->SetDeactivated(false);
  };
  auto deactivated = [&] {
    std::string text;
    // One letter each for caller, child, near and far, in that order: d is deactivated, a is
    // active.
    for (CInstance* i : {caller, child, near, far}) text += i->m_deactivated != 0 ? "d" : "a";
    return text;
  };
  // The registered five arguments: no lists.
  Call(caller, "instance_deactivate_region_special", Args(0, 0, 100, 100, 0));
  // The fifth argument 0 takes what lies outside 0..100, which is child and far, both at x 500.
  EXPECT_EQ(deactivated(), "adad");
  reset();
  // Keep names the parent (its child is kept too); always names an id and
  // wins over the region and over keep.
  Call(caller, "instance_deactivate_region_special",
       Args(0, 0, 100, 100, 0, 0, V(NumArray({kObjParent})), V(NumArray({static_cast<double>(near->id)}))));
  // child is outside but kept through its parent, near is inside but named in the last list, and
  // far is outside and in neither.
  EXPECT_EQ(deactivated(), "aadd");
  reset();
  Call(caller, "instance_deactivate_region_special",
       Args(0, 0, 100, 100, 1, 1, V(NumArray({static_cast<double>(far->id)})), V(NumArray({kObjParent}))));
  // The region takes caller and near, and the last list adds child. The sixth argument then spares
  // the caller, and far is untouched.
  EXPECT_EQ(deactivated(), "adda") << "not me brings the caller back; always names the parent";
  reset();
  // A list that is not an array is empty.
  Call(caller, "instance_deactivate_region_special", Args(0, 0, 100, 100, 0, 0, 5, "x"));
  // The same outcome as with five arguments.
  EXPECT_EQ(deactivated(), "adad");
}

TEST_F(InstanceBuiltins, ChangesRunTheirEventsOnlyForExactlyOne) {
  CInstance* instance = Make(kObjParent);
  ClearLog();
  Call(instance, "instance_change", Args(kObjParent, 1));
  EXPECT_TRUE(s_log.empty()) << "its own object";
  Call(instance, "instance_change", Args(99, 1));
  EXPECT_EQ(errors, (std::vector<std::string>{"Asking to change into non-existing object: 99"}));
  // A refused change reports and leaves the instance as it was.
  EXPECT_EQ(instance->object_index, kObjParent);
  // The change itself still happens, only without events. The flag is compared with 1, not read as
  // a truth value.
  Call(instance, "instance_change", Args(kObjOther, 0.6));
  EXPECT_TRUE(s_log.empty()) << "0.6 is not 1";
  EXPECT_EQ(instance->object_index, kObjOther);
  Call(instance, "instance_change", Args(kObjParent, 1));
  // The old object's destroy event comes first, then the new object's pre-create and create.
  EXPECT_EQ(RowsOf(instance), (std::vector<int>{kRowOtherDestroy, kRowPreCreate, kRowCreate}));
  EXPECT_EQ(instance->m_roomStartFlags[INSTANCE_DESTROY_DONE], 0) << "a change is no destroy";
  Call(instance, "instance_sprite", Args(5));
  EXPECT_EQ(errors.back(), "Setting instance to non-existing sprite: 5");
}

TEST_F(InstanceBuiltins, CreationAndCopies) {
  CInstance* caller = Make(kObjParent, 3, 4);
  ClearLog();
  // Each reports (the display would count the same text from the same
  // place as a repeat: each call is a case of its own).
  const std::vector<std::string> missing{"Creating instance for non-existing object: 99"};
  EXPECT_EQ(Call(caller, "instance_create", Args(1, 2, 99)), "-1");
  EXPECT_EQ(errors, missing);
  // The whole list is compared after each call, so it is emptied between them.
  errors.clear();
  EXPECT_EQ(Call(caller, "instance_create_depth", Args(1, 2, 5, 99)), "-1");
  EXPECT_EQ(errors, missing);
  errors.clear();
  // The layer form answers -4 for a missing object where the two forms above answer -1.
  EXPECT_EQ(Call(caller, "instance_create_layer", Args(1, 2, "Instances", 99)), "-4");
  EXPECT_EQ(errors, missing);
  EXPECT_TRUE(s_log.empty());
  // Without layers every layer is missing.
  EXPECT_EQ(Call(caller, "instance_create_layer", Args(1, 2, 7, kObjOther)), "-4");
  EXPECT_TRUE(log.Has("Specified layer does not exist\n")) << log.text;
  EXPECT_EQ(Call(caller, "instance_create_layer", Args(1, 2, "Nowhere", kObjOther)), "-4");
  // A layer given by name ends in a runtime error that quotes it, while one given by number only
  // writes a console line.
  EXPECT_EQ(runtime.Last(), "instance_create_layer :: specified layer \"Nowhere\" does not exist");

  const double id = Number(caller, "instance_create_depth", Args(7, 8, -30, kObjChild));
  CInstance* made = Instance_FindById(static_cast<int32_t>(id));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->depth, -30.0f);
  EXPECT_EQ(made->x, 7.0f);
  EXPECT_EQ(RowsOf(made), (std::vector<int>{kRowPreCreate, kRowCreate}));
  EXPECT_EQ(Direct_InstanceCreate(1, 1, 99), -1);

  // Values a newly created instance would not have by itself, so that finding them in the copy
  // proves they were carried over.
  caller->image_xscale = 2.5f;
  caller->SetAlarm(3, 40);
  ClearLog();
  CInstance* quiet = Instance_FindById(static_cast<int32_t>(Number(caller, "instance_copy", Args(0))));
  ASSERT_NE(quiet, nullptr);
  EXPECT_TRUE(s_log.empty());
  // Copied without events, the instance is not flagged as created either.
  EXPECT_EQ(quiet->m_roomStartFlags[INSTANCE_CREATED], 0);
  CInstance* copy = Instance_FindById(static_cast<int32_t>(Number(caller, "instance_copy", Args(1))));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->id, caller->id);
  EXPECT_EQ(copy->x, 3.0f);
  EXPECT_EQ(copy->image_xscale, 2.5f);
  EXPECT_EQ(copy->GetAlarm(3), 40);
  EXPECT_EQ(RowsOf(copy), (std::vector<int>{kRowPreCreate, kRowCreate}));
  EXPECT_EQ(copy->m_roomStartFlags[INSTANCE_CREATED], 1);
  // The caller, the child made with a depth and the two copies.
  EXPECT_EQ(Call(caller, "instance_number", Args(kObjParent)), "4");
}

TEST_F(InstanceBuiltins, WithObjectReferencesInstancesComeBackAsThemselves) {
  CInstance* caller = Make(kObjParent, 3, 4);
  // A global setting that changes how instances are returned, so it is put back at the end for the
  // tests that follow.
  g_GeneralInfo.collector = true;
  TestValue found;
  // Call turns results into text, which would hide the kind, so the value itself is taken here.
  CallInto(found.get(), nullptr, "instance_nearest", Args(0, 0, kObjParent), nullptr);
  EXPECT_EQ(Value_Kind(found.get()), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(found.value.obj, caller);
  EXPECT_EQ(Call(caller, "instance_find", Args(kObjBare, 0)), "-4") << "none is still the number";
  // SetUp set the last id to 200000, so a new instance's id lies above it.
  EXPECT_GT(Number(caller, "instance_copy", Args(0)), 200000) << "a copy gives its id";
  g_GeneralInfo.collector = false;
}

}  // namespace
