// The holdable and enemy parents with the stand-in hero and recorded keys,
// in rooms the tests build on the real image: carrying, the free item's
// step, the release, the enemies' contact test and the stomp. The item is
// an instance of the holdable parent itself (a 16-pixel sprite with its
// origin at the left edge, a box from column 3 to 12); the enemies are
// instances of the two enemy parents.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/code_row.h"

namespace hero_test {
namespace holdables_test {
namespace {

using namespace game;

CInstance* Make(int32_t object, double x, double y) {
  return Instance_FindById(Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object));
}

// Instances are read only inside the run: a destroyed one is freed at the
// end of its step, and every one at the end of the run.
bool Alive(int32_t id) {
  CInstance* found = Instance_FindById(id);
  return found != nullptr && found->m_marked == 0;
}

CInstance* First(int32_t object) {
  const std::vector<CInstance*> found = Instances(object);
  return found.empty() ? nullptr : found.front();
}

using RowSwap = test_support::CodeRow;

// The sounds that play_sound was asked for, by name, while it lives.
class SoundLog {
 public:
  SoundLog() : swap_("vdl_Script_play_sound", CodeEntry_FromScript(&Record)) { active_ = this; }
  ~SoundLog() { active_ = nullptr; }
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;
  int Count(const std::string& name) const {
    int n = 0;
    for (const std::string& s : names) n += s == name ? 1 : 0;
    return n;
  }
  std::vector<std::string> names;

 private:
  static SValue* Record(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
    if (active_ != nullptr) active_->names.push_back(TextOf(Arg(argc, args, 0)));
    return CodeEntry_AsScript(&active_->row_)(self, other, result, argc, args);
  }
  RowSwap swap_;
  SCodeEntry row_{"play_sound", swap_.kept()};  // the script itself
  static inline SoundLog* active_ = nullptr;
};

constexpr double kFloor = 160;  // the floor's top row; the hero stands at y 144

Scene Room(int32_t steps) {
  Scene scene;
  scene.pieces = Floor(0, 480, kFloor);
  scene.steps = steps;
  return scene;
}

// An item in the hero's hands as a room start leaves it (held, the hero
// holding), with its own variables as Create gave them.
CInstance* HeldItem(CInstance* hero) {
  CInstance* item = Make(obj::obj_holdparent, Get(hero, bv::x), Get(hero, bv::y));
  SetVar(item, iv::held, 1);
  SetVar(hero, iv::holding, 1);
  return item;
}

// ---- carrying

TEST(HoldableCarry, CreateSetsTheOffsetsInFrontOfTheHero) {
  for (const double facing : {1.0, -1.0}) {
    Scene scene = Room(1);
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::image_xscale, facing);
      CInstance* item = Make(obj::obj_holdparent, 200, 144);
      // The sprite is 16 wide with its origin at the left edge.
      EXPECT_EQ(Var(item, iv::xgo), -8 + 10 * facing) << facing;
      EXPECT_EQ(Var(item, iv::xpls), -8 + 10 * facing) << facing;
      EXPECT_EQ(Var(item, iv::ypls), -6);
      EXPECT_EQ(Var(item, iv::delay), 8);
      EXPECT_EQ(Var(item, iv::enable_hold), 1);
      EXPECT_EQ(Var(item, iv::swimming), 0);
    };
    Play(scene);
  }
}

// An item made held ignores the released button for 8 End Steps; a picked
// up item whose delay a release left at 0 goes at the first step without
// the button.
TEST(HoldableCarry, MinimumCarryAndTheReleaseAfterAPickUp) {
  struct Case {
    const char* name;
    bool made_held;
    double delay;
    int32_t released_at;
  };
  for (const Case& c : {Case{"made held", true, 8, 9}, Case{"picked up, delay 0", false, 0, 2},
                        Case{"picked up, delay 8", false, 8, 9}}) {
    Scene scene = Room(10);
    if (!c.made_held) HoldKeys(scene.keys, {kRun}, 1, 1);
    CInstance* item = nullptr;
    int32_t released = 0;
    scene.prepare = [&](CInstance* hero) {
      item = c.made_held ? HeldItem(hero) : Make(obj::obj_holdparent, 102, 144);
      SetVar(item, iv::delay, c.delay);
    };
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step == 1) { EXPECT_EQ(Var(item, iv::held), 1) << c.name; }
      if (released == 0 && Var(item, iv::held) == 0) {
        released = step;
        EXPECT_EQ(Var(hero, iv::holding), 0) << c.name;
      }
    };
    Play(scene);
    EXPECT_EQ(released, c.released_at) << c.name;
  }
}

