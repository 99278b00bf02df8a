// The item block family and the power-up sprout. An item block holds a
// content code in `sprout`: coins and holdables come out at the hit (User
// Event 0); power-ups come out at the end of the bump (User Event 1) through
// a sprout that slides one block's length out of the block and then turns
// into the item. A spent block changes into the empty block in place. The
// multi-coin block gives a coin per hit while its window is open; the
// hidden block is passable and invisible until the hero rises into it.
#include <functional>

#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int kMulticoinWindow = 240;

// The content codes of the hit and of the reaction.
constexpr double kCoin = -1;
constexpr double kCoinSpray = -2;
constexpr double kTrampoline = -13;
constexpr double kTogglet = -14;
constexpr double kKey = -15;
constexpr double kRandomEgg = -100;

void Inherited(CInstance* self, CInstance* other) { fx::CallReal(self, other, fn::event_inherited, {}); }

// A holdable thrown up out of the block with a puff of smoke.
void GiveHoldable(CInstance* self, CInstance* other, double x, double puff_x, int32_t object) {
  gd::PlaySound(self, other, "sprout");
  CreateExt(self, other, puff_x, self->ystart - 8.0, obj::obj_smoke);
  if (CInstance* held = gd::Live(CreateExt(self, other, x, self->ystart - 17.0, object))) held->SetVSpeed(-2.5f);
}

// Ten loose coins scattered up out of the block at x, with one coin sound.
void GiveCoinSpray(CInstance* self, CInstance* other, double x) {
  gd::PlaySound(self, other, "coin");
  for (int i = 0; i < 10; ++i) {
    const double id = CreateExt(self, other, x, self->ystart - 17.0, obj::obj_blockcoin_b);
    SetVar(self, iv::ID, id);
    if (CInstance* coin = gd::Live(id)) {
      coin->SetHSpeed(static_cast<float>(Direct_RandomRange(1.5, -1.5)));
      coin->SetVSpeed(static_cast<float>(Direct_RandomRange(-1, -6)));
    }
  }
}

// An egg code: the random one is drawn once, for good (kept through
// store); the egg's colour follows the code, and a code below the four
// colours leaves the egg's own.
void GiveEgg(CInstance* self, CInstance* other, double x, double code, const std::function<void(double)>& store) {
  if (Eq(code, kRandomEgg)) {
    Value a(-101.0), b(-102.0), c(-103.0), d(-104.0), drawn;
    SValue* args[] = {a.get(), b.get(), c.get(), d.get()};
    Direct_Choose(drawn.get(), 4, args);
    code = drawn.Real();
    store(code);
  }
  gd::PlaySound(self, other, "sprout");
  CInstance* egg = gd::Live(CreateExt(self, other, x, self->ystart - 17.0, obj::obj_egg));
  for (int colour = 0; colour < 4 && egg != nullptr; ++colour)
    if (Eq(code, -101.0 - colour)) SetVar(egg, iv::colour, colour);
}

// What a hit code gives at once above the column at x; false for a code
// that gives nothing at the hit.
// The trampoline's puff stands trampoline_puff to the right of x.
bool GiveAtHit(CInstance* self, CInstance* other, double x, double code, double trampoline_puff,
               const std::function<void(double)>& store) {
  if (Eq(code, kCoin)) {
    CreateExt(self, other, x, self->ystart - 16.0, obj::obj_blockcoin);
  } else if (Eq(code, kCoinSpray)) {
    GiveCoinSpray(self, other, x);
  } else if (Eq(code, kTrampoline)) {
    GiveHoldable(self, other, x, x + trampoline_puff, obj::obj_trampoline);
  } else if (Eq(code, kTogglet)) {
    GiveHoldable(self, other, x, x, obj::obj_togglet);
  } else if (Eq(code, kKey)) {
    GiveHoldable(self, other, x, x, obj::obj_key);
  } else if (Le(code, kRandomEgg)) {
    GiveEgg(self, other, x, code, store);
  } else {
    return false;
  }
  return true;
}

// The sprite the sprout carries for a reaction code; -1 for a code that
// names no item.
int32_t SproutSprite(double code) {
  struct Row {
    double code;
    int32_t sprite;
  };
  static const Row kRows[] = {
      {1, spr::spr_mushroom},    {2, spr::spr_emberbloom}, {3, spr::spr_feather},    {-10, spr::spr_1up},
      {-11, spr::spr_poison},    {-12, spr::spr_glimmerkin}, {-16, spr::spr_beanstalk},
  };
  for (const Row& row : kRows)
    if (Eq(code, row.code)) return row.sprite;
  return -1;
}

