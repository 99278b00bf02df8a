// The two enemy parents. The plain one gives an enemy its whole contact
// behaviour: it hurts the hero on touch, is knocked out by a sliding hero, a
// rising block and the invincible hero, and takes projectiles by its `type`;
// a defeated enemy leaves a flying-away body and a 100-point pop-up. The
// walking one moves as a physics object towards the hero, faces along its
// motion and can be stomped from above.
#include <cstdint>

#include "objects/objects_script.h"
#include "player/hero.h"

using namespace game;
using namespace game::ob;

namespace {


// An instance made with instance_create_ext and dressed inside a with block
// on it, the enemy being other there.
template <typename Dress>
double Make(CInstance* self, CInstance* other, double x, double y, int32_t object, Dress dress) {
  const double id = CreateExt(self, other, x, y, object);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(id), [&] { dress(s); });
  return id;
}

// The body that flies away, drawn with the enemy's death sprite and facing.
void FlyAway(CInstance* self, CInstance* other, double hspeed, bool burnt) {
  const double sprite = Var(self, iv::death_sprite), facing = self->image_xscale;
  Make(self, other, self->x, self->y, obj::obj_enemyfly, [&](CInstance* body) {
    WriteBuiltin(body, bv::sprite_index, ARRAY_INDEX_WHOLE, sprite);
    WriteBuiltin(body, bv::image_xscale, ARRAY_INDEX_WHOLE, facing);
    body->SetHSpeed(static_cast<float>(hspeed));
    if (burnt) SetVar(body, iv::burn, 1);
  });
}

// +100 points, shown below the enemy's origin.
void Score(CInstance* self, CInstance* other) {
  Make(self, other, self->x, self->y + 8.0, obj::obj_score, [&](CInstance* pop) { UserEvent(pop, self, 1); });
}

// User Event 0 of the projectile: its puff of smoke and its end.
void StopProjectile(CInstance* self, CInstance* other) {
  if (other == nullptr) return;
  UserEvent(other, self, 0);
}

// Whether this projectile already sounded in the enemy: the ids heard are
// kept in a row of the enemy's own, and a new one joins it.
bool HeardBefore(CInstance* self, const CInstance* projectile) {
  SValue* heard = Slot(self, iv::kick_heard);
  int32_t count = 0;
  if (Value_Kind(heard) == VALUE_ARRAY && heard->arr != nullptr && heard->arr->rowCount > 0) {
    const SArrayRow& row = heard->arr->rows[0];
    for (int32_t k = 0; k < row.length; ++k)
      if (Value_ToReal(&row.values[k]) == projectile->id) return true;
    count = row.length;
  }
  Value id(static_cast<double>(projectile->id));
  Value_ArraySetElement(heard, id.get(), count);
  return false;
}

// A projectile sounds "kick" and is handed to User Event 2. It sounds once
// per projectile in an enemy that lets projectiles fly through it, not in
// every step of the overlap.
void ProjectileTouch(CInstance* self, CInstance* other) {
  const double type = Var(self, iv::type);
  const bool passes = hero::Flag(type) && !Eq(type, 1);
  if (!(passes && other != nullptr && HeardBefore(self, other))) hero::PlaySound(self, other, "kick");
  UserEvent(self, other, 2);
}

void BlockTouch(CInstance* self, CInstance* other) {
  if (other == nullptr || !Lt(other->vspeed, 0)) return;
  hero::PlaySound(self, other, "kick");
  UserEvent(self, other, 1);
}

void InvincibleTouch(CInstance* self, CInstance* other) {
  hero::PlaySound(self, other, "kick");
  UserEvent(self, other, 1);
}

