// The companion creature in test mode on level folders the tests write,
// with recorded keys: eggs from item blocks hatching or paying out an extra
// life, the ride with its lick, tongue and spit, the dismount and the
// waiting creature, the hurt rider's runaway, the way back into the saddle,
// the colour and mouth carried into the next room, the death while riding,
// and a picture of the ridden creature with its tongue out. The level is
// one room 427 by 240 with a floor whose top row is 224; the hero stands at
// (100, 208) facing right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game/input_support.h"
#include "game/level_play.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "game_entries.h"
#include "objects/objects_script.h"
#include "run/room_run.h"
#include "support/code_row.h"
#include "support/surface_picture.h"

namespace mount_test {

namespace {

using namespace game;
using hero_test::kJump;
using hero_test::kUp;
using level_test::Global;
using level_test::Make;
using level_test::SetGlobal;
using level_test::SetVar;
using level_test::Var;
using test_support::CodeRow;
using test_support::GameRun;

constexpr double kNoone = -4;
// "run" keeps its default key in the level runs, whose controls file names
// only the jump.
constexpr int32_t kRun = 17;
constexpr int32_t kW = 416, kH = 240;

int32_t g_Step = 0;  // the level step now running

CInstance* Only(int32_t object) {
  const std::vector<CInstance*> found = GameRun::Instances(object);
  return found.size() == 1 ? found[0] : nullptr;
}
size_t Count(int32_t object) { return GameRun::Instances(object).size(); }
CInstance* Hero() { return Only(obj::obj_player); }

// The sounds asked for, by level step.
class Sounds {
 public:
  Sounds() : row_("vdl_Script_play_sound", CodeEntry_FromScript(&Play)) {
    current() = this;
  }
  ~Sounds() { current() = nullptr; }
  int Count(const std::string& name, int32_t from = 0, int32_t to = 1 << 30) const {
    int n = 0;
    for (const auto& [step, sound] : heard_) n += sound == name && step >= from && step <= to;
    return n;
  }
  // The first step at or after `from` in which the sound was asked for.
  int32_t First(const std::string& name, int32_t from = 0) const {
    for (const auto& [step, sound] : heard_)
      if (sound == name && step >= from) return step;
    return -1;
  }

 private:
  static Sounds*& current() {
    static Sounds* s = nullptr;
    return s;
  }
  static SValue* Play(CInstance* s, CInstance* o, SValue* result, int argc, SValue** args) {
    if (argc > 0 && Value_Kind(args[0]) == VALUE_STRING) current()->heard_.push_back({g_Step, Value_GetText(args[0])});
    return CodeEntry_AsScriptKept(current()->row_)(s, o, result, argc, args);
  }
  static CodeScriptFunction CodeEntry_AsScriptKept(const CodeRow& row) {
    return reinterpret_cast<CodeScriptFunction>(reinterpret_cast<void (*)()>(row.kept()));
  }
  CodeRow row_;
  std::vector<std::pair<int32_t, std::string>> heard_;
};

// An event row wrapped: before(self) runs ahead of the event, after(self)
// behind it.
class Around {
 public:
  using Hook = std::function<void(CInstance*)>;
  Around(const std::string& name, Hook before, Hook after) : before_(std::move(before)), after_(std::move(after)) {
    slot() = this;
    row_ = std::make_unique<CodeRow>(name, Call);
  }
  ~Around() { slot() = nullptr; }

 private:
  static Around*& slot() {
    static Around* a = nullptr;
    return a;
  }
  static void Call(CInstance* s, CInstance* o) {
    Around* a = slot();
    if (a->before_) a->before_(s);
    a->row_->kept()(s, o);
    if (a->after_) a->after_(s);
  }
  Hook before_, after_;
  std::unique_ptr<CodeRow> row_;
};
// Two rows at once need their own slots: one class per row.
template <int N>
class AroundN {
 public:
  using Hook = std::function<void(CInstance*)>;
  AroundN(const std::string& name, Hook before, Hook after) : before_(std::move(before)), after_(std::move(after)) {
    slot() = this;
    row_ = std::make_unique<CodeRow>(name, Call);
  }
  ~AroundN() { slot() = nullptr; }

