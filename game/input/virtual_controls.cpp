// The on-screen controls of touch mode: the virtual joystick object (it
// tracks the first touch inside its region and draws a base and a knob in
// the GUI layer), the virtual button object (it shows the state of the key
// its virtual key presses), and the scripts that create, configure and end
// them. Both objects end with their room.
//
// A button owns one of the runner's virtual keys. The key is deleted exactly
// once, by whichever comes first: the destroy script, instance_destroy (the
// Destroy event) or the room's end; `_vkey` is -1 afterwards.
#include <cmath>
#include <string>
#include <type_traits>

#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/vm/vm_exec.h"
#include "game_entries.h"
#include "input/ex_input.h"
#include "input/input_table.h"

using namespace ex_input;
namespace fn = game::fn;
namespace iv = game::iv;

namespace {

// Runs the touch controls drawn in the GUI layer. The create scripts make an instance, look up the
// keys of named inputs and undo the instance when a name is unknown, so the inputs have to be
// created first. The joystick's step turns the pointer into an angle and a distance, which its
// draw event and the direction script read. A button instead registers a virtual key that presses
// the real key code, and its step shows that key's state. The other scripts write variables into
// the instances they address.
constexpr int32_t kVirtualControlsJoystick = game::obj::obj_ex_input_joystick;
// As a target this index addresses all button instances, while creation returns the id of a single
// one.
constexpr int32_t kButton = game::obj::obj_ex_input_button;

void Set(CInstance* self, int32_t slot, const SValue* value) { Assign(game::Slot(self, slot), value); }
// Takes plain numbers. The restriction to arithmetic types keeps values and pointers on the
// overload above.
template <typename N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
void Set(CInstance* self, int32_t slot, N number) {
  Set(self, slot, Val(static_cast<double>(number)).get());
}
double VirtualControlsGet(CInstance* self, int32_t slot) { return Num(game::Slot(self, slot)); }

// Whether the point lies in the rectangle given by its far corners, all
// four edges included.
bool InRectangle(double x, double y, double x1, double y1, double x2, double y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// Looks at the mode alone; the separate touch switch is not consulted here.
bool TouchMode(const Ctx& ctx) {
  Val mode(0.0);
  vdl_Script_ex_input_get_mode(ctx.self, ctx.other, mode.get(), 0, nullptr);
  return EqNum(mode, 2);
}

// The key of a named input (the text form of the name is looked up), or -1
// when the input is not in the table.
bool KeyOf(const Ctx& ctx, const SValue* name, Val* key) {
  // The caller's key is written only on success, so a failed look-up leaves it as it was.
  const Val table = Manager(iv::_ex_input_data);
  const Val text(Text(ctx, name));
  const Val row = FindRow(ctx, table, text);
  if (Below(row, 0)) return false;
  *key = Cell(table, 1, Num(row));
  return true;
}

// The four key codes (up, down, left, right) from the names, stopping at the
// first name that is not in the table.
bool SetKeycodes(const Ctx& ctx, CInstance* joystick, const SValue* const names[4]) {
  // Has to keep the order of the names array: up, down, left, right. Codes written before a
  // failing name stay in the joystick.
  static constexpr int32_t kSlots[4] = {iv::_keycode_up, iv::_keycode_down, iv::_keycode_left, iv::_keycode_right};
  for (int i = 0; i < 4; ++i) {
    Val key;
    if (!KeyOf(ctx, names[i], &key)) return false;
    Set(joystick, kSlots[i], key);
  }
  return true;
}

// Deletes the button's virtual key if it still holds one.
void ReleaseKey(const Ctx& ctx, CInstance* button) {
  const SValue* vkey = game::Slot(button, iv::_vkey);
  // A button destroyed before its key was added has no number in this slot, since the create event
  // does not set it; there is nothing to delete then.
  const int kind = Value_Kind(vkey);
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return;
  if (Below(vkey, 0)) return;
  // The key is deleted before the slot is overwritten, because vkey points into that slot. The -1
  // then turns a second call, such as the Destroy event after the destroy script, into a no-op.
  Fn(ctx, fn::virtual_key_delete, {vkey});
  Set(button, iv::_vkey, -1);
}

// draw_set_alpha and draw_sprite, which the game's own code never calls by
// reference: resolved by name at the first call.
Val Draw(const Ctx& ctx, const char* name, int32_t* id, std::initializer_list<const SValue*> args) {
  // The id is kept by the caller, so a resolved name is looked up once. A name that does not
  // resolve draws nothing and gives 0.
  if (*id < 0 && !Function_ResolveName(name, id)) return Val(0.0);
  return FnNumber(ctx, *id, args);
}
Val SetAlpha(const Ctx& ctx, const SValue* alpha) {
  static int32_t id = -1;
  return Draw(ctx, "draw_set_alpha", &id, {alpha});
}
Val DrawSprite(const Ctx& ctx, const SValue* sprite, double image, double x, double y) {
  static int32_t id = -1;
  return Draw(ctx, "draw_sprite", &id, {sprite, Val(image), Val(x), Val(y)});
}

void DestroyInstance(CInstance* self, CInstance* other) { Direct_InstanceDestroy(self, other, 0, nullptr); }

// Runs the body for every instance the target addresses (a `with` block);
// the count of instances visited.
template <typename Body>
int ForEach(const Ctx& ctx, const SValue* target, Body body) {
  // Local copies, because the with block switches them to the instance being visited; the body
  // therefore gets that instance as self and the caller's context stays unchanged.
  CInstance* s = ctx.self;
  CInstance* o = ctx.other;
  int count = 0;
  game::With(s, o, Value_ToInt32(const_cast<SValue*>(target)), [&] {
    ++count;
    body(Ctx{s, o});
  });
  return count;
}

// Writes the values into the first instance addressed only; 1 when there
// was one.
SValue* SetFirst(const Ctx& ctx, const SValue* target, SValue* result,
                 std::initializer_list<std::pair<int32_t, const SValue*>> values) {
  bool done = false;
  ForEach(ctx, target, [&](const Ctx& c) {
    // The loop still visits the remaining instances, so the flag is what limits the write to the
    // first.
    if (done) return;
    done = true;
    for (const auto& [slot, value] : values) Set(c.self, slot, value);
  });
  return Return(result, done ? 1 : 0);
}

}  // namespace

// ---- obj_ex_input_joystick ----

void vdl_Object_obj_ex_input_joystick_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_joystick_Create_0");
  const Ctx ctx{self, other};
  Set(self, iv::_region_x, 0);
  Set(self, iv::_region_y, 0);
  // The default region is the left two thirds of the GUI at full height: a width of 1280 gives
  // about 853.
  Set(self, iv::_region_width, Num(Fn(ctx, fn::display_get_gui_width, {})) / 1.5);
  Set(self, iv::_region_height, Num(Fn(ctx, fn::display_get_gui_height, {})));
  Set(self, iv::_xstart, -1);
  Set(self, iv::_ystart, -1);
  Set(self, iv::_direction, 0);
  Set(self, iv::_distance, 0);
  // -1 means no direction, so the direction script answers -1 until the stick is moved. Sprites,
  // half sizes and key codes are filled in by the create script after this event.
  Set(self, iv::_rel_distance, -1);
  Set(self, iv::_is_pressed, 0);
  Set(self, iv::_display_scale, 1);
  Set(self, iv::_alpha, 1);
  Set(self, iv::_visible, 1);
}

