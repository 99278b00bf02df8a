// The text rows of the "Graphic.." family: the font and the alignments,
// measuring, and drawing plain, wrapped, transformed and with corner
// colours, over the text engine of the game data (data/font.h).
//
// The measuring rows read their text as a string argument (a number gives
// its text form); the drawing rows take a value of any kind and draw its
// text form. The plain forms pass -1 for the separation (the font's line
// height) and the wrap width (none); the colour forms draw with their own
// colours and alpha, not the draw colour's.
#include "core/builtin.h"
#include "builtins/graphic_functions.h"
#include "builtins/string_functions.h"
#include "core/memory_manager.h"
#include "data/font.h"

namespace {

void F_DrawSetFont(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Direct_DrawSetFont(BuiltinArgs(argc, args).Int32(0));
}
void F_DrawSetHalign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Direct_DrawSetHalign(BuiltinArgs(argc, args).Int32(0));
}
void F_DrawSetValign(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Direct_DrawSetValign(BuiltinArgs(argc, args).Int32(0));
}

// string_width (text) and string_width_ext (text, sep, w); sep does not
// change a width.
template <bool kExt>
void F_StringWidth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* text = a.String(0);
  Result_SetReal(result, Text_StringWidth(text, kExt ? a.Int32(1) : -1, kExt ? a.Int32(2) : -1));
}

template <bool kExt>
void F_StringHeight(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* text = a.String(0);
  Result_SetReal(result, Text_StringHeight(text, kExt ? a.Int32(1) : -1, kExt ? a.Int32(2) : -1));
}

// The arguments after (x, y, text): [sep, w], [xscale, yscale, angle],
// [c1, c2, c3, c4, alpha], in that order, as the form has them.
template <bool kExt, bool kTransformed, bool kColour>
void F_DrawText(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const float x = a.Float(0), y = a.Float(1);
  const ValueText text(a.At(2));
  int n = 3;
  int32_t sep = -1, width = -1;
  if constexpr (kExt) {
    sep = a.Int32(n++);
    width = a.Int32(n++);
  }
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  if constexpr (kTransformed) {
    xscale = a.Float(n++);
    yscale = a.Float(n++);
    angle = a.Float(n++);
  }
  if constexpr (kColour) {
    const uint32_t c1 = a.Bits32(n), c2 = a.Bits32(n + 1), c3 = a.Bits32(n + 2), c4 = a.Bits32(n + 3);
    const float alpha = a.Float(n + 4);
    if constexpr (kTransformed) {
      Text_DrawTransformedColour(x, y, text.get(), sep, width, xscale, yscale, angle, c1, c2, c3, c4, alpha);
    } else {
      Text_DrawColour(x, y, text.get(), sep, width, c1, c2, c3, c4, alpha);
    }
  } else if constexpr (kTransformed) {
    Text_DrawTransformed(x, y, text.get(), sep, width, xscale, yscale, angle);
  } else {
    Text_Draw(x, y, text.get(), sep, width);
  }
}

constexpr SBuiltinRow kTextRows[] = {
    {"draw_set_font", &F_DrawSetFont, 1, 0},
    {"draw_set_halign", &F_DrawSetHalign, 1, 0},
    {"draw_set_valign", &F_DrawSetValign, 1, 0},
    {"string_width", &F_StringWidth<false>, 1, 0},
    {"string_height", &F_StringHeight<false>, 1, 0},
    {"string_width_ext", &F_StringWidth<true>, 3, 0},
    {"string_height_ext", &F_StringHeight<true>, 3, 0},
    {"draw_text", &F_DrawText<false, false, false>, 3, 0},
    {"draw_text_ext", &F_DrawText<true, false, false>, 5, 0},
    {"draw_text_transformed", &F_DrawText<false, true, false>, 6, 0},
    {"draw_text_ext_transformed", &F_DrawText<true, true, false>, 8, 0},
    {"draw_text_colour", &F_DrawText<false, false, true>, 8, 0},
    {"draw_text_color", &F_DrawText<false, false, true>, 8, 0},
    {"draw_text_transformed_colour", &F_DrawText<false, true, true>, 11, 0},
    {"draw_text_transformed_color", &F_DrawText<false, true, true>, 11, 0},
    {"draw_text_ext_colour", &F_DrawText<true, false, true>, 10, 0},
    {"draw_text_ext_color", &F_DrawText<true, false, true>, 10, 0},
    {"draw_text_ext_transformed_colour", &F_DrawText<true, true, true>, 13, 0},
    {"draw_text_ext_transformed_color", &F_DrawText<true, true, true>, 13, 0},
};

}  // namespace

void Graphic_AddTextFunctions() { Function_AddRows(kTextRows); }

void Direct_DrawSetFont(int32_t font) { Font_SetCurrent(font); }
void Direct_DrawSetHalign(int32_t code) { Text_SetHAlign(code); }
void Direct_DrawSetValign(int32_t code) { Text_SetVAlign(code); }
