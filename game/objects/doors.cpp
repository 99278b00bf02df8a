// Doors: the hero stands on the ground in front of one and presses "up".
// A hero on foot turns into its door form while the door opens; when the
// opening ends the hero either goes to another room (the arrival place is
// handed to that room's level manager through the post* globals) or comes
// out somewhere in this room. A hero riding the companion is not replaced:
// the same destination is applied two steps after the press. The locked
// door gives way to an ordinary door when a key touches it; the switch door
// is a door that can only be entered while the switch state shows it.
#include <cmath>

#include "data/room.h"
#include "framework/script_values.h"
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kOpenSpeed = 0.25;  // frames per step of the opening animation
constexpr int32_t kRiderDelay = 2;   // steps from a rider's press to its passage

// The four destination variables every door starts with: stay in this
// room, no place set, and the next room in the room order for a door that
// is made to leave.
void DestinationDefaults(CInstance* self, CInstance* other) {
  SetVar(self, iv::postchange, -1);
  SetVar(self, iv::postx, 0);
  SetVar(self, iv::posty, 0);
  SetVar(self, iv::myroom, fx::CallReal(self, other, fn::room_next, {Num(BuiltinReal(self, bv::room))}));
}

// A postchange that is not a number counts as leaving the room.
bool LeavesRoom(CInstance* self) {
  const SValue* change = Slot(self, iv::postchange);
  return change->kind != VALUE_REAL || !Eq(change->real, -1);
}

// The place in this room the hero comes out at: the door's own place when
// no destination was set (both coordinates 0) or the destination is the
// door's start position; else the destination, which may share the door's
// row or column.
void SameRoomPlace(CInstance* self, double& x, double& y) {
  const double px = Var(self, iv::postx), py = Var(self, iv::posty);
  const bool unset = Eq(px, 0) && Eq(py, 0);
  const bool itself = Eq(px, self->xstart) && Eq(py, self->ystart);
  if (unset || itself) {
    x = self->xstart + 8.0;
    y = self->ystart;
    return;
  }
  x = px + 8.0;
  y = py + 16.0;
}

// Hands the arrival on and changes to myroom. A myroom that is no room
// (the next room of the last one) refuses the passage with a log line and
// leaves the globals as they were.
bool GoToOtherRoom(CInstance* self, CInstance* other) {
  const double target = Var(self, iv::myroom);
  const int32_t room = static_cast<int32_t>(std::floor(target));
  if (!std::isfinite(target) || room < 0 || !Room_Exists(room)) {
    Value line("door: the room it leads to does not exist; the passage is refused");
    Direct_ShowDebugMessage(line.get());
    return false;
  }
  Assign(GlobalSlot(gv::postchange), Slot(self, iv::postchange));
  AssignReal(GlobalSlot(gv::postx), Var(self, iv::postx) + 8.0);
  AssignReal(GlobalSlot(gv::posty), Var(self, iv::posty) + 16.0);
  fx::CallReal(self, other, fn::room_goto, {Num(room)});
  return true;
}

// The entry test and the start of the passage, shared by the door and the
// switch door (which also has to be shown).
void DoorsEnter(CInstance* self, CInstance* other, bool needs_visible) {
  if (!gd::Pressed(self, other, "up")) return;
  if (!Exists(self, other, obj::obj_player)) return;
  const SBoundingBox b = Box(self);
  if (!Hits(self, other, b.left, b.top, b.right, b.bottom, obj::obj_player, Mode::Box)) return;
  if (!Lt(HeroVar(iv::state), 2)) return;
  if (needs_visible && self->visible == 0) return;
  gd::PlaySound(self, other, "door");
  if (!Eq(fx::GlobalReal(gv::draxle), 0)) {
    self->SetAlarm(0, kRiderDelay);
    return;
  }
  self->image_speed = static_cast<float>(kOpenSpeed);
  const double facing = HeroGet(bv::image_xscale);
  const int32_t form = Real_TruncToInt32(CreateExt(self, other, self->x + 8.0, self->y, obj::obj_player_door));
  if (CInstance* door_form = gd::Live(form)) {
    door_form->SetImageXScale(static_cast<float>(facing));
    SetVar(door_form, iv::doorsprite, self->sprite_index);
  }
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_player, [&] { DestroySelf(s, o); });
}

// A new door: the destination defaults, at rest on frame 1.
void DoorAtRest(CInstance* self, CInstance* other) {
  DestinationDefaults(self, other);
  self->image_speed = 0;
  self->image_index = 1;
}

}  // namespace

// ------------------------------------------------------------------- door

void vdl_Object_obj_door_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_Create_0");
  VD_LINE(1);
  DoorAtRest(self, other);
}

