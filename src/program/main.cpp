// Program entry of the runner: the subsystems take their places in the
// program's service tables, then the program runs.
#include "program/program.h"
#include "run/runner.h"

int main(int argc, char** argv) {
  Program_InstallSubsystems();
  return Runner_Main(argc, argv);
}
