// The screens before the first level: the intro's two captions, the title
// logo, and the first-time controls set-up that binds the eight inputs and
// writes the controls file. Each caption and the logo fade in by 1/64 a
// step, stay 180 steps and fade out; a key press starts the fade-out.
#include "builtins/direct_calls.h"
#include "framework/screens_support.h"
#include "game_entries.h"
#include "run/io_main.h"

using namespace screens;
namespace iv = game::iv;

namespace {

constexpr double kFade = 0.015625;  // 1/64 of opacity per step
constexpr double kStay = 180;
constexpr double kScreensIntroWhite = 16777215;

const char* const kDisclaimer =
    "- Disclaimer -\r\n\r\n"
    "This game is an unofficial work made by fans.#"
    "It is given away for free and may not be sold.#"
    "It is not connected to any company or publisher.#"
    "All of its art, music and code were made for it.#"
    "Please enjoy it and share it with your friends!";

// The cycle of a caption or the logo while `phase` is 0: fade in, then arm
// the stay once.
void FadeInOrStay(CInstance* self) {
  if (Less(Real(self, iv::alpha), 1)) {
    Add(self, iv::alpha, kFade);
  } else if (!(Alarm(self, 0) > 0.5)) {
    SetAlarm(self, 0, kStay);
  }
}

// A key press: the fade-out starts and a pending stay is dropped.
void FadeOutNow(CInstance* self) {
  Set(self, iv::phase, 1);
  SetAlarm(self, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------- intro

void vdl_Object_obj_intro_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_intro_Create_0");
  Set(self, iv::alpha, 0);
  Set(self, iv::phase, 0);
  Set(self, iv::text_no, 0);
  VD_LINE(2);
  SetElement(self, iv::text, 0, Val(kDisclaimer));
  SetElement(self, iv::text, 1, Val("- Ombrel Team -#Presents"));
  VD_LINE(3);
  Set(self, iv::ready, 0);
  SetAlarm(self, 1, 60);
}

void vdl_Object_obj_intro_Alarm_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_intro_Alarm_1");
  Set(self, iv::ready, 1);
}

void vdl_Object_obj_intro_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_intro_Alarm_0");
  Set(self, iv::phase, 1);
}

void vdl_Object_obj_intro_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_intro_Step_0");
  if (!Truthy(Var(self, iv::ready))) return;
  VD_LINE(2);
  if (Truthy(Var(self, iv::phase))) {
    if (Above(Real(self, iv::alpha), 0)) {
      Add(self, iv::alpha, -kFade);
    } else if (Equal(Real(self, iv::text_no), 1)) {
      Direct_InstanceDestroy(self, other, 0, nullptr);
      Direct_InstanceCreate(0, 0, game::obj::obj_titlescreen);
    } else {
      Add(self, iv::text_no, 1);
      Set(self, iv::phase, 0);
    }
    return;
  }
  VD_LINE(3);
  FadeInOrStay(self);
}

void vdl_Object_obj_intro_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_intro_Draw_64");
  const Ctx ctx{self, other};
  TextState(ctx, kScreensIntroWhite, game::fnt::fnt_small, 1, 1);
  Call(ctx, game::fn::draw_set_alpha, {Real(self, iv::alpha)});
  VD_LINE(2);
  const Val caption = Element(self, iv::text, static_cast<int32_t>(Real(self, iv::text_no)));
  DrawText(ctx, GuiWidth(ctx) / 2, GuiHeight(ctx) / 2, caption);
  VD_LINE(3);
  Call(ctx, game::fn::draw_set_alpha, {1});
  Call(ctx, game::fn::draw_set_halign, {0});
  Call(ctx, game::fn::draw_set_valign, {0});
}

void vdl_Object_obj_intro_KeyPress_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_intro_KeyPress_1");
  FadeOutNow(self);
}

// ---------------------------------------------------------------- title

void vdl_Object_obj_titlescreen_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_titlescreen_Create_0");
  Set(self, iv::alpha, 0);
  Set(self, iv::phase, 0);
  SetBuiltin(self, game::bv::image_xscale, 0.90625);
  SetBuiltin(self, game::bv::image_yscale, 0.90625);
}

