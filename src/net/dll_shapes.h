// The native call shapes of library functions, one typed function-pointer
// call per shape, generated at compile time.
//
// A mixed shape (0 to 4 arguments, each a real or a text) is named by its
// shape code: the units digit is the result (1 real, 2 text), and digit
// i + 1 is argument i (1 real, 2 text), so two reals and a real result give
// 111 and a real then a text with a real result 211. There are 62 of them.
// An all-real shape has 5 to 16 real arguments and either result.
//
// On this machine's one calling convention the reals travel in the
// floating-point registers and the texts in the integer registers, each
// class in argument order, then on the stack; calling through a pointer of
// the exact type lets the compiler place every argument as the callee
// expects it.
//
// Included by dll_call.cpp only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace dll_shapes {

// The staged arguments of one call: index i holds argument i as a double
// and as a text pointer; the record's types say which one is passed.
struct Staging {
  double reals[17];
  const char* texts[17];
};

// What a call returned: the field of the record's result type is set.
struct Returned {
  double real = 0.0;
  const char* text = nullptr;
};

using Procedure = void*;
using ShapeCall = void (*)(Procedure procedure, const Staging& staged, Returned* returned);

constexpr int32_t Digit(int32_t code, int32_t place) {
  for (; place > 0; --place) code /= 10;
  return code % 10;
}

constexpr int32_t Digits(int32_t code) {
  int32_t n = 0;
  for (; code > 0; code /= 10) ++n;
  return n;
}

template <int32_t Code, int32_t Place>
using ArgumentOf = std::conditional_t<Digit(Code, Place) == 2, const char*, double>;

template <int32_t Code, int32_t Place>
ArgumentOf<Code, Place> Pick(const Staging& staged) {
  if constexpr (Digit(Code, Place) == 2) {
    return staged.texts[Place - 1];
  } else {
    return staged.reals[Place - 1];
  }
}

template <int32_t Code, size_t... I>
void CallMixed(Procedure procedure, const Staging& staged, Returned* returned, std::index_sequence<I...>) {
  if constexpr (Digit(Code, 0) == 2) {
    using Function = const char* (*)(ArgumentOf<Code, static_cast<int32_t>(I) + 1>...);
    returned->text = reinterpret_cast<Function>(procedure)(Pick<Code, static_cast<int32_t>(I) + 1>(staged)...);
  } else {
    using Function = double (*)(ArgumentOf<Code, static_cast<int32_t>(I) + 1>...);
    returned->real = reinterpret_cast<Function>(procedure)(Pick<Code, static_cast<int32_t>(I) + 1>(staged)...);
  }
}

template <int32_t Code>
void MixedShape(Procedure procedure, const Staging& staged, Returned* returned) {
  CallMixed<Code>(procedure, staged, returned, std::make_index_sequence<Digits(Code) - 1>{});
}

// Every mixed shape code, ascending.
constexpr int32_t kMixedShapeCount = 62;
constexpr std::array<int32_t, kMixedShapeCount> MixedCodes() {
  std::array<int32_t, kMixedShapeCount> codes{};
  size_t at = 0;
  for (int32_t count = 0; count <= 4; ++count) {
    for (int32_t mask = 0; mask < (1 << count); ++mask) {
      for (int32_t result = 1; result <= 2; ++result) {
        int32_t code = result;
        int32_t place = 10;
        for (int32_t i = 0; i < count; ++i, place *= 10) code += place * ((mask >> i & 1) != 0 ? 2 : 1);
        codes[at++] = code;
      }
    }
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}
constexpr std::array<int32_t, kMixedShapeCount> kMixedCodes = MixedCodes();

struct MixedEntry {
  int32_t code;
  ShapeCall call;
};

template <size_t... K>
constexpr std::array<MixedEntry, kMixedShapeCount> MixedTable(std::index_sequence<K...>) {
  return {MixedEntry{kMixedCodes[K], &MixedShape<kMixedCodes[K]>}...};
}
constexpr std::array<MixedEntry, kMixedShapeCount> kMixedTable = MixedTable(std::make_index_sequence<kMixedShapeCount>{});

// The call of a mixed shape code; null for a code no shape has.
inline ShapeCall FindMixedShape(int32_t code) {
  const auto* at = std::lower_bound(kMixedTable.begin(), kMixedTable.end(), code,
                                    [](const MixedEntry& entry, int32_t wanted) { return entry.code < wanted; });
  return at != kMixedTable.end() && at->code == code ? at->call : nullptr;
}

// ------------------------------------------------------------ all reals

template <size_t>
using Real = double;

template <bool Text, size_t... I>
void CallReals(Procedure procedure, const Staging& staged, Returned* returned, std::index_sequence<I...>) {
  if constexpr (Text) {
    returned->text = reinterpret_cast<const char* (*)(Real<I>...)>(procedure)(staged.reals[I]...);
  } else {
    returned->real = reinterpret_cast<double (*)(Real<I>...)>(procedure)(staged.reals[I]...);
  }
}

template <size_t Count, bool Text>
void RealsShape(Procedure procedure, const Staging& staged, Returned* returned) {
  CallReals<Text>(procedure, staged, returned, std::make_index_sequence<Count>{});
}

constexpr int32_t kRealsFirst = 5;
constexpr int32_t kRealsLast = 16;

template <size_t... K>
constexpr std::array<std::array<ShapeCall, 2>, sizeof...(K)> RealsTable(std::index_sequence<K...>) {
  return {std::array<ShapeCall, 2>{&RealsShape<K + kRealsFirst, false>, &RealsShape<K + kRealsFirst, true>}...};
}
constexpr auto kRealsTable = RealsTable(std::make_index_sequence<kRealsLast - kRealsFirst + 1>{});

// The call of count reals (5 to 16) with a text result or not; null for
// another count.
inline ShapeCall FindRealsShape(int32_t count, bool text) {
  if (count < kRealsFirst || count > kRealsLast) return nullptr;
  return kRealsTable[static_cast<size_t>(count - kRealsFirst)][text ? 1 : 0];
}

}  // namespace dll_shapes
