// Fuzz target: a 3-D model read from a script buffer holding the model
// text. The reader never reads past the buffer's used bytes, a text it takes
// loads at most the commands it announces, a refused one leaves the model
// empty, and what was loaded writes a text that reads back to itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ibuffer.h"
#include "fuzz_support.h"
#include "render/models.h"
#include "storage/buffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // The buffer holds exactly the input, so reading past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  const int32_t buffer = Buffer_CreateOverMemory(bytes.empty() ? nullptr : bytes.data(),
                                                 static_cast<int32_t>(bytes.size()), false);
  const int32_t model = Model_Create();
  const bool loaded = Model_LoadBuffer(model, buffer);
  const SModel3D* m = Model_Get(model);
  FUZZ_CHECK(m != nullptr);
  if (!loaded) FUZZ_CHECK(m->count == 0);
  // Large announced counts are checked for what they load, not written out
  // (their text alone would be megabytes per run).
  if (loaded) FUZZ_CHECK(m->count == m->capacity);
  if (loaded && m->count <= 4096) {
    const std::string once = Model3DText(m, false);
    const int32_t again = Model_Create();
    FUZZ_CHECK(Model3DLoadText(Model_Get(again), once.data(), once.size()));
    FUZZ_CHECK(Model_Get(again)->count == m->count);
    const std::string twice = Model3DText(Model_Get(again), false);
    const int32_t third = Model_Create();
    FUZZ_CHECK(Model3DLoadText(Model_Get(third), twice.data(), twice.size()));
    FUZZ_CHECK(Model3DText(Model_Get(third), false) == twice);
  }
  Model_DestroyAll();
  Buffer_Free(buffer);
  return 0;
}
