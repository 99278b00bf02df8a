// Coins, bricks and the jade gem in test mode on level folders the tests
// write, with the live hero moved by recorded keys: the loader builds the
// room from the level's files and the hero walks or jumps into what lies
// there. The level is one room 427 by 240 with a floor whose top row is
// 224; the hero is put where the test says after the first step.
#include <gtest/gtest.h>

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
#include "run/room_run.h"
#include "support/code_row.h"
#include "support/level_writer.h"

namespace coins_level_test {

namespace {

using namespace game;
using hero_test::kJump;
using hero_test::kRight;
using test_support::GameRun;
using test_support::LevelObjectRecord;
using test_support::LevelWriter;

struct Level : level_test::PlayedLevel {
  Level() { heroX = 60; }
};

// The instances of an object that are not being destroyed.
std::vector<CInstance*> All(int32_t object) {
  std::vector<CInstance*> out;
  for (CInstance* i : GameRun::Instances(object))
    if (i->m_marked == 0) out.push_back(i);
  return out;
}
size_t Count(int32_t object) { return All(object).size(); }
CInstance* Only(int32_t object) {
  const std::vector<CInstance*> found = All(object);
  return found.size() == 1 ? found[0] : nullptr;
}
double Global(int32_t slot) { return Value_ToReal(GameRun::Global(slot)); }
double Score() { return BuiltinReal(Only(obj::obj_persistent), bv::score); }

void RunLevel(const char* name, const Level& level) { level_test::PlayLevel(name, level); }

// Counts the plays of each sound by name while it lives.
class SoundCount {
 public:
  SoundCount() : row_("vdl_Script_play_sound", CodeEntry_FromScript(&Counted)) { Counts().clear(); }
  int operator[](const std::string& name) const { return Counts()[name]; }

 private:
  static std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
  }
  static SValue* Counted(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
    if (argc > 0 && Value_Kind(args[0]) == VALUE_STRING) ++Counts()[Value_GetText(args[0])];
    SetResultReal(result, 0);
    return result;
  }
  test_support::CodeRow row_;
};

}  // namespace

// The hero walks through a coin, a coin ring and a coin stack: each coin
// they give counts once, plays "coin" once and scores 10. The ring gives
// its three once although the hero walks on inside it; the stack's five
// are all counted 64 steps after the touch.
TEST(CoinsLevel, EveryCoinSourceCountsEachCoinOnce) {
  Level level;
  level.objects = {{"obj_coin", 100, 208, {}}, {"obj_coinring", 180, 216, {}}, {"obj_coinstack", 260, 208, {}}};
  hero_test::HoldKeys(level.keys, {kRight}, 2, 170);
  level.steps = 330;
  SoundCount sounds;
  double coins0 = 0, score0 = 0, scored = 0;
  int32_t coinTaken = -1, ringTouched = -1, stackTouched = -1, full = -1, ringInside = 0;
  std::map<int32_t, double> coinsAt;
  level.after = [&](int32_t step) {
    CInstance* hero = Only(obj::obj_player);
    if (step == 1) {
      coins0 = Global(gv::coins);
      score0 = Score();
      return;
    }
    coinsAt[step] = Global(gv::coins) - coins0;
    if (coinTaken < 0 && Count(obj::obj_coin) == 0) coinTaken = step;
    CInstance* ring = Only(obj::obj_coinring);
    if (ring != nullptr && ringTouched < 0 && Value_ToReal(Slot(ring, iv::ready)) == 1) ringTouched = step;
    if (ring != nullptr && ringTouched > 0 && hero != nullptr && hero->x > ring->x - 16 && hero->x < ring->x + 16)
      ++ringInside;
    if (stackTouched < 0 && Count(obj::obj_coinstack) == 0) stackTouched = step;
    if (full < 0 && coinsAt[step] == 9) full = step;
    scored = Score() - score0;
  };
  RunLevel("coins", level);
  ASSERT_GT(coinTaken, 0);
  ASSERT_GT(ringTouched, coinTaken);
  ASSERT_GT(stackTouched, ringTouched);
  EXPECT_EQ(coinsAt[coinTaken], 1);
  EXPECT_EQ(coinsAt[ringTouched], 4);
  EXPECT_EQ(coinsAt[stackTouched - 1], 4);
  EXPECT_GT(ringInside, 1) << "the hero stayed inside the touched ring";
  EXPECT_EQ(full - stackTouched, 64);
  EXPECT_EQ(coinsAt[level.steps], 9);
  EXPECT_EQ(sounds["coin"], 9);
  EXPECT_EQ(scored, 90);
}

