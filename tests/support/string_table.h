// The game's string table, as the interpreter reads its string constants
// (Code_GetString), made of a program's own texts: while a StringTable
// lives, g_GameCodeData's image and string list are its own, laid out as
// the "STRG" chunk lays them out; the previous code data comes back when it
// goes.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/code.h"

namespace test_support {

class StringTable {
 public:
  StringTable() : m_saved(g_GameCodeData) {}
  ~StringTable() { g_GameCodeData = m_saved; }
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // String `index` is `text` from now on (the table is made again).
  void Set(int32_t index, const std::string& text) {
    m_texts[index] = text;
    Publish();
  }

  // Makes the table the game's again (after something else set the image).
  // Per index the image offset of an entry {u32 length, the text, a zero};
  // an index without a text points past the image.
  void Publish() {
    const int32_t count = m_texts.empty() ? 0 : m_texts.rbegin()->first + 1;
    m_image.clear();
    m_offsets.assign(static_cast<size_t>(count) * 4, 0xFF);
    for (const auto& [index, text] : m_texts) {
      const auto offset = static_cast<uint32_t>(m_image.size());
      const auto length = static_cast<uint32_t>(text.size());
      std::memcpy(m_offsets.data() + 4 * static_cast<size_t>(index), &offset, 4);
      m_image.resize(m_image.size() + 4);
      std::memcpy(m_image.data() + offset, &length, 4);
      m_image.insert(m_image.end(), text.begin(), text.end());
      m_image.push_back(0);
    }
    g_GameCodeData.image = m_image.data();
    g_GameCodeData.imageSize = static_cast<uint32_t>(m_image.size());
    g_GameCodeData.stringCount = count;
    g_GameCodeData.stringOffsets = m_offsets.data();
  }

 private:
  SGameCodeData m_saved;
  std::map<int32_t, std::string> m_texts;
  std::vector<uint8_t> m_image;
  std::vector<uint8_t> m_offsets;
};

}  // namespace test_support
