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

struct LuaApiScript {
  const char* luaName;
  int32_t script;
};

inline constexpr LuaApiScript kLuaApiScripts[] = {
    {"api", game::scr::lua_api},
    {"debug_print", game::scr::lua_debug_print},
    {"name_to_id", game::scr::lua_name_to_id},
    {"camera_instance", game::scr::lua_camera_instance},
    {"camera_shake", game::scr::lua_camera_shake},
    {"game_fps", game::scr::lua_game_fps},
    {"game_load_section", game::scr::lua_game_load_section},
    {"handle_error", game::scr::lua_handle_error},
    {"game_message", game::scr::lua_game_message},
    {"game_pause", game::scr::lua_game_pause},
    {"game_thumpa", game::scr::lua_game_thumpa},
    {"collision_basic", game::scr::lua_collision_basic},
    {"collision_rectangle", game::scr::lua_collision_rectangle},
    {"collision_circle", game::scr::lua_collision_circle},
    {"game_togglet", game::scr::lua_game_togglet},
    {"debug_dump_instance_vars", game::scr::lua_debug_dump_instance_vars},
    {"debug_get_mouse_position", game::scr::lua_debug_get_mouse_position},
    {"var_get", game::scr::lua_var_get},
    {"var_set", game::scr::lua_var_set},
    {"object_get", game::scr::lua_object_get},
    {"enemy_get_all_string", game::scr::lua_enemy_get_all_string},
    {"enemy_kill", game::scr::lua_enemy_kill},
    {"instance_add_motion", game::scr::lua_instance_add_motion},
    {"instance_create_womt", game::scr::lua_instance_create},
    {"instance_destroy", game::scr::lua_instance_destroy},
    {"instance_exists", game::scr::lua_instance_exists},
    {"instance_get_womt", game::scr::lua_instance_get},
    {"instance_get_all_string", game::scr::lua_instance_get_all_string},
    {"instance_number", game::scr::lua_instance_number},
    {"player_instance_womt", game::scr::lua_player_instance},
    {"sound_add", game::scr::lua_sound_add},
    {"sound_play", game::scr::lua_sound_play},
    {"sound_replace", game::scr::lua_sound_replace},
    {"sound_stop", game::scr::lua_sound_stop},
    {"sprite_add", game::scr::lua_sprite_add},
    {"sprite_replace", game::scr::lua_sprite_replace},
    {"alarm_get", game::scr::lua_alarm_get},
    {"alarm_set", game::scr::lua_alarm_set},
    {"alarm_stop", game::scr::lua_alarm_stop},
    {"alarm_stop_all", game::scr::lua_alarm_stop_all},
    {"lua_return", game::scr::lua_return},
    {"lua_return_w", game::scr::lua_return_w},
    {"lua_return_add", game::scr::lua_return_add},
    {"scr_ease_in_back", game::scr::scr_ease_in_back},
    {"scr_ease_in_bounce", game::scr::scr_ease_in_bounce},
    {"scr_ease_in_circ", game::scr::scr_ease_in_circ},
    {"scr_ease_in_cubic", game::scr::scr_ease_in_cubic},
    {"scr_ease_in_elastic", game::scr::scr_ease_in_elastic},
    {"scr_ease_in_expo", game::scr::scr_ease_in_expo},
    {"scr_ease_in_quad", game::scr::scr_ease_in_quad},
    {"scr_ease_in_quart", game::scr::scr_ease_in_quart},
    {"scr_ease_in_quint", game::scr::scr_ease_in_quint},
    {"scr_ease_in_sine", game::scr::scr_ease_in_sine},
    {"scr_ease_inout_back", game::scr::scr_ease_inout_back},
    {"scr_ease_inout_bounce", game::scr::scr_ease_inout_bounce},
    {"scr_ease_inout_circ", game::scr::scr_ease_inout_circ},
    {"scr_ease_inout_cubic", game::scr::scr_ease_inout_cubic},
    {"scr_ease_inout_elastic", game::scr::scr_ease_inout_elastic},
    {"scr_ease_inout_expo", game::scr::scr_ease_inout_expo},
    {"scr_ease_inout_quad", game::scr::scr_ease_inout_quad},
    {"scr_ease_inout_quart", game::scr::scr_ease_inout_quart},
    {"scr_ease_inout_quint", game::scr::scr_ease_inout_quint},
    {"scr_ease_inout_sine", game::scr::scr_ease_inout_sine},
    {"scr_ease_linear", game::scr::scr_ease_linear},
    {"scr_ease_out_back", game::scr::scr_ease_out_back},
    {"scr_ease_out_bounce", game::scr::scr_ease_out_bounce},
    {"scr_ease_out_circ", game::scr::scr_ease_out_circ},
    {"scr_ease_out_cubic", game::scr::scr_ease_out_cubic},
    {"scr_ease_out_elastic", game::scr::scr_ease_out_elastic},
    {"scr_ease_out_expo", game::scr::scr_ease_out_expo},
    {"scr_ease_out_quad", game::scr::scr_ease_out_quad},
    {"scr_ease_out_quart", game::scr::scr_ease_out_quart},
    {"scr_ease_out_quint", game::scr::scr_ease_out_quint},
    {"scr_ease_out_sine", game::scr::scr_ease_out_sine},
    {"scr_ease_slowmo", game::scr::scr_ease_slowmo},
    {"scr_ease_step", game::scr::scr_ease_step},
    {"pal_swap_init_system", game::scr::pal_swap_init_system},
    {"pal_swap_set", game::scr::pal_swap_set},
    {"pal_swap_reset", game::scr::pal_swap_reset},
    {"pal_swap_enable_override", game::scr::pal_swap_enable_override},
    {"pal_swap_get_color_count", game::scr::pal_swap_get_color_count},
    {"pal_swap_get_pal_color", game::scr::pal_swap_get_pal_color},
    {"pal_swap_get_pal_count", game::scr::pal_swap_get_pal_count},
    {"pal_swap_index_palette", game::scr::pal_swap_index_palette},
};

inline constexpr int32_t kLuaApiScriptCount = static_cast<int32_t>(sizeof(kLuaApiScripts) / sizeof(kLuaApiScripts[0]));

// Whether requests may run the script.
inline bool LuaApi_IsOffered(int64_t script) {
  for (const LuaApiScript& row : kLuaApiScripts) {
    if (row.script == script) return true;
  }
  return false;
}
