// The ending scene after the last level (the group of figures, the figure
// that floats in, drops and lands, the streak and the last figure's
// animation, the two lines of praise) and the credits roll with its rising
// lines.
#include <algorithm>
#include <cmath>

#include "builtins/direct_calls.h"
#include "framework/screens_support.h"
#include "game_entries.h"

using namespace screens;
namespace iv = game::iv;

namespace {

// 1/64 has an exact binary form, so 64 additions bring the opacity from 0 to exactly 1 and 64
// subtractions bring it back to exactly 0.
constexpr double kScreensEndingFade = 0.015625;
constexpr double kScreensEndingWhite = 16777215;

double Frames(const Ctx& ctx, int32_t sprite) {
  return Num(Call(ctx, game::fn::sprite_get_number, {static_cast<double>(sprite)}));
}

// Advances an animation by `rate` while it is before its sprite's last image.
void Advance(CInstance* self, const Ctx& ctx, int32_t slot, int32_t sprite, double rate) {
  // The index stops at the last image instead of running past it, so the animation plays once and
  // then holds. With 5 images and a rate of 0.25 it reaches 4 after 16 steps and stays there.
  if (Less(Real(self, slot), Frames(ctx, sprite) - 1)) Add(self, slot, rate);
}

}  // namespace

void vdl_Object_obj_ending_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_ending_Create_0");
  Set(self, iv::alpha, 0);
  Set(self, iv::phase, 0);
  VD_LINE(2);
  // `solenne` is the state of the floating figure: 0 waits, 1 floats in, 2 drops, 3 has landed.
  // Alarm 1 makes the first change, the Step event the other two.
  Set(self, iv::solenne, 0);
  Set(self, iv::solenne_anim, 0);
  Set(self, iv::solenne_x, -24);
  VD_LINE(3);
  Set(self, iv::skulkin, 0);
  Set(self, iv::skulkin_anim, 0);
  Set(self, iv::zoom, 0);
  Set(self, iv::zoom_anim, 0);
  VD_LINE(4);
  Set(self, iv::solenne_sprite, game::spr::spr_solenne_float);
  VD_LINE(5);
  // The alarm numbers do not follow the order in time: the figure floats in at step 600, the zoom
  // starts at 1200 (alarm 3) and the last animation at 1800 (alarm 2).
  SetAlarm(self, 1, 600);
  SetAlarm(self, 2, 1800);
  SetAlarm(self, 3, 1200);
}

void vdl_Object_obj_ending_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_ending_Alarm_0");
  // From here the Step event lowers the opacity from wherever it stands, even if the fade-in was
  // not complete.
  Set(self, iv::phase, 1);
}

void vdl_Object_obj_ending_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_ending_Alarm_1");
  Set(self, iv::solenne, 1);
}

void vdl_Object_obj_ending_Alarm_2(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_ending_Alarm_2");
  Set(self, iv::skulkin, 1);
}

void vdl_Object_obj_ending_Alarm_3(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_ending_Alarm_3");
  Set(self, iv::zoom, 1);
}

