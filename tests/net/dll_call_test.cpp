// Library functions defined and called in process, on the test library
// "vdext.so" copied into a game folder of the test's own.
#include "net/dll_call.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/value.h"
#include "run/command_line.h"
#include "run/runner.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace {

using test_support::ConsoleCapture;

SValue Real(double x) {
  SValue v{};
  v.real = x;
  v.kind = VALUE_REAL;
  return v;
}

SValue Text(const char* text) {
  SValue v{};
  Value_InitString(&v, text);
  return v;
}

SValue Undefined() {
  SValue v{};
  v.kind = VALUE_UNDEFINED;
  return v;
}

// A call's result as a readable text: "real:5", "string:abc", "string:null".
std::string Shown(const SValue& v) {
  if (Value_Kind(&v) == VALUE_REAL) {
    char text[64];
    std::snprintf(text, sizeof text, "real:%g", v.real);
    return text;
  }
  if (Value_Kind(&v) == VALUE_STRING) return v.str == nullptr ? "string:null" : std::string("string:") + Value_GetText(&v);
  return "kind " + std::to_string(Value_Kind(&v));
}

class DllCall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(VD_EXTENSION_LIBRARY, m_game.File("vdext.so"));
    std::filesystem::create_directories(m_save.path());
    Runner_SetGameDirectory(m_game.path().c_str());
    Runner_SetSavePrePend(m_save.path().c_str());
  }
  void TearDown() override {
    DLL_ClearAll();
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    g_RunnerOptions.extensionCallsDisabled = false;
  }

  static int32_t Define(const char* function, std::vector<int32_t> types, int32_t result,
                        const char* library = "vdext.dll") {
    return DLL_Define(library, function, DLL_CDECL, static_cast<int32_t>(types.size()), types.data(), result);
  }

  // Calls the record with the values and frees them; the result's text.
  static std::string Call(int32_t index, std::vector<SValue> args) {
    SValue result{};
    DLL_Call(index, static_cast<int32_t>(args.size()), args.data(), &result);
    const std::string shown = Shown(result);
    Value_Free(&result);
    for (SValue& arg : args) Value_Free(&arg);
    return shown;
  }

  TempDir m_game;
  TempDir m_save;
  ConsoleCapture m_log{g_RunnerLog};
  ConsoleCapture m_debug{g_DebugConsole};
};

TEST_F(DllCall, MixedShapesPassEveryArgumentInPlace) {
  struct Case {
    const char* function;
    std::vector<int32_t> types;
    int32_t result;
    std::vector<SValue> args;
    std::string expected;
  };
  SValue ptr{};
  ptr.ptr = const_cast<char*>("raw");
  ptr.kind = VALUE_PTR;
  SValue int32{};
  int32.v32 = 7;
  int32.kind = VALUE_INT32;
  std::vector<Case> cases;
  cases.push_back({"vd_answer", {}, 0, {}, "real:42"});
  cases.push_back({"vd_hello", {}, 1, {}, "string:hello"});
  cases.push_back({"vd_length", {1}, 0, {Text("abcd")}, "real:4"});
  cases.push_back({"vd_length", {1}, 0, {ptr}, "real:3"});
  cases.push_back({"vd_sub", {0, 0}, 0, {Real(7), Real(2.5)}, "real:4.5"});
  // Other kinds become numbers: an int32, and a string that reads as one.
  cases.push_back({"vd_sub", {0, 0}, 0, {int32, Text("3")}, "real:4"});
  cases.push_back({"vd_repeat", {1, 0}, 1, {Text("ab"), Real(3)}, "string:ababab"});
  cases.push_back({"vd_describe3", {0, 1, 0}, 1, {Real(1.5), Text("x"), Real(-2)}, "string:1.5|x|-2"});
  cases.push_back({"vd_describe4", {1, 0, 1, 0}, 1, {Text("a"), Real(2), Text("c"), Real(4)}, "string:a|2|c|4"});
  // Undefined passes the number 0 and a null text.
  cases.push_back(
      {"vd_describe4", {1, 0, 1, 0}, 1, {Undefined(), Undefined(), Text("c"), Real(1)}, "string:(null)|0|c|1"});
  for (Case& c : cases) {
    const int32_t index = Define(c.function, c.types, c.result);
    ASSERT_GE(index, 0) << c.function << m_log.text;
    EXPECT_EQ(DLL_GetRecord(index)->stdcall, 0);
    EXPECT_EQ(Call(index, std::move(c.args)), c.expected) << c.function;
  }
}

