// The resource modules' script table made of a program's own code objects:
// loaded from an image that only names the scripts ("STRG" and "SCPT"), as
// the game's table is loaded, each script then given its code object, so
// that the interpreter's look-up of a script by index finds it. The code
// objects stay the caller's: they are taken back from the scripts before
// the table is cleared, which would delete them. While the table lives its
// image is the game's (and so are the image's strings: a program with a
// string table of its own publishes it again after Load); the previous
// image comes back when it goes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/code.h"
#include "data/game_data.h"
#include "data/script.h"
#include "gamedata/writer.h"

namespace test_support {

class ScriptTable {
 public:
  ScriptTable() : m_savedStart(g_GameData.imageStart), m_savedSize(g_GameData.imageSize) {}
  ~ScriptTable() {
    Clear();
    GameData_SetImage(m_savedStart, m_savedSize);
  }
  ScriptTable(const ScriptTable&) = delete;
  ScriptTable& operator=(const ScriptTable&) = delete;

  // The table is these scripts (name, code object), by index in this order.
  // False when the table did not load.
  bool Load(const std::vector<std::pair<std::string, CCode*>>& scripts) {
    Clear();
    gamedata::Writer w;
    w.AddStrg();
    std::vector<gamedata::Script> names;
    for (const auto& script : scripts) names.push_back({script.first, 0});
    w.AddScpt(names);
    m_image = w.Build();
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    const auto [body, size] = Chunk("SCPT");
    if (body == nullptr || !Script_LoadChunk(body, size, m_image.data())) return false;
    if (Script_Count() != static_cast<int32_t>(scripts.size())) return false;
    for (size_t i = 0; i < scripts.size(); ++i) Script_GetByIndex(static_cast<int32_t>(i))->m_code = scripts[i].second;
    return true;
  }

 private:
  void Clear() {
    for (int32_t i = 0; i < Script_Count(); ++i)
      if (CScript* script = Script_GetByIndex(i)) script->m_code = nullptr;
    Script_FreeAll();
  }

  // The body and size of the image's chunk with that tag.
  std::pair<const uint8_t*, uint32_t> Chunk(const char* tag) const {
    for (size_t at = 8; at + 8 <= m_image.size();) {
      uint32_t size = 0;
      std::memcpy(&size, m_image.data() + at + 4, 4);
      if (std::memcmp(m_image.data() + at, tag, 4) == 0) return {m_image.data() + at + 8, size};
      at += 8 + size;
    }
    return {nullptr, 0};
  }

  uint8_t* m_savedStart;
  uint32_t m_savedSize;
  std::vector<uint8_t> m_image;
};

}  // namespace test_support
