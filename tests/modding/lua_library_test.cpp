// The Lua extension library on its own: the C interface driven as the game
// drives it, over a block of 65536 bytes of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <lua.hpp>

#include "library.h"
#include "modding/lua_api_scripts.h"
#include "modding/lua_reports.h"
#include "support/fifo_peer.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

// A mod's wall time per step is bounded (VD_MOD_STEP_TIME); on a loaded
// machine or in a sanitizer build an ordinary test mod can pass the default,
// so the tests here take a generous one unless they set their own.
[[maybe_unused]] const bool kGenerousStepTime = [] { return setenv("VD_MOD_STEP_TIME", "100000", 0) == 0; }();

// A value as the game side sees it.
struct Handle {
  int tag;
  uint64_t value;
  bool operator==(const Handle&) const = default;
};
using Value = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, Handle>;

class Block {
 public:
  Block() : bytes(65536, 0) { luabridge_init_raw(reinterpret_cast<const char*>(bytes.data())); }

  // Game-side writing: tag 3 high word first.
  void Begin() { at = 0; }
  void U8(uint8_t v) { bytes[at++] = v; }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Put(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) {
      U8(0);
    } else if (auto* b = std::get_if<bool>(&v)) {
      U8(1);
      U8(*b ? 1 : 0);
    } else if (auto* i = std::get_if<int32_t>(&v)) {
      U8(2);
      U32(static_cast<uint32_t>(*i));
    } else if (auto* l = std::get_if<int64_t>(&v)) {
      U8(3);
      U32(static_cast<uint32_t>(static_cast<uint64_t>(*l) >> 32));
      U32(static_cast<uint32_t>(*l));
    } else if (auto* d = std::get_if<double>(&v)) {
      U8(4);
      uint64_t bits;
      std::memcpy(&bits, d, 8);
      U32(static_cast<uint32_t>(bits));
      U32(static_cast<uint32_t>(bits >> 32));
    } else if (auto* s = std::get_if<std::string>(&v)) {
      U8(5);
      for (char c : *s) U8(static_cast<uint8_t>(c));
      U8(0);
    } else {
      const Handle& h = std::get<Handle>(v);
      U8(static_cast<uint8_t>(h.tag));
      U32(static_cast<uint32_t>(h.value));
      U32(static_cast<uint32_t>(h.value >> 32));
    }
  }
  void List(const std::vector<Value>& values) {
    Begin();
    U32(static_cast<uint32_t>(values.size()));
    for (const Value& v : values) Put(v);
  }

  // Game-side reading: tag 3 low word first.
  uint8_t GetU8() { return bytes[at++]; }
  uint32_t GetU32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at++]) << (8 * i);
    return v;
  }
  Value Get() {
    switch (GetU8()) {
      case 1: return GetU8() != 0;
      case 2: return static_cast<int32_t>(GetU32());
      case 3: {
        const uint32_t low = GetU32();
        const uint32_t high = GetU32();
        return static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
      }
      case 4: {
        const uint64_t low = GetU32(), high = GetU32();
        const uint64_t bits = high << 32 | low;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
      }
      case 5: {
        std::string s;
        while (bytes[at] != 0) s += static_cast<char>(bytes[at++]);
        ++at;
        return s;
      }
      case 6:
      case 7: {
        const int tag = bytes[at - 1];
        const uint64_t low = GetU32(), high = GetU32();
        return Handle{tag, high << 32 | low};
      }
      default: return std::monostate{};
    }
  }
  std::vector<Value> GetList() {
    at = 0;
    std::vector<Value> out;
    for (uint32_t n = GetU32(); n > 0; --n) out.push_back(Get());
    return out;
  }

  std::vector<uint8_t> bytes;
  size_t at = 0;
};

struct Request {
  uint32_t script;
  std::vector<Value> arguments;
};

// The game's side of the request loop: each request goes to `serve`, which
// writes the reply list; each error report is kept.
struct Loop {
  Block& block;
  std::function<void(const Request&)> serve;
  std::vector<std::string> errors;
  std::vector<int32_t> codes;
  std::vector<int> statuses;

  double Run(double status) {
    while (status != 0) {
      statuses.push_back(static_cast<int>(status));
      block.at = 0;
      if (status == 1) {
        Request r;
        r.script = block.GetU32();
        for (uint32_t n = block.GetU32(); n > 0; --n) r.arguments.push_back(block.Get());
        if (serve) {
          serve(r);
        } else {
          block.List({0.0});
        }
      } else if (status == 2) {
        codes.push_back(static_cast<int32_t>(block.GetU32()));
        std::string message;
        while (block.bytes[block.at] != 0) message += static_cast<char>(block.bytes[block.at++]);
        errors.push_back(message);
      } else {
        break;
      }
      status = luabridge_continue();
    }
    statuses.push_back(0);
    return status;
  }
};

