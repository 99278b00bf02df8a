// Fuzz target: value records of saved games (numbers, strings, arrays and
// the other kinds) read one after the other, each written back and read
// again alike, then released.
#include <cstdint>

#include "core/value.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBuffer input(data, size);
  for (int i = 0; i < 8; ++i) {
    SValue value{};
    value.kind = VALUE_UNDEFINED;
    if (!Value_ReadFromBuffer(&value, input.get())) break;
    Buffer_Standard first(0, eBuffer_Grow, 1), second(0, eBuffer_Grow, 1);
    Value_WriteToBuffer(&value, &first);
    first.Seek(eSeek_Start, 0);
    SValue again{};
    again.kind = VALUE_UNDEFINED;
    FUZZ_CHECK(Value_ReadFromBuffer(&again, &first));
    Value_WriteToBuffer(&again, &second);
    FUZZ_CHECK(Fuzz_Bytes(&first) == Fuzz_Bytes(&second));
    Value_Free(&again);
    Value_Free(&value);
  }
  return 0;
}
