// The collision, position, motion and motion-planning built-ins called by
// name in a writer-built game with box and masked sprites and a solid
// object; the cases that meet instances run with the collision tree off and
// on.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/direct_calls.h"
#include "call_values.h"
#include "core/builtin_registry.h"
#include "core/random.h"
#include "run/collision_world.h"
#include "run/motion_planning.h"
#include "support/fake_error_report.h"

namespace {

// Every test gets a newly built world and a newly filled function table. Game_InitFunctions
// supplies the names that Call resolves, so a built-in it does not register fails inside
// CallBuiltinInto.
class CollisionBuiltins : public CollisionWorld {
 public:
  void SetUp() override {
    CollisionWorld::SetUp();
    Function_FreeAll();
    Game_InitFunctions();
  }
  void TearDown() override {
    // The steps of SetUp in reverse: the table is freed while the world still stands.
    Function_FreeAll();
    CollisionWorld::TearDown();
  }

  using CollisionWorld::Make;

  // The result described (numbers as %.10g, the bool kind as true/false).
  std::string Call(CInstance* self, const char* name, std::vector<SValue> args = {}, CInstance* other = nullptr) {
    TestValue result;
    // The values in args are freed by this call, so a caller hands over ownership and must build
    // new ones for the next call. An unregistered name records a failure and leaves the result as
    // it was, and that is what gets described.
    CallBuiltinInto(result.get(), self, other, name, std::move(args));
    return Describe(result.get());
  }
  // Matches how Describe prints a returned id: %.10g writes whole numbers of up to ten digits
  // without an exponent, so both sides compare as the same text.
  static std::string Id(const CInstance* instance) { return std::to_string(instance->id); }

