// Program entry of the runner.
#include "run/runner.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }
