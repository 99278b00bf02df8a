// Arithmetic and logic instructions on typed stack entries, their
// script-object modes (the mode nibble: the library's conversions and
// errors), and the two discarding pops.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/error_report.h"
#include "core/instance.h"
#include "core/js_convert.h"
#include "core/js_number.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "core/vm/vm_internal.h"
#include "core/with_iterator.h"

namespace {

// Names why an operand was refused. Resolve picks a member from the kind of a value it could not
// turn into a number or string, Binary picks String for typed string entries, and ProblemText
// turns the member into the wording that ReportProblem formats.
enum class Problem { None, Array, Pointer, Undefined, Malformed, String };

// None falls into the default and gives an empty text, so callers can format the result without a
// null check.
const char* ProblemText(Problem problem) {
  switch (problem) {
    case Problem::Array:
      return "illegal array use";
    case Problem::Pointer:
      return "illegal pointer use";
    case Problem::Undefined:
      return "undefined value";
    case Problem::Malformed:
      return "Malformed variable";
    case Problem::String:
      return "Execution Engine - Cannot operate on string type";
    default:
      return "";
  }
}

// How each handler words the problems of its operands.
enum class Style { Add, Sub, Mul, Div, And, Or, XorShr, Shl };

// The room of the result by written pair (left nibble high): 8 bytes for a
// double or int64 entry, 16 for a value, 4 for an int32 or bool entry and 8
// for a string entry (a pointer); 0 when the pair reserves nothing.
struct SlotTable {
  int8_t size[256];
};
// Pairs are hexadecimal with the left type high: 0x25 is an int32 on the left and a value on the
// right. The eight double, int32 and int64 combinations in the first loop give 8 bytes for every
// operator. 0x22 is not among them, so an operator has to list it as narrow to reserve its 4
// bytes.
constexpr SlotTable MakeSlots(std::initializer_list<int> values, std::initializer_list<int> narrow) {
  SlotTable table{};
  for (int pair : {0x00, 0x02, 0x03, 0x20, 0x23, 0x30, 0x32, 0x33}) table.size[pair] = 8;
  for (int pair : values) table.size[pair] = 16;
  for (int pair : narrow) table.size[pair] = pair == 0x66 ? 8 : 4;
  return table;
}
constexpr SlotTable kAddSlots = MakeSlots({0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55, 0x56, 0x65}, {0x22, 0x66});
// 0x56 and 0x65 keep 16 bytes here although a string entry is refused: after the error a zero
// value is still pushed for them. 0x66 is not listed, so subtracting two string entries reports
// the error and pushes nothing.
constexpr SlotTable kSubSlots = MakeSlots({0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55, 0x56, 0x65}, {0x22});
constexpr SlotTable kDivSlots = MakeSlots({0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55}, {0x22});
constexpr SlotTable kXorSlots = MakeSlots({0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55}, {0x22, 0x44});
// Unlike the xor table this one lists 0x45 and 0x54, because BitwiseRule has a rule for a bool
// entry against a double, which a value operand may resolve to. The result then fills a 16-byte
// value slot.
constexpr SlotTable kAndSlots = MakeSlots({0x05, 0x25, 0x35, 0x45, 0x50, 0x52, 0x53, 0x54, 0x55}, {0x22, 0x44});
// 0x35 and 0x53 are absent, yet a value shifted by an int64 entry still computes. PushResult then
// writes an 8-byte entry instead of a value: 24 bytes are popped and 8 pushed.
constexpr SlotTable kShiftSlots = MakeSlots({0x05, 0x25, 0x50, 0x52, 0x55}, {0x22, 0x44});

// Describes one operator to the shared code. Binary looks up the room of the result here and
// Resolve asks whether a string may pass, while the name and style shape only the error texts.
struct OpInfo {
  const char* name;
  Style style;
  bool strings;  // string values take part (add, mul)
  // Indexed by the types written in the instruction, not by the types the operands resolve to, so
  // the stack layout after the instruction does not depend on what a value held at run time.
  const SlotTable* slots;
};

constexpr OpInfo kAdd{"DoAdd", Style::Add, true, &kAddSlots};
constexpr OpInfo kSub{"DoSub", Style::Sub, false, &kSubSlots};
constexpr OpInfo kMul{"DoMul", Style::Mul, true, &kAddSlots};
constexpr OpInfo kDiv{"DoDiv", Style::Div, false, &kDivSlots};
constexpr OpInfo kRem{"DoRem", Style::Div, false, &kDivSlots};
constexpr OpInfo kMod{"DoMod", Style::Div, false, &kDivSlots};
constexpr OpInfo kAnd{"DoAnd", Style::And, false, &kAndSlots};
constexpr OpInfo kOr{"DoOr", Style::Or, false, &kAndSlots};
constexpr OpInfo kXor{"DoXor", Style::XorShr, false, &kXorSlots};
constexpr OpInfo kShl{"DoShl", Style::Shl, false, &kShiftSlots};
constexpr OpInfo kShr{"DoShr", Style::XorShr, false, &kShiftSlots};

// side 1: the right operand (on top), 2: the left one.
void ReportProblem(VMExec* frame, const OpInfo& op, int side, Problem problem, bool stringEntry) {
  const char* text = ProblemText(problem);
  const bool string = problem == Problem::String;
  switch (op.style) {
    case Style::Add:
      VM_Error(frame, "%s :%d: %s", op.name, side, text);
      return;
    case Style::Sub:
      if (string) VM_Error(frame, "%s :: %s", op.name, text);
      else VM_Error(frame, "%s :%d: %s", op.name, side, text);
      return;
    case Style::Mul:
      // Multiplication leaves out the operator name and the side number. An array on the left
      // reads "Variable is malformed", whereas one on the right reads "illegal array use".
      if (problem == Problem::Malformed || (problem == Problem::Array && side == 2)) VM_Error(frame, "Variable is malformed");
      else VM_Error(frame, "%s", text);
      return;
    case Style::Div:
      if (string && (stringEntry || side == 2)) VM_Error(frame, "%s :: %s", op.name, text);
      else VM_Error(frame, "%s :%d: %s", op.name, side, text);
      return;
    case Style::And:
      if (string && stringEntry) VM_Error(frame, "%s :: %s", op.name, text);
      else VM_Error(frame, "%s :%d: %s", op.name, side, text);
      return;
    case Style::Or:
      if (string && side == 1 && stringEntry) VM_Error(frame, "%s :: %s", op.name, text);
      else VM_Error(frame, "%s :%d: %s", op.name, side, text);
      return;
    case Style::XorShr:
      VM_Error(frame, "%s :%d: %s", op.name, side, text);
      return;
    case Style::Shl:
      if (side == 1) VM_Error(frame, "%s :: %s", op.name, text);
      else VM_Error(frame, "%s :2: %s", op.name, text);
      return;
  }
}

void ReportNoRule(VMExec* frame, const OpInfo& op) {
  if (op.style == Style::Sub) VM_Error(frame, "DoSub:: Execution Error");
  else VM_Error(frame, "%s :: Execution Error", op.name);
}

using Operand = VMOperand;

// Resolves a popped value operand for the computation; a refused value is
// released and reported.
bool Resolve(VMExec* frame, const OpInfo& op, int side, Operand* operand) {
  // Typed entries pass untouched, string entries included; Binary refuses those afterwards for
  // operators without a string rule.
  if (operand->type != VM_TYPE_VARIABLE) return true;
  if (VM_ResolveValue(operand)) {
    // VM_ResolveValue has rewritten the operand's type to what the value held, so a string that
    // came out of a value is recognised by its type here.
    if (operand->type != VM_TYPE_STRING || op.strings) return true;
    StringRef_ReleaseIfSet(operand->s);
    // The string reference was given up one line above. Type -1 stops the operand from still
    // counting as a string when Binary passes it to VM_ReleaseOperand at the end.
    operand->type = -1;
    ReportProblem(frame, op, side, Problem::String, false);
    return false;
  }
  Problem problem;
  // The kind has to be read before VM_ReleaseOperand below gives the value up; only the small enum
  // is carried over into the report.
  switch (operand->value.kind) {
    case VALUE_ARRAY:
      problem = Problem::Array;
      break;
    case VALUE_PTR:
      problem = Problem::Pointer;
      break;
    case VALUE_UNDEFINED:
      problem = Problem::Undefined;
      break;
    default:
      problem = Problem::Malformed;
      break;
  }
  VM_ReleaseOperand(operand);
  ReportProblem(frame, op, side, problem, false);
  return false;
}

// The result of a computation.
struct Result {
  int32_t type = -1;  // as Operand; -1 none
  union {
    double d;
    int32_t i;
    int64_t l;
    SStringRef* s;
  };
  // Zeroing the 64-bit member clears the other members as well, so a result that no rule fills in
  // has an all-zero payload.
  Result() : l(0) {}
};

inline uint32_t ResultKind(int32_t type) {
  switch (type) {
    case VM_TYPE_INT32:
      return VALUE_INT32;
    case VM_TYPE_INT64:
      return VALUE_INT64;
    case VM_TYPE_STRING:
      return VALUE_STRING;
    case VM_TYPE_BOOL:
      return VALUE_BOOL;
    // A double lands here, and so does type -1 of a failed computation. A failed 16-byte slot
    // therefore reads as the real number 0.
    default:
      return VALUE_REAL;
  }
}

// Writes the result in the slot the written pair reserves, directly below
// where the left operand began (`end`). A 16-byte slot takes a value of the
// result's kind (a left-hand value leaves its flags word there); a typed
// slot an entry of the result's type. A pair without a slot that still
// computes gets an entry of the result's size, so nothing is written outside
// the popped room. A slot whose computation failed holds zeros.
uint8_t* PushResult(uint8_t* end, int32_t slot, bool leftValue, const Result& result) {
  if (slot == 16) {
    uint8_t* at = end - 16;
    SValue value;
    // The flags are read from the stack before the memcpy below overwrites them. This works
    // because a left value occupied exactly the 16 bytes that end at `end`, with its payload at
    // offset 0, flags at 8 and kind at 12.
    value.flags = leftValue ? VM_Load<uint32_t>(at + 8) : 0;
    value.kind = ResultKind(result.type);
    value.v64 = 0;
    switch (result.type) {
      case VM_TYPE_INT32:
        value.v32 = result.i;
        break;
      case VM_TYPE_INT64:
        value.v64 = result.l;
        break;
      case VM_TYPE_STRING:
        value.str = result.s;
        break;
      case VM_TYPE_BOOL:
        // A bool inside a value is kept as the double 1.0 or 0.0, unlike a bool entry on the
        // stack, which is a 32-bit integer.
        value.real = result.i != 0 ? 1.0 : 0.0;
        break;
      case VM_TYPE_DOUBLE:
        value.real = result.d;
        break;
      default:
        break;
    }
    std::memcpy(at, &value, 16);
    return at;
  }
  switch (result.type) {
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      VM_Store<int32_t>(end - 4, result.i);
      return end - 4;
    case VM_TYPE_INT64:
      VM_Store<int64_t>(end - 8, result.l);
      return end - 8;
    case VM_TYPE_STRING:
      VM_Store<SStringRef*>(end - 8, result.s);
      return end - 8;
    case VM_TYPE_DOUBLE:
      VM_Store<double>(end - 8, result.d);
      return end - 8;
    default:
      // No result was computed: the reserved room is zeroed, so the stack keeps the depth that the
      // written pair calls for. Binary returns before this for a slot of 0.
      std::memset(end - slot, 0, static_cast<size_t>(slot));
      return end - slot;
  }
}

// Packs two types as the tables do: int32 (2) on the left and double (0) on the right give 0x20.
// Binary filters out negative types before a rule can call this.
inline int32_t Pair(const Operand& left, const Operand& right) { return left.type << 4 | right.type; }

inline double AsDouble(const Operand& o) { return VM_OperandDouble(o); }
inline int64_t AsInt64(const Operand& o) { return VM_OperandInt64(o); }

// Keeps the low 32 bits by going through unsigned types: 2147483648 becomes -2147483648.
inline int32_t Wrap32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

enum class Arith { Add, Sub, Mul };

// The numeric rules shared by add, sub and mul.
bool NumericRule(Arith op, const Operand& left, const Operand& right, Result* out) {
  const int32_t pair = Pair(left, right);
  switch (pair) {
    case 0x00:
    case 0x02:
    case 0x03:
    case 0x20:
    case 0x30: {
      const double a = AsDouble(left);
      const double b = AsDouble(right);
      out->type = VM_TYPE_DOUBLE;
      out->d = op == Arith::Add ? a + b : op == Arith::Sub ? a - b : a * b;
      return true;
    }
    case 0x22: {
      // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined in C++:
      // 2147483647 + 1 gives -2147483648. The int64 pairs below do the same in 64 bits.
      const auto a = static_cast<uint32_t>(left.i);
      const auto b = static_cast<uint32_t>(right.i);
      out->type = VM_TYPE_INT32;
      out->i = static_cast<int32_t>(op == Arith::Add ? a + b : op == Arith::Sub ? a - b : a * b);
      return true;
    }
    case 0x23:
    case 0x32:
    case 0x33: {
      const auto a = static_cast<uint64_t>(AsInt64(left));
      const auto b = static_cast<uint64_t>(AsInt64(right));
      out->type = VM_TYPE_INT64;
      out->l = static_cast<int64_t>(op == Arith::Add ? a + b : op == Arith::Sub ? a - b : a * b);
      return true;
    }
    default:
      return false;
  }
}

// A holder's text and its length (a holder's length is that of its text).
inline const char* TextOf(const SStringRef* holder, size_t* length) {
  if (holder == nullptr || holder->text == nullptr) {
    *length = 0;
    return "";
  }
  *length = static_cast<size_t>(holder->length);
  return holder->text;
}

// A holder's length, 0 for none.
inline size_t LengthOf(const SStringRef* holder) {
  return holder != nullptr && holder->text != nullptr ? static_cast<size_t>(holder->length) : 0;
}

// Builds a new holder and leaves both inputs alone. The joined length is cast to 32 bits, so
// callers run VM_JoinFits first. If malloc fails, null is returned and becomes the string pointer
// of the result.
SStringRef* Concat(const SStringRef* left, const SStringRef* right) {
  size_t la;
  size_t lb;
  const char* a = TextOf(left, &la);
  const char* b = TextOf(right, &lb);
  auto* holder = static_cast<SStringRef*>(std::malloc(sizeof(SStringRef)));
  if (holder == nullptr) return nullptr;
  StringRef_Allocate(holder, static_cast<int32_t>(la + lb));
  std::memcpy(holder->text, a, la);
  // One byte more than the right text is copied, which brings the terminator along: "ab" and "cd"
  // copy 2 and then 3 bytes.
  std::memcpy(holder->text + la, b, lb + 1);
  return holder;
}

// Whether the operand's reference is the string's only one.
inline bool Unshared(const Operand& operand) {
  return operand.type == VM_TYPE_STRING && operand.s != nullptr && operand.s->refCount == 1 &&
         operand.s->text != nullptr;
}

// left + right, for the operands of an add, which are released after it. A
// string held by nothing but its operand (one just pushed or made) becomes
// the result, so no new holder is made; its text block takes the result
// too when it has room for it. So does a left string that the variable the
// sum is stored into holds besides its operand (s = s + t): the store lets
// go of that reference.
SStringRef* Join(const VMExec* frame, Operand& left, Operand& right) {
  // Left is preferred, since appending does not have to move the text already there. For `s = s +
  // s` the variable and both operands hold the string, three references in all, so neither test
  // passes and Concat makes a new string.
  const bool leftTaken = Unshared(left) || (left.type == VM_TYPE_STRING && VM_StoreNextReplaces(frame, left.s));
  Operand* taken = leftTaken ? &left : Unshared(right) ? &right : nullptr;
  if (taken == nullptr) return Concat(left.s, right.s);
  size_t la;
  size_t lb;
  // Texts and lengths are fetched before `taken->s` is cleared below, because after that the taken
  // operand no longer leads to its holder.
  const char* a = TextOf(left.s, &la);
  const char* b = TextOf(right.s, &lb);
  SStringRef* holder = taken->s;
  // Binary releases both operands once the sum is computed. Without clearing the pointer that
  // release would drop the very reference which is now the result's.
  taken->s = nullptr;  // the result has the operand's reference
  if (taken == &left) VM_AppendToString(holder, b, lb);
  else VM_PrependToString(holder, a, la);
  return holder;
}

// Gives `count` copies of the text as a new string: 3 and "ab" need 6 bytes plus a terminator and
// yield "ababab". A count of zero or less, or an empty text, yields a new empty string. The length
// comes from strlen, so copying stops at the first zero byte.
SStringRef* Repeat(VMExec* frame, int32_t count, const SStringRef* text) {
  const char* piece = text != nullptr && text->text != nullptr ? text->text : "";
  const size_t length = std::strlen(piece);
  if (count <= 0 || length == 0) return StringRef_Create("");
  // The product is formed in 64 bits and tested against the limit before it is narrowed to 32 bits
  // for the allocation; a narrowed product could pass for a small size.
  const uint64_t total = uint64_t{length} * static_cast<uint64_t>(count);
  if (total > VM_LONGEST_TEXT) {
    // Longer than a string's length can say.
    VM_Error(frame, "DoMul :: string repetition of %llu bytes is too long", static_cast<unsigned long long>(total));
    return StringRef_Create("");
  }
  auto* buffer = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(total + 1), "Files/Code/VM_Exec",
                                                         __LINE__, true));
  for (int32_t k = 0; k < count; ++k) std::memcpy(buffer + k * length, piece, length);
  buffer[total] = '\0';
  SStringRef* holder = StringRef_Create(buffer);
  // The buffer is only a work area: the holder is made from it first, then the buffer goes back to
  // the memory manager that supplied it.
  MemoryManager::Free(buffer);
  return holder;
}

