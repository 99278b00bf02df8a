// The action library called by name in a writer-built game with box
// sprites and a solid object: the relative flag around event code, the
// motion, alarm, timeline and test actions.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "call_values.h"
#include "core/builtin_registry.h"
#include "core/random.h"
#include "data/object.h"
#include "run/collision_queries.h"
#include "run/collision_world.h"

namespace {

// Calls the action library by name on instances in a small room and compares their fields, the
// returned text and the reported errors with worked values. SetUp builds the world, then refills
// the function table, then makes the room; TearDown undoes this in reverse. The relative flag is
// one global that many actions read, so a test sets it just before the calls it should affect, and
// both ends of the fixture clear it. Call runs a function as the given instance, or as none, and
// hands back its result as text.
class ActionBuiltins : public CollisionWorld {
 public:
  void SetUp() override {
    CollisionWorld::SetUp();
    Function_FreeAll();
    Game_InitFunctions();
    Action_InitFunctions();
    g_ActionRelative = false;
    room.emplace();
  }
  void TearDown() override {
    room.reset();
    g_ActionRelative = false;
    Function_FreeAll();
    CollisionWorld::TearDown();
  }

  std::string Call(CInstance* self, const char* name, std::vector<SValue> args = {}) {
    TestValue result;
    CallBuiltinInto(result.get(), self, nullptr, name, std::move(args));
    return Describe(result.get());
  }