TEST_F(DllCall, ShapeCodesFollowTheResultAndEachArgument) {
  const int32_t reals[] = {0, 0};
  const int32_t realText[] = {0, 1};
  const int32_t textRealTextReal[] = {1, 0, 1, 0};
  EXPECT_EQ(DLL_ShapeCode(0, nullptr, 0), 1);
  EXPECT_EQ(DLL_ShapeCode(0, nullptr, 1), 2);
  EXPECT_EQ(DLL_ShapeCode(2, reals, 0), 111);
  EXPECT_EQ(DLL_ShapeCode(2, realText, 0), 211);
  EXPECT_EQ(DLL_ShapeCode(4, textRealTextReal, 1), 12122);
}

TEST_F(DllCall, AllRealShapesUpToSixteen) {
  const int32_t weigh = Define("vd_weigh16", std::vector<int32_t>(16, 0), 0);
  ASSERT_GE(weigh, 0) << m_log.text;
  std::vector<SValue> sixteen;
  for (int i = 1; i <= 16; ++i) sixteen.push_back(Real(i));
  // The sum of i * i: any argument out of place changes it.
  EXPECT_EQ(Call(weigh, sixteen), "real:1496");
  const int32_t list = Define("vd_list5", std::vector<int32_t>(5, 0), 1);
  EXPECT_EQ(Call(list, {Real(1), Real(2), Real(3), Real(4), Real(5.5)}), "string:1,2,3,4,5.5");
}

TEST_F(DllCall, StringResultsAreCopiesAndANullTextIsAStringWithoutText) {
  const int32_t hello = Define("vd_hello", {}, 1);
  SValue result{};
  DLL_Call(hello, 0, nullptr, &result);
  ASSERT_EQ(Value_Kind(&result), VALUE_STRING);
  EXPECT_NE(Value_GetText(&result), nullptr);
  EXPECT_STREQ(Value_GetText(&result), "hello");
  Value_Free(&result);
  EXPECT_EQ(Call(Define("vd_null", {}, 1), {}), "string:null");
}

TEST_F(DllCall, DecoratedExportIsFoundAndMarkedStdcall) {
  // Two reals and a string: 8 + 8 + 4 bytes.
  const int32_t index = Define("vd_decorated", {0, 0, 1}, 0);
  ASSERT_GE(index, 0) << m_log.text;
  EXPECT_EQ(DLL_GetRecord(index)->stdcall, 1);
  EXPECT_EQ(Call(index, {Real(2), Real(3), Text("abcd")}), "real:10");
  // The size is part of the name.
  EXPECT_EQ(Define("vd_decorated", {0, 0}, 0), -1);
}

TEST_F(DllCall, DefinitionChecks) {
  struct Case {
    const char* function;
    std::vector<int32_t> types;
    const char* library;
    bool defined;
    std::string log;    // on the runner log
    std::string debug;  // on the debug console
  };
  std::vector<int32_t> fiveWithText(5, 0);
  fiveWithText[3] = 1;
  const std::vector<Case> cases = {
      {"vd_weigh16", std::vector<int32_t>(17, 0), "vdext.dll", false,
       "ERROR :: DLL_Define :: function vd_weigh16 has too many parameters (limit 16) - has 17\n", ""},
      {"vd_list5", fiveWithText, "vdext.dll", false,
       "ERROR :: DLL_Define :: function vd_list5 has more than 4 parameters and they are not all numbers\n", ""},
      {"vd_weigh16", std::vector<int32_t>(16, 0), "vdext.dll", true, "", ""},
      {"vd_list5", std::vector<int32_t>(5, 0), "vdext.dll", true, "", ""},
      // A missing export says nothing.
      {"vd_missing", {}, "vdext.dll", false, "", ""},
      {"vd_answer", {}, "absent.dll", false, "no file absent.so", "LoadLibraryA failed with error code 2\n"},
  };
  for (const Case& c : cases) {
    m_log.text.clear();
    m_debug.text.clear();
    const int32_t index = DLL_Define(c.library, c.function, DLL_STDCALL, static_cast<int32_t>(c.types.size()),
                                     c.types.data(), 0);
    EXPECT_EQ(index >= 0, c.defined) << c.function << " " << c.types.size();
    if (c.log.empty()) {
      EXPECT_EQ(m_log.text, "") << c.function;
    } else {
      EXPECT_TRUE(m_log.Has(c.log)) << m_log.text;
    }
    EXPECT_EQ(m_debug.text, c.debug) << c.function;
  }
  // A file that is no library: the loader's own reason on the runner log.
  std::ofstream(m_game.File("broken.so")) << "not a library";
  m_log.text.clear();
  m_debug.text.clear();
  EXPECT_EQ(Define("vd_answer", {}, 0, "broken.dll"), -1);
  EXPECT_EQ(m_debug.text.rfind("LoadLibraryA failed with error code ", 0), 0u) << m_debug.text;
  EXPECT_TRUE(m_log.Has("DLL_Define :: library \"" + m_game.File("broken.so") + "\" not loaded: ")) << m_log.text;
}

