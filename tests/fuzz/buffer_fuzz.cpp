// Fuzz target: binary buffer reads (and the writes that go with them) of
// each buffer type and alignment, as a script does them on a loaded file:
// the input's first bytes pick the buffer, then each byte one operation,
// over a buffer holding the whole input.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory_manager.h"
#include "core/value.h"
#include "fuzz_support.h"

namespace {

void Release(SValue* value) {
  Value_Free(value);
  value->kind = VALUE_UNDEFINED;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  const int type = data[0] % 4;  // fixed, grow, wrap, fast
  const int32_t alignment = 1 << (data[1] % 11);
  const auto length = static_cast<int32_t>(size);
  std::unique_ptr<Buffer_Standard> buffer;
  if (type == eBuffer_Fast) {
    buffer = std::make_unique<Buffer_Fast>(length, alignment);
  } else {
    buffer = std::make_unique<Buffer_Standard>(length, type, alignment);
  }
  buffer->WriteBlock(data, 1, length);
  buffer->Seek(eSeek_Start, 0);
  std::vector<uint8_t> out(64);
  SValue value{};
  value.kind = VALUE_UNDEFINED;
  for (size_t i = 2; i < size && i < 258; ++i) {
    const int dataType = 1 + data[i] % 13;
    const int8_t argument = static_cast<int8_t>(i + 1 < size ? data[i + 1] : 0);
    switch ((data[i] >> 4) % 8) {
      case 0:
      case 1:
        buffer->Read(dataType, &value);
        break;
      case 2:
        buffer->Peek(argument * 3, dataType, &value);
        break;
      case 3:
        buffer->Seek(argument % 3 == 0 ? eSeek_Relative : argument % 3 == 1 ? eSeek_Start : eSeek_End, argument);
        break;
      case 4: {
        char* text = buffer->ReadString();
        if (text != nullptr) MemoryManager::Free(text);
        break;
      }
      case 5:
        buffer->ReadBlock(out.data(), 1 + (argument & 3), static_cast<int32_t>(out.size()) / 4);
        break;
      case 6:
        // A grow buffer doubles to take a write past its end: how far a
        // script lets it grow is the script's affair, so the writes stop at
        // a megabyte here.
        if (buffer->Tell() > (1 << 20)) break;
        buffer->Write(dataType, &value);
        buffer->Poke(argument * 5, dataType, &value);
        break;
      case 7:
        if (buffer->GetSize() > (1 << 20)) break;
        buffer->Resize(buffer->GetSize() + argument);
        break;
    }
    Release(&value);
    FUZZ_CHECK(buffer->GetUsedSize() <= buffer->GetSize() && buffer->Tell() >= 0);
  }
  return 0;
}
