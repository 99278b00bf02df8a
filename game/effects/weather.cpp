// The weather controllers of a level, all drawn over view 0 late in the
// frame.
// - Rain: drops from above view 0 every step (more at higher graphics
//   levels), a grey veil and drifting cloud streaks between strikes, and
//   lightning every 120 to 240 steps at the two higher levels. The strike's
//   timer `thunder` (2 at a strike, then down by 3/32 a step) is read by the
//   scenery, which draws the flash and silhouettes.
// - Strong fog: two additive cloud layers and a white veil, always alike.
// - Light fog: streaks and a grey veil that thicken as the view comes from
//   the fog's start to the room's right end, with a drizzle in three stages.
#include "effects/weather.h"

#include <algorithm>
#include <cmath>

#include "builtins/direct_calls.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kWhite = 16777215;
constexpr double kGrey64 = 64 + 64 * 256 + 64 * 65536;
constexpr double kGrey128 = 128 + 128 * 256 + 128 * 65536;
constexpr double kBlendNormal = 0, kBlendAdd = 1;
// The flash timer's start and its fall per step; both and every value
// between are exact in binary, so the sequence is the same everywhere.
constexpr double kStrike = 2, kFade = 0.09375;

double View(CInstance* self, int32_t position) { return BuiltinReal(self, position, 0); }

// One drop 32 pixels above view 0, somewhere over three view widths from
// one view width left of it.
void Drop(CInstance* self) {
  const double vx = View(self, bv::view_xview), vy = View(self, bv::view_yview), vw = View(self, bv::view_wview);
  const double x = vx + Direct_RandomRange(-vw, 2 * vw);
  Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(vy - 32), obj::obj_rain_particle);
}

// view_xview .. + view_wview by view_yview .. + view_hview, filled.
void Veil(CInstance* self, CInstance* other) {
  const double vx = View(self, bv::view_xview), vy = View(self, bv::view_yview);
  const double vw = View(self, bv::view_wview), vh = View(self, bv::view_hview);
  fx::CallReal(self, other, fn::draw_rectangle, {Num(vx), Num(vy), Num(vx + vw), Num(vy + vh), Num(0)});
}

// A cloud layer tiled over the room through ((view x + frames) x drift,
// view y), added in the colour at the alpha.
void Clouds(CInstance* self, CInstance* other, double background, double drift, double colour, double alpha) {
  const double x = (View(self, bv::view_xview) + fx::GlobalReal(gv::frames)) * drift;
  fx::CallReal(self, other, fn::draw_background_tiled_ext,
               {Num(background), Num(x), Num(View(self, bv::view_yview)), Num(1), Num(1), Num(colour), Num(alpha)});
}

void Silhouette(CInstance* self, CInstance* other, double on) {
  Value flag(on), result;
  CallScript(code::draw_set_silhouette, self, other, result.get(), {flag.get()});
}

}  // namespace

void vdl_Object_obj_rain_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_rain_Create_0");
  VD_LINE(1);
  WriteBuiltin(self, bv::alarm, 0, 240);
  VD_LINE(2);
  SetVar(self, iv::thunder, 0);
}

// The next strike after 120 to 240 steps; at levels 0 and -1 the alarm
// keeps running but nothing strikes.
void vdl_Object_obj_rain_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_rain_Alarm_0");
  VD_LINE(1);
  WriteBuiltin(self, bv::alarm, 0, Direct_RandomRange(120, 240));
  VD_LINE(2);
  if (Gt(fx::GlobalReal(gv::effects), 0.5)) {
    Value name("thunder"), result;
    CallScript(code::play_sound, self, other, result.get(), {name.get()});
    SetVar(self, iv::thunder, kStrike);
  }
}

// 4 + 2 x effects drops over three view widths, 32 pixels above the view;
// then the flash timer. Whenever the timer is not above 0 it is put back to
// 0 and the silhouette fog is switched off.
void vdl_Object_obj_rain_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_rain_Step_0");
  VD_LINE(1);
  const double drops = 4 + 2 * fx::GlobalReal(gv::effects);
  for (int32_t k = 0; k < static_cast<int32_t>(drops); ++k) Drop(self);
  VD_LINE(2);
  if (Gt(Var(self, iv::thunder), 0)) {
    SetVar(self, iv::thunder, Var(self, iv::thunder) - kFade);
  } else {
    SetVar(self, iv::thunder, 0);
    Silhouette(self, other, 0);
  }
}

