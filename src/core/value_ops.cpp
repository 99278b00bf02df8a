// Value operators for compiled code.
#include "core/value_ops.h"

#include <cstdlib>

#include "core/error_report.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/value_text.h"

namespace {

// A temporary operand: a counted copy of a value, or a number made of a
// plain operand; freed when it goes out of scope. Temporaries stay in place
// (never copied bitwise), since an array may record one as its owner.
class Operand {
 public:
  // Copying shares a string or array payload by raising its count; the destructor gives that
  // reference back, so a rule can change the temporary while the caller keeps its own.
  explicit Operand(const SValue* source) {
    value.v64 = 0;
    Value_Copy(&value, source);
  }
  // The operand is a real even when the caller had an integer, which decides the result kind in
  // the rules below. With no flags and a plain number there is nothing to release later.
  explicit Operand(double number) {
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_REAL;
    value.real = number;
  }
  ~Operand() { Value_Free(&value); }
  Operand(const Operand&) = delete;
  Operand& operator=(const Operand&) = delete;

  SValue value;
};

// The right operand as a real: its double when it is a number.
double RightReal(SValue* right) { return Value_Kind(right) == VALUE_REAL ? right->real : Value_ToReal(right); }

// Changes the kind, keeping the ds marks of the kind word.
void SetKind(SValue* value, uint32_t kind) { value->kind = (value->kind & ~VALUE_KIND_MASK) | kind; }

// The sum goes through unsigned arithmetic because signed overflow is undefined in C++. Here it
// wraps: 2147483647 + 1 gives -2147483648. The five helpers after this one work the same way.
int32_t WrapAdd32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t WrapSub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t WrapMul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int64_t WrapAdd64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Truncating division; the one quotient that does not fit wraps to itself.
int32_t Div32(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b; }
// Callers test for a zero divisor first. The quotient is cut toward zero, so -7 / 2 gives -3.
int64_t Div64(int64_t a, int64_t b) { return (a == INT64_MIN && b == -1) ? INT64_MIN : a / b; }

// Only integer divisions by an integer zero come here; a real division by zero follows
// floating-point rules and yields infinity or NaN.
void ReportDivideByZero() { Runtime_Error("DoDiv :: Divide by zero"); }

// The left kind decides the result kind: the right operand is converted to it first, so an int32
// minus a real stays an int32. Multiplication and division promote instead.
void SubAssign(SValue* left, SValue* right) {
  switch (Value_Kind(left)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      left->real -= RightReal(right);
      break;
    case VALUE_INT32:
      left->v32 = WrapSub32(left->v32, Value_ToInt32(right));
      break;
    case VALUE_INT64:
      left->v64 = WrapSub64(left->v64, Value_ToInt64(right));
      break;
    default:
      Value_OperatorTypeError("-=", left, right);
      break;
  }
}

void SubRule(SValue* left, SValue* right) { SubAssign(left, right); }

// A member's work: the rule on the temporaries, the result copied out; the
// temporaries are freed by their owners.
SValue* Apply(SValue* result, Operand& left, Operand& right, void (*rule)(SValue*, SValue*)) {
  // The rule modifies the left temporary in place. If it reports an error and Runtime_Error
  // returns, the value the temporary then holds still becomes the result.
  rule(&left.value, &right.value);
  // The old payload of result is overwritten without being freed, so result must own nothing on
  // entry. The copy takes its own reference before the temporaries go, so a freshly joined string
  // survives them.
  result->v64 = 0;
  Value_Copy(result, &left.value);
  return result;
}

// These wrappers drop the returned pointer, giving the assign operators the void signature that
// Apply takes.
void AddRule(SValue* left, SValue* right) { Value_AddAssign(left, right); }
void MulRule(SValue* left, SValue* right) { Value_MulAssign(left, right); }
void DivRule(SValue* left, SValue* right) { Value_DivAssign(left, right); }

// Constant-add rule on a copy of left.
SValue* AddConstant(SValue* result, const SValue* left, double constant, int32_t constant32, int64_t constant64) {
  // The constant arrives in three forms and the left kind picks one. Adding 2.7 to an int32 5 uses
  // the truncated 2 and gives int32 7, while a real 5 gives 7.7.
  Operand operand(left);
  SValue& value = operand.value;
  switch (Value_Kind(&value)) {
    case VALUE_INT32:
      value.v32 = WrapAdd32(value.v32, constant32);
      // Assigning the whole kind word also clears the ds marks, which SetKind would keep; the real
      // and bool case leaves the word alone.
      value.kind = VALUE_INT32;
      break;
    case VALUE_INT64:
      value.v64 = WrapAdd64(value.v64, constant64);
      value.kind = VALUE_INT64;
      break;
    case VALUE_REAL:
    case VALUE_BOOL:
      value.real += constant;
      break;
    case VALUE_STRING:
      Runtime_Error("unable to add a number to string");
      break;
    // Other kinds, such as undefined or an array, pass through as an unchanged copy without an
    // error, whereas Value_AddAssign reports them.
    default:
      break;
  }
  result->v64 = 0;
  Value_Copy(result, &value);
  return result;
}

}  // namespace

