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
#include "core/vm/vm_exec.h"
#include "effects/effects_script.h"
#include "effects/weather.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/code_row.h"
#include "support/console_capture.h"
#include "support/game_run.h"
#include "render/surfaces.h"
#include "support/surface_picture.h"

namespace atmosphere_test {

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
  // The controller stands still, and a hero the scene makes neither moves
  // nor draws itself: it is only a lit instance here, in a room without the
  // game's input set up.
  for (int32_t k = 0; k < game::kCodeCount; ++k) {
    const char* name = g_GameCodeEntries[k].name;
    if (name == nullptr) continue;
    for (const char* prefix : {"vdl_Object_obj_persistent_", "vdl_Object_obj_player_Step_", "vdl_Object_obj_player_Alarm_",
                               "vdl_Object_obj_player_Draw_"}) {
      if (std::string(name).rfind(prefix, 0) == 0) held.push_back(std::make_unique<CodeRow>(name, +nothing));
    }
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
      SetGlobal(gv::coins, 0);
      SetGlobal(gv::jadegem, 0);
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


// ------------------------------------------------------------ drawing

using test_support::Pixels;
namespace fn = game::fn;
namespace bg = game::bg;

double Call(CInstance* self, int32_t position, std::initializer_list<double> numbers) {
  return game::CallNumbers(self, self, position, numbers);
}
double Channel(uint32_t pixel, int shift) { return static_cast<double>((pixel >> shift) & 0xFF); }
double Red(uint32_t p) { return Channel(p, 16); }
double Green(uint32_t p) { return Channel(p, 8); }
double Blue(uint32_t p) { return Channel(p, 0); }
uint32_t At(const Pixels& pixels, int32_t w, int32_t x, int32_t y) { return pixels.at(size_t(y) * size_t(w) + size_t(x)); }

Pixels ReadSurface(int32_t id) {
  const int32_t w = Surface_GetWidth(id), h = Surface_GetHeight(id);
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(id)), 0, 0, w, h);
  if (block == nullptr) return {};
  Pixels out(block, block + size_t(w) * size_t(h));
  MemoryManager::Free(block);
  return out;
}

// A w x h surface filled with one opaque colour (red in the low byte).
int32_t Swatch(CInstance* self, int32_t w, int32_t h, double colour) {
  const double s = Call(self, fn::surface_create, {double(w), double(h)});
  Call(self, fn::surface_set_target, {s});
  Call(self, fn::draw_clear_alpha, {colour, 1});
  Call(self, fn::surface_reset_target, {});
  return static_cast<int32_t>(s);
}

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// ------------------------------------------------------------ god rays

// One set of rays at pixel (px, py) of a W x H view at time t, as the
// rays are meant to look.
double RayStrength(double px, double py, double w, double h, double t, double a, double b, double v) {
  const double dx = px + 0.25 * w, dy = py + h, length = std::hypot(dx, dy);
  const double c = dx / length;
  const double wave = Clamp01((0.45 + 0.15 * std::sin(c * a + t * v)) + (0.3 + 0.2 * std::cos(-c * b + t * v)));
  const double fade = std::min(1.0, std::max(0.625, (w - length) / w));
  return wave * fade;
}

// Nothing below the highest graphics level and nothing at strength 0; at
// strength 0.75 the pixels are the rays added at their own alpha; after
// the draw a grey rectangle comes out exactly grey (no shader, normal
// blending left behind).
TEST(GodRays, DrawnOnlyAtTheHighestLevelAsTheirFormula) {
  constexpr int32_t w = 416, h = 240;
  std::vector<std::pair<double, Pixels>> dark;
  Pixels rays;
  uint32_t after = 0;
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    SetGlobal(gv::frames, 64);
    CInstance* strong = Make(48, 0, obj::obj_godrays);
    CInstance* none = Make(0, 0, obj::obj_godrays);
    for (double effects : {1.0, 0.0, -1.0}) {
      SetGlobal(gv::effects, effects);
      dark.emplace_back(effects, test_support::SurfacePicture(controller, w, h, [&] {
                          vdl_Object_obj_godrays_Draw_0(strong, strong);
                        }));
    }
    SetGlobal(gv::effects, 2);
    dark.emplace_back(2, test_support::SurfacePicture(controller, w, h, [&] { vdl_Object_obj_godrays_Draw_0(none, none); }));
    rays = test_support::SurfacePicture(controller, w, h, [&] { vdl_Object_obj_godrays_Draw_0(strong, strong); });
    const Pixels grey = test_support::SurfacePicture(controller, 8, 8, [&] {
      vdl_Object_obj_godrays_Draw_0(strong, strong);
      Call(controller, fn::draw_set_colour, {4210752});
      Call(controller, fn::draw_rectangle, {0, 0, 8, 8, 0});
      Call(controller, fn::draw_set_colour, {16777215});
    });
    after = grey.at(4 * 8 + 4);
  };
  Play(scene);
  for (const auto& [effects, picture] : dark) {
    ASSERT_EQ(picture.size(), size_t(w * h));
    int32_t lit = 0;
    for (uint32_t p : picture) lit += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0) << effects;
  }
  ASSERT_EQ(rays.size(), size_t(w * h));
  const double power = 0.75, t = 2;
  const double tint[3] = {0.5, 0.75, 1.0};
  for (auto [x, y] : {std::pair{0, 0}, {100, 50}, {208, 120}, {300, 10}, {415, 239}, {40, 200}}) {
    const double px = x + 0.5, py = y + 0.5;
    const double s = RayStrength(px, py, w, h, t, 96, 16, 1.5) + RayStrength(px, py, w, h, t, 64, 16, 1.0);
    const double alpha = Clamp01(0.125 * s * power);
    const uint32_t got = At(rays, w, x, y);
    const double channels[3] = {Red(got), Green(got), Blue(got)};
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(channels[c], 255 * Clamp01(tint[c] * s * power) * alpha, 2.0) << x << "," << y << " channel " << c;
  }
  EXPECT_EQ(after & 0xFFFFFF, 0x404040u);
}

