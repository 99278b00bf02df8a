// The ridden companion's look: the pose for the hero's state, the lick in
// progress and the mouth, the pipe poses, and the drawing of the creature
// and its rider. The creature always faces as the hero does and is drawn
// opaque one pixel below its position; the rider blinks with the hero.
#include "objects/gadgets_script.h"
#include "objects/mount.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kMountDrawWhite = 16777215;

bool MountDrawTrue(double v) { return v > 0.5; }

void DrawAt(CInstance* self, CInstance* other, double sprite, double frame, double facing, double alpha) {
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(sprite), Num(frame), Num(self->x), Num(self->y + 1), Num(facing), Num(1), Num(0), Num(kMountDrawWhite),
                Num(alpha)});
}

double Warp(int32_t position) { return TargetBuiltin(obj::obj_player_warp, position); }

// The walking frames run with the hero's speed, faster on slippery ground.
float WalkSpeed(CInstance* self, CInstance* other) {
  const double left = HeroGet(bv::bbox_left), right = HeroGet(bv::bbox_right), bottom = HeroGet(bv::bbox_bottom);
  const bool slippery = Hits(self, other, left, bottom, right, bottom, obj::obj_slippery, Mode::Box, true);
  return static_cast<float>(Direct_Abs(HeroGet(bv::hspeed)) / 7.5 + (slippery ? 0.13 : 0.065));
}

}  // namespace

namespace game::ob {

void MountPose(CInstance* self, CInstance* other) {
  const bool full = MouthFull(self);
  auto show = [&](int32_t sprite, double speed) {
    self->SetSpriteIndex(sprite);
    self->image_speed = static_cast<float>(speed);
  };
  if (Exists(self, other, obj::obj_player)) {
    const double vspeed = HeroGet(bv::vspeed), state = HeroVar(iv::state);
    if (Truthy(self, iv::licking) && Eq(Var(self, iv::locked), 1)) {
      show(spr::spr_draxle_lick, 0);
      self->image_index = Eq(vspeed, 0) ? 0.0f : (Lt(vspeed, 0) ? 1.0f : 2.0f);
    } else if (Truthy(self, iv::licking)) {
      show(spr::spr_draxle_lick_alt, 0);
      self->image_index = static_cast<float>(Var(self, iv::anim));
    } else if (MountDrawTrue(HeroVar(iv::duck)) || Eq(HeroVar(iv::action), 3)) {
      show(spr::spr_draxle_idle, 0);
      self->image_index = full ? 2.0f : 0.0f;
    } else if (Eq(state, 0)) {
      show(full ? spr::spr_draxle_fullmouth : spr::spr_draxle_normal, 0);
      self->image_index = 0;
    } else if (Eq(state, 1)) {
      show(full ? spr::spr_draxle_fullmouth : spr::spr_draxle_normal, WalkSpeed(self, other));
    } else if (Eq(state, 2)) {
      show(full ? spr::spr_draxle_fullmouth_jump : spr::spr_draxle_normal_jump, 0);
      self->image_index = Lt(vspeed, 0) ? 0.0f : 1.0f;
    }
  } else if (Exists(self, other, obj::obj_player_warp)) {
    if (Eq(Warp(bv::vspeed), 0)) {
      show(full ? spr::spr_draxle_fullmouth : spr::spr_draxle_normal, 0.25);
      WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, 10);
    } else {
      show(full ? spr::spr_draxle_fullmouth_warp : spr::spr_draxle_normal_warp, 0);
      self->image_index = 0;
    }
  }
}

}  // namespace game::ob

// The creature, then the rider over it; in a pipe the creature goes over
// the rider while it moves vertically, and nothing shows at warp speed.
void vdl_Object_obj_draxle_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Draw_0");
  VD_LINE(1);
  if (Exists(self, other, obj::obj_player)) {
    DrawAt(self, other, self->sprite_index, self->image_index, HeroGet(bv::image_xscale), 1);
    VD_LINE(2);
    UserEvent(self, other, 10);
    return;
  }
  VD_LINE(3);
  if (!Exists(self, other, obj::obj_player_warp) || Eq(Warp(bv::speed), 2)) return;
  VD_LINE(4);
  const bool still = Eq(Warp(bv::vspeed), 0);
  if (still) DrawAt(self, other, self->sprite_index, self->image_index, Warp(bv::image_xscale), 1);
  VD_LINE(5);
  UserEvent(self, other, 11);
  VD_LINE(6);
  if (!still) DrawAt(self, other, self->sprite_index, self->image_index, Warp(bv::image_xscale), 1);
}

// The rider: upright while licking high and riding plainly, crouched for
// the low lick, ducking and sliding.
void vdl_Object_obj_draxle_Other_20(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Other_20");
  VD_LINE(1);
  double frame = 0;
  if (Truthy(self, iv::licking))
    frame = self->sprite_index == spr::spr_draxle_lick ? 0 : 1;
  else
    frame = MountDrawTrue(HeroVar(iv::duck)) || Eq(HeroVar(iv::action), 3) ? 1 : 0;
  VD_LINE(2);
  DrawAt(self, other, spr::spr_tobbin_ride, frame, HeroGet(bv::image_xscale), HeroGet(bv::image_alpha));
}

// The rider in a pipe: at rest, or moving.
void vdl_Object_obj_draxle_Other_21(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_draxle_Other_21");
  VD_LINE(1);
  DrawAt(self, other, spr::spr_tobbin_ride, Eq(Warp(bv::vspeed), 0) ? 1 : 3, Warp(bv::image_xscale), 1);
}