// Reads the pointer, starts a drag when a press falls inside the region, updates angle and
// distance while it lasts and resets them on release. The order matters: a press sets the anchor
// before it is used, and a release overrides the values just computed.
void vdl_Object_obj_ex_input_joystick_Step_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_joystick_Step_0");
  const Ctx ctx{self, other};
  // In other modes nothing is updated and the variables keep their last values.
  if (!TouchMode(ctx)) return;
  double mx = 0, my = 0;
  // Full screen uses raw device or display positions, multiplied by the display scale; in a window
  // the window's own position is taken unscaled.
  if (Truthy(Fn(ctx, fn::window_get_fullscreen, {}))) {
    Val mobile(0.0);
    vdl_Script_ex_input_os_is_mobile(self, other, mobile.get(), 0, nullptr);
    const double scale = VirtualControlsGet(self, iv::_display_scale);
    if (Truthy(mobile)) {
      // Device 0 is the first touch; further fingers are not tracked.
      mx = Num(Fn(ctx, fn::device_mouse_raw_x, {Val(0.0)})) * scale;
      my = Num(Fn(ctx, fn::device_mouse_raw_y, {Val(0.0)})) * scale;
    } else {
      mx = Num(Fn(ctx, fn::display_mouse_get_x, {})) * scale;
      my = Num(Fn(ctx, fn::display_mouse_get_y, {})) * scale;
    }
  } else {
    mx = Num(Fn(ctx, fn::window_mouse_get_x, {}));
    my = Num(Fn(ctx, fn::window_mouse_get_y, {}));
  }
  const Val left(1.0);
  // The region is tested at the moment of the press only, so a finger may leave it while dragging
  // without ending the drag.
  if (Truthy(Fn(ctx, fn::mouse_check_button_pressed, {left})) &&
      InRectangle(mx, my, VirtualControlsGet(self, iv::_region_x), VirtualControlsGet(self, iv::_region_y), VirtualControlsGet(self, iv::_region_width),
                  VirtualControlsGet(self, iv::_region_height))) {
    // The base is anchored where the finger lands, not at a fixed place.
    Set(self, iv::_xstart, mx);
    Set(self, iv::_ystart, my);
    Set(self, iv::_is_pressed, 1);
  }
  const double xs = VirtualControlsGet(self, iv::_xstart), ys = VirtualControlsGet(self, iv::_ystart);
  if (EqNum(game::Slot(self, iv::_is_pressed), 1)) {
    // The tiny offset keeps both arguments from being zero in the step of the press, when finger
    // and anchor coincide; the angle is then 0.
    const Val angle = Fn(ctx, fn::arctan2, {Val(my - ys), Val(mx - xs + 0.000001)});
    // This angle is measured with y pointing down, as the draw event needs. A finger 30 pixels
    // above the anchor gives about -90 here, while _rel_distance below becomes 90, which the
    // direction script reads as up.
    Set(self, iv::_direction, Fn(ctx, fn::radtodeg, {angle}));
    Set(self, iv::_distance, std::sqrt((mx - xs) * (mx - xs) + (my - ys) * (my - ys)));
  }
  if (Truthy(Fn(ctx, fn::mouse_check_button_released, {left}))) {
    Set(self, iv::_is_pressed, 0);
    // The distance of -1 also keeps the dead-zone test below from passing after a release.
    Set(self, iv::_direction, -1);
    Set(self, iv::_distance, -1);
  }
  // Cleared each step, so an old direction does not outlive the movement that made it.
  Set(self, iv::_rel_distance, -1);
  // Dead zone of 15 pixels: a finger 10 away leaves the direction at -1, one 20 away stores its
  // angle.
  if (std::fabs(VirtualControlsGet(self, iv::_distance)) > 15 + g_MathEpsilon) {
    Set(self, iv::_rel_distance, Direct_PointDirection(static_cast<float>(xs), static_cast<float>(ys),
                                                       static_cast<float>(mx), static_cast<float>(my)));
  }
}