void vdl_Object_obj_ending_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ending_Step_0");
  const Ctx ctx{self, other};
  if (Truthy(Var(self, iv::phase))) {
    if (Above(Real(self, iv::alpha), 0)) {
      Add(self, iv::alpha, -kScreensEndingFade);
    } else {
      // Reached one step after the opacity has come down to 0, so the scene is drawn fully faded
      // before it is left.
      LeaveScreen(self, other);
    }
  } else if (Less(Real(self, iv::alpha), 1)) {
    Add(self, iv::alpha, kScreensEndingFade);
  }
  VD_LINE(2);
  // The image index comes from a global counter, one image per four counts, so floating and
  // falling need no animation counter of their own.
  auto frames = [] { return Num(game::GlobalSlot(game::gv::frames)) / 4; };
  // In a room 320 wide the figure goes from -24 to 80 in 104 steps. The states are tested one
  // after the other, not with else, so the step that sets 2 also runs the block for 2 below and x
  // ends at 80.5.
  if (Equal(Real(self, iv::solenne), 1)) {
    Add(self, iv::solenne_x, 1);
    Set(self, iv::solenne_anim, frames());
    if (AtLeast(Real(self, iv::solenne_x), Builtin(self, game::bv::room_width) / 4)) {
      Set(self, iv::solenne, 2);
      // Gravity moves the built-in y, which serves only as the height of the drop; the sideways
      // place is kept apart in `solenne_x`.
      SetBuiltin(self, game::bv::gravity, 0.125);
    }
  }
  VD_LINE(3);
  if (Equal(Real(self, iv::solenne), 2)) {
    Add(self, iv::solenne_x, 0.5);
    Set(self, iv::solenne_sprite, game::spr::spr_solenne_fall);
    Set(self, iv::solenne_anim, frames());
    if (Less(Real(self, iv::solenne_anim), Frames(ctx, game::spr::spr_solenne) - 1)) Set(self, iv::solenne_anim, 1);
    if (AtLeast(Builtin(self, game::bv::y), 64)) {
      // Gravity and vspeed must both be cleared, or the figure would sink on after landing. The
      // Draw event adds 96, so 64 puts it at 160, level with the group.
      SetBuiltin(self, game::bv::y, 64);
      SetBuiltin(self, game::bv::gravity, 0);
      SetBuiltin(self, game::bv::vspeed, 0);
      Set(self, iv::solenne, 3);
      // The index restarts at 0 because the landing animation counts up from it; the old value
      // came from the global counter and could already lie past the last image.
      Set(self, iv::solenne_anim, 0);
      Set(self, iv::solenne_sprite, game::spr::spr_solenne);
    }
  }
  VD_LINE(4);
  if (Equal(Real(self, iv::solenne), 3)) Advance(self, ctx, iv::solenne_anim, game::spr::spr_solenne, 0.25);
  VD_LINE(5);
  if (std::trunc(Real(self, iv::zoom)) > 0) Advance(self, ctx, iv::zoom_anim, game::spr::spr_skulkin_zoom, 0.5);
  VD_LINE(6);
  if (std::trunc(Real(self, iv::skulkin)) > 0) Advance(self, ctx, iv::skulkin_anim, game::spr::spr_skulkin, 0.25);
}

void vdl_Object_obj_ending_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ending_Draw_0");
  const Ctx ctx{self, other};
  const double w = Builtin(self, game::bv::room_width), h = Builtin(self, game::bv::room_height);
  // One opacity serves all the sprites, so the whole scene fades together.
  const double alpha = Real(self, iv::alpha);
  auto sprite = [&](double index, double frame, double x, double y, double xscale, double yscale) {
    Call(ctx, game::fn::draw_sprite_ext, {index, frame, x, y, xscale, yscale, 0, kScreensEndingWhite, alpha});
  };
  sprite(game::spr::spr_quennet, 0, w / 2 + 32, 160, 1.5, 1.5);
  // The negative x scale mirrors the sprite.
  sprite(game::spr::spr_pumbrel, 0, w / 2 - 32, 160, -1.5, 1.5);
  sprite(game::spr::spr_tobbin_roshambo, 2, w / 2, 160, 1.5, 1.5);
  sprite(Real(self, iv::solenne_sprite), Real(self, iv::solenne_anim), Real(self, iv::solenne_x),
         96 + Builtin(self, game::bv::y), 1.5, 1.5);
  // This sprite and the next are drawn from the first step on, held at image 0 until their alarms
  // let the index advance.
  sprite(game::spr::spr_skulkin, Real(self, iv::skulkin_anim), w, h / 2, 1.5, 1.5);
  sprite(game::spr::spr_skulkin_zoom, Real(self, iv::zoom_anim), w / 2, h / 2, 1, 1);
}

void vdl_Object_obj_ending_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ending_Draw_64");
  const Ctx ctx{self, other};
  TextState(ctx, kScreensEndingWhite, game::fnt::fnt_ending, 1, 1);
  Call(ctx, game::fn::draw_set_alpha, {Real(self, iv::alpha)});
  VD_LINE(2);
  DrawText(ctx, GuiWidth(ctx) / 2, GuiHeight(ctx) / 4, Val("YOU ARE A"));
  VD_LINE(3);
  Call(ctx, game::fn::draw_set_font, {static_cast<double>(game::fnt::fnt_ending2)});
  DrawText(ctx, GuiWidth(ctx) / 2, GuiHeight(ctx) / 4 + 96, Val("SUPER PLAYER !!"));
  VD_LINE(4);
  // Opacity and alignment are global drawing state; left as they are, they would carry over to
  // whatever is drawn next.
  Call(ctx, game::fn::draw_set_alpha, {1});
  Call(ctx, game::fn::draw_set_halign, {0});
  Call(ctx, game::fn::draw_set_valign, {0});
}

