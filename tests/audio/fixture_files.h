// The sound fixtures as bytes, and the left channel of a 16-bit stereo WAV
// file written by the WAV output (44-byte head, then interleaved frames).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace audio_files {

inline std::string FixturePath(const char* name) { return std::string(VD_AUDIO_FIXTURE_DIR) + "/" + name; }

inline std::vector<uint8_t> Fixture(const char* name) {
  const std::string text = ReadFileBytes(FixturePath(name));
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<int16_t> WavLeftChannel(const std::string& path) {
  const std::string file = ReadFileBytes(path);
  std::vector<int16_t> left;
  for (size_t at = 44; at + 4 <= file.size(); at += 4) {
    int16_t v;
    std::memcpy(&v, file.data() + at, 2);
    left.push_back(v);
  }
  return left;
}

}  // namespace audio_files
