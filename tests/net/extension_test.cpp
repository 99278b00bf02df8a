// The "EXTN" chunk through the loader's walk, the preparation, the look-up
// and calls by id, the init and final functions, and the callbacks' event;
// library functions come from the test library "vdext.so" in a game folder
// of the test's own.
#include "net/extension.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/ds_link.h"
#include "core/error_report.h"
#include "core/function_call.h"
#include "core/value.h"
#include "data/script.h"
#include "net/dll_call.h"
#include "net/extension_class.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_fixture.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace extension_test {

namespace {

using gamedata::ExtensionFile;
using gamedata::ExtensionFunction;
using gamedata::ExtensionPackage;
using test_support::ConsoleCapture;

ExtensionFunction Fn(const std::string& name, uint32_t id, std::vector<uint32_t> types = {}, uint32_t result = 2,
                     const std::string& external = "") {
  ExtensionFunction f;
  f.name = name;
  f.id = id;
  f.argument_types = std::move(types);
  f.return_type = result;
  f.external_name = external.empty() ? name : external;
  return f;
}

ExtensionFile Library(const std::string& file, std::vector<ExtensionFunction> functions) {
  ExtensionFile f;
  f.file_name = file;
  for (ExtensionFunction& function : functions) f.functions.push_back(std::move(function));
  return f;
}

ExtensionFile ScriptFile(const std::string& file, gamedata::OptString init, gamedata::OptString final = {}) {
  ExtensionFile f;
  f.file_name = file;
  f.kind = 2;
  f.init_function = std::move(init);
  f.final_function = std::move(final);
  return f;
}

ExtensionPackage Package(const std::string& name, std::vector<ExtensionFile> files) {
  ExtensionPackage p;
  p.marker = name;
  p.third = "";
  for (ExtensionFile& file : files) p.files.push_back(std::move(file));
  return p;
}

SValue Real(double x) {
  SValue v{};
  v.real = x;
  v.kind = VALUE_REAL;
  return v;
}

std::string TextOf(const SValue& v) { return Value_GetText(&v) != nullptr ? Value_GetText(&v) : "(none)"; }

class Extensions : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    Extension_Init();
    std::filesystem::copy_file(VD_EXTENSION_LIBRARY, m_game.File("vdext.so"));
    Runner_SetGameDirectory(m_game.path().c_str());
  }
  void TearDown() override {
    StepTest::TearDown();
    Runner_SetGameDirectory(nullptr);
  }

  // Loads the packages (and the scripts: name and code row) and prepares
  // the scripts and the packages as the game's preparation does.
  bool LoadPackages(const std::vector<std::optional<ExtensionPackage>>& packages,
                    const std::vector<gamedata::Script>& scripts = {},
                    const std::vector<std::optional<gamedata::Object>>& objects = {}) {
    const bool loaded = Load([&](gamedata::Writer& w) {
      w.AddExtn(packages);
      if (!scripts.empty()) w.AddScpt(scripts);
      if (!objects.empty()) w.AddObjt(objects);
    });
    return loaded && Script_PrepareAll() && Extension_Prepare();
  }

  // Calls function id with the values; its result as a text ("5",
  // "hello"), "no call" when CallById refused.
  static std::string Call(int32_t id, std::vector<SValue> args = {}) {
    SValue result = Real(-1);
    const bool called = Extension_CallById(id, static_cast<int32_t>(args.size()), args.data(), &result);
    std::string shown = "no call";
    if (called) {
      char number[64];
      std::snprintf(number, sizeof number, "%g", result.real);
      shown = Value_Kind(&result) == VALUE_STRING ? TextOf(result) : number;
    }
    Value_Free(&result);
    for (SValue& arg : args) Value_Free(&arg);
    return shown;
  }

  TempDir m_game;
  ConsoleCapture m_log{g_RunnerLog};
  ConsoleCapture m_debug{g_DebugConsole};
};

TEST_F(Extensions, AChunkWithoutPackagesHasNoFunctions) {
  ASSERT_TRUE(LoadPackages({}));
  EXPECT_EQ(Extension_PackageCount(), 0);
  EXPECT_EQ(Extension_HighestId(), 0);
  EXPECT_EQ(Extension_KindOf(0), -1);
  EXPECT_EQ(Extension_FindFunctionId("vd_answer"), -1);
  EXPECT_EQ(Call(0), "no call");
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_TRUE(Extension_RunFinalFunctions());
}

