// Program entry of the game: the runner with the game's compiled code and
// the game data it carries.
#include "data/game_data.h"
#include "framework/game_link.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  g_GameDataHooks.fillLink = &GameLink_FillForPass;
  return Runner_Main(argc, argv);
}
