// The light rays: pale blue bands laid over view 0 by one rectangle drawn
// through the rays shader with additive blending, only at the highest
// graphics level. The instance's x sets their strength (x / 64); the frame
// counter drives their drift.
#include "effects/effects_script.h"
#include "game_entries.h"

using namespace game;
using namespace game::fx;

namespace {

constexpr double kGodRaysBlendNormal = 0, kGodRaysBlendAdd = 1;

double Uniform(CInstance* self, CInstance* other, const char* name) {
  Value text(name);
  return CallReal(self, other, fn::shader_get_uniform, {Num(shd::shd_godrays), *text.get()});
}

double GodRaysView(CInstance* self, int32_t position) { return BuiltinReal(self, position, 0); }

}  // namespace

void vdl_Object_obj_godrays_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_godrays_Create_0");
  VD_LINE(1);
  AssignReal(Slot(self, iv::u_resolution), Uniform(self, other, "iResolution"));
  VD_LINE(2);
  AssignReal(Slot(self, iv::u_seconds), Uniform(self, other, "iGlobalTime"));
  VD_LINE(3);
  AssignReal(Slot(self, iv::u_power), Uniform(self, other, "power"));
}

// The shader works in view pixels: the rectangle runs from (0, 0) to the
// view's size and a translation places it over the view, so the shader's
// untransformed position is the pixel from the view's top-left corner.
void vdl_Object_obj_godrays_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_godrays_Draw_0");
  VD_LINE(1);
  const SValue* effects = GlobalSlot(gv::effects);
  if (!IsNumber(*effects) || !Eq(Value_ToReal(const_cast<SValue*>(effects)), 2)) return;
  const double w = GodRaysView(self, bv::view_wview), h = GodRaysView(self, bv::view_hview);
  CallReal(self, other, fn::shader_set, {Num(shd::shd_godrays)});
  VD_LINE(2);
  CallReal(self, other, fn::shader_set_uniform_f, {*Slot(self, iv::u_resolution), Num(w), Num(h)});
  VD_LINE(3);
  CallReal(self, other, fn::shader_set_uniform_f, {*Slot(self, iv::u_seconds), Num(GlobalReal(gv::frames) / 32)});
  VD_LINE(4);
  CallReal(self, other, fn::shader_set_uniform_f, {*Slot(self, iv::u_power), Num(self->x / 64)});
  VD_LINE(5);
  CallReal(self, other, fn::draw_set_blend_mode, {Num(kGodRaysBlendAdd)});
  VD_LINE(6);
  CallReal(self, other, fn::d3d_transform_set_translation,
           {Num(GodRaysView(self, bv::view_xview)), Num(GodRaysView(self, bv::view_yview)), Num(0)});
  VD_LINE(7);
  CallReal(self, other, fn::draw_rectangle, {Num(0), Num(0), Num(w), Num(h), Num(0)});
  VD_LINE(8);
  CallReal(self, other, fn::d3d_transform_set_identity, {});
  VD_LINE(9);
  CallReal(self, other, fn::draw_set_blend_mode, {Num(kGodRaysBlendNormal)});
  VD_LINE(10);
  CallReal(self, other, fn::shader_reset, {});
}
