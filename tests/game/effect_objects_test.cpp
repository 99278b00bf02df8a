// The short-lived effect objects in runs of the real image: each test builds
// its scene in the first room (the controller held still, view 0 turned on
// over the room's 416 x 240), creates the effect objects with the variables
// their creators set, runs game steps and reads a trace after each. Two
// pictures drawn on the offscreen GL device are compared with kept
// references.
//
// VD_EFFECT_REFERENCE_OUT=FOLDER writes the pictures there as PNG files (to
// renew tests/game/data/effects after a deliberate change of the art or drawing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/function_call.h"
#include "core/instance_lists.h"
#include "core/memory_manager.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/console_capture.h"
#include "support/game_run.h"
#include "support/surface_picture.h"

namespace effect_objects_test {

namespace {

using test_support::GameRun;
namespace obj = game::obj;
namespace spr = game::spr;
namespace iv = game::iv;
namespace bv = game::bv;

// A built-in by its reference position with number arguments, called as
// self; its result as a number.
double Builtin(CInstance* self, int32_t position, std::initializer_list<double> numbers = {}) {
  return game::CallNumbers(self, self, position, numbers);
}

SCodeEntry* FindRow(const std::string& name) {
  for (int32_t k = 0; k < game::kCodeCount; ++k)
    if (g_GameCodeEntries[k].name != nullptr && name == g_GameCodeEntries[k].name) return &g_GameCodeEntries[k];
  ADD_FAILURE() << name;
  return nullptr;
}

// Rows of the code table replaced for the life of the object: a function of
// its own, or nothing for every event row of the named objects.
class Rows {
 public:
  Rows() = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  ~Rows() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) it->first->function = it->second;
  }
  void Replace(const std::string& name, CodeEventFunction function) {
    if (SCodeEntry* row = FindRow(name)) Keep(row, function);
  }
  void HoldStill(const std::string& object) {
    const std::string prefix = "vdl_Object_" + object + "_";
    for (int32_t k = 0; k < game::kCodeCount; ++k) {
      SCodeEntry& row = g_GameCodeEntries[k];
      if (row.name != nullptr && std::string(row.name).rfind(prefix, 0) == 0) Keep(&row, &Nothing);
    }
  }

 private:
  static void Nothing(CInstance*, CInstance*) {}
  void Keep(SCodeEntry* row, CodeEventFunction function) {
    kept_.push_back({row, row->function});
    row->function = function;
  }
  std::vector<std::pair<SCodeEntry*, CodeEventFunction>> kept_;
};

CInstance* Make(double x, double y, int32_t object) {
  const int32_t id = Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object);
  CInstance* i = Instance_FindById(id);
  EXPECT_NE(i, nullptr);
  return i;
}
bool Alive(int32_t id) {
  CInstance* i = Instance_FindById(id);
  return i != nullptr && i->m_marked == 0;
}
double Var(CInstance* i, int32_t slot) { return Value_ToReal(i->GetSlot(slot)); }
void SetVar(CInstance* i, int32_t slot, double value) { game::AssignReal(i->GetSlot(slot), value); }
double Get(CInstance* i, int32_t position, int32_t index = ARRAY_INDEX_WHOLE) {
  return game::BuiltinReal(i, position, index);
}
void Set(CInstance* i, int32_t position, double value, int32_t index = ARRAY_INDEX_WHOLE) {
  game::WriteBuiltin(i, position, index, value);
}

