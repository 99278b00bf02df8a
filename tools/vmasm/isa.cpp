/*
 * Fixed tables, with lookups that translate between numeric codes and listing text in both
 * directions. The type, scope and comparison tables are indexed by the code itself, so an entry's
 * position is its meaning, and each parser scans the same table its name function reads. Names
 * therefore parse back to the code they came from. Nothing here changes at run time, and the calls
 * need no order.
 */
#include "vmasm/isa.h"

#include <string>

namespace vmasm::isa {

// The mnemonic is not a unique key: "call" stands at both 0x99 and 0xD9, and only the form tells
// them apart.
const Op kOps[] = {
    {0x05, "popv", 2, Form::PopV},       {0x07, "conv", 2, Form::Conv},      {0x08, "mul", 2, Form::Binary},
    {0x09, "div", 2, Form::Binary},      {0x0A, "rem", 2, Form::Binary},     {0x0B, "mod", 2, Form::Binary},
    {0x0C, "add", 2, Form::Binary},      {0x0D, "sub", 2, Form::Binary},     {0x0E, "and", 2, Form::Binary},
    {0x0F, "or", 2, Form::Binary},       {0x10, "xor", 2, Form::Binary},     {0x11, "neg", 2, Form::Unary},
    {0x12, "not", 2, Form::Unary},       {0x13, "shl", 2, Form::Binary},     {0x14, "shr", 2, Form::Binary},
    {0x15, "set", 2, Form::Set},         {0x45, "pop", 2, Form::Pop},        {0x80, "pushv", 1, Form::PushV},
    {0x84, "push.i", 1, Form::PushI},    {0x86, "dup", 1, Form::Dup},        {0x99, "call", 1, Form::CallV},
    {0x9C, "ret", 1, Form::Plain},       {0x9D, "exit", 1, Form::Plain},     {0x9E, "popz", 1, Form::Plain},
    {0xB6, "b", 0, Form::Branch},        {0xB7, "bt", 0, Form::Branch},      {0xB8, "bf", 0, Form::Branch},
    {0xBA, "pushenv", 0, Form::PushEnv}, {0xBB, "popenv", 0, Form::PopEnv},  {0xC0, "push", 1, Form::Push},
    {0xC1, "push.l", 1, Form::PushShort}, {0xC2, "push.g", 1, Form::PushShort},
    {0xC3, "push.b", 1, Form::PushShort}, {0xD9, "call", 1, Form::CallI},    {0xFF, "break", 0, Form::Break},
};
const int kOpCount = static_cast<int>(sizeof(kOps) / sizeof(kOps[0]));

// Returns a pointer into the static table, or null for an opcode with no row, such as 0x06.
const Op* FindOp(uint8_t opcode) {
  for (const Op& op : kOps) {
    if (op.opcode == opcode) return &op;
  }
  return nullptr;
}

int OperandSize(int type) {
  static const int kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  // Only the low four bits count, so a first nibble must already be shifted down: 0x52 reads as
  // type 2.
  return kSizes[type & 15];
}

namespace {
const char* const kSuffixes[16] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u", "t10", "t11", "t12", "t13", "t14", "e"};
const char* const kScopes[14] = {"self",  "other",       "all",  "noone",      "global",  "globalorself", "local",
                                 "localorself", "prop", "elem", "scopechain", "closure", "arg",          "unset"};
const char* const kSetKinds[16] = {nullptr, "lt",  "le",  "eq", "ne",  "ge",  "gt",   "jlt",
                                   "jgt",   "jle", "jge", "in", "jeq", "jne", "jseq", "jsne"};
}  // namespace

const char* SuffixName(int type) { return kSuffixes[type & 15]; }

std::optional<int> ParseSuffix(std::string_view text) {
  for (int t = 0; t < 16; ++t) {
    if (text == kSuffixes[t]) return t;
  }
  if (text.size() >= 2 && text.size() <= 3 && text[0] == 't') {
    int n = 0;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // Rejects a leading zero: "t05" fails, while "t5" gives 5 and "t15" gives 15, the type printed
    // as "e".
    if (text.size() == 3 && text[1] == '0') return std::nullopt;
    if (n <= 15) return n;
  }
  return std::nullopt;
}

const char* ScopeName(int32_t scope) {
  // Scope -5 reads index 4, "global"; ParseScopeName reverses this with -(4 + 1).
  if (scope <= -1 && scope >= -14) return kScopes[-scope - 1];
  return nullptr;
}

std::optional<int32_t> ParseScopeName(std::string_view text) {
  for (int i = 0; i < 14; ++i) {
    if (text == kScopes[i]) return -(i + 1);
  }
  return std::nullopt;
}

const char* SetKindName(int kind) { return kind >= 1 && kind <= 15 ? kSetKinds[kind] : nullptr; }

std::optional<int> ParseSetKind(std::string_view text) {
  // Starts at 1 because entry 0 is null and must not be compared as a string.
  for (int k = 1; k < 16; ++k) {
    if (text == kSetKinds[k]) return k;
  }
  return std::nullopt;
}

}  // namespace vmasm::isa