// ------------------------------------------------------------ saturation

// The saturation shader moves each texel towards its grey by the fade and
// brightens it by fade / 8; the draw colour plays no part.
TEST(Saturation, ShaderGreysByItsFade) {
  const double r = 32, g = 128, b = 224;
  std::vector<std::pair<double, uint32_t>> got;
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    const int32_t swatch = Swatch(controller, 4, 4, r + g * 256 + b * 65536);
    game::Value name("fade");
    const double fade = game::fx::CallReal(controller, controller, fn::shader_get_uniform,
                                           {game::fx::Num(game::shd::shd_saturation), *name.get()});
    for (double f : {0.0, 0.5, 1.0, 0.515625}) {
      const Pixels p = test_support::SurfacePicture(controller, 4, 4, [&] {
        Call(controller, fn::shader_set, {double(game::shd::shd_saturation)});
        Call(controller, fn::shader_set_uniform_f, {fade, f});
        Call(controller, fn::draw_set_colour, {255});
        Call(controller, fn::draw_surface, {double(swatch), 0, 0});
        Call(controller, fn::draw_set_colour, {16777215});
        Call(controller, fn::shader_reset, {});
      });
      got.emplace_back(f, p.at(5));
    }
    Call(controller, fn::surface_free, {double(swatch)});
  };
  Play(scene);
  ASSERT_EQ(got.size(), 4u);
  for (const auto& [f, pixel] : got) {
    const double c[3] = {r / 255, g / 255, b / 255};
    const double grey = 0.21 * c[0] + 0.71 * c[1] + 0.07 * c[2];
    const double channels[3] = {Red(pixel), Green(pixel), Blue(pixel)};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(channels[k], 255 * Clamp01((c[k] + (grey - c[k]) * f) * (1 + f / 8)), 1.5) << f << " channel " << k;
  }
}

// ------------------------------------------------------------ parallax

// Each layer the scenery asks for, in order; the stand-in draws a swatch
// 4 pixels wide per layer at (4 x its place, 0), so the pixel shows the grey
// in force for that layer.
struct LayerCall {
  double background, x, y, n;
};
std::vector<LayerCall> g_Layers;
std::vector<double> g_Silhouettes;
int32_t g_Swatch = -1;
SValue* RecordLayer(CInstance* self, CInstance*, SValue* result, int argc, SValue** args) {
  g_Layers.push_back({Value_ToReal(game::Arg(argc, args, 0)), Value_ToReal(game::Arg(argc, args, 1)),
                      Value_ToReal(game::Arg(argc, args, 2)), Value_ToReal(game::Arg(argc, args, 3))});
  if (g_Swatch >= 0) Call(self, fn::draw_surface, {double(g_Swatch), 4.0 * double(g_Layers.size() - 1), 0});
  game::SetResultReal(result, 0);
  return result;
}
SValue* RecordSilhouette(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  g_Silhouettes.push_back(Value_ToReal(game::Arg(argc, args, 0)));
  game::SetResultReal(result, 0);
  return result;
}

constexpr double kSwatchR = 32, kSwatchG = 128, kSwatchB = 224;
// The swatch's blue after the saturation shader at fade f.
double GreyedBlue(double f) {
  const double grey = 0.21 * kSwatchR / 255 + 0.71 * kSwatchG / 255 + 0.07 * kSwatchB / 255;
  const double b = kSwatchB / 255;
  return 255 * Clamp01((b + (grey - b) * f) * (1 + f / 8));
}

struct SceneryCase {
  const char* name;
  double effects;
  bool underground, rain, fog_light, fog_strong;
  double thunder, view_x;
  // What the frame gives: the layers drawn, the debug line ("" for none),
  // the grey of the sky (0 for none, -1 for not seen).
  size_t layers;
  const char* line;
  double sky;
};

struct SceneryFrame {
  std::vector<LayerCall> layers;
  std::vector<double> silhouettes;
  std::string log;
  Pixels pixels;
};

