#include "library.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "api_arguments.h"
#include "bridge_codec.h"
#include "finalisers.h"
#include "modding/lua_api_scripts.h"
#include "modding/lua_reports.h"
#include "sandbox.h"

namespace zavavo {

namespace {

constexpr size_t kMaxDepth = 64;

// A positive whole number from the environment variable, else the default.
long long Setting(const char* name, long long fallback) {
  const char* setting = std::getenv(name);
  if (setting == nullptr || *setting == '\0') return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(setting, &end, 10);
  return *end == '\0' && n > 0 ? n : fallback;
}

// The memory of all the Lua universes together: 256 MiB, or VD_MOD_MEMORY
// bytes for the states created while it is set. One bound for them all,
// since a level may start several states, each running the same mod.
constexpr long long kDefaultMemoryLimit = 256LL * 1024 * 1024;

// Every call, load and resume may run this many Lua instructions (counted
// by a count hook every kHookStep of them) before it fails with an error:
// a mod that loops would otherwise hold the game for ever. Every call of
// the shipped mods' API tests runs fewer than 1,000; VD_MOD_INSTRUCTIONS
// sets another budget for the states created while it is set.
constexpr long long kDefaultInstructionBudget = 100'000'000;
constexpr int kHookStep = 1000;

// A mod's work in one game step, across every call, load and resume into
// its state in that step, the game requests they make and the coroutines
// they resume: 10,000,000 Lua instructions (VD_MOD_STEP_INSTRUCTIONS) and
// 50 milliseconds of wall time (VD_MOD_STEP_TIME, in milliseconds), time
// spent by the game serving the mod's requests included. Per-call bounds
// alone let a mod hold the game within them by making many calls, or by
// spending the whole per-call budget in every step. The game announces
// each new step with luabridge_step.
constexpr long long kDefaultStepInstructions = 10'000'000;
constexpr long long kDefaultStepMilliseconds = 50;

// The error message itself is cut to this many bytes before the traceback
// is added to it.
constexpr size_t kMaxErrorMessage = 1024;

using Clock = std::chrono::steady_clock;

// The first value an API global yields with (a request), and the first value
// the library resumes a waiting API global with to raise an error in it.
char g_requestMarker;
char g_errorMarker;

uint8_t* g_block = nullptr;
std::string g_folder;  // lua_chdir's folder

Cursor BlockCursor() { return Cursor(g_block, kBlockSize); }

// A Lua universe (lua_newstate) with its bounds and its step's work.
struct Universe {
  lua_State* L = nullptr;
  // value -> id and id -> value of what crossed to the game as a handle.
  int idsRef = LUA_NOREF;
  int valuesRef = LUA_NOREF;
  uint32_t nextId = 1;
  int users = 0;  // state handles onto it
  size_t memoryLimit = kDefaultMemoryLimit;
  lua_Integer budget = kDefaultInstructionBudget;  // instructions per call
  lua_Integer stepBudget = kDefaultStepInstructions;
  long long stepMilliseconds = kDefaultStepMilliseconds;
  // The work of the step numbered `step`.
  uint64_t step = 0;
  lua_Integer stepSpent = 0;
  Clock::duration stepTime{};
  bool overrun = false;          // past the step's bounds: nothing more runs in this step
  bool overrunReported = false;  // its error report was written
  // The game stopped the mod (luabridge_stop): every step is as one past
  // its bounds whose report was made, so nothing of the mod runs again.
  bool stopped = false;
};

uint64_t g_step = 1;  // luabridge_step

// The universe with its step's work, started afresh in a new step.
Universe* ThisStep(Universe* universe) {
  if (universe->step != g_step) {
    universe->step = g_step;
    universe->stepSpent = 0;
    universe->stepTime = {};
    universe->overrun = universe->stopped;
    universe->overrunReported = universe->stopped;
  }
  return universe;
}

bool PastStepBounds(const Universe* universe) {
  return universe->stepSpent > universe->stepBudget ||
         universe->stepTime > std::chrono::milliseconds(universe->stepMilliseconds);
}

// The limit holds while mod code runs; the library's own few allocations
// between runs are never refused, since a failure there could not be caught.
bool g_limitActive = false;

size_t g_allUsed = 0;  // the allocations of every universe

void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize) {
  Universe* universe = static_cast<Universe*>(ud);
  if (block == nullptr) oldSize = 0;
  if (newSize == 0) {
    std::free(block);
    g_allUsed -= oldSize;
    return nullptr;
  }
  if (g_limitActive && newSize > oldSize && g_allUsed - oldSize + newSize > universe->memoryLimit) return nullptr;
  void* moved = std::realloc(block, newSize);
  if (moved != nullptr) g_allUsed = g_allUsed - oldSize + newSize;
  return moved;
}

// A state handle: a universe's main state, or a thread of it
// (lua_thread_create), which shares its globals.
struct ModState : HandleCodec {
  int32_t handle = 0;
  std::shared_ptr<Universe> universe;
  lua_State* L = nullptr;
  int threadRef = LUA_NOREF;  // anchors L when it is a thread

