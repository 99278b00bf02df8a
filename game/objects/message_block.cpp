// The message block: bumped like every block, and at the end of the bump it
// plays "coin" and opens the dialogue box with its own text and the
// information portrait. It stays unhittable while the box is open and for
// 24 steps of its alarm after; the box freezes every other instance, so
// that count starts only once the box has closed.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr int32_t kLock = 24;

void SetText(CInstance* self, int32_t slot, const char* text) {
  Value v(text);
  Assign(Slot(self, slot), v.get());
}

}  // namespace

// The text a level's creation code or a mod may replace afterwards.
void vdl_Object_obj_msgblock_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_msgblock_Create_0");
  VD_LINE(1);
  SetText(self, iv::varmsg, "No message has been set.");
  VD_LINE(2);
  fx::CallReal(self, other, fn::event_inherited, {});
}

// In place of the parent's: at rest, the message open, the lock started;
// ready stays 1.
void vdl_Object_obj_msgblock_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_msgblock_Alarm_1");
  VD_LINE(1);
  gd::PlaySound(self, other, "coin");
  VD_LINE(2);
  self->SetVSpeed(0);
  self->SetPosition(self->x, self->ystart);
  VD_LINE(3);
  const double box = CreateExt(self, other, 0, 0, obj::obj_dialogue);
  CInstance* block = self;
  CInstance* s = self;
  CInstance* o = other;
  With(s, o, Real_TruncToInt32(box), [&] {
    Assign(Slot(s, iv::varmsg), Slot(block, iv::varmsg));
    SetVar(s, iv::mugshot, spr::spr_dialog_mugshot_info);
  });
  VD_LINE(4);
  self->SetAlarm(2, kLock);
}

void vdl_Object_obj_msgblock_Alarm_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_msgblock_Alarm_2");
  VD_LINE(1);
  SetVar(self, iv::ready, 0);
}