class LuaLibrary : public ::testing::Test {
 protected:
  void SetUp() override { state = lua_state_create(); }
  // Every test starts without states: their memory counts together.
  void TearDown() override { EXPECT_EQ(lua_reset(), 1); }

  // Loads source, serving requests with `serve`; the value left at 0.
  // Each load and call is a game step of its own.
  Value Load(const std::string& source, Loop* loop = nullptr) {
    luabridge_step();
    Loop own{block, nullptr, {}, {}, {}};
    Loop& l = loop != nullptr ? *loop : own;
    l.Run(lua_add_code_raw(state, source.c_str()));
    block.at = 0;
    if (loop == nullptr && !own.errors.empty()) ADD_FAILURE() << own.errors[0];
    return block.Get();
  }
  std::vector<Value> Call(const char* name, const std::vector<Value>& args, Loop* loop = nullptr) {
    luabridge_step();
    Loop own{block, nullptr, {}, {}, {}};
    block.List(args);
    (loop != nullptr ? *loop : own).Run(lua_call_raw(state, name));
    return block.GetList();
  }

  Block block;
  double state = 0;
};

TEST_F(LuaLibrary, ValuesCrossInBothDirections) {
  Load("function echo(...) return ... end");
  const std::vector<Value> sent = {1.5, std::string("abc"), int64_t{4294967301}, int64_t{-2},
                                   int32_t{-7}, true, std::monostate{}, 1e300};
  const std::vector<Value> back = Call("echo", sent);
  // Integers within 2^53 come back as reals; undefined as nil stays last
  // but trailing nils still count in Lua's results.
  const std::vector<Value> expected = {1.5, std::string("abc"), 4294967301.0, -2.0, -7.0, true, std::monostate{}, 1e300};
  EXPECT_EQ(back, expected);

  Load("function big() return math.maxinteger, -9007199254740993, 9007199254740992 end");
  EXPECT_EQ(Call("big", {}), (std::vector<Value>{int64_t{INT64_MAX}, int64_t{-9007199254740993}, 9007199254740992.0}));
}

TEST_F(LuaLibrary, TablesAndFunctionsTravelAsHandlesOfTheirState) {
  Load("t = {1}; function give() return t, print end; function same(x) return x == t end");
  const std::vector<Value> handles = Call("give", {});
  ASSERT_EQ(handles.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<Handle>(handles[0]));
  EXPECT_EQ(std::get<Handle>(handles[0]).tag, 6);
  EXPECT_EQ(std::get<Handle>(handles[1]).tag, 7);
  EXPECT_EQ(Call("give", {})[0], handles[0]) << "the same table keeps its handle";
  EXPECT_EQ(Call("same", {handles[0]}), std::vector<Value>{true});
  // A handle of nothing, or of another state, arrives as nil.
  const double other = lua_state_create();
  EXPECT_EQ(Call("same", {Handle{6, 42}}), std::vector<Value>{false});
  EXPECT_EQ(Call("same", {Handle{6, static_cast<uint64_t>(other) << 32 | 1}}), std::vector<Value>{false});
}

TEST_F(LuaLibrary, ApiCallsBecomeRequestsAndTheReplyIsTheResult) {
  Load("function f(a) local x, y = var_get(a, 'x'); return x + 1, y end");
  Loop loop{block, nullptr, {}, {}, {}};
  loop.serve = [&](const Request& r) {
    EXPECT_EQ(r.script, static_cast<uint32_t>(game::scr::lua_var_get));
    EXPECT_EQ(r.arguments, (std::vector<Value>{100001.0, std::string("x")}));
    block.List({41.0, std::string("y")});
  };
  EXPECT_EQ(Call("f", {100001.0}, &loop), (std::vector<Value>{42.0, std::string("y")}));
  EXPECT_EQ(loop.statuses, (std::vector<int>{1, 0}));
}

// An API call hands its script exactly the arguments the script takes:
// numeric text as the number where a number is taken, a number as its text
// where a name is, a nil flag as false and an absent optional number as 0,
// none past them. A value
// that does not fit is the caller's Lua error, at the mod's line, and no
// request is made.
TEST_F(LuaLibrary, ApiCallsHandTheirScriptsWhatTheyTakeAndRefuseTheRest) {
  Load(R"(
function make() return instance_create_womt("coin", "10", 2.5, "past the arguments") end
function add() return sprite_add("a.png", 2) end
function name() return name_to_id(5) end
function refused() return pcall(instance_exists, {}) end
)");
  std::vector<Request> seen;
  Loop loop{block, nullptr, {}, {}, {}};
  loop.serve = [&](const Request& r) {
    seen.push_back(r);
    block.List({1.0});
  };
  Call("make", {}, &loop);
  Call("add", {}, &loop);
  Call("name", {}, &loop);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].script, static_cast<uint32_t>(game::scr::lua_instance_create));
  EXPECT_EQ(seen[0].arguments, (std::vector<Value>{std::string("coin"), 10.0, 2.5}));
  EXPECT_EQ(seen[1].arguments, (std::vector<Value>{std::string("a.png"), 2.0, false, 0.0, 0.0}));
  EXPECT_EQ(seen[2].arguments, (std::vector<Value>{std::string("5")}));
  EXPECT_EQ(Call("refused", {}, &loop),
            (std::vector<Value>{false, std::string("bad argument #1 to 'instance_exists' (instance or object name "
                                                   "expected, got table)")}));
  EXPECT_EQ(seen.size(), 3u) << "no request";
}