 private:
  static AroundN*& slot() {
    static AroundN* a = nullptr;
    return a;
  }
  static void Call(CInstance* s, CInstance* o) {
    AroundN* a = slot();
    if (a->before_) a->before_(s);
    a->row_->kept()(s, o);
    if (a->after_) a->after_(s);
  }
  Hook before_, after_;
  std::unique_ptr<CodeRow> row_;
};

struct Level : level_test::PlayedLevel {
  Level() { steps = 10; }
};

// Plays the level without drawing the scenery; every step's number is in
// g_Step while it runs (the after hook sees the step just run).
void PlayLevel(const char* name, Level& level) {
  CodeRow scenery("vdl_Object_obj_parallax_Draw_0", +[](CInstance*, CInstance*) {});
  auto after = level.after;
  g_Step = 1;
  level.after = [&](int32_t step) {
    if (step == 1) {
      if (CInstance* hero = Hero()) hero->SetImageXScale(1);
    }
    if (after) after(step);
    g_Step = step + 1;
  };
  level_test::PlayLevel(name, level);
  level.after = after;
}

// A mount made on the hero in its colour, with the mouth as given.
CInstance* Mount(double colour, double held = kNoone, double sprite = kNoone) {
  CInstance* hero = Hero();
  if (hero == nullptr) return nullptr;
  CInstance* mount = Make(obj::obj_draxle, hero->x, hero->y);
  SetVar(mount, iv::colour, colour);
  SetVar(mount, iv::mouthholder, held);
  SetVar(mount, iv::mouthsprite, sprite);
  return mount;
}

// The hit of an item block as the hero's head gives it.
void Hit(CInstance* block) {
  SetVar(block, iv::ready, 1);
  block->SetVSpeed(-1);
  block->SetAlarm(0, 8);
  ob::UserEvent(block, Hero(), 0);
}

}  // namespace

// ------------------------------------------------------------------- eggs

// Six blocks struck at once: each egg cracks 16 steps after the top of its
// rise, bursts 15 later and hatches 15 after that, 8 pixels right of the
// egg, in the colour of its code (-100 any of the four, below -104 the
// first). With the waiting creatures hatched, the next egg pays out an
// extra life where it was; with them all frozen off-screen it hatches.
TEST(MountEgg, CodesHatchInTheirColourOrPayOut) {
  struct Code {
    double code, colour;  // colour -1: any of the four
  };
  const Code codes[] = {{-100, -1}, {-101, 0}, {-102, 1}, {-103, 2}, {-104, 3}, {-105, 0}};
  Level level;
  level.steps = 290;
  level.width = 1200;
  size_t frozen = 0;
  Sounds sounds;
  std::map<int32_t, double> eggX;   // egg id -> x
  std::map<int32_t, int32_t> apex;  // egg id -> step its vertical speed reached 0
  struct Hatch {
    double x, y, colour;
    int32_t step;
  };
  std::vector<Hatch> hatches;
  std::map<int32_t, bool> seenHatch;
  std::vector<std::pair<double, double>> ups;
  size_t waitingAt130 = 0;
  double waitingColour[6] = {NAN, NAN, NAN, NAN, NAN, NAN};
  std::vector<CInstance*> blocks;
  auto block = [&](int k) { return blocks.at(size_t(k)); };
  level.after = [&](int32_t step) {
    if (step == 1)
      for (int k = 0; k < 8; ++k) blocks.push_back(Make(obj::obj_qblock, 140.0 + 32 * k, 144));
    if (step == 2) {
      for (int k = 0; k < 6; ++k) {
        SetVar(block(k), iv::sprout, codes[k].code);
        Hit(block(k));
      }
    }
    for (CInstance* egg : GameRun::Instances(obj::obj_egg)) {
      if (!eggX.count(egg->id)) eggX[egg->id] = egg->x;
      if (!apex.count(egg->id) && Var(egg, iv::ready) == 1) apex[egg->id] = step;
    }
    for (CInstance* h : GameRun::Instances(obj::obj_hatch))
      if (!seenHatch[h->id]) {
        seenHatch[h->id] = true;
        hatches.push_back({h->x, h->y, Var(h, iv::colour), step});
      }
    if (step == 130) {
      const std::vector<CInstance*> waiting = GameRun::Instances(obj::obj_draxle_abandon);
      waitingAt130 = waiting.size();
      for (CInstance* w : waiting)
        for (int k = 0; k < 6; ++k)
          if (std::fabs(w->x - (140.0 + 32 * k + 8)) < 1) waitingColour[k] = Var(w, iv::colour);
      SetVar(block(6), iv::sprout, -102);
      Hit(block(6));
    }
    for (CInstance* up : GameRun::Instances(obj::obj_1up))
      if (ups.empty()) ups.push_back({up->xstart, up->ystart});
    // Far outside the view the level manager freezes them.
    if (step == 190)
      for (CInstance* w : GameRun::Instances(obj::obj_draxle_abandon)) w->SetPosition(1100, w->y);
    if (step == 199) frozen = level_test::All(obj::obj_draxle_abandon).size() - Count(obj::obj_draxle_abandon);
    if (step == 200) {
      hatches.clear();
      SetVar(block(7), iv::sprout, -103);
      Hit(block(7));
    }
  };
  PlayLevel("eggs", level);
  ASSERT_GE(apex.size(), 8u);
  // Thrown up at -3 after step 2, the egg's own Step sees the speed reach 0
  // in step 15 (the motion adds the gravity after it).
  std::vector<int32_t> starts;
  for (const auto& [id, step] : apex) starts.push_back(step);
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<int32_t>{15, 15, 15, 15, 15, 15, 143, 213}));
  EXPECT_EQ(waitingAt130, 6u);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(codes[k].code);
    if (codes[k].colour < 0) {
      EXPECT_TRUE(waitingColour[k] >= 0 && waitingColour[k] <= 3) << waitingColour[k];
    } else {
      EXPECT_EQ(waitingColour[k], codes[k].colour);
    }
  }
  EXPECT_EQ(sounds.First("hatch"), 15 + 16) << "the crack";
  EXPECT_EQ(sounds.First("draxle"), 15 + 16 + 15 + 15) << "the hatch, 46 steps after the top";
  ASSERT_EQ(ups.size(), 1u) << "a creature lives: an extra life";
  EXPECT_EQ(ups[0].first, 140 + 32 * 6);
  EXPECT_EQ(frozen, 6u);
  ASSERT_EQ(hatches.size(), 1u) << "the frozen creatures do not count";
  EXPECT_EQ(hatches[0].x, 140 + 32 * 7 + 8);
  EXPECT_EQ(hatches[0].colour, 2);
}

