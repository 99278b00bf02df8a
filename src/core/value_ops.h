// Arithmetic on values for compiled code. Every two-operand member takes
// the result storage first, copy-constructs the result into it (the caller
// owns and later frees it) and returns it; operands are never changed. A
// plain operand enters as a number (a 64-bit integer operand too).
//
// int32 and int64 values keep their kind under + and - whatever the other
// side is; * and / by a non-integer value make them numbers. Numbers and
// bools stay what they are. Strings join under +.
#pragma once

#include <cstdint>

struct SValue;

SValue* Value_Add(SValue* result, const SValue* left, const SValue* right);
SValue* Value_IntAdd(SValue* result, int32_t left, const SValue* right);
SValue* Value_RealAdd(SValue* result, double left, const SValue* right);
SValue* Value_AddInt(SValue* result, const SValue* left, int32_t right);
SValue* Value_AddReal(SValue* result, const SValue* left, double right);
SValue* Value_AddFloat(SValue* result, const SValue* left, float right);

SValue* Value_Sub(SValue* result, const SValue* left, const SValue* right);
SValue* Value_SubInt(SValue* result, const SValue* left, int32_t right);
SValue* Value_SubReal(SValue* result, const SValue* left, double right);
SValue* Value_IntSub(SValue* result, int32_t left, const SValue* right);
SValue* Value_RealSub(SValue* result, double left, const SValue* right);

SValue* Value_Mul(SValue* result, const SValue* left, const SValue* right);
SValue* Value_MulInt(SValue* result, const SValue* left, int32_t right);
SValue* Value_MulReal(SValue* result, const SValue* left, double right);
SValue* Value_IntMul(SValue* result, int32_t left, const SValue* right);
SValue* Value_RealMul(SValue* result, double left, const SValue* right);
SValue* Value_Int64Mul(SValue* result, int64_t left, const SValue* right);

SValue* Value_Div(SValue* result, const SValue* left, const SValue* right);
SValue* Value_DivReal(SValue* result, const SValue* left, double right);
SValue* Value_RealDiv(SValue* result, double left, const SValue* right);

// The assigning members change left in place and return it.
SValue* Value_AddAssign(SValue* left, SValue* right);
SValue* Value_MulAssign(SValue* left, SValue* right);
SValue* Value_DivAssign(SValue* left, SValue* right);

// Reports "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void Value_OperatorTypeError(const char* op, const SValue* left, const SValue* right);
