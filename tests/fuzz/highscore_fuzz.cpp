// Fuzz target: a high-score file loaded into the table. Whatever it holds,
// the table it leaves writes a file that loads back to the same table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "storage/highscore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Highscore_Clear();
  Highscore_Decode(data, size);
  FUZZ_CHECK(!Highscore_Changed());
  for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place)
    FUZZ_CHECK(std::strlen(Highscore_GetName(place)) <= HIGHSCORE_MAX_NAME);
  const std::vector<uint8_t> written = Highscore_Encode();
  Highscore_Clear();
  Highscore_Decode(written.data(), written.size());
  FUZZ_CHECK(Highscore_Encode() == written);
  return 0;
}