// A Draw event, even an empty one, replaces GameMaker's default drawing of the sprite; the picture
// comes from the GUI event below.
void vdl_Object_obj_ex_input_joystick_Draw_0(CInstance*, CInstance*) {
  VD_FRAME("vdl_Object_obj_ex_input_joystick_Draw_0");
}

void vdl_Object_obj_ex_input_joystick_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_joystick_Draw_64");
  const Ctx ctx{self, other};
  // The stick is shown during a drag only, and hiding it does not stop the step from tracking.
  if (!TouchMode(ctx) || EqNum(game::Slot(self, iv::_visible), 0) || !EqNum(game::Slot(self, iv::_is_pressed), 1))
    return;
  SetAlpha(ctx, game::Slot(self, iv::_alpha));
  const double xs = VirtualControlsGet(self, iv::_xstart), ys = VirtualControlsGet(self, iv::_ystart);
  DrawSprite(ctx, game::Slot(self, iv::_sprite_bottom), 0, xs, ys);
  // _width is half the base sprite's width, so the knob stays within that radius: with a base 128
  // wide, a finger 100 away draws the knob at 64. The direction was already settled in the step.
  if (VirtualControlsGet(self, iv::_distance) > VirtualControlsGet(self, iv::_width) + g_MathEpsilon) Set(self, iv::_distance, game::Slot(self, iv::_width));
  // Converts degrees to radians for cos and sin; y grows downward here as in the stored angle, so
  // no sign is flipped.
  const double a = VirtualControlsGet(self, iv::_direction) * 3.14159265358979 / 180;
  const double d = VirtualControlsGet(self, iv::_distance);
  DrawSprite(ctx, game::Slot(self, iv::_sprite_top), 0, xs + std::cos(a) * d, ys + std::sin(a) * d);
  // The alpha is global drawing state; without the reset, later drawing would take on the
  // control's transparency.
  SetAlpha(ctx, Val(1.0));
}

// ---- obj_ex_input_button ----