// Works in place and keeps the left kind, converting the right operand to it. A string accepts
// only another string; numbers are not turned into text.
SValue* Value_AddAssign(SValue* left, SValue* right) {
  switch (Value_Kind(left)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      left->real += RightReal(right);
      break;
    case VALUE_INT32:
      left->v32 = WrapAdd32(left->v32, Value_ToInt32(right));
      break;
    case VALUE_INT64:
      left->v64 = WrapAdd64(left->v64, Value_ToInt64(right));
      break;
    case VALUE_STRING:
      if (Value_Kind(right) == VALUE_STRING) {
        // The joined text is a separate allocation that this code must free, and only after
        // Value_SetString has read it.
        char* joined = String_Concat(Value_GetText(left), Value_GetText(right));
        Value_SetString(left, joined);
        VD_FREE(joined);
      } else {
        Runtime_Error("unable to add a number to string");
      }
      break;
    default:
      Value_OperatorTypeError("+=", left, right);
      break;
  }
  return left;
}

SValue* Value_MulAssign(SValue* left, SValue* right) {
  // The right kind matters here because an integer left can be promoted: int32 times int64 gives
  // int64, and an integer times any non-integer kind gives a real, so int32 3 times 2.5 is 7.5.
  uint32_t rightKind = Value_Kind(right);
  switch (Value_Kind(left)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      left->real *= RightReal(right);
      break;
    case VALUE_INT32:
      if (rightKind == VALUE_INT32) {
        left->v32 = WrapMul32(left->v32, right->v32);
      } else if (rightKind == VALUE_INT64) {
        // Widens v32 rather than reading v64, since an int32 value uses only the low word of the
        // payload and the upper half may hold anything.
        int64_t product = WrapMul64(static_cast<int64_t>(left->v32), right->v64);
        SetKind(left, VALUE_INT64);
        left->v64 = product;
      } else {
        double product = static_cast<double>(left->v32) * RightReal(right);
        SetKind(left, VALUE_REAL);
        left->real = product;
      }
      break;
    case VALUE_INT64:
      if (rightKind == VALUE_INT64 || rightKind == VALUE_INT32) {
        int64_t factor = rightKind == VALUE_INT64 ? right->v64 : static_cast<int64_t>(right->v32);
        left->v64 = WrapMul64(left->v64, factor);
      } else {
        // A double holds integers exactly only up to 2^53, so a larger int64 may be rounded here.
        double product = static_cast<double>(left->v64) * RightReal(right);
        SetKind(left, VALUE_REAL);
        left->real = product;
      }
      break;
    default:
      Value_OperatorTypeError("*=", left, right);
      break;
  }
  return left;
}

SValue* Value_DivAssign(SValue* left, SValue* right) {
  uint32_t rightKind = Value_Kind(right);
  switch (Value_Kind(left)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A zero divisor is not reported in this case: 1 / 0 becomes infinity and 0 / 0 becomes NaN.
      left->real /= RightReal(right);
      break;
    case VALUE_INT32:
      if (rightKind == VALUE_INT32) {
        // The check must precede the integer division, which is undefined for zero. After the
        // report left keeps its value and kind.
        if (right->v32 == 0) {
          ReportDivideByZero();
          break;
        }
        left->v32 = Div32(left->v32, right->v32);
      } else if (rightKind == VALUE_INT64) {
        if (right->v64 == 0) {
          ReportDivideByZero();
          break;
        }
        // Dividing in 64 bits lets -2147483648 / -1 give 2147483648, which the int32 case above
        // cannot represent.
        int64_t quotient = Div64(static_cast<int64_t>(left->v32), right->v64);
        SetKind(left, VALUE_INT64);
        left->v64 = quotient;
      } else {
        // Promotion keeps the fraction: int32 7 divided by real 2 is 3.5, while int32 7 divided by
        // int32 2 is 3.
        double quotient = static_cast<double>(left->v32) / RightReal(right);
        SetKind(left, VALUE_REAL);
        left->real = quotient;
      }
      break;
    case VALUE_INT64:
      if (rightKind == VALUE_INT64 || rightKind == VALUE_INT32) {
        int64_t divisor = rightKind == VALUE_INT64 ? right->v64 : static_cast<int64_t>(right->v32);
        if (divisor == 0) {
          ReportDivideByZero();
          break;
        }
        left->v64 = Div64(left->v64, divisor);
      } else {
        double quotient = static_cast<double>(left->v64) / RightReal(right);
        SetKind(left, VALUE_REAL);
        left->real = quotient;
      }
      break;
    default:
      Value_OperatorTypeError("/=", left, right);
      break;
  }
  return left;
}

