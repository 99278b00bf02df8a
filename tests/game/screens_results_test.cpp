// The results screen of a level in runs of the real image: the pose and
// next() timing, leaving by a restart, and the panel's flight, slides and
// darkened snapshot read back from the GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "builtins/direct_calls.h"
#include "game/screens_support.h"
#include "core/variables.h"
#include "game_entries.h"
#include "core/memory_manager.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "support/code_row.h"

namespace screens_results_test {

namespace {

using namespace screens_test;
namespace iv = game::iv;
namespace obj = game::obj;

// A level room (fv2, view 0 at the origin) with its hero at (208, 120) whose
// animation is `animation`, and a results object created after step 1.
// `body` runs after every step with the results object (or nullptr).
struct Level {
  double animation = 0;
  // The panel, once the pose has brought it in, is switched off again after
  // each step's body: its full-screen snapshot plays no part in the tests
  // of the sequence's timing and is costly on a software renderer.
  bool panel = true;
  std::function<void(int32_t, CInstance*, CInstance*)> body;
  std::function<bool(int32_t)> drawn;  // the frames drawn in full (GameRun::Options::drawn)
  int Run(int32_t steps) {
    // The room's scenery plays no part in these tests and, on a software
    // renderer, costs most of each frame: left out.
    static const auto no_scenery = [](CInstance*, CInstance*) {};
    test_support::CodeRow scenery("vdl_Object_obj_parallax_Draw_0", +no_scenery);
    GameRun run;
    run.WriteGameFile("music/clear.ogg", ReadFile(VD_GAME_BUILD_DIR "/music/clear.ogg"));
    GameRun::Options o;
    o.room = game::rm::fv2;
    o.from_file = true;  // working_directory is the game folder, with its music
    o.steps = steps;
    o.drawn = drawn;
    o.after_step = [&](int32_t step) {
      if (step == 1) {
        // The level's opening steers the hero for its first steps; these
        // tests pose the hero themselves.
        for (CInstance* s : GameRun::Instances(obj::obj_spotlight)) Direct_InstanceDestroy(s, s, 0, nullptr);
        StartLikeGameStart(true);
        game::AssignReal(game::GlobalSlot(game::gv::check_room), 4);
        game::AssignReal(game::GlobalSlot(game::gv::check_obj), 100300);
        game::AssignReal(game::GlobalSlot(game::gv::jadegem), 1);
        SetVar(First(obj::obj_persistent), iv::transition, 0);
        // The room's own hero, moved into view.
        for (int32_t position : {game::bv::x, game::bv::y}) {
          SValue v{{position == game::bv::x ? 208.0 : 120.0}, 0, VALUE_REAL};
          Variable_SetOnTarget(obj::obj_player, game::BuiltinId(position), ARRAY_INDEX_WHOLE, &v);
        }
        SetAnimation(animation);
        Direct_InstanceCreate(0, 0, obj::obj_results);
      }
      if (error.empty()) error = RunError();
      body(step, First(obj::obj_results), First(obj::obj_player));
      if (!panel && First(obj::obj_results) != nullptr) SetVar(First(obj::obj_results), iv::ready, 0);
    };
    const int code = run.Run(o);
    EXPECT_EQ(error, "");
    return code;
  }
  std::string error;
  static void SetAnimation(double value) {
    SValue v{{value}, 0, VALUE_REAL};
    Variable_SetSlotOnTarget(obj::obj_player, iv::animation, ARRAY_INDEX_WHOLE, &v);
  }
  static double Animation() {
    SValue v{{0.0}, 0, VALUE_REAL};
    Variable_GetSlotOnTarget(obj::obj_player, iv::animation, ARRAY_INDEX_WHOLE, &v);
    const double out = Value_ToReal(&v);
    Value_Free(&v);
    return out;
  }
};

double Transition() { return Var(First(obj::obj_persistent), iv::transition); }

TEST(Results, CreateClearsTheCheckpointAndThePoseThenNextFollowOnce) {
  Level level;
  level.panel = false;
  std::map<int32_t, double> transition, animation, music, ready;
  level.body = [&](int32_t step, CInstance* results, CInstance*) {
    if (results != nullptr) ready[step] = Var(results, iv::ready);
    if (step == 1) {
      ASSERT_NE(results, nullptr);
      EXPECT_EQ(GameRun::Real(GameRun::Global(game::gv::check_room)), 0);
      EXPECT_EQ(GameRun::Real(GameRun::Global(game::gv::check_obj)), 0);
      EXPECT_EQ(GameRun::Real(GameRun::Global(game::gv::jadegem)), 0);
      EXPECT_EQ(Builtin(results, game::bv::health), 3);
      EXPECT_DOUBLE_EQ(Var(results, iv::og_scale), 4.5);
      EXPECT_DOUBLE_EQ(Builtin(results, game::bv::x), 936);
      EXPECT_DOUBLE_EQ(Builtin(results, game::bv::y), 540);
    }
    transition[step] = Transition();
    animation[step] = Level::Animation();
    if (step == 61 || step == 62) {
      CInstance* self = First(obj::obj_persistent);
      const ex_input::Val playing = ex_input::FnNamed({self, self}, "variable_global_get", {ex_input::Val("music_playing")});
      music[step] = Value_Kind(playing) == VALUE_REAL ? ex_input::Num(playing) : -1;
    }
    // The hero's own code may set the animation back to 0 after the pose.
    if (step == 100 || step == 300) Level::SetAnimation(0);
  };
  ASSERT_EQ(level.Run(440), 0);
  EXPECT_EQ(animation[61], 0);
  EXPECT_EQ(animation[62], 7) << "60 steps after the first Step saw the ordinary animation";
  EXPECT_EQ(music[61], -1);
  EXPECT_GE(music[62], 0) << "the \"clear\" music with the pose";
  EXPECT_EQ(ready[61], 0);
  EXPECT_EQ(ready[62], 1) << "the panel comes in with the pose";
  EXPECT_EQ(animation[162], 0) << "no second pose";
  // Alarm 1 is armed inside Alarm 0, before the step's count reaches alarm
  // 1, so it counts once in that step already.
  EXPECT_EQ(transition[420], 0);
  EXPECT_EQ(transition[421], 1) << "next() 360 steps after the pose, about 420 after creation";
}

TEST(Results, AHeroInASpecialAnimationDelaysTheWholeSequence) {
  // The test ends the special animation itself: the hero's own sprite
  // choice, which ends a one-shot pose at its last frame, is held still.
  test_support::CodeRow still("vdl_Object_obj_player_Step_2", +[](CInstance*, CInstance*) {});
  Level level;
  level.panel = false;
  level.animation = 3;
  std::map<int32_t, double> transition, animation;
  level.body = [&](int32_t step, CInstance*, CInstance*) {
    if (step == 50) Level::SetAnimation(0);
    transition[step] = Transition();
    animation[step] = Level::Animation();
  };
  ASSERT_EQ(level.Run(480), 0);
  EXPECT_EQ(animation[110], 0);
  EXPECT_EQ(animation[111], 7);
  EXPECT_EQ(transition[469], 0);
  EXPECT_EQ(transition[470], 1);
}

TEST(Results, LeavingByARestartEndsItWithoutNextAndFreesTheSnapshot) {
  Level level;
  double surf = -1;
  bool gone = false;
  std::map<int32_t, double> transition;
  level.body = [&](int32_t step, CInstance* results, CInstance*) {
    if (step == 1) surf = Var(results, iv::surf);
    if (step == 100) CallNamed("room_restart", {});
    if (step == 1) {
      EXPECT_EQ(CallNamed("surface_exists", {surf}), 1);
    }
    if (step == 102) {
      gone = results == nullptr;
      EXPECT_EQ(CallNamed("surface_exists", {surf}), 0);
    }
    transition[step] = Transition();
  };
  ASSERT_EQ(level.Run(500), 0);
  EXPECT_TRUE(gone);
  for (const auto& [step, value] : transition) {
    if (value != 0) {
      ADD_FAILURE() << "transition " << value << " at step " << step;
      break;
    }
  }
}

// The surface's row y (0xAARRGGBB).
std::vector<uint32_t> Row(int32_t surface, int32_t y, int32_t w) {
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, y, w, 1);
  std::vector<uint32_t> row(block, block + w);
  MemoryManager::Free(block);
  return row;
}

int32_t Red(uint32_t pixel) { return static_cast<int32_t>((pixel >> 16) & 0xFF); }

// The panel with `ready` set from the first step: the hero's image starts
// level with its target (y = 540) and still flies right and grows; the
// heading, the lines and the stars come to rest; the snapshot of an
// all-white room frame gets the gradient from unchanged at the left edge to
// black at the right edge. On screen the snapshot of a grey frame lies
// under the panel: the level shows at the left, dark at the right, with the
// bar, the stars and the hero's image over it.
TEST(Results, ThePanelFliesSlidesAndDarkensTheSnapshot) {
  Level level;
  std::map<int32_t, double> x, y, scale, alpha;
  std::vector<uint32_t> frame, snapshot, shown;
  double slides[5] = {};
  constexpr int32_t kLast = 320;
  level.body = [&](int32_t step, CInstance* results, CInstance*) {
    if (step == 1) SetVar(results, iv::ready, 1);
    x[step] = Builtin(results, game::bv::x);
    y[step] = Builtin(results, game::bv::y);
    scale[step] = Var(results, iv::scale);
    alpha[step] = Var(results, iv::alpha);
    // The room frame the next Step copies: all white; the snapshot it
    // copies into cleared to black, so that the copy is all it shows.
    if (step == kLast - 1) {
      Fill(static_cast<int32_t>(Builtin(results, game::bv::application_surface)), 0xFFFFFF);
      Fill(static_cast<int32_t>(Var(results, iv::surf)), 0);
    }
    if (step == kLast) {
      int32_t k = 0;
      for (int32_t slot : {iv::slide0, iv::slide1, iv::slide2, iv::slide3, iv::slide4}) slides[k++] = Var(results, slot);
      snapshot = Row(static_cast<int32_t>(Var(results, iv::surf)), 100, 1920);
      // A grey frame for the picture, darkened by the same Step.
      Fill(static_cast<int32_t>(Builtin(results, game::bv::application_surface)), 0x808080);
      vdl_Object_obj_results_Step_0(results, results);
      shown = Row(static_cast<int32_t>(Var(results, iv::surf)), 1000, 1920);
      // The GUI drawing before the panel leaves white at full opacity.
      CallNamed("draw_set_colour", {0xFFFFFF});
      CallNamed("draw_set_alpha", {1});
      frame = Capture(1920, 1080, [&] { vdl_Object_obj_results_Draw_64(results, results); });
    }
  };
  // Only the last two frames are drawn: the test reads nothing drawn before.
  level.drawn = [](int32_t step) { return step >= kLast - 1; };
  ASSERT_EQ(level.Run(kLast), 0);
  EXPECT_GT(x[2], 936);
  EXPECT_EQ(y[2], 540);
  EXPECT_NEAR(x[60], 1440, 1.0);
  EXPECT_GT(scale[10], 4.5);
  EXPECT_NEAR(scale[60], 16, 0.1);
  EXPECT_DOUBLE_EQ(alpha[17], 0.5);
  EXPECT_EQ(alpha[33], 0);
  // Eased: ever closer to the rest position, never past it.
  EXPECT_NEAR(slides[0], 112, 0.01);
  EXPECT_LE(slides[0], 112);
  for (int32_t k = 1; k < 5; ++k) {
    EXPECT_NEAR(slides[k], 96, 0.01) << "slide" << k;
    EXPECT_LE(slides[k], 96) << "slide" << k;
  }
  ASSERT_EQ(snapshot.size(), 1920u);
  EXPECT_GE(Red(snapshot[2]), 250);
  EXPECT_NEAR(Red(snapshot[960]), 128, 4);
  EXPECT_LE(Red(snapshot[1917]), 3);
  ASSERT_EQ(frame.size(), 1920u * 1080u);
  ASSERT_EQ(shown.size(), 1920u);
  auto at = [&](int32_t px, int32_t py) { return frame[size_t(py) * 1920 + px] & 0xFFFFFF; };
  // Where nothing of the panel lies, the picture is the snapshot's.
  auto backdrop = [&](int32_t px, int32_t py) { return at(px, py) == (shown[size_t(px)] & 0xFFFFFF); };
  EXPECT_NEAR(Red(at(20, 1000)), 128, 4) << "the level shows at the left";
  EXPECT_NEAR(Red(at(960, 1000)), 64, 4);
  EXPECT_LE(Red(at(1910, 1000)), 3) << "and is dark at the right";
  EXPECT_TRUE(backdrop(1800, 1000));
  EXPECT_EQ(at(600, 112 + 208), 0xFFFFFFu) << "the bar under the heading";
  EXPECT_TRUE(backdrop(600, 112 + 240));
  EXPECT_FALSE(backdrop(96 + 78, 760 + 72)) << "the first star";
  EXPECT_TRUE(backdrop(96 + 156 + 30, 760 + 72)) << "between the stars";
  EXPECT_FALSE(backdrop(320 + 78, 760 + 72)) << "the second star";
  EXPECT_FALSE(backdrop(1440, 540)) << "the hero's image at its target";
}

}  // namespace
}  // namespace screens_results_test