// --------------------------------------------------------------- the lick

struct TongueRow {
  double t2, t3, t4, t5, ready;
};

// Licks in five conditions, 45 steps apart: the lick height chosen from
// "up", the airborne flag and the ducking; a second press during the lick
// does nothing; the tongue that catches nothing lives 25 end steps with
// the distances of its profile.
TEST(MountLick, HeightTableAndTongueProfile) {
  struct Case {
    bool up, air, duck;
    double locked;
  };
  const Case cases[] = {{false, false, false, 2}, {true, false, false, 1}, {false, true, false, 1},
                        {false, true, true, 2},   {true, false, true, 2}};
  constexpr int32_t kFirst = 5, kEvery = 45;
  Level level;
  level.steps = kFirst + kEvery * 5;
  for (int k = 0; k < 5; ++k) {
    const size_t press = size_t(kFirst + kEvery * k);
    hero_test::HoldKeys(level.keys, {kRun}, press, press + 1);
    if (cases[k].up) hero_test::HoldKeys(level.keys, {kUp}, press - 1, press + 1);
  }
  hero_test::HoldKeys(level.keys, {kRun}, kFirst + 12, kFirst + 13);  // during the first lick
  Sounds sounds;
  std::vector<double> locked(5, NAN);
  std::vector<int32_t> pose(5, -1);
  int32_t licksOver = -1;
  Around end("vdl_Object_obj_draxle_Step_2",
             [&](CInstance* mount) {
               const int32_t k = (g_Step - kFirst) / kEvery;
               if (k < 0 || k >= 5 || (g_Step - kFirst) % kEvery != 0) return;
               SetVar(mount, iv::jumping, cases[k].air ? 1 : 0);
               if (cases[k].duck) SetVar(Hero(), iv::duck, 1);
             },
             [&](CInstance* mount) {
               const int32_t k = (g_Step - kFirst) / kEvery;
               if (k >= 0 && k < 5 && (g_Step - kFirst) % kEvery == 0) {
                 locked[size_t(k)] = Var(mount, iv::locked);
                 pose[size_t(k)] = mount->sprite_index;
               }
               if (licksOver < 0 && g_Step > kFirst && Var(mount, iv::licking) == 0) licksOver = g_Step;
             });
  std::vector<TongueRow> profile;
  int32_t tongues = 0;
  int32_t firstTongue = -1;
  AroundN<1> tongue("vdl_Object_obj_tounge_Step_2", nullptr, [&](CInstance* t) {
    if (g_Step < kFirst + kEvery)
      profile.push_back({Var(t, iv::t2), Var(t, iv::t3), Var(t, iv::t4), Var(t, iv::t5), Var(t, iv::ready)});
  });
  level.after = [&](int32_t step) {
    if (step == 1) Mount(0);
    for (CInstance* t : GameRun::Instances(obj::obj_tounge))
      if (t->id != firstTongue && step < kFirst + kEvery) {
        if (firstTongue < 0) firstTongue = t->id;
        else ++tongues;
      }
  };
  PlayLevel("licks", level);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(locked[size_t(k)], cases[k].locked);
    EXPECT_EQ(pose[size_t(k)], cases[k].locked == 1 ? spr::spr_draxle_lick : spr::spr_draxle_lick_alt);
  }
  EXPECT_EQ(tongues, 0) << "the second press made no tongue";
  EXPECT_EQ(sounds.Count("lick", 0, kFirst + kEvery - 1), 1);
  ASSERT_EQ(profile.size(), 25u) << "8 out, 8 held, 8 back and the finish";
  const std::map<size_t, TongueRow> table = {{1, {4, 4, 4, 4, 0}},    {2, {8, 8, 8, 8, 0}},
                                             {4, {8, 16, 16, 16, 0}}, {6, {8, 16, 24, 24, 0}},
                                             {8, {8, 16, 24, 32, 0}}, {9, {8, 16, 24, 32, 1}},
                                             {16, {8, 16, 24, 32, 1}}, {17, {4, 12, 20, 28, 2}},
                                             {24, {0, 0, 0, 0, 2}}};
  for (const auto& [n, row] : table) {
    SCOPED_TRACE(n);
    const TongueRow& got = profile[n - 1];
    EXPECT_EQ(got.t2, row.t2);
    EXPECT_EQ(got.t3, row.t3);
    EXPECT_EQ(got.t4, row.t4);
    EXPECT_EQ(got.t5, row.t5);
    EXPECT_EQ(got.ready, row.ready);
  }
  // The tongue made 5 steps after the press finishes in its 25th end step;
  // the mouth closes 5 steps later and the lick ends 4 after that.
  EXPECT_EQ(licksOver, kFirst + 5 + 24 + 9);
}

