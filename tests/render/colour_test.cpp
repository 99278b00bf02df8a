// Colour conversions: engine to device colours, merging, RGB and HSV bytes.
#include <gtest/gtest.h>

#include "render/colour.h"

namespace {

TEST(ColourTest, EngineColourAndAlphaToDeviceWord) {
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t device;
  };
  const Case cases[] = {
      {0x0000FF, 1.0f, 0xFFFF0000},   // engine red
      {0x0000FF, 1.5f, 0xFFFF0000},   // alpha above 1
      {0x0000FF, -0.2f, 0x00FF0000},  // below 0
      {0x123456, 0.5f, 0x7F563412},   // 127.5 truncated
      {0xFF123456, 1.0f, 0xFF563412}, // the colour's top byte is dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Colour_ToDeviceARGB(c.colour, c.alpha), c.device) << std::hex << c.colour << " " << c.alpha;
  }
  EXPECT_EQ(Colour_AlphaToByte(0.999f), 254u);
  EXPECT_EQ(Colour_AlphaToByte(2.0f), 255u);
  EXPECT_EQ(Colour_AlphaToByte(-1.0f), 0u);
  EXPECT_EQ(Colour_ToARGB(0x0000FF, 0x80), 0x80FF0000u);
  EXPECT_EQ(Colour_SetAlpha(0xAB123456, 0x7F), 0x7F123456u);
}

TEST(ColourTest, MergeTakesTiesToEvenAndKeepsTheLowByte) {
  EXPECT_EQ(Colour_Merge(0xFFFFFF, 0x000000, 0.5f), 0x808080u);  // 127.5 -> 128
  EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
  EXPECT_EQ(Colour_Merge(0x000001, 0x000002, 0.5f), 0x000002u);  // 1.5 -> 2
  EXPECT_EQ(Colour_Merge(0x000003, 0x000004, 0.5f), 0x000004u);  // 3.5 -> 4
  EXPECT_EQ(Colour_Merge(0x000005, 0x000006, 0.5f), 0x000006u);  // 5.5 -> 6
  EXPECT_EQ(Colour_Merge(0x000002, 0x000003, 0.5f), 0x000002u);  // 2.5 -> 2
  // By 1.5 a white channel over black gives -127.5 -> -128, low byte 0x80.
  EXPECT_EQ(Colour_Merge(0xFFFFFF, 0x000000, 1.5f), 0x808080u);
  EXPECT_EQ(Colour_Merge(0x000000, 0x0000C8, 1.5f), 0x00002Cu);  // 300 -> 0x12C
}

TEST(ColourTest, HsvBytes) {
  struct Case {
    uint32_t colour;  // engine
    uint8_t hue, saturation, value;
  };
  const Case cases[] = {
      {0x0000FF, 0, 255, 255},    // red
      {0x00FF00, 85, 255, 255},   // green: 120 degrees
      {0xFF0000, 170, 255, 255},  // blue: 240 degrees
      {0x808080, 0, 0, 128},      // grey has no hue
      {0x000000, 0, 0, 0},
      {0xFF00FF, 213, 255, 255},  // magenta: 300 degrees, 212.5 up
  };
  for (const Case& c : cases) {
    const SColourHSV hsv = Colour_GetHSV(c.colour);
    EXPECT_EQ(hsv.hue, c.hue) << std::hex << c.colour;
    EXPECT_EQ(hsv.saturation, c.saturation) << std::hex << c.colour;
    EXPECT_EQ(hsv.value, c.value) << std::hex << c.colour;
    if (c.saturation == 255 && c.hue % 85 == 0) {
      EXPECT_EQ(Colour_FromHSV(&hsv), c.colour);
    }
  }
  // Hue 255 is 360 degrees: the same colour as hue 0.
  SColourHSV top, zero;
  Colour_MakeHSV(&top, 255, 200, 180);
  Colour_MakeHSV(&zero, 0, 200, 180);
  EXPECT_EQ(Colour_FromHSV(&top), Colour_FromHSV(&zero));
  EXPECT_EQ(Colour_FromHSV(&zero), 0x2727B4u);  // red 180, the rest 180 x 55 / 255 = 38.8
  SColourRGB rgb;
  Colour_MakeRGB(&rgb, 1, 2, 3);
  EXPECT_EQ(Colour_PackRGB(&rgb), 0x030201u);
}

}  // namespace
