// Standard digests and encodings: MD5 (RFC 1321), SHA-1 (FIPS 180-1 /
// RFC 3174), the table CRC-32 of the reflected polynomial 0xEDB88320,
// MurmurHash3 (x86, 32-bit) for name hashing, and base64 (RFC 4648).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- MD5 ----
struct Md5Context {
  uint32_t state[4];
  uint64_t bitCount;   // message length in bits
  uint8_t block[64];   // input not yet transformed
  uint8_t digest[16];  // filled by Md5Final
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* bytes, size_t length);
// Pads, transforms the rest and leaves the 16-byte digest in context->digest.
void Md5Final(Md5Context* context);
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

// ---- SHA-1 ----
struct Sha1Context {
  uint32_t state[5];  // the digest words H0..H4 once computed
  uint32_t lengthLow;   // message length in bits, low word
  uint32_t lengthHigh;  // and high word
  uint8_t block[64];
  int32_t blockIndex;
  int32_t computed;
  int32_t corrupted;
};

void Sha1Init(Sha1Context* context);
// Marks the context corrupted when called after the digest was computed or
// when the bit count overflows 64 bits.
void Sha1Update(Sha1Context* context, const void* bytes, size_t length);
// 1 when the digest is in context->state, 0 for a corrupted context.
int Sha1Final(Sha1Context* context);
void Sha1Pad(Sha1Context* context);
void Sha1Transform(Sha1Context* context);

// ---- CRC-32 ----
// Kept for the start-up sequence, which calls it: the tables are made at
// compile time.
void Crc32_InitTable();
// Table-driven reflected update, no inversion before or after; a length
// below 1 returns crc unchanged.
uint32_t Crc32_Update(const void* bytes, int64_t length, uint32_t crc);
// Crc32_Update from 0xFFFFFFFF: the complement of the usual CRC-32.
uint32_t Crc32_Buffer(const void* bytes, int64_t length);
// The same over a string's bytes; 0xFFFFFFFF for null or "".
uint32_t Crc32_String(const char* text);
// Crc32_String of a text of which at least `readable` bytes may be read
// (its length, when it holds no zero byte before it): the same result, the
// text read eight bytes at a time without measuring it first.
uint32_t Crc32_Text(const char* text, size_t readable);

// ---- String hashing ----
uint32_t MurmurHash3_32(const void* bytes, int64_t length, uint32_t seed);
// MurmurHash3_32 of the string's bytes with seed 0.
uint32_t String_Hash(const char* text);
bool String_Equal(const char* a, const char* b);

// ---- Base64 ----
// Writes 4 x ceil(length / 3) characters and a terminator.
void Base64_Encode(const void* bytes, int64_t length, char* output);
// Decodes up to the end of the text, a '=' or the first character that is
// not a letter, digit, '+' or '/'. At most outputSize - 1 bytes are stored;
// with terminate set a zero byte follows them when it lands before the
// output's last byte. Returns the number of bytes stored.
int64_t Base64_Decode(const char* text, void* output, int64_t outputSize, bool terminate);
