// The link record, filled from the tables the code generator writes from
// the manifest and from the embedded image.
#include "framework/game_link.h"

#include "core/error_report.h"
#include "run/command_line.h"
#include "game_constants.h"

extern SCodeEntry g_GameCodeEntries[game::kCodeCount];
extern SVariableRef* g_GameVariableRefs[game::kVariableRefCount + 1];
extern SFunctionRef* g_GameFunctionRefs[game::kFunctionRefCount + 1];
// Puts back the ids of the reference records as the program carries them.
void GameTables_ResetIds();

// The image, embedded by embedded_image.cpp.
extern "C" const uint8_t vd_game_image[];
extern "C" const uint8_t vd_game_image_end[];

const uint8_t* GameLink_Image() { return vd_game_image; }

uint32_t GameLink_ImageSize() { return static_cast<uint32_t>(vd_game_image_end - vd_game_image); }

void GameLink_Fill(SGameLink* link) {
  link->image = GameLink_Image();
  link->imageSize = GameLink_ImageSize();
  // Every name of the game's variables is registered both as a global and as
  // an instance variable.
  link->globalNameCount = game::kInstanceNameCount;
  link->instanceNameCount = game::kInstanceNameCount;
  link->codeCount = game::kCodeCount;
  link->variableRefs = g_GameVariableRefs;
  link->functionRefs = g_GameFunctionRefs;
  link->codeEntries = g_GameCodeEntries;
  link->frameHead = &g_ScriptFrameHead;
  // The loader binds the references at every game start, from the ids the
  // tables start with: a game variable's is its position, a built-in
  // variable's -1, a function's 0.
  GameTables_ResetIds();
}

void GameLink_FillForPass(SGameLink* link) {
  GameLink_Fill(link);
  if (g_RunnerOptions.gameFileGiven) {
    link->image = nullptr;
    link->imageSize = 0;
  }
}