TEST_F(LuaLibrary, EveryOfferedScriptIsAGlobalAndNothingElseIsAsked) {
  Load("function count() local n = 0 for _, name in ipairs(names) do if type(_G[name]) == 'function' then n = n + 1 end end return n end");
  std::string names = "names = {";
  for (const LuaApiScript& row : kLuaApiScripts) names += std::string("'") + row.luaName + "',";
  Load(names + "}");
  EXPECT_EQ(Call("count", {}), std::vector<Value>{static_cast<double>(kLuaApiScriptCount)});
  EXPECT_TRUE(LuaApi_IsOffered(game::scr::lua_return));
  EXPECT_TRUE(LuaApi_IsOffered(game::scr::scr_ease_linear));
  EXPECT_FALSE(LuaApi_IsOffered(game::scr::lua_script_execute));
  EXPECT_FALSE(LuaApi_IsOffered(game::scr::luabridge_init));
  // lua_add_function names only offered scripts.
  EXPECT_EQ(lua_add_function(state, "execute", game::scr::lua_script_execute), 0);
  EXPECT_EQ(lua_add_function(state, "fps", game::scr::lua_game_fps), 1);
}

TEST_F(LuaLibrary, CallsNestAcrossStatesAndEachResumesItsOwnCoroutine) {
  const double second = lua_state_create();
  Load("function outer() local r = game_fps(); return 'outer', r end");
  Block& b = block;
  {
    Loop setup{b, nullptr, {}, {}, {}};
    setup.Run(lua_add_code_raw(second, "function inner(v) return v * 2 end"));
  }
  Loop loop{b, nullptr, {}, {}, {}};
  std::vector<std::string> seen;
  loop.serve = [&](const Request&) {
    // Serving the request calls into the second state first.
    b.List({21.0});
    Loop nested{b, nullptr, {}, {}, {}};
    nested.Run(lua_call_raw(second, "inner"));
    const std::vector<Value> inner = b.GetList();
    EXPECT_EQ(inner, std::vector<Value>{42.0});
    b.List(inner);
  };
  EXPECT_EQ(Call("outer", {}, &loop), (std::vector<Value>{std::string("outer"), 42.0}));
}

TEST_F(LuaLibrary, ErrorsAreReportedWithATracebackThenTheCallEnds) {
  Load("function bad() local t = nil; return t.x end");
  Loop loop{block, nullptr, {}, {}, {}};
  EXPECT_TRUE(Call("bad", {}, &loop).empty());
  ASSERT_EQ(loop.errors.size(), 1u);
  EXPECT_NE(loop.errors[0].find("attempt to index a nil value"), std::string::npos) << loop.errors[0];
  EXPECT_NE(loop.errors[0].find("stack traceback"), std::string::npos) << loop.errors[0];
  EXPECT_EQ(loop.statuses, (std::vector<int>{2, 0}));

  // A syntax error in loaded code is a report too; the load leaves false.
  Loop load{block, nullptr, {}, {}, {}};
  EXPECT_EQ(Load("function (", &load), Value{false});
  EXPECT_EQ(load.errors.size(), 1u);
  EXPECT_EQ(Load("return 5"), Value{5.0});
  EXPECT_EQ(Load("x = 1"), Value{true});
}

TEST_F(LuaLibrary, AMissingCallbackIsAnEmptyResultWithoutReport) {
  Loop loop{block, nullptr, {}, {}, {}};
  EXPECT_TRUE(Call("onStep", {1.0}, &loop).empty());
  EXPECT_TRUE(loop.errors.empty());
  EXPECT_EQ(loop.statuses, std::vector<int>{0});
}

