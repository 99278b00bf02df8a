#include "finalisers.h"

#include <lua.hpp>

namespace zavavo {

namespace {

// Registry keys: the watched tables (weak keys: table -> its sentinel), the
// queue of tables whose finalisers wait, and the sentinels' metatable.
constexpr const char* kWatchedKey = "zavavo.watched";
constexpr const char* kQueueKey = "zavavo.finalise";
constexpr const char* kSentinelKey = "zavavo.sentinel";

// A sentinel is a one-byte userdata (set once it has fired) whose user
// value is the watched table. The table refers to nothing of it, and the
// watched list holds it only while the table lives, so the two become
// garbage together; the sentinel, being finalised, keeps the table alive
// through its own finalisation, and this puts the table in the queue.
int SentinelFired(lua_State* L) {
  auto* fired = static_cast<unsigned char*>(lua_touserdata(L, 1));
  if (fired == nullptr || *fired != 0) return 0;
  *fired = 1;
  lua_getfield(L, LUA_REGISTRYINDEX, kQueueKey);
  lua_getiuservalue(L, 1, 1);
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
  return 0;
}

void Watch(lua_State* L, int table) {
  table = lua_absindex(L, table);
  lua_getfield(L, LUA_REGISTRYINDEX, kWatchedKey);
  lua_pushvalue(L, table);
  // A table is watched once; one whose sentinel fired (its finaliser ran
  // or waits) and that is given a finaliser again is watched anew.
  if (lua_rawget(L, -2) == LUA_TUSERDATA && *static_cast<unsigned char*>(lua_touserdata(L, -1)) == 0) {
    lua_pop(L, 2);
    return;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, table);
  *static_cast<unsigned char*>(lua_newuserdatauv(L, 1, 1)) = 0;
  lua_pushvalue(L, table);
  lua_setiuservalue(L, -2, 1);
  luaL_setmetatable(L, kSentinelKey);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// setmetatable(table, metatable) as the base library's, with the __gc
// field kept from Lua: hidden while the metatable is set, so that Lua does
// not mark the table for finalisation, and the table watched instead.
int SetMetatable(lua_State* L) {
  const int type = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argexpected(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table");
  if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL) return luaL_error(L, "cannot change a protected metatable");
  lua_settop(L, 2);
  bool finalised = false;
  if (type == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    finalised = lua_rawget(L, 2) != LUA_TNIL;  // 3: the field's value
    if (finalised) {
      lua_pushliteral(L, "__gc");
      lua_pushnil(L);
      lua_rawset(L, 2);
    }
  }
  lua_pushvalue(L, 2);
  lua_setmetatable(L, 1);
  if (finalised) {
    lua_pushliteral(L, "__gc");
    lua_pushvalue(L, 3);
    lua_rawset(L, 2);
    Watch(L, 1);
  }
  lua_settop(L, 1);
  return 1;
}

}  // namespace

void Finalisers_Open(lua_State* L) {
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kWatchedKey);
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kQueueKey);
  luaL_newmetatable(L, kSentinelKey);
  lua_pushcfunction(L, SentinelFired);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  lua_pushcfunction(L, SetMetatable);
  lua_setglobal(L, "setmetatable");
}

bool Finalisers_Pending(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kQueueKey);
  const bool waiting = lua_istable(L, -1) && lua_rawlen(L, -1) > 0;
  lua_pop(L, 1);
  return waiting;
}

int Finalisers_Run(lua_State* L, std::string* why) {
  int first = LUA_OK;
  const int base = lua_gettop(L);
  // One thread for them all, so that its count hook counts them all: each
  // may be short and make more.
  lua_State* T = lua_newthread(L);  // base + 1
  for (;;) {
    lua_getfield(L, LUA_REGISTRYINDEX, kQueueKey);  // base + 2: the tables to finalise now
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, base + 2));
    if (count == 0) break;
    // What the finalisers make garbage queues in a fresh queue, run next.
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kQueueKey);
    for (lua_Integer i = 1; i <= count; ++i) {
      lua_rawgeti(L, base + 2, i);
      if (lua_getmetatable(L, -1) == 0) {
        lua_pop(L, 1);
        continue;
      }
      lua_pushliteral(L, "__gc");
      if (lua_rawget(L, -2) != LUA_TFUNCTION) {
        lua_pop(L, 3);
        continue;
      }
      lua_pushvalue(L, -3);
      lua_xmove(L, T, 2);  // the finaliser, then the table
      lua_pop(L, 2);
      const int status = lua_pcall(T, 1, 0, 0);
      if (status != LUA_OK && first == LUA_OK) {
        first = status;
        const char* message = lua_tostring(T, -1);
        *why = message != nullptr ? message : "(error object is not a string)";
      }
      lua_settop(T, 0);
    }
    lua_settop(L, base + 1);
  }
  lua_settop(L, base);
  return first;
}

}  // namespace zavavo
