// The shells a stomped turtle or beetle leaves. The idle shell is a
// holdable: it slides to a stop, is picked up, carried, thrown up, set down
// or kicked, and is kicked by a touch or by the hero landing on it. The
// kicked shell slides at 2.75 pixels per step away from the hero, bumps the
// blocks it runs into, turns at walls, knocks out every enemy in its way
// and, after 30 harmless steps, hurts the hero or is stomped back into an
// idle shell. A moving or carried shell knocks out the enemies it meets; a
// carried one is knocked away with them.
#include <cmath>
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kKickSpeed = 2.75;
constexpr double kBeetleTrail = 41 + 84 * 256 + 221 * 65536;  // make_colour_rgb(41, 84, 221)
constexpr double kGreenTrail = 116 + 177 * 256 + 32 * 65536;  // make_colour_rgb(116, 177, 32)

void ShellsSetBuiltin(CInstance* self, int32_t position, double number) {
  WriteBuiltin(self, position, ARRAY_INDEX_WHOLE, number);
}

bool BeetleShell(double sprite) {
  return Eq(sprite, spr::spr_shell_drumbly) || Eq(sprite, spr::spr_shell_drumbly_reversed);
}

// The enemy of a family in the shell's path: its box moved by this step's
// speed, 2 pixels wider on each side, without the top 4 rows and the
// bottom row.
CInstance* InPath(CInstance* self, CInstance* other, int32_t family) {
  const SBoundingBox b = Box(self);
  const double h = self->hspeed;
  const double id =
      Probe(self, other, b.left + h - 2, b.top + 4, b.right + h + 2, b.bottom - 1, family, Mode::Precise, true);
  return Found(id) ? Instance_FindById(Real_TruncToInt32(id)) : nullptr;
}

// The enemy's user event, raised from a with block on it: the shell is its
// other.
void RaiseOn(CInstance* self, CInstance* other, CInstance* target, int32_t n) {
  if (target == nullptr) return;
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, target->id, [&] { UserEvent(s, o, n); });
}

// The idle shell becomes a kicked one with its sprite; the kicked one picks
// its own way.
void KickSwap(CInstance* self, CInstance* other) {
  const double sprite = self->sprite_index;
  const double id = CreateExt(self, other, self->x, self->y, obj::obj_shell_move);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(id), [&] { s->SetSpriteIndex(Real_TruncToInt32(sprite)); });
  DestroySelf(self, other);
}

// A puff made by instance_create_ext and given its image speed (and a
// sprite when one is named).
void Puff(CInstance* self, CInstance* other, double x, double y, int32_t sprite, double speed) {
  const double id = CreateExt(self, other, x, y, obj::obj_smoke);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(id), [&] {
    if (sprite >= 0) s->SetSpriteIndex(sprite);
    s->image_speed = static_cast<float>(speed);
  });
}

// Away from the first hero form (towards it with toward); with none the
// hero counts as right of the shell.
double FromHero(CInstance* self, CInstance* other, bool toward) {
  const bool right = !Exists(self, other, obj::obj_playerparent) ||
                     Gt(TargetBuiltin(obj::obj_playerparent, bv::x), self->x);
  return (right == toward) ? kKickSpeed : -kKickSpeed;
}

}  // namespace

// ---- obj_shell

void vdl_Object_obj_shell_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_speed = 0;
}

// A shell lying still harms nothing; moving or carried it knocks out the
// walking enemy and then the plain enemy in its path, a carried one going
// with them.
void vdl_Object_obj_shell_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_Step_0");
  for (const int32_t family : {obj::obj_enemyparent_physics, obj::obj_enemyparent}) {
    VD_LINE(1);
    CInstance* enemy = InPath(self, other, family);
    if (enemy == nullptr || !(!Eq(BuiltinReal(self, bv::speed), 0) || Truthy(self, iv::held))) continue;
    hero::PlaySound(self, other, "kick");
    if (Truthy(self, iv::held)) UserEvent(self, other, 2);
    RaiseOn(self, other, enemy, 1);
    if (Gone(self)) return;
  }
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(3);
  if (!Truthy(self, iv::held) && Truthy(self, iv::inwall)) UserEvent(self, other, 2);
}