TEST_F(LuaLibrary, ShowErrorRaisesInTheWaitingCall) {
  Load("function f() local ok, e = pcall(var_get, 1, 'guarded'); return ok, e end");
  Loop loop{block, nullptr, {}, {}, {}};
  loop.serve = [&](const Request&) {
    EXPECT_EQ(lua_show_error("you cannot read that"), 1);
    block.List({0.0});
  };
  const std::vector<Value> r = Call("f", {}, &loop);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], Value{false});
  EXPECT_NE(std::get<std::string>(r[1]).find("you cannot read that"), std::string::npos);
  EXPECT_EQ(lua_show_error("nobody waits"), 0);
}

TEST_F(LuaLibrary, RequestsInsideAModsOwnCoroutineReachTheGame) {
  Load(R"(function f()
    local co = coroutine.wrap(function(a) local v = game_fps(); coroutine.yield(v + a); return 'end' end)
    return co(1), co()
  end)");
  Loop loop{block, nullptr, {}, {}, {}};
  loop.serve = [&](const Request&) { block.List({59.0}); };
  EXPECT_EQ(Call("f", {}, &loop), (std::vector<Value>{60.0, std::string("end")}));
}

TEST_F(LuaLibrary, ResumableCallsRunToEachYield) {
  Load("function gen(n) for i = 1, n do coroutine.yield(i * 10) end return 'done' end");
  block.List({2.0});
  const double call = lua_call_start_raw(state, "gen");
  ASSERT_GT(call, 0);
  auto next = [&]() {
    Loop loop{block, nullptr, {}, {}, {}};
    loop.Run(lua_call_next_raw(call));
    block.at = 0;
    const int8_t s = static_cast<int8_t>(block.GetU8());
    std::vector<Value> values;
    for (uint32_t n = block.GetU32(); n > 0; --n) values.push_back(block.Get());
    return std::make_pair(static_cast<int>(s), values);
  };
  EXPECT_EQ(next(), std::make_pair(1, std::vector<Value>{10.0}));
  EXPECT_EQ(next(), std::make_pair(1, std::vector<Value>{20.0}));
  EXPECT_EQ(next(), std::make_pair(0, std::vector<Value>{std::string("done")}));
  EXPECT_EQ(next(), std::make_pair(-1, std::vector<Value>{})) << "a finished call is gone";
  block.List({});
  EXPECT_EQ(lua_call_start_raw(state, "nothing"), 0);
}

TEST_F(LuaLibrary, ALoopingModFailsAtItsInstructionBudget) {
  ScopedEnvironment budget("VD_MOD_INSTRUCTIONS", "100000");
  state = lua_state_create();
  Load(R"(
    function plain() while true do end end
    function inCoroutine() coroutine.resume(coroutine.create(function() while true do end end)) return 'after' end
    function wrapped() coroutine.wrap(function() while true do end end)() end
    function caught() while true do pcall(function() while true do end end) end end
    function spawning() while true do coroutine.resume(coroutine.create(function() while true do end end)) end end
    function short(n) local s = 0 for i = 1, n do s = s + i end return s end
  )");
  for (const char* name : {"plain", "inCoroutine", "wrapped", "caught", "spawning"}) {
    Loop loop{block, nullptr, {}, {}, {}};
    EXPECT_TRUE(Call(name, {}, &loop).empty()) << name;
    ASSERT_EQ(loop.errors.size(), 1u) << name;
    EXPECT_NE(loop.errors[0].find("mod code took too long"), std::string::npos) << loop.errors[0];
    // The next call has its own budget.
    EXPECT_EQ(Call("short", {100.0}), std::vector<Value>{5050.0}) << name;
  }

  // A resume has a budget of its own too; the call is gone afterwards.
  Load("function gen() coroutine.yield(1) while true do end end");
  block.List({});
  const double call = lua_call_start_raw(state, "gen");
  Loop first{block, nullptr, {}, {}, {}};
  first.Run(lua_call_next_raw(call));
  EXPECT_TRUE(first.errors.empty());
  Loop second{block, nullptr, {}, {}, {}};
  second.Run(lua_call_next_raw(call));
  ASSERT_EQ(second.errors.size(), 1u);
  EXPECT_NE(second.errors[0].find("took too long"), std::string::npos);
  block.at = 0;
  EXPECT_EQ(static_cast<int8_t>(block.GetU8()), -1);

  // Loading code that loops fails the same way.
  Loop load{block, nullptr, {}, {}, {}};
  EXPECT_EQ(Load("while true do end", &load), Value{false});
  EXPECT_EQ(load.errors.size(), 1u);
}