// The pick-up needs "run", a hero free to carry and an item that may be
// held (its enable_hold truncated); it stops the item and starts the
// vertical carrying offset at 0.
TEST(HoldableCarry, PickUpConditions) {
  struct Case {
    bool run;
    double enable_hold, hero_holding;
    bool picked;
  };
  for (const Case& c : {Case{true, 1, 0, true}, Case{false, 1, 0, false}, Case{true, 0, 0, false},
                        Case{true, 0.9, 0, false}, Case{true, 1.5, 0, true}, Case{true, 1, 1, false}}) {
    const std::string name = std::string(c.run ? "run" : "no run") + " enable_hold " +
                             std::to_string(c.enable_hold) + " holding " + std::to_string(c.hero_holding);
    Scene scene = Room(1);
    if (c.run) HoldKeys(scene.keys, {kRun}, 1, 1);
    CInstance* item = nullptr;
    scene.prepare = [&](CInstance* hero) {
      item = Make(obj::obj_holdparent, 102, 144);
      SetVar(item, iv::enable_hold, c.enable_hold);
      SetVar(hero, iv::holding, c.hero_holding);
      Set(item, bv::hspeed, 0.5);
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      EXPECT_EQ(Var(item, iv::held), c.picked ? 1 : 0) << name;
      if (!c.picked) return;
      EXPECT_EQ(Var(hero, iv::holding), 1) << name;
      EXPECT_EQ(Get(item, bv::speed), 0) << name;
      EXPECT_EQ(Get(item, bv::gravity), 0) << name;
      EXPECT_EQ(Var(item, iv::ypls), -0.75) << name;  // from 0, a step towards -6
      EXPECT_EQ(Get(item, bv::x), Get(hero, bv::x) + 2) << name;
      EXPECT_EQ(Get(item, bv::depth), -6) << name;
    };
    Play(scene);
  }
}

// Turning from right to left swings the item across by 2 pixels a step;
// rounding takes halves to the even neighbour.
TEST(HoldableCarry, SwingAcrossAndTheRoundedOffset) {
  Scene scene = Room(11);
  HoldKeys(scene.keys, {kRun}, 1, 11);
  CInstance* item = nullptr;
  std::vector<double> offsets;
  scene.prepare = [&](CInstance* hero) {
    item = HeldItem(hero);
    Set(hero, bv::image_xscale, -1);
  };
  scene.after_step = [&](int32_t, CInstance* hero) { offsets.push_back(Get(item, bv::x) - Get(hero, bv::x)); };
  Play(scene);
  const std::vector<double> expected = {0, -2, -4, -6, -8, -10, -12, -14, -16, -18, -18};
  EXPECT_EQ(offsets, expected);

  // A narrower sprite puts the target off the whole pixels.
  for (const auto& [xscale, placed] : {std::pair{0.9375, 2.0}, std::pair{0.8125, 4.0}}) {
    Scene narrow = Room(2);
    HoldKeys(narrow.keys, {kRun}, 1, 2);
    double offset = 0;
    narrow.prepare = [&, xscale = xscale](CInstance* hero) {
      item = HeldItem(hero);
      Set(item, bv::image_xscale, xscale);
      SetVar(item, iv::xpls, 10 - 8 * xscale);  // 2.5 and 3.5: on the target
    };
    narrow.after_step = [&, xscale = xscale](int32_t, CInstance* hero) {
      offset = Get(item, bv::x) - Get(hero, bv::x);
      EXPECT_EQ(Var(item, iv::xpls), 10 - 8 * xscale);
    };
    Play(narrow);
    EXPECT_EQ(offset, placed) << xscale;
  }
}

// Ducking lowers the item 6 pixels in 8 steps of 0.75; the turning pose
// carries it centred.
TEST(HoldableCarry, DuckLowersAndTheTurnCentres) {
  // The hero ducks on "down" for 9 steps, then stands up.
  Scene scene = Room(12);
  HoldKeys(scene.keys, {kRun}, 1, 12);
  HoldKeys(scene.keys, {kDown}, 1, 9);
  CInstance* item = nullptr;
  std::vector<double> ypls;
  scene.prepare = [&](CInstance* hero) { item = HeldItem(hero); };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    EXPECT_EQ(Var(hero, iv::duck), step <= 9 ? 1 : 0) << step;
    EXPECT_EQ(Get(item, bv::y) - Get(hero, bv::y), std::nearbyint(Var(item, iv::ypls))) << step;
    ypls.push_back(Var(item, iv::ypls));
  };
  Play(scene);
  EXPECT_EQ(ypls, (std::vector<double>{-5.25, -4.5, -3.75, -3, -2.25, -1.5, -0.75, 0, 0, -0.75, -1.5, -2.25}));

  // The hero's own End Step (its pose choice) is held still: the test
  // gives the pose.
  RowSwap still("vdl_Object_obj_player_Step_2", [](CInstance*, CInstance*) {});
  Scene turn = Room(5);
  HoldKeys(turn.keys, {kRun}, 1, 5);
  turn.prepare = [&](CInstance* hero) {
    item = HeldItem(hero);
    SetVar(hero, iv::animation, 2);
  };
  std::vector<double> xpls;
  turn.after_step = [&](int32_t step, CInstance* hero) {
    xpls.push_back(Var(item, iv::xpls));
    SetVar(hero, iv::animation, step < 2 ? 2 : 0);
  };
  Play(turn);
  // 2 -> the centred -8 by 2 a step while the pose lasts, then back out.
  EXPECT_EQ(xpls, (std::vector<double>{0, -2, 0, 2, 2}));
}

// The hero's controls locked drop the item where it is, without a release,
// and leave the hero free to pick it up again.
TEST(HoldableCarry, ForcedDropClearsTheHold) {
  Scene scene = Room(5);
  HoldKeys(scene.keys, {kRun}, 1, 5);
  CInstance* item = nullptr;
  SoundLog sounds;
  scene.prepare = [&](CInstance* hero) { item = HeldItem(hero); };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step == 2) SetVar(hero, iv::disable_controls, 1);
    if (step == 3) {
      EXPECT_EQ(Var(item, iv::held), 0);
      EXPECT_EQ(Var(item, iv::delay), 8);
      EXPECT_EQ(Var(hero, iv::holding), 0);
      EXPECT_EQ(Get(item, bv::hspeed), 0);
      EXPECT_EQ(Get(item, bv::vspeed), 0);
      SetVar(hero, iv::disable_controls, 0);
    }
    if (step == 4) {
      EXPECT_EQ(Var(item, iv::held), 1);
      EXPECT_EQ(Var(hero, iv::holding), 1);
    }
  };
  Play(scene);
  EXPECT_EQ(sounds.Count("kick"), 0);
}