// ---------------------------------------------------------------- catches

// Licks 60 steps apart, each with something put in the tip's way: a
// power-up while the tongue goes out (it stops there, holds 8 steps and
// comes back; the mount makes the power-up 12 steps after the tongue is
// home, at its own x - 8), one while it comes back (a new hold), two at once
// (the first only), a throw block (in the mouth at once, no "eat"), the
// spit of that block (live at 3 pixels a step in front of the mouth), and a
// throw block whose mouth is emptied while the tongue is out ("eat").
TEST(MountTongue, CatchesAndTheEatRule) {
  constexpr int32_t kFirst = 5, kEvery = 60;
  enum { kOut, kBack, kTwo, kBlock, kSpit, kEmptied, kWindows };
  Level level;
  level.steps = kFirst + kEvery * kWindows;
  for (int k = 0; k < kWindows; ++k)
    hero_test::HoldKeys(level.keys, {kRun}, size_t(kFirst + kEvery * k), size_t(kFirst + kEvery * k + 1));
  Sounds sounds;
  struct Window {
    std::vector<TongueRow> rows;
    int32_t finish = -1, made = -1, caughtAt = -1;
    double madeX = NAN, madeY = NAN, mountX = NAN, mountY = NAN, powerup = NAN, mouthAtCatch = NAN;
    size_t left = 0;
    bool placed = false;
  };
  std::vector<Window> w(kWindows);
  auto window = [&] { return std::min<int32_t>(kWindows - 1, std::max(0, (g_Step - kFirst) / kEvery)); };
  AroundN<1> tongue("vdl_Object_obj_tounge_Step_2", nullptr, [&](CInstance* t) {
    Window& win = w[size_t(window())];
    win.rows.push_back({Var(t, iv::t2), Var(t, iv::t3), Var(t, iv::t4), Var(t, iv::t5), Var(t, iv::ready)});
    if (t->m_marked != 0) {
      win.finish = g_Step;
      if (CInstance* mount = Only(obj::obj_draxle)) win.powerup = Var(mount, iv::powerup);
    }
  });
  Around alarm3("vdl_Object_obj_draxle_Alarm_3", nullptr, [&](CInstance* mount) {
    Window& win = w[size_t(window())];
    win.made = g_Step;
    if (CInstance* item = level_test::Find(level_test::LastId())) win.madeX = item->xstart, win.madeY = item->ystart;
    win.mountX = mount->x, win.mountY = mount->y;
  });
  double spatX = NAN, spatY = NAN, spatH = NAN, spatReady = NAN, mountX = NAN, mountY = NAN;
  AroundN<2> spit("vdl_Object_obj_draxle_Other_10", nullptr, [&](CInstance* mount) {
    CInstance* b = level_test::Find(level_test::LastId());
    if (b == nullptr || b->object_index != obj::obj_throwblock_th) return;
    spatX = b->x, spatY = b->y, spatH = b->hspeed, spatReady = Var(b, iv::ready);
    mountX = mount->x, mountY = mount->y;
  });
  level.after = [&](int32_t step) {
    if (step == 1) Mount(1);
    const int32_t k = window();
    Window& win = w[size_t(k)];
    CInstance* t = Only(obj::obj_tounge);
    CInstance* mount = Only(obj::obj_draxle);
    if (t != nullptr && win.caughtAt < 0 && Var(t, iv::hunger) == 1) {
      win.caughtAt = step;
      win.left = Count(obj::obj_mushroom_static) + Count(obj::obj_poison_static);
      if (mount != nullptr) win.mouthAtCatch = Var(mount, iv::mouthholder);
    }
    if (k == kEmptied && t != nullptr && mount != nullptr && win.caughtAt > 0) SetVar(mount, iv::mouthholder, kNoone);
    if (step == kFirst + kEvery * (k + 1) - 1) {
      for (int32_t object : {obj::obj_mushroom_static, obj::obj_poison_static, obj::obj_throwblock_th})
        for (CInstance* m : GameRun::Instances(object)) level_test::Remove(m);
    }
    if (t == nullptr || win.placed) return;
    const double t5 = Var(t, iv::t5), ready = Var(t, iv::ready);
    auto put = [&](int32_t object) {
      Make(object, t->x, t->y);
      win.placed = true;
    };
    if (k == kOut && ready == 0 && t5 == 12) put(obj::obj_mushroom_static);
    if (k == kBack && ready == 2 && t5 == 20) put(obj::obj_mushroom_static);
    if (k == kTwo && ready == 0 && t5 == 16) put(obj::obj_mushroom_static), put(obj::obj_poison_static);
    if ((k == kBlock || k == kEmptied) && ready == 0 && t5 == 12) put(obj::obj_throwblock);
  };
  PlayLevel("catches", level);

  // Stopped going out at 12 (caught in the step after 12 was reached): 8
  // steps held, then back by 4 to 0 and the finish.
  const Window& out = w[kOut];
  ASSERT_GT(out.finish, 0);
  size_t held = 0;
  double most = 0;
  for (const TongueRow& r : out.rows) held += r.ready == 1, most = std::max(most, r.t5);
  EXPECT_EQ(held, 8u);
  EXPECT_EQ(most, 12);
  EXPECT_EQ(out.rows.back().t5, 0);
  EXPECT_EQ(out.powerup, obj::obj_mushroom_static) << "handed over when home";
  EXPECT_EQ(out.made, out.finish + 12);
  EXPECT_EQ(out.madeX, out.mountX - 8);
  EXPECT_EQ(out.madeY, out.mountY);

  // Caught coming back: the full reach's hold, then a second one from there.
  const Window& back = w[kBack];
  ASSERT_GT(back.finish, 0);
  held = 0;
  for (const TongueRow& r : back.rows) held += r.ready == 1;
  EXPECT_EQ(held, 16u);
  EXPECT_EQ(back.made, back.finish + 12);

  EXPECT_EQ(w[kTwo].left, 1u) << "the first catch only: the other is still there";

  // The throw block fills the mouth at the catch; nothing is eaten, and
  // no power-up follows.
  EXPECT_EQ(w[kBlock].mouthAtCatch, obj::obj_throwblock_th);
  EXPECT_EQ(w[kBlock].made, -1);
  EXPECT_EQ(sounds.Count("eat"), 1) << "only for the mouth emptied while the tongue was out";
  EXPECT_EQ(sounds.First("eat"), w[kEmptied].finish);
  EXPECT_EQ(sounds.Count("spit"), 1);

  // Spat out as a live block in front of the mouth.
  EXPECT_EQ(spatX, mountX + 2);
  EXPECT_EQ(spatY, mountY - 16);
  EXPECT_EQ(spatH, 3);
  EXPECT_EQ(spatReady, 1);
}

