// Program entry of the game: the runner with the game's compiled code and
// the game data it carries.
#include "data/game_data.h"
#include "framework/game_link.h"
#include "run/command_line.h"
#include "run/runner.h"

namespace {

// A pass whose command line names a game file ("-game FILE", also the
// change to another game) reads that file: the link record then names no
// embedded image. The compiled code stays this program's.
void FillLink(SGameLink* link) {
  GameLink_Fill(link);
  if (g_RunnerOptions.gameFileGiven) {
    link->image = nullptr;
    link->imageSize = 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_GameDataHooks.fillLink = &FillLink;
  return Runner_Main(argc, argv);
}
