// Pictures the game drew (test_support::SurfacePicture) compared with kept
// reference PNG files, and readers of their pixels. Link picture_check.cpp
// with libpng.
#pragma once

#include <cstdint>
#include <string>

#include "support/surface_picture.h"

namespace test_support {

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
