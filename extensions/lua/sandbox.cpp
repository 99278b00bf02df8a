#include "sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "finalisers.h"

namespace zavavo {

namespace {

constexpr const char* kFolderKey = "zavavo.folder";
constexpr const char* kLoadedKey = "zavavo.loaded";
constexpr long kMaxSource = 16L * 1024 * 1024;

// Lua side of the sandbox: load restricted to text, and coroutine.resume and
// coroutine.wrap relaying the game's requests (a yield with the request
// marker first) from a mod's coroutine to the coroutine the game runs.
constexpr const char* kSandboxLua = R"LUA(
local marker = ...
local rawload, pack, unpack = load, table.pack, table.unpack
load = function(chunk, name, mode, env)
  if env == nil then env = _G end
  return rawload(chunk, name, "t", env)
end
local co = coroutine
local resume, yield, create = co.resume, co.yield, co.create
local function relay(thread, r)
  while r[1] and r[2] == marker do
    local reply = pack(yield(unpack(r, 2, r.n)))
    r = pack(resume(thread, unpack(reply, 1, reply.n)))
  end
  return r
end
co.resume = function(thread, ...)
  local r = relay(thread, pack(resume(thread, ...)))
  return unpack(r, 1, r.n)
end
co.wrap = function(f)
  local thread = create(f)
  return function(...)
    local r = relay(thread, pack(resume(thread, ...)))
    if not r[1] then error(r[2], 0) end
    return unpack(r, 2, r.n)
  end
end
)LUA";

void (*g_output)(const char* line) = nullptr;

// The longest line print hands on; the rest is cut.
constexpr size_t kMaxPrinted = 4096;

// print(...): the values as tostring gives them, a tab between two, as one
// line to the game's output; at most kMaxPrinted bytes of it.
int Print(lua_State* L) {
  // On the C stack: tostring may raise an error, which leaves this
  // function without running destructors.
  char line[kMaxPrinted + 1];
  size_t used = 0;
  const int n = lua_gettop(L);
  for (int i = 1; i <= n && used < kMaxPrinted; ++i) {
    size_t length = 0;
    const char* text = luaL_tolstring(L, i, &length);
    if (i > 1) line[used++] = '\t';
    const size_t taken = length < kMaxPrinted - used ? length : kMaxPrinted - used;
    std::memcpy(line + used, text, taken);
    used += taken;
    lua_pop(L, 1);
  }
  line[used] = '\0';
  if (g_output != nullptr) {
    g_output(line);
  } else {
    std::printf("[mod] %s\n", line);
    std::fflush(stdout);
  }
  return 0;
}

// debug.setmetatable for numbers only.
int NumberSetMetatable(lua_State* L) {
  luaL_checktype(L, 1, LUA_TNUMBER);
  const int t = lua_type(L, 2);
  luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

bool ValidModuleName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  bool afterDot = true;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '.') {
      if (afterDot) return false;
      afterDot = true;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    afterDot = false;
  }
  return !afterDot;
}

int RequireFinish(lua_State* L, int /*status*/, lua_KContext /*ctx*/) {
  // Stack: name, loaded table, result.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, 2, lua_tostring(L, 1));
  return 1;
}