  uint64_t Reference(lua_State* T, int index) override {
    index = lua_absindex(T, index);
    lua_rawgeti(T, LUA_REGISTRYINDEX, universe->idsRef);
    lua_pushvalue(T, index);
    lua_rawget(T, -2);
    uint32_t id = static_cast<uint32_t>(lua_tointeger(T, -1));
    lua_pop(T, 1);
    if (id == 0) {
      id = universe->nextId++;
      lua_pushvalue(T, index);
      lua_pushinteger(T, id);
      lua_rawset(T, -3);
      lua_rawgeti(T, LUA_REGISTRYINDEX, universe->valuesRef);
      lua_pushvalue(T, index);
      lua_rawseti(T, -2, id);
      lua_pop(T, 1);
    }
    lua_pop(T, 1);
    return static_cast<uint64_t>(static_cast<uint32_t>(handle)) << 32 | id;
  }

  bool Dereference(lua_State* T, uint64_t value) override {
    const uint32_t owner = static_cast<uint32_t>(value >> 32);
    const uint32_t id = static_cast<uint32_t>(value);
    if (owner != static_cast<uint32_t>(handle) || id == 0 || id >= universe->nextId) return false;
    lua_rawgeti(T, LUA_REGISTRYINDEX, universe->valuesRef);
    lua_rawgeti(T, -1, id);
    lua_remove(T, -2);
    return true;
  }
};

std::vector<std::unique_ptr<ModState>> g_states;  // handle - 1

enum class Kind { Call, Load, Resume };

// A resumable call of lua_call_start_raw.
struct Resumable {
  ModState* state;
  lua_State* thread;
  int threadRef;
  int pendingArguments;  // pushed on the thread, given at the first resume
  bool running = false;
};
std::map<int64_t, Resumable> g_resumables;
int64_t g_nextResumable = 1;

// A call, load or resume in progress: waiting at a request, or failed and
// waiting for the continue after its error report.
struct Frame {
  Kind kind;
  ModState* state = nullptr;
  lua_State* thread = nullptr;
  int threadRef = LUA_NOREF;
  int64_t resumable = 0;
  bool failed = false;
  // Set while the report of a finaliser's error is out: the continue after
  // it starts the call with this many arguments.
  int startAfterReport = -1;
  std::string pendingError;  // lua_show_error while waiting
  lua_Integer spent = 0;     // instructions run so far
};
std::vector<Frame> g_frames;

void CountHook(lua_State* T, lua_Debug* ar);

// Wall time goes to the universe of the innermost frame: a call nested in
// another mod's request is that mod's time, not the outer one's. Charged
// at every change of the innermost frame and at every check.
Clock::time_point g_clockStart;

void ChargeTime() {
  const Clock::time_point now = Clock::now();
  if (!g_frames.empty() && g_frames.back().state != nullptr) {
    ThisStep(g_frames.back().state->universe.get())->stepTime += now - g_clockStart;
  }
  g_clockStart = now;
}

// Why a universe is past its step's bounds.
std::string StepOverrunText(const Universe* universe) {
  if (universe->stepSpent > universe->stepBudget) {
    return "mod code took too long: more than " + std::to_string(universe->stepBudget) +
           " Lua instructions in one step";
  }
  return "mod code took too long: more than " + std::to_string(universe->stepMilliseconds) + " ms in one step";
}

// Marks the universe as past its step's bounds; from then on the hook fires
// at every instruction of the threads it meets, so a pcall or a coroutine
// that catches the step's error gets no further than its next instruction.
void MarkStepOverrun(lua_State* T, Universe* universe, lua_State* frameThread) {
  universe->overrun = true;
  lua_sethook(T, CountHook, LUA_MASKCOUNT, 1);
  if (frameThread != nullptr && frameThread != T) lua_sethook(frameThread, CountHook, LUA_MASKCOUNT, 1);
}

// The count hook of every thread of a universe (threads inherit it from
// the thread that makes them): the instructions count against the call
// that runs, the innermost frame. Past the budget the hook raises an error
// and from then on fires at every instruction of the threads it meets, so
// a pcall or a coroutine that catches the error gets no further than its
// next instruction.
void CountHook(lua_State* T, lua_Debug* /*ar*/) {
  if (g_frames.empty() || g_frames.back().state == nullptr) return;
  Frame& f = g_frames.back();
  f.spent += lua_gethookcount(T);
  Universe* universe = ThisStep(f.state->universe.get());
  universe->stepSpent += lua_gethookcount(T);
  ChargeTime();
  if (universe->overrun || PastStepBounds(universe)) {
    MarkStepOverrun(T, universe, f.thread);
    luaL_where(T, 1);
    {
      const std::string why = StepOverrunText(universe);
      lua_pushlstring(T, why.data(), why.size());
    }
    lua_concat(T, 2);
    lua_error(T);
    return;
  }
  const lua_Integer budget = f.state->universe->budget;
  if (f.spent <= budget) {
    // A call after one that ran out counts in whole steps again.
    if (lua_gethookcount(T) != kHookStep) lua_sethook(T, CountHook, LUA_MASKCOUNT, kHookStep);
    return;
  }
  lua_sethook(T, CountHook, LUA_MASKCOUNT, 1);
  if (f.thread != nullptr && f.thread != T) lua_sethook(f.thread, CountHook, LUA_MASKCOUNT, 1);
  luaL_error(T, "mod code took too long: more than %I Lua instructions in one call", budget);
}

ModState* StateOf(double handle) {
  if (!(handle >= 1.0 && handle <= static_cast<double>(g_states.size())) || std::trunc(handle) != handle) return nullptr;
  return g_states[static_cast<size_t>(handle) - 1].get();
}

bool InUse(const Universe* universe) {
  for (const Frame& f : g_frames) {
    if (f.state != nullptr && f.state->universe.get() == universe) return true;
  }
  return false;
}

// Writes an error report; the message is cut to the length error texts
// are kept at.
double Report(int32_t code, const std::string& message) {
  Cursor c = BlockCursor();
  static_assert(modding::kMaxErrorText < kBlockSize - 5);
  const std::string text = modding::CutErrorText(message.data(), message.size());
  c.PutS32(code);
  c.PutText(text.data(), text.size());
  return 2;
}

// A frame that only reports: the continue after the report ends it.
double FailNew(Kind kind, const std::string& message, int32_t code = LUA_ERRRUN) {
  ChargeTime();
  Frame f;
  f.kind = kind;
  f.failed = true;
  g_frames.push_back(f);
  return Report(code, message);
}

// What a failed or refused frame leaves: an empty list, false, or a resume
// reply of state -1.
void WriteFailure(Kind kind) {
  Cursor c = BlockCursor();
  if (kind == Kind::Call) {
    c.PutU32(0);
  } else if (kind == Kind::Load) {
    c.PutU8(kTagBoolean);
    c.PutU8(0);
  } else {
    c.PutU8(static_cast<uint8_t>(-1));
    c.PutU32(0);
  }
}

void ReleaseThread(ModState* state, int ref) {
  if (state != nullptr && ref != LUA_NOREF) luaL_unref(state->L, LUA_REGISTRYINDEX, ref);
}

void DropResumable(int64_t handle) {
  auto found = g_resumables.find(handle);
  if (found == g_resumables.end()) return;
  ReleaseThread(found->second.state, found->second.threadRef);
  g_resumables.erase(found);
}

// Ends the top frame.
void PopFrame() {
  ChargeTime();
  Frame f = g_frames.back();
  g_frames.pop_back();
  if (f.kind == Kind::Resume) {
    auto found = g_resumables.find(f.resumable);
    if (found != g_resumables.end()) found->second.running = false;
  } else {
    ReleaseThread(f.state, f.threadRef);
  }
}

// Writes n values from the top of the thread's stack after a header; false
// when they do not fit.
bool WriteValues(lua_State* T, int n, Cursor* c, ModState* state) {
  for (int i = n; i >= 1; --i) {
    if (!WriteValue(T, -i, c, state)) return false;
  }
  return c->ok();
}

double FailTop(const std::string& message, int32_t code) {
  Frame& f = g_frames.back();
  f.failed = true;
  if (f.kind == Kind::Resume) DropResumable(f.resumable);
  return Report(code, message);
}

// Runs the top frame's coroutine on from a resume with nargs values on its
// stack and answers the status.
double Drive(int nargs) {
  for (;;) {
    Frame& f = g_frames.back();
    lua_State* T = f.thread;
    int nres = 0;
    g_limitActive = true;
    const int status = lua_resume(T, f.state->L, nargs, &nres);
    g_limitActive = false;
    if (status == LUA_YIELD && nres >= 2 && lua_touserdata(T, -nres) == &g_requestMarker) {
      const lua_Integer script = lua_tointeger(T, -nres + 1);
      Cursor c = BlockCursor();
      bool fits = LuaApi_IsOffered(script) && c.PutU32(static_cast<uint32_t>(script)) &&
                  c.PutU32(static_cast<uint32_t>(nres - 2)) && WriteValues(T, nres - 2, &c, f.state);
      lua_pop(T, nres);
      if (fits) return 1;
      // Raise the refusal inside the API call.
      lua_pushlightuserdata(T, &g_errorMarker);
      lua_pushstring(T, LuaApi_IsOffered(script) ? "the arguments do not fit in the bridge block"
                                                 : "the game does not offer that script");
      nargs = 2;
      continue;
    }
    if (status == LUA_YIELD) {
      if (f.kind != Kind::Resume) {
        lua_pop(T, nres);
        return FailTop("attempt to yield from outside a coroutine", LUA_ERRRUN);
      }
      Cursor c = BlockCursor();
      const bool fits = c.PutU8(1) && c.PutU32(static_cast<uint32_t>(nres)) && WriteValues(T, nres, &c, f.state);
      lua_pop(T, nres);
      if (!fits) return FailTop("the yielded values do not fit in the bridge block", LUA_ERRRUN);
      PopFrame();
      return 0;
    }
    if (status == LUA_OK) {
      // A call that went past the step's bounds without reaching a check
      // (one long string operation, say) fails as it ends.
      ChargeTime();
      Universe* universe = ThisStep(f.state->universe.get());
      if (!universe->overrun && PastStepBounds(universe)) {
        lua_pop(T, nres);
        universe->overrun = true;
        universe->overrunReported = true;
        return FailTop(StepOverrunText(universe), modding::kLuaStepOverrun);
      }
      Cursor c = BlockCursor();
      bool fits = true;
      if (f.kind == Kind::Call) {
        fits = c.PutU32(static_cast<uint32_t>(nres)) && WriteValues(T, nres, &c, f.state);
      } else if (f.kind == Kind::Load) {
        if (nres >= 1) {
          fits = WriteValue(T, -nres, &c, f.state);
        } else {
          fits = c.PutU8(kTagBoolean) && c.PutU8(1);
        }
      } else {
        fits = c.PutU8(0) && c.PutU32(static_cast<uint32_t>(nres)) && WriteValues(T, nres, &c, f.state);
      }
      lua_pop(T, nres);
      if (!fits) return FailTop("the results do not fit in the bridge block", LUA_ERRRUN);
      if (f.kind == Kind::Resume) DropResumable(f.resumable);
      PopFrame();
      return 0;
    }
    // An error: the message, cut, with the coroutine's traceback. One
    // that ends a call past the step's bounds reports the overrun too.
    ChargeTime();
    Universe* universe = ThisStep(f.state->universe.get());
    if (PastStepBounds(universe)) universe->overrun = true;
    if (universe->overrun && universe->overrunReported) {
      // The step's overrun was reported already: the frames it ends fail
      // without a report of their own.
      lua_settop(T, 0);
      if (f.kind == Kind::Resume) DropResumable(f.resumable);
      const Kind kind = f.kind;
      PopFrame();
      WriteFailure(kind);
      return 0;
    }
    size_t length = 0;
    const char* message = lua_tolstring(T, -1, &length);
    const std::string cut = message != nullptr ? modding::CutErrorText(message, length, kMaxErrorMessage)
                                               : std::string("(error object is not a string)");
    luaL_traceback(f.state->L, T, cut.c_str(), 0);
    size_t tracedLength = 0;
    const char* traced = lua_tolstring(f.state->L, -1, &tracedLength);
    std::string text = modding::CutErrorText(traced, tracedLength);
    lua_pop(f.state->L, 1);
    lua_settop(T, 0);
    if (universe->overrun) {
      universe->overrunReported = true;
      return FailTop(text, modding::kLuaStepOverrun);
    }
    return FailTop(text, status);
  }
}

// A mod past its step's bounds runs nothing more in that step: the call,
// load or resume fails at once, with the step's report when no Lua code
// has noticed yet (a call that never reached a check, such as one long
// string operation), else without one. The status to answer, or -1 to go
// on.
double RefusedThisStep(Kind kind, ModState* state) {
  Universe* universe = ThisStep(state->universe.get());
  if (!universe->overrun && !PastStepBounds(universe)) return -1;
  if (!universe->overrun) {
    universe->overrun = true;
    universe->overrunReported = true;
    return FailNew(kind, StepOverrunText(universe), modding::kLuaStepOverrun);
  }
  WriteFailure(kind);
  return 0;
}

// Runs the state's waiting finalisers in the top frame, before its
// coroutine starts with nargs arguments (see finalisers.h), and answers the
// status: the call runs on as usual; it fails when the finalisers took the
// step past its bounds or ran out of memory; any other error of theirs is
// reported first, and the continue after the report starts the call.
double RunFinalisers(int nargs) {
  Frame& f = g_frames.back();
  std::string why;
  g_limitActive = true;
  const int status = Finalisers_Run(f.state->L, &why);
  g_limitActive = false;
  ChargeTime();
  Universe* universe = ThisStep(f.state->universe.get());
  if (PastStepBounds(universe)) universe->overrun = true;
  if (universe->overrun) {
    lua_settop(f.thread, 0);
    if (universe->overrunReported) {
      const Kind kind = f.kind;
      PopFrame();
      WriteFailure(kind);
      return 0;
    }
    universe->overrunReported = true;
    return FailTop(StepOverrunText(universe), modding::kLuaStepOverrun);
  }
  if (status == LUA_OK) return Drive(nargs);
  const std::string text = "error in a __gc finaliser: " + modding::CutErrorText(why.data(), why.size(), kMaxErrorMessage);
  if (status == LUA_ERRMEM) {
    lua_settop(f.thread, 0);
    return FailTop(text, status);
  }
  f.startAfterReport = nargs;
  return Report(status, text);
}

// Starts a frame of the kind on a new coroutine holding the function and
// its nargs arguments (pushed by fill onto the coroutine).
template <typename Fill>
double Start(Kind kind, ModState* state, Fill fill) {
  if (g_frames.size() >= kMaxDepth) return FailNew(kind, "calls into Lua nest more than 64 deep");
  if (const double refused = RefusedThisStep(kind, state); refused >= 0) return refused;
  ChargeTime();
  lua_State* T = lua_newthread(state->L);
  const int ref = luaL_ref(state->L, LUA_REGISTRYINDEX);
  Frame f;
  f.kind = kind;
  f.state = state;
  f.thread = T;
  f.threadRef = ref;
  g_frames.push_back(f);
  std::string why;
  const int nargs = fill(T, &why);
  if (nargs < 0) {
    lua_settop(T, 0);
    return FailTop(why, LUA_ERRRUN);
  }
  if (Finalisers_Pending(state->L)) return RunFinalisers(nargs);
  return Drive(nargs);
}

// Pushes the values of a value list at offset 0; their count, or -1.
int PushValueList(lua_State* T, ModState* state, Cursor* c) {
  uint32_t count;
  if (!c->GetU32(&count) || count > kBlockSize || !lua_checkstack(T, static_cast<int>(count) + 8)) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadValue(T, c, state)) {
      lua_pop(T, static_cast<int>(i));
      return -1;
    }
  }
  return static_cast<int>(count);
}

