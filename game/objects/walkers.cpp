// The walking enemies: the walker, the shelled walker, the turtle and the
// beetle. All walk through the walking enemy parent. Walkers also stack: a
// walker that finds another walker just under its feet rides it, takes its
// place and facing every step and sways as it is drawn, each level a little
// later and wider than the one below; when its base goes it drops, turns
// towards the hero and walks on, or rides whatever walker it lands on.
// Stomped, the shelled walker loses its shell and walks on bare; the turtle
// and the beetle leave their shells, unless a ground pound knocks them out.
#include <cmath>
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

void WalkersSetBuiltin(CInstance* self, int32_t position, double number) {
  WriteBuiltin(self, position, ARRAY_INDEX_WHOLE, number);
}

// An id held in a variable names an instance once it is above 0.5 (ids
// start at 100000).
bool Rides(CInstance* self) { return Gt(Var(self, iv::mymubb), 0.5); }

// A free walker: one whose feet stand 8 pixels above another walker's box
// rides it from now on, still this step; any other walks and falls.
void FreeStep(CInstance* self, CInstance* other) {
  const SBoundingBox box = Box(self);
  const double below = fx::CallReal(self, other, fn::collision_point,
                                    {Num(self->x), Num(box.bottom + 8), Num(obj::obj_mubbin), Num(0), Num(1)});
  if (Found(below)) {
    SetVar(self, iv::mymubb, below);
    self->SetHSpeed(0);
    self->SetVSpeed(0);
    self->gravity = 0;
    UserEvent(self, other, 5);
    return;
  }
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  SetVar(self, iv::offset, 0);
}

// The base has gone: the rider walks towards the hero (left when there is
// none) and falls from the next step on.
void BaseGone(CInstance* self, CInstance* other) {
  SetVar(self, iv::mymubb, 0);
  const bool right = Exists(self, other, obj::obj_player) && Ge(HeroGet(bv::x), self->x);
  self->SetHSpeed(right ? 0.5f : -0.5f);
  if (Eq(self->sprite_index, spr::spr_mubbin_tower)) self->SetSpriteIndex(spr::spr_mubbin);
  UserEvent(self, other, 5);
}

// Riding: on top of the base's box with its facing; the level counts the
// walkers stacked below at 16-pixel steps, and sets the sway and the depth.
void RideStep(CInstance* self, CInstance* other, CInstance* base) {
  self->SetPosition(base->x, static_cast<float>(Box(base).top - 16));
  WalkersSetBuiltin(self, bv::image_xscale, base->image_xscale);
  if (Eq(self->sprite_index, spr::spr_mubbin)) self->SetSpriteIndex(spr::spr_mubbin_tower);
  int32_t n = 1;
  while (fx::CallReal(self, other, fn::place_meeting, {Num(self->x), Num(self->y + 16.0 * n), Num(obj::obj_mubbin)}) >
         0.5)
    ++n;
  const double frames = fx::GlobalReal(gv::frames);
  SetVar(self, iv::offset, std::sin((frames - 6.0 * n) / 8.0) * (n - 1) * 1.5);
  WalkersSetBuiltin(self, bv::depth, -2 - n);
  UserEvent(self, other, 5);
}

// The shell knocked off a shelled walker flies off against its walk.
void ShellFlies(CInstance* self, CInstance* other, double x, double y, double facing, double hspeed) {
  const double id = CreateExt(self, other, x, y, obj::obj_shell_fly);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(id), [&] {
    WalkersSetBuiltin(s, bv::image_xscale, facing);
    s->SetHSpeed(static_cast<float>(-hspeed));
  });
}

// The shelled walker's knock-outs: its default end, then its shell flies.
void ShelledDefeat(CInstance* self, CInstance* other) {
  const double x = self->x, y = self->y, facing = self->image_xscale, hspeed = self->hspeed;
  fx::CallReal(self, other, fn::event_inherited, {});
  ShellFlies(self, other, x, y, facing, hspeed);
}