// The scenery drawn once in a room 1600 wide with the view at view_x, the
// light fog (if any) starting at 100; the debug output asked for unless
// `quiet`.
SceneryFrame DrawScenery(const SceneryCase& c, double frames = 0, double view_y = 0, bool quiet = false) {
  CodeRow layer("vdl_Script_draw_background_layer", CodeEntry_FromScript(&RecordLayer));
  CodeRow silhouette("vdl_Script_draw_set_silhouette", CodeEntry_FromScript(&RecordSilhouette));
  SceneryFrame frame;
  Scene scene;
  scene.effects = c.effects;
  scene.setup = [&](CInstance* controller) {
    Set(controller, bv::room_width, 1600);
    Set(controller, bv::view_xview, c.view_x, 0);
    Set(controller, bv::view_yview, view_y, 0);
    SetGlobal(gv::frames, frames);
    if (c.underground) Make(16, 0, obj::obj_underground);
    if (c.rain) SetVar(Make(0, 0, obj::obj_rain), iv::thunder, c.thunder);
    if (c.fog_light) Make(100, 0, obj::obj_fog_light);
    if (c.fog_strong) Make(0, 0, obj::obj_fog_strong);
    CInstance* scenery = Make(0, 0, obj::obj_parallax);
    g_Swatch = Swatch(controller, 4, 4, kSwatchR + kSwatchG * 256 + kSwatchB * 65536);
    g_Layers.clear();
    g_Silhouettes.clear();
    test_support::ConsoleCapture debug(g_DebugConsole);
    const bool shown = g_ConsoleSettings.showRunnerLog;
    g_ConsoleSettings.showRunnerLog = !quiet;
    frame.pixels = test_support::SurfacePicture(controller, 416, 240,
                                                [&] { vdl_Object_obj_parallax_Draw_0(scenery, scenery); });
    g_ConsoleSettings.showRunnerLog = shown;
    frame.log = debug.text;
    frame.layers = g_Layers;
    frame.silhouettes = g_Silhouettes;
    Call(controller, fn::surface_free, {double(g_Swatch)});
    g_Swatch = -1;
  };
  Play(scene);
  return frame;
}

// The frame's grey is written to the log only while the debug output is
// asked for: a player's game, running for hours, writes none.
TEST(Parallax, TheDebugLineOnlyWithTheDebugOutput) {
  const SceneryCase rain = {"rain", 2, false, true, false, false, 0, 0, 18, "1\n", 0.6875};
  EXPECT_EQ(DrawScenery(rain, 0, 0, true).log, "");
  EXPECT_EQ(DrawScenery(rain).log, "1\n");
}

// Which layers, which grey and which debug line each mix of weather gives
// (with the debug output asked for).
TEST(Parallax, BranchesOnTheWeatherAndTheGraphicsLevel) {
  const SceneryCase cases[] = {
      {"cave wins", 2, true, true, true, true, 0, 0, 4, "", 0},
      {"clear", 2, false, false, false, false, 0, 0, 16, "0\n", 0},
      {"rain", 2, false, true, false, false, 0, 0, 18, "1\n", 0.6875},
      {"rain at level 1", 1, false, true, false, false, 0, 0, 18, "1\n", 0.6875},
      {"rain at level 0", 0, false, true, false, false, 0, 0, 16, "0\n", 0},
      {"rain at level -1", -1, false, true, false, false, 0, 0, 16, "0\n", 0},
      {"rain in a flash", 2, false, true, false, false, 1, 0, 16, "0\n", -1},
      {"light fog at its start", 2, false, false, true, false, 0, 100, 16, "0\n", 0},
      {"light fog at the end", 2, false, false, true, false, 0, 1184, 16, "0.75\n", 0.515625},
      {"light fog at level 0", 0, false, false, true, false, 0, 1184, 16, "0\n", 0},
      {"fog wins over rain", 2, false, true, true, false, 0, 100, 16, "0\n", 0},
  };
  for (const SceneryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneryFrame f = DrawScenery(c);
    ASSERT_EQ(f.layers.size(), c.layers);
    EXPECT_EQ(f.log, c.line);
    if (c.underground) {
      const double cave[4][2] = {{bg::bgr_rocks, 6}, {bg::bgr_vegetation, 6.25}, {bg::bgr_logs1, 7.5}, {bg::bgr_logs2, 7.75}};
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.layers[k].background, cave[k][0]);
        EXPECT_EQ(f.layers[k].n, cave[k][1]);
      }
      EXPECT_TRUE(f.silhouettes.empty());
    }
    // The swatch of the sky, greyed by the sky's factor or left alone
    // (-1: under a flash).
    ASSERT_EQ(f.pixels.size(), size_t(416 * 240));
    if (c.sky >= 0) {
      EXPECT_NEAR(Blue(At(f.pixels, 416, 1, 1)), GreyedBlue(c.sky), 1.5);
    }
  }
}

