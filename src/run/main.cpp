// Program entry of the runner.
#include "builtins/builtins.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  Builtins_Init();
  return Runner_Main(argc, argv);
}
