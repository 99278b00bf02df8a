// The Lua prelude: the text the mod host loads into every new Lua state
// before the mod's own file (content/modding/prelude.lua, embedded).
#pragma once

const char* LuaPrelude_Text();