// Finds and loads the module's file; the loaded chunk on the stack, or
// false with the message in why. Lua errors are raised by the caller only
// after every C++ object here is gone.
bool LoadModule(lua_State* L, const char* name, std::string* why) {
  if (!ValidModuleName(name)) {
    *why = std::string("require: \"") + name + "\" is not a module name";
    return false;
  }
  lua_getfield(L, LUA_REGISTRYINDEX, kFolderKey);
  const std::string folder = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  if (folder.empty()) {
    *why = std::string("require: the mod has no folder to load \"") + name + "\" from";
    return false;
  }
  std::string relative = name;
  for (char& c : relative) {
    if (c == '.') c = '/';
  }
  const std::string path = folder + "/" + relative + ".lua";
  // The file must lie inside the folder after every link is followed.
  char* real = realpath(path.c_str(), nullptr);
  char* realFolder = realpath(folder.c_str(), nullptr);
  const bool inside = real != nullptr && realFolder != nullptr &&
                      std::strncmp(real, realFolder, std::strlen(realFolder)) == 0 &&
                      real[std::strlen(realFolder)] == '/';
  const std::string resolved = real != nullptr ? real : "";
  std::free(real);
  std::free(realFolder);
  if (!inside) {
    *why = std::string("require: module \"") + name + "\" not found in the mod's folder";
    return false;
  }
  std::string text;
  if (!Sandbox_ReadSource(resolved, &text, why)) {
    *why = "require: " + *why;
    return false;
  }
  const std::string chunkName = "@" + relative + ".lua";
  if (luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t") != LUA_OK) {
    *why = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "require: cannot load";
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// require(name): a Lua file of the mod's folder, "a.b" being "a/b.lua",
// run once and remembered.
int Require(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, kLoadedKey);  // 2
  if (lua_getfield(L, 2, name) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  bool loaded;
  {
    std::string why;
    loaded = LoadModule(L, name, &why);
    if (!loaded) lua_pushlstring(L, why.data(), why.size());
  }
  if (!loaded) return lua_error(L);
  lua_pushvalue(L, 1);
  lua_callk(L, 1, 1, 0, RequireFinish);
  return RequireFinish(L, LUA_OK, 0);
}

}  // namespace

bool Sandbox_ReadSource(const std::string& path, std::string* text, std::string* why) {
  // Only a regular file is read, and the open never waits: a pipe or a
  // device put where a mod's source should be would otherwise hold the game.
  // (This library stands on its own beside the game, so it opens the file
  // itself rather than through the runner's file layer.)
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    *why = path + " is not a file";
    return false;
  }
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    *why = "cannot open " + path;
    return false;
  }
  text->clear();
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (static_cast<long>(text->size() + n) > kMaxSource) {
      std::fclose(file);
      *why = path + " is larger than 16 MiB";
      return false;
    }
    text->append(chunk, n);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *why = "cannot read " + path;
    return false;
  }
  // A UTF-8 byte order mark, which some editors write at the start, is not
  // code: Lua's own file loader skips it, and so does this one.
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
  return true;
}

void Sandbox_SetOutput(void (*output)(const char* line)) { g_output = output; }

void Sandbox_SetModFolder(lua_State* L, const std::string& folder) {
  lua_pushlstring(L, folder.data(), folder.size());
  lua_setfield(L, LUA_REGISTRYINDEX, kFolderKey);
}

void Sandbox_Open(lua_State* L, void* requestMarker) {
  static const luaL_Reg kLibraries[] = {{LUA_GNAME, luaopen_base},         {LUA_STRLIBNAME, luaopen_string},
                                        {LUA_TABLIBNAME, luaopen_table},   {LUA_MATHLIBNAME, luaopen_math},
                                        {LUA_UTF8LIBNAME, luaopen_utf8},   {LUA_COLIBNAME, luaopen_coroutine}};
  for (const luaL_Reg& library : kLibraries) {
    luaL_requiref(L, library.name, library.func, 1);
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, Print);
  lua_setglobal(L, "print");
  Finalisers_Open(L);
  lua_getglobal(L, LUA_STRLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);

  // os: the clock and calendar only.
  luaopen_os(L);
  lua_createtable(L, 0, 4);
  for (const char* name : {"time", "clock", "date", "difftime"}) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  lua_setglobal(L, "os");
  lua_pop(L, 1);

  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, NumberSetMetatable);
  lua_setfield(L, -2, "setmetatable");
  lua_setglobal(L, "debug");

  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kLoadedKey);
  lua_pushcfunction(L, Require);
  lua_setglobal(L, "require");
  Sandbox_SetModFolder(L, "");

  if (luaL_loadbufferx(L, kSandboxLua, std::strlen(kSandboxLua), "=sandbox", "t") == LUA_OK) {
    lua_pushlightuserdata(L, requestMarker);
    lua_call(L, 1, 0);
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace zavavo