// ue_projectile_hit by `type`: killed (a burnt body, the points, a coin and
// the projectile stopped), immune (only the projectile stopped) or ignored.
void ProjectileHit(CInstance* self, CInstance* other) {
  const double type = Var(self, iv::type);
  if (!hero::Flag(type)) {
    FlyAway(self, other, -self->image_xscale, true);
    Score(self, other);
    const double coin_speed = Direct_Sign(self->hspeed);
    Make(self, other, self->x - 8.0, self->y, obj::obj_blockcoin_b,
         [&](CInstance* coin) { coin->SetHSpeed(static_cast<float>(coin_speed)); });
    DestroySelf(self, other);
    StopProjectile(self, other);
  } else if (Eq(type, 1)) {
    StopProjectile(self, other);
  }
}

// ue_defeated: the body flies back against the walking direction.
void Defeated(CInstance* self, CInstance* other) {
  FlyAway(self, other, -Direct_Sign(self->hspeed), false);
  Score(self, other);
  DestroySelf(self, other);
}

// The first part of both contact tests: whether the hero touches the enemy
// at all, and the knock-out by a sliding hero. True when the test goes on.
bool Touched(CInstance* self, CInstance* other) {
  if (Exists(self, other, obj::obj_invincibility) || !Exists(self, other, obj::obj_player)) return false;
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, b.top, b.right, b.bottom, obj::obj_player, Mode::Box)) return false;
  const double action = HeroVar(iv::action);
  if (Eq(action, 3) || Eq(action, 4)) {
    hero::PlaySound(self, other, "stomp");
    UserEvent(self, other, 1);
    return false;
  }
  return true;
}

void Hurt(CInstance* self, CInstance* other) {
  if (!hero::Flag(HeroVar(iv::invulnerable))) hero::Run(code::player_damage, self, other);
}

// The hero lands on a walking enemy with `stomp` 0: both undo a rising
// enemy's last move, the hero bounces off (not out of a pound), and the
// enemy gives its points and turns into its stomped form.
void Stomped(CInstance* self, CInstance* other) {
  hero::PlaySound(self, other, "stomp");
  if (Lt(self->vspeed, 0)) {
    self->SetPosition(self->x, self->yprevious);
    if (Gt(HeroGet(bv::vspeed), 0)) SetTargetBuiltin(obj::obj_player, bv::y, HeroGet(bv::yprevious));
  }
  if (!hero::Flag(HeroVar(iv::groundpound))) {
    hero::Run(code::player_bounce, self, other);
    CInstance* s = self;
    CInstance* o = other;
    hero::Smoke(s, o, HeroGet(bv::x), HeroGet(bv::bbox_bottom) - 8, spr::spr_spinthump, 0.25, 1);
  }
  Score(self, other);
  UserEvent(self, other, 0);
}

}  // namespace

// ---- obj_enemyparent

void vdl_Object_obj_enemyparent_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_enemyparent_Create_0");
  VD_LINE(1);
  SetVar(self, iv::type, 0);
  SetVar(self, iv::death_sprite, self->sprite_index);
  self->image_speed = 0.25f;
}

void vdl_Object_obj_enemyparent_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_Step_0");
  VD_LINE(1);
  UserEvent(self, other, 5);
}

void vdl_Object_obj_enemyparent_Collision_270(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_Collision_270");
  VD_LINE(1);
  ProjectileTouch(self, other);
}

void vdl_Object_obj_enemyparent_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_Collision_261");
  VD_LINE(1);
  BlockTouch(self, other);
}

void vdl_Object_obj_enemyparent_Collision_89(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_Collision_89");
  VD_LINE(1);
  InvincibleTouch(self, other);
}

// ue_defeated
void vdl_Object_obj_enemyparent_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_Other_11");
  VD_LINE(1);
  Defeated(self, other);
}

// ue_projectile_hit
void vdl_Object_obj_enemyparent_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_Other_12");
  VD_LINE(1);
  ProjectileHit(self, other);
}

// ue_stomp_check: a plain enemy hurts from every side.
void vdl_Object_obj_enemyparent_Other_15(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_Other_15");
  VD_LINE(1);
  if (Touched(self, other)) Hurt(self, other);
}

