// The two gems. The jade gem is an optional find: taking it sets the global
// `jadegem`, which keeps it gone through restarts until a level is
// completed. The grand gem ends a level: its touch takes the hero's
// controls, stops the music and plays "starget"; the collected gem hops and,
// coming down, bursts and opens the results screen. Each placed gem becomes
// a collected gem that plays the hop and the burst. The grand gems' rotating
// rays are painted through a view-sized surface that the placed gem makes,
// hands to the collected gem, and that whichever gem holds it frees when it
// goes or the room ends.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kGemsWhite = 16777215;
constexpr double kRayTurn = 0.703125;  // degrees a step
constexpr double kNoSurface = -1;

bool GemsTouchesHero(CInstance* self, CInstance* other) {
  const SBoundingBox b = Box(self);
  return Hits(self, other, b.left, b.top, b.right, b.bottom, obj::obj_player, Mode::Box);
}

// Falling back, less than 16 pixels above the place where it was taken.
bool Landing(CInstance* self) { return Gt(self->y, self->ystart - 16.0) && Gt(self->vspeed, 0); }

// The hop of a collected gem.
void Hop(CInstance* self) {
  self->SetVSpeed(-4);
  self->gravity = 0.1875f;
  self->image_speed = 0.5f;
}

// count sparks of the sprite over the square from (x + from, y + from) to
// (x + to, y + to).
void Sparks(CInstance* self, CInstance* other, int count, double from, double to, int32_t sprite) {
  for (int k = 0; k < count; ++k) {
    const double px = self->x + Direct_RandomRange(from, to);
    const double py = self->y + Direct_RandomRange(from, to);
    if (CInstance* puff = gd::Live(CreateExt(self, other, px, py, obj::obj_smoke))) {
      puff->SetSpriteIndex(sprite);
      puff->image_speed = 0.25f;
    }
  }
}

// The rays about (cx, cy) through the gem's surface, then the gem.
void DrawGem(CInstance* self, CInstance* other, double cx, double cy) {
  const double angle = fx::GlobalReal(gv::frames) * kRayTurn;
  fx::ScriptReal(code::draw_starburst, self, other, {cx, cy, 6, 128, angle, kGemsWhite, 0.5, 1});
  fx::CallReal(self, other, fn::draw_self, {});
}

// The surface the gem holds, freed; the gem holds none afterwards.
void FreeSurface(CInstance* self, CInstance* other) {
  const SValue surface = *Slot(self, iv::starburst_surf);
  if (fx::IsNumber(surface) && fx::CallReal(self, other, fn::surface_exists, {surface}) > 0.5)
    fx::CallReal(self, other, fn::surface_free, {surface});
  SetVar(self, iv::starburst_surf, kNoSurface);
}

// Stops the music playing now; there is none to stop before any has
// played.
void GemsStopMusic(CInstance* self, CInstance* other) {
  Value which("playing"), playing, result;
  CallScript(code::music, self, other, playing.get(), {which.get()});
  if (!fx::IsNumber(*playing.get())) return;
  Call(self, other, result.get(), fn::audio_stop_sound, {playing.get()});
}

}  // namespace

// ------------------------------------------------------------------ jade gem

// Gone at once while this level's jade gem has been taken.
void vdl_Object_obj_jadegem_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_jadegem_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  VD_LINE(2);
  if (Gt(fx::GlobalReal(gv::jadegem), 0.5)) DestroySelf(self, other);
}

void vdl_Object_obj_jadegem_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_jadegem_Step_0");
  VD_LINE(1);
  self->image_index = static_cast<float>(fx::GlobalReal(gv::frames) / 4);
  VD_LINE(2);
  if (!GemsTouchesHero(self, other)) return;
  CreateExt(self, other, self->x, self->y, obj::obj_blockjadegem);
  DestroySelf(self, other);
}

void vdl_Object_obj_blockjadegem_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockjadegem_Create_0");
  VD_LINE(1);
  gd::PlaySound(self, other, "jadegem");
  Hop(self);
  VD_LINE(2);
  AssignReal(GlobalSlot(gv::jadegem), 1);
}

