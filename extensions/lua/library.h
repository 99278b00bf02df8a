// The Lua extension library's C interface: twenty functions that the game
// calls through its extension call path, each returning a double.
//
// States are small-integer handles (1, 2, ...). Every call, resume and load
// runs in its own Lua coroutine, anchored in the registry while it runs. A
// Lua call of one of the game's API globals writes a script request into
// the bridge block and yields; the function then answers status 1 and the
// game serves the request and calls luabridge_continue, which resumes the
// innermost waiting coroutine with the game's reply (calls nest: a script
// the game runs on a request may call into Lua again). The finish writes
// the results (status 0); a Lua error writes an error report with a
// traceback (status 2), and the continue after it ends the call. Calls nest
// at most 64 deep. A mod's work is bounded per call and per game step.
//
// Main thread only, like everything the game calls.
#pragma once

#define ZAVAVO_EXPORT extern "C" __attribute__((visibility("default")))

ZAVAVO_EXPORT double luabridge_init_raw(const char* address);
ZAVAVO_EXPORT double lua_chdir(const char* folder);
ZAVAVO_EXPORT double luabridge_continue();
// A new game step begins: every mod's work for the step starts from none
// (see library.cpp). Not among the functions the game data declares: the
// game's bridge defines it itself once the library has answered.
ZAVAVO_EXPORT double luabridge_step();
// The game stopped the mod of the state: nothing of it runs again, neither
// a later call nor the rest of a call in progress nor a finaliser, and
// nothing more of it is reported. Defined by the game's bridge too.
ZAVAVO_EXPORT double luabridge_stop(double state);
// The game's writer of a mod's output lines, a function taking the line (no
// line end), handed over as an address in place of the text. print writes
// through it. Not among the functions the game data declares either.
ZAVAVO_EXPORT double luabridge_output_raw(const char* address);
ZAVAVO_EXPORT double lua_state_create();
ZAVAVO_EXPORT double lua_show_error(const char* message);
ZAVAVO_EXPORT double lua_global_get_raw(double state, const char* name);
ZAVAVO_EXPORT double lua_global_set_raw(double state, const char* name);
ZAVAVO_EXPORT double lua_global_typeof_raw(double state, const char* name);
ZAVAVO_EXPORT double lua_add_file_raw(double state, const char* path);
ZAVAVO_EXPORT double lua_add_code_raw(double state, const char* source);
ZAVAVO_EXPORT double lua_call_raw(double state, const char* name);
ZAVAVO_EXPORT double lua_call_start_raw(double state, const char* name);
ZAVAVO_EXPORT double lua_call_next_raw(double call);
ZAVAVO_EXPORT double lua_reset();
ZAVAVO_EXPORT double lua_state_destroy(double state);
ZAVAVO_EXPORT double lua_thread_create(double state);
ZAVAVO_EXPORT double lua_thread_destroy(double thread);
ZAVAVO_EXPORT double lua_state_gettop(double state);
ZAVAVO_EXPORT double lua_table_get_raw(double handle);
ZAVAVO_EXPORT double lua_add_function(double state, const char* name, double script);
