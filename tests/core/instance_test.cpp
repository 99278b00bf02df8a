/*
 * Exercises the life of an instance against a fake world: construction, changes of object and
 * sprite, motion, path following, bounding boxes, physics bodies, copying and deletion. The
 * fixture owns the instances and the fakes record what the instance asks of its surroundings, such
 * as dirty marks, tree updates and error texts. Many tests run a table of rows, setting up an
 * instance for each row and comparing the resulting fields. Object changes take effect in two
 * stages, the fields at once and the list membership later, and the tests check both. Global
 * switches and lists are part of the setup, so their values matter to the order of steps within a
 * test.
 */
#include "core/instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/instance_lists.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/fake_jsobjects.h"
#include "support/fake_net.h"
#include "support/fake_run.h"
#include "support/variable_tables.h"
#include "support/value_builders.h"

namespace {

// The edges are inclusive, so 0 to 31 covers 32 pixels.
constexpr SBoundingBox kBox32{0, 0, 31, 31};

bool SameBox(const SBoundingBox& a, const SBoundingBox& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Prints left, top, right, bottom, the order in which the expected boxes are written, so a failure
// can be compared with its row.
std::string BoxText(const SBoundingBox& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
         std::to_string(b.bottom);
}

// Declared early because the fixture names it in BoxOf, while its definition stands with the
// bounding box tests.
struct BoxCase;

class Instances : public ::testing::Test {
 protected:
  // Object 1 "obj_box": sprite 3 (4 frames, 32x32, origin 16,16), mask -1,
  // depth 10, solid and visible.
  Instances() {
    FakeGameObject& box = world.AddObject(1, "obj_box");
    box.defaults = SObjectDefaults{3, -1, 10, OBJECT_SOLID | OBJECT_VISIBLE, false};
    world.AddSprite(3, 4, kBox32, 16, 16);
  }
  // The fixture keeps ownership and the caller gets a plain pointer, valid until instances is
  // cleared or the entry is released. Ids count up from 100000 and are not reused after a delete.
  // With join false the instance knows its object but is not in the object's lists.
  CInstance* Make(float x = 0, float y = 0, int32_t objectIndex = 1, bool join = true) {
    instances.push_back(std::make_unique<CInstance>(x, y, nextId++, objectIndex, join));
    return instances.back().get();
  }
  SBoundingBox BoxOf(const BoxCase& c);

  FakeErrorReport errors;
  VariableTables names{448};
  FakeGameWorld world;
  FakeRunCalls gameLoop;
  int32_t nextId = 100000;
  std::vector<std::unique_ptr<CInstance>> instances;  // deleted before the world goes
};

TEST_F(Instances, ConstructionTakesDefaultsAndTheObject) {
  // The counter is global and is read during construction, so it is set just before and put back
  // to 0 right after.
  Run_InstancePassCounter = 77;
  CInstance* inst = Make(12.5f, -3, 1, true);
  Run_InstancePassCounter = 0;
  EXPECT_EQ(inst->m_kind, OBJECT_KIND_INSTANCE);
  EXPECT_GE(inst->m_tableIndex, 0);
  EXPECT_EQ(g_ObjectTable.m_entries[inst->m_tableIndex], inst);
  EXPECT_EQ(inst->m_slotCount, 448);
  EXPECT_EQ(inst->m_defaultKind, VALUE_UNSET);
  EXPECT_EQ(inst->m_creationPass, 77u);
  EXPECT_EQ(inst->id, 100000);
  EXPECT_EQ(inst->object_index, 1);
  EXPECT_EQ(FakeGameWorld::Of(inst->m_object), world.objects[1].get());
  EXPECT_EQ(world.objects[1]->instances, std::vector<CInstance*>{inst}) << "joined the object's lists";
  EXPECT_EQ(inst->sprite_index, 3);
  EXPECT_EQ(inst->mask_index, -1);
  EXPECT_EQ(inst->depth, 10.0f);
  EXPECT_EQ(inst->solid, 1);
  EXPECT_EQ(inst->visible, 1);
  EXPECT_EQ(inst->persistent, 0);
  for (float v : {inst->x, inst->xstart, inst->xprevious}) EXPECT_EQ(v, 12.5f);
  for (float v : {inst->y, inst->ystart, inst->yprevious}) EXPECT_EQ(v, -3.0f);
  // The table of defaults.
  EXPECT_EQ(inst->m_bboxDirty, 1);
  EXPECT_EQ(inst->image_index, 0.0f);
  EXPECT_EQ(inst->image_speed, 1.0f);
  EXPECT_EQ(inst->image_xscale, 1.0f);
  EXPECT_EQ(inst->image_yscale, 1.0f);
  EXPECT_EQ(inst->image_alpha, 1.0f);
  EXPECT_EQ(inst->image_blend, 0xffffffu);
  EXPECT_EQ(inst->gravity_direction, 270.0f);
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(inst->alarm[i], -1);
  EXPECT_EQ(inst->path_index, -1);
  EXPECT_EQ(inst->path_scale, 1.0f);
  EXPECT_EQ(inst->timeline_index, -1);
  EXPECT_EQ(inst->timeline_speed, 1.0f);
  EXPECT_EQ(inst->m_word2, 2);
  EXPECT_EQ(inst->m_layer, -1);
  EXPECT_EQ(inst->m_wordMinus1, -1);
  // A link that points to itself in both directions is an empty ring, so a new instance belongs to
  // no linked group.
  for (const SInstanceLink& link : inst->m_links) {
    EXPECT_EQ(link.next, &link);
    EXPECT_EQ(link.previous, &link);
  }

  CInstance* loose = Make(0, 0, 1, false);
  EXPECT_EQ(world.objects[1]->instances.size(), 1u) << "not joined without the flag";
  EXPECT_EQ(loose->sprite_index, 3);
}

TEST_F(Instances, ObjectIndexMinusOneIsStoredAsZeroAndTakesNothingFromObjectZero) {
  FakeGameObject& zero = world.AddObject(0, "obj_zero");
  // Object 0 has values that differ from zero in every default, so anything wrongly taken from it
  // would show in the checks below.
  zero.defaults = SObjectDefaults{3, 3, 25, OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT, false};
  CInstance* inst = Make(0, 0, -1, true);
  // The stored index alone cannot tell "no object" from object 0. The null m_object is what makes
  // the difference.
  EXPECT_EQ(inst->object_index, 0);
  EXPECT_EQ(inst->m_object, nullptr);
  EXPECT_TRUE(zero.instances.empty()) << "joined object 0's lists";
  EXPECT_EQ(inst->sprite_index, 0) << "no object: the zeroed fields stay";
  EXPECT_EQ(inst->mask_index, 0);
  EXPECT_EQ(inst->depth, 0.0f);
  EXPECT_EQ(inst->visible, 0);
  EXPECT_EQ(inst->solid, 0);
  EXPECT_EQ(inst->persistent, 0);
  EXPECT_EQ(FakeGameWorld::Of(Make(0, 0, 0, true)->m_object), &zero) << "index 0 itself is object 0";
}

TEST_F(Instances, DestructorLeavesListsTreeAndTable) {
  world.AddSkeletonSprite(8, 40);
  CInstance* inst = Make();
  inst->SetSpriteIndex(8);
  ASSERT_EQ(world.skeletons.size(), 1u);
  // Saved now because the instance is gone after the clear. Below, inst is compared as an address
  // only and is not read.
  const int32_t position = inst->m_tableIndex;
  instances.clear();
  EXPECT_TRUE(world.objects[1]->instances.empty());
  EXPECT_EQ(gameLoop.treeRemovals, std::vector<const CInstance*>{inst});
  EXPECT_EQ(g_ObjectTable.m_entries[position], nullptr);
  EXPECT_TRUE(world.skeletons.empty());
}

// Instances made, deleted and made again, as a room makes and destroys
// them: ids stay as given, an instance made after a delete takes the freed
// object-table position and the end of the lists, and starts with nothing
// of the deleted one; a room made anew after all are gone is listed in the
// order it was made.
TEST_F(Instances, MadeAfterDeletesTheyAreNewAndListedInTheOrderMade) {
  CInstanceList room;
  // The owner has to let go before InstanceList_Remove deletes the instance, or it would be
  // deleted twice. The emptied entry stays in the vector as null.
  auto unlinkAndDelete = [&](CInstance* inst) {
    for (auto& owned : instances) {
      if (owned.get() == inst) (void)owned.release();
    }
    InstanceList_Remove(&room, inst, HASH_DELETE);
  };
  auto roomOrder = [&] {
    std::vector<int32_t> ids;
    for (CInstance* at = room.first; at != nullptr; at = at->m_next) ids.push_back(at->id);
    return ids;
  };
  auto objectOrder = [&] {
    std::vector<int32_t> ids;
    for (CInstance* inst : world.objects[1]->instances) ids.push_back(inst->id);
    return ids;
  };
  std::vector<CInstance*> made;
  for (int i = 0; i < 4; ++i) {
    made.push_back(Make(static_cast<float>(i), 0));
    InstanceList_InsertByDepth(&room, made.back());
  }
  CInstance* gone = made[1];
  const int32_t gonePosition = gone->m_tableIndex;
  // Leaves motion, an alarm, an image frame and a variable on the instance that is about to go, so
  // leftovers in reused storage would be seen on the next one.
  gone->SetHSpeed(4.0f);
  gone->SetAlarm(2, 30);
  gone->image_index = 2.5f;
  gone->GetSlot(5)->real = 9.0;
  gone->GetSlot(5)->kind = VALUE_REAL;
  unlinkAndDelete(gone);
  unlinkAndDelete(made[3]);

  CInstance* fresh = Make(7, 7);
  InstanceList_InsertByDepth(&room, fresh);
  EXPECT_EQ(fresh->id, 100004);
  // Two table positions are free at this point, and the new instance takes the one that was freed
  // first.
  EXPECT_EQ(fresh->m_tableIndex, gonePosition);
  EXPECT_EQ(g_ObjectTable.m_entries[gonePosition], fresh);
  EXPECT_EQ(roomOrder(), (std::vector<int32_t>{100000, 100002, 100004}));
  EXPECT_EQ(objectOrder(), (std::vector<int32_t>{100000, 100002, 100004}));
  EXPECT_EQ(fresh->hspeed, 0.0f);
  EXPECT_EQ(fresh->GetAlarm(2), -1);
  EXPECT_EQ(fresh->image_index, 0.0f);
  // Checked before GetSlot is called, which hands out an unset slot even for an instance that has
  // had no variables yet.
  EXPECT_EQ(fresh->m_variables, nullptr);
  EXPECT_EQ(fresh->GetSlot(5)->kind, VALUE_UNSET);
  EXPECT_EQ(fresh->m_links[0].next, &fresh->m_links[0]);

  // The whole room goes, head to tail, and a new one of six is made.
  while (room.first != nullptr) unlinkAndDelete(room.first);
  EXPECT_TRUE(world.objects[1]->instances.empty());
  std::vector<int32_t> ids;
  for (int i = 0; i < 6; ++i) {
    CInstance* inst = Make(static_cast<float>(i), 1);
    InstanceList_InsertByDepth(&room, inst);
    ids.push_back(inst->id);
    EXPECT_EQ(inst->x, static_cast<float>(i));
  }
  // Four instances were made at first and one after the deletes, using ids 100000 to 100004, so
  // the new room starts at 100005.
  EXPECT_EQ(ids, (std::vector<int32_t>{100005, 100006, 100007, 100008, 100009, 100010}));
  EXPECT_EQ(roomOrder(), ids);
  EXPECT_EQ(objectOrder(), ids);
  EXPECT_EQ(room.count, 6);
  while (room.first != nullptr) unlinkAndDelete(room.first);
}

TEST_F(Instances, CollectorOnAddsBuiltinVariablesAsAccessors) {
  static int holders = 0;
  for (const char* name : {"x", "global", "speed"}) names.AddBuiltIn(name);
  FakeJSObjects_Answers().NewAccessorHolder = [](BuiltinVariableGetter, BuiltinVariableSetter) {
    // The static holder is allocated on the first call and returned again on later ones, while the
    // counter below still counts every call.
    static VXObjectBase* const holder = VXObjectBase::Alloc(0, VALUE_UNSET, false);  // one for every variable
    ++holders;
    return holder;
  };
  FakeJSObjects_Answers().IsReservedGlobalName = [](const char* name) { return std::string(name) == "global"; };
  // The switch is global and is on for this one construction only. Three names are registered and
  // "global" is reserved, so two accessors are asked for.
  g_GcEnabled = true;
  CInstance* inst = Make();
  g_GcEnabled = false;
  FakeJSObjects_Answers() = FakeScriptObjects{};
  EXPECT_EQ(holders, 2);
  EXPECT_TRUE(inst->HasVariable("x"));
  EXPECT_EQ(inst->FindVariable("x")->flags, 1u);
  EXPECT_FALSE(inst->HasVariable("global"));
  CInstance* plain = Make();
  EXPECT_FALSE(plain->HasVariable("speed")) << "with the collector off nothing is added";
}

// ---- object and sprite changes

TEST_F(Instances, ObjectChangeIsDeferredAndListedOnce) {
  FakeGameObject& other = world.AddObject(2, "obj_other");
  other.defaults = SObjectDefaults{3, 3, -5, OBJECT_PERSISTENT, false};
  CInstance* inst = Make();
  // Inserted with depth 10, then deep with depth 0, so inst starts out second and its later move
  // to the front is visible.
  InstanceList_InsertByDepth(&world.activeList, inst);
  CInstance* deep = Make();
  deep->depth = 0;
  InstanceList_InsertByDepth(&world.activeList, deep);  // deep (0) comes before inst (10)

  // The first call changes the index, mask, depth and flags at once but leaves the instance in the
  // old object's lists. It only notes the instance for later, and the repeated call must not note
  // it again.
  inst->SetObjectIndex(2);
  inst->SetObjectIndex(2);
  EXPECT_EQ(inst->object_index, 2);
  EXPECT_EQ(inst->mask_index, 3);
  EXPECT_EQ(inst->depth, -5.0f);
  EXPECT_EQ(inst->persistent, 1);
  EXPECT_EQ(inst->solid, 0);
  EXPECT_EQ(FakeGameWorld::Of(inst->m_previousObject), world.objects[1].get());
  EXPECT_EQ(g_ChangedObjectList.count, 1) << "a second change in the stage is not listed again";
  EXPECT_EQ(g_DepthChangedList.count, 1);
  EXPECT_EQ(world.objects[1]->instances.size(), 2u) << "still in the old object's lists";
  EXPECT_TRUE(other.instances.empty());

  // Completes the change: the instance moves from the previous object's list to the new one's, and
  // goes to the front of the room list because -5 sorts before 0.
  inst->ReorderByDepth();
  EXPECT_EQ(inst->m_previousObject, nullptr);
  EXPECT_EQ(world.objects[1]->instances, std::vector<CInstance*>{deep});
  EXPECT_EQ(other.instances, std::vector<CInstance*>{inst});
  EXPECT_EQ(world.activeList.first, inst) << "re-sorted by its new depth";
  EXPECT_EQ(world.activeList.count, 2);
  // Both leave the world's list here, because the fixture deletes the instances before the world.
  InstanceList_Unlink(&world.activeList, inst);
  InstanceList_Unlink(&world.activeList, deep);

  // With the layer format the depth stays and nothing is re-sorted by depth.
  g_LayerFormat = true;
  // Emptied so that the check below counts only what the layered instance adds.
  g_DepthChangedList.count = 0;
  CInstance* layered = Make();
  layered->SetObjectIndex(2);
  // obj_other has depth -5, yet the instance keeps the 10 it got from object 1. Its depth did not
  // change, so there is nothing to sort again.
  EXPECT_EQ(layered->depth, 10.0f);
  EXPECT_EQ(g_DepthChangedList.count, 0);
}

TEST_F(Instances, SpriteChangeResetsTheImageAndMakesSkeletons) {
  CInstance* inst = Make();
  inst->image_index = 3.5f;
  // Even setting the sprite it already has checks the frame again: 3.5 lies within frames 0 to 3
  // and stays, while 4.2 below is past the end and goes back to 0.
  inst->SetSpriteIndex(3);
  EXPECT_EQ(inst->image_index, 3.5f) << "frame 3 of 4 exists";
  inst->image_index = 4.2f;
  inst->SetSpriteIndex(3);
  EXPECT_EQ(inst->image_index, 0.0f);
  EXPECT_EQ(inst->GetImageNumber(), 4);

  world.AddSkeletonSprite(8, 40);
  inst->SetSpriteIndex(8);
  ASSERT_NE(inst->m_skeleton, nullptr);
  EXPECT_EQ(inst->GetImageNumber(), 40) << "the animation's frames, not the sprite's";
  inst->SetSpriteIndex(8);
  EXPECT_EQ(world.skeletons.size(), 1u) << "the old state was dropped";
  // Sprite 99 does not exist. The frame count must then be 0 and not the 40 of the animation shown
  // before.
  inst->SetSpriteIndex(99);
  EXPECT_EQ(inst->GetImageNumber(), 0);
  EXPECT_EQ(inst->image_index, 0.0f);
}

// ---- change-guarded setters

TEST_F(Instances, SettersMarkDirtyOnlyOnRealChanges) {
  CInstance* inst = Make(5, 5);
  struct Step {
    const char* name;
    std::function<void()> act;
    int marks;  // dirty marks it must add
  };
  // NaN is not equal to itself, so a setter that compares old and new sees a change on each call.
  // That is why the repeated NaN row still expects a mark.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The steps share one instance and build on each other: each row starts from the values that the
  // rows before it left.
  const Step steps[] = {
      {"same position", [&] { inst->SetPosition(5, 5); }, 0},
      {"new x", [&] { inst->SetPosition(6, 5); }, 1},
      {"same x scale", [&] { inst->SetImageXScale(1); }, 0},
      {"new x scale", [&] { inst->SetImageXScale(2); }, 1},
      {"new y scale", [&] { inst->SetImageYScale(-1); }, 1},
      {"same angle", [&] { inst->SetImageAngle(0); }, 0},
      {"NaN angle", [&] { inst->SetImageAngle(nan); }, 1},
      {"NaN angle again", [&] { inst->SetImageAngle(nan); }, 1},
      {"same mask", [&] { inst->SetMaskIndex(-1); }, 0},
      {"new mask", [&] { inst->SetMaskIndex(3); }, 1},
  };
  for (const Step& step : steps) {
    // Marks add up over the instance's life, so each step is judged by the difference. The flag is
    // cleared by hand because a new instance starts out dirty.
    const int before = gameLoop.dirtyMarks[inst];
    inst->m_bboxDirty = 0;
    step.act();
    EXPECT_EQ(gameLoop.dirtyMarks[inst] - before, step.marks) << step.name;
    EXPECT_EQ(inst->m_bboxDirty, step.marks > 0 ? 1 : 0) << step.name;
  }
  // Alarms run from 0 to 11. Reading outside that range gives -1, the value of an alarm that is
  // not set, and writing outside it does nothing.
  EXPECT_EQ(inst->GetAlarm(12), -1);
  EXPECT_EQ(inst->GetAlarm(-1), -1);
  inst->SetAlarm(12, 5);
  inst->SetAlarm(11, 5);
  EXPECT_EQ(inst->GetAlarm(11), 5);
  // Path positions are held within 0 to 1: -0.5 becomes 0, and 1.5 below becomes 1.
  inst->SetPathPosition(-0.5f);
  EXPECT_EQ(inst->path_position, 0.0f);
  inst->SetPathPositionPrevious(1.5f);
  EXPECT_EQ(inst->path_positionprevious, 1.0f);
}

// ---- motion

struct MotionCase {
  const char* name;
  std::function<void(CInstance*)> act;
  // The expected state after act. The components and the direction and speed pair describe the
  // same motion, so a change to one side must update the other.
  float direction, speed, hspeed, vspeed;
};

TEST_F(Instances, MotionValuesStayConsistent) {
  // Directions turn counterclockwise while y grows downward, so a vspeed of 3 is direction 270 and
  // -3 is up. For hspeed 3 and vspeed -3 the speed is the square root of 18, about 4.2426. A
  // direction is brought into 0 up to but not including 360: -750 plus three turns is 330.
  const MotionCase cases[] = {
      {"no components", [](CInstance* i) { i->ComputeDirectionAndSpeed(); }, 0, 0, 0, 0},
      {"straight down", [](CInstance* i) { i->SetVSpeed(3); }, 270, 3, 0, 3},
      {"straight up", [](CInstance* i) { i->SetVSpeed(-2); }, 90, 2, 0, -2},
      {"up and right", [](CInstance* i) { i->SetHSpeed(3); i->SetVSpeed(-3); }, 45, 4.2426405f, 3, -3},
      {"left", [](CInstance* i) { i->SetHSpeed(-1); }, 180, 1, -1, 0},
      {"direction -30", [](CInstance* i) { i->SetDirection(-30); }, 330, 0, 0, 0},
      {"direction 720", [](CInstance* i) { i->SetDirection(720); }, 0, 0, 0, 0},
      {"direction 360", [](CInstance* i) { i->SetDirection(360); }, 0, 0, 0, 0},
      {"direction -750", [](CInstance* i) { i->SetDirection(-750); }, 330, 0, 0, 0},
      // cos(90 degrees) in single precision is not 0: the snap makes it 0.
      {"up at 3", [](CInstance* i) { i->SetSpeed(3); i->SetDirection(90); }, 90, 3, 0, -3},
      {"down-left at 2", [](CInstance* i) { i->SetDirection(225); i->SetSpeed(2); }, 225, 2, -1.4142135f, 1.4142135f},
      // Within 0.0001 of a whole number snaps, further away does not.
      {"snap near 3", [](CInstance* i) { i->SetHSpeed(2.99995f); }, 0, 3, 2.99995f, 0},
      {"no snap", [](CInstance* i) { i->SetHSpeed(2.9998f); }, 0, 2.9998f, 2.9998f, 0},
      {"add motion", [](CInstance* i) { i->AddMotion(0, 2); i->AddMotion(90, 2); }, 45, 2.828427f, 2, -2},
  };
  for (const MotionCase& c : cases) {
    // Each case gets a new instance, so no motion carries over from the row before.
    CInstance* inst = Make();
    c.act(inst);
    EXPECT_FLOAT_EQ(inst->direction, c.direction) << c.name;
    EXPECT_FLOAT_EQ(inst->speed, c.speed) << c.name;
    EXPECT_FLOAT_EQ(inst->hspeed, c.hspeed) << c.name;
    EXPECT_FLOAT_EQ(inst->vspeed, c.vspeed) << c.name;
  }
  // Snapped values are exact, not merely close.
  CInstance* up = Make();
  up->SetSpeed(3);
  up->SetDirection(90);
  EXPECT_EQ(up->hspeed, 0.0f);
  EXPECT_EQ(up->vspeed, -3.0f);
}

TEST_F(Instances, HugeAndInfiniteDirectionsEnd) {
  CInstance* inst = Make();
  // At 1e30 neighbouring floats lie much further apart than 360, so subtracting 360 over and over
  // would leave the value unchanged and never end. The range has to be reached in one calculation.
  inst->SetDirection(1e30f);
  EXPECT_GE(inst->direction, 0.0f);
  EXPECT_LT(inst->direction, 360.0f);
  inst->SetDirection(-1e30f);
  EXPECT_GE(inst->direction, 0.0f);
  EXPECT_LT(inst->direction, 360.0f);
  inst->SetDirection(-std::numeric_limits<float>::infinity());
  // An infinite angle has no remainder, so NaN is the expected result. What matters is that the
  // call returns.
  EXPECT_TRUE(std::isnan(inst->direction));
}

TEST_F(Instances, FrictionStopsAtZeroAndGravityPulls) {
  struct Row {
    const char* name;
    float speed, friction, direction;
    // Friction moves the speed toward 0 from either side and stops there: 5 - 1 is 4 and -2 + 0.5
    // is -1.5, but 1 - 3 and -0.25 + 0.5 would cross zero and give 0.
    float speedAfter;
  };
  const Row rows[] = {
      {"slows", 5, 1, 0, 4},
      {"friction larger than the speed stops at 0", 1, 3, 0, 0},
      {"negative speed slows toward 0", -2, 0.5f, 0, -1.5f},
      {"negative speed does not cross", -0.25f, 0.5f, 0, 0},
      {"standing still stays", 0, 1, 0, 0},
  };
  for (const Row& row : rows) {
    CInstance* inst = Make();
    // With direction 0 the whole speed lies in hspeed, sign included, so both can be compared with
    // the same number.
    inst->SetDirection(row.direction);
    inst->SetSpeed(row.speed);
    inst->friction = row.friction;
    inst->ApplyFrictionAndGravity();
    EXPECT_EQ(inst->speed, row.speedAfter) << row.name;
    EXPECT_EQ(inst->hspeed, row.speedAfter) << row.name;
  }
  CInstance* falling = Make();
  falling->gravity = 0.5f;
  // Each call adds 0.5 downward, so after two the vspeed is 1. The hspeed is compared with a
  // tolerance, as the cosine of 270 degrees need not come out as exactly 0.
  falling->ApplyFrictionAndGravity();
  falling->ApplyFrictionAndGravity();
  EXPECT_FLOAT_EQ(falling->vspeed, 1.0f) << "gravity direction 270 pulls down";
  EXPECT_NEAR(falling->hspeed, 0.0f, 1e-6f);
  EXPECT_EQ(falling->direction, 270.0f);
  EXPECT_EQ(falling->speed, 1.0f);
  CInstance* pushed = Make();
  pushed->gravity = 0.5f;
  // Gravity can point anywhere: at 180 the 0.5 goes fully into a negative hspeed, and the
  // direction of motion follows.
  pushed->gravity_direction = 180;
  pushed->ApplyFrictionAndGravity();
  EXPECT_FLOAT_EQ(pushed->hspeed, -0.5f);
  EXPECT_EQ(pushed->direction, 180.0f);
}

// ---- paths

class Paths : public Instances {
 protected:
  // One straight segment of length 100 along the x axis, so for an unscaled absolute path position
  // p lies at x = 100 * p and y = 0.
  Paths() { world.AddPath(0, {{0, 0, 100}, {100, 0, 100}}); }
  // Starts an absolute path at speed and steps it n times; the last result.
  bool Run(CInstance* inst, float pathSpeed, int32_t endAction, int steps) {
    inst->StartPath(0, pathSpeed, 1, 0, false, endAction);
    bool ended = false;
    // Only the last step's result is kept. A row that expects true therefore reaches the end on
    // its final step, and one that expects false may not have reached it yet.
    for (int i = 0; i < steps; ++i) ended = inst->StepPath();
    return ended;
  }
};

TEST_F(Paths, EndActions) {
  // Worked for speed 30: the fourth step gives 1.2, which is 0.2 past the end. Stop holds 1.0 and
  // drops the path. Restart goes on from 0.2 at x 20. Continue also takes 0.2 but moves the path
  // on by its own extent, so x is 100 + 20. Reverse folds to 2 - 1.2 = 0.8 and negates the speed.
  struct Row {
    const char* name;
    int32_t action;
    float speed;
    int steps;
    bool ended;
    float position, x, pathSpeed;
    int32_t pathIndex;
  };
  // Speed 30 on a path of length 100: positions 0.3, 0.6, 0.9, then 1.2.
  const Row rows[] = {
      {"stop", PATH_END_STOP, 30, 4, true, 1.0f, 100, 30, -1},
      {"restart", PATH_END_RESTART, 30, 4, true, 0.2f, 20, 30, 0},
      {"continue", PATH_END_CONTINUE, 30, 4, true, 0.2f, 120, 30, 0},
      {"reverse", PATH_END_REVERSE, 30, 4, true, 0.8f, 80, -30, 0},
      {"unknown action", 7, 30, 4, true, 1.0f, 100, 30, -1},
      {"stop backwards", PATH_END_STOP, -30, 4, true, 0.0f, 0, -30, -1},
      {"restart backwards", PATH_END_RESTART, -30, 4, true, 0.8f, 80, -30, 0},
      {"reverse backwards", PATH_END_REVERSE, -30, 4, true, 0.2f, 20, 30, 0},
      {"before the end", PATH_END_STOP, 30, 3, false, 0.9f, 90, 30, 0},
      {"speed 0 keeps the path", PATH_END_STOP, 0, 2, false, 0.0f, 0, 0, 0},
      {"speed 0 does not drift with continue", PATH_END_CONTINUE, 0, 3, false, 0.0f, 0, 0, 0},
      {"speed 0 does not flip with reverse", PATH_END_REVERSE, 0, 3, false, 0.0f, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting away from the path shows that an absolute path brings the instance onto its own
    // coordinates, since y ends as 0 and not 50.
    CInstance* inst = Make(50, 50);
    EXPECT_EQ(Run(inst, row.speed, row.action, row.steps), row.ended);
    // Compared with a tolerance because 0.3 has no exact float value and the error adds up over
    // the steps.
    EXPECT_NEAR(inst->path_position, row.position, 1e-5f);
    EXPECT_NEAR(inst->x, row.x, 1e-3f);
    EXPECT_EQ(inst->y, 0.0f);
    EXPECT_EQ(inst->path_speed, row.pathSpeed);
    EXPECT_EQ(inst->path_index, row.pathIndex);
    EXPECT_EQ(inst->speed, 0.0f) << "the path takes the instance's own speed";
  }
}

TEST_F(Paths, ReverseFoldsBackAtEitherEnd) {
  CInstance* inst = Make();
  inst->StartPath(0, 25, 1, 0, false, PATH_END_REVERSE);
  // Placed at the end by hand, so that one step of 25 / 100 crosses it.
  inst->path_position = 1.0f;
  EXPECT_TRUE(inst->StepPath());
  EXPECT_FLOAT_EQ(inst->path_position, 0.75f) << "1.25 folds to 0.75";
  EXPECT_EQ(inst->path_speed, -25.0f);
  // Backwards from 0.25 the position lands on 0 exactly: it turns round
  // there instead of jumping to the far end.
  inst->path_position = 0.25f;
  // The speed is -25 after the first turn, so this step gives 0.25 - 0.25, which is exactly 0 in
  // floats. Landing on the end counts as reaching it: the result is true and the speed changes
  // sign.
  EXPECT_TRUE(inst->StepPath());
  EXPECT_EQ(inst->path_position, 0.0f);
  EXPECT_EQ(inst->path_speed, 25.0f);
  EXPECT_EQ(inst->x, 0.0f);
}

TEST_F(Paths, RelativePathsAreRotatedAndScaledAboutTheStart) {
  CInstance* inst = Make(50, 50);
  // Scale 2 makes the path 200 long, so a step of 25 covers 0.125 of it. That is 12.5 along the
  // unscaled path, doubled to 25, and turning it by 90 degrees takes y from 50 to 25.
  inst->StartPath(0, 25, 2, 90, true, PATH_END_STOP);
  EXPECT_EQ(inst->path_position, 0.0f);
  EXPECT_EQ(inst->x, 50.0f) << "relative: the instance stays where it is";
  inst->StepPath();  // 25 / (2 * 100) / 100 per step of the path's length
  EXPECT_FLOAT_EQ(inst->path_position, 0.125f);
  EXPECT_NEAR(inst->x, 50.0f, 1e-4f);
  EXPECT_NEAR(inst->y, 25.0f, 1e-4f) << "rotated by 90: along the path means up, doubled";
  EXPECT_NEAR(inst->direction, 90.0f, 1e-3f);
}

TEST_F(Paths, StartRefusesMissingEmptyAndNegativeScale) {
  world.AddPath(1, {{5, 5, 100}});  // length 0
  CInstance* inst = Make(7, 7);
  // Path 9 does not exist, path 1 below has no length to divide a step by, and the third call has
  // a negative scale. Each is refused and leaves path_index at -1.
  inst->StartPath(9, 1, 1, 0, false, 0);
  EXPECT_EQ(inst->path_index, -1);
  inst->StartPath(1, 1, 1, 0, false, 0);
  EXPECT_EQ(inst->path_index, -1);
  inst->StartPath(0, 1, -1, 0, false, 0);
  EXPECT_EQ(inst->path_index, -1);
  inst->StartPath(-3, 1, 1, 0, false, 0);
  EXPECT_EQ(inst->path_index, -3) << "a negative path is stored as given";
  // With a negative index a step does nothing: it reports no end and the instance stays at x 7.
  EXPECT_FALSE(inst->StepPath());
  EXPECT_EQ(inst->x, 7.0f);
  // The path is followed from its end toward its start, so the instance is put at position 1,
  // which is x 100, before any step is made.
  inst->StartPath(0, -10, 1, 0, false, 0);
  EXPECT_EQ(inst->path_position, 1.0f) << "a negative speed starts at the end";
  EXPECT_EQ(inst->x, 100.0f);
}

// ---- bounding box

struct BoxCase {
  const char* name;
  float x, y, xscale, yscale, angle;
  int32_t originX, originY;
  // Goes into the global g_OptionFlags before the box is computed, where it decides how fractions
  // become whole pixels.
  uint32_t options;
  // Right and bottom are the last pixels covered, not one beyond them.
  SBoundingBox expected;
};

// The box of a new instance of sprite 3 set up as the case says.
SBoundingBox Instances::BoxOf(const BoxCase& c) {
  // Changes the shared sprite and the global options, so each case must state its own origin and
  // options instead of relying on defaults.
  world.sprites[3].originX = c.originX;
  world.sprites[3].originY = c.originY;
  g_OptionFlags = c.options;
  CInstance* inst = Make(c.x, c.y);
  // The fields are written directly, without the setters, so the box is computed only by the
  // explicit call below. Its false argument keeps the collision tree out of it.
  inst->image_xscale = c.xscale;
  inst->image_yscale = c.yscale;
  inst->image_angle = c.angle;
  inst->ComputeBoundingBox(false);
  return inst->m_bbox;
}

TEST_F(Instances, BoundingBoxByScaleRotationAndRounding) {
  // Without the tree option half pixels go to the even number, so 10.5 gives 10 and 11.5 gives 12.
  // With the tree they are cut toward zero, so -11.5 gives -11, and kOld brings back the rounding.
  // In the unscaled half pixel rows the right edge stays 31 beyond the left, so the box keeps its
  // width.
  const uint32_t kTree = OPTION_COLLISION_TREE, kOld = OPTION_COLLISION_TREE | OPTION_OLD_BBOX;
  // Mirroring about origin 0 at x 100 covers 68 to 99: the far edge is 100 - 32, and the edge at
  // 100 is exclusive. At 45 degrees about the centre the half diagonal is 16 * 1.4142, about 22.6,
  // which gives -23 to 22.
  const BoxCase cases[] = {
      {"plain", 100, 100, 1, 1, 0, 16, 16, 0, {84, 84, 115, 115}},
      {"origin 0", 100, 100, 1, 1, 0, 0, 0, 0, {100, 100, 131, 131}},
      {"mirrored x", 100, 100, -1, 1, 0, 0, 0, 0, {68, 100, 99, 131}},
      {"mirrored both", 100, 100, -1, -1, 0, 0, 0, 0, {68, 68, 99, 99}},
      {"mirrored about a centred origin", 100, 100, -1, 1, 0, 16, 16, 0, {84, 84, 115, 115}},
      {"doubled", 0, 0, 2, 0.5f, 0, 0, 0, 0, {0, 0, 63, 15}},
      {"half pixel rounds to even", 10.5f, 11.5f, 1, 1, 0, 0, 0, 0, {10, 12, 41, 43}},
      {"half pixel truncated", 10.5f, 11.5f, 1, 1, 0, 0, 0, kTree, {10, 11, 41, 42}},
      {"old rounding with the tree", 10.5f, 11.5f, 1, 1, 0, 0, 0, kOld, {10, 12, 41, 43}},
      {"negative half pixel", -11.5f, -10.5f, 1, 1, 0, 0, 0, 0, {-12, -10, 19, 21}},
      {"negative half pixel truncated", -11.5f, -10.5f, 1, 1, 0, 0, 0, kTree, {-11, -10, 20, 21}},
      {"rotated 90, rounded", 101.5f, 100, 1, 1, 90, 0, 0, 0, {102, 68, 133, 99}},
      {"rotated 90, truncated", 101.5f, 100, 1, 1, 90, 0, 0, kTree, {101, 68, 132, 99}},
      {"rotated 180", 100, 100, 1, 1, 180, 0, 0, 0, {68, 68, 99, 99}},
      {"rotated 45 about the centre", 0, 0, 1, 1, 45, 16, 16, 0, {-23, -23, 22, 22}},
      {"rotated and mirrored", 100, 100, -1, 1, 90, 0, 0, 0, {100, 100, 131, 131}},
  };
  for (const BoxCase& c : cases) {
    const SBoundingBox box = BoxOf(c);
    EXPECT_TRUE(SameBox(box, c.expected)) << c.name << ": " << BoxText(box);
    // Mirroring and turning swap the edges, so the result has to be put in order again. These
    // checks hold that for each row.
    EXPECT_LE(box.left, box.right) << c.name;
    EXPECT_LE(box.top, box.bottom) << c.name;
  }
}

TEST_F(Instances, BoundingBoxOfHugeOrNaNValuesIsClampedToInt32) {
  const float nan = std::nanf(""), inf = INFINITY;
  // The low limit is one above INT32_MIN because the right and bottom edges are reduced by 1 to
  // make them inclusive. From kLow that gives INT32_MIN, while from INT32_MIN itself it would
  // overflow.
  constexpr int32_t kMax = INT32_MAX, kLow = INT32_MIN + 1;
  const BoxCase cases[] = {
      {"huge scale", 100, 100, 1e30f, 1, 0, 0, 0, 0, {100, 100, kMax - 1, 131}},
      {"huge negative scale", 100, 100, -1e30f, 1, 0, 0, 0, 0, {kLow, 100, 99, 131}},
      {"NaN position", nan, 100, 1, 1, 0, 0, 0, 0, {kLow, 100, kLow - 1, 131}},
      {"huge position", 3e9f, -3e9f, 1, 1, 0, 0, 0, 0, {kMax, kLow, kMax - 1, INT32_MIN}},
      {"huge position turned", 3e9f, 3e9f, 1, 1, 45, 0, 0, 0, {kMax, kMax, kMax - 1, kMax - 1}},
      {"infinite scale turned", 0, 0, inf, 1, 30, 0, 0, 0, {kLow, kLow, INT32_MIN, INT32_MIN}},
  };
  // The order of the edges is not checked here. When both edges reach the same limit, the
  // inclusive one ends one below the other, as in the NaN row with kLow and kLow - 1.
  for (const BoxCase& c : cases) {
    const SBoundingBox box = BoxOf(c);
    EXPECT_TRUE(SameBox(box, c.expected)) << c.name << ": " << BoxText(box);
  }
}

TEST_F(Instances, BoundingBoxMaskPointBoxAndTree) {
  FakeProfilerScope profiler;
  // The mask's box is smaller than that of sprite 3, so the result shows which was used: 10 + 2
  // and 20 + 3 up to 10 + 9 and 20 + 7.
  world.AddSprite(5, 1, SBoundingBox{2, 3, 9, 7}, 0, 0, true);
  CInstance* inst = Make(10, 20);
  inst->SetMaskIndex(5);
  // True also reports the change to the collision tree, which is why one box update and one
  // matching profiler begin and end are expected below.
  inst->ComputeBoundingBox(true);
  EXPECT_TRUE(SameBox(inst->m_bbox, SBoundingBox{12, 23, 19, 27})) << BoxText(inst->m_bbox);
  EXPECT_EQ(inst->m_precise, 1) << "taken from the mask sprite";
  EXPECT_EQ(inst->m_bboxDirty, 0);
  ASSERT_EQ(gameLoop.boxUpdates.size(), 1u);
  EXPECT_TRUE(SameBox(gameLoop.boxUpdates[0].second, SBoundingBox{0, 0, 0, 0})) << "the tree gets the old box";
  EXPECT_EQ(FakeNet_Profiler().begins, 1);
  EXPECT_EQ(FakeNet_Profiler().ends, 1);

  CInstance* bare = Make(-3.7f, 8.9f, 1);
  // Sprite 42 does not exist and there is no mask, so the box shrinks to the one pixel at the
  // position. The coordinates are cut toward zero: -3.7 gives -3 and 8.9 gives 8.
  bare->SetSpriteIndex(42);
  bare->ComputeBoundingBox(false);
  EXPECT_TRUE(SameBox(bare->m_bbox, SBoundingBox{-3, 8, -3, 8})) << BoxText(bare->m_bbox);
  EXPECT_EQ(bare->m_precise, 0);
  EXPECT_EQ(gameLoop.boxUpdates.size(), 1u);
}

TEST_F(Instances, DeactivationTellsTheLayerOnlyWithTheLayerFormat) {
  // The record is shared beyond this test, so it is emptied before use and again at the end, when
  // it would otherwise keep a pointer to an instance about to be deleted.
  FakeRun_LayerActivations().clear();
  CInstance* inst = Make();
  inst->SetDeactivated(true);
  EXPECT_EQ(inst->m_deactivated, 1);
  EXPECT_TRUE(FakeRun_LayerActivations().empty());
  g_LayerFormat = true;
  inst->SetDeactivated(false);
  EXPECT_EQ(FakeRun_LayerActivations(), std::vector<const CInstance*>{inst});
  FakeRun_LayerActivations().clear();
}

// ---- physics

class Physics : public Instances {
 protected:
  Physics() {
    FakeGameObject& ball = world.AddObject(4, "obj_ball");
    // Uses sprite 3 like object 1 but has the physics flag set, which is what lets
    // CreatePhysicsFixture build a body. The world scale of 0.1 below turns pixels into physics
    // units.
    ball.defaults = SObjectDefaults{3, -1, 0, OBJECT_VISIBLE, true};
    ball.properties = SPhysicsFixtureProperties{0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 7, true, true, false};
    world.AddPhysicsWorld(0.1f);
  }
  FakeGameObject& Ball() { return *world.objects[4]; }
};

TEST_F(Physics, CircleFromTheShapePoints) {
  Ball().shape = 0;
  Ball().points = {4, 6, 10, 0};  // centre (4, 6), radius 10
  CInstance* inst = Make(0, 0, 4);
  // Both axes get the same scale, because a circle can only follow a uniform one.
  inst->image_xscale = inst->image_yscale = 2;
  inst->CreatePhysicsFixture(Run_CurrentRoom);
  ASSERT_EQ(world.bodies.size(), 1u);
  const FakeBody& body = **world.bodies.begin();
  EXPECT_EQ(reinterpret_cast<FakeBody*>(inst->m_physicsObject), &body);
  EXPECT_TRUE(body.fixture.circle);
  // The radius is in physics units, 10 * 0.1 * 2 = 2. The offset below stays in pixels: the centre
  // (4, 6) is scaled by 2 and negated, giving (-8, -12).
  EXPECT_FLOAT_EQ(body.fixture.radius, 10 * 0.1f * 2);
  EXPECT_FLOAT_EQ(body.offsetX, -8);
  EXPECT_FLOAT_EQ(body.offsetY, -12);
  EXPECT_TRUE(body.fixture.propertiesSet);
  EXPECT_EQ(body.fixture.properties.collisionGroup, 7);
  EXPECT_TRUE(world.fixtures.empty()) << "the definition is deleted after binding";
  EXPECT_TRUE(gameLoop.errors.empty());

  instances.clear();
  EXPECT_TRUE(world.bodies.empty()) << "the destructor deletes the body";
}

TEST_F(Physics, CircleProblemsAreReportedNotFatal) {
  Ball().shape = 0;
  Ball().points = {0, 0, 5, 0};
  CInstance* stretched = Make(0, 0, 4);
  // Only x is stretched, so the axes disagree at 2 and 1. The problem is reported, and a body is
  // still made with scale 1, giving the radius 5 * 0.1.
  stretched->image_xscale = 2;
  stretched->CreatePhysicsFixture(Run_CurrentRoom);
  EXPECT_EQ(gameLoop.errors,
            std::vector<std::string>{"Image scale for physics object using circle collision should not vary across axes: "
                                     "obj_ball\n"});
  ASSERT_EQ(world.bodies.size(), 1u);
  EXPECT_FLOAT_EQ((*world.bodies.begin())->fixture.radius, 5 * 0.1f) << "scale 1 instead";

  gameLoop.errors.clear();
  // Two numbers are too few for a centre and a radius. No body may be made, and the fixture
  // definition must not be left behind either.
  Ball().points = {1, 2};
  CInstance* corrupt = Make(0, 0, 4);
  corrupt->CreatePhysicsFixture(Run_CurrentRoom);
  EXPECT_EQ(gameLoop.errors, std::vector<std::string>{"Corrupt shape data for obj_ball\n"});
  EXPECT_EQ(corrupt->m_physicsObject, nullptr);
  EXPECT_TRUE(world.fixtures.empty());
}

TEST_F(Physics, PolygonPointsScaledAndReversedForMirroredInstances) {
  Ball().shape = 2;
  Ball().points = {0, 0, 10, 0, 10, 20};
  CInstance* inst = Make(0, 0, 4);
  // Mirroring one axis turns the winding of a polygon round, so the points are handed over in
  // reverse order to restore it.
  inst->image_xscale = -1;
  inst->CreatePhysicsFixture(Run_CurrentRoom);
  ASSERT_NE(inst->m_physicsObject, nullptr);
  const FakeBody& body = *reinterpret_cast<FakeBody*>(inst->m_physicsObject);
  EXPECT_TRUE(body.fixture.polygon);
  ASSERT_EQ(body.fixture.points.size(), 3u);
  // The first point handed over is the last one given, (10, 20): 10 * -1 * 0.1 is -1 and 20 * 0.1
  // is 2. The given first point (0, 0) comes last.
  EXPECT_FLOAT_EQ(body.fixture.points[0].first, -1.0f);
  EXPECT_FLOAT_EQ(body.fixture.points[0].second, 2.0f);
  EXPECT_FLOAT_EQ(body.fixture.points[2].first, 0.0f);
  EXPECT_EQ(body.offsetX, 0.0f);

  // Rebuilding destroys the body in the world and makes a new one.
  inst->RebuildPhysicsFixture(Run_CurrentRoom);
  EXPECT_EQ(world.destroyedBodies.size(), 1u);
  EXPECT_EQ(world.bodies.size(), 1u);

  // No world, no sprite or no physics flag: nothing is made.
  CInstance* plain = Make(0, 0, 1);
  plain->CreatePhysicsFixture(Run_CurrentRoom);
  EXPECT_EQ(plain->m_physicsObject, nullptr);
  // Object 4 has physics, so here only the absence of a world keeps the body from being made.
  world.hasWorld = false;
  CInstance* outside = Make(0, 0, 4);
  outside->CreatePhysicsFixture(Run_CurrentRoom);
  EXPECT_EQ(outside->m_physicsObject, nullptr);
}

TEST_F(Physics, ObjectChangeReplacesTheBody) {
  Ball().shape = 1;
  Ball().points = {0, 0, 1, 0, 1, 1, 0, 1};
  CInstance* inst = Make(0, 0, 4);
  inst->CreatePhysicsFixture(Run_CurrentRoom);
  ASSERT_EQ(world.bodies.size(), 1u);
  // Unlike the object lists, the body does not wait for ReorderByDepth: it goes within this call,
  // and changing back to object 4 makes a new one without a separate call to create it.
  inst->SetObjectIndex(1);  // no physics
  EXPECT_EQ(world.bodies.size(), 0u);
  EXPECT_EQ(inst->m_physicsObject, nullptr);
  inst->SetObjectIndex(4);
  EXPECT_EQ(world.bodies.size(), 1u);
}

// ---- copying

TEST_F(Instances, AssignFromCopiesStateButNotThePathStart) {
  world.AddSkeletonSprite(8, 12);
  CInstance* source = Make(3, 4);
  source->SetSpriteIndex(8);
  source->SetHSpeed(2);
  source->alarm[5] = 9;
  source->image_blend = 0x00ff00;
  source->path_index = 0;
  source->path_position = 0.5f;
  // Set to a value that would be noticed in the copy, since this field is expected to stay behind.
  source->m_pathStartX = 77;
  source->timeline_index = 2;
  source->m_layer = 6;
  source->m_marked = 1;
  source->AddString("name", "copied", 0);
  source->AddReal("hp", 5, 0);
  source->m_bboxDirty = 1;

  // Object 99 does not exist and the copy is not joined, so its later object and list membership
  // can only come from AssignFrom. The room start flag and the variable "own" set below must be
  // gone afterwards.
  CInstance* copy = Make(0, 0, 99, false);
  copy->m_roomStartFlags[1] = 1;
  copy->AddReal("own", 1, 0);
  const int before = gameLoop.dirtyMarks[copy];
  copy->AssignFrom(source, true);
  EXPECT_EQ(copy->id, source->id);
  EXPECT_EQ(copy->x, 3.0f);
  EXPECT_EQ(copy->hspeed, 2.0f);
  EXPECT_EQ(copy->speed, 2.0f);
  EXPECT_EQ(copy->alarm[5], 9);
  EXPECT_EQ(copy->image_blend, 0x00ff00u);
  EXPECT_EQ(copy->object_index, 1);
  EXPECT_EQ(copy->m_object, source->m_object);
  // The second argument asks for the copy to join the object's list, where it stands beside the
  // source.
  EXPECT_EQ(world.objects[1]->instances.size(), 2u) << "joined when asked";
  EXPECT_EQ(copy->path_position, 0.5f);
  EXPECT_EQ(copy->m_pathStartX, 0.0f) << "the path start is not copied";
  EXPECT_EQ(copy->timeline_index, 2);
  EXPECT_EQ(copy->m_layer, 6);
  EXPECT_EQ(copy->m_marked, 1);
  EXPECT_EQ(copy->m_roomStartFlags[1], 0);
  EXPECT_EQ(gameLoop.dirtyMarks[copy], before + 1);
  EXPECT_FALSE(copy->HasVariable("own")) << "the variables are replaced";
  // The pointers are compared, not the texts: both instances refer to the same string. The
  // skeleton state below must instead be separate for each.
  EXPECT_EQ(copy->FindVariable("name")->str, source->FindVariable("name")->str);
  EXPECT_EQ(copy->FindVariable("hp")->real, 5.0);
  ASSERT_NE(copy->m_skeleton, nullptr);
  EXPECT_NE(copy->m_skeleton, source->m_skeleton) << "a copy of the state";
  EXPECT_EQ(world.skeletons.size(), 2u);

  // Replacing variables means dropping the old ones first, which would destroy the source when
  // both sides are the same instance. This call must leave them alone.
  copy->AssignFrom(copy, false);
  EXPECT_EQ(copy->FindVariable("hp")->real, 5.0) << "assigning to itself keeps everything";
}

// ---- instance map

TEST_F(Instances, FreeAllDeletesEveryInstanceOfTheMap) {
  for (int i = 0; i < 5; ++i) {
    // Allocated without the fixture's owners because Instance_FreeAll deletes what the map holds.
    // Ids 100, 612, 1124, 1636 and 2148 differ by multiples of 512, so freeing has to walk a chain
    // while deleting its values.
    auto* inst = new CInstance(0, 0, 100 + i * 512, 1, true);  // one bucket
    g_InstanceHash.Insert(inst->id, inst);
  }
  // Falls into another bucket than the five above, so freeing must go on past the first bucket in
  // use.
  auto* other = new CInstance(0, 0, 7, 1, true);
  g_InstanceHash.Insert(7, other);
  EXPECT_EQ(Instance_FindById(100 + 3 * 512)->id, 100 + 3 * 512);
  EXPECT_EQ(world.objects[1]->instances.size(), 6u);
  Instance_FreeAll();
  EXPECT_EQ(g_InstanceHash.m_count, 0);
  EXPECT_EQ(Instance_FindById(7), nullptr);
  EXPECT_TRUE(world.objects[1]->instances.empty()) << "each instance was deleted";
}

}  // namespace
