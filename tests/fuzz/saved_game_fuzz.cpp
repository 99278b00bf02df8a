// Fuzz target: a saved game applied at the start of a step and the step
// that follows, in the small game of fuzz_world. After each input the game
// is put back as it was, so that every input meets the same game.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_world.h"
#include "run/game_step.h"

namespace {

std::vector<uint8_t> s_pristine;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzWorld_Start();
  s_pristine = FuzzWorld_Save();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (FuzzWorld_Load(data, size)) {
    // What was loaded runs, and saves again.
    Run_GameStep();
    (void)FuzzWorld_Save();
  }
  FUZZ_CHECK(FuzzWorld_Load(s_pristine.data(), s_pristine.size()));
  return 0;
}
