// The heads-up display of a level room, drawn by the level manager: the
// hero's health at the top right; the score, the coin count with its icon
// and the green star at the top left; while the hero dies, a darkened
// screen with a falling, bouncing and tilting sign. It slides in when the
// level starts (once the opening spotlight has grown) and its health icon
// shakes with the screen.
#include <algorithm>
#include <cmath>

#include "framework/level_manager.h"
#include "game_entries.h"

using namespace game::level;
namespace iv = game::iv;
namespace gv = game::gv;
namespace bv = game::bv;
namespace fn = game::fn;
namespace obj = game::obj;
namespace spr = game::spr;

namespace {

constexpr double kLevelHudWhite = 16777215;

// draw_hud_element(sprite, frame, outline, from_right, from_bottom, x, y).
void LevelHudElement(CInstance* self, CInstance* other, double sprite, double frame, double outline, double x, double y,
             bool right = false) {
  Script(self, other, game::code::draw_hud_element, {sprite, frame, outline, right ? 1.0 : 0.0, 0.0, x, y});
}

void Translate(CInstance* self, CInstance* other, double x, double y) {
  Call(self, other, fn::d3d_transform_set_translation, {x, y, 0});
}

bool Thunder(CInstance* self, CInstance* other) {
  return Exists(self, other, obj::obj_rain) && Gt(ob::TargetVar(obj::obj_rain, iv::thunder), 0);
}

// The dying hero's sign: it falls from above the view, bounces on the
// line two thirds down with half its speed until it rests, and the veil
// behind it darkens as it falls.
void DeathScreen(CInstance* self, CInstance* other, double vw, double vh) {
  Call(self, other, fn::draw_set_alpha, {std::clamp(Var(self, iv::bounce) / 256, 0.0, 0.375)});
  Call(self, other, fn::draw_set_colour, {0});
  Call(self, other, fn::draw_rectangle, {0, 0, vw, vh, 0});
  Script(self, other, game::code::draw_sprite_tiled_area, {static_cast<double>(spr::spr_pattern), 0, 0, 0, 0, 0, vw, vh});
  Call(self, other, fn::draw_set_colour, {kLevelHudWhite});
  Call(self, other, fn::draw_set_alpha, {1});
  SetVar(self, iv::bounce_sp, Var(self, iv::bounce_sp) + 0.125);
  SetVar(self, iv::bounce, Var(self, iv::bounce) + Var(self, iv::bounce_sp));
  const double floor = vh / 3 * 2;
  if (Ge(Var(self, iv::bounce), floor)) {
    SetVar(self, iv::bounce, floor);
    if (Le(Var(self, iv::bounce_sp), 0.25)) {
      SetVar(self, iv::bounce_sp, 0);
      if (Le(Alarm(self, 8), 0.5) && Le(Var(self, iv::tilt), 0.5)) SetAlarm(self, 8, 32);
    } else {
      SetVar(self, iv::bounce_sp, Var(self, iv::bounce_sp) * -0.5);
    }
  }
  const double tilt = Var(self, iv::tilt);
  Call(self, other, fn::draw_sprite_ext,
       {static_cast<double>(spr::spr_toobad), 0, vw / 2, Var(self, iv::bounce) + tilt, 1, 1, -tilt, kLevelHudWhite, 1});
}

}  // namespace

// Step: the display slides in. Without a spotlight it is in place at once.
void vdl_Object_obj_level_manager_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Step_0");
  const bool spotlight = Exists(self, other, obj::obj_spotlight);
  if (!spotlight && Ge(Var(self, iv::offset), 96)) SetVar(self, iv::offset, -4);
  VD_LINE(2);
  if (!spotlight || Gt(ob::TargetVar(obj::obj_spotlight, iv::scale), 49)) {
    const double offset = Var(self, iv::offset);
    SetVar(self, iv::offset, offset - std::min(2.0, (offset + 4) / 8));
  }
}

void vdl_Object_obj_level_manager_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_level_manager_Draw_0");
  const bool thunder = Thunder(self, other);
  if (thunder) Script(self, other, game::code::draw_set_silhouette, {0});
  const double vx = Builtin(self, bv::view_xview, 0), vy = Builtin(self, bv::view_yview, 0);
  const double vw = Builtin(self, bv::view_wview, 0), vh = Builtin(self, bv::view_hview, 0);
  const double offset = Var(self, iv::offset), shake = Var(self, iv::shake);
  const double health = Builtin(self, bv::health);
  VD_LINE(2);
  Translate(self, other, vx + offset, vy);
  VD_LINE(3);
  const double a = Direct_RandomRange(-shake, shake);
  const double b = Direct_RandomRange(-shake, shake);
  double hy = 12 + b;
  if (Le(health, 1)) hy += -4 * std::fabs(std::sin(Global(gv::frames) / 8));
  LevelHudElement(self, other, spr::spr_hud_health, health + 1, -1, 12 + a, hy, true);
  VD_LINE(4);
  Translate(self, other, vx - offset, vy);
  VD_LINE(5);
  const double score = Builtin(self, bv::score);
  for (int32_t i = 0; i <= 6; ++i) {
    SetVar(self, iv::i, i);
    LevelHudElement(self, other, spr::spr_hud_numbers, score / std::pow(10, 6 - i), spr::spr_hud_numbers_shadow, 12 + i * 9, 12);
  }
  VD_LINE(6);
  LevelHudElement(self, other, spr::spr_hud_line, 1, -1, 12, 25);
  VD_LINE(7);
  SetVar(self, iv::coin_yspeed, std::max(Var(self, iv::coin_yspeed) - 0.5, -2.0));
  SetVar(self, iv::coin_y, std::max(Var(self, iv::coin_y) + Var(self, iv::coin_yspeed), 0.0));
  const double coinY = Var(self, iv::coin_y);
  VD_LINE(8);
  LevelHudElement(self, other, spr::spr_hud_coin, 1, -1, 12, 32 - coinY);
  VD_LINE(9);
  const double coins = Global(gv::coins);
  for (int32_t i = 0; i <= 2; ++i) {
    SetVar(self, iv::i, i);
    LevelHudElement(self, other, spr::spr_hud_numbers_gold, coins / std::pow(10, 2 - i), spr::spr_hud_numbers_shadow,
            29 + i * 9, 39 - coinY);
  }
  VD_LINE(10);
  LevelHudElement(self, other, spr::spr_hud_star, Exists(self, other, obj::obj_jadegem) ? 0 : 1, spr::spr_hud_star_shadow, 60,
          34);
  VD_LINE(11);
  Translate(self, other, vx, vy);
  VD_LINE(12);
  if (Exists(self, other, obj::obj_player_dead) && Gt(ob::TargetBuiltin(obj::obj_player_dead, bv::image_speed), 0))
    DeathScreen(self, other, vw, vh);
  VD_LINE(13);
  Call(self, other, fn::d3d_transform_set_identity, {});
  VD_LINE(14);
  if (thunder) Script(self, other, game::code::draw_set_silhouette, {1});
}

// Alarm 8: the resting sign tilts by 2 degrees a step, up to 8.
void vdl_Object_obj_level_manager_Alarm_8(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_level_manager_Alarm_8");
  SetVar(self, iv::tilt, Var(self, iv::tilt) + 2);
  if (Lt(Var(self, iv::tilt), 8)) SetAlarm(self, 8, 1);
}
