/*
 * Maps bytecode offsets to source lines and prints bytecode as a readable listing. For source
 * lines, a debug record is first found by offset, and its text position is then turned into either
 * the line's text or its number. For listings, the body dump steps through the code, and each
 * instruction dump builds one line in a heap text builder, sends it to the console and returns the
 * next offset. Operand names come through the global hook table, which can be swapped for another
 * set of tables. The line text buffer is shared too, so a returned line must be used or copied
 * before the next request.
 */
#include "core/vm/vm_listing.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"

// The initialisers follow the field order of CodeListingNames: function, variable, game string,
// debugger string. The last two have the same signature, so swapping them would compile and
// quietly mix up the string tables.
CodeListingNames g_CodeListingNames{&Function_GetName, &Variable_GetName, &Code_GetString, &Debug_EvaluationString};

namespace {

constexpr const char* kDirective = "#line ";
// Must equal the length of kDirective, trailing space included, because it is both the compare
// length and the skip to the directive's name.
constexpr size_t kDirectiveLength = 6;

// UTF-8 continuation bytes have the bit form 10xxxxxx, so the top two bits decide.
bool IsContinuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// Byte length of the UTF-8 character whose lead byte is c (1 for a stray
// continuation byte, so a walk always advances).
int CharLength(char c) {
  // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and every one
  // would count as a single byte.
  const uint8_t b = static_cast<uint8_t>(c);
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  // Copying avoids any alignment demand on the code pointer; the word is read in the machine's
  // byte order.
  std::memcpy(&v, p, 4);
  return v;
}

// Shared text of DebugInfo_GetLineText.
char g_LineText[256];

}  // namespace

// ---------------------------------------------------------------------------
// Source lines

const SDebugLineEntry* DebugInfo_FindLineEntry(const SDebugLineEntry* records, int32_t size, int32_t offset) {
  if (records == nullptr || size < 8) return nullptr;
  const int32_t count = size / 8;
  const SDebugLineEntry* found = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    // The record's offset is unsigned and the argument signed. Widening to 64 bits keeps a
    // negative argument below every record instead of turning it into a huge unsigned number.
    if (static_cast<int64_t>(records[i].offset) > offset) break;
    found = &records[i];
  }
  return found;
}

const char* DebugInfo_GetLineText(const SDebugLineEntry* record, const char* text) {
  if (record == nullptr) return "<unknown source line>";
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  size_t position = record->position;
  // A position past the end is moved to the last byte, so it yields the last line; the empty text
  // is handled apart to keep length - 1 from wrapping.
  if (position >= length) position = length == 0 ? 0 : length - 1;
  while (position > 0 && IsContinuation(text[position])) --position;

  size_t start = 0;
  // The newline at the position itself is not examined, so a position on a newline belongs to the
  // line which that newline ends.
  for (size_t i = 0; i < position; ++i) {
    if (text[i] == '\n') start = i + 1;
  }
  size_t copied = 0;
  for (size_t at = start; at < length && text[at] != '\n';) {
    size_t n = static_cast<size_t>(CharLength(text[at]));
    // A lead byte near the end may promise more bytes than the text has; the copy is held to what
    // is left.
    if (at + n > length) n = length - at;
    // Stops before a character that would not fit whole. With 253 bytes copied, a 3-byte character
    // would need 256 and is left out, keeping room for the terminator.
    if (copied + n > sizeof(g_LineText) - 1) break;
    std::memcpy(g_LineText + copied, text + at, n);
    copied += n;
    at += n;
  }
  g_LineText[copied] = '\0';
  return g_LineText;
}

