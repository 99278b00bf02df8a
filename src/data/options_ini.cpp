/*
 * Turns INI text into a read-only lookup object. IniText_Parse feeds sections and keys to the two
 * callbacks, which append copies in reading order, and FindKey searches both lists from the back,
 * so the latest entry wins. The caller owns the result.
 */
#include "data/options_ini.h"

#include <string>
#include <utility>
#include <vector>

#include "core/ini_text.h"

namespace {

class ParsedIni final : public IOptionsIni, public IniTextReader {
 public:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // in file order
  };

  const char* FindKey(const char* section, const char* key) const override {
    if (section == nullptr || key == nullptr) return nullptr;
    // Later sections and keys stand in front of earlier ones.
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
      if (s->name != section) continue;
      for (auto k = s->keys.rbegin(); k != s->keys.rend(); ++k) {
        // The pointer leads into the stored string and lives as long as the object.
        if (k->first == key) return k->second.c_str();
      }
      return nullptr;  // only the first section of the name is searched
    }
    return nullptr;
  }

  void OnSection(std::string_view name) override { sections.push_back({std::string(name), {}}); }
  void OnKey(std::string_view key, std::string_view value) override {
    // Needs an earlier OnSection call: back() has no element on an empty list.
    sections.back().keys.emplace_back(std::string(key), std::string(value));
  }

  std::vector<Section> sections;
};

}  // namespace

IOptionsIni* OptionsIni_Parse(const char* text, uint32_t length) {
  auto* ini = new ParsedIni;
  IniText_Parse(text, length, ini);
  return ini;
}