void Value_OperatorTypeError(const char* op, const SValue* left, const SValue* right) {
  TextBuilder leftText;
  TextBuilder rightText;
  TextBuilder_AppendValue(&leftText, left);
  TextBuilder_AppendValue(&rightText, right);
  // A builder without a buffer prints as an empty string, because a null pointer must not reach
  // %s. The types are the kind numbers without the ds marks.
  Runtime_Error("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
                leftText.buffer != nullptr ? leftText.buffer : "", static_cast<int>(Value_Kind(left)),
                rightText.buffer != nullptr ? rightText.buffer : "", static_cast<int>(Value_Kind(right)));
  // The message reads both buffers, so they can be released only after the call.
  TextBuilder_Free(&leftText);
  TextBuilder_Free(&rightText);
}

// ---- members ----

SValue* Value_Add(SValue* result, const SValue* left, const SValue* right) {
  Operand l(left);
  Operand r(right);
  return Apply(result, l, r, AddRule);
}
SValue* Value_IntAdd(SValue* result, int32_t left, const SValue* right) {
  // A real left operand makes the sum a real: 2 plus an int32 3 gives real 5, whereas Value_AddInt
  // on that int32 keeps int32 5.
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, AddRule);
}
SValue* Value_RealAdd(SValue* result, double left, const SValue* right) {
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, AddRule);
}
SValue* Value_AddInt(SValue* result, const SValue* left, int32_t right) {
  return AddConstant(result, left, static_cast<double>(right), right, static_cast<int64_t>(right));
}
SValue* Value_AddReal(SValue* result, const SValue* left, double right) {
  // Both truncations run whatever the left kind is. A constant outside the int32 range becomes
  // -2147483648, so an int32 5 plus 3e9 gives -2147483643.
  return AddConstant(result, left, right, Real_TruncToInt32(right), Real_TruncToInt64(right));
}
SValue* Value_AddFloat(SValue* result, const SValue* left, float right) {
  // Widening is exact but keeps the float's rounding, so 0.1f adds about 0.1000000015 to a real.
  double constant = static_cast<double>(right);
  return AddConstant(result, left, constant, Real_TruncToInt32(constant), Real_TruncToInt64(constant));
}

SValue* Value_Sub(SValue* result, const SValue* left, const SValue* right) {
  Operand l(left);
  Operand r(right);
  return Apply(result, l, r, SubRule);
}
SValue* Value_SubInt(SValue* result, const SValue* left, int32_t right) {
  // Unlike Value_AddInt this runs the general rule, so a string, undefined or array on the left is
  // reported as an operator type error.
  Operand l(left);
  Operand r(static_cast<double>(right));
  return Apply(result, l, r, SubRule);
}
SValue* Value_SubReal(SValue* result, const SValue* left, double right) {
  Operand l(left);
  Operand r(static_cast<double>(right));
  return Apply(result, l, r, SubRule);
}
SValue* Value_IntSub(SValue* result, int32_t left, const SValue* right) {
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, SubRule);
}
SValue* Value_RealSub(SValue* result, double left, const SValue* right) {
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, SubRule);
}

SValue* Value_Mul(SValue* result, const SValue* left, const SValue* right) {
  Operand l(left);
  Operand r(right);
  return Apply(result, l, r, MulRule);
}
SValue* Value_MulInt(SValue* result, const SValue* left, int32_t right) {
  Operand l(left);
  // The factor becomes a real, so an int32 4 times 3 gives real 12; Value_Mul on two int32 values
  // would stay int32.
  Operand r(static_cast<double>(right));
  return Apply(result, l, r, MulRule);
}
SValue* Value_MulReal(SValue* result, const SValue* left, double right) {
  Operand l(left);
  Operand r(static_cast<double>(right));
  return Apply(result, l, r, MulRule);
}
SValue* Value_IntMul(SValue* result, int32_t left, const SValue* right) {
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, MulRule);
}
SValue* Value_RealMul(SValue* result, double left, const SValue* right) {
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, MulRule);
}
SValue* Value_Int64Mul(SValue* result, int64_t left, const SValue* right) {
  // The result is a real, not an int64, and a left operand beyond 2^53 may lose its low digits.
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, MulRule);
}

SValue* Value_Div(SValue* result, const SValue* left, const SValue* right) {
  Operand l(left);
  Operand r(right);
  return Apply(result, l, r, DivRule);
}
SValue* Value_DivReal(SValue* result, const SValue* left, double right) {
  Operand l(left);
  // The real divisor keeps this out of the integer branches: an int32 7 over 2 gives 3.5, and a
  // zero divisor gives infinity or NaN without a report.
  Operand r(static_cast<double>(right));
  return Apply(result, l, r, DivRule);
}
SValue* Value_RealDiv(SValue* result, double left, const SValue* right) {
  // With a real on the left, even an int32 zero on the right is divided as a double, so no divide
  // error is raised.
  Operand l(static_cast<double>(left));
  Operand r(right);
  return Apply(result, l, r, DivRule);
}
