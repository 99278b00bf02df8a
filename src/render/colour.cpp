// Colour conversions.
#include "render/colour.h"

#include "data/bitmap32.h"

namespace {

// (int)(x x 255 + 0.5), clamped to 0..255.
uint8_t UnitToByte(float x) {
  // Adding 0.5 makes the truncating cast below round to the nearest integer: 0.5 gives 128.0 and
  // so 128.
  const float scaled = x * 255.0f + 0.5f;
  // The negated comparison also catches NaN, which fails every ordering test; converting a NaN to
  // an integer would be undefined.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(scaled));
}

}  // namespace

uint32_t Colour_ToDeviceARGB(uint32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  uint32_t a = 0;
  // A NaN fails both tests and leaves the alpha byte at 0.
  if (scaled > 255.0f) {
    a = 255;
  } else if (scaled >= 0.0f) {
    a = static_cast<uint32_t>(scaled);
  }
  return (a << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

uint32_t Colour_AlphaToByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha > 1.0f) alpha = 1.0f;
  return static_cast<uint32_t>(alpha * 255.0f);
}

uint32_t Colour_ToARGB(uint32_t colour, uint32_t alpha) {
  // The four fields don't overlap, so adding them equals OR-ing them. Bits of alpha above the low
  // 8 are shifted out of the word.
  return (alpha << 24) + ((colour & 0xFF) << 16) + (colour & 0xFF00) + ((colour >> 16) & 0xFF);
}

uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFF) | (alpha << 24); }

uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount) {
  return Colour_Lerp(colour1, colour2, amount);
}

void Colour_MakeRGB(SColourRGB* record, uint8_t red, uint8_t green, uint8_t blue) {
  record->blue = blue;
  record->green = green;
  record->red = red;
}

uint32_t Colour_PackRGB(const SColourRGB* record) {
  return record->red | (uint32_t{record->green} << 8) | (uint32_t{record->blue} << 16);
}

void Colour_MakeHSV(SColourHSV* record, uint8_t hue, uint8_t saturation, uint8_t value) {
  record->hue = hue;
  record->saturation = saturation;
  record->value = value;
}

uint32_t Colour_FromHSV(const SColourHSV* record) {
  const SColourRGB rgb = Colour_HSVToRGB(record);
  return Colour_PackRGB(&rgb);
}

SColourHSV Colour_GetHSV(uint32_t colour) {
  // Engine colours hold red in the low byte while Colour_RGBToHSV reads it from bits 16-23, so
  // 0x0000FF must become 0xFF0000 first.
  const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  return Colour_RGBToHSV(rgb);
}

SColourHSV Colour_RGBToHSV(uint32_t rgb) {
  const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(rgb & 0xFF) / 255.0f;
  float max = r > g ? r : g;
  if (b > max) max = b;
  float min = r < g ? r : g;
  if (b < min) min = b;
  float hue = 0.0f, saturation = 0.0f;
  // Black would divide by 0 here, and a grey would divide by d = 0 below; both keep hue 0.
  if (max != 0.0f) {
    saturation = (max - min) / max;
    if (saturation != 0.0f) {
      const float d = max - min;
      if (r == max) {
        hue = (g - b) * 60.0f / d;
      } else if (g == max) {
        hue = (b - r) * 60.0f / d + 120.0f;
      } else {
        hue = (r - g) * 60.0f / d + 240.0f;
      }
      // Just the red branch can go negative: magenta (1, 0, 1) gives -60, which becomes 300.
      if (hue < 0.0f) hue += 360.0f;
    }
  }
  SColourHSV out;
  // The whole turn is spread over 0..255, about 1.4 degrees a step, so a trip through HSV and back
  // can shift a colour slightly. Pure green, 120 degrees, is stored as 85.
  out.hue = UnitToByte(hue / 360.0f);
  out.saturation = UnitToByte(saturation);
  out.value = UnitToByte(max);
  return out;
}

SColourRGB Colour_HSVToRGB(const SColourHSV* record) {
  float h = static_cast<float>(record->hue) * 360.0f / 255.0f;
  // Hue byte 255 is exactly 360 degrees. Left alone it would give sector 6 and fall into the
  // default case with f = 0, turning red into magenta.
  if (h == 360.0f) h = 0.0f;
  const float s = static_cast<float>(record->saturation) / 255.0f;
  const float v = static_cast<float>(record->value) / 255.0f;
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    // Six sectors of 60 degrees; f is the position within one. Hue byte 85 gives 120 degrees, so i
    // = 2 and f = 0, hence t = p and the result is pure green at full saturation.
    const float sector = h / 60.0f;
    const int32_t i = static_cast<int32_t>(sector);
    const float f = sector - static_cast<float>(i);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  SColourRGB out;
  Colour_MakeRGB(&out, UnitToByte(r), UnitToByte(g), UnitToByte(b));
  return out;
}
