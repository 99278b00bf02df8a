// The bytecode interpreter against Lua 5.4 on the same programs:
//   fib:      recursive fib(25) (242785 script calls);
//   fibLocals: the same without call flag 4, so that each call makes its
//             own locals object;
//   loop:     10 million iterations of  s = s + i * 2 % 7; i = i + 1  over
//             two locals, with the loop test and the branches;
//   sum:      10 million iterations of  s = s + i; i = i + 1;
//   concat:   1.6 million short appends: 100,000 times a string built from
//             "" by 16 appends of "x", in each form a compiler writes the
//             append s = s + "x" in: the constant made a value first
//             (conv.s.v; add.v.v), the constant as a typed string operand
//             (add.s.v), the constant in a local (add.v.v of two locals),
//             and the other way round, s = "x" + s (add.v.s); Lua appends
//             (s = s .. "x", s = s .. t) or prepends (s = "x" .. s) the same;
//   concatSelf, concatSelfValue, concatOther: the same 1.6 million appends
//             written as the += of a variable of self (s += "ab": push.v
//             self.s, the constant typed or made a value, the add, pop.v.v
//             self.s) and of other, on instances of their own; Lua appends
//             to a field of a table, t.s = t.s .. "ab";
//   append:   an array of 10,000 elements built by storing one past its end;
//   store:    1 million stores into the elements of an array of 1,000.
// The bytecode is written in the assembler's text and run through
// Code_Execute as the runner runs a body; the Lua programs are compiled once
// and called per iteration. Each program also runs paired: ours and Lua's in
// turn, each timed on its own. After the runs a table gives our time / Lua's
// time per program (at or under 1 is the aim), the median ratio of the pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/builtin_registry.h"
#include "core/code.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "gamedata/writer.h"
#include "support/script_table.h"
#include "support/string_table.h"
#include "vmasm/vmasm.h"

namespace {

constexpr const char* kFib = R"(
.arguments 1
.flags 4
    push.v arg.0
    push.i.e 2
    set.i.v lt
    bf recurse
    push.v arg.0
    ret.v
recurse:
    push.v arg.0
    push.i.e 1
    sub.i.v
    call.i fib(argc=1)
    push.v arg.0
    push.i.e 2
    sub.i.v
    call.i fib(argc=1)
    add.v.v
    ret.v
)";

constexpr const char* kFibMain = R"(
    push.i.e 25
    conv.i.v
    call.i fib(argc=1)
    ret.v
)";

constexpr const char* kLoop = R"(
.local i=0 s=1
    push.i.e 0
    conv.i.v
    pop.v.v local.i
    push.i.e 0
    conv.i.v
    pop.v.v local.s
loop:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    push.i.e 2
    mul.i.v
    push.i.e 7
    mod.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.s
    ret.v
)";

constexpr const char* kAppend = R"(
.local i=0 a=1
    push.i.e 0
    conv.i.v
    pop.v.v local.i
loop:
    push.l.v local.i
    push.i 10000
    set.i.v lt
    bf done
    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.i
    ret.v
)";

// fib without call flag 4: each call makes a locals object.
constexpr const char* kFibLocals = R"(
.arguments 1
    push.v arg.0
    push.i.e 2
    set.i.v lt
    bf recurse
    push.v arg.0
    ret.v
recurse:
    push.v arg.0
    push.i.e 1
    sub.i.v
    call.i fibl(argc=1)
    push.v arg.0
    push.i.e 2
    sub.i.v
    call.i fibl(argc=1)
    add.v.v
    ret.v
)";

constexpr const char* kFibLocalsMain = R"(
    push.i.e 25
    conv.i.v
    call.i fibl(argc=1)
    ret.v
)";

constexpr const char* kSum = R"(
.local i=0 s=1
    push.i.e 0
    conv.i.v
    pop.v.v local.i
    push.i.e 0
    conv.i.v
    pop.v.v local.s
loop:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    push.l.v local.s
    ret.v
)";

// The result is the last string (its length is what Run gives).
constexpr const char* kConcat = R"(
.local i=0 j=1 s=2
    push.i.e 0
    conv.i.v
    pop.v.v local.i
outer:
    push.l.v local.i
    push.i 100000
    set.i.v lt
    bf done
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.j
inner:
    push.l.v local.j
    push.i.e 16
    set.i.v lt
    bf next
    push.l.v local.s
    push.s "x"
    conv.s.v
    add.v.v
    pop.v.v local.s
    push.l.v local.j
    push.i.e 1
    add.i.v
    pop.v.v local.j
    b inner