// ------------------------------------------------------ off and on again

// "jump" with "up" held: on the ground the hero hops off backwards at
// -3.4675 (here "jump" is held from an earlier jump and "up" pressed
// after the landing); in the air it keeps its horizontal speed. The mount is gone and
// a waiting creature in its colour and facing stays; it hops on every
// landing at -1.5 and shows its blink frame from 60 to 76 steps.
TEST(MountDismount, OnTheGroundAndInTheAir) {
  constexpr size_t kGround = 60, kAir = 190;
  Level level;
  level.steps = int32_t(kAir) + 4;
  hero_test::HoldKeys(level.keys, {kJump}, 3, kGround + 1);
  hero_test::HoldKeys(level.keys, {kUp}, kGround, kGround + 1);
  hero_test::HoldKeys(level.keys, {kUp}, kAir - 1, kAir + 1);
  hero_test::HoldKeys(level.keys, {kJump}, kAir, kAir + 1);
  struct Off {
    double hBefore = NAN, h = NAN, v = NAN, state = NAN, jumping = NAN, visible = NAN, holding = NAN;
    int32_t step = -1;
  };
  Off off[2];
  Around step0(
      "vdl_Object_obj_draxle_Step_0", [&](CInstance*) { off[g_Step >= int32_t(kAir)].hBefore = Hero()->hspeed; },
      [&](CInstance* mount) {
        if (mount->m_marked == 0) return;
        Off& o = off[g_Step >= int32_t(kAir)];
        CInstance* hero = Hero();
        o.step = g_Step, o.h = hero->hspeed, o.v = hero->vspeed, o.state = Var(hero, iv::state);
        o.jumping = Var(hero, iv::jumping), o.visible = level_test::Builtin(hero, bv::visible);
        o.holding = Var(hero, iv::holding);
      });
  Sounds sounds;
  double colour = NAN, facing = NAN, draxle = NAN;
  size_t mounts = 9;
  std::vector<double> hopSpeeds;
  int32_t lastLanding = -1, restSteps = 0;
  double frame59 = NAN, frame60 = NAN, frame76 = NAN;
  int32_t made = -1;
  double prevV = 0;
  level.after = [&](int32_t step) {
    CInstance* hero = Hero();
    if (step == 1) Mount(2);
    if (step == int32_t(kGround)) {
      CInstance* waiting = Only(obj::obj_draxle_abandon);
      ASSERT_NE(waiting, nullptr);
      colour = Var(waiting, iv::colour), facing = waiting->image_xscale, draxle = Global(gv::draxle);
      mounts = Count(obj::obj_draxle);
      made = step;
      hero->SetPosition(330, 150);  // away from the creature
    }
    if (CInstance* waiting = Only(obj::obj_draxle_abandon); waiting != nullptr && step > int32_t(kGround) && step < 180) {
      if (waiting->vspeed < 0 && prevV >= 0) hopSpeeds.push_back(waiting->vspeed), lastLanding = step;
      if (waiting->vspeed == 0 && prevV == 0) ++restSteps;
      prevV = waiting->vspeed;
      if (step == made + 59) frame59 = waiting->image_index;
      if (step == made + 60) frame60 = waiting->image_index;
      if (step == made + 76) frame76 = waiting->image_index;
    }
    if (step == int32_t(kAir) - 2) {
      for (CInstance* w : GameRun::Instances(obj::obj_draxle_abandon)) level_test::Remove(w);
      hero->SetPosition(200, 150);
      Mount(0);
    }
    if (step == int32_t(kAir) - 1) {
      hero->SetHSpeed(1.5);
      hero->SetVSpeed(1);
    }
  };
  PlayLevel("dismount", level);
  EXPECT_EQ(off[0].step, int32_t(kGround));
  EXPECT_EQ(off[0].h, -1) << "backwards, away from the facing";
  EXPECT_FLOAT_EQ(off[0].v, -3.4675f);
  EXPECT_EQ(off[0].state, 2);
  EXPECT_EQ(off[0].jumping, 1);
  EXPECT_EQ(off[0].visible, 1);
  EXPECT_EQ(off[0].holding, 0);
  EXPECT_EQ(colour, 2);
  EXPECT_EQ(facing, 1);
  EXPECT_EQ(draxle, 0);
  EXPECT_EQ(mounts, 0u);
  EXPECT_GE(sounds.Count("jump", int32_t(kGround), int32_t(kGround)), 1);
  EXPECT_EQ(off[0].hBefore, 0) << "the hero stood";
  ASSERT_GE(hopSpeeds.size(), 3u) << "it hops again and again";
  for (double v : hopSpeeds) EXPECT_NEAR(v, -1.5, 0.26) << "a hop of -1.5 (the step's gravity added)";
  EXPECT_EQ(restSteps, 0) << "it never comes to rest";
  EXPECT_EQ(frame59, 0);
  EXPECT_EQ(frame60, 1);
  EXPECT_EQ(frame76, 0);

  EXPECT_EQ(off[1].step, int32_t(kAir));
  EXPECT_EQ(off[1].h, off[1].hBefore) << "in the air the hero keeps its speed";
  EXPECT_FLOAT_EQ(off[1].v, -3.4675f);
}