// Every call, load and resume into a state within one game step counts
// against the step's bounds; past them the step's first report carries
// the overrun's code and the rest of the step runs nothing of the mod.
TEST_F(LuaLibrary, AModsWorkIsBoundedAcrossTheCallsOfAStep) {
  ScopedEnvironment budget("VD_MOD_STEP_INSTRUCTIONS", "200000");
  state = lua_state_create();
  Load(R"(
    calls = 0
    function spin() calls = calls + 1 for i = 1, 30000 do end end
    function yielding()
      local co = coroutine.wrap(function() while true do coroutine.yield() end end)
      while true do co() end
    end
    function asking() while true do pcall(game_fps) end end
    function short() return 'ran' end
  )");
  auto inStep = [&](const char* name, Loop& loop) {
    block.List({});
    loop.Run(lua_call_raw(state, name));
    return block.GetList();
  };
  auto calls = [&] {
    EXPECT_EQ(lua_global_get_raw(state, "calls"), 1);
    block.at = 0;
    return block.Get();
  };

  // Ten calls that each stay far below the per-call budget.
  luabridge_step();
  Loop spins{block, nullptr, {}, {}, {}};
  for (int i = 0; i < 10; ++i) inStep("spin", spins);
  EXPECT_EQ(spins.errors.size(), 1u);
  EXPECT_EQ(spins.codes, std::vector<int32_t>{modding::kLuaStepOverrun});
  EXPECT_NE(spins.errors.at(0).find("more than 200000 Lua instructions in one step"), std::string::npos)
      << spins.errors[0];
  EXPECT_EQ(calls(), Value{7.0}) << "the seventh call passed the bound; none ran after it";
  Loop refused{block, nullptr, {}, {}, {}};
  EXPECT_TRUE(inStep("short", refused).empty());
  EXPECT_TRUE(refused.errors.empty()) << "said once a step";
  luabridge_step();
  EXPECT_EQ(inStep("short", refused), std::vector<Value>{std::string("ran")}) << "the next step runs it again";

  for (const char* name : {"yielding", "asking"}) {
    luabridge_step();
    Loop loop{block, nullptr, {}, {}, {}};
    inStep(name, loop);
    ASSERT_EQ(loop.errors.size(), 1u) << name;
    EXPECT_EQ(loop.codes.at(0), modding::kLuaStepOverrun) << name;
    EXPECT_NE(loop.errors[0].find("in one step"), std::string::npos) << name << ": " << loop.errors[0];
  }

  // The game's time serving the mod's requests counts.
  // Loading under a bound this tight can itself pass it on a loaded machine;
  // each try is a step of its own, and the chunk only defines a function.
  auto loadTimed = [&](const char* source) {
    for (int tries = 0; tries < 100; ++tries) {
      luabridge_step();
      Loop loop{block, nullptr, {}, {}, {}};
      loop.Run(lua_add_code_raw(state, source));
      if (loop.errors.empty()) return true;
      EXPECT_EQ(loop.codes, std::vector<int32_t>{modding::kLuaStepOverrun}) << loop.errors[0];
    }
    return false;
  };
  ScopedEnvironment time("VD_MOD_STEP_TIME", "5");
  state = lua_state_create();
  ASSERT_TRUE(loadTimed("function asking() for i = 1, 100 do game_fps() end return 'done' end"));
  luabridge_step();
  Loop slow{block, nullptr, {}, {}, {}};
  int served = 0;
  slow.serve = [&](const Request&) {
    ++served;
    usleep(2000);
    block.List({0.0});
  };
  EXPECT_TRUE(inStep("asking", slow).empty());
  ASSERT_EQ(slow.errors.size(), 1u);
  EXPECT_NE(slow.errors[0].find("more than 5 ms in one step"), std::string::npos) << slow.errors[0];
  EXPECT_LE(served, 4);

  // A call past the step's time that reaches no check (one long string
  // operation) fails as it ends.
  ScopedEnvironment instant("VD_MOD_STEP_TIME", "1");
  state = lua_state_create();
  ASSERT_TRUE(loadTimed("function long() return #string.rep('x', 10000000) end"));
  luabridge_step();
  Loop once{block, nullptr, {}, {}, {}};
  EXPECT_TRUE(inStep("long", once).empty());
  EXPECT_EQ(once.codes, std::vector<int32_t>{modding::kLuaStepOverrun});
}