void vdl_Object_obj_ex_input_button_Create_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_ex_input_button_Create_0");
  Set(self, iv::_alpha, 1);
  // Stays -1 until the create script has found the input's key.
  Set(self, iv::_keycode, -1);
  // Stops the animation, because the step picks the frame itself.
  self->image_speed = 0;
}

// Frame 1 shows the key held and frame 0 released. The key's state is read, not the touch, so a
// physical key with the same code lights the button as well.
void vdl_Object_obj_ex_input_button_Step_0(CInstance* self, CInstance*) {
  VD_FRAME("vdl_Object_obj_ex_input_button_Step_0");
  self->image_index = KeyHeld(game::Slot(self, iv::_keycode)) ? 1 : 0;
}

void vdl_Object_obj_ex_input_button_Draw_0(CInstance*, CInstance*) { VD_FRAME("vdl_Object_obj_ex_input_button_Draw_0"); }

// Draws at _x and _y, the GUI position given at creation, as the instance itself sits at 0, 0.
// Unlike the joystick, a button is drawn in any mode.
void vdl_Object_obj_ex_input_button_Draw_64(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_button_Draw_64");
  const Ctx ctx{self, other};
  SetAlpha(ctx, game::Slot(self, iv::_alpha));
  DrawSprite(ctx, game::Slot(self, iv::_sprite), self->image_index, VirtualControlsGet(self, iv::_x), VirtualControlsGet(self, iv::_y));
  SetAlpha(ctx, Val(1.0));
}

// Also runs when the create script gives up on a button or the destroy script ends one; in both
// cases no key is held by then.
void vdl_Object_obj_ex_input_button_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_button_Destroy_0");
  ReleaseKey(Ctx{self, other}, self);
}

// Leaving a room removes instances without their Destroy event, so the virtual key has to be given
// back here.
void vdl_Object_obj_ex_input_button_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_ex_input_button_Other_5");
  ReleaseKey(Ctx{self, other}, self);
}

// ---- scripts ----

SValue* vdl_Script_ex_input_virtual_button_create(CInstance* self, CInstance* other, SValue* result, int argc,
                                                  SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_button_create");
  const Ctx ctx{self, other};
  // The create event runs inside this call, so the values written below replace its defaults.
  const int32_t id = Direct_InstanceCreate(0, 0, kButton);
  bool found = false;
  ForEach(ctx, Val(id), [&](const Ctx& c) {
    Set(c.self, iv::_sprite, Arg(argc, args, 1));
    Set(c.self, iv::_x, Arg(argc, args, 2));
    Set(c.self, iv::_y, Arg(argc, args, 3));
    Val key;
    // An unknown input ends the new button before any virtual key exists, and the script answers
    // -1.
    if (!KeyOf(c, Arg(argc, args, 0), &key)) {
      DestroyInstance(c.self, c.other);
      return;
    }
    found = true;
    Set(c.self, iv::_keycode, key);
    const SValue* sprite = game::Slot(c.self, iv::_sprite);
    // The touch area takes the sprite's size with its corner at _x, _y, so picture and area line
    // up for a sprite whose origin is its top left corner.
    const Val w = Fn(c, fn::sprite_get_width, {sprite});
    const Val h = Fn(c, fn::sprite_get_height, {sprite});
    Set(c.self, iv::_vkey,
        Fn(c, fn::virtual_key_add, {game::Slot(c.self, iv::_x), game::Slot(c.self, iv::_y), w, h, key}));
  });
  return Return(result, found ? id : -1);
}

// The target may be one id or the object index, which ends all buttons. Answers 0 even when
// nothing was addressed.
SValue* vdl_Script_ex_input_virtual_button_destroy(CInstance* self, CInstance* other, SValue* result, int argc,
                                                   SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_button_destroy");
  ForEach(Ctx{self, other}, Arg(argc, args, 0), [&](const Ctx& c) {
    // Released first; the Destroy event that follows then finds -1 and does nothing.
    ReleaseKey(c, c.self);
    DestroyInstance(c.self, c.other);
  });
  return Return(result, 0);
}

// Changes the drawing only; a button at alpha 0 still presses its key.
SValue* vdl_Script_ex_input_virtual_button_set_alpha(CInstance* self, CInstance* other, SValue* result, int argc,
                                                     SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_button_set_alpha");
  ForEach(Ctx{self, other}, Arg(argc, args, 0), [&](const Ctx& c) { Set(c.self, iv::_alpha, Arg(argc, args, 1)); });
  return Return(result, 0);
}

