// The end of a level: the results object clears the checkpoint, waits for
// the hero's ordinary animation, strikes the star pose with the "clear"
// music and goes on to the next room 360 steps later. Its panel (heading,
// lines sliding in, stars, the darkened snapshot of the level and the
// hero's image flying to the right half) runs from the pose on, while
// `ready` is set.
#include <algorithm>
#include <cmath>

#include "builtins/direct_calls.h"
#include "framework/screens_support.h"
#include "game_entries.h"

using namespace screens;
namespace iv = game::iv;

namespace {

constexpr double kScreensResultsWhite = 16777215;

double HeroDistance(CInstance* self) {
  return std::hypot(Real(self, iv::xgo) - Builtin(self, game::bv::x), Real(self, iv::ygo) - Builtin(self, game::bv::y));
}

// A slide eased towards its rest position, never past it.
void Ease(CInstance* self, int32_t slot, double rest, double divisor, double most) {
  const double s = Real(self, slot);
  Set(self, slot, std::min(s + std::min((rest - s) / divisor, most), rest));
}

// The flying image starts at the hero's place on screen, in GUI pixels.
void FromTheHero(CInstance* self) {
  const int32_t hero = game::obj::obj_player;
  const double ogScale = Real(self, iv::og_scale);
  SetBuiltin(self, game::bv::x, (BuiltinOf(hero, game::bv::x) - Builtin(self, game::bv::view_xview)) * ogScale);
  SetBuiltin(self, game::bv::y, (BuiltinOf(hero, game::bv::y) - Builtin(self, game::bv::view_yview)) * ogScale);
  Set(self, iv::og_distance, HeroDistance(self));
}

}  // namespace

void vdl_Object_obj_results_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_results_Create_0");
  const Ctx ctx{self, other};
  Set(self, iv::ready, 0);
  Set(self, iv::done, 0);
  VD_LINE(2);
  const double ogScale = GuiHeight(ctx) / Builtin(self, game::bv::view_hview);
  Set(self, iv::og_scale, ogScale);
  Set(self, iv::scale, ogScale);
  VD_LINE(3);
  Set(self, iv::xgo, 1440);
  Set(self, iv::ygo, 540);
  FromTheHero(self);
  VD_LINE(5);
  Set(self, iv::alpha, 1);
  VD_LINE(6);
  Set(self, iv::slide0, GuiHeight(ctx) * -2);
  Set(self, iv::slide1, GuiWidth(ctx) * -4);
  Set(self, iv::slide2, GuiWidth(ctx) * -5);
  Set(self, iv::slide3, GuiWidth(ctx) * -6);
  Set(self, iv::slide4, GuiWidth(ctx) * -7);
  VD_LINE(7);
  SetValue(self, iv::surf, Call(ctx, game::fn::surface_create, {GuiWidth(ctx), GuiHeight(ctx)}));
  VD_LINE(8);
  game::AssignReal(game::GlobalSlot(game::gv::check_room), 0);
  game::AssignReal(game::GlobalSlot(game::gv::check_obj), 0);
  game::AssignReal(game::GlobalSlot(game::gv::jadegem), 0);
  VD_LINE(9);
  SetBuiltin(self, game::bv::health, 3);
}

void vdl_Object_obj_results_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_results_Alarm_0");
  SetSlotOn(game::obj::obj_player, iv::animation, 7);
  VD_LINE(2);
  Val name("clear"), result;
  game::CallScript(game::code::play_music, self, other, result.get(), {name.get()});
  VD_LINE(3);
  SetAlarm(self, 1, 360);
  // The panel comes in with the pose, its image flying from where the hero
  // stands now.
  Set(self, iv::ready, 1);
  FromTheHero(self);
}

// A built-in level goes on to the next room of the room order. A user
// level's room is the last of that order, so it goes back instead to the
// level select it was chosen in. A game started on the level ("test" after
// the program's path) was started to play that one level: finished, the
// game ends (code 0), as it does after the last room of the room order.
void vdl_Object_obj_results_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_results_Alarm_1");
  const Ctx ctx{self, other};
  Val result;
  if (!Equal(Builtin(self, game::bv::room), game::rm::rm_loadedlevel)) {
    game::CallScript(game::code::next, self, other, result.get(), {});
    return;
  }
  const Val first = Call(ctx, game::fn::parameter_string, {1});
  if (ex_input::IsText(first.get(), "test")) {
    Direct_GameEnd();
    return;
  }
  Val room(static_cast<double>(game::rm::rm_levelselect));
  game::CallScript(game::code::goto_, self, other, result.get(), {room.get()});
}