void vdl_Object_obj_titlescreen_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_titlescreen_Alarm_0");
  Set(self, iv::phase, 1);
}

void vdl_Object_obj_titlescreen_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_titlescreen_Step_0");
  if (Truthy(Var(self, iv::phase))) {
    if (Above(Real(self, iv::alpha), 0)) {
      Add(self, iv::alpha, -kFade);
    } else {
      LeaveScreen(self, other);
    }
  } else {
    FadeInOrStay(self);
  }
  VD_LINE(3);
  // The logo grows in every step, also in the one that ends the screen.
  SetBuiltin(self, game::bv::image_xscale, Builtin(self, game::bv::image_xscale) + 0.000244140625);
  SetBuiltin(self, game::bv::image_yscale, Builtin(self, game::bv::image_yscale) + 0.000244140625);
}

void vdl_Object_obj_titlescreen_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_titlescreen_Draw_64");
  const Ctx ctx{self, other};
  Call(ctx, game::fn::texture_set_interpolation, {1});
  Call(ctx, game::fn::draw_sprite_ext,
       {static_cast<double>(game::spr::spr_title), 0, 960, 540, Builtin(self, game::bv::image_xscale),
        Builtin(self, game::bv::image_yscale), 0, kScreensIntroWhite, Real(self, iv::alpha)});
  Call(ctx, game::fn::texture_set_interpolation, {0});
}

void vdl_Object_obj_titlescreen_KeyPress_1(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_titlescreen_KeyPress_1");
  FadeOutNow(self);
}

// ---------------------------------------------------------------- first-time set-up

namespace {

// The inputs asked for, in order, with the gamepad button bound beside the
// key the player presses.
struct Prompt {
  const char* shown;
  const char* input;
  double button;
};
constexpr Prompt kPrompts[8] = {
    {"Up", "up", 32781},       {"Down", "down", 32782}, {"Left", "left", 32783},    {"Right", "right", 32784},
    {"Jump", "jump", 32769},   {"Run", "run", 32771},   {"Start", "start", 32778}, {"Select", "select", 32777},
};

// The first and last key codes the Key Press event reports.
constexpr int32_t kFirstKey = 8, kLastKey = 255;

// The key that went down in this step. The key held now is not enough: a
// quick tap is already released when the step runs (no key is held, 0),
// and a tap made while another key is held leaves that older key as the
// held one. The held key is taken when it is itself new in this step (of
// several new keys, the one pressed last); otherwise the lowest code that
// went down. 0 when no key went down.
int32_t KeyPressedNow(const Ctx& ctx) {
  const double held = Builtin(ctx.self, game::bv::keyboard_key);
  if (held >= kFirstKey && held <= kLastKey && Truthy(Call(ctx, game::fn::keyboard_check_pressed, {held})))
    return static_cast<int32_t>(held);
  for (int32_t key = kFirstKey; key <= kLastKey; ++key) {
    if (Truthy(Call(ctx, game::fn::keyboard_check_pressed, {static_cast<double>(key)}))) return key;
  }
  return 0;
}

// The system keys work on every screen and are never bound: Alt (either
// one), any key pressed while Alt is held, and F11.
constexpr int32_t kKeyAlt = 18, kKeyLeftAlt = 164, kKeyRightAlt = 165, kKeyF11 = 122;
bool SystemKey(int32_t pressed) {
  return pressed == kKeyAlt || pressed == kKeyLeftAlt || pressed == kKeyRightAlt || pressed == kKeyF11 ||
         IO_KeyIsDown(kKeyAlt);
}

void Bind(CInstance* self, CInstance* other, const Prompt& prompt, int32_t pressed) {
  Val name(prompt.input), key(static_cast<double>(pressed)), button(prompt.button), result;
  game::CallScript(game::code::ex_input_create, self, other, result.get(), {name.get(), key.get(), button.get()});
}

}  // namespace

void vdl_Object_obj_firsttimesetup_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_firsttimesetup_Create_0");
  const Ctx ctx{self, other};
  Set(self, iv::alpha, 1);
  Set(self, iv::phase, 0);
  Set(self, iv::done, 0);
  Set(self, iv::step, 0);
  Set(self, iv::slide, GuiWidth(ctx) * -0.5);
  VD_LINE(2);
  for (int32_t i = 0; i < 8; ++i) SetElement(self, iv::key_text, i + 1, Val(kPrompts[i].shown));
}

