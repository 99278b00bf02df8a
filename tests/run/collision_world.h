// A small world for the collision stage, the queries and the planners: a
// writer-built image with 16 x 16 sprites and a handful of objects with
// collision events, a run-time room made current, and the collision tree's
// services in place. Instances are made as a script's instance_create makes
// them (so they enter the tree when it is on).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/instance.h"
#include "run/collision_events.h"
#include "run/collision_tree.h"
#include "run/commands.h"
#include "run/step_fixture.h"

enum : int32_t {
  kSprBox = 0,   // 16 x 16, box only, origin 0, 0
  kSprAnim = 1,  // 16 x 16, precise, two frames
  kSprDot = 2,   // 16 x 16, precise, only its top-left 4 x 4 pixels
};

enum : int32_t {
  kObjA = 0,      // collision with obj_b: row 1
  kObjB = 1,      // collision with obj_a: row 2; destroy: row 4
  kObjWall = 2,   // solid
  kObjChild = 3,  // child of obj_b
  kObjMover = 4,  // collision with obj_wall: row 3
  kObjAnim = 5,   // the animated precise sprite
};

enum : int {
  kRowAWithB = 1,
  kRowBWithA = 2,
  kRowMoverWithWall = 3,
  kRowBDestroyed = 4,
};

// Every entry of the collision tree, in tree order.
inline std::vector<CInstance*> CollisionTreeEntries() {
  std::vector<CInstance*> found;
  if (g_CollisionTree == nullptr) return found;
  const int32_t min[2] = {INT32_MIN, INT32_MIN}, max[2] = {INT32_MAX, INT32_MAX};
  g_CollisionTree->Search(
      min, max,
      [](CInstance* instance, void* context) {
        static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
        return true;
      },
      &found);
  return found;
}

// The collision tree, its rings and its service entries back to nothing.
inline void CollisionServicesReset() {
  Collision_FreeAll();
  Collision_FreePairs();
}

class CollisionWorld : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    ASSERT_TRUE(Load([this](gamedata::Writer& w) {
      gamedata::Sprite box;
      box.name = "spr_box";
      box.width = box.height = 16;
      box.bbox_right = box.bbox_bottom = 15;
      box.precise = false;
      box.frames = {gamedata::Label{}};
      gamedata::Sprite anim = box;
      anim.name = "spr_anim";
      anim.precise = true;
      anim.frames = {gamedata::Label{}, gamedata::Label{}};
      anim.masks = {std::vector<uint8_t>(256, 1), std::vector<uint8_t>(256, 1)};
      gamedata::Sprite dot = anim;
      dot.name = "spr_dot";
      dot.frames = {gamedata::Label{}};
      dot.masks = {std::vector<uint8_t>(256, 0)};
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) dot.masks[0][static_cast<size_t>(y * 16 + x)] = 1;
      w.AddSprt({box, anim, dot});
      gamedata::Object a = MakeObject("obj_a", {{EVENT_COLLISION, kObjB, kRowAWithB}});
      gamedata::Object b = MakeObject("obj_b", {{EVENT_COLLISION, kObjA, kRowBWithA}, {EVENT_DESTROY, 0, kRowBDestroyed}});
      gamedata::Object wall = MakeObject("obj_wall", {});
      wall.solid = true;
      gamedata::Object child = MakeObject("obj_child", {}, kObjB);
      gamedata::Object mover = MakeObject("obj_mover", {{EVENT_COLLISION, kObjWall, kRowMoverWithWall}});
      gamedata::Object animated = MakeObject("obj_anim", {});
      for (gamedata::Object* o : {&a, &b, &wall, &child, &mover}) o->sprite = kSprBox;
      animated.sprite = kSprAnim;
      w.AddObjt({a, b, wall, child, mover, animated});
      AddRooms(w);
    }));
  }
  // Rooms of the image (none by default).
  virtual void AddRooms(gamedata::Writer&) {}
  void TearDown() override {
    CollisionServicesReset();
    g_OptionFlags = 0;
    StepTest::TearDown();
  }

  // The tree on or off; the pair table follows.
  void UseTree(bool on) {
    Collision_FreeAll();
    g_OptionFlags = on ? OPTION_COLLISION_TREE : 0;
    CollisionPairs_Build();
  }

  // Runs the body once on each path of the stage (pair table, then tree),
  // each time in a fresh room.
  void ForBothPaths(const std::function<void(bool tree)>& body) {
    for (bool tree : {false, true}) {
      SCOPED_TRACE(tree ? "tree" : "pair table");
      UseTree(tree);
      TestRoom room;
      body(tree);
    }
  }

  CInstance* Make(int32_t object, float x, float y) { return Command_InstanceCreate(object, x, y); }

  static std::vector<CInstance*> TreeEntries() { return CollisionTreeEntries(); }

  // The rows run so far with the instance each ran for: "row@id".
  std::vector<std::string> Ran() const { return RowsWithIds(); }
  // How often the row ran for the instance.
  long Times(int row, const CInstance* instance) const {
    const std::vector<std::string> ran = Ran();
    return std::count(ran.begin(), ran.end(), At(row, instance));
  }
  static std::string At(int row, const CInstance* instance) {
    return std::to_string(row) + "@" + std::to_string(instance->id);
  }
};