next:
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b outer
done:
    push.l.v local.s
    ret.v
)";

// The append of kConcat, and the same appends in the other forms (see the
// head of the file), which take its place in the program; the locals form
// puts "x" into t first.
constexpr const char* kAppendValue = "    push.l.v local.s\n    push.s \"x\"\n    conv.s.v\n    add.v.v\n    pop.v.v local.s\n";
constexpr const char* kAppendTyped = "    push.l.v local.s\n    push.s \"x\"\n    add.s.v\n    pop.v.v local.s\n";
constexpr const char* kAppendLocals = "    push.l.v local.s\n    push.l.v local.t\n    add.v.v\n    pop.v.v local.s\n";
constexpr const char* kPrepend = "    push.s \"x\"\n    push.l.v local.s\n    add.v.s\n    pop.v.v local.s\n";
constexpr const char* kLocalT = "    push.s \"x\"\n    conv.s.v\n    pop.v.v local.t\n";

// kConcat with its append written in another form, and what comes first.
std::string ConcatForm(const char* append, const char* first = "") {
  std::string text = kConcat;
  text.replace(text.find(kAppendValue), std::strlen(kAppendValue), append);
  const std::string head = ".local i=0 j=1 s=2\n";
  text.replace(text.find(head), head.size(), ".local i=0 j=1 s=2 t=3\n" + std::string(first));
  return text;
}

// kConcat on a variable of self or other: "ab" appended by s += "ab" in the
// given form, s set to "" before each 16 and given as the result.
std::string ConcatOnVariable(const char* scope, bool typed) {
  std::string text = kConcat;
  const std::string variable = std::string(scope) + ".s";
  const auto replace = [&](const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace(kAppendValue, "    push.v " + variable + "\n    push.s \"ab\"\n" +
                            (typed ? "    add.s.v\n" : "    conv.s.v\n    add.v.v\n") + "    pop.v.v " +
                            variable + "\n");
  replace("    conv.s.v\n    pop.v.v local.s\n", "    conv.s.v\n    pop.v.v " + variable + "\n");
  replace("done:\n    push.l.v local.s\n", "done:\n    push.v " + variable + "\n");
  return ".instance s=0\n" + text;
}

// a[j] = j for j < 1000, then a[j] = r for r, j < 1000; the result a[999].
constexpr const char* kStore = R"(
.local r=0 j=1 a=2
    push.i.e 0
    conv.i.v
    pop.v.v local.j
fill:
    push.l.v local.j
    push.i.e 1000
    set.i.v lt
    bf filled
    push.l.v local.j
    push.l.v local.j
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.j
    push.i.e 1
    add.i.v
    pop.v.v local.j
    b fill
filled:
    push.i.e 0
    conv.i.v
    pop.v.v local.r
outer:
    push.l.v local.r
    push.i.e 1000
    set.i.v lt
    bf done
    push.i.e 0
    conv.i.v
    pop.v.v local.j
inner:
    push.l.v local.j
    push.i.e 1000
    set.i.v lt
    bf next
    push.l.v local.r
    push.l.v local.j
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.j
    push.i.e 1
    add.i.v
    pop.v.v local.j
    b inner
next:
    push.l.v local.r
    push.i.e 1
    add.i.v
    pop.v.v local.r
    b outer
done:
    push.i.e 999
    push.v local.a[]
    ret.v
)";

constexpr const char* kLuaFib = R"(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
return fib(25)
)";

// A fresh table each run, filled in its array part.
constexpr const char* kLuaAppend = R"(
local a = {}
local i = 0
while i < 10000 do
  a[i + 1] = i
  i = i + 1
end
return i
)";

// Script numbers are doubles, so the Lua loop counts in floats too.
constexpr const char* kLuaLoop = R"(
local i, s = 0.0, 0.0
while i < 10000000 do
  s = s + i * 2 % 7
  i = i + 1
end
return s
)";

constexpr const char* kLuaSum = R"(
local i, s = 0.0, 0.0
while i < 10000000 do
  s = s + i
  i = i + 1
end
return s
)";

constexpr const char* kLuaConcat = R"(
local i, s = 0, ""
while i < 100000 do
  s = ""
  local j = 0
  while j < 16 do
    s = s .. "x"
    j = j + 1
  end
  i = i + 1
end
return #s
)";

