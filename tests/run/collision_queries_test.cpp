// The collision and location queries, one table of cases run with the
// collision tree off (the lists) and on (the tree where the query has a
// tree path), plus the query mode and the position change's error.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/instance_lists.h"
#include "run/collision_queries.h"
#include "run/collision_world.h"
#include "support/fake_error_report.h"

namespace {

// Runs one table of collision and location queries twice, with the collision tree off and then on,
// so that both ways of searching must give the same answers except where a case allows a
// difference. Each case places instances in a room of its own, calls the Command_ functions and
// checks the instance, count or movement that comes back. Two further tests check how the choice
// between tree and lists is made, and what a change into an object that does not exist reports.
// The fixture makes some inherited members public because the cases are free lambdas that reach it
// only through a reference.
class CollisionQueries : public CollisionWorld {
 public:
  // For the cases of the table.
  using CollisionWorld::Make;
  using CollisionWorld::Ran;
  using CollisionWorld::At;
  using StepTest::ClearLog;
};

// One row of the table. The check gets the fixture and the current mode; only the case with two
// overlapping instances reads the mode, since its result may differ between tree and lists.
struct QueryCase {
  const char* name;
  std::function<void(CollisionQueries& t, bool tree)> check;
};

// Every case builds its own instances in a fresh room.
const QueryCase kCases[] = {
    {"collision_rectangle finds the same instance with its corners in either order",
     [](CollisionQueries& t, bool) {
       // An unscaled instance here covers 16 pixels each way with both edges included, so this one
       // spans 0 to 15. A rectangle starting at 10 meets it and one starting at 16 does not.
       CInstance* a = t.Make(kObjA, 0, 0);
       t.Make(kObjA, 100, 100);
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 10, 10, 30, 30, -3, false, false), a);
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 30, 30, 10, 10, -3, false, false), a);
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 30, 10, 10, 30, kObjA, false, false), a);
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 16, 16, 30, 30, -3, false, false), nullptr) << "past its box";
       EXPECT_EQ(Command_CollisionRectangle(a, 10, 10, 30, 30, -3, false, true), nullptr) << "not me";
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 10, 10, 30, 30, kObjB, false, false), nullptr);
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 10, 10, 30, 30, 77, false, false), nullptr) << "no such object";
       // Nothing calls Collision_UpdateDirtyInstances between the move and the queries, so a query
       // has to see the new box, 300 to 315, by itself.
       a->SetPosition(300, 300);
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 305, 305, 306, 306, -3, false, false), a) << "where it moved";
       EXPECT_EQ(Command_CollisionLine(nullptr, 290, 310, 320, 310, -3, false, false), a);
     }},
    {"collision_line finds the same instances in both directions",
     [](CollisionQueries& t, bool) {
       CInstance* a = t.Make(kObjA, 20, 20);
       EXPECT_EQ(Command_CollisionLine(nullptr, 0, 0, 50, 50, -3, false, false), a);
       EXPECT_EQ(Command_CollisionLine(nullptr, 50, 50, 0, 0, -3, false, false), a);
       // The other diagonal: its points satisfy x + y = 50, so it crosses the box (20 to 35) at
       // (25, 25).
       EXPECT_EQ(Command_CollisionLine(nullptr, 50, 0, 0, 50, -3, false, false), a);
       EXPECT_EQ(Command_CollisionLine(nullptr, 0, 40, 10, 50, -3, false, false), nullptr);
       EXPECT_EQ(Command_CollisionLine(nullptr, 0, 10, 19, 10, -3, false, false), nullptr) << "ends short of the box";
     }},
    {"of two overlapping instances the lists give the earlier, the tree either",
     [](CollisionQueries& t, bool tree) {
       CInstance* first = t.Make(kObjA, 0, 0);
       CInstance* second = t.Make(kObjA, 4, 4);
       // The point range 8 to 9 lies in both boxes, 0 to 15 and 4 to 19, so either instance is a
       // correct hit.
       CInstance* found = Command_CollisionRectangle(nullptr, 8, 8, 9, 9, -3, false, false);
       if (tree) {
         EXPECT_TRUE(found == first || found == second);
       } else {
         EXPECT_EQ(found, first);
       }
       // An id narrows the search to one instance, so the answer is the same in both modes
       // although the first instance also covers the spot.
       EXPECT_EQ(Command_CollisionRectangle(nullptr, 8, 8, 9, 9, second->id, false, false), second) << "an id";
     }},
    {"collision_point and instance_position",
     [](CollisionQueries& t, bool) {
       CInstance* a = t.Make(kObjA, 0, 0);
       // The child spans x 10 to 25 and overlaps a in 10 to 15, so (15, 15) hits both while (12,
       // 5) with kObjB as target can only give the child.
       CInstance* child = t.Make(kObjChild, 10, 0);
       EXPECT_EQ(Command_CollisionPoint(a, 15, 15, -3, true, false), a) << "the caller itself without not me";
       EXPECT_EQ(Command_CollisionPoint(a, 15, 15, -3, true, true), child);
       // The child does cover (16, 0), but it descends from kObjB and not from kObjA, so only the
       // box of a counts and that ends at 15.
       EXPECT_EQ(Command_CollisionPoint(nullptr, 16, 0, kObjA, true, false), nullptr) << "right edge + 1";
       EXPECT_EQ(Command_InstancePosition(12, 5, kObjB), child) << "a descendant of the target";
       EXPECT_EQ(Command_InstancePosition(12, 5, kObjChild), child);
       // Go by the result and not the name: it is true at (3, 3), which a covers, and false at
       // (40, 40), where there is nothing.
       EXPECT_TRUE(Command_PositionEmpty(3, 3, -3));
       EXPECT_FALSE(Command_PositionEmpty(40, 40, -3));
       // The last pixel counts over its whole width: 25.5 is still inside a box whose right edge
       // is 25, and 26 is outside.
       EXPECT_TRUE(Command_PositionMeeting(25.5f, 15.9f, kObjB));
       EXPECT_FALSE(Command_PositionMeeting(26, 0, kObjB));
       EXPECT_FALSE(Command_PositionMeeting(5, 5, 77));
     }},
    {"collision_ellipse and the circle's square",
     [](CollisionQueries& t, bool) {
       CInstance* a = t.Make(kObjA, 0, 0);
       // This ellipse has its centre at (25, 25) and radius 10. The nearest box corner, (15, 15),
       // is about 14.1 away, so it misses although the bounding square touches the box. In the
       // next call the centre is (20, 20) and the same corner is about 7.1 away, a hit.
       EXPECT_EQ(Command_CollisionEllipse(nullptr, 15, 15, 35, 35, -3, false, false), nullptr)
           << "the box's corner lies outside the ellipse";
       EXPECT_EQ(Command_CollisionEllipse(nullptr, 10, 10, 30, 30, -3, false, false), a);
     }},
    {"instance_nearest and instance_furthest",
     [](CollisionQueries& t, bool) {
       CInstance* left = t.Make(kObjA, -10, 0);
       CInstance* right = t.Make(kObjA, 10, 0);
       CInstance* far = t.Make(kObjChild, 100, 0);
       EXPECT_EQ(Command_InstanceNearest(0, 0, kObjA), left) << "equal distances: the earlier";
       EXPECT_EQ(Command_InstanceNearest(9, 0, -3), right);
       EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), far);
       // Both kObjA instances are 10 away. The later one does not replace the earlier because its
       // distance is equal, not larger; the child at 100 is no kObjA and does not take part.
       EXPECT_EQ(Command_InstanceFurthest(0, 0, kObjA), left) << "strictly larger only";
       EXPECT_EQ(Command_InstanceNearest(0, 0, right->id), nullptr) << "an id finds none";
       EXPECT_EQ(Command_InstanceNearest(0, 0, kObjWall), nullptr);
       // A marked instance is passed over, so the tie from above now goes to the right one.
       left->m_marked = 1;
       EXPECT_EQ(Command_InstanceNearest(0, 0, kObjA), right);
       left->m_marked = 0;
     }},
    {"instance_number with the object-change list",
     [](CollisionQueries& t, bool) {
       t.Make(kObjA, 0, 0);
       t.Make(kObjB, 0, 0);
       t.Make(kObjChild, 0, 0);
       CInstance* changing = t.Make(kObjA, 0, 0);
       CInstance* fromChild = t.Make(kObjChild, 0, 0);
       EXPECT_EQ(Command_InstanceNumber(-3), 5);
       EXPECT_EQ(Command_InstanceNumber(kObjB), 3) << "with its descendants";
       // SetObjectIndex leaves the instance in the lists of its old object until
       // Run_ApplyObjectChanges runs, so the counts below combine the lists with the waiting
       // changes. For kObjB that is 3 listed plus the one that came from kObjA, giving 4.
       changing->SetObjectIndex(kObjB);
       fromChild->SetObjectIndex(kObjB);
       EXPECT_EQ(Command_InstanceNumber(kObjB), 4)
           << "one changed into it, and one already in its lists through the child counted once";
       EXPECT_EQ(Command_InstanceNumber(kObjChild), 2) << "still listed under the object it left";
       CInstance* intoChild = t.Make(kObjA, 0, 0);
       intoChild->SetObjectIndex(kObjChild);
       EXPECT_EQ(Command_InstanceNumber(kObjB), 4) << "a change into a child is not counted for the parent";
       EXPECT_EQ(Command_InstanceNumber(kObjChild), 3);
       EXPECT_EQ(Command_InstanceNumber(changing->id), 1);
       changing->SetDeactivated(true);
       EXPECT_EQ(Command_InstanceNumber(changing->id), 0);
       EXPECT_EQ(Command_InstanceNumber(77), 0);
       // Carries out the waiting changes while their instances still exist, so that none is left
       // over for the next case.
       Run_ApplyObjectChanges();
     }},
    {"place_free ignores instances that are not solid, place_empty does not",
     [](CollisionQueries& t, bool) {
       CInstance* self = t.Make(kObjMover, 500, 500);
       CInstance* thing = t.Make(kObjA, 100, 0);
       t.Make(kObjWall, 200, 0);
       EXPECT_TRUE(Command_PlaceFree(self, 100, 0));
       EXPECT_FALSE(Command_PlaceEmpty(self, 100, 0));
       // At x 190 the mover would span 190 to 205 and meet the solid wall that starts at 200.
       EXPECT_FALSE(Command_PlaceFree(self, 190, 0));
       EXPECT_TRUE(Command_PlaceEmpty(self, 300, 300));
       EXPECT_EQ(Command_InstancePlace(self, 95, 5, kObjA), thing);
       EXPECT_TRUE(Command_PlaceMeeting(self, thing->id, 95, 5));
       EXPECT_FALSE(Command_PlaceMeeting(self, kObjB, 95, 5));
       // The place queries try the mover at the asked position, so its own coordinates must be
       // exactly as before once they return.
       EXPECT_EQ(self->x, 500.0f) << "moved back";
       EXPECT_EQ(self->y, 500.0f);
     }},
    {"move_contact_solid stops before the first solid instance",
     [](CollisionQueries& t, bool) {
       CInstance* self = t.Make(kObjMover, 0, 0);
       t.Make(kObjWall, 100, 0);
       // The mover is 16 wide, so at x 84 its right edge is 99, one pixel before the wall at 100.
       Command_MoveContact(self, 0, -1, false);
       EXPECT_EQ(self->x, 84.0f);
       EXPECT_EQ(self->y, 0.0f);
       self->SetPosition(90, 0);
       Command_MoveContact(self, 180, -1, false);
       EXPECT_EQ(self->x, 90.0f) << "already in the wall: no move";
       self->SetPosition(0, 0);
       Command_MoveContact(self, 0, 10.5f, false);
       EXPECT_EQ(self->x, 10.0f) << "10.5 rounds to 10";
       // Starts far enough away that 1000 steps end at -1000, well before the wall, so the step
       // limit alone stops the move.
       self->SetPosition(-2000, 0);
       Command_MoveContact(self, 0, 0, true);
       EXPECT_EQ(self->x, -1000.0f) << "1000 steps by default";
     }},
    {"move_outside_all moves out along the direction, at most its distance",
     [](CollisionQueries& t, bool) {
       CInstance* self = t.Make(kObjMover, 0, 2);
       t.Make(kObjA, 0, 0);
       // Direction 90 is up, towards smaller y. Five steps lead from 2 to -3, where the boxes
       // still overlap, so the result is false, yet the mover stays where it got to. The next call
       // needs 13 more steps to reach -16, whose bottom edge is -1.
       EXPECT_FALSE(Command_MoveOutside(self, 90, 5, true));
       EXPECT_NEAR(self->y, -3.0f, 1e-4);
       EXPECT_TRUE(Command_MoveOutside(self, 90, 20, true));
       EXPECT_NEAR(self->y, -16.0f, 1e-4);
       EXPECT_TRUE(Command_MoveOutside(self, 90, 20, true)) << "already free";
       EXPECT_NEAR(self->y, -16.0f, 1e-4);
       self->SetPosition(0, 2);
       EXPECT_TRUE(Command_MoveOutside(self, 90, 5, false)) << "nothing solid there";
       EXPECT_EQ(self->y, 2.0f);
     }},
    {"move_bounce_solid reverses hspeed at a wall and both speeds in a corner",
     [](CollisionQueries& t, bool) {
       CInstance* wall = t.Make(kObjWall, 18, 0);
       // Stretched to cover y 0 to 159, so the wall blocks the mover's step to the right (right
       // edge 15 + 4 = 19, wall at 18) but a purely vertical step stays free.
       wall->SetImageYScale(10);
       CInstance* self = t.Make(kObjMover, 0, 50);
       self->SetHSpeed(4);
       self->SetVSpeed(2);
       Command_MoveBounce(self, false, false);
       EXPECT_EQ(self->hspeed, -4.0f);
       EXPECT_EQ(self->vspeed, 2.0f);
       // The floor starts at y 68 and the mover's bottom edge is 65, so a step of 4 down reaches
       // 69 and is blocked too. The speeds are set again because the first bounce turned hspeed
       // round.
       CInstance* floor = t.Make(kObjWall, -100, 68);
       floor->SetImageXScale(10);
       self->SetHSpeed(4);
       self->SetVSpeed(4);
       Command_MoveBounce(self, false, false);
       EXPECT_EQ(self->hspeed, -4.0f);
       EXPECT_EQ(self->vspeed, -4.0f);
     }},
    {"move_bounce advanced turns away from a wall",
     [](CollisionQueries& t, bool) {
       CInstance* wall = t.Make(kObjWall, 18, -200);
       wall->SetImageYScale(30);
       CInstance* self = t.Make(kObjMover, 0, 50);
       self->SetDirection(0);
       self->SetSpeed(4);
       Command_MoveBounce(self, true, false);
       // Clockwise the first free angle is 270 (-90), counter-clockwise 90:
       // 90 + (-90) + 180 - 0.
       EXPECT_NEAR(self->direction, 180.0f, 1e-3);
       self->SetDirection(90);
       Command_MoveBounce(self, true, false);
       EXPECT_NEAR(self->direction, 90.0f, 1e-3) << "both first tries free: unchanged";
     }},
    {"position_destroy destroys each instance at the point once",
     [](CollisionQueries& t, bool) {
       CInstance* b1 = t.Make(kObjB, 0, 0);
       CInstance* b2 = t.Make(kObjB, 4, 4);
       CInstance* away = t.Make(kObjB, 100, 0);
       // Drops what creating the instances may have logged, so the comparison sees the destroy
       // events alone.
       t.ClearLog();
       Command_PositionDestroy(8, 8);
       // The second call finds b1 and b2 already marked and must not run their destroy events
       // again.
       Command_PositionDestroy(8, 8);
       EXPECT_EQ(t.Ran(), (std::vector<std::string>{CollisionQueries::At(kRowBDestroyed, b1),
                                                    CollisionQueries::At(kRowBDestroyed, b2)}));
       EXPECT_TRUE(b1->m_marked && b2->m_marked);
       EXPECT_FALSE(away->m_marked);
     }},
    {"position_change changes every instance at the point",
     [](CollisionQueries& t, bool) {
       CInstance* a = t.Make(kObjA, 0, 0);
       CInstance* b = t.Make(kObjB, 4, 4);
       Command_PositionChange(8, 8, kObjWall, false);
       EXPECT_EQ(a->object_index, kObjWall);
       EXPECT_EQ(b->object_index, kObjWall);
       Run_ApplyObjectChanges();
     }},
};

