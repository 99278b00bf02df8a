// The "LANG" chunk: a table of languages, each with one text per entry name.
// Nothing in this runner reads the tables beyond the chunk reader.
#pragma once

#include <cstdint>

struct SLanguage {
  const char* name;
  const char* region;
  const char** texts;  // entryCount texts
};
struct SLanguages {
  int32_t languageCount = 0;
  int32_t entryCount = 0;
  SLanguage* languages = nullptr;
  const char** entries = nullptr;  // entry names
  int32_t current = -1;            // 0, or -1 without languages or entries
};
extern SLanguages g_Languages;

// Builds the language tables (texts stay in the image); a chunk with no
// language or no entry stores none and sets the current language to -1.
bool Language_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t* image);
void Language_Free();
