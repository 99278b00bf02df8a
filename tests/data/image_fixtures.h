// Helpers of the data tests: fixture files, the runner-log capture and pixel
// comparisons.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "support/temp_dir.h"
#include "support/console_capture.h"

// The bytes of tests/data/images/<name> ("" when missing).
inline std::string FixtureBytes(const std::string& name) {
  return ReadFileBytes(std::string(VD_TEST_DATA_DIR) + "/images/" + name);
}

using CaptureConsole = test_support::ConsoleCapture;

// Engine pixels (0xAARRGGBB words) as bytes red, green, blue, alpha: the
// order of the tool's dumps.
inline std::string PixelsAsRgba(const uint32_t* pixels, size_t count) {
  std::string out;
  out.reserve(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    out += static_cast<char>(p >> 16 & 0xFF);
    out += static_cast<char>(p >> 8 & 0xFF);
    out += static_cast<char>(p & 0xFF);
    out += static_cast<char>(p >> 24 & 0xFF);
  }
  return out;
}

// The largest difference of any byte of two equally long byte strings (256
// when the lengths differ).
inline int MaxByteDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}