TEST(HoldableCarry, RoomEndRemembersAHeldItemOnly) {
  for (const bool held : {true, false}) {
    Scene scene = Room(1);
    HoldKeys(scene.keys, {kRun}, 1, 1);
    CInstance* item = nullptr;
    scene.prepare = [&](CInstance* hero) {
      item = held ? HeldItem(hero) : Make(obj::obj_holdparent, 300, 144);
    };
    scene.after_step = [&](int32_t, CInstance*) {
      AssignReal(GlobalSlot(gv::carrieditem), -4);
      AssignReal(GlobalSlot(gv::carriedsprite), -1);
      Builtin(item, "event_perform", {7, 5});  // Room End
      EXPECT_EQ(Value_ToReal(GlobalSlot(gv::carrieditem)), held ? obj::obj_holdparent : -4) << held;
      EXPECT_EQ(Value_ToReal(GlobalSlot(gv::carriedsprite)), held ? spr::spr_trampoline : -1) << held;
    };
    Play(scene);
  }
}

// The hero's pipe form carries the item hidden and draws it (the item keeps
// to the form, which travels on at half a pixel a step); the item's end
// clears the form's hold, and a form that vanishes drops the item where it
// was, seen again.
TEST(HoldableCarry, PipeFormCarriesAndLetsGo) {
  for (const bool destroy_item : {true, false}) {
    Scene scene = Room(4);
    HoldKeys(scene.keys, {kRun}, 1, 4);
    CInstance* item = nullptr;
    CInstance* warp = nullptr;
    double carriedX = 0;
    scene.prepare = [&](CInstance* hero) { item = HeldItem(hero); };
    scene.after_step = [&](int32_t step, CInstance* hero) {
      if (step == 1) {
        warp = Make(obj::obj_player_warp, 240, 96);
        Direct_InstanceDestroy(hero, hero, 0, nullptr);
      }
      if (step == 2) {
        carriedX = Get(warp, bv::x);
        EXPECT_EQ(carriedX, 240.5);
        EXPECT_EQ(Get(item, bv::x), carriedX);
        EXPECT_EQ(Get(item, bv::y), 96);
        EXPECT_EQ(Get(item, bv::visible), 0);
        EXPECT_EQ(Var(warp, iv::holding), 1);
        EXPECT_EQ(Var(warp, iv::myitem), spr::spr_trampoline);
        EXPECT_EQ(Var(warp, iv::myframe), Get(item, bv::image_index));
        Direct_InstanceDestroy(destroy_item ? item : warp, warp, 0, nullptr);
      }
      if (step != 3) return;
      if (destroy_item) {
        EXPECT_EQ(Var(warp, iv::holding), 0);
        EXPECT_EQ(Var(warp, iv::myitem), -1);
        EXPECT_EQ(Var(warp, iv::myframe), 1);
      } else {
        EXPECT_EQ(Var(item, iv::held), 0);
        EXPECT_EQ(Var(item, iv::delay), 8);
        EXPECT_EQ(Get(item, bv::visible), 1);
        EXPECT_EQ(Get(item, bv::x), carriedX);
      }
    };
    Play(scene);
  }
}

// ---- the free item

TEST(HoldableFree, GroundFrictionUnlessSliding) {
  struct Case {
    bool slide, water;
    double start;
    std::vector<double> hspeeds;
  };
  const Case cases[] = {
      {false, false, 1, {0.875, 0.75, 0.625, 0.5, 0.375, 0.25, 0.125, 0, 0}},
      {true, false, 1, {1, 1, 1}},
      {false, true, 0.2, {0.1375, 0.075, 0}},
      {false, true, 0.1, {0}},
  };
  for (const Case& c : cases) {
    Scene scene = Room(static_cast<int32_t>(c.hspeeds.size()));
    if (c.water)
      for (double x = 288; x < 352; x += 16) scene.pieces.push_back({obj::obj_swim, x, 136});
    CInstance* item = nullptr;
    std::vector<double> trace;
    scene.prepare = [&](CInstance*) {
      item = Make(obj::obj_holdparent, 300, 144);
      SetVar(item, iv::slide, c.slide ? 1 : 0);
      SetVar(item, iv::swimming, c.water ? 1 : 0);
      Set(item, bv::hspeed, c.start);
    };
    scene.after_step = [&](int32_t, CInstance*) {
      trace.push_back(Get(item, bv::hspeed));
      EXPECT_EQ(Get(item, bv::depth), -2);
    };
    Play(scene);
    ASSERT_EQ(trace.size(), c.hspeeds.size());
    for (size_t k = 0; k < trace.size(); ++k) EXPECT_NEAR(trace[k], c.hspeeds[k], 1e-6) << c.start << " @" << k;
  }
}