std::string GameSound(const char* name) {
  std::ifstream in(std::string(VD_GAME_BUILD_DIR) + "/sounds/" + name + ".ogg", std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names play_sound was asked for.
std::vector<std::string> g_Played;
SValue* RecordSound(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  g_Played.push_back(argc > 0 ? game::TextOf(args[0]) : "");
  game::SetResultReal(result, 0);
  return result;
}

// The first room with the controller held still and view 0 over the room
// at (view_x, view_y): setup builds the scene at the end of step 1, and
// each is called after every further step with its number counted from 1.
struct Scene {
  int32_t steps = 1;
  double view_x = 0, view_y = 0;
  std::function<void(CInstance* controller)> setup;
  std::function<void(int32_t step)> each;
  Rows rows;
};

void Play(Scene& scene) {
  scene.rows.HoldStill("obj_persistent");
  scene.rows.Replace("vdl_Script_play_sound", CodeEntry_FromScript(&RecordSound));
  g_Played.clear();
  GameRun run;
  run.WriteGameFile("sounds/explode.ogg", GameSound("explode"));
  GameRun::Options o;
  o.from_file = true;
  o.steps = scene.steps + 1;
  const double epsilon = g_MathEpsilon;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      g_MathEpsilon = 0.00001;
      CInstance* controller = GameRun::Instances(obj::obj_persistent).at(0);
      // What the game's start gives the globals these objects read.
      game::AssignReal(game::GlobalSlot(game::gv::frames), 0);
      game::AssignReal(game::GlobalSlot(game::gv::strength), 256);
      game::AssignReal(game::GlobalSlot(game::gv::camz), 0);
      Set(controller, bv::view_enabled, 1);
      Set(controller, bv::view_visible, 1, 0);
      Set(controller, bv::view_xview, scene.view_x, 0);
      Set(controller, bv::view_yview, scene.view_y, 0);
      Set(controller, bv::view_wview, 416, 0);
      Set(controller, bv::view_hview, 240, 0);
      Set(controller, bv::score, 0);
      if (scene.setup) scene.setup(controller);
      return;
    }
    if (scene.each) scene.each(step - 1);
  };
  test_support::ConsoleCapture log(g_RunnerLog);
  EXPECT_EQ(run.Run(o), 0) << log.text;
  g_MathEpsilon = epsilon;
}

// The step in which the instance went (0: it outlived the run).
int32_t Lifetime(int32_t steps, const std::function<CInstance*(CInstance*)>& make, double view_x = 0) {
  int32_t id = -1, gone = 0;
  Scene scene;
  scene.steps = steps;
  scene.view_x = view_x;
  scene.setup = [&](CInstance* c) { id = make(c)->id; };
  scene.each = [&](int32_t step) {
    if (gone == 0 && !Alive(id)) gone = step;
  };
  Play(scene);
  return gone;
}

// ------------------------------------------------------------------ lifetimes

TEST(EffectObjects, EachEndsItselfOnItsOwn) {
  auto water = [](double x, double y, double w, double h) {
    CInstance* s = Make(x, y, obj::obj_swim);
    s->SetImageXScale(static_cast<float>(w / 16));
    s->SetImageYScale(static_cast<float>(h / 16));
  };
  struct Case {
    const char* what;
    std::function<CInstance*(CInstance*)> make;
    int32_t lifetime;
    double view_x = 0;
  };
  const Case cases[] = {
      {"trail", [](CInstance*) {
         CInstance* t = Make(100, 100, obj::obj_trail);
         t->SetSpriteIndex(spr::spr_star);
         return t;
       }, 13},
      {"cinder, its three frames at 1/8", [](CInstance*) { return Make(100, 60, obj::obj_cinder); }, 24},
      {"cinder leaving the view", [](CInstance*) { return Make(100, 60, obj::obj_cinder); }, 1, 200},
      {"puff of seven frames at 1/2", [](CInstance*) { return Make(100, 100, obj::obj_smoke); }, 14},
      {"star burst, divider 16", [](CInstance*) { return Make(100, 100, obj::obj_stars); }, 35},
      {"star burst, divider 8", [](CInstance*) {
         CInstance* s = Make(100, 100, obj::obj_stars);
         SetVar(s, iv::divider, 8);
         return s;
       }, 17},
      {"score pop-up: 64 rising, 8 fading", [](CInstance*) { return Make(100, 200, obj::obj_score); }, 72},
      {"note outside the view, at its first check", [](CInstance*) { return Make(100, 300, obj::obj_note); }, 1},
      // Up and out at 45 degrees, then down until its top passes 240.
      {"note thrown up inside the view", [](CInstance*) {
         CInstance* n = Make(100, 100, obj::obj_note);
         Direct_MotionSet(n, 45, 1);
         return n;
       }, 54},
      {"bubble in water under a solid", [&](CInstance*) {
         water(0, 0, 416, 240);
         Make(96, 80, obj::obj_solid);
         return Make(100, 100, obj::obj_bubble);
       }, 1},
      {"bubble made above the water", [&](CInstance*) {
         water(0, 120, 416, 120);
         return Make(100, 100, obj::obj_bubble);
       }, 1},
      {"bubble carried past the view's left edge", [](CInstance*) { return Make(-8, 100, obj::obj_bubble_v); }, 1},
      {"explosion", [](CInstance*) { return Make(200, 100, obj::obj_explosion); }, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lifetime(80, c.make, c.view_x), c.lifetime);
  }
  // A bubble in open water rises in its wobble, on past the path's end,
  // until the water ends above it.
  std::vector<double> xs, ys;
  int32_t id = -1;
  Scene scene;
  scene.steps = 400;
  scene.setup = [&](CInstance*) {
    water(0, 96, 416, 144);
    id = Make(100, 220, obj::obj_bubble)->id;
  };
  scene.each = [&](int32_t) {
    if (!Alive(id)) return;
    xs.push_back(Instance_FindById(id)->x);
    ys.push_back(Instance_FindById(id)->y);
  };
  Play(scene);
  ASSERT_GT(ys.size(), 150u);
  ASSERT_LT(ys.size(), 400u);
  EXPECT_GT(ys[0], 199.4 + 20);  // about half a pixel a step along the path
  EXPECT_LT(ys[0], 220);
  // Last seen with its box (y - 4 .. y + 3) one pixel higher still just
  // reaching the surface at 96.
  EXPECT_GT(ys.back(), 92);
  EXPECT_LT(ys.back(), 95);
  double widest = 0;
  for (double x : xs) widest = std::fmax(widest, std::fabs(x - 100));
  EXPECT_GT(widest, 4);
  EXPECT_LT(widest, 10);
}

