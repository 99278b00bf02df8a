// The item blocks and the power-up sprout in runs of the real image: each
// test builds a small room in the first room (the controller and the hero's
// own events held still, so that only the blocks act), bumps blocks as the
// hitters do and reads what the blocks made after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "objects/objects_script.h"
#include "support/game_run.h"
#include "support/object_scene.h"
#include "support/surface_picture.h"

namespace item_blocks_test {

namespace {

using test_support::GameRun;
namespace obj = game::obj;
namespace spr = game::spr;
namespace iv = game::iv;

using test_support::Alive;
using Rows = test_support::SceneRows;

CInstance* Make(double x, double y, int32_t object) { return test_support::Place(x, y, object); }
CInstance* Hero(double x, double y) { return test_support::PlaceHero(x, y); }
double Var(CInstance* i, int32_t slot) { return test_support::VarOf(i, slot); }
void SetVar(CInstance* i, int32_t slot, double v) { test_support::SetVarOf(i, slot, v); }
std::vector<CInstance*> All(int32_t object) { return GameRun::Instances(object); }

// A block with a content code.
CInstance* Block(double x, double y, double code, int32_t object = obj::obj_qblock) {
  CInstance* b = Make(x, y, object);
  SetVar(b, iv::sprout, code);
  return b;
}

// The hit as the hero's head gives it (speed -1, 8 steps) or as a striker
// does (-2, 4): the bump, then the block's own hit reaction.
void Hit(CInstance* block, double speed = -1, int32_t steps = 8) {
  SetVar(block, iv::ready, 1);
  block->SetVSpeed(static_cast<float>(speed));
  block->SetAlarm(0, steps);
  game::ob::UserEvent(block, block, 0);
}

// The hero's Step row hits the block handed to it, as the head hit does
// from inside the hero's Step.
CInstance* g_Struck = nullptr;
void HeadHit(CInstance*, CInstance*) {
  if (g_Struck != nullptr) Hit(g_Struck);
  g_Struck = nullptr;
}

// Runs the first room with the controller, the hero and the spinner held
// still (its start done for it): setup builds the scene at the end of step 1, each is called after
// every further step with its number counted from 1.
void Scene(int32_t steps, const std::function<void()>& setup, const std::function<void(int32_t)>& each,
           const Rows& rows = {}) {
  test_support::SceneOptions options;
  options.rows = rows;
  options.controller_start = true;
  test_support::PlayScene(steps, setup, each, options);
}

}  // namespace

// ------------------------------------------------------------- item block

// What each hit code gives at the hit (counted one step later), and that
// every block, whatever its code, ends as an empty block on a solid of its
// own.
TEST(ItemBlock, HitCodesGiveTheirContentsAndEveryBlockEnds) {
  struct Case {
    double code;
    int32_t object;  // -1: nothing at all
    size_t count;
  };
  const Case cases[] = {
      {-1, obj::obj_blockcoin, 1}, {-2, obj::obj_blockcoin_b, 10}, {-13, obj::obj_trampoline, 1},
      {-14, obj::obj_togglet, 1},  {-15, obj::obj_key, 1},         {-101, obj::obj_egg, 1},
      {-104, obj::obj_egg, 1},     {-100, obj::obj_egg, 1},        {0, -1, 0},
      {-3, -1, 0},                 {-9, -1, 0},                    {7, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int32_t id = -1;
    size_t made = 0, smoke = 0, coins = 0, eggs = 0, sprouts = 0;
    double colour = -1, drawn = 0;
    bool spread = true;
    std::vector<double> at;
    Scene(20, [&] {
      CInstance* b = Block(160, 96, c.code);
      id = b->id;
      Hit(b);
    }, [&](int32_t step) {
      CInstance* b = Instance_FindById(id);
      if (step == 1) {
        if (c.object >= 0) made = All(c.object).size();
        smoke = All(obj::obj_smoke).size();
        coins = All(obj::obj_blockcoin).size() + All(obj::obj_blockcoin_b).size();
        eggs = All(obj::obj_egg).size();
        drawn = Var(b, iv::sprout);
        if (eggs == 1) colour = Var(All(obj::obj_egg)[0], iv::colour);
        for (CInstance* k : All(obj::obj_blockcoin_b))
          spread = spread && k->hspeed >= -1.5 && k->hspeed <= 1.5 && k->ystart == 96 - 17;
        for (CInstance* k : All(obj::obj_blockcoin)) at.push_back(k->ystart);
      }
      sprouts += All(obj::obj_powerupsprout).size();
      if (step == 20) {
        EXPECT_EQ(b->object_index, obj::obj_qblock_empty);
        EXPECT_FLOAT_EQ(b->y, 96);
        EXPECT_EQ(Var(b, iv::bumpnumber), 1);
        CInstance* solid = Instance_FindById(static_cast<int32_t>(Var(b, iv::mysolid)));
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(solid->object_index, obj::obj_solid);
        EXPECT_EQ(All(obj::obj_solid).size(), 1u) << "the old solid goes with the change";
      }
    });
    EXPECT_EQ(made, c.count);
    EXPECT_EQ(sprouts, 0u) << "a hit code gives nothing at the end of the bump";
    if (c.object < 0) {
      EXPECT_EQ(smoke + coins + eggs, 0u);
    }
    if (c.object == obj::obj_blockcoin) {
      EXPECT_EQ(at, (std::vector<double>{96 - 16}));
    }
    if (c.object == obj::obj_blockcoin_b) {
      EXPECT_TRUE(spread);
    }
    if (c.code <= -13 && c.code >= -15) {
      EXPECT_EQ(smoke, 1u);
    }
    if (c.object == obj::obj_egg) {
      const double expect = c.code == -100 ? drawn : c.code;
      if (c.code == -100) {
        EXPECT_TRUE(drawn <= -101 && drawn >= -104) << drawn;
      }
      EXPECT_EQ(colour, -101 - expect);
    }
  }
}

// A reaction code: nothing at the hit; the sprout appears in the step of
// the block's Alarm 1 (15 steps after the step of a head hit) at the
// block's place,
// slides up 16 pixels and becomes the item 33 steps later.
TEST(ItemBlock, HeadHitTimelineOfAPowerUp) {
  int32_t id = -1;
  int32_t sproutStep = -1, itemStep = -1, emptyStep = -1;
  std::vector<double> offset, sproutY;
  double itemX = -1, itemY = -1, sproutDir = 0;
  Scene(50, [&] {
    CInstance* b = Block(160, 96, 1);
    id = b->id;
    Hero(300, 200);
    g_Struck = b;
  }, [&](int32_t step) {
    CInstance* b = Instance_FindById(id);
    if (step <= 16) offset.push_back(b->y - b->ystart);
    if (emptyStep < 0 && b->object_index == obj::obj_qblock_empty) emptyStep = step;
    const auto sprouts = All(obj::obj_powerupsprout);
    if (!sprouts.empty()) {
      if (sproutStep < 0) {
        sproutStep = step;
        sproutDir = Var(sprouts[0], iv::default_dir);
        EXPECT_EQ(sprouts[0]->sprite_index, spr::spr_mushroom);
        EXPECT_FLOAT_EQ(sprouts[0]->x, 160);
      }
      sproutY.push_back(sprouts[0]->y);
    }
    const auto items = All(obj::obj_mushroom);
    if (itemStep < 0 && !items.empty()) {
      itemStep = step;
      itemX = items[0]->xstart;
      itemY = items[0]->ystart;
    }
  }, {{"vdl_Object_obj_player_Step_0", &HeadHit}});
  EXPECT_EQ(offset, (std::vector<double>{-1, -2, -3, -4, -5, -6, -7, -8, -7, -6, -5, -4, -3, -2, -1, 0}));
  EXPECT_EQ(emptyStep, 16);
  EXPECT_EQ(sproutStep, 16);
  EXPECT_EQ(sproutDir, -1);
  ASSERT_GE(sproutY.size(), 3u);
  EXPECT_FLOAT_EQ(sproutY[0], 96);
  EXPECT_FLOAT_EQ(sproutY[1], 95.5);
  EXPECT_EQ(itemStep, 16 + 33);
  EXPECT_FLOAT_EQ(itemX, 160);
  EXPECT_FLOAT_EQ(itemY, 80);
}

// The brick and flip looks keep still at frame 0 of their own sprite and
// bump with the item block's bump sprite; a block pressed down by a ground
// pound sends its item out through its underside.
TEST(ItemBlock, LooksAndAPoundFromAbove) {
  Scene(1, [&] {
    const struct {
      int32_t object, sprite;
      float image_speed;
    } looks[] = {{obj::obj_qblock, spr::spr_qblock, 0.5f},
                 {obj::obj_qblock_brick, spr::spr_brick, 0},
                 {obj::obj_qblock_flip, spr::spr_flipblock, 0}};
    double x = 100;
    for (const auto& look : looks) {
      CInstance* b = Make(x += 32, 96, look.object);
      EXPECT_EQ(b->sprite_index, look.sprite);
      EXPECT_FLOAT_EQ(b->image_speed, look.image_speed);
      EXPECT_EQ(Var(b, iv::bumpsprite), spr::spr_qblock_bump);
      EXPECT_EQ(Var(b, iv::bumpnumber), 0);
      EXPECT_EQ(Var(b, iv::sprout), -1);
    }
  }, [](int32_t) {});
  double dir = 0, firstV = 0;
  Scene(24, [&] { Hit(Block(160, 96, -11), 2, 8); }, [&](int32_t) {
    const auto sprouts = All(obj::obj_powerupsprout);
    if (dir == 0 && !sprouts.empty()) dir = Var(sprouts[0], iv::default_dir);
    if (firstV == 0 && !sprouts.empty()) firstV = sprouts[0]->vspeed;
  });
  EXPECT_EQ(dir, 1);
  EXPECT_FLOAT_EQ(firstV, 0.5);
}

// The multi-coin block: a coin for every hit; the first hit opens a window
// of 240 steps; the block spends itself at the end of the first bump after
// the window closed, with a bonus item only for ten coins and a code that
// names one.
TEST(ItemBlock, MultiCoinWindow) {
  struct Case {
    const char* what;
    double code;
    int hits;  // hits inside the window, one every 20 steps; the last hit comes after it
    bool bonus;
  };
  const Case cases[] = {
      {"ten coins in all and a mushroom code", 1, 9, true},
      {"nine coins in all", 1, 8, false},
      {"ten coins of plain code -1", -1, 9, false},
      {"one hit, then left alone", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    int32_t hits = 0;
    bool liveAfterWindow = false;
    size_t sprouts = 0;
    Scene(300, [&] {
      CInstance* b = Block(160, 96, 0, obj::obj_qblock_multicoin);
      SetVar(b, iv::sprout, c.code);
      id = b->id;
    }, [&](int32_t step) {
      CInstance* b = Instance_FindById(id);
      if (step % 20 == 1 && hits < c.hits && Var(b, iv::ready) == 0) {
        Hit(b, -2, 4);
        ++hits;
      }
      if (step == 270) {
        liveAfterWindow = b->object_index == obj::obj_qblock_multicoin && Var(b, iv::coiny) == 2;
        Hit(b, -2, 4);
      }
      sprouts += All(obj::obj_powerupsprout).empty() ? 0 : 1;
      if (step == 300) {
        EXPECT_EQ(b->object_index, obj::obj_qblock_empty);
        EXPECT_EQ(Var(b, iv::coins), c.hits + 1);
      }
    });
    EXPECT_EQ(hits, c.hits);
    EXPECT_TRUE(liveAfterWindow);
    EXPECT_EQ(sprouts > 0, c.bonus);
  }
}

// The hidden block: only a hero rising into it from below reveals it as an
// item block that is already hit; one falling, walking, or with its head
// already inside at the start of the step leaves it hidden.
TEST(ItemBlock, HiddenBlockRevealedOnlyFromBelow) {
  struct Case {
    const char* what;
    double heroY, vspeed;
    bool revealed;
  };
  // Block box 96 .. 111; the hero's top is y + 6.
  const Case cases[] = {
      {"rising from below", 108, -2, true},
      {"head already inside", 102, -2, false},
      {"falling onto it", 70, 2, false},
      {"standing still inside", 100, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t hidden = -1;
    size_t blocks = 0;
    bool hiddenAlive = false;
    double code = 0, ready = 0, vspeed = 0;
    Scene(4, [&] {
      CInstance* h = Block(160, 96, -1, obj::obj_qblock_hidden);
      EXPECT_FALSE(h->visible);
      hidden = h->id;
      CInstance* hero = Hero(165, c.heroY);
      hero->SetVSpeed(static_cast<float>(c.vspeed));
    }, [&](int32_t step) {
      const auto found = All(obj::obj_qblock);
      if (blocks == 0 && !found.empty()) {
        code = Var(found[0], iv::sprout);
        ready = Var(found[0], iv::ready);
        vspeed = found[0]->vspeed;
      }
      blocks = found.size();
      if (step == 4) hiddenAlive = Alive(hidden);
    });
    EXPECT_EQ(blocks, c.revealed ? 1u : 0u);
    EXPECT_EQ(hiddenAlive, !c.revealed);
    if (c.revealed) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(ready, 1);
      EXPECT_FLOAT_EQ(vspeed, -2);
    }
  }
}

// ---------------------------------------------------------- power-up sprout

// The way out by the cells around the block and the hero's side.
TEST(PowerupSprout, WayOutOfTheBlock) {
  struct Case {
    const char* what;
    bool above, left, right;
    double heroX;  // < 0: no hero
    double defaultDir;
    double hspeed, vspeed;
  };
  const Case cases[] = {
      {"free above, bumped from below", false, false, false, -1, -1, 0, -0.5},
      {"free above, bumped from above", false, true, true, -1, 1, 0, 0.5},
      {"walled in", true, true, true, 300, -1, 0, 0.5},
      {"wall to the left", true, true, false, 0, -1, 0.5, 0},
      {"wall to the right", true, false, true, 300, -1, -0.5, 0},
      {"hero to the right", true, false, false, 300, -1, 0.5, 0},
      {"hero level with it", true, false, false, 160, -1, -0.5, 0},
      {"no hero", true, false, false, -1, -1, -0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = -1;
    double h = 9, v = 9;
    Scene(2, [&] {
      if (c.above) Make(160, 80, obj::obj_solid);
      if (c.left) Make(144, 96, obj::obj_solid);
      if (c.right) Make(176, 96, obj::obj_solid);
      if (c.heroX >= 0) Hero(c.heroX, 200);
      CInstance* s = Make(160, 96, obj::obj_powerupsprout);
      s->SetSpriteIndex(spr::spr_mushroom);
      SetVar(s, iv::default_dir, c.defaultDir);
      id = s->id;
    }, [&](int32_t step) {
      CInstance* s = Instance_FindById(id);
      if (step == 1) {
        h = s->hspeed;
        v = s->vspeed;
      }
    });
    EXPECT_FLOAT_EQ(h, c.hspeed);
    EXPECT_FLOAT_EQ(v, c.vspeed);
  }
}

// The feather and the beanstalk come out at once at the block's place; a
// mushroom that slid sideways walks on that way at 1 a step.
TEST(PowerupSprout, ImmediateItemsAndTheSidewaysSpeed) {
  for (const auto& [sprite, object] : {std::pair{spr::spr_feather, obj::obj_feather},
                                       std::pair{spr::spr_beanstalk, obj::obj_beanstalk}}) {
    int32_t id = -1;
    bool gone = false;
    size_t made = 0;
    double x = -1, y = -1;
    Scene(2, [&, sprite = sprite] {
      CInstance* s = Make(160, 96, obj::obj_powerupsprout);
      s->SetSpriteIndex(sprite);
      id = s->id;
    }, [&, object = object](int32_t step) {
      if (step != 1) return;
      gone = !Alive(id);
      const auto items = All(object);
      made = items.size();
      if (!items.empty()) {
        x = items[0]->xstart;
        y = items[0]->ystart;
      }
    });
    EXPECT_TRUE(gone);
    EXPECT_EQ(made, 1u);
    EXPECT_FLOAT_EQ(x, 160);
    EXPECT_FLOAT_EQ(y, 96);
  }
  double itemH = 0, itemX = 0;
  Scene(34, [&] {
    Make(160, 80, obj::obj_solid);
    Make(144, 96, obj::obj_solid);
    CInstance* s = Make(160, 96, obj::obj_powerupsprout);
    s->SetSpriteIndex(spr::spr_mushroom);
  }, [&](int32_t step) {
    const auto items = All(obj::obj_mushroom);
    (void)step;
    if (itemX == 0 && !items.empty()) {
      itemH = items[0]->hspeed;
      itemX = items[0]->xstart;
    }
  });
  EXPECT_FLOAT_EQ(itemX, 176);
  EXPECT_FLOAT_EQ(itemH, 1);
}

// ------------------------------------------------------------- triple block

namespace {

void SetColumns(CInstance* block, std::vector<double> codes) {
  for (int32_t k = 0; k < 3; ++k) {
    SValue v{};
    v.real = codes[static_cast<size_t>(k)];
    v.kind = VALUE_REAL;
    Value_AssignIndexed(game::Slot(block, iv::sprout), &v, k);
  }
}
double ColumnOf(CInstance* block, int32_t k) {
  SValue v{};
  v.kind = VALUE_REAL;
  EXPECT_TRUE(Value_GetIndexed(&v, game::Slot(block, iv::sprout), k));
  const double out = Value_ToReal(&v);
  Value_Free(&v);
  return out;
}
std::vector<double> Xs(int32_t object) {
  std::vector<double> xs;
  for (CInstance* i : All(object)) xs.push_back(i->xstart);
  std::sort(xs.begin(), xs.end());
  return xs;
}

}  // namespace

// One head hit gives every column: the coins at the hit, each above its own
// column, the sprout when the block settles; the block owns one solid three
// cells wide at every step, and ends empty.
TEST(TripleBlock, OneHitGivesEveryColumn) {
  int32_t id = -1;
  std::vector<double> spray, coins, sprouts;
  std::vector<size_t> solids;
  bool wide = true;
  int32_t sproutStep = -1;
  Scene(20, [&] {
    CInstance* b = Make(160, 96, obj::obj_qblock_triple);
    EXPECT_EQ(ColumnOf(b, 0), -1);
    EXPECT_EQ(ColumnOf(b, 2), -1);
    SetColumns(b, {1, -2, -1});
    id = b->id;
    Hit(b);
  }, [&](int32_t step) {
    CInstance* b = Instance_FindById(id);
    if (step == 1) {
      spray = Xs(obj::obj_blockcoin_b);
      coins = Xs(obj::obj_blockcoin);
      EXPECT_EQ(All(obj::obj_powerupsprout).size(), 0u);
    }
    if (sproutStep < 0 && !All(obj::obj_powerupsprout).empty()) {
      sproutStep = step;
      sprouts = Xs(obj::obj_powerupsprout);
      for (CInstance* s : All(obj::obj_powerupsprout)) EXPECT_EQ(s->sprite_index, spr::spr_mushroom);
    }
    solids.push_back(All(obj::obj_solid).size());
    for (CInstance* s : All(obj::obj_solid)) wide = wide && s->image_xscale == 3 && s->x == 160;
    if (step == 20) {
      EXPECT_EQ(b->object_index, obj::obj_qblock_triple_empty);
      EXPECT_EQ(Var(b, iv::bumpnumber), 1);
      EXPECT_EQ(Var(b, iv::bumpsprite), spr::spr_qblock_triple_bump);
      EXPECT_EQ(Var(b, iv::i), 3);
    }
  });
  EXPECT_EQ(spray, std::vector<double>(10, 176));
  EXPECT_EQ(coins, std::vector<double>{192});
  EXPECT_EQ(sproutStep, 15) << "hit before step 1: Alarm 0 in step 8, Alarm 1 in step 15";
  EXPECT_EQ(sprouts, std::vector<double>{160}) << "the other columns' sprouts are gone at once";
  EXPECT_EQ(solids, std::vector<size_t>(20, 1));
  EXPECT_TRUE(wide);
}

// A block without codes gives three coins; eggs take their own column's
// colour, and a random egg keeps the colour drawn; a ground pound sends the
// sprouts down through the block; codes that name nothing give nothing.
TEST(TripleBlock, ColumnsEggsAndAPound) {
  struct Case {
    const char* what;
    std::vector<double> codes;
    double speed;  // of the hit: -1 from below, 2 from above
    std::vector<double> coins, eggColours, sproutDirs;
  };
  const Case cases[] = {
      {"no codes", {-1, -1, -1}, -1, {160, 176, 192}, {}, {}},
      {"eggs", {-101, -104, -102}, -1, {}, {0, 3, 1}, {}},
      {"pounded", {1, 3, -11}, 2, {}, {}, {1}},
      {"nothing", {0, 4, -50}, -1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> coins, colours, dirs;
    size_t sprouts = 0, feathers = 0, other = 0;
    Scene(20, [&] {
      CInstance* b = Make(160, 96, obj::obj_qblock_triple);
      SetColumns(b, c.codes);
      Hit(b, c.speed, 8);
    }, [&](int32_t step) {
      if (step == 1) {
        coins = Xs(obj::obj_blockcoin);
        std::vector<CInstance*> eggs = All(obj::obj_egg);
        std::sort(eggs.begin(), eggs.end(), [](CInstance* a, CInstance* b) { return a->x < b->x; });
        for (CInstance* e : eggs) colours.push_back(Var(e, iv::colour));
        other = All(obj::obj_blockcoin_b).size() + All(obj::obj_smoke).size();
      }
      for (CInstance* s : All(obj::obj_powerupsprout)) {
        if (sprouts == 0) dirs.push_back(Var(s, iv::default_dir));
      }
      sprouts = std::max(sprouts, All(obj::obj_powerupsprout).size());
      feathers = std::max(feathers, All(obj::obj_feather).size());
    });
    EXPECT_EQ(coins, c.coins);
    EXPECT_EQ(colours, c.eggColours);
    EXPECT_EQ(other, 0u);
    if (c.sproutDirs.empty()) {
      EXPECT_EQ(sprouts + feathers, 0u);
    } else {
      EXPECT_EQ(feathers, 1u) << "the feather comes out at once";
      ASSERT_FALSE(dirs.empty());
      for (double d : dirs) EXPECT_EQ(d, c.sproutDirs[0]);
    }
  }
  // The random egg: the code drawn stays in its column.
  int32_t id = -1;
  Scene(2, [&] {
    CInstance* b = Make(160, 96, obj::obj_qblock_triple);
    SetColumns(b, {-1, -100, -1});
    id = b->id;
    Hit(b);
  }, [&](int32_t step) {
    if (step != 2) return;
    const double drawn = ColumnOf(Instance_FindById(id), 1);
    EXPECT_TRUE(drawn <= -101 && drawn >= -104) << drawn;
    ASSERT_EQ(All(obj::obj_egg).size(), 1u);
    EXPECT_EQ(Var(All(obj::obj_egg)[0], iv::colour), -101 - drawn);
  });
}

// The hidden triple: a hero rising into it from below turns it into a full
// block already hit (rising at 2 a step, its hit codes out at once, its
// sprouts 12 steps later); from above it stays hidden.
TEST(TripleBlock, HiddenRevealedFromBelow) {
  for (const bool below : {true, false}) {
    SCOPED_TRACE(below ? "from below" : "from above");
    size_t blocks = 0, coins = 0;
    int32_t sproutStep = -1, revealStep = -1;
    double speed = 0;
    Scene(16, [&] {
      CInstance* h = Make(160, 96, obj::obj_qblock_triple_hidden);
      EXPECT_FALSE(h->visible);
      SetColumns(h, {-1, 1, -1});
      CInstance* hero = Hero(180, below ? 108 : 70);
      hero->SetVSpeed(below ? -2.0f : 2.0f);
    }, [&](int32_t step) {
      const auto found = All(obj::obj_qblock_triple);
      if (revealStep < 0 && !found.empty()) {
        revealStep = step;
        speed = found[0]->vspeed;
        coins = All(obj::obj_blockcoin).size();
      }
      blocks = std::max(blocks, found.size() + All(obj::obj_qblock_triple_empty).size());
      if (sproutStep < 0 && !All(obj::obj_powerupsprout).empty()) sproutStep = step;
    });
    EXPECT_EQ(blocks, below ? 1u : 0u);
    if (below) {
      EXPECT_FLOAT_EQ(speed, -2);
      EXPECT_EQ(coins, 2u);
      EXPECT_EQ(sproutStep, revealStep + 11);
    }
  }
}

// ------------------------------------------------------------------ picture

// A spent block with its mushroom sprout half out of its top (drawn behind
// it, a pixel low) beside a block in mid-bump, swollen with its bump frame,
// against the kept reference (renewed with VD_ITEM_REFERENCE_OUT=FOLDER).
TEST(ItemBlockPicture, BumpedBlockWithItsSproutRising) {
  constexpr int32_t w = 64, h = 48;
  test_support::Pixels picture;
  int32_t a = -1, b = -1;
  double sproutY = 0, bumpY = 0;
  Scene(23, [&] {
    CInstance* first = Block(8, 24, 1);
    a = first->id;
    b = Block(40, 24, -1)->id;
    Hit(first);
  }, [&](int32_t step) {
    if (step == 19) Hit(Instance_FindById(b));
    if (step != 23) return;
    CInstance* first = Instance_FindById(a);
    CInstance* second = Instance_FindById(b);
    CInstance* sprout = All(obj::obj_powerupsprout).at(0);
    sproutY = sprout->y;
    bumpY = second->y;
    CInstance* controller = All(obj::obj_persistent).at(0);
    picture = test_support::SurfacePicture(controller, w, h, [&] {
      vdl_Object_obj_powerupsprout_Draw_0(sprout, sprout);
      vdl_Object_obj_blockparent_Draw_0(first, first);
      vdl_Object_obj_blockparent_Draw_0(second, second);
    });
  });
  EXPECT_FLOAT_EQ(sproutY, 24 - 4);
  EXPECT_FLOAT_EQ(bumpY, 24 - 4);
  ASSERT_EQ(picture.size(), size_t(w * h));
  EXPECT_NE(test_support::PixelAt(picture, w, 16, 22), 0u) << "the sprout shows above the block";
  EXPECT_EQ(test_support::PixelAt(picture, w, 16, 8), 0u);
  EXPECT_EQ(test_support::AgainstReference(VD_ITEM_REFERENCES, "VD_ITEM_REFERENCE_OUT", "bump_sprout.png", picture, w,
                                           h),
            0);
}
}  // namespace item_blocks_test