// ---------------------------------------------------------------- credits

void vdl_Object_obj_credits_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_credits_Create_0");
  SetAlarm(self, 0, 64);
  Set(self, iv::numb, -1);
  Set(self, iv::limit, 8);
  SetElement(self, iv::text, 0, Val("Vozur Tobbin Ombrel Credits"));
  SetElement(self, iv::tcol, 0, Val(255.0));
  SetElement(self, iv::text, 1, Val(" "));
}

namespace {

// The number of lines the table holds.
int32_t TableLines(CInstance* self) {
  SValue* table = Var(self, iv::text);
  // Without a table the count is 0, and the first alarm goes straight to the waiting stage.
  if (Value_Kind(table) != VALUE_ARRAY) return 0;
  Val length = Fn({self, self}, game::fn::array_length_1d, {table});
  return static_cast<int32_t>(Num(length));
}

}  // namespace

// Releases the next line every 64 steps up to `limit`, and only the lines
// the table holds; then waits for the last line to go.
void vdl_Object_obj_credits_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_credits_Alarm_0");
  const double numb = Real(self, iv::numb);
  if (AtLeast(numb, Real(self, iv::limit)) || numb + 1 >= TableLines(self) - g_MathEpsilon) {
    SetAlarm(self, 1, 1);
    return;
  }
  VD_LINE(2);
  Add(self, iv::numb, 1);
  const int32_t line = static_cast<int32_t>(std::lround(Real(self, iv::numb)));
  const double x = Builtin(self, game::bv::x) + 160;
  // The line starts just below the bottom edge and rises into view.
  const double y = Builtin(self, game::bv::room_height) + 8;
  Val xv(x), yv(y), object(static_cast<double>(game::obj::obj_text)), made;
  game::CallScript(game::code::instance_create_ext, self, other, made.get(), {xv.get(), yv.get(), object.get()});
  VD_LINE(3);
  // Read before the With block, where `self` is the new line and `text` names that instance's own
  // slot.
  const Val text = Element(self, iv::text, line);
  const double colour = Num(Element(self, iv::tcol, line));
  game::With(self, other, static_cast<int32_t>(Num(made)), [&] {
    SetValue(self, iv::text, text);
    // A colour of 0 means white here, so a table entry cannot ask for black with it.
    Set(self, iv::color, Equal(colour, 0) ? kScreensEndingWhite : colour);
  });
  VD_LINE(4);
  // Lines rise 0.25 pixels a step, so 64 steps space them 16 pixels apart.
  SetAlarm(self, 0, 64);
}

void vdl_Object_obj_credits_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_credits_Alarm_1");
  // Checks again every step while a line is left. This begins only after the last release, so a
  // gap between two lines cannot end the wait early.
  if (Direct_InstanceExists(self, other, game::obj::obj_text)) SetAlarm(self, 1, 1);
}

void vdl_Object_obj_text_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_text_Create_0");
  SetBuiltin(self, game::bv::vspeed, -0.25);
}

// A line is gone once it has risen above the top of the room.
void vdl_Object_obj_text_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_text_Step_0");
  // The text is centred on y, so the margin of 64 keeps a block up to 128 pixels high until it is
  // wholly out of view.
  if (Less(Builtin(self, game::bv::y), -64)) Direct_InstanceDestroy(self, other, 0, nullptr);
}

void vdl_Object_obj_text_Draw_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_text_Draw_0");
  const Ctx ctx{self, other};
  Call(ctx, game::fn::draw_set_halign, {1});
  Call(ctx, game::fn::draw_set_valign, {1});
  Fn(ctx, game::fn::draw_set_colour, {Var(self, iv::color)});
  Val text(ex_input::Text(ctx, Var(self, iv::text)));
  // Rounding keeps the glyphs on whole pixels while y moves by quarters, so the line shifts one
  // pixel every four steps.
  const double x = Num(Call(ctx, game::fn::round, {Builtin(self, game::bv::x)}));
  const double y = Num(Call(ctx, game::fn::round, {Builtin(self, game::bv::y)}));
  DrawText(ctx, x, y, text);
}