TEST(EffectObjects, TheTrailFadesByAThirtySecondAStep) {
  std::vector<double> alpha;
  std::vector<double> left;
  int32_t id = -1;
  Scene scene;
  scene.steps = 14;
  scene.setup = [&](CInstance*) {
    CInstance* t = Make(100, 100, obj::obj_trail);
    t->SetSpriteIndex(spr::spr_star);
    t->image_index = 2;
    id = t->id;
  };
  scene.each = [&](int32_t) {
    if (!Alive(id)) return;
    CInstance* t = Instance_FindById(id);
    alpha.push_back(t->image_alpha);
    left.push_back(Var(t, iv::fakealpha));
    EXPECT_EQ(t->image_index, 2) << "the copied frame stays";
  };
  Play(scene);
  ASSERT_EQ(alpha.size(), 12u);
  EXPECT_DOUBLE_EQ(alpha[0], 0.96875);
  EXPECT_DOUBLE_EQ(alpha[11], 0.625);
  EXPECT_EQ(left[0], 11);
  EXPECT_EQ(left[11], 0);
}

// ------------------------------------------------------------------- shards

struct ShardStep {
  double y, dy, vspeed, hspeed, z;
};

std::vector<ShardStep> ShardRun(double y, double hspeed, double vspeed, bool platform, int32_t steps = 120) {
  std::vector<ShardStep> trace;
  int32_t id = -1;
  Scene scene;
  scene.steps = steps;
  scene.setup = [&](CInstance*) {
    if (platform) {
      CInstance* p = Make(0, 100, obj::obj_semisolid);
      p->SetImageXScale(26);
    }
    CInstance* s = Make(100, y, obj::obj_shard);
    s->SetHSpeed(static_cast<float>(hspeed));
    s->SetVSpeed(static_cast<float>(vspeed));
    id = s->id;
  };
  scene.each = [&](int32_t) {
    if (!Alive(id)) return;
    CInstance* s = Instance_FindById(id);
    trace.push_back({s->y, s->y - s->yprevious, s->vspeed, s->hspeed, Var(s, iv::z)});
  };
  Play(scene);
  return trace;
}

