// The colour and blending rows of the "Graphic.." family: engine colours
// (red in bits 0-7, green 8-15, blue 16-23) built and taken apart, the draw
// colour and alpha, and the blending, colour-write and alpha-test states of
// the GPU state block.
//
// The HSV and merge arithmetic is the renderer's (render/colour.h), which
// the particles and fonts share.
#include "core/builtin.h"
#include "builtins/graphic_functions.h"
#include "core/render_link.h"
#include "render/colour.h"
#include "render/gpu_state.h"

namespace {

void F_DrawSetColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // A temporary BuiltinArgs is enough where one argument is read; the functions that read several
  // keep a named one. Nothing is written to a result, which is why that parameter is unnamed here.
  const uint32_t colour = BuiltinArgs(argc, args).Bits32(0);
  Draw_SetColour(colour);
}

void F_DrawGetColour(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The mask drops bits 24-31, so the script gets the three colour channels and nothing above
  // them: a stored 0xFF0000FF comes back as 255, plain red.
  const uint32_t colour = Draw_GetColour();
  Result_SetReal(result, colour & 0xFFFFFF);
}

void F_DrawSetAlpha(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const float alpha = BuiltinArgs(argc, args).Float(0);
  Draw_SetAlpha(alpha);
}

void F_DrawGetAlpha(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, Draw_GetAlpha()); }

void F_MakeColourRgb(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The numbers are not cut to a byte on the way, unlike those of the HSV function below. A green
  // of 256 adds 65536, which is one step of blue.
  Result_SetReal(result, Direct_MakeColourRgb(a.Int32(0), a.Int32(1), a.Int32(2)));
}

// Each argument's low byte.
void F_MakeColourHsv(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SColourHSV hsv;
  // The casts keep the low eight bits instead of clamping: 256 becomes 0 and -1 becomes 255. This
  // call fills hsv, so it has to come before Colour_FromHSV reads it.
  Colour_MakeHSV(&hsv, static_cast<uint8_t>(a.Int32(0)), static_cast<uint8_t>(a.Int32(1)),
                 static_cast<uint8_t>(a.Int32(2)));
  Result_SetReal(result, Colour_FromHSV(&hsv));
}

// The channels with division and remainder truncating toward zero.
template <int32_t kDivisor>
void F_ColourGetChannel(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t colour = BuiltinArgs(argc, args).Int32(0);
  // kDivisor is 1, 256 or 65536 and brings red, green or blue down to the lowest byte. For
  // 0x204060 the green is 2113632 / 256 = 8256, and 8256 % 256 = 64. The arithmetic is signed, so
  // a colour of -1 gives a red of -1 and a green and blue of 0.
  Result_SetReal(result, (colour / kDivisor) % 256);
}

// The member pointer picks the byte to return at compile time, so hue, saturation and value share
// one body. The whole colour is converted on each call, even though one part of it is used.
template <uint8_t SColourHSV::*kByte>
void F_ColourGetHsv(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const SColourHSV hsv = Colour_GetHSV(BuiltinArgs(argc, args).Bits32(0));
  Result_SetReal(result, hsv.*kByte);
}

// Rounded to the nearest per channel, low 8 bits kept; the amount is not
// clamped.
void F_MergeColour(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Colour_Merge(a.Bits32(0), a.Bits32(1), a.Float(2)));
}

void F_DrawSetBlendMode(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Goes through the exported function at the end, so scripts and C++ callers set the mode by the
  // same path.
  Direct_DrawSetBlendMode(BuiltinArgs(argc, args).Int32(0));
}

void F_DrawSetBlendModeExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  GPU_SetBlendFactors(a.Bits32(0), a.Bits32(1));
}

void F_DrawSetColourWriteEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The four flags go on in argument order and are set together; a script that wants to change one
  // of them has to pass the other three as well.
  GPU_SetColourWriteEnable(a.Bool(0), a.Bool(1), a.Bool(2), a.Bool(3));
}

void F_DrawSetAlphaTest(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetAlphaTest(BuiltinArgs(argc, args).Bool(0));
}

void F_DrawGetAlphaTest(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, GPU_GetAlphaTest());
}

void F_DrawSetAlphaTestRefValue(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetAlphaTestRef(BuiltinArgs(argc, args).Bits32(0));
}

void F_DrawGetAlphaTestRefValue(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, GPU_GetAlphaTestRef());
}