// The turtle's and the beetle's stomp: a dive knocks them out; any other
// stomp leaves their shell in their place.
void ShelledStomp(CInstance* self, CInstance* other) {
  if (Eq(HeroVar(iv::action), 2)) {
    UserEvent(self, other, 1);
    return;
  }
  fx::CallReal(self, other, fn::event_inherited, {});
}

}  // namespace

// ---- obj_mubbin

void vdl_Object_obj_mubbin_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mubbin_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  SetVar(self, iv::stomp_object, obj::obj_enemystomped);
  SetVar(self, iv::death_sprite, spr::spr_mubbin_dead);
  SetVar(self, iv::stomped_sprite, spr::spr_mubbin_stomped);
  SetVar(self, iv::offset, 0);
  SetVar(self, iv::mymubb, 0);
}

void vdl_Object_obj_mubbin_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mubbin_Step_0");
  if (!Rides(self)) {
    FreeStep(self, other);
    return;
  }
  // The base is kept active wherever the level manager would leave it out.
  const double base = Var(self, iv::mymubb);
  fx::CallReal(self, other, fn::instance_activate_object, {Num(base)});
  CInstance* found = Instance_FindById(Real_TruncToInt32(base));
  if (!Exists(self, other, Real_TruncToInt32(base)) || found == nullptr) {
    BaseGone(self, other);
  } else {
    RideStep(self, other, found);
  }
}

// Drawn at its sway; the box stays in line.
void vdl_Object_obj_mubbin_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mubbin_Draw_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_sprite_ext,
               {Num(self->sprite_index), Num(BuiltinReal(self, bv::image_index)), Num(self->x + Var(self, iv::offset)),
                Num(self->y), Num(self->image_xscale), Num(self->image_yscale), Num(self->image_angle),
                Num(self->image_blend), Num(self->image_alpha)});
}

// ---- obj_mubbin_shell

void vdl_Object_obj_mubbin_shell_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mubbin_shell_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  SetVar(self, iv::stomp_object, obj::obj_mubbin);
  SetVar(self, iv::death_sprite, spr::spr_mubbin_dead);
  SetVar(self, iv::stomped_sprite, spr::spr_mubbin);
}

// ue_stomped: a bare walker walks on where the shelled one was (squashed
// instead by a dive) and the shell flies off the other way.
void vdl_Object_obj_mubbin_shell_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mubbin_shell_Other_10");
  VD_LINE(1);
  if (Eq(HeroVar(iv::action), 2)) {
    SetVar(self, iv::stomp_object, obj::obj_enemystomped);
    SetVar(self, iv::stomped_sprite, spr::spr_mubbin_stomped);
  }
  VD_LINE(2);
  ShelledDefeat(self, other);
}

// ue_defeated
void vdl_Object_obj_mubbin_shell_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mubbin_shell_Other_11");
  ShelledDefeat(self, other);
}

// ue_projectile_hit
void vdl_Object_obj_mubbin_shell_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mubbin_shell_Other_12");
  ShelledDefeat(self, other);
}

// ---- obj_skrell

void vdl_Object_obj_skrell_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_speed = 0.25f;
  SetVar(self, iv::stomp_object, obj::obj_shell);
  SetVar(self, iv::death_sprite, spr::spr_skrell_dead);
  SetVar(self, iv::stomped_sprite, spr::spr_shell_green);
}

void vdl_Object_obj_skrell_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_skrell_Other_10");
  ShelledStomp(self, other);
}

// ---- obj_drumblybeetle: shrugs projectiles off.

void vdl_Object_obj_drumblybeetle_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_drumblybeetle_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_speed = 0.25f;
  SetVar(self, iv::type, 1);
  SetVar(self, iv::stomp_object, obj::obj_shell);
  SetVar(self, iv::death_sprite, self->sprite_index);
  SetVar(self, iv::stomped_sprite, spr::spr_shell_drumbly);
}

void vdl_Object_obj_drumblybeetle_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_drumblybeetle_Other_10");
  ShelledStomp(self, other);
}