// The steps whose collision turned a fall into a rise of the same speed.
std::vector<size_t> Bounces(const std::vector<ShardStep>& t) {
  std::vector<size_t> at;
  for (size_t k = 0; k < t.size(); ++k)
    if (t[k].dy > 0 && t[k].vspeed < 0) at.push_back(k);
  return at;
}

TEST(EffectObjects, AShardBouncesOnceWhenReadyAndFallingThenFliesOut) {
  // Through the platform (rows 100-115) in steps 2-6: not ready yet.
  const std::vector<ShardStep> early = ShardRun(95, 0, 3, true);
  EXPECT_TRUE(Bounces(early).empty());
  // Up through it in steps 8-11 (ready from step 9), then back down onto
  // it: one bounce, at the speed it fell, and no second one.
  const std::vector<ShardStep> late = ShardRun(160, 0, -7, true);
  const std::vector<size_t> bounces = Bounces(late);
  ASSERT_EQ(bounces.size(), 1u);
  const size_t b = bounces[0];
  EXPECT_GT(b, 28u) << "after the apex";
  EXPECT_FLOAT_EQ(late[b].vspeed, -static_cast<float>(late[b].dy));
  // z grows by one a step from the step after the bounce.
  EXPECT_EQ(late[b].z, 0);
  EXPECT_EQ(late[b + 1].z, 1);
  EXPECT_EQ(late[b + 2].z, 2);
  // Falling, it moves at most 4.25 a step, and is gone once below 256.
  for (const std::vector<ShardStep>* t : {&early, &late}) {
    ASSERT_GE(t->size(), 2u);
    double fastest = 0;
    for (const ShardStep& s : *t) fastest = std::fmax(fastest, s.dy);
    EXPECT_FLOAT_EQ(fastest, 4.25);
    EXPECT_GT(t->back().y, 256);
    EXPECT_LE((*t)[t->size() - 2].y, 256);
    EXPECT_LT(t->size(), 120u) << "it went";
  }
  // Sideways: above 1 becomes exactly 1 (or -1), below stays.
  const std::pair<double, double> sideways[] = {{4.2, 1}, {-4.2, -1}, {0.8, 0.8}};
  for (const auto& [given, kept] : sideways) {
    const std::vector<ShardStep> t = ShardRun(50, given, 0, false, 1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FLOAT_EQ(t[0].hspeed, static_cast<float>(kept)) << given;
  }
}

// --------------------------------------------------------- leaves and rain

TEST(EffectObjects, ALeafSwaysGrowsAndFollowsItsScaleWithZ) {
  struct Row {
    double hspeed, scale, z, max_z, depth, y;
  };
  std::vector<Row> trace;
  int32_t id = -1;
  Scene scene;
  scene.steps = 400;
  scene.setup = [&](CInstance*) {
    CInstance* l = Make(200, 150, obj::obj_leaf);
    EXPECT_EQ(l->image_xscale, 0);
    EXPECT_GE(l->image_index, 0);
    EXPECT_LT(l->image_index, 9);
    l->SetHSpeed(0.1f);
    id = l->id;
  };
  scene.each = [&](int32_t) {
    if (!Alive(id)) return;
    CInstance* l = Instance_FindById(id);
    trace.push_back({l->hspeed, l->image_xscale, Var(l, iv::z), Var(l, iv::max_z), l->depth, l->y});
  };
  Play(scene);
  ASSERT_GT(trace.size(), 20u);
  const double alternating[] = {0.0375, -0.025, 0.0375, -0.025};
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(trace[k].hspeed, alternating[k], 1e-6) << k;
  for (size_t n = 1; n <= 20; ++n) {
    const Row& r = trace[n - 1];
    EXPECT_DOUBLE_EQ(r.scale, std::fmin(double(n) * 0.0625, 1)) << n;
    EXPECT_NEAR(r.z, std::fmin(double(n - 1) * 0.0625, 1) * r.max_z, 1e-9) << n;
  }
  for (const Row& r : trace) {
    EXPECT_GE(r.depth, -33);
    EXPECT_LE(r.depth, -32);
  }
  EXPECT_GT(trace.back().y, 256);
  EXPECT_LE(trace[trace.size() - 2].y, 256);
}

TEST(EffectObjects, RainDropsTakeAlphaAndDepthFromZ) {
  std::vector<int32_t> ids;
  int32_t front = 0, back = 0;
  double lowest_seen = 0;
  std::map<double, double> depths;  // z set by the test -> depth after a step
  int32_t set64 = -1, set48 = -1;
  Scene scene;
  scene.steps = 110;
  scene.setup = [&](CInstance*) {
    for (int k = 0; k < 60; ++k) {
      CInstance* r = Make(100 + k, 0, obj::obj_rain_particle);
      const double z = Var(r, iv::z), alpha = r->image_alpha;
      if (z >= 32 && z <= 128) {
        ++front;
        EXPECT_FLOAT_EQ(alpha, 0.5f) << z;
      } else {
        EXPECT_GE(z, -64);
        EXPECT_LE(z, -32);
        ++back;
        EXPECT_FLOAT_EQ(alpha, static_cast<float>(1 + z / 96)) << z;
      }
      EXPECT_EQ(r->hspeed, -1);
      EXPECT_EQ(r->vspeed, 3);
      EXPECT_EQ(r->image_xscale, 0.75f);
      ids.push_back(r->id);
    }
    CInstance* a = Make(300, 0, obj::obj_rain_particle);
    SetVar(a, iv::z, 64);
    set64 = a->id;
    CInstance* b = Make(320, 0, obj::obj_rain_particle);
    SetVar(b, iv::z, -48);
    set48 = b->id;
  };
  scene.each = [&](int32_t step) {
    if (step == 1) {
      depths[64] = Instance_FindById(set64)->depth;
      depths[-48] = Instance_FindById(set48)->depth;
    }
    for (int32_t id : ids)
      if (Alive(id)) lowest_seen = std::fmax(lowest_seen, Instance_FindById(id)->y);
  };
  Play(scene);
  EXPECT_GT(front, back) << "two in three in front";
  EXPECT_GT(back, 0);
  EXPECT_DOUBLE_EQ(depths[64], -48.5);
  EXPECT_DOUBLE_EQ(depths[-48], 48.375);
  // Three a step: alive at 300 (step 100), gone at 303.
  EXPECT_EQ(lowest_seen, 303);
}

// ------------------------------------------------------------ score pop-up

TEST(EffectObjects, TheScoreTableAddsItsPointsAndPicksItsNumber) {
  const std::pair<int32_t, int32_t> table[] = {
      {10, spr::spr_10pts},     {100, spr::spr_100pts},   {200, spr::spr_200pts},
      {400, spr::spr_400pts},   {800, spr::spr_800pts},   {1000, spr::spr_1000pts},
      {2000, spr::spr_2000pts}, {4000, spr::spr_4000pts}, {8000, spr::spr_8000pts}};
  Scene scene;
  scene.setup = [&](CInstance* c) {
    double expected = 0;
    for (int32_t n = 0; n < 9; ++n) {
      CInstance* p = Make(100, 100, obj::obj_score);
      Builtin(p, game::fn::event_user, {double(n)});
      expected += table[n].first;
      EXPECT_EQ(Get(c, bv::score), expected) << "user event " << n;
      EXPECT_EQ(p->sprite_index, table[n].second) << "user event " << n;
    }
    // Two on one pop-up: both amounts, the last number.
    CInstance* twice = Make(100, 100, obj::obj_score);
    Builtin(twice, game::fn::event_user, {1});
    Builtin(twice, game::fn::event_user, {8});
    EXPECT_EQ(Get(c, bv::score), expected + 8100);
    EXPECT_EQ(twice->sprite_index, spr::spr_8000pts);
    // None: nothing added, the first number.
    CInstance* none = Make(100, 100, obj::obj_score);
    EXPECT_EQ(Get(c, bv::score), expected + 8100);
    EXPECT_EQ(none->sprite_index, spr::spr_10pts);
  };
  Play(scene);
}

}  // namespace

