// The floating specks and butterflies in front of the play plane: entries of
// seven parallel arrays of the one obj_particles instance (not instances of
// their own), one per 24 x 240 pixels of room. They drift, turn back at the
// room's edges, and the specks also drift in depth between 64 and 512. The
// motion runs at every graphics level; drawing only above level 0.
#include <cmath>

#include "builtins/direct_calls.h"
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kDepthParticlesWhite = 16777215;
constexpr double kMaxZ = 512;

// Element k of the instance's array in `slot`; 0 where the row is shorter.
double At(CInstance* self, int32_t slot, int32_t k) {
  SValue* array = Slot(self, slot);
  if (Value_Kind(array) != VALUE_ARRAY || array->arr == nullptr || array->arr->rowCount < 1) return 0;
  const SArrayRow& row = array->arr->rows[0];
  if (k < 0 || k >= row.length) return 0;
  return Value_ToReal(&row.values[k]);
}

void Put(CInstance* self, int32_t slot, int32_t k, double number) {
  Value v(number);
  Value_ArraySetElement(Slot(self, slot), v.get(), k);
}

// The loops run while the counter is below part_num, fraction kept.
int32_t Count(CInstance* self) {
  const double n = Var(self, iv::part_num);
  return n > 0 ? static_cast<int32_t>(std::ceil(n)) : 0;
}

bool IsSpeck(CInstance* self, int32_t k) { return Eq(At(self, iv::part_sprite, k), spr::spr_particle); }

void DepthParticlesDraw3d(CInstance* self, CInstance* other, double sprite, double sub, double x, double y, double z, double xs,
            double ys, double alpha) {
  SValue a[10] = {Num(sprite), Num(sub), Num(x),  Num(y),      Num(z),
                  Num(xs),     Num(ys),  Num(0),  Num(kDepthParticlesWhite), Num(alpha)};
  Value result;
  CallScript(code::draw_sprite_3d_ext, self, other, result.get(),
             {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]});
}

double Room(CInstance* self, int32_t position) { return BuiltinReal(self, position); }

}  // namespace

// The random built-ins are called in a fixed order, particle after
// particle (seven for a speck, six for a butterfly), so a seed gives the
// same scene every time.
void vdl_Object_obj_particles_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_particles_Create_0");
  const double width = Room(self, bv::room_width), height = Room(self, bv::room_height);
  VD_LINE(1);
  SetVar(self, iv::part_num, width / 24 * height / 240);
  VD_LINE(2);
  SetVar(self, iv::part_maxz, kMaxZ);
  VD_LINE(3);
  const int32_t n = Count(self);
  for (int32_t k = 0; k < n; ++k) {
    const bool speck = Direct_IRandom(32) > 0;
    Put(self, iv::part_sprite, k, speck ? spr::spr_particle : spr::spr_butterfly);
    Put(self, iv::part_x, k, Direct_Random(width));
    Put(self, iv::part_y, k, Direct_Random(height));
    Put(self, iv::part_z, k, speck ? Direct_RandomRange(kMaxZ / 4, kMaxZ / 2) : Direct_RandomRange(kMaxZ / 8, kMaxZ));
    Put(self, iv::part_xspeed, k, Direct_RandomRange(-0.5, 0.5));
    Put(self, iv::part_yspeed, k, Direct_RandomRange(-0.5, 0.5));
    Put(self, iv::part_zspeed, k, speck ? Direct_RandomRange(-2, 2) : 0);
  }
  SetVar(self, iv::i, n);
}

// The edge tests come before the move: a particle past an edge turns in the
// next step and steps straight back. Nothing wraps.
void vdl_Object_obj_particles_Step_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_particles_Step_2");
  VD_LINE(1);
  const double width = Room(self, bv::room_width), height = Room(self, bv::room_height);
  const int32_t n = Count(self);
  for (int32_t k = 0; k < n; ++k) {
    const double x = At(self, iv::part_x, k), y = At(self, iv::part_y, k), z = At(self, iv::part_z, k);
    if (Gt(x, width) || Lt(x, 0)) Put(self, iv::part_xspeed, k, -At(self, iv::part_xspeed, k));
    if (Gt(y, height) || Lt(y, 0)) Put(self, iv::part_yspeed, k, -At(self, iv::part_yspeed, k));
    if (IsSpeck(self, k) && (Gt(z, kMaxZ) || Lt(z, kMaxZ / 8)))
      Put(self, iv::part_zspeed, k, -At(self, iv::part_zspeed, k));
    Put(self, iv::part_x, k, x + At(self, iv::part_xspeed, k));
    Put(self, iv::part_y, k, y + At(self, iv::part_yspeed, k));
    Put(self, iv::part_z, k, z + At(self, iv::part_zspeed, k));
  }
  SetVar(self, iv::i, n);
}

// Specks fade with depth (1 - z / 1024); a butterfly flaps every 8 steps and
// faces the way it flies.
void vdl_Object_obj_particles_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_particles_Draw_0");
  VD_LINE(1);
  if (!Gt(fx::GlobalReal(gv::effects), 0.5)) return;
  const double maxz = Var(self, iv::part_maxz);
  const int32_t n = Count(self);
  for (int32_t k = 0; k < n; ++k) {
    const double x = At(self, iv::part_x, k), y = At(self, iv::part_y, k), z = At(self, iv::part_z, k);
    if (IsSpeck(self, k)) {
      DepthParticlesDraw3d(self, other, spr::spr_particle, 0, x, y, z, 0.25, 0.25, (maxz - z) / maxz / 2 + 0.5);
    } else {
      DepthParticlesDraw3d(self, other, spr::spr_butterfly, fx::GlobalReal(gv::frames) / 8, x, y, z,
             Direct_Sign(At(self, iv::part_xspeed, k)) * 0.5, 0.5, 1);
    }
  }
  SetVar(self, iv::i, n);
}