// The end of a spent block's bump: at rest, exactly at its start height, and
// changed into the empty block (the old solid goes, the new one comes).
void BecomeEmpty(CInstance* self, int32_t empty = obj::obj_qblock_empty) {
  self->SetVSpeed(0);
  self->SetPosition(self->x, self->ystart);
  Direct_InstanceChange(self, empty, true);
}

// A sprout at (x, y) for a reaction code; one for a code that names no item
// is gone at once. It leaves the way the block came from: the block still
// moves back with its return speed, down after a bump from below (the item
// rises), up after a bump from above.
void GiveSprout(CInstance* self, CInstance* other, double x, double y, double code) {
  CInstance* sprout = gd::Live(CreateExt(self, other, x, y, obj::obj_powerupsprout));
  if (sprout == nullptr) return;
  const int32_t sprite = SproutSprite(code);
  if (sprite < 0) {
    CInstance* s = sprout;
    CInstance* o = self;
    DestroySelf(s, o);
  } else {
    sprout->SetSpriteIndex(sprite);
  }
  SetVar(sprout, iv::default_dir, -Direct_Sign(self->vspeed));
}

// The triple block's code of column k, and a write of it.
double Column(CInstance* self, int32_t k) {
  Value part;
  if (!Value_GetIndexed(part.get(), Slot(self, iv::sprout), k)) return 0;
  return part.Real();
}
void SetColumn(CInstance* self, int32_t k, double code) {
  Value v(code);
  Value_AssignIndexed(Slot(self, iv::sprout), v.get(), k);
}

// A triple block's solid: one instance three cells wide.
void PlaceWideSolid(CInstance* self, CInstance* other) {
  const double solid = CreateExt(self, other, self->x, self->y, obj::obj_solid);
  SetVar(self, iv::mysolid, solid);
  if (CInstance* wide = gd::Live(solid)) wide->SetImageXScale(3);
}

// The item made from a sprout keeps the sprout's horizontal sense at one
// pixel a step; a sprout that slid vertically leaves the item's own speed.
void CarryHSpeed(CInstance* sprout, CInstance* item) {
  if (Gt(sprout->hspeed, 0))
    item->SetHSpeed(1);
  else if (Lt(sprout->hspeed, 0))
    item->SetHSpeed(-1);
}

// A hidden block that the hero (other) rises into from below, its top edge
// under the block's bottom edge one step of motion ago, turns into the full
// block: a new one in its place, handed the contents and hit at once as a
// striker hits (up at 2 a step for 4 steps); the hidden one goes.
void RevealWhenRisenInto(CInstance* self, CInstance* other, int32_t full,
                         const std::function<void(CInstance*)>& hand_over) {
  if (other == nullptr || !Lt(other->vspeed, 0)) return;
  if (!Gt(Box(other).top, Box(self).bottom + other->vspeed)) return;
  const double block = CreateExt(self, other, self->x, self->y, full);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(block), [&] {
    if (!Eq(Var(s, iv::ready), 0)) return;
    hand_over(s);
    SetVar(s, iv::ready, 1);
    s->SetAlarm(0, 4);
    s->SetVSpeed(-2);
    UserEvent(s, o, 0);
  });
  DestroySelf(self, other);
}

}  // namespace

// ---------------------------------------------------------------- item block

void vdl_Object_obj_qblock_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_Create_0");
  VD_LINE(1);
  SetVar(self, iv::sprout, -1);
  self->image_speed = 0.5f;
  VD_LINE(2);
  Inherited(self, other);
  VD_LINE(3);
  SetVar(self, iv::bumpsprite, spr::spr_qblock_bump);
}

// The hit: what the content code gives at once.
void vdl_Object_obj_qblock_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_Other_10");
  VD_LINE(1);
  GiveAtHit(self, other, self->x, Var(self, iv::sprout), 8.0, [&](double code) { SetVar(self, iv::sprout, code); });
}

// The reaction: a sprout for a power-up code, gone at once for any other.
void vdl_Object_obj_qblock_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_Other_11");
  VD_LINE(1);
  GiveSprout(self, other, self->xstart, self->ystart, Var(self, iv::sprout));
}

void vdl_Object_obj_qblock_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_Alarm_1");
  VD_LINE(1);
  UserEvent(self, other, 1);
  VD_LINE(2);
  BecomeEmpty(self);
}

// ---------------------------------------------------------- multi-coin block

void vdl_Object_obj_qblock_multicoin_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_multicoin_Create_0");
  VD_LINE(1);
  SetVar(self, iv::sprout, -1);
  SetVar(self, iv::coiny, 0);
  SetVar(self, iv::coins, 0);
  self->image_speed = 0.5f;
  VD_LINE(2);
  Inherited(self, other);
  VD_LINE(3);
  SetVar(self, iv::bumpsprite, spr::spr_qblock_bump);
}

