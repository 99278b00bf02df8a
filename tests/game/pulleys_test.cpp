// The pulley pairs, ferris wheels, marker lift, slope platforms and timed
// platform in rooms the tests build on the real image, with the hero of
// hero_support standing on them or held in a chosen state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game/level_support.h"
#include "game/room_frame.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/code_row.h"

void vdl_Object_obj_platform_pulley_Draw_0(CInstance* self, CInstance* other);
void vdl_Object_obj_platform_timed_Draw_0(CInstance* self, CInstance* other);

namespace hero_test {
namespace pulleys_test {
namespace {

using namespace game;
using test_support::CodeRow;

constexpr double kTol = 1e-4;
constexpr double kNoone = -4;

CInstance* Make(double x, double y, int32_t object) {
  CInstance* made = Instance_FindById(Direct_InstanceCreate(float(x), float(y), object));
  EXPECT_NE(made, nullptr) << object;
  return made;
}

// The first instance of an object standing at x (and y, when given).
CInstance* At(int32_t object, double x, double y = NAN) {
  for (CInstance* i : Instances(object))
    if (std::fabs(i->x - x) < 0.01 && (std::isnan(y) || std::fabs(i->y - y) < 0.01)) return i;
  return nullptr;
}

// The hero held where and how a case wants it, written after its own End
// Step and so before every platform's End Step (the hero's object index is
// lower): the platforms read exactly these values.
struct Hold {
  bool on = false;
  double x = 0, y = 0, state = 0, jumping = 0, action = 0, vspeed = 0;
  std::function<void(CInstance* hero)> then;  // a last change, e.g. to follow a platform
};
Hold g_hold;
CodeEventFunction g_heroEndStep = nullptr;
void HeldHeroEndStep(CInstance* self, CInstance* other) {
  if (g_heroEndStep != nullptr) g_heroEndStep(self, other);
  if (!g_hold.on) return;
  Set(self, bv::x, g_hold.x);
  Set(self, bv::y, g_hold.y);
  Set(self, bv::vspeed, g_hold.vspeed);
  SetVar(self, iv::state, g_hold.state);
  SetVar(self, iv::jumping, g_hold.jumping);
  SetVar(self, iv::action, g_hold.action);
  if (g_hold.then) g_hold.then(self);
}

struct HeldHero {
  explicit HeldHero(const Hold& hold) : row("vdl_Object_obj_player_Step_2", &HeldHeroEndStep) {
    g_hold = hold;
    g_hold.on = true;
    g_heroEndStep = row.kept();
  }
  ~HeldHero() {
    g_hold.on = false;
    g_heroEndStep = nullptr;
  }
  CodeRow row;
};

// A room with the hero out of the way, on a floor of its own at the right.
void HeroAside(Scene& scene) {
  for (const Piece& p : Floor(352, 416, 160)) scene.pieces.push_back(p);
  scene.hero_x = 384;
  scene.hero_y = 144;
}

// --------------------------------------------------------------- pulleys

constexpr int32_t kPlain = obj::obj_platform_pulley, kBlue = obj::obj_platform_pulley_blue;

std::vector<CInstance*> Pulleys() {
  std::vector<CInstance*> all = Instances(kPlain);
  for (CInstance* b : Instances(kBlue)) all.push_back(b);
  return all;
}

// Which placed pair becomes which: the primary stays, its partner is
// replaced by a new instance of the primary's object at the partner's x on
// the primary's row, and a pulley with no partner to its right stays alone.
TEST(PulleyPairs, PairingTable) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    int32_t secondary_object;  // -1: no pair
    double limit;
  };
  const Case cases[] = {
      {"left-hand first", {{kPlain, 100, 100}, {kPlain, 200, 100}}, kPlain, 64},
      {"right-hand first", {{kPlain, 200, 100}, {kPlain, 100, 100}}, kPlain, 64},
      {"an end marker above", {{obj::obj_endmarker, 112, 20}, {kPlain, 100, 100}, {kPlain, 200, 100}}, kPlain, 80},
      {"a blue partner", {{kPlain, 100, 100}, {kBlue, 200, 100}}, kPlain, 64},
      {"a blue pair", {{kBlue, 100, 100}, {kBlue, 200, 100}}, kBlue, 64},
      {"a partner on another row", {{kPlain, 100, 100}, {kPlain, 200, 120}}, kPlain, 64},
      {"a lone pulley", {{kPlain, 100, 100}}, -1, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.pieces = c.pieces;
    HeroAside(scene);
    scene.steps = 6;
    std::vector<double> ready_of_secondary;
    scene.after_step = [&](int32_t step, CInstance*) {
      const std::vector<CInstance*> all = Pulleys();
      if (step == 1) {
        for (CInstance* p : all) EXPECT_EQ(Var(p, iv::ready), 0);
        return;
      }
      CInstance* primary = nullptr;
      CInstance* secondary = nullptr;
      for (CInstance* p : all) (Var(p, iv::secondary) == 1 ? secondary : primary) = p;
      ASSERT_NE(primary, nullptr);
      EXPECT_EQ(primary->x, 100);
      EXPECT_EQ(primary->y, 100);
      EXPECT_EQ(Var(primary, iv::ready), 1);
      EXPECT_EQ(Var(primary, iv::limit), c.limit);
      if (c.secondary_object < 0) {
        EXPECT_EQ(all.size(), 1u);
        EXPECT_EQ(secondary, nullptr);
        EXPECT_EQ(Var(primary, iv::otherplat), kNoone);
        return;
      }
      ASSERT_EQ(all.size(), 2u);
      ASSERT_NE(secondary, nullptr);
      EXPECT_EQ(secondary->object_index, c.secondary_object);
      EXPECT_EQ(secondary->sprite_index, primary->sprite_index);
      if (c.secondary_object == kPlain) {
        EXPECT_EQ(Get(secondary, bv::image_index), 0);
      }
      EXPECT_EQ(secondary->x, 200);
      EXPECT_EQ(secondary->y, 100);
      EXPECT_EQ(Var(primary, iv::otherplat), secondary->id);
      EXPECT_EQ(Var(secondary, iv::otherplat), primary->id);
      EXPECT_EQ(Var(primary, iv::distance), 100);
      EXPECT_EQ(Var(secondary, iv::distance), 100);
      EXPECT_EQ(Var(secondary, iv::limit), c.limit);
      ready_of_secondary.push_back(Var(secondary, iv::ready));
    };
    Play(scene);
    // The secondary, made in step 2, waits two steps of its own.
    if (c.secondary_object >= 0) {
      EXPECT_EQ(ready_of_secondary, (std::vector<double>{0, 0, 1, 1, 1}));
    }
  }
}

struct PairTrace {
  std::vector<double> primary_v, partner_v, primary_y, partner_y, hero_state;
};

// A pair at (80, 160) and (240, 160) with the hero standing still on the
// primary, held on its top.
PairTrace StandOnPair(int32_t object, int32_t steps, const std::function<void(int32_t)>& each = nullptr) {
  PairTrace t;
  Hold hold;
  hold.x = 100;
  hold.y = 144;
  hold.then = [object](CInstance* hero) {
    if (CInstance* primary = At(object, 80)) Set(hero, bv::y, primary->y - 16);
  };
  HeldHero held(hold);
  Scene scene;
  scene.pieces = {{object, 80, 160}, {object, 240, 160}};
  scene.hero_x = 100;
  scene.hero_y = 144;
  scene.steps = steps;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    CInstance* primary = At(object, 80);
    CInstance* partner = At(object, 240);
    t.primary_v.push_back(primary ? primary->vspeed : NAN);
    t.partner_v.push_back(partner ? partner->vspeed : NAN);
    t.primary_y.push_back(primary ? primary->y : NAN);
    t.partner_y.push_back(partner ? partner->y : NAN);
    t.hero_state.push_back(hero ? Var(hero, iv::state) : NAN);
    if (each) each(step);
  };
  Play(scene);
  return t;
}

// Each End Step adds 0.1875 under a standing hero and each motion stage
// takes 0.03125 of friction: 0.15625 a step net, held at 2 on the sinking
// platform, while the rising partner gets the opposite push without a cap.
TEST(PulleyPairs, StandingHeroSinksItsPlatformAndLiftsThePartner) {
  const PairTrace t = StandOnPair(kPlain, 18);
  EXPECT_EQ(t.primary_v[0], 0) << "nothing moves before the pairing";
  EXPECT_EQ(t.partner_v[0], 0);
  for (int32_t step = 2; step <= 18; ++step) {
    SCOPED_TRACE(step);
    const double pushed = 0.1875 + (step - 2) * 0.15625;
    EXPECT_LT(t.hero_state[size_t(step - 1)], 2);
    EXPECT_NEAR(t.primary_v[size_t(step - 1)], std::min(pushed, 2.0), kTol);
    EXPECT_NEAR(t.partner_v[size_t(step - 1)], -pushed, kTol);
  }
  EXPECT_LT(t.partner_v[17], -2.5) << "the partner has no cap";
  EXPECT_GT(t.primary_y[17], 160);
  EXPECT_LT(t.partner_y[17], 160);
}

// The push of one End Step under a hero held in a chosen state on the
// primary's top strip.
TEST(PulleyPairs, PushByTheHerosState) {
  struct Case {
    const char* name;
    double y, state, jumping, action;
    double push;
  };
  const Case cases[] = {
      {"standing", 144, 0, 0, 0, 0.1875},
      {"falling, not in a jump", 144, 2, 0, 0, 0.1875},
      {"in a jump", 144, 2, 1, 0, 0},
      {"pounding in the air", 144, 2, 1, 2, 0.75},
      {"pounding on it", 144, 0, 0, 2, 0.9375},
      {"not above y - 11", 149.5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldHero held({true, 100, c.y, c.state, c.jumping, c.action, 0, nullptr});
    Scene scene;
    scene.pieces = {{kPlain, 80, 160}, {kPlain, 240, 160}};
    scene.hero_x = 100;
    scene.hero_y = c.y;
    scene.steps = 2;
    double primary = NAN, partner = NAN;
    scene.after_step = [&](int32_t step, CInstance*) {
      if (step != 2) return;
      primary = At(kPlain, 80)->vspeed;
      partner = At(kPlain, 240)->vspeed;
    };
    Play(scene);
    EXPECT_NEAR(primary, c.push, kTol);
    EXPECT_NEAR(partner, -c.push, kTol);
  }
}

// A pulley without a partner, or whose partner another pulley has taken
// and replaced, still sinks under the hero: the missing partner is left
// alone and the game goes on.
TEST(PulleyPairs, APulleyWithoutItsPartnerSinksAlone) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"a lone pulley", {{kPlain, 80, 160}}},
      // The third pulley, on another row, takes the first pair's new
      // secondary as its own partner.
      {"a partner taken", {{kPlain, 80, 160}, {kPlain, 240, 160}, {kPlain, 280, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hold hold;
    hold.x = 100;
    hold.then = [](CInstance* hero) { Set(hero, bv::y, At(kPlain, 80)->y - 16); };
    HeldHero held(hold);
    Scene scene;
    scene.pieces = c.pieces;
    scene.hero_x = 100;
    scene.hero_y = 144;
    scene.steps = 8;
    std::vector<double> v;
    bool partner_gone = false;
    scene.after_step = [&](int32_t step, CInstance*) {
      CInstance* primary = At(kPlain, 80);
      v.push_back(primary->vspeed);
      if (step == 2) partner_gone = Instance_FindById(int32_t(Var(primary, iv::otherplat))) == nullptr;
    };
    Play(scene);
    EXPECT_TRUE(partner_gone);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_NEAR(v[1], 0.1875, kTol);
    EXPECT_NEAR(v[7], 0.1875 + 6 * 0.15625, kTol);
  }
}

// Sinking past ystart + limit the rope gives way: gravity 0.125, no
// friction, the rope drawn down to where it broke; once the primary is
// 512 pixels below the room, a new pair stands at the start and pairs
// again two steps later.
TEST(PulleyPairs, RopeBreaksAndThePairIsRebuilt) {
  int32_t broke = 0, rebuilt = 0, repaired = 0;
  std::vector<double> speeds_while_falling;
  double platy_at_break = NAN, y_at_break = NAN;
  const PairTrace t = StandOnPair(kPlain, 320, [&](int32_t step) {
    const std::vector<CInstance*> all = Pulleys();
    if (rebuilt == 0) {
      CInstance* primary = nullptr;
      for (CInstance* p : all)
        if (Var(p, iv::secondary) == 0 && p->xstart == 80) primary = p;
      if (primary == nullptr) return;
      if (broke == 0 && primary->gravity > 0) {
        broke = step;
        EXPECT_GT(primary->y, 224);
        EXPECT_EQ(primary->friction, 0);
        EXPECT_NEAR(primary->gravity, 0.125, kTol);
        platy_at_break = Var(primary, iv::platy);
        y_at_break = primary->y;
      }
      if (broke != 0 && primary->y > 240) {
        speeds_while_falling.push_back(primary->vspeed);
        EXPECT_EQ(Var(primary, iv::platy), platy_at_break) << step;
      }
      if (broke != 0 && primary->y == 160 && primary->gravity == 0 && Var(primary, iv::ready) == 0) {
        rebuilt = step;
        ASSERT_EQ(all.size(), 2u);
        EXPECT_NE(At(kPlain, 240, 160), nullptr);
      }
      return;
    }
    if (repaired == 0 && all.size() == 2 && (Var(all[0], iv::secondary) + Var(all[1], iv::secondary)) == 1)
      repaired = step;
  });
  ASSERT_GT(broke, 0);
  EXPECT_EQ(platy_at_break, y_at_break) << "the rope ends where the platform was when it broke";
  ASSERT_FALSE(speeds_while_falling.empty());
  for (double v : speeds_while_falling) EXPECT_LE(v, 2.5 + kTol);
  EXPECT_NEAR(speeds_while_falling.back(), 2.5, kTol);
  ASSERT_GT(rebuilt, broke);
  EXPECT_EQ(repaired, rebuilt + 2);
}

// A blue primary sinking to ystart + limit - 32 halts there with its
// partner, both put back where they were; its rope never gives way.
TEST(PulleyPairs, BlueHaltsBeforeItsLowerEnd) {
  bool partner_stopped = false;
  const PairTrace t = StandOnPair(kBlue, 90, [&](int32_t step) {
    CInstance* partner = At(kBlue, 240);
    if (step > 40 && partner != nullptr && partner->vspeed == 0) partner_stopped = true;
    CInstance* primary = At(kBlue, 80);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->gravity, 0) << step;
  });
  double deepest = 0;
  for (double y : t.primary_y) deepest = std::max(deepest, y);
  EXPECT_LE(deepest, 192 + kTol);
  EXPECT_GT(t.primary_y.back(), 189);
  EXPECT_TRUE(partner_stopped);
  // The partner, pushed without a cap, rose farther than the primary sank,
  // and stays where the halts put it back.
  EXPECT_LT(t.partner_y.back(), 160 - (t.primary_y.back() - 160));
  EXPECT_GT(t.partner_y.back(), 96);
  EXPECT_EQ(t.partner_y.back(), t.partner_y[t.partner_y.size() - 10]);
}

// The blue pair mid see-saw, ropes, wheels and platforms, against the kept
// picture (VD_PULLEY_REFERENCE_OUT=DIR writes it there anew).
TEST(PulleyPairs, SeeSawPictureMatchesItsReference) {
  std::vector<uint32_t> frame;
  double rope_x = 0, rope_y = 0;
  StandOnPair(kBlue, 14, [&](int32_t step) {
    if (step != 14) return;
    CInstance* primary = At(kBlue, 80);
    rope_x = primary->x + 23;
    rope_y = (primary->ystart - 64 + Var(primary, iv::platy)) / 2;
    frame = DrawFrame(Pulleys(), &vdl_Object_obj_platform_pulley_Draw_0);
  });
  ASSERT_EQ(frame.size(), size_t(kFrameW) * kFrameH);
  EXPECT_NE(frame[size_t(rope_y) * kFrameW + size_t(rope_x)], 0xFF202020u) << "the rope hangs from the wheel";
  const std::string file = "seesaw.png";
  if (const char* out = std::getenv("VD_PULLEY_REFERENCE_OUT")) WriteFrame(std::string(out) + "/" + file, frame);
  const std::vector<uint32_t> reference = ReadFrame(std::string(VD_PULLEY_REFERENCES) + "/" + file);
  ASSERT_EQ(reference.size(), frame.size());
  int differing = 0;
  for (size_t k = 0; k < frame.size(); ++k) differing += (frame[k] & 0xFFFFFFu) != (reference[k] & 0xFFFFFFu);
  EXPECT_EQ(differing, 0);
}

// ---------------------------------------------------------- ferris wheels

constexpr double kPi = 3.14159265358979;

// Platform i's place for the wheel's angle as it stood in that step.
void ExpectOnRim(CInstance* p, double hx, double hy, double degrees) {
  const double theta = degrees * kPi / 180;
  EXPECT_NEAR(p->x, hx + 48 * std::cos(theta), 1e-3) << degrees;
  EXPECT_NEAR(p->y, hy - 8 - 48 * std::sin(theta), 1e-3) << degrees;
}
double AngleAt(int32_t step) { return 45 - 1.25 * (step - 1); }

TEST(FerrisWheels, OnePlatformRunsClockwiseOnTheRim) {
  Scene scene;
  HeroAside(scene);
  scene.pieces.push_back({obj::obj_platform_ferris, 160, 96});
  scene.steps = 253;
  scene.after_step = [&](int32_t step, CInstance*) {
    const std::vector<CInstance*> plats = Instances(obj::obj_ferrisplat);
    if (step == 1) {
      EXPECT_TRUE(plats.empty());
      CInstance* hub = Instances(obj::obj_platform_ferris).at(0);
      EXPECT_EQ(hub->x, 168);
      EXPECT_EQ(hub->y, 104);
      EXPECT_NE(At(obj::obj_solid, 160, 96), nullptr) << "the hub's cell is solid";
      return;
    }
    ASSERT_EQ(plats.size(), 1u);
    if (step == 2) ExpectOnRim(plats[0], 168, 104, 43.75);  // first placed right of and above the centre
    if (step == 109) {                                      // angle -90: at the bottom
      EXPECT_NEAR(plats[0]->x, 168, 1e-3);
      EXPECT_NEAR(plats[0]->y, 104 + 40, 1e-3);
    }
    if (step == 253) {  // angle -270: at the top
      EXPECT_NEAR(plats[0]->x, 168, 1e-3);
      EXPECT_NEAR(plats[0]->y, 104 - 56, 1e-3);
    }
  };
  Play(scene);
}

TEST(FerrisWheels, TwoOppositeAndThreeAHundredAndTwentyApart) {
  Scene scene;
  HeroAside(scene);
  scene.pieces.push_back({obj::obj_platform_ferris_2x, 64, 96});
  scene.pieces.push_back({obj::obj_platform_ferris_3x, 224, 96});
  scene.steps = 40;
  scene.after_step = [&](int32_t step, CInstance*) {
    if (step < 2) return;
    CInstance* two = Instances(obj::obj_platform_ferris_2x).at(0);
    CInstance* three = Instances(obj::obj_platform_ferris_3x).at(0);
    struct Wheel {
      CInstance* hub;
      int32_t n;
    };
    for (const Wheel& w : {Wheel{two, 2}, Wheel{three, 3}}) {
      Value held;
      for (int32_t i = 0; i < w.n; ++i) {
        ASSERT_TRUE(Value_GetIndexed(held.get(), Slot(w.hub, iv::platform), i));
        CInstance* p = Instance_FindById(static_cast<int32_t>(held.Real()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Var(p, iv::platform), p->id);
        ExpectOnRim(p, w.hub->x, w.hub->y, AngleAt(step) + i * 360.0 / w.n);
      }
    }
    EXPECT_EQ(Instances(obj::obj_ferrisplat).size(), 5u);
  };
  Play(scene);
}

// The hero dropped onto the platform rides it down the right-hand side and
// round the bottom, standing on its top, moved sideways with it.
TEST(FerrisWheels, HeroIsCarriedRound) {
  Scene scene;
  scene.pieces.push_back({obj::obj_platform_ferris, 200, 120});  // centre (208, 128)
  scene.hero_x = 240;
  scene.hero_y = 60;
  scene.steps = 150;
  std::vector<double> offsets;
  double first_x = NAN, last_x = NAN;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    if (step < 30 || hero == nullptr) return;
    CInstance* p = Instances(obj::obj_ferrisplat).at(0);
    EXPECT_NEAR(Get(hero, bv::y), p->y - 15, 0.5) << step;
    offsets.push_back(Get(hero, bv::x) - p->x);
    if (step == 30) first_x = Get(hero, bv::x);
    last_x = Get(hero, bv::x);
  };
  Play(scene);
  ASSERT_EQ(offsets.size(), 121u);
  for (double d : offsets) EXPECT_NEAR(d, offsets.front(), 0.01);
  EXPECT_LT(last_x, first_x - 20) << "carried left round the bottom";
}

// ------------------------------------------------------------ marker lift

TEST(MarkerLift, SpeedsUpToTheClampAndWrapsVertically) {
  Scene scene;
  HeroAside(scene);
  scene.pieces = Area(200, 216, 0, 240, obj::obj_up);
  HeroAside(scene);
  scene.pieces.push_back({obj::obj_platform_moving, 184, 160});
  scene.pieces.push_back({obj::obj_platform_moving, 40, 100});  // over no marker
  scene.steps = 240;
  std::vector<double> v, y;
  scene.after_step = [&](int32_t, CInstance*) {
    CInstance* lift = Instances(obj::obj_platform_moving).at(0);
    CInstance* idle = Instances(obj::obj_platform_moving).at(1);
    v.push_back(lift->vspeed);
    y.push_back(lift->y);
    EXPECT_EQ(lift->hspeed, 0);
    EXPECT_EQ(lift->x, 184);
    EXPECT_EQ(idle->x, 40);
    EXPECT_EQ(idle->y, 100);
  };
  Play(scene);
  for (int32_t n = 1; n <= 33; ++n) EXPECT_NEAR(v[size_t(n - 1)], -0.03 * n, kTol) << n;
  for (int32_t n = 34; n <= 240; ++n) EXPECT_EQ(v[size_t(n - 1)], -1) << n;
  int32_t wraps = 0;
  for (size_t k = 1; k < y.size(); ++k) {
    if (y[k] <= y[k - 1]) continue;
    ++wraps;
    EXPECT_LT(y[k - 1] - 1, 0);
    EXPECT_NEAR(y[k], 240 + (y[k - 1] - 1) + 16, kTol);
  }
  EXPECT_EQ(wraps, 1);
}

TEST(MarkerLift, TurnsRoundAtALeftMarker) {
  Scene scene;
  HeroAside(scene);
  scene.pieces.push_back({obj::obj_left, 300, 100});
  scene.pieces.push_back({obj::obj_platform_moving, 100, 100});
  scene.prepare = [](CInstance*) { Instances(obj::obj_platform_moving).at(0)->SetHSpeed(1); };
  scene.steps = 320;
  double furthest = 0, h = NAN, x = NAN;
  scene.after_step = [&](int32_t, CInstance*) {
    CInstance* lift = Instances(obj::obj_platform_moving).at(0);
    furthest = std::max(furthest, double(lift->x));
    h = lift->hspeed;
    x = lift->x;
    EXPECT_EQ(lift->y, 100);
  };
  Play(scene);
  EXPECT_GT(furthest, 252);  // its box reached the marker
  EXPECT_LT(furthest, 252 + 20);
  EXPECT_LT(x, 200);
  EXPECT_LT(h, -0.9);
  EXPECT_GE(h, -1);
}

// --------------------------------------------------------- slope platforms

// An alarm that a lower-numbered alarm's event sets is counted down in the
// same alarm stage, so alarms 1 to 3 end one step sooner than set: the
// slide down ends in step 279, the wait there in 398, the slide up in 557,
// and the next wait (alarm 0, set by alarm 3) takes the whole 120 steps.
TEST(SlopePlatforms, SlideDownWaitAndBackOnTheirTimetable) {
  Scene scene;
  HeroAside(scene);
  scene.pieces.push_back({obj::obj_platform_slope_l, 100, 50});
  scene.pieces.push_back({obj::obj_platform_slope_r, 300, 50});
  scene.steps = 677;
  const std::map<int32_t, std::pair<double, double>> left = {
      {119, {100, 50}},      {120, {100.5, 50.5}}, {278, {179.5, 129.5}}, {279, {180, 130}},
      {397, {180, 130}},     {398, {179.5, 129.5}}, {556, {100.5, 50.5}}, {557, {100, 50}},
      {676, {100, 50}},      {677, {100.5, 50.5}}};
  scene.after_step = [&](int32_t step, CInstance*) {
    auto at = left.find(step);
    if (at == left.end()) return;
    CInstance* l = Instances(obj::obj_platform_slope_l).at(0);
    CInstance* r = Instances(obj::obj_platform_slope_r).at(0);
    EXPECT_NEAR(l->x, at->second.first, kTol) << step;
    EXPECT_NEAR(l->y, at->second.second, kTol) << step;
    EXPECT_NEAR(r->x, 300 - (at->second.first - 100), kTol) << step;
    EXPECT_NEAR(r->y, at->second.second, kTol) << step;
  };
  Play(scene);
}

// The sideways push on a hero held in the platform's raised box, measured
// across the platform's End Step.
double g_push = NAN;
int32_t g_measureStep = 0, g_step = 0;
CodeEventFunction g_slopeEndStep = nullptr;
void MeasuredSlopeEndStep(CInstance* self, CInstance* other) {
  CInstance* hero = Instances(obj::obj_player).at(0);
  const double before = Get(hero, bv::x);
  g_slopeEndStep(self, other);
  if (g_step == g_measureStep) g_push = Get(hero, bv::x) - before;
}

TEST(SlopePlatforms, PushTable) {
  struct Case {
    const char* name;
    int32_t object;
    int32_t step;
    double state, action, vspeed;
    bool solid_right;
    double push;
  };
  constexpr int32_t kL = obj::obj_platform_slope_l, kR = obj::obj_platform_slope_r;
  const Case cases[] = {
      {"sliding down to the right", kL, 130, 0, 0, 0, false, 0.5},
      {"sliding down to the left", kR, 130, 1, 0, 0, false, -0.5},
      {"waiting", kL, 60, 0, 0, 0, false, 0},
      {"the hero sliding", kL, 130, 0, 3, 0, false, 0},
      {"the hero sliding the other way", kL, 130, 0, 4, 0, false, 0},
      {"the hero rising", kL, 130, 0, 0, -1, false, 0},
      {"the hero in the air", kL, 130, 2, 0, 0, false, 0},
      {"a solid to the right, moving right", kL, 130, 0, 0, 0, true, 0},
      {"a solid to the right, moving left", kR, 130, 0, 0, 0, true, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldHero held({true, 120, 66, c.state, 0, c.action, c.vspeed, nullptr});
    CodeRow slope(c.object == kL ? "vdl_Object_obj_platform_slope_l_Step_2" : "vdl_Object_obj_platform_slope_r_Step_2",
                  &MeasuredSlopeEndStep);
    g_slopeEndStep = slope.kept();
    g_measureStep = c.step;
    g_push = NAN;
    Scene scene;
    scene.pieces.push_back({c.object, 100, 50});
    scene.hero_x = 120;
    scene.hero_y = 66;
    scene.prepare = [&](CInstance* hero) {
      if (c.solid_right) Make(Get(hero, bv::bbox_right) + 1, Get(hero, bv::bbox_top) + 4, obj::obj_solid);
    };
    scene.steps = c.step;
    scene.after_step = [&](int32_t step, CInstance*) { g_step = step + 1; };
    g_step = 1;
    Play(scene);
    EXPECT_NEAR(g_push, c.push, kTol);
  }
}

// ---------------------------------------------------------- timed platform

constexpr int32_t kTimed = obj::obj_platform_timed;

void SetView(CInstance* any, double x, double y, double w, double h) {
  WriteBuiltin(any, bv::view_xview, 0, x);
  WriteBuiltin(any, bv::view_yview, 0, y);
  WriteBuiltin(any, bv::view_wview, 0, w);
  WriteBuiltin(any, bv::view_hview, 0, h);
}
void ShowRoomInView(CInstance* any) { SetView(any, 0, 0, kFrameW, kFrameH); }

TEST(TimedPlatform, DirectionFromTheMarkerUnderItsStart) {
  struct Case {
    std::vector<int32_t> markers;
    double direction;
  };
  const Case cases[] = {
      {{}, 0},
      {{obj::obj_up}, 90},
      {{obj::obj_down}, 270},
      {{obj::obj_left}, 180},
      {{obj::obj_right}, 0},
      {{obj::obj_left, obj::obj_up}, 90},
  };
  Scene scene;
  HeroAside(scene);
  double x = 0;
  for (const Case& c : cases) {
    for (int32_t m : c.markers) scene.pieces.push_back({m, x, 100});
    x += 48;
  }
  x = 0;
  for (size_t k = 0; k < std::size(cases); ++k, x += 48) scene.pieces.push_back({kTimed, x, 100});
  scene.steps = 1;
  scene.after_step = [&](int32_t, CInstance*) {
    double at = 0;
    for (const Case& c : cases) {
      CInstance* p = At(kTimed, at, 100);
      ASSERT_NE(p, nullptr) << at;
      EXPECT_EQ(p->direction, c.direction) << at;
      EXPECT_EQ(p->speed, 0);
      at += 48;
    }
  };
  Play(scene);
}

// A count of 2: the hero standing on it starts the ride at 1 pixel a step,
// the count drops every 60 steps and at 0 the platform falls; below the
// room it waits while its start is in view, and once the view has moved
// away a fresh platform with the ride's count stands at the start.
TEST(TimedPlatform, RideCountdownFallAndRespawn) {
  Scene scene;
  scene.pieces.push_back({kTimed, 84, 160});
  scene.hero_x = 100;
  scene.hero_y = 144;
  scene.prepare = [](CInstance* hero) {
    SetVar(Instances(kTimed).at(0), iv::time, 2);
    ShowRoomInView(hero);
  };
  scene.steps = 260;
  int32_t started = 0, fell = 0, below = 0, respawned = 0;
  int32_t old_id = 0;
  scene.after_step = [&](int32_t step, CInstance*) {
    const std::vector<CInstance*> all = Instances(kTimed);
    ASSERT_EQ(all.size(), 1u) << step;
    CInstance* p = all[0];
    const double ready = Var(p, iv::ready);
    if (started == 0 && ready == 1) {
      started = step;
      old_id = p->id;
      EXPECT_EQ(Var(p, iv::prevtime), 2);
      EXPECT_EQ(p->speed, 1);
    }
    if (started != 0 && fell == 0) {
      if (step == started + 59) {
        EXPECT_EQ(Var(p, iv::time), 2);
      }
      if (step == started + 60) {
        EXPECT_EQ(Var(p, iv::time), 1);
      }
      if (step < started + 120) {
        EXPECT_NEAR(p->x, 84 + (step - started), kTol) << step;
      }
    }
    if (fell == 0 && ready == 2) {
      fell = step;
      EXPECT_EQ(Var(p, iv::time), 0);
      EXPECT_NEAR(p->gravity, 0.15, kTol);
    }
    if (fell != 0) {
      EXPECT_LE(p->vspeed, 2.5 + kTol);
    }
    if (below == 0 && ready == 3) below = step;
    // Five steps of waiting in view, then the view moves away from the start.
    if (below != 0 && step == below + 5) WriteBuiltin(p, bv::view_xview, 0, 300);
    if (respawned == 0 && p->id != old_id && old_id != 0) {
      respawned = step;
      EXPECT_EQ(p->x, 84);
      EXPECT_EQ(p->y, 160);
      EXPECT_EQ(Var(p, iv::time), 2);
      EXPECT_EQ(Var(p, iv::prevtime), 0);
      EXPECT_EQ(Var(p, iv::ready), 0);
    }
  };
  Play(scene);
  ASSERT_GT(started, 0);
  EXPECT_LE(started, 2);
  EXPECT_EQ(fell, started + 120);
  ASSERT_GT(below, fell);
  EXPECT_EQ(respawned, below + 6);
}

// A fallen platform waits below the room while its start place lies in
// view 0 widened by 64 pixels on the left and 16 above, edges included.
TEST(TimedPlatform, RespawnWaitsWhileItsStartIsInView) {
  struct Case {
    double x, y;
    bool in_view;
  };
  // View 0 at (100, 100), 200 x 100.
  const Case cases[] = {
      {36, 150, true},  {35, 150, false}, {300, 150, true},  {301, 150, false},
      {150, 84, true},  {150, 83, false}, {150, 200, true},  {150, 201, false},
  };
  Scene scene;
  HeroAside(scene);
  scene.hero_x = 390;
  for (const Case& c : cases) scene.pieces.push_back({kTimed, c.x, c.y});
  scene.prepare = [](CInstance* hero) {
    for (CInstance* p : Instances(kTimed)) {
      SetVar(p, iv::ready, 3);
      SetVar(p, iv::prevtime, 4);
      p->SetPosition(p->x, 400);
    }
    SetView(hero, 100, 100, 200, 100);
  };
  scene.steps = 2;
  scene.after_step = [&](int32_t step, CInstance*) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
      CInstance* fresh = At(kTimed, c.x, c.y);
      int32_t count = 0;
      for (CInstance* p : Instances(kTimed)) count += std::fabs(p->xstart - c.x) < 0.01 && std::fabs(p->ystart - c.y) < 0.01;
      EXPECT_EQ(count, 1) << step;
      if (c.in_view) {
        EXPECT_EQ(fresh, nullptr);
      } else {
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(Var(fresh, iv::time), 4);
        EXPECT_EQ(Var(fresh, iv::ready), 0);
      }
    }
  };
  Play(scene);
}