// The game's API global: yields a request for its script with the call's
// arguments; the game's reply is the call's result.
int ApiContinue(lua_State* L, int /*status*/, lua_KContext ctx) {
  const int base = static_cast<int>(ctx);
  if (lua_gettop(L) > base && lua_touserdata(L, base + 1) == &g_errorMarker) {
    luaL_where(L, 1);
    lua_pushvalue(L, base + 2);
    lua_concat(L, 2);
    return lua_error(L);
  }
  return lua_gettop(L) - base;
}

// Upvalues: the script's index, the letters of what it takes (a light
// userdata, null for a script that is not offered) and the global's name.
int ApiCall(lua_State* L) {
  const char* takes = static_cast<const char*>(lua_touserdata(L, lua_upvalueindex(2)));
  const int n = takes != nullptr ? CheckApiArguments(L, lua_tostring(L, lua_upvalueindex(3)), takes) : lua_gettop(L);
  if (!lua_checkstack(L, n + 4)) return luaL_error(L, "too many arguments");
  lua_pushlightuserdata(L, &g_requestMarker);
  lua_pushvalue(L, lua_upvalueindex(1));
  for (int i = 1; i <= n; ++i) lua_pushvalue(L, i);
  return lua_yieldk(L, n + 2, n, ApiContinue);
}

