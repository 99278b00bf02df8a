// Rising liquids: a lava surface that the up and down markers speed up and
// slow down, and a tide that waits, moves at a steady speed to the next stop
// marker and waits again. Each carries a companion as large as the room
// whose top-left corner follows the surface: the lava its burning body, the
// tide its swimming area. Both draw an animated strip of surface tiles
// across the room and a translucent body below it.
#include "objects/gadgets_script.h"

using namespace game;
using namespace game::ob;

namespace {

constexpr double kLavaPull = 0.0075;  // acceleration over a marker, pixels per step per step
constexpr double kTideSpeed = 0.25;
constexpr int32_t kTideWait = 360;
constexpr int32_t kBubbleSteps = 7;
constexpr double kCurrent = 0.3;  // pixels per step to the left
constexpr double kWhite = 16777215;
constexpr double kAdditive = 1, kNormal = 0;

// The companion, made at the surface and stretched to the room's size.
double MakeCompanion(CInstance* self, CInstance* other, int32_t object) {
  const double id = CreateExt(self, other, self->x, self->y, object);
  if (CInstance* made = gd::Live(id)) {
    made->SetImageXScale(static_cast<float>(BuiltinReal(self, bv::room_width) / 16.0));
    made->SetImageYScale(static_cast<float>(BuiltinReal(self, bv::room_height) / 16.0));
  }
  return id;
}

void Follow(CInstance* self, int32_t slot) {
  if (CInstance* companion = gd::Live(Var(self, slot))) companion->SetPosition(self->x, self->y);
}

// The surface tiles, a sixth of the room wider than the room and a tile
// more, shifted against the view; then the body from 16 pixels below the
// surface to the room's bottom-right corner.
void DrawPass(CInstance* self, CInstance* other, double red, double green, double blue) {
  const double width = BuiltinReal(self, bv::room_width), height = BuiltinReal(self, bv::room_height);
  const double shift = BuiltinReal(self, bv::view_xview, 0) / 6.0;
  for (int32_t i = 0; Lt(i, (width + width / 6.0) / 16.0 + 1.0); ++i)
    CallNumbers(self, other, fn::draw_sprite_ext,
                {double(self->sprite_index), -1, i * 16.0 - shift, self->y, 1, 1, 0, kWhite, 0.5});
  const double colour = CallNumbers(self, other, fn::make_colour_rgb, {red, green, blue});
  CallNumbers(self, other, fn::draw_set_colour, {colour});
  CallNumbers(self, other, fn::draw_set_alpha, {0.5});
  CallNumbers(self, other, fn::draw_rectangle, {self->x, self->y + 16.0, width, height, 0});
  CallNumbers(self, other, fn::draw_set_alpha, {1});
  CallNumbers(self, other, fn::draw_set_colour, {kWhite});
}

void Blend(CInstance* self, CInstance* other, double mode) {
  CallNumbers(self, other, fn::draw_set_blend_mode, {mode});
}

// The drawing pass stacked: normally `normal` times, then once additively.
void DrawStacked(CInstance* self, CInstance* other, int32_t normal) {
  for (int32_t k = 0; k < normal; ++k) UserEvent(self, other, 0);
  Blend(self, other, kAdditive);
  UserEvent(self, other, 0);
  Blend(self, other, kNormal);
}

}  // namespace

// -------------------------------------------------------------------- lava

void vdl_Object_obj_lava_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lava_Create_0");
  VD_LINE(1);
  self->image_speed = 0.125f;
  VD_LINE(2);
  SetVar(self, iv::lava, MakeCompanion(self, other, obj::obj_hurtlava));
}

// Up and down markers under the surface row accelerate it; elsewhere it
// keeps its speed.
void vdl_Object_obj_lava_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lava_Step_2");
  const SBoundingBox b = Box(self);
  const double bottom = self->y + BuiltinReal(self, bv::sprite_height);
  VD_LINE(1);
  if (Hits(self, other, b.left, self->y, b.right, bottom, obj::obj_up, Mode::Box))
    self->SetVSpeed(static_cast<float>(self->vspeed - kLavaPull));
  VD_LINE(2);
  if (Hits(self, other, b.left, self->y, b.right, bottom, obj::obj_down, Mode::Box))
    self->SetVSpeed(static_cast<float>(self->vspeed + kLavaPull));
  VD_LINE(3);
  Follow(self, iv::lava);
}

