// The program's state after an in-process pass, put back as a new process
// has it, for the tests that run passes of the program.
#pragma once

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "core/variables.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/general_info.h"
#include "data/options.h"
#include "data/options_ini.h"
#include "data/save_area.h"
#include "platform/window.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/main_window.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "run/step_seam.h"
#include "storage/load_save.h"

namespace test_support {

inline void ResetRunnerState() {
  gui::Quit();
  if (g_Runner.commandLine != nullptr) VD_FREE(g_Runner.commandLine);
  g_Runner = SRunnerState{};
  CommandLine_Free();
  g_RunnerOptions = SRunnerOptions{};
  RunnerError_Reset();
  g_RunStepServices = SRunStepServices{};
  SaveArea_SetWritePathMapper(nullptr);
  // A pass works out the save prefix and the game's folders; a new
  // process has none yet.
  Runner_ResetSavePrePend();
  Runner_SetGameDirectory(nullptr);
  Variable_InitWorkingDirectory();
  SaveArea_SetFileWriter(nullptr);
  g_ErrorReportSources = SErrorReportSources{};
  g_pfnProcessMessages = nullptr;
  g_ErrorReportHooks = ErrorReport_DefaultHooks();
  Run_SetRoomRequest(ROOM_REQUEST_NONE);
  GameData_SetStartupFileName(nullptr);
  if (g_GameData.optionsIni != nullptr) delete g_GameData.optionsIni;
  for (char** text : {&g_GameData.fileName, &g_GameData.firstFileName, &g_GeneralInfo.configName,
                      &g_GeneralInfo.gameName, &g_GeneralInfo.displayName}) {
    if (*text != nullptr) VD_FREE(*text);
    *text = nullptr;
  }
  g_GameData = SGameData{};
  g_GeneralInfo = SGeneralInfo{};
  // The general information of a pass's game sets it; a new process starts
  // without it, and the built-ins registered next depend on it.
  g_LayerFormat = false;
  Option_Free();
  g_Options = SOptions{};
  g_LoaderSwitches = SLoaderSwitches{};
  g_ConsoleSettings = ConsoleSettings{};
  g_CodeLoad = SCodeLoadState{};
  Variable_FreeNameTables();
  // A pass sets it from the game link; the program's default is on.
  g_RunnerCompiledCode = true;
}

}  // namespace test_support
