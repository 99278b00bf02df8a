// The JSON text reader: a character-driven state machine with an explicit
// stack of 32 levels (no recursion) that turns UTF-8 text into json-c
// values. It reads a lenient dialect:
//   - white space is any character below 128 that the C test accepts;
//     "/* ... */" and "// ... line end" comments stand wherever white space
//     may;
//   - strings and member names are quoted with '"' or '\''; escapes are
//     \" \/ \\ \b \f \n \r \t and \u with four hex digits in either case
//     (runner text holds 16-bit characters, so the halves of a pair are not
//     combined: each is written in its own three-byte form; \u0000 ends the
//     text of the string there);
//   - null, true and false in any case;
//   - numbers are runs of "0123456789.+-eE"; every number becomes a double
//     read whole from the run's start ("1E5" is 100000, "-0" keeps its
//     sign, an integer beyond 64 bits keeps its magnitude); characters of
//     the run after the number are passed over;
//   - a comma may stand before a closing bracket or brace;
//   - the parse stops once the top-level value is complete: the text after
//     it is not read beyond white space and comments.
// A value may be nested at most 31 levels below the top-level value.
// Characters are read as UTF-8; a byte that starts no well-formed sequence
// is a character of its own, so no broken sequence hides a quote or a
// bracket. The bytes of strings, names and comments are kept as they stand.
// The reader never reads past the terminating zero or past the given
// length.
#pragma once

#include <cstdint>
#include <string>

struct json_object;

// The error codes a parse leaves in JsonTokener::error.
enum : int32_t {
  JSON_TOKENER_SUCCESS = 0,
  JSON_TOKENER_LENGTH = 1,         // the length ran out before the top-level value was complete
  JSON_TOKENER_DEPTH = 2,          // nesting too deep
  JSON_TOKENER_EOF = 3,            // the text ended before the top-level value was complete
  JSON_TOKENER_UNEXPECTED = 4,     // a value cannot start with this character
  JSON_TOKENER_NULL = 5,           // a literal starting with n is not null
  JSON_TOKENER_BOOLEAN = 6,        // a literal starting with t or f is neither true nor false
  JSON_TOKENER_NUMBER = 7,         // malformed number
  JSON_TOKENER_ARRAY = 8,          // "," or "]" expected in an array
  JSON_TOKENER_OBJECT_NAME = 9,    // a quoted member name or "}" expected
  JSON_TOKENER_OBJECT_COLON = 10,  // ":" expected after a member name
  JSON_TOKENER_OBJECT_VALUE = 11,  // "," or "}" expected after a member value
  JSON_TOKENER_ESCAPE = 12,        // bad escape sequence in a string or name
  JSON_TOKENER_COMMENT = 13,       // "*" or "/" expected after "/"
};

constexpr int32_t kJsonTokenerLevels = 32;

enum class JsonTokenerState : uint8_t {
  EatWhiteSpace,
  Start,
  Finish,
  NullLiteral,
  CommentStart,
  Comment,
  LineComment,
  CommentEnd,
  String,
  StringEscape,
  UnicodeEscape,
  BooleanLiteral,
  Number,
  Array,
  ArrayAdd,
  ArraySeparator,
  ObjectFieldStart,
  ObjectFieldName,
  ObjectFieldEnd,
  ObjectValue,
  ObjectValueAdd,
  ObjectSeparator,
};

struct JsonTokenerLevel {
  JsonTokenerState state = JsonTokenerState::EatWhiteSpace;
  JsonTokenerState saved = JsonTokenerState::Start;  // where white space leads
  json_object* current = nullptr;                    // the value built here, owned
  std::string fieldName;                             // the member being read
};

// One parse's record. A new record has every level reset, depth 0 and error
// 0; freeing it releases what its levels still hold.
struct JsonTokener {
  JsonTokener() = default;
  ~JsonTokener();
  JsonTokener(const JsonTokener&) = delete;
  JsonTokener& operator=(const JsonTokener&) = delete;

  // State eat white space, saved state start; the value released, the
  // field name freed.
  void ResetLevel(int32_t level);

  std::string buffer;             // the token being read
  int32_t depth = 0;              // the current level, 0 at the top
  int32_t isDouble = 0;           // the number holds ".", "e" or "E"
  int32_t literalPosition = 0;    // characters of a literal matched, or hex digits read
  int32_t position = 0;           // bytes consumed so far
  int32_t error = JSON_TOKENER_SUCCESS;
  uint32_t codePoint = 0;         // the \u escape being read
  char quote = 0;                 // the quote that opened the string or name
  json_object* child = nullptr;   // a finished inner value on its way to its container
  JsonTokenerLevel levels[kJsonTokenerLevels];
};

// Parses from the start of the text; a negative length reads up to the
// terminating zero, another length stops the parse when that many bytes are
// consumed. The top-level value as a new reference for the caller when the
// error is 0, otherwise null; a top-level null literal also gives null with
// error 0. The position tells how far the parse read.
json_object* JsonTokenerUtf8(JsonTokener* tokener, const char* text, int32_t length);

// One parse of a zero-terminated text with a new record: the value, or null
// with the error code through error (when given).
json_object* JsonTokener_Parse(const char* text, int32_t* error);