// Globals are read and written raw: a metatable a mod gives its globals
// table cannot raise errors where nothing would catch them.
int RawGetGlobal(lua_State* L, const char* name) {
  lua_pushglobaltable(L);
  lua_pushstring(L, name);
  const int type = lua_rawget(L, -2);
  lua_remove(L, -2);
  return type;
}

// Pops the value into the global.
void RawSetGlobal(lua_State* L, const char* name) {
  lua_pushglobaltable(L);
  lua_insert(L, -2);
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void AddApiGlobal(lua_State* L, const char* name, int32_t script) {
  const LuaApiScript* row = LuaApi_Find(script);
  lua_pushinteger(L, script);
  lua_pushlightuserdata(L, const_cast<char*>(row != nullptr ? row->takes : nullptr));
  lua_pushstring(L, name);
  lua_pushcclosure(L, ApiCall, 3);
  RawSetGlobal(L, name);
}

int32_t AddState(std::shared_ptr<Universe> universe, lua_State* L, int threadRef) {
  auto state = std::make_unique<ModState>();
  state->universe = std::move(universe);
  state->L = L;
  state->threadRef = threadRef;
  state->universe->users++;
  for (size_t i = 0; i < g_states.size(); ++i) {
    if (g_states[i] == nullptr) {
      state->handle = static_cast<int32_t>(i + 1);
      g_states[i] = std::move(state);
      return static_cast<int32_t>(i + 1);
    }
  }
  state->handle = static_cast<int32_t>(g_states.size() + 1);
  g_states.push_back(std::move(state));
  return static_cast<int32_t>(g_states.size());
}

void CloseState(size_t index) {
  std::unique_ptr<ModState>& state = g_states[index];
  if (state == nullptr) return;
  std::shared_ptr<Universe> universe = state->universe;
  for (auto it = g_resumables.begin(); it != g_resumables.end();) {
    if (it->second.state == state.get()) {
      luaL_unref(universe->L, LUA_REGISTRYINDEX, it->second.threadRef);
      it = g_resumables.erase(it);
    } else {
      ++it;
    }
  }
  if (state->threadRef != LUA_NOREF) luaL_unref(universe->L, LUA_REGISTRYINDEX, state->threadRef);
  state.reset();
  if (--universe->users == 0) {
    lua_close(universe->L);
    universe->L = nullptr;
  }
}

// A relative path opened from lua_chdir's folder; "\" taken as "/".
std::string ResolvePath(const char* path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (!p.empty() && p[0] == '/') return p;
  std::string folder = g_folder;
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  if (folder.empty()) return p;
  if (folder.back() != '/') folder += '/';
  return folder + p;
}

int Load(lua_State* T, const std::string& text, const std::string& name, std::string* why) {
  if (luaL_loadbufferx(T, text.data(), text.size(), name.c_str(), "t") != LUA_OK) {
    *why = lua_tostring(T, -1) != nullptr ? lua_tostring(T, -1) : "cannot load";
    return -1;
  }
  return 0;
}

// The states live as long as the library: they are closed when it is
// unloaded or the program ends.
struct CloseAtExit {
  ~CloseAtExit() {
    g_frames.clear();
    for (size_t i = g_states.size(); i > 0; --i) CloseState(i - 1);
    g_resumables.clear();
  }
} g_closeAtExit;

}  // namespace

}  // namespace zavavo

