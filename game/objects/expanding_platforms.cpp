// The expanding platforms and their blocks. Each platform is a fixed square
// that makes four blocks under itself and, on a timetable of alarms, slides
// them out to both sides into a bar of five squares, holds them there, pulls
// them back and holds them in: along x, along y, or along x and then y in
// turn. The blocks are walls and ground for the hero: a sliding block shoves
// a hero standing in its way, and a block keeps a hero standing on it on its
// top, but never carries him sideways.
#include <cmath>

#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

// Block k (1 to 4): its depth, its speed out and where it ends up, from its
// own start. The two outer blocks travel twice as fast as the inner ones
// and are drawn behind them.
struct BlockRow {
  double depth, speed, offset;
};
constexpr BlockRow kBlocks[5] = {{0, 0, 0}, {2, 1, 32}, {1, 0.5, 16}, {1, -0.5, -16}, {2, -1, -32}};

enum class Axis { X, Y };

double Block(CInstance* self, int32_t k) {
  SValue* array = Slot(self, iv::myblock);
  if (Value_Kind(array) != VALUE_ARRAY || array->arr == nullptr || array->arr->rowCount < 1) return kNoone;
  const SArrayRow& row = array->arr->rows[0];
  if (k >= row.length) return kNoone;
  return Value_ToReal(&row.values[k]);
}

// Runs the body as block k; a block that is gone or deactivated is passed
// over.
template <typename Body>
void WithBlock(CInstance* self, CInstance* other, int32_t k, Body body) {
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, static_cast<int32_t>(Block(self, k)), [&] { body(s); });
}

void SetSpeeds(CInstance* self, CInstance* other, Axis axis, double sign) {
  for (int32_t k = 1; k <= 4; ++k)
    WithBlock(self, other, k, [&](CInstance* b) {
      const float v = static_cast<float>(sign * kBlocks[k].speed);
      if (axis == Axis::X)
        b->SetHSpeed(v);
      else
        b->SetVSpeed(v);
    });
}

// Stopped, then put exactly at their ends (out) or starts (home): the
// motion stages leave the last pixel, or half pixel, to this.
void Snap(CInstance* self, CInstance* other, Axis axis, bool out) {
  SetSpeeds(self, other, axis, 0);
  for (int32_t k = 1; k <= 4; ++k)
    WithBlock(self, other, k, [&](CInstance* b) {
      const double offset = out ? kBlocks[k].offset : 0;
      if (axis == Axis::X)
        b->SetPosition(static_cast<float>(b->xstart + offset), b->y);
      else
        b->SetPosition(b->x, static_cast<float>(b->ystart + offset));
    });
}

// The four phases; each sets the alarm of the next.
void Extend(CInstance* self, CInstance* other, Axis axis, int32_t next) {
  SetSpeeds(self, other, axis, 1);
  self->SetAlarm(next, 32);
}
void SnapOut(CInstance* self, CInstance* other, Axis axis, int32_t next) {
  Snap(self, other, axis, true);
  self->SetAlarm(next, 120);
}
void Retract(CInstance* self, CInstance* other, Axis axis, int32_t next) {
  SetSpeeds(self, other, axis, -1);
  self->SetAlarm(next, 32);
}
void SnapHome(CInstance* self, CInstance* other, Axis axis, int32_t next) {
  Snap(self, other, axis, false);
  self->SetAlarm(next, 120);
}

void PlatformCreate(CInstance* self, CInstance* other) {
  self->image_speed = 0;
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 0);
  self->SetAlarm(0, 120);
  for (int32_t k = 1; k <= 4; ++k) {
    const double made = CreateExt(self, other, self->x, self->y, obj::obj_expandplatblock);
    Value id(made);
    Value_ArraySetElement(Slot(self, iv::myblock), id.get(), k);
    WithBlock(self, other, k, [&](CInstance* b) { WriteBuiltin(b, bv::depth, ARRAY_INDEX_WHOLE, kBlocks[k].depth); });
  }
}

constexpr int32_t expandingPlatformsHero = obj::obj_player;

}  // namespace

// ------------------------------------------------------------- platforms

