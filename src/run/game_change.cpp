// The game-change request and the command line of the next pass.
#include "run/game_change.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/game_data.h"
#include "run/command_line.h"
#include "run/runner.h"
#include "run/runner_error.h"
#include "storage/load_save.h"

namespace {

// The command line has room for this many bytes with its terminator.
constexpr size_t kCommandLineRoom = 4096;

// Filled by Game_RequestChange and used up by Runner_CheckGameChange after the shut-down.
// runWithReturn outlives the request: it describes the run being started, not the one that asked.
struct SGameChange {
  std::string gameToRun;
  std::string gameToReturnTo;
  std::string saveFolder;
  bool requested = false;
  bool runWithReturn = false;
};
SGameChange s_change;

// A path the next command line can carry: its tokenizer drops every double
// quote, so a path holding one would end up as other options.
bool Quotable(const std::string& path) { return !path.empty() && path.find('"') == std::string::npos; }

// Replaces the heap copy that g_Runner.commandLine owns; the extra byte takes the terminator.
void SetCommandLine(const std::string& line) {
  if (g_Runner.commandLine != nullptr) VD_FREE(g_Runner.commandLine);
  g_Runner.commandLine = static_cast<char*>(VD_MALLOC(line.size() + 1));
  std::memcpy(g_Runner.commandLine, line.c_str(), line.size() + 1);
}

}  // namespace

bool Game_RequestChange(const char* gameFile, const char* saveFolder) {
  if (gameFile == nullptr || saveFolder == nullptr) return false;
  char game[2048];
  if (LoadSave_SaveFileExists(gameFile) || !LoadSave_BundleFileExists(gameFile)) {
    LoadSave_MapWritePath(game, sizeof game, gameFile);
  } else {
    LoadSave_MapReadPath(game, sizeof game, gameFile);
  }
  char folder[2048];
  LoadSave_MapWritePath(folder, sizeof folder, saveFolder);
  // The game to come back to is the loaded data file, else the startup file. With neither, back
  // stays empty and the change is made without a return.
  const char* current = g_GameData.fileName != nullptr ? g_GameData.fileName : GameData_GetStartupFileName();
  const std::string back = current != nullptr ? current : "";
  // Tested before s_change is touched, so a refusal leaves an earlier accepted request as it was.
  if (!Quotable(game) || folder[0] == '\0' || (!back.empty() && !Quotable(back))) {
    g_RunnerLog->Output("vxg_player_run: \"%s\" cannot be run from here\n", gameFile);
    return false;
  }
  s_change.gameToRun = game;
  s_change.saveFolder = folder;
  s_change.gameToReturnTo = back;
  s_change.requested = true;
  g_RunnerLog->Output("Launching game from vxg_player_run..\n");
  return true;
}

bool Game_ChangeRequested() { return s_change.requested; }
bool Game_RunWithReturn() { return s_change.runWithReturn; }

void Runner_CheckGameChange() {
  if (s_change.requested) {
    // For example, b.win asked for from a.win gives: -game "b.win" -exit "a.win". The quotes keep
    // a path with spaces in one piece.
    std::string line = "-game \"" + s_change.gameToRun + "\"";
    if (!s_change.gameToReturnTo.empty()) line += " -exit \"" + s_change.gameToReturnTo + "\"";
    // Cleared before the length test, so a line that is too long is dropped and not tried again at
    // the next call.
    s_change.requested = false;
    s_change.gameToRun.clear();
    s_change.gameToReturnTo.clear();
    // The terminator counts, so the longest line accepted is 4095 characters.
    if (line.size() + 1 > kCommandLineRoom) {
      // A cut command line would name another file: run nothing.
      g_RunnerLog->Output("vxg_player_run: the game's path is too long to run\n");
      return;
    }
    if (line.find(" -exit ") != std::string::npos) std::printf("%s\n", line.c_str());
    s_change.runWithReturn = line.find(" -exit ") != std::string::npos;
    SetCommandLine(line);
    g_Runner.restart = true;
    Runner_SetSavePrePend(s_change.saveFolder.c_str());
    return;
  }
  // Reached only when no change was requested: a new request goes before the return.
  if (g_RunnerOptions.exitGame != nullptr) {
    const std::string line = std::string("-game \"") + g_RunnerOptions.exitGame + "\"";
    // The line already holds a copy of the path. Clearing the pointer makes the return happen
    // once.
    VD_FREE(g_RunnerOptions.exitGame);
    g_RunnerOptions.exitGame = nullptr;
    if (line.size() + 1 > kCommandLineRoom) return;
    SetCommandLine(line);
    g_RunnerError.errorExit = false;
    s_change.runWithReturn = false;
    g_Runner.restart = true;
    Runner_ResetSavePrePend();
  }
}

// Drops runWithReturn too, but leaves the command line and restart flag in g_Runner alone.
void Game_ResetChange() { s_change = SGameChange{}; }