// -------------------------------------------------------------- explosion

namespace {

// The user event 0 of a brick: the step of each hit and the hitter.
struct Hit {
  int32_t step, other;
};
std::vector<Hit> g_Hits;
int32_t g_Step = 0;
void CountHit(CInstance*, CInstance* other) { g_Hits.push_back({g_Step, other != nullptr ? other->object_index : -1}); }
// The brick's own Create, as far as these tests need it: its parent's.
void BrickCreate(CInstance* self, CInstance* other) { vdl_Object_obj_blockparent_Create_0(self, other); }
void NoBreak(CInstance*, CInstance*) {}

struct Blast {
  std::vector<double> xs;  // explosions
  bool busy = false;       // the brick bouncing already
  bool ready_text = false; // the brick's ready a string, no number
  int32_t steps = 30;
};
struct BlastTrace {
  std::vector<Hit> hits;
  std::vector<std::string> played;
  std::vector<double> scale, bomx, frame, brick_vspeed;
  double brick_alarm0 = 0, brick_alarm11 = 0;
  double hero_moved = 0;
};

BlastTrace Explode(const Blast& blast) {
  BlastTrace t;
  g_Hits.clear();
  g_Step = 0;
  int32_t brick = -1, first = -1, hero = -1;
  Scene scene;
  scene.steps = blast.steps;
  scene.rows.Replace("vdl_Object_obj_brick_Create_0", &BrickCreate);
  scene.rows.Replace("vdl_Object_obj_brick_Other_10", &CountHit);
  // The break that the explosion sets for four steps on is the brick's own
  // business: held back, so that the brick stays to be hit again.
  scene.rows.Replace("vdl_Object_obj_brick_Alarm_11", &NoBreak);
  scene.rows.HoldStill("obj_player");
  scene.setup = [&](CInstance*) {
    const double x = blast.xs.at(0);
    CInstance* b = Make(x - 8, 100, obj::obj_brick);
    if (blast.busy) SetVar(b, iv::ready, 1);
    if (blast.ready_text) {
      game::Value text("0");
      game::Assign(b->GetSlot(iv::ready), text.get());
    }
    brick = b->id;
    hero = Make(x + 16, 100, obj::obj_player)->id;
    for (double e : blast.xs) {
      const int32_t id = Make(e, 100, obj::obj_explosion)->id;
      if (first < 0) first = id;
    }
    g_Step = 1;
  };
  scene.each = [&](int32_t step) {
    g_Step = step + 1;
    CInstance* b = Instance_FindById(brick);
    t.brick_vspeed.push_back(b->vspeed);
    if (step == 1) {
      t.brick_alarm0 = Get(b, bv::alarm, 0);
      t.brick_alarm11 = Get(b, bv::alarm, 11);
    }
    CInstance* h = Instance_FindById(hero);
    t.hero_moved = std::fmax(t.hero_moved, std::fabs(h->x - h->xstart) + std::fabs(h->y - h->ystart));
    if (!Alive(first)) return;
    CInstance* e = Instance_FindById(first);
    t.scale.push_back(Var(e, iv::scale));
    t.bomx.push_back(Var(e, iv::bomx));
    t.frame.push_back(std::floor(e->image_index));
  };
  Play(scene);
  t.hits = g_Hits;
  t.played = g_Played;
  return t;
}

}  // namespace