// In rain each outdoor layer is greyed by its own factor: falling by 1/32
// from the sky to the ground strips, the near clouds at the sky's again.
TEST(Parallax, FadeFactorsPerLayer) {
  const SceneryFrame f = DrawScenery({"rain", 2, false, true, false, false, 0, 0, 18, "1\n", 0.6875});
  ASSERT_EQ(f.layers.size(), 18u);
  const double factors[18] = {0.6875, 0.65625, 0.625, 0.59375, 0.5625, 0.53125, 0.5, 0.5, 0.5,
                              0.5,    0.5,     0.5,   0.5,     0.5,    0.6875,  0.6875, 0.6875, 0.6875};
  for (int32_t k = 0; k < 18; ++k)
    EXPECT_NEAR(Blue(At(f.pixels, 416, 4 * k + 1, 1)), GreyedBlue(factors[k]), 1.5) << "layer " << k + 1;
}

// The layers' arguments with the view at (100, 20) and frames 64: the far
// clouds drift left, the near ones right, the two rain bands shifted by 128
// either way and lowered; and where row 17 starts its tiling at frame 0.
TEST(Parallax, LayerPlacesAndNumbers) {
  const SceneryFrame f = DrawScenery({"rain", 2, false, true, false, false, 0, 100, 18, "1\n", 0.6875}, 64, 20);
  ASSERT_EQ(f.layers.size(), 18u);
  const LayerCall want[18] = {
      {bg::bgr_gradient, 100, 20, 0},     {bg::bgr_gaemclouds, 99, 20, -0.125}, {bg::bgr_shrooms1a, 100, 20, 1},
      {bg::bgr_hills1a, 100, 20, 1.5},    {bg::bgr_hills1b, 100, 20, 2.5},      {bg::bgr_shrooms1b, 100, 20, 3},
      {bg::bgr_hills1c1, 100, 20, 4},     {bg::bgr_hills1c2, 100, 20, 4.5},     {bg::bgr_hills1c3, 100, 20, 5},
      {bg::bgr_hills1c4, 100, 20, 6},     {bg::bgr_hills1c5, 100, 20, 8},       {bg::bgr_hills1c6, 100, 20, 9},
      {bg::bgr_hills1c7, 100, 20, 12},    {bg::bgr_hills1c8, 100, 20, 14},      {bg::bgr_clouds1, 108, 20, 10},
      {bg::bgr_clouds2, 108, 20, 11},     {bg::bgr_clouds1, -20, 44, 12},       {bg::bgr_clouds2, 236, 28, 13}};
  for (int32_t k = 0; k < 18; ++k) {
    EXPECT_EQ(f.layers[k].background, want[k].background) << "layer " << k + 1;
    EXPECT_EQ(f.layers[k].x, want[k].x) << "layer " << k + 1;
    EXPECT_EQ(f.layers[k].y, want[k].y) << "layer " << k + 1;
    EXPECT_EQ(f.layers[k].n, want[k].n) << "layer " << k + 1;
  }
  const SceneryFrame start = DrawScenery({"rain", 2, false, true, false, false, 0, 0, 18, "1\n", 0.6875});
  ASSERT_EQ(start.layers.size(), 18u);
  EXPECT_DOUBLE_EQ(start.layers[16].x / (start.layers[16].n / 8 + 1), -51.2);
  EXPECT_DOUBLE_EQ(start.layers[17].x / (start.layers[17].n / 8 + 1), 128 / 2.625);
}

// The flash: black under white at the square-root curve of the timer, the
// silhouette off around it and on after it.
TEST(Parallax, FlashRisesAndFadesOnASquareRootCurve) {
  const struct {
    double thunder, alpha;
  } cases[] = {{2, 0}, {1.5, std::sqrt(0.5)}, {1, 1}, {0.5, std::sqrt(0.5)}, {0.0625, 0.25}};
  for (const auto& c : cases) {
    const SceneryFrame f = DrawScenery({"flash", 2, false, true, false, false, c.thunder, 0, 16, "0\n", 0});
    ASSERT_EQ(f.pixels.size(), size_t(416 * 240)) << c.thunder;
    for (auto [x, y] : {std::pair{1, 1}, {200, 120}, {415, 239}}) {
      const uint32_t p = At(f.pixels, 416, x, y);
      EXPECT_NEAR(Red(p), 255 * c.alpha, 1.5) << c.thunder;
      EXPECT_EQ(Red(p), Blue(p)) << c.thunder;
    }
    EXPECT_EQ(f.silhouettes, (std::vector<double>{0, 1})) << c.thunder;
  }
}

// Strong fog washes each layer once for itself and every later washed row:
// the sky eight times, the far clouds seven, down to twice for the ground
// strips and once for the near clouds.
TEST(Parallax, StrongFogWashesTheFarthestMost) {
  const SceneryFrame f = DrawScenery({"strong fog", 2, false, false, false, true, 0, 0, 16, "0\n", 0});
  ASSERT_EQ(f.layers.size(), 16u);
  const int washes[16] = {8, 7, 6, 5, 4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1};
  for (int32_t k = 0; k < 16; ++k) {
    const double kept = std::pow(1 - 0.0625, washes[k]);
    const uint32_t p = At(f.pixels, 416, 4 * k + 1, 1);
    // Each wash rounds on the 8-bit target; one wash more is 6 to 9 apart.
    EXPECT_NEAR(Red(p), 255 - (255 - kSwatchR) * kept, 5) << "layer " << k + 1;
    EXPECT_NEAR(Blue(p), 255 - (255 - kSwatchB) * kept, 2.5) << "layer " << k + 1;
  }
}

