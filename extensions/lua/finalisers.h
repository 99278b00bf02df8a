// The finalisers (__gc metamethods) of a mod's tables, run as the mod's own
// code under its bounds.
//
// Lua runs a __gc metamethod with every hook off, in the middle of whatever
// allocation set the collector going, and again for every object left when
// the state is closed: a finaliser that loops would hold the game for ever,
// beyond the reach of every bound. So the sandbox's setmetatable never lets
// Lua see a __gc field: it sets the metatable with that field hidden for
// the moment, and watches the table through a sentinel of its own, which
// Lua does finalise once the table is garbage (it runs no mod code: it only
// queues the table, which it keeps alive). The library runs the queued
// tables' finalisers at the start of the mod's next call or load, each
// with the table, as Lua would: the __gc field of the table's metatable as
// it is then, when it is a function. They count against that call's and
// that step's bounds. A finaliser cannot call the game (in Lua it cannot
// yield either). Finalisers still queued when the state closes are not run,
// and neither are those of a mod that is stopped.
#pragma once

#include <string>

struct lua_State;

namespace zavavo {

// Replaces setmetatable in the state's globals (after the base library).
void Finalisers_Open(lua_State* L);

// Whether tables wait for their finalisers.
bool Finalisers_Pending(lua_State* L);

// Runs the waiting finalisers, and those their runs queue, each in
// protected mode on a thread of the state (threads take the state's
// hooks). LUA_OK, or the status of the first that failed with its message
// in why.
int Finalisers_Run(lua_State* L, std::string* why);

}  // namespace zavavo
