// The game's bridge scripts in a run of the real game, with the real Lua
// library in the game's folder: the codec, the request loop, replies,
// globals, loading and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/code.h"
#include "core/ibuffer.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "data/script.h"
#include "framework/framework.h"
#include "game_entries.h"
#include "storage/buffer.h"
#include "support/console_capture.h"
#include "support/game_run.h"

namespace bridge_game_test {

namespace {

using test_support::GameRun;

// Builds a value that owns nothing, so it may be copied, overwritten or dropped without freeing.
// The same holds for the other makers here except Str.
SValue Num(double n) {
  SValue v{};
  v.kind = VALUE_REAL;
  v.real = n;
  return v;
}
SValue Undef() {
  SValue v{};
  v.kind = VALUE_UNDEFINED;
  return v;
}
// The text behind this value has to be released with Value_Free, which is why its results are
// handed straight to a Held.
SValue Str(const std::string& text) {
  SValue v{};
  Value_InitString(&v, text.c_str());
  return v;
}
SValue Int64(int64_t n) {
  SValue v{};
  v.kind = VALUE_INT64;
  v.v64 = n;
  return v;
}
SValue Int32(int32_t n) {
  SValue v{};
  v.kind = VALUE_INT32;
  v.v32 = n;
  return v;
}
SValue Bool(bool b) {
  SValue v{};
  v.kind = VALUE_BOOL;
  // A bool keeps its 0 or 1 in the real field and not in an integer one; only the kind tells it
  // apart from a number.
  v.real = b ? 1 : 0;
  return v;
}

// A value held for the test and freed after it.
struct Held {
  SValue v;
  // Takes the value over as it is, without a copy. It must not be one that somebody else will
  // free, which is why globals go through Copy first.
  explicit Held(SValue value = Undef()) : v(value) {}
  ~Held() { Value_Free(&v); }
  // Makes a copy through Value_Copy, so that each Held frees its own value. A plain member copy
  // would have two destructors free the same string or array.
  Held(const Held& other) { Value_Copy(&v, &other.v); }
  Held& operator=(const Held&) = delete;
  // Address-of yields the inner value, so {&state, &text} is already an argument list for a
  // script. A pointer to the Held itself would need std::addressof.
  SValue* operator&() { return &v; }
};

void SetReal(SValue* slot, double n) {
  // The old value goes first, since the slot may hold a string or an array whose reference would
  // be lost by a plain overwrite.
  Value_Free(slot);
  *slot = Num(n);
}

// Reads at the buffer's current position and moves it on, so the caller has to seek first. A
// double holds any 32-bit number exactly.
uint32_t ReadU32Here(IBuffer* buffer) {
  double n = 0;
  IBuffer_ReadNumber(buffer, eBuffer_U32, &n);
  return static_cast<uint32_t>(n);
}

Held Copy(const SValue* value) {
  Held held;
  Value_Copy(&held.v, value);
  return held;
}

using Script = SValue* (*)(CInstance*, CInstance*, SValue*, int, SValue**);

// Lets a result be used without naming it, as in Ptr(Exec(...)). The pointer is good only until
// the end of that full expression, when the temporary is destroyed.
SValue* Ptr(const Held& h) { return const_cast<SValue*>(&h.v); }

CInstance* Self() { return GameRun::Instances(game::obj::obj_persistent).at(0); }

Held Exec(Script script, std::vector<SValue*> args) {
  // The result starts at 0, so a 0 that comes back may also mean that the script wrote nothing;
  // tests that need to know look at the kind or at a recorder.
  Held result(Num(0));
  script(Self(), Self(), &result.v, static_cast<int>(args.size()), args.data());
  return result;
}

std::string Text(const SValue& v) {
  // The kind is checked before the text is taken, and a null text is caught too, so a wrong kind
  // gives a readable mismatch instead of a string built from null.
  const char* t = Value_Kind(&v) == VALUE_STRING ? Value_GetText(&v) : nullptr;
  return t != nullptr ? t : "<not a string>";
}

IBuffer* Bridge() {
  // The global holds the buffer's id as a number, not a pointer, so the object is looked up on
  // each call.
  SValue* slot = game::GlobalSlot(game::gv::g_lua_buffer);
  return Buffer_Get(static_cast<int32_t>(Value_ToReal(slot)));
}

// Replaces the body of a game script for the life of the object.
class ScriptPatch {
 public:
  // Swaps the function in the game's own row for the script, so calls from Lua, which find the
  // script by index, reach the replacement as well.
  ScriptPatch(int32_t script, Script body) {
    CScript* s = Script_GetByIndex(script);
    if (s == nullptr || s->m_codeEntry == nullptr) {
      ADD_FAILURE() << "script " << script << " has no code row to patch";
      // Static, so that row_ still points to something after the constructor ends: the remaining
      // lines and the destructor can then write to it although the lookup failed.
      static SCodeEntry spare{};
      row_ = &spare;
    } else {
      row_ = s->m_codeEntry;
    }
    // Saved before the swap and put back by the destructor. Two patches of one script must
    // therefore end in reverse order, as locals of one block do.
    saved_ = row_->function;
    row_->function = CodeEntry_FromScript(body);
  }
  ~ScriptPatch() { row_->function = saved_; }
  ScriptPatch(const ScriptPatch&) = delete;
  ScriptPatch& operator=(const ScriptPatch&) = delete;

