// Typed record reads that stop at the first failure.
#include "core/buffer_reader.h"

#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "core/value.h"

double SBufferReader::Number(int type) {
  double number = 0.0;
  // Once ok is false, the buffer is not read again.
  if (ok) ok = IBuffer_ReadNumber(buffer, type, &number);
  return ok ? number : 0.0;
}

int32_t SBufferReader::Int() { return Real_TruncToInt32(Number(eBuffer_S32)); }
uint32_t SBufferReader::UInt() { return static_cast<uint32_t>(Number(eBuffer_U32)); }
int16_t SBufferReader::Short() { return static_cast<int16_t>(Real_TruncToInt32(Number(eBuffer_S16))); }
float SBufferReader::Float() { return static_cast<float>(Number(eBuffer_F32)); }
double SBufferReader::Double() { return Number(eBuffer_F64); }
bool SBufferReader::Flag() { return Number(eBuffer_S32) > 0.5; }

std::string SBufferReader::Text() {
  if (!ok) return {};
  char* text = buffer->ReadString();
  ok = text != nullptr;
  // The text is copied before the buffer's string goes back to the engine allocator; the caller
  // owns only the copy.
  std::string copy = ok ? text : "";
  if (text != nullptr) VD_FREE(text);
  return copy;
}

int32_t SBufferReader::Count(int64_t remainingLimit) {
  const int32_t n = Int();
  // A limit below 0 means none. A count of 5 with a limit of 4 clears ok and gives 0, so a loop
  // over the items does not run.
  if (n < 0 || (remainingLimit >= 0 && n > remainingLimit)) ok = false;
  return ok ? n : 0;
}
