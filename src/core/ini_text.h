// The INI text format, read byte by byte: sections "[name]" and key lines
// key=value, as both the runner's "options.ini" reader and the scripts' INI
// files understand them.
//
// - A UTF-8 byte-order mark at the start is skipped.
// - Blanks are space, tab, CR and LF. "#" or ";" where a key or section may
//   start opens a comment to the end of its line.
// - A section's name is every byte between "[" and the next "]", untrimmed;
//   text before the first "[" is passed over, so keys above the first
//   section are not read.
// - A key is every byte from its first non-blank up to the first "=" (the
//   scan crosses line ends), without the last run of blanks, "#" and ";"
//   before the "=". Its value follows on the same line after blanks: an
//   unquoted value ends at "#", ";", CR, LF or the end, trailing spaces and
//   tabs removed; a value opened by a double or single quote ends at the
//   same quote, CR, LF or the end, untrimmed, and the rest of its line is
//   ignored. A key with nothing after "=" on its line is dropped.
// - A "[" without a "]" after it ends the parse: the text from there on is
//   not read.
#pragma once

#include <cstdint>
#include <string_view>

// Receives what the text holds, in the order it stands in the text.
class IniTextReader {
 public:
  virtual ~IniTextReader() = default;
  virtual void OnSection(std::string_view name) = 0;
  // A key of the section last given.
  virtual void OnKey(std::string_view key, std::string_view value) = 0;
};

struct IniTextResult {
  // False when an unclosed "[" ended the parse before the end of the text.
  bool complete = true;
  // The line (from 1) of that "[".
  uint32_t brokenLine = 0;
};

// Parses length bytes of text (no terminator needed; null reads nothing).
IniTextResult IniText_Parse(const char* text, uint32_t length, IniTextReader* reader);
