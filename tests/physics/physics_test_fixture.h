// The physics tests' fixture: a writer-built game (objects with native
// event rows, see run/step_fixture.h) with the physics services and rows
// installed, a run-time room made current with a world of 0.1 metres per
// pixel stepping 60 times a second at room speed 60, and the run-time
// error report recorded.
//
// The standard objects: obj_ball and obj_wall have collision events for
// each other (rows 1 and 2), obj_ghost has none, obj_pebble is a child of
// obj_ball, obj_crate collides with itself (row 3).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "physics/physics.h"
#include "physics/physics_fixture.h"
#include "physics/physics_functions.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "run/step_fixture.h"
#include "support/fake_error_report.h"
#include "support/value_builders.h"

enum : int32_t {
  kBall = 0,
  kWall = 1,
  kGhost = 2,
  kPebble = 3,
  kCrate = 4,
};
enum : int {
  kRowBallHitsWall = 1,
  kRowWallHitsBall = 2,
  kRowCrateHitsCrate = 3,
};

class PhysicsTest : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    Physics_Install();
    Function_FreeAll();
    Function_Physics_Init();
  }
  void TearDown() override {
    delete room;
    room = nullptr;
    Function_FreeAll();
    g_PhysicsWorldStep = &Physics_LibraryStep;
    StepTest::TearDown();
  }

  static void StandardObjects(gamedata::Writer& w) {
    w.AddObjt({MakeObject("obj_ball", {{EVENT_COLLISION, kWall, kRowBallHitsWall}}),
               MakeObject("obj_wall", {{EVENT_COLLISION, kBall, kRowWallHitsBall}}), MakeObject("obj_ghost", {}),
               MakeObject("obj_pebble", {}, kBall),
               MakeObject("obj_crate", {{EVENT_COLLISION, kCrate, kRowCrateHitsCrate}})});
  }

  // Loads the standard objects and makes the room with its world.
  void StandardWorld() {
    ASSERT_TRUE(Load(&StandardObjects));
    MakeRoom();
  }
  void MakeRoom(float scale = 0.1f, int32_t updateSpeed = 60) {
    room = new TestRoom();
    room->room.m_speed = 60;
    room->room.m_world = new CPhysicsWorld(scale, updateSpeed);
  }
  CPhysicsWorld* World() const { return room->room.m_world; }
  float Scale() const { return World()->m_scale; }

  // Definitions in pixels, as the scripts make them.
  CPhysicsFixture* Box(float halfWidth, float halfHeight, float density = 1.0f) {
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetBoxShape(halfWidth * Scale(), halfHeight * Scale());
    f->m_definition.density = density;
    return f;
  }
  CPhysicsFixture* Circle(float radius, float density = 1.0f) {
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetCircleShape(radius * Scale());
    f->m_definition.density = density;
    return f;
  }
  // An instance of the object at (x, y) with the definition bound.
  CInstance* Body(int32_t object, float x, float y, CPhysicsFixture* f) {
    CInstance* instance = room->Create(object, x, y);
    EXPECT_GE(World()->BindFixture(f, instance, 0.0f, 0.0f), 0);
    return instance;
  }
  b2Body* BodyOf(const CInstance* instance) const {
    return instance->m_physicsObject != nullptr ? instance->m_physicsObject->m_body : nullptr;
  }
  // Game steps of the world.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) World()->Update(static_cast<float>(room->room.m_speed), false);
  }

  // A physics row called by name as compiled code calls it; its number
  // result, NaN for none.
  double Call(const char* name, CInstance* self, const std::vector<double>& arguments) {
    int32_t id = -1;
    EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
    std::vector<SValue> values;
    for (double a : arguments) values.push_back(MakeReal(a));
    std::vector<SValue*> pointers;
    for (SValue& v : values) pointers.push_back(&v);
    TestValue result;
    Function_CallByIndex(self, self, result.get(), static_cast<int32_t>(values.size()), id, pointers.data());
    return Value_Kind(result.get()) == VALUE_REAL ? result.get()->real : NAN;
  }
  double Call(const char* name, const std::vector<double>& arguments = {}) { return Call(name, nullptr, arguments); }

  // The rows run so far, in order of their numbers (a pair's two events run
  // in the library's fixture order).
  std::vector<int> SortedRows() const {
    std::vector<int> rows = Rows();
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The run-time error messages since the last look, then cleared.
  std::vector<std::string> Reports() {
    std::vector<std::string> out = report.messages;
    report.Clear();
    return out;
  }

  FakeErrorReport report;
  TestRoom* room = nullptr;
};