TEST(EffectObjects, AnExplosionKnocksUpRestingBlocksOnlyAndIsHeardOnlyInView) {
  // One explosion over a resting brick: hit in step 1, and again each time
  // the brick has settled: up for 4 steps, back in 8 (its alarm 1, set in
  // the alarm 0 event, counts down in that same alarm stage), so every 11.
  const BlastTrace one = Explode({{200}});
  ASSERT_EQ(one.hits.size(), 3u);
  EXPECT_EQ(one.hits[0].step, 1);
  EXPECT_EQ(one.hits[1].step, 12);
  EXPECT_EQ(one.hits[2].step, 23);
  EXPECT_EQ(one.hits[0].other, obj::obj_explosion);
  EXPECT_EQ(one.brick_vspeed[0], -2);
  EXPECT_EQ(one.brick_alarm0, 4);
  EXPECT_EQ(one.brick_alarm11, 4);
  EXPECT_EQ(one.played, std::vector<std::string>{"explode"});
  EXPECT_EQ(one.hero_moved, 0) << "the hero has no user event 0";
  // Two over it: the first makes it busy, the second sees it busy.
  const BlastTrace two = Explode({{200, 204}});
  ASSERT_EQ(two.hits.size(), 3u);
  EXPECT_EQ(two.hits[1].step, 12);
  // A brick bouncing already is left alone.
  Blast busy{{200}};
  busy.busy = true;
  busy.steps = 5;
  const BlastTrace skipped = Explode(busy);
  EXPECT_TRUE(skipped.hits.empty());
  EXPECT_EQ(skipped.brick_vspeed[0], 0);
  // So is one whose ready is no number.
  Blast text{{200}};
  text.ready_text = true;
  text.steps = 3;
  EXPECT_TRUE(Explode(text).hits.empty());
  // Beyond the view's 16-pixel margin: silent, the brick hit all the same.
  Blast far{{600}};
  far.steps = 2;
  const BlastTrace silent = Explode(far);
  EXPECT_TRUE(silent.played.empty());
  EXPECT_EQ(silent.hits.size(), 1u);
  // The throb by a quarter between 0.5 and 2, each turn held one step; the
  // blast frames 1-4 only; the core still in step 1, then a new offset
  // every second step.
  const double throb[] = {1.25, 1.5, 1.75, 2, 1.75, 1.5, 1.25, 1, 0.75, 0.5, 0.75, 1, 1.25};
  ASSERT_GE(one.scale.size(), 13u);
  for (size_t k = 0; k < 13; ++k) EXPECT_EQ(one.scale[k], throb[k]) << "step " << k + 1;
  for (double f : one.frame) {
    EXPECT_GE(f, 1);
    EXPECT_LE(f, 4);
  }
  EXPECT_EQ(one.bomx[0], 0);
  for (size_t k = 1; k < one.bomx.size(); ++k) {
    EXPECT_LE(std::fabs(one.bomx[k]), 4);
    if (k % 2 == 0) {
      EXPECT_EQ(one.bomx[k], one.bomx[k - 1]) << "step " << k + 1;
    }
  }
}

