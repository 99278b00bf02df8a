// Fuzz target: the image decoders (PNG, JPEG, GIF and Windows bitmaps) over
// the same bytes; every decoded image is read to its last pixel.
#include <cstdint>
#include <vector>

#include "core/memory_manager.h"
#include "core/stream.h"
#include "data/bitmap.h"
#include "data/image_decode.h"
#include "fuzz_support.h"

namespace {

// Touches every pixel, so that an image smaller than its size is caught.
uint32_t Sum(const uint32_t* pixels, int32_t width, int32_t height) {
  uint32_t sum = 0;
  if (pixels == nullptr) return 0;
  FUZZ_CHECK(width > 0 && height > 0 && Bitmap_SizeIsValid(width, height));
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) sum += pixels[i];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  const auto length = static_cast<uint32_t>(size);
  int32_t w = 0, h = 0;
  volatile uint32_t sum = 0;
  (void)PNG_GetImageSize(bytes.data(), length, &w, &h, false);
  sum = sum + Sum(PNG_DecodeImage(bytes.data(), length, &w, &h, false), w, h);
  PNG_FreeDecoder();
  for (uint32_t* (*decode)(const void*, uint32_t, int32_t*, int32_t*) : {&JPEG_Decode, &GIF_Decode}) {
    uint32_t* pixels = decode(bytes.data(), length, &w, &h);
    sum = sum + Sum(pixels, w, h);
    if (pixels != nullptr) MemoryManager::Free(pixels);
  }
  CStream stream;
  stream.m_external = true;
  stream.Attach(bytes.data(), bytes.size());
  TBitmap bitmap;
  if (bitmap.LoadFromStream(&stream)) {
    void* row = nullptr;
    int32_t stride = 0;
    const auto* first = static_cast<const uint8_t*>(bitmap.Lock(bitmap.GetHeight() - 1, &row, &stride));
    if (first != nullptr && row != nullptr) sum = sum + static_cast<const uint8_t*>(row)[stride - 1];
    bitmap.Unlock(const_cast<uint8_t*>(first));
  }
  return 0;
}