// The appends of kLuaConcat onto a field of a table.
constexpr const char* kLuaConcatField = R"(
local t = {s = ""}
local i = 0
while i < 100000 do
  t.s = ""
  local j = 0
  while j < 16 do
    t.s = t.s .. "ab"
    j = j + 1
  end
  i = i + 1
end
return #t.s
)";

// kLuaConcat with its append written otherwise.
std::string LuaConcatForm(const char* append, const char* first = "") {
  std::string text = kLuaConcat;
  const std::string line = "s = s .. \"x\"";
  text.replace(text.find(line), line.size(), append);
  return first + text;
}

constexpr const char* kLuaStore = R"(
local a = {}
local j = 0
while j < 1000 do
  a[j + 1] = j
  j = j + 1
end
local r = 0
while r < 1000 do
  j = 0
  while j < 1000 do
    a[j + 1] = r
    j = j + 1
  end
  r = r + 1
end
return a[1000]
)";

// The assembled bodies as code objects; the two that the others call are
// the scripts of the resource modules' table.
class Programs {
 public:
  Programs() : m_assembler(m_writer, Resolver()) {
    s_programs = this;
    g_RunnerCompiledCode = false;
    g_VMLocalsCount = 4;
    // The instances' variable s is slot 0.
    Variable_InitNameTables(0, 4);
    self = new CInstance(0.0f, 0.0f, 100001, -1, false);
    other = new CInstance(0.0f, 0.0f, 100002, -1, false);
    m_scripts.emplace_back("fib", nullptr);
    m_scripts.back().second = Make(kFib, "vdl_Script_fib");
    m_scripts.emplace_back("fibl", nullptr);
    m_scripts.back().second = Make(kFibLocals, "vdl_Script_fibl");
    if (!m_scriptTable.Load(m_scripts)) {
      std::fprintf(stderr, "the scripts fib and fibl did not load\n");
      std::abort();
    }
    m_strings.Publish();
    fibMain = Make(kFibMain, "vdl_Script_fib_main");
    fibLocalsMain = Make(kFibLocalsMain, "vdl_Script_fibl_main");
    sum = Make(kSum, "vdl_Script_sum");
    concat = Make(kConcat, "vdl_Script_concat");
    concatTyped = Make(ConcatForm(kAppendTyped).c_str(), "vdl_Script_concat_typed");
    concatLocals = Make(ConcatForm(kAppendLocals, kLocalT).c_str(), "vdl_Script_concat_locals");
    concatPrepend = Make(ConcatForm(kPrepend).c_str(), "vdl_Script_concat_prepend");
    store = Make(kStore, "vdl_Script_store");
    loop = Make(kLoop, "vdl_Script_loop");
    append = Make(kAppend, "vdl_Script_append");
    concatSelf = Make(ConcatOnVariable("self", true).c_str(), "vdl_Script_concat_self");
    concatSelfValue = Make(ConcatOnVariable("self", false).c_str(), "vdl_Script_concat_self_value");
    concatOther = Make(ConcatOnVariable("other", true).c_str(), "vdl_Script_concat_other");
  }
  ~Programs() {
    m_codes.clear();
    delete self;
    delete other;
    Variable_FreeNameTables();
    s_programs = nullptr;
  }
  Programs(const Programs&) = delete;
  Programs& operator=(const Programs&) = delete;

  // Runs the code with the programs' self and other (which bodies of
  // locals only never read).
  static double Run(CCode* code) {
    SValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    Code_Execute(s_programs->self, s_programs->other, code, &result, true);
    double value = -1.0;
    if (Value_Kind(&result) == VALUE_REAL) value = result.real;
    else if (Value_Kind(&result) == VALUE_STRING && result.str != nullptr) value = result.str->length;
    Value_Free(&result);
    return value;
  }

  CCode* fibMain = nullptr;
  CCode* fibLocalsMain = nullptr;
  CCode* loop = nullptr;
  CCode* sum = nullptr;
  CCode* concat = nullptr;
  CCode* concatTyped = nullptr;
  CCode* concatLocals = nullptr;
  CCode* concatPrepend = nullptr;
  CCode* append = nullptr;
  CCode* store = nullptr;
  CCode* concatSelf = nullptr;
  CCode* concatSelfValue = nullptr;
  CCode* concatOther = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;