// ------------------------------------------------------------ pictures

namespace {

using test_support::Pixels;
constexpr auto& Picture = test_support::SurfacePicture;

int32_t Difference(uint32_t a, uint32_t b) { return test_support::ColourDifference(a, b); }

// The picture against its kept reference (renewed with
// VD_EFFECT_REFERENCE_OUT=FOLDER).
int32_t AgainstReference(const std::string& name, const Pixels& pixels, int32_t w, int32_t h) {
  return test_support::AgainstReference(VD_EFFECT_REFERENCES, "VD_EFFECT_REFERENCE_OUT", name, pixels, w, h);
}

uint32_t At(const Pixels& p, int32_t w, int32_t x, int32_t y) { return test_support::PixelAt(p, w, x, y); }

}  // namespace

// The flat glow at a sixth of the alpha in the blend colour, then added on
// top at half the alpha in that colour a quarter toward white: over black a
// fresh hero trail is (242, 33, 28) / 6 + (245.25, 88.5, 85.75) / 2, a white
// one 255 / 6 + 255 / 2 grey.
TEST(EffectObjects, TheTrailsTwoPassesOverBlack) {
  constexpr int32_t w = 64, h = 32;
  Pixels picture;
  double rain_thunder_drawn = -1;
  Scene scene;
  scene.setup = [&](CInstance* c) {
    CInstance* red = Make(16, 16, obj::obj_trail);
    CInstance* white = Make(48, 16, obj::obj_trail);
    for (CInstance* t : {red, white}) {
      t->SetSpriteIndex(spr::spr_smoke);
      t->image_index = 3;
    }
    red->image_blend = 242 + 33 * 256 + 28 * 65536;
    white->image_blend = 16777215;
    picture = Picture(c, w, h, [&] {
      vdl_Object_obj_trail_Draw_0(red, red);
      vdl_Object_obj_trail_Draw_0(white, white);
    });
    // While a thunder flash shows, nothing at all. The rain's own Step reads
    // the graphics level that the game's start sets.
    game::AssignReal(game::GlobalSlot(game::gv::effects), 2);
    CInstance* rain = Make(0, 0, obj::obj_rain);
    SetVar(rain, iv::thunder, 0.5);
    const Pixels dark = Picture(c, w, h, [&] { vdl_Object_obj_trail_Draw_0(red, red); });
    rain_thunder_drawn = 0;
    for (uint32_t p : dark) rain_thunder_drawn += (p & 0xFFFFFF) != 0;
  };
  Play(scene);
  ASSERT_EQ(picture.size(), size_t(w * h));
  const uint32_t red = At(picture, w, 16, 16), white = At(picture, w, 48, 16);
  EXPECT_LE(Difference(red, (163u << 16) | (50u << 8) | 47u), 3) << std::hex << red;
  EXPECT_LE(Difference(white, 0xAAAAAA), 3) << std::hex << white;
  EXPECT_EQ(At(picture, w, 1, 1), 0u) << "outside the frame's pixels";
  EXPECT_EQ(rain_thunder_drawn, 0);
  EXPECT_EQ(AgainstReference("trail.png", picture, w, h), 0);
}