  // Optional so that the room is built only after the world in SetUp and is gone before
  // CollisionWorld::TearDown runs.
  std::optional<TestRoom> room;
};

TEST_F(ActionBuiltins, AnEventStartsNonRelativeAndLeavesItsCallersFlag) {
  // Both start at the opposite of the expected value, so the first pass fails if the destroy event
  // never runs.
  bool seen = true, inside = false;
  On(kRowBDestroyed, [&](CInstance* self, CInstance*) {
    seen = g_ActionRelative;
    Call(self, "action_set_relative", Args(1));
    inside = g_ActionRelative;
  });
  for (bool caller : {false, true}) {
    SCOPED_TRACE(caller ? "relative caller" : "plain caller");
    g_ActionRelative = caller;
    // The handler turns the flag on inside the event. The check after this call shows that the
    // caller's value comes back, whether it was off or on.
    Command_InstanceDestroy(Make(kObjB, 0, 0));
    EXPECT_FALSE(seen);
    EXPECT_TRUE(inside);
    EXPECT_EQ(g_ActionRelative, caller);
  }
  // The loop leaves the flag on, so this call has to clear it: 0.4 counts as false, although it is
  // not zero.
  Call(nullptr, "action_set_relative", Args(0.4));
  EXPECT_FALSE(g_ActionRelative);
}

TEST_F(ActionBuiltins, RelativeMotionPositionAndAlarms) {
  CInstance* a = Make(kObjA, 30, 40);
  g_ActionRelative = true;
  Call(a, "action_move_to", Args(0, 0));
  EXPECT_EQ(a->x, 30.0f);
  EXPECT_EQ(a->y, 40.0f);
  Call(a, "action_move_to", Args(5, -5));
  EXPECT_EQ(a->x, 35.0f);
  EXPECT_EQ(a->y, 35.0f);
  // An alarm at -1 is not running, so a relative 10 gives 10 and not 9. A running alarm at 5 does
  // add up, to 15.
  a->SetAlarm(0, -1);
  Call(a, "action_set_alarm", Args(10, 0));
  EXPECT_EQ(a->GetAlarm(0), 10);
  a->SetAlarm(0, 5);
  Call(a, "action_set_alarm", Args(10, 0));
  EXPECT_EQ(a->GetAlarm(0), 15);
  Call(a, "action_set_alarm", Args(10, 12));  // no such alarm: nothing
  Call(a, "action_set_hspeed", Args(2));
  Call(a, "action_set_hspeed", Args(2));
  EXPECT_FLOAT_EQ(a->hspeed, 4.0f);
  // Direction 90 points up, which is negative y, so speed 4 gives vspeed -4 and the earlier hspeed
  // of 2 + 2 stays.
  Call(a, "action_set_motion", Args(90, 4));
  EXPECT_FLOAT_EQ(a->vspeed, -4.0f);
  EXPECT_FLOAT_EQ(a->hspeed, 4.0f) << "added to the motion";
  Call(a, "action_set_friction", Args(0.5));
  Call(a, "action_set_friction", Args(0.5));
  EXPECT_FLOAT_EQ(a->friction, 1.0f);

  g_ActionRelative = false;
  Call(a, "action_move_to", Args(0, 0));
  EXPECT_EQ(a->x, 0.0f);
  Call(a, "action_set_alarm", Args(10, 0));
  EXPECT_EQ(a->GetAlarm(0), 10);
  Call(a, "action_set_motion", Args(180, 3));
  EXPECT_FLOAT_EQ(a->direction, 180.0f);
  EXPECT_FLOAT_EQ(a->speed, 3.0f);
  Call(a, "action_reverse_xdir");
  EXPECT_FLOAT_EQ(a->hspeed, 3.0f);
  Direct_ActionReverseXDir(a);
  EXPECT_FLOAT_EQ(a->hspeed, -3.0f);
  // The second reversal left hspeed at -3, and the wrap depends on that leftward motion. Width 640
  // plus x -1 plus the 16 of the box gives 655.
  a->SetPosition(-1, 10);
  Call(a, "action_wrap", Args(0));
  EXPECT_EQ(a->x, 640.0f - 1.0f + 16.0f) << "moving left out of the room";
}

// The nine characters follow a numeric keypad from key 1 to key 9: the first is down-left (225),
// the third down-right (315), the fifth stop and the eighth up (90). Under the relative flag the
// given speed is added to the old one, while the direction is still replaced.
TEST_F(ActionBuiltins, TheKeypadText) {
  CInstance* a = Make(kObjA, 0, 0);
  struct Case {
    const char* text;
    bool relative;
    float direction, speed;
  };
  const Case cases[] = {
      {"000010000", false, 0, 0},  // the stop key
      {"000010000", true, 0, 0},
      {"000000010", false, 90, 4},
      {"000000010", true, 90, 7},  // speed 3 + 4
      {"100000000", false, 225, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.relative ? " relative" : ""));
    // Each case starts again from direction 45 and speed 3, so stopping shows as 0 and 0 even with
    // the flag on, and a relative move as 3 + 4 = 7.
    Direct_MotionSet(a, 45, 3);
    g_ActionRelative = c.relative;
    Call(a, "action_move", Args(c.text, 4));
    EXPECT_FLOAT_EQ(a->direction, c.direction);
    EXPECT_FLOAT_EQ(a->speed, c.speed);
  }
  g_ActionRelative = false;
  // One of the marked directions, never another.
  Random_SetSeed(3);
  for (int i = 0; i < 20; ++i) {
    Call(a, "action_move", Args("101000000", 1));
    EXPECT_TRUE(a->direction == 225.0f || a->direction == 315.0f) << a->direction;
  }
  Direct_MotionSet(a, 45, 3);
  Call(a, "action_move", Args("000000000", 4));
  EXPECT_FLOAT_EQ(a->direction, 45.0f) << "no 1: nothing changes";
  EXPECT_FLOAT_EQ(a->speed, 3.0f);
  EXPECT_TRUE(errors.empty());
  const std::vector<std::string> wrong{"Wrong argument to action_move()."};
  // A text of the wrong length and a number in place of a text give the same single report, and
  // the motion of the instance stays as it was.
  Call(a, "action_move", Args("001", 4));
  EXPECT_EQ(errors, wrong);
  errors.clear();  // a case of its own: the display counts a repeat
  Call(a, "action_move", Args(5, 4));
  EXPECT_EQ(errors, wrong);
  EXPECT_FLOAT_EQ(a->speed, 3.0f);
}

