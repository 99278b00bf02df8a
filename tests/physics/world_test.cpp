// The world's game step (sub-steps, paths, pauses, forces, instances from
// bodies, dispatch), gravity, the copy for a room's run, and rooms of the
// game data that carry a world.
#include <cmath>

#include "core/instance_lists.h"
#include "data/room.h"
#include "physics_test_fixture.h"
#include "run/room_run.h"

namespace {

// One call of the library's step as RecordStep saw it, so that a test can check how a game step
// was cut up.
struct SRecordedStep {
  float dt;
  int32_t velocityIterations, positionIterations;
};
// Filled by RecordStep and shared by the tests below, so it is emptied in SetUp and again wherever
// a test wants to count from zero.
std::vector<SRecordedStep> s_steps;
// Stands in for the library step through g_PhysicsWorldStep. It notes the arguments and then
// passes them on, so bodies still move and touch as they would without it.
void RecordStep(b2World* world, float dt, int32_t velocity, int32_t position) {
  s_steps.push_back({dt, velocity, position});
  Physics_LibraryStep(world, dt, velocity, position);
}

class PhysicsWorldTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    s_steps.clear();
    g_PhysicsWorldStep = &RecordStep;
  }
  // Hands over the recorded times and empties the list, so that the next case in a loop counts
  // only its own sub-steps.
  std::vector<float> StepTimes() {
    std::vector<float> out;
    for (const SRecordedStep& s : s_steps) out.push_back(s.dt);
    s_steps.clear();
    return out;
  }
};

TEST_F(PhysicsWorldTest, SubStepsMakeUpOneGameStepWithTheFractionLast) {
  StandardWorld();
  struct Case {
    int32_t updateSpeed;
    float roomSpeed;
    std::vector<float> steps;
  };
  // A game step lasts 1/roomSpeed seconds and is cut into sub-steps of 1/updateSpeed, with the
  // remainder last. At 100/30, 0.0333 s gives three steps of 0.01 and one of 0.00333. At 60/40,
  // 1/40 s is one and a half steps of 1/60. At 30/60 the game step is shorter than one sub-step,
  // so only the fraction is stepped.
  const Case cases[] = {
      {60, 60, {1.0f / 60}},
      {60, 40, {1.0f / 60, 0.5f / 60}},
      {100, 30, {0.01f, 0.01f, 0.01f, 0.01f / 3}},
      {30, 60, {0.5f / 30}},
      {0, 60, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.updateSpeed << "/" << c.roomSpeed);
    World()->m_updateSpeed = c.updateSpeed;
    World()->Update(c.roomSpeed, false);
    const std::vector<float> got = StepTimes();
    ASSERT_EQ(got.size(), c.steps.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.steps[i], 1e-6f) << i;
  }
  World()->m_updateSpeed = 60;
  // The one setting serves as both the velocity and the position iteration count; 7 is checked in
  // both.
  World()->m_iterations = 7;
  World()->Update(60, false);
  ASSERT_EQ(s_steps.size(), 1u);
  EXPECT_EQ(s_steps[0].velocityIterations, 7);
  EXPECT_EQ(s_steps[0].positionIterations, 7);
  s_steps.clear();
  World()->Update(0, false);
  EXPECT_TRUE(s_steps.empty()) << "a room speed of 0 does nothing";
}

