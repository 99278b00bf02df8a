// The power-ups that come out of item blocks or stand in levels: the
// walking mushroom family (the mushroom, its poisonous look-alike and the
// extra life), the feather that sways down in arcs, the bouncing star and
// the invincibility it gives. The walkers and the star move as physics
// objects with a vertical step of their own; the pick-ups run in their
// collision with the live hero.
#include <string_view>

#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t kInvincibleSteps = 640;
constexpr int32_t kInvincibleTail = 90;

// Points shown at the item's middle: user event 5 gives 1000, 8 gives 8000.
void Points(CInstance* self, CInstance* other, int32_t event) {
  CInstance* pop = gd::Live(CreateExt(self, other, self->x + 8.0, self->y + 8.0, obj::obj_score));
  if (pop != nullptr) UserEvent(pop, self, event);
}

double Global(int32_t slot) { return fx::GlobalReal(slot); }
void SetGlobal(int32_t slot, double number) { AssignReal(GlobalSlot(slot), number); }

// Toward the hero's side: +1 when the hero stands level with the item or to
// its right, -1 otherwise or with no hero about.
double TowardHero(CInstance* self, CInstance* other, int32_t hero_object) {
  return Exists(self, other, obj::obj_player) && Ge(TargetBuiltin(hero_object, bv::x), self->x) ? 1 : -1;
}

// On a floor, platform or slope one pixel below, with no direction yet.
void FaceHeroIfStanding(CInstance* self, CInstance* other) {
  if (!Eq(self->hspeed, 0)) return;
  const auto below = [&](int32_t object) {
    return fx::CallReal(self, other, fn::place_meeting, {Num(self->x), Num(self->y + 1), Num(object)}) > 0.5;
  };
  if (below(obj::obj_semisolid) || below(obj::obj_slopeparent))
    self->SetHSpeed(static_cast<float>(TowardHero(self, other, obj::obj_playerparent)));
}

// A walker stops on the ground and picks its way on first standing.
void WalkerStands(CInstance* self, CInstance* other) {
  if (Gt(self->vspeed, 0)) self->SetVSpeed(0);
  if (Eq(self->hspeed, 0)) self->SetHSpeed(static_cast<float>(TowardHero(self, other, obj::obj_player)));
}

// The star hops off every floor it comes down on.
void StarStands(CInstance* self, CInstance* other) {
  if (Gt(self->vspeed, 0)) self->SetVSpeed(Truthy(self, iv::swimming) ? -1.25f : -5.0f);
  if (Eq(self->hspeed, 0)) self->SetHSpeed(static_cast<float>(TowardHero(self, other, obj::obj_player)));
}

void StaticCreate(CInstance* self) { SetVar(self, iv::swimming, 0); }

// Stops the music playing now. Before any music has played (a level
// without music of its own) there is no handle, and nothing to stop.
void StopMusic(CInstance* self, CInstance* other) {
  Value which("playing"), playing, result;
  CallScript(code::music, self, other, playing.get(), {which.get()});
  if (!fx::IsNumber(*playing.get())) return;
  Call(self, other, result.get(), fn::audio_stop_sound, {playing.get()});
}

void PlayInvincibilityMusic(CInstance* self, CInstance* other) {
  Value name("invincibility"), loop(1.0), result;
  CallScript(code::play_music, self, other, result.get(), {name.get(), loop.get()});
}

void SetManagerAlarm(int32_t alarm, double steps) {
  Value v(steps);
  Variable_SetOnTarget(obj::obj_level_manager, BuiltinId(bv::alarm), alarm, v.get());
}

// The feather's pick-up: the feather power-up, or only the sound when the
// hero has it already.
void TakeFeather(CInstance* self, CInstance* other, bool loop_argument) {
  Points(self, other, 5);
  const bool has = Eq(Global(gv::powerup), 3);
  if (loop_argument)
    gd::PlaySound(self, other, has ? "powerup" : "transform", 0);
  else
    gd::PlaySound(self, other, has ? "powerup" : "transform");
  if (!has) SetGlobal(gv::powerup, 3);
  DestroySelf(self, other);
}

bool Phase(CInstance* self, const char* phase) {
  SValue* cell = Slot(self, iv::action);
  return Value_Kind(cell) == VALUE_STRING && std::string_view(Value_GetText(cell)) == phase;
}
void SetPhase(CInstance* self, const char* phase) {
  Value text(phase);
  Assign(Slot(self, iv::action), text.get());
}

}  // namespace

// ------------------------------------------------------------ mushroom family

