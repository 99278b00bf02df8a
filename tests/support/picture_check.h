// Pictures the game draws, read back from an offscreen surface, and their
// comparison with kept reference PNG files. Link picture_check.cpp with the
// game's libraries and libpng.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/instance.h"

namespace test_support {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

// What draw() puts on a w x h surface cleared to opaque black, drawn with
// self as the calling instance.
Pixels Picture(CInstance* self, int32_t w, int32_t h, const std::function<void()>& draw);

// The pixel at (x, y) without its alpha.
uint32_t PixelAt(const Pixels& p, int32_t w, int32_t x, int32_t y);
// The largest difference of the two colours in one channel.
int32_t ColourDifference(uint32_t a, uint32_t b);

// The picture against the kept reference folder/name: the number of pixels
// off by more than 4 in a channel, -1 when the reference is missing or of
// another size. When the environment variable renew names a folder, the
// picture is written there first as a PNG file (to renew the references
// after a deliberate change of the art or the drawing).
int32_t AgainstReference(const std::string& folder, const std::string& name, const char* renew, const Pixels& pixels,
                         int32_t w, int32_t h);

}  // namespace test_support
