// Switch blocks and message blocks in test mode on level folders the tests
// write, with recorded keys: the loader builds the room from the level's
// files and the hero jumps into the blocks by its own movement; block
// bumpers made by the test strike the blocks the hero does not reach. The
// level is one room 427 by 240 with a floor whose top row is 224; the
// blocks hang at y 160, where a jump from the floor reaches them.
#include <gtest/gtest.h>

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
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "run/room_run.h"
#include "support/code_row.h"
#include "support/level_writer.h"
#include "support/surface_picture.h"

namespace sblocks_level_test {

namespace {

using namespace game;
using hero_test::kJump;
using test_support::GameRun;
using test_support::LevelObjectRecord;
using test_support::LevelWriter;

constexpr double kBlockY = 160;

struct Level : level_test::PlayedLevel {
  Level() { heroX = 104; }
};

void Hold(Level& level, std::initializer_list<int32_t> codes, size_t from, size_t to) {
  hero_test::HoldKeys(level.keys, codes, from, to);
}

CInstance* Live(int32_t id) {
  CInstance* i = Instance_FindById(id);
  return i != nullptr && i->m_marked == 0 ? i : nullptr;
}
std::vector<CInstance*> Active(int32_t object) { return GameRun::Instances(object); }
CInstance* At(int32_t object, double x, double y) {
  for (CInstance* i : Active(object))
    if (i->xstart == x && i->ystart == y) return i;
  return nullptr;
}
double Var(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
double Global(int32_t slot) { return Value_ToReal(GameRun::Global(slot)); }
void SetGlobal(int32_t slot, double number) { AssignReal(GameRun::Global(slot), number); }
CInstance* Make(int32_t object, double x, double y) {
  return Instance_FindById(Direct_InstanceCreate(float(x), float(y), object));
}
// A block bumper under the block whose top-left corner is (x, y): it strikes
// the block in the next step's collisions.
void BumperUnder(double x, double y) { Make(obj::obj_blockbumper, x + 8, y + 10); }

// A platform is solid when the wall it made stands at its place.
bool Solid(CInstance* platform) {
  CInstance* wall = Live(static_cast<int32_t>(Var(platform, iv::mysolid)));
  return wall != nullptr && wall->object_index == obj::obj_solid && wall->x == platform->x &&
         wall->y == platform->y;
}

void RunLevel(const char* name, const Level& level) { level_test::PlayLevel(name, level); }

// Counts the plays of each sound by name while the object lives.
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

// The user events the red platforms receive, in order, while it lives: the
// platform's own row runs after the entry is logged.
class PlatformLog {
 public:
  PlatformLog()
      : on0_("vdl_Object_obj_onoffplatform_r_on_Other_10", &On0),
        on1_("vdl_Object_obj_onoffplatform_r_on_Other_11", &On1),
        off0_("vdl_Object_obj_onoffplatform_r_off_Other_10", &Off0),
        off1_("vdl_Object_obj_onoffplatform_r_off_Other_11", &Off1) {
    Log().clear();
    self_ = this;
  }
  ~PlatformLog() { self_ = nullptr; }
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }

 private:
  static void On0(CInstance* s, CInstance* o) { Pass("on 0", self_->on0_, s, o); }
  static void On1(CInstance* s, CInstance* o) { Pass("on 1", self_->on1_, s, o); }
  static void Off0(CInstance* s, CInstance* o) { Pass("off 0", self_->off0_, s, o); }
  static void Off1(CInstance* s, CInstance* o) { Pass("off 1", self_->off1_, s, o); }
  static void Pass(const char* what, const test_support::CodeRow& row, CInstance* s, CInstance* o) {
    Log().push_back(what);
    row.kept()(s, o);
  }
  static inline PlatformLog* self_ = nullptr;
  test_support::CodeRow on0_, on1_, off0_, off1_;
};

// ---------------------------------------------------------------- switches

// Two red blocks, red and green platforms of both kinds.
std::vector<LevelObjectRecord> SwitchLevel() {
  return {{"obj_onoffblock_r", 96, kBlockY, {}},       {"obj_onoffblock_r", 192, kBlockY, {}},
          {"obj_onoffplatform_r_on", 256, 128, {}},    {"obj_onoffplatform_r_off", 272, 128, {}},
          {"obj_onoffplatform_g_on", 320, 128, {}},    {"obj_onoffplatform_g_off", 336, 128, {}}};
}

// The hero's head bumps the first block; a bumper strikes the second four
// steps later, so that both bumps end in one step (the head's 15 steps
// after the hit, the bumper's 11): the state flips twice in that step, the
// platforms hear user event 0 and then 1 and end as they were; green stays
// as it was. A later lone bump flips red to 1; green never moves.
TEST(SwitchBlocksPlayed, TwoBumpsEndingInOneStepToggleTwiceAndColoursStayApart) {
  Level level;
  level.objects = SwitchLevel();
  level.steps = 90;
  Hold(level, {kJump}, 3, 8);
  Hold(level, {kJump}, 50, 55);
  SoundCount sounds;
  PlatformLog log;
  int32_t headHit = -1, bumperHit = -1, firstEnd = -1, secondEnd = -1;
  std::vector<std::string> logAtDoubleToggle;
  double stateAfterDouble = NAN, greenOn = NAN, greenOff = NAN;
  bool asTheyWere = false, flippedOnce = false, frameShown = false;
  double lastRed = 0;
  level.after = [&](int32_t step) {
    if (step == 1) {
      for (int32_t c : {gv::on_off_block_r, gv::on_off_block_g}) EXPECT_EQ(Global(c), 0);
      return;
    }
    CInstance* a = At(obj::obj_onoffblock_r, 96, kBlockY);
    CInstance* b = At(obj::obj_onoffblock_r, 192, kBlockY);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    if (headHit < 0 && Var(a, iv::ready) == 1) headHit = step;
    // Made now, it strikes in the next step's collisions.
    if (headHit > 0 && step == headHit + 3) BumperUnder(192, kBlockY);
    if (bumperHit < 0 && Var(b, iv::ready) == 1) bumperHit = step;
    if (headHit > 0 && firstEnd < 0 && Var(a, iv::ready) == 0) firstEnd = step;
    if (bumperHit > 0 && secondEnd < 0 && Var(b, iv::ready) == 0) secondEnd = step;
    if (firstEnd == step && secondEnd == step) {
      logAtDoubleToggle = PlatformLog::Log();
      stateAfterDouble = Global(gv::on_off_block_r);
      asTheyWere = Solid(At(obj::obj_onoffplatform_r_on, 256, 128)) && !Solid(At(obj::obj_onoffplatform_r_off, 272, 128));
    }
    const double red = Global(gv::on_off_block_r);
    if (lastRed == 0 && red == 1) {
      CInstance* on = At(obj::obj_onoffplatform_r_on, 256, 128);
      CInstance* off = At(obj::obj_onoffplatform_r_off, 272, 128);
      flippedOnce = !Solid(on) && Solid(off) && on->sprite_index == spr::spr_onoffplatform_r_off &&
                    off->sprite_index == spr::spr_onoffplatform_r;
    }
    // From the step after the flip every red block shows the state.
    if (lastRed == 1 && red == 1 && a->vspeed == 0) frameShown = a->image_index == 1 && b->image_index == 1;
    lastRed = red;
    greenOn = Solid(At(obj::obj_onoffplatform_g_on, 320, 128));
    greenOff = Solid(At(obj::obj_onoffplatform_g_off, 336, 128));
    EXPECT_EQ(Global(gv::on_off_block_g), 0) << step;
  };
  RunLevel("switches", level);
  ASSERT_GT(headHit, 0);
  ASSERT_GT(bumperHit, 0);
  EXPECT_EQ(firstEnd - headHit, 15) << "the head's bump";
  EXPECT_EQ(secondEnd - bumperHit, 11) << "the bumper's";
  EXPECT_EQ(firstEnd, secondEnd);
  EXPECT_EQ(logAtDoubleToggle, (std::vector<std::string>{"on 0", "off 0", "on 1", "off 1"}));
  EXPECT_EQ(stateAfterDouble, 0);
  EXPECT_TRUE(asTheyWere);
  EXPECT_GE(sounds["_switch"], 3);
  EXPECT_EQ(lastRed, 1) << "the lone bump";
  EXPECT_TRUE(flippedOnce);
  EXPECT_TRUE(frameShown);
  EXPECT_EQ(greenOn, 1);
  EXPECT_EQ(greenOff, 0);
}

// A state set before the level is entered again holds: the platforms are
// made in its form and the blocks show it from their first Begin Step.
TEST(SwitchBlocksPlayed, AStateHoldsWhenTheLevelIsEnteredAgain) {
  Level level;
  level.objects = SwitchLevel();
  level.steps = 120;
  int32_t firstA = -1, restarted = -1;
  bool matched = false, frameFromFirst = false;
  level.after = [&](int32_t step) {
    CInstance* a = At(obj::obj_onoffblock_r, 96, kBlockY);
    if (a == nullptr) return;
    if (step == 1) {
      firstA = a->id;
      SetGlobal(gv::on_off_block_r, 1);
      SetGlobal(gv::on_off_block_g, 1);
      Value result;
      CallScript(code::restart, a, a, result.get(), {});
      return;
    }
    if (restarted < 0 && a->id != firstA) {
      restarted = step;
      // The first step of the new room: its Begin Step has run already.
      frameFromFirst = a->image_index == 1;
      matched = !Solid(At(obj::obj_onoffplatform_r_on, 256, 128)) && Solid(At(obj::obj_onoffplatform_r_off, 272, 128)) &&
                !Solid(At(obj::obj_onoffplatform_g_on, 320, 128)) && Solid(At(obj::obj_onoffplatform_g_off, 336, 128));
    }
  };
  RunLevel("switch_rooms", level);
  ASSERT_GT(restarted, 0) << "the level was entered again";
  EXPECT_TRUE(frameFromFirst);
  EXPECT_TRUE(matched);
}

// After the hero's death the room starts again with all four states at 0:
// the platforms in their first form, the blocks at frame 0.
TEST(SwitchBlocksPlayed, DeathResetsAllFour) {
  Level level;
  level.objects = SwitchLevel();
  level.steps = 400;
  int32_t firstA = -1, reborn = -1;
  bool reset = false;
  level.after = [&](int32_t step) {
    CInstance* a = At(obj::obj_onoffblock_r, 96, kBlockY);
    if (step == 1) {
      ASSERT_NE(a, nullptr);
      firstA = a->id;
      for (int32_t c : {gv::on_off_block_r, gv::on_off_block_g, gv::on_off_block_b, gv::on_off_block_y})
        SetGlobal(c, 1);
      const std::vector<CInstance*> heroes = Active(obj::obj_player);
      ASSERT_EQ(heroes.size(), 1u);
      Value result;
      CallScript(code::player_die, heroes[0], heroes[0], result.get(), {});
      return;
    }
    if (a == nullptr || a->id == firstA || reborn > 0) return;
    reborn = step;
    reset = Global(gv::on_off_block_r) == 0 && Global(gv::on_off_block_g) == 0 && Global(gv::on_off_block_b) == 0 &&
            Global(gv::on_off_block_y) == 0 && Solid(At(obj::obj_onoffplatform_r_on, 256, 128)) &&
            !Solid(At(obj::obj_onoffplatform_r_off, 272, 128)) && a->image_index == 0;
  };
  RunLevel("switch_death", level);
  ASSERT_GT(reborn, 0) << "the room started again";
  EXPECT_TRUE(reset);
}

// ---------------------------------------------------------------- messages

// Counts the dialogue boxes made while it lives.
class BoxCount {
 public:
  BoxCount() : row_("vdl_Object_obj_dialogue_Create_0", &Made) {
    count_ = 0;
    self_ = this;
  }
  ~BoxCount() { self_ = nullptr; }
  int count() const { return count_; }

