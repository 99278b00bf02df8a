#include "storage/json_tokener.h"

#include <json-c/json.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/utf8.h"
#include "storage/json_convert.h"

using State = JsonTokenerState;

JsonTokener::~JsonTokener() {
  for (int32_t i = 0; i < kJsonTokenerLevels; ++i) ResetLevel(i);
  json_object_put(child);
}

void JsonTokener::ResetLevel(int32_t level) {
  JsonTokenerLevel& l = levels[level];
  l.state = State::EatWhiteSpace;
  l.saved = State::Start;
  json_object_put(l.current);
  l.current = nullptr;
  std::free(l.fieldName);
  l.fieldName = nullptr;
}

namespace {

// What a state does with the character it was given.
enum class Step {
  Advance,  // past the character
  Reread,   // the same character again, in the state now current
  Moved,    // a scan moved the position itself; read on from there
  Stop,     // an error, or the top-level value is complete
  Ended,    // a scan met the terminating zero
};

bool IsNumberChar(uint16_t c) { return c != 0 && c < 128 && std::strchr("0123456789.+-eE", c) != nullptr; }

int HexValue(uint16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendCodePoint(std::string* buffer, uint16_t c) {
  char bytes[3];
  char* cursor = bytes;
  Utf8_EncodeAdvance(&cursor, c);
  buffer->append(bytes, static_cast<size_t>(cursor - bytes));
}

// Compares the buffer, ignoring case, with a literal over the characters
// matched so far and the one just appended.
bool LiteralMatches(const std::string& buffer, const char* literal, int32_t position) {
  const size_t n = std::min<size_t>(static_cast<size_t>(position) + 1, std::strlen(literal));
  return strncasecmp(literal, buffer.c_str(), n) == 0;
}

class Parser {
 public:
  Parser(JsonTokener* tok, const char* text, int32_t length)
      : m_tok(tok), m_text(text), m_length(length < 0 ? -1 : length) {}

  json_object* Run() {
    JsonTokener& tok = *m_tok;
    tok.position = 0;
    tok.error = JSON_TOKENER_SUCCESS;
    bool ended = false;
    for (;;) {
      if (tok.position == m_length) {
        const JsonTokenerLevel& level = tok.levels[tok.depth];
        const bool complete =
            tok.depth == 0 && level.state == State::EatWhiteSpace && level.saved == State::Finish;
        if (!complete) tok.error = JSON_TOKENER_LENGTH;
        break;
      }
      int step = 0;
      const uint16_t c = Decode(tok.position, &step);
      Step action = Step::Reread;
      while (action == Step::Reread) action = Handle(c);
      if (action == Step::Stop) break;
      if (action == Step::Ended) {
        ended = true;
        break;
      }
      if (action == Step::Advance) {
        // Past the terminating zero the text has ended.
        if (c == 0) {
          ended = true;
          break;
        }
        tok.position += step;
      }
    }
    const JsonTokenerLevel& level = tok.levels[tok.depth];
    // The text ended before the top-level value was complete: inside a
    // string, a name or a comment, or after an inner value.
    if (ended && tok.error == JSON_TOKENER_SUCCESS &&
        (tok.depth != 0 || (level.state != State::Finish && level.saved != State::Finish)))
      tok.error = JSON_TOKENER_EOF;
    return tok.error == JSON_TOKENER_SUCCESS ? json_object_get(level.current) : nullptr;
  }

 private:
  // The character at a position and the bytes it takes. Well-formed UTF-8
  // of one to four bytes is one character (those of four bytes, beyond what
  // the reader compares, stand for U+FFFD); any other byte is a character of
  // its own (U+FFFD), so a quote or bracket after a broken sequence is never
  // taken into it. Nothing at or past the zero or the length is read.
  uint16_t Decode(int32_t position, int* step) const {
    constexpr uint16_t kReplacement = 0xFFFD;
    const auto* p = reinterpret_cast<const unsigned char*>(m_text) + position;
    const int32_t available = m_length < 0 ? 4 : std::min<int32_t>(4, m_length - position);
    *step = 1;
    const unsigned lead = p[0];
    if (lead < 0x80) return static_cast<uint16_t>(lead);
    const int n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || n > available) return kReplacement;
    uint32_t c = lead & (0x7Fu >> n);
    // A zero is no continuation byte, so the loop never passes it.
    for (int i = 1; i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return kReplacement;
      c = c << 6 | (p[i] & 0x3Fu);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))) return kReplacement;
    *step = n;
    return n == 4 ? kReplacement : static_cast<uint16_t>(c);
  }

  JsonTokenerLevel& Level() { return m_tok->levels[m_tok->depth]; }
  void To(State state) { Level().state = state; }
  void ToWhiteSpaceThen(State saved) {
    Level().state = State::EatWhiteSpace;
    Level().saved = saved;
  }
  void SetCurrent(json_object* value) {
    json_object_put(Level().current);
    Level().current = value;
  }
  Step Fail(int32_t error) {
    m_tok->error = error;
    return Step::Stop;
  }
  // Opens the level of an inner value.
  Step Descend(State after) {
    if (m_tok->depth >= kJsonTokenerLevels - 1) return Fail(JSON_TOKENER_DEPTH);
    To(after);
    ++m_tok->depth;
    m_tok->ResetLevel(m_tok->depth);
    return Step::Reread;
  }
  json_object* TakeChild() {
    json_object* child = m_tok->child;
    m_tok->child = nullptr;
    return child;
  }

  // Scans the characters of a string, a member name or a comment from the
  // one given up to a character that `stop` accepts, copying their bytes
  // into the buffer. True at that character (the position on it); false
  // when the zero or the length came first (the step to take then in out).
  template <class Stop>
  bool Scan(uint16_t* c, Stop&& stop, Step* out) {
    JsonTokener& tok = *m_tok;
    const int32_t start = tok.position;
    int step = 0;
    for (;;) {
      if (stop(*c)) break;
      if (*c == 0) {
        tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
        *out = Step::Ended;
        return false;
      }
      Decode(tok.position, &step);
      tok.position += step;
      if (tok.position == m_length) {
        tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
        *out = Step::Moved;
        return false;
      }
      *c = Decode(tok.position, &step);
    }
    tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
    return true;
  }

  // A string's or a member name's characters up to its quote or a
  // backslash.
  Step QuotedText(uint16_t c, bool name) {
    JsonTokener& tok = *m_tok;
    Step out = Step::Moved;
    const uint16_t quote = static_cast<unsigned char>(tok.quote);
    if (!Scan(&c, [quote](uint16_t ch) { return ch == quote || ch == '\\'; }, &out)) return out;
    if (c == '\\') {
      Level().saved = name ? State::ObjectFieldName : State::String;
      To(State::StringEscape);
    } else if (name) {
      std::free(Level().fieldName);
      Level().fieldName = strdup(tok.buffer.c_str());
      ToWhiteSpaceThen(State::ObjectFieldEnd);
    } else {
      SetCurrent(json_object_new_string(tok.buffer.c_str()));
      ToWhiteSpaceThen(State::Finish);
    }
    return AdvanceFrom(c);
  }

  // Moves past the character at the position (a scan stopped on it).
  Step AdvanceFrom(uint16_t) {
    int step = 0;
    Decode(m_tok->position, &step);
    m_tok->position += step;
    return Step::Moved;
  }

  Step Number(uint16_t c) {
    JsonTokener& tok = *m_tok;
    const int32_t start = tok.position;
    int step = 0;
    while (IsNumberChar(c)) {
      if (c == '.' || c == 'e') tok.isDouble = 1;
      tok.position += 1;  // number characters are single bytes
      if (tok.position == m_length) {
        tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
        return Step::Moved;
      }
      c = Decode(tok.position, &step);
    }
    tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
    const char* text = tok.buffer.c_str();
    char* end = nullptr;
    double number = 0;
    if (tok.isDouble == 0) {
      number = static_cast<double>(std::strtoll(text, &end, 10));
    } else {
      number = std::strtod(text, &end);
    }
    if (end == text) return Fail(JSON_TOKENER_NUMBER);
    SetCurrent(json_object_new_double(number));
    ToWhiteSpaceThen(State::Finish);
    // The character that ended the number is read again in its new state.
    return tok.position == start ? Step::Reread : Step::Moved;
  }

  Step Handle(uint16_t c) {
    JsonTokener& tok = *m_tok;
    JsonTokenerLevel& level = Level();
    switch (level.state) {
      case State::EatWhiteSpace:
        if (c < 128 && std::isspace(c)) return Step::Advance;
        if (c == '/') {
          tok.buffer.assign("/");
          To(State::CommentStart);
          return Step::Advance;
        }
        To(level.saved);
        return Step::Reread;

      case State::Start:
        switch (c) {
          case '{':
            SetCurrent(json_object_new_object());
            ToWhiteSpaceThen(State::ObjectFieldStart);
            return Step::Advance;
          case '[':
            SetCurrent(json_object_new_array());
            ToWhiteSpaceThen(State::Array);
            return Step::Advance;
          case 'n':
          case 'N':
            tok.buffer.clear();
            tok.literalPosition = 0;
            To(State::NullLiteral);
            return Step::Reread;
          case '"':
          case '\'':
            tok.buffer.clear();
            tok.quote = static_cast<char>(c);
            To(State::String);
            return Step::Advance;
          case 't':
          case 'T':
          case 'f':
          case 'F':
            tok.buffer.clear();
            tok.literalPosition = 0;
            To(State::BooleanLiteral);
            return Step::Reread;
          default:
            if (c == '-' || (c >= '0' && c <= '9')) {
              tok.buffer.clear();
              tok.isDouble = 0;
              To(State::Number);
              return Step::Reread;
            }
            return Fail(JSON_TOKENER_UNEXPECTED);
        }

      case State::Finish:
        if (tok.depth == 0) return Step::Stop;
        json_object_put(tok.child);
        tok.child = json_object_get(level.current);
        tok.ResetLevel(tok.depth);
        --tok.depth;
        return Step::Reread;

      case State::NullLiteral:
        AppendCodePoint(&tok.buffer, c);
        if (!LiteralMatches(tok.buffer, "null", tok.literalPosition)) return Fail(JSON_TOKENER_NULL);
        if (tok.literalPosition == 4) {
          SetCurrent(nullptr);
          ToWhiteSpaceThen(State::Finish);
          return Step::Reread;
        }
        ++tok.literalPosition;
        return Step::Advance;

      case State::BooleanLiteral: {
        AppendCodePoint(&tok.buffer, c);
        const bool isTrue = LiteralMatches(tok.buffer, "true", tok.literalPosition);
        if (!isTrue && !LiteralMatches(tok.buffer, "false", tok.literalPosition)) return Fail(JSON_TOKENER_BOOLEAN);
        if (tok.literalPosition == (isTrue ? 4 : 5)) {
          SetCurrent(json_object_new_boolean(isTrue ? 1 : 0));
          ToWhiteSpaceThen(State::Finish);
          return Step::Reread;
        }
        ++tok.literalPosition;
        return Step::Advance;
      }

      case State::Number:
        return Number(c);

      case State::String:
        return QuotedText(c, false);

      case State::StringEscape:
        switch (c) {
          case '"':
          case '/':
          case '\\': tok.buffer.push_back(static_cast<char>(c)); break;
          case 'b': tok.buffer.push_back('\b'); break;
          case 'n': tok.buffer.push_back('\n'); break;
          case 'r': tok.buffer.push_back('\r'); break;
          case 't': tok.buffer.push_back('\t'); break;
          case 'u':
            tok.codePoint = 0;
            tok.literalPosition = 0;
            To(State::UnicodeEscape);
            return Step::Advance;
          default: return Fail(JSON_TOKENER_ESCAPE);
        }
        To(level.saved);
        return Step::Advance;

      case State::UnicodeEscape: {
        const int digit = HexValue(c);
        if (digit < 0) return Fail(JSON_TOKENER_ESCAPE);
        tok.codePoint += static_cast<uint32_t>(digit) << (4 * (3 - tok.literalPosition));
        if (++tok.literalPosition == 4) {
          AppendCodePoint(&tok.buffer, static_cast<uint16_t>(tok.codePoint));
          To(level.saved);
        }
        return Step::Advance;
      }

      case State::CommentStart:
        if (c != '*' && c != '/') return Fail(JSON_TOKENER_COMMENT);
        tok.buffer.push_back(static_cast<char>(c));
        To(c == '*' ? State::Comment : State::LineComment);
        return Step::Advance;

      case State::Comment: {
        Step out = Step::Moved;
        if (!Scan(&c, [](uint16_t ch) { return ch == '*'; }, &out)) return out;
        tok.buffer.push_back('*');
        To(State::CommentEnd);
        return AdvanceFrom(c);
      }

      case State::CommentEnd:
        AppendCodePoint(&tok.buffer, c);
        To(c == '/' ? State::EatWhiteSpace : State::Comment);
        return Step::Advance;

      case State::LineComment: {
        Step out = Step::Moved;
        if (!Scan(&c, [](uint16_t ch) { return ch == '\n'; }, &out)) return out;
        To(State::EatWhiteSpace);
        return AdvanceFrom(c);
      }

      case State::Array:
        if (c == ']') {
          ToWhiteSpaceThen(State::Finish);
          return Step::Advance;
        }
        return Descend(State::ArrayAdd);

      case State::ArrayAdd:
        json_object_array_add(level.current, TakeChild());
        ToWhiteSpaceThen(State::ArraySeparator);
        return Step::Reread;

      case State::ArraySeparator:
        if (c == ']') {
          ToWhiteSpaceThen(State::Finish);
          return Step::Advance;
        }
        if (c == ',') {
          ToWhiteSpaceThen(State::Array);
          return Step::Advance;
        }
        return Fail(JSON_TOKENER_ARRAY);

      case State::ObjectFieldStart:
        if (c == '}') {
          ToWhiteSpaceThen(State::Finish);
          return Step::Advance;
        }
        if (c == '"' || c == '\'') {
          tok.buffer.clear();
          tok.quote = static_cast<char>(c);
          To(State::ObjectFieldName);
          return Step::Advance;
        }
        return Fail(JSON_TOKENER_OBJECT_NAME);

      case State::ObjectFieldName:
        return QuotedText(c, true);

      case State::ObjectFieldEnd:
        if (c != ':') return Fail(JSON_TOKENER_OBJECT_COLON);
        ToWhiteSpaceThen(State::ObjectValue);
        return Step::Advance;

      case State::ObjectValue:
        return Descend(State::ObjectValueAdd);

      case State::ObjectValueAdd:
        JsonObject_Put(level.current, level.fieldName != nullptr ? level.fieldName : "", TakeChild());
        std::free(level.fieldName);
        level.fieldName = nullptr;
        ToWhiteSpaceThen(State::ObjectSeparator);
        return Step::Reread;

      case State::ObjectSeparator:
        if (c == '}') {
          ToWhiteSpaceThen(State::Finish);
          return Step::Advance;
        }
        if (c == ',') {
          ToWhiteSpaceThen(State::ObjectFieldStart);
          return Step::Advance;
        }
        return Fail(JSON_TOKENER_OBJECT_VALUE);
    }
    return Fail(JSON_TOKENER_UNEXPECTED);
  }

  JsonTokener* m_tok;
  const char* m_text;
  int32_t m_length;  // -1: up to the zero
};

}  // namespace

json_object* JsonTokenerUtf8(JsonTokener* tokener, const char* text, int32_t length) {
  if (tokener == nullptr) return nullptr;
  if (text == nullptr) text = "";
  return Parser(tokener, text, length).Run();
}

json_object* JsonTokener_Parse(const char* text, int32_t* error) {
  JsonTokener tokener;
  json_object* value = JsonTokenerUtf8(&tokener, text, -1);
  if (error != nullptr) *error = tokener.error;
  return value;
}
