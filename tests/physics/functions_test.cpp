// The physics rows: their table (names, argument counts, flags, order), the
// world and instance rows with their tests and messages, and what the
// body operations do to the library body.
#include <cmath>
#include <string>

#include "core/builtin_families.h"
#include "physics_test_fixture.h"
#include "support/console_capture.h"

namespace {

using PhysicsFunctions = PhysicsTest;

// Calls the physics built-ins by name and compares the returned value, the console messages taken
// by Reports() and the state of the record or library body behind the call. An SRow is one
// expected entry of the built-in table, matched by position and not by lookup. The other tests
// mostly follow one path: a world, then a fixture definition, then a bind to an instance, then
// calls on the resulting body. That order matters because a bind copies the definition, so a later
// change to it does not reach the body.
struct SRow {
  const char* name;
  int32_t count;
  uint8_t flag;
};

// World 6, fixture definitions 19, instance 16, joints 13, particles 12,
// particle groups 22, particle system 10.
const SRow kExpectedRows[] = {
    {"physics_world_create", 1, 1},
    {"physics_world_gravity", 2, 1},
    {"physics_world_update_speed", 1, 1},
    {"physics_world_update_iterations", 1, 1},
    {"physics_world_draw_debug", 1, 1},
    {"physics_pause_enable", 1, 1},
    {"physics_fixture_create", 0, 1},
    {"physics_fixture_set_kinematic", 1, 1},
    {"physics_fixture_set_awake", 2, 1},
    {"physics_fixture_set_density", 2, 1},
    {"physics_fixture_set_restitution", 2, 1},
    {"physics_fixture_set_friction", 2, 1},
    {"physics_fixture_set_collision_group", 2, 1},
    {"physics_fixture_set_sensor", 2, 1},
    {"physics_fixture_set_linear_damping", 2, 1},
    {"physics_fixture_set_angular_damping", 2, 1},
    {"physics_fixture_set_circle_shape", 2, 1},
    {"physics_fixture_set_box_shape", 3, 1},
    {"physics_fixture_set_edge_shape", 5, 1},
    {"physics_fixture_set_polygon_shape", 1, 1},
    {"physics_fixture_set_chain_shape", 2, 1},
    {"physics_fixture_add_point", 3, 1},
    {"physics_fixture_bind", 2, 1},
    {"physics_fixture_bind_ext", 4, 1},
    {"physics_fixture_delete", 1, 1},
    {"physics_apply_force", 4, 1},
    {"physics_apply_impulse", 4, 1},
    {"physics_apply_angular_impulse", 1, 1},
    {"physics_apply_local_force", 4, 1},
    {"physics_apply_local_impulse", 4, 1},
    {"physics_apply_torque", 1, 1},
    {"physics_mass_properties", 4, 1},
    {"physics_draw_debug", 0, 1},
    {"physics_test_overlap", 4, 1},
    {"physics_remove_fixture", 2, 1},
    {"physics_get_friction", 1, 1},
    {"physics_get_density", 1, 1},
    {"physics_get_restitution", 1, 1},
    {"physics_set_friction", 2, 1},
    {"physics_set_density", 2, 1},
    {"physics_set_restitution", 2, 1},
    {"physics_joint_distance_create", 7, 1},
    {"physics_joint_rope_create", 8, 1},
    {"physics_joint_revolute_create", 11, 1},
    {"physics_joint_prismatic_create", 13, 1},
    {"physics_joint_pulley_create", 12, 1},
    {"physics_joint_wheel_create", 12, 1},
    {"physics_joint_gear_create", 5, 1},
    {"physics_joint_weld_create", 8, 1},
    {"physics_joint_friction_create", 7, 0},
    {"physics_joint_enable_motor", 2, 1},
    {"physics_joint_get_value", 2, 1},
    {"physics_joint_set_value", 3, 1},
    {"physics_joint_delete", 1, 1},
    {"physics_particle_create", 8, 1},
    {"physics_particle_delete", 1, 1},
    {"physics_particle_delete_region_circle", 3, 0},
    {"physics_particle_delete_region_box", 4, 0},
    {"physics_particle_delete_region_poly", 1, 0},
    {"physics_particle_set_flags", 2, 0},
    {"physics_particle_set_category_flags", 2, 0},
    {"physics_particle_draw", 4, 1},
    {"physics_particle_draw_ext", 9, 1},
    {"physics_particle_count", 0, 1},
    {"physics_particle_get_data", 2, 1},
    {"physics_particle_get_data_particle", 3, 1},
    {"physics_particle_group_begin", 12, 1},
    {"physics_particle_group_circle", 2, 1},
    {"physics_particle_group_box", 3, 1},
    {"physics_particle_group_polygon", 1, 1},
    {"physics_particle_group_add_point", 3, 1},
    {"physics_particle_group_end", 0, 1},
    {"physics_particle_group_join", 2, 1},
    {"physics_particle_group_delete", 1, 1},
    {"physics_particle_group_count", 1, 1},
    {"physics_particle_group_get_data", 3, 1},
    {"physics_particle_group_get_mass", 1, 0},
    {"physics_particle_group_get_inertia", 1, 0},
    {"physics_particle_group_get_centre_x", 1, 0},
    {"physics_particle_group_get_centre_y", 1, 0},
    {"physics_particle_group_get_vel_x", 1, 0},
    {"physics_particle_group_get_vel_y", 1, 0},
    {"physics_particle_group_get_ang_vel", 1, 0},
    {"physics_particle_group_get_x", 1, 0},
    {"physics_particle_group_get_y", 1, 0},
    {"physics_particle_group_get_angle", 1, 0},
    {"physics_particle_set_group_flags", 2, 0},
    {"physics_particle_get_group_flags", 1, 0},
    {"physics_particle_get_max_count", 0, 0},
    {"physics_particle_get_radius", 0, 0},
    {"physics_particle_get_density", 0, 0},
    {"physics_particle_get_damping", 0, 0},
    {"physics_particle_get_gravity_scale", 0, 0},
    {"physics_particle_set_max_count", 1, 0},
    {"physics_particle_set_radius", 1, 0},
    {"physics_particle_set_density", 1, 0},
    {"physics_particle_set_damping", 1, 0},
    {"physics_particle_set_gravity_scale", 1, 0},
};

// Registers the table afresh and walks it from the first physics row, so a row that is added,
// dropped or moved in the middle shifts every comparison after it and shows up as a run of name
// mismatches.
TEST_F(PhysicsFunctions, TheRowsRegisterInTheirOrderUnderTheirLabel) {
  Function_FreeAll();
  // The capture has to exist before InitVDLFunctions, because the label is printed while the rows
  // are being registered.
  test_support::ConsoleCapture startup(g_StartupConsole);
  InitVDLFunctions();
  EXPECT_TRUE(startup.Has("Physics..")) << startup.text;
  int32_t first = -1;
  // Only the first index is looked up by name; the others are reached as first + i, which is what
  // makes the order part of the test.
  ASSERT_TRUE(Function_ResolveName("physics_world_create", &first));
  // The sum of the group sizes noted above the table: 6 + 19 + 16 + 13 + 12 + 22 + 10 = 98. A new
  // row needs its entry in the table, its group's number and this count changed together.
  ASSERT_EQ(std::size(kExpectedRows), 98u);
  for (size_t i = 0; i < std::size(kExpectedRows); ++i) {
    const SBuiltinFunction* row = Function_Row(first + static_cast<int32_t>(i));
    // Stops the test on a missing row, since the lines below read through the pointer.
    ASSERT_NE(row, nullptr) << i;
    EXPECT_STREQ(row->name, kExpectedRows[i].name) << i;
    EXPECT_EQ(row->argumentCount, kExpectedRows[i].count) << kExpectedRows[i].name;
    EXPECT_EQ(row->flag, kExpectedRows[i].flag) << kExpectedRows[i].name;
  }
}

// Every message of the rows, from a room without a world (or without a
// room) and an instance without a body.
TEST_F(PhysicsFunctions, MisuseIsReportedWithTheRowsMessages) {
  StandardWorld();
  // Kept because the next line takes the world away from the room and this is then the only way to
  // put it back.
  CPhysicsWorld* world = World();
  room->room.m_world = nullptr;
  // Gets no fixture bound to it, so it has no body. It is the calling instance for the whole
  // table, and a target of -1 in the arguments means this instance.
  CInstance* bare = room->Create(kGhost, 0, 0);
  // Made while the room has no world: a definition can exist without one. The id is valid, so the
  // cases that use it get past the fixture test and reach the world test.
  const double fixture = Call("physics_fixture_create");
  // One misuse with the single message and the result it must give. The cases also fix the order
  // of the tests inside a row: binding 999999 reports the missing fixture although the world is
  // missing as well, and binding the valid id reports the world.
  struct Case {
    const char* row;
    std::vector<double> arguments;
    std::string message;
    double result;  // NaN: the row sets none
  } const cases[] = {
      {"physics_world_gravity", {0, 1}, PHYSICS_NO_WORLD, NAN},
      {"physics_world_update_speed", {30}, PHYSICS_NO_WORLD, NAN},
      {"physics_world_update_iterations", {3}, PHYSICS_NO_WORLD, NAN},
      {"physics_world_draw_debug", {1}, PHYSICS_NO_WORLD, NAN},
      {"physics_pause_enable", {1}, "physics_pause_enable() The current room does not have a physics world representation",
       NAN},
      {"physics_fixture_set_density", {999999, 1}, PHYSICS_NO_FIXTURE, NAN},
      {"physics_fixture_set_circle_shape", {fixture, 4}, PHYSICS_NO_WORLD, NAN},
      {"physics_fixture_set_box_shape", {fixture, 4, 4}, PHYSICS_NO_WORLD, NAN},
      {"physics_fixture_set_edge_shape", {fixture, 0, 0, 4, 4}, PHYSICS_NO_WORLD, NAN},
      {"physics_fixture_add_point", {fixture, 0, 0}, PHYSICS_NO_WORLD, NAN},
      {"physics_fixture_bind", {999999, -1}, PHYSICS_NO_FIXTURE, -1},
      {"physics_fixture_bind", {fixture, -1}, PHYSICS_NO_BIND_WORLD, -1},
      {"physics_fixture_bind_ext", {fixture, -1, 1, 1}, PHYSICS_NO_BIND_WORLD, -1},
      {"physics_remove_fixture", {-1, 0}, PHYSICS_NO_BIND_WORLD, -1},
      {"physics_apply_force", {0, 0, 1, 1}, PHYSICS_NO_BODY, NAN},
      {"physics_apply_torque", {1}, PHYSICS_NO_BODY, NAN},
      {"physics_get_density", {0}, PHYSICS_NO_BODY, -1},
      {"physics_set_friction", {0, 1}, PHYSICS_NO_BODY, 0},
      {"physics_test_overlap", {0, 0, 0, -1}, PHYSICS_NO_BODY, 0},
      {"physics_draw_debug", {}, PHYSICS_NO_WORLD, NAN},
      {"physics_joint_delete", {1}, PHYSICS_NO_WORLD, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const double got = Call(c.row, bare, c.arguments);
    // The whole list is compared, so a second message from the same call fails too. Reports()
    // hands over what has gathered since it was last read, which keeps one case from seeing the
    // messages of another.
    EXPECT_EQ(Reports(), std::vector<std::string>{c.message});
    // NaN compares unequal to itself, so a row that sets no result has to be tested with isnan and
    // not with EXPECT_EQ.
    if (std::isnan(c.result)) EXPECT_TRUE(std::isnan(got)) << got;
    else EXPECT_EQ(got, c.result);
  }
  // The body is looked for before the world.
  room->room.m_world = world;
  // The world is back and the answer is the same as in the table, where both were missing.
  EXPECT_EQ(Call("physics_get_density", bare, {0}), -1);
  EXPECT_EQ(Reports(), std::vector<std::string>{PHYSICS_NO_BODY});
  // Without any room.
  Run_CurrentRoom = nullptr;
  Call("physics_world_create", {0.1});
  Call("physics_world_gravity", {0, 1});
  EXPECT_EQ(Reports(), (std::vector<std::string>{PHYSICS_NO_ROOM, PHYSICS_NO_ROOM}));
  // The current room is a global that outlives this test body, so it is pointed at the test room
  // again.
  Run_CurrentRoom = &room->room;
}

// A second physics_world_create on a room that has a world must adjust that world in place.
// Replacing it would leave instances linked to bodies of a world that is gone.
TEST_F(PhysicsFunctions, CreatingAWorldTwiceChangesItsScaleAndKeepsItsBodies) {
  // Loads the objects and makes the room by hand, as the test needs a room that has no world yet
  // and whose speed it can set first.
  ASSERT_TRUE(Load(&StandardObjects));
  room = new TestRoom();
  // Set before the create call, which copies the room speed into m_updateSpeed: 30 here, and 45 on
  // the second call below.
  room->room.m_speed = 30;
  Call("physics_world_create", {0.1});
  ASSERT_NE(World(), nullptr);
  EXPECT_EQ(World()->m_updateSpeed, 30);
  // 10 iterations and a gravity of (0, 10) are what a new world has when a script sets neither.
  EXPECT_EQ(World()->m_iterations, 10);
  EXPECT_EQ(World()->m_world->GetGravity(), b2Vec2(0, 10));
  CInstance* ball = Body(kBall, 100, 0, Circle(5));
  // Remembered so that the pointer comparison after the second call can tell an adjusted world
  // from a new one.
  CPhysicsWorld* world = World();
  room->room.m_speed = 45;
  Call("physics_world_create", {0.5});
  EXPECT_EQ(World(), world);
  // 0.5 has an exact float form, so the exact comparison holds.
  EXPECT_EQ(World()->m_scale, 0.5f);
  EXPECT_EQ(World()->m_updateSpeed, 45);
  EXPECT_NE(ball->m_physicsObject, nullptr);
  Call("physics_world_update_speed", {120});
  Call("physics_world_update_iterations", {4});
  // Gravity goes to the library as given, with no pixel conversion: (1, -2) is read back as (1,
  // -2) although the scale is now 0.5.
  Call("physics_world_gravity", {1, -2});
  Call("physics_pause_enable", {1});
  EXPECT_EQ(World()->m_updateSpeed, 120);
  EXPECT_EQ(World()->m_iterations, 4);
  EXPECT_EQ(World()->m_world->GetGravity(), b2Vec2(1, -2));
  EXPECT_TRUE(World()->m_paused);
  EXPECT_TRUE(Reports().empty());
}

// Follows one definition from the setter rows into the record, and from there through a bind into
// the library body, then changes the record again to show that the two are separate.
TEST_F(PhysicsFunctions, FixtureRowsWriteTheDefinition) {
  StandardWorld();
  const double f = Call("physics_fixture_create");
  Call("physics_fixture_set_density", {f, 2});
  Call("physics_fixture_set_restitution", {f, 0.25});
  Call("physics_fixture_set_friction", {f, 0.75});
  // 65537 is 65536 + 1, so the low 16 bits that the library's group index can hold are 1.
  Call("physics_fixture_set_collision_group", {f, 65537});
  // 0.6 must count as true here and 0.4 as false in the awake row below, so these flags are not
  // simply "anything but zero".
  Call("physics_fixture_set_sensor", {f, 0.6});
  Call("physics_fixture_set_linear_damping", {f, 0.5});
  Call("physics_fixture_set_angular_damping", {f, 0.125});
  Call("physics_fixture_set_awake", {f, 0.4});
  Call("physics_fixture_set_kinematic", {f});
  // Half extents in pixels. At 0.1 metres per pixel 10 and 20 become 1 and 2 metres, and the
  // library stores the corner (+x, +y) of a box as vertex 2.
  Call("physics_fixture_set_box_shape", {f, 10, 20});
  // Find gives the record itself, so the later edge shape call is visible through d without
  // looking it up again.
  const CPhysicsFixture* d = CPhysicsFixture::Find(int32_t(f));
  EXPECT_EQ(d->m_definition.density, 2);
  EXPECT_EQ(d->m_definition.restitution, 0.25f);
  EXPECT_EQ(d->m_definition.friction, 0.75f);
  EXPECT_EQ(d->m_definition.filter.groupIndex, 1) << "cut to 16 bits";
  EXPECT_TRUE(d->m_definition.isSensor);
  EXPECT_EQ(d->m_linearDamping, 0.5f);
  EXPECT_EQ(d->m_angularDamping, 0.125f);
  EXPECT_FALSE(d->m_awake);
  EXPECT_TRUE(d->m_kinematic);
  EXPECT_EQ(d->Shape(), EPhysicsShape::Box);
  EXPECT_FLOAT_EQ(d->m_polygon.m_vertices[2].x, 1);
  EXPECT_FLOAT_EQ(d->m_polygon.m_vertices[2].y, 2);
  CInstance* instance = room->Create(kGhost, 0, 0);
  // The result is the id of the new fixture on its body, counted from 0. The same id is what
  // physics_get_density and physics_remove_fixture take.
  EXPECT_EQ(Call("physics_fixture_bind", instance, {f, -1}), 0);
  b2Body* body = BodyOf(instance);
  // The awake and damping values live in the record and not in the library's fixture definition,
  // so the bind has to carry them to the body separately.
  EXPECT_FALSE(body->IsAwake());
  EXPECT_EQ(body->GetLinearDamping(), 0.5f);
  EXPECT_EQ(body->GetFixtureList()->GetFilterData().groupIndex, 1);
  EXPECT_TRUE(body->GetFixtureList()->IsSensor());
  // Changing the definition afterwards changes nothing bound.
  Call("physics_fixture_set_friction", {f, 0.1});
  // Still 0.75: the bound fixture holds its own copy.
  EXPECT_EQ(body->GetFixtureList()->GetFriction(), 0.75f);
  Call("physics_fixture_set_edge_shape", {f, 0, 0, 10, 0});
  // The same definition changes from a box to an edge. Its two points are again converted, 10
  // pixels to 1 metre.
  EXPECT_EQ(d->m_pointCount, 2);
  EXPECT_FLOAT_EQ(d->m_edge.m_vertex2.x, 1);
  EXPECT_TRUE(Reports().empty());
}

// Covers the rows that address a fixture already on a body by the id the bind returned, and the
// results of removing one.
TEST_F(PhysicsFunctions, BoundFixtureValuesAreReadAndWrittenByTheirIds) {
  StandardWorld();
  CInstance* ball = Body(kBall, 0, 0, Circle(5, 2));
  EXPECT_EQ(Call("physics_get_density", ball, {0}), 2);
  // An unknown id reads 0 and makes no report, unlike an instance without a body, which reads -1
  // and is reported.
  EXPECT_EQ(Call("physics_get_density", ball, {7}), 0) << "an id the body does not have";
  const float mass = BodyOf(ball)->GetMass();
  EXPECT_EQ(Call("physics_set_density", ball, {0, 4}), 0);
  // Mass is density times area, so going from 2 to 4 doubles it. The library does not recompute
  // the mass when a fixture's density is set; without a reset in the row the old mass would stay.
  EXPECT_FLOAT_EQ(BodyOf(ball)->GetMass(), 2 * mass) << "the mass follows at once";
  Call("physics_set_density", ball, {0, -1});
  // The text is the library's own assertion, passed to the console with its trailing space. The
  // call is abandoned and the test goes on.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"b2IsValid(density) && density >= 0.0f "}));
  Call("physics_set_friction", ball, {0, 0.5});
  Call("physics_set_restitution", ball, {0, 0.3});
  EXPECT_FLOAT_EQ(Call("physics_get_friction", ball, {0}), 0.5);
  EXPECT_FLOAT_EQ(Call("physics_get_restitution", ball, {0}), 0.3f);
  // Removal for every instance of the target: the last one decides.
  CInstance* second = Body(kBall, 50, 0, Circle(5));
  // Targeting the object removes fixture 0 from both balls and gives 1.
  EXPECT_EQ(Call("physics_remove_fixture", {double(kBall), 0}), 1);
  // 0 because the call by object above already took this fixture, which also proves that it
  // reached the second ball.
  EXPECT_EQ(Call("physics_remove_fixture", {double(second->id), 0}), 0);
  EXPECT_EQ(Call("physics_remove_fixture", {double(kWall), 0}), -1) << "no instance";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(PhysicsFunctions, ForcesAndImpulsesMoveOnlyDynamicBodies) {
  StandardWorld();
  // Without gravity any velocity measured below comes from the calls.
  World()->SetGravity(0, 0);
  CInstance* ball = Body(kBall, 0, 0, Circle(5));
  b2Body* body = BodyOf(ball);
  // Put to sleep on purpose, so the impulse has to wake the body as well as move it.
  body->SetAwake(false);
  Call("physics_apply_impulse", ball, {0, 0, 2, 0});
  EXPECT_TRUE(body->IsAwake());
  // An impulse changes velocity by J / m with no step needed. It acts at the centre of the ball,
  // so it adds no spin.
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 2 / body->GetMass()) << "at once";
  Call("physics_apply_angular_impulse", ball, {1});
  EXPECT_GT(body->GetAngularVelocity(), 0);
  Call("physics_apply_local_impulse", ball, {0, 0, 0, 3});
  // The ball now has a spin but no step has run, so its angle is still 0 and the local axes match
  // the world's. The y velocity is therefore exactly 3 / m.
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 3 / body->GetMass());

  CPhysicsFixture* kinematic = Box(5, 5, 0);
  // Set before Body() binds the definition, as the bind copies it.
  kinematic->m_kinematic = true;
  CInstance* mover = Body(kGhost, 100, 0, kinematic);
  Call("physics_apply_impulse", mover, {100, 0, 2, 0});
  Call("physics_apply_force", mover, {100, 0, 2, 0});
  Call("physics_apply_torque", mover, {5});
  // Forces and torques act during a step, so without this one the checks below would pass even if
  // they had been accepted.
  Steps(1);
  EXPECT_EQ(BodyOf(mover)->GetLinearVelocity(), b2Vec2(0, 0));
  EXPECT_EQ(BodyOf(mover)->GetAngularVelocity(), 0.0f);

  // Mass properties: the centre in pixels, the inertia about the origin.
  Call("physics_mass_properties", ball, {3, 10, 0, 5});
  EXPECT_FLOAT_EQ(body->GetMass(), 3);
  EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 1);
  // The library keeps the inertia about the centre of mass and adds the offset back when asked: 5
  // - 3 * 1 * 1 = 2 is stored, and 2 + 3 = 5 is read.
  EXPECT_FLOAT_EQ(body->GetInertia(), 5);
  Call("physics_mass_properties", ball, {3, 20, 0, 5});  // 5 - 3 * 2 * 2 < 0
  EXPECT_EQ(Reports(), (std::vector<std::string>{"m_I > 0.0f "}));
  // The second call fails its check before the centre is moved, so the 1 metre from the first call
  // stands and not 2.
  EXPECT_FLOAT_EQ(body->GetLocalCenter().x, 1);
}

