/*
 * Turns UTF-8 text into 16-bit characters and back. Reading goes through DecodeAt, whose byte
 * count moves the cursors of the length, compare and search routines. Loops that test the decoded
 * character stop at 0 and must not decode again after it.
 */
#include "core/utf8.h"

namespace {

// Decodes the character at p and tells how many bytes it spans. A sequence
// cut short by the terminator ends before it: the missing bytes count as 0.
uint16_t DecodeAt(const unsigned char* p, int* used) {
  const unsigned lead = p[0];
  if (lead < 0x80) {
    *used = 1;
    return static_cast<uint16_t>(lead);
  }
  // Bit 0x20 of the lead tells the lengths apart: 0xC3 has it clear (2 bytes), 0xE2 has it set (3
  // bytes).
  const int length = (lead & 0x20) == 0 ? 2 : 3;
  unsigned tail[2] = {0, 0};
  int n = 1;
  // For 0xE2 0x82 followed by the terminator, n stops at 2 and the result is 0x2080.
  for (; n < length && p[n] != 0; ++n) tail[n - 1] = p[n] & 0x3Fu;
  *used = n;
  if (length == 2) return static_cast<uint16_t>((lead & 0x1Fu) << 6 | tail[0]);
  return static_cast<uint16_t>((lead & 0x0Fu) << 12 | tail[0] << 6 | tail[1]);
}

inline uint16_t FoldAscii(uint16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c + 32) : c; }

}  // namespace

uint16_t Utf8_Decode(const char* p) {
  int used;
  return DecodeAt(reinterpret_cast<const unsigned char*>(p), &used);
}

uint16_t Utf8_DecodeAdvance(const char** cursor) {
  int used;
  const uint16_t c = DecodeAt(reinterpret_cast<const unsigned char*>(*cursor), &used);
  *cursor += used;
  return c;
}

void Utf8_EncodeAdvance(char** cursor, uint16_t c) {
  unsigned char* out = reinterpret_cast<unsigned char*>(*cursor);
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    *cursor += 1;
  } else if (c < 0x800) {
    // The shift binds before the or: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    *cursor += 2;
  } else {
    out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    *cursor += 3;
  }
}

int Utf8_EncodedLength(uint16_t c) { return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3); }

int Utf8_Length(const char* text) {
  int count = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    int used;
    DecodeAt(p, &used);
    p += used;
    ++count;
  }
  return count;
}

int Utf8_Compare(const char* a, const char* b) {
  uint16_t ca = Utf8_DecodeAdvance(&a);
  uint16_t cb = Utf8_DecodeAdvance(&b);
  while (ca != 0 && cb != 0 && FoldAscii(ca) == FoldAscii(cb)) {
    ca = Utf8_DecodeAdvance(&a);
    cb = Utf8_DecodeAdvance(&b);
  }
  // The raw codes decide the sign: "a" against "B" gives 97 - 66 = 31, although folding put a
  // before b.
  return static_cast<int>(ca) - static_cast<int>(cb);
}

int Utf8_CompareN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    const uint16_t ca = Utf8_DecodeAdvance(&a);
    const uint16_t cb = Utf8_DecodeAdvance(&b);
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
    if (ca == 0) return 0;  // both texts ended
  }
  return 0;
}

// Tries each character position in turn. An empty part has length 0, which Utf8_CompareN reports
// as equal at once; an empty text never enters the loop.
const char* Utf8_FindSubstring(const char* text, const char* part) {
  const int textLength = Utf8_Length(text);
  const int partLength = Utf8_Length(part);
  const char* p = text;
  for (int i = 0; i < textLength; ++i) {
    if (Utf8_CompareN(p, part, partLength) == 0) return p;
    Utf8_DecodeAdvance(&p);
  }
  return nullptr;
}

const char* Utf8_FindLastOfEither(const char* text, uint16_t c1, uint16_t c2) {
  if (text == nullptr) return nullptr;
  const char* last = nullptr;
  const char* p = text;
  for (;;) {
    const char* at = p;
    const uint16_t c = Utf8_DecodeAdvance(&p);
    // Tested before the end check, so passing 0 as c2 yields the terminator's address: index 3 for
    // "a.b".
    if (c == c1 || c == c2) last = at;
    if (c == 0) return last;
  }
}
