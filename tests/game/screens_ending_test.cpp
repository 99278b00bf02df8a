// The ending scene and the credits roll in runs of the real image.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "builtins/direct_calls.h"
#include "game/screens_support.h"
#include "game_entries.h"

namespace screens_ending_test {

namespace {

using namespace screens_test;
namespace iv = game::iv;
namespace obj = game::obj;

// A run in `room` with the controller's globals; global.frames counts the
// steps (the controller's End Step raises it). `drawn` chooses the frames
// drawn in full (GameRun::Options::drawn).
int RunRoom(int32_t room, int32_t steps, const std::function<void(int32_t)>& body, bool controlsFile = true,
            std::function<bool(int32_t)> drawn = nullptr) {
  GameRun run;
  GameRun::Options o;
  o.room = room;
  o.steps = steps;
  o.drawn = std::move(drawn);
  std::string error;
  o.after_step = [&](int32_t step) {
    if (step == 1) {
      StartLikeGameStart(controlsFile);
      if (controlsFile) {
        input_test::Script(game::code::ex_input_config_save, {ex_input::Val(game::GlobalSlot(game::gv::controls_file))});
      }
      // The controller's End Step has counted step 1.
      game::AssignReal(game::GlobalSlot(game::gv::frames), 1);
    }
    if (error.empty()) error = RunError();
    body(step);
  };
  const int code = run.Run(o);
  EXPECT_EQ(error, "");
  return code;
}

struct EndingTrace {
  std::map<int32_t, double> alpha, state, x, y, anim, sprite, zoom, skulkin;
};

TEST(Ending, FadeInFloatFallLandingStreakAndFigure) {
  EndingTrace t;
  std::vector<uint32_t> frame;
  ASSERT_EQ(RunRoom(game::rm::rm_ending, 1890,
                    [&](int32_t step) {
                      CInstance* e = First(obj::obj_ending);
                      ASSERT_NE(e, nullptr);
                      // Below 76 frames the falling figure keeps image 1.
                      if (step == 740) game::AssignReal(game::GlobalSlot(game::gv::frames), 40);
                      t.alpha[step] = Var(e, iv::alpha);
                      t.state[step] = Var(e, iv::solenne);
                      t.x[step] = Var(e, iv::solenne_x);
                      t.y[step] = Builtin(e, game::bv::y);
                      t.anim[step] = Var(e, iv::solenne_anim);
                      t.sprite[step] = Var(e, iv::solenne_sprite);
                      t.zoom[step] = Var(e, iv::zoom_anim);
                      t.skulkin[step] = Var(e, iv::skulkin_anim);
                      if (step == 1889) frame = Capture(416, 240, [&] { vdl_Object_obj_ending_Draw_0(e, e); });
                    },
                    true, [](int32_t) { return false; }),  // the picture is drawn into a surface of its own
            0);
  EXPECT_DOUBLE_EQ(t.alpha[32], 0.5);
  EXPECT_EQ(t.alpha[64], 1);
  EXPECT_EQ(t.alpha[500], 1);
  // Waiting, then floating in from x -24 at a pixel a step.
  EXPECT_EQ(t.state[599], 0);
  EXPECT_EQ(t.x[599], -24);
  EXPECT_EQ(t.state[600], 1);
  EXPECT_EQ(t.x[600], -23);
  EXPECT_EQ(t.sprite[600], game::spr::spr_solenne_float);
  // At x 104 (a quarter of the room) the drop starts in the same step.
  EXPECT_EQ(t.state[726], 1);
  EXPECT_EQ(t.state[727], 2);
  EXPECT_EQ(t.x[727], 104.5);
  EXPECT_EQ(t.sprite[727], game::spr::spr_solenne_fall);
  // The test counts global.frames after each step: 727 during step 728.
  EXPECT_DOUBLE_EQ(t.anim[728], 727.0 / 4) << "global.frames / 4 while it is 19 or more";
  EXPECT_EQ(t.anim[745], 1) << "image 1 while global.frames / 4 is below 19";
  EXPECT_GT(t.y[740], 0);
  // Landing at 64 below the float line, with the first quarter image at once.
  EXPECT_EQ(t.state[758], 2);
  EXPECT_EQ(t.state[759], 3);
  EXPECT_EQ(t.y[759], 64);
  EXPECT_EQ(t.y[800], 64);
  EXPECT_EQ(t.anim[759], 0.25);
  EXPECT_EQ(t.sprite[759], game::spr::spr_solenne);
  EXPECT_EQ(t.anim[759 + 75], 19) << "the 20 images once";
  EXPECT_EQ(t.anim[1000], 19) << "then the last image held";
  // The streak from step 1200, the figure from step 1800.
  EXPECT_EQ(t.zoom[1199], 0);
  EXPECT_EQ(t.zoom[1200], 0.5);
  EXPECT_EQ(t.zoom[1207], 4);
  EXPECT_EQ(t.zoom[1500], 4);
  EXPECT_EQ(t.skulkin[1799], 0);
  EXPECT_EQ(t.skulkin[1800], 0.25);
  EXPECT_EQ(t.skulkin[1887], 22);
  EXPECT_EQ(t.skulkin[1889], 22);
  EXPECT_EQ(t.alpha[1889], 1) << "nothing fades without phase";
  // The group of three at 1.5 times around (208, 160), the landed figure
  // beside it.
  ASSERT_EQ(frame.size(), 416u * 240u);
  auto lit = [&](int32_t px, int32_t py) { return (frame[size_t(py) * 416 + px] & 0xFFFFFF) != 0; };
  for (int32_t px : {208 - 32, 208, 208 + 32}) EXPECT_TRUE(lit(px, 160)) << px;
  EXPECT_TRUE(lit(static_cast<int32_t>(t.x[1889]), 160));
  EXPECT_FALSE(lit(20, 20));
}

TEST(Ending, WithPhaseSetTheSceneFadesOutThenLeaves) {
  struct Case {
    bool controlsFile;
    bool setUp;  // the set-up object in rm_ending, else the next room
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    std::map<int32_t, double> alpha;
    int32_t setupAt = 0, roomAt = 0, room = -1;
    ASSERT_EQ(RunRoom(
                  game::rm::rm_ending, 170,
                  [&](int32_t step) {
                    if (CInstance* e = First(obj::obj_ending)) {
                      if (step == 100) SetVar(e, iv::phase, 1);
                      alpha[step] = Var(e, iv::alpha);
                    }
                    if (setupAt == 0 && First(obj::obj_firsttimesetup) != nullptr) setupAt = step;
                    if (roomAt == 0 && Room() != game::rm::rm_ending) {
                      roomAt = step;
                      room = Room();
                    }
                  },
                  c.controlsFile),
              0);
    EXPECT_DOUBLE_EQ(alpha[101], 63.0 / 64) << c.controlsFile;
    EXPECT_NEAR(alpha[164], 0, 1e-9) << c.controlsFile;
    EXPECT_EQ(setupAt, c.setUp ? 165 : 0) << c.controlsFile;
    EXPECT_EQ(roomAt, c.setUp ? 0 : 166) << c.controlsFile;
    if (!c.setUp) {
      EXPECT_EQ(room, game::rm::rm_levelselect);
    }
  }
}

TEST(Credits, LinesAreReleasedEvery64StepsOnlyWhileTheTableHasThem) {
  std::vector<std::pair<int32_t, CInstance*>> released;
  std::map<int32_t, double> firstY, alarm1;
  std::map<CInstance*, std::pair<std::string, double>> lines;
  std::vector<double> xs;
  ASSERT_EQ(RunRoom(game::rm::rm_menu, 320,
                    [&](int32_t step) {
                      if (step == 1) {
                        Direct_InstanceDestroy(First(obj::obj_intro), nullptr, 0, nullptr);
                        Direct_InstanceCreate(40, 0, obj::obj_credits);
                      }
                      for (CInstance* line : GameRun::Instances(obj::obj_text)) {
                        if (lines.count(line) == 0) {
                          released.push_back({step, line});
                          lines[line] = {Text(line, iv::text), Var(line, iv::color)};
                          xs.push_back(Builtin(line, game::bv::x));
                        }
                      }
                      if (!released.empty() && step < 300) firstY[step] = Builtin(released.front().second, game::bv::y);
                      // The lines removed: the poll stops.
                      if (step == 300)
                        for (CInstance* line : GameRun::Instances(obj::obj_text))
                          Direct_InstanceDestroy(line, nullptr, 0, nullptr);
                      alarm1[step] = Builtin(First(obj::obj_credits), game::bv::alarm, 1);
                    }),
            0);
  ASSERT_EQ(released.size(), 2u) << "the table holds lines 0 and 1";
  EXPECT_EQ(released[0].first, 65);
  EXPECT_EQ(released[1].first, 129);
  EXPECT_EQ(lines[released[0].second], (std::pair<std::string, double>{"Vozur Tobbin Ombrel Credits", 255}));
  EXPECT_EQ(lines[released[1].second], (std::pair<std::string, double>{" ", 16777215}));
  EXPECT_EQ(xs[0], 200) << "160 right of the credits object";
  EXPECT_EQ(firstY[65], 248 - 0.25);
  EXPECT_EQ(firstY[96], 240) << "32 steps to rise to the room's bottom edge";
  EXPECT_EQ(alarm1[192], -1);
  EXPECT_EQ(alarm1[193], 1) << "no third line: the poll starts";
  EXPECT_EQ(alarm1[299], 1);
  EXPECT_EQ(alarm1[302], -1) << "no line left";
}

}  // namespace
}  // namespace screens_ending_test
