// Colour conversions every drawing module shares: engine colours
// 0x00BBGGRR with a separate alpha 0..1 to the device's 0xAARRGGBB words,
// merging, and the RGB and HSV byte records of the colour built-ins, the
// particles and the fonts.
#pragma once

#include <cstdint>

// Red and blue exchanged, green kept; the alpha byte is trunc(alpha x 255)
// when that lies in 0..255, 255 above and 0 below.
uint32_t Colour_ToDeviceARGB(uint32_t colour, float alpha);
// Alpha clamped to 0..1, times 255, truncated.
uint32_t Colour_AlphaToByte(float alpha);
// alpha << 24 + red << 16 + green << 8 + blue (callers pass 0..255).
uint32_t Colour_ToARGB(uint32_t colour, uint32_t alpha);
// The low 24 bits of the colour with the alpha byte on top.
uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha);
// Each channel (1 - amount) x c1 + amount x c2 to the nearest integer (ties
// to even), its low 8 bits kept; top byte 0. The same rule as Colour_Lerp
// (data/bitmap32.h).
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);

// Byte 0 blue, 1 green, 2 red.
struct SColourRGB {
  uint8_t blue, green, red;
};
// Byte 0 hue, 1 saturation, 2 value, each 0..255.
struct SColourHSV {
  uint8_t hue, saturation, value;
};

void Colour_MakeRGB(SColourRGB* record, uint8_t red, uint8_t green, uint8_t blue);
// red | green << 8 | blue << 16.
uint32_t Colour_PackRGB(const SColourRGB* record);
void Colour_MakeHSV(SColourHSV* record, uint8_t hue, uint8_t saturation, uint8_t value);
// The engine colour of an HSV record.
uint32_t Colour_FromHSV(const SColourHSV* record);
// The HSV record of an engine colour.
SColourHSV Colour_GetHSV(uint32_t colour);
// The HSV record of a word with red in bits 16-23, green 8-15, blue 0-7.
SColourHSV Colour_RGBToHSV(uint32_t rgb);
SColourRGB Colour_HSVToRGB(const SColourHSV* record);