TEST_F(PhysicsFunctions, AStaticBodyGivenAVelocityBecomesKinematic) {
  StandardWorld();
  CInstance* block = Body(kWall, 0, 0, Box(5, 5, 0));
  CPhysicsObject* object = block->m_physicsObject;
  // A zero velocity must not change the type, or a script that stops a wall would make it
  // kinematic.
  object->SetLinearVelocity(0, 0);
  EXPECT_EQ(object->m_body->GetType(), b2_staticBody);
  object->SetAngularVelocity(90);
  // Turning alone does not convert the body either, and the library ignores an angular velocity on
  // a static one.
  EXPECT_EQ(object->m_body->GetType(), b2_staticBody);
  EXPECT_EQ(object->m_body->GetAngularVelocity(), 0.0f);
  object->SetLinearVelocity(1, 0);
  EXPECT_EQ(object->m_body->GetType(), b2_kinematicBody);
  Steps(60);
  EXPECT_NEAR(object->m_body->GetPosition().x, 1.0f, 1e-4f) << "a metre in a second";
  // The step writes the body's position back to the instance in pixels: 1 metre / 0.1 = 10.
  EXPECT_NEAR(block->x, 10, 1e-3f);
}

// The boxes are 10 pixels wide, so the target at x = 100 covers 95 to 105. The probe is tested at
// the position and angle passed in, while its own body stays at the origin.
TEST_F(PhysicsFunctions, TheOverlapTestPlacesTheCallersFixtures) {
  StandardWorld();
  World()->SetGravity(0, 0);
  CInstance* probe = Body(kBall, 0, 0, Box(5, 5));
  CInstance* target = Body(kWall, 100, 0, Box(5, 5, 0));
  EXPECT_EQ(Call("physics_test_overlap", probe, {100, 0, 0, double(kWall)}), 1);
  EXPECT_EQ(Call("physics_test_overlap", probe, {80, 0, 0, double(kWall)}), 0);
  // Unturned at 88 the probe ends at 93, 2 pixels short of 95. Turned by 45 degrees its corner
  // reaches 5 * 1.414 = 7.07 further than its centre, to 95.07, and just overlaps.
  EXPECT_EQ(Call("physics_test_overlap", probe, {88, 0, 0, double(target->id)}), 0);
  EXPECT_EQ(Call("physics_test_overlap", probe, {88, 0, 45, double(target->id)}), 1) << "turned, its corner reaches";
  EXPECT_EQ(Call("physics_test_overlap", probe, {4, 0, 0, -1}), 1) << "-1: against its own body where it is";
  // At 20 the probe covers 15 to 25 and its own body ends at 5. At 4, in the line above, it covers
  // -1 to 9 and meets it.
  EXPECT_EQ(Call("physics_test_overlap", probe, {20, 0, 0, -1}), 0);
  CInstance* bare = room->Create(kGhost, 100, 0);
  // A target without a body counts as no overlap and is not reported, even though it stands right
  // at the tested point.
  EXPECT_EQ(Call("physics_test_overlap", probe, {100, 0, 0, double(bare->id)}), 0);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
