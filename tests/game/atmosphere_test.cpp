// The level atmosphere objects in runs of the real image: each test builds
// its scene in the first room (the controller held still, view 0 turned on
// at 416 x 240), creates the object, runs game steps and reads its state
// after each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "core/random.h"
#include "core/vm_exec.h"
#include "effects/weather.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/code_row.h"
#include "support/console_capture.h"
#include "support/game_run.h"
#include "support/surface_picture.h"

namespace {

using test_support::CodeRow;
using test_support::GameRun;
namespace obj = game::obj;
namespace spr = game::spr;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;

double Var(CInstance* i, int32_t slot) { return Value_ToReal(i->GetSlot(slot)); }
void SetVar(CInstance* i, int32_t slot, double value) { game::AssignReal(i->GetSlot(slot), value); }
void Set(CInstance* i, int32_t position, double value, int32_t index = ARRAY_INDEX_WHOLE) {
  game::WriteBuiltin(i, position, index, value);
}
void SetGlobal(int32_t slot, double value) { game::AssignReal(game::GlobalSlot(slot), value); }

// Element k of an instance's array, and the array's length.
SValue* Row(CInstance* i, int32_t slot) {
  SValue* a = i->GetSlot(slot);
  return Value_Kind(a) == VALUE_ARRAY && a->arr != nullptr && a->arr->rowCount > 0 ? a : nullptr;
}
int32_t Length(CInstance* i, int32_t slot) {
  SValue* a = Row(i, slot);
  return a == nullptr ? 0 : a->arr->rows[0].length;
}
double At(CInstance* i, int32_t slot, int32_t k) {
  SValue* a = Row(i, slot);
  return a == nullptr || k >= a->arr->rows[0].length ? NAN : Value_ToReal(&a->arr->rows[0].values[k]);
}
void Put(CInstance* i, int32_t slot, int32_t k, double value) {
  game::Value v(value);
  Value_ArraySetElement(i->GetSlot(slot), v.get(), k);
}

CInstance* Make(double x, double y, int32_t object) {
  CInstance* i = Instance_FindById(Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object));
  EXPECT_NE(i, nullptr);
  return i;
}

// The names play_sound was asked for.
std::vector<std::string> g_Played;
SValue* RecordSound(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  g_Played.push_back(argc > 0 ? game::TextOf(args[0]) : "");
  game::SetResultReal(result, 0);
  return result;
}

// The first room with the controller held still: setup builds the scene at
// the end of step 1 (with `effects` 2 and `frames` 0), each runs after every
// further step, numbered from 1.
struct Scene {
  int32_t steps = 1;
  double effects = 2;
  std::function<void(CInstance* controller)> setup;
  std::function<void(int32_t step)> each;
};

void Play(const Scene& scene) {
  std::vector<std::unique_ptr<CodeRow>> held;
  static const auto nothing = [](CInstance*, CInstance*) {};
  for (int32_t k = 0; k < game::kCodeCount; ++k) {
    const char* name = g_GameCodeEntries[k].name;
    if (name != nullptr && std::string(name).rfind("vdl_Object_obj_persistent_", 0) == 0)
      held.push_back(std::make_unique<CodeRow>(name, +nothing));
  }
  CodeRow sound("vdl_Script_play_sound", CodeEntry_FromScript(&RecordSound));
  g_Played.clear();
  GameRun run;
  GameRun::Options o;
  o.from_file = true;
  const double epsilon = g_MathEpsilon;
  o.steps = scene.steps + 1;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      CInstance* controller = GameRun::Instances(obj::obj_persistent).at(0);
      g_MathEpsilon = 0.00001;
      // What the game's start gives the globals these objects read.
      SetGlobal(gv::frames, 0);
      SetGlobal(gv::effects, scene.effects);
      SetGlobal(gv::strength, 256);
      SetGlobal(gv::camz, 0);
      Set(controller, bv::view_enabled, 1);
      Set(controller, bv::view_visible, 1, 0);
      Set(controller, bv::view_xview, 0, 0);
      Set(controller, bv::view_yview, 0, 0);
      Set(controller, bv::view_wview, 416, 0);
      Set(controller, bv::view_hview, 240, 0);
      if (scene.setup) scene.setup(controller);
      return;
    }
    if (scene.each) scene.each(step - 1);
  };
  test_support::ConsoleCapture log(g_RunnerLog);
  EXPECT_EQ(run.Run(o), 0) << log.text;
  g_MathEpsilon = epsilon;
}

