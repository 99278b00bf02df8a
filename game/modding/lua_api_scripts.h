// The game scripts that Lua mods may run, with the Lua global each is
// offered under. The Lua extension registers exactly these globals in every
// state, and the game's request loop serves requests only for these
// scripts, so both sides refuse any other index. The indices are the ones
// gamedata-codegen writes from the manifest (game_constants.h).
//
// The operations of the API are offered under their script names without
// "lua_"; the three whose results the prelude wraps in instance handles
// carry "_womt" after that. The reply scripts and the easing and palette
// scripts keep their whole names.
#pragma once

#include <cstdint>

#include "game_constants.h"

// What each script takes from Lua, one letter per argument in order. The
// library checks a call against it before the request is made: an argument
// that does not fit is a Lua error in the mod, and the script is given
// exactly these arguments.
//   t  a target: an object name, or a whole number from -4 to 2^31 - 1
//   s  a string (a number is taken as its text)
//   n  a finite number (a string that reads as one is taken as the number)
//   r  any number, NaN and the infinities too (the easing curves' maths)
//   i  a whole number from -2^31 to 2^31 - 1 (a resource index)
//   c  a frame count: a whole number from 1 to kLuaMaxFrames
//   b  a flag: a boolean, a number or nil (given as false)
//   v  a plain value: nil, a boolean, a number or a string
//   ?  after a letter: the argument may be nil or absent (a number: given as 0)
//   *  any values, unchecked, all passed on (the scripts that ignore them
//      and the reply scripts)
// Arguments past the letters are not passed on.
struct LuaApiScript {
  const char* luaName;
  int32_t script;
  const char* takes;
};

// The most frames a mod's sprite strip is cut into: the widest image the
// game loads has 16,384 pixels, and a frame has at least one of them.
inline constexpr int32_t kLuaMaxFrames = 16384;

