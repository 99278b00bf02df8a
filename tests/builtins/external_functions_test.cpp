// The extension-call built-ins in process: definitions of the test library
// "vdext.so" (declared by the game's extension package and copied into a
// game folder of the test's own), their limits and messages, calls of every
// shape, the one load of a library, external_free, the callbacks' event
// through a real game step, and the libraries that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "core/builtin_registry.h"
#include "core/ds_link.h"
#include "data/general_info.h"
#include "net/dll_call.h"
#include "net/extension.h"
#include "run/builtin_call.h"
#include "run/command_line.h"
#include "run/runner.h"
#include "run/step_fixture.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/net_recorder.h"
#include "support/temp_dir.h"

namespace {

using test_support::ConsoleCapture;

// Each test builds a game whose extension package declares one library, then defines and calls the
// library's functions through the built-ins by name. A successful definition gives an id, counted
// from 0 in each test because TearDown clears the records, and that id is the first argument of
// the external_call family. A refused definition gives -1 and leaves its message in `errors`. The
// fixture keeps a game folder and a save folder apart, since where the library lies decides
// whether it may be loaded.
constexpr int kRowEvent70 = 1;

// Both folders are absolute and end in a slash, so a file name can be appended directly. SetUp
// assigns them anew for each test.
std::string s_gameFolder;
std::string s_saveFolder;

SValue Text(const char* text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_SetString(&value, text);
  return value;
}

// The order of the numbers depends on the built-in. external_define takes call type, result kind,
// argument count, then the kinds; the numbered forms take the argument kinds first and the result
// kind last. So {0, 0, 1, 0} for external_define3 means real, real, string, with a real result.
// Kind 1 is a string.
std::vector<SValue> Values(const char* library, const char* function, std::vector<double> numbers) {
  std::vector<SValue> values = {Text(library), Text(function)};
  for (double n : numbers) values.push_back(MakeReal(n));
  return values;
}

// The result as "real:5" or "string:abc".
std::string Shown(SValue result) {
  std::string shown;
  if (Value_Kind(&result) == VALUE_STRING) {
    // A string value without text is shown as empty, because building a std::string from null is
    // undefined.
    shown = std::string("string:") + (Value_GetText(&result) != nullptr ? Value_GetText(&result) : "");
  } else if (Value_Kind(&result) == VALUE_REAL) {
    char number[64];
    std::snprintf(number, sizeof number, "real:%g", result.real);
    shown = number;
  } else {
    shown = "kind " + std::to_string(Value_Kind(&result));
  }
  // The result is freed here, so a caller passes it in and must not use it again.
  Value_Free(&result);
  return shown;
}

class ExternalCalls : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    Extension_Init();
    DataStructures_Init();
    std::filesystem::create_directories(m_dir.File("game"));
    std::filesystem::create_directories(m_dir.File("save"));
    // realpath resolves only paths that exist, which is why the folders are created first.
    char resolved[PATH_MAX];
    s_gameFolder = std::string(realpath(m_dir.File("game").c_str(), resolved)) + "/";
    s_saveFolder = std::string(realpath(m_dir.File("save").c_str(), resolved)) + "/";
    Runner_SetGameDirectory(s_gameFolder.c_str());
    Runner_SetSavePrePend(s_saveFolder.c_str());
  }
  void TearDown() override {
    Function_FreeAll();
    Async_FreeAll();
    StepTest::TearDown();
    DLL_ClearAll();
    DsShutdown();
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    // Tests switch these process-wide flags on; clearing them here covers a test that stops early
    // at a failed assertion.
    g_GeneralInfo.noExternalCalls = false;
    g_RunnerOptions.extensionCallsDisabled = false;
  }

  // The library in the game folder, an image whose package declares
  // `declared`, and the miscellaneous rows.
  void LoadGame(const char* declared = "vdext.dll", bool libraryInGameFolder = true) {
    // copy_file fails when the target already exists, so a test can load with the library only
    // once. The package declares a .dll name while the file on disk is the .so.
    if (libraryInGameFolder) std::filesystem::copy_file(VD_EXTENSION_LIBRARY, s_gameFolder + "vdext.so");
    ASSERT_TRUE(Load([&](gamedata::Writer& w) {
      gamedata::ExtensionFile file;
      file.file_name = declared;
      gamedata::ExtensionPackage package;
      package.marker = "vdext";
      package.third = "";
      package.files = {file};
      w.AddExtn({package});
      // The listener's event number 70 is the one the callback test passes to vd_post.
      w.AddObjt({MakeObject("obj_listener", {{EVENT_OTHER, 70, kRowEvent70}})});
    }));
    // Rows are dropped and registered again because registration looks at noExternalCalls at that
    // moment.
    Function_FreeAll();
    Misc_InitFunctions();
  }

  // Gives the new id, or -1 when the definition is refused.
  static double Define(std::vector<SValue> values, const char* name = "external_define") {
    return CallBuiltin(name, std::move(values));
  }

  TempDir m_dir;
  ConsoleCapture m_log{g_RunnerLog};
  ConsoleCapture m_debug{g_DebugConsole};
};