// Without a library step the rest of the update still happens: forces are
// cleared, instances follow their bodies and gathered contacts raise their
// events.
TEST_F(PhysicsWorldTest, AnUpdateSpeedOf0StillClearsForcesMovesInstancesAndDispatches) {
  StandardWorld();
  World()->SetGravity(0, 0);
  CInstance* wall = Body(kWall, 100, 100, Box(50, 5, 0));
  CInstance* ball = Body(kBall, 100, 92, Circle(5));
  // An ordinary step first, so that the library holds a real contact between ball and wall for the
  // part below to use.
  Steps(1);
  EXPECT_EQ(SortedRows(), (std::vector<int>{kRowBallHitsWall, kRowWallHitsBall}));
  ClearLog();
  s_steps.clear();

  World()->m_updateSpeed = 0;
  b2Contact* touching = World()->m_world->GetContactList();
  ASSERT_NE(touching, nullptr);
  // With no library step to gather contacts, one is pushed by hand. The update must still turn it
  // into the same two events as before.
  World()->PushContact(touching);
  b2Body* body = BodyOf(ball);
  // The velocity is zeroed so that whatever x velocity shows up at the end can come only from the
  // force applied next.
  body->SetLinearVelocity(b2Vec2(0, 0));
  ball->m_physicsObject->ApplyForce(body->GetWorldCenter().x, body->GetWorldCenter().y, 1000, 0);
  // Bodies are placed in metres and instances in pixels, hence Scale(). The instance should read
  // 20, 30 after the update although nothing was stepped.
  body->SetTransform(b2Vec2(20 * Scale(), 30 * Scale()), 0);
  Steps(1);
  EXPECT_TRUE(s_steps.empty());
  EXPECT_EQ(SortedRows(), (std::vector<int>{kRowBallHitsWall, kRowWallHitsBall}));
  EXPECT_FLOAT_EQ(ball->x, 20);
  EXPECT_FLOAT_EQ(ball->y, 30);

  // Now the library steps again. Gravity is zero and the ball is far from the wall, so a force
  // left over from the previous update would show as x velocity.
  World()->m_updateSpeed = 60;
  Steps(1);
  EXPECT_EQ(body->GetLinearVelocity().x, 0.0f) << "the force was cleared with the update that did not step";
  EXPECT_NE(wall->m_physicsObject, nullptr);
}

// Forces act on every sub-step of the game step in which they were applied.
TEST_F(PhysicsWorldTest, AForceActsOnEverySubStepOfItsGameStep) {
  StandardWorld();
  World()->SetGravity(0, 0);
  World()->m_updateSpeed = 120;  // two sub-steps
  CInstance* ball = Body(kGhost, 0, 0, Circle(5));
  b2Body* body = BodyOf(ball);
  ball->m_physicsObject->ApplyForce(body->GetWorldCenter().x, body->GetWorldCenter().y, 10, 0);
  Steps(1);
  // Two sub-steps of 1/120 s add up to 1/60 s of acceleration, so v = 10 / mass / 60. If the force
  // were cleared after the first sub-step, the result would be half of that.
  EXPECT_NEAR(body->GetLinearVelocity().x, 10.0f / body->GetMass() / 60.0f, 1e-4f);
}

TEST_F(PhysicsWorldTest, APausedWorldStillMovesItsPathFollowersButStepsNothing) {
  ASSERT_TRUE(Load([](gamedata::Writer& w) {
    w.AddObjt({MakeObject("obj_mover", {{EVENT_OTHER, EV_OTHER_END_OF_PATH, 5}})});
    gamedata::Path line;
    line.name = "pth_line";
    line.closed = false;
    // An open path 30 pixels long. At a speed of 20 a follower is at 20 after one update and would
    // be at 40 after two, so the second update stops it at 30 and raises the end-of-path event.
    line.points = {{0, 0, 100}, {30, 0, 100}};
    w.AddPath({line});
  }));
  MakeRoom();
  World()->SetGravity(0, 10);
  CInstance* platform = Body(0, 0, 0, Box(4, 4, 0));
  CInstance* falling = Body(0, 0, 50, Box(4, 4, 1));
  platform->StartPath(0, 20, 1, 0, false, PATH_END_STOP);
  falling->StartPath(0, 20, 1, 0, false, PATH_END_STOP);
  World()->m_paused = true;
  // Taken before the first update and compared exactly: neither the path nor gravity may move this
  // body while the world is paused.
  const b2Vec2 fallingAt = BodyOf(falling)->GetPosition();

  World()->Update(60, true);
  EXPECT_TRUE(s_steps.empty());
  EXPECT_FLOAT_EQ(platform->x, 20);
  EXPECT_NEAR(BodyOf(platform)->GetPosition().x, 20 * Scale(), 1e-5f);
  EXPECT_EQ(BodyOf(falling)->GetPosition(), fallingAt) << "a dynamic body on a path is left alone";

  World()->Update(60, true);
  // The dynamic body was not moved, yet its instance's path still ran to its end, which is why
  // there are two rows and not one.
  EXPECT_EQ(Rows(), (std::vector<int>{5, 5})) << "both reached the end of the path";
  EXPECT_NEAR(BodyOf(platform)->GetPosition().x, 30 * Scale(), 1e-5f);
  World()->Update(60, false);
  EXPECT_TRUE(s_steps.empty());
  // Lifting the pause brings back exactly one sub-step, as the room speed equals the update speed.
  World()->m_paused = false;
  World()->Update(60, false);
  EXPECT_EQ(s_steps.size(), 1u);
}