void vdl_Object_obj_door_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_Step_0");
  VD_LINE(1);
  DoorsEnter(self, other, false);
}

// The rider's passage: the hero stays itself and is moved, or stays until
// the room changes.
void vdl_Object_obj_door_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_Alarm_0");
  VD_LINE(1);
  if (LeavesRoom(self)) {
    GoToOtherRoom(self, other);
    return;
  }
  VD_LINE(2);
  double x = 0, y = 0;
  SameRoomPlace(self, x, y);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_player, [&] {
    s->SetSpeed(0);
    s->gravity = 0;
    s->SetPosition(static_cast<float>(x), static_cast<float>(y));
  });
}

// The end of the opening: the door rests again and the hero on foot goes
// on. A refused room change brings the hero back out of the door.
void vdl_Object_obj_door_Other_7(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_Other_7");
  VD_LINE(1);
  self->image_speed = 0;
  self->image_index = 1;
  VD_LINE(2);
  double x = self->xstart + 8.0, y = self->ystart;
  if (LeavesRoom(self)) {
    if (GoToOtherRoom(self, other)) return;
  } else {
    SameRoomPlace(self, x, y);
  }
  VD_LINE(3);
  const double holding = TargetVar(obj::obj_player_door, iv::holding);
  CreateExt(self, other, x, y, obj::obj_player);
  SetTargetVar(obj::obj_player, iv::holding, holding);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, obj::obj_player_door, [&] { DestroySelf(s, o); });
}

// Frames 1-4 are drawn over frame 0 (the door's frame); 5-8 stand alone.
void vdl_Object_obj_door_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_Draw_0");
  VD_LINE(1);
  if (Lt(self->image_index, 5)) {
    fx::CallReal(self, other, fn::draw_sprite, {Num(self->sprite_index), Num(0), Num(self->x), Num(self->y)});
  }
  VD_LINE(2);
  fx::CallReal(self, other, fn::draw_sprite,
               {Num(self->sprite_index), Num(self->image_index), Num(self->x), Num(self->y)});
}

// ----------------------------------------------------- position marker

void vdl_Object_obj_postchange_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_postchange_Create_0");
  VD_LINE(1);
  SetVar(self, iv::postx, 0);
  VD_LINE(2);
  SetVar(self, iv::posty, 0);
}

// The far end of a pipe that leaves the room: it only holds the
// destination, which the hero's pipe-travel form reads when it touches it.
void vdl_Object_obj_warproom_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_warproom_Create_0");
  VD_LINE(1);
  DestinationDefaults(self, other);
}

// ------------------------------------------------------------ locked door

void vdl_Object_obj_door_key_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_key_Create_0");
  VD_LINE(1);
  DestinationDefaults(self, other);
}

// A key of any state unlocks it: an ordinary door with the key-door look
// and this door's destination takes its place, and the key is used up.
void vdl_Object_obj_door_key_Collision_63(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_key_Collision_63");
  if (Gone(self) || other == nullptr || Gone(other)) return;
  VD_LINE(1);
  gd::PlaySound(self, other, "chest");
  VD_LINE(2);
  const int32_t made = Real_TruncToInt32(CreateExt(self, other, self->x, self->y, obj::obj_door));
  if (CInstance* door = gd::Live(made)) {
    Assign(Slot(door, iv::postchange), Slot(self, iv::postchange));
    Assign(Slot(door, iv::postx), Slot(self, iv::postx));
    Assign(Slot(door, iv::posty), Slot(self, iv::posty));
    Assign(Slot(door, iv::myroom), Slot(self, iv::myroom));
    door->SetSpriteIndex(spr::spr_door_key);
  }
  VD_LINE(3);
  DestroySelf(self, other);
  VD_LINE(4);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, other->id, [&] {
    CreateExt(s, o, s->x, s->y, obj::obj_smoke);
    DestroySelf(s, o);
  });
}

void vdl_Object_obj_door_key_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_key_Destroy_0");
  VD_LINE(1);
  CreateExt(self, other, self->x, self->y - 8.0, obj::obj_smoke);
}

void vdl_Object_obj_door_key_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_key_Draw_0");
  VD_LINE(1);
  fx::CallReal(self, other, fn::draw_sprite, {Num(self->sprite_index), Num(-1), Num(self->x), Num(self->y)});
}

// ------------------------------------------------------------ switch door

// Its own Create, the same as the door's: the defaults, at rest.
void vdl_Object_obj_door_p_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_p_Create_0");
  VD_LINE(1);
  DoorAtRest(self, other);
}

void vdl_Object_obj_door_p_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_door_p_Step_0");
  VD_LINE(1);
  DoorsEnter(self, other, true);
}
