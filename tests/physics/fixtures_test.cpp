// Fixture definitions and their binding: ids, the polygon order test, bound
// ids per body, the chain's growth, body types, chains hit from both sides,
// and the shapes the library cannot take.
#include "physics_test_fixture.h"

namespace {

using PhysicsFixtures = PhysicsTest;

// The ids are compared with the first one created here, not with fixed numbers, so the test holds
// wherever the counter stands. Deleting the second id and creating again must give second + 1: a
// script still holding a deleted id then finds nothing instead of a stranger's definition.
TEST_F(PhysicsFixtures, DefinitionIdsCountUpAndAreNeverReused) {
  StandardWorld();
  const double first = Call("physics_fixture_create");
  const double second = Call("physics_fixture_create");
  EXPECT_EQ(second, first + 1);
  Call("physics_fixture_delete", {second});
  EXPECT_EQ(CPhysicsFixture::Find(static_cast<int32_t>(second)), nullptr);
  EXPECT_EQ(Call("physics_fixture_create"), second + 1);
  Call("physics_fixture_delete", {12345678});  // absent: silently nothing
  EXPECT_TRUE(Reports().empty());
}

// Rows grow downwards, so clockwise on screen means a positive cross product of successive edges.
// For (0,0), (10,0), (10,10) the edges are (10,0) and (0,10), giving 10*10 - 0*0 = 100. The
// rejected order has edges (10,10) and (0,-10), giving 10*-10 - 10*0 = -100.
TEST_F(PhysicsFixtures, PolygonPointsMustRunClockwiseAndConvex) {
  StandardWorld();
  const double good = Call("physics_fixture_create");
  Call("physics_fixture_set_polygon_shape", {good});
  for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}}) Call("physics_fixture_add_point", {good, double(x), double(y)});
  EXPECT_TRUE(Reports().empty());
  const CPhysicsFixture* f = CPhysicsFixture::Find(static_cast<int32_t>(good));
  ASSERT_EQ(f->m_pointCount, 3);
  // The script call takes pixels and stores them scaled to metres; AddPoint on the definition
  // itself stores its arguments as given.
  EXPECT_FLOAT_EQ(f->m_points[1].x, 10 * Scale());

  const double bad = Call("physics_fixture_create");
  Call("physics_fixture_set_polygon_shape", {bad});
  Call("physics_fixture_add_point", {bad, 0, 0});
  Call("physics_fixture_add_point", {bad, 10, 10});
  // Two points make a single edge and no turn, so the order can first be judged at the third
  // point.
  EXPECT_TRUE(Reports().empty());
  Call("physics_fixture_add_point", {bad, 10, 0});
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "ERROR: The polygon shape for fixture " + std::to_string(int(bad)) +
                               " is concave or ordered anti-clockwise",
                           PHYSICS_BAD_POINT}));
  EXPECT_EQ(CPhysicsFixture::Find(static_cast<int32_t>(bad))->m_pointCount, 3) << "the point stays";

  // A ninth point is ignored; points on other shapes are refused.
  CPhysicsFixture* eight = CPhysicsFixture::Create();
  eight->SetPolygonShape();
  for (int i = 0; i < 8; ++i) {
    // Steps of 45 degrees with a rising angle run clockwise when y points down, so all eight
    // points also pass the order test.
    const float a = 2.0f * PHYSICS_PI * static_cast<float>(i) / 8.0f;
    EXPECT_TRUE(eight->AddPoint(std::cos(a), std::sin(a))) << i;
  }
  EXPECT_FALSE(eight->AddPoint(0, 0));
  EXPECT_EQ(eight->m_pointCount, 8);
  CPhysicsFixture* circle = Circle(4);
  EXPECT_FALSE(circle->AddPoint(0, 0));
}

