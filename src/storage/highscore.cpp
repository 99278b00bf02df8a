// The high-score table and its file.
#include "storage/highscore.h"

#include <cstring>

#include "core/builtin_families.h"
#include "core/memory_manager.h"
#include "storage/load_save.h"

SHighscoreSettings g_HighscoreSettings;

namespace {

constexpr char kFileName[] = "hiscore.dat";
constexpr uint8_t kFiller = 0xF0;

struct SHighscoreEntry {
  std::string name;
  int32_t score = 0;
};

SHighscoreEntry s_table[HIGHSCORE_PLACES];
bool s_changed = false;

bool HighscoreInRange(int32_t place) { return place >= 1 && place <= HIGHSCORE_PLACES; }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// Rounds up to a multiple of 4: 0 stays 0, 5 becomes 8 and 8 stays 8.
size_t Padded(size_t length) { return (length + 3) & ~static_cast<size_t>(3); }

}  // namespace

void Highscore_Set(int32_t place, const char* name, int32_t score) {
  if (!HighscoreInRange(place)) return;
  s_table[place - 1].name = name != nullptr ? name : "";
  s_table[place - 1].score = score;
}

void Highscore_Add(const char* name, int32_t score) {
  // The scan relies on the table being sorted best first. With scores 50, 40, 40, 10 a new 40
  // passes both equal scores and stops at place 4.
  int32_t place = 1;
  while (place <= HIGHSCORE_PLACES && s_table[place - 1].score >= score) ++place;
  if (place > HIGHSCORE_PLACES) return;
  // Copies from the bottom up, so each entry is read before it is overwritten; going down from the
  // top would repeat one entry in every later place.
  for (int32_t p = HIGHSCORE_PLACES; p > place; --p) s_table[p - 1] = s_table[p - 2];
  Highscore_Set(place, name, score);
  s_changed = true;
}

int32_t Highscore_GetValue(int32_t place) { return HighscoreInRange(place) ? s_table[place - 1].score : 0; }

// The pointer leads into the table's own string, so it holds only until that place is next
// changed.
const char* Highscore_GetName(int32_t place) { return HighscoreInRange(place) ? s_table[place - 1].name.c_str() : ""; }

void Highscore_Clear() {
  for (int32_t p = 1; p <= HIGHSCORE_PLACES; ++p) Highscore_Set(p, g_HighscoreSettings.nobody.c_str(), 0);
}

bool Highscore_Changed() { return s_changed; }
void Highscore_MarkChanged() { s_changed = true; }

std::vector<uint8_t> Highscore_Encode() {
  // The four zero bytes keep room for the size word, which is known only once all records are
  // appended.
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const SHighscoreEntry& entry : s_table) {
    const size_t n = entry.name.size();
    PutU32(out, static_cast<uint32_t>(n));
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    // A 5-byte name gets 3 filler bytes, which makes its record 4 + 8 + 4 = 16 bytes long.
    out.resize(out.size() + Padded(n) - n, kFiller);
    PutU32(out, static_cast<uint32_t>(entry.score));
  }
  const auto size = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

void Highscore_Decode(const uint8_t* data, size_t size) {
  s_changed = false;
  if (data == nullptr || size < 8 || std::memcmp(data, "HISC", 4) != 0) return;
  if (GetU32(data + 4) > size) return;
  size_t at = 8;
  for (SHighscoreEntry& entry : s_table) {
    // Here "at" is never above "size", as each step forward was checked first, so the unsigned
    // subtraction cannot wrap.
    if (size - at < 4) return;
    const uint32_t n = GetU32(data + at);
    at += 4;
    entry.name.clear();
    // The name, its filler and the score must all be there.
    if (n > HIGHSCORE_MAX_NAME || size - at < Padded(n) + 4) return;
    entry.name.assign(reinterpret_cast<const char*>(data + at), n);
    at += Padded(n);
    entry.score = static_cast<int32_t>(GetU32(data + at));
    at += 4;
  }
}

void Highscore_Load() {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size);
  // A null buffer or a size of zero or less is passed as 0, since a negative size cast to size_t
  // would become huge.
  Highscore_Decode(data, data != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
  if (data != nullptr) VD_FREE(data);
}

void Highscore_Save() {
  if (s_changed) {
    const std::vector<uint8_t> bytes = Highscore_Encode();
    LoadSave_WriteSaveFile(kFileName, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  s_changed = false;
}

void Highscore_Show() {}

void Highscore_Init() {
  // The table is filled before any load, so places that a short or missing file does not reach
  // show the nobody text.
  Highscore_Clear();
  Function_AddFamily("HighScore..", &Highscore_Load);
}