void vdl_Object_obj_platform_expand_h_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_expand_h_Create_0");
  VD_LINE(1);
  PlatformCreate(self, other);
}
void vdl_Object_obj_platform_expand_v_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_expand_v_Create_0");
  VD_LINE(1);
  PlatformCreate(self, other);
}
void vdl_Object_obj_platform_expand_hv_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_expand_hv_Create_0");
  VD_LINE(1);
  PlatformCreate(self, other);
}

#define VD_PHASE(object, n, kind, axis, next)                          \
  void vdl_Object_##object##_Alarm_##n(CInstance* self, CInstance* other) { \
    VD_FRAME("vdl_Object_" #object "_Alarm_" #n);                       \
    VD_LINE(1);                                                         \
    kind(self, other, Axis::axis, next);                                \
  }

VD_PHASE(obj_platform_expand_h, 0, Extend, X, 1)
VD_PHASE(obj_platform_expand_h, 1, SnapOut, X, 2)
VD_PHASE(obj_platform_expand_h, 2, Retract, X, 3)
VD_PHASE(obj_platform_expand_h, 3, SnapHome, X, 0)

VD_PHASE(obj_platform_expand_v, 0, Extend, Y, 1)
VD_PHASE(obj_platform_expand_v, 1, SnapOut, Y, 2)
VD_PHASE(obj_platform_expand_v, 2, Retract, Y, 3)
VD_PHASE(obj_platform_expand_v, 3, SnapHome, Y, 0)

VD_PHASE(obj_platform_expand_hv, 0, Extend, X, 1)
VD_PHASE(obj_platform_expand_hv, 1, SnapOut, X, 2)
VD_PHASE(obj_platform_expand_hv, 2, Retract, X, 3)
VD_PHASE(obj_platform_expand_hv, 3, SnapHome, X, 4)
VD_PHASE(obj_platform_expand_hv, 4, Extend, Y, 5)
VD_PHASE(obj_platform_expand_hv, 5, SnapOut, Y, 6)
VD_PHASE(obj_platform_expand_hv, 6, Retract, Y, 7)
VD_PHASE(obj_platform_expand_hv, 7, SnapHome, Y, 0)

#undef VD_PHASE

// ---------------------------------------------------------------- blocks

void vdl_Object_obj_expandplatblock_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_expandplatblock_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  WriteBuiltin(self, bv::image_index, ARRAY_INDEX_WHOLE, 0);
}

// Before the block moves: a hero in the strip just ahead of it, below its
// top row, is moved by the block's speed of this step. The strip on the
// right lies 2 pixels out and reaches the speed further; the one on the
// left lies 2 pixels out and reaches the speed back toward the block, so
// a hero on the left is caught only within a pixel of it.
void vdl_Object_obj_expandplatblock_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_expandplatblock_Step_0");
  VD_LINE(1);
  const SBoundingBox b = Box(self);
  const double h = self->hspeed;
  bool shove = false;
  if (Lt(h, 0)) {
    shove = Hits(self, other, b.left - 2 - h, b.top + 1, b.left - 2, b.bottom, expandingPlatformsHero, Mode::Box);
  } else if (Gt(h, 0)) {
    shove = Hits(self, other, b.right + 2, b.top + 1, b.right + 2 + h, b.bottom, expandingPlatformsHero, Mode::Box);
  }
  if (!shove) return;
  VD_LINE(2);
  SetTargetBuiltin(expandingPlatformsHero, bv::x, HeroGet(bv::x) + h);
}

// After the move: a hero standing on the block is put on its top; on a
// block moving up or down, not where terrain lies under his feet. Never
// sideways.
void vdl_Object_obj_expandplatblock_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_expandplatblock_Step_2");
  VD_LINE(1);
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, b.top - 5, b.right, b.top + 4, expandingPlatformsHero, Mode::Box)) return;
  if (!Lt(HeroVar(iv::state), 2)) return;
  VD_LINE(2);
  if (!Eq(self->vspeed, 0) && Hits(self, other, HeroGet(bv::bbox_left), b.top - 5, HeroGet(bv::bbox_right),
                                   b.top + 1, obj::obj_semisolid, Mode::Box, true))
    return;
  VD_LINE(3);
  SetTargetBuiltin(expandingPlatformsHero, bv::y, std::ceil(b.top - 15));
}