// An item caught in a solid while moving stops and is pushed 2.5 pixels a
// step away from its holder's facing until clear; with no facing it stays.
TEST(HoldableFree, StuckInAWall) {
  for (const double dir : {1.0, 0.0}) {
    Scene scene = Room(6);
    scene.pieces.push_back({obj::obj_solid, 208, 96});
    CInstance* item = nullptr;
    std::vector<double> xs, inwall;
    scene.prepare = [&](CInstance*) {
      item = Make(obj::obj_holdparent, 200, 96);
      SetVar(item, iv::dir, dir);
      Set(item, bv::vspeed, 1);
    };
    scene.after_step = [&](int32_t step, CInstance*) {
      if (step == 1) {
        EXPECT_EQ(Get(item, bv::speed), 0);
        EXPECT_EQ(Get(item, bv::gravity), 0);
      }
      xs.push_back(Get(item, bv::x));
      inwall.push_back(Var(item, iv::inwall));
    };
    Play(scene);
    if (dir == 1) {
      // Clear of the solid (column 208) once its box ends at 207.
      EXPECT_EQ(xs, (std::vector<double>{200, 197.5, 195, 195, 195, 195}));
      EXPECT_EQ(inwall, (std::vector<double>{1, 1, 1, 0, 0, 0}));
    } else {
      EXPECT_EQ(xs, (std::vector<double>(6, 200)));
      EXPECT_EQ(inwall, (std::vector<double>(6, 1)));
    }
  }
}

// The calls of ue_landed_on: the step and the hero's vspeed then.
struct LandedLog {
  static inline std::vector<std::pair<int32_t, double>> calls;
  static inline int32_t step = 0;
  static void Record(CInstance*, CInstance*) { calls.push_back({step, Get(First(obj::obj_player), bv::vspeed)}); }
};

// An item that is not rising is lifted out of a slope it lies deep in; a
// rising one is left to rise.
TEST(HoldableFree, LiftedOutOfASlopeUnlessRising) {
  for (const bool rising : {false, true}) {
    Scene scene = Room(1);
    scene.pieces.push_back({obj::obj_slope_r, 300, 136});
    CInstance* item = nullptr;
    scene.prepare = [&](CInstance*) {
      item = Make(obj::obj_holdparent, 312, 140);
      ASSERT_GE(Builtin(item, "collision_rectangle", {315, 140, 324, 155, double(obj::obj_slopeparent), 1, 0}), 0);
      if (rising) Set(item, bv::vspeed, -1);
    };
    scene.after_step = [&](int32_t, CInstance*) {
      const double x = Get(item, bv::x), y = Get(item, bv::y);
      const double found =
          Builtin(item, "collision_rectangle", {x + 3, y, x + 12, y + 15, double(obj::obj_slopeparent), 1, 0});
      EXPECT_EQ(found >= 0, rising) << rising;
      if (!rising) { EXPECT_LT(y, 140); }
    };
    Play(scene);
  }
}

// The falling hero reaching the item's top raises ue_landed_on once a step;
// a standing hero over it never does.
TEST(HoldableFree, LandedOnOncePerStepWhileTheHeroFalls) {
  RowSwap swap("vdl_Object_obj_holdparent_Other_11", &LandedLog::Record);
  for (const bool falling : {true, false}) {
    LandedLog::calls.clear();
    Scene scene = Room(30);
    scene.hero_x = 200;
    scene.hero_y = falling ? 60 : 144;
    scene.prepare = [&](CInstance* hero) {
      Make(obj::obj_holdparent, 196, 144);
      if (falling) Set(hero, bv::vspeed, 3);
    };
    scene.after_step = [&](int32_t step, CInstance*) { LandedLog::step = step + 1; };
    LandedLog::step = 1;
    Play(scene);
    if (!falling) {
      EXPECT_TRUE(LandedLog::calls.empty());
      continue;
    }
    ASSERT_FALSE(LandedLog::calls.empty());
    for (size_t k = 0; k < LandedLog::calls.size(); ++k) {
      EXPECT_GT(LandedLog::calls[k].second, 0);
      if (k > 0) { EXPECT_NE(LandedLog::calls[k].first, LandedLog::calls[k - 1].first); }
    }
  }
}

TEST(HoldableFree, RunsWithoutAHero) {
  Scene scene = Room(3);
  CInstance* item = nullptr;
  scene.prepare = [&](CInstance* hero) {
    item = Make(obj::obj_holdparent, 300, 144);
    Set(item, bv::hspeed, 1);
    Direct_InstanceDestroy(hero, hero, 0, nullptr);
  };
  double hspeed = 1;
  scene.after_step = [&](int32_t, CInstance* hero) {
    EXPECT_EQ(hero, nullptr);
    hspeed = Get(item, bv::hspeed);
  };
  Play(scene);
  EXPECT_EQ(hspeed, 0.625);
}

// A block rising under a free item throws it up; a held one is left.
TEST(HoldableFree, RisingBlockKicksAFreeItem) {
  for (const bool water : {false, true}) {
    Scene scene = Room(1);
    scene.pieces.push_back({obj::obj_blockparent, 300, 144 + 16});
    if (water) scene.pieces.push_back({obj::obj_swim, 300, 140});
    CInstance* item = nullptr;
    CInstance* held = nullptr;
    scene.prepare = [&](CInstance*) {
      item = Make(obj::obj_holdparent, 300, 144);
      SetVar(item, iv::swimming, water ? 1 : 0);
      Set(First(obj::obj_blockparent), bv::vspeed, -1);
      // A held item over the block too, kept there by the test.
      held = Make(obj::obj_holdparent, 304, 144);
      SetVar(held, iv::held, 1);
    };
    scene.after_step = [&](int32_t, CInstance*) {
      EXPECT_EQ(Get(item, bv::vspeed), water ? -1.25 : -4) << water;
      EXPECT_EQ(Get(held, bv::vspeed), 0) << water;
    };
    Play(scene);
  }
}

// ---- the release

