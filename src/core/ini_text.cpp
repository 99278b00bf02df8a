/*
 * A single cursor, m_at, moves forward through the text: Run finds the first section, then asks
 * ReadKey for key lines until it returns Key::None, which either hands over to ReadSection at a
 * "[" or ends the parse. The reader is called in text order with views into the caller's buffer,
 * so it must copy whatever it keeps beyond that buffer's life. m_lines is not a general line
 * number: it serves to notice that skipping blanks after a "=" crossed a line end.
 */
#include "core/ini_text.h"

#include <cstring>

namespace {

class Parser {
 public:
  Parser(const char* text, uint32_t length) : m_text(text), m_end(length) {
    // The length test comes first so that memcmp does not read past a text shorter than three
    // bytes.
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) m_at = 3;
  }

  IniTextResult Run(IniTextReader* reader) {
    if (!ReadSection(reader)) return m_result;
    while (m_at < m_end) {
      std::string_view key, value;
      const Key result = ReadKey(&key, &value);
      if (result == Key::Read) {
        reader->OnKey(key, value);
      } else if (result == Key::Dropped) {
        // The cursor already stands past the "=" of the dropped key, so going round again makes
        // progress.
        continue;
      } else if (m_at < m_end && m_text[m_at] == '[') {
        if (!ReadSection(reader)) break;
      } else {
        break;
      }
    }
    return m_result;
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
  // "[" (the text simply ends) or no "]" after it (the text is broken there).
  bool ReadSection(IniTextReader* reader) {
    SkipBlanksAndComments();
    while (m_at < m_end && m_text[m_at] != '[') ++m_at;
    if (m_at >= m_end) return false;
    const char* close = static_cast<const char*>(std::memchr(m_text + m_at + 1, ']', m_end - m_at - 1));
    if (close == nullptr) {
      m_result.complete = false;
      m_result.brokenLine = LineOf(m_at);
      m_at = m_end;
      return false;
    }
    const uint32_t end = static_cast<uint32_t>(close - m_text);
    reader->OnSection(std::string_view(m_text + m_at + 1, end - m_at - 1));
    m_at = end + 1;
    return true;
  }

  // The line (from 1) the offset stands on: CR LF, CR and LF each end one.
  uint32_t LineOf(uint32_t offset) const {
    uint32_t line = 1;
    // Reading i + 1 stays inside the text, because it is at most offset, where the "[" stands.
    for (uint32_t i = 0; i < offset; ++i) {
      if (m_text[i] == '\n' || (m_text[i] == '\r' && m_text[i + 1] != '\n')) ++line;
    }
    return line;
  }

  Key ReadKey(std::string_view* key, std::string_view* value) {
    SkipBlanksAndComments();
    if (m_at >= m_end || m_text[m_at] == '[') return Key::None;
    const uint32_t start = m_at;
    uint32_t runStart = 0;
    bool inRun = false;
    uint32_t at = start;
    // A "[" met here does not stop the scan and becomes part of the key. For "a b ;=1" the last
    // run starts at offset 3, so the key is "a b".
    for (; at < m_end && m_text[at] != '='; ++at) {
      const char c = m_text[at];
      if (IsBlank(c) || IsComment(c)) {
        if (!inRun) runStart = at;
        inRun = true;
      } else {
        inRun = false;
      }
    }
    // Without another "=" no key can follow; a section header the scan passed over is not
    // reported.
    if (at >= m_end) {
      m_at = m_end;
      return Key::None;
    }
    *key = std::string_view(m_text + start, (inRun ? runStart : at) - start);
    m_at = at + 1;
    // A skipped comment counts its line end too, so "key=;note" and a line break is dropped like a
    // bare "key=" line.
    const uint32_t lines = m_lines;
    SkipBlanksAndComments();
    if (m_lines != lines) return Key::Dropped;  // nothing after "=" on its line

    if (m_at < m_end && (m_text[m_at] == '"' || m_text[m_at] == '\'')) {
      const char quote = m_text[m_at++];
      const uint32_t from = m_at;
      while (m_at < m_end && m_text[m_at] != quote && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;
      *value = std::string_view(m_text + from, m_at - from);
      while (m_at < m_end && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;  // rest of the line
    } else {
      const uint32_t from = m_at;
      while (m_at < m_end && !IsComment(m_text[m_at]) && m_text[m_at] != '\r' && m_text[m_at] != '\n') ++m_at;
      uint32_t to = m_at;
      while (to > from && (m_text[to - 1] == ' ' || m_text[to - 1] == '\t')) --to;
      *value = std::string_view(m_text + from, to - from);
    }
    return Key::Read;
  }

  const char* m_text;
  uint32_t m_end;
  uint32_t m_at = 0;
  uint32_t m_lines = 0;
  IniTextResult m_result;
};

}  // namespace

// A null text or reader gives the default result, which reads as a complete parse.
IniTextResult IniText_Parse(const char* text, uint32_t length, IniTextReader* reader) {
  if (text == nullptr || reader == nullptr) return IniTextResult{};
  return Parser(text, length).Run(reader);
}
