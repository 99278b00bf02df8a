// Helpers of the game-data loader tests: a clean loader state around every
// test, images copied into blocks of their exact size (so that any read past
// the end is caught), the start-up pass (Code_Load) that precedes the walk,
// and a capture of the start-up console.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/timing.h"
#include "core/vm/vm_exec.h"
#include "core/variables.h"
#include "core/vm/vm_listing.h"
#include "data/code_load.h"
#include "data/debug_info.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/language.h"
#include "data/options.h"
#include "data/options_ini.h"
#include "data/image_fixtures.h"
#include "gamedata/writer.h"
#include "support/console_capture.h"

// Bytes in a block of exactly their size.
struct ExactBytes {
  explicit ExactBytes(const std::vector<uint8_t>& bytes)
      : size(static_cast<uint32_t>(bytes.size())), data(new uint8_t[bytes.empty() ? 1 : bytes.size()]) {
    if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  }
  uint32_t size;
  std::unique_ptr<uint8_t[]> data;
};

inline void FreeText(char** text) {
  if (*text != nullptr) VD_FREE(*text);
  *text = nullptr;
}

// Everything the loader keeps, back to its start.
inline void ResetLoaderState() {
  Runner_FreeGameData();
  delete g_GameData.optionsIni;
  FreeText(&g_GameData.fileName);
  FreeText(&g_GameData.firstFileName);
  g_GameData = SGameData{};
  FreeText(&g_GeneralInfo.configName);
  FreeText(&g_GeneralInfo.gameName);
  FreeText(&g_GeneralInfo.displayName);
  g_GeneralInfo = SGeneralInfo{};
  g_GcEnabled = false;
  Option_Free();
  g_Options = SOptions{};
  g_OptionFlags = 0;
  Language_Free();
  g_OptionsIniSettings = SOptionsIniSettings{};
  g_LoaderSwitches = SLoaderSwitches{};
  g_VMScriptTrace = false;
  g_GameDataHooks = SGameDataHooks{};
  g_LayerFormat = false;
  g_ReturnToGame = false;
  g_ConsoleSettings.headless = false;
  Timing_SetSleepMargin(TIMING_DEFAULT_SLEEP_MARGIN);
  GameData_SetStartupFileName(nullptr);
  if (g_GlobalObject != nullptr) g_GlobalObject->Release();
  g_GlobalObject = nullptr;
  VXObjectBase::FlushPool();
  g_CodeLoad = SCodeLoadState{};
  Variable_FreeNameTables();
  g_VariableScopedNames = false;
  // RunnerLoadGame sets it from the game link; the program's default is on.
  g_RunnerCompiledCode = true;
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLoaderState(); }
  void TearDown() override { ResetLoaderState(); }
};

// The start-up pass that precedes the walk (strings, general information,
// code list, variables).
inline void StartupPass(const uint8_t* image, uint32_t size) { Code_Load(image, size); }

// The image in use from now on: start-up pass, then the walk.
inline bool LoadImage(ExactBytes& image) {
  GameData_SetImage(image.data.get(), image.size);
  StartupPass(image.data.get(), image.size);
  return LoadGameData();
}

// Collects what is written to the start-up console while it is installed.
struct StartupCapture : test_support::ConsoleCapture {
  StartupCapture() : ConsoleCapture(g_StartupConsole) {}
};

// Little-endian word access to test images.
inline uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
inline void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The offset of the first chunk with the tag's body (0 when none).
inline uint32_t BodyOf(const std::vector<uint8_t>& b, const char* tag) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + WordAt(b, at + 4)) {
    if (std::memcmp(&b[at], tag, 4) == 0) return static_cast<uint32_t>(at + 8);
  }
  return 0;
}