using namespace zavavo;

double luabridge_init_raw(const char* address) {
  g_block = reinterpret_cast<uint8_t*>(const_cast<char*>(address));
  return g_block != nullptr ? 1 : 0;
}

double lua_chdir(const char* folder) {
  g_folder = folder != nullptr ? folder : "";
  return 1;
}

double luabridge_output_raw(const char* address) {
  Sandbox_SetOutput(reinterpret_cast<void (*)(const char*)>(const_cast<char*>(address)));
  return address != nullptr ? 1 : 0;
}

double luabridge_stop(double handle) {
  ModState* state = StateOf(handle);
  if (state == nullptr) return 0;
  Universe* universe = ThisStep(state->universe.get());
  universe->stopped = true;
  universe->overrun = true;
  universe->overrunReported = true;
  // Calls of the mod in progress, waiting at requests, end at their next
  // instruction, without a report.
  for (const Frame& f : g_frames) {
    if (f.state != nullptr && f.state->universe.get() == universe && f.thread != nullptr) {
      lua_sethook(f.thread, CountHook, LUA_MASKCOUNT, 1);
    }
  }
  return 1;
}

double luabridge_step() {
  ++g_step;
  return 1;
}

double luabridge_continue() {
  if (g_frames.empty()) return 0;
  Frame& f = g_frames.back();
  if (f.failed) {
    const Kind kind = f.kind;
    PopFrame();
    WriteFailure(kind);
    return 0;
  }
  if (f.startAfterReport >= 0) {
    const int nargs = f.startAfterReport;
    f.startAfterReport = -1;
    return Drive(nargs);
  }
  lua_State* T = f.thread;
  // The game has served a request: its time counts to the step's work.
  ChargeTime();
  Universe* universe = ThisStep(f.state->universe.get());
  if (universe->overrun || PastStepBounds(universe)) {
    // Raised in the waiting API call.
    MarkStepOverrun(T, universe, nullptr);
    lua_pushlightuserdata(T, &g_errorMarker);
    const std::string why = StepOverrunText(universe);
    lua_pushlstring(T, why.data(), why.size());
    f.pendingError.clear();
    return Drive(2);
  }
  if (!f.pendingError.empty()) {
    lua_pushlightuserdata(T, &g_errorMarker);
    lua_pushstring(T, f.pendingError.c_str());
    f.pendingError.clear();
    return Drive(2);
  }
  Cursor c = BlockCursor();
  const int n = PushValueList(T, f.state, &c);
  if (n < 0) {
    lua_pushlightuserdata(T, &g_errorMarker);
    lua_pushstring(T, "the game's reply does not fit in the bridge block");
    return Drive(2);
  }
  return Drive(n);
}