 private:
  static vmasm::Resolver Resolver() {
    vmasm::Resolver resolver;
    resolver.function = [](std::string_view name) -> std::optional<int32_t> {
      if (name == "fib") return FUNCTION_SCRIPT_BASE + 0;
      if (name == "fibl") return FUNCTION_SCRIPT_BASE + 1;
      return std::nullopt;
    };
    return resolver;
  }

  CCode* Make(const char* text, const char* name) {
    const vmasm::AssembleResult assembled = m_assembler.Assemble(text, name);
    if (!assembled.ok()) {
      std::fprintf(stderr, "%s: %s", name, assembled.ErrorText().c_str());
      std::abort();
    }
    const vmasm::Body& body = m_assembler.bodies()[static_cast<size_t>(assembled.code_index)];
    auto code = std::make_unique<CCode>(-1, 0);
    auto* bytes = static_cast<uint8_t*>(VD_MALLOC(body.bytecode.size()));
    std::memcpy(bytes, body.bytecode.data(), body.bytecode.size());
    for (const vmasm::StringUse& use : body.strings) {
      int32_t index = 0;
      std::memcpy(&index, body.bytecode.data() + use.offset + 4, sizeof index);
      m_strings.Set(index, use.text);
    }
    code->m_buffer = new VMBuffer(bytes, static_cast<int32_t>(body.bytecode.size()), body.locals, body.arguments);
    m_names.emplace_back(name);
    code->m_name = m_names.back().c_str();
    code->m_localsCount = body.locals;
    code->m_callFlags = static_cast<uint32_t>(body.arguments) >> 13;
    m_codes.push_back(std::move(code));
    return m_codes.back().get();
  }

  static Programs* s_programs;
  gamedata::Writer m_writer;
  vmasm::Assembler m_assembler;
  std::deque<std::string> m_names;
  std::vector<std::unique_ptr<CCode>> m_codes;
  std::vector<std::pair<std::string, CCode*>> m_scripts;
  test_support::StringTable m_strings;
  test_support::ScriptTable m_scriptTable;  // after m_strings, so that it goes first
};
Programs* Programs::s_programs = nullptr;

Programs& ThePrograms() {
  static Programs programs;
  return programs;
}

void RunBytecode(benchmark::State& state, CCode* code, double expected) {
  for (auto _ : state) {
    const double result = Programs::Run(code);
    if (result != expected) {
      state.SkipWithError("wrong result");
      return;
    }
  }
}

// A Lua program compiled once, run as often as asked.
class LuaProgram {
 public:
  explicit LuaProgram(const char* source) : m_lua(luaL_newstate()) {
    luaL_openlibs(m_lua);
    if (luaL_loadstring(m_lua, source) == LUA_OK) m_chunk = luaL_ref(m_lua, LUA_REGISTRYINDEX);
  }
  ~LuaProgram() { lua_close(m_lua); }
  LuaProgram(const LuaProgram&) = delete;
  LuaProgram& operator=(const LuaProgram&) = delete;

  bool ok() const { return m_chunk != LUA_NOREF; }
  double Run() {
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_chunk);
    lua_call(m_lua, 0, 1);
    const double result = lua_tonumber(m_lua, -1);
    lua_pop(m_lua, 1);
    return result;
  }

 private:
  lua_State* m_lua;
  int m_chunk = LUA_NOREF;
};

void RunLua(benchmark::State& state, const char* source, double expected) {
  LuaProgram lua(source);
  if (!lua.ok()) {
    state.SkipWithError("Lua program does not compile");
    return;
  }
  for (auto _ : state) {
    if (lua.Run() != expected) {
      state.SkipWithError("wrong Lua result");
      break;
    }
  }
}

// Both programs in turn, each run timed on its own: the two of a pair see
// the machine in the same state, so the median of the pairs' ratios holds
// steady where the times of separate runs drift with the machine's speed.
void RunPaired(benchmark::State& state, CCode* code, const char* source, double expected) {
  LuaProgram lua(source);
  if (!lua.ok()) {
    state.SkipWithError("Lua program does not compile");
    return;
  }
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double ours = Programs::Run(code);
    const auto middle = std::chrono::steady_clock::now();
    const double theirs = lua.Run();
    const auto end = std::chrono::steady_clock::now();
    if (ours != expected || theirs != expected) {
      state.SkipWithError("wrong result");
      return;
    }
    ratios.push_back(std::chrono::duration<double>(middle - start).count() /
                     std::chrono::duration<double>(end - middle).count());
  }
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) state.counters["ratio"] = ratios[ratios.size() / 2];
}

