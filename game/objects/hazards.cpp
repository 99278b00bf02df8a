// Hurt zones: the hurt line (and the square, hammer and ceiling beetle that
// inherit it) hurts the hero like an enemy unless it is protected; a lava
// body kills the hero outright and burns up the loose objects and shards
// that sink into it.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t kCinders = 8;

// Riding, the star, the immunity after a hit and both slides protect.
bool Protected(CInstance* self, CInstance* other, CInstance* hero) {
  if (fx::Truth(*GlobalSlot(gv::draxle))) return true;
  if (Direct_InstanceExists(self, other, obj::obj_invincibility)) return true;
  if (Truthy(hero, iv::invulnerable)) return true;
  const double action = Var(hero, iv::action);
  return Eq(action, 3) || Eq(action, 4);
}

// Only what has come within 4 pixels of the top edge burns, with a sound, a
// puff at its centre and a spray of cinders from the surface.
void Burn(CInstance* self, CInstance* other) {
  if (other == nullptr || !Gt(other->y, self->y - 4.0)) return;
  gd::PlaySound(self, other, "burn", 0);
  const SBoundingBox o = Box(other);
  const double cx = CallNumbers(self, other, fn::round, {double(o.left + o.right)}) / 2.0;
  const double cy = CallNumbers(self, other, fn::round, {double(o.top + o.bottom)}) / 2.0;
  CreateExt(self, other, cx - 8.0, cy - 8.0, obj::obj_smoke);
  const double top = Box(self).top;
  for (int32_t k = 0; k < kCinders; ++k) {
    const double id = CreateExt(self, other, cx, top, obj::obj_cinder);
    SetVar(self, iv::ID, id);
    if (CInstance* cinder = gd::Live(id)) {
      cinder->SetHSpeed(static_cast<float>(Direct_RandomRange(-1, 1)));
      cinder->SetVSpeed(static_cast<float>(Direct_RandomRange(-4, 0)));
    }
  }
  CInstance* s = self;
  CInstance* t = other;
  With(s, t, other->id, [&] { DestroySelf(s, t); });
}

}  // namespace

void vdl_Object_obj_hurtline_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hurtline_Collision_25");
  VD_LINE(1);
  if (other == nullptr || Protected(self, other, other)) return;
  VD_LINE(2);
  gd::Run(code::player_damage, self, other);
}

// Nothing protects from lava.
void vdl_Object_obj_hurtlava_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hurtlava_Collision_25");
  if (other == nullptr) return;
  VD_LINE(1);
  CreateExt(self, other, other->x, other->y, obj::obj_player_dead);
  VD_LINE(2);
  CInstance* s = self;
  CInstance* t = other;
  With(s, t, other->id, [&] { DestroySelf(s, t); });
}

void vdl_Object_obj_hurtlava_Collision_265(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hurtlava_Collision_265");
  Burn(self, other);
}

void vdl_Object_obj_hurtlava_Collision_234(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_hurtlava_Collision_234");
  Burn(self, other);
}
