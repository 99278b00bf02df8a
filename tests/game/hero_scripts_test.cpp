// The hero's mode dispatch, its steering switch, the off-screen test and
// the random speed and bounce lines, called on a hero in a room the test
// builds, with the movement routines replaced by recorders where the test
// asks which one ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/hero_support.h"
#include "game_constants.h"
#include "core/instance_lists.h"
#include "support/code_row.h"

namespace hero_test {
namespace hero_scripts_test {
namespace {

using namespace game;
using test_support::CodeRow;

// What the recorders saw, and the mode a recorded routine leaves behind
// (none when it is below -100).
std::vector<std::string> g_Ran;
double g_LeaveAction = -1000;

template <const char* kName>
SValue* Record(CInstance* self, CInstance*, SValue* result, int argc, SValue** args) {
  std::string entry = kName;
  if (argc > 0) entry += "(" + std::to_string(static_cast<int>(Value_ToReal(args[0]))) + ")";
  g_Ran.push_back(entry);
  if (g_LeaveAction > -100) SetVar(self, iv::action, g_LeaveAction);
  SetResultReal(result, 0.0);
  return result;
}

constexpr char kMain[] = "main", kPound[] = "pound", kSlide[] = "slide", kClimb[] = "climb",
               kClimbAlt[] = "climb_alt", kSwim[] = "swim";

// A game script by its code index on an instance, its result as a number.
double Result(int32_t code, CInstance* self) {
  Value result;
  CodeEntry_AsScript(&g_GameCodeEntries[code])(self, self, result.get(), 0, nullptr);
  return result.Real();
}

// The hero at rest on a floor after its Create; `body` runs on it before the
// first step.
void WithHero(const std::function<void(CInstance*)>& body) {
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.prepare = body;
  scene.steps = 1;
  Play(scene);
}

// The routine of each mode (cut toward zero), and the dash gauge's drain
// judged on the mode the routine left: 8 runs nothing but still drains, -1
// neither; a slide that ends this step does not drain, a switch out of the
// normal mode does at once.
TEST(HeroDispatch, RoutineByModeAndDashGaugeDrain) {
  struct Case {
    double action, leave;
    const char* ran;
    bool drained;
  };
  const Case cases[] = {
      {0, -1000, "main", false},     {1, -1000, "pound(1)", true},   {2.9, -1000, "pound(0)", true},
      {3, -1000, "slide(0)", true},  {4, -1000, "slide(1)", true},   {5, -1000, "climb", true},
      {6, -1000, "climb_alt", true}, {7.5, -1000, "swim", true},     {8, -1000, "", true},
      {-1, -1000, "", false},        {-0.9, -1000, "main", false},   {3, 0, "slide(0)", false},
      {0, 3, "main", true},
  };
  CodeRow main("vdl_Script_player_step_main", CodeEntry_FromScript(&Record<kMain>));
  CodeRow pound("vdl_Script_player_step_groundpound", CodeEntry_FromScript(&Record<kPound>));
  CodeRow slide("vdl_Script_player_step_slide", CodeEntry_FromScript(&Record<kSlide>));
  CodeRow climb("vdl_Script_player_step_climb", CodeEntry_FromScript(&Record<kClimb>));
  CodeRow climb_alt("vdl_Script_player_step_climb_alt", CodeEntry_FromScript(&Record<kClimbAlt>));
  CodeRow swim("vdl_Script_player_step_swim", CodeEntry_FromScript(&Record<kSwim>));
  WithHero([&](CInstance* hero) {
    for (const Case& c : cases) {
      g_Ran.clear();
      g_LeaveAction = c.leave;
      SetVar(hero, iv::action, c.action);
      SetVar(hero, iv::dashgauge, 5);
      SetVar(hero, iv::run, 1);
      RunScript(code::handle_action, hero);
      const std::string ran = g_Ran.empty() ? "" : g_Ran[0];
      EXPECT_EQ(ran, c.ran) << c.action;
      EXPECT_LE(g_Ran.size(), 1u) << c.action;
      EXPECT_EQ(Var(hero, iv::dashgauge), c.drained ? 4 : 5) << c.action << " leaving " << c.leave;
      EXPECT_EQ(Var(hero, iv::run), c.drained ? 0 : 1) << c.action << " leaving " << c.leave;
    }
    g_LeaveAction = -1000;
  });
}

// Ducking stops horizontal input only on the ground.
TEST(HeroDispatch, SteeringOffOnlyWhenDuckingOnTheGround) {
  struct Case {
    double duck, state, move;
  };
  WithHero([](CInstance* hero) {
    for (const Case& c : {Case{0, 0, 1}, Case{0, 2, 1}, Case{1, 2, 1}, Case{1, 0, 0}, Case{1, 1, 0}}) {
      SetVar(hero, iv::move, -5);
      SetVar(hero, iv::duck, c.duck);
      SetVar(hero, iv::state, c.state);
      RunScript(code::toggle_movement, hero);
      EXPECT_EQ(Var(hero, iv::move), c.move) << "duck " << c.duck << " state " << c.state;
    }
  });
}

// A box exactly 16 pixels beyond any edge of view 0 is still inside; one
// pixel further is outside.
TEST(HeroDispatch, OutsideViewMarginIsSixteenPixels) {
  WithHero([](CInstance* hero) {
    const double vx = BuiltinReal(hero, bv::view_xview, 0), vy = BuiltinReal(hero, bv::view_yview, 0);
    const double vw = BuiltinReal(hero, bv::view_wview, 0), vh = BuiltinReal(hero, bv::view_hview, 0);
    ASSERT_GT(vw, 0);
    const double x0 = Get(hero, bv::x), y0 = Get(hero, bv::y);
    const double left = Get(hero, bv::bbox_left) - x0, right = Get(hero, bv::bbox_right) - x0;
    const double top = Get(hero, bv::bbox_top) - y0, bottom = Get(hero, bv::bbox_bottom) - y0;
    struct Case {
      const char* side;
      double x, y, outside;
    };
    const double mx = vx + vw / 2, my = vy + vh / 2;
    const Case cases[] = {
        {"inside", mx, my, 0},
        {"left 16", vx - 16 - right, my, 0},
        {"left 17", vx - 17 - right, my, 1},
        {"right 16", vx + vw + 16 - left, my, 0},
        {"right 17", vx + vw + 17 - left, my, 1},
        {"top 16", mx, vy - 16 - bottom, 0},
        {"top 17", mx, vy - 17 - bottom, 1},
        {"bottom 16", mx, vy + vh + 16 - top, 0},
        {"bottom 17", mx, vy + vh + 17 - top, 1},
    };
    for (const Case& c : cases) {
      Set(hero, bv::x, c.x);
      Set(hero, bv::y, c.y);
      EXPECT_EQ(Result(code::outside_view, hero), c.outside) << c.side;
    }
    Set(hero, bv::x, x0);
    Set(hero, bv::y, y0);
  });
}

// Entry `index` of an array variable of the hero, NaN when it is missing.
double Entry(CInstance* hero, int32_t slot, int32_t index) {
  Value cell(0.0);
  if (!Value_GetIndexed(cell.get(), Slot(hero, slot), index)) return std::nan("");
  return Value_ToReal(cell.get());
}
void SetEntry(CInstance* hero, int32_t slot, int32_t index, double number) {
  Value cell(number);
  Value_AssignIndexed(Slot(hero, slot), cell.get(), index);
}

// The speed lines' ranges, lower while sliding in mode 4; only the first
// line_no entries are drawn again.
TEST(HeroLines, SpeedLinesRangesAndCount) {
  WithHero([](CInstance* hero) {
    for (const double action : {0.0, 4.0}) {
      SetVar(hero, iv::action, action);
      SetVar(hero, iv::line_no, 3);
      SetEntry(hero, iv::line_y, 3, 99);
      double lowest = 100;
      for (int n = 0; n < 300; ++n) {
        RunScript(code::randomize_lines, hero);
        for (int32_t i = 0; i < 3; ++i) {
          const double y = Entry(hero, iv::line_y, i), w = Entry(hero, iv::line_width, i);
          const double x = Entry(hero, iv::line_x, i), w2 = Entry(hero, iv::line_width2, i);
          lowest = std::min(lowest, y);
          EXPECT_TRUE(y >= (action == 4 ? -8 : -12) && y <= 12) << action << " " << y;
          EXPECT_TRUE(w >= 4 && w <= 8) << w;
          EXPECT_TRUE(x >= -6 && x <= 6) << x;
          EXPECT_TRUE(w2 >= 3 && w2 <= 6) << w2;
        }
      }
      if (action == 0) {
        EXPECT_LT(lowest, -8);
      }
      EXPECT_EQ(Entry(hero, iv::line_y, 3), 99);
      EXPECT_EQ(Var(hero, iv::i), 3);
    }
  });
}

// A burst goes to every hero whoever asks for it: it starts at the feet
// with progress 0, the first half of the lines on one side and the rest
// (with an odd count, the middle one too) mirrored.
TEST(HeroLines, BounceBurstFromAnyCaller) {
  WithHero([](CInstance* hero) {
    const std::vector<CInstance*> solids = Instances(obj::obj_solid);
    ASSERT_FALSE(solids.empty());
    SetVar(hero, iv::bounce_line_no, 5);
    SetEntry(hero, iv::bounce_line_x, 5, 99);
    bool crossed = false;
    for (int n = 0; n < 300; ++n) {
      SetVar(hero, iv::bounce_line_progress, 0.5);
      RunScript(code::randomize_bounce_lines, solids[0]);
      EXPECT_EQ(Var(hero, iv::bounce_line_progress), 0);
      for (int32_t i = 0; i < 5; ++i) {
        const double v = Entry(hero, iv::bounce_line_x, i);
        if (i < 2) {
          EXPECT_TRUE(v >= -2 && v <= 10) << i << " " << v;
        } else {
          EXPECT_TRUE(v >= -10 && v <= 2) << i << " " << v;
          crossed = crossed || v > 0;
        }
      }
    }
    EXPECT_TRUE(crossed);
    EXPECT_EQ(Entry(hero, iv::bounce_line_x, 5), 99);
    EXPECT_EQ(Var(hero, iv::temp_x), Get(hero, bv::x));
    EXPECT_EQ(Var(hero, iv::temp_y), Get(hero, bv::bbox_bottom));
  });
}

// ------------------------------------------------------------ checks

// A new instance of an object, placed so that its box's left and top edges
// lie at (left, top).
CInstance* PlaceBox(CInstance* self, int32_t object, double left, double top) {
  CInstance* made = Instance_FindById(static_cast<int32_t>(Builtin(self, "instance_create", {0, 0, static_cast<double>(object)})));
  EXPECT_NE(made, nullptr);
  if (made == nullptr) return nullptr;
  const double dx = Get(made, bv::bbox_left), dy = Get(made, bv::bbox_top);
  Set(made, bv::x, left - dx);
  Set(made, bv::y, top - dy);
  return made;
}

// The strip under the feet: -8 with nothing there, true on a note block at
// rest, on a trampoline, and on both together.
TEST(HeroChecks, NoteBlockOrTrampolineUnderTheFeet) {
  WithHero([](CInstance* hero) {
    EXPECT_EQ(Result(code::check_noteblock, hero), -8);
    const double left = Get(hero, bv::bbox_left), below = Get(hero, bv::bbox_bottom) + 1;
    CInstance* note = PlaceBox(hero, obj::obj_noteblock, left, below);
    ASSERT_NE(note, nullptr);
    EXPECT_GT(Result(code::check_noteblock, hero), 0.5);
    PlaceBox(hero, obj::obj_trampoline, left, below);
    EXPECT_GT(Result(code::check_noteblock, hero), 0.5);
    Set(note, bv::y, Get(note, bv::y) + 1);  // one row lower: only the trampoline
    EXPECT_GT(Result(code::check_noteblock, hero), 0.5);
  });
}

// A throw block counts 3 pixels to the side and 2 above, not one further.
TEST(HeroChecks, ItemsBesideTheHero) {
  struct Case {
    const char* where;
    bool above;
    double gap, free;
  };
  WithHero([](CInstance* hero) {
    const double left = Get(hero, bv::bbox_left), right = Get(hero, bv::bbox_right);
    const double top = Get(hero, bv::bbox_top);
    for (const Case& c : {Case{"right 3", false, 3, 0}, Case{"right 4", false, 4, 1}, Case{"above 2", true, 2, 0},
                          Case{"above 3", true, 3, 1}}) {
      // Beside: its left edge `gap` pixels past the hero's right edge; above:
      // its bottom edge `gap` pixels over the hero's top edge.
      CInstance* block = PlaceBox(hero, obj::obj_throwblock, c.above ? left : right + c.gap, top);
      ASSERT_NE(block, nullptr);
      if (c.above) Set(block, bv::y, Get(block, bv::y) - c.gap - (Get(block, bv::bbox_bottom) - top));
      EXPECT_EQ(Result(code::check_items, hero), c.free) << c.where;
      Builtin(block, "instance_destroy", {});
    }
  });
}

// The pick-up conditions one at a time, with the run input held (and once
// without it), the other conditions met.
TEST(HeroChecks, CanHoldTable) {
  struct Case {
    const char* what;
    int32_t slot;
    double value, can;
  };
  const Case cases[] = {
      {"all met", iv::action, 0, 1},           {"swimming", iv::action, 7, 1},
      {"pounding", iv::action, 1, 0},          {"sliding", iv::action, 3, 0},
      {"sliding 4", iv::action, 4, 0},         {"climbing", iv::action, 5, 0},
      {"climbing alt", iv::action, 6, 0},      {"carrying", iv::holding, 1, 0},
      {"not allowed", iv::allow_hold, 0, 0},   {"no control", iv::disable_controls, 1, 0},
      {"riding", -1, 1, 0},
  };
  Scene scene;
  scene.pieces = Floor(0, 416, 160);
  scene.steps = 2;
  HoldKeys(scene.keys, {kRun}, 1, 1);
  int checked = 0;
  scene.after_step = [&](int32_t step, CInstance* hero) {
    ASSERT_NE(hero, nullptr);
    const auto reset = [&] {
      AssignReal(GlobalSlot(gv::draxle), 0);
      SetVar(hero, iv::action, 0);
      SetVar(hero, iv::holding, 0);
      SetVar(hero, iv::allow_hold, 1);
      SetVar(hero, iv::disable_controls, 0);
    };
    if (step == 2) {  // run released
      reset();
      EXPECT_EQ(Result(code::can_hold, hero), 0);
      ++checked;
      return;
    }
    for (const Case& c : cases) {
      reset();
      if (c.slot < 0) {
        AssignReal(GlobalSlot(gv::draxle), c.value);
      } else {
        SetVar(hero, c.slot, c.value);
      }
      EXPECT_EQ(Result(code::can_hold, hero), c.can) << c.what;
      ++checked;
    }
    reset();
  };
  Play(scene);
  EXPECT_EQ(checked, 12);
}

// Afterimages: running, a mode-4 slide faster than 1 (the caller's own
// speed, either way), the pound's drop, a charged jump; none without a hero.
TEST(HeroChecks, CanTrailTable) {
  struct Case {
    double run, action, jump_style, hspeed, trail;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},  {1, 0, 0, 0, 1},     {0, 4, 0, 1.01, 1}, {0, 4, 0, -1.01, 1},
      {0, 4, 0, 1, 0},  {0, 3, 0, 2, 0},     {0, 2, 0, 0, 1},    {0, 0, 5, 0, 1},
  };
  WithHero([&](CInstance* hero) {
    for (const Case& c : cases) {
      SetVar(hero, iv::run, c.run);
      SetVar(hero, iv::action, c.action);
      SetVar(hero, iv::jump_style, c.jump_style);
      Set(hero, bv::hspeed, c.hspeed);
      EXPECT_EQ(Result(code::can_trail, hero), c.trail)
          << "run " << c.run << " action " << c.action << " style " << c.jump_style << " hspeed " << c.hspeed;
    }
    SetVar(hero, iv::run, 1);
    const std::vector<CInstance*> solids = Instances(obj::obj_solid);
    ASSERT_FALSE(solids.empty());
    Builtin(hero, "instance_destroy", {});
    EXPECT_EQ(Result(code::can_trail, solids[0]), 0);
  });
}

}  // namespace
}  // namespace hero_scripts_test
}  // namespace hero_test