  // Kept apart from the errors list: a missing path is reported there, while the message of
  // mp_grid_to_ds_grid arrives here.
  FakeErrorReport runtime;  // the motion grids' reports
};

// A case is a plain function that receives the fixture, not a member of it, which is why Make,
// Call and Id have to be public.
struct TreeCase {
  const char* name;
  // Runs once for each collision path and makes its own instances. It relies on a world without
  // leftovers: a second kObjA, for example, would break the "only itself" distance below.
  std::function<void(CollisionBuiltins& t)> check;
};

// Expected hits are written as instance ids and misses as "-4". As targets, -3 stands for all
// instances, -1 for the caller and -2 for the other instance.
const TreeCase kCases[] = {
    {"collision_point: the box's right edge, not me, precise against boxes and masks",
     [](CollisionBuiltins& t) {
       // Its box covers 0 to 15 on both axes, with the edges included. Most of the numbers in
       // these cases follow from that.
       CInstance* a = t.Make(kObjA, 0, 0);
       EXPECT_EQ(t.Call(nullptr, "collision_point", Args(15, 15, kObjA, 0, 0)), t.Id(a)) << "right edge inside";
       EXPECT_EQ(t.Call(nullptr, "collision_point", Args(16, 15, kObjA, 0, 0)), "-4") << "right + 1 outside";
       // The last two arguments are the precise flag and the not-me flag. This call and the next
       // differ only in the latter, so the changed answer comes from leaving out the caller.
       EXPECT_EQ(t.Call(a, "collision_point", Args(5, 5, -3, 1, 0)), t.Id(a)) << "the caller itself";
       EXPECT_EQ(t.Call(a, "collision_point", Args(5, 5, -3, 1, 1)), "-4") << "not me";
       EXPECT_EQ(t.Call(a, "collision_point", Args(5, 5, a->id, 1, 1)), "-4") << "not me by id";
       // The caller covers the point and the not-me flag is 0, so the miss comes from the target
       // -1 alone. position_meeting accepts the same target further down.
       EXPECT_EQ(t.Call(a, "collision_point", Args(5, 5, -1, 0, 0)), "-4") << "self is no target here";
       // A box sprite answers a precise question from its box.
       EXPECT_EQ(t.Call(nullptr, "collision_point", Args(14, 14, kObjA, 1, 0)), t.Id(a));
       // Only the top-left 4 x 4 pixels of the dot sprite's mask are set.
       CInstance* dot = t.Make(kObjAnim, 100, 0);
       // The instance stands at x 100, so the point (110, 10) is pixel (10, 10) of the sprite:
       // inside the box but clear in the mask. The point (102, 2) is pixel (2, 2), which is set.
       dot->SetSpriteIndex(kSprDot);
       EXPECT_EQ(t.Call(nullptr, "collision_point", Args(110, 10, kObjAnim, 1, 0)), "-4");
       EXPECT_EQ(t.Call(nullptr, "collision_point", Args(110, 10, kObjAnim, 0, 0)), t.Id(dot));
       EXPECT_EQ(t.Call(nullptr, "collision_point", Args(102, 2, kObjAnim, 1, 0)), t.Id(dot));
     }},
    {"the rectangle, circle, ellipse and line queries",
     [](CollisionBuiltins& t) {
       CInstance* a = t.Make(kObjA, 0, 0);
       // The rectangle shares just the point (15, 15) with the box, and that is enough for a hit.
       // The next one is given with its corners swapped and begins at 16, one past the edge.
       EXPECT_EQ(t.Call(nullptr, "collision_rectangle", Args(15, 15, 30, 30, -3, 0, 0)), t.Id(a));
       EXPECT_EQ(t.Call(nullptr, "collision_rectangle", Args(30, 30, 16, 16, -3, 0, 0)), "-4");
       EXPECT_EQ(t.Call(a, "collision_rectangle", Args(0, 0, 30, 30, kObjA, 0, 1)), "-4") << "not me";
       EXPECT_EQ(t.Call(nullptr, "collision_line", Args(-10, 8, 40, 8, kObjA, 0, 0)), t.Id(a));
       EXPECT_EQ(t.Call(nullptr, "collision_line", Args(16, 0, 16, 40, kObjA, 0, 0)), "-4");
       // The circle's top reaches into the box; its square's corner alone would not count.
       EXPECT_EQ(t.Call(nullptr, "collision_circle", Args(8, 29, 16, -3, 0, 0)), t.Id(a));
       // The circle's square starts at (10, 10) and overlaps the box, but the nearest corner (15,
       // 15) is 14 away on each axis, about 19.8 in all and more than the radius 19. With an edge
       // at 16 the distance would be 18.4 and the circle would hit.
       EXPECT_EQ(t.Call(nullptr, "collision_circle", Args(29, 29, 19, -3, 0, 0)), "-4");
       EXPECT_EQ(t.Call(nullptr, "collision_ellipse", Args(-10, -10, 30, 30, kObjA, 0, 0)), t.Id(a));
       EXPECT_EQ(t.Call(nullptr, "collision_rectangle", Args(0, 0, 30, 30, 77, 0, 0)), "-4") << "no such object";
     }},
    {"place_free against place_empty, place_meeting's targets, instance_place moving back",
     [](CollisionBuiltins& t) {
       // Parked away from the others, so the answers depend on the position passed in and not on
       // where the mover stands.
       CInstance* mover = t.Make(kObjMover, 200, 200);
       CInstance* a = t.Make(kObjA, 0, 0);
       t.Make(kObjWall, 50, 0);
       EXPECT_EQ(t.Call(mover, "place_free", Args(5, 5)), "1") << "obj_a is not solid";
       EXPECT_EQ(t.Call(mover, "place_empty", Args(5, 5)), "0");
       // At x 55 the mover overlaps the wall that starts at x 50. The wall is solid, so place_free
       // refuses here what it allowed over obj_a.
       EXPECT_EQ(t.Call(mover, "place_free", Args(55, 5)), "0");
       EXPECT_EQ(t.Call(mover, "place_empty", Args(300, 300)), "1");
       EXPECT_EQ(t.Call(mover, "instance_place", Args(5, 5, kObjA)), t.Id(a));
       EXPECT_EQ(t.Call(mover, "instance_place", Args(100, 100, -3)), "-4");
       // The last trial was a miss at (100, 100). The old position must come back after a miss as
       // well as after a hit.
       EXPECT_EQ(mover->x, 200.0f);
       EXPECT_EQ(mover->y, 200.0f);
       EXPECT_EQ(t.Call(mover, "place_meeting", Args(5, 5, -4)), "0");
       EXPECT_EQ(t.Call(mover, "place_meeting", Args(5, 5, kObjA)), "1");
       EXPECT_EQ(t.Call(mover, "place_meeting", Args(5, 5, a->id)), "1");
       EXPECT_EQ(t.Call(mover, "place_meeting", Args(5, 5, -2), a), "1") << "other";
       EXPECT_EQ(t.Call(mover, "place_meeting", Args(5, 5, -2)), "0") << "no other";
       EXPECT_EQ(t.Call(mover, "place_meeting", Args(200, 200, -1)), "0") << "never itself";
       // Nothing stands at (300, 300), yet the answer is 0: without a caller there is no box to
       // place, and that counts as not free.
       EXPECT_EQ(t.Call(nullptr, "place_free", Args(300, 300)), "0") << "no caller";
     }},
    {"position_meeting gives the bool kind, position_empty a number",
     [](CollisionBuiltins& t) {
       CInstance* a = t.Make(kObjA, 0, 0);
       EXPECT_EQ(t.Call(nullptr, "position_meeting", Args(5, 5, kObjA)), "true");
       EXPECT_EQ(t.Call(nullptr, "position_meeting", Args(20, 5, kObjA)), "false");
       // Here the caller is a valid target and is found under the point, unlike in
       // collision_point.
       EXPECT_EQ(t.Call(a, "position_meeting", Args(5, 5, -1)), "true");
       EXPECT_EQ(t.Call(nullptr, "position_meeting", Args(5, 5, -2)), "false") << "no other";
       EXPECT_EQ(t.Call(nullptr, "position_meeting", Args(5, 5, 77)), "false");
       // The direct form takes self and other before the numbers and returns a C++ bool. With a as
       // the other instance, the target -2 now finds something.
       EXPECT_TRUE(Direct_PositionMeeting(nullptr, a, 5, 5, -2));
       EXPECT_EQ(t.Call(nullptr, "position_empty", Args(5, 5)), "0");
       EXPECT_EQ(t.Call(nullptr, "position_empty", Args(20, 20)), "1");
       EXPECT_EQ(t.Call(nullptr, "instance_position", Args(5, 5, -3)), t.Id(a));
     }},
    {"distance_to_object and distance_to_point from the box",
     [](CollisionBuiltins& t) {
       CInstance* a = t.Make(kObjA, 0, 0);
       // 1000000 is the answer when there is nothing to measure to. A caller that is the sole
       // instance of the object gets it too, because it does not count itself.
       EXPECT_EQ(t.Call(a, "distance_to_object", Args(kObjB)), "1000000") << "none";
       EXPECT_EQ(t.Call(a, "distance_to_object", Args(kObjA)), "1000000") << "only itself";
       CInstance* b = t.Make(kObjB, 40, 0);
       // Measured between the boxes, not the origins: from a's right edge 15 to b's left edge 40
       // is 25.
       EXPECT_EQ(t.Call(a, "distance_to_object", Args(kObjB)), "25");
       t.Make(kObjChild, 10, 10);
       EXPECT_EQ(t.Call(a, "distance_to_object", Args(kObjB)), "0") << "overlap, through the child";
       // The child's box ends at x 25, which is 15 from b, while obj_a ends at 15 and is 25 away.
       // The rows overlap, so only the horizontal gap counts.
       EXPECT_EQ(t.Call(b, "distance_to_object", Args(-3)), "15") << "the nearest of all";
       EXPECT_EQ(t.Call(a, "distance_to_point", Args(10, 10)), "0");
       // The point is 3 right of and 4 below the corner (15, 15), so the distance is 5. The next
       // point is off the corner (0, 0) by the same amounts.
       EXPECT_EQ(t.Call(a, "distance_to_point", Args(18, 19)), "5");
       EXPECT_EQ(t.Call(a, "distance_to_point", Args(-3, -4)), "5");
     }},
    {"place_snapped within 0.001",
     [](CollisionBuiltins& t) {
       // 32.0005 is 0.0005 past a multiple of 16 and still counts as snapped; 32.002 is 0.002 past
       // it and does not.
       CInstance* a = t.Make(kObjA, 32.0005f, 16);
       EXPECT_EQ(t.Call(a, "place_snapped", Args(16, 16)), "1");
       a->SetPosition(32.002f, 16);
       EXPECT_EQ(t.Call(a, "place_snapped", Args(16, 16)), "0");
       EXPECT_EQ(t.Call(a, "place_snapped", Args(0, 16)), "1") << "a grid of 0 is not tested";
       EXPECT_EQ(t.Call(a, "place_snapped", Args(16, 5)), "0");
     }},
    {"move_contact_solid with 0 moves at most 1000, stops at a wall",
     [](CollisionBuiltins& t) {
       CInstance* mover = t.Make(kObjMover, 0, 300);
       // The arguments are the direction and the longest distance, where 0 stands for 1000.
       // Nothing is in the way at y 300, so the mover goes the full length.
       t.Call(mover, "move_contact_solid", Args(0, 0));
       EXPECT_FLOAT_EQ(mover->x, 1000.0f);
       t.Make(kObjWall, 100, 100);
       mover->SetPosition(0, 100);
       t.Call(mover, "move_contact_solid", Args(0, 0));
       // At x 84 the mover's box ends at 99, one short of the wall's left edge at 100.
       EXPECT_FLOAT_EQ(mover->x, 84.0f) << "its box just short of the wall";
       mover->SetPosition(0, 100);
       t.Call(mover, "move_contact_solid", Args(0, 10));
       EXPECT_FLOAT_EQ(mover->x, 10.0f);
       // From x 90 the box reaches 105 and is already in the wall. move_contact_all then stays
       // put, while move_outside_solid backs out to the left by 6.
       mover->SetPosition(90, 100);
       t.Call(mover, "move_contact_all", Args(0, 0));
       EXPECT_FLOAT_EQ(mover->x, 90.0f) << "already meeting";
       t.Call(mover, "move_outside_solid", Args(180, 0));
       EXPECT_FLOAT_EQ(mover->x, 84.0f);
       mover->SetPosition(90, 100);
       // Takes just a direction. It starts inside the wall again but, unlike move_contact_all, it
       // moves out: 90 is upwards, so y falls from 100 to 84.
       t.Call(mover, "move_contact", Args(90));
       EXPECT_FLOAT_EQ(mover->y, 84.0f) << "out of the wall upwards";
     }},
    {"move_random lands on the grid and on a free place; no room to move keeps it",
     [](CollisionBuiltins& t) {
       // A fixed seed makes the twenty draws the same on each run, so a failure can be repeated.
       Random_SetSeed(7);
       CInstance* mover = t.Make(kObjMover, 1, 1);
       t.Make(kObjWall, 0, 0);
       for (int i = 0; i < 20; ++i) {
         t.Call(mover, "move_random", Args(32, 32));
         EXPECT_EQ(std::fmod(mover->x, 32.0f), 0.0f) << mover->x;
         EXPECT_EQ(std::fmod(mover->y, 32.0f), 0.0f) << mover->y;
         // The mover now stands at the drawn place, and the wall at the origin covers one grid
         // point, so a draw of (0, 0) must have been rejected.
         EXPECT_EQ(t.Call(mover, "place_free", Args(mover->x, mover->y)), "1");
       }
       // The box is as wide as the room: no draw to make, no move.
       Run_CurrentRoom->m_width = 15;
       mover->SetPosition(0, 40);
       t.Call(mover, "move_random", Args(0, 0));
       EXPECT_EQ(mover->x, 0.0f);
       EXPECT_EQ(mover->y, 40.0f);
     }},
};

TEST_F(CollisionBuiltins, EdgeCasesWithTheTreeOffAndOn) {
  for (const TreeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The flag for the tree is ignored on purpose: the expected answers are the same with and
    // without it, so a difference between the two paths shows up as a failure.
    ForBothPaths([&](bool) { c.check(*this); });
  }
}

// These built-ins work on their arguments alone, so they need no instances, no caller and just one
// run.
TEST_F(CollisionBuiltins, GeometryTests) {
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* expected;
  };
  // The tested shape comes first, then the one it is tested against. For rectangles, 1 is wholly
  // inside, 2 a partial overlap and 0 none. In the triangle, (4, 4) is inside since 4 + 4 is under
  // 10, but (8, 8) is not, which gives 2. A rectangle around the whole triangle gives 0, although
  // one around a rectangle gives 2.
  const Case cases[] = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, "1"},
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, "1"},
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, "0"},  // corners not reordered
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, "1"},    // the first corner
      {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, "1"},    // on the first edge
      {"point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, "1"},    // on the third edge
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, "0"},    // halfway along the second edge
      {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, "0"},   // the second corner lies on it too
      {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, "1"},
      {"point_in_triangle", {-1, 2, 0, 0, 10, 0, 0, 10}, "0"},
      {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, "0"},    // all corners on a line
      {"point_in_circle", {3, 4, 0, 0, 5}, "1"},
      {"point_in_circle", {3, 4.1, 0, 0, 5}, "0"},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, "1"},   // itself
      {"rectangle_in_rectangle", {10, 10, 0, 0, 0, 0, 10, 10}, "1"},   // ordered first
      {"rectangle_in_rectangle", {-5, -5, 20, 20, 0, 0, 10, 10}, "2"}, // a container
      {"rectangle_in_rectangle", {5, 5, 20, 20, 0, 0, 10, 10}, "2"},
      {"rectangle_in_rectangle", {3, -5, 6, 20, 0, 0, 10, 10}, "2"},   // a cross, no corner inside
      {"rectangle_in_rectangle", {20, 20, 30, 30, 0, 0, 10, 10}, "0"},
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, "1"},
      {"rectangle_in_triangle", {4, 4, 8, 8, 0, 0, 10, 0, 0, 10}, "2"},
      {"rectangle_in_triangle", {-10, -10, 20, 20, 0, 0, 10, 0, 0, 10}, "0"},  // inside the rectangle
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, "1"},
      {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, "2"},
      {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, "0"},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(V(a));
    // The loop variable must stay a reference into the array, because the case number is worked
    // out from its address.
    EXPECT_EQ(Call(nullptr, c.name, std::move(args)), c.expected) << c.name << " case " << (&c - cases);
  }
}