void vdl_Object_obj_results_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_results_Step_0");
  const Ctx ctx{self, other};
  // Armed once: while the alarm counts, and after it ran, the hero's
  // animation coming back to 0 does not start the pose over.
  if (!Truthy(Var(self, iv::done)) && !(Alarm(self, 0) > 0.5) &&
      Equal(Num(SlotOf(game::obj::obj_player, iv::animation)), 0)) {
    SetAlarm(self, 0, 60);
    Set(self, iv::done, 1);
  }
  VD_LINE(2);
  if (!Truthy(Var(self, iv::ready))) return;
  VD_LINE(3);
  const double x = Builtin(self, game::bv::x), y = Builtin(self, game::bv::y);
  const double xgo = Real(self, iv::xgo), ygo = Real(self, iv::ygo);
  if (!Equal(x, xgo) || !Equal(y, ygo)) {
    SetBuiltin(self, game::bv::direction, Direct_PointDirection(static_cast<float>(x), static_cast<float>(y),
                                                                static_cast<float>(xgo), static_cast<float>(ygo)));
    SetBuiltin(self, game::bv::speed, std::min(HeroDistance(self) / 4, 32.0));
  }
  VD_LINE(4);
  const double ogScale = Real(self, iv::og_scale), ogDistance = Real(self, iv::og_distance);
  const double grown = ogDistance != 0 ? (ogDistance - HeroDistance(self)) / ogDistance * 16 : ogScale;
  Set(self, iv::scale, std::max(ogScale, grown));
  VD_LINE(5);
  Set(self, iv::alpha, std::max(Real(self, iv::alpha) - 0.03125, 0.0));
  VD_LINE(6);
  Ease(self, iv::slide0, 112, 6, 32);
  for (int32_t slot : {iv::slide1, iv::slide2, iv::slide3, iv::slide4}) Ease(self, slot, 96, 4, 48);
  VD_LINE(7);
  if (!Truthy(Fn(ctx, game::fn::surface_exists, {Var(self, iv::surf)})))
    SetValue(self, iv::surf, Call(ctx, game::fn::surface_create, {GuiWidth(ctx), GuiHeight(ctx)}));
  Fn(ctx, game::fn::surface_set_target, {Var(self, iv::surf)});
  Val app(Builtin(self, game::bv::application_surface));
  if (Truthy(Fn(ctx, game::fn::surface_exists, {app})))
    Fn(ctx, game::fn::draw_surface_stretched, {app, Val(0.0), Val(0.0), Val(GuiWidth(ctx)), Val(GuiHeight(ctx))});
  Call(ctx, game::fn::draw_set_blend_mode, {3});
  const double right = Num(Call(ctx, game::fn::merge_color, {kScreensResultsWhite, 0, Real(self, iv::alpha)}));
  Call(ctx, game::fn::draw_rectangle_colour, {0, 0, GuiWidth(ctx), GuiHeight(ctx), 0, right, right, 0, 0});
  Call(ctx, game::fn::draw_set_blend_mode, {0});
  Fn(ctx, game::fn::surface_reset_target, {});
}

void vdl_Object_obj_results_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_results_Draw_64");
  const Ctx ctx{self, other};
  if (!Truthy(Var(self, iv::ready))) return;
  // The darkened snapshot is the panel's backdrop, under everything else. It
  // is copied opaque: the subtracting rectangle has taken its alpha to 0.
  VD_LINE(8);
  Call(ctx, game::fn::draw_enable_alphablend, {0});
  Fn(ctx, game::fn::draw_surface, {Var(self, iv::surf), Val(0.0), Val(0.0)});
  Call(ctx, game::fn::draw_enable_alphablend, {1});
  VD_LINE(1);
  Call(ctx, game::fn::draw_set_font, {static_cast<double>(game::fnt::fnt_big)});
  const double slide0 = Real(self, iv::slide0);
  DrawText(ctx, 96, slide0, Val("You got a Star!"));
  VD_LINE(2);
  Call(ctx, game::fn::draw_rectangle, {96, slide0 + 192, 1104, slide0 + 224, 0});
  VD_LINE(3);
  Call(ctx, game::fn::draw_set_font, {static_cast<double>(game::fnt::fnt_medium)});
  DrawText(ctx, Real(self, iv::slide1), 360, Val("Time: 01:48"));
  VD_LINE(5);
  DrawText(ctx, Real(self, iv::slide2), 480,
           Val("Coins: " + ex_input::Text(ctx, game::GlobalSlot(game::gv::coins))));
  VD_LINE(6);
  Val score(Builtin(self, game::bv::score));
  DrawText(ctx, Real(self, iv::slide3), 600, Val("Score: " + ex_input::Text(ctx, score)));
  VD_LINE(7);
  const double star = game::spr::spr_results_star, slide4 = Real(self, iv::slide4);
  Call(ctx, game::fn::draw_sprite_ext, {star, 0, slide4, 760, 6, 6, 0, kScreensResultsWhite, 1});
  Call(ctx, game::fn::draw_sprite_ext, {star, 0, slide4 + 224, 760, 6, 6, 0, kScreensResultsWhite, 1});
  VD_LINE(9);
  const int32_t hero = game::obj::obj_player;
  const double scale = Real(self, iv::scale);
  Call(ctx, game::fn::draw_sprite_ext,
       {BuiltinOf(hero, game::bv::sprite_index), BuiltinOf(hero, game::bv::image_index), Builtin(self, game::bv::x),
        Builtin(self, game::bv::y), scale * BuiltinOf(hero, game::bv::image_xscale), scale, 0, kScreensResultsWhite, 1});
}

// The snapshot surface goes with the room.
void vdl_Object_obj_results_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_results_Other_5");
  const Ctx ctx{self, other};
  if (Truthy(Fn(ctx, game::fn::surface_exists, {Var(self, iv::surf)})))
    Fn(ctx, game::fn::surface_free, {Var(self, iv::surf)});
}
