// The balance platform: a pivot that makes its cell a solid block, stands
// a stiff chain of five links up from the cell's centre and carries a
// platform at the chain's end. The hero's weight on the platform tips the
// chain towards the side the platform leans to; without him the turning
// dies away and the chain keeps its angle until the pivot is far outside
// the view, when it stands upright again. The platform tells the pivot
// whether the hero stands on it, nudges it on a landing at or left of its
// middle, and holds and carries the hero itself.
#include <cmath>

#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t balancePlatformHero = obj::obj_player;

constexpr double kLink = 16;           // length of one chain link
constexpr double kPlatformRise = 18;   // the platform's top above the chain's end
constexpr double kPush = 0.03, kHalfPush = 0.015;
constexpr double kRiddenLimit = 3, kRiddenDivisor = 1.5;
constexpr double kFreeLimit = 4.375, kFreeDivisor = 2.1875;
constexpr double kViewMargin = 160;

double Length(CInstance* self) { return Var(self, iv::chainlength) * kLink; }

// Where the platform belongs for the chain's angle now.
double SpotX(CInstance* self) { return self->x + Direct_LengthdirX(float(Length(self)), self->direction); }
double SpotY(CInstance* self) {
  return self->y + Direct_LengthdirY(float(Length(self)), self->direction) - kPlatformRise;
}

// The last placement starts at the platform's spot, so the first one gives
// it no speed and it does not jump away for a step.
void StartPlacementAtSpot(CInstance* self) {
  SetVar(self, iv::old_x, SpotX(self));
  SetVar(self, iv::old_y, SpotY(self));
}

CInstance* Platform(CInstance* self) { return Instance_FindById(static_cast<int32_t>(Var(self, iv::platform))); }

// The angular speed a rider gives the chain in one step: towards the side
// the platform is on, at half strength when it still swings the other way
// after a push to this side or once the platform has been below the pivot.
double RiddenSpeed(CInstance* self, double platform_x) {
  double speed = Var(self, iv::dirspd);
  const bool over = Truthy(self, iv::over_y);
  const double direct = Var(self, iv::direct);
  if (Lt(platform_x, self->x)) {
    if (over) {
      speed += kHalfPush;
    } else if (Ge(speed, 0)) {
      SetVar(self, iv::direct, 1);
      speed += kPush;
    } else if (Eq(direct, -1)) {
      speed += kHalfPush;
    }
  } else {
    if (over) {
      speed -= kHalfPush;
    } else if (Le(speed, 0)) {
      SetVar(self, iv::direct, -1);
      speed -= kPush;
    } else if (Eq(direct, 1)) {
      speed -= kHalfPush;
    }
  }
  if (Gt(std::fabs(speed), kRiddenLimit)) speed /= kRiddenDivisor;
  return speed;
}

// Without a rider the turning falls by a push a step to nothing.
double FreeSpeed(double speed) {
  if (Gt(speed, kPush))
    speed -= kPush;
  else if (Lt(speed, -kPush))
    speed += kPush;
  else
    speed = 0;
  if (Gt(std::fabs(speed), kFreeLimit)) speed /= kFreeDivisor;
  return speed;
}

bool FarOutsideView(CInstance* self) {
  const SBoundingBox b = Box(self);
  const double vx = BuiltinReal(self, bv::view_xview, 0), vy = BuiltinReal(self, bv::view_yview, 0);
  const double vw = BuiltinReal(self, bv::view_wview, 0), vh = BuiltinReal(self, bv::view_hview, 0);
  return Lt(b.right, vx - kViewMargin) || Gt(b.left, vx + vw + kViewMargin) || Lt(b.bottom, vy - kViewMargin) ||
         Gt(b.top, vy + vh + kViewMargin);
}

}  // namespace

// ---------------------------------------------------------------- pivot

void vdl_Object_obj_platform_balance_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_balance_Create_0");
  VD_LINE(1);
  CreateExt(self, other, self->xstart, self->ystart, obj::obj_solid);
  VD_LINE(2);
  SetVar(self, iv::chainlength, 5);
  self->SetDirection(90);
  SetVar(self, iv::dirspd, 0);
  VD_LINE(3);
  const double made = CreateExt(self, other, self->x, self->y, obj::obj_balanceplat);
  SetVar(self, iv::platform, made);
  if (CInstance* platform = Instance_FindById(static_cast<int32_t>(made)))
    SetVar(platform, iv::creator, self->id);
  VD_LINE(4);
  for (int32_t slot : {iv::over_y, iv::dx, iv::dy, iv::new_x, iv::new_y}) SetVar(self, slot, 0);
  VD_LINE(5);
  self->SetPosition(self->xstart + 8.0f, self->ystart + 8.0f);
  StartPlacementAtSpot(self);
}

