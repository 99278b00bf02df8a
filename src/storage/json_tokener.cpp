#include "storage/json_tokener.h"

#include <json-c/json.h>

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
  l.fieldName.clear();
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

bool IsNumberChar(uint16_t c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}

// The C white-space test, below 128.
bool IsWhiteSpace(uint16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(uint16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendCodePoint(std::string* buffer, uint16_t c) {
  char bytes[3];
  char* cursor = bytes;
  Utf8_EncodeAdvance(&cursor, c);
  buffer->append(bytes, static_cast<size_t>(cursor - bytes));
}

// Whether the character of a literal at the position is c, ignoring case;
// past the literal's end any character is (the one that ends it).
bool LiteralChar(const char* literal, int32_t position, uint16_t c) {
  if (position >= static_cast<int32_t>(std::strlen(literal))) return true;
  return c < 128 && std::tolower(c) == literal[position];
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
      const uint16_t c = Decode(tok.position, &m_step);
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
        tok.position += m_step;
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
    for (;;) {
      if (stop(*c)) break;
      if (*c == 0) {
        tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
        *out = Step::Ended;
        return false;
      }
      tok.position += m_step;
      if (tok.position == m_length) {
        tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
        *out = Step::Moved;
        return false;
      }
      *c = Decode(tok.position, &m_step);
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
      // The name ends at a zero from a \u0000 escape.
      Level().fieldName.assign(tok.buffer.c_str());
      ToWhiteSpaceThen(State::ObjectFieldEnd);
    } else {
      // The text ends at a zero from a \u0000 escape.
      const size_t length = m_zeroInBuffer ? std::strlen(tok.buffer.c_str()) : tok.buffer.size();
      SetCurrent(json_object_new_string_len(tok.buffer.data(), static_cast<int>(length)));
      ToWhiteSpaceThen(State::Finish);
    }
    return AdvanceFrom(c);
  }

  // Moves past the character at the position (a scan stopped on it).
  Step AdvanceFrom(uint16_t) {
    m_tok->position += m_step;
    return Step::Moved;
  }

  Step Number(uint16_t c) {
    JsonTokener& tok = *m_tok;
    const int32_t start = tok.position;
    while (IsNumberChar(c)) {
      if (c == '.' || c == 'e' || c == 'E') tok.isDouble = 1;
      tok.position += 1;  // number characters are single bytes
      if (tok.position == m_length) {
        tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
        return Step::Moved;
      }
      c = Decode(tok.position, &m_step);
    }
    tok.buffer.append(m_text + start, static_cast<size_t>(tok.position - start));
    // Every form is read as a double in one go: an integer beyond 64 bits
    // keeps its magnitude and -0 its sign, and an exponent counts in
    // either case. A run that goes on past a number ("12-3") gives the
    // number it starts with.
    const char* text = tok.buffer.c_str();
    char* end = nullptr;
    const double number = std::strtod(text, &end);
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
        if (IsWhiteSpace(c)) return Step::Advance;
        if (c == '/') {
          tok.buffer.clear();
          tok.buffer.push_back('/');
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
            m_zeroInBuffer = false;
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
        if (!LiteralChar("null", tok.literalPosition, c)) return Fail(JSON_TOKENER_NULL);
        tok.buffer.push_back(static_cast<char>(std::tolower(c)));
        if (tok.literalPosition == 4) {
          SetCurrent(nullptr);
          ToWhiteSpaceThen(State::Finish);
          return Step::Reread;
        }
        ++tok.literalPosition;
        return Step::Advance;

      case State::BooleanLiteral: {
        // The first character decides which literal it must be.
        const bool isTrue = (tok.literalPosition == 0 ? std::tolower(c) : tok.buffer[0]) == 't';
        if (!LiteralChar(isTrue ? "true" : "false", tok.literalPosition, c)) return Fail(JSON_TOKENER_BOOLEAN);
        tok.buffer.push_back(static_cast<char>(std::tolower(c)));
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
          case 'f': tok.buffer.push_back('\f'); break;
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
          if (tok.codePoint == 0) m_zeroInBuffer = true;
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
          m_zeroInBuffer = false;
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
        JsonObject_Put(level.current, level.fieldName.c_str(), TakeChild());
        level.fieldName.clear();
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
  int m_step = 1;    // the bytes of the character last decoded
  bool m_zeroInBuffer = false;  // a \u0000 escape put a zero into the text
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
