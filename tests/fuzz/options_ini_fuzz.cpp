// Fuzz target: "options.ini" text parsed and looked up, key by key.
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/options_ini.h"
#include "fuzz_support.h"

// Parses each input into its own options object, looks up six fixed section and key pairs, then
// frees it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The copy holds exactly size bytes with no closing zero, so the parser must stop at the length
  // it is given.
  const std::vector<char> text(data, data + size);
  IOptionsIni* ini = OptionsIni_Parse(text.data(), static_cast<uint32_t>(text.size()));
  FUZZ_CHECK(ini != nullptr);
  static const char* const kKeys[][2] = {{"Windows", "Trace"}, {"Windows", "DebugOverlay"}, {"Graphics", "Vsync"},
                                         {"", ""},           {"Windows", ""},               {"a", "b"}};
  for (const auto& key : kKeys) {
    // A missing key gives null and is passed over; strlen reads a found value through to its
    // closing zero.
    if (const char* value = ini->FindKey(key[0], key[1])) (void)std::strlen(value);
  }
  delete ini;
  return 0;
}