// ------------------------------------------------------------ underground

int32_t Map(CInstance* u) { return static_cast<int32_t>(Var(u, iv::surf)); }

// The light map's size: 1.5 x the view at 2 surface pixels per room pixel
// at the highest level, at a quarter below; a change of level alone keeps
// it until alarm 0 fires again.
TEST(Underground, LightMapFollowsTheLevelThroughItsAlarm) {
  struct Case {
    double effects;
    int32_t w, h;
  } const cases[] = {{2, 1248, 720}, {1, 156, 90}, {0, 156, 90}, {-1, 156, 90}};
  for (const Case& c : cases) {
    CInstance* u = nullptr;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    Scene scene;
    scene.steps = 3;
    scene.effects = c.effects;
    scene.setup = [&](CInstance*) { u = Make(16, 0, obj::obj_underground); };
    scene.each = [&](int32_t step) {
      sizes.emplace_back(Surface_GetWidth(Map(u)), Surface_GetHeight(Map(u)));
      if (step == 1) SetGlobal(gv::effects, c.effects == 2 ? 1 : 2);
      if (step == 2) Set(u, bv::alarm, 1, 0);
    };
    Play(scene);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], std::pair(c.w, c.h)) << c.effects;
    EXPECT_EQ(sizes[1], std::pair(c.w, c.h)) << c.effects;
    const std::pair<int32_t, int32_t> refit = c.effects == 2 ? std::pair(156, 90) : std::pair(1248, 720);
    EXPECT_EQ(sizes[2], refit) << c.effects;
  }
}

// One light pass at the highest level: each lit object's circle darkens the
// map at its centre by its colour; the brick item block and a smoke with a
// plain sprite get none, each sparkle exactly one.
TEST(Underground, LightTableDarkensTheMapUnderEachLight) {
  struct Lit {
    int32_t object;
    double x, y;
    int32_t sprite;  // -1: as made
    uint32_t centre;  // the map's pixel at the light's centre
  };
  // Room points 80 pixels apart (160 on the map), more than two radii of
  // the 32-pixel lights; the bigger gems further off.
  const Lit lit[] = {
      {obj::obj_qblock, -8, -8, -1, 0x7F7FBF},          {obj::obj_qblock_brick, 72, -8, -1, 0xFFFFFF},
      {obj::obj_smoke, 160, 0, spr::spr_spark_coin, 0x7F7FBF}, {obj::obj_smoke, 240, 0, spr::spr_spark_green, 0xBF7FBF},
      {obj::obj_smoke, 320, 0, spr::spr_smoke, 0xFFFFFF},      {obj::obj_coin, -8, 72, -1, 0x7F7FBF},
      {obj::obj_blockcoin, 72, 72, -1, 0x7F7FBF},              {obj::obj_coinstack, 152, 72, -1, 0x7F7FBF},
      {obj::obj_mushroom, 232, 72, -1, 0x7F7F7F},              {obj::obj_mubbin, 320, 80, -1, 0xBFBFBF},
      {obj::obj_fireball, 0, 160, -1, 0x005FBF},               {obj::obj_jadegem, 112, 152, -1, 0xFF7FFF},
      {obj::obj_grandgem, 272, 152, -1, 0x7F7FFF},           {obj::obj_blockcoin_b, 0, 240, -1, 0x7F7FBF},
      {obj::obj_snapvinplant, 80, 240, -1, 0xBFBFBF},          {obj::obj_qblock_multicoin, 160, 240, -1, 0x7F7FBF},
  };
  std::vector<uint32_t> got;
  Scene scene;
  scene.setup = [&](CInstance*) {
    CInstance* u = Make(16, 0, obj::obj_underground);
    for (const Lit& l : lit) {
      CInstance* i = Make(l.x, l.y, l.object);
      i->x = static_cast<float>(l.x);
      i->y = static_cast<float>(l.y);
      if (l.sprite >= 0) Set(i, bv::sprite_index, l.sprite);
    }
    vdl_Object_obj_underground_Step_0(u, u);
    const Pixels map = ReadSurface(Map(u));
    ASSERT_EQ(map.size(), size_t(1248 * 720));
    for (const Lit& l : lit) {
      const bool offset = l.object != obj::obj_smoke && l.object != obj::obj_mubbin && l.object != obj::obj_fireball &&
                          l.object != obj::obj_snapvinplant;
      const double px = l.x + (offset ? 8 : 0), py = l.y + (offset ? 8 : 0);
      const int32_t sx = static_cast<int32_t>((px + 416 / 1.5 / 2) * 2), sy = static_cast<int32_t>((py + 240 / 1.5 / 2) * 2);
      got.push_back(At(map, 1248, sx, sy) & 0xFFFFFF);
    }
  };
  Play(scene);
  ASSERT_EQ(got.size(), std::size(lit));
  for (size_t k = 0; k < got.size(); ++k) {
    const uint32_t want = lit[k].centre;
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(Channel(got[k], shift), Channel(want, shift), 5) << "light " << k << " shift " << shift;
  }
}

