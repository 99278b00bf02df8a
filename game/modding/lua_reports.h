// What the Lua extension and the game's request loop agree on about error
// reports beyond the message itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace modding {

// The error code of a report that says a mod went past its work for one
// game step (the first such report of the step; later calls into the mod
// in that step run nothing and report nothing).
inline constexpr int32_t kLuaStepOverrun = 100;

// Error texts are cut to this many bytes before they are stored, logged or
// shown: a mod can raise an error of any size.
inline constexpr size_t kMaxErrorText = 4096;

// The text cut to at most `limit` bytes at a character boundary, with
// "..." at the end when something was cut.
inline std::string CutErrorText(const char* text, size_t length, size_t limit = kMaxErrorText) {
  if (length <= limit) return std::string(text, length);
  size_t end = limit - 3;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text, end) + "...";
}

}  // namespace modding
