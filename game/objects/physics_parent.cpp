// The physics parent: loose objects under gravity against the level
// geometry. Its Step decides from the position at the start of the step
// whether the object meets a wall (User Event 3) and how it moves vertically
// (User Event 4), then keeps the water state; the motion stage that follows
// adds the gravity and moves the instance by its speeds.
#include <cmath>

#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace game::ob {

// The wall strip on the side the object moves to, without the top 4 rows and
// the bottom row of the box: outside the box on the right (found before the
// move into a wall), the |hspeed| columns inside the box on the left (found
// the step after the object has moved into it). Solids first, then other
// walking enemies.
bool MeetsWall(CInstance* self, CInstance* other) {
  const double hs = self->hspeed;
  const SBoundingBox b = Box(self);
  double x1 = 0, x2 = 0;
  if (Lt(hs, 0)) {
    x1 = b.left - hs;
    x2 = b.left;
  } else if (Gt(hs, 0)) {
    x1 = b.right;
    x2 = b.right + hs;
  } else {
    return false;
  }
  const double y1 = b.top + 4, y2 = b.bottom - 1;
  return Hits(self, other, x1, y1, x2, y2, obj::obj_solid, Mode::Precise) ||
         Hits(self, other, x1, y1, x2, y2, obj::obj_enemyparent_physics, Mode::Precise, true);
}

// Water by the top row of the box only: entering halves the horizontal
// speed and stops a fall; leaving doubles it again where asked.
void KeepWaterState(CInstance* self, CInstance* other, bool double_on_exit) {
  const SBoundingBox b = Box(self);
  const bool water = Hits(self, other, b.left, b.top, b.right, b.top, obj::obj_swim, Mode::Box);
  if (!Truthy(self, iv::swimming) && water) {
    SetVar(self, iv::swimming, 1);
    self->SetHSpeed(static_cast<float>(self->hspeed / 2.0));
    self->gravity = 0;
    if (Gt(self->vspeed, 0)) self->SetVSpeed(0);
  } else if (Truthy(self, iv::swimming) && !water) {
    SetVar(self, iv::swimming, 0);
    if (double_on_exit) self->SetHSpeed(static_cast<float>(self->hspeed * 2.0));
  }
}

}  // namespace game::ob

namespace {

void SetY(CInstance* self, double y) { self->SetPosition(self->x, static_cast<float>(y)); }

}  // namespace

void vdl_Object_obj_physicsparent_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_physicsparent_Create_0");
  VD_LINE(1);
  SetVar(self, iv::swimming, 0);
}

void vdl_Object_obj_physicsparent_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_physicsparent_Step_0");
  VD_LINE(1);
  if (MeetsWall(self, other)) UserEvent(self, other, 3);
  VD_LINE(2);
  UserEvent(self, other, 4);
  VD_LINE(3);
  KeepWaterState(self, other, true);
}

// ue_wall_hit: turn, then out of the solid: right while the left column is
// in one, then left while any solid remains in the rows of the box.
void vdl_Object_obj_physicsparent_Other_13(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_physicsparent_Other_13");
  VD_LINE(1);
  self->SetHSpeed(-self->hspeed);
  VD_LINE(2);
  for (SBoundingBox b = Box(self);
       Hits(self, other, b.left, b.top + 4, b.left, b.bottom - 1, obj::obj_solid, Mode::Box); b = Box(self))
    self->SetPosition(self->x + 1, self->y);
  VD_LINE(3);
  for (SBoundingBox b = Box(self);
       Hits(self, other, b.left, b.top + 4, b.right, b.bottom - 1, obj::obj_solid, Mode::Box); b = Box(self))
    self->SetPosition(self->x - 1, self->y);
}

