// Program entry of the runner: the renderer takes its place in the
// program's service tables, then the program runs.
#include "render/renderer.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  Render_Install();
  return Runner_Main(argc, argv);
}