// The typed path shared by every two-operand handler.
template <typename Compute>
uint8_t* Binary(const OpInfo& op, uint32_t word, uint8_t* stack, VMExec* frame, Compute compute) {
  const int32_t writtenRight = VM_Type1(word);
  const int32_t writtenLeft = VM_Type2(word);
  Operand right;
  Operand left;
  // The right operand was pushed last, so it lies on top. `end` finishes up just past the left
  // operand, and PushResult measures the result's slot downwards from there.
  uint8_t* end = VM_PopOperand(writtenRight, stack, &right);
  end = VM_PopOperand(writtenLeft, end, &left);
  // Both operands are resolved even when the right one fails, so two bad operands give two
  // reports, right before left.
  const bool rightOk = Resolve(frame, op, 1, &right);
  const bool leftOk = Resolve(frame, op, 2, &left);
  Result result;
  if (rightOk && leftOk) {
    // String entries are refused by the handlers without a string rule.
    const bool rightString = right.type == VM_TYPE_STRING && !right.fromValue;
    const bool leftString = left.type == VM_TYPE_STRING && !left.fromValue;
    if (!op.strings && (rightString || leftString)) {
      ReportProblem(frame, op, rightString ? 1 : 2, Problem::String, true);
    } else if (right.type < 0 || left.type < 0 || !compute(left, right, &result)) {
      // Clears any type the rule may have set, so that PushResult writes zeros instead of a
      // half-made result.
      result.type = -1;
      ReportNoRule(frame, op);
    }
  }
  VM_ReleaseOperand(&right);
  VM_ReleaseOperand(&left);
  // The mask keeps the index within the 256 entries of the table.
  const int32_t slot = op.slots->size[(writtenLeft << 4 | writtenRight) & 0xFF];
  // Nothing is reserved and nothing was computed, so the operands are simply gone. Adding two bool
  // entries (0x44) takes this way: "DoAdd :: Execution Error" is reported and the stack is 8 bytes
  // shorter.
  if (slot == 0 && result.type < 0) return end;
  return PushResult(end, slot, writtenLeft == VM_TYPE_VARIABLE, result);
}

