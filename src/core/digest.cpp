/*
 * Computes checksums, hashes and base64 text over memory the caller supplies. MD5 and SHA-1 keep
 * their progress in a caller-owned context: Init must come first, then any number of Update calls
 * that gather input into 64-byte blocks, then Final, which pads and runs the last transform. The
 * CRC-32, MurmurHash3 and base64 functions keep nothing between calls; a CRC is continued by
 * passing the earlier result back in. What the functions share is constant tables, so separate
 * contexts don't affect each other.
 */
#include "core/digest.h"

#include <cstring>

namespace {

// n must stay within 1 to 31, since n = 0 would shift a 32-bit value by 32, which is undefined.
// The rotations used here run from 1 to 30.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word byte by byte, so p needs no alignment and the result is the same on any host:
// bytes 01 02 03 04 give 0x04030201.
inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Big-endian counterpart, used for SHA-1 words: bytes 01 02 03 04 give 0x01020304.
inline uint32_t LoadBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// ---- MD5 constants: K[i] = floor(|sin(i + 1)| x 2^32), and the rotations.
constexpr uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Indexed by round, then by step modulo 4: step 17 is in round 1 at position 1 and rotates by 9.
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// ---- CRC-32 tables, made at compile time: table 0 is the byte-wise table;
// table k gives the effect of a byte followed by k zero bytes, so that eight
// bytes are folded in at once (slicing by eight), with the same result as
// eight steps of table 0.
struct Crc32Tables {
  uint32_t entry[8][256];
};

constexpr Crc32Tables MakeCrc32Tables() {
  // The braces zero the tables; a constant expression may not read uninitialised entries.
  Crc32Tables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One step per bit, lowest first. For n = 128 seven plain shifts bring the set bit down to bit
    // 0, and the eighth yields 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables.entry[0][n] = c;
  }
  // Needs a separate pass: c & 0xFF can pick any entry of table 0, so that table must be complete
  // before table 1 is derived from it.
  for (uint32_t n = 0; n < 256; ++n) {
    for (int t = 1; t < 8; ++t) {
      const uint32_t c = tables.entry[t - 1][n];
      tables.entry[t][n] = tables.entry[0][c & 0xFF] ^ (c >> 8);
    }
  }
  return tables;
}

// Being constexpr, the tables are ready before any run-time initialiser, so a CRC may be taken
// during static construction.
constexpr Crc32Tables kCrc32 = MakeCrc32Tables();

// ---- Base64.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a base64 character, -1 for anything else.
int Base64Value(char c) {
  // The offsets follow the order of kBase64Alphabet, so 'b' gives 27 and '9' gives 61. The padding
  // sign '=' has no value and gives -1.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// ================================ MD5 ================================

void Md5Init(Md5Context* context) {
  context->state[0] = 0x67452301u;
  context->state[1] = 0xefcdab89u;
  context->state[2] = 0x98badcfeu;
  context->state[3] = 0x10325476u;
  // The bit count also tells Md5Update where the next byte goes in the block, so a context that
  // was not reset would start in mid-block.
  context->bitCount = 0;
  std::memset(context->block, 0, sizeof context->block);
  std::memset(context->digest, 0, sizeof context->digest);
}

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Each round visits the sixteen words in its own order through g: step 17 takes word (5 * 17 +
  // 1) & 15 = 6. The & 15 keeps g inside m.
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    const int round = i / 16;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    const uint32_t next = b + Rotl(a + f + kMd5K[i] + m[g], kMd5Shift[round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the incoming state, modulo 2^32, which chains each block to
  // those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Update(Md5Context* context, const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  // Bytes already waiting in the block, taken from the bit count: 80 bits are 10 bytes. It must be
  // read before the count is raised on the next line.
  size_t index = static_cast<size_t>((context->bitCount >> 3) & 63);
  context->bitCount += static_cast<uint64_t>(length) << 3;
  const size_t room = 64 - index;
  size_t i = 0;
  // Tops up the waiting block, then transforms whole blocks straight from the input without
  // copying. With 10 bytes waiting and 130 new ones, 54 fill the block, 64 are transformed in
  // place and 12 remain for the copy below.
  if (length >= room) {
    std::memcpy(context->block + index, input, room);
    Md5Transform(context->state, context->block);
    for (i = room; i + 63 < length; i += 64) Md5Transform(context->state, input + i);
    index = 0;
  }
  std::memcpy(context->block + index, input + i, length - i);
}

void Md5Final(Md5Context* context) {
  uint8_t lengthBytes[8];
  // The length is saved before padding, because the Md5Update calls below raise bitCount as well.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(context->bitCount >> (8 * i));
  static const uint8_t kPadding[64] = {0x80};
  const size_t index = static_cast<size_t>((context->bitCount >> 3) & 63);
  // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting it adds 53; with 60
  // waiting it adds 60, which spills into a further block. At least one byte is added, so the 0x80
  // mark is always present, and at most 64, the size of kPadding.
  const size_t padLength = index < 56 ? 56 - index : 120 - index;
  Md5Update(context, kPadding, padLength);
  Md5Update(context, lengthBytes, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) context->digest[4 * i + k] = static_cast<uint8_t>(context->state[i] >> (8 * k));
  }
}

// ================================ SHA-1 ================================

void Sha1Init(Sha1Context* context) {
  context->state[0] = 0x67452301u;
  context->state[1] = 0xEFCDAB89u;
  context->state[2] = 0x98BADCFEu;
  context->state[3] = 0x10325476u;
  context->state[4] = 0xC3D2E1F0u;
  context->lengthLow = 0;
  context->lengthHigh = 0;
  std::memset(context->block, 0, sizeof context->block);
  context->blockIndex = 0;
  context->computed = 0;
  context->corrupted = 0;
}

void Sha1Transform(Sha1Context* context) {
  static const uint32_t kK[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = LoadBE32(context->block + 4 * t);
  // Must run in ascending order, as each word depends on ones up to 16 places earlier.
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3],
           e = context->state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20) {
      f = (b & c) | (~b & d);
    } else if (t < 40) {
      f = b ^ c ^ d;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
    } else {
      f = b ^ c ^ d;
    }
    // t / 20 selects the constant for the current group of twenty steps: t = 45 uses kK[2].
    const uint32_t temp = Rotl(a, 5) + f + e + w[t] + kK[t / 20];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
  context->state[4] += e;
  // Sha1Update stores the next byte at blockIndex, so without this reset it would write past the
  // 64-byte block.
  context->blockIndex = 0;
}

void Sha1Update(Sha1Context* context, const void* bytes, size_t length) {
  if (length == 0 || bytes == nullptr) return;
  // Once padded, the state is a finished digest and can't absorb more input. The context is marked
  // instead, and Sha1Final then returns 0 until Sha1Init is called again.
  if (context->computed) {
    context->corrupted = 1;
    return;
  }
  if (context->corrupted) return;
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length && !context->corrupted; ++i) {
    context->block[context->blockIndex++] = input[i];
    context->lengthLow += 8;
    // The low word moves in steps of 8, so it wraps to exactly 0, after 2^29 bytes, and the carry
    // goes to the high word.
    if (context->lengthLow == 0) {
      ++context->lengthHigh;
      if (context->lengthHigh == 0) context->corrupted = 1;  // more than 2^64 bits
    }
    if (context->blockIndex == 64) Sha1Transform(context);
  }
}