// The hero coming down with empty hands, shown, on a waiting creature or a
// runaway past its grace sits on it again; every other case leaves it. The
// new mount takes the colour of the creature touched.
TEST(MountRemount, ConditionsTable) {
  struct Case {
    const char* what;
    int32_t form;
    double ready, vspeed, holding, visible;
    bool remounts;
  };
  const Case cases[] = {
      {"waiting, coming down", obj::obj_draxle_abandon, 0, 1, 0, 1, true},
      {"waiting, standing", obj::obj_draxle_abandon, 0, 0, 0, 1, false},
      {"waiting, rising", obj::obj_draxle_abandon, 0, -2, 0, 1, false},
      {"waiting, hands full", obj::obj_draxle_abandon, 0, 1, 1, 1, false},
      {"waiting, half-true holding", obj::obj_draxle_abandon, 0, 1, 0.5, 1, true},
      {"waiting, hero hidden", obj::obj_draxle_abandon, 0, 1, 0, 0, false},
      {"runaway in its grace", obj::obj_draxle_runaway, 0, 1, 0, 1, false},
      {"runaway past its grace", obj::obj_draxle_runaway, 1, 1, 0, 1, true},
  };
  Level level;
  level.steps = 3;
  Sounds sounds;
  std::vector<std::string> failures;
  double touchedColour = NAN;
  level.after = [&](int32_t step) {
    if (step != 2) return;
    CInstance* hero = Hero();
    for (const Case& c : cases) {
      CInstance* creature = Make(c.form, 160, 200);
      SetVar(creature, iv::colour, 3);
      SetVar(creature, iv::ready, c.ready);
      hero->SetVSpeed(static_cast<float>(c.vspeed));
      SetVar(hero, iv::holding, c.holding);
      level_test::SetBuiltin(hero, bv::visible, c.visible);
      if (c.form == obj::obj_draxle_abandon)
        vdl_Object_obj_draxle_abandon_Collision_25(creature, hero);
      else
        vdl_Object_obj_draxle_runaway_Collision_25(creature, hero);
      CInstance* mount = Only(obj::obj_draxle);
      const bool remounted = mount != nullptr && creature->m_marked != 0;
      if (remounted != c.remounts) failures.push_back(c.what);
      if (remounted && (hero->x != 160 || hero->y != 200 || Var(hero, iv::holding) != 3 || Var(mount, iv::colour) != 3))
        failures.push_back(std::string(c.what) + ": placed or coloured wrongly");
      for (CInstance* m : GameRun::Instances(obj::obj_draxle)) level_test::Remove(m);
      for (int32_t f : {obj::obj_draxle_abandon, obj::obj_draxle_runaway})
        for (CInstance* m : GameRun::Instances(f)) level_test::Remove(m);
      SetGlobal(gv::draxle, 0);
      SetVar(hero, iv::holding, 0);
    }
    // Two waiting creatures: the one touched gives its colour.
    CInstance* first = Make(obj::obj_draxle_abandon, 60, 200);
    CInstance* second = Make(obj::obj_draxle_abandon, 260, 200);
    SetVar(first, iv::colour, 1);
    SetVar(second, iv::colour, 2);
    hero->SetVSpeed(1);
    level_test::SetBuiltin(hero, bv::visible, 1);
    vdl_Object_obj_draxle_abandon_Collision_25(second, hero);
    if (CInstance* mount = Only(obj::obj_draxle)) touchedColour = Var(mount, iv::colour);
  };
  PlayLevel("remount", level);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(sounds.Count("draxle"), 4);
  EXPECT_EQ(touchedColour, 2);
}

