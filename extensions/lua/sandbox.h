// The libraries a mod's Lua state gets. Mods are downloaded code, so a state
// offers only what cannot reach the machine beyond the game:
// - the base library without dofile and loadfile, its load taking text only,
//   its print writing to the game's output (see Sandbox_SetOutput), its
//   setmetatable keeping finalisers to the mod's bounds (finalisers.h);
// - string (without dump), table, math, utf8 and coroutine, whose resume and
//   wrap pass the game's requests made inside a mod's own coroutine on to
//   the game;
// - os with only time, clock, date and difftime; no io, no command
//   execution;
// - require of Lua source files in the mod's folder only (the folder its
//   main file came from), no native loaders;
// - debug with only setmetatable, for numbers.
#pragma once

#include <string>

struct lua_State;

namespace zavavo {

// The request and error markers are the light userdata the game's API
// globals yield with (see library.cpp).
void Sandbox_Open(lua_State* L, void* requestMarker);

// Where print sends its line (without a line end): the game's writer, set
// through luabridge_output_raw. Until one is set, the line goes to standard
// output as "[mod] " and the line.
void Sandbox_SetOutput(void (*output)(const char* line));

// The folder require looks in ("" before any file was loaded).
void Sandbox_SetModFolder(lua_State* L, const std::string& folder);

// Reads a Lua source file of at most 16 MiB into text, without a leading
// UTF-8 byte order mark; false with why.
bool Sandbox_ReadSource(const std::string& path, std::string* text, std::string* why);

}  // namespace zavavo
