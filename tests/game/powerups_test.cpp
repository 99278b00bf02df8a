// The power-ups in runs of the real image: the walking mushroom family, the
// feather, the star and its invincibility, and the beanstalk, each in a
// small room the test builds with the controller and the hero's own events
// held still; the sounds and the music asked for are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/code.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/game_run.h"
#include "support/object_scene.h"

namespace {

using test_support::Alive;
using test_support::GameRun;
namespace obj = game::obj;
namespace spr = game::spr;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;

CInstance* Make(double x, double y, int32_t object) { return test_support::Place(x, y, object); }
double Var(CInstance* i, int32_t slot) { return test_support::VarOf(i, slot); }
std::vector<CInstance*> All(int32_t object) { return GameRun::Instances(object); }
// A row of 16 x 16 solids from x1 to x2 (exclusive) at y.
void Floor(double x1, double x2, double y) {
  for (double x = x1; x < x2; x += 16) Make(x, y, obj::obj_solid);
}
double Global(int32_t slot) { return Value_ToReal(GameRun::Global(slot)); }
void SetGlobal(int32_t slot, double v) { game::AssignReal(game::GlobalSlot(slot), v); }
double Builtin(int32_t position) { return game::BuiltinReal(All(obj::obj_persistent).at(0), position); }
void SetBuiltin(int32_t position, double v) {
  game::WriteBuiltin(All(obj::obj_persistent).at(0), position, ARRAY_INDEX_WHOLE, v);
}

// The sounds and the music the scripts asked for, by name, and the
// requests for the music playing now (which the stop asks for first).
std::vector<std::string> g_Sounds, g_Music;
int32_t g_Stops = 0;
SValue* RecordSound(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  g_Sounds.push_back(argc > 0 ? game::TextOf(args[0]) : "");
  game::SetResultReal(result, 0);
  return result;
}
SValue* RecordMusic(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  g_Music.push_back(argc > 0 ? game::TextOf(args[0]) : "");
  game::SetResultReal(result, 0);
  return result;
}
SValue* RecordPlaying(CInstance*, CInstance*, SValue* result, int, SValue**) {
  ++g_Stops;
  game::SetResultReal(result, -1);
  return result;
}

// The first room with the controller, the hero and the spinner still and
// the sound scripts recorded; more names objects held still too.
void Scene(int32_t steps, const std::function<void()>& setup, const std::function<void(int32_t)>& each,
           const std::vector<std::string>& more = {}) {
  g_Sounds.clear();
  g_Music.clear();
  g_Stops = 0;
  test_support::StillObjects still(more);
  test_support::SceneOptions o;
  o.rows = {{"vdl_Script_play_sound", CodeEntry_FromScript(&RecordSound)},
            {"vdl_Script_play_music", CodeEntry_FromScript(&RecordMusic)},
            {"vdl_Script_music", CodeEntry_FromScript(&RecordPlaying)}};
  o.controller_start = true;
  test_support::PlayScene(steps, setup, each, o);
}

}  // namespace

// ------------------------------------------------------------------ pick-ups