// ------------------------------------------------------------ script-object modes
//
// The operands are read into values (right first); the conversions are the
// script object library's (0 success, 1 not convertible: the handler throws
// its type error, other: an exception is on its way and nothing is pushed).

struct ModeTexts {
  const char* unsetLeft;
  const char* unsetRight;
  const char* convertLeft;
  const char* convertRight;
};

uint8_t* PopValues(uint32_t word, uint8_t* stack, SValue* left, SValue* right) {
  VM_SetUnset(right);
  VM_SetUnset(left);
  stack = VM_StackToValue(right, VM_Type1(word), stack);
  return VM_StackToValue(left, VM_Type2(word), stack);
}

// Pushes a 16-byte value entry (the value moves onto the stack).
uint8_t* PushValue(uint8_t* stack, VMExec* frame, const SValue* value) {
  stack = VM_Reserve(stack, frame, 16);
  VM_PutValue(stack - 16, value);
  return stack - 16;
}

// False when an operand is unset (the reference error is thrown).
bool BothSet(const SValue* left, const SValue* right, const ModeTexts& texts) {
  if (Value_Kind(left) == VALUE_UNSET) {
    VM_ThrowReferenceError(texts.unsetLeft);
    return false;
  }
  if (Value_Kind(right) == VALUE_UNSET) {
    VM_ThrowReferenceError(texts.unsetRight);
    return false;
  }
  return true;
}

// Converts both operands (left first); false when one failed.
using Converter = int (*)(SValue*, const SValue*);
// Writes `a` and `b` only for conversions that succeeded, and the right operand is not converted
// when the left one failed. Only status 1 throws here; for any other failure an exception is
// already under way and a second one would cover it.
bool ConvertBoth(Converter convertLeft, Converter convertRight, const SValue* left,
                 const SValue* right, double* a, double* b, const ModeTexts& texts) {
  SValue x;
  VM_SetNumber(&x, JS_NaN());
  int status = convertLeft(&x, left);
  if (status == 0) {
    *a = x.real;
    status = convertRight(&x, right);
    if (status == 0) {
      *b = x.real;
      return true;
    }
    if (status == 1) VM_ThrowTypeError(texts.convertRight);
    return false;
  }
  if (status == 1) VM_ThrowTypeError(texts.convertLeft);
  return false;
}

inline double ModeNaN() { return JS_NaN(); }

// ToInteger as a converter with a status, for the shift modes (which throw
// their own TypeError when the number conversion fails).
int ToIntegerNumber(SValue* out, const SValue* value) {
  const int status = JS_ToNumber(out, value);
  if (status == 0) out->real = JS_IntegerOf(out->real);
  return status;
}

// The script remainder around fmod.
double ScriptRemainder(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || std::isinf(a) || b == 0.0) return ModeNaN();
  if (std::isinf(b) || a == 0.0) return a;
  return std::fmod(a, b);
}