double lua_state_create() {
  auto universe = std::make_shared<Universe>();
  universe->memoryLimit = static_cast<size_t>(Setting("VD_MOD_MEMORY", kDefaultMemoryLimit));
  universe->budget = static_cast<lua_Integer>(Setting("VD_MOD_INSTRUCTIONS", kDefaultInstructionBudget));
  universe->stepBudget = static_cast<lua_Integer>(Setting("VD_MOD_STEP_INSTRUCTIONS", kDefaultStepInstructions));
  universe->stepMilliseconds = Setting("VD_MOD_STEP_TIME", kDefaultStepMilliseconds);
  lua_State* L = lua_newstate(Allocate, universe.get());
  if (L == nullptr) return 0;
  universe->L = L;
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "k");
  lua_setfield(L, -2, "__mode");  // ids do not keep their values alive; the id table does
  lua_setmetatable(L, -2);
  universe->idsRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  universe->valuesRef = luaL_ref(L, LUA_REGISTRYINDEX);
  Sandbox_Open(L, &g_requestMarker);
  lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookStep);
  for (const LuaApiScript& row : kLuaApiScripts) AddApiGlobal(L, row.luaName, row.script);
  return AddState(universe, L, LUA_NOREF);
}

double lua_show_error(const char* message) {
  if (g_frames.empty() || g_frames.back().failed) return 0;
  g_frames.back().pendingError = message != nullptr && *message != '\0' ? message : "error";
  return 1;
}