// Bound ids count per body, not per definition: the one box gets id 0 on three instances, and a
// further fixture on the first of them gets 1.
TEST_F(PhysicsFixtures, BoundIdsStartAt0ForEveryBody) {
  StandardWorld();
  CPhysicsFixture* box = Box(5, 5);
  std::vector<CInstance*> instances;
  for (int i = 0; i < 3; ++i) {
    instances.push_back(room->Create(kGhost, 20.0f * i, 0));
    EXPECT_EQ(World()->BindFixture(box, instances.back(), 0, 0), 0);
  }
  EXPECT_EQ(World()->m_world->GetBodyCount(), 3);
  for (CInstance* i : instances) EXPECT_EQ(i->m_physicsObject->m_body->GetFixtureList()->GetNext(), nullptr);

  // A second definition adds to the same body; its body settings are not
  // used.
  CPhysicsFixture* second = Circle(3, 0);
  // These values differ from what the first binding gave the body, so a later binding that
  // overwrote the body's type, damping or offset would show in the checks below.
  second->m_kinematic = true;
  second->m_linearDamping = 0.7f;
  EXPECT_EQ(World()->BindFixture(second, instances[0], 50, 50), 1);
  EXPECT_EQ(World()->m_world->GetBodyCount(), 3);
  EXPECT_EQ(BodyOf(instances[0])->GetType(), b2_dynamicBody);
  EXPECT_EQ(BodyOf(instances[0])->GetLinearDamping(), 0.0f);
  EXPECT_EQ(instances[0]->m_physicsObject->m_offsetX, 0.0f);

  // Through the rows: an object's instances, the last binding's id.
  CInstance* a = room->Create(kWall, 0, 100);
  CInstance* b = room->Create(kWall, 50, 100);
  const double def = Call("physics_fixture_create");
  Call("physics_fixture_set_circle_shape", {def, 4});
  // Both walls receive their first fixture here, so the id of the last binding is 0 as well. The
  // later bind to `a` alone is that body's second fixture and gives 1.
  EXPECT_EQ(Call("physics_fixture_bind", {def, double(kWall)}), 0);
  EXPECT_NE(a->m_physicsObject, nullptr);
  EXPECT_NE(b->m_physicsObject, nullptr);
  EXPECT_EQ(Call("physics_fixture_bind", {def, double(kPebble)}), -1) << "no instances, no message";
  EXPECT_EQ(Call("physics_fixture_bind_ext", {def, double(a->id), 8, 0}), 1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(PhysicsFixtures, AChainGrowsItsPointsByHalf) {
  StandardWorld();
  CPhysicsFixture* chain = CPhysicsFixture::Create();
  chain->SetChainShape(false);
  EXPECT_EQ(chain->m_pointCapacity, 8);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(chain->AddPoint(static_cast<float>(i), 0));
  EXPECT_EQ(chain->m_pointCapacity, 8);
  // The ninth point is what triggers the growth: 8 + 8 / 2 = 12. A polygon refuses its ninth
  // point, a chain has to keep it, hence the check of the stored value after the move to a larger
  // array.
  EXPECT_TRUE(chain->AddPoint(8, 1));
  EXPECT_EQ(chain->m_pointCapacity, 12);
  EXPECT_EQ(chain->m_pointCount, 9);
  EXPECT_FLOAT_EQ(chain->m_points[8].y, 1);
}

// Positive density decides first and makes the body dynamic whatever the flag says. The kinematic
// flag counts at density 0, and a negative density without the flag ends up static like zero.
TEST_F(PhysicsFixtures, TheBodyTypeComesFromDensityAndTheKinematicFlag) {
  StandardWorld();
  struct Case {
    float density;
    bool kinematic;
    b2BodyType type;
  } const cases[] = {
      {1.0f, false, b2_dynamicBody},
      {1.0f, true, b2_dynamicBody},
      {0.0f, true, b2_kinematicBody},
      {0.0f, false, b2_staticBody},
      {-1.0f, false, b2_staticBody},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh instance, because only the first fixture bound to a body sets its
    // type.
    CPhysicsFixture* f = Box(2, 2, c.density);
    f->m_kinematic = c.kinematic;
    CInstance* instance = Body(kGhost, 0, 0, f);
    EXPECT_EQ(BodyOf(instance)->GetType(), c.type) << c.density << " " << c.kinematic;
  }
}

// The library's chains collide from one side; these collide from both.
TEST_F(PhysicsFixtures, AChainIsHitFromBothSides) {
  StandardWorld();
  World()->SetGravity(0, 0);
  CPhysicsFixture* chain = CPhysicsFixture::Create();
  chain->SetChainShape(false);
  // Three points of an open chain give two segments, x 0 to 100 and x 100 to 200. The instance
  // stands at (0, 0), so the chain's points are also room positions.
  for (float x : {0.0f, 100.0f, 200.0f}) chain->AddPoint(x * Scale(), 100 * Scale());
  CInstance* line = room->Create(kWall, 0, 0);
  ASSERT_EQ(World()->BindFixture(chain, line, 0, 0), 0);
  int edges = 0;
  // Each segment is a separate two-sided edge fixture on the body, while the binding keeps both
  // under the single id 0.
  for (b2Fixture* f = BodyOf(line)->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    ASSERT_EQ(f->GetShape()->GetType(), b2Shape::e_edge);
    EXPECT_FALSE(static_cast<b2EdgeShape*>(f->GetShape())->m_oneSided);
    ++edges;
  }
  EXPECT_EQ(edges, 2);
  ASSERT_NE(line->m_physicsObject->Bound(0), nullptr);
  EXPECT_EQ(line->m_physicsObject->Bound(0)->fixtures.size(), 2u);

  // The balls meet different edges from opposite sides. At 0.1 metres per pixel, 5 metres a second
  // is 50 pixels in the 60 steps, so without a contact the upper ball would go from 60 to 110,
  // past the line at 100. They must be balls, as the ghost object has no collision events and
  // passes through walls.
  CInstance* above = Body(kBall, 50, 60, Circle(5));
  CInstance* below = Body(kBall, 150, 140, Circle(5));
  BodyOf(above)->SetLinearVelocity(b2Vec2(0, 5));
  BodyOf(below)->SetLinearVelocity(b2Vec2(0, -5));
  Steps(60);
  EXPECT_LT(above->y, 100);
  EXPECT_GT(below->y, 100);

  // Its getters read the first edge, its setters write them all; removing
  // it takes every edge.
  line->m_physicsObject->SetFriction(0, 0.9f);
  EXPECT_FLOAT_EQ(line->m_physicsObject->GetFriction(0), 0.9f);
  EXPECT_FLOAT_EQ(BodyOf(line)->GetFixtureList()->GetNext()->GetFriction(), 0.9f);
  EXPECT_TRUE(line->m_physicsObject->RemoveFixture(0));
  EXPECT_EQ(BodyOf(line)->GetFixtureList(), nullptr);
}

// Shapes the library would stop the program for are refused with a
// report; the binding gives -1 and makes nothing.
TEST_F(PhysicsFixtures, ShapesTheLibraryCannotTakeAreReportedAndRefused) {
  StandardWorld();
  CInstance* instance = room->Create(kGhost, 0, 0);
  // A box of no width has corners that coincide in pairs; once merged, two are left, too few for a
  // polygon.
  CPhysicsFixture* flat = Box(0, 5);
  EXPECT_EQ(World()->BindFixture(flat, instance, 0, 0), -1);
  CPhysicsFixture* line = CPhysicsFixture::Create();
  line->SetPolygonShape();
  // These three points are distinct but lie on one line, so the count of points passes and the
  // hull, with two corners, fails.
  for (float x : {0.0f, 1.0f, 2.0f}) line->AddPoint(x, 0);
  EXPECT_EQ(World()->BindFixture(line, instance, 0, 0), -1);
  CPhysicsFixture* loop = CPhysicsFixture::Create();
  loop->SetChainShape(true);
  loop->AddPoint(0, 0);
  loop->AddPoint(1, 0);
  EXPECT_EQ(World()->BindFixture(loop, instance, 0, 0), -1);
  CPhysicsFixture* doubled = CPhysicsFixture::Create();
  doubled->SetChainShape(false);
  doubled->AddPoint(0, 0);
  // The points are 0.001 metres apart, below the library's slop of 0.005, so the segment between
  // them counts as having no length.
  doubled->AddPoint(0, 0.001f);
  EXPECT_EQ(World()->BindFixture(doubled, instance, 0, 0), -1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"n >= 3 ", "m >= 3 ", "count >= 3 ",
                                                 "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop "}));
  EXPECT_EQ(instance->m_physicsObject, nullptr);

  CPhysicsFixture* damped = Box(5, 5);
  damped->m_linearDamping = -1;
  EXPECT_EQ(World()->BindFixture(damped, instance, 0, 0), -1);
  // The position is spoiled last because it stays with the instance and would make any later
  // binding to it fail for this reason.
  instance->x = NAN;
  EXPECT_EQ(World()->BindFixture(Box(5, 5), instance, 0, 0), -1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f ",
                                                 "bd->position.IsValid() "}));
  EXPECT_EQ(World()->m_world->GetBodyCount(), 0);
}

// The two failures travel by different routes: a missing shape lands in `errors`, while too few
// points raise a report marked fatal. The two-point polygon is caught before the library's own "n
// >= 3" check, so the message can name the object.
TEST_F(PhysicsFixtures, BindingWithoutAShapeOrWithTooFewPolygonPointsIsFatal) {
  StandardWorld();
  CInstance* instance = room->Create(kGhost, 0, 0);
  CPhysicsFixture* empty = CPhysicsFixture::Create();
  EXPECT_EQ(World()->BindFixture(empty, instance, 0, 0), -1);
  EXPECT_EQ(errors, (std::vector<std::string>{"fatal: No fixture shape data present for obj_ghost\n"}));
  CPhysicsFixture* two = CPhysicsFixture::Create();
  two->SetPolygonShape();
  two->AddPoint(0, 0);
  two->AddPoint(1, 0);
  EXPECT_EQ(World()->BindFixture(two, instance, 0, 0), -1);
  EXPECT_EQ(report.fatal, (std::vector<bool>{true}));
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Too few vertices in polygon shape fixture for obj_ghost"}));
  EXPECT_EQ(instance->m_physicsObject, nullptr);
}

}  // namespace