// The hero gets two lights: the small bright one and the wide dim one, so
// it is darkest at its centre and darkened well beyond the small circle.
TEST(Underground, TheHeroCarriesTwoLights) {
  Pixels map;
  Scene scene;
  scene.setup = [&](CInstance*) {
    CInstance* u = Make(16, 0, obj::obj_underground);
    CInstance* hero = Make(200, 100, obj::obj_player);
    hero->x = 200;
    hero->y = 100;
    vdl_Object_obj_underground_Step_0(u, u);
    map = ReadSurface(Map(u));
  };
  Play(scene);
  ASSERT_EQ(map.size(), size_t(1248 * 720));
  const int32_t cx = static_cast<int32_t>((200 + 416 / 1.5 / 2) * 2), cy = (100 + 80) * 2;
  // Each light leaves the map times one less its colour: 63 x 191 / 255.
  EXPECT_NEAR(Red(At(map, 1248, cx, cy)), 63.0 * 191 / 255, 3);
  // 200 map pixels off: past the small light, the wide one's 64 less 1/2048
  // per pixel.
  EXPECT_NEAR(Red(At(map, 1248, cx + 200, cy)), 255 - 64 * (1 - 200.0 / 2048), 3);
  EXPECT_NEAR(Green(At(map, 1248, cx, cy - 300)), 255 - 64 * (1 - 300.0 / 2048), 3);
}

// The frame over a white scene in a room the size of the view, on a surface
// 16 pixels larger: at level 0 a black veil at 0.375 over the view only; at
// level 2 the white map takes all the light; a map lost before the Draw is
// made again white, not left as the memory held it; the fog adds a little
// over the room only and drifts one pixel in four frames.
TEST(Underground, DrawDimsTheViewAtEveryLevel) {
  constexpr int32_t w = 432, h = 256;
  Pixels veil, lightless, lost, drift0, drift4;
  bool remade = false;
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    Set(controller, bv::room_width, 416);
    Set(controller, bv::room_height, 240);
    CInstance* u = Make(16, 0, obj::obj_underground);
    const auto frame = [&](double effects) {
      SetGlobal(gv::effects, effects);
      return test_support::SurfacePicture(controller, w, h, [&] {
        Call(controller, fn::draw_clear, {16777215});
        vdl_Object_obj_underground_Draw_0(u, u);
      });
    };
    veil = frame(0);
    drift0 = veil;
    SetGlobal(gv::frames, 4);
    drift4 = frame(-1);
    SetGlobal(gv::frames, 0);
    SetGlobal(gv::effects, 2);
    vdl_Object_obj_underground_Step_0(u, u);
    lightless = frame(2);
    const int32_t before = Map(u);
    Surface_Free(before, true);
    lost = frame(2);
    remade = Surface_Exists(Map(u));
  };
  Play(scene);
  for (const Pixels* p : {&veil, &lightless, &lost, &drift4}) ASSERT_EQ(p->size(), size_t(w * h));
  const auto in = [](const Pixels& p, double low, double high) {
    int32_t outside = 0;
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < 416; ++x) {
        const double r = Red(At(p, w, x, y));
        outside += r < low || r > high;
      }
    return outside;
  };
  // Subtractive drawing keeps the scene times one less the map's colour: a
  // white map leaves black.
  const double dimmed = 255 * 0.625, subtracted = 0;
  EXPECT_EQ(in(veil, dimmed - 1, dimmed + 9), 0);
  EXPECT_EQ(in(lightless, subtracted - 1, subtracted + 9), 0);
  EXPECT_EQ(in(lost, subtracted - 1, subtracted + 9), 0);
  EXPECT_TRUE(remade);
  // The veil and the fog stop at the view, which is the room here (the map
  // reaches a sixth of the view beyond it).
  EXPECT_EQ(At(veil, w, 420, 10) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(At(veil, w, 10, 250) & 0xFFFFFF, 0xFFFFFFu);
  // Four frames on, the fog's texels sit one pixel further left.
  int32_t shifted = 0, varied = 0;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x + 1 < 416; ++x) {
      shifted += At(drift4, w, x, y) != At(drift0, w, x + 1, y);
      varied += At(drift0, w, x, y) != At(drift0, w, x + 1, y);
    }
  EXPECT_EQ(shifted, 0);
  EXPECT_GT(varied, 0);
}

