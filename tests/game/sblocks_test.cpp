// Note blocks, throw blocks, shock-wave blocks and the on/off platforms in
// rooms the tests build on the real image, with the live hero moved by
// recorded keys: the note block's bounce step by step and its launch, the
// throw block picked up, thrown, kicked and broken, the shock wave's chain,
// and the platforms' form for every state and event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "game_entries.h"

namespace hero_test {
namespace sblocks_test {
namespace {

using namespace game;

CInstance* Make(double x, double y, int32_t object) {
  CInstance* made = Instance_FindById(Direct_InstanceCreate(float(x), float(y), object));
  EXPECT_NE(made, nullptr) << object;
  return made;
}
bool Alive(int32_t id) {
  CInstance* i = Instance_FindById(id);
  return i != nullptr && i->m_marked == 0;
}
CInstance* Of(int32_t id) { return Alive(id) ? Instance_FindById(id) : nullptr; }
void UserEvent(CInstance* instance, int32_t n) { Builtin(instance, "event_user", {double(n)}); }
double Global(int32_t slot) { return Value_ToReal(GlobalSlot(slot)); }
void SetGlobal(int32_t slot, double number) { AssignReal(GlobalSlot(slot), number); }

// A floor whose top row is 160, without the cells given.
std::vector<Piece> FloorWithout(std::initializer_list<double> gaps) {
  std::vector<Piece> floor = Floor(0, 416, 160);
  floor.erase(std::remove_if(floor.begin(), floor.end(),
                             [&](const Piece& p) { return std::find(gaps.begin(), gaps.end(), p.x) != gaps.end(); }),
              floor.end());
  return floor;
}

// Every new instance of an object seen after a step, by id.
struct Seen {
  std::set<int32_t> ids;
  void Add(int32_t object) {
    for (CInstance* i : Instances(object)) ids.insert(i->id);
  }
};

// ---------------------------------------------------------------- note block

constexpr double kNoteX = 96, kNoteY = 160;

// One bounce, after every step from the one that set it off (step 0).
struct Bounce {
  int32_t setOff = -1;                      // the game step of step 0
  std::vector<double> depth, wall, ready;   // block y - ystart, its wall's, ready
  std::vector<double> heroV, heroJumping;   // after each step
  size_t notes = 0;
  bool trampoline = false;
};

Bounce RunBounce(bool jumpAtLaunch, bool leave) {
  Scene scene;
  scene.pieces = FloorWithout({kNoteX});
  scene.pieces.push_back({obj::obj_noteblock, kNoteX, kNoteY});
  scene.hero_x = kNoteX + 8;
  scene.hero_y = kNoteY - 16;
  scene.steps = 24;
  // Step 0 is the room's first step: the launch comes in step 14.
  if (jumpAtLaunch) HoldKeys(scene.keys, {kJump}, 14, 16);
  Bounce out;
  int32_t block = -1;
  Seen notes;
  scene.prepare = [&](CInstance*) { block = Instances(obj::obj_noteblock).at(0)->id; };
  scene.after_step = [&](int32_t step, CInstance* hero) {
    CInstance* b = Of(block);
    if (b == nullptr || hero == nullptr) return;
    if (out.setOff < 0 && Var(b, iv::ready) == 1) out.setOff = step;
    if (out.setOff < 0) return;
    out.depth.push_back(b->y - b->ystart);
    CInstance* wall = Of(static_cast<int32_t>(Var(b, iv::mysolid)));
    out.wall.push_back(wall != nullptr ? wall->y - b->ystart : NAN);
    out.ready.push_back(Var(b, iv::ready));
    out.heroV.push_back(Get(hero, bv::vspeed));
    out.heroJumping.push_back(Var(hero, iv::jumping));
    notes.Add(obj::obj_note);
    if (SoundPlaying(hero, "trampoline")) out.trampoline = true;
    if (leave && step == out.setOff + 3) {
      hero->SetPosition(300, 144);  // on the floor, away from the block
      hero->SetVSpeed(0);
    }
  };
  Play(scene);
  out.notes = notes.ids.size();
  return out;
}

// 3 pixels down after step 0, deepest (10.5) after steps 5 and 6, back at
// the rest height after step 12 still bouncing, and launched in step 13's
// End Step: notes, "trampoline", the hero at -4.125 with jumping 1 when
// "jump" is held then, else 2. The wall follows one step behind and ends at
// rest too.
TEST(NoteBlock, TheThirteenStepBounceAndItsLaunch) {
  for (const bool jump : {false, true}) {
    SCOPED_TRACE(jump ? "jump held" : "no jump");
    const Bounce b = RunBounce(jump, false);
    ASSERT_EQ(b.setOff, 1) << "a hero standing on it sets it off in the first Begin Step";
    ASSERT_GE(b.depth.size(), 15u);
    const std::vector<double> depth(b.depth.begin(), b.depth.begin() + 14);
    EXPECT_EQ(depth, (std::vector<double>{3, 5.5, 7.5, 9, 10, 10.5, 10.5, 10, 9, 7.5, 5.5, 3, 0, 0}));
    EXPECT_EQ(b.wall[1], 3) << "one step behind";
    EXPECT_EQ(b.wall[6], 10.5);
    EXPECT_EQ(b.wall[13], 0);
    EXPECT_EQ(b.ready[12], 1) << "at its rest height, not yet above it";
    EXPECT_EQ(b.ready[13], 0);
    EXPECT_NE(b.heroV[12], -4.125);
    EXPECT_EQ(b.heroV[13], -4.125);
    EXPECT_EQ(b.heroJumping[12], 2);
    EXPECT_EQ(b.heroJumping[13], jump ? 1 : 2);
    EXPECT_EQ(b.notes, 2u);
    EXPECT_TRUE(b.trampoline);
  }
}

// A hero that leaves during the bounce: the block finishes it and pops the
// notes, without a sound or a launch.
TEST(NoteBlock, AHeroLeavingMidBounceIsNotLaunched) {
  const Bounce b = RunBounce(false, true);
  ASSERT_EQ(b.setOff, 1);
  ASSERT_GE(b.depth.size(), 14u);
  EXPECT_EQ(b.depth[13], 0);
  EXPECT_EQ(b.ready[13], 0);
  EXPECT_EQ(b.notes, 2u);
  EXPECT_FALSE(b.trampoline);
  for (double v : b.heroV) EXPECT_NE(v, -4.125);
}

// A ground pound bumps the block down like any block: no bounce of its own
// (top stays 0), no notes, no launch.
TEST(NoteBlock, AGroundPoundBumpsItWithoutALaunch) {
  Scene scene;
  scene.pieces = FloorWithout({kNoteX});
  scene.pieces.push_back({obj::obj_noteblock, kNoteX, kNoteY});
  scene.hero_x = kNoteX + 8;
  scene.hero_y = 120;
  scene.steps = 30;
  scene.prepare = [&](CInstance* hero) {
    SetGlobal(gv::powerup, 0);
    SetVar(hero, iv::state, 2);
    SetVar(hero, iv::disable_controls, 1);
    Set(hero, bv::vspeed, 4);
    SetVar(hero, iv::action, 2);
    SetVar(hero, iv::groundpound, 1);
  };
  bool bumpedDown = false, bounced = false, launched = false, sound = false;
  Seen notes;
  scene.after_step = [&](int32_t, CInstance* hero) {
    const std::vector<CInstance*> blocks = Instances(obj::obj_noteblock);
    if (blocks.size() != 1 || hero == nullptr) return;
    CInstance* b = blocks[0];
    if (Var(b, iv::ready) == 1 && b->vspeed == 2) bumpedDown = true;
    if (Var(b, iv::top) == 1) bounced = true;
    if (Get(hero, bv::vspeed) == -4.125) launched = true;
    if (SoundPlaying(hero, "trampoline")) sound = true;
    notes.Add(obj::obj_note);
  };
  Play(scene);
  EXPECT_TRUE(bumpedDown);
  EXPECT_FALSE(bounced);
  EXPECT_FALSE(launched);
  EXPECT_FALSE(sound);
  EXPECT_TRUE(notes.ids.empty());
}

// The hidden note block: passed through from above, revealed from below as
// a bumped note block (no bounce).
TEST(NoteBlock, TheHiddenBlockIsRevealedFromBelowOnly) {
  for (const bool below : {true, false}) {
    SCOPED_TRACE(below ? "from below" : "from above");
    Scene scene;
    scene.pieces = Floor(0, 416, 160);
    scene.pieces.push_back({obj::obj_noteblock_hidden, 96, 112});
    scene.hero_x = 104;
    scene.hero_y = below ? 144 : 90;
    scene.steps = 30;
    if (below) HoldKeys(scene.keys, {kJump}, 2, 8);
    int32_t revealed = -1;
    double vspeed = NAN, top = NAN;
    size_t hidden = 0;
    scene.after_step = [&](int32_t step, CInstance*) {
      hidden = Instances(obj::obj_noteblock_hidden).size();
      const std::vector<CInstance*> blocks = Instances(obj::obj_noteblock);
      if (revealed < 0 && !blocks.empty()) {
        revealed = step;
        vspeed = blocks[0]->vspeed;
        top = Var(blocks[0], iv::top);
      }
    };
    Play(scene);
    if (below) {
      ASSERT_GT(revealed, 0);
      EXPECT_EQ(vspeed, -2);
      EXPECT_EQ(top, 0);
      EXPECT_EQ(hidden, 0u);
    } else {
      EXPECT_EQ(revealed, -1);
      EXPECT_EQ(hidden, 1u);
    }
  }
}

// ---------------------------------------------------------------- throw block

// Standing on the placed block with "run" held picks it up; let go of
// "run", the hero throws it the way it faces at 2.75 a step whatever its
// own speed; the sliding block breaks on the first solid in its way (here
// an item block's wall) into eight shards, with a bumper that strikes that
// block.
TEST(ThrowBlock, StandOnItPickUpThrowAndBreakOnABlockThatTheBumperStrikes) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.pieces.push_back({obj::obj_throwblock, 96, 144});
  scene.pieces.push_back({obj::obj_qblock, 200, 144});
  scene.hero_x = 104;
  scene.hero_y = 128;  // on the block
  scene.steps = 80;
  HoldKeys(scene.keys, {kRun}, 1, 12);
  int32_t picked = -1, thrown = -1, broke = -1, th = -1;
  double throwSpeed = NAN, slide = NAN;
  Seen shards, bumpers, coins;
  double qblockReady = 0;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    const std::vector<CInstance*> held = Instances(obj::obj_throwblock_th);
    if (picked < 0 && !held.empty() && Instances(obj::obj_throwblock).empty() && Var(held[0], iv::held) == 1 &&
        hero != nullptr && Var(hero, iv::holding) == 1) {
      picked = step;
      th = held[0]->id;
    }
    if (CInstance* b = Of(th); b != nullptr && thrown < 0 && Var(b, iv::held) == 0) {
      thrown = step;
      throwSpeed = b->hspeed;
      slide = Var(b, iv::slide);
    }
    if (thrown > 0 && broke < 0 && !Alive(th)) broke = step;
    shards.Add(obj::obj_shard);
    bumpers.Add(obj::obj_blockbumper);
    coins.Add(obj::obj_blockcoin);
    for (CInstance* q : Instances(obj::obj_qblock)) qblockReady = std::max(qblockReady, Var(q, iv::ready));
    if (!Instances(obj::obj_qblock_empty).empty()) qblockReady = 1;
  };
  Play(scene);
  ASSERT_GT(picked, 0);
  EXPECT_LE(picked, 2);
  ASSERT_GT(thrown, picked);
  EXPECT_EQ(throwSpeed, 2.75);
  EXPECT_EQ(slide, 1);
  ASSERT_GT(broke, thrown);
  EXPECT_EQ(shards.ids.size(), 8u);
  EXPECT_EQ(bumpers.ids.size(), 1u);
  EXPECT_EQ(qblockReady, 1) << "the bumper struck the item block";
  EXPECT_EQ(coins.ids.size(), 1u);
}

// A resting block touched by a hero who may not carry is kicked away from
// the hero; one who may carry picks it up instead. Being landed on (user
// event 1) changes nothing; a block left in a wall breaks at its next step.
TEST(ThrowBlock, KickAwayFromTheHeroPickUpInsteadLandedOnAndInWall) {
  struct Case {
    const char* name;
    double heroX;
    std::initializer_list<int32_t> keys;
    double hspeed, held;
  };
  const Case cases[] = {
      {"kicked from the left", 130, {kRight}, 2.75, 0},
      {"kicked from the right", 190, {kLeft}, -2.75, 0},
      {"picked up with run held", 130, {kRight, kRun}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.pieces = Floor(0, 416, 160);
    scene.hero_x = c.heroX;
    scene.steps = 30;
    HoldKeys(scene.keys, c.keys, 1, 30);
    int32_t block = -1;
    double hspeed = NAN, held = NAN, slide = NAN;
    int32_t kickSmoke = 0;
    scene.prepare = [&](CInstance*) { block = Make(152, 144, obj::obj_throwblock_th)->id; };
    scene.after_step = [&](int32_t, CInstance*) {
      CInstance* b = Of(block);
      if (b == nullptr || !std::isnan(hspeed)) return;
      if (b->hspeed != 0 || Var(b, iv::held) == 1) {
        hspeed = b->hspeed;
        held = Var(b, iv::held);
        slide = Var(b, iv::slide);
        for (CInstance* s : Instances(obj::obj_smoke))
          if (s->sprite_index == spr::spr_spinthump) ++kickSmoke;
      }
    };
    Play(scene);
    EXPECT_EQ(held, c.held);
    if (c.held == 1) continue;
    EXPECT_EQ(hspeed, c.hspeed);
    EXPECT_EQ(slide, 1);
    EXPECT_EQ(kickSmoke, 1);
  }

  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.hero_x = 350;
  scene.steps = 3;
  int32_t resting = -1, walled = -1;
  double restX = NAN, restH = NAN, restSlide = NAN;
  Seen shards;
  bool walledGone = false;
  scene.prepare = [&](CInstance*) {
    CInstance* r = Make(96, 144, obj::obj_throwblock_th);
    resting = r->id;
    UserEvent(r, 1);
    Make(200, 144, obj::obj_solid);
    CInstance* w = Make(200, 144, obj::obj_throwblock_th);
    SetVar(w, iv::inwall, 1);
    walled = w->id;
  };
  scene.after_step = [&](int32_t step, CInstance*) {
    shards.Add(obj::obj_shard);
    if (step == 1) walledGone = !Alive(walled);
    if (step != 1) return;
    if (CInstance* r = Of(resting)) {
      restX = r->x;
      restH = r->hspeed;
      restSlide = Var(r, iv::slide);
    }
  };
  Play(scene);
  EXPECT_EQ(restX, 96);
  EXPECT_EQ(restH, 0);
  EXPECT_EQ(restSlide, 0);
  EXPECT_TRUE(walledGone) << "broken at its first step";
  EXPECT_EQ(shards.ids.size(), 8u);
}

// ---------------------------------------------------------------- shock wave

// A bumper fires the first shock-wave block; its wave reaches the second,
// which fires in turn: two waves, two pops, two empty blocks in their
// places; the message block and the switch block in reach are neither
// bumped nor opened. A spent block bumped again makes no wave.
TEST(ShockBlock, AChainOfTwoUsedOnceSkippingMessageAndSwitchBlocks) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.pieces.push_back({obj::obj_thumpablock, 96, 96});
  scene.pieces.push_back({obj::obj_thumpablock, 176, 96});
  scene.pieces.push_back({obj::obj_msgblock, 136, 96});
  scene.pieces.push_back({obj::obj_onoffblock_r, 136, 64});
  scene.hero_x = 380;
  scene.steps = 90;
  scene.prepare = [&](CInstance*) { Make(104, 106, obj::obj_blockbumper); };
  Seen waves, pops;
  double messageReady = 0, switchReady = 0;
  size_t dialogues = 0;
  double redState = NAN;
  int32_t secondWave = -1;
  size_t shockBlocks = 0;
  std::set<std::pair<double, double>> empties;
  scene.after_step = [&](int32_t step, CInstance*) {
    shockBlocks = Instances(obj::obj_thumpablock).size();
    redState = Global(gv::on_off_block_r);
    empties.clear();
    for (CInstance* e : Instances(obj::obj_qblock_empty)) empties.insert({e->x, e->ystart});
    const size_t before = waves.ids.size();
    waves.Add(obj::obj_thumpakiller);
    if (before == 1 && waves.ids.size() == 2) secondWave = step;
    pops.Add(obj::obj_thumpablock_active);
    for (CInstance* m : Instances(obj::obj_msgblock)) messageReady = std::max(messageReady, Var(m, iv::ready));
    for (CInstance* s : Instances(obj::obj_onoffblock_r)) switchReady = std::max(switchReady, Var(s, iv::ready));
    dialogues = std::max(dialogues, Instances(obj::obj_dialogue).size());
    if (step == 60)
      for (CInstance* e : Instances(obj::obj_qblock_empty))
        if (e->x == 96) Make(104, 106, obj::obj_blockbumper);
  };
  Play(scene);
  EXPECT_EQ(waves.ids.size(), 2u);
  EXPECT_GT(secondWave, 10) << "the wave travels to the second block";
  EXPECT_EQ(pops.ids.size(), 2u);
  EXPECT_EQ(shockBlocks, 0u);
  EXPECT_EQ(empties, (std::set<std::pair<double, double>>{{96, 96}, {176, 96}}));
  EXPECT_EQ(messageReady, 0);
  EXPECT_EQ(switchReady, 0);
  EXPECT_EQ(dialogues, 0u);
  EXPECT_EQ(redState, 0);
}

// The wave breaks a brick for a small hero and turns a placed coin into a
// loose, uncounted one.
TEST(ShockBlock, BricksBreakForASmallHeroAndCoinsTurnLoose) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.pieces.push_back({obj::obj_thumpablock, 96, 96});
  scene.pieces.push_back({obj::obj_brick, 144, 96});
  scene.pieces.push_back({obj::obj_coin, 96, 48});
  scene.hero_x = 380;
  scene.steps = 40;
  double coinsBefore = NAN;
  scene.prepare = [&](CInstance*) {
    SetGlobal(gv::powerup, 0);
    coinsBefore = Global(gv::coins);
    Make(104, 106, obj::obj_blockbumper);
  };
  Seen loose;
  size_t bricks = 0, coins = 0;
  double coinsAfter = NAN;
  scene.after_step = [&](int32_t, CInstance*) {
    coinsAfter = Global(gv::coins);
    loose.Add(obj::obj_blockcoin_b);
    bricks = Instances(obj::obj_brick).size();
    coins = Instances(obj::obj_coin).size();
  };
  Play(scene);
  EXPECT_EQ(bricks, 0u);
  EXPECT_EQ(coins, 0u);
  EXPECT_EQ(loose.ids.size(), 1u);
  EXPECT_EQ(coinsAfter, coinsBefore);
}

