// The buffer built-ins called through the registry in a save area of their
// own: each test runs in a temporary tree R/cwd (the current directory),
// R/game/ (the game's own files) and R/save/ (the save area). Reported
// errors are recorded; the buffers, the asynchronous state and the rows go
// after every test.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "run/runner.h"
#include "storage/buffer.h"
#include "storage/buffer_functions.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/fake_error_report.h"
#include "support/registry_call.h"
#include "support/temp_dir.h"
#include "support/value_builders.h"

class BufferTest : public ::testing::Test {
 protected:
  BufferTest() {
    char resolved[PATH_MAX];
    root = realpath(dir.path().c_str(), resolved) != nullptr ? resolved : dir.path();
    for (const char* folder : {"cwd", "game", "save"}) std::filesystem::create_directories(root + "/" + folder);
    s_game = root + "/game/";
    s_save = root + "/save/";
    Runner_SetGameDirectory(s_game.c_str());
    Runner_SetSavePrePend(s_save.c_str());
    char previous[PATH_MAX];
    if (getcwd(previous, sizeof previous) != nullptr) oldCwd = previous;
    EXPECT_EQ(chdir((root + "/cwd").c_str()), 0);
    Buffer_InitFunctions();
  }
  ~BufferTest() override {
    Buffers_Shutdown();
    Function_FreeAll();
    DsShutdown();
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    LoadSave_ClearWhitelists();
    if (!oldCwd.empty()) {
      EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
  }

  // A string argument, kept until the test ends.
  SValue Str(const char* text) {
    texts.push_back(std::make_unique<TestValue>(text));
    return texts.back()->value;
  }
  static SValue Num(double number) { return MakeReal(number); }

  // Calls the built-in with the arguments; the result it leaves.
  std::unique_ptr<TestValue> Call(const char* name, std::vector<SValue> args = {}) {
    return CallRegistered(name, std::move(args));
  }
  // A call whose result is a number.
  double Number(const char* name, std::vector<SValue> args = {}) {
    std::unique_ptr<TestValue> result = Call(name, std::move(args));
    EXPECT_EQ(Value_Kind(result->get()), VALUE_REAL) << name;
    return result->value.real;
  }
  // A call whose result is a string.
  std::string Text(const char* name, std::vector<SValue> args = {}) {
    std::unique_ptr<TestValue> result = Call(name, std::move(args));
    const char* text = Value_Kind(result->get()) == VALUE_STRING ? Value_GetText(result->get()) : nullptr;
    return text != nullptr ? text : "<not a string>";
  }
  // A buffer made by buffer_create, holding the bytes when given.
  int32_t Create(int32_t size, int type, int32_t alignment = 1, const std::string& bytes = "") {
    const auto index = static_cast<int32_t>(Number("buffer_create", {Num(size), Num(type), Num(alignment)}));
    if (!bytes.empty()) std::memcpy(Buffer_At(index)->GetData(), bytes.data(), bytes.size());
    return index;
  }
  static std::string Bytes(int32_t index) {
    Buffer_Standard* b = Buffer_At(index);
    return b == nullptr ? "<none>"
                        : std::string(reinterpret_cast<const char*>(b->GetData()), static_cast<size_t>(b->GetSize()));
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The messages reported since the last look, then forgotten.
  std::vector<std::string> Reported() {
    std::vector<std::string> messages = errors.messages;
    errors.Clear();
    return messages;
  }
  // The fatal ones among them.
  std::vector<std::string> ReportedFatal() {
    std::vector<std::string> fatal;
    for (size_t i = 0; i < errors.messages.size(); ++i)
      if (errors.fatal[i]) fatal.push_back(errors.messages[i]);
    errors.Clear();
    return fatal;
  }

  TempDir dir;
  std::string root;
  std::string oldCwd;
  FakeErrorReport errors;
  std::deque<std::unique_ptr<TestValue>> texts;
  static inline std::string s_game;
  static inline std::string s_save;
};

using Messages = std::vector<std::string>;