double lua_global_get_raw(double handle, const char* name) {
  ModState* state = StateOf(handle);
  if (state == nullptr || name == nullptr || g_block == nullptr) return 0;
  lua_State* L = state->L;
  if (RawGetGlobal(L, name) == LUA_TNIL) {
    lua_pop(L, 1);
    return 0;
  }
  Cursor c = BlockCursor();
  const bool fits = WriteValue(L, -1, &c, state);
  lua_pop(L, 1);
  return fits ? 1 : 0;
}

double lua_global_set_raw(double handle, const char* name) {
  ModState* state = StateOf(handle);
  if (state == nullptr || name == nullptr || g_block == nullptr) return 0;
  Cursor c = BlockCursor();
  if (!ReadValue(state->L, &c, state)) return 0;
  RawSetGlobal(state->L, name);
  return 1;
}

double lua_global_typeof_raw(double handle, const char* name) {
  ModState* state = StateOf(handle);
  if (state == nullptr || name == nullptr || g_block == nullptr) return 0;
  const int type = RawGetGlobal(state->L, name);
  lua_pop(state->L, 1);
  const char* typeName = lua_typename(state->L, type);
  Cursor c = BlockCursor();
  return c.PutText(typeName, std::strlen(typeName)) ? 1 : 0;
}

double lua_add_file_raw(double handle, const char* path) {
  if (g_block == nullptr) return 0;
  ModState* state = StateOf(handle);
  if (state == nullptr || path == nullptr) return FailNew(Kind::Load, "lua_add_file: no such Lua state");
  const std::string full = ResolvePath(path);
  std::string name = path;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return Start(Kind::Load, state, [&](lua_State* T, std::string* why) {
    std::string text;
    if (!Sandbox_ReadSource(full, &text, why)) return -1;
    if (Load(T, text, "@" + name, why) < 0) return -1;
    // require looks beside the file.
    char* real = realpath(full.c_str(), nullptr);
    std::string folder = real != nullptr ? real : full;
    std::free(real);
    const size_t end = folder.find_last_of('/');
    Sandbox_SetModFolder(state->L, end == std::string::npos ? "." : end == 0 ? "/" : folder.substr(0, end));
    return 0;
  });
}

double lua_add_code_raw(double handle, const char* source) {
  if (g_block == nullptr) return 0;
  ModState* state = StateOf(handle);
  if (state == nullptr || source == nullptr) return FailNew(Kind::Load, "lua_add_code: no such Lua state");
  return Start(Kind::Load, state, [&](lua_State* T, std::string* why) {
    return Load(T, std::string(source), "=code", why);
  });
}

double lua_call_raw(double handle, const char* name) {
  if (g_block == nullptr) return 0;
  ModState* state = StateOf(handle);
  if (state == nullptr || name == nullptr) return FailNew(Kind::Call, "lua_call: no such Lua state");
  // A function the mod does not define is an empty result, without report.
  if (RawGetGlobal(state->L, name) != LUA_TFUNCTION) {
    lua_pop(state->L, 1);
    Cursor c = BlockCursor();
    c.PutU32(0);
    return 0;
  }
  lua_pop(state->L, 1);
  return Start(Kind::Call, state, [&](lua_State* T, std::string* why) {
    RawGetGlobal(T, name);
    Cursor c = BlockCursor();
    const int n = PushValueList(T, state, &c);
    if (n < 0) *why = "the argument list does not fit in the bridge block";
    return n;
  });
}