TEST_F(DllCall, DefinitionsShareTheLibraryUntilItIsFreed) {
  const int32_t answer = Define("vd_answer", {}, 0);
  const int32_t hello = Define("vd_hello", {}, 1);
  ASSERT_GE(hello, 0);
  EXPECT_EQ(DLL_GetRecord(answer)->module, DLL_GetRecord(hello)->module);
  EXPECT_EQ(std::string(DLL_GetRecord(answer)->path), m_game.path() + "/vdext.so");
  // Freed by the name the game defined it with: every call gives the real
  // 0, whatever its result type; the ids stay taken.
  DLL_Free("vdext.dll");
  EXPECT_EQ(DLL_GetRecord(answer)->module, nullptr);
  EXPECT_EQ(DLL_GetRecord(hello)->module, nullptr);
  EXPECT_EQ(Call(answer, {}), "real:0");
  EXPECT_EQ(Call(hello, {}), "real:0");
  // A new definition loads the library again.
  const int32_t again = Define("vd_answer", {}, 0);
  EXPECT_EQ(again, 2);
  EXPECT_EQ(Call(again, {}), "real:42");
  // Freed by its stored path, too.
  DLL_Free(DLL_GetRecord(again)->path);
  EXPECT_EQ(Call(again, {}), "real:0");
}

TEST_F(DllCall, CallsThatMakeNoCallGiveRealZero) {
  const int32_t length = Define("vd_length", {1}, 0);
  EXPECT_EQ(Call(-1, {}), "real:0");
  EXPECT_EQ(Call(length + 1, {}), "real:0");
  EXPECT_EQ(Call(length, {}), "real:0") << "one argument fewer than defined";
  EXPECT_EQ(Call(length, {Text("a"), Text("b")}), "real:0");
  g_RunnerOptions.extensionCallsDisabled = true;  // "-ext"
  EXPECT_EQ(Call(length, {Text("abc")}), "real:0");
  EXPECT_EQ(Call(Define("vd_hello", {}, 1), {}), "real:0");
  EXPECT_EQ(Call(Define("vd_weigh16", std::vector<int32_t>(16, 0), 0), std::vector<SValue>(16, Real(1))), "real:0");
}

TEST_F(DllCall, LibrariesComeOnlyFromTheGameFolderByPlainName) {
  // A copy in the save area (where downloads land), a link in the game
  // folder to it, a path out of the game folder, an absolute path to the
  // very library, a sub-folder, and a name the system's library search
  // would find.
  std::filesystem::copy_file(VD_EXTENSION_LIBRARY, m_save.File("saved.so"));
  std::filesystem::create_symlink(m_save.File("saved.so"), m_game.File("linked.so"));
  std::filesystem::create_directories(m_game.File("sub"));
  std::filesystem::copy_file(VD_EXTENSION_LIBRARY, m_game.File("sub/vdext.so"));
  const std::string absolute = m_game.File("vdext.so");
  const std::vector<std::pair<std::string, int>> refused = {
      {"saved.dll", 2}, {"../vdext.so", 13}, {absolute, 13}, {"sub/vdext.so", 13}, {"sub\\vdext.so", 13},
      {"..", 13},       {"libc.so.6", 2},    {"", 13},          {"linked.dll", 13},
  };
  for (const auto& [name, code] : refused) {
    m_debug.text.clear();
    EXPECT_EQ(Define("vd_answer", {}, 0, name.c_str()), -1) << name;
    EXPECT_EQ(m_debug.text, "LoadLibraryA failed with error code " + std::to_string(code) + "\n") << name;
  }
  // The name's case need not match the file's.
  const int32_t index = Define("vd_answer", {}, 0, "VDEXT.DLL");
  ASSERT_GE(index, 0) << m_log.text;
  EXPECT_EQ(std::string(DLL_GetRecord(index)->path), absolute);
}

TEST_F(DllCall, IndicesCountUpAndClearingForgetsEveryRecord) {
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Define("vd_answer", {}, 0), i);
  EXPECT_EQ(DLL_Count(), 6);
  DLL_ClearAll();
  EXPECT_EQ(DLL_Count(), 0);
  EXPECT_EQ(DLL_GetRecord(0), nullptr);
}

}  // namespace