// Numeric modes: ToNumber (or ToInt32 / ToInteger) of both, then `apply`.
template <typename Apply>
uint8_t* NumericMode(uint32_t word, uint8_t* stack, VMExec* frame, const ModeTexts& texts,
                     Converter convertLeft, Converter convertRight, Apply apply) {
  SValue left;
  SValue right;
  // Popping copies the operands into `left` and `right`, which must be freed on both outcomes;
  // hence the two Value_Free calls come before the test of `ok`.
  uint8_t* end = PopValues(word, stack, &left, &right);
  double a = 0.0;
  double b = 0.0;
  const bool ok = BothSet(&left, &right, texts) &&
                  ConvertBoth(convertLeft, convertRight, &left, &right, &a, &b, texts);
  Value_Free(&left);
  Value_Free(&right);
  // An error has been thrown: the operands stay popped and no result is pushed, unlike the typed
  // path, which can leave a zeroed slot.
  if (!ok) return end;
  SValue result;
  VM_SetNumber(&result, apply(a, b));
  return PushValue(end, frame, &result);
}

inline int32_t Int32Of(double x) { return static_cast<int32_t>(x); }  // x is already a ToInt32 result
// The low 32 bits of an integral double, read as unsigned.
inline uint32_t Uint32Of(double x) {
  if (!std::isfinite(x)) return 0;
  double wrapped = std::fmod(x, 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<uint32_t>(wrapped);
}

// Adds by the script language's rules: both operands become primitives, and if either is then a
// string both are joined as text, otherwise they are added as numbers. So "1" + 2 gives "12",
// while 1 + 2 gives 3. One value is pushed on success and none after an error.
uint8_t* AddMode1(uint32_t word, uint8_t* stack, VMExec* frame) {
  SValue left;
  SValue right;
  uint8_t* end = PopValues(word, stack, &left, &right);
  SValue pl;
  SValue pr;
  VM_SetUnset(&pl);
  VM_SetUnset(&pr);
  SValue result;
  bool ok = false;
  const ModeTexts texts{"could not find variable before '+' operator", "could not find variable after '+' operator",
                        "Could not convert left-hand-side of add operator to a number",
                        "Could not convert right-hand-side of add operator to a number"};
  if (BothSet(&left, &right, texts)) {
    int status = F_JS_ToPrimitive(&pl, &left, JS_HINT_NONE);
    if (status == 1) VM_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
    if (status == 0) {
      status = F_JS_ToPrimitive(&pr, &right, JS_HINT_NONE);
      if (status == 1) VM_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
    }
    // The choice is made on the primitives, not on the original operands, since an object may turn
    // into a string.
    if (status == 0 && (Value_Kind(&pl) == VALUE_STRING || Value_Kind(&pr) == VALUE_STRING)) {
      SValue sl;
      SValue sr;
      VM_SetUnset(&sl);
      VM_SetUnset(&sr);
      if (JS_ToString(&sl, &pl) == 0 && JS_ToString(&sr, &pr) == 0) {
        result.flags = 0;
        result.kind = VALUE_STRING;
        result.v64 = 0;
        // A sum that is too long has been reported by VM_JoinFits and an empty string takes its
        // place, so a value is still pushed. Concat is used rather than Join, so the result does
        // not depend on `sl` and `sr`, which are freed just below.
        result.str = VM_JoinFits(frame, LengthOf(sl.str), LengthOf(sr.str)) ? Concat(sl.str, sr.str)
                                                                             : StringRef_Create("");
        ok = true;
      }
      Value_Free(&sl);
      Value_Free(&sr);
    } else if (status == 0) {
      double a = 0.0;
      double b = 0.0;
      if (ConvertBoth(&JS_ToNumber, &JS_ToNumber, &pl, &pr, &a, &b, texts)) {
        VM_SetNumber(&result, a + b);
        ok = true;
      }
    }
  }
  // Every route through the function comes by here. The primitives were set to unset at the start,
  // so freeing them is in order even when a conversion was not reached.
  Value_Free(&pl);
  Value_Free(&pr);
  Value_Free(&left);
  Value_Free(&right);
  return ok ? PushValue(end, frame, &result) : end;
}

// "neg" and "not" in modes 1 and 2: one value popped, a value or (logical
// not) a bool entry pushed.
uint8_t* UnaryMode(uint32_t word, uint8_t* stack, VMExec* frame, bool isNot) {
  const int32_t mode = VM_Mode(word);
  SValue value;
  VM_SetUnset(&value);
  uint8_t* end = VM_StackToValue(&value, VM_Type1(word), stack);
  if (Value_Kind(&value) == VALUE_UNSET) {
    VM_ThrowReferenceError(isNot ? (mode == 1 ? "could not find lhs variable in logical not"
                                                     : "could not find lhs variable in binary not")
                                        : (mode == 1 ? "could not find lhs variable in unary-"
                                                     : "could not find lhs variable in unary - #2"));
    return end;
  }
  if (isNot && mode == 1) {
    const bool truth = JS_ToBoolean(&value);
    Value_Free(&value);
    // The operand may have been as small as the result or larger, but the room is requested in
    // either case before the entry is stored.
    end = VM_Reserve(end, frame, 4);
    VM_Store<int32_t>(end - 4, truth ? 0 : 1);
    return end - 4;
  }
  SValue number;
  VM_SetNumber(&number, JS_NaN());
  const int status = isNot ? JS_ToInt32(&number, &value) : JS_ToNumber(&number, &value);
  Value_Free(&value);
  if (status != 0) {
    if (status == 1)
      VM_ThrowTypeError(isNot ? "Unary ~ could not convert expr to a number"
                                     : "Unary - could not convert expr to a number");
    return end;
  }
  double x = number.real;
  if (isNot) x = static_cast<double>(~Int32Of(x));
  else if (mode == 1) x = std::isnan(x) ? ModeNaN() : -x;
  SValue result;
  VM_SetNumber(&result, x);
  return PushValue(end, frame, &result);
}

// A zero divisor: reported, and the result's room is kept with a zero
// payload.
inline bool DivideByZero(VMExec* frame, const OpInfo& op, Result* out, int32_t type) {
  VM_Error(frame, "%s :: Divide by zero", op.name);
  out->type = type;
  out->l = 0;
  return true;
}

// The integer pairs of div, rem and mod: 0x22 in 32 bits, the int64 pairs
// in 64 bits (an int32 side sign-extended, a double side truncated). A zero
// divisor is reported; the smallest integer by -1 wraps in the quotient and
// leaves 0 as the remainder.
bool IntegerRule(VMExec* frame, const OpInfo& op, const Operand& l, const Operand& r, bool remainder, Result* out) {
  if (Pair(l, r) == 0x22) {
    if (r.i == 0) return DivideByZero(frame, op, out, VM_TYPE_INT32);
    out->type = VM_TYPE_INT32;
    // -1 is kept away from the machine division, since the smallest integer divided by -1 is
    // undefined in C++. Negating in 64 bits and wrapping gives -2147483648 for -2147483648.
    if (r.i == -1) out->i = remainder ? 0 : Wrap32(-int64_t{l.i});
    else out->i = remainder ? l.i % r.i : l.i / r.i;
    return true;
  }
  const int64_t b = AsInt64(r);
  // The test comes after the conversion to int64, so a double divisor of 0.5 truncates to 0 and is
  // reported as a zero divisor as well.
  if (b == 0) return DivideByZero(frame, op, out, VM_TYPE_INT64);
  const int64_t a = AsInt64(l);
  out->type = VM_TYPE_INT64;
  if (b == -1) out->l = remainder ? 0 : static_cast<int64_t>(0 - static_cast<uint64_t>(a));
  else out->l = remainder ? a % b : a / b;
  return true;
}

// `apply` works on 64-bit integers for all numeric pairs and the result is brought back to the
// type the pair calls for. Doubles are truncated on the way in: 6.7 & 3.0 is computed as 6 & 3 and
// gives 2.0.
bool BitwiseRule(VMExec* frame, const OpInfo& op, const Operand& left, const Operand& right, Result* out,
                 int64_t (*apply)(int64_t, int64_t)) {
  (void)frame;
  switch (Pair(left, right)) {
    case 0x00:
    case 0x02:
    case 0x03:
    case 0x20:
    case 0x30:
      out->type = VM_TYPE_DOUBLE;
      out->d = static_cast<double>(apply(AsInt64(left), AsInt64(right)));
      return true;
    case 0x22:
      out->type = VM_TYPE_INT32;
      // Both int32 sides are sign-extended for `apply`, so the low 32 bits kept here equal those
      // of a 32-bit operation.
      out->i = Wrap32(apply(left.i, right.i));
      return true;
    case 0x23:
    case 0x32:
    case 0x33:
      out->type = VM_TYPE_INT64;
      out->l = apply(AsInt64(left), AsInt64(right));
      return true;
    case 0x04:
    case 0x40:
      // Exclusive or has no rule for a bool with a double; false makes Binary report an execution
      // error.
      if (op.style == Style::XorShr) return false;
      {
        // DoOr takes a bool entry as 1 only when it is exactly 1.
        const Operand& flag = left.type == VM_TYPE_BOOL ? left : right;
        const Operand& number = left.type == VM_TYPE_BOOL ? right : left;
        const int64_t bit = op.style == Style::Or ? (flag.i == 1 ? 1 : 0) : int64_t{flag.i};
        const int64_t other = AsInt64(number);
        out->type = VM_TYPE_DOUBLE;
        out->d = static_cast<double>(left.type == VM_TYPE_BOOL ? apply(bit, other) : apply(other, bit));
      }
      return true;
    // Two bool entries are compared as truth values and `apply` is not used, so any nonzero entry
    // counts as true and the result is exactly 0 or 1.
    case 0x44: {
      const bool a = left.i != 0;
      const bool b = right.i != 0;
      out->type = VM_TYPE_BOOL;
      if (op.style == Style::And) out->i = a && b;
      else if (op.style == Style::Or) out->i = a || b;
      else out->i = a != b;
      return true;
    }
    default:
      return false;
  }
}

// Shift counts: 32-bit shifts modulo 32, 64-bit shifts by the low 8 bits of
// the count (64 or more shifts everything out).
bool ShiftRule(const Operand& left, const Operand& right, Result* out, bool rightShift, bool clearTop) {
  const int32_t pair = Pair(left, right);
  const bool thirtyTwo = pair == 0x20 || pair == 0x22;
  const bool withDouble = pair == 0x00 || pair == 0x02 || pair == 0x03 || pair == 0x20 || pair == 0x30;
  const bool sixtyFour = pair == 0x23 || pair == 0x32 || pair == 0x33 || (withDouble && !thirtyTwo);
  if (!thirtyTwo && !sixtyFour) return false;
  const int64_t count = AsInt64(right);
  if (thirtyTwo) {
    const int32_t value = left.i;
    // The count wraps at the width, so shifting an int32 1 left by 33 shifts by 1 and gives 2.
    const int32_t n = static_cast<int32_t>(count & 31);
    uint32_t bits;
    if (rightShift) {
      bits = static_cast<uint32_t>(value >> n);
      if (clearTop) bits &= 0x7FFFFFFFu;
    } else {
      // Shifting the unsigned form lets bits fall off the top and keeps negative values out of a
      // signed left shift.
      bits = static_cast<uint32_t>(value) << n;
    }
    if (pair == 0x22) {
      out->type = VM_TYPE_INT32;
      out->i = static_cast<int32_t>(bits);
    } else {
      out->type = VM_TYPE_DOUBLE;
      out->d = rightShift ? static_cast<double>(bits) : static_cast<double>(static_cast<int32_t>(bits));
    }
    return true;
  }
  const int64_t value = AsInt64(left);
  // Only the low byte of the count is used: 64 shifts all bits out, while 256 becomes 0 and leaves
  // the value unchanged.
  const uint32_t n = static_cast<uint32_t>(count) & 0xFF;
  uint64_t bits;
  if (rightShift) {
    // C++ does not define a shift by 64 or more, so its outcome is chosen here: all ones for a
    // negative value and 0 for the rest, as if the sign went on filling in.
    bits = static_cast<uint64_t>(n >= 64 ? (value < 0 ? -1 : 0) : value >> n);
    if (clearTop) bits &= 0x7FFFFFFFFFFFFFFFull;
  } else {
    bits = n >= 64 ? 0 : static_cast<uint64_t>(value) << n;
  }
  if (withDouble) {
    out->type = VM_TYPE_DOUBLE;
    out->d = rightShift ? static_cast<double>(bits) : static_cast<double>(static_cast<int64_t>(bits));
  } else {
    out->type = VM_TYPE_INT64;
    out->l = static_cast<int64_t>(bits);
  }
  return true;
}


}  // namespace

