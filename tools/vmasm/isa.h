// The instruction set as the assembler and the lister see it: every opcode
// with its mnemonic, the number of type suffixes the listing prints after it
// and the shape of its operand text; the type suffixes, scope names and
// comparison kinds. Internal to the vmasm library.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vmasm::isa {

enum class Form {
  Binary,     // mul div rem mod add sub and or xor shl shr: [mode=N] [unsigned] (shr)
  Unary,      // neg not: [mode=N]
  Conv,       // conv: [mode=N]
  Set,        // set: comparison kind
  Pop,        // pop: variable [nodelete], or for the .e destination "D, E"
  PopV,       // popv: scope
  PushV,      // pushv: scope
  PushI,      // push.i: 16-bit immediate
  Dup,        // dup: N | pick N | swap A, B
  CallV,      // call without operand: argc=N
  CallI,      // call with operand: NAME(argc=N)
  Plain,      // ret exit popz: nothing
  Branch,     // b bt bf: target
  PushEnv,    // pushenv: [object] target
  PopEnv,     // popenv: target | break
  Push,       // push: constant of the type, or variable
  PushShort,  // push.l push.g push.b: variable
  Break,      // break: 16-bit value
};

struct Op {
  uint8_t opcode;
  const char* name;  // as the listing prints it, without suffixes
  int suffixes;      // 0, 1 (first type nibble) or 2 (first, then second)
  Form form;
};

// All instructions, in opcode order.
extern const Op kOps[];
extern const int kOpCount;

const Op* FindOp(uint8_t opcode);

// The interpreter's operand bytes by first type nibble (type 7 has 4).
int OperandSize(int type);

// Suffix text without the dot: "d" "f" "i" "l" "b" "v" "s" "ds" "~" "u"
// "t10".."t14" "e"; ParseSuffix also takes "t0".."t15".
const char* SuffixName(int type);
std::optional<int> ParseSuffix(std::string_view text);

// Named scopes -1 .. -14 ("self" ... "unset"); null / nullopt otherwise.
const char* ScopeName(int32_t scope);
std::optional<int32_t> ParseScopeName(std::string_view text);
constexpr int32_t kScopeGlobal = -5;
constexpr int32_t kScopeLocal = -7;
constexpr int32_t kScopeLocalOrSelf = -8;
constexpr int32_t kScopeClosure = -12;
constexpr int32_t kScopeArgument = -13;

// Comparison kinds 1 .. 15 of "set" ("lt" ... "sne"); null / nullopt otherwise.
const char* SetKindName(int kind);
std::optional<int> ParseSetKind(std::string_view text);

}  // namespace vmasm::isa