// All cases share one test body, so the trace carries the mode and case name into each failure
// message. The mode is set before the room is made, and the room ends with each pass of the loop,
// so no instance reaches the next case.
TEST_F(CollisionQueries, EdgeCasesWithTheTreeOffAndOn) {
  for (bool tree : {false, true}) {
    for (const QueryCase& c : kCases) {
      SCOPED_TRACE(std::string(tree ? "tree: " : "lists: ") + c.name);
      UseTree(tree);
      TestRoom room;
      c.check(*this, tree);
    }
  }
}

// Pins the results of Collision_ObjectQueryMode: 1 for the tree, 2 for the lists and -1 when the
// target object does not exist. The tree is refused while none is built, for an id, and for an
// object with fewer instances than the root's level.
TEST_F(CollisionQueries, QueryModeChoosesTheTreeOnlyWhenItCanAnswer) {
  UseTree(true);
  TestRoom room;
  CObject* object = nullptr;
  EXPECT_EQ(Collision_ObjectQueryMode(-3, &object), 2) << "no tree built yet";
  CInstance* a = Make(kObjA, 0, 0);
  EXPECT_EQ(Collision_ObjectQueryMode(-3, &object), 1);
  EXPECT_EQ(Collision_ObjectQueryMode(a->id, &object), 2);
  EXPECT_EQ(Collision_ObjectQueryMode(kObjA, &object), 1) << "the root is a leaf (level 0)";
  EXPECT_EQ(object, Object_FindByIndex(kObjA));
  EXPECT_EQ(Collision_ObjectQueryMode(77, &object), -1);
  for (int32_t n = 0; n < 60; ++n) Make(kObjB, static_cast<float>(n * 20), 0);
  // The checks below depend on this depth: kObjA has a single instance, fewer than a level of 2 or
  // more, while kObjB has 60.
  ASSERT_GE(g_CollisionTree->Root()->level, 2);
  EXPECT_EQ(Collision_ObjectQueryMode(kObjA, &object), 2) << "fewer instances than the root's level";
  EXPECT_EQ(Collision_ObjectQueryMode(kObjB, &object), 1);
  UseTree(false);
  EXPECT_EQ(Collision_ObjectQueryMode(77, &object), 2) << "without the tree the lists find nothing";
}

// A missing target object gives one report that is not fatal, and the instance at the point keeps
// its object.
TEST_F(CollisionQueries, PositionChangeIntoAMissingObjectReportsAndChangesNothing) {
  FakeErrorReport report;
  TestRoom room;
  CInstance* a = Make(kObjA, 0, 0);
  Command_PositionChange(5, 5, 77, true);
  EXPECT_EQ(report.messages, (std::vector<std::string>{"Asking to change into non-existing object: 77"}));
  EXPECT_EQ(report.fatal, (std::vector<bool>{false}));
  EXPECT_EQ(a->object_index, kObjA);
}

}  // namespace
