// Fuzz target: text layout: line splitting, widths and heights and the
// drawing of any UTF-8 text at any wrap width, with a FreeType font and
// with the default font, into the recording renderer.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/console.h"
#include "data/font.h"
#include "fuzz_support.h"
#include "support/fake_renderer.h"

namespace {

int32_t s_font = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  Font_InitFreeType();
  s_font = Font_Add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, false, false, 32, 300);
  FUZZ_CHECK(s_font >= 0 && Font_Data(s_font)->GetGlyphCount() > 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 14)) return 0;
  // The first bytes: the font and the format, the wrap width, the line
  // separation.
  Font_SetCurrent((data[0] & 1) != 0 ? s_font : -1);
  g_LayerFormat = (data[0] & 2) != 0;
  const int32_t wrap = static_cast<int8_t>(data[1]) * 4;
  const int32_t separation = static_cast<int8_t>(data[2]);
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  TStringList lines;
  Text_SplitLines(text.c_str(), wrap, &lines);
  for (int32_t i = 0; i < lines.count; ++i) {
    FUZZ_CHECK(lines.lines[i] != nullptr);
  }
  TStringList_Clear(&lines);
  (void)Text_StringWidth(text.c_str(), separation, wrap);
  (void)Text_StringHeight(text.c_str(), separation, wrap);
  {
    FakeRenderer renderer;
    Text_Draw(5.0f, 7.0f, text.c_str(), separation, wrap);
    Text_DrawTransformed(0.0f, 0.0f, text.c_str(), separation, wrap, 2.0f, -1.0f, 33.0f);
  }
  g_LayerFormat = false;
  return 0;
}