// An error's message is cut before the traceback is added, and the whole
// report is cut to the length error texts are kept at.
// A table's finaliser runs as the mod's own code, at the start of its next
// call, under that call's bounds: one that loops fails at the step's bound
// like any other code, and one that fails is reported before the call runs.
TEST_F(LuaLibrary, FinalisersRunAtTheNextCallAsTheModsBoundedCode) {
  ScopedEnvironment budget("VD_MOD_STEP_INSTRUCTIONS", "200000");
  state = lua_state_create();
  Load(R"(
    finalised = 0
    local function gc(mt) setmetatable({}, mt) collectgarbage() collectgarbage() end
    function counted() gc({__gc = function(t) finalised = finalised + (type(t) == "table" and 1 or 100) end}) end
    function failing() gc({__gc = function() error("the finaliser broke") end}) end
    function looping() gc({__gc = function() while true do end end}) end
    function count() return finalised end
    function visible() local f = function() end return getmetatable(setmetatable({}, {__gc = f})).__gc == f end
  )");
  EXPECT_EQ(Call("counted", {}), std::vector<Value>{});
  EXPECT_EQ(Call("count", {}), std::vector<Value>{1.0}) << "run at the start of the next call, with the table";
  EXPECT_EQ(Call("visible", {}), std::vector<Value>{true}) << "the metatable keeps its __gc";

  Call("failing", {});
  Loop reported{block, nullptr, {}, {}, {}};
  EXPECT_EQ(Call("count", {}, &reported), std::vector<Value>{1.0}) << "the call runs after the report";
  ASSERT_EQ(reported.errors.size(), 1u);
  EXPECT_NE(reported.errors[0].find("error in a __gc finaliser: "), std::string::npos) << reported.errors[0];
  EXPECT_NE(reported.errors[0].find("the finaliser broke"), std::string::npos) << reported.errors[0];

  Call("looping", {});
  Loop overrun{block, nullptr, {}, {}, {}};
  EXPECT_EQ(Call("count", {}, &overrun), std::vector<Value>{}) << "the step's bound ends it";
  EXPECT_EQ(overrun.codes, std::vector<int32_t>{modding::kLuaStepOverrun});
  EXPECT_EQ(Call("count", {}), std::vector<Value>{1.0}) << "the next step runs the mod again";
}

// The memory bound holds for all the states together: a level may start
// several, each running the mod.
TEST_F(LuaLibrary, TheMemoryBoundHoldsForAllStatesTogether) {
  ScopedEnvironment memory("VD_MOD_MEMORY", "16777216");
  const double first = lua_state_create(), second = lua_state_create();
  const std::string hoard = "function hoard(mib) kept = {} for i = 1, mib do kept[i] = string.rep('x', 1 << 20) end end";
  for (double s : {first, second}) {
    state = s;
    Load(hoard);
  }
  state = first;
  Loop taken{block, nullptr, {}, {}, {}};
  Call("hoard", {10.0}, &taken);
  EXPECT_TRUE(taken.errors.empty()) << taken.errors[0];
  state = second;
  Loop refused{block, nullptr, {}, {}, {}};
  Call("hoard", {10.0}, &refused);
  ASSERT_EQ(refused.codes.size(), 1u);
  EXPECT_EQ(refused.codes[0], LUA_ERRMEM) << refused.errors[0];
  lua_state_destroy(first);
  Loop again{block, nullptr, {}, {}, {}};
  Call("hoard", {10.0}, &again);
  EXPECT_TRUE(again.errors.empty()) << "the first state's memory came back as it closed";
  lua_state_destroy(second);
}

// A mod the game stops runs no more: the call that waits at the request
// in which the game stopped it ends there, without a report, and so does
// every later call and finaliser.
TEST_F(LuaLibrary, AStoppedModStaysStopped) {
  Load(R"(
    function outer()
      setmetatable({}, {__gc = function() finalised = true end})
      collectgarbage()
      while true do pcall(game_fps) after = (after or 0) + 1 end
    end
    function later() ran = true return 'ran' end
  )");
  Loop loop{block, nullptr, {}, {}, {}};
  int requests = 0;
  loop.serve = [&](const Request&) {
    if (++requests == 2) EXPECT_EQ(luabridge_stop(state), 1);
    block.List({1.0});
  };
  EXPECT_EQ(Call("outer", {}, &loop), std::vector<Value>{});
  EXPECT_EQ(requests, 2) << "nothing of the mod ran after the stop";
  EXPECT_TRUE(loop.errors.empty()) << loop.errors[0];
  Loop next{block, nullptr, {}, {}, {}};
  EXPECT_EQ(Call("later", {}, &next), std::vector<Value>{}) << "not in a later step either";
  EXPECT_TRUE(next.errors.empty());
  for (const char* name : {"ran", "finalised"}) EXPECT_EQ(lua_global_get_raw(state, name), 0) << name;
  EXPECT_EQ(lua_global_get_raw(state, "after"), 1);
  block.at = 0;
  EXPECT_EQ(block.Get(), Value{1.0});
}