TEST_F(PhysicsWorldTest, InstancesFollowTheirBodiesWithTheOffsetTurned) {
  StandardWorld();
  World()->SetGravity(0, 0);
  CInstance* instance = room->Create(kGhost, 100, 100);
  // The offset of 10 pixels in x lies between body and instance: the body is placed at 100 - 10 =
  // 90, and the instance is later found again by adding the offset to the body.
  ASSERT_EQ(World()->BindFixture(Box(5, 5, 0), instance, 10, 0), 0);
  b2Body* body = BodyOf(instance);
  EXPECT_NEAR(body->GetPosition().x, 90 * Scale(), 1e-5f);
  EXPECT_NEAR(body->GetPosition().y, 100 * Scale(), 1e-5f);
  body->SetTransform(body->GetPosition(), PHYSICS_PI / 2);
  // Cleared by hand so that the check below sees the step itself mark the bounding box as out of
  // date.
  instance->m_bboxDirty = 0;
  Steps(1);
  // Turning the body by a quarter carries the offset (10, 0) to (0, 10), so the instance lands at
  // 90 + 0, 100 + 10. Its image_angle is in degrees and has the opposite sign to the body's angle.
  EXPECT_NEAR(instance->x, 90, 1e-3f);
  EXPECT_NEAR(instance->y, 110, 1e-3f);
  EXPECT_FLOAT_EQ(instance->image_angle, -90);
  EXPECT_EQ(instance->m_bboxDirty, 1);
  EXPECT_FLOAT_EQ(instance->m_physicsObject->m_previousX, 90 * Scale());

  // A body made for a turned instance starts turned the other way, its
  // offset turned with it.
  CInstance* turned = room->Create(kGhost, 100, 100);
  turned->image_angle = 90;
  ASSERT_EQ(World()->BindFixture(Box(5, 5, 0), turned, 10, 0), 0);
  EXPECT_NEAR(BodyOf(turned)->GetAngle(), -PHYSICS_PI / 2, 1e-6f);
  // At -90 degrees the offset (10, 0) becomes (0, -10). Taking it from the instance's position
  // gives y = 100 + 10 = 110 for the body.
  EXPECT_NEAR(BodyOf(turned)->GetPosition().y, 110 * Scale(), 1e-5f);
}

TEST_F(PhysicsWorldTest, GravityOtherThanZeroWakesSleepingDynamicBodies) {
  StandardWorld();
  CInstance* ball = Body(kGhost, 0, 0, Circle(5));
  b2Body* body = BodyOf(ball);
  // A sleeping body is skipped by the library's solver, so new gravity would not reach it unless
  // it is woken.
  body->SetAwake(false);
  World()->SetGravity(0, 0);
  EXPECT_FALSE(body->IsAwake());
  EXPECT_EQ(World()->m_world->GetGravity(), b2Vec2(0, 0));
  // One component other than zero is enough, here x alone.
  World()->SetGravity(0.5f, 0);
  EXPECT_TRUE(body->IsAwake());
}

TEST_F(PhysicsWorldTest, ACopyForARunKeepsTheSettingsAndNothingElse) {
  StandardWorld();
  World()->SetGravity(1, 2);
  World()->m_iterations = 7;
  World()->m_paused = true;
  Body(kBall, 0, 0, Circle(5));
  // Makes sure the source world has a category in use. Otherwise finding -1 in each slot of the
  // copy would prove nothing.
  ASSERT_NE(World()->m_categories[0].key, -1);

  CPhysicsWorld* copy = CPhysicsWorld_CopyFrom(World());
  // The pause is the exception among the settings: the source is paused, the copy starts running.
  EXPECT_FALSE(copy->m_paused);
  EXPECT_EQ(copy->m_iterations, 7);
  EXPECT_EQ(copy->m_scale, World()->m_scale);
  EXPECT_EQ(copy->m_updateSpeed, 60);
  EXPECT_EQ(copy->m_world->GetGravity(), b2Vec2(1, 2));
  EXPECT_EQ(copy->m_world->GetBodyCount(), 0);
  for (const SPhysicsCategory& c : copy->m_categories) EXPECT_EQ(c.key, -1);
  // The caller owns the copy and has to delete it.
  CPhysicsWorld_Delete(copy);
}