// ---- obj_enemyparent_physics

void vdl_Object_obj_enemyparent_physics_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Create_0");
  VD_LINE(1);
  SetVar(self, iv::type, 0);
  SetVar(self, iv::stomp, 0);
  SetVar(self, iv::swimming, 0);
  SetVar(self, iv::stomp_object, obj::obj_enemystomped);
  SetVar(self, iv::death_sprite, self->sprite_index);
  SetVar(self, iv::stomped_sprite, self->sprite_index);
  VD_LINE(2);
  // Towards the hero in any of its forms; right when there is none, left
  // when it stands at the same x.
  const bool none = !Exists(self, other, obj::obj_playerparent);
  self->SetHSpeed(none || Gt(TargetBuiltin(obj::obj_playerparent, bv::x), self->x) ? 0.5f : -0.5f);
  self->image_speed = 0.25f;
  VD_LINE(3);
  fx::CallReal(self, other, fn::event_inherited, {});
}

void vdl_Object_obj_enemyparent_physics_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Step_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  if (Gone(self)) return;
  VD_LINE(2);
  if (!Eq(self->hspeed, 0)) WriteBuiltin(self, bv::image_xscale, ARRAY_INDEX_WHOLE, Direct_Sign(self->hspeed));
  VD_LINE(3);
  UserEvent(self, other, 5);
}

void vdl_Object_obj_enemyparent_physics_Collision_270(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Collision_270");
  VD_LINE(1);
  ProjectileTouch(self, other);
}

void vdl_Object_obj_enemyparent_physics_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Collision_261");
  VD_LINE(1);
  BlockTouch(self, other);
}

void vdl_Object_obj_enemyparent_physics_Collision_89(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Collision_89");
  VD_LINE(1);
  InvincibleTouch(self, other);
}

// ue_stomped: the stomped form takes the enemy's place.
void vdl_Object_obj_enemyparent_physics_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Other_10");
  VD_LINE(1);
  const double sprite = Var(self, iv::stomped_sprite), facing = self->image_xscale, hspeed = self->hspeed;
  Make(self, other, self->x, self->y, Real_TruncToInt32(Var(self, iv::stomp_object)), [&](CInstance* form) {
    WriteBuiltin(form, bv::sprite_index, ARRAY_INDEX_WHOLE, sprite);
    WriteBuiltin(form, bv::image_xscale, ARRAY_INDEX_WHOLE, facing);
    form->SetHSpeed(static_cast<float>(hspeed));
  });
  VD_LINE(2);
  DestroySelf(self, other);
  VD_LINE(3);
  hero::Run(code::randomize_bounce_lines, self, other);
}

void vdl_Object_obj_enemyparent_physics_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Other_11");
  VD_LINE(1);
  Defeated(self, other);
}

void vdl_Object_obj_enemyparent_physics_Other_12(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Other_12");
  VD_LINE(1);
  ProjectileHit(self, other);
}

// ue_stomp_check: landing on the enemy from above stomps it (or hurts on a
// spiked one); any other touch hurts.
void vdl_Object_obj_enemyparent_physics_Other_15(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_enemyparent_physics_Other_15");
  VD_LINE(1);
  if (!Touched(self, other)) return;
  VD_LINE(2);
  const bool high = Lt(HeroGet(bv::bbox_bottom), Box(self).top - self->vspeed + 8);
  const bool stomps = (high || Real_TruncToInt32(HeroVar(iv::groundpound)) > 0) && !Eq(HeroVar(iv::jump_style), 1);
  if (!stomps) {
    Hurt(self, other);
    return;
  }
  VD_LINE(3);
  const double stomp = Var(self, iv::stomp);
  if (!hero::Flag(stomp)) {
    Stomped(self, other);
  } else if (Eq(stomp, 1)) {
    Hurt(self, other);
  }
}