double lua_call_start_raw(double handle, const char* name) {
  ModState* state = StateOf(handle);
  if (state == nullptr || name == nullptr || g_block == nullptr) return 0;
  if (RawGetGlobal(state->L, name) != LUA_TFUNCTION) {
    lua_pop(state->L, 1);
    return 0;
  }
  lua_State* T = lua_newthread(state->L);
  const int ref = luaL_ref(state->L, LUA_REGISTRYINDEX);
  lua_xmove(state->L, T, 1);
  Cursor c = BlockCursor();
  const int n = PushValueList(T, state, &c);
  if (n < 0) {
    luaL_unref(state->L, LUA_REGISTRYINDEX, ref);
    return 0;
  }
  const int64_t id = g_nextResumable++;
  g_resumables[id] = Resumable{state, T, ref, n};
  return static_cast<double>(id);
}

double lua_call_next_raw(double handle) {
  if (g_block == nullptr) return 0;
  auto found = std::trunc(handle) == handle ? g_resumables.find(static_cast<int64_t>(handle)) : g_resumables.end();
  if (found == g_resumables.end() || found->second.running) {
    WriteFailure(Kind::Resume);
    return 0;
  }
  if (g_frames.size() >= kMaxDepth) return FailNew(Kind::Resume, "calls into Lua nest more than 64 deep");
  Resumable& r = found->second;
  if (const double refused = RefusedThisStep(Kind::Resume, r.state); refused >= 0) return refused;
  ChargeTime();
  r.running = true;
  Frame f;
  f.kind = Kind::Resume;
  f.state = r.state;
  f.thread = r.thread;
  f.resumable = found->first;
  g_frames.push_back(f);
  const int nargs = r.pendingArguments;
  r.pendingArguments = 0;
  return Drive(nargs);
}

double lua_reset() {
  if (!g_frames.empty()) return 0;
  for (size_t i = g_states.size(); i > 0; --i) CloseState(i - 1);
  g_states.clear();
  g_resumables.clear();
  return 1;
}

double lua_state_destroy(double handle) {
  ModState* state = StateOf(handle);
  if (state == nullptr || InUse(state->universe.get())) return 0;
  CloseState(static_cast<size_t>(handle) - 1);
  return 1;
}

double lua_thread_create(double handle) {
  ModState* state = StateOf(handle);
  if (state == nullptr) return 0;
  lua_State* T = lua_newthread(state->L);
  const int ref = luaL_ref(state->L, LUA_REGISTRYINDEX);
  return AddState(state->universe, T, ref);
}

double lua_thread_destroy(double handle) {
  ModState* state = StateOf(handle);
  if (state == nullptr || state->threadRef == LUA_NOREF) return 0;
  for (const Frame& f : g_frames) {
    if (f.state == state) return 0;
  }
  CloseState(static_cast<size_t>(handle) - 1);
  return 1;
}

double lua_state_gettop(double handle) {
  ModState* state = StateOf(handle);
  return state != nullptr ? lua_gettop(state->L) : 0;
}

double lua_table_get_raw(double handle) {
  // The table a tag-6 handle designates, as a value list of key, value pairs.
  if (g_block == nullptr || !(handle >= 0) || std::trunc(handle) != handle || handle >= 18446744073709551616.0) return 0;
  const uint64_t value = static_cast<uint64_t>(handle);
  ModState* state = StateOf(static_cast<double>(value >> 32));
  if (state == nullptr) return 0;
  lua_State* L = state->L;
  if (!state->Dereference(L, value)) return 0;
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  Cursor c = BlockCursor();
  c.PutU32(0);
  uint32_t count = 0;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (!WriteValue(L, -2, &c, state) || !WriteValue(L, -1, &c, state)) {
      lua_pop(L, 3);
      return 0;
    }
    lua_pop(L, 1);
    count += 2;
  }
  lua_pop(L, 1);
  Cursor head = BlockCursor();
  head.PutU32(count);
  return 1;
}

double lua_add_function(double handle, const char* name, double script) {
  ModState* state = StateOf(handle);
  if (state == nullptr || name == nullptr || *name == '\0' || std::trunc(script) != script ||
      !LuaApi_IsOffered(static_cast<int64_t>(script)))
    return 0;
  AddApiGlobal(state->L, name, static_cast<int32_t>(script));
  return 1;
}
