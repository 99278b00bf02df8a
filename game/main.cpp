// Program entry of the game: the runner's subsystems, with the game's
// compiled code and the game data it carries.
#include "data/game_data.h"
#include "framework/game_link.h"
#include "platform/window.h"
#include "program/program.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  // The name of the game's desktop entry, which finds its windows by it.
  gui::SetWindowClass(VD_DESKTOP_NAME);
  Program_InstallSubsystems();
  g_GameDataHooks.fillLink = &GameLink_FillForPass;
  return Runner_Main(argc, argv);
}
