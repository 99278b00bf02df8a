// The live hero on screen: the red pound trail, the additive speed, pound
// and bounce lines, the power-up palette, the landing squash and the
// blinking glow of a charged jump. It draws the frame the animation chose;
// the blink of immunity arrives through image_alpha, the default opacity.
#include <cmath>

#include "builtins/direct_calls.h"
#include "effects/effects_script.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "player/hero.h"

using namespace game;
using namespace game::hero;

namespace {

constexpr double kRed = 255, kDarkGrey = 4210752, kPlayerDrawWhite = 16777215, kBlack = 0;

double Draw(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> numbers) {
  return CallNumbers(self, other, position, numbers);
}

double Entry(CInstance* self, int32_t slot, double index) {
  Value cell;
  if (!Value_GetIndexed(cell.get(), Slot(self, slot), Real_TruncToInt32(index))) return 0;
  return cell.Real();
}

// The loops count with the hero's own `i`, as the line scripts do.
template <typename Body>
void EachLine(CInstance* self, int32_t count_slot, Body body) {
  for (SetVar(self, iv::i, 0); Lt(Var(self, iv::i), Var(self, count_slot)); SetVar(self, iv::i, Var(self, iv::i) + 1))
    body(Var(self, iv::i));
}

void PlayerDrawLine(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, double c1, double c2) {
  Draw(self, other, fn::draw_line_width_colour, {x1, y1, x2, y2, 1, c1, c2});
}

void DrawHero(CInstance* self, CInstance* other, double alpha) {
  const double squash = Var(self, iv::squash);
  Draw(self, other, fn::draw_sprite_ext,
       {Get(self, bv::sprite_index), Get(self, bv::image_index), Get(self, bv::x), Get(self, bv::y),
        Get(self, bv::image_xscale) * (1 + 2 * squash), Get(self, bv::image_yscale) * (1 - squash), 0, kPlayerDrawWhite,
        alpha});
}

void DrawOne(CInstance* self, CInstance* other, double a) {
  const double x = Get(self, bv::x), y = Get(self, bv::y);
  const double hspeed = Get(self, bv::hspeed), vspeed = Get(self, bv::vspeed);
  const double trail = Var(self, iv::trail_alpha), action = Var(self, iv::action);
  // The trail, plain then added.
  Draw(self, other, fn::draw_sprite_ext, {spr::spr_trail, 0, x, y + 2, 1, trail, 0, kRed, a / 12 * trail});
  Draw(self, other, fn::draw_set_blend_mode, {1});
  Draw(self, other, fn::draw_sprite_ext, {spr::spr_trail, 0, x, y + 2, 1, trail, 0, kRed, a / 4 * trail});
  Draw(self, other, fn::draw_set_blend_mode, {0});
  Draw(self, other, fn::draw_set_alpha, {a});
  Draw(self, other, fn::draw_set_blend_mode, {1});
  // Speed lines behind a fast hero, shortened by a fast vertical speed.
  const double threshold = (Var(self, iv::spd_walk) + Var(self, iv::spd_run)) / 2;
  if (Ge(std::abs(hspeed), threshold) && !Eq(action, 4)) {
    EachLine(self, iv::line_no, [&](double i) {
      const double length = (std::abs(hspeed) - std::abs(vspeed) * 0.5 - threshold) * Entry(self, iv::line_width, i);
      const double ly = Entry(self, iv::line_y, i);
      if (Gt(length, 0)) PlayerDrawLine(self, other, x, y + ly, x - hspeed * length, y - vspeed * length + ly, kDarkGrey, kBlack);
    });
  }
  // Falling lines in a pound's drop.
  if (Eq(action, 2)) {
    EachLine(self, iv::line_no, [&](double i) {
      const double lx = x + Entry(self, iv::line_x, i);
      PlayerDrawLine(self, other, lx, y, lx, y - vspeed * Entry(self, iv::line_width2, i) * trail, kDarkGrey, kBlack);
    });
  }
  // The bounce burst moving out and up from the stomp point, fading.
  const double p = Var(self, iv::bounce_line_progress);
  if (Lt(p, 1)) {
    const double tx = Var(self, iv::temp_x), ty = Var(self, iv::temp_y);
    const double fade = Draw(self, other, fn::merge_colour, {kPlayerDrawWhite, kBlack, std::sqrt(p)});
    EachLine(self, iv::bounce_line_no, [&](double i) {
      const double b = Entry(self, iv::bounce_line_x, i), s = Direct_Sign(b);
      PlayerDrawLine(self, other, tx + b + s * (16 * p + 8), ty - 12 * p, tx + b + s * 16 * p, ty - 12 * p + 8, fade, kBlack);
    });
  }
  Draw(self, other, fn::draw_set_blend_mode, {0});
  Draw(self, other, fn::draw_set_alpha, {1});
  // The palette of the power-up, one lower while the flash's remainder of 2
  // is above a half (halves round to even).
  if (Recolours(self, other)) {
    const double palette = std::nearbyint(Value_ToReal(GlobalSlot(gv::powerup)) - std::fmod(Var(self, iv::flash), 2));
    fx::ScriptReal(code::pal_swap_set, self, other, {spr::spr_palette, palette, 0});
  }
  DrawHero(self, other, a);
  const double charge = Var(self, iv::charge);
  if (Flag(std::nearbyint(std::fmod(charge / 4, 2))) && Gt(charge, 32)) {
    Draw(self, other, fn::draw_set_blend_mode, {1});
    DrawHero(self, other, a);
    Draw(self, other, fn::draw_set_blend_mode, {0});
  }
  // The swap is undone under the same test, made again.
  if (Recolours(self, other)) fx::ScriptReal(code::pal_swap_reset, self, other, {});
}

}  // namespace

SValue* vdl_Script_player_draw(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_player_draw");
  const double alpha = argc > 0 ? Value_ToReal(args[0]) : Get(self, bv::image_alpha);
  With(self, other, obj::obj_player, [&] { DrawOne(self, other, alpha); });
  SetResultReal(result, 0.0);
  return result;
}

void vdl_Object_obj_player_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_player_Draw_0");
  Run(code::player_draw, self, other);
}

bool game::hero::Recolours(CInstance* self, CInstance* other) {
  if (Direct_InstanceExists(self, other, obj::obj_rain)) {
    Value thunder;
    if (Variable_GetSlotOnTarget(obj::obj_rain, iv::thunder, ARRAY_INDEX_WHOLE, thunder.get()) &&
        Gt(thunder.Real(), 0))
      return false;
  }
  return Ge(Value_ToReal(GlobalSlot(gv::effects)), 0);
}
