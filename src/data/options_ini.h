// "options.ini" beside the game data, as the option readers see it.
//
// IOptionsIni is what they need of a parsed INI file: the value text of a
// key. OptionsIni_Parse reads the INI text format (sections "[name]", lines
// key=value, "#" and ";" comments, quoted values, a UTF-8 byte-order mark)
// into a read-only object; a fuller INI object of the storage layer can
// take its place by implementing the same interface.
#pragma once

#include <cstdint>

class IOptionsIni {
 public:
  virtual ~IOptionsIni() = default;
  // The value text of the key in the first section of that name; "" for a
  // key written with an empty quoted value; null when the section or the
  // key is missing. Names compare byte for byte.
  virtual const char* FindKey(const char* section, const char* key) const = 0;
};

// Parses INI text (the format of core/ini_text.h; length bytes, no
// terminator needed). Sections and keys read later stand in front of
// earlier ones of the same name; keys above the first section and keys with
// nothing after "=" on their line are not kept. Never null.
IOptionsIni* OptionsIni_Parse(const char* text, uint32_t length);