// Out of a block with the parent's hop; one made standing walks at once
// toward the hero's side.
void vdl_Object_obj_mushroom_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mushroom_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  FaceHeroIfStanding(self, other);
}

void vdl_Object_obj_mushroom_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mushroom_Other_14");
  VerticalStep(self, other, &WalkerStands);
}

// Small grows big; any bigger hero gains a hit point, up to three.
void vdl_Object_obj_mushroom_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_mushroom_Collision_25");
  VD_LINE(1);
  gd::PlaySound(self, other, "powerup", 0);
  Points(self, other, 5);
  VD_LINE(2);
  fx::ScriptReal(code::ring_effect, self, other, {self->x, self->y, 2, 0.125});
  VD_LINE(3);
  if (Eq(Global(gv::powerup), 0)) {
    SetGlobal(gv::powerup, 1);
  } else {
    const double health = BuiltinReal(self, bv::health) + 1;
    WriteBuiltin(self, bv::health, ARRAY_INDEX_WHOLE, health > 3 ? 3 : health);
  }
  VD_LINE(4);
  DestroySelf(self, other);
}

// The look-alike gives the hero an event it has no use for, and nothing
// else.
void vdl_Object_obj_poison_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_poison_Collision_25");
  VD_LINE(1);
  if (other != nullptr) UserEvent(other, self, 0);
  VD_LINE(2);
  DestroySelf(self, other);
}

// The extra life is 8000 points, silently.
void vdl_Object_obj_1up_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_1up_Collision_25");
  VD_LINE(1);
  Points(self, other, 8);
  VD_LINE(2);
  DestroySelf(self, other);
}

// Placed ones neither hop nor face anywhere until they stand.
void vdl_Object_obj_mushroom_static_Create_0(CInstance* self, CInstance*) { StaticCreate(self); }
void vdl_Object_obj_poison_static_Create_0(CInstance* self, CInstance*) { StaticCreate(self); }
void vdl_Object_obj_1up_static_Create_0(CInstance* self, CInstance*) { StaticCreate(self); }

// -------------------------------------------------------------------- feather

void vdl_Object_obj_feather_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_feather_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  self->SetVSpeed(-2.5f);
  self->gravity = 0.0825f;
  SetPhase(self, "sprout");
}

// The rise ends 36 pixels up; then swings right and left, each after a
// pause, between its start x and 32 pixels to the right of it.
void vdl_Object_obj_feather_Step_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_feather_Step_0");
  VD_LINE(1);
  if (Phase(self, "sprout")) {
    if (!Lt(self->y, self->ystart - 36.0)) return;
    SetPhase(self, "nright");
    self->SetAlarm(0, 5);
    WriteBuiltin(self, bv::depth, ARRAY_INDEX_WHOLE, -2);
    self->SetVSpeed(0);
    self->gravity = 0;
    return;
  }
  VD_LINE(2);
  if (Phase(self, "right")) {
    self->image_index = 0;
    if (Gt(self->x, self->xstart + 16.0)) {
      self->SetHSpeed(static_cast<float>(self->hspeed - 0.0625));
      self->SetVSpeed(static_cast<float>(self->vspeed - 0.06));
    } else {
      self->SetHSpeed(static_cast<float>(self->hspeed + 0.06));
      self->SetVSpeed(static_cast<float>(self->vspeed - 0.08));
    }
    if (Gt(self->x, self->xstart + 32.0)) {
      SetPhase(self, "nleft");
      self->SetAlarm(0, 5);
      self->SetHSpeed(0);
    }
    return;
  }
  VD_LINE(3);
  if (Phase(self, "left")) {
    self->image_index = 1;
    if (Lt(self->x, self->xstart + 16.0)) {
      self->SetHSpeed(static_cast<float>(self->hspeed + 0.0625));
      self->SetVSpeed(static_cast<float>(self->vspeed - 0.06));
    } else {
      self->SetHSpeed(static_cast<float>(self->hspeed - 0.06));
      self->SetVSpeed(static_cast<float>(self->vspeed - 0.08));
    }
    if (Lt(self->x, self->xstart)) {
      SetPhase(self, "nright");
      self->SetAlarm(0, 5);
      self->SetHSpeed(0);
    }
  }
}

// The end of a pause: the next swing starts falling and moving sideways.
void vdl_Object_obj_feather_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_feather_Alarm_0");
  VD_LINE(1);
  if (Phase(self, "nright")) {
    self->SetHSpeed(0.5f);
    SetPhase(self, "right");
  } else {
    self->SetHSpeed(-0.5f);
    SetPhase(self, "left");
  }
  VD_LINE(2);
  self->SetVSpeed(1.75f);
}