// Bricks show their second frame whatever the level; the map is freed by
// Room End and by Destroy, and freeing when it is gone does nothing.
TEST(Underground, BricksAndTheMapsEnd) {
  double frame = -1;
  bool after_end = true, after_destroy = true;
  Scene scene;
  scene.effects = 0;
  scene.steps = 2;
  CInstance* u = nullptr;
  CInstance* brick = nullptr;
  scene.setup = [&](CInstance*) {
    u = Make(16, 0, obj::obj_underground);
    brick = Make(64, 64, obj::obj_brick);
    Set(brick, bv::image_index, 0);
  };
  scene.each = [&](int32_t step) {
    if (step == 1) {
      frame = game::BuiltinReal(brick, bv::image_index);
      vdl_Object_obj_underground_Other_5(u, u);
      after_end = Surface_Exists(Map(u));
      vdl_Object_obj_underground_Other_5(u, u);
      vdl_Object_obj_underground_Alarm_0(u, u);
      Direct_InstanceDestroy(u, u, 0, nullptr);
      after_destroy = Surface_Exists(Map(u));
    }
  };
  Play(scene);
  EXPECT_EQ(frame, 1);
  EXPECT_FALSE(after_end);
  EXPECT_FALSE(after_destroy);
}

// ------------------------------------------------------------ veils

// One cloud layer as the weather draws it at frame 0 with the view at the
// room's corner: the background tiled from 0, added in the tint at the
// alpha.
struct Clouds {
  int32_t background;
  double tint, alpha;
};

// The weather's veils over black and over white, against the cloud layers
// drawn alone: the view is the layers kept at 1 - alpha under the veil's
// colour at its alpha. The rain's grey at 0.4375 only between strikes (in a
// strike nothing is drawn), the strong fog's white at 0.1875, the light
// fog's grey at its progress (1 when the view is past a fog with no way
// left, 0 before it). Outside the view nothing is veiled.
TEST(Weather, VeilsCoverTheViewBetweenStrikes) {
  constexpr double kGrey64 = 64 * 65793.0, kWhite = 16777215;
  struct Case {
    const char* name;
    int32_t object;
    double x, thunder;
    double veil, alpha;  // the veil's channel value and alpha
    std::vector<Clouds> clouds;
  } const cases[] = {
      {"rain", obj::obj_rain, 0, 0, 128, 0.4375, {{bg::bgr_fog, kGrey64, 0.25}}},
      {"rain in a strike", obj::obj_rain, 0, 0.5, 0, 0, {}},
      {"strong fog", obj::obj_fog_strong, 0, 0, 255, 0.1875, {{bg::bgr_fog, kWhite, 0.046875}, {bg::bgr_fog2, kWhite, 0.0625}}},
      // The streaks' tint at progress 1: halfway from white to dark grey.
      {"light fog passed", obj::obj_fog_light, -1, 0, 128, 0.21875, {{bg::bgr_fog, -1, 0.125}}},
      {"light fog ahead", obj::obj_fog_light, 1, 0, 128, 0, {{bg::bgr_fog, kWhite, 0.03125}}},
  };
  constexpr int32_t w = 432, h = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels black, white, clouds;
    Scene scene;
    scene.setup = [&](CInstance* controller) {
      // In a room narrower than the view a light fog has no way left: the
      // view at 0 is past one that starts at -1, not past one at 1.
      Set(controller, bv::room_width, 400);
      CInstance* i = Make(c.x, 0, c.object);
      if (c.object == obj::obj_rain) SetVar(i, iv::thunder, c.thunder);
      const auto draw = [&] {
        if (c.object == obj::obj_rain) vdl_Object_obj_rain_Draw_0(i, i);
        if (c.object == obj::obj_fog_strong) vdl_Object_obj_fog_strong_Draw_0(i, i);
        if (c.object == obj::obj_fog_light) vdl_Object_obj_fog_light_Draw_0(i, i);
      };
      black = test_support::SurfacePicture(controller, w, h, draw);
      white = test_support::SurfacePicture(controller, w, h, [&] {
        Call(controller, fn::draw_clear, {kWhite});
        draw();
      });
      clouds = test_support::SurfacePicture(controller, w, h, [&] {
        Call(controller, fn::draw_set_blend_mode, {1});
        for (const Clouds& layer : c.clouds)
          Call(controller, fn::draw_background_tiled_ext,
               {double(layer.background), 0, 0, 1, 1,
                layer.tint >= 0 ? layer.tint : Call(controller, fn::merge_color, {kWhite, kGrey64, 0.5}), layer.alpha});
        Call(controller, fn::draw_set_blend_mode, {0});
      });
    };
    Play(scene);
    ASSERT_EQ(black.size(), size_t(w * h));
    ASSERT_EQ(white.size(), size_t(w * h));
    ASSERT_EQ(clouds.size(), size_t(w * h));
    int32_t off = 0, lit = 0;
    for (int32_t y = 0; y < 240; y += 3)
      for (int32_t x = 0; x < 416; x += 3) {
        const double under = Red(At(clouds, w, x, y));
        lit += under > 0;
        off += std::fabs(Red(At(black, w, x, y)) - (under * (1 - c.alpha) + c.veil * c.alpha)) > 2;
        off += std::fabs(Red(At(white, w, x, y)) - (255 * (1 - c.alpha) + c.veil * c.alpha)) > 2;
      }
    EXPECT_EQ(off, 0);
    EXPECT_EQ(lit > 0, !c.clouds.empty());
    // Past the view only the cloud layers, which cover the room.
    EXPECT_EQ(At(white, w, 420, 100) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(white, w, 100, 250) & 0xFFFFFF, 0xFFFFFFu);
  }
}