// A small hero's jump into a brick only bumps it; a big hero's breaks it
// for 50 points.
TEST(CoinsLevel, ASmallHeroBumpsABrickABigOneBreaksIt) {
  for (double powerup : {0.0, 1.0}) {
    SCOPED_TRACE(powerup);
    Level level;
    level.objects = {{"obj_brick", 96, 160, {}}};
    level.heroX = 104;
    hero_test::HoldKeys(level.keys, {kJump}, 3, 12);
    level.steps = 90;
    SoundCount sounds;
    double score0 = 0, scored = 0, highest = 160;
    bool broken = false;
    level.after = [&](int32_t step) {
      if (step == 1) {
        AssignReal(GameRun::Global(gv::powerup), powerup);
        score0 = Score();
        return;
      }
      scored = Score() - score0;
      CInstance* brick = Only(obj::obj_brick);
      if (brick == nullptr) {
        broken = true;
        return;
      }
      highest = std::min(highest, double(brick->y));
    };
    RunLevel("bricks", level);
    EXPECT_EQ(broken, powerup >= 1);
    EXPECT_EQ(sounds["brick"] + sounds["brick2"], powerup >= 1 ? 1 : 0);
    if (powerup < 1) {
      EXPECT_EQ(highest, 152) << "bumped up 8 pixels";
      EXPECT_EQ(scored, 0);
    } else {
      EXPECT_EQ(scored, 50);
    }
  }
}

// A taken jade gem is not there when the room starts again after the
// hero's death (the controller's restart, which rebuilds the level room);
// once a results screen has cleared the flag, the next start has it again.
TEST(CoinsLevel, ATakenJadeGemStaysGoneThroughARestartUntilTheResults) {
  Level level;
  level.objects = {{"obj_jadegem", 120, 200, {}}};
  hero_test::HoldKeys(level.keys, {kRight}, 2, 60);
  level.steps = 280;
  SoundCount sounds;
  int32_t taken = -1, restarted = -1, results = -1, again = -1;
  bool covering = false, gemAfterRestart = false;
  size_t gemsAgain = 0;
  const auto restart = [] {
    CInstance* hero = Only(obj::obj_player);
    Value result;
    CallScript(code::restart, hero, hero, result.get(), {});
  };
  // The restart asked for has run: the wipe's command is back to idle.
  const auto restartDone = [&] {
    CInstance* controller = Only(obj::obj_persistent);
    const double transition = Value_ToReal(Slot(controller, iv::transition));
    if (transition == 2) covering = true;
    if (!covering || transition != 0) return false;
    covering = false;
    return true;
  };
  level.after = [&](int32_t step) {
    if (step == 1) {
      EXPECT_EQ(Global(gv::jadegem), 0);
      return;
    }
    if (taken < 0) {
      if (Global(gv::jadegem) != 1) return;
      taken = step;
      restart();
      return;
    }
    if (restarted < 0) {
      if (restartDone()) restarted = step;
      return;
    }
    if (results < 0) {
      gemAfterRestart = gemAfterRestart || Count(obj::obj_jadegem) > 0;
      if (step < restarted + 20) return;
      results = step;
      Direct_InstanceCreate(0, 0, obj::obj_results);
      EXPECT_EQ(Global(gv::jadegem), 0);
      restart();
      return;
    }
    if (again < 0 && restartDone()) again = step;
    if (again > 0 && step == again + 2) gemsAgain = Count(obj::obj_jadegem);
  };
  RunLevel("jade", level);
  EXPECT_GT(taken, 0);
  EXPECT_EQ(sounds["jadegem"], 1);
  ASSERT_GT(restarted, taken);
  EXPECT_FALSE(gemAfterRestart);
  ASSERT_GT(again, results);
  EXPECT_EQ(gemsAgain, 1u);
}
}  // namespace coins_level_test
