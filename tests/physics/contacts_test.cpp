// Collision categories from the objects' collision events, the contacts
// gathered over the sub-steps of one game step and their events, and the
// contact points the collision variables read.
#include <string>

#include "physics_test_fixture.h"
#include "support/console_capture.h"

namespace {

using PhysicsContacts = PhysicsTest;

uint32_t CategoryOf(const CInstance* instance) {
  return Physics_FixtureCategory(instance->m_physicsObject->m_body->GetFixtureList());
}
uint32_t MaskOf(const CInstance* instance) {
  return Physics_FixtureMask(instance->m_physicsObject->m_body->GetFixtureList());
}

TEST_F(PhysicsContacts, CategoriesGoPerObjectOrAncestorWithMutualMasks) {
  StandardWorld();
  CInstance* ball = Body(kBall, 0, 0, Circle(5));
  CInstance* wall = Body(kWall, 100, 0, Box(5, 5, 0));
  CInstance* pebble = Body(kPebble, 200, 0, Circle(5));
  CInstance* ghost = Body(kGhost, 300, 0, Circle(5));
  CInstance* crate = Body(kCrate, 400, 0, Circle(5));

  // The pebble has the same one partner (the wall) as its parent: it shares
  // the ball's slot.
  EXPECT_EQ(ball->m_physicsObject->m_categorySlot, 0);
  EXPECT_EQ(wall->m_physicsObject->m_categorySlot, 1);
  EXPECT_EQ(pebble->m_physicsObject->m_categorySlot, 0);
  EXPECT_EQ(ghost->m_physicsObject->m_categorySlot, -1);
  EXPECT_EQ(crate->m_physicsObject->m_categorySlot, 2);
  EXPECT_EQ(World()->m_categories[0].key, kBall);
  EXPECT_EQ(World()->m_categories[1].key, kWall);
  EXPECT_EQ(World()->m_categories[3].key, -1);

  // The ball was bound before the wall had a slot: refreshing the filters
  // gave it the wall's bit afterwards.
  EXPECT_EQ(CategoryOf(ball), 1u);
  EXPECT_EQ(MaskOf(ball), 2u);
  EXPECT_EQ(CategoryOf(wall), 2u);
  EXPECT_EQ(MaskOf(wall), 1u);
  EXPECT_EQ(CategoryOf(pebble), 1u);
  EXPECT_EQ(MaskOf(pebble), 2u);
  EXPECT_EQ(CategoryOf(ghost), 0u);
  EXPECT_EQ(MaskOf(ghost), 0u);
  EXPECT_EQ(CategoryOf(crate), 4u);
  EXPECT_EQ(MaskOf(crate), 4u) << "an object colliding with itself masks its own bit";

  CRunnerContactFilter filter;
  b2Fixture* fb = BodyOf(ball)->GetFixtureList();
  b2Fixture* fw = BodyOf(wall)->GetFixtureList();
  b2Fixture* fg = BodyOf(ghost)->GetFixtureList();
  b2Fixture* fc = BodyOf(crate)->GetFixtureList();
  EXPECT_TRUE(filter.ShouldCollide(fb, fw));
  EXPECT_FALSE(filter.ShouldCollide(fb, BodyOf(pebble)->GetFixtureList()));
  EXPECT_FALSE(filter.ShouldCollide(fg, fw));
  EXPECT_FALSE(filter.ShouldCollide(fb, fc));
  // Equal groups decide first: positive always, negative never.
  for (b2Fixture* f : {fg, fw}) {
    b2Filter data = f->GetFilterData();
    data.groupIndex = 3;
    f->SetFilterData(data);
  }
  EXPECT_TRUE(filter.ShouldCollide(fg, fw));
  for (b2Fixture* f : {fb, fw}) {
    b2Filter data = f->GetFilterData();
    data.groupIndex = -3;
    f->SetFilterData(data);
  }
  EXPECT_FALSE(filter.ShouldCollide(fb, fw));
}

TEST_F(PhysicsContacts, The33rdCategoryKeyIsReportedAndCollidesWithNothing) {
  ASSERT_TRUE(Load([](gamedata::Writer& w) {
    std::vector<std::optional<gamedata::Object>> objects;
    for (int i = 0; i < 33; ++i)
      objects.push_back(MakeObject("obj_" + std::to_string(i), {{EVENT_COLLISION, i, 1}}));
    w.AddObjt(objects);
  }));
  MakeRoom();
  for (int i = 0; i < 32; ++i) Body(i, 10.0f * i, 0, Circle(1));
  EXPECT_TRUE(Reports().empty());
  CPhysicsFixture* circle = Circle(1);
  CInstance* last = Body(32, 0, 100, circle);
  CInstance* again = Body(32, 0, 200, circle);
  const std::string message =
      "Unable to assign a collision category for object obj_32.\nConsider using parenting to reduce collision "
      "overheads where possible.";
  EXPECT_EQ(Reports(), (std::vector<std::string>{message, message})) << "once per binding";
  EXPECT_EQ(last->m_physicsObject->m_categorySlot, -1);
  EXPECT_EQ(CategoryOf(again), 0u);
  EXPECT_EQ(MaskOf(again), 0u);
}

// Two solids that touch in every sub-step gather one record per game step,
// whose events run once after the sub-steps.
TEST_F(PhysicsContacts, SolidsRaiseOnePairOfEventsPerGameStepAcrossSubSteps) {
  StandardWorld();
  World()->m_updateSpeed = 180;
  Body(kWall, 100, 100, Box(50, 5, 0));
  CInstance* ball = Body(kBall, 100, 90, Circle(5));
  int32_t manifolds = 0, points = 0;
  On(kRowBallHitsWall, [&](CInstance* self, CInstance*) {
    manifolds = World()->m_currentContact->manifoldCount;
    points = World()->GetCollisionPointCount(self);
  });
  for (int step = 0; step < 5; ++step) {
    Steps(1);
    EXPECT_EQ(SortedRows(), (std::vector<int>{kRowBallHitsWall, kRowWallHitsBall})) << step;
    ClearLog();
  }
  EXPECT_EQ(manifolds, 3) << "a manifold per sub-step";
  EXPECT_EQ(points, 3);
  EXPECT_EQ(World()->m_currentContact, nullptr);
  EXPECT_EQ(World()->m_contacts.Count(), 0);
  EXPECT_NEAR(ball->y, 90, 0.5f) << "resting on the wall";
}

TEST_F(PhysicsContacts, ANinthManifoldInOneGameStepIsDroppedWithAWarning) {
  StandardWorld();
  World()->m_updateSpeed = 600;  // ten sub-steps
  Body(kWall, 100, 100, Box(50, 5, 0));
  Body(kBall, 100, 90, Circle(5));
  int32_t manifolds = 0;
  On(kRowBallHitsWall, [&](CInstance*, CInstance*) { manifolds = World()->m_currentContact->manifoldCount; });
  test_support::ConsoleCapture debug(g_DebugConsole);
  Steps(1);
  EXPECT_EQ(manifolds, PHYSICS_CONTACT_MANIFOLDS);
  EXPECT_TRUE(debug.Has("WARNING: Too many manifolds in collision\n")) << debug.text;
}

TEST_F(PhysicsContacts, ASensorRaisesEventsOnlyWhenTheOverlapBegins) {
  StandardWorld();
  World()->SetGravity(0, 0);
  CPhysicsFixture* sensor = Box(20, 20, 0);
  sensor->m_definition.isSensor = true;
  Body(kWall, 100, 100, sensor);
  CInstance* ball = Body(kBall, 100, 100, Circle(5));
  Steps(1);
  EXPECT_EQ(SortedRows(), (std::vector<int>{kRowBallHitsWall, kRowWallHitsBall}));
  ClearLog();
  Steps(3);
  EXPECT_TRUE(Rows().empty());
  // Out and in again: a new overlap.
  BodyOf(ball)->SetTransform(b2Vec2(0, 0), 0);
  Steps(1);
  BodyOf(ball)->SetTransform(b2Vec2(100 * Scale(), 100 * Scale()), 0);
  Steps(1);
  EXPECT_EQ(SortedRows(), (std::vector<int>{kRowBallHitsWall, kRowWallHitsBall}));
}

TEST_F(PhysicsContacts, AnObjectWithoutEventsPassesThroughWhatTheOthersHit) {
  StandardWorld();
  Body(kWall, 100, 100, Box(100, 5, 0));
  CInstance* ball = Body(kBall, 60, 50, Circle(5));
  CInstance* ghost = Body(kGhost, 140, 50, Circle(5));
  Steps(120);
  EXPECT_LT(ball->y, 95) << "the ball rests on the wall";
  EXPECT_GT(ghost->y, 200) << "the ghost fell through it";
}

// A removal during an event clears the removed fixture from the records
// still waiting: those raise no events, the record being run finishes.
TEST_F(PhysicsContacts, AFixtureRemovedDuringAnEventTakesItsWaitingRecordsWithIt) {
  StandardWorld();
  World()->SetGravity(0, 0);
  Body(kWall, 90, 100, Box(5, 5, 0));
  Body(kWall, 110, 100, Box(5, 5, 0));
  CInstance* ball = Body(kBall, 100, 92, Circle(6));
  // The first event of the pair removes the ball's fixture; the second,
  // of the same record, still reads the wall's side of the contact.
  int events = 0;
  auto handler = [&](CInstance* self, CInstance* other) {
    CInstance* wall = self == ball ? other : self;
    if (events++ == 0) {
      EXPECT_TRUE(ball->m_physicsObject->RemoveFixture(0));
      return;
    }
    EXPECT_EQ(World()->GetCollisionPointCount(ball), 0);
    EXPECT_GT(World()->GetCollisionPointCount(wall), 0);
  };
  On(kRowBallHitsWall, handler);
  On(kRowWallHitsBall, handler);
  Steps(1);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(SortedRows(), (std::vector<int>{kRowBallHitsWall, kRowWallHitsBall}));
  EXPECT_EQ(BodyOf(ball)->GetFixtureList(), nullptr);
  EXPECT_FALSE(ball->m_physicsObject->RemoveFixture(0));
}

// So does a body destroyed during the first event of a pair: the second
// event finds no contact points of the instance that lost its body.
TEST_F(PhysicsContacts, ABodyDestroyedDuringAnEventLeavesNoContactOfItsInstance) {
  StandardWorld();
  World()->SetGravity(0, 0);
  CInstance* wall = Body(kWall, 100, 100, Box(5, 5, 0));
  CInstance* ball = Body(kBall, 100, 90, Circle(6));
  int events = 0;
  auto handler = [&](CInstance*, CInstance*) {
    if (events++ == 0) {
      World()->DestroyBody(ball->m_physicsObject);
      ball->m_physicsObject = nullptr;
      return;
    }
    EXPECT_EQ(World()->GetCollisionPointCount(ball), 0);
    EXPECT_GT(World()->GetCollisionPointCount(wall), 0);
  };
  On(kRowBallHitsWall, handler);
  On(kRowWallHitsBall, handler);
  Steps(1);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(World()->m_world->GetBodyCount(), 1);
}

// The points of a record count across its manifolds, manifold 0's first.
TEST_F(PhysicsContacts, ContactPointsAndNormalsAreFoundAcrossTheManifolds) {
  StandardWorld();
  CInstance* ball = Body(kBall, 0, 0, Circle(5));
  CInstance* wall = Body(kWall, 100, 0, Box(5, 5, 0));
  CInstance* ghost = Body(kGhost, 200, 0, Circle(5));
  SPhysicsContact record{};
  record.fixtureA = BodyOf(ball)->GetFixtureList();
  record.fixtureB = BodyOf(wall)->GetFixtureList();
  record.manifoldCount = 2;
  record.manifolds[0].pointCount = 2;
  record.manifolds[1].pointCount = 2;
  record.worldManifolds[0] = {0, 1, 0.1f, 0.2f, 0.3f, 0.4f};
  record.worldManifolds[1] = {1, 0, 0.5f, 0.6f, 0.7f, 0.8f};
  float x = 0, y = 0;
  EXPECT_FALSE(World()->GetCollisionPoint(ball, 0, &x, &y)) << "no collision is being handled";
  EXPECT_EQ(World()->GetCollisionPointCount(ball), 0);

  World()->m_currentContact = &record;
  EXPECT_EQ(World()->GetCollisionPointCount(ball), 4);
  EXPECT_EQ(World()->GetCollisionPointCount(wall), 4);
  EXPECT_EQ(World()->GetCollisionPointCount(ghost), 0);
  ASSERT_TRUE(World()->GetCollisionPoint(wall, 2, &x, &y));
  EXPECT_FLOAT_EQ(x, 5);
  EXPECT_FLOAT_EQ(y, 6);
  ASSERT_TRUE(World()->GetCollisionPoint(ball, 1, &x, &y));
  EXPECT_FLOAT_EQ(x, 3);
  ASSERT_TRUE(World()->GetCollisionNormal(ball, 2, &x, &y));
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_FALSE(World()->GetCollisionPoint(ball, 4, &x, &y));
  EXPECT_FALSE(World()->GetCollisionPoint(ball, -1, &x, &y));
  EXPECT_FALSE(World()->GetCollisionNormal(ghost, 0, &x, &y));
  // One manifold of two points: index 2 is past the end.
  record.manifoldCount = 1;
  EXPECT_TRUE(World()->GetCollisionPoint(ball, 1, &x, &y));
  EXPECT_FALSE(World()->GetCollisionPoint(ball, 2, &x, &y));
  World()->m_currentContact = nullptr;
}

}  // namespace
