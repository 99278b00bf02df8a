// The on/off switch blocks and their platforms, in four colours that never
// meet. A colour's state lives in its global (0 at game start and after a
// death, kept across rooms). A switch block bumps like every block and, at
// the end of the bump, plays "_switch" and flips the state; every platform
// of the colour hears of it at once through its user events: 0 when the
// state has become 1, 1 when it has become 0. An on platform is solid in
// state 0, an off platform in state 1; a solid platform owns an obj_solid at
// its place, a passable one shows its dotted look and owns none.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

struct Colour {
  int32_t state;        // the global
  int32_t on, off;      // the platform solid in state 0, the one solid in state 1
  int32_t solid_look;   // a solid platform's sprite
  int32_t passable_look;
};

enum : int { kB, kG, kR, kY };

const Colour kColours[] = {
    {gv::on_off_block_b, obj::obj_onoffplatform_b_on, obj::obj_onoffplatform_b_off, spr::spr_onoffplatform_b,
     spr::spr_onoffplatform_b_off},
    {gv::on_off_block_g, obj::obj_onoffplatform_g_on, obj::obj_onoffplatform_g_off, spr::spr_onoffplatform_g,
     spr::spr_onoffplatform_g_off},
    {gv::on_off_block_r, obj::obj_onoffplatform_r_on, obj::obj_onoffplatform_r_off, spr::spr_onoffplatform_r,
     spr::spr_onoffplatform_r_off},
    {gv::on_off_block_y, obj::obj_onoffplatform_y_on, obj::obj_onoffplatform_y_off, spr::spr_onoffplatform_y,
     spr::spr_onoffplatform_y_off},
};

double State(int c) { return fx::GlobalReal(kColours[c].state); }

// ------------------------------------------------------------ switch blocks

// The frame never advances by itself: it is the state.
void BlockCreate(CInstance* self, CInstance* other) {
  self->image_speed = 0;
  fx::CallReal(self, other, fn::event_inherited, {});
}

// In place of the parent's: the state as the frame, and no depth change.
void BlockBeginStep(CInstance* self, int c) { self->image_index = static_cast<float>(State(c)); }

// The end of the bump: the sound, at rest, the toggle, hittable again.
void BlockBumpEnd(CInstance* self, CInstance* other) {
  gd::PlaySound(self, other, "_switch");
  self->SetVSpeed(0);
  self->SetPosition(self->x, self->ystart);
  UserEvent(self, other, 1);
  SetVar(self, iv::ready, 0);
}

// Every platform of the colour, the on platforms first, hears the event.
void TellPlatforms(CInstance* self, CInstance* other, const Colour& colour, int32_t event) {
  for (const int32_t object : {colour.on, colour.off}) {
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, object, [&] { UserEvent(s, o, event); });
  }
}

void BlockToggle(CInstance* self, CInstance* other, int c) {
  const Colour& colour = kColours[c];
  if (Eq(State(c), 0)) {
    AssignReal(GlobalSlot(colour.state), 1);
    TellPlatforms(self, other, colour, 0);
  } else {
    AssignReal(GlobalSlot(colour.state), 0);
    TellPlatforms(self, other, colour, 1);
  }
}

// ---------------------------------------------------------------- platforms

// Solid: the solid look and a new wall at the platform's place, whatever
// overlaps it now.
void MakeSolid(CInstance* self, CInstance* other, int c) {
  self->SetSpriteIndex(kColours[c].solid_look);
  SetVar(self, iv::mysolid, CreateExt(self, other, self->x, self->y, obj::obj_solid));
}

// Passable: the dotted look and the wall gone (the id stays in mysolid).
void MakePassable(CInstance* self, CInstance* other, int c) {
  self->SetSpriteIndex(kColours[c].passable_look);
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Value_ToInt32(Slot(self, iv::mysolid)), [&] { DestroySelf(s, o); });
}