struct Release {
  const char* name;
  std::vector<int32_t> keys;  // held in the release step
  double hero_hspeed;         // set before the step; the hero's own step may brake it
  double facing;
  std::vector<Piece> around;  // beside the hero, where the item is
  double hspeed, vspeed;      // from the hero's hspeed at the release
  bool lifted;
};

TEST(HoldableRelease, ByInputWaterSlopeAndTheHerosSpeed) {
  // The item sits at (102, 138) in the hero's hands, its box 105..114 by
  // 138..153; lifted, 130..145.
  const std::vector<Piece> water = {{obj::obj_swim, 105, 128}, {obj::obj_swim, 105, 144}};
  const std::vector<Piece> low_water = {{obj::obj_swim, 105, 140}};
  const std::vector<Piece> slope = {{obj::obj_slope_r, 105, 130}};
  const double h = 0;  // the hero stands
  const Release cases[] = {
      {"throw", {kUp}, 0, 1, {}, h / 2, -7, true},
      {"throw and down", {kUp, kDown}, 0, 1, {}, h / 2, -7, true},
      {"throw in water", {kUp}, 0, 1, water, h, -1.75, true},
      {"throw over low water", {kUp}, 0, 1, low_water, h / 2, -7, true},
      {"set down", {kDown}, 0, 1, {}, 0.5, 0, false},
      {"set down facing left", {kDown}, 0, -1, {}, -0.5, 0, false},
      {"kick", {}, 0, 1, {}, 0.75, -2, true},
      {"kick facing left", {}, 0, -1, {}, -0.75, -2, true},
      {"kick over low water", {}, 0, 1, low_water, 0.325, -1, true},
      {"kick on a slope", {}, 0, 1, slope, 1, -2, true},
      {"kick on a slope in water", {}, 0, 1, {{obj::obj_slope_r, 105, 130}, {obj::obj_swim, 105, 128}}, 0.5, -1,
       true},
  };
  for (const Release& c : cases) {
    Scene scene = Room(1);
    for (const Piece& p : c.around) scene.pieces.push_back(p);
    for (int32_t key : c.keys) HoldKeys(scene.keys, {key}, 1, 1);
    CInstance* item = nullptr;
    SoundLog sounds;
    double y_before = 0;
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::image_xscale, c.facing);
      item = HeldItem(hero);
      SetVar(item, iv::delay, 0);
      SetVar(item, iv::xpls, -8 + 10 * c.facing);
      y_before = Get(hero, bv::y) - 6;
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      EXPECT_EQ(Var(item, iv::held), 0) << c.name;
      EXPECT_EQ(Var(hero, iv::holding), 0) << c.name;
      EXPECT_FLOAT_EQ(Get(item, bv::hspeed), c.hspeed) << c.name;
      EXPECT_EQ(Get(item, bv::vspeed), c.vspeed) << c.name;
      EXPECT_EQ(Var(item, iv::inwall), 0) << c.name;
      EXPECT_EQ(sounds.Count("kick"), c.lifted ? 1 : 0) << c.name;
      EXPECT_EQ(Var(hero, iv::animation) == 3, c.lifted) << c.name;
      // Holding "down" on the ground the hero ducks, and its hands come
      // 0.75 lower, rounded to 1, before the release.
      const bool ducked = std::find(c.keys.begin(), c.keys.end(), kDown) != c.keys.end();
      EXPECT_EQ(Get(item, bv::y), y_before - (c.lifted ? 8 : 0) + (ducked ? 1 : 0)) << c.name;
      CInstance* puff = First(obj::obj_smoke);
      ASSERT_EQ(puff != nullptr, c.lifted) << c.name;
      if (puff != nullptr) {
        EXPECT_EQ(Get(puff, bv::x), Get(item, bv::x) + 8) << c.name;
        EXPECT_EQ(Get(puff, bv::y), Get(item, bv::y)) << c.name;
        EXPECT_EQ(Get(puff, bv::sprite_index), spr::spr_spinthump) << c.name;
      }
    };
    Play(scene);
  }
}

// The hero's own speed joins the throw and the kick.
TEST(HoldableRelease, TheHerosSpeedCarriesOver) {
  for (const bool up : {true, false}) {
    Scene scene = Room(1);
    if (up) HoldKeys(scene.keys, {kUp}, 1, 1);
    HoldKeys(scene.keys, {kRight}, 1, 1);
    CInstance* item = nullptr;
    scene.prepare = [&](CInstance* hero) {
      Set(hero, bv::hspeed, 2);
      item = HeldItem(hero);
      SetVar(item, iv::delay, 0);
    };
    scene.after_step = [&](int32_t, CInstance* hero) {
      const double h = Get(hero, bv::hspeed);
      EXPECT_GT(h, 1.5);
      EXPECT_EQ(Get(item, bv::hspeed), static_cast<float>(up ? h / 2 : h + 0.75)) << up;
    };
    Play(scene);
  }
}

// Under a low ceiling the lifted item is left stuck, with the sound, the
// pose and the puff, and no speed; its step pushes it out.
TEST(HoldableRelease, LowCeilingThrowLeavesItInTheWall) {
  Scene scene = Room(2);
  scene.pieces.push_back({obj::obj_solid, 105, 122});
  HoldKeys(scene.keys, {kUp}, 1, 2);
  CInstance* item = nullptr;
  SoundLog sounds;
  scene.prepare = [&](CInstance* hero) {
    item = HeldItem(hero);
    SetVar(item, iv::delay, 0);
  };
  std::vector<double> xs;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    xs.push_back(Get(item, bv::x));
    if (step != 1) return;
    EXPECT_EQ(Var(item, iv::inwall), 1);
    EXPECT_EQ(Get(item, bv::hspeed), 0);
    EXPECT_EQ(Get(item, bv::vspeed), 0);
    EXPECT_EQ(sounds.Count("kick"), 1);
    EXPECT_EQ(Var(hero, iv::animation), 3);
    EXPECT_NE(First(obj::obj_smoke), nullptr);
  };
  Play(scene);
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_EQ(xs[1], xs[0] - 2.5);
}