 private:
  static void Made(CInstance* s, CInstance* o) {
    ++count_;
    self_->row_.kept()(s, o);
  }
  static inline int count_ = 0;
  static inline BoxCount* self_ = nullptr;
  test_support::CodeRow row_;
};

// VD_SBLOCKS_REFERENCE_OUT=DIR writes the screenshot there (to renew the
// kept one after a deliberate change).
//
// The hero's head hit opens the default message with the information
// portrait 15 steps later, with "coin"; a bumper during the bump, one while
// the box is open and one in the 24 steps after it closed open nothing; the
// block is hittable again 24 steps after the close, and a bumper then opens
// the message again 11 steps after its hit. The screen with the open box is
// kept.
TEST(MessageBlockPlayed, DefaultTextPortraitAndNoReopenWhileBumpingOpenOrLocked) {
  Level level;
  level.objects = {{"obj_msgblock", 96, kBlockY, {}}};
  level.steps = 170;
  Hold(level, {kJump}, 3, 8);
  // Once the box is open (about step 20) and its text shown whole, the
  // press closes it.
  Hold(level, {kJump}, 60, 60);
  SoundCount sounds;
  BoxCount boxes;
  int32_t hit = -1, opened = -1, closed = -1, unlocked = -1, secondHit = -1, reopened = -1;
  std::string text;
  double mugshot = NAN;
  int32_t block = -1;
  int coinsAtOpen = 0;
  test_support::Pixels shot;
  int32_t shotW = 0, shotH = 0;
  level.after = [&](int32_t step) {
    const std::vector<CInstance*> dialogues = Active(obj::obj_dialogue);
    if (opened > 0 && closed < 0 && dialogues.empty()) closed = step;
    if (opened < 0 && !dialogues.empty()) {
      opened = step;
      text = TextOf(Slot(dialogues[0], iv::varmsg));
      mugshot = Var(dialogues[0], iv::mugshot);
      coinsAtOpen = sounds["coin"];
      BumperUnder(96, kBlockY);  // while the box is open
    }
    if (step == 56 && !dialogues.empty()) {
      CInstance* self = dialogues[0];
      const int32_t app = static_cast<int32_t>(BuiltinReal(self, bv::application_surface));
      shotW = static_cast<int32_t>(Surface_GetWidth(app));
      shotH = static_cast<int32_t>(Surface_GetHeight(app));
      uint32_t* pixels =
          Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(app)), 0, 0, shotW, shotH);
      if (pixels != nullptr) {
        shot.assign(pixels, pixels + size_t(shotW) * size_t(shotH));
        MemoryManager::Free(pixels);
      }
    }
    CInstance* b = block < 0 ? At(obj::obj_msgblock, 96, kBlockY) : Live(block);
    if (b == nullptr) return;  // deactivated while the box is open
    block = b->id;
    if (hit < 0 && Var(b, iv::ready) == 1) {
      hit = step;
      BumperUnder(96, kBlockY);  // during the bump
    }
    if (closed > 0 && step == closed + 20) BumperUnder(96, kBlockY);  // locked
    if (closed > 0 && unlocked < 0 && Var(b, iv::ready) == 0) {
      unlocked = step;
      BumperUnder(96, kBlockY);
    }
    if (unlocked > 0 && secondHit < 0 && Var(b, iv::ready) == 1) secondHit = step;
    if (secondHit > 0 && reopened < 0 && !dialogues.empty()) reopened = step;
  };
  RunLevel("messages", level);
  ASSERT_GT(hit, 0);
  ASSERT_GT(opened, 0);
  EXPECT_EQ(opened - hit, 15);
  EXPECT_EQ(text, "No message has been set.");
  EXPECT_EQ(mugshot, spr::spr_dialog_mugshot_info);
  EXPECT_EQ(coinsAtOpen, 1);
  ASSERT_GT(closed, 0);
  ASSERT_GT(unlocked, 0);
  // The box's Create deactivates the block inside its own Alarm 1, so the
  // lock set there misses that stage's count: all 24 steps come after the
  // close.
  EXPECT_EQ(unlocked - closed, 24) << "the lock counts only once the level runs again";
  ASSERT_GT(secondHit, 0);
  ASSERT_GT(reopened, 0);
  EXPECT_EQ(reopened - secondHit, 11);
  EXPECT_EQ(boxes.count(), 2);
  EXPECT_EQ(sounds["coin"], 2);
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(test_support::AgainstReference(VD_SBLOCKS_REFERENCES, "VD_SBLOCKS_REFERENCE_OUT", "message_open.png",
                                           shot, shotW, shotH),
            0);
}

}  // namespace
}  // namespace sblocks_level_test
