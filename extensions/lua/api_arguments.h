// The arguments of a call of one of the game's API globals, checked where
// they leave Lua: against the letters of what the script takes (see
// modding/lua_api_scripts.h). A value the game could not hold (a table
// where a number or a name belongs, NaN where an instance is meant, an id
// past the 32 bits ids have) is a Lua error in the mod, which pcall
// catches, and never reaches the game.
#pragma once

struct lua_State;

namespace zavavo {

// Checks the n arguments at stack positions 1 to n for the API global
// `name`. A numeric string taken as a number is replaced by the number, a
// number taken as a string by its text, a nil flag by false and an absent
// optional number by 0. Leaves on the stack exactly the values to hand the
// script (those past the letters dropped) and returns their count; raises
// the Lua error "bad argument #k to 'name' (...)" for the first that does
// not fit.
int CheckApiArguments(lua_State* L, const char* name, const char* takes);

}  // namespace zavavo