// ------------------------------------------------------------ particles

TEST(DepthParticles, CountFollowsTheRoomArea) {
  struct Case {
    double width, height;
    int32_t count;
  } const cases[] = {{9600, 240, 400}, {427, 240, 18}, {20, 240, 1}, {0, 240, 0}, {416, 0, 0}};
  for (const Case& c : cases) {
    int32_t count = -1;
    Scene scene;
    scene.setup = [&](CInstance* controller) {
      Set(controller, bv::room_width, c.width);
      Set(controller, bv::room_height, c.height);
      CInstance* p = Make(0, 0, obj::obj_particles);
      count = Length(p, game::iv::part_x);
      for (int32_t slot : {iv::part_sprite, iv::part_y, iv::part_z, iv::part_xspeed, iv::part_yspeed, iv::part_zspeed})
        EXPECT_EQ(Length(p, slot), count) << c.width;
      EXPECT_EQ(Var(p, iv::part_maxz), 512);
    };
    Play(scene);
    EXPECT_EQ(count, c.count) << c.width << " x " << c.height;
  }
}

// The same seed replayed through the random built-ins in the order the
// particles take them: a speck seven calls, a butterfly six.
TEST(DepthParticles, RandomCallsComeInAFixedOrder) {
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    Set(controller, bv::room_width, 2400);
    Set(controller, bv::room_height, 240);
    Random_SetSeed(1234);
    CInstance* p = Make(0, 0, obj::obj_particles);
    Random_SetSeed(1234);
    int32_t butterflies = 0;
    for (int32_t k = 0; k < 100; ++k) {
      const bool speck = Direct_IRandom(32) > 0;
      butterflies += speck ? 0 : 1;
      const double want[7] = {double(speck ? spr::spr_particle : spr::spr_butterfly),
                              Direct_Random(2400),
                              Direct_Random(240),
                              speck ? Direct_RandomRange(128, 256) : Direct_RandomRange(64, 512),
                              Direct_RandomRange(-0.5, 0.5),
                              Direct_RandomRange(-0.5, 0.5),
                              speck ? Direct_RandomRange(-2, 2) : 0};
      const int32_t slots[7] = {iv::part_sprite, iv::part_x,      iv::part_y,     iv::part_z,
                                iv::part_xspeed, iv::part_yspeed, iv::part_zspeed};
      for (int32_t s = 0; s < 7; ++s) ASSERT_DOUBLE_EQ(At(p, slots[s], k), want[s]) << k << " field " << s;
    }
    // With a hundred draws at 1 in 33 the seed should give some of each.
    EXPECT_GT(butterflies, 0);
    EXPECT_LT(butterflies, 100);
  };
  Play(scene);
}

