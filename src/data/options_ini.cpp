#include "data/options_ini.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

class ParsedIni final : public IOptionsIni {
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
        if (k->first == key) return k->second.c_str();
      }
      return nullptr;  // only the first section of the name is searched
    }
    return nullptr;
  }

  std::vector<Section> sections;
};

class Parser {
 public:
  Parser(const char* text, uint32_t length) : m_text(text), m_end(length) {
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) m_at = 3;
  }

  void Run(ParsedIni* ini) {
    std::string name;
    if (!ReadSection(&name)) return;
    ini->sections.push_back({std::move(name), {}});
    while (m_at < m_end) {
      std::string key, value;
      const Key result = ReadKey(&key, &value);
      if (result == Key::Read) {
        ini->sections.back().keys.emplace_back(std::move(key), std::move(value));
      } else if (result == Key::Dropped) {
        continue;
      } else if (m_at < m_end && m_text[m_at] == '[') {
        if (!ReadSection(&name)) return;
        ini->sections.push_back({std::move(name), {}});
      } else {
        return;
      }
    }
  }

 private:
  enum class Key { None, Dropped, Read };

  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool IsComment(char c) { return c == '#' || c == ';'; }

  void SkipBlanksAndComments() {
    while (m_at < m_end && (IsBlank(m_text[m_at]) || IsComment(m_text[m_at]))) {
      if (IsComment(m_text[m_at])) {
        while (m_at < m_end && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;
        if (m_at < m_end) {
          if (m_text[m_at] == '\r' && m_at + 1 < m_end && m_text[m_at + 1] == '\n') ++m_at;
          ++m_at;
          ++m_lines;
        }
      } else {
        if (m_text[m_at] == '\n') ++m_lines;
        ++m_at;
      }
    }
  }

  // "[name]": text before the "[" is passed over; false when there is no
  // "[" or no "]" after it.
  bool ReadSection(std::string* name) {
    SkipBlanksAndComments();
    while (m_at < m_end && m_text[m_at] != '[') ++m_at;
    if (m_at >= m_end) return false;
    uint32_t close = m_at + 1;
    while (close < m_end && m_text[close] != ']') ++close;
    if (close >= m_end) {
      m_at = m_end;
      return false;
    }
    name->assign(m_text + m_at + 1, close - m_at - 1);
    m_at = close + 1;
    return true;
  }

  Key ReadKey(std::string* key, std::string* value) {
    SkipBlanksAndComments();
    if (m_at >= m_end || m_text[m_at] == '[') return Key::None;
    const uint32_t start = m_at;
    uint32_t runStart = 0;
    bool inRun = false;
    uint32_t at = start;
    for (; at < m_end && m_text[at] != '='; ++at) {
      const char c = m_text[at];
      if (IsBlank(c) || IsComment(c)) {
        if (!inRun) runStart = at;
        inRun = true;
      } else {
        inRun = false;
      }
    }
    if (at >= m_end) {
      m_at = m_end;
      return Key::None;
    }
    key->assign(m_text + start, (inRun ? runStart : at) - start);
    m_at = at + 1;
    const uint32_t lines = m_lines;
    SkipBlanksAndComments();
    if (m_lines != lines) return Key::Dropped;  // nothing after "=" on its line

    if (m_at < m_end && (m_text[m_at] == '"' || m_text[m_at] == '\'')) {
      const char quote = m_text[m_at++];
      const uint32_t from = m_at;
      while (m_at < m_end && m_text[m_at] != quote && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;
      value->assign(m_text + from, m_at - from);
      while (m_at < m_end && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;  // rest of the line
    } else {
      const uint32_t from = m_at;
      while (m_at < m_end && !IsComment(m_text[m_at]) && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;
      uint32_t to = m_at;
      while (to > from && (m_text[to - 1] == ' ' || m_text[to - 1] == '\t')) --to;
      value->assign(m_text + from, to - from);
    }
    return Key::Read;
  }

  const char* m_text;
  uint32_t m_end;
  uint32_t m_at = 0;
  uint32_t m_lines = 0;
};

}  // namespace

IOptionsIni* OptionsIni_Parse(const char* text, uint32_t length) {
  auto* ini = new ParsedIni;
  if (text != nullptr) Parser(text, length).Run(ini);
  return ini;
}