// The hero's touch kicks a shell it does not carry (a hero able to hold it
// has picked it up in the shell's step before).
void vdl_Object_obj_shell_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_Collision_25");
  VD_LINE(1);
  if (Truthy(self, iv::slide) || Truthy(self, iv::held) || Gone(self)) return;
  hero::PlaySound(self, other, "kick");
  SetTargetVar(obj::obj_player, iv::animation, 3);
  VD_LINE(2);
  KickSwap(self, other);
  VD_LINE(3);
  Puff(self, other, self->x, self->y, spr::spr_spinthump, 0.25);
}

// ue_released: thrown up and set down as any holdable; let go with neither
// key, it is kicked. Let go inside a wall it is only knocked away: no kicked
// shell comes out of the wall besides the remains.
void vdl_Object_obj_shell_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_Other_10");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  if (hero::Held(self, other, "up") || hero::Held(self, other, "down")) return;
  if (fx::CallReal(self, other, fn::place_meeting, {Num(self->x), Num(self->y), Num(obj::obj_solid)}) > 0.5) {
    UserEvent(self, other, 2);
    return;
  }
  VD_LINE(3);
  KickSwap(self, other);
}

// ue_landed_on: kicked from above, and the hero bounces off.
void vdl_Object_obj_shell_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_Other_11");
  VD_LINE(1);
  hero::PlaySound(self, other, "kick");
  KickSwap(self, other);
  VD_LINE(2);
  hero::Run(code::player_bounce, self, other);
  VD_LINE(3);
  Puff(self, other, self->x + 8, self->y, spr::spr_spinthump, 0.25);
}

// Knocked away: the remains fly back against its motion, 100 points, and a
// carrier lets go.
void vdl_Object_obj_shell_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_Other_12");
  VD_LINE(1);
  const double sprite = self->sprite_index, facing = self->image_xscale, back = -Direct_Sign(self->hspeed);
  const double body = CreateExt(self, other, self->x, self->y, obj::obj_enemyfly);
  {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(body), [&] {
      s->SetSpriteIndex(Real_TruncToInt32(sprite));
      ShellsSetBuiltin(s, bv::image_xscale, facing);
      s->SetHSpeed(static_cast<float>(back));
    });
  }
  VD_LINE(2);
  const double pop = CreateExt(self, other, self->x, self->y + 8, obj::obj_score);
  RaiseOn(self, other, Instance_FindById(Real_TruncToInt32(pop)), 1);
  VD_LINE(3);
  if (Truthy(self, iv::held)) {
    SetTargetVar(obj::obj_player, iv::holding, 0);
    SetTargetVar(obj::obj_player, iv::jump_style, 0);
  }
  VD_LINE(4);
  DestroySelf(self, other);
}

// ---- obj_shell_move

void vdl_Object_obj_shell_move_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_move_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  SetVar(self, iv::stomp_object, obj::obj_shell);
  SetVar(self, iv::death_sprite, self->sprite_index);
  SetVar(self, iv::stomped_sprite, self->sprite_index);
  VD_LINE(3);
  SetVar(self, iv::ready, 0);
  hero::SetAlarm(self, 0, 30);
  self->image_speed = 0.5f;
  VD_LINE(4);
  self->SetHSpeed(static_cast<float>(FromHero(self, other, false)));
}

// The grace is over: it hurts and can be stomped.
void vdl_Object_obj_shell_move_Alarm_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_shell_move_Alarm_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 1);
}