// The digit drawn is the count modulo 10: 10 shows the empty window as 0
// does, 12 the same digit as 2.
TEST(TimedPlatform, WindowShowsTheCountModuloTen) {
  Scene scene;
  HeroAside(scene);
  scene.pieces.push_back({kTimed, 100, 100});
  scene.steps = 1;
  std::map<int, std::vector<uint32_t>> drawn;
  scene.after_step = [&](int32_t, CInstance*) {
    CInstance* p = Instances(kTimed).at(0);
    for (int count : {0, 2, 10, 12}) {
      SetVar(p, iv::time, count);
      drawn[count] = DrawFrame({p}, &vdl_Object_obj_platform_timed_Draw_0);
    }
  };
  Play(scene);
  EXPECT_EQ(drawn[10], drawn[0]);
  EXPECT_EQ(drawn[12], drawn[2]);
  EXPECT_NE(drawn[2], drawn[0]);
}

// ------------------------------------------------------------ user levels

// Ferris hubs, slope and timed platforms reach the game only from user
// levels: a level's object list places them by name and they run there. A
// ferris platform placed on its own, without a hub, is drawn where it lies.
TEST(PlatformLevels, AUserLevelPlacesThemByName) {
  level_test::GameRun run;
  level_test::LevelWriter level(run, "lifts");
  level.Room(0, 427, 240, {"fv_solid"});
  level.Tiles(0, {{"0", 0, 224, 0, 16, 8}, {"0", 16, 224, 0, 16, 8}});
  level.Objects(0, 0,
                {{"obj_platform_ferris_3x", 160, 96, {}},
                 {"obj_platform_slope_r", 320, 64, {}},
                 {"obj_platform_timed", 48, 160, {}},
                 {"obj_platform_pulley", 240, 160, {}},
                 {"obj_platform_pulley", 288, 160, {}},
                 {"obj_ferrisplat", 64, 96, {}}});
  bool checked = false;
  EXPECT_EQ(level_test::RunLevel(run, level, 20,
                                 [&](int32_t step) {
                                   if (step != 5) return;
                                   checked = true;
                                   EXPECT_EQ(Instances(obj::obj_ferrisplat).size(), 4u);
                                   ASSERT_EQ(Instances(obj::obj_platform_ferris_3x).size(), 1u);
                                   EXPECT_EQ(Instances(obj::obj_platform_ferris_3x)[0]->x, 168);
                                   EXPECT_EQ(Instances(obj::obj_platform_slope_r).size(), 1u);
                                   EXPECT_EQ(Instances(obj::obj_platform_timed).size(), 1u);
                                   const std::vector<CInstance*> pulleys = Instances(kPlain);
                                   ASSERT_EQ(pulleys.size(), 2u);
                                   EXPECT_EQ(Var(pulleys[0], iv::secondary) + Var(pulleys[1], iv::secondary), 1);
                                 }),
            0);
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace pulleys_test
}  // namespace hero_test
