// Fuzz target: binary buffer reads (and the writes that go with them) of
// each buffer type and alignment, as a script does them on a loaded file,
// and the region operations over it (copies between buffers and blocks,
// fill, digests, base64 both ways, the input copied in as a loaded file, a
// saved background record read from it): the input's first bytes pick the
// buffer, then each byte one operation, over a buffer holding the whole
// input.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory_manager.h"
#include "core/value.h"
#include "fuzz_support.h"
#include "run/layers.h"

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
  // The other side of the copies: a buffer of the next type.
  Buffer_Standard other(static_cast<int32_t>(size % 97), (type + 1) % 3, 1 << (data[1] % 4));
  for (size_t i = 2; i < size && i < 258; ++i) {
    const int dataType = 1 + data[i] % 13;
    const int8_t argument = static_cast<int8_t>(i + 1 < size ? data[i + 1] : 0);
    SValue number{};
    number.kind = VALUE_REAL;
    number.real = argument * 37.5;
    switch ((data[i] >> 4) % 16) {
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
      case 8:
        if (other.GetSize() > (1 << 20)) break;
        if (argument & 1) {
          buffer->Copy(argument * 3, argument * 5, &other, argument * 7);
        } else {
          other.Copy(argument * 5, -1, buffer.get(), argument * 3);
        }
        break;
      case 9:
        buffer->Fill(argument * 3, argument * 7, dataType, &number, argument % 5 - 1, (argument & 8) != 0);
        break;
      case 10: {
        uint8_t* region = nullptr;
        int32_t length = 0;
        buffer->ExtractRegion(&region, &length, argument * 3, argument * 9, (argument & 2) != 0);
        FUZZ_CHECK(length >= 0);
        MemoryManager::Free(region);
        break;
      }
      case 11:
        if (argument & 1) {
          buffer->MD5(&value, argument * 5, argument * 11);
        } else {
          buffer->SHA1(&value, argument * 5, argument * 11);
        }
        break;
      case 12: {
        buffer->Base64Encode(&value, argument * 3, argument * 13);
        const char* text = Value_Kind(&value) == VALUE_STRING ? Value_GetText(&value) : nullptr;
        if (text != nullptr && other.GetSize() < (1 << 20)) other.Base64Decode(text, argument, -1);
        break;
      }
      case 13:
        if (buffer->GetSize() > (1 << 20)) break;
        buffer->CopyIn(data, static_cast<int32_t>(size), argument * 3, argument * 5, argument * 11);
        break;
      case 14: {
        SLayerBackground background{};
        Layer_ReadBackgroundElement(&background, buffer.get());
        break;
      }
      case 15:
        Buffer_CopyMemoryRegion(out.data(), static_cast<int32_t>(out.size()), buffer->GetData(), buffer->GetSize(),
                                argument * 3, argument * 5, argument, (argument & 4) != 0, (argument & 2) != 0);
        break;
    }
    Release(&value);
    FUZZ_CHECK(buffer->GetUsedSize() <= buffer->GetSize() && buffer->Tell() >= 0);
    FUZZ_CHECK(other.GetUsedSize() <= other.GetSize());
  }
  return 0;
}
