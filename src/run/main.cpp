// Program entry of the runner: the renderer and the built-in families take
// their places in the program's service tables, then the program runs.
#include "builtins/builtins.h"
#include "render/renderer.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  Render_Install();
  Builtins_Init();
  return Runner_Main(argc, argv);
}
