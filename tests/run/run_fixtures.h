// Helpers of the program tests: a runner state put back after every test,
// game-data images written by the writer into a temporary folder, and one
// in-process pass of the program with SDL's offscreen driver.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/timing.h"
#include "storage/load_save.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/threads.h"
#include "core/variables.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/options.h"
#include "data/options_ini.h"
#include "data/save_area.h"
#include "gamedata/writer.h"
#include "platform/window.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "support/runner_reset.h"
#include "support/temp_dir.h"

// Writes an image to a file.
inline void WriteImage(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An image of general information (named "sample") and strings.
inline std::vector<uint8_t> SmallImage() {
  gamedata::Writer w;
  gamedata::GeneralInfo info;
  info.game_name = "sample";
  info.display_name = "Sample";
  info.window_width = 320;
  info.window_height = 200;
  w.AddGen8(info);
  w.AddStrg();
  return w.Build();
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    MemoryManager::Init();
    RunnerError_Install();
  }
  void TearDown() override {
    test_support::ResetRunnerState();
    unsetenv("SDL_VIDEODRIVER");
  }

  // One pass of the program on the command line.
  void RunPass(const std::string& commandLine) {
    if (g_Runner.commandLine != nullptr) VD_FREE(g_Runner.commandLine);
    g_Runner.commandLine = static_cast<char*>(VD_MALLOC(commandLine.size() + 1));
    std::memcpy(g_Runner.commandLine, commandLine.c_str(), commandLine.size() + 1);
    Runner_RunPass();
  }

  TempDir dir;
};

// A program test with SDL's dummy video driver and one main window, on the
// main thread, with the running flag set; the window state is put back
// afterwards.
class WindowTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Thread_InitMainMarker();
    const char* error = nullptr;
    ASSERT_TRUE(gui::Init("dummy", &error)) << error;
    g_hMainWindow = gui::CreateWindow("test", 0, 0, 64, 48, 0, &error);
    ASSERT_NE(g_hMainWindow, nullptr) << error;
    g_Runner.running = true;
  }
  void TearDown() override {
    gui::DestroyWindow(g_hMainWindow);
    g_hMainWindow = nullptr;
    g_MainWindow = SMainWindowState{};
    RunnerTest::TearDown();
  }
};