// The mover starts off the grid and on top of the wall, so a first call that left it in place
// would fail the remainder checks.
TEST_F(ActionBuiltins, RandomMovesSnapDownToFreePlacesOrStay) {
  Random_SetSeed(21);
  CInstance* mover = Make(kObjMover, 1, 1);
  Make(kObjWall, 0, 0);
  for (int i = 0; i < 20; ++i) {
    Call(mover, "action_move_random", Args(32, 16));
    EXPECT_EQ(std::fmod(mover->x, 32.0f), 0.0f) << mover->x;
    EXPECT_EQ(std::fmod(mover->y, 16.0f), 0.0f) << mover->y;
    EXPECT_TRUE(Command_PlaceFree(mover, mover->x, mover->y));
    // The box is 16 wide, so its left edge may reach at most 640 - 16 = 624 if it is to stay
    // inside the room.
    EXPECT_LE(mover->x, 640.0f - 16.0f);
  }
  // The box is exactly as high as the room: no candidate row to draw from.
  Run_CurrentRoom->m_height = 15;
  mover->SetPosition(100, 0);
  // One axis without candidates cancels the whole move: x keeps its 100 although the room is wide
  // enough.
  Call(mover, "action_move_random", Args(0, 0));
  EXPECT_EQ(mover->x, 100.0f);
  EXPECT_EQ(mover->y, 0.0f);
}

TEST_F(ActionBuiltins, DiceOverTheSeededGenerator) {
  // No seed is set here, because one side or fewer has to pass whatever the generator holds.
  for (double sides : {1.0, 0.5, -2.0})
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Call(nullptr, "action_if_dice", Args(sides)), "1") << sides;
  // Two sides: 1001 of the 2000 draws pass.
  Random_SetSeed(99);
  std::vector<std::string> answers;
  for (int i = 0; i < 400; ++i) answers.push_back(Call(nullptr, "action_if_dice", Args(2)));
  // Seeding again replays the same sequence, so answer i is compared with draw i. This holds only
  // while the action takes exactly one draw per call; an extra draw would shift all later answers.
  Random_SetSeed(99);
  int ones = 0;
  for (int i = 0; i < 400; ++i) {
    const bool pass = Random_IntBelow(2000) <= 1000;
    ones += pass ? 1 : 0;
    EXPECT_EQ(answers[static_cast<size_t>(i)], pass ? "1" : "0") << i;
  }
  // About 200 passes are expected, and the wide bounds only make sure that both outcomes are well
  // represented.
  EXPECT_GT(ones, 150);
  EXPECT_LT(ones, 250);
}

// For counts, comparison 1 is less, 2 is greater and other values, such as 7, mean equal. For
// places, a last argument of 0 looks at solid objects only and 1 at all of them, so the mover at
// (5, 5) is free of the obj_a boxes with 0 but not with 1. Alignment tests 200 against each step:
// 20 and 40 divide it, 30 does not, and a step of 0 passes.
TEST_F(ActionBuiltins, TestsOnCountsPlacesAndAlignment) {
  CInstance* mover = Make(kObjMover, 200, 200);
  for (int i = 0; i < 3; ++i) Make(kObjA, 0, 0);
  Make(kObjWall, 50, 0);
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* expected;
  };
  const Case cases[] = {
      {"action_if_number", {kObjA, 3, 0}, "1"},
      {"action_if_number", {kObjA, 4, 0}, "0"},
      {"action_if_number", {kObjA, 4, 1}, "1"},
      {"action_if_number", {kObjA, 3, 2}, "0"},
      {"action_if_number", {kObjA, 2, 2}, "1"},
      {"action_if_number", {kObjB, 0, 7}, "1"},
      {"action_if_empty", {5, 5, 0}, "1"},  // obj_a is not solid
      {"action_if_empty", {5, 5, 1}, "0"},
      {"action_if_collision", {55, 5, 0}, "1"},
      {"action_if_collision", {300, 300, 1}, "0"},
      {"action_if_object", {kObjA, 5, 5}, "1"},
      {"action_if_object", {kObjWall, 5, 5}, "0"},
      {"action_if_aligned", {20, 40}, "1"},
      {"action_if_aligned", {0, 0}, "1"},
      {"action_if_aligned", {30, 0}, "0"},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(V(a));
    EXPECT_EQ(Call(mover, c.name, std::move(args)), c.expected) << c.name << " case " << (&c - cases);
  }
  // Relative places count from the caller.
  g_ActionRelative = true;
  // From the mover at (200, 200), an offset of -195 leads to (5, 5), the place that met obj_a in
  // the table.
  EXPECT_EQ(Call(mover, "action_if_object", Args(kObjA, -195, -195)), "1");
  EXPECT_EQ(Call(mover, "action_if", Args("kept")), "'kept'");
}

