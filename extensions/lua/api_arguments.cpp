#include "api_arguments.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "modding/lua_api_scripts.h"

namespace zavavo {

namespace {

// Every error here is raised by luaL_error, which does not return: the
// functions hold no C++ object that would need its destructor.

// The error names the line of the mod's own files that made the call:
// the innermost caller loaded from a file, past the prelude's helpers
// (code the game hands over as text), else the direct caller.
[[noreturn]] void Refuse(lua_State* L, int k, const char* name, const char* why) {
  int level = 1;
  lua_Debug ar;
  for (int at = 1; lua_getstack(L, at, &ar) != 0; ++at) {
    if (lua_getinfo(L, "S", &ar) != 0 && ar.source != nullptr && ar.source[0] == '@') {
      level = at;
      break;
    }
  }
  luaL_where(L, level);
  lua_pushfstring(L, "bad argument #%d to '%s' (%s)", k, name, why);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

[[noreturn]] void WrongType(lua_State* L, int k, const char* name, const char* expected) {
  const char* got = lua_type(L, k) == LUA_TNONE ? "no value" : luaL_typename(L, k);
  Refuse(L, k, name, lua_pushfstring(L, "%s expected, got %s", expected, got));
}

// "<what>, got <the value as text>" for a value of the right type that
// lies outside what the script takes.
[[noreturn]] void OutOfRange(lua_State* L, int k, const char* name, const char* what) {
  const char* shown = luaL_tolstring(L, k, nullptr);
  Refuse(L, k, name, lua_pushfstring(L, "%s, got %s", what, shown));
}

// A number, or a string that reads as one (then replaced by the number).
bool TakeNumber(lua_State* L, int k) {
  if (lua_type(L, k) == LUA_TNUMBER) return true;
  if (lua_type(L, k) != LUA_TSTRING) return false;
  if (lua_stringtonumber(L, lua_tostring(L, k)) == 0) return false;
  lua_replace(L, k);
  return true;
}

// The argument as a whole number from low to high; raises otherwise.
void TakeWhole(lua_State* L, int k, const char* name, lua_Integer low, lua_Integer high, const char* what) {
  int whole = 0;
  const lua_Integer n = lua_tointegerx(L, k, &whole);
  if (!whole || n < low || n > high) OutOfRange(L, k, name, what);
}

void Check(lua_State* L, int k, const char* name, char letter) {
  switch (letter) {
    case 't':
      if (lua_type(L, k) == LUA_TSTRING) return;
      if (lua_type(L, k) != LUA_TNUMBER) WrongType(L, k, name, "instance or object name");
      TakeWhole(L, k, name, -4, INT32_MAX, "whole id or object index from -4 to 2147483647 expected");
      return;
    case 's':
      if (lua_type(L, k) == LUA_TSTRING) return;
      if (lua_type(L, k) != LUA_TNUMBER) WrongType(L, k, name, "string");
      lua_tolstring(L, k, nullptr);  // the number's text, in its place
      return;
    case 'n':
      if (!TakeNumber(L, k)) WrongType(L, k, name, "number");
      if (!lua_isinteger(L, k) && !std::isfinite(lua_tonumber(L, k))) OutOfRange(L, k, name, "finite number expected");
      return;
    case 'r':
      if (!TakeNumber(L, k)) WrongType(L, k, name, "number");
      return;
    case 'i':
      if (!TakeNumber(L, k)) WrongType(L, k, name, "number");
      TakeWhole(L, k, name, INT32_MIN, INT32_MAX, "whole number of 32 bits expected");
      return;
    case 'c':
      if (!TakeNumber(L, k)) WrongType(L, k, name, "number");
      TakeWhole(L, k, name, 1, kLuaMaxFrames, "frame count from 1 to 16384 expected");
      return;
    case 'b':
      if (lua_type(L, k) == LUA_TBOOLEAN || lua_type(L, k) == LUA_TNUMBER || lua_isnoneornil(L, k)) return;
      WrongType(L, k, name, "boolean");
    case 'v':
      if (lua_type(L, k) == LUA_TBOOLEAN || lua_type(L, k) == LUA_TNUMBER || lua_type(L, k) == LUA_TSTRING ||
          lua_isnoneornil(L, k))
        return;
      WrongType(L, k, name, "number, string, boolean or nil");
    default:
      return;
  }
}

}  // namespace

int CheckApiArguments(lua_State* L, const char* name, const char* takes) {
  static_assert(kLuaMaxFrames == 16384, "the frame count's message names the bound");
  const int given = lua_gettop(L);
  luaL_checkstack(L, static_cast<int>(std::strlen(takes)) + 4, "too many arguments");
  int k = 0;
  for (const char* p = takes; *p != '\0'; ++p) {
    if (*p == '*') return given > k ? given : k;
    ++k;
    const bool optional = p[1] == '?';
    if (optional && lua_isnoneornil(L, k)) {
      // The game's built-ins take no nil where a number belongs.
      if (k > lua_gettop(L)) lua_settop(L, k);
      lua_pushinteger(L, 0);
      lua_replace(L, k);
    } else if (*p == 'b' && lua_isnoneornil(L, k)) {
      if (k > lua_gettop(L)) lua_settop(L, k);
      lua_pushboolean(L, 0);
      lua_replace(L, k);
    } else {
      Check(L, k, name, *p);
    }
    if (optional) ++p;
  }
  lua_settop(L, k);
  return k;
}

}  // namespace zavavo