// ---- rooms of the game data

// A room with physics: a box placed above a static floor.
class PhysicsRooms : public PhysicsTest {
 protected:
  void TearDown() override {
    Run_FreeRoomCopies();
    PhysicsTest::TearDown();
  }
  static void WriteGame(gamedata::Writer& w) {
    gamedata::Sprite box;
    box.name = "spr_box";
    box.width = box.height = 16;
    // The box's edges are inclusive, so a sprite 16 wide ends at 15.
    box.bbox_right = box.bbox_bottom = 15;
    box.frames = {gamedata::Label{}};
    w.AddSprt({box});
    // The crate is object 0 and the floor object 1, by their order in AddObjt. Each names the
    // other in its collision event, and the last number is the row it logs: 1 for the crate, 2 for
    // the floor.
    gamedata::Object crate = MakeObject("obj_crate", {{EVENT_COLLISION, 1, 1}});
    gamedata::Object floor = MakeObject("obj_floor", {{EVENT_COLLISION, 0, 2}});
    for (gamedata::Object* o : {&crate, &floor}) {
      o->sprite = 0;
      o->uses_physics = true;
      o->shape = 1;
      o->points = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    }
    // Density decides the body type: 1 makes the crate dynamic, 0 makes the floor static.
    crate.density = 1.0f;
    floor.density = 0.0f;
    w.AddObjt({crate, floor});
    gamedata::Room r;
    r.name = "rm_physics";
    r.speed = 60;
    r.physics = true;
    r.gravity_x = 0.0f;
    r.gravity_y = 10.0f;
    r.pixels_to_metres = 0.05f;
    // The floor is one box stretched 8 times: x from 36 to 164, its top at
    // y = 200.
    r.instances = {{100, 50, 0, 100001}, {36, 200, 1, 100002}};
    r.instances[1].scale_x = 8.0f;
    w.AddRoom({r});
  }
};

TEST_F(PhysicsRooms, ABoxDroppedOnAStaticFloorComesToRestOnIt) {
  roomOrder = {0};
  ASSERT_TRUE(Load(&WriteGame));
  Room_Start(0, true);
  CPhysicsWorld* world = Run_CurrentRoom->m_world;
  ASSERT_NE(world, nullptr);
  EXPECT_FLOAT_EQ(world->m_scale, 0.05f);
  EXPECT_EQ(world->m_updateSpeed, 60);
  EXPECT_EQ(world->m_world->GetGravity(), b2Vec2(0, 10));
  CInstance* crate = Instance_FindById(100001);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->m_physicsObject, nullptr);
  EXPECT_EQ(crate->m_physicsObject->m_body->GetType(), b2_dynamicBody);
  EXPECT_EQ(Instance_FindById(100002)->m_physicsObject->m_body->GetType(), b2_staticBody);

  int events = 0;
  int stepsWithEvents = 0;
  On(1, [&](CInstance*, CInstance*) { ++events; });
  // The crate's lower edge starts at y = 66 and falls 134 pixels, 6.7 metres at this scale. Under
  // gravity 10 that takes about 1.16 s, or 70 of the 120 steps, which leaves some 50 steps of
  // contact for the check of more than 30.
  for (int step = 0; step < 120; ++step) {
    const int before = events;
    Run_GameStep();
    if (events > before) ++stepsWithEvents;
    EXPECT_LE(events - before, 1) << "one event for the crate per game step, at step " << step;
  }
  EXPECT_NEAR(crate->y, 200 - 16, 1.0f) << "resting within a pixel on the floor";
  EXPECT_NEAR(crate->x, 100, 1.0f);
  EXPECT_GT(stepsWithEvents, 30) << "solids in contact raise their events in every step";
}

}  // namespace
