// The mods' API of the game itself: the error handler the mod host
// installs, the on-screen print, the object-name lookup the other API
// scripts share, the camera shake, the thumpa shock wave and the frame rate.
// Every API script starts with the number 0 as its result and leaves the
// calling instance's variables as they were.
#include <string>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "data/font.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "modding/api_support.h"
#include "modding/bridge.h"

using game::Arg;
using game::Value;

namespace modding {

int32_t NameToObject(CInstance* self, CInstance* other, const SValue* name) {
  Value full("obj_" + game::TextOf(name));
  Value object(-1.0);
  game::Call(self, other, object.get(), game::fn::asset_get_index, {full.get()});
  Value family(static_cast<double>(game::obj::obj_gameobject));
  Value ancestor;
  game::Call(self, other, ancestor.get(), game::fn::object_is_ancestor, {object.get(), family.get()});
  return ancestor.Real() > 0.5 ? object.Int() : -4;
}

bool TargetNumber(const SValue* target, int32_t* selected) {
  const int kind = Value_Kind(target);
  if (kind != VALUE_REAL && kind != VALUE_BOOL && kind != VALUE_INT32 && kind != VALUE_INT64) return false;
  *selected = Value_ToInt32(const_cast<SValue*>(target));
  return true;
}

CInstance* TargetInstance(CInstance* self, CInstance* other, const SValue* target) {
  int32_t id = 0;
  if (!TargetNumber(target, &id)) return nullptr;
  if (id >= 100000) return Direct_InstanceExists(self, other, id) ? Instance_FindById(id) : nullptr;
  if (id < 0 && id != -3) return nullptr;
  const double found = game::CallNumbers(self, other, game::fn::instance_find, {static_cast<double>(id), 0.0}, -4.0);
  return found >= 100000 ? Instance_FindById(static_cast<int32_t>(found)) : nullptr;
}

void WalkExact(CInstance* self, CInstance* other, int32_t object, const std::function<bool(CInstance*)>& visit) {
  if (object < 0) return;
  for (int32_t i = 0; i < Direct_InstanceNumber(self, other, object); ++i) {
    const double found = game::CallNumbers(self, other, game::fn::instance_find,
                                           {static_cast<double>(object), static_cast<double>(i)}, -4.0);
    CInstance* instance = found >= 100000 ? Instance_FindById(static_cast<int32_t>(found)) : nullptr;
    if (instance == nullptr || instance->object_index != object) continue;
    if (!visit(instance)) return;
  }
}

}  // namespace modding

namespace {

SValue* Empty(SValue* result) {
  game::SetResultReal(result, 0.0);
  return result;
}

// The last error text written to the debug console.
std::string s_logged;

// The first line of the text as the controller's line shows it, on one
// line at the top left above the HUD: cut, with "..." at the end, to what
// fits in the game's width in the line's font.
std::string StatusLine(const std::string& text) {
  const std::string line = text.substr(0, text.find_first_of("\r\n"));
  const double width = Value_ToReal(game::GlobalSlot(game::gv::gw));
  SValue* font = game::GlobalSlot(game::gv::font);
  if (!(width > 0) || Value_Kind(font) == VALUE_UNSET) return line;
  const int32_t kept = Font_GetCurrent();
  Font_SetCurrent(Value_ToInt32(font));
  auto fits = [&](const std::string& candidate) { return Text_StringWidth(candidate.c_str(), -1, -1) <= width; };
  std::string shown = line;
  if (!fits(shown)) {
    // The longest start that ends at a character boundary and fits with
    // "..." after it.
    auto boundary = [&](size_t n) {
      while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
      return n;
    };
    size_t low = 0, high = line.size();
    while (low < high) {
      const size_t middle = boundary((low + high + 1) / 2);
      if (middle > low && fits(line.substr(0, middle) + "...")) {
        low = middle;
      } else {
        high = middle > low ? middle - 1 : low;
      }
    }
    shown = line.substr(0, low) + "...";
  }
  Font_SetCurrent(kept);
  return shown;
}

}  // namespace

void modding::ForgetLoggedError() { s_logged.clear(); }