// Blend enable takes the integer as it is: 0 off, anything else on.
void F_DrawEnableAlphaBlend(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Writes the blend switch alone. The mode and the factors have their own functions above and are
  // not passed here.
  GPUState_SetRenderState(GPU_RS_BLEND, BuiltinArgs(argc, args).Bits32(0));
}

// A row holds the script name, the function and the number of arguments that function reads, so a
// change to an argument list has to be made in both places. British and American spellings are
// separate rows on one function; a new colour name needs both.
constexpr SBuiltinRow kColourRows[] = {
    {"draw_set_colour", &F_DrawSetColour, 1, 0},
    {"draw_set_color", &F_DrawSetColour, 1, 0},
    {"draw_get_colour", &F_DrawGetColour, 0, 0},
    {"draw_get_color", &F_DrawGetColour, 0, 0},
    {"draw_set_alpha", &F_DrawSetAlpha, 1, 0},
    {"draw_get_alpha", &F_DrawGetAlpha, 0, 0},
    {"make_colour_rgb", &F_MakeColourRgb, 3, 0},
    {"make_color_rgb", &F_MakeColourRgb, 3, 0},
    {"make_colour", &F_MakeColourRgb, 3, 0},
    {"make_color", &F_MakeColourRgb, 3, 0},
    {"make_colour_hsv", &F_MakeColourHsv, 3, 0},
    {"make_color_hsv", &F_MakeColourHsv, 3, 0},
    {"colour_get_red", &F_ColourGetChannel<1>, 1, 0},
    {"color_get_red", &F_ColourGetChannel<1>, 1, 0},
    {"colour_get_green", &F_ColourGetChannel<256>, 1, 0},
    {"color_get_green", &F_ColourGetChannel<256>, 1, 0},
    {"colour_get_blue", &F_ColourGetChannel<65536>, 1, 0},
    {"color_get_blue", &F_ColourGetChannel<65536>, 1, 0},
    {"colour_get_hue", &F_ColourGetHsv<&SColourHSV::hue>, 1, 0},
    {"color_get_hue", &F_ColourGetHsv<&SColourHSV::hue>, 1, 0},
    {"colour_get_saturation", &F_ColourGetHsv<&SColourHSV::saturation>, 1, 0},
    {"color_get_saturation", &F_ColourGetHsv<&SColourHSV::saturation>, 1, 0},
    {"colour_get_value", &F_ColourGetHsv<&SColourHSV::value>, 1, 0},
    {"color_get_value", &F_ColourGetHsv<&SColourHSV::value>, 1, 0},
    {"merge_colour", &F_MergeColour, 3, 0},
    {"merge_color", &F_MergeColour, 3, 0},
    {"draw_set_blend_mode", &F_DrawSetBlendMode, 1, 0},
    {"draw_set_blend_mode_ext", &F_DrawSetBlendModeExt, 2, 0},
    {"draw_set_colour_write_enable", &F_DrawSetColourWriteEnable, 4, 0},
    {"draw_set_color_write_enable", &F_DrawSetColourWriteEnable, 4, 0},
    {"draw_set_alpha_test", &F_DrawSetAlphaTest, 1, 0},
    {"draw_get_alpha_test", &F_DrawGetAlphaTest, 0, 0},
    {"draw_set_alpha_test_ref_value", &F_DrawSetAlphaTestRefValue, 1, 0},
    {"draw_get_alpha_test_ref_value", &F_DrawGetAlphaTestRefValue, 0, 0},
    {"draw_enable_alphablend", &F_DrawEnableAlphaBlend, 1, 0},
    {"Tavrin_EnableAlphaBlend", &F_DrawEnableAlphaBlend, 1, 0},
};

}  // namespace

void Graphic_AddColourFunctions() { Function_AddRows(kColourRows); }

// Packs red into the lowest byte: 255, 128, 0 gives 255 + 32768 = 33023, or 0x0080FF. Channels are
// added, not masked, so an excess carries upward: a red of 300 leaves 44 in red and adds one to
// green. The sum is made in unsigned numbers because signed overflow is undefined in C++.
int32_t Direct_MakeColourRgb(int32_t red, int32_t green, int32_t blue) {
  // Wrapping 32-bit arithmetic, as the processor's.
  return static_cast<int32_t>(static_cast<uint32_t>(red) + 256u * static_cast<uint32_t>(green) +
                              65536u * static_cast<uint32_t>(blue));
}

void Direct_DrawSetBlendMode(int32_t mode) { GPU_SetBlendMode(mode); }
