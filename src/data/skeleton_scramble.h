// The scrambling of the JSON and atlas texts of a skeletal sprite's
// game-data record. Each text is scrambled on its own, byte by byte from
// its start, with a 32-bit key that starts at kSkeletonKeyStart: the stored
// byte is the text byte plus the key's low byte (modulo 256), and then the
// key becomes key x (key + 1). The runner unscrambles in place; the
// game-data writer scrambles with the same key. Header only: the writer
// library includes it without linking the runner.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSkeletonKeyStart = 0x2F6B5A13u;

inline void Skeleton_Unscramble(uint8_t* bytes, size_t length) {
  uint32_t key = kSkeletonKeyStart;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] - (key & 255u));
    key = key * (key + 1u);
  }
}

inline void Skeleton_Scramble(uint8_t* bytes, size_t length) {
  uint32_t key = kSkeletonKeyStart;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] + (key & 255u));
    key = key * (key + 1u);
  }
}