// A particle past an edge turns on the next step and is back where it was;
// specks turn in depth past 512 and below 64; butterflies never do.
TEST(DepthParticles, TurnBackAtTheRoomEdgesAndDepthLimits) {
  struct Case {
    const char* what;
    double sprite, x, y, z, xs, ys, zs;
  } const cases[] = {
      {"right", spr::spr_particle, 415.75, 100, 200, 0.5, 0, 0},
      {"left", spr::spr_particle, 0.25, 100, 200, -0.5, 0, 0},
      {"bottom", spr::spr_particle, 100, 239.75, 200, 0, 0.5, 0},
      {"top", spr::spr_particle, 100, 0.25, 200, 0, -0.5, 0},
      {"far", spr::spr_particle, 100, 100, 511, 0, 0, 1.5},
      {"near", spr::spr_particle, 100, 100, 65, 0, 0, -1.5},
      {"butterfly", spr::spr_butterfly, 415.75, 100, 511, 0.5, 0, 1.5},
  };
  for (const Case& c : cases) {
    CInstance* p = nullptr;
    std::vector<double> xs, ys, zs;
    Scene scene;
    scene.steps = 3;
    scene.setup = [&](CInstance* controller) {
      Set(controller, bv::room_width, 416);
      Set(controller, bv::room_height, 240);
      p = Make(0, 0, obj::obj_particles);
      SetVar(p, iv::part_num, 1);
      const double fields[7] = {c.sprite, c.x, c.y, c.z, c.xs, c.ys, c.zs};
      const int32_t slots[7] = {iv::part_sprite, iv::part_x,      iv::part_y,     iv::part_z,
                                iv::part_xspeed, iv::part_yspeed, iv::part_zspeed};
      for (int32_t s = 0; s < 7; ++s) Put(p, slots[s], 0, fields[s]);
    };
    scene.each = [&](int32_t) {
      xs.push_back(At(p, iv::part_x, 0));
      ys.push_back(At(p, iv::part_y, 0));
      zs.push_back(At(p, iv::part_z, 0));
    };
    Play(scene);
    ASSERT_EQ(xs.size(), 3u) << c.what;
    // Out in step 1, back in step 2, on the way in step 3.
    const double dz = c.zs;
    EXPECT_DOUBLE_EQ(xs[0], c.x + c.xs) << c.what;
    EXPECT_DOUBLE_EQ(xs[1], c.x) << c.what;
    EXPECT_DOUBLE_EQ(xs[2], c.x - c.xs) << c.what;
    EXPECT_DOUBLE_EQ(ys[1], c.y) << c.what;
    EXPECT_DOUBLE_EQ(ys[2], c.y - c.ys) << c.what;
    if (c.sprite == spr::spr_butterfly) {
      // Butterflies have no depth limits: nothing turns them in depth.
      EXPECT_DOUBLE_EQ(zs[2], c.z + 3 * c.zs) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(zs[0], c.z + dz) << c.what;
      EXPECT_DOUBLE_EQ(zs[1], c.z) << c.what;
      EXPECT_DOUBLE_EQ(zs[2], c.z - dz) << c.what;
    }
  }
}

// The arguments of every draw_sprite_3d_ext call.
std::vector<std::vector<double>> g_Draws;
SValue* RecordDraw(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  std::vector<double> a;
  for (int k = 0; k < argc; ++k) a.push_back(Value_ToReal(args[k]));
  g_Draws.push_back(a);
  game::SetResultReal(result, 0);
  return result;
}

TEST(DepthParticles, DrawnAboveLevelZeroWithDepthAlphaAndFacing) {
  CodeRow draw("vdl_Script_draw_sprite_3d_ext", CodeEntry_FromScript(&RecordDraw));
  for (double effects : {-1.0, 0.0, 1.0, 2.0}) {
    std::vector<std::vector<double>> drawn;
    Scene scene;
    scene.effects = effects;
    scene.setup = [&](CInstance* controller) {
      Set(controller, bv::room_width, 72);
      Set(controller, bv::room_height, 240);
      CInstance* p = Make(0, 0, obj::obj_particles);
      const double rows[3][4] = {{spr::spr_particle, 64, 0.5, 0},
                                 {spr::spr_particle, 512, 0.5, 0},
                                 {spr::spr_butterfly, 300, -0.25, 0}};
      for (int32_t k = 0; k < 3; ++k) {
        Put(p, iv::part_sprite, k, rows[k][0]);
        Put(p, iv::part_x, k, 10);
        Put(p, iv::part_y, k, 20);
        Put(p, iv::part_z, k, rows[k][1]);
        Put(p, iv::part_xspeed, k, rows[k][2]);
      }
      SetGlobal(gv::frames, 12);
      g_Draws.clear();
      vdl_Object_obj_particles_Draw_0(p, p);
      drawn = g_Draws;
    };
    Play(scene);
    if (effects < 0.5) {
      EXPECT_TRUE(drawn.empty()) << effects;
      continue;
    }
    ASSERT_EQ(drawn.size(), 3u) << effects;
    // sprite, sub-image, x, y, z, x scale, y scale, angle, colour, alpha
    const std::vector<double> want[3] = {
        {double(spr::spr_particle), 0, 10, 20, 64, 0.25, 0.25, 0, 16777215, 0.9375},
        {double(spr::spr_particle), 0, 10, 20, 512, 0.25, 0.25, 0, 16777215, 0.5},
        {double(spr::spr_butterfly), 1.5, 10, 20, 300, -0.5, 0.5, 0, 16777215, 1},
    };
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(drawn[k], want[k]) << effects << " particle " << k;
  }
}

