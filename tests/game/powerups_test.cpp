// The power-ups in runs of the real image: the walking mushroom family, the
// feather, the star and its invincibility, and the beanstalk, each in a
// small room the test builds with the controller and the hero's own events
// held still; the sounds and the music asked for are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace powerups_test {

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

// ------------------------------------------------------------------ feather

namespace {

std::string PhaseOf(CInstance* feather) {
  SValue* cell = game::Slot(feather, iv::action);
  return Value_Kind(cell) == VALUE_STRING ? Value_GetText(cell) : "?";
}

}  // namespace

// The rise ends on the step after the 26th move, 36.0425 pixels up; then a
// 5-step pause and the swings, the first one to the right, each turned by
// the x the step started from, each after a pause without acceleration.
TEST(Feather, RiseAndSway) {
  struct Trace {
    std::string phase;
    double x, y, hspeed, vspeed, depth, frame;
  };
  std::vector<Trace> trace;
  double xstart = 0, ystart = 0;
  Scene(200, [&] {
    Make(160, 60, obj::obj_solid);  // a ceiling it passes through
    CInstance* f = Make(160, 96, obj::obj_feather);
    xstart = f->xstart;
    ystart = f->ystart;
    trace.push_back({PhaseOf(f), f->x, f->y, f->hspeed, f->vspeed, f->depth, f->image_index});
  }, [&](int32_t) {
    CInstance* f = All(obj::obj_feather).at(0);
    trace.push_back({PhaseOf(f), f->x, f->y, f->hspeed, f->vspeed, f->depth, f->image_index});
  });
  ASSERT_EQ(trace.size(), 201u);
  EXPECT_EQ(trace[0].phase, "sprout");
  EXPECT_EQ(trace[0].depth, 0);
  EXPECT_NEAR(ystart - trace[26].y, 36.0425, 1e-3);
  EXPECT_EQ(trace[26].phase, "sprout");
  EXPECT_EQ(trace[27].phase, "nright");
  EXPECT_EQ(trace[27].depth, -2);
  EXPECT_FLOAT_EQ(trace[27].vspeed, 0);
  EXPECT_FLOAT_EQ(trace[27].y, trace[26].y) << "stopped before the move";
  // Alarm 0 of 5 from step 27 ends the pause in step 32.
  EXPECT_EQ(trace[31].phase, "nright");
  EXPECT_EQ(trace[32].phase, "right");
  EXPECT_FLOAT_EQ(trace[32].hspeed, 0.5f + 0.06f);
  EXPECT_NEAR(trace[32].vspeed, 1.75 - 0.08, 1e-5);
  int32_t turnsLeft = 0, turnsRight = 0;
  for (size_t k = 1; k < trace.size(); ++k) {
    const Trace& was = trace[k - 1];
    const Trace& now = trace[k];
    if (now.phase == "right") {
      EXPECT_EQ(now.frame, 0);
    }
    if (now.phase == "left") {
      EXPECT_EQ(now.frame, 1);
    }
    if (was.phase == "right" && now.phase == "nleft") {
      ++turnsLeft;
      EXPECT_GT(was.x, xstart + 32) << k;
      EXPECT_NEAR(now.hspeed, 0, 1e-6);
    } else if (was.phase == "right") {
      EXPECT_LE(was.x, xstart + 32) << k;
    }
    if (was.phase == "left" && now.phase == "nright") {
      ++turnsRight;
      EXPECT_LT(was.x, xstart) << k;
    } else if (was.phase == "left") {
      EXPECT_GE(was.x, xstart) << k;
    }
    if (was.phase == now.phase && (now.phase == "nleft" || now.phase == "nright") && k > 28) {
      EXPECT_NEAR(now.hspeed, 0, 1e-6) << k;
      EXPECT_NEAR(now.vspeed, was.vspeed, 1e-6) << k;
    }
  }
  EXPECT_GE(turnsLeft, 1);
  EXPECT_GE(turnsRight, 1);
}

// --------------------------------------------------------------------- star

// A star in a level that has played no music yet (a user level without
// music of its own): there is no music to stop, at the start or at the end
// of the music time, and the run goes on.
TEST(Star, InvincibilityBeforeAnyMusic) {
  size_t effects = 0;
  test_support::StillObjects manager({"obj_level_manager"});
  test_support::SceneOptions o;
  o.controller_start = true;
  test_support::PlayScene(3, [&] {
    Make(0, 0, obj::obj_level_manager);
    test_support::PlaceHero(100, 100);
    Make(0, 0, obj::obj_invincibility)->SetAlarm(0, 2);
  }, [&](int32_t) { effects = All(obj::obj_invincibility).size(); }, o);
  EXPECT_EQ(effects, 1u) << "the end of the music, in its tail";
}