 private:
  // Points into the game's data and is not owned, so a patch has to end while the run is still
  // alive; the tests keep theirs inside the body.
  SCodeEntry* row_;
  CodeEventFunction saved_;
};

// One game run with the library beside the game, the test body after the
// first step.
void WithGame(const std::function<void(GameRun&)>& body, bool withLibrary = true, int steps = 1) {
  GameRun run;
  if (withLibrary) {
    // Skipped when withLibrary is false, so the game then starts without a library in its folder
    // and its scripts have to cope with that.
    std::ifstream in(VD_ZAVAVO_PATH, std::ios::binary);
    ASSERT_TRUE(in) << VD_ZAVAVO_PATH;
    std::stringstream bytes;
    bytes << in.rdbuf();
    run.WriteGameFile("Zavavo.so", bytes.str());
  }
  GameRun::Options o;
  o.steps = steps;
  o.from_file = true;  // the game's folder is then the folder of its file
  bool ran = false;
  o.after_step = [&](int32_t step) {
    if (step != 1) return;
    ran = true;
    // Runs inside the step callback, while the game is still up: the bridge buffer, the globals
    // and the controller exist here, and not after Run has returned.
    body(run);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_TRUE(ran);
  // With the default of one step this only shows that the run ended normally. A test that wants
  // proof of the game going on asks for more steps.
  EXPECT_EQ(run.StepsRun(), steps);
}

Held NewState() {
  Held state(Num(0));
  game::Call(Self(), Self(), &state.v, game::fn::lua_state_create, {});
  // Valid states have handles above 0. This is not fatal, so after a failure the test goes on with
  // a useless handle and fails again in its own checks.
  EXPECT_GT(Value_ToReal(&state.v), 0);
  return state;
}

// Gives back what lua_add_code returned. After a chunk that fails to load this is an int32
// standing for false and not undefined.
Held AddCode(Held& state, const std::string& source) {
  Held text(Str(source));
  return Exec(vdl_Script_lua_add_code, {&state, &text});
}

Held LuaCall(Held& state, const char* function, std::vector<SValue*> args) {
  Held name(Str(function));
  // lua_call wants the state, then the function's name, then the arguments. The pointers in args
  // stay the caller's and are only passed on.
  std::vector<SValue*> all = {&state, &name};
  all.insert(all.end(), args.begin(), args.end());
  return Exec(vdl_Script_lua_call, all);
}

std::vector<uint8_t> Written(SValue* value) {
  IBuffer* buffer = Bridge();
  // Writing starts at 0, so the position afterwards is the exact length of the encoding. Comparing
  // the returned bytes therefore also catches a byte too many.
  buffer->Seek(eSeek_Start, 0);
  Held id(Num(Value_ToReal(game::GlobalSlot(game::gv::g_lua_buffer))));
  Exec(vdl_Script_luabridge_write, {&id, value});
  const uint8_t* data = buffer->GetData();
  return std::vector<uint8_t>(data, data + buffer->Tell());
}

Held ReadBytes(const std::vector<uint8_t>& bytes, int32_t* position = nullptr) {
  IBuffer* buffer = Bridge();
  // The bytes go in behind the buffer's back, without a size check, so they must fit into it; the
  // position still has to be set to 0 for the read.
  std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
  buffer->Seek(eSeek_Start, 0);
  Held id(Num(Value_ToReal(game::GlobalSlot(game::gv::g_lua_buffer))));
  Held value = Exec(vdl_Script_luabridge_read, {&id});
  // Where the reader stopped, which tells how many bytes a tag used up, also for one that it does
  // not know.
  if (position != nullptr) *position = buffer->Tell();
  return value;
}

// Makes the game's form of a Lua handle: an array with the payload at index 0 and the kind at
// ARRAY_ROW_STRIDE, the start of row 1. Kind 2 is the one written with tag 6.
Held Wrapper(double payload, double kind) {
  Held p(Num(payload)), k(Num(kind));
  return Exec(vdl_Script_lua_ptr, {&p, &k});
}

double Element(const SValue& array, int32_t index) {
  SValue out{};
  // NaN is unequal to any number, itself included, so a missing element fails whichever number the
  // test expects.
  if (!Value_GetIndexed(&out, &array, index)) return std::nan("");
  const double n = Value_ToReal(&out);
  Value_Free(&out);
  return n;
}

TEST(LuaBridgeGame, TheCodecWritesAndReadsTheTaggedBytesAndTheLibraryAgrees) {
  WithGame([](GameRun&) {
    Held state = NewState();
    AddCode(state, "function echo(v) return v end");
    Held nan(Num(std::nan(""))), grid = Wrapper(0, 0);
    SValue seven = Num(7);
    Value_AssignIndexed(&grid.v, &seven, ARRAY_ROW_STRIDE);  // row 1 holds one 7: no known kind
    struct Case {
      const char* name;
      Held value;
      // The first byte is the tag and the payload follows with the low byte first. For 1.5 the
      // double is 0x3FF8000000000000, so F8 3F come last; text is closed by a zero byte.
      std::vector<uint8_t> bytes;
      // What comes back from Lua: a number, a string, an int32, or undefined.
      std::string back;
    };
    Held truth = Copy(game::GlobalSlot(game::gv::g_lua_true)), falsity = Copy(game::GlobalSlot(game::gv::g_lua_false));
    std::vector<Case> cases;
    cases.push_back({"1.5", Held(Num(1.5)), {4, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "real 1.5"});
    cases.push_back({"abc", Held(Str("abc")), {5, 'a', 'b', 'c', 0}, "string abc"});
    // On the way to Lua, tag 3 has the high word first: 2^32+5 is written as 1 and then 5. Bytes
    // read back in the game have the low word first, as the reading checks below show, so the two
    // directions are not mirror images.
    cases.push_back({"2^32+5", Held(Int64(4294967301LL)), {3, 1, 0, 0, 0, 5, 0, 0, 0}, "real 4294967301"});
    cases.push_back({"-2", Held(Int64(-2)), {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, "real -2"});
    // The largest value that still fits the signed 32-bit tag 2; one more would need tag 3. Lua
    // hands both back as reals.
    cases.push_back({"2^31-1", Held(Int64(2147483647LL)), {2, 0xFF, 0xFF, 0xFF, 0x7F}, "real 2147483647"});
    // Beyond the s32 range the value needs both words, or it would arrive
    // as -1.
    cases.push_back({"2^32-1", Held(Int64(4294967295LL)), {3, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "real 4294967295"});
    // A plain bool goes out as the number 1 with tag 2. Only the two values held in the globals
    // g_lua_true and g_lua_false get tag 1 and arrive as Lua booleans.
    cases.push_back({"bool", Held(Bool(true)), {2, 1, 0, 0, 0}, "real 1"});
    cases.push_back({"int32", Held(Int32(-7)), {2, 0xF9, 0xFF, 0xFF, 0xFF}, "real -7"});
    cases.push_back({"true", truth, {1, 1}, "int32 1"});
    cases.push_back({"false", falsity, {1, 0}, "int32 0"});
    cases.push_back({"undefined", Held(Undef()), {0}, "undefined"});
    // NaN is not passed on: the bytes are those of 0.0, so Lua sees a 0.
    cases.push_back({"NaN", nan, {4, 0, 0, 0, 0, 0, 0, 0, 0}, "real 0"});
    // Encoded like any handle, but 42 names nothing on the Lua side, so echo gets nil and
    // undefined comes back.
    cases.push_back({"handle", Wrapper(42, 2), {6, 42, 0, 0, 0, 0, 0, 0, 0}, "undefined"});
    cases.push_back({"kind 7", grid, {0}, "undefined"});
    for (Case& c : cases) {
      // The bytes are compared first, because the call after it uses the same buffer and writes
      // over them.
      EXPECT_EQ(Written(&c.value), c.bytes) << c.name;
      Held back = LuaCall(state, "echo", {&c.value});
      std::string got;
      switch (Value_Kind(&back.v)) {
        case VALUE_REAL: {
          std::ostringstream s;
          // With the default of six digits 4294967295 would print as 4.29497e+09, and a value that
          // is off by one would look the same.
          s.precision(17);
          s << "real " << back.v.real;
          got = s.str();
          break;
        }
        case VALUE_STRING: got = "string " + Text(back.v); break;
        case VALUE_INT32: got = "int32 " + std::to_string(back.v.v32); break;
        case VALUE_UNDEFINED: got = "undefined"; break;
        default: got = "kind " + std::to_string(Value_Kind(&back.v));
      }
      EXPECT_EQ(got, c.back) << c.name;
    }

    // Reading: tag 3 low word first, handles as wrappers, unknown tags.
    Held big = ReadBytes({3, 5, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(Value_Kind(&big.v), VALUE_INT64);
    EXPECT_EQ(big.v.v64, 4294967301LL);
    Held handle = ReadBytes({6, 42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Element(handle.v, 0), 42);
    EXPECT_EQ(Element(handle.v, ARRAY_ROW_STRIDE), 2);
    EXPECT_EQ(Written(&handle.v), (std::vector<uint8_t>{6, 42, 0, 0, 0, 0, 0, 0, 0}));
    Held one = ReadBytes({1, 1});
    EXPECT_EQ(Value_Kind(&one.v), VALUE_INT32);
    int32_t position = 0;
    // Only the tag itself is consumed, so the position is 1 and the two bytes after it are still
    // unread.
    Held unknown = ReadBytes({9, 4, 4}, &position);
    EXPECT_EQ(Value_Kind(&unknown.v), VALUE_UNDEFINED);
    EXPECT_EQ(position, 1);

    // A Lua table comes back as the same handle and reaches Lua again.
    AddCode(state, "t = {}; function give() return t end; function is_t(v) return v == t end");
    Held table = LuaCall(state, "give", {});
    EXPECT_EQ(Element(table.v, ARRAY_ROW_STRIDE), 2);
    // Lua compares tables by identity, so a true answer means that the very same table came back
    // and not one with the same contents.
    Held same = LuaCall(state, "is_t", {&table});
    EXPECT_EQ(Value_Kind(&same.v), VALUE_INT32);
    EXPECT_EQ(same.v.v32, 1);
  });
}

TEST(LuaBridgeGame, BoolsAndPrintedValues) {
  WithGame([](GameRun&) {
    for (double n : {0.5, 0.51}) {
      Held v(Num(n));
      Held b = Exec(vdl_Script_lua_bool, {&v});
      // Compares the array pointers, so the answer has to be the shared global itself and not an
      // equal copy. 0.5 still counts as false, 0.51 as true.
      EXPECT_EQ(b.v.arr, game::GlobalSlot(n > 0.5 ? game::gv::g_lua_true : game::gv::g_lua_false)->arr) << n;
    }
    // The quotes follow the text: double ones by default, single ones if it holds only double
    // quotes, and double ones with escapes if it holds both. Backslashes and line breaks are
    // escaped too.
    const struct {
      Held value;
      const char* printed;
    } cases[] = {
        {Held(Str("abc")), "\"abc\""},
        {Held(Str("say \"hi\"")), "'say \"hi\"'"},
        {Held(Str("it's \"x\"")), "\"it's \\\"x\\\"\""},
        {Held(Str("a\\b\nc")), "\"a\\\\b\\nc\""},
        {Held(Undef()), "nil"},
        {Held(Num(3)), "3"},
    };
    for (const auto& c : cases) {
      // A copy, since the cases are const and the scripts take pointers to non-const values.
      Held v(c.value);
      EXPECT_EQ(Text(Exec(vdl_Script_lua_print_value, {&v}).v), c.printed);
    }
  });
}

// The patched API script's record of what it was given.
struct Seen {
  // -1 means that the recorder has not run since the last reset; a run without arguments gives 0.
  // Tests reset g_seen when they need to tell the two apart.
  int argc = -1;
  std::vector<uint32_t> kinds;
  std::vector<double> numbers;
  double current = 0;
};
// Kept at file level because a script's signature has no room for a context. Recorder fills it and
// the tests read it right after the call.
Seen g_seen;
// An optional extra step after the default answer. Its lambdas may capture locals of a test by
// reference, so it has to be cleared before those go away.
std::function<void(SValue*)> g_reply;

SValue* Recorder(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  g_seen = Seen{};
  g_seen.argc = argc;
  for (int i = 0; i < argc; ++i) {
    g_seen.kinds.push_back(Value_Kind(args[i]));
    SValue copy;
    Value_Copy(&copy, args[i]);
    g_seen.numbers.push_back(Value_ToReal(&copy));
    Value_Free(&copy);
  }
  g_seen.current = Value_ToReal(game::GlobalSlot(game::gv::g_lua_current));
  // The default answer is the argument count, which shows in Lua that the reply travelled back.
  // The old result is freed first, as it may own something, and g_reply may then replace the new
  // one.
  Value_Free(result);
  *result = Num(argc);
  if (g_reply) g_reply(result);
  return result;
}

std::vector<std::string> g_handled;
SValue* Handler(CInstance*, CInstance*, SValue* result, int argc, SValue** args) {
  std::ostringstream line;
  // Joins message and code as "message|code". -99 stands for a missing code, so it cannot be
  // mistaken for a real one.
  line << (argc > 0 ? Text(*args[0]) : "") << "|" << (argc > 1 ? Value_ToReal(args[1]) : -99);
  g_handled.push_back(line.str());
  return result;
}

TEST(LuaBridgeGame, TheRequestLoopServesScriptsRepliesAndNests) {
  WithGame([](GameRun&) {
    ScriptPatch fps(game::scr::lua_api, &Recorder);
    Held state = NewState();
    AddCode(state, "function ask(...) return api(...) end");
    std::string many = "return api(";
    // Builds "return api(1,2,...,24)", the longest list that is accepted; the 25 arguments of
    // ask25 are one too many.
    for (int i = 1; i <= 24; ++i) many += std::to_string(i) + (i < 24 ? "," : ")");
    AddCode(state, "function ask24() " + many + " end");
    AddCode(state, "function ask25() return api(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25) end");

    // No arguments; the state is current while its request is served.
    Held zero = LuaCall(state, "ask", {});
    EXPECT_EQ(g_seen.argc, 0);
    EXPECT_EQ(g_seen.current, Value_ToReal(&state.v));
    // During the request the global held the state's handle. Here it must be back at -1, or later
    // code would take a finished call for one still in progress.
    EXPECT_EQ(Value_ToReal(game::GlobalSlot(game::gv::g_lua_current)), -1) << "put back after the loop";
    EXPECT_EQ(Value_ToReal(&zero.v), 0);

    Held r24 = LuaCall(state, "ask24", {});
    EXPECT_EQ(g_seen.argc, 24);
    EXPECT_EQ(g_seen.numbers.front(), 1);
    EXPECT_EQ(g_seen.numbers.back(), 24);
    EXPECT_EQ(Value_ToReal(&r24.v), 24);

    // The game's refusal is the mod's Lua error.
    g_seen = Seen{};
    test_support::ConsoleCapture log(g_DebugConsole);
    Held r25 = LuaCall(state, "ask25", {});
    EXPECT_EQ(g_seen.argc, -1) << "nothing ran";
    EXPECT_EQ(Value_Kind(&r25.v), VALUE_UNDEFINED);
    EXPECT_TRUE(log.Has("Lua error: ")) << log.text;
    EXPECT_TRUE(log.Has("lua_script_execute: Too many arguments!")) << log.text;

    // A script that writes its own reply: lua_return's list is the result.
    g_reply = [](SValue*) {
      Held a(Num(5)), b(Str("five"));
      Exec(vdl_Script_lua_return, {&a, &b});
      Held c(Num(6));
      Exec(vdl_Script_lua_return_add, {&c});
    };
    AddCode(state, "function pair() local a, b, c = api(); return b .. a .. c end");
    EXPECT_EQ(Text(LuaCall(state, "pair", {}).v), "five56");

    // A nested call into a second state, made while a request is served.
    Held second = NewState();
    AddCode(second, "function inner(v) return v * 2 end");
    g_reply = [&](SValue* result) {
      Held v(Num(21));
      Held inner = LuaCall(second, "inner", {&v});
      // The inner call into the second state has ended by now, so the global must name the outer
      // state again, whose request is still being served.
      EXPECT_EQ(Value_ToReal(game::GlobalSlot(game::gv::g_lua_current)), Value_ToReal(&state.v));
      Value_Free(result);
      Value_Copy(result, &inner.v);
    };
    EXPECT_EQ(Value_ToReal(Ptr(LuaCall(state, "ask", {}))), 42);
    // The lambda refers to second and state, which end with this test body, so it must not stay
    // installed.
    g_reply = nullptr;

    // lua_call_w takes its arguments from an array.
    Held array(Undef());
    for (int i = 0; i < 3; ++i) {
      SValue n = Num(i + 10);
      Value_AssignIndexed(&array.v, &n, i);
    }
    Held name(Str("ask"));
    // The array has three elements, so the script sees three separate arguments, 10, 11 and 12,
    // and answers with their count.
    EXPECT_EQ(Value_ToReal(Ptr(Exec(vdl_Script_lua_call_w, {&state, &name, &array}))), 3);
    EXPECT_EQ(g_seen.numbers, (std::vector<double>{10, 11, 12}));

    // Statuses: 0 returns at once, 5 ends after one pass; both leave
    // g_lua_current as it was.
    for (double status : {0.0, 5.0}) {
      // 77 is a marker and no real handle: any change the loop made and did not undo would show.
      SetReal(game::GlobalSlot(game::gv::g_lua_current), 77);
      Held s(Num(status));
      Exec(vdl_Script_luabridge_proc, {&state, &s});
      EXPECT_EQ(Value_ToReal(game::GlobalSlot(game::gv::g_lua_current)), 77) << status;
    }
    SetReal(game::GlobalSlot(game::gv::g_lua_current), -1);
  });
}

TEST(LuaBridgeGame, ScriptsByIndexKeepTheirArgumentsAndRefuseWhatIsNotOffered) {
  WithGame([](GameRun&) {
    ScriptPatch fps(game::scr::lua_game_fps, &Recorder);
    ScriptPatch three(3, &Recorder);
    Held args(Undef());
    // Stored as an int32 so that the recorded kind shows whether the argument arrives as it was; a
    // detour through a real would keep the 9 but lose the kind.
    SValue i32 = Int32(9);
    Value_AssignIndexed(&args.v, &i32, 0);
    Held index(Num(3.9));
    Exec(vdl_Script_lua_script_execute, {&index, &args});
    EXPECT_EQ(g_seen.argc, 1) << "3.9 runs script 3";
    EXPECT_EQ(g_seen.kinds, std::vector<uint32_t>{VALUE_INT32});
    Held asInt64(Int64(game::scr::lua_game_fps)), none(Num(5));
    // Needed because the count left from the call above is 1. A 0 now proves that this call ran,
    // with its index given as an int64 and its arguments as a plain number.
    g_seen = Seen{};
    Exec(vdl_Script_lua_script_execute, {&asInt64, &none});
    EXPECT_EQ(g_seen.argc, 0) << "a number as args is no arguments";

    // A request for a script mods may not run: a report and the reply 0.
    g_handled.clear();
    ScriptPatch handler(game::scr::lua_handle_error, &Handler);
    SetReal(game::GlobalSlot(game::gv::g_lua_error_handler), game::scr::lua_handle_error);
    IBuffer* buffer = Bridge();
    buffer->Seek(eSeek_Start, 0);
    // A request starts with two 32-bit words, the script's index and the number of arguments. It
    // is written by hand here, so the loop can be tested without Lua asking for anything.
    IBuffer_WriteNumber(buffer, eBuffer_U32, game::scr::luabridge_init);
    IBuffer_WriteNumber(buffer, eBuffer_U32, 0);
    Held state = NewState();
    Held one(Num(1));
    Exec(vdl_Script_luabridge_proc, {&state, &one});
    // Exactly one report, and fatal, since the next line reads element 0.
    ASSERT_EQ(g_handled.size(), 1u);
    EXPECT_NE(g_handled[0].find("mods cannot run"), std::string::npos) << g_handled[0];
    buffer->Seek(eSeek_Start, 0);
    // The reply is written over the request from the start of the buffer, and its first word is 1.
    EXPECT_EQ(ReadU32Here(buffer), 1u);
    SetReal(game::GlobalSlot(game::gv::g_lua_error_handler), -1);

    // A status of 1.7 is served as 1.
    g_seen = Seen{};
    buffer->Seek(eSeek_Start, 0);
    IBuffer_WriteNumber(buffer, eBuffer_U32, game::scr::lua_game_fps);
    IBuffer_WriteNumber(buffer, eBuffer_U32, 0);
    Held almostTwo(Num(1.7));
    Exec(vdl_Script_luabridge_proc, {&state, &almostTwo});
    // The reset above left -1, so 0 shows that the request was served, with the fraction of the
    // status dropped.
    EXPECT_EQ(g_seen.argc, 0);
  });
}

TEST(LuaBridgeGame, LuaErrorsGoToTheHandlerOrTheDebugLineAndTheGameGoesOn) {
  WithGame(
      [](GameRun&) {
        Held state = NewState();
        test_support::ConsoleCapture debug(g_DebugConsole);
        // Each of these must end in a Lua error. The doubled backslash leaves \27 for Lua to
        // decode, so load() gets the escape byte that precompiled chunks start with.
        const char* refused[] = {"io.open('/etc/passwd')", "os.execute('true')", "require('elsewhere')",
                                 "dofile('/etc/passwd')", "assert(load('\\27Lua'))"};
        for (const char* code : refused) AddCode(state, code);
        // The same start of a binary chunk, this time passed to lua_add_code itself. The hex
        // escape ends after 1b because L is not a hex digit.
        Held binary = AddCode(state, "\x1bLua");
        EXPECT_EQ(Value_Kind(&binary.v), VALUE_INT32) << "false";
        size_t lines = 0;
        for (size_t at = debug.text.find("Lua error: "); at != std::string::npos;
             at = debug.text.find("Lua error: ", at + 1))
          ++lines;
        // Five chunks from the list and the binary one make six. No handler is set yet, so each
        // error goes to the debug console as a line of its own.
        EXPECT_EQ(lines, 6u) << debug.text;

        g_handled.clear();
        ScriptPatch handler(game::scr::lua_handle_error, &Handler);
        // From here on errors go to the handler instead, so the later checks count g_handled and
        // not lines on the console.
        SetReal(game::GlobalSlot(game::gv::g_lua_error_handler), game::scr::lua_handle_error);
        AddCode(state, "error('boom', 0)");
        ASSERT_EQ(g_handled.size(), 1u);
        // The line break right after boom shows that more text follows the message, so only its
        // start is compared.
        EXPECT_EQ(g_handled[0].substr(0, 5), "boom\n") << g_handled[0];
        EXPECT_NE(g_handled[0].find("|2"), std::string::npos) << "the code follows the message";

        // 70,000 bytes do not fit: refused on the game's side and on Lua's,
        // and the buffer stays where it is.
        IBuffer* buffer = Bridge();
        // Kept to show that the oversized values did not make the buffer move or grow; both sides
        // work on this one block of 65536 bytes.
        const uint8_t* before = buffer->GetData();
        g_handled.clear();
        Held huge(Str(std::string(70000, 'x')));
        AddCode(state, "function f(v) return v end; function big() return string.rep('y', 70000) end");
        // The argument is refused before f can run. The next call instead fails with its return
        // value, in Lua, and each of the two must reach the handler exactly once.
        Held r = LuaCall(state, "f", {&huge});
        EXPECT_EQ(Value_Kind(&r.v), VALUE_UNDEFINED);
        Held r2 = LuaCall(state, "big", {});
        EXPECT_EQ(Value_Kind(&r2.v), VALUE_UNDEFINED);
        EXPECT_EQ(g_handled.size(), 2u);
        EXPECT_EQ(buffer->GetData(), before);
        EXPECT_EQ(buffer->GetSize(), 65536);
        SetReal(game::GlobalSlot(game::gv::g_lua_error_handler), -1);
      },
      true, 3);
}

TEST(LuaBridgeGame, GlobalsAndResumableCalls) {
  WithGame([](GameRun&) {
    Held state = NewState();
    Held name(Str("score")), value(Num(12));
    Exec(vdl_Script_lua_global_set, {&state, &name, &value});
    EXPECT_EQ(Value_ToReal(Ptr(Exec(vdl_Script_lua_global_get, {&state, &name}))), 12);
    EXPECT_EQ(Text(Exec(vdl_Script_lua_global_typeof, {&state, &name}).v), "number");
    Held missing(Str("nothing"));
    EXPECT_EQ(Value_Kind(Ptr(Exec(vdl_Script_lua_global_get, {&state, &missing}))), VALUE_UNDEFINED);

    AddCode(state, "function gen(n) for i = 1, n do coroutine.yield(i) end end");
    Held fn(Str("gen")), two(Num(2));
    Held call = Exec(vdl_Script_lua_call_start, {&state, &fn, &two});
    ASSERT_GT(Value_ToReal(&call.v), 0);
    std::vector<double> states, results;
    for (int i = 0; i < 3; ++i) {
      // gen(2) yields 1, then 2, and then ends. lua_call_next therefore answers 1, 1 and 0, where
      // 0 means that the function has finished.
      states.push_back(Value_ToReal(Ptr(Exec(vdl_Script_lua_call_next, {&call}))));
      SValue* result = game::GlobalSlot(game::gv::g_lua_call_result);
      // The value of each step lies in a global that the next step replaces, so it is fetched
      // inside the loop; -1 stands for undefined in the list.
      results.push_back(Value_Kind(result) == VALUE_UNDEFINED ? -1 : Value_ToReal(result));
    }
    EXPECT_EQ(states, (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(results, (std::vector<double>{1, 2, -1}));
  });
}

TEST(LuaBridgeGame, AddFileLooksInTheSaveAreaThenTheGamesFolder) {
  WithGame([](GameRun& run) {
    Held state = NewState();
    Held saveId(Num(0));
    Variable_GetValue(Self(), game::BuiltinId(game::bv::game_save_id), ARRAY_INDEX_WHOLE, &saveId.v);
    const std::string saveArea = Text(saveId.v);
    // The save area's folder may not exist yet in a new run, and an ofstream does not create
    // folders.
    ASSERT_EQ(system(("mkdir -p '" + saveArea + "'").c_str()), 0);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the script opens it.
    std::ofstream(saveArea + "/mod.lua") << "return 'save area'";
    run.WriteGameFile("mod.lua", "return 'game folder'");
    Held path(Str("mod.lua"));
    EXPECT_EQ(Text(Exec(vdl_Script_lua_add_file, {&state, &path}).v), "save area");
    // With the first copy gone, the same path must now lead to the one in the game's folder; until
    // here both existed and the save area won.
    std::remove((saveArea + "/mod.lua").c_str());
    EXPECT_EQ(Text(Exec(vdl_Script_lua_add_file, {&state, &path}).v), "game folder");
    // A path with a drive is not looked for: lua_chdir keeps the last folder.
    test_support::ConsoleCapture debug(g_DebugConsole);
    Held drive(Str("C:mod.lua"));
    // An int32 is how the false of a failed load arrives, the same answer lua_add_code gives for a
    // chunk it refuses.
    EXPECT_EQ(Value_Kind(Ptr(Exec(vdl_Script_lua_add_file, {&state, &drive}))), VALUE_INT32);
    EXPECT_TRUE(debug.Has("Lua error: cannot open")) << debug.text;
  });
}

TEST(LuaBridgeGame, WithoutTheLibraryCallsGiveNothing) {
  WithGame(
      [](GameRun&) {
        EXPECT_NE(Bridge(), nullptr) << "the buffer and globals are set all the same";
        EXPECT_EQ(Value_Kind(game::GlobalSlot(game::gv::g_lua_true)), VALUE_ARRAY);
        // No state can be created without the library, so the handle 1 is made up; the call must
        // return undefined and not fail on it.
        Held state(Num(1)), argument(Num(5));
        EXPECT_EQ(Value_Kind(Ptr(LuaCall(state, "onStep", {&argument}))), VALUE_UNDEFINED);
        Held fn(Str("f"));
        // 0 is the answer for a call that was not started, outside the range above 0 that started
        // ones have.
        EXPECT_EQ(Value_ToReal(Ptr(Exec(vdl_Script_lua_call_start, {&state, &fn}))), 0);
      },
      false);
}

}  // namespace
}  // namespace bridge_game_test
