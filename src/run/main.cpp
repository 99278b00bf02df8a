// Program entry of the runner: the renderer, the built-in families and the
// networking services take their places in the program's service tables,
// then the program runs.
#include "builtins/builtins.h"
#include "net/net.h"
#include "render/renderer.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  Render_Install();
  Builtins_Init();
  Net_Install();
  return Runner_Main(argc, argv);
}
