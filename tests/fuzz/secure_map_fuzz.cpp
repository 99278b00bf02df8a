// Fuzz target: the secure map load over a buffer. The input's first byte
// picks the buffer type and whether this machine's header goes first (so
// the base64 and JSON behind it are reached); the rest is the content. A
// load that gives a map must give one that saves and loads back. Any read
// outside the buffer, leak or crash is a finding.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory_manager.h"
#include "core/value.h"
#include "fuzz_support.h"
#include "storage/ds_secure.h"
#include "storage/ds_tables.h"

namespace {

int32_t Call(void (*builtin)(SValue*, CInstance*, CInstance*, int, SValue*), std::vector<double> numbers) {
  std::vector<SValue> args;
  for (double n : numbers) {
    SValue v{};
    v.real = n;
    args.push_back(v);
  }
  SValue result{};
  builtin(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return static_cast<int32_t>(result.real);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  MemoryManager::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int type = data[0] % 3;  // fixed, grow, wrap
  std::vector<uint8_t> content;
  if ((data[0] & 0x80) == 0) {
    char* header = SecureSave_MakeHeader();
    content.assign(header, header + 80);
    VD_FREE(header);
  }
  content.insert(content.end(), data + 1, data + size);
  const auto length = static_cast<int32_t>(content.size());
  const int32_t buffer = Buffer_Create(length > 0 ? length : 1, type, 1);
  IBuffer* b = Buffer_Get(buffer);
  if (length > 0) b->WriteBlock(content.data(), 1, length);
  b->Seek(eSeek_Start, 0);
  const int32_t map = Call(&F_DsMapSecureLoadBuffer, {static_cast<double>(buffer)});
  if (map >= 0) {
    // What loaded saves and loads back.
    const int32_t copy = Buffer_Create(1, eBuffer_Grow, 1);
    FUZZ_CHECK(Call(&F_DsMapSecureSaveBuffer, {static_cast<double>(map), static_cast<double>(copy)}) == 0);
    Buffer_Get(copy)->Seek(eSeek_Start, 0);
    FUZZ_CHECK(Call(&F_DsMapSecureLoadBuffer, {static_cast<double>(copy)}) >= 0);
  }
  Buffer_DeleteAll();
  DsShutdown();
  return 0;
}