void vdl_Object_obj_platform_balance_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_balance_Step_0");
  VD_LINE(1);
  CInstance* platform = Platform(self);
  if (platform != nullptr && Truthy(platform, iv::passenger)) {
    SetVar(self, iv::dirspd, RiddenSpeed(self, platform->x));
  } else {
    VD_LINE(2);
    SetVar(self, iv::dirspd, FreeSpeed(Var(self, iv::dirspd)));
    const double d = self->direction;
    SetVar(self, iv::direct, (Lt(d, 90) || Gt(d, 270)) ? 1 : -1);
    if (platform != nullptr && Gt(platform->y, self->y + 8)) SetVar(self, iv::over_y, 1);
  }
  VD_LINE(3);
  self->SetDirection(static_cast<float>(self->direction + Var(self, iv::dirspd)));
  VD_LINE(4);
  if (FarOutsideView(self)) UserEvent(self, other, 1);
}

// The chain from the pivot out, then the platform at its end.
void vdl_Object_obj_platform_balance_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_platform_balance_Draw_0");
  VD_LINE(1);
  const int32_t links = Real_TruncToInt32(Var(self, iv::chainlength));
  for (int32_t i = 1; i <= links; ++i) {
    const float along = float(i * kLink);
    SetVar(self, iv::dx, self->x + Direct_LengthdirX(along, self->direction));
    SetVar(self, iv::dy, self->y + Direct_LengthdirY(along, self->direction));
    fx::CallReal(self, other, fn::draw_sprite,
                 {Num(spr::spr_platform_balance_chain), Num(0), Num(Var(self, iv::dx)), Num(Var(self, iv::dy))});
  }
  VD_LINE(2);
  UserEvent(self, other, 0);
}

// The platform at the chain's end, with this frame's displacement as its
// speed: the next step's motion moves it on by as much before its End
// Step carries the hero, and the next placement puts it back on the chain.
void vdl_Object_obj_platform_balance_Other_10(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_balance_Other_10");
  VD_LINE(1);
  const double nx = SpotX(self), ny = SpotY(self);
  SetVar(self, iv::new_x, nx);
  SetVar(self, iv::new_y, ny);
  VD_LINE(2);
  if (CInstance* platform = Platform(self)) {
    platform->SetPosition(float(nx), float(ny));
    platform->SetHSpeed(float(nx - Var(self, iv::old_x)));
    platform->SetVSpeed(float(ny - Var(self, iv::old_y)));
  }
  VD_LINE(3);
  SetVar(self, iv::old_x, nx);
  SetVar(self, iv::old_y, ny);
}

// Upright and still again.
void vdl_Object_obj_platform_balance_Other_11(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_platform_balance_Other_11");
  VD_LINE(1);
  self->SetDirection(90);
  for (int32_t slot : {iv::dirspd, iv::over_y, iv::dx, iv::dy, iv::new_x, iv::new_y}) SetVar(self, slot, 0);
  StartPlacementAtSpot(self);
}

// --------------------------------------------------------- the platform

void vdl_Object_obj_balanceplat_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_balanceplat_Create_0");
  VD_LINE(1);
  SetVar(self, iv::creator, -1);
  SetVar(self, iv::passenger, 0);
}

void vdl_Object_obj_balanceplat_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_balanceplat_Step_2");
  VD_LINE(1);
  const SBoundingBox b = Box(self);
  const bool on = Hits(self, other, b.left, b.top - 5, b.right, b.top + 4, balancePlatformHero, Mode::Box) &&
                  Ge(HeroGet(bv::vspeed), 0) && Lt(HeroGet(bv::y), self->y - 11) && Lt(HeroVar(iv::state), 2);
  if (!on) {
    SetVar(self, iv::passenger, 0);
    return;
  }
  VD_LINE(2);
  // A landing at or left of the middle turns the pivot a degree at once.
  if (!Truthy(self, iv::passenger)) {
    SetVar(self, iv::passenger, 1);
    CInstance* creator = Instance_FindById(static_cast<int32_t>(Var(self, iv::creator)));
    if (creator != nullptr && creator->object_index == obj::obj_platform_balance && !Gt(HeroGet(bv::x), self->x))
      creator->SetDirection(creator->direction - 1.0f);
  }
  VD_LINE(3);
  SetVar(self, iv::passenger, 1);
  VD_LINE(4);
  SetTargetBuiltin(balancePlatformHero, bv::y, b.top - 15);
  VD_LINE(5);
  // Carried sideways unless a solid touches the hero on that side; the
  // floor under his feet and a ceiling at his head do not count.
  const double left = HeroGet(bv::bbox_left), right = HeroGet(bv::bbox_right);
  const double top = HeroGet(bv::bbox_top), bottom = HeroGet(bv::bbox_bottom);
  if (Gt(self->hspeed, 0) && !Hits(self, other, right, top + 4, right + 1, bottom - 1, obj::obj_solid, Mode::Box, true))
    SetTargetBuiltin(balancePlatformHero, bv::x, HeroGet(bv::x) + self->hspeed);
  else if (Lt(self->x - self->xprevious, 0) &&
           !Hits(self, other, left - 1, top + 4, left, bottom - 1, obj::obj_solid, Mode::Box, true))
    SetTargetBuiltin(balancePlatformHero, bv::x, HeroGet(bv::x) + self->hspeed);
}