void vdl_Object_obj_shell_move_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_move_Step_0");
  VD_LINE(1);
  // Two moving shells knock each other out.
  if (CInstance* enemy = InPath(self, other, obj::obj_enemyparent_physics)) {
    hero::PlaySound(self, other, "kick");
    if (enemy->object_index == obj::obj_shell_move && !Eq(enemy->hspeed, 0)) UserEvent(self, other, 1);
    RaiseOn(self, other, enemy, 1);
    if (Gone(self)) return;
  }
  VD_LINE(2);
  if (CInstance* enemy = InPath(self, other, obj::obj_enemyparent)) {
    hero::PlaySound(self, other, "kick");
    RaiseOn(self, other, enemy, 1);
    if (Gone(self)) return;
  }
  VD_LINE(3);
  // The creator sets the sprite after Create.
  SetVar(self, iv::death_sprite, self->sprite_index);
  SetVar(self, iv::stomped_sprite, self->sprite_index);
  VD_LINE(4);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(5);
  self->image_speed = static_cast<float>(Direct_Sign(self->hspeed) * 0.5);
  const bool beetle = BeetleShell(self->sprite_index);
  if (beetle) SetVar(self, iv::type, 1);
  VD_LINE(6);
  // An afterimage every sixth frame, blue for a beetle's shell.
  const double frames = fx::GlobalReal(gv::frames);
  if (Eq(std::floor(frames / 6), frames / 6)) {
    const double trail = CreateExt(self, other, self->x, self->y, obj::obj_trail);
    const double sprite = self->sprite_index, frame = self->image_index, xs = self->image_xscale,
                 ys = self->image_yscale, alpha = self->image_alpha;
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(trail), [&] {
      s->SetSpriteIndex(Real_TruncToInt32(sprite));
      ShellsSetBuiltin(s, bv::image_index, frame);
      ShellsSetBuiltin(s, bv::image_xscale, xs);
      ShellsSetBuiltin(s, bv::image_yscale, ys);
      ShellsSetBuiltin(s, bv::image_alpha, alpha);
      ShellsSetBuiltin(s, bv::image_blend, beetle ? kBeetleTrail : kGreenTrail);
    });
  }
}

// ue_wall_hit: the block it hits is bumped, stars and a puff fly, and it
// turns.
void vdl_Object_obj_shell_move_Other_13(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_move_Other_13");
  VD_LINE(1);
  CreateExt(self, other, self->x + 8, self->y, obj::obj_blockbumper);
  VD_LINE(2);
  const double stars = CreateExt(self, other, self->x, self->y + 8, obj::obj_stars);
  {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(stars), [&] {
      SetVar(s, iv::width, 0.5);
      SetVar(s, iv::height, 0.5);
      SetVar(s, iv::divider, 8);
    });
  }
  VD_LINE(3);
  Puff(self, other, self->x - 8, self->y, -1, 0.5);
  VD_LINE(4);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// ue_vertical_step: a stopped shell that comes to rest on ground sets off
// towards the hero.
void vdl_Object_obj_shell_move_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_move_Other_14");
  VD_LINE(1);
  if (Ge(self->vspeed, 0) && Eq(self->hspeed, 0)) {
    const SBoundingBox b = Box(self);
    const double bottom = b.bottom + self->vspeed + 1;
    if (Hits(self, other, b.left, b.bottom, b.right, bottom, obj::obj_semisolid, Mode::Box) ||
        Hits(self, other, b.left, b.bottom, b.right, bottom, obj::obj_slopeparent, Mode::Box))
      self->SetHSpeed(static_cast<float>(FromHero(self, other, true)));
  }
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// ue_stomp_check: harmless and not stompable in its first 30 steps.
void vdl_Object_obj_shell_move_Other_15(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_move_Other_15");
  VD_LINE(1);
  if (Truthy(self, iv::ready)) fx::CallReal(self, other, fn::event_inherited, {});
}

// Unscaled and unflipped.
void vdl_Object_obj_shell_move_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_shell_move_Draw_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_sprite,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y)});
}