// A text that outgrows a small block moves to one of twice its need (still
// a pool cell), so that a string built by short appends moves a few times
// only; a longer text gets a block of its exact size.
constexpr size_t kDoubledTextLimit = 128;

// Extends the holder's text where it stands, so every owner of the holder sees the change; Join
// calls it only when that is acceptable. `text` must not lie in the holder's own block, because a
// growing text frees that block before `text` is copied.
void VM_AppendToString(SStringRef* holder, const char* text, size_t length) {
  const size_t start = holder->text != nullptr ? static_cast<size_t>(holder->length) : 0;
  const size_t total = start + length;
  // The capacity must exceed the new length by at least one byte for the terminator, hence <=
  // rather than <.
  if (holder->text == nullptr || MemoryManager::BlockCapacity(holder->text) <= total) {
    const size_t need = total + 1;
    // Joining 10 and 5 characters needs 16 bytes and gets 32, so later appends up to a length of
    // 31 stay in place. A text needing 200 bytes gets 200.
    auto* grown = static_cast<char*>(VD_MALLOC(need <= kDoubledTextLimit ? 2 * need : need));
    if (start > 0) std::memcpy(grown, holder->text, start);
    VD_FREE(holder->text);
    holder->text = grown;
  }
  std::memcpy(holder->text + start, text, length);
  holder->text[total] = '\0';
  holder->length = static_cast<int32_t>(total);
}

// Counterpart of VM_AppendToString for a left text put before the holder's own; again `text` must
// not point into the holder's block, since the move below would overwrite it.
void VM_PrependToString(SStringRef* holder, const char* text, size_t length) {
  const size_t start = holder->text != nullptr ? static_cast<size_t>(holder->length) : 0;
  const size_t total = start + length;
  if (holder->text != nullptr && MemoryManager::BlockCapacity(holder->text) > total) {
    // The ranges may overlap, so memmove is needed. The extra byte moves the terminator along with
    // the old text.
    std::memmove(holder->text + length, holder->text, start + 1);
    std::memcpy(holder->text, text, length);
  } else {
    const size_t need = total + 1;
    auto* grown = static_cast<char*>(VD_MALLOC(need <= kDoubledTextLimit ? 2 * need : need));
    std::memcpy(grown, text, length);
    if (start > 0) std::memcpy(grown + length, holder->text, start);
    grown[total] = '\0';
    VD_FREE(holder->text);
    holder->text = grown;
  }
  holder->length = static_cast<int32_t>(total);
}