// Every hit gives a coin; the first opens the window.
void vdl_Object_obj_qblock_multicoin_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_multicoin_Other_10");
  VD_LINE(1);
  if (Eq(Var(self, iv::coiny), 0)) {
    SetVar(self, iv::coiny, 1);
    self->SetAlarm(2, kMulticoinWindow);
  }
  VD_LINE(2);
  SetVar(self, iv::coins, Var(self, iv::coins) + 1);
  CreateExt(self, other, self->x, self->ystart - 16.0, obj::obj_blockcoin);
}

void vdl_Object_obj_qblock_multicoin_Alarm_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_qblock_multicoin_Alarm_2");
  VD_LINE(1);
  SetVar(self, iv::coiny, 2);
}

// While the window is open a bump ends with the block ready again; the
// first bump that ends after it closed spends the block, with a bonus item
// for ten coins or more.
void vdl_Object_obj_qblock_multicoin_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_multicoin_Alarm_1");
  VD_LINE(1);
  if (Eq(Var(self, iv::coiny), 2)) {
    if (!Eq(Var(self, iv::sprout), kCoin) && Ge(Var(self, iv::coins), 10)) UserEvent(self, other, 1);
    VD_LINE(2);
    BecomeEmpty(self);
    return;
  }
  VD_LINE(3);
  self->SetVSpeed(0);
  self->SetPosition(self->x, self->ystart);
  SetVar(self, iv::ready, 0);
}

// ----------------------------------------------------- brick and flip looks

// They show frame 0 of their own sprite and do not animate.
void vdl_Object_obj_qblock_brick_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_brick_Create_0");
  VD_LINE(1);
  Inherited(self, other);
  self->image_speed = 0;
}

void vdl_Object_obj_qblock_flip_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_flip_Create_0");
  VD_LINE(1);
  Inherited(self, other);
  self->image_speed = 0;
}

// -------------------------------------------------------------- hidden block

void vdl_Object_obj_qblock_hidden_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_qblock_hidden_Create_0");
  VD_LINE(1);
  SetVar(self, iv::sprout, -1);
}

// Only a hero rising into it from below, whose top edge was under the
// block's bottom edge one step of motion ago, reveals it: a real item block
// takes its place, already hit.
void vdl_Object_obj_qblock_hidden_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_hidden_Collision_25");
  VD_LINE(1);
  const double code = Var(self, iv::sprout);
  RevealWhenRisenInto(self, other, obj::obj_qblock, [&](CInstance* block) { SetVar(block, iv::sprout, code); });
}

// --------------------------------------------------------------- empty block

void vdl_Object_obj_qblock_empty_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_empty_Create_0");
  VD_LINE(1);
  Inherited(self, other);
  VD_LINE(2);
  SetVar(self, iv::bumpsprite, spr::spr_qblock_bump);
  SetVar(self, iv::bumpnumber, 1);
}

// -------------------------------------------------------------- triple block

// Three contents, one a column: a single hit gives every column's hit code
// above it, and the end of the bump every column's sprout.
void vdl_Object_obj_qblock_triple_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_triple_Create_0");
  VD_LINE(1);
  for (int32_t k = 0; k < 3; ++k) SetColumn(self, k, kCoin);
  self->image_speed = 0.25f;
  SetVar(self, iv::ready, 0);
  VD_LINE(2);
  PlaceWideSolid(self, other);
  VD_LINE(3);
  SetVar(self, iv::bumpsprite, spr::spr_qblock_triple_bump);
  SetVar(self, iv::bumpnumber, 0);
}

void vdl_Object_obj_qblock_triple_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_triple_Other_10");
  for (int32_t k = 0; k < 3; ++k) {
    VD_LINE(1);
    SetVar(self, iv::i, k);
    GiveAtHit(self, other, self->x + 16.0 * k, Column(self, k), 0.0, [&](double code) { SetColumn(self, k, code); });
  }
  SetVar(self, iv::i, 3);
}

void vdl_Object_obj_qblock_triple_Other_11(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_triple_Other_11");
  for (int32_t k = 0; k < 3; ++k) {
    VD_LINE(1);
    SetVar(self, iv::i, k);
    GiveSprout(self, other, self->x + 16.0 * k, self->ystart, Column(self, k));
  }
  SetVar(self, iv::i, 3);
}

void vdl_Object_obj_qblock_triple_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_triple_Alarm_1");
  VD_LINE(1);
  UserEvent(self, other, 1);
  VD_LINE(2);
  BecomeEmpty(self, obj::obj_qblock_triple_empty);
}

void vdl_Object_obj_qblock_triple_hidden_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_qblock_triple_hidden_Create_0");
  VD_LINE(1);
  for (int32_t k = 0; k < 3; ++k) SetColumn(self, k, kCoin);
}

