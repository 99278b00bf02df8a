/*
 * Runs the ordered preparation steps between loading a game and starting its first room, and
 * registers the resource modules at start-up. Each step's label is logged before the step runs, so
 * the last label on the start-up console names the step that stopped. The first failure ends the
 * sequence: its message is shown, false goes back to the caller and the later steps are not run.
 */
#include "data/prepare_game.h"

#include "core/console.h"
#include "core/instance_link.h"
#include "data/background.h"
#include "data/code_constant.h"
#include "data/font.h"
#include "data/object.h"
#include "data/path.h"
#include "data/room.h"
#include "data/script.h"
#include "data/shader.h"
#include "data/sprite.h"
#include "data/timeline.h"

namespace {

// Returns false so that a failing step can report and leave in one return statement.
bool Fail(const char* message) {
  Win32_ShowMessage(message);
  return false;
}

// Only the middle step can fail; Audio_Prepare is then not reached.
bool SoundPrepare() {
  Sound_LayerInit();
  if (!Sound_PrepareSystem()) return false;
  Audio_Prepare();
  return true;
}

}  // namespace

bool PrepareGame() {
  tagIConsole* log = g_StartupConsole;
  log->Output("Extension_Prepare() \n");
  if (!Extension_Prepare()) return Fail("Failed to prepare extension packages.");
  log->Output("Code_Constant_Prepare() \n");
  if (!Code_Constant_Prepare()) return Fail("Failed to define the constants.");
  log->Output("Script_Prepare() \n");
  if (!Script_PrepareAll()) return Fail("Failed to compile the scripts.");
  log->Output("TimeLine_Prepare() \n");
  if (!TimeLine_PrepareAll()) return Fail("Failed to compile the actions in the time lines.");
  log->Output("Object_Prepare() \n");
  if (!Object_PrepareAll()) return Fail("Failed to compile the actions in the objects.");
  // The rooms need no preparation.
  log->Output("Room_Prepare() \n");
  log->Output("Sound_Prepare() \n");
  if (!SoundPrepare()) return Fail("Failed to prepare the sounds.");
  // The graphics were made at start-up, before the game data was loaded.
  log->Output("InitGraphics() \n");
  log->Output("Finished PrepareGame() \n");
  return true;
}

void GameResources_Init() {
  Script_RegisterModule();
  Object_RegisterModule();
  TimeLine_RegisterModule();
  Path_RegisterModule();
  Font_RegisterModule();
  Background_RegisterModule();
  Room_RegisterModule();
  Shader_Init();
}