// ------------------------------------------------------------ frames

// Whole frames of the atmosphere against kept pictures (renewed with
// VD_ATMOSPHERE_REFERENCE_OUT=FOLDER): the objects' Draw events in their
// depth order over a 416 x 240 view at the room's corner. What stands for
// the level's own things is drawn as plain shapes, so that the pictures
// show only the atmosphere's own art.
int32_t FrameAgainstReference(const char* name, const Pixels& frame) {
  return test_support::AgainstReference(VD_ATMOSPHERE_REFERENCES, "VD_ATMOSPHERE_REFERENCE_OUT", name, frame, 416, 240);
}

void Box(CInstance* self, double x1, double y1, double x2, double y2, double colour) {
  Call(self, fn::draw_set_colour, {colour});
  Call(self, fn::draw_rectangle, {x1, y1, x2, y2, 0});
  Call(self, fn::draw_set_colour, {16777215});
}

// Underground: the cave layers, a hero and a row of coins (plain shapes at
// the lit instances' places), then the darkness with their lights.
TEST(AtmosphereFrames, UndergroundWithALitHeroAndCoins) {
  Pixels frame;
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    SetGlobal(gv::frames, 40);
    CInstance* u = Make(16, 0, obj::obj_underground);
    CInstance* scenery = Make(0, 0, obj::obj_parallax);
    CInstance* hero = Make(120, 160, obj::obj_player);
    hero->x = 120;
    hero->y = 160;
    const double coins[][2] = {{200, 120}, {232, 120}, {264, 120}, {330, 60}};
    for (const auto& c : coins) {
      CInstance* coin = Make(c[0], c[1], obj::obj_coin);
      coin->x = static_cast<float>(c[0]);
      coin->y = static_cast<float>(c[1]);
    }
    vdl_Object_obj_underground_Step_0(u, u);
    frame = test_support::SurfacePicture(controller, 416, 240, [&] {
      vdl_Object_obj_parallax_Draw_0(scenery, scenery);
      Box(controller, 112, 144, 128, 176, 255 + 200 * 256 + 160 * 65536);
      for (const auto& c : coins) Box(controller, c[0] + 4, c[1] + 2, c[0] + 12, c[1] + 14, 255 + 208 * 256 + 64 * 65536);
      Box(controller, 0, 192, 416, 240, 40 + 30 * 256 + 24 * 65536);
      vdl_Object_obj_underground_Draw_0(u, u);
    });
  };
  Play(scene);
  EXPECT_EQ(FrameAgainstReference("underground.png", frame), 0);
}

// Rain in a lightning flash: the scenery hidden under the flash, and what
// is drawn after it (a butterfly four times its size) black against it.
TEST(AtmosphereFrames, RainyOutdoorsInAFlash) {
  Pixels frame;
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    CInstance* rain = Make(0, 0, obj::obj_rain);
    SetVar(rain, iv::thunder, 1.5);
    CInstance* scenery = Make(0, 0, obj::obj_parallax);
    frame = test_support::SurfacePicture(controller, 416, 240, [&] {
      vdl_Object_obj_parallax_Draw_0(scenery, scenery);
      Call(controller, fn::draw_sprite_ext, {double(spr::spr_butterfly), 0, 208, 150, 4, 4, 0, 16777215, 1});
      game::Value off(0.0), result;
      game::CallScript(game::code::draw_set_silhouette, controller, controller, result.get(), {off.get()});
      vdl_Object_obj_rain_Draw_0(rain, rain);
    });
  };
  Play(scene);
  EXPECT_EQ(FrameAgainstReference("rain_flash.png", frame), 0);
}

// Light fog well along its way: the scenery greyed, then the fog's streaks
// and veil over it.
TEST(AtmosphereFrames, FoggyScenery) {
  Pixels frame;
  Scene scene;
  scene.setup = [&](CInstance* controller) {
    Set(controller, bv::room_width, 1600);
    SetGlobal(gv::frames, 100);
    CInstance* light = Make(-2000, 0, obj::obj_fog_light);
    CInstance* scenery = Make(0, 0, obj::obj_parallax);
    frame = test_support::SurfacePicture(controller, 416, 240, [&] {
      vdl_Object_obj_parallax_Draw_0(scenery, scenery);
      vdl_Object_obj_fog_light_Draw_0(light, light);
    });
  };
  Play(scene);
  EXPECT_EQ(FrameAgainstReference("fog.png", frame), 0);
}

}  // namespace
}  // namespace atmosphere_test
