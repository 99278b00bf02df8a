// The mods' sound and debugging calls: stopping the sound effect or music
// the game started last, and the mouse position as two results.
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"

using game::Arg;
using game::Value;

// lua_sound_stop(music): stops the music the game started last when the
// flag is true, else its last sound effect. Before the game has started
// one there is no handle, and nothing is stopped.
SValue* vdl_Script_lua_sound_stop(CInstance* self, CInstance* other, SValue* result, int argc, SValue** args) {
  VD_FRAME("vdl_Script_lua_sound_stop");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  const bool music = Value_ToReal(Arg(argc, args, 0)) > 0.5;
  Value playing("playing"), handle;
  game::CallScript(music ? game::code::music : game::code::sound, self, other, handle.get(), {playing.get()});
  if (Value_Kind(handle.get()) != VALUE_REAL) return result;
  Value stopped;
  game::Call(self, other, stopped.get(), game::fn::audio_stop_sound, {handle.get()});
  return result;
}

// lua_debug_get_mouse_position(): mouse_x and mouse_y, x first.
SValue* vdl_Script_lua_debug_get_mouse_position(CInstance* self, CInstance* other, SValue* result, int argc,
                                                SValue** args) {
  (void)argc;
  (void)args;
  VD_FRAME("vdl_Script_lua_debug_get_mouse_position");
  game::SetResultReal(result, 0.0);
  VD_LINE(1);
  Value x(game::BuiltinReal(self, game::bv::mouse_x)), y(game::BuiltinReal(self, game::bv::mouse_y));
  game::CallScript(game::code::lua_return, self, other, result, {x.get(), y.get()});
  return result;
}

// Sound and debugging names the mods' API offers that do nothing and give 0.
SValue* vdl_Script_lua_sound_add(CInstance*, CInstance*, SValue* result, int, SValue**) {
  game::SetResultReal(result, 0.0);
  return result;
}
SValue* vdl_Script_lua_sound_replace(CInstance*, CInstance*, SValue* result, int, SValue**) {
  game::SetResultReal(result, 0.0);
  return result;
}
SValue* vdl_Script_lua_sound_play(CInstance*, CInstance*, SValue* result, int, SValue**) {
  game::SetResultReal(result, 0.0);
  return result;
}
SValue* vdl_Script_lua_debug_dump_instance_vars(CInstance*, CInstance*, SValue* result, int, SValue**) {
  game::SetResultReal(result, 0.0);
  return result;
}