// Hurt while riding: the mount runs off in its colour the way the hero
// faces at 2 pixels a step, the hero hops up shown and keeps its health,
// immune for 120 steps; the runaway cannot be caught for 80 steps and can
// be afterwards.
TEST(MountHurt, RunawayAndItsGrace) {
  constexpr int32_t kHit = 5;
  Level level;
  level.steps = kHit + 125;
  Sounds sounds;
  double health = NAN, heroV = NAN, visible = NAN, colour = NAN, runH = NAN;
  double immune119 = NAN, immune120 = NAN, ready79 = NAN, ready80 = NAN;
  size_t duringGrace = 9, afterGrace = 0;
  double newColour = NAN;
  level.after = [&](int32_t step) {
    CInstance* hero = Hero();
    if (hero == nullptr) return;
    if (step == 1) Mount(3);
    if (step == kHit) {
      level_test::SetBuiltin(hero, bv::health, 2);
      hero_test::RunScript(code::player_damage, hero);
      health = level_test::Builtin(hero, bv::health), heroV = hero->vspeed;
      visible = level_test::Builtin(hero, bv::visible);
      if (CInstance* r = Only(obj::obj_draxle_runaway)) colour = Var(r, iv::colour), runH = r->hspeed;
    }
    CInstance* runaway = Only(obj::obj_draxle_runaway);
    if (step == kHit + 79 && runaway != nullptr) ready79 = Var(runaway, iv::ready);
    if (step == kHit + 80 && runaway != nullptr) ready80 = Var(runaway, iv::ready);
    if (step == kHit + 119) immune119 = Var(hero, iv::invulnerable);
    if (step == kHit + 120) immune120 = Var(hero, iv::invulnerable);
    // The hero dropped onto the runaway in its grace, and after.
    if ((step == kHit + 40 || step == kHit + 90) && runaway != nullptr) {
      hero->SetPosition(runaway->x, runaway->y - 8);
      hero->SetVSpeed(3);
      SetVar(hero, iv::holding, 0);
    }
    if (step == kHit + 42) duringGrace = Count(obj::obj_draxle);
    if (step == kHit + 92) {
      afterGrace = Count(obj::obj_draxle);
      if (CInstance* m = Only(obj::obj_draxle)) newColour = Var(m, iv::colour);
    }
  };
  PlayLevel("hurt", level);
  EXPECT_EQ(health, 2);
  EXPECT_EQ(heroV, -4);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(colour, 3);
  EXPECT_EQ(runH, 2);
  EXPECT_EQ(sounds.Count("hurt"), 1);
  EXPECT_EQ(ready79, 0);
  EXPECT_EQ(ready80, 1);
  EXPECT_EQ(immune119, 1);
  EXPECT_EQ(immune120, 0);
  EXPECT_EQ(duringGrace, 0u);
  EXPECT_EQ(afterGrace, 1u);
  EXPECT_EQ(newColour, 3);
}