// Closing a state runs none of its code: a finaliser that would loop, of a
// table still alive, does not hold the close.
TEST_F(LuaLibrary, AStateClosesWithoutRunningItsFinalisers) {
  Load("kept = setmetatable({}, {__gc = function() while true do end end})");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(lua_state_destroy(state) == 1 ? 0 : 2);
  int status = -1;
  for (int waited = 0; waited < 100 && waitpid(child, &status, WNOHANG) == 0; ++waited) usleep(50000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the close did not end within 5 seconds";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LuaLibrary, AHugeErrorMessageIsCut) {
  Load(R"(
    function huge() error(string.rep(string.rep('x', 1000), 50000)) end
    _G[string.rep('f', 100000)] = function() error('deep') end
    function longName() _G[string.rep('f', 100000)]() end
  )");
  for (const char* name : {"huge", "longName"}) {
    Loop loop{block, nullptr, {}, {}, {}};
    Call(name, {}, &loop);
    ASSERT_EQ(loop.errors.size(), 1u);
    const std::string& report = loop.errors[0];
    EXPECT_LE(report.size(), modding::kMaxErrorText) << name;
    if (std::string(name) == "huge") {
      EXPECT_NE(report.find("xxx...\nstack traceback:\n"), std::string::npos) << report.substr(0, 2000);
    } else {
      EXPECT_EQ(report.substr(report.size() - 3), "...");
    }
  }
}

TEST_F(LuaLibrary, GlobalsAreReadWrittenAndTyped) {
  block.Begin();
  block.Put(std::string("hello"));
  EXPECT_EQ(lua_global_set_raw(state, "greeting"), 1);
  block.Begin();
  block.Put(std::monostate{});
  EXPECT_EQ(lua_global_get_raw(state, "greeting"), 1);
  block.at = 0;
  EXPECT_EQ(block.Get(), Value{std::string("hello")});
  EXPECT_EQ(lua_global_get_raw(state, "missing"), 0);
  EXPECT_EQ(lua_global_typeof_raw(state, "greeting"), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.bytes.data()), "string");
  EXPECT_EQ(lua_global_typeof_raw(state, "print"), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.bytes.data()), "function");
  // Handles that name no state are refused.
  for (double bad : {0.0, -1.0, 1.5, 1e9, std::nan("")}) {
    EXPECT_EQ(lua_global_get_raw(bad, "greeting"), 0) << bad;
    EXPECT_EQ(lua_global_set_raw(bad, "greeting"), 0) << bad;
  }
}

TEST_F(LuaLibrary, CallsNestAtMost64Deep) {
  Load("function down(n) if n == 0 then return 0 end return game_fps() end");
  int depth = 0;
  Loop loop{block, nullptr, {}, {}, {}};
  std::vector<std::string> errors;
  loop.serve = [&](const Request&) {
    ++depth;
    block.List({1.0});
    Loop inner{block, loop.serve, {}, {}, {}};
    inner.Run(lua_call_raw(state, "down"));
    for (const std::string& e : inner.errors) errors.push_back(e);
    block.List({0.0});
  };
  Call("down", {1.0}, &loop);
  EXPECT_EQ(depth, 64);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("64 deep"), std::string::npos);
}

TEST_F(LuaLibrary, TheBlockIsNeverOverrun) {
  Load("function big() return string.rep('x', 70000) end; function ask() return api(string.rep('y', 70000)) end");
  Loop loop{block, nullptr, {}, {}, {}};
  EXPECT_TRUE(Call("big", {}, &loop).empty());
  ASSERT_EQ(loop.errors.size(), 1u);
  EXPECT_NE(loop.errors[0].find("do not fit"), std::string::npos);

  Loop asking{block, nullptr, {}, {}, {}};
  Call("ask", {}, &asking);
  EXPECT_EQ(std::count(asking.statuses.begin(), asking.statuses.end(), 1), 0) << "no request was made";
  ASSERT_EQ(asking.errors.size(), 1u);
  EXPECT_NE(asking.errors[0].find("do not fit"), std::string::npos);

  // A reply whose count promises more than the block holds.
  Load("function f() return game_fps() end");
  Loop lying{block, nullptr, {}, {}, {}};
  lying.serve = [&](const Request&) {
    block.Begin();
    block.U32(1000000);
  };
  Call("f", {}, &lying);
  ASSERT_EQ(lying.errors.size(), 1u);
  EXPECT_NE(lying.errors[0].find("reply"), std::string::npos);
  // An argument list that runs off the block's end.
  std::fill(block.bytes.begin(), block.bytes.end(), 5);
  block.Begin();
  block.U32(2);
  Loop cut{block, nullptr, {}, {}, {}};
  cut.Run(lua_call_raw(state, "f"));
  EXPECT_EQ(cut.errors.size(), 1u);
}