// lua_handle_error(message, code): "A Lua error occurred: " and the
// message; a message that is no string gives the prefix alone. The whole
// text, with its lines (the traceback the library adds), goes to the debug
// console, once while the same text repeats (a new host starts afresh);
// the controller's line shows its first line (see StatusLine). The code is
// not shown.
SValue* vdl_Script_lua_handle_error(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_handle_error");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const std::string whole = "A Lua error occurred: " + game::TextOf(Arg(argc, args, 0));
  if (whole != s_logged) {
    s_logged = whole;
    modding::ModOutput(whole);
  }
  Value text(StatusLine(whole));
  Value ignored;
  SValue* print_args[] = {text.get()};
  vdl_Script_lua_debug_print(self, other, ignored.get(), 1, print_args);
  return result;
}

// lua_debug_print(text): the value as the persistent controller's message
// for 60 steps. Written inside a with over the controller, so that it does
// nothing (rather than stopping the game) when there is no controller.
SValue* vdl_Script_lua_debug_print(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_debug_print");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const SValue* text = Arg(argc, args, 0);
  game::With(self, other, game::obj::obj_persistent, [&] {
    game::Assign(game::Slot(self, game::iv::message), text);
    game::WriteBuiltin(self, game::bv::alarm, 1, 60.0);
  });
  return result;
}

// lua_name_to_id(name): the object of a mod's name, noone unless it is a
// strict descendant of obj_gameobject.
SValue* vdl_Script_lua_name_to_id(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_name_to_id");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  game::SetResultReal(result, modding::NameToObject(self, other, Arg(argc, args, 0)));
  return result;
}

// lua_camera_shake(steps): how many more steps a running shake of every
// level manager lasts. Below 1 it becomes 1, since an alarm at 0 or below
// never fires and the shake would never end; without a level manager it
// does nothing.
SValue* vdl_Script_lua_camera_shake(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_camera_shake");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  double steps = Value_ToReal(Arg(argc, args, 0));
  if (!(steps >= 1.0)) steps = 1.0;
  game::With(self, other, game::obj::obj_level_manager,
             [&] { game::WriteBuiltin(self, game::bv::alarm, 1, steps); });
  return result;
}

// lua_game_thumpa(x, y): a thumpa shock wave at (x, y); the id is not
// returned, and the caller's `inst` (which instance_create_ext fills) stays.
// The wave counts against the instances a callback may create.
SValue* vdl_Script_lua_game_thumpa(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_game_thumpa");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  if (!modding::CountCreation(self, other)) return result;
  Value kept(game::Slot(self, game::iv::inst));
  Value object(static_cast<double>(game::obj::obj_thumpakiller));
  Value id;
  game::CallScript(game::code::instance_create_ext, self, other, id.get(),
                   {Arg(argc, args, 0), Arg(argc, args, 1), object.get()});
  game::Assign(game::Slot(self, game::iv::inst), kept.get());
  return result;
}

// lua_game_fps(real): fps_real when the flag is true, else fps.
SValue* vdl_Script_lua_game_fps(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  (void)other;
  VD_FRAME("vdl_Script_lua_game_fps");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const bool real = Value_ToReal(Arg(argc, args, 0)) > 0.5;
  game::SetResultReal(result, game::BuiltinReal(self, real ? game::bv::fps_real : game::bv::fps));
  return result;
}

// Names the mods' API offers that do nothing and give 0.
SValue* vdl_Script_lua_api(CInstance*, CInstance*, SValue* result, int, SValue**) { return Empty(result); }
SValue* vdl_Script_lua_camera_instance(CInstance*, CInstance*, SValue* result, int, SValue**) {
  return Empty(result);
}
SValue* vdl_Script_lua_game_pause(CInstance*, CInstance*, SValue* result, int, SValue**) { return Empty(result); }
SValue* vdl_Script_lua_game_load_section(CInstance*, CInstance*, SValue* result, int, SValue**) {
  return Empty(result);
}
SValue* vdl_Script_lua_game_togglet(CInstance*, CInstance*, SValue* result, int, SValue**) { return Empty(result); }
SValue* vdl_Script_lua_game_message(CInstance*, CInstance*, SValue* result, int, SValue**) { return Empty(result); }