using test_support::Pixels;

// A butterfly drawn at the view's centre faces the way it flies: the
// picture moving left is the one moving right mirrored; with no x speed it
// is not seen at all.
TEST(DepthParticles, ButterflyFacesTheWayItFlies) {
  constexpr int32_t w = 64, h = 32;
  Pixels right, left, still;
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    Set(controller, bv::view_wview, w, 0);
    Set(controller, bv::view_hview, h, 0);
    CInstance* p = Make(0, 0, obj::obj_particles);
    SetVar(p, iv::part_num, 1);
    Put(p, iv::part_sprite, 0, spr::spr_butterfly);
    Put(p, iv::part_x, 0, w / 2);
    Put(p, iv::part_y, 0, h / 2);
    Put(p, iv::part_z, 0, 256);
    for (auto [speed, out] : {std::pair{0.25, &right}, std::pair{-0.25, &left}, std::pair{0.0, &still}}) {
      Put(p, iv::part_xspeed, 0, speed);
      *out = test_support::SurfacePicture(controller, w, h, [&] { vdl_Object_obj_particles_Draw_0(p, p); });
    }
  };
  Play(scene);
  ASSERT_EQ(right.size(), size_t(w * h));
  ASSERT_EQ(left.size(), right.size());
  int32_t lit = 0, unmirrored = 0, seen_still = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t r = right[size_t(y * w + x)] & 0xFFFFFF;
      lit += r != 0;
      unmirrored += r != (left[size_t(y * w + (w - 1 - x))] & 0xFFFFFF);
      seen_still += (still[size_t(y * w + x)] & 0xFFFFFF) != 0;
    }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(unmirrored, 0);
  EXPECT_EQ(seen_still, 0);
}

// ------------------------------------------------------------ rain

// The flash timer after each step from a strike, and the steps between the
// strikes under a fixed seed; no strike before step 240 and none at all at
// the lower graphics levels.
TEST(Rain, StrikesComeFromStep240OnlyAtTheHigherLevels) {
  for (double effects : {-1.0, 0.0, 1.0, 2.0}) {
    CInstance* rain = nullptr;
    std::vector<double> timer;
    Scene scene;
    scene.effects = effects;
    // Past the first strike and the second (at most 480) at the higher
    // levels; past step 240 at the lower.
    scene.steps = effects > 0.5 ? 520 : 300;
    scene.setup = [&](CInstance*) { rain = Make(0, 0, obj::obj_rain); };
    int32_t first = 0, drops = -1;
    scene.each = [&](int32_t step) {
      const double t = Var(rain, iv::thunder);
      timer.push_back(t);
      if (first == 0 && t > 0) first = step;
      if (step == 1) {
        // The first step's drops, spread over three view widths.
        drops = static_cast<int32_t>(GameRun::Instances(obj::obj_rain_particle).size());
        for (CInstance* d : GameRun::Instances(obj::obj_rain_particle)) {
          EXPECT_GE(d->x, -416 - 1);
          EXPECT_LE(d->x, 832);
        }
      }
    };
    Play(scene);
    EXPECT_EQ(drops, static_cast<int32_t>(4 + 2 * effects)) << effects;
    if (effects < 0.5) {
      EXPECT_EQ(first, 0) << effects;
      EXPECT_TRUE(g_Played.empty()) << effects;
      continue;
    }
    // The alarm rings at the end of step 240 counted from Create, before
    // that step's Step event lowers the timer once.
    ASSERT_GT(first, 0);
    EXPECT_EQ(first, 240) << effects;
    for (const std::string& s : g_Played) EXPECT_EQ(s, "thunder");
    // From the strike: 2 less 0.09375 per step down to -0.0625, then 0.
    std::vector<double> want;
    for (int32_t k = 1; k <= 22; ++k) want.push_back(2 - 0.09375 * k);
    want.push_back(0);
    std::vector<double> got(timer.begin() + first - 1, timer.begin() + first - 1 + 23);
    EXPECT_EQ(got, want) << effects;
    int32_t unveiled = 0;
    for (int32_t k = first - 1; k < first - 1 + 30; ++k) unveiled += timer[k] != 0 ? 1 : 0;
    EXPECT_EQ(unveiled, 22);
    // Later strikes come 120 to 240 steps apart.
    std::vector<size_t> strikes;
    for (size_t k = 1; k < timer.size(); ++k)
      if (timer[k] > 1.9 && timer[k - 1] <= 0) strikes.push_back(k);
    ASSERT_GE(strikes.size(), 2u);
    for (size_t k = 1; k < strikes.size(); ++k) {
      EXPECT_GE(strikes[k] - strikes[k - 1], 120u);
      EXPECT_LE(strikes[k] - strikes[k - 1], 240u);
    }
    EXPECT_EQ(g_Played.size(), strikes.size());
  }
}

