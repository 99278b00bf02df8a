// UTF-8 routines for runner text. Runner strings carry characters up to
// U+FFFF in one to three bytes; decoded characters are 16-bit. Decoding
// reads the lead byte only for the length (continuation bytes are not
// checked; a four-byte lead is read as a three-byte sequence) but never
// reads or steps past a string's terminating zero.
#pragma once

#include <cstdint>

// The character at p.
uint16_t Utf8_Decode(const char* p);
// The character at *cursor; the cursor moves past it (never past a terminator).
uint16_t Utf8_DecodeAdvance(const char** cursor);
// Writes c as 1 to 3 bytes at *cursor and moves the cursor past them
// (a 0 writes the terminating zero).
void Utf8_EncodeAdvance(char** cursor, uint16_t c);
// 1 below 0x80, 2 below 0x800, else 3.
int Utf8_EncodedLength(uint16_t c);
// Number of characters before the terminator.
int Utf8_Length(const char* text);
// Ordering that ignores the case of ASCII letters: the difference of the
// first characters that differ after folding A-Z to a-z (taken unfolded),
// 0 when both texts end together.
int Utf8_Compare(const char* a, const char* b);
// Exact comparison of at most n characters: 0 when n characters match.
int Utf8_CompareN(const char* a, const char* b, int n);
// The first occurrence of part in text, or null. An empty part matches at
// the start of a non-empty text.
const char* Utf8_FindSubstring(const char* text, const char* part);
// The last character of the text whose code point is c1 or c2, the
// terminator counting as code point 0; null when there is none (or for a
// null text). The file-name helpers find the last separator or dot with it.
const char* Utf8_FindLastOfEither(const char* text, uint16_t c1, uint16_t c2);