void vdl_Object_obj_blockjadegem_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockjadegem_Step_0");
  VD_LINE(1);
  if (!Landing(self)) return;
  Sparks(self, other, 12, -6, 30, spr::spr_spark_green);
  VD_LINE(2);
  fx::ScriptReal(code::ring_effect, self, other, {self->x + 16.0, self->y + 16.0, 2, 0.0625});
  VD_LINE(3);
  DestroySelf(self, other);
}

// ----------------------------------------------------------------- grand gem

void vdl_Object_obj_grandgem_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_grandgem_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  VD_LINE(2);
  Value made;
  fx::CallInto(self, other, made.get(), fn::surface_create,
               {Num(BuiltinReal(self, bv::view_wview, 0)), Num(BuiltinReal(self, bv::view_hview, 0))});
  Assign(Slot(self, iv::starburst_surf), made.get());
}

// The touch: the collected gem takes the surface over, and the hero is
// slowed once.
void vdl_Object_obj_grandgem_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_grandgem_Step_0");
  VD_LINE(1);
  self->image_index = static_cast<float>(fx::GlobalReal(gv::frames) / 4);
  VD_LINE(2);
  if (!GemsTouchesHero(self, other)) return;
  const double gem = CreateExt(self, other, self->x, self->y, obj::obj_blockgrandgem);
  const SValue surface = *Slot(self, iv::starburst_surf);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, static_cast<int32_t>(gem), [&] { Assign(Slot(s, iv::starburst_surf), &surface); });
  SetVar(self, iv::starburst_surf, kNoSurface);
  VD_LINE(3);
  SetTargetBuiltin(obj::obj_player, bv::hspeed, HeroGet(bv::hspeed) / 2);
  VD_LINE(4);
  SetTargetBuiltin(obj::obj_player, bv::vspeed, HeroGet(bv::vspeed) * 0.875);
  VD_LINE(5);
  DestroySelf(self, other);
}

void vdl_Object_obj_grandgem_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_grandgem_Draw_0");
  VD_LINE(1);
  DrawGem(self, other, self->x + 8.0, self->y + 8.0);
}

void vdl_Object_obj_grandgem_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_grandgem_Destroy_0");
  VD_LINE(1);
  FreeSurface(self, other);
}

void vdl_Object_obj_grandgem_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_grandgem_Other_5");
  VD_LINE(1);
  FreeSurface(self, other);
}

// The level's end: no music, the fanfare, the hop, and a hero without
// controls.
void vdl_Object_obj_blockgrandgem_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockgrandgem_Create_0");
  VD_LINE(1);
  GemsStopMusic(self, other);
  VD_LINE(2);
  gd::PlaySound(self, other, "starget");
  VD_LINE(3);
  Hop(self);
  VD_LINE(4);
  SetVar(self, iv::starburst_surf, kNoSurface);
  VD_LINE(5);
  SetTargetVar(obj::obj_player, iv::disable_controls, 1);
}

// The burst, and then the results screen.
void vdl_Object_obj_blockgrandgem_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockgrandgem_Step_0");
  VD_LINE(1);
  if (!Landing(self)) return;
  Sparks(self, other, 16, -8, 40, spr::spr_spark_coin);
  VD_LINE(2);
  fx::ScriptReal(code::ring_effect, self, other, {self->x + 16.0, self->y + 16.0, 2, 0.0625});
  VD_LINE(3);
  Direct_InstanceCreate(0, 0, obj::obj_results);
  VD_LINE(4);
  DestroySelf(self, other);
}

void vdl_Object_obj_blockgrandgem_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockgrandgem_Draw_0");
  VD_LINE(1);
  DrawGem(self, other, self->x + 16.0, self->y + 16.0);
}

void vdl_Object_obj_blockgrandgem_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockgrandgem_Destroy_0");
  VD_LINE(1);
  FreeSurface(self, other);
}

void vdl_Object_obj_blockgrandgem_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_blockgrandgem_Other_5");
  VD_LINE(1);
  FreeSurface(self, other);
}