// ---------------------------------------------------------------- platforms

// Every platform object of every colour, made in each state and then given
// each user event the switch blocks raise: solid (a wall of its own at its
// place and the solid look) or passable (no wall, the dotted look), whatever
// stands on the spot.
TEST(OnOffPlatforms, TheInvariantTable) {
  struct Colour {
    int32_t state, on, off, solidLook, passableLook;
  };
  const Colour colours[] = {
      {gv::on_off_block_b, obj::obj_onoffplatform_b_on, obj::obj_onoffplatform_b_off, spr::spr_onoffplatform_b,
       spr::spr_onoffplatform_b_off},
      {gv::on_off_block_g, obj::obj_onoffplatform_g_on, obj::obj_onoffplatform_g_off, spr::spr_onoffplatform_g,
       spr::spr_onoffplatform_g_off},
      {gv::on_off_block_r, obj::obj_onoffplatform_r_on, obj::obj_onoffplatform_r_off, spr::spr_onoffplatform_r,
       spr::spr_onoffplatform_r_off},
      {gv::on_off_block_y, obj::obj_onoffplatform_y_on, obj::obj_onoffplatform_y_off, spr::spr_onoffplatform_y,
       spr::spr_onoffplatform_y_off},
  };
  // The events come as the switch blocks send them: user event 0 when the
  // state has become 1, user event 1 when it has become 0.
  struct Row {
    bool on;
    double state;  // at the Create
    bool made;     // solid after the Create
    std::vector<int32_t> events;
    std::vector<bool> after;  // solid after each event
  };
  const Row rows[] = {
      {true, 0, true, {0, 1}, {false, true}},
      {true, 1, false, {1, 0}, {true, false}},
      {false, 0, false, {0, 1}, {true, false}},
      {false, 1, true, {1, 0}, {false, true}},
  };
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.steps = 1;
  std::vector<std::string> failures;
  scene.prepare = [&](CInstance* hero) {
    for (const Colour& c : colours) {
      for (const Row& r : rows) {
        SetGlobal(c.state, r.state);
        // At the hero's own place: nothing is tested before a wall is made.
        CInstance* p = Make(hero->x, hero->y, r.on ? c.on : c.off);
        // 1 solid, 0 passable, -1 a look that does not match the form.
        const auto form = [&] {
          CInstance* wall = Of(static_cast<int32_t>(Var(p, iv::mysolid)));
          const bool walled =
              wall != nullptr && wall->object_index == obj::obj_solid && wall->x == p->x && wall->y == p->y;
          const bool look = p->sprite_index == (walled ? c.solidLook : c.passableLook);
          return look ? (walled ? 1 : 0) : -1;
        };
        const std::string name = std::string(r.on ? "on" : "off") + " made in state " +
                                 std::to_string(int(r.state)) + ", colour global " + std::to_string(c.state);
        if (form() != (r.made ? 1 : 0)) failures.push_back(name + ": made");
        for (size_t k = 0; k < r.events.size(); ++k) {
          UserEvent(p, r.events[k]);
          if (form() != (r.after[k] ? 1 : 0)) failures.push_back(name + ": event " + std::to_string(r.events[k]));
        }
        SetGlobal(c.state, 0);
      }
    }
  };
  Play(scene);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

}  // namespace
}  // namespace sblocks_test
}  // namespace hero_test
