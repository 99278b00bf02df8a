// Program entry of the runner: the renderer, the built-in families and the
// extensions take their places in the program's service tables, then the
// program runs.
#include "builtins/builtins.h"
#include "net/extension.h"
#include "render/renderer.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  Render_Install();
  Builtins_Init();
  Extension_Init();
  return Runner_Main(argc, argv);
}