// Arguments 0 to 3 name the inputs for up, down, left and right, 4 is the knob's sprite and 5 the
// base's. Returns the instance id, or -1 when a name is not in the table.
SValue* vdl_Script_ex_input_virtual_joystick_create(CInstance* self, CInstance* other, SValue* result, int argc,
                                                    SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_create");
  const Ctx ctx{self, other};
  const int32_t id = Direct_InstanceCreate(0, 0, kVirtualControlsJoystick);
  bool complete = false;
  ForEach(ctx, Val(id), [&](const Ctx& c) {
    Set(c.self, iv::_sprite_top, Arg(argc, args, 4));
    Set(c.self, iv::_sprite_bottom, Arg(argc, args, 5));
    const SValue* base = game::Slot(c.self, iv::_sprite_bottom);
    // Half the base's width is the knob's reach in the draw event.
    Set(c.self, iv::_width, Num(Fn(c, fn::sprite_get_width, {base})) / 2);
    Set(c.self, iv::_height, Num(Fn(c, fn::sprite_get_height, {base})) / 2);
    const SValue* names[4] = {Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3)};
    complete = SetKeycodes(c, c.self, names);
    // A joystick without all four key codes would answer the checks with
    // unset codes: it is ended before the failure is returned.
    if (!complete) DestroyInstance(c.self, c.other);
  });
  if (!complete) return Return(result, -1);
  Say("exInput: Created virtual joystick");
  return Return(result, id);
}

// A joystick holds no virtual key, so ending the instance is enough. The message is written once
// for each instance ended.
SValue* vdl_Script_ex_input_virtual_joystick_destroy(CInstance* self, CInstance* other, SValue* result, int argc,
                                                     SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_destroy");
  ForEach(Ctx{self, other}, Arg(argc, args, 0), [&](const Ctx& c) {
    DestroyInstance(c.self, c.other);
    Say("exInput: Destroyed virtual joystick");
  });
  return Return(result, 0);
}

SValue* vdl_Script_ex_input_virtual_joystick_set_alpha(CInstance* self, CInstance* other, SValue* result, int argc,
                                                       SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_set_alpha");
  ForEach(Ctx{self, other}, Arg(argc, args, 0), [&](const Ctx& c) { Set(c.self, iv::_alpha, Arg(argc, args, 1)); });
  return Return(result, 0);
}

// A value of 0 hides the stick; tracking and the checks go on as before.
SValue* vdl_Script_ex_input_virtual_joystick_set_visibility(CInstance* self, CInstance* other, SValue* result,
                                                            int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_set_visibility");
  ForEach(Ctx{self, other}, Arg(argc, args, 0),
          [&](const Ctx& c) { Set(c.self, iv::_visible, Arg(argc, args, 1)); });
  return Return(result, 0);
}

// The scale takes effect in full screen only, where the step multiplies the pointer position by
// it. Returns 1 if a joystick was addressed, else 0.
SValue* vdl_Script_ex_input_virtual_joystick_set_display_scale(CInstance* self, CInstance* other, SValue* result,
                                                               int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_set_display_scale");
  return SetFirst(Ctx{self, other}, Arg(argc, args, 0), result, {{iv::_display_scale, Arg(argc, args, 1)}});
}

// The step reads the region when a press arrives, so a drag in progress is not affected. The
// values go into the first joystick addressed; 0 is returned when there is none.
SValue* vdl_Script_ex_input_virtual_joystick_set_region(CInstance* self, CInstance* other, SValue* result, int argc,
                                                        SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_set_region");
  return SetFirst(Ctx{self, other}, Arg(argc, args, 0), result,
                  {{iv::_region_x, Arg(argc, args, 1)},
                   {iv::_region_y, Arg(argc, args, 2)},
                   {iv::_region_width, Arg(argc, args, 3)},
                   {iv::_region_height, Arg(argc, args, 4)}});
}

// Rebinds the directions from names given in the order up, down, left, right. Returns -1 when a
// name is unknown, else 0, also when no joystick was addressed.
SValue* vdl_Script_ex_input_virtual_joystick_set_keycodes(CInstance* self, CInstance* other, SValue* result,
                                                          int argc, SValue** args) {
  VD_FRAME("vdl_Script_ex_input_virtual_joystick_set_keycodes");
  bool missing = false;
  const SValue* names[4] = {Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3), Arg(argc, args, 4)};
  ForEach(Ctx{self, other}, Arg(argc, args, 0), [&](const Ctx& c) {
    // After the first failure the remaining joysticks are left alone; codes written up to then
    // stay.
    if (!missing && !SetKeycodes(c, c.self, names)) missing = true;
  });
  return Return(result, missing ? -1 : 0);
}
