// Fuzz target: font files (TrueType and what FreeType reads) made into a
// font of the text functions: glyphs looked up (and so rasterised into the
// glyph cache), widths and a rasterised glyph.
#include <cstdint>

#include "data/font.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  Font_InitFreeType();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  CFontVD font(data, static_cast<int32_t>(size), "fuzz", 12, 32, 128);
  static const uint16_t kText[] = {'A', 'g', ' ', 'W', 0x25AF, 0x4E00, 0};
  (void)font.TextWidth(kText);
  for (const uint16_t* c = kText; *c != 0; ++c) (void)font.FindGlyph(*c);
  uint8_t pixels[64 * 64];
  int32_t width = 0, rows = 0, top = 0;
  (void)font.Rasterise('A', true, pixels, sizeof pixels, &width, &rows, &top);
  return 0;
}