namespace {

// The cell of an object's variable when it has one (none is made).
const SValue* ExistingCell(VXObjectBase* object, int32_t slot) {
  if (object == nullptr || slot < 0) return nullptr;
  if (object->m_slots != nullptr)
    return static_cast<uint32_t>(slot) < static_cast<uint32_t>(object->m_slotCount) ? &object->m_slots[slot] : nullptr;
  if (object->m_variables == nullptr) return nullptr;
  SValue** cell = object->m_variables->FindValue(slot);
  return cell != nullptr ? *cell : nullptr;
}

}  // namespace

// Peeks at the instruction after the current one to learn whether it overwrites the variable that
// holds this string. Only then may Join change a string with two owners: nothing runs between the
// sum and the store that could read the variable's old text. It reads only, and any doubt gives
// false.
bool VM_StoreNextReplaces(const VMExec* frame, const SStringRef* holder) {
  // Exactly two references are needed: one is the operand's and the other must prove to be the
  // variable's in the last line. With more owners somebody else would see the text change.
  if (holder == nullptr || holder->refCount != 2 || holder->text == nullptr || g_GcEnabled) return false;
  const int32_t at = frame->pc;
  // Eight bytes have to remain in the code: the instruction word and the variable reference after
  // it.
  if (frame->code == nullptr || at < 0 || frame->codeSize - at < 8) return false;
  const uint32_t word = VM_Load<uint32_t>(frame->code + at);
  const uint32_t ref = VM_Load<uint32_t>(frame->code + at + 4);
  // pop.v.v of a whole variable whose scope the word gives.
  if ((word & 0xFFFF0000u) != 0x45550000u || (ref & 0xE0000000u) != 0xA0000000u) return false;
  const int32_t id = static_cast<int32_t>(ref & 0x0FFFFFFFu);
  // Ids below the base name built-in variables, whose stores do not go into an object's slot.
  if (id < VARIABLE_ID_BASE) return false;
  VXObjectBase* object = nullptr;
  // The low 16 bits are the signed scope code. Other scopes, the global one among them, give
  // false, and the sum is then made without reusing the variable's string.
  switch (static_cast<int16_t>(word & 0xFFFF)) {
    case SCOPE_LOCAL: object = frame->locals; break;
    case SCOPE_SELF: object = frame->self; break;
    case SCOPE_OTHER: object = frame->other; break;
    default: return false;
  }
  const SValue* cell = ExistingCell(object, id - VARIABLE_ID_BASE);
  // The variable must hold this very holder. An equal text in another holder would mean that the
  // second reference belongs to someone else.
  return cell != nullptr && Value_Kind(cell) == VALUE_STRING && cell->str == holder;
}

// Called before a join because the length of a holder is a 32-bit integer. On false the error is
// already reported and callers put an empty string in place of the sum.
bool VM_JoinFits(VMExec* frame, size_t left, size_t right) {
  if (VM_LIKELY(left + right <= VM_LONGEST_TEXT)) return true;  // each under 2^31: no wrap
  VM_Error(frame, "DoAdd :: string concatenation of %llu bytes is too long",
           static_cast<unsigned long long>(left) + right);
  return false;
}

// ------------------------------------------------------------ handlers

VM_HANDLER(DoAdd) {
  (void)operand;
  // Mode 1 follows the script rules and may join strings. Mode 2 converts both sides to numbers
  // whatever they are, so "1" and "2" add up to 3 there.
  if (VM_UNLIKELY(VM_Mode(word) == 1)) return AddMode1(word, stack, frame);
  if (VM_UNLIKELY(VM_Mode(word) == 2))
    return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '+'", "could not find variable after '+'",
                                                 "Could not convert left-hand-side of add operator to a number # 2",
                                                 "Could not convert right-hand-side of add operator to a number # 2"}, &JS_ToNumber, &JS_ToNumber,
                       [](double a, double b) { return a + b; });
  return Binary(kAdd, word, stack, frame, [frame](Operand& l, Operand& r, Result* out) {
    if (l.type == VM_TYPE_STRING && r.type == VM_TYPE_STRING) {
      out->type = VM_TYPE_STRING;
      // The operands are passed as non-const, because Join may take one of their strings for the
      // result. True is returned for an oversized sum as well, so Binary adds no second error.
      out->s = VM_JoinFits(frame, LengthOf(l.s), LengthOf(r.s)) ? Join(frame, l, r) : StringRef_Create("");
      return true;
    }
    return NumericRule(Arith::Add, l, r, out);
  });
}

VM_HANDLER(DoSub) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) == 1))
    return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '-'", "could not find variable after '-'",
                                                 "Could not convert left-hand-side of subtraction operator to a number",
                                                 "Could not convert right-hand-side of subtraction operator to a number"}, &JS_ToNumber, &JS_ToNumber,
                       [](double a, double b) { return a - b; });
  return Binary(kSub, word, stack, frame,
                [](const Operand& l, const Operand& r, Result* out) { return NumericRule(Arith::Sub, l, r, out); });
}

VM_HANDLER(DoMul) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) == 1))
    return NumericMode(word, stack, frame, ModeTexts{"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                                 "Could not convert left-hand-side of '*' operator to a number",
                                                 "Could not convert right-hand-side of '*' operator to a number"}, &JS_ToNumber, &JS_ToNumber,
                       [](double a, double b) { return a * b; });
  return Binary(kMul, word, stack, frame, [frame](const Operand& l, const Operand& r, Result* out) {
    // A string can be repeated only when the count is on the left and is a double or int32: 3 *
    // "ab" gives "ababab" and 2.9 * "ab" gives "abab". "ab" * 3 has no rule and is reported as an
    // execution error.
    if (r.type == VM_TYPE_STRING && (l.type == VM_TYPE_DOUBLE || l.type == VM_TYPE_INT32)) {
      const int32_t count = l.type == VM_TYPE_DOUBLE ? Real_TruncToInt32(l.d) : l.i;
      out->type = VM_TYPE_STRING;
      out->s = Repeat(frame, count, r.s);
      return true;
    }
    if (l.type == VM_TYPE_STRING || r.type == VM_TYPE_STRING) return false;
    return NumericRule(Arith::Mul, l, r, out);
  });
}

VM_HANDLER(DoDiv) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) == 1))
    return NumericMode(word, stack, frame, ModeTexts{"could not find lhs variable on div", "could not find lhs variable on div",
                                                 "Could not convert left-hand-side of '*' operator to a number",
                                                 "Could not convert right-hand-side of '*' operator to a number"}, &JS_ToNumber, &JS_ToNumber,
                       [](double a, double b) { return a / b; });
  return Binary(kDiv, word, stack, frame, [frame](const Operand& l, const Operand& r, Result* out) {
    switch (Pair(l, r)) {
      case 0x00:
      case 0x02:
      case 0x03:
      case 0x20:
      case 0x30:
        out->type = VM_TYPE_DOUBLE;
        // With a double on either side a zero divisor is not reported; the floating-point division
        // yields an infinity or NaN. Integer pairs go to IntegerRule, so 7 / 2 gives 3, while 7 /
        // 2.0 gives 3.5.
        out->d = AsDouble(l) / AsDouble(r);
        return true;
      case 0x22:
      case 0x23:
      case 0x32:
      case 0x33:
        return IntegerRule(frame, kDiv, l, r, false, out);
      default:
        return false;
    }
  });
}