// ---- the enemies

enum class Outcome { Hurt, KnockedOut, Nothing };

Outcome Seen(int32_t enemy, CInstance* hero) {
  if (!Alive(enemy)) return Outcome::KnockedOut;
  if (Var(hero, iv::jump_style) == 1 && Var(hero, iv::invulnerable) == 1) return Outcome::Hurt;
  return Outcome::Nothing;
}

// The hero touching an enemy from the side, by its action, its immunity
// and the invincibility: hurt, the enemy knocked out, or nothing.
TEST(EnemyContact, ByActionImmunityAndInvincibility) {
  struct Case {
    double action, invulnerable;
    bool invincibility;
    Outcome outcome;
  };
  const Case cases[] = {
      {0, 0, false, Outcome::Hurt},        {0, 1, false, Outcome::Nothing},
      {3, 0, false, Outcome::KnockedOut},  {4, 1, false, Outcome::KnockedOut},
      {3, 0, true, Outcome::Nothing},      {0, 0, true, Outcome::Nothing},
      {5, 0, false, Outcome::Nothing},     {7, 0, false, Outcome::Nothing},
  };
  // The hero's own step is held still: it keeps the action it is given
  // (a climb or a swim with nothing to climb or swim in would end at once).
  RowSwap still("vdl_Object_obj_player_Step_0", [](CInstance*, CInstance*) {});
  // The invincibility stays where it is put, away from the enemy, rather
  // than on the hero: only the enemy's own check of it is seen here.
  RowSwap stay("vdl_Object_obj_invincibility_Step_0", [](CInstance*, CInstance*) {});
  for (const int32_t object : {obj::obj_enemyparent, obj::obj_enemyparent_physics}) {
    for (const Case& c : cases) {
      const std::string name = std::to_string(object) + " action " + std::to_string(c.action) + " invulnerable " +
                               std::to_string(c.invulnerable) + (c.invincibility ? " invincible" : "");
      Scene scene = Room(1);
      scene.pieces.push_back({object, 100, 144});
      if (c.invincibility) scene.pieces.push_back({obj::obj_invincibility, 400, 40});
      SoundLog sounds;
      int32_t enemy = -1;
      scene.prepare = [&](CInstance* hero) {
        enemy = First(object)->id;
        SetVar(hero, iv::action, c.action);
        SetVar(hero, iv::invulnerable, c.invulnerable);
      };
      Outcome seen = Outcome::Nothing;
      scene.after_step = [&](int32_t, CInstance* hero) {
        seen = Seen(enemy, hero);
        if (seen != Outcome::KnockedOut) return;
        EXPECT_EQ(sounds.Count("stomp"), 1) << name;
        CInstance* body = First(obj::obj_enemyfly);
        ASSERT_NE(body, nullptr) << name;
        EXPECT_EQ(Get(body, bv::sprite_index),
                  object == obj::obj_enemyparent ? spr::spr_snapvinplant : spr::spr_mubbin)
            << name;
        EXPECT_NE(First(obj::obj_score), nullptr) << name;
      };
      Play(scene);
      EXPECT_EQ(static_cast<int>(seen), static_cast<int>(c.outcome)) << name;
    }
  }
}

// Touching the invincibility box knocks an enemy out with "kick"; so does a
// rising block, while a block at rest does nothing.
TEST(EnemyContact, InvincibilityAndRisingBlockKnockOut) {
  // The invincibility box stays where it is put instead of following the
  // hero.
  RowSwap stay("vdl_Object_obj_invincibility_Step_0", [](CInstance*, CInstance*) {});
  for (const int32_t knocker : {obj::obj_invincibility, obj::obj_blockparent}) {
    for (const double block_speed : {-1.0, 0.0}) {
      if (knocker == obj::obj_invincibility && block_speed == 0) continue;
      Scene scene = Room(1);
      scene.hero_x = 400;
      scene.pieces.push_back({obj::obj_enemyparent, 200, 100});
      scene.pieces.push_back({knocker, 196, 110});
      SoundLog sounds;
      int32_t enemy = -1;
      scene.prepare = [&](CInstance*) {
        enemy = First(obj::obj_enemyparent)->id;
        if (knocker == obj::obj_blockparent) Set(First(knocker), bv::vspeed, block_speed);
      };
      const bool knocked = block_speed < 0;
      scene.after_step = [&](int32_t, CInstance*) {
        EXPECT_EQ(!Alive(enemy), knocked) << knocker;
        EXPECT_EQ(sounds.Count("kick"), knocked ? 1 : 0) << knocker;
        CInstance* body = First(obj::obj_enemyfly);
        ASSERT_EQ(body != nullptr, knocked);
        if (knocked) { EXPECT_EQ(Get(body, bv::hspeed), 0); }  // the enemy stood still
      };
      Play(scene);
    }
  }
}

