// The coins placed in levels: the plain coin, taken at a touch and pulled
// toward a hero that runs past it; the hidden coin, a plain coin that acts
// only while a togglet shows it; the coin stack, worth five coins given one
// after another; and the coin ring, worth three at once. None counts a coin
// itself: each makes block coins, which do.
#include <cmath>

#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kNear = 16;  // the pull starts this close to the coin's box
constexpr double kPullStart = 2;
constexpr double kPullGain = 0.125;

void CoinsInherited(CInstance* self, CInstance* other) { fx::CallReal(self, other, fn::event_inherited, {}); }

bool TouchesHero(CInstance* self, CInstance* other, double grow = 0) {
  const SBoundingBox b = Box(self);
  return Hits(self, other, b.left - grow, b.top - grow, b.right + grow, b.bottom + grow, obj::obj_player, Mode::Box);
}

// Taken: a block coin in its place counts it.
void Collect(CInstance* self, CInstance* other) {
  CreateExt(self, other, self->x, self->y, obj::obj_blockcoin);
  DestroySelf(self, other);
}

void CoinsSparkles(CInstance* self, CInstance* other) {
  for (int k = 0; k < 8; ++k) {
    const double px = self->x + Direct_RandomRange(-4, 20);
    const double py = self->y + Direct_RandomRange(-4, 20);
    if (CInstance* puff = gd::Live(CreateExt(self, other, px, py, obj::obj_smoke))) {
      puff->SetSpriteIndex(spr::spr_spark_coin);
      puff->image_speed = 0.5f;
    }
  }
}

}  // namespace

// ----------------------------------------------------------------- plain coin

void vdl_Object_obj_coin_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_coin_Create_0");
  VD_LINE(1);
  self->image_speed = 0;
  SetVar(self, iv::magnet, 0);
}

// Every coin shows the frame of the global counter. The touch comes first;
// then a trailing hero close by starts the pull, which, once started, goes
// on ever faster toward wherever the live hero is.
void vdl_Object_obj_coin_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coin_Step_0");
  VD_LINE(1);
  self->image_index = static_cast<float>(fx::GlobalReal(gv::frames) / 2);
  VD_LINE(2);
  if (TouchesHero(self, other)) {
    Collect(self, other);
    return;
  }
  VD_LINE(3);
  if (TouchesHero(self, other, kNear) && gd::Run(code::can_trail, self, other) > 0.5)
    SetVar(self, iv::magnet, kPullStart);
  VD_LINE(4);
  const double magnet = Var(self, iv::magnet);
  if (Exists(self, other, obj::obj_player) && std::floor(magnet) > 0) {
    fx::CallReal(self, other, fn::move_towards_point,
                 {Num(HeroGet(bv::x)), Num(HeroGet(bv::y)), Num(magnet)});
    SetVar(self, iv::magnet, magnet + kPullGain);
  }
}

// A block rising under it takes it.
void vdl_Object_obj_coin_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coin_Collision_261");
  VD_LINE(1);
  if (Gone(self) || other == nullptr || !Lt(other->vspeed, 0)) return;
  Collect(self, other);
}

// The shock wave knocks it loose, uncounted: the loose coin must still be
// taken.
void vdl_Object_obj_coin_Collision_70(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coin_Collision_70");
  VD_LINE(1);
  if (Gone(self)) return;
  const double id = CreateExt(self, other, self->x, self->y, obj::obj_blockcoin_b);
  SetVar(self, iv::ID, id);
  VD_LINE(2);
  const int32_t sprite = self->sprite_index;
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, static_cast<int32_t>(id), [&] { s->SetSpriteIndex(sprite); });
  VD_LINE(3);
  DestroySelf(self, other);
}

// ---------------------------------------------------------------- hidden coin

// Looks like a plain coin once it is shown.
void vdl_Object_obj_coin_hidden_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coin_hidden_Create_0");
  VD_LINE(1);
  CoinsInherited(self, other);
  self->SetSpriteIndex(spr::spr_coin);
}

// While hidden it does nothing at all.
void vdl_Object_obj_coin_hidden_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coin_hidden_Step_0");
  VD_LINE(1);
  if (self->visible != 0) CoinsInherited(self, other);
}

void vdl_Object_obj_coin_hidden_Collision_261(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coin_hidden_Collision_261");
  VD_LINE(1);
  if (self->visible != 0) CoinsInherited(self, other);
}

void vdl_Object_obj_coin_hidden_Collision_70(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coin_hidden_Collision_70");
  VD_LINE(1);
  if (self->visible != 0) CoinsInherited(self, other);
}

// Shown or hidden again (the togglet's start and end).
void vdl_Object_obj_coin_hidden_Other_10(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_coin_hidden_Other_10");
  VD_LINE(1);
  WriteBuiltin(self, bv::visible, ARRAY_INDEX_WHOLE, self->visible != 0 ? 0 : 1);
}

// ----------------------------------------------------------------- coin stack

// Touched: a coin creator gives its five coins; the stack goes in sparks.
void vdl_Object_obj_coinstack_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coinstack_Step_0");
  VD_LINE(1);
  if (!TouchesHero(self, other)) return;
  CreateExt(self, other, self->x, self->y, obj::obj_coincreator);
  VD_LINE(2);
  CoinsSparkles(self, other);
  VD_LINE(3);
  fx::ScriptReal(code::ring_effect, self, other, {self->x + 8.0, self->y + 8.0, 1, 0.0625});
  VD_LINE(4);
  DestroySelf(self, other);
}

// ------------------------------------------------------------------ coin ring

void vdl_Object_obj_coinring_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_coinring_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
  SetVar(self, iv::ready, 0);
}

// Three coins at the first touch, in a triangle inside the ring; none
// after.
void vdl_Object_obj_coinring_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coinring_Collision_25");
  VD_LINE(1);
  if (Truthy(self, iv::ready)) return;
  CreateExt(self, other, self->x - 8.0, self->y - 16.0, obj::obj_blockcoin);
  CreateExt(self, other, self->x, self->y, obj::obj_blockcoin);
  CreateExt(self, other, self->x - 16.0, self->y, obj::obj_blockcoin);
  VD_LINE(2);
  SetVar(self, iv::ready, 1);
}

// Once touched it shrinks away in eight steps.
void vdl_Object_obj_coinring_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_coinring_Step_0");
  VD_LINE(1);
  if (!Truthy(self, iv::ready)) return;
  self->SetImageXScale(self->image_xscale - 0.125f);
  self->SetImageYScale(self->image_yscale - 0.125f);
  VD_LINE(2);
  if (Le(self->image_xscale, 0)) DestroySelf(self, other);
}