// Computes the whole quotient, not the remainder, which is DoMod's part: 7.9 and 2.0 are cut to 7
// and 2 and give 3.0. There is no branch on the mode, so the instruction takes the typed path
// whatever the mode nibble says.
VM_HANDLER(DoRem) {
  (void)operand;
  return Binary(kRem, word, stack, frame, [frame](const Operand& l, const Operand& r, Result* out) {
    const int32_t pair = Pair(l, r);
    switch (pair) {
      case 0x00:
      case 0x02:
      case 0x20:
      case 0x30: {
        // Both sides are cut to integers before dividing, so a double divisor between -1 and 1
        // counts as zero.
        const int64_t b = AsInt64(r);
        if (b == 0) {
          return DivideByZero(frame, kRem, out, VM_TYPE_DOUBLE);
        }
        const int64_t a = AsInt64(l);
        out->type = VM_TYPE_DOUBLE;
        // An int32 with a double divides in 32 bits, so the divisor can change once more when it
        // is narrowed; that is why it is tested for zero a second time.
        if (pair == 0x20) {
          const auto a32 = static_cast<int32_t>(a);
          const auto b32 = static_cast<int32_t>(b);
          // A divisor whose low 32 bits are zero divides by zero here.
          if (b32 == 0) return DivideByZero(frame, kRem, out, VM_TYPE_DOUBLE);
          out->d = b32 == -1 ? -static_cast<double>(a32) : static_cast<double>(a32 / b32);
        } else {
          // Dividing by -1 is done as a double negation, which keeps the smallest int64 out of an
          // integer division that would overflow.
          out->d = b == -1 ? -static_cast<double>(a) : static_cast<double>(a / b);
        }
        return true;
      }
      case 0x03:
      case 0x22:
      case 0x23:
      case 0x32:
      case 0x33:
        return IntegerRule(frame, kRem, l, r, false, out);
      default:
        return false;
    }
  });
}

VM_HANDLER(DoMod) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) == 1))
    return NumericMode(word, stack, frame, ModeTexts{"could not find lhs variable on mod", "could not find lhs variable on mod",
                                                 "Could not convert left-hand-side of '%' operator to a number",
                                                 "Could not convert right-hand-side of '%' operator to a number"}, &JS_ToNumber, &JS_ToNumber,
                       [](double a, double b) { return ScriptRemainder(a, b); });
  return Binary(kMod, word, stack, frame, [frame](const Operand& l, const Operand& r, Result* out) {
    switch (Pair(l, r)) {
      case 0x00:
      case 0x02:
      case 0x03:
      case 0x20:
      case 0x30: {
        const double b = AsDouble(r);
        // A double divisor closer to zero than 1e-10 counts as zero, so 5 mod 1e-11 is reported.
        // Divisors that came from integers are compared exactly.
        const bool zero = r.type == VM_TYPE_DOUBLE ? std::fabs(b) < 1e-10 : b == 0.0;
        if (zero) {
          return DivideByZero(frame, kMod, out, VM_TYPE_DOUBLE);
        }
        out->type = VM_TYPE_DOUBLE;
        // fmod keeps the fraction and the sign of the dividend: 5.5 mod 2 gives 1.5 and -7.5 mod 2
        // gives -1.5.
        out->d = std::fmod(AsDouble(l), b);
        return true;
      }
      case 0x22:
      case 0x23:
      case 0x32:
      case 0x33:
        return IntegerRule(frame, kMod, l, r, true, out);
      default:
        return false;
    }
  });
}

VM_HANDLER(DoAnd) {
  (void)operand;
  // Any nonzero mode takes the script rules. JS_ToInt32 has brought both sides into int32 range,
  // which makes the casts in the lambda well defined.
  if (VM_UNLIKELY(VM_Mode(word) != 0))
    return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '&'", "could not find variable after '&'",
                                                 "DoAdd - could not convert lhs expr to a number",
                                                 "DoAdd - could not convert rhs expr to a number"}, &JS_ToInt32, &JS_ToInt32,
                       [](double a, double b) { return static_cast<double>(Int32Of(a) & Int32Of(b)); });
  return Binary(kAnd, word, stack, frame, [frame](const Operand& l, const Operand& r, Result* out) {
    return BitwiseRule(frame, kAnd, l, r, out, [](int64_t a, int64_t b) { return a & b; });
  });
}

VM_HANDLER(DoOr) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) != 0))
    return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '|'", "could not find variable after '|'",
                                                 "DoOr - could not convert lhs expr to a number",
                                                 "DoOr - could not convert rhs expr to a number"}, &JS_ToInt32, &JS_ToInt32,
                       [](double a, double b) { return static_cast<double>(Int32Of(a) | Int32Of(b)); });
  return Binary(kOr, word, stack, frame, [frame](const Operand& l, const Operand& r, Result* out) {
    return BitwiseRule(frame, kOr, l, r, out, [](int64_t a, int64_t b) { return a | b; });
  });
}

VM_HANDLER(DoXor) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) != 0))
    return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '^'", "could not find variable after '^'",
                                                 "DoXor - could not convert lhs expr to a number",
                                                 "DoXor - could not convert rhs expr to a number"}, &JS_ToInt32, &JS_ToInt32,
                       [](double a, double b) { return static_cast<double>(Int32Of(a) ^ Int32Of(b)); });
  return Binary(kXor, word, stack, frame, [frame](const Operand& l, const Operand& r, Result* out) {
    return BitwiseRule(frame, kXor, l, r, out, [](int64_t a, int64_t b) { return a ^ b; });
  });
}

VM_HANDLER(DoShl) {
  (void)operand;
  // In the script modes the count is reduced to its low 5 bits, so shifting 1 by 33 gives 2. The
  // shift runs on the unsigned form and the result is read back as signed.
  if (VM_UNLIKELY(VM_Mode(word) != 0))
    return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '<<'", "could not find variable after '<<'",
                                                 "DoOr - could not convert lhs expr to a number",
                                                 "DoOr - could not convert rhs expr to a number"}, &JS_ToInt32, &JS_ToInt32,
                       [](double a, double b) { return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(Int32Of(a)) << (Uint32Of(b) & 31))); });
  return Binary(kShl, word, stack, frame,
                [](const Operand& l, const Operand& r, Result* out) { return ShiftRule(l, r, out, false, false); });
}

VM_HANDLER(DoShr) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) != 0)) {
    // Bit 15 of the word selects the unsigned shift: -8 by 1 is read as 4294967288 and gives
    // 2147483644. Without the bit the sign is kept and -8 by 1 gives -4.
    if ((word & 0x8000) != 0)
      return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '>>'", "could not find variable after '>>'",
                                                 "DoOr - could not convert lhs expr to a number #1",
                                                 "DoOr - could not convert rhs expr to a number #1"}, &ToIntegerNumber, &ToIntegerNumber,
                       [](double a, double b) { return static_cast<double>(Uint32Of(a) >> (Uint32Of(b) & 31)); });
    return NumericMode(word, stack, frame, ModeTexts{"could not find variable before '>>'", "could not find variable after '>>'",
                                                 "DoOr - could not convert lhs expr to a number #2",
                                                 "DoOr - could not convert rhs expr to a number #2"}, &JS_ToInt32, &ToIntegerNumber,
                       [](double a, double b) { return static_cast<double>(Int32Of(a) >> (Uint32Of(b) & 31)); });
  }
  // The same bit in the typed path makes ShiftRule clear the sign bit of the shifted value.
  const bool clearTop = (word & 0x8000) != 0;
  return Binary(kShr, word, stack, frame, [clearTop](const Operand& l, const Operand& r, Result* out) {
    return ShiftRule(l, r, out, true, clearTop);
  });
}

