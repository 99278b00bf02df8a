// The spinner takes the hero's place on screen for one spin: the hero is
// hidden, the spin plays where the hero stands and carries a block bumper
// that strikes the first resting block it touches. And wrap, which folds a
// number back into a range: whole numbers over the whole numbers from min
// to max, fractions over the continuous range of period max - min.
#include <cmath>

#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

void vdl_Object_obj_spinner_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spinner_Create_0");
  VD_LINE(1);
  gd::PlaySound(self, other, "spin", 0);
  VD_LINE(2);
  WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, TargetBuiltin(obj::obj_player, bv::depth));
  VD_LINE(3);
  self->image_speed = 0.5f;
  VD_LINE(4);
  gd::SetOnAll(obj::obj_player, bv::visible, 0);
  VD_LINE(5);
  // The bumper's own two-step life is cancelled: it lasts as long as the
  // spin.
  const double bumper = CreateExt(self, other, self->x, self->y, obj::obj_blockbumper);
  SetVar(self, iv::mybumper, bumper);
  if (CInstance* b = gd::Live(bumper)) b->SetAlarm(0, -1);
}

// The spin follows the hero while the feather lasts; losing either ends it.
void vdl_Object_obj_spinner_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spinner_Step_0");
  VD_LINE(1);
  if (Direct_InstanceExists(self, other, obj::obj_player) && Eq(fx::GlobalReal(gv::powerup), 3)) {
    self->SetPosition(static_cast<float>(TargetBuiltin(obj::obj_player, bv::x)),
                      static_cast<float>(TargetBuiltin(obj::obj_player, bv::y)));
    if (CInstance* b = gd::Live(Var(self, iv::mybumper))) b->SetPosition(self->x, self->y);
    return;
  }
  VD_LINE(2);
  DestroySelf(self, other);
}

// Eight frames at half speed: 16 steps, one spin.
void vdl_Object_obj_spinner_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spinner_Other_7");
  VD_LINE(1);
  DestroySelf(self, other);
}

void vdl_Object_obj_spinner_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spinner_Destroy_0");
  VD_LINE(1);
  gd::SetOnAll(obj::obj_player, bv::visible, 1);
  VD_LINE(2);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Value_ToInt32(Slot(self, iv::mybumper)), [&] { DestroySelf(s, o); });
}

// The current frame a pixel lower, facing the way the hero faces.
void vdl_Object_obj_spinner_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_spinner_Draw_0");
  VD_LINE(1);
  CallNumbers(self, other, fn::draw_sprite_ext,
              {double(self->sprite_index), -1, self->x, self->y + 1.0, TargetBuiltin(obj::obj_player, bv::image_xscale),
               1, 0, 16777215, self->image_alpha});
}

namespace {

// Whole periods beyond the first two are taken in one move, so that a value
// far outside the range is folded at once; the last passes are the loop's
// own and decide where the value lands.
double Approach(double value, double min, double max, double period) {
  if (!(period > 0)) return value;
  if (value > max + 2 * period) return value - (std::floor((value - max) / period) - 1) * period;
  if (value < min - 2 * period) return value + (std::floor((min - value) / period) - 1) * period;
  return value;
}

}  // namespace

SValue* vdl_Script_wrap(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)self;
  (void)other;
  VD_FRAME("vdl_Script_wrap");
  VD_LINE(1);
  double value = fx::ArgReal(argc, args, 0);
  const double min = fx::ArgReal(argc, args, 1), max = fx::ArgReal(argc, args, 2);
  // A reversed range or a value that is not finite has no fold: every pass
  // would move it further, so it comes back as it is.
  if (!std::isfinite(value) || !std::isfinite(min) || !std::isfinite(max) || Gt(min, max))
    return fx::ReturnReal(result, value);
  if (Eq(std::fmod(value, 1.0), 0)) {
    VD_LINE(2);
    const double count = max - min + 1;
    value = Approach(value, min, max, count);
    while (Gt(value, max) || Lt(value, min)) {
      if (Gt(value, max)) {
        value = min + value - max - 1;
      } else if (Lt(value, min)) {
        value = max + value - min + 1;
      }
    }
    return fx::ReturnReal(result, value);
  }
  VD_LINE(3);
  value = Approach(value, min, max, max - min);
  double last = value + 1;
  while (!Eq(value, last)) {
    last = value;
    if (Lt(value, min)) {
      value = max - (min - value);
    } else if (Gt(value, max)) {
      value = min + (value - max);
    }
  }
  return fx::ReturnReal(result, value);
}