TEST_F(CollisionBuiltins, MotionSetSnapAndWrap) {
  // move_wrap needs the size of a room; the expected numbers below follow from 640 by 480.
  TestRoom room;
  CInstance* a = Make(kObjA, 24, 8);
  Call(a, "move_snap", Args(16, 16));
  // Halves go to the even multiple: 24 / 16 is 1.5 and becomes 2, but 8 / 16 is 0.5 and becomes 0.
  // Rounding halves up would give a y of 16.
  EXPECT_EQ(a->x, 32.0f) << "1.5 rounds to 2";
  EXPECT_EQ(a->y, 0.0f) << "0.5 rounds to 0";
  a->SetPosition(24, 8);
  Call(a, "move_snap", Args(0, 0));
  EXPECT_EQ(a->x, 24.0f);
  // 24 / 10 is 2.4, which rounds to 2 and gives 20. The 0 leaves y alone.
  Direct_MoveSnap(a, 10, 0);
  EXPECT_EQ(a->x, 20.0f);

  a->SetPosition(-1, 10);
  Call(a, "move_wrap", Args(1, 1, 0));
  EXPECT_EQ(a->x, 639.0f);
  EXPECT_EQ(a->y, 10.0f);
  a->SetPosition(-5, 490);
  // With a margin of 8, x may go down to -8 and y up to 488. At 490, y is moved back by the room
  // height plus the margin on both sides, to -6.
  Call(a, "move_wrap", Args(1, 1, 8));
  EXPECT_EQ(a->x, -5.0f) << "within the margin";
  EXPECT_EQ(a->y, 490.0f - 480.0f - 16.0f);

  // 450 is brought into one turn, giving 90. That is upwards, and y grows downwards, so vspeed is
  // negative.
  Call(a, "motion_set", Args(450, 4));
  EXPECT_FLOAT_EQ(a->direction, 90.0f);
  EXPECT_FLOAT_EQ(a->speed, 4.0f);
  EXPECT_NEAR(a->vspeed, -4.0f, 1e-5);
  // Adds to the present motion: 4 to the right and 4 up make a direction of 45.
  Call(a, "motion_add", Args(0, 4));
  EXPECT_NEAR(a->hspeed, 4.0f, 1e-5);
  EXPECT_NEAR(a->direction, 45.0f, 1e-4);
  Direct_MotionSet(a, 180, 2);
  EXPECT_NEAR(a->hspeed, -2.0f, 1e-5);
  a->SetPosition(32, 8);
  Call(a, "move_towards_point", Args(32, 18, 5));
  EXPECT_FLOAT_EQ(a->speed, 5.0f);
  EXPECT_NEAR(a->direction, 270.0f, 1e-3);
}