TEST_F(Extensions, TheGamesOwnPackages) {
  // The Lua library with its twenty functions (ids 57 to 76), the bridge's
  // script file whose init function is a script, and the input package.
  std::vector<ExtensionFunction> lua = {Fn("luabridge_init_raw", 57), Fn("lua_reset", 58), Fn("lua_call_raw", 59)};
  for (uint32_t id = 60; id <= 76; ++id) lua.push_back(Fn("lua_fn_" + std::to_string(id), id, {2, 2}));
  constexpr int kInitRow = 5;
  ASSERT_TRUE(LoadPackages({Package("Zavavo", {Library("Zavavo.dll", lua), ScriptFile("Zavavo.vdl", "luabridge_init")}),
                            Package("exInput", {ScriptFile("exInput.vdl", {})})},
                           {{"luabridge_init", kInitRow}}));
  ASSERT_EQ(Extension_PackageCount(), 2);
  EXPECT_STREQ(Extension_Package(0)->File(1)->InitFunction(), "luabridge_init");
  EXPECT_EQ(Extension_Package(0)->File(0)->Function(19)->Package(), Extension_Package(0));
  int32_t callId = -1;
  ASSERT_TRUE(Function_ResolveName("lua_reset", &callId));
  EXPECT_EQ(callId, 500058);
  ASSERT_TRUE(Function_ResolveName("lua_fn_76", &callId));
  EXPECT_EQ(callId, 500076);
  EXPECT_EQ(Extension_HighestId(), 76);
  // The library is not there: every function stays, without a record, and
  // answers the real 0.
  for (int32_t id = 57; id <= 76; ++id) {
    EXPECT_EQ(Extension_KindOf(id), 0) << id;
    EXPECT_EQ(Extension_DllIndexOf(id), -1) << id;
  }
  EXPECT_EQ(Extension_KindOf(56), -1);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "LoadLibraryA failed with error code 2\n";
  EXPECT_EQ(m_debug.text, twenty);
  SValue args[2] = {Real(1), Real(2)};
  SValue result = Real(-1);
  EXPECT_TRUE(Extension_CallByCallId(500060, 2, args, &result));
  EXPECT_EQ(Value_Kind(&result), VALUE_REAL);
  EXPECT_EQ(result.real, 0.0);
  EXPECT_FALSE(Extension_CallByCallId(500077, 0, nullptr, &result));
  EXPECT_FALSE(Extension_CallByCallId(499999, 0, nullptr, &result));

  // The init script runs once with the temporary instance as self and other.
  std::vector<std::string> seen;
  On(kInitRow, [&](CInstance* self, CInstance* other) {
    seen.push_back(std::to_string(self->id) + " object " + std::to_string(self->object_index) +
                   (other == self ? " other=self" : " other differs"));
  });
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_EQ(seen, (std::vector<std::string>{"0 object 0 other=self"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Extensions, TheMakersPackageIsNeitherDefinedNorFound) {
  std::vector<std::optional<ExtensionPackage>> packages = {
      Package("TavrinGames", {Library("vdext.dll", {Fn("maker_fn", 9, {}, 2, "vd_answer")})}),
      std::nullopt,
      Package("own", {Library("vdext.dll", {Fn("own_fn", 2, {}, 2, "vd_answer")})})};
  ASSERT_TRUE(Load([&](gamedata::Writer& w) { w.AddExtn(packages); }));
  // Passed over while the image's function references are bound, before
  // the preparation sets it aside.
  EXPECT_EQ(Extension_FindFunctionId("maker_fn"), -1);
  EXPECT_EQ(Extension_FindFunctionId("own_fn"), 2);
  ASSERT_EQ(Extension_PackageCount(), 3);
  EXPECT_EQ(Extension_Package(1), nullptr);
  ASSERT_TRUE(Extension_Prepare());
  EXPECT_EQ(Extension_Package(0), nullptr);
  EXPECT_EQ(Extension_HighestId(), 2);
  EXPECT_EQ(DLL_Count(), 1);
  EXPECT_EQ(Call(9), "no call");
  EXPECT_EQ(Call(2), "42");
}

TEST_F(Extensions, LibraryFunctionsAnswerByIdAndTheLaterOfOneIdWins) {
  ASSERT_TRUE(LoadPackages({Package(
      "vdext", {Library("vdext.dll", {Fn("ext_sub", 1, {2, 2}, 2, "vd_sub"), Fn("ext_describe", 2, {1, 2, 1, 0}, 1, "vd_describe4"),
                                      Fn("ext_decorated", 3, {2, 2, 1}, 2, "vd_decorated"),
                                      Fn("ext_first", 4, {}, 2, "vd_answer"), Fn("ext_second", 4, {}, 1, "vd_hello")})})}));
  EXPECT_EQ(Call(1, {Real(7), Real(2)}), "5");
  SValue a{};
  Value_InitString(&a, "a");
  SValue c{};
  Value_InitString(&c, "c");
  EXPECT_EQ(Call(2, {a, Real(2), c, Real(4)}), "a|2|c|4");
  EXPECT_EQ(Call(3, {Real(2), Real(3), Real(0)}), "6") << "a real where a text is declared passes no text";
  EXPECT_EQ(DLL_GetRecord(Extension_DllIndexOf(3))->stdcall, 1);
  EXPECT_EQ(Call(4), "hello");
  EXPECT_EQ(Extension_FindFunctionId("ext_second"), 4);
  EXPECT_EQ(Call(1, {Real(7)}), "0") << "one argument short: called, nothing done";
}

TEST_F(Extensions, CompiledCodeCallsCheckTheIdAgainstTheTables) {
  ASSERT_TRUE(LoadPackages({Package("p", {Library("vdext.dll", {Fn("ext_answer", 3, {}, 2, "vd_answer")})})}));
  struct Case {
    int32_t callId;
    double expected;
  };
  // Ids past the highest and ids without a function answer the number 0.
  for (const Case c : {Case{500003, 42.0}, Case{500002, 0.0}, Case{500004, 0.0}, Case{INT32_MAX, 0.0}}) {
    SValue result = Real(-1);
    Extension_CallFunction(nullptr, nullptr, &result, 0, c.callId, nullptr);
    EXPECT_EQ(Value_Kind(&result), VALUE_REAL) << c.callId;
    EXPECT_EQ(result.real, c.expected) << c.callId;
  }
}

TEST_F(Extensions, KindTwelveIsCdeclAndEveryOtherKindStdcall) {
  EXPECT_EQ(Extension_CallingConvention(12), DLL_CDECL);
  EXPECT_EQ(Extension_CallingConvention(11), DLL_STDCALL);
  EXPECT_EQ(Extension_CallingConvention(0), DLL_STDCALL);
}

TEST_F(Extensions, TwentyArgumentTypesKeepSixteenAndTheDefinitionFails) {
  std::vector<uint32_t> types(20, 2);
  types[15] = 1;
  types[16] = 1;
  ASSERT_TRUE(LoadPackages({Package("p", {Library("vdext.dll", {Fn("wide", 7, types, 2, "vd_weigh16")})})}));
  const CExtensionFunction* wide = Extension_Package(0)->FindFunction("wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->ArgumentCount(), 20);
  EXPECT_EQ(wide->ArgumentType(15), 1);
  EXPECT_EQ(wide->ArgumentType(16), 2);
  EXPECT_TRUE(m_log.Has("ERROR :: DLL_Define :: function vd_weigh16 has too many parameters (limit 16) - has 20\n"))
      << m_log.text;
  EXPECT_EQ(Extension_KindOf(7), 0);
  EXPECT_EQ(Extension_DllIndexOf(7), -1);
  EXPECT_EQ(Call(7, std::vector<SValue>(20, Real(1))), "0");
}

TEST_F(Extensions, InitAndFinalFunctionsAreScriptsOrFunctionsOfThePackage) {
  constexpr int kInitRow = 3;
  ExtensionFile scripts = ScriptFile("ext.vdl", "ext_init", "vd_count");
  ASSERT_TRUE(LoadPackages({Package("p", {Library("vdext.dll", {Fn("vd_count", 1), Fn("vd_counted", 2)}), scripts})},
                           {{"ext_init", kInitRow}}));
  int inits = 0;
  On(kInitRow, [&](CInstance*, CInstance*) { ++inits; });
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_EQ(inits, 1);
  const double before = std::stod(Call(2));
  EXPECT_TRUE(Extension_RunFinalFunctions());
  EXPECT_EQ(std::stod(Call(2)), before + 1) << "the final function vd_count ran once";
  EXPECT_TRUE(errors.empty());
}

TEST_F(Extensions, MissingOrFailingInitAndFinalFunctionsAreFatal) {
  constexpr int kLaterRow = 4;
  constexpr int kFailingRow = 6;
  struct Case {
    const char* init;
    const char* final;
    bool initOk, finalOk;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases = {
      {"nowhere", nullptr, false, true, {"fatal: Could not locate initialization function nowhere"}},
      {nullptr, "nowhere", true, false, {"fatal: Could not locate finalization function nowhere"}},
      // Only the package's own functions count.
      {"other_fn", nullptr, false, true, {"fatal: Could not locate initialization function other_fn"}},
      {"failing", nullptr, false, true, {"fatal: In script failing:\nboom"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.init != nullptr ? c.init : c.final);
    ResetLoaderState();
    errors.clear();
    ExtensionFile first = ScriptFile("first.vdl", {}, {});
    if (c.init != nullptr) first.init_function = c.init;
    if (c.final != nullptr) first.final_function = c.final;
    ASSERT_TRUE(LoadPackages({Package("p", {first, ScriptFile("later.vdl", "later", "later")}),
                              Package("q", {Library("vdext.dll", {Fn("other_fn", 1, {}, 2, "vd_count")})})},
                             {{"later", kLaterRow}, {"failing", kFailingRow}}));
    int later = 0;
    On(kLaterRow, [&](CInstance*, CInstance*) { ++later; });
    On(kFailingRow, [](CInstance*, CInstance*) { g_ErrorRaised = true; });
    Runner_SetLastErrorText("In script failing:\nboom");
    EXPECT_EQ(Extension_RunInitFunctions(), c.initOk);
    // The final functions are checked on their own: the game a fatal error
    // of the first ended is not ending still.
    g_RunnerError.errorExit = false;
    EXPECT_EQ(Extension_RunFinalFunctions(), c.finalOk);
    Runner_SetLastErrorText(nullptr);
    g_ErrorRaised = false;
    EXPECT_EQ(errors, c.errors);
    // The file after the failing one is not reached.
    EXPECT_EQ(later, (c.initOk ? 1 : 0) + (c.finalOk ? 1 : 0));
  }
}

// An "EXTN" body of one package with one file of one function, written by
// hand; `edits` replace its counted words (0 package count, 1 file count,
// 2 file kind, 3 function count, 4 id, 5 kind, 6 result type, 7 argument
// count, 8 the argument type).
std::function<void(gamedata::Writer&, gamedata::ChunkBuilder&)> OnePackage(
    std::vector<std::pair<int, uint32_t>> edits = {}) {
  return [edits](gamedata::Writer& w, gamedata::ChunkBuilder& c) {
    uint32_t words[] = {1, 1, 1, 1, 3, 11, 2, 1, 2};
    for (const auto& [at, value] : edits) words[at] = value;
    const gamedata::Label package = w.NewLabel(), file = w.NewLabel(), function = w.NewLabel();
    c.U32(words[0]);
    c.Offset(package);
    c.Define(package);
    c.String("pkg");
    c.String("second");
    c.String("third");
    c.U32(words[1]);
    c.Offset(file);
    c.Define(file);
    c.String("ext.dll");
    c.String("");
    c.String("");
    c.U32(words[2]);
    c.U32(words[3]);
    c.Offset(function);
    c.Define(function);
    c.String("fn");
    c.U32(words[4]);
    c.U32(words[5]);
    c.U32(words[6]);
    c.String("fn");
    c.U32(words[7]);
    c.U32(words[8]);
  };
}

TEST_F(Extensions, BrokenChunksAreRefusedWhole) {
  struct Case {
    const char* what;
    std::function<void(gamedata::Writer&, gamedata::ChunkBuilder&)> body;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"package count past the offsets", OnePackage({{0, 1000}}), "package offsets"},
      {"file count past the chunk", OnePackage({{1, 1000}}), "file offsets"},
      {"function count past the chunk", OnePackage({{3, 0x40000000u}}), "function offsets"},
      {"argument count past the chunk", OnePackage({{7, 1000}}), "argument types"},
      {"function id beyond the call ids", OnePackage({{4, 0x7FFFFFFFu}}), "function id 2147483647"},
      {"a package before the chunk",
       [](gamedata::Writer&, gamedata::ChunkBuilder& c) {
         c.U32(1);
         c.U32(8);
       },
       "package record at offset 8 lies before the chunk"},
      {"a package past the chunk",
       [](gamedata::Writer&, gamedata::ChunkBuilder& c) {
         c.U32(1);
         c.U32(0x7FFFFFF0u);
       },
       "package record"},
      {"a text that is no string",
       [](gamedata::Writer& w, gamedata::ChunkBuilder& c) {
         const gamedata::Label package = w.NewLabel();
         c.U32(1);
         c.Offset(package);
         c.Define(package);
         c.U32(12);
         c.U32(0);
         c.U32(0);
         c.U32(0);
       },
       "package name: string offset 12"},
      {"a truncated body", [](gamedata::Writer&, gamedata::ChunkBuilder& c) { c.U32(2); }, "package offsets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLoaderState();
    m_log.text.clear();
    EXPECT_FALSE(Load([&](gamedata::Writer& w) { c.body(w, w.BeginChunk("EXTN")); }));
    EXPECT_TRUE(m_log.Has("Broken game data in chunk EXTN: ")) << m_log.text;
    EXPECT_TRUE(m_log.Has(c.fault)) << m_log.text;
    EXPECT_EQ(Extension_PackageCount(), 0);
    EXPECT_EQ(Extension_FindFunctionId("fn"), -1);
  }
  // The sound record.
  ResetLoaderState();
  ASSERT_TRUE(Load([&](gamedata::Writer& w) { OnePackage()(w, w.BeginChunk("EXTN")); }));
  EXPECT_EQ(Extension_FindFunctionId("fn"), 3);
}

TEST_F(Extensions, TheCallbacksPostAnEventWithAMapForTheNextAsynchronousStage) {
  DataStructures_Init();
  constexpr int kAsyncRow = 2;
  constexpr int32_t kEvent = 70;
  ASSERT_TRUE(LoadPackages(
      {Package("p", {Library("vdext.dll", {Fn("RegisterCallbacks", 1, {1, 1, 1, 1}), Fn("vd_post", 2, {2})})})}, {},
      {MakeObject("obj", {{EVENT_OTHER, kEvent, kAsyncRow}})}));
  {
  TestRoom room;
  room.Create(0);
  int32_t delivered = -2;
  On(kAsyncRow, [&](CInstance*, CInstance*) { delivered = g_AsyncLoad; });
  const std::string posted = Call(2, {Real(kEvent)});
  ASSERT_NE(posted, "-1") << "the library has not received the callbacks";
  const int32_t map = std::stoi(posted);
  CDS_Map* made = DsMap_Get(map);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Size(), 4);
  auto value = [&](const char* key) {
    SValue k{};
    Value_InitString(&k, key);
    const SDsMapEntry* entry = made->Find(&k);
    Value_Free(&k);
    if (entry == nullptr) return std::string("missing");
    if (Value_Kind(&entry->value) == VALUE_STRING) return "text " + TextOf(entry->value);
    return "number " + std::to_string(entry->value.real);
  };
  EXPECT_EQ(value("source"), "text vdext");
  EXPECT_EQ(value("value"), "number 7.500000");
  EXPECT_EQ(value("more"), "number 1.250000");
  EXPECT_EQ(value("word"), "text hi");
  EXPECT_EQ(delivered, -2) << "nothing before the stage";
  Run_GameStep();
  EXPECT_EQ(delivered, map);
  }
  DsShutdown();
}

}  // namespace
}  // namespace extension_test