int32_t DebugInfo_GetSourceLine(const SDebugLineEntry* record, const char* text, char** nameOut) {
  if (record == nullptr || text == nullptr) return -1;
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  int64_t position = record->position;
  if (position >= length) position = length - 1;
  // Reached with an empty text, where the clamp above gives -1.
  if (position < 0) return -1;

  // Walk back to the start of the text, counting the newlines passed, and
  // stop at the first line that is a directive. The text's first line counts
  // as a line start like the character after any newline.
  int32_t count = 0;
  int64_t directive = -1;
  for (int64_t at = position;;) {
    if (at == 0) {
      if (std::strncmp(text, kDirective, kDirectiveLength) == 0) directive = 0;
      break;
    }
    --at;
    while (at > 0 && IsContinuation(text[at])) --at;
    if (text[at] == '\n') {
      // The directive test comes before the count, so the newline in front of the directive line
      // is not counted, while the one ending it is. The compare stops at the text's terminator, so
      // a short tail is no problem.
      if (std::strncmp(text + at + 1, kDirective, kDirectiveLength) == 0) {
        directive = at + 1;
        break;
      }
      ++count;
    }
  }
  // Without a directive, count is the number of newlines before the position, so the first line is
  // 1.
  if (directive < 0) return count + 1;

  const char* p = text + directive + kDirectiveLength;
  const char* nameStart = p;
  while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
  const char* nameEnd = p;
  while (*p == ' ' || *p == '\t') ++p;
  int32_t number = 0;
  while (*p >= '0' && *p <= '9') {
    number = number * 10 + (*p - '0');
    // The check runs after each digit, so number is at most 100000000 before the next step and
    // cannot exceed 1000000009, which fits in int32_t.
    if (number > 100000000) break;  // a runaway number stays in range
    ++p;
  }
  if (nameOut != nullptr) {
    const size_t n = static_cast<size_t>(nameEnd - nameStart);
    // If the allocation fails, *nameOut is set to null and the line number is still returned.
    char* name = static_cast<char*>(std::malloc(n + 1));
    if (name != nullptr) {
      std::memcpy(name, nameStart, n);
      name[n] = '\0';
    }
    *nameOut = name;
  }
  // The newline ending the directive line is in count, hence the - 1. For "#line foo 10" followed
  // by "abc", a position in "abc" has count 1 and gives 10 + 1 - 1 = 10.
  return number + count - 1;
}

// ---------------------------------------------------------------------------
// Tables

int32_t Code_OperandSize(int32_t type) {
  static const int32_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 15];
}

const char* Code_TypeSuffix(int32_t type) {
  // The mask lets callers pass the word shifted by 16 or 20 without clearing the higher bits
  // first.
  static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                            ".~", ".u", "",   "",   "",   "",   "",   ".e"};
  return kSuffixes[type & 15];
}

const char* Code_OpcodeName(int32_t opcode) {
  switch (opcode & 0xFF) {
    case 0x05: return "popv";
    case 0x07: return "conv";
    case 0x08: return "mul";
    case 0x09: return "div";
    case 0x0A: return "rem";
    case 0x0B: return "mod";
    case 0x0C: return "add";
    case 0x0D: return "sub";
    case 0x0E: return "and";
    case 0x0F: return "or";
    case 0x10: return "xor";
    case 0x11: return "neg";
    case 0x12: return "not";
    case 0x13: return "shl";
    case 0x14: return "shr";
    case 0x15: return "set";
    case 0x45: return "pop";
    case 0x80: return "pushv";
    case 0x84: return "push.i";
    case 0x86: return "dup";
    case 0x99: return "call";
    // Same instruction as 0x99 with bit 0x40 set, which is the operand flag seen from the opcode
    // byte.
    case 0xD9: return "call";
    case 0x9C: return "ret";
    case 0x9D: return "exit";
    case 0x9E: return "popz";
    case 0xB6: return "b";
    case 0xB7: return "bt";
    case 0xB8: return "bf";
    case 0xBA: return "pushenv";
    case 0xBB: return "popenv";
    case 0xC0: return "push";
    case 0xC1: return "push.l";
    case 0xC2: return "push.g";
    case 0xC3: return "push.b";
    case 0xFF: return "break";
    default: return "unknown";
  }
}

// ---------------------------------------------------------------------------
// Listing

