// The golden texts of the data-structure text form, shared by its tests and
// by the writer of the fuzzer's seed corpus: for each row the kind of
// structure, the text a reader takes, whether it is read with the legacy
// flag, and the text the structure it gives writes back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ds_golden {

inline std::string Hex(const void* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<const uint8_t*>(bytes)[i]);
    text += pair;
  }
  return text;
}
// Little-endian fields, as the form stores them.
inline std::string I32(int32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  return Hex(b, 4);
}
inline std::string I64(int64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
  return Hex(b, 8);
}
inline std::string F64(double d) {
  int64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return I64(bits);
}
inline std::string Bytes(const std::string& s) { return Hex(s.data(), s.size()); }
// Value records.
inline std::string Num(double d) { return I32(0) + F64(d); }
inline std::string Str(const std::string& s) { return I32(1) + I32(static_cast<int32_t>(s.size())) + Bytes(s); }

enum class Kind { kList, kStack, kQueue, kMap, kPriority, kGrid };

struct Row {
  const char* name;
  Kind kind;
  std::string text;       // what is read
  bool legacy;            // read with the legacy flag
  std::string rewritten;  // what the structure read from it writes
};

inline std::vector<Row> Rows() {
  const std::string listHi = "2E0100000200000000000000000000000000F03F01000000020000006869";
  const std::string mapK = "920100000100000001000000010000006B00000000000000000000E03F";
  std::string queue = I32(202) + I32(3) + I32(1) + I32(16) + Num(1) + Num(2) + Num(3);
  for (int i = 3; i < 16; ++i) queue += Num(0);
  std::string grid = I32(602) + I32(3) + I32(2);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) grid += Num(10 * x + y);
  const std::string array = I32(2) + I32(2) + I32(1) + Num(1) + I32(2) + Str("x") + I32(2) + I32(0);
  const std::string everyKind = I32(302) + I32(8) + I32(7) + I32(-5) + I32(10) + I64(int64_t{1} << 40) + I32(13) +
                                F64(1) + I32(5) + I32(3) + I64(0x1234) + array + Str("") + Num(-0.25);
  return {
      {"list of 1 and hi", Kind::kList, listHi, false, listHi},
      {"map of k to 0.5", Kind::kMap, mapK, false, mapK},
      {"colon map", Kind::kMap, "1:6B:40,3:6B32:6869", false,
       I32(402) + I32(2) + Str("k") + Num(2) + Str("k2") + Str("hi")},
      {"list with a marked element", Kind::kList, I32(302) + I32(1) + "00000080", false,
       I32(302) + I32(1) + I32(5)},
      {"grid 3 x 2", Kind::kGrid, grid, false, grid},
      {"queue after a dequeue", Kind::kQueue, queue, false, queue},
      {"stack", Kind::kStack, I32(102) + I32(2) + Num(1) + Str("a"), false, I32(102) + I32(2) + Num(1) + Str("a")},
      {"priority", Kind::kPriority, I32(502) + I32(2) + Num(5) + Num(1) + Str("a") + Str("b"), false,
       I32(502) + I32(2) + Num(5) + Num(1) + Str("a") + Str("b")},
      {"list of every kind", Kind::kList, everyKind, false, everyKind},
      {"older list", Kind::kList, I32(301) + I32(3) + Num(1) + I32(7) + Str("a"), false,
       I32(302) + I32(3) + Num(1) + I32(7) + I32(0) + Str("a")},
      {"legacy stack", Kind::kStack, I32(102) + I32(2) + I32(1) + F64(9) + I32(2) + Bytes("hi") + I32(0) + F64(4) +
       I32(1) + Bytes("z"), true, I32(102) + I32(2) + Str("hi") + Num(4)},
  };
}

}  // namespace ds_golden
