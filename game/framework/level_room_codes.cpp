// The creation codes of the built-in levels' placed instances: each runs
// once, right after its instance's Create, and sets one thing the object's
// default does not give: an item block's contents (`sprout`, or one part
// of a triple block's `sprout` array) or the level manager's music track.
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"

namespace {

namespace iv = game::iv;

void SetNumber(CInstance* self, int32_t slot, double number) { game::AssignReal(game::Slot(self, slot), number); }

void LevelRoomCodesSetText(CInstance* self, int32_t slot, const char* text) {
  game::Value value(text);
  game::Assign(game::Slot(self, slot), value.get());
}

// One part of an array the object's Create made; the other parts keep
// their values.
void SetPart(CInstance* self, int32_t slot, int32_t index, double number) {
  game::Value value(number);
  Value_AssignIndexed(game::Slot(self, slot), value.get(), index);
}

}  // namespace


// fv1, instance 100048 (obj_qblock): sprout = 2
void vdl_RoomCC_fv1_864_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_864_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv1, instance 100051 (obj_qblock): sprout = 1
void vdl_RoomCC_fv1_865_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_865_Create");
  SetNumber(self, iv::sprout, 1);
}

// fv1, instance 100078 (obj_qblock_triple): sprout[1] = -2
void vdl_RoomCC_fv1_866_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_866_Create");
  SetPart(self, iv::sprout, 1, -2);
}

// fv1, instance 100120 (obj_level_manager): levelmusic = "fernvale"
void vdl_RoomCC_fv1_867_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_867_Create");
  LevelRoomCodesSetText(self, iv::levelmusic, "fernvale");
}

// fv1, instance 100137 (obj_qblock): sprout = 1
void vdl_RoomCC_fv1_868_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_868_Create");
  SetNumber(self, iv::sprout, 1);
}

// fv1, instance 100169 (obj_qblock_brick): sprout = 1
void vdl_RoomCC_fv1_869_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_869_Create");
  SetNumber(self, iv::sprout, 1);
}

// fv1, instance 100170 (obj_qblock_hidden): sprout = 2
void vdl_RoomCC_fv1_870_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_870_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv1, instance 100234 (obj_qblock_brick): sprout = -13
void vdl_RoomCC_fv1_871_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_871_Create");
  SetNumber(self, iv::sprout, -13);
}

// fv2, instance 100275 (obj_level_manager): levelmusic = "fernvale"
void vdl_RoomCC_fv2_872_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_872_Create");
  LevelRoomCodesSetText(self, iv::levelmusic, "fernvale");
}

// fv2, instance 100293 (obj_qblock): sprout = 2
void vdl_RoomCC_fv2_873_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_873_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv2_2, instance 100551 (obj_qblock): sprout = 2
void vdl_RoomCC_fv2_2_874_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_2_874_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv2_2, instance 100554 (obj_qblock): sprout = 1
void vdl_RoomCC_fv2_2_875_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_2_875_Create");
  SetNumber(self, iv::sprout, 1);
}

// fv2_2, instance 100566 (obj_qblock): sprout = 2
void vdl_RoomCC_fv2_2_876_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_2_876_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv2_2, instance 100573 (obj_qblock): sprout = 2
void vdl_RoomCC_fv2_2_877_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_2_877_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv2_2, instance 100579 (obj_level_manager): levelmusic = "fernvale2"
void vdl_RoomCC_fv2_2_878_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_2_878_Create");
  LevelRoomCodesSetText(self, iv::levelmusic, "fernvale2");
}

// fv2_2, instance 100652 (obj_qblock_triple): sprout[1] = 1
void vdl_RoomCC_fv2_2_879_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_2_879_Create");
  SetPart(self, iv::sprout, 1, 1);
}

// fv3, instance 100731 (obj_level_manager): levelmusic = "fernvale"
void vdl_RoomCC_fv3_880_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_880_Create");
  LevelRoomCodesSetText(self, iv::levelmusic, "fernvale");
}

// fv3, instance 100748 (obj_qblock): sprout = 2
void vdl_RoomCC_fv3_881_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_881_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv3, instance 100757 (obj_qblock): sprout = -2
void vdl_RoomCC_fv3_882_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_882_Create");
  SetNumber(self, iv::sprout, -2);
}

// fv3, instance 100768 (obj_qblock_triple): sprout[0] = 1
void vdl_RoomCC_fv3_883_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_883_Create");
  SetPart(self, iv::sprout, 0, 1);
}

// fv3, instance 100789 (obj_qblock_hidden): sprout = -2
void vdl_RoomCC_fv3_884_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_884_Create");
  SetNumber(self, iv::sprout, -2);
}

// fv3, instance 100832 (obj_qblock_brick): sprout = 2
void vdl_RoomCC_fv3_885_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_885_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv3, instance 100882 (obj_qblock): sprout = 2
void vdl_RoomCC_fv3_886_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_886_Create");
  SetNumber(self, iv::sprout, 2);
}

// fv3, instance 100892 (obj_qblock_triple): sprout[2] = 1
void vdl_RoomCC_fv3_887_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_887_Create");
  SetPart(self, iv::sprout, 2, 1);
}

// fv1, instance 100900 (obj_qblock): sprout = -100, an egg of any colour.
// Not one of the fixed placements: our own layout adds it, in the row after
// the late events.
void vdl_RoomCC_fv1_976_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_976_Create");
  SetNumber(self, iv::sprout, -100);
}

// fv1, instance 100901 (obj_msgblock): its text, the hint to the blue
// switch just ahead. Added by our own layout, like the egg block above.
void vdl_RoomCC_fv1_977_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv1_977_Create");
  LevelRoomCodesSetText(self, iv::varmsg, "A blue switch turns the blue blocks: the solid ones open and the open ones set.");
}

// fv2_2, instance 100653 (obj_platform_timed): time = 4, four seconds of
// ride over the long pit before it drops.
void vdl_RoomCC_fv2_2_978_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv2_2_978_Create");
  SetNumber(self, iv::time, 4);
}

// fv3, instance 100910 (obj_door_key): the locked door in the wall at
// column 135 leads to the wall's far side, the hero standing on the ground
// at x 2216. Added by our own layout.
void vdl_RoomCC_fv3_979_Create(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_RoomCC_fv3_979_Create");
  SetNumber(self, iv::postx, 2208);
  SetNumber(self, iv::posty, 176);
}
