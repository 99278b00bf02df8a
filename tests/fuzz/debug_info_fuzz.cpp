// Fuzz target: the debug-information file: loaded, then the source and the
// line table of its first code entries read to their ends.
#include <cstdint>
#include <cstring>
#include <memory>

#include "data/debug_info.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  // A block of exactly the input's size, which the loader keeps while it
  // lives.
  std::unique_ptr<uint8_t[]> file(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(file.get(), data, size);
  if (DebugInfo_Load(file.get(), static_cast<uint32_t>(size))) {
    for (int32_t code = -1; code < 8; ++code) {
      const SDebugCodeInfo info = DebugInfo_ForCode(code);
      if (info.source != nullptr) (void)std::strlen(info.source);
      if (info.wordCount != 0) (void)info.lineWords[4 * uint64_t{info.wordCount} - 1];
    }
  }
  DebugInfo_Clear();
  return 0;
}
