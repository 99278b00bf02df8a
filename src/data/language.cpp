/*
 * Turns the language chunk into the tables of g_Languages. Language_LoadChunk checks sizes and
 * strings while it fills a separate set of tables, and replaces the global set only when that one
 * is complete. The tables own their pointer arrays, while the strings belong to the loaded image,
 * which has to outlive them.
 */
#include "data/language.h"

#include <cstring>

#include "core/memory_manager.h"
#include "data/game_data.h"

SLanguages g_Languages;

namespace {

// Also copes with half-built tables: they are allocated zeroed, so a language not reached yet has
// null texts. The strings themselves are not freed.
void FreeTables(SLanguages& l) {
  if (l.languages != nullptr) {
    for (int32_t i = 0; i < l.languageCount; ++i) {
      if (l.languages[i].texts != nullptr) VD_FREE(l.languages[i].texts);
    }
    VD_FREE(l.languages);
  }
  if (l.entries != nullptr) VD_FREE(l.entries);
  l = SLanguages{};
}

}  // namespace

void Language_Free() { FreeTables(g_Languages); }

bool Language_LoadChunk(const uint8_t* body, uint32_t size, const uint8_t*) {
  ChunkData d(body, size);
  const int32_t languages = d.I32(4);
  const int32_t entries = d.I32(8);
  if (!d.Report()) return false;
  if (languages < 1 || entries < 1) {
    Language_Free();
    g_Languages.current = -1;  // both counts stay 0
    return true;
  }

  // A record is a name, a region and one offset per entry. With 3 entries it takes 20 bytes, and
  // the records start at 24. The 64-bit arithmetic keeps large counts from wrapping before the
  // checks.
  const uint64_t recordSize = 8 + uint64_t{4} * static_cast<uint32_t>(entries);
  const uint64_t recordsAt = 12 + uint64_t{4} * static_cast<uint32_t>(entries);
  d.Need(12, recordsAt - 12, "entry names");
  d.Need(recordsAt, recordSize * static_cast<uint32_t>(languages), "language records");
  // The tables hold 8 bytes per entry name and text and 24 per language.
  if (uint64_t{8} * static_cast<uint32_t>(entries) > UINT32_MAX ||
      uint64_t{sizeof(SLanguage)} * static_cast<uint32_t>(languages) > UINT32_MAX) {
    d.Fail("%d languages of %d entries do not fit in memory tables", languages, entries);
  }
  if (!d.Report()) return false;

  // The new tables are filled while every name and text is checked; the old
  // ones stay until the new ones are complete.
  SLanguages l;
  l.languageCount = languages;
  l.entryCount = entries;
  l.entries = static_cast<const char**>(VD_CALLOC(sizeof(const char*) * static_cast<uint32_t>(entries)));
  l.languages = static_cast<SLanguage*>(VD_CALLOC(sizeof(SLanguage) * static_cast<uint32_t>(languages)));
  for (int32_t e = 0; e < entries; ++e) l.entries[e] = d.String(12 + uint64_t{4} * e, "entry name");
  for (int32_t i = 0; i < languages && d.ok(); ++i) {
    const uint64_t at = recordsAt + recordSize * i;
    SLanguage& language = l.languages[i];
    language.name = d.String(at, "language name");
    language.region = d.String(at + 4, "region name");
    language.texts = static_cast<const char**>(VD_CALLOC(sizeof(const char*) * static_cast<uint32_t>(entries)));
    for (int32_t e = 0; e < entries; ++e) language.texts[e] = d.String(at + 8 + uint64_t{4} * e, "language text");
  }
  if (!d.Report()) {
    FreeTables(l);
    return false;
  }
  Language_Free();
  // Copies the pointers, so ownership moves to the global; l must not be freed after this.
  g_Languages = l;
  g_Languages.current = 0;
  return true;
}