// ------------------------------------------------------------- room change

// The level entered again while riding with a throw block in the mouth:
// the next room's mount has the colour and the mouth, and the globals that
// carried them are back to their rest. A hero who died riding enters the
// next room on foot with the swallowed block in its hands, and the colour
// stays in the global.
TEST(MountRoomChange, CarriedOnOrDroppedByDeath) {
  for (bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "died riding" : "riding");
    Level level;
    level.steps = 20;
    int32_t firstMount = -1;
    bool again = false;
    double colour = NAN, held = NAN, sprite = NAN, item = NAN, itemSprite = NAN, ycolour = NAN, draxle = NAN;
    size_t mounts = 9, blocks = 9;
    double blockHeld = NAN, heroHolding = NAN;
    level.after = [&](int32_t step) {
      if (step == 1) firstMount = Mount(dies ? 2 : 3, obj::obj_throwblock_th, spr::spr_throwblock_th)->id;
      if (step == 4 && dies) hero_test::RunScript(code::player_die, Hero());
      if (step == 6) {
        CInstance* any = GameRun::Instances(obj::obj_persistent).at(0);
        CallNumbers(any, any, fn::room_restart, {});
      }
      // The room's instances are gone with the room: the first mount too.
      if (again || step <= 6 || level_test::Find(firstMount) != nullptr) return;
      again = true;
      mounts = Count(obj::obj_draxle);
      if (CInstance* m = Only(obj::obj_draxle))
        colour = Var(m, iv::colour), held = Var(m, iv::mouthholder), sprite = Var(m, iv::mouthsprite);
      item = Global(gv::carrieditem), itemSprite = Global(gv::carriedsprite), ycolour = Global(gv::ycolour);
      draxle = Global(gv::draxle);
    };
    // What the level manager's room start leaves (the opening that follows
    // takes the controls and so drops a carried item again).
    Around start("vdl_Object_obj_level_manager_Other_4", nullptr, [&](CInstance*) {
      if (g_Step <= 6) return;
      blocks = Count(obj::obj_throwblock_th);
      if (CInstance* b = Only(obj::obj_throwblock_th)) blockHeld = Var(b, iv::held);
      if (CInstance* h = Hero()) heroHolding = Var(h, iv::holding);
    });
    PlayLevel(dies ? "died" : "carried", level);
    ASSERT_TRUE(again) << "the level started again";
    EXPECT_EQ(item, kNoone);
    EXPECT_EQ(itemSprite, kNoone);
    if (!dies) {
      EXPECT_EQ(mounts, 1u);
      EXPECT_EQ(colour, 3);
      EXPECT_EQ(held, obj::obj_throwblock_th);
      EXPECT_EQ(sprite, spr::spr_throwblock_th);
      EXPECT_EQ(ycolour, 0);
      EXPECT_EQ(draxle, 1);
      EXPECT_EQ(blocks, 0u);
    } else {
      EXPECT_EQ(mounts, 0u);
      EXPECT_EQ(draxle, 0);
      EXPECT_EQ(ycolour, 2);
      EXPECT_EQ(blocks, 1u);
      EXPECT_EQ(blockHeld, 1);
      EXPECT_EQ(heroHolding, 1);
    }
  }
}

// ------------------------------------------------------------------ picture

// The ridden creature in its low lick with the tongue at full reach, the
// rider over it, against the kept picture.
TEST(MountPicture, TongueOut) {
  Level level;
  level.steps = 20;
  hero_test::HoldKeys(level.keys, {kRun}, 3, 4);
  test_support::Pixels picture;
  level.after = [&](int32_t step) {
    if (step == 1) Mount(1);
    CInstance* t = Only(obj::obj_tounge);
    CInstance* mount = Only(obj::obj_draxle);
    if (!picture.empty() || t == nullptr || mount == nullptr || Var(t, iv::ready) != 1) return;
    picture = test_support::SurfacePicture(mount, kW, kH, [&] {
      hero_test::Builtin(mount, "draw_clear_alpha", {0x806040, 1});
      vdl_Object_obj_draxle_Draw_0(mount, mount);
      vdl_Object_obj_tounge_Draw_0(t, t);
    });
  };
  PlayLevel("picture", level);
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(test_support::AgainstReference(VD_MOUNT_REFERENCES, "VD_MOUNT_REFERENCE_OUT", "ridden_tongue.png",
                                           picture, kW, kH),
            0);
}
}  // namespace mount_test
