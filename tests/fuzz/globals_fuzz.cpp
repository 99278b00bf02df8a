// Fuzz target: the globals' part of a saved game in the small game (two
// globals). A load either replaces every global and the flag table, and
// reads back as written, or refuses and changes nothing.
#include <cstdint>

#include "core/variables.h"
#include "fuzz_support.h"
#include "fuzz_world.h"

namespace {

std::vector<uint8_t> Saved() {
  Buffer_Standard buffer(0, eBuffer_Grow, 1);
  Variable_SaveGlobals(&buffer);
  return Fuzz_Bytes(&buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzWorld_Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> s_start = Saved();
  InputBuffer input(data, size);
  if (Variable_LoadGlobals(input.get())) {
    const std::vector<uint8_t> written = Saved();
    InputBuffer again(written.data(), written.size());
    FUZZ_CHECK(Variable_LoadGlobals(again.get()));
    FUZZ_CHECK(Saved() == written);
    InputBuffer start(s_start.data(), s_start.size());
    FUZZ_CHECK(Variable_LoadGlobals(start.get()));
  }
  FUZZ_CHECK(Saved() == s_start);
  return 0;
}