// Between strikes only: the cloud streaks added faintly, drifting a quarter
// pixel left a step and with the camera, then the grey veil over view 0.
void vdl_Object_obj_rain_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_rain_Draw_0");
  VD_LINE(1);
  if (!Eq(Var(self, iv::thunder), 0)) return;
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendAdd)});
  VD_LINE(2);
  Clouds(self, other, bg::bgr_fog, -0.25, kGrey64, 0.25);
  VD_LINE(3);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendNormal)});
  VD_LINE(4);
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(0.4375)});
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kGrey128)});
  VD_LINE(5);
  Veil(self, other);
  VD_LINE(6);
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kWhite)});
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(1)});
}

// ------------------------------------------------------------------ fog

double game::weather::FogProgress(double view_x, double view_w, double room_w, double start_point) {
  const double way = room_w - view_w - start_point;
  if (!(way > 0)) return view_x > start_point ? 1 : 0;
  return std::clamp((view_x - start_point) / way, 0.0, 1.0);
}

game::weather::FogLook game::weather::LightFogLook(double p) {
  return {std::max(0.0, p) / 2, std::max(0.0625, p * 0.25) / 2, std::max(0.0, p * 0.4375) / 2};
}

void vdl_Object_obj_fog_strong_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_fog_strong_Draw_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendAdd)});
  VD_LINE(2);
  Clouds(self, other, bg::bgr_fog, -0.1875, kWhite, 0.046875);
  VD_LINE(3);
  Clouds(self, other, bg::bgr_fog2, -0.25, kWhite, 0.0625);
  VD_LINE(4);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendNormal)});
  VD_LINE(5);
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kWhite)});
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(0.1875)});
  VD_LINE(6);
  Veil(self, other);
  VD_LINE(7);
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(1)});
}

void vdl_Object_obj_fog_light_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_fog_light_Create_0");
  VD_LINE(1);
  SetVar(self, iv::start_point, self->x);
}

// The drizzle: at the right end every step, past halfway every 2nd step,
// past a quarter every 12th; none at the two lower graphics levels. The
// stages are tested on the view's x, so a fog with no way left still works.
void vdl_Object_obj_fog_light_Step_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_fog_light_Step_0");
  VD_LINE(1);
  if (!Gt(fx::GlobalReal(gv::effects), 0.5)) return;
  const double vx = View(self, bv::view_xview), end = BuiltinReal(self, bv::room_width) - View(self, bv::view_wview);
  const double start = Var(self, iv::start_point);
  const double frames = fx::GlobalReal(gv::frames);
  bool drop = false;
  VD_LINE(2);
  if (Ge(vx, end)) {
    drop = true;
  } else if (Gt(vx, (start + end) / 2)) {
    VD_LINE(3);
    drop = Eq(std::fmod(frames, 2), 0);
  } else if (Gt(vx, (3 * start + end) / 4)) {
    VD_LINE(4);
    drop = Eq(std::fmod(frames, 12), 0);
  }
  VD_LINE(5);
  if (drop) Drop(self);
}

void vdl_Object_obj_fog_light_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_fog_light_Draw_0");
  VD_LINE(1);
  const double p = weather::FogProgress(View(self, bv::view_xview), View(self, bv::view_wview),
                                        BuiltinReal(self, bv::room_width), Var(self, iv::start_point));
  const weather::FogLook look = weather::LightFogLook(p);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendAdd)});
  VD_LINE(2);
  const double colour = fx::CallReal(self, other, fn::merge_color, {Num(kWhite), Num(kGrey64), Num(look.merge)});
  Clouds(self, other, bg::bgr_fog, -0.25, colour, look.streak_alpha);
  VD_LINE(3);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendNormal)});
  VD_LINE(4);
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(look.veil_alpha)});
  VD_LINE(5);
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kGrey128)});
  VD_LINE(6);
  Veil(self, other);
  VD_LINE(7);
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kWhite)});
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(1)});
}