void vdl_Object_obj_firsttimesetup_KeyPress_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_firsttimesetup_KeyPress_1");
  const Ctx ctx{self, other};
  const int32_t pressed = KeyPressedNow(ctx);
  if (SystemKey(pressed)) return;
  if (Truthy(Var(self, iv::done))) {
    FadeOutNow(self);
    return;
  }
  VD_LINE(2);
  const double step = Real(self, iv::step);
  // A prompt waits for a real key: a binding of key 0 is never made, so
  // the controls file never holds one.
  if (AtLeast(step, 1) && pressed == 0) return;
  if (AtLeast(step, 8)) {
    Bind(self, other, kPrompts[7], pressed);
    Val keyboard(0.0), result;
    game::CallScript(game::code::ex_input_set_mode, self, other, result.get(), {keyboard.get()});
    game::CallScript(game::code::ex_input_config_save, self, other, result.get(),
                     {game::GlobalSlot(game::gv::controls_file)});
    Set(self, iv::done, 1);
    SetAlarm(self, 0, kStay);
    return;
  }
  VD_LINE(3);
  const int32_t asked = static_cast<int32_t>(step + g_MathEpsilon);
  if (asked >= 1 && asked <= 7) Bind(self, other, kPrompts[asked - 1], pressed);
  Add(self, iv::step, 1);
}

void vdl_Object_obj_firsttimesetup_Alarm_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_firsttimesetup_Alarm_0");
  Set(self, iv::phase, 1);
}

void vdl_Object_obj_firsttimesetup_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_firsttimesetup_Step_0");
  if (Truthy(Var(self, iv::done))) {
    if (!Truthy(Var(self, iv::phase))) return;
    if (Above(Real(self, iv::alpha), 0)) {
      Add(self, iv::alpha, -0.03125);
    } else {
      Direct_InstanceDestroy(self, other, 0, nullptr);
      Direct_RoomGotoNext();
    }
    return;
  }
  VD_LINE(2);
  const Ctx ctx{self, other};
  const double rest = GuiWidth(ctx) / 2;
  const double slide = Real(self, iv::slide) + 256;
  Set(self, iv::slide, Less(slide, rest) ? slide : rest);
}

void vdl_Object_obj_firsttimesetup_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_firsttimesetup_Draw_64");
  const Ctx ctx{self, other};
  TextState(ctx, kScreensIntroWhite, game::fnt::fnt_small, 1, 1);
  const double slide = Real(self, iv::slide);
  const double middle = GuiHeight(ctx) / 2;
  VD_LINE(2);
  if (!Truthy(Var(self, iv::done))) {
    const double step = Real(self, iv::step);
    if (Equal(step, 0)) {
      DrawText(ctx, slide, middle - 256, Val("Whoa whoa whoa, hold on!!!"));
      Call(ctx, game::fn::draw_set_font, {static_cast<double>(game::fnt::fnt_smaller)});
      DrawText(ctx, slide, middle,
               Val("It seems like this is your first time opening this game,#so we gotta set the keys first."));
      Call(ctx, game::fn::draw_set_font, {static_cast<double>(game::fnt::fnt_small)});
      DrawText(ctx, slide, middle + 256, Val("Press any key to continue!"));
    } else {
      const Val shown = Element(self, iv::key_text, static_cast<int32_t>(step + g_MathEpsilon));
      DrawText(ctx, slide, middle, Val("Press the \"" + ex_input::Text(ctx, shown) + "\" key."));
    }
  } else {
    VD_LINE(3);
    Call(ctx, game::fn::draw_set_alpha, {Real(self, iv::alpha)});
    DrawText(ctx, GuiWidth(ctx) / 2, middle, Val("And that's it!##You can finally start to have some fun!"));
    Call(ctx, game::fn::draw_set_alpha, {1});
  }
  VD_LINE(4);
  Call(ctx, game::fn::draw_set_halign, {0});
  Call(ctx, game::fn::draw_set_valign, {0});
}