namespace game::ob {

// The vertical step: landing, the fall cap, slopes, ground contact (what
// standing does is the caller's), gravity, the ceiling and falling out of
// the room.
void VerticalStep(CInstance* self, CInstance* other, void (*stand)(CInstance* self, CInstance* other), bool head) {
  VD_FRAME("vdl_Object_obj_physicsparent_Other_14");
  const bool swimming = Truthy(self, iv::swimming);
  // Landing on a platform that the bottom edge sweeps this step, when the
  // object comes from above where the platform was at the previous step.
  VD_LINE(1);
  if (Gt(self->vspeed, 0)) {
    SBoundingBox b = Box(self);
    const double found = Probe(self, other, b.left, b.bottom, b.right, b.bottom + self->vspeed, obj::obj_semisolid,
                               Mode::Box);
    CInstance* platform = Found(found) ? Instance_FindById(static_cast<int32_t>(found)) : nullptr;
    if (platform != nullptr && Lt(b.bottom, platform->yprevious + 5.0)) {
      VD_LINE(2);
      const double yoffset = fx::CallReal(self, other, fn::sprite_get_yoffset, {Num(self->sprite_index)});
      SetY(self, Box(platform).top - BuiltinReal(self, bv::sprite_height) + yoffset);
    }
    VD_LINE(3);
    if (!swimming && Gt(self->vspeed, 4)) {
      self->SetVSpeed(4);
    } else if (swimming && Gt(self->vspeed, 1)) {
      self->SetVSpeed(1);
    }
  }
  // Down a slope: 4 pixels down, then lifted until the bottom 5 rows are
  // clear of it; a slope 8 rows or more into the box is left alone.
  VD_LINE(4);
  {
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left, b.bottom, b.right, b.bottom + 4, obj::obj_slopeparent, Mode::Precise) &&
        !Hits(self, other, b.left, b.bottom - 4, b.right, b.bottom - 4, obj::obj_slopeparent, Mode::Precise) &&
        Eq(self->vspeed, 0))
      SetY(self, self->y + 4.0);
  }
  VD_LINE(5);
  {
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left, b.bottom - 4, b.right, b.bottom, obj::obj_slopeparent, Mode::Precise) &&
        !Hits(self, other, b.left, b.bottom - 8, b.right, b.bottom - 8, obj::obj_slopeparent, Mode::Precise)) {
      for (SBoundingBox c = Box(self);
           Hits(self, other, c.left, c.bottom - 4, c.right, c.bottom, obj::obj_slopeparent, Mode::Precise);
           c = Box(self))
        SetY(self, self->y - 1.0);
    }
  }
  // Ground: a platform right under the feet that does not also cut through
  // the lower body, or a slope.
  VD_LINE(6);
  {
    const SBoundingBox b = Box(self);
    const bool ground =
        (Hits(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_semisolid, Mode::Box) &&
         !Hits(self, other, b.left, b.bottom - 4, b.right, b.bottom - 4, obj::obj_semisolid, Mode::Box)) ||
        Hits(self, other, b.left, b.bottom + 1, b.right, b.bottom + 1, obj::obj_slopeparent, Mode::Precise);
    if (ground) {
      self->gravity = 0;
      stand(self, other);
    } else {
      self->gravity = swimming ? 0.0625f : 0.25f;
    }
  }
  // The ceiling stops a rising object; semisolids never do.
  VD_LINE(7);
  if (head && Lt(self->vspeed, 0)) {
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left + 1, b.top - 1, b.right - 1, b.top - 1, obj::obj_solid, Mode::Precise)) {
      for (SBoundingBox c = Box(self);
           Hits(self, other, c.left + 1, c.top, c.right - 1, c.top, obj::obj_solid, Mode::Precise); c = Box(self))
        SetY(self, self->y + 1.0);
      self->SetVSpeed(0);
      VD_LINE(8);
      // A carried-and-thrown object bumps the block it hits from below.
      const double parent = fx::CallReal(self, other, fn::object_get_parent, {Num(self->object_index)});
      if (Eq(parent, obj::obj_holdparent)) {
        const double bumper = CreateExt(self, other, self->x + 8.0, self->y, obj::obj_blockbumper);
        CInstance* s = self;
        CInstance* o = other;
        With(s, o, static_cast<int32_t>(bumper), [&] { s->SetSpriteIndex(spr::spr_mask_10); });
      }
    }
  }
  // Wholly below the room.
  VD_LINE(9);
  if (Gt(Box(self).top, BuiltinReal(self, bv::room_height))) DestroySelf(self, other);
}

}  // namespace game::ob

namespace {

// A loose object stops on the ground when it comes down slowly, else it
// bounces back at half its speed.
void SettleOrBounce(CInstance* self, CInstance* other) {
  (void)other;
  if (!Gt(self->vspeed, 0)) return;
  if (Lt(self->vspeed, 1)) {
    self->SetVSpeed(0);
    SetY(self, std::ceil(self->y));
  } else {
    self->SetVSpeed(static_cast<float>(self->vspeed * -0.5));
  }
}

}  // namespace

// ue_vertical_step of the loose objects.
void vdl_Object_obj_physicsparent_Other_14(CInstance* self, CInstance* other) {
  VerticalStep(self, other, &SettleOrBounce);
}