TEST_F(ExternalCalls, DefinitionsThatBreakTheLimitsAreRefusedWithTheirMessages) {
  LoadGame();
  struct Case {
    std::vector<double> rest;  // after library and name: call type, result kind, count, kinds
    const char* message;
  };
  // The declared count must match the kinds that follow: the first row has 5 fixed arguments plus
  // 2 kinds, where 3 declared arguments need 8 in all. In the last row a kind of 2 trips the
  // string limit just as 1 does, although a function of up to 4 arguments treats it as a real.
  const std::vector<Case> cases = {
      {{0, 0, 3, 0, 0}, "Wrong number of arguments to external_define()"},     // 3 declared, 2 kinds
      {{0, 0}, "Wrong number of arguments to external_define()"},              // fewer than 5 arguments
      {{0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "DLL functions can have at most 16 arguments"},
      {{0, 0, 5, 0, 0, 1, 0, 0}, "DLL functions with more than 4 arguments cannot have string arguments"},
      {{0, 0, 5, 0, 0, 2, 0, 0}, "DLL functions with more than 4 arguments cannot have string arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Clearing first lets the comparison below prove that this case gave exactly one message.
    errors.clear();
    EXPECT_EQ(Define(Values("vdext.dll", "vd_list5", c.rest)), -1);
    EXPECT_EQ(errors, std::vector<std::string>{c.message});
  }
  EXPECT_EQ(DLL_Count(), 0) << "nothing was defined";
  // A function the library does not export.
  errors.clear();
  EXPECT_EQ(Define(Values("vdext.dll", "vd_missing", {0, 0, 0})), -1);
  EXPECT_EQ(errors, std::vector<std::string>{"Error defining an external function."});
}

TEST_F(ExternalCalls, EveryShapeIsCalledWithItsArgumentsAndResult) {
  LoadGame();
  const double answer = Define(Values("vdext.dll", "vd_answer", {0}), "external_define0");
  const double hello = Define(Values("vdext.dll", "vd_hello", {1}), "external_define0");
  const double describe = Define(Values("vdext.dll", "vd_describe4", {1, 0, 1, 0, 1}), "external_define4");
  const double list5 = Define(Values("vdext.dll", "vd_list5", {1}), "external_define5");
  // The same function as above, now through the general form: call type 0, string result, 5 real
  // arguments. It gets an id of its own, 4, beside 3.
  const double list5General = Define(Values("vdext.dll", "vd_list5", {0, 1, 5, 0, 0, 0, 0, 0}));
  std::vector<double> sixteen = {0, 0, 16};
  // Three leading numbers and 16 kinds make 19, the largest definition allowed.
  sixteen.resize(19, 0.0);
  const double weigh = Define(Values("vdext.dll", "vd_weigh16", sixteen));
  // The upper-case extension still matches the declared "vdext.dll".
  const double decorated = Define(Values("vdext.DLL", "vd_decorated", {0, 0, 1, 0}), "external_define3");
  ASSERT_TRUE(errors.empty()) << errors[0];
  // Ids follow the order of definition, whichever built-in made them.
  EXPECT_EQ((std::vector<double>{answer, hello, describe, list5, list5General, weigh, decorated}),
            (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));

  EXPECT_EQ(Shown(CallBuiltinValue("external_call0", {MakeReal(answer)})), "real:42");
  EXPECT_EQ(Shown(CallBuiltinValue("external_call", {MakeReal(hello)})), "string:hello");
  EXPECT_EQ(Shown(CallBuiltinValue("external_call4", {MakeReal(describe), Text("a"), MakeReal(2), Text("c"),
                                                      MakeReal(4)})),
            "string:a|2|c|4");
  EXPECT_EQ(Shown(CallBuiltinValue("external_call5", Args({list5, 1, 2, 3, 4, 5}))), "string:1,2,3,4,5");
  EXPECT_EQ(Shown(CallBuiltinValue("external_call", Args({list5General, 5, 4, 3, 2, 1}))), "string:5,4,3,2,1");
  std::vector<double> weights = {weigh};
  for (int i = 1; i <= 16; ++i) weights.push_back(i);
  std::vector<SValue> weighArgs;
  for (double w : weights) weighArgs.push_back(MakeReal(w));
  // 1496 is 1*1 + 2*2 + ... + 16*16, not the plain sum 136, so the arguments' values alone do not
  // explain it.
  EXPECT_EQ(Shown(CallBuiltinValue("external_call", std::move(weighArgs))), "real:1496");
  // Found under its decorated name, with a text among the reals.
  EXPECT_EQ(Shown(CallBuiltinValue("external_call3", {MakeReal(decorated), MakeReal(2), MakeReal(3), Text("abcd")})),
            "real:10");
  // external_define3 has no call type argument, so this flag does not come from the script.
  EXPECT_EQ(DLL_GetRecord(static_cast<int32_t>(decorated))->stdcall, 1);
  // A string kind given as anything but exactly 1 is a real.
  const double sub = Define(Values("vdext.dll", "vd_sub", {2, 0.5, 7}), "external_define2");
  // The kinds 2 and 0.5 and the result kind 7 all count as real: 7 - 2 is 5.
  EXPECT_EQ(Shown(CallBuiltinValue("external_call2", Args({sub, 7, 2}))), "real:5");
}

TEST_F(ExternalCalls, BadIdsAndWrongCountsCallNothing) {
  LoadGame();
  // vd_counted tells how often vd_count has run, which exposes a call that gave 0 but still
  // reached the library.
  const double count = Define(Values("vdext.dll", "vd_count", {0}), "external_define0");
  const double counted = Define(Values("vdext.dll", "vd_counted", {0}), "external_define0");
  // A negative id gives -1, whereas an id past the last definition, such as 99 below, gives 0.
  EXPECT_EQ(CallBuiltin("external_call", Args({-1})), -1);
  EXPECT_EQ(CallBuiltin("external_call0", Args({-1})), -1);
  EXPECT_EQ(CallBuiltin("external_call", Args({count, 5})), 0);
  EXPECT_EQ(CallBuiltin("external_call1", Args({count, 5})), 0);
  EXPECT_EQ(CallBuiltin("external_call", Args({99})), 0);
  EXPECT_EQ(CallBuiltin("external_call"), 0) << "no id: no call of definition 0";
  // One id and 17 arguments, one more than a function can have.
  std::vector<double> seventeen(18, 1.0);
  seventeen[0] = count;
  std::vector<SValue> many;
  for (double n : seventeen) many.push_back(MakeReal(n));
  EXPECT_EQ(CallBuiltin("external_call", std::move(many)), 0);
  EXPECT_EQ(CallBuiltin("external_call0", Args({counted})), 0) << "vd_count never ran";
  EXPECT_EQ(CallBuiltin("external_call0", Args({count})), 1);
  EXPECT_EQ(CallBuiltin("external_call0", Args({counted})), 1);

  // "-ext": the calls do nothing and give 0.
  g_RunnerOptions.extensionCallsDisabled = true;
  EXPECT_EQ(CallBuiltin("external_call0", Args({count})), 0);
  g_RunnerOptions.extensionCallsDisabled = false;
  // Still 1, so the call made while extension calls were disabled never reached vd_count.
  EXPECT_EQ(CallBuiltin("external_call0", Args({counted})), 1);
}

TEST_F(ExternalCalls, TwoFunctionsShareOneLoadAndExternalFreeEndsBoth) {
  LoadGame();
  const double answer = Define(Values("vdext.dll", "vd_answer", {0}), "external_define0");
  const double sub = Define(Values("vdext.dll", "vd_sub", {0, 0, 0}), "external_define2");
  // The pointers are read again after external_free, which keeps the records and only clears their
  // module.
  const DllRecord* first = DLL_GetRecord(static_cast<int32_t>(answer));
  const DllRecord* second = DLL_GetRecord(static_cast<int32_t>(sub));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->module, nullptr);
  EXPECT_EQ(first->module, second->module);
  EXPECT_EQ(CallBuiltin("external_call2", Args({sub, 9, 4})), 5);

  // Freeing goes by library name, not by id, and so ends both definitions at once.
  CallBuiltin("external_free", {Text("vdext.dll")});
  EXPECT_EQ(first->module, nullptr);
  EXPECT_EQ(second->module, nullptr);
  EXPECT_EQ(CallBuiltin("external_call0", Args({answer})), 0);
  EXPECT_EQ(CallBuiltin("external_call2", Args({sub, 9, 4})), 0);
  CallBuiltin("external_free", {Text("vdext.dll")});  // a second free does nothing
  CallBuiltin("external_free", {});
  // The ids stay taken: a new definition gets the next one.
  EXPECT_EQ(Define(Values("vdext.dll", "vd_answer", {0}), "external_define0"), 2);
}

TEST_F(ExternalCalls, TheCallbacksPostAnEventThatARealStepDelivers) {
  LoadGame();
  TestRoom room;
  room.Create(0);
  MapSnapshot seen;
  // Starts at a value that is no map id, so a handler that never ran fails the comparison below.
  int32_t seenMap = -2;
  On(kRowEvent70, [&](CInstance*, CInstance*) {
    seenMap = g_AsyncLoad;
    // The contents are copied inside the event, because the map is gone once the step has
    // delivered it.
    seen = SnapshotMap(g_AsyncLoad);
  });
  // Defining this function is enough to hand over the callbacks: the test never calls it, yet
  // vd_post can use them afterwards.
  ASSERT_GE(Define(Values("vdext.dll", "RegisterCallbacks", {0, 0, 0})), 0);
  const double post = Define(Values("vdext.dll", "vd_post", {0, 0}), "external_define1");
  // vd_post returns the id of the map it filled; the event itself waits for the next step.
  const double map = CallBuiltin("external_call1", Args({post, 70}));
  ASSERT_GE(map, 0);
  EXPECT_TRUE(seen.empty()) << "delivered by the step, not at once";
  Run_GameStep();
  EXPECT_EQ(seenMap, static_cast<int32_t>(map));
  EXPECT_EQ(seen, (MapSnapshot{{"source", "vdext"}, {"value", "7.5"}, {"more", "1.25"}, {"word", "hi"}}));
  EXPECT_EQ(DsMap_Get(static_cast<int32_t>(map)), nullptr) << "the map goes after its event";
}

TEST_F(ExternalCalls, OnlyTheGamesDeclaredLibrariesInItsFolderAreLoaded) {
  // The library in the save area only, where downloads and scripts write.
  // Each refusal is shown (each a case of its own: the display counts a
  // repeat).
  const std::vector<std::string> refused{"Error defining an external function."};
  LoadGame("vdext.dll", false);
  std::filesystem::copy_file(VD_EXTENSION_LIBRARY, s_saveFolder + "vdext.so");
  EXPECT_EQ(Define(Values("vdext.dll", "vd_answer", {0}), "external_define0"), -1);
  EXPECT_EQ(errors, refused);
  // Declared by no package, though it lies in the game folder.
  std::filesystem::copy_file(VD_EXTENSION_LIBRARY, s_gameFolder + "other.so");
  // A bare undeclared name, absolute paths into both folders and a relative climb into the save
  // folder are all refused, though each names a file that exists.
  for (const std::string& path : {std::string("other.so"), s_gameFolder + "other.so", s_saveFolder + "vdext.so",
                                  std::string("../save/vdext.so")}) {
    // Also other paths to it.
    errors.clear();
    EXPECT_EQ(Define(Values(path.c_str(), "vd_answer", {0}), "external_define0"), -1) << path;
    EXPECT_EQ(errors, refused) << path;
  }
  EXPECT_EQ(DLL_Count(), 0);
  // The script sees the same message for each refusal, so only the log shows that the declaration
  // check was the reason.
  EXPECT_TRUE(m_log.Has("is not a library of the game's extension packages")) << m_log.text;
}

TEST_F(ExternalCalls, NoRowsWhereExternalCallsAreOff) {
  LoadGame();
  g_GeneralInfo.noExternalCalls = true;  // "-steam", info flag 0x1000 or a game started by another
  // Changing the flag has no effect on rows already registered, hence the new registration.
  Function_FreeAll();
  Misc_InitFunctions();
  int32_t id = -1;
  for (const char* name : {"external_define", "external_call", "external_free", "external_define8", "external_call8"})
    EXPECT_FALSE(Function_ResolveName(name, &id)) << name;
  // A row from the same registration is still there, so only the external ones were left out.
  EXPECT_TRUE(Function_ResolveName("event_user", &id));
  g_GeneralInfo.noExternalCalls = false;
  Function_FreeAll();
  Misc_InitFunctions();
  const SBuiltinFunction* row = Function_Row(Function_ResolveName("external_call4", &id) ? id : -1);
  ASSERT_NE(row, nullptr);
  // The definition's id and the 4 arguments passed on.
  EXPECT_EQ(row->argumentCount, 5);
  EXPECT_EQ(row->flag, 1);
}

}  // namespace