TEST_F(CollisionBuiltins, PathEndStopsThePathAndItsSpeed) {
  // Adds the action names to the table that SetUp filled, since the loop also calls
  // action_path_end.
  Action_InitFunctions();
  TestRoom room;
  CInstance* a = Make(kObjA, 24, 8);
  for (const char* name : {"path_end", "action_path_end"}) {
    // Set again on each turn, because the call before has already cleared them. The index only has
    // to differ from -1, which means no path.
    a->path_index = 0;
    a->path_speed = 3.0f;
    a->path_position = 0.5f;
    Call(a, name);
    EXPECT_EQ(a->path_index, -1) << name;
    EXPECT_EQ(a->path_speed, 0.0f) << name;
    EXPECT_EQ(a->path_position, 0.5f) << name << ": the position stays";
  }
}

TEST_F(CollisionBuiltins, PlannersAndGridsCheckTheirPathsAndGrids) {
  TestRoom room;
  CInstance* a = Make(kObjA, 0, 0);
  for (const char* name : {"mp_linear_path", "mp_linear_path_object"}) {
    // Emptied each time so that the comparison also proves there was exactly one report.
    errors.clear();
    EXPECT_EQ(Call(a, name, Args(5, 100, 100, 4, 0)), "undefined") << name;
    EXPECT_EQ(errors, std::vector<std::string>{"Trying to assign to a non-existing path."}) << name;
  }
  errors.clear();
  EXPECT_EQ(Call(a, "mp_potential_path", Args(5, 100, 100, 4, 2, 0)), "undefined");
  EXPECT_EQ(errors.size(), 1u);
  errors.clear();
  // No grid has been made in this test and path 5 does not exist, yet just one error is reported.
  EXPECT_EQ(Call(a, "mp_grid_path", Args(0, 5, 0, 0, 10, 10, 1)), "undefined");
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(a->x, 0.0f);

  // Each number is below its lower limit and is raised to 1. The settings are shared by all
  // callers, so the later call replaces them before the steps that follow.
  Call(nullptr, "mp_potential_settings", Args(0, 0, 0.5, 0));
  const SPotentialSettings& settings = Motion_GetPotentialSettings();
  EXPECT_EQ(settings.maxRotation, 1.0f);
  EXPECT_EQ(settings.rotationStep, 1.0f);
  EXPECT_EQ(settings.lookAhead, 1.0f);
  EXPECT_FALSE(settings.onSpot);
  Call(nullptr, "mp_potential_settings", Args(30, 10, 3, 1));

  EXPECT_EQ(Call(a, "mp_linear_step", Args(0, 0, 4, 0)), "1") << "on the goal";
  // Returns 0 because the goal is not reached, but still moves the caller by 4. The grid part
  // below relies on that x: the box then spans 4 to 19 and crosses the cell border at 16.
  EXPECT_EQ(Call(a, "mp_linear_step", Args(100, 0, 4, 0)), "0");
  EXPECT_FLOAT_EQ(a->x, 4.0f);

  const std::string grid = Call(nullptr, "mp_grid_create", Args(0, 0, 4, 4, 16, 16));
  // Call returns text, so the grid's number is read back from it for use as an argument.
  const double g = std::stod(grid);
  Call(nullptr, "mp_grid_add_cell", Args(g, 1, 1));
  EXPECT_EQ(Call(nullptr, "mp_grid_get_cell", Args(g, 1, 1)), "-1");
  EXPECT_EQ(Call(nullptr, "mp_grid_get_cell", Args(g, 0, 0)), "0");
  // An unknown grid gives -1, the same answer as a blocked cell.
  EXPECT_EQ(Call(nullptr, "mp_grid_get_cell", Args(g + 7, 0, 0)), "-1");
  Call(nullptr, "mp_grid_add_instances", Args(g, kObjA, 0));
  EXPECT_EQ(Call(nullptr, "mp_grid_get_cell", Args(g, 0, 0)), "-1") << "obj_a at (4, 0) covers cells 0 and 1";
  Call(nullptr, "mp_grid_clear_all", Args(g));
  EXPECT_EQ(Call(nullptr, "mp_grid_get_cell", Args(g, 1, 1)), "0");
  // Registered with one argument: without the ds_grid nothing is copied or
  // reported.
  Call(nullptr, "mp_grid_to_ds_grid", Args(g));
  EXPECT_TRUE(runtime.messages.empty()) << runtime.Last();
  Call(nullptr, "mp_grid_to_ds_grid", Args(g, 3));
  EXPECT_EQ(runtime.messages, std::vector<std::string>{"Invalid source or destination grid"});
  Call(nullptr, "mp_grid_destroy", Args(g));
  // The cell was cleared above and would read 0 if the grid still existed, so -1 shows that it is
  // gone.
  EXPECT_EQ(Call(nullptr, "mp_grid_get_cell", Args(g, 0, 0)), "-1");
}

}  // namespace
