// The rain controller of a rainy level: drops from above view 0 every step
// (more at higher graphics levels), a grey veil and drifting cloud streaks
// between strikes, and lightning every 120 to 240 steps at the two higher
// levels. The strike's timer `thunder` (2 at a strike, then down by 3/32 a
// step) is read by the scenery, which draws the flash and silhouettes.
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
  const double vx = View(self, bv::view_xview), vy = View(self, bv::view_yview), vw = View(self, bv::view_wview);
  for (int32_t k = 0; k < static_cast<int32_t>(drops); ++k) {
    const double x = vx + Direct_RandomRange(-vw, 2 * vw);
    Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(vy - 32), obj::obj_rain_particle);
  }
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
  const double vx = View(self, bv::view_xview), vy = View(self, bv::view_yview);
  const double vw = View(self, bv::view_wview), vh = View(self, bv::view_hview);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendAdd)});
  VD_LINE(2);
  fx::CallReal(self, other, fn::draw_background_tiled_ext,
               {Num(bg::bgr_fog), Num((vx + fx::GlobalReal(gv::frames)) * -0.25), Num(vy), Num(1), Num(1),
                Num(kGrey64), Num(0.25)});
  VD_LINE(3);
  fx::CallReal(self, other, fn::draw_set_blend_mode, {Num(kBlendNormal)});
  VD_LINE(4);
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(0.4375)});
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kGrey128)});
  VD_LINE(5);
  fx::CallReal(self, other, fn::draw_rectangle, {Num(vx), Num(vy), Num(vx + vw), Num(vy + vh), Num(0)});
  VD_LINE(6);
  fx::CallReal(self, other, fn::draw_set_colour, {Num(kWhite)});
  fx::CallReal(self, other, fn::draw_set_alpha, {Num(1)});
}