void TextBuilder_AppendPrintf(HeapTextBuilder* builder, const char* format, ...) {
  char local[4096];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(local, sizeof(local), format, ap);
  va_end(ap);
  if (n < 0) return;
  TextBuilder_AppendText(builder, local);
}

namespace {

void PadTo(HeapTextBuilder* line, int32_t* column, int32_t target) {
  while (*column < target) {
    TextBuilder_AppendText(line, " ");
    ++*column;
  }
}

// Prints the operand according to the type in bits 16 to 19 of the word. available counts the
// bytes after the instruction word and is checked before any of them is read.
void AppendOperand(HeapTextBuilder* line, const char* codeName, uint32_t word, const uint8_t* operand,
                   int32_t available) {
  const int32_t opcode = static_cast<int32_t>(word >> 24);
  const int32_t type = static_cast<int32_t>((word >> 16) & 15);
  // Every operand that is printed needs its bytes; type 7 reads its index
  // word although the listing does not count it.
  const int32_t need = type == 0 || type == 3 ? 8 : (type <= 7 ? 4 : 0);
  if (available < need) {
    TextBuilder_AppendText(line, "<truncated>");
    return;
  }
  const uint32_t u = need >= 4 ? ReadU32(operand) : 0;
  const int32_t i = static_cast<int32_t>(u);
  switch (type) {
    case 0: {
      double d;
      std::memcpy(&d, operand, 8);
      TextBuilder_AppendPrintf(line, "%f", d);
      break;
    }
    case 1: {
      float f;
      std::memcpy(&f, operand, 4);
      TextBuilder_AppendPrintf(line, "%f", static_cast<double>(f));
      break;
    }
    case 2: {
      const char* name = nullptr;
      // Only the call form with an operand looks up a name, and only for numbers below 100000;
      // others print as plain numbers.
      if (opcode == 0xD9 && i < 100000 && g_CodeListingNames.functionName != nullptr) {
        name = g_CodeListingNames.functionName(i);
      }
      if (name != nullptr) {
        TextBuilder_AppendPrintf(line, "%s", name);
      } else {
        TextBuilder_AppendPrintf(line, "%d", i);
      }
      break;
    }
    case 3: {
      int64_t l;
      std::memcpy(&l, operand, 8);
      TextBuilder_AppendPrintf(line, "%lld", static_cast<long long>(l));
      break;
    }
    case 4:
      TextBuilder_AppendText(line, u == 1 ? "true" : "false");
      break;
    case 5: {
      // Without this bit the scope is not in the word but comes from the stack at run time, so no
      // name can be looked up.
      if ((u & 0x20000000u) == 0) {
        TextBuilder_AppendText(line, "$unknown$");
        break;
      }
      int32_t scope = static_cast<int16_t>(word & 0xFFFF);
      // Variables with this bit are passed to the hook in a separate scope range: scope 5 becomes
      // 100005.
      if ((u & 0x40000000u) != 0) scope += 100000;
      const int32_t id = static_cast<int32_t>(u & 0x0FFFFFFFu);
      const char* name = nullptr;
      if (g_CodeListingNames.variableName != nullptr) name = g_CodeListingNames.variableName(codeName, scope, id);
      TextBuilder_AppendPrintf(line, "$%s$", name != nullptr ? name : "<unknown variable>");
      break;
    }
    case 6:
    case 7: {
      const char* (*lookup)(int32_t) =
          type == 6 ? g_CodeListingNames.gameString : g_CodeListingNames.debuggerString;
      const char* text = lookup != nullptr ? lookup(i) : nullptr;
      if (text != nullptr) {
        TextBuilder_AppendPrintf(line, "\"%s\"", text);
      } else {
        TextBuilder_AppendPrintf(line, "<no string %d>", i);
      }
      break;
    }
    case 15:
      // The value sits in the low 16 bits of the word itself and is sign-extended, so 0xFFFF
      // prints as -1.
      TextBuilder_AppendPrintf(line, "%d", static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
      break;
    default:
      break;
  }
}

}  // namespace

int32_t Code_DumpInstruction(const char* codeName, const uint8_t* code, int32_t size, int32_t offset,
                             tagIConsole* console) {
  // Returning size for an unusable offset also ends a loop that runs while the offset is below
  // size.
  if (code == nullptr || offset < 0 || offset >= size) return size;
  HeapTextBuilder line;
  const uint8_t* at = code + offset;
  const int32_t available = size - offset;
  const bool truncatedWord = available < 4;
  uint32_t word = 0;
  if (!truncatedWord) word = ReadU32(at);
  const int32_t opcode = static_cast<int32_t>(word >> 24);
  int32_t next = offset + 4;
  if ((word & 0x40000000u) != 0) next += Code_OperandSize(static_cast<int32_t>(word >> 16));
  const bool truncated = truncatedWord || next > size;
  if (truncated) next = size;

  TextBuilder_AppendPrintf(&line, "[%08" PRIxPTR "] %08x : ", reinterpret_cast<uintptr_t>(at),
                           static_cast<uint32_t>(offset));
  // Counts the offset field and " : " (8 + 3). The bracketed address is left out because its width
  // may vary; it shifts the whole line.
  int32_t column = 11;
  for (int32_t p = offset; p < next; ++p) {
    TextBuilder_AppendPrintf(&line, "%02x", code[p]);
    column += 2;
  }
  // A word with an 8-byte operand prints 24 hex digits and ends at column 35, so one space still
  // separates it from the mnemonic.
  PadTo(&line, &column, 36);

  if (truncatedWord) {
    TextBuilder_AppendText(&line, "<truncated>");
  } else {
    const char* name = Code_OpcodeName(opcode);
    TextBuilder_AppendText(&line, name);
    column += static_cast<int32_t>(std::strlen(name));
    // Opcode bits 0x80 and 0x20 choose the suffixes. Push (0xC0) shows one type, add (0x0C) shows
    // two, such as "add.i.v", and branches (0xB6) show none.
    if ((opcode & 0xA0) == 0x80) {
      TextBuilder_AppendText(&line, Code_TypeSuffix(static_cast<int32_t>(word >> 16)));
      column += 2;
    } else if ((opcode & 0xA0) == 0) {
      TextBuilder_AppendText(&line, Code_TypeSuffix(static_cast<int32_t>(word >> 16)));
      TextBuilder_AppendText(&line, Code_TypeSuffix(static_cast<int32_t>(word >> 20)));
      column += 4;
    }
    PadTo(&line, &column, 46);

    if ((word & 0x40000000u) != 0) {
      AppendOperand(&line, codeName, word, at + 4, available - 4);
    } else if ((opcode & 0x20) != 0) {
      // The low 23 bits are a signed distance in 4-byte words from this instruction's own offset.
      // At offset 0x20, field 3 gives 0x2c, and 0x7FFFFE means -2 and gives 0x18.
      int32_t field = static_cast<int32_t>(word & 0x007FFFFFu);
      if ((field & 0x00400000) != 0) field -= 0x00800000;
      const int64_t target = int64_t{offset} + int64_t{field} * 4;
      TextBuilder_AppendPrintf(&line, "0x%08x", static_cast<uint32_t>(target));
    }
    if (truncated && (word & 0x40000000u) == 0) TextBuilder_AppendText(&line, " <truncated>");
  }
  TextBuilder_AppendText(&line, "\n");
  // The line goes through "%s" because names and strings in it may hold percent signs. Without a
  // console the next offset is still worked out.
  if (console != nullptr) console->Output("%s", line.buffer);
  TextBuilder_FreeHeap(&line);
  return next;
}

void Code_DumpBody(const char* codeName, const uint8_t* code, int32_t size, tagIConsole* console) {
  if (code == nullptr) return;
  // Each step moves on by at least 4 bytes or returns size, so the loop ends even on a cut-off
  // body.
  for (int32_t offset = 0; offset < size;) offset = Code_DumpInstruction(codeName, code, size, offset, console);
}