VM_HANDLER(DoNeg) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) == 1 || VM_Mode(word) == 2)) return UnaryMode(word, stack, frame, false);
  // The entry is rewritten where it lies, so its type, size and the stack pointer stay the same.
  // After an error the entry is left as it was.
  switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
      VM_Store<double>(stack, -VM_Load<double>(stack));
      break;
    case VM_TYPE_FLOAT:
      VM_Store<float>(stack, -VM_Load<float>(stack));
      break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      // Subtracting from an unsigned zero avoids signed overflow; the smallest int32 stays
      // -2147483648.
      VM_Store<int32_t>(stack, static_cast<int32_t>(0u - VM_Load<uint32_t>(stack)));
      break;
    case VM_TYPE_INT64:
      VM_Store<int64_t>(stack, static_cast<int64_t>(0u - VM_Load<uint64_t>(stack)));
      break;
    case VM_TYPE_STRING:
      VM_Error(frame, "DoNeg :: Execution Engine - Cannot operate on string type");
      break;
    case VM_TYPE_VARIABLE: {
      SValue value;
      std::memcpy(&value, stack, 16);
      switch (value.kind) {
        // Both kinds keep their payload as a double, so one negation serves the two.
        case VALUE_REAL:
        case VALUE_BOOL:
          value.real = -value.real;
          break;
        case VALUE_INT32:
          value.v32 = static_cast<int32_t>(0u - static_cast<uint32_t>(value.v32));
          break;
        case VALUE_INT64:
          value.v64 = static_cast<int64_t>(0u - static_cast<uint64_t>(value.v64));
          break;
        case VALUE_ARRAY:
          VM_Error(frame, "DoNeg :1: illegal array use");
          return stack;
        case VALUE_PTR:
          VM_Error(frame, "DoNeg :1: illegal pointer use");
          return stack;
        case VALUE_UNDEFINED:
          VM_Error(frame, "DoNeg :1: undefined value");
          return stack;
        case VALUE_STRING:
          VM_Error(frame, "DoNeg :1: Execution Engine - Cannot operate on string type");
          return stack;
        default:
          VM_Error(frame, "DoNeg :1: Malformed variable");
          return stack;
      }
      // A raw copy is enough, because only number and bool kinds get this far and those carry no
      // reference to count.
      std::memcpy(stack, &value, 16);
      break;
    }
    default:
      break;
  }
  return stack;
}

VM_HANDLER(DoNot) {
  (void)operand;
  if (VM_UNLIKELY(VM_Mode(word) == 1 || VM_Mode(word) == 2)) return UnaryMode(word, stack, frame, true);
  switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
      // The fraction is cut off before the complement: 2.7 becomes 2 and then -3.0.
      VM_Store<double>(stack, static_cast<double>(~Real_TruncToInt64(VM_Load<double>(stack))));
      break;
    case VM_TYPE_FLOAT:
      VM_Store<float>(stack, static_cast<float>(~Real_TruncToInt32(VM_Load<float>(stack))));
      break;
    case VM_TYPE_INT32:
      VM_Store<int32_t>(stack, ~VM_Load<int32_t>(stack));
      break;
    case VM_TYPE_INT64:
      VM_Store<int64_t>(stack, ~VM_Load<int64_t>(stack));
      break;
    case VM_TYPE_BOOL:
      // A bool entry gets a logical not, so any nonzero entry becomes 0; a complement of the bits
      // would turn 1 into -2.
      VM_Store<int32_t>(stack, VM_Load<int32_t>(stack) == 0 ? 1 : 0);
      break;
    case VM_TYPE_STRING:
      VM_Error(frame, "DoNot :: Execution Engine - Cannot operate on string type");
      break;
    case VM_TYPE_VARIABLE: {
      SValue value;
      std::memcpy(&value, stack, 16);
      switch (value.kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
          value.real = static_cast<double>(~Real_TruncToInt64(value.real));
          break;
        case VALUE_INT32:
          value.v32 = ~value.v32;
          break;
        case VALUE_INT64:
          value.v64 = ~value.v64;
          break;
        case VALUE_ARRAY:
          VM_Error(frame, "DoNot :: illegal array use");
          return stack;
        case VALUE_STRING:
          VM_Error(frame, "DoNot :: Execution Engine - Cannot operate on string type");
          return stack;
        default:
          VM_Error(frame, "DoNot :: Malformed variable");
          return stack;
      }
      std::memcpy(stack, &value, 16);
      break;
    }
    default:
      break;
  }
  return stack;
}

VM_HANDLER(DoPopNull) {
  // This handler also receives instructions with opcode 0xFF, which are no pops at all and go on
  // to DoBreak with their low 16 bits as a signed-free number from 0 to 65535.
  if (VM_Opcode(word) == 0xFF) return DoBreak(static_cast<int32_t>(word & 0xFFFF), word, stack, operand, frame, true);
  switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
      return stack + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      return stack + 4;
    case VM_TYPE_VARIABLE:
      if (VM_UNLIKELY(VM_Load<uint32_t>(stack + 12) == VALUE_UNSET))
        VM_ThrowReferenceError("DoPopNull : Could not find variable");
      // The entry is released and dropped after the reference error as well, so the stack depth is
      // the same on both routes.
      VM_ReleaseEntry(stack);
      return stack + 16;
    case VM_TYPE_STRING:
      // The stack entry owns a reference to its string, which has to be given up before the 8
      // bytes are dropped.
      StringRef_ReleaseIfSet(VM_Load<SStringRef*>(stack));
      return stack + 8;
    default:
      return stack;
  }
}

// Stores the popped value in one of the frame's locals. From the top the stack holds an array
// index if bit 31 of the reference is clear, another 4-byte word if bit 29 is clear, and then the
// 16-byte value.
VM_HANDLER(DoPopSpecial) {
  (void)word;
  const uint32_t ref = VM_OperandWord(operand);
  int32_t index = ARRAY_INDEX_WHOLE;
  if ((ref & 0x80000000u) == 0) {
    index = VM_Load<int32_t>(stack);
    stack += 4;
  }
  // This word is skipped without being read; the destination is the frame's locals either way.
  if ((ref & 0x20000000u) == 0) stack += 4;
  VXObjectBase* locals = frame->locals;
  // A number into a slot that holds nothing to release is a plain copy.
  if (VM_LIKELY(index == ARRAY_INDEX_WHOLE && locals != nullptr && !g_GcEnabled && locals->m_slotCount > 0 &&
                VM_Load<uint32_t>(stack + 12) == VALUE_REAL)) {
    // The low 28 bits are the variable id, so 100003 addresses slot 3.
    SValue* slot = VM_LocalSlot(locals, static_cast<int32_t>(ref & 0x0FFFFFFFu) - VARIABLE_ID_BASE);
    if (VM_LIKELY(slot != nullptr && !VM_NeedsRelease(slot))) {
      // Copying the 16 bytes is a complete store here: a real number has nothing to count, and the
      // old content needs no release.
      std::memcpy(slot, stack, 16);
      return stack + 16;
    }
  }
  SValue value;
  VM_TakeValue(&value, stack);
  if (VM_LIKELY(locals != nullptr)) {
    VMContextEntry guard(locals);
    if (locals->m_slotCount > 0) {
      const int32_t id = static_cast<int32_t>(ref & 0x0FFFFFFFu);
      // A null slot means that the id has no place in the locals; it is reported below under the
      // variable's name, and the value is then dropped like any other.
      SValue* slot = VM_LocalSlot(locals, id - VARIABLE_ID_BASE);
      if (slot != nullptr) Value_AssignIndexed(slot, &value, index);
      else VM_Error(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                    Variable_GetName(frame->name, SCOPE_LOCAL, id));
    }
  }
  // Reached whether or not a slot took the value, also without locals, so the reference taken off
  // the stack is given up in each case.
  Value_Free(&value);
  return stack + 16;
}