void vdl_Object_obj_feather_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_feather_Collision_25");
  TakeFeather(self, other, true);
}

void vdl_Object_obj_feather_static_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_feather_static_Create_0");
  self->image_speed = 0;
  StaticCreate(self);
}

void vdl_Object_obj_feather_static_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_feather_static_Collision_25");
  TakeFeather(self, other, false);
}

// ----------------------------------------------------------------------- star

void vdl_Object_obj_glimmerkin_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_glimmerkin_Create_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::event_inherited, {});
  VD_LINE(2);
  self->image_speed = 0.5f;
  VD_LINE(3);
  FaceHeroIfStanding(self, other);
}

void vdl_Object_obj_glimmerkin_Other_14(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_glimmerkin_Other_14");
  VerticalStep(self, other, &StarStands);
}

// Present so that the runner's rule for a solid instance holds between the
// star and the blocks: both go back to where they were.
void vdl_Object_obj_glimmerkin_Collision_261(CInstance*, CInstance*) {}

// A first star makes the invincibility; a further one restarts its time and
// its music, and cancels an end already under way.
void vdl_Object_obj_glimmerkin_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_glimmerkin_Collision_25");
  VD_LINE(1);
  gd::PlaySound(self, other, "powerup");
  VD_LINE(2);
  if (Exists(self, other, obj::obj_invincibility)) {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, obj::obj_invincibility, [&] {
      s->SetAlarm(0, kInvincibleSteps);
      s->SetAlarm(2, 1);
      if (s->GetAlarm(1) > 0) s->SetAlarm(1, -1);
    });
  } else {
    CreateExt(self, other, self->x, self->y, obj::obj_invincibility);
  }
  VD_LINE(3);
  Points(self, other, 5);
  VD_LINE(4);
  DestroySelf(self, other);
}

// -------------------------------------------------------------- invincibility

void vdl_Object_obj_invincibility_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_invincibility_Create_0");
  VD_LINE(1);
  self->SetAlarm(0, kInvincibleSteps);
  VD_LINE(2);
  StopMusic(self, other);
  VD_LINE(3);
  PlayInvincibilityMusic(self, other);
}

// On the hero, holding it invulnerable and taking its mask; on the hero's
// pipe form while it travels.
void vdl_Object_obj_invincibility_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_invincibility_Step_0");
  VD_LINE(1);
  if (Exists(self, other, obj::obj_player)) {
    self->SetPosition(static_cast<float>(HeroGet(bv::x)), static_cast<float>(HeroGet(bv::y)));
    SetTargetVar(obj::obj_player, iv::invulnerable, 1);
    self->SetMaskIndex(static_cast<int32_t>(HeroGet(bv::mask_index)));
    return;
  }
  VD_LINE(2);
  if (Exists(self, other, obj::obj_player_warp))
    self->SetPosition(static_cast<float>(TargetBuiltin(obj::obj_player_warp, bv::x)),
                      static_cast<float>(TargetBuiltin(obj::obj_player_warp, bv::y)));
}

// The music time is up: the level's music comes back next step, and the
// protection lasts a short tail longer.
void vdl_Object_obj_invincibility_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_invincibility_Alarm_0");
  VD_LINE(1);
  StopMusic(self, other);
  VD_LINE(2);
  SetManagerAlarm(0, 1);
  VD_LINE(3);
  self->SetAlarm(1, kInvincibleTail);
}

void vdl_Object_obj_invincibility_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_invincibility_Alarm_1");
  VD_LINE(1);
  if (Exists(self, other, obj::obj_player)) SetTargetVar(obj::obj_player, iv::invulnerable, 0);
  VD_LINE(2);
  DestroySelf(self, other);
}

// The invincibility music again, from its start; the shake of a switch
// ends with it.
void vdl_Object_obj_invincibility_Alarm_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_invincibility_Alarm_2");
  VD_LINE(1);
  SetManagerAlarm(1, 1);
  VD_LINE(2);
  PlayInvincibilityMusic(self, other);
}

// Room End: the time left goes on into the next room, unless the end is
// close or under way, when the music stops here.
void vdl_Object_obj_invincibility_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_invincibility_Other_5");
  VD_LINE(1);
  const int32_t left = self->GetAlarm(0);
  if (left <= 5)
    StopMusic(self, other);
  else
    SetGlobal(gv::glimmerkin, left);
}
