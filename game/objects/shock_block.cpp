// The shock-wave block, good for one hit: the hit leaves a short pop of its
// own sprite, the growing shock wave from its centre and an empty item block
// as the new wall in its place, and the block goes.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kPopStep = 0.15;  // the pop's scale change a step

}  // namespace

void vdl_Object_obj_thumpablock_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_thumpablock_Other_10");
  VD_LINE(1);
  CreateExt(self, other, self->x + 8, self->y + 8, obj::obj_thumpablock_active);
  VD_LINE(2);
  CreateExt(self, other, self->x + 8, self->y + 8, obj::obj_thumpakiller);
  VD_LINE(3);
  CreateExt(self, other, self->x, self->y, obj::obj_qblock_empty);
  VD_LINE(4);
  // The parent's Destroy takes the block's own wall with it.
  DestroySelf(self, other);
}

// ------------------------------------------------------------------- the pop

void vdl_Object_obj_thumpablock_active_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_thumpablock_active_Create_0");
  VD_LINE(1);
  fx::ScriptReal(code::ring_effect, self, other, {self->x + 8, self->y + 8, 64, 0.5});
  VD_LINE(2);
  self->image_speed = 0;
  self->image_index = 0;
  SetVar(self, iv::scale, 1);
  SetVar(self, iv::ready, 0);
}

// Up to twice its size in 7 steps, then down until below its own size.
void vdl_Object_obj_thumpablock_active_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_thumpablock_active_Step_0");
  VD_LINE(1);
  if (Eq(Var(self, iv::ready), 0)) {
    SetVar(self, iv::scale, Var(self, iv::scale) + kPopStep);
    if (Gt(Var(self, iv::scale), 2)) {
      SetVar(self, iv::scale, 2);
      SetVar(self, iv::ready, 1);
    }
    return;
  }
  VD_LINE(2);
  SetVar(self, iv::scale, Var(self, iv::scale) - kPopStep);
  if (Lt(Var(self, iv::scale), 1)) DestroySelf(self, other);
}

void vdl_Object_obj_thumpablock_active_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_thumpablock_active_Draw_0");
  VD_LINE(1);
  const double scale = Var(self, iv::scale);
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y + 1), Num(scale), Num(scale),
                Num(0), Num(16777215), Num(1)});
}
