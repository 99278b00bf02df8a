// The beanstalk: its head rises a pixel a step out of the block and lays a
// climbable vine segment at its start every 16 steps; each segment rises
// with the head, so the column has no gaps. A wall above stops the head and
// then every segment, which snap to the tile grid and sway.
#include "objects/objects_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t kSegmentSteps = 16;

}  // namespace

void vdl_Object_obj_beanstalk_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_beanstalk_Create_0");
  VD_LINE(1);
  self->image_speed = 0.25f;
  self->SetVSpeed(-1);
  self->SetAlarm(0, kSegmentSteps);
}

// A new segment while the head still grows inside the room: a head wholly
// above the room's top has nothing left to reach, and laying on would add
// an instance every 16 steps for as long as the room lasts.
void vdl_Object_obj_beanstalk_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_beanstalk_Alarm_0");
  VD_LINE(1);
  if (Lt(self->vspeed, 0) && !Lt(Box(self).bottom, 0)) {
    const double segment = CreateExt(self, other, self->xstart, self->ystart, obj::obj_beanstalk_vine);
    SetVar(self, iv::ID, segment);
    const double mom = self->id;
    CInstance* s = self;
    CInstance* o = other;
    With(s, o, Real_TruncToInt32(segment), [&] {
      SetVar(s, iv::mom, mom);
      s->SetVSpeed(-1);
    });
  }
  VD_LINE(2);
  self->SetAlarm(0, kSegmentSteps);
}

// Any wall but the block it grows out of stops the head right under it.
void vdl_Object_obj_beanstalk_Collision_50(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_beanstalk_Collision_50");
  VD_LINE(1);
  if (other == nullptr || Eq(other->y, self->ystart)) return;
  VD_LINE(2);
  self->SetSpriteIndex(spr::spr_beanstalk_vine);
  self->image_index = 0;
  self->SetVSpeed(0);
  self->SetPosition(self->x, other->y + 16.0f);
}

void vdl_Object_obj_beanstalk_vine_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_beanstalk_vine_Create_0");
  VD_LINE(1);
  SetVar(self, iv::mom, -1);
  self->image_speed = 0;
}

// A segment stops with its head, on the 16-pixel grid.
void vdl_Object_obj_beanstalk_vine_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_beanstalk_vine_Step_2");
  VD_LINE(1);
  const double mom = Var(self, iv::mom);
  if (Lt(mom, 0) || !Exists(self, other, Real_TruncToInt32(mom))) return;
  CInstance* head = Instance_FindById(Real_TruncToInt32(mom));
  if (head == nullptr || !Eq(head->vspeed, 0)) return;
  VD_LINE(2);
  self->SetVSpeed(0);
  Direct_MoveSnap(self, 16, 16);
  self->image_speed = 0.25f;
}