constexpr double kFibResult = 75025;
// s = sum over i < 10^7 of (2i mod 7): 10^7 = 7 * 1428571 + 3, and each run
// of seven i gives 0+2+4+6+1+3+5 = 21; the last three give 0+2+4.
constexpr double kLoopResult = 1428571.0 * 21 + 6;
// The sum of i for i < 10^7.
constexpr double kSumResult = 49999995000000.0;

void BytecodeFib(benchmark::State& state) { RunBytecode(state, ThePrograms().fibMain, kFibResult); }
void LuaFib(benchmark::State& state) { RunLua(state, kLuaFib, kFibResult); }
void BytecodeLoop(benchmark::State& state) { RunBytecode(state, ThePrograms().loop, kLoopResult); }
void LuaLoop(benchmark::State& state) { RunLua(state, kLuaLoop, kLoopResult); }
void BytecodeAppend(benchmark::State& state) { RunBytecode(state, ThePrograms().append, 10000); }
void LuaAppend(benchmark::State& state) { RunLua(state, kLuaAppend, 10000); }
void PairedFib(benchmark::State& state) { RunPaired(state, ThePrograms().fibMain, kLuaFib, kFibResult); }
void PairedFibLocals(benchmark::State& state) {
  RunPaired(state, ThePrograms().fibLocalsMain, kLuaFib, kFibResult);
}
void PairedLoop(benchmark::State& state) { RunPaired(state, ThePrograms().loop, kLuaLoop, kLoopResult); }
void PairedSum(benchmark::State& state) { RunPaired(state, ThePrograms().sum, kLuaSum, kSumResult); }
void PairedConcat(benchmark::State& state) { RunPaired(state, ThePrograms().concat, kLuaConcat, 16); }
void PairedConcatTyped(benchmark::State& state) { RunPaired(state, ThePrograms().concatTyped, kLuaConcat, 16); }
void PairedConcatLocals(benchmark::State& state) {
  RunPaired(state, ThePrograms().concatLocals, LuaConcatForm("s = s .. t", "local t = \"x\"\n").c_str(), 16);
}
void PairedConcatPrepend(benchmark::State& state) {
  RunPaired(state, ThePrograms().concatPrepend, LuaConcatForm("s = \"x\" .. s").c_str(), 16);
}
void PairedConcatSelf(benchmark::State& state) { RunPaired(state, ThePrograms().concatSelf, kLuaConcatField, 32); }
void PairedConcatSelfValue(benchmark::State& state) {
  RunPaired(state, ThePrograms().concatSelfValue, kLuaConcatField, 32);
}
void PairedConcatOther(benchmark::State& state) { RunPaired(state, ThePrograms().concatOther, kLuaConcatField, 32); }
void PairedAppend(benchmark::State& state) { RunPaired(state, ThePrograms().append, kLuaAppend, 10000); }
void PairedStore(benchmark::State& state) { RunPaired(state, ThePrograms().store, kLuaStore, 999); }

BENCHMARK(BytecodeFib)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BytecodeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BytecodeAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(LuaAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairedFib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedFibLocals)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedLoop)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(PairedSum)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(PairedConcat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedConcatTyped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedConcatLocals)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedConcatPrepend)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedConcatSelf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedConcatSelfValue)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedConcatOther)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PairedAppend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(PairedStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      // A paired run's median ratio; with repetitions, the median of those.
      auto ratio = run.counters.find("ratio");
      if (ratio != run.counters.end()) pairedRatios[run.run_name.function_name].push_back(ratio->second.value);
    }
  }
  std::map<std::string, std::vector<double>> pairedRatios;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The allocator's cell pools, which the runner turns on as it starts.
  MemoryManager::Init();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The separate runs' times drift with the machine's speed from one run to
  // the next, so the ratios come from the paired runs.
  std::printf("\n%-16s %16s\n", "program", "bytecode / Lua");
  for (const char* program : {"Fib", "FibLocals", "Loop", "Sum", "Concat", "ConcatTyped", "ConcatLocals", "ConcatPrepend",
                              "ConcatSelf", "ConcatSelfValue", "ConcatOther", "Append", "Store"}) {
    auto paired = reporter.pairedRatios.find(std::string("Paired") + program);
    if (paired == reporter.pairedRatios.end()) continue;
    std::vector<double> ratios = paired->second;
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-16s %16.2f\n", program, ratios[ratios.size() / 2]);
  }
  benchmark::Shutdown();
  return 0;
}