inline constexpr LuaApiScript kLuaApiScripts[] = {
    {"api", game::scr::lua_api, "*"},
    {"debug_print", game::scr::lua_debug_print, "v"},
    {"name_to_id", game::scr::lua_name_to_id, "s"},
    {"camera_instance", game::scr::lua_camera_instance, "*"},
    {"camera_shake", game::scr::lua_camera_shake, "n"},
    {"game_fps", game::scr::lua_game_fps, "b"},
    {"game_load_section", game::scr::lua_game_load_section, "*"},
    {"handle_error", game::scr::lua_handle_error, "vn?"},
    {"game_message", game::scr::lua_game_message, "*"},
    {"game_pause", game::scr::lua_game_pause, "*"},
    {"game_thumpa", game::scr::lua_game_thumpa, "nn"},
    {"collision_basic", game::scr::lua_collision_basic, "tt"},
    {"collision_rectangle", game::scr::lua_collision_rectangle, "tnnnn"},
    {"collision_circle", game::scr::lua_collision_circle, "tnnn"},
    {"game_togglet", game::scr::lua_game_togglet, "*"},
    {"debug_dump_instance_vars", game::scr::lua_debug_dump_instance_vars, "*"},
    {"debug_get_mouse_position", game::scr::lua_debug_get_mouse_position, ""},
    {"var_get", game::scr::lua_var_get, "ts"},
    {"var_set", game::scr::lua_var_set, "tsv"},
    {"object_get", game::scr::lua_object_get, "t"},
    {"enemy_get_all_string", game::scr::lua_enemy_get_all_string, ""},
    {"enemy_kill", game::scr::lua_enemy_kill, "tb"},
    {"instance_add_motion", game::scr::lua_instance_add_motion, "tnn"},
    {"instance_create_womt", game::scr::lua_instance_create, "snn"},
    {"instance_destroy", game::scr::lua_instance_destroy, "t"},
    {"instance_exists", game::scr::lua_instance_exists, "t"},
    {"instance_get_womt", game::scr::lua_instance_get, "nn"},
    {"instance_get_all_string", game::scr::lua_instance_get_all_string, "s"},
    {"instance_number", game::scr::lua_instance_number, "s"},
    {"player_instance_womt", game::scr::lua_player_instance, ""},
    {"sound_add", game::scr::lua_sound_add, "*"},
    {"sound_play", game::scr::lua_sound_play, "*"},
    {"sound_replace", game::scr::lua_sound_replace, "*"},
    {"sound_stop", game::scr::lua_sound_stop, "b"},
    {"sprite_add", game::scr::lua_sprite_add, "scbn?n?"},
    {"sprite_replace", game::scr::lua_sprite_replace, "sscbn?n?"},
    {"alarm_get", game::scr::lua_alarm_get, "s"},
    {"alarm_set", game::scr::lua_alarm_set, "sn"},
    {"alarm_stop", game::scr::lua_alarm_stop, "s"},
    {"alarm_stop_all", game::scr::lua_alarm_stop_all, ""},
    {"lua_return", game::scr::lua_return, "*"},
    {"lua_return_w", game::scr::lua_return_w, "*"},
    {"lua_return_add", game::scr::lua_return_add, "*"},
    {"scr_ease_in_back", game::scr::scr_ease_in_back, "rrrr"},
    {"scr_ease_in_bounce", game::scr::scr_ease_in_bounce, "rrrr"},
    {"scr_ease_in_circ", game::scr::scr_ease_in_circ, "rrrr"},
    {"scr_ease_in_cubic", game::scr::scr_ease_in_cubic, "rrrr"},
    {"scr_ease_in_elastic", game::scr::scr_ease_in_elastic, "rrrr"},
    {"scr_ease_in_expo", game::scr::scr_ease_in_expo, "rrrr"},
    {"scr_ease_in_quad", game::scr::scr_ease_in_quad, "rrrr"},
    {"scr_ease_in_quart", game::scr::scr_ease_in_quart, "rrrr"},
    {"scr_ease_in_quint", game::scr::scr_ease_in_quint, "rrrr"},
    {"scr_ease_in_sine", game::scr::scr_ease_in_sine, "rrrr"},
    {"scr_ease_inout_back", game::scr::scr_ease_inout_back, "rrrr"},
    {"scr_ease_inout_bounce", game::scr::scr_ease_inout_bounce, "rrrr"},
    {"scr_ease_inout_circ", game::scr::scr_ease_inout_circ, "rrrr"},
    {"scr_ease_inout_cubic", game::scr::scr_ease_inout_cubic, "rrrr"},
    {"scr_ease_inout_elastic", game::scr::scr_ease_inout_elastic, "rrrr"},
    {"scr_ease_inout_expo", game::scr::scr_ease_inout_expo, "rrrr"},
    {"scr_ease_inout_quad", game::scr::scr_ease_inout_quad, "rrrr"},
    {"scr_ease_inout_quart", game::scr::scr_ease_inout_quart, "rrrr"},
    {"scr_ease_inout_quint", game::scr::scr_ease_inout_quint, "rrrr"},
    {"scr_ease_inout_sine", game::scr::scr_ease_inout_sine, "rrrr"},
    {"scr_ease_linear", game::scr::scr_ease_linear, "rrrr"},
    {"scr_ease_out_back", game::scr::scr_ease_out_back, "rrrr"},
    {"scr_ease_out_bounce", game::scr::scr_ease_out_bounce, "rrrr"},
    {"scr_ease_out_circ", game::scr::scr_ease_out_circ, "rrrr"},
    {"scr_ease_out_cubic", game::scr::scr_ease_out_cubic, "rrrr"},
    {"scr_ease_out_elastic", game::scr::scr_ease_out_elastic, "rrrr"},
    {"scr_ease_out_expo", game::scr::scr_ease_out_expo, "rrrr"},
    {"scr_ease_out_quad", game::scr::scr_ease_out_quad, "rrrr"},
    {"scr_ease_out_quart", game::scr::scr_ease_out_quart, "rrrr"},
    {"scr_ease_out_quint", game::scr::scr_ease_out_quint, "rrrr"},
    {"scr_ease_out_sine", game::scr::scr_ease_out_sine, "rrrr"},
    {"scr_ease_slowmo", game::scr::scr_ease_slowmo, "rrrr"},
    {"scr_ease_step", game::scr::scr_ease_step, "rrrr"},
    {"pal_swap_init_system", game::scr::pal_swap_init_system, "ib"},
    {"pal_swap_set", game::scr::pal_swap_set, "inb"},
    {"pal_swap_reset", game::scr::pal_swap_reset, ""},
    {"pal_swap_enable_override", game::scr::pal_swap_enable_override, "i"},
    {"pal_swap_get_color_count", game::scr::pal_swap_get_color_count, "i"},
    {"pal_swap_get_pal_color", game::scr::pal_swap_get_pal_color, "inn"},
    {"pal_swap_get_pal_count", game::scr::pal_swap_get_pal_count, "i"},
    {"pal_swap_index_palette", game::scr::pal_swap_index_palette, "i"},
};

inline constexpr int32_t kLuaApiScriptCount = static_cast<int32_t>(sizeof(kLuaApiScripts) / sizeof(kLuaApiScripts[0]));

// The row of a script mods may run, or null.
inline const LuaApiScript* LuaApi_Find(int64_t script) {
  for (const LuaApiScript& row : kLuaApiScripts) {
    if (row.script == script) return &row;
  }
  return nullptr;
}

// Whether requests may run the script.
inline bool LuaApi_IsOffered(int64_t script) { return LuaApi_Find(script) != nullptr; }