// As the single hidden block: only a hero rising into it from below.
void vdl_Object_obj_qblock_triple_hidden_Collision_25(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_triple_hidden_Collision_25");
  VD_LINE(1);
  const double codes[3] = {Column(self, 0), Column(self, 1), Column(self, 2)};
  RevealWhenRisenInto(self, other, obj::obj_qblock_triple, [&](CInstance* block) {
    for (int32_t k = 0; k < 3; ++k) SetColumn(block, k, codes[k]);
  });
}

void vdl_Object_obj_qblock_triple_empty_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_qblock_triple_empty_Create_0");
  VD_LINE(1);
  SetVar(self, iv::ready, 0);
  PlaceWideSolid(self, other);
  VD_LINE(2);
  SetVar(self, iv::bumpsprite, spr::spr_qblock_triple_bump);
  SetVar(self, iv::bumpnumber, 1);
}

// ------------------------------------------------------------ power-up sprout

void vdl_Object_obj_powerupsprout_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_powerupsprout_Create_0");
  VD_LINE(1);
  self->image_speed = 0.125f;
  self->SetAlarm(0, 33);
  self->SetAlarm(1, 1);
  SetVar(self, iv::default_dir, -1);
}

// The way out of the block: up or down when the cell above is free, else
// sideways away from a wall (toward the hero when both sides are free), and
// down through the block when it is walled in. The feather and the
// beanstalk come out at once.
void vdl_Object_obj_powerupsprout_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_powerupsprout_Alarm_1");
  VD_LINE(1);
  const auto solid_at = [&](double x, double y) {
    return Direct_PositionMeeting(self, other, static_cast<float>(x), static_cast<float>(y), obj::obj_solid);
  };
  if (solid_at(self->x + 8, self->y - 8)) {
    const bool left = solid_at(self->x - 8, self->y + 8);
    const bool right = solid_at(self->x + 24, self->y + 8);
    if (left && right)
      self->SetVSpeed(0.5f);
    else if (left)
      self->SetHSpeed(0.5f);
    else if (right)
      self->SetHSpeed(-0.5f);
    else if (Exists(self, other, obj::obj_player))
      self->SetHSpeed(Gt(HeroGet(bv::x), self->x) ? 0.5f : -0.5f);
    else
      self->SetHSpeed(-0.5f);
  } else {
    self->SetVSpeed(static_cast<float>(0.5 * Var(self, iv::default_dir)));
  }
  VD_LINE(2);
  if (self->sprite_index == spr::spr_feather) {
    CreateExt(self, other, self->xstart, self->ystart, obj::obj_feather);
    DestroySelf(self, other);
    return;
  }
  VD_LINE(3);
  if (self->sprite_index == spr::spr_beanstalk) {
    gd::PlaySound(self, other, "vinesprout", 0);
    CreateExt(self, other, self->xstart, self->ystart, obj::obj_beanstalk);
    DestroySelf(self, other);
    return;
  }
  VD_LINE(4);
  gd::PlaySound(self, other, "sprout");
  if (self->sprite_index == spr::spr_glimmerkin) self->image_speed = 0.5f;
}

// One block's length out: the item itself.
void vdl_Object_obj_powerupsprout_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_powerupsprout_Alarm_0");
  VD_LINE(1);
  const int32_t sprite = self->sprite_index;
  int32_t object = -1;
  if (sprite == spr::spr_mushroom)
    object = obj::obj_mushroom;
  else if (sprite == spr::spr_emberbloom)
    object = obj::obj_emberbloom;
  else if (sprite == spr::spr_1up)
    object = obj::obj_1up;
  else if (sprite == spr::spr_poison)
    object = obj::obj_poison;
  else if (sprite == spr::spr_glimmerkin)
    object = obj::obj_glimmerkin;
  VD_LINE(2);
  if (object >= 0) {
    CInstance* item = gd::Live(CreateExt(self, other, self->x, self->y, object));
    if (item != nullptr && object == obj::obj_glimmerkin && Lt(self->vspeed, 0)) {
      // Out of the top with a jump, or a slow rise in water.
      CInstance* s = item;
      CInstance* o = self;
      const bool water = fx::CallReal(s, o, fn::place_meeting, {Num(item->x), Num(item->y), Num(obj::obj_swim)}) > 0.5;
      item->SetVSpeed(water ? -1.25f : -5.0f);
    }
    if (item != nullptr && object != obj::obj_emberbloom) CarryHSpeed(self, item);
  }
  VD_LINE(3);
  DestroySelf(self, other);
}

// One pixel below its position, behind the block.
void vdl_Object_obj_powerupsprout_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_powerupsprout_Draw_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_sprite,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y + 1)});
}