// The pop-up's number never closer than 16 pixels to view 0's top, and a
// full-size pop-up beside a star burst in mid-flight.
TEST(EffectObjects, TheScoreShowsBelowTheTopLineBesideAStarBurst) {
  constexpr int32_t w = 32, h = 160;
  std::map<std::pair<double, double>, int32_t> top_row;  // (view y, pop-up y) -> first row drawn
  Pixels picture;
  constexpr int32_t pw = 96, ph = 48;
  Scene scene;
  scene.setup = [&](CInstance* c) {
    CInstance* p = Make(16, 0, obj::obj_score);
    Builtin(p, game::fn::event_user, {5});
    p->SetImageXScale(1);
    p->SetImageYScale(1);
    for (const auto& [view_y, y] : std::vector<std::pair<double, double>>{
             {0, 5}, {0, 16}, {0, 16.000001}, {0, 30}, {100, 50}, {100, 130}}) {
      Set(c, bv::view_yview, view_y, 0);
      p->SetPosition(16, static_cast<float>(y));
      const Pixels shown = Picture(c, w, h, [&] { vdl_Object_obj_score_Draw_0(p, p); });
      int32_t row = -1;
      for (int32_t r = 0; r < h && row < 0; ++r)
        for (int32_t x = 0; x < w; ++x)
          if (At(shown, w, x, r) != 0) {
            row = r;
            break;
          }
      top_row[{view_y, y}] = row;
      EXPECT_EQ(p->y, static_cast<float>(y)) << "y itself is kept";
    }
    Set(c, bv::view_yview, 0, 0);
    p->SetPosition(24, 24);
    CInstance* s = Make(64, 24, obj::obj_stars);
    SetVar(s, iv::pos, 12);
    s->SetImageXScale(1);
    s->SetImageYScale(1);
    picture = Picture(c, pw, ph, [&] {
      vdl_Object_obj_score_Draw_0(p, p);
      vdl_Object_obj_stars_Draw_0(s, s);
    });
  };
  Play(scene);
  auto row = [&](double view_y, double y) { return top_row[std::make_pair(view_y, y)]; };
  const int32_t line = row(0, 16);
  ASSERT_GE(line, 8);  // the number's top row from the line's 16 - 8
  EXPECT_EQ(row(0, 5), line);
  EXPECT_EQ(row(0, 16.000001), line) << "on the line within the epsilon";
  EXPECT_EQ(row(0, 30), line + 14);
  EXPECT_EQ(row(100, 50), line + 100);
  EXPECT_EQ(row(100, 130), line + 114);
  // Four stars 12 pixels out on the diagonals, none at the centre.
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{12, 12}, {-12, 12}, {12, -12}, {-12, -12}})
    EXPECT_NE(At(picture, pw, 64 + dx, 24 + dy), 0u) << dx << "," << dy;
  EXPECT_EQ(At(picture, pw, 64, 24), 0u);
  EXPECT_EQ(AgainstReference("score_stars.png", picture, pw, ph), 0);
}
}  // namespace effect_objects_test