void vdl_Object_obj_lava_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lava_Other_10");
  DrawPass(self, other, 216, 0, 0);
}

// Twice normally, once additively: the glow.
void vdl_Object_obj_lava_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lava_Draw_0");
  VD_LINE(1);
  DrawStacked(self, other, 2);
}

// -------------------------------------------------------------------- tide

void vdl_Object_obj_tides_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tides_Create_0");
  VD_LINE(1);
  SetVar(self, iv::push, 0);
  self->image_speed = 0.125f;
  VD_LINE(2);
  SetVar(self, iv::water, MakeCompanion(self, other, obj::obj_swim));
  VD_LINE(3);
  self->SetAlarm(0, kTideWait);
  self->SetAlarm(1, kBubbleSteps);
}

// The end of a wait: the markers under the tide choose the way; none means
// it stays for good.
void vdl_Object_obj_tides_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tides_Alarm_0");
  VD_LINE(1);
  if (!Eq(self->vspeed, 0)) return;
  const SBoundingBox b = Box(self);
  if (Hits(self, other, b.left, b.top, b.right, b.bottom, obj::obj_up, Mode::Box, true)) {
    self->SetVSpeed(static_cast<float>(-kTideSpeed));
  } else if (Hits(self, other, b.left, b.top, b.right, b.bottom, obj::obj_down, Mode::Box, true)) {
    self->SetVSpeed(static_cast<float>(kTideSpeed));
  }
}

// A stop marker in the top 16 rows of a moving tide stops it on the grid;
// the swimming area follows; the current pushes a swimming hero left
// unless a wall is beside it.
void vdl_Object_obj_tides_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tides_Step_2");
  VD_LINE(1);
  if (!Eq(self->vspeed, 0)) {
    const SBoundingBox b = Box(self);
    if (Hits(self, other, b.left, self->y, b.right, self->y + 15.0, obj::obj_endmarker, Mode::Box, true)) {
      self->SetVSpeed(0);
      Direct_MoveSnap(self, 16, 16);
      self->SetAlarm(0, kTideWait);
    }
  }
  VD_LINE(2);
  Follow(self, iv::water);
  VD_LINE(3);
  double found = kNoone;
  if (CInstance* water = gd::Live(Var(self, iv::water))) {
    const SBoundingBox w = Box(water);
    found = Probe(self, other, w.left, w.top, w.right, w.bottom, obj::obj_player, Mode::Box, true);
  }
  SetVar(self, iv::player, found);
  VD_LINE(4);
  CInstance* hero = Found(found) ? gd::Live(found) : nullptr;
  if (!Truthy(self, iv::push) || hero == nullptr || !Eq(Var(hero, iv::action), 7)) return;
  const SBoundingBox h = Box(hero);
  if (Hits(self, other, h.left - 1.0, h.top + 4.0, h.left, h.bottom - 1.0, obj::obj_solid, Mode::Precise, true)) return;
  hero->SetPosition(static_cast<float>(hero->x - kCurrent), hero->y);
}

// While the current runs, a bubble drifts in from the right edge of the
// view every 7 steps, somewhere below the surface.
void vdl_Object_obj_tides_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tides_Alarm_1");
  VD_LINE(1);
  self->SetAlarm(1, kBubbleSteps);
  VD_LINE(2);
  if (!Truthy(self, iv::push)) return;
  const double x = BuiltinReal(self, bv::view_xview, 0) + BuiltinReal(self, bv::view_wview, 0);
  const double y = Direct_RandomRange(self->y + 16.0, BuiltinReal(self, bv::room_height));
  CreateExt(self, other, x, y, obj::obj_bubble_v);
}

void vdl_Object_obj_tides_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tides_Other_10");
  DrawPass(self, other, 7, 48, 122);
}

void vdl_Object_obj_tides_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_tides_Draw_0");
  VD_LINE(1);
  DrawStacked(self, other, 1);
}