// The sandbox: each case is a reported Lua error, and the state goes on.
TEST_F(LuaLibrary, ModsReachNothingBeyondTheGame) {
  TempDir dir;
  const std::string mod = dir.File("mod");
  ASSERT_EQ(system(("mkdir -p " + mod + "/lib").c_str()), 0);
  std::ofstream(mod + "/mod.lua") << "function try(code) return pcall(load(code)) end\n";
  std::ofstream(mod + "/lib/helper.lua") << "return {answer = 42}\n";
  std::ofstream(dir.File("outside.lua")) << "return 'escaped'\n";
  ASSERT_EQ(symlink(dir.File("outside.lua").c_str(), (mod + "/link.lua").c_str()), 0);
  // A pipe where a module should be is not read (nor waited on).
  FifoPeer pipe(mod + "/pipe.lua");
  ASSERT_TRUE(pipe.made());
  lua_chdir((mod + "/").c_str());
  Loop load{block, nullptr, {}, {}, {}};
  load.Run(lua_add_file_raw(state, "mod.lua"));
  ASSERT_TRUE(load.errors.empty()) << load.errors[0];

  const struct {
    const char* code;
    const char* error;
  } refused[] = {
      {"return io.open('/etc/passwd')", "io"},
      {"return os.execute('true')", "execute"},
      {"return os.remove('x')", "remove"},
      {"return dofile('/etc/passwd')", "dofile"},
      {"return loadfile('/etc/passwd')", "loadfile"},
      {"return require('outside')", "not found"},
      {"return require('link')", "not found"},
      {"return require('../outside')", "not a module name"},
      {"return require('pipe')", "is not a file"},
      {"return package.loadlib('x', 'y')", "package"},
      {"return assert(load('\\27Lua'))", "binary"},
      {"return debug.getinfo(1)", "getinfo"},
      {"return debug.setmetatable('', {})", "number expected"},
      {"return string.dump(print)", "dump"},
  };
  for (const auto& c : refused) {
    const std::vector<Value> r = Call("try", {std::string(c.code)});
    ASSERT_FALSE(r.empty()) << c.code;
    EXPECT_EQ(r[0], Value{false}) << c.code;
    if (r.size() > 1 && std::holds_alternative<std::string>(r[1])) {
      EXPECT_NE(std::get<std::string>(r[1]).find(c.error), std::string::npos) << c.code << ": " << std::get<std::string>(r[1]);
    }
  }
  EXPECT_EQ(Call("try", {std::string("return require('lib.helper').answer")}), (std::vector<Value>{true, 42.0}));
  EXPECT_EQ(Call("try", {std::string("return os.time() > 0, math.floor(2.5), utf8.char(65)")}),
            (std::vector<Value>{true, true, 2.0, std::string("A")}));

  // Binary chunks are refused at load time as well.
  Loop binary{block, nullptr, {}, {}, {}};
  EXPECT_EQ(Load("\x1bLua", &binary), Value{false});
  EXPECT_EQ(binary.errors.size(), 1u);
  // A runaway allocation is a Lua error, not the game's end.
  EXPECT_EQ(Call("try", {std::string("local s = string.rep('x', 1 << 20) for i = 1, 12 do s = s .. s end")})[0],
            Value{false});
}

// A source file that begins with a UTF-8 byte order mark, as editors may
// save one, loads as Lua loads such a file: the mark is not code.
TEST_F(LuaLibrary, SourceFilesThatBeginWithAByteOrderMarkLoad) {
  TempDir dir;
  const std::string mod = dir.File("mod");
  ASSERT_EQ(system(("mkdir -p " + mod).c_str()), 0);
  std::ofstream(mod + "/mod.lua") << "\xEF\xBB\xBFlocal lib = require('lib')\nfunction get() return lib.answer end\n";
  std::ofstream(mod + "/lib.lua") << "\xEF\xBB\xBFreturn {answer = 42}\n";
  lua_chdir((mod + "/").c_str());
  Loop load{block, nullptr, {}, {}, {}};
  load.Run(lua_add_file_raw(state, "mod.lua"));
  ASSERT_TRUE(load.errors.empty()) << load.errors[0];
  EXPECT_EQ(Call("get", {}), (std::vector<Value>{42.0}));
}

// The prelude inside the sandbox: its handles reach the game through
// requests, the metatable going on numbers through the numbers-only
// debug.setmetatable.
TEST_F(LuaLibrary, ThePreludeRunsInTheSandbox) {
  std::ifstream in(VD_PRELUDE_PATH);
  ASSERT_TRUE(in);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Load(text), Value{true});
  Load("function f() local h = instance_get(1, 2); h.speed = 3; return h.x, #color.red end");
  Loop loop{block, nullptr, {}, {}, {}};
  std::vector<uint32_t> scripts;
  loop.serve = [&](const Request& r) {
    scripts.push_back(r.script);
    block.List({r.script == static_cast<uint32_t>(game::scr::lua_instance_get) ? 100005.0 : 8.0});
  };
  EXPECT_EQ(Call("f", {}, &loop), (std::vector<Value>{8.0, 3.0}));
  EXPECT_EQ(scripts, (std::vector<uint32_t>{game::scr::lua_instance_get, game::scr::lua_var_set,
                                            game::scr::lua_var_get}));
}

}  // namespace