// ------------------------------------------------------------ fog

// The light fog's look against its progress, and the progress where the
// fog stands so far right that no way is left to the room's end.
TEST(Fog, LightFogThickensWithTheViewsProgress) {
  using game::weather::FogProgress;
  using game::weather::LightFogLook;
  struct Case {
    double p, merge, streak, veil;
  } const looks[] = {{-0.5, 0, 0.03125, 0},          {0, 0, 0.03125, 0},        {0.25, 0.125, 0.03125, 0.0546875},
                     {0.5, 0.25, 0.0625, 0.109375}, {1, 0.5, 0.125, 0.21875}};
  for (const Case& c : looks) {
    const game::weather::FogLook look = LightFogLook(c.p);
    EXPECT_EQ(look.merge, c.merge) << c.p;
    EXPECT_EQ(look.streak_alpha, c.streak) << c.p;
    EXPECT_EQ(look.veil_alpha, c.veil) << c.p;
  }
  struct Way {
    double view_x, start, p;
  } const ways[] = {
      // Room 1600, view 416: the way runs from the start to 1184.
      {100, 100, 0}, {50, 100, 0}, {371, 100, 0.25}, {642, 100, 0.5}, {1184, 100, 1},
      // At or right of the room's end less a view: nothing to divide by.
      {1184, 1184, 0}, {1185, 1184, 1}, {1300, 1500, 0}, {1501, 1500, 1},
  };
  for (const Way& w : ways) EXPECT_EQ(FogProgress(w.view_x, 416, 1600, w.start), w.p) << w.view_x << " " << w.start;
}

// Drops in 24 steps with the view at places along a fog that starts at 100
// in a room 1600 wide: none up to a quarter of the way, one per 12 steps
// past it, one per 2 past halfway, one per step at the end; none at the
// lower graphics levels.
TEST(Fog, DrizzleComesInThreeStages) {
  struct Case {
    double effects, view_x;
    size_t drops;
  } const cases[] = {{2, 50, 0},   {2, 371, 0},   {2, 400, 2},   {2, 642, 2},  {1, 700, 12},
                     {2, 1184, 24}, {0, 1184, 0}, {-1, 1184, 0}};
  for (const Case& c : cases) {
    size_t drops = 0;
    Scene scene;
    scene.steps = 24;
    scene.effects = c.effects;
    scene.setup = [&](CInstance* controller) {
      Set(controller, bv::room_width, 1600);
      Set(controller, bv::view_xview, c.view_x, 0);
      Make(100, 200, obj::obj_fog_light);
      Make(0, 200, obj::obj_fog_strong);
    };
    scene.each = [&](int32_t step) {
      SetGlobal(gv::frames, step);
      drops = GameRun::Instances(obj::obj_rain_particle).size();
    };
    Play(scene);
    EXPECT_EQ(drops, c.drops) << c.effects << " at " << c.view_x;
  }
}

}  // namespace