// The star hops off every floor at 5 a step, walks at 1 toward the hero's
// side from its first landing and turns at walls.
TEST(Star, BouncesAndTurns) {
  std::vector<double> landings;
  double firstH = 9;
  bool turned = false, inWall = false;
  Scene(120, [&] {
    Floor(96, 256, 112);
    for (double y = 0; y < 112; y += 16) Make(208, y, obj::obj_solid);  // a wall it cannot hop over
    test_support::PlaceHero(170, 300);
    CInstance* star = Make(160, 60, obj::obj_glimmerkin);
    EXPECT_FLOAT_EQ(star->image_speed, 0.5f);
    EXPECT_FLOAT_EQ(star->hspeed, 0);
  }, [&](int32_t) {
    CInstance* star = All(obj::obj_glimmerkin).at(0);
    if (star->vspeed == -5.0f) {
      landings.push_back(star->y);
      if (firstH == 9) firstH = star->hspeed;
    }
    turned = turned || star->hspeed < -0.5f;
    inWall = inWall || star->x + 15 >= 208;
  });
  ASSERT_GE(landings.size(), 2u);
  for (double y : landings) EXPECT_FLOAT_EQ(y, 96 - 5) << "bounced from the floor's top";
  EXPECT_FLOAT_EQ(firstH, 1);
  EXPECT_TRUE(turned);
  EXPECT_FALSE(inWall);
}

// One star: 640 steps of its music, then 89 more of the tail with the level
// music back; the hero is held invulnerable throughout and freed at the
// end; the effect stays on the hero.
TEST(Star, InvincibilityTimeline) {
  int32_t managerAlarm = -9, endStep = -1;
  std::vector<double> invulnerable;
  double followX = 0, followY = 0;
  int32_t stopsAtStart = -1, stopsAtEnd = -1;
  std::vector<std::string> musicAtStart;
  Scene(740, [&] {
    Make(0, 0, obj::obj_level_manager);
    test_support::PlaceHero(100, 100);
    Make(0, 0, obj::obj_invincibility);
    stopsAtStart = g_Stops;
    musicAtStart = g_Music;
  }, [&](int32_t step) {
    CInstance* hero = All(obj::obj_player).at(0);
    const auto effect = All(obj::obj_invincibility);
    if (step == 10) hero->SetPosition(200, 50);
    if (step == 11) {
      followX = effect.at(0)->x;
      followY = effect.at(0)->y;
      EXPECT_EQ(effect.at(0)->mask_index, spr::spr_playermask_small);
    }
    if (step == 640) {
      managerAlarm = All(obj::obj_level_manager).at(0)->GetAlarm(0);
      stopsAtEnd = g_Stops;
    }
    if (endStep < 0 && effect.empty()) endStep = step;
    invulnerable.push_back(Var(hero, iv::invulnerable));
  }, {"obj_level_manager"});
  EXPECT_EQ(musicAtStart, std::vector<std::string>{"invincibility"});
  EXPECT_EQ(stopsAtStart, 1) << "the music playing is stopped first";
  EXPECT_EQ(stopsAtEnd, 2);
  EXPECT_EQ(managerAlarm, 1) << "the level music comes back next step";
  EXPECT_EQ(endStep, 729);
  EXPECT_EQ(std::count(invulnerable.begin(), invulnerable.begin() + 728, 1.0), 728);
  EXPECT_EQ(invulnerable[728], 0);
  EXPECT_FLOAT_EQ(followX, 200);
  EXPECT_FLOAT_EQ(followY, 50);
}