// Projectiles by the enemy's type: killed with a burnt body, a coin and the
// points; immune, stopping each projectile; or passed through, with one
// "kick" per projectile.
TEST(EnemyProjectile, ByType) {
  for (const double type : {0.0, 1.0, 2.0}) {
    Scene scene = Room(6);
    scene.hero_x = 400;
    scene.pieces.push_back({obj::obj_enemyparent, 200, 100});
    SoundLog sounds;
    int32_t enemy = -1;
    std::vector<int32_t> shots;
    const auto shoot = [&] { shots.push_back(Make(obj::obj_projectileparent, 200, 108)->id); };
    scene.prepare = [&](CInstance*) {
      CInstance* e = First(obj::obj_enemyparent);
      enemy = e->id;
      SetVar(e, iv::type, type);
      Set(e, bv::image_xscale, -1);
      Set(e, bv::hspeed, 0.5);
      shoot();
    };
    const std::string name = "type " + std::to_string(type);
    scene.after_step = [&](int32_t step, CInstance*) {
      if (type == 0) {
        if (step != 1) return;
        EXPECT_FALSE(Alive(enemy)) << name;
        EXPECT_FALSE(Alive(shots[0])) << name;
        CInstance* body = First(obj::obj_enemyfly);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(Var(body, iv::burn), 1);
        EXPECT_EQ(Get(body, bv::hspeed), 1);  // against the facing
        CInstance* coin = First(obj::obj_blockcoin_b);
        ASSERT_NE(coin, nullptr);
        EXPECT_EQ(Get(coin, bv::xstart), 200.5 - 8);  // the enemy has made its step's move
        EXPECT_EQ(Get(coin, bv::hspeed), 1);  // the walking direction
        EXPECT_NE(First(obj::obj_score), nullptr);
        return;
      }
      EXPECT_TRUE(Alive(enemy)) << name;
      if (type == 1) {
        for (int32_t shot : shots) EXPECT_FALSE(Alive(shot)) << name;
      } else {
        // The shots stay inside the enemy for every step.
        for (int32_t shot : shots) {
          CInstance* p = Instance_FindById(shot);
          ASSERT_TRUE(Alive(shot)) << name;
          Set(p, bv::x, 200);
          Set(p, bv::y, 108);
          Set(p, bv::vspeed, 0);
        }
      }
      if (step == 3) shoot();
    };
    Play(scene);
    // Type 2: two projectiles over several steps of overlap each.
    if (type != 0) { EXPECT_EQ(sounds.Count("kick"), 2) << name; }
  }
}

// The stomp by the height of the hero's feet over the enemy's top row T and
// the enemy's vertical speed, and the ground pound from inside.
TEST(EnemyStomp, HeightTableAndThePound) {
  struct Case {
    const char* name;
    double feet_below_top, enemy_vspeed, groundpound;
    Outcome outcome;
    bool bounce;
  };
  const Case cases[] = {
      {"T + 7", 7, 0, 0, Outcome::KnockedOut, true},  {"T + 8", 8, 0, 0, Outcome::Hurt, false},
      {"rising, T + 9", 9, -2, 0, Outcome::KnockedOut, true},  {"rising, T + 10", 10, -2, 0, Outcome::Hurt, false},
      {"pound from inside", 14, 0, 1, Outcome::KnockedOut, false},
  };
  for (const Case& c : cases) {
    Scene scene = Room(1);
    scene.pieces.push_back({obj::obj_enemyparent_physics, 150, 144});
    scene.hero_x = 150;
    scene.hero_y = 144 + c.feet_below_top - 15;  // the box's bottom row is y + 15
    SoundLog sounds;
    int32_t enemy = -1;
    scene.prepare = [&](CInstance* hero) {
      CInstance* e = First(obj::obj_enemyparent_physics);
      enemy = e->id;
      Set(e, bv::hspeed, 0);
      Set(e, bv::vspeed, c.enemy_vspeed);
      SetVar(hero, iv::groundpound, c.groundpound);
    };
    Outcome seen = Outcome::Nothing;
    scene.after_step = [&](int32_t, CInstance* hero) {
      seen = Seen(enemy, hero);
      if (seen != Outcome::KnockedOut) return;
      EXPECT_EQ(sounds.Count("stomp"), 1) << c.name;
      CInstance* form = First(obj::obj_enemystomped);
      ASSERT_NE(form, nullptr) << c.name;
      EXPECT_EQ(Get(form, bv::sprite_index), spr::spr_mubbin) << c.name;
      EXPECT_NE(First(obj::obj_score), nullptr) << c.name;
      EXPECT_EQ(Var(hero, iv::bounce_line_progress), 0) << c.name;
      bool flash = false;
      for (CInstance* puff : Instances(obj::obj_smoke)) flash |= Get(puff, bv::sprite_index) == spr::spr_spinthump;
      EXPECT_EQ(flash, c.bounce) << c.name;
    };
    Play(scene);
    EXPECT_EQ(static_cast<int>(seen), static_cast<int>(c.outcome)) << c.name;
  }
}