void Sha1Pad(Sha1Context* context) {
  // 0x80, zeros up to 56 bytes of the last block (a block more when the
  // message leaves no room for the length), then the bit length big-endian.
  context->block[context->blockIndex++] = 0x80;
  // Checked after the 0x80 is stored: a last block of 55 bytes reaches 56 and still holds the
  // length, while one of 56 bytes reaches 57 and needs another block.
  if (context->blockIndex > 56) {
    while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
    Sha1Transform(context);
  }
  while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    context->block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
    context->block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
  }
  Sha1Transform(context);
}

int Sha1Final(Sha1Context* context) {
  if (context->corrupted) return 0;
  // Padding happens once; a repeated call returns 1 again with the state untouched. The message
  // bytes and the length are cleared, but the digest stays in state.
  if (!context->computed) {
    Sha1Pad(context);
    std::memset(context->block, 0, sizeof context->block);
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->computed = 1;
  }
  return 1;
}

// ================================ CRC-32 ================================

void Crc32_InitTable() {}

uint32_t Crc32_Update(const void* bytes, int64_t length, uint32_t crc) {
  if (bytes == nullptr || length < 1) return crc;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const auto& t = kCrc32.entry;
  for (; length >= 8; length -= 8, p += 8) {
    // The running CRC is 32 bits wide, so it affects just the first four of the eight bytes; the
    // high word enters the tables as read.
    const uint32_t low = crc ^ LoadLE32(p);
    const uint32_t high = LoadLE32(p + 4);
    // Each byte uses the table numbered by how many bytes follow it in the group: the first has
    // seven after it and uses t[7], the last uses t[0].
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; length > 0; --length, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32_Text(const char* text, size_t readable) {
  if (text == nullptr) return 0xFFFFFFFFu;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const auto& t = kCrc32.entry;
  uint32_t crc = 0xFFFFFFFFu;
  for (; readable >= 8; readable -= 8, p += 8) {
    const uint32_t low = LoadLE32(p);
    const uint32_t high = LoadLE32(p + 4);
    // A zero byte among the eight ends the text there: bytewise below.
    const auto hasZero = [](uint32_t w) { return ((w - 0x01010101u) & ~w & 0x80808080u) != 0; };
    // Stops before folding, so crc and p still stand at the start of this group and the steps
    // below finish it.
    if (hasZero(low) || hasZero(high)) break;
    const uint32_t x = crc ^ low;
    crc = t[7][x & 0xFF] ^ t[6][(x >> 8) & 0xFF] ^ t[5][(x >> 16) & 0xFF] ^ t[4][x >> 24] ^ t[3][high & 0xFF] ^
          t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  // Four more at once when the text holds them (a short key's tail).
  if (readable >= 4) {
    const uint32_t word = LoadLE32(p);
    if (((word - 0x01010101u) & ~word & 0x80808080u) == 0) {
      const uint32_t x = crc ^ word;
      crc = t[3][x & 0xFF] ^ t[2][(x >> 8) & 0xFF] ^ t[1][(x >> 16) & 0xFF] ^ t[0][x >> 24];
      p += 4;
    }
  }
  // Ends at the zero byte and does not consult readable, so the text must be terminated.
  for (; *p != 0; ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32_Buffer(const void* bytes, int64_t length) { return Crc32_Update(bytes, length, 0xFFFFFFFFu); }

uint32_t Crc32_String(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  return Crc32_Buffer(text, static_cast<int64_t>(std::strlen(text)));
}

// ============================ String hashing ============================

uint32_t MurmurHash3_32(const void* bytes, int64_t length, uint32_t seed) {
  constexpr uint32_t c1 = 0xcc9e2d51u;
  constexpr uint32_t c2 = 0x1b873593u;
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  // Null or negative input is hashed as empty, so neither the block loop nor the tail reads data.
  if (data == nullptr || length < 0) length = 0;
  const int64_t blocks = length / 4;
  uint32_t h1 = seed;
  for (int64_t i = 0; i < blocks; ++i) {
    uint32_t k1 = LoadLE32(data + 4 * i);
    k1 *= c1;
    k1 = Rotl(k1, 15);
    k1 *= c2;
    h1 ^= k1;
    h1 = Rotl(h1, 13);
    h1 = h1 * 5 + 0xe6546b64u;
  }
  const uint8_t* tail = data + 4 * blocks;
  uint32_t k1 = 0;
  // The one to three bytes after the last whole block are gathered by falling through to case 1,
  // which mixes them in. For length 7, tail[2], tail[1] and tail[0] are bytes 6, 5 and 4.
  switch (length & 3) {
    case 3: k1 ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
      k1 ^= tail[0];
      k1 *= c1;
      k1 = Rotl(k1, 15);
      k1 *= c2;
      h1 ^= k1;
      break;
    default: break;
  }
  // Mixing in the length separates inputs whose tails differ just by zero bytes; the shifts and
  // multiplications after it spread every bit over the result.
  h1 ^= static_cast<uint32_t>(length);
  h1 ^= h1 >> 16;
  h1 *= 0x85ebca6bu;
  h1 ^= h1 >> 13;
  h1 *= 0xc2b2ae35u;
  h1 ^= h1 >> 16;
  return h1;
}

uint32_t String_Hash(const char* text) {
  // Null hashes like "", and with seed 0 both give 0, although String_Equal tells them apart.
  const int64_t length = text != nullptr ? static_cast<int64_t>(std::strlen(text)) : 0;
  return MurmurHash3_32(text, length, 0);
}

bool String_Equal(const char* a, const char* b) {
  // Two nulls are equal; null and a string, even an empty one, are not. strcmp is never given a
  // null.
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

// ================================ Base64 ================================

void Base64_Encode(const void* bytes, int64_t length, char* output) {
  if (output == nullptr) return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  if (in == nullptr) length = 0;
  char* out = output;
  int64_t i = 0;
  for (; i + 2 < length; i += 3) {
    const uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
    *out++ = kBase64Alphabet[(v >> 18) & 63];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = kBase64Alphabet[(v >> 6) & 63];
    *out++ = kBase64Alphabet[v & 63];
  }
  const int64_t rest = length - i;
  // One byte left makes two characters and "==", two make three and "=": "M" becomes "TQ==" and
  // "Ma" becomes "TWE=". A negative length skips this too and leaves just the terminator.
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    *out++ = kBase64Alphabet[(v >> 18) & 63];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

int64_t Base64_Decode(const char* text, void* output, int64_t outputSize, bool terminate) {
  uint8_t* out = static_cast<uint8_t*>(output);
  // With a null output or a size below 2 the limit is 0, so nothing is stored and 0 is returned.
  const int64_t limit = out != nullptr && outputSize > 0 ? outputSize - 1 : 0;
  int64_t stored = 0;
  auto emit = [&](uint32_t byte) {
    // The cast keeps the low 8 bits, so callers shift without masking. Bytes beyond the limit are
    // dropped while decoding goes on.
    if (stored < limit) out[stored++] = static_cast<uint8_t>(byte);
  };
  if (text != nullptr) {
    uint32_t group = 0;
    int count = 0;
    for (const char* p = text; *p != '\0' && *p != '='; ++p) {
      const int value = Base64Value(*p);
      if (value < 0) break;
      group = group << 6 | static_cast<uint32_t>(value);
      if (++count == 4) {
        emit(group >> 16);
        emit(group >> 8);
        emit(group);
        group = 0;
        count = 0;
      }
    }
    // Two leftover characters carry 12 bits, of which the top 8 are a byte: "TQ" gives 1232, and
    // 1232 >> 4 is 77, 'M'. Three carry 18 bits and give two bytes. A single one holds just 6 bits
    // and is ignored.
    if (count == 2) {
      emit(group >> 4);
    } else if (count == 3) {
      emit(group >> 10);
      emit(group >> 2);
    }
  }
  if (terminate && stored < limit) out[stored] = 0;
  return stored;
}