TEST_F(ActionBuiltins, TimelinesSpritesAndCreation) {
  CInstance* a = Make(kObjA, 10, 10);
  Call(a, "action_timeline_set", Args(2, 0, 1, 1));
  EXPECT_EQ(a->timeline_index, 2);
  EXPECT_EQ(a->timeline_running, 0) << "assigned, not started";
  EXPECT_EQ(a->timeline_loop, 1);
  // A third argument of 0 with a fourth of 2 gives a running timeline without a loop, the reverse
  // of 1 and 1 above.
  Call(a, "action_timeline_set", Args(3, 5, 0, 2));
  EXPECT_EQ(a->timeline_running, 1);
  EXPECT_EQ(a->timeline_loop, 0);
  EXPECT_EQ(a->timeline_position, 5.0f);
  // The flag stays on to the end of this test: the position becomes 5 + 2 = 7, and objects created
  // below are placed from the caller.
  g_ActionRelative = true;
  Call(a, "action_set_timeline_position", Args(2));
  EXPECT_EQ(a->timeline_position, 7.0f);
  Call(a, "action_timeline_stop");
  EXPECT_EQ(a->timeline_position, 0.0f);
  EXPECT_EQ(a->timeline_running, 0);

  // The last argument, 3, mirrors both axes, which turns scales 2 and 3 into -2 and -3.
  Call(a, "action_sprite_transform", Args(2, 3, 45, 3));
  EXPECT_EQ(a->image_xscale, -2.0f);
  EXPECT_EQ(a->image_yscale, -3.0f);
  EXPECT_EQ(a->image_angle, 45.0f);
  Call(a, "action_sprite_set", Args(kSprAnim, -1, 0.5));
  EXPECT_EQ(a->sprite_index, kSprAnim);
  EXPECT_EQ(a->image_speed, 0.5f);

  const int32_t before = Command_InstanceNumber(kObjB);
  Call(a, "action_create_object_motion", Args(kObjB, 5, 5, 3, 90));
  // The new box has its corner at 10 + 5 = 15, so the point (16, 16) lies just inside it.
  CInstance* created = Command_InstancePosition(16, 16, kObjB);
  ASSERT_NE(created, nullptr) << "relative to (10, 10)";
  EXPECT_EQ(created->x, 15.0f);
  EXPECT_FLOAT_EQ(created->speed, 3.0f);
  EXPECT_FLOAT_EQ(created->direction, 90.0f);
  Call(a, "action_create_object", Args(77, 0, 0));
  // Comparing the whole list also shows that no earlier call in this test reported an error.
  EXPECT_EQ(errors, std::vector<std::string>{"Creating instance for non-existing object: 77"});
  Call(a, "action_create_object_random", Args(77, 78, 79, 80, 0, 0));
  EXPECT_EQ(Command_InstanceNumber(kObjB), before + 1);
  Random_SetSeed(5);
  // Only kObjB among the four choices can raise this count, so the second increase shows that it
  // was picked.
  Call(a, "action_create_object_random", Args(77, kObjB, 79, 80, 0, 0));
  EXPECT_EQ(Command_InstanceNumber(kObjB), before + 2);
}

}  // namespace