// What each item does to the power-up, the hit points, the score and the
// sounds when the hero touches it; every item is gone after.
TEST(PowerUps, PickUps) {
  struct Case {
    const char* what;
    int32_t object;
    double powerup, health;
    double powerupAfter, healthAfter, points;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"mushroom, small", obj::obj_mushroom_static, 0, 2, 1, 2, 1000, {"powerup"}},
      {"mushroom, big", obj::obj_mushroom, 1, 2, 1, 3, 1000, {"powerup"}},
      {"mushroom, fire at full health", obj::obj_mushroom_static, 2, 3, 2, 3, 1000, {"powerup"}},
      {"mushroom, feather above full health", obj::obj_mushroom_static, 3, 5, 3, 3, 1000, {"powerup"}},
      {"poison", obj::obj_poison_static, 1, 2, 1, 2, 0, {}},
      {"poison from a block", obj::obj_poison, 0, 1, 0, 1, 0, {}},
      {"extra life", obj::obj_1up_static, 1, 2, 1, 2, 8000, {}},
      {"extra life from a block", obj::obj_1up, 1, 2, 1, 2, 8000, {}},
      {"feather, small", obj::obj_feather, 0, 3, 3, 3, 1000, {"transform"}},
      {"feather, fire", obj::obj_feather_static, 2, 3, 3, 3, 1000, {"transform"}},
      {"feather, feather", obj::obj_feather_static, 3, 2, 3, 2, 1000, {"powerup"}},
      {"star", obj::obj_glimmerkin, 1, 2, 1, 2, 1000, {"powerup"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    double score = -1, powerup = -1, health = -1;
    Scene(3, [&] {
      SetGlobal(gv::powerup, c.powerup);
      SetBuiltin(bv::health, c.health);
      SetBuiltin(bv::score, 100);
      test_support::PlaceHero(165, 96);
      id = Make(160, 96, c.object)->id;
    }, [&](int32_t step) {
      if (step != 3) return;
      powerup = Global(gv::powerup);
      health = Builtin(bv::health);
      score = Builtin(bv::score);
    });
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(powerup, c.powerupAfter);
    EXPECT_EQ(health, c.healthAfter);
    EXPECT_EQ(score, 100 + c.points);
    std::vector<std::string> sounds = g_Sounds;
    sounds.erase(std::remove(sounds.begin(), sounds.end(), "sprout"), sounds.end());
    EXPECT_EQ(sounds, c.sounds);
  }
}

// ------------------------------------------------------------------ walkers

// How the walkers start and move: the direction toward the hero's side,
// the hop out of a block, the landing on a floor, a semisolid platform and
// under a ceiling, and the end below the room.
TEST(PowerUps, WalkersMove) {
  struct Case {
    const char* what;
    int32_t object;
    double x, y;  // the item
    double heroX;  // < 0: no hero
    std::function<void()> level;
    int32_t steps;
    double hspeed, yAfter, vspeed;  // after the steps
    double firstV;                  // vspeed after step 1
  };
  const Case cases[] = {
      {"placed on the floor, hero to the right", obj::obj_mushroom_static, 160, 96, 200,
       [] { Floor(96, 256, 112); }, 1, 1, 96, 0, 0},
      {"placed on the floor, hero level", obj::obj_1up_static, 160, 96, 160, [] { Floor(96, 256, 112); }, 1, 1, 96,
       0, 0},
      {"placed on the floor, no hero", obj::obj_poison_static, 160, 96, -1, [] { Floor(96, 256, 112); }, 1, -1, 96,
       0, 0},
      {"out of a block on the floor", obj::obj_mushroom, 160, 96, 100, [] { Floor(96, 256, 112); }, 1, -1, 94, -2,
       -2},
      {"placed in the air lands on the floor", obj::obj_mushroom_static, 160, 40, 200,
       [] { Floor(96, 256, 112); }, 40, 1, 96, 0, 0.25},
      {"falls onto a semisolid platform", obj::obj_mushroom_static, 160, 70, 100,
       [] { Make(160, 100, obj::obj_semisolid); }, 15, -1, 84, 0, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    double firstV = 99;
    Scene(c.steps, [&] {
      c.level();
      if (c.heroX >= 0) test_support::PlaceHero(c.heroX, 300);
      id = Make(c.x, c.y, c.object)->id;
    }, [&](int32_t step) {
      CInstance* item = Instance_FindById(id);
      ASSERT_NE(item, nullptr);
      if (step == 1) firstV = item->vspeed;
      if (step != c.steps) return;
      EXPECT_FLOAT_EQ(item->hspeed, c.hspeed);
      EXPECT_FLOAT_EQ(item->y, c.yAfter);
      EXPECT_FLOAT_EQ(item->vspeed, c.vspeed);
    });
    EXPECT_FLOAT_EQ(firstV, c.firstV);
  }
  // Rising into a ceiling: pushed below it and stopped; made in the air,
  // it has no direction yet.
  double top = 999, hspeed = 9;
  Scene(6, [&] {
    Make(160, 80, obj::obj_solid);
    test_support::PlaceHero(200, 300);
    Make(160, 98, obj::obj_mushroom);
  }, [&](int32_t) {
    CInstance* item = All(obj::obj_mushroom).at(0);
    top = std::min(top, static_cast<double>(item->y));
    hspeed = item->hspeed;
  });
  EXPECT_GE(top, 96);
  EXPECT_NEAR(hspeed, 0, 1e-5);
  // Wholly below the room: gone without a trace.
  int32_t id = -1;
  Scene(2, [&] {
    id = Make(160, Builtin(bv::room_height) + 1, obj::obj_mushroom_static)->id;
  }, [](int32_t) {});
  EXPECT_FALSE(Alive(id));
}