// A spiked enemy (stomp 1) hurts the hero landing on it; with stomp 2 the
// landing does nothing while a side touch still hurts; knock-back never
// stomps.
TEST(EnemyStomp, StompOneTwoAndTheKnockBack) {
  struct Case {
    const char* name;
    double stomp, feet_below_top, jump_style;
    Outcome outcome;
  };
  const Case cases[] = {
      {"spiked", 1, 4, 0, Outcome::Hurt},
      {"stomp 2 from above", 2, 4, 0, Outcome::Nothing},
      {"stomp 2 from the side", 2, 15, 0, Outcome::Hurt},
      {"knock-back from above", 0, 4, 1, Outcome::Hurt},
  };
  for (const Case& c : cases) {
    Scene scene = Room(1);
    scene.pieces.push_back({obj::obj_enemyparent_physics, 150, 144});
    scene.hero_x = 150;
    scene.hero_y = 144 + c.feet_below_top - 15;
    int32_t enemy = -1;
    scene.prepare = [&](CInstance* hero) {
      CInstance* e = First(obj::obj_enemyparent_physics);
      enemy = e->id;
      SetVar(e, iv::stomp, c.stomp);
      Set(e, bv::hspeed, 0);
      SetVar(hero, iv::jump_style, c.jump_style);
    };
    Outcome seen = Outcome::Nothing;
    scene.after_step = [&](int32_t, CInstance* hero) {
      EXPECT_TRUE(Alive(enemy)) << c.name;
      seen = Seen(enemy, hero);
    };
    Play(scene);
    EXPECT_EQ(static_cast<int>(seen), static_cast<int>(c.outcome)) << c.name;
  }
}

// Walking enemies start towards the hero, turn each other round and face
// along their motion.
TEST(EnemyWalk, StartTowardsTheHeroAndTurnEachOther) {
  Scene scene = Room(40);
  scene.hero_x = 400;
  scene.pieces.push_back({obj::obj_enemyparent_physics, 150, 144});
  scene.pieces.push_back({obj::obj_enemyparent_physics, 180, 144});
  std::vector<CInstance*> enemies;
  std::vector<double> end;
  scene.after_step = [&](int32_t step, CInstance*) {
    if (step != 40) return;
    end = {Get(enemies[0], bv::hspeed), Get(enemies[1], bv::hspeed), Get(enemies[0], bv::image_xscale),
           Get(enemies[1], bv::image_xscale)};
  };
  scene.prepare = [&](CInstance*) {
    enemies = Instances(obj::obj_enemyparent_physics);
    ASSERT_EQ(enemies.size(), 2u);
    // Made before the hero: no hero yet, both walk right.
    EXPECT_EQ(Get(enemies[0], bv::hspeed), 0.5);
    EXPECT_EQ(Get(enemies[1], bv::hspeed), 0.5);
    Set(enemies[1], bv::hspeed, -0.5);
    CInstance* later = Make(obj::obj_enemyparent_physics, 400, 100);
    EXPECT_EQ(Get(later, bv::hspeed), -0.5);  // a hero at the same x sends it left
    Direct_InstanceDestroy(later, later, 0, nullptr);
    CInstance* left = Make(obj::obj_enemyparent_physics, 300, 100);
    EXPECT_EQ(Get(left, bv::hspeed), 0.5);
    Direct_InstanceDestroy(left, left, 0, nullptr);
  };
  Play(scene);
  EXPECT_EQ(end, (std::vector<double>{-0.5, 0.5, -1, 1}));
}

// ---- the trampoline, landed on

// The hero comes down on a trampoline standing on the floor, falling at
// the end of a jump or dropping in a ground pound ("down" in the air): the
// holdable parent sees the landing, the trampoline catches the hero and
// sinks with it, and its spring's end launches it: -4.375 after the jump,
// -4.75 after the pound, 16 pixels up from where it sank to.
TEST(TrampolineLanding, FromAJumpAndFromAGroundPound) {
  for (const bool pound : {false, true}) {
    SCOPED_TRACE(pound ? "ground pound" : "jump");
    Scene scene = Room(pound ? 60 : 36);
    scene.pieces.push_back({obj::obj_trampoline, 100, 144});
    scene.hero_x = 108;
    scene.hero_y = 96;
    if (pound) HoldKeys(scene.keys, {kDown}, 1, 1);
    scene.prepare = [](CInstance* hero) {
      AssignReal(GlobalSlot(gv::powerup), 0);
      SetVar(hero, iv::state, 2);
      SetVar(hero, iv::jumping, 2);
      Set(hero, bv::vspeed, 1);
    };
    double ready = 0, lowest = 0, launch = 0, moved = 0, launchedFrom = 0, sankTo = 0;
    scene.after_step = [&](int32_t, CInstance* hero) {
      CInstance* tramp = First(obj::obj_trampoline);
      if (hero == nullptr || tramp == nullptr) return;
      const double r = Var(tramp, iv::ready);
      ready = std::max(ready, r);
      if (r >= 1) sankTo = Get(hero, bv::y);
      if (launch == 0 && Get(hero, bv::vspeed) < -4) {
        // The speed the launch gave, before the motion stage added the
        // step's gravity to it.
        launch = Get(hero, bv::vspeed) - Get(hero, bv::gravity);
        moved = Get(hero, bv::vspeed);
        launchedFrom = Get(hero, bv::y);
      }
      lowest = std::max(lowest, Get(hero, bv::y));
    };
    Play(scene);
    EXPECT_EQ(ready, pound ? 2 : 1) << "caught, and the pound noted";
    // Held at 144 + 4.5 * 2 - 14 by the spring's last frame; the motion
    // stage adds the hero's own gravity of the step.
    EXPECT_NEAR(sankTo, 139, 0.25) << "sunk with the spring";
    EXPECT_LE(lowest, 139.25) << "never through the trampoline";
    EXPECT_EQ(launch, pound ? -4.75 : -4.375);
    EXPECT_EQ(launchedFrom, sankTo - 16 + moved) << "from 16 pixels above where it sank to";
  }
}

}  // namespace
}  // namespace holdables_test
}  // namespace hero_test