// The state is read here only: a platform made in state 1 turns over at
// once through its own user event 0.
void PlatformCreate(CInstance* self, CInstance* other, int c, bool on) {
  self->image_speed = 0.15f;
  if (on)
    SetVar(self, iv::mysolid, CreateExt(self, other, self->x, self->y, obj::obj_solid));
  else
    SetVar(self, iv::mysolid, -1);
  if (State(c) > 0.5) UserEvent(self, other, 0);
}

}  // namespace

// The events of each colour, which differ only in the colour they name.
#define VD_ONOFF_COLOUR(letter, c)                                                             \
  void vdl_Object_obj_onoffblock_##letter##_Create_0(CInstance* self, CInstance* other) {     \
    VD_FRAME("vdl_Object_obj_onoffblock_" #letter "_Create_0");                                \
    VD_LINE(1);                                                                                \
    BlockCreate(self, other);                                                                  \
  }                                                                                            \
  void vdl_Object_obj_onoffblock_##letter##_Step_1(CInstance* self, CInstance* other) {       \
    (void)other;                                                                               \
    VD_FRAME("vdl_Object_obj_onoffblock_" #letter "_Step_1");                                  \
    VD_LINE(1);                                                                                \
    BlockBeginStep(self, c);                                                                   \
  }                                                                                            \
  void vdl_Object_obj_onoffblock_##letter##_Alarm_1(CInstance* self, CInstance* other) {      \
    VD_FRAME("vdl_Object_obj_onoffblock_" #letter "_Alarm_1");                                 \
    VD_LINE(1);                                                                                \
    BlockBumpEnd(self, other);                                                                 \
  }                                                                                            \
  void vdl_Object_obj_onoffblock_##letter##_Other_11(CInstance* self, CInstance* other) {     \
    VD_FRAME("vdl_Object_obj_onoffblock_" #letter "_Other_11");                                \
    VD_LINE(1);                                                                                \
    BlockToggle(self, other, c);                                                               \
  }                                                                                            \
  void vdl_Object_obj_onoffplatform_##letter##_on_Create_0(CInstance* self, CInstance* other) { \
    VD_FRAME("vdl_Object_obj_onoffplatform_" #letter "_on_Create_0");                          \
    VD_LINE(1);                                                                                \
    PlatformCreate(self, other, c, true);                                                      \
  }                                                                                            \
  void vdl_Object_obj_onoffplatform_##letter##_on_Other_10(CInstance* self, CInstance* other) { \
    VD_FRAME("vdl_Object_obj_onoffplatform_" #letter "_on_Other_10");                          \
    VD_LINE(1);                                                                                \
    MakePassable(self, other, c);                                                              \
  }                                                                                            \
  void vdl_Object_obj_onoffplatform_##letter##_on_Other_11(CInstance* self, CInstance* other) { \
    VD_FRAME("vdl_Object_obj_onoffplatform_" #letter "_on_Other_11");                          \
    VD_LINE(1);                                                                                \
    MakeSolid(self, other, c);                                                                 \
  }                                                                                            \
  void vdl_Object_obj_onoffplatform_##letter##_off_Create_0(CInstance* self, CInstance* other) { \
    VD_FRAME("vdl_Object_obj_onoffplatform_" #letter "_off_Create_0");                         \
    VD_LINE(1);                                                                                \
    PlatformCreate(self, other, c, false);                                                     \
  }                                                                                            \
  void vdl_Object_obj_onoffplatform_##letter##_off_Other_10(CInstance* self, CInstance* other) { \
    VD_FRAME("vdl_Object_obj_onoffplatform_" #letter "_off_Other_10");                         \
    VD_LINE(1);                                                                                \
    MakeSolid(self, other, c);                                                                 \
  }                                                                                            \
  void vdl_Object_obj_onoffplatform_##letter##_off_Other_11(CInstance* self, CInstance* other) { \
    VD_FRAME("vdl_Object_obj_onoffplatform_" #letter "_off_Other_11");                         \
    VD_LINE(1);                                                                                \
    MakePassable(self, other, c);                                                              \
  }

VD_ONOFF_COLOUR(b, kB)
VD_ONOFF_COLOUR(g, kG)
VD_ONOFF_COLOUR(r, kR)
VD_ONOFF_COLOUR(y, kY)

#undef VD_ONOFF_COLOUR