// A further star restarts the time and the music, during the music or in
// the tail (where it also cancels the end); there is never a second effect.
TEST(Star, SecondStar) {
  struct Case {
    const char* what;
    int32_t left;  // the effect's alarm 0 when the test starts
    int32_t starAt;
  };
  const Case cases[] = {{"during the music", 200, 50}, {"in the tail", 20, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t most = 0;
    int32_t alarm0 = -9, alarm1 = -9;
    std::vector<std::string> music;
    bool alive = false;
    Scene(c.starAt + 150, [&] {
      Make(0, 0, obj::obj_level_manager);
      test_support::PlaceHero(100, 100);
      Make(0, 0, obj::obj_invincibility)->SetAlarm(0, c.left);
    }, [&](int32_t step) {
      const auto effect = All(obj::obj_invincibility);
      most = std::max(most, effect.size());
      if (step == c.starAt) {
        g_Music.clear();
        Make(96, 100, obj::obj_glimmerkin);
      }
      if (step == c.starAt + 2) {
        alarm0 = effect.at(0)->GetAlarm(0);
        alarm1 = effect.at(0)->GetAlarm(1);
        music = g_Music;
      }
      if (step == c.starAt + 150) alive = !effect.empty();
    }, {"obj_level_manager"});
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(alarm0, 639) << "640 from the step after the star";
    EXPECT_EQ(alarm1, -1);
    EXPECT_EQ(music, std::vector<std::string>{"invincibility"});
    EXPECT_TRUE(alive);
  }
}

// Inside a pipe the effect follows the hero's pipe form; leaving the room
// carries the time left over when more than 5 steps are left, else stops
// the music.
TEST(Star, WarpAndRoomEnd) {
  double x = 0, y = 0;
  Scene(2, [&] {
    Make(50, 60, obj::obj_player_warp);
    Make(0, 0, obj::obj_invincibility);
  }, [&](int32_t step) {
    if (step != 2) return;
    x = All(obj::obj_invincibility).at(0)->x;
    y = All(obj::obj_invincibility).at(0)->y;
  }, {"obj_player_warp"});
  EXPECT_FLOAT_EQ(x, 50);
  EXPECT_FLOAT_EQ(y, 60);

  struct Case {
    int32_t left;
    double carried;
    int32_t stops;
  };
  const Case cases[] = {{300, 300, 0}, {6, 6, 0}, {5, 0, 1}, {-1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    double carried = -1;
    int32_t stops = -1;
    Scene(1, [&] {
      SetGlobal(gv::glimmerkin, 0);
      CInstance* effect = Make(0, 0, obj::obj_invincibility);
      effect->SetAlarm(0, c.left);
      g_Stops = 0;
      vdl_Object_obj_invincibility_Other_5(effect, effect);
      carried = Global(gv::glimmerkin);
      stops = g_Stops;
      SetGlobal(gv::glimmerkin, 0);
    }, [](int32_t) {});
    EXPECT_EQ(carried, c.carried);
    EXPECT_EQ(stops, c.stops);
  }
}

// ----------------------------------------------------------------- beanstalk

// The stalk rises a pixel a step out of its block and lays a segment at its
// start every 16 steps; a wall above stops it right under the wall, and the
// segments stop with it on the 16-pixel grid and sway. Without a wall it
// lays no more once its head is wholly above the room's top.
TEST(Beanstalk, GrowsToTheWallOrTheTop) {
  struct Case {
    const char* what;
    bool wall;
    size_t segments;
  };
  const Case cases[] = {{"under a wall", true, 4}, {"to the room's top", false, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t firstSegment = -1;
    double headY = 0, headV = 9;
    int32_t headSprite = -1;
    std::vector<double> ys;
    bool snapped = true, swaying = true;
    size_t segments = 0;
    Scene(250, [&] {
      Make(160, 96, obj::obj_solid);  // the block it grows out of
      if (c.wall) Make(160, 16, obj::obj_solid);
      Make(160, 96, obj::obj_beanstalk);
    }, [&](int32_t step) {
      const auto vines = All(obj::obj_beanstalk_vine);
      if (firstSegment < 0 && !vines.empty()) {
        firstSegment = step;
        EXPECT_FLOAT_EQ(vines[0]->xstart, 160);
        EXPECT_FLOAT_EQ(vines[0]->ystart, 96);
      }
      segments = vines.size();
      if (step != 250) return;
      CInstance* head = All(obj::obj_beanstalk).at(0);
      headY = head->y;
      headV = head->vspeed;
      headSprite = head->sprite_index;
      for (CInstance* v : vines) {
        ys.push_back(v->y);
        snapped = snapped && std::fmod(v->y, 16) == 0 && v->vspeed == 0;
        swaying = swaying && v->image_speed == 0.25f;
      }
    });
    EXPECT_EQ(firstSegment, 16);
    EXPECT_EQ(segments, c.segments);
    if (c.wall) {
      EXPECT_FLOAT_EQ(headY, 32);
      EXPECT_FLOAT_EQ(headV, 0);
      EXPECT_EQ(headSprite, spr::spr_beanstalk_vine);
      EXPECT_TRUE(snapped);
      EXPECT_TRUE(swaying);
      std::sort(ys.begin(), ys.end());
      EXPECT_EQ(ys, (std::vector<double>{48, 64, 80, 96})) << "a column without gaps below the head";
    } else {
      EXPECT_FLOAT_EQ(headV, -1);
    }
  }
}
}  // namespace powerups_test
