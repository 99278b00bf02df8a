// Conversion ("conv") and comparison ("set") of typed stack entries, with
// their script-object modes and comparison kinds.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error_report.h"
#include "core/js_convert.h"
#include "core/js_number.h"
#include "core/object_link.h"
#include "core/value_text.h"
#include "core/vm/vm_internal.h"

namespace {

// ------------------------------------------------------------ conv

// The converted source: a typed entry, or (after a resolution error) the
// value itself (type VM_TYPE_VARIABLE).
using Source = VMOperand;

// Pops the source; a value entry resolves by its whole kind word, undefined
// and null as a bool from the payload's low word.
uint8_t* PopSource(VMExec* frame, int32_t written, uint8_t* stack, Source* out) {
  // The value path runs when VM_ResolveValue fails; a resolved value comes back typed and returns
  // early. The error cases below leave the type at VM_TYPE_VARIABLE, so DoConv still hands the
  // value to ConvertValue, which frees it.
  stack = VM_PopOperand(written, stack, out);
  if (out->type != VM_TYPE_VARIABLE || VM_ResolveValue(out)) return stack;
  switch (out->value.kind) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      out->type = VM_TYPE_BOOL;
      out->i = out->value.v32;
      break;
    case VALUE_UNSET:
      VM_Error(frame, "DoConv :1: Could not find variable");
      break;
    case VALUE_ARRAY:
      VM_Error(frame, "DoConv :1: illegal array use");
      break;
    case VALUE_PTR:
      VM_Error(frame, "DoConv :1: illegal pointer use");
      break;
    default:
      VM_Error(frame, "DoConv :1: Malformed variable");
      break;
  }
  return stack;
}

SStringRef* Formatted(const char* format, auto number) {
  char text[64];
  std::snprintf(text, sizeof text, format, number);
  return StringRef_Create(text);
}

inline const char* TextOf(const SStringRef* s) { return s != nullptr && s->text != nullptr ? s->text : ""; }

// Where the converted entry goes.
struct Converted {
  // A type of -1 matches no case in PushConverted, so an untouched result would push nothing.
  int32_t type = -1;
  union {
    double d;
    float f;
    int32_t i;
    int64_t l;
    SStringRef* s;
  };
  SValue value{};  // destination 5
  Converted() : l(0) {}
};

// Takes over the source's string reference: it is either released after parsing or passed on into
// the result. DoConv therefore must not touch source.s after this call.
bool ConvertTyped(const Source& in, int32_t to, Converted* out) {
  out->type = to;
  switch (in.type) {
    case VM_TYPE_DOUBLE: {
      const double x = in.d;
      switch (to) {
        case VM_TYPE_DOUBLE: out->d = x; return true;
        case VM_TYPE_FLOAT: out->f = static_cast<float>(x); return true;
        case VM_TYPE_INT32: out->i = Real_TruncToInt32(x); return true;
        case VM_TYPE_INT64: out->l = Real_TruncToInt64(x); return true;
        // The threshold is 0.5, not zero: 0.6 gives true, while 0.5, NaN and every negative number
        // give false.
        case VM_TYPE_BOOL: out->i = x > 0.5 ? 1 : 0; return true;
        case VM_TYPE_VARIABLE: VM_SetNumber(&out->value, x); return true;
        case VM_TYPE_STRING: out->s = Formatted("%g", x); return true;
        default: return false;
      }
    }
    case VM_TYPE_FLOAT: {
      const float x = in.f;
      switch (to) {
        // Through a 32-bit integer: the fraction is dropped.
        case VM_TYPE_DOUBLE: out->d = static_cast<double>(Real_TruncToInt32(x)); return true;
        case VM_TYPE_FLOAT: out->f = x; return true;
        case VM_TYPE_INT32: out->i = Real_TruncToInt32(x); return true;
        case VM_TYPE_INT64: out->l = Real_TruncToInt64(x); return true;
        case VM_TYPE_BOOL: out->i = x > 0.5f ? 1 : 0; return true;
        case VM_TYPE_VARIABLE: VM_SetNumber(&out->value, x); return true;
        case VM_TYPE_STRING: out->s = Formatted("%g", static_cast<double>(x)); return true;
        default: return false;
      }
    }
    case VM_TYPE_INT32: {
      const int32_t x = in.i;
      switch (to) {
        case VM_TYPE_DOUBLE: out->d = x; return true;
        case VM_TYPE_FLOAT: out->f = static_cast<float>(x); return true;
        case VM_TYPE_INT32: out->i = x; return true;
        case VM_TYPE_INT64: out->l = x; return true;
        // Negative integers count as false here, so -1 gives 0; a bool source tests against zero
        // instead.
        case VM_TYPE_BOOL: out->i = x > 0 ? 1 : 0; return true;
        case VM_TYPE_VARIABLE: VM_SetNumber(&out->value, x); return true;
        case VM_TYPE_STRING: out->s = Formatted("%d", x); return true;
        default: return false;
      }
    }
    case VM_TYPE_INT64: {
      const int64_t x = in.l;
      switch (to) {
        case VM_TYPE_DOUBLE: out->d = static_cast<double>(x); return true;
        case VM_TYPE_FLOAT: out->f = static_cast<float>(x); return true;
        // Keeps the low 32 bits without a range check: 4294967297 becomes 1.
        case VM_TYPE_INT32: out->i = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); return true;
        case VM_TYPE_INT64: out->l = x; return true;
        case VM_TYPE_BOOL: out->i = x > 0 ? 1 : 0; return true;
        // The value keeps its own int64 kind instead of going through VM_SetNumber, since a double
        // could not hold every integer beyond 2^53 exactly.
        case VM_TYPE_VARIABLE:
          out->value.flags = 0;
          out->value.kind = VALUE_INT64;
          out->value.v64 = x;
          return true;
        case VM_TYPE_STRING: out->s = Formatted("%lld", static_cast<long long>(x)); return true;
        default: return false;
      }
    }
    case VM_TYPE_BOOL: {
      // Any nonzero word becomes 1 before it is used, which matters for the raw payload word
      // PopSource stores for undefined and null.
      const int32_t x = in.i != 0 ? 1 : 0;
      switch (to) {
        case VM_TYPE_DOUBLE: out->d = x; return true;
        case VM_TYPE_FLOAT: out->f = static_cast<float>(x); return true;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL: out->i = x; return true;
        case VM_TYPE_INT64: out->l = x; return true;
        case VM_TYPE_VARIABLE:
          // The payload is stored as the real 0.0 or 1.0 first and the kind is changed afterwards;
          // in the other order VM_SetNumber would overwrite the bool kind.
          VM_SetNumber(&out->value, x);
          out->value.kind = VALUE_BOOL;
          return true;
        case VM_TYPE_STRING: out->s = StringRef_Create(x != 0 ? "true" : "false"); return true;
        default: return false;
      }
    }
    case VM_TYPE_STRING: {
      const char* text = TextOf(in.s);
      switch (to) {
        // atof reads a leading number and ignores the rest: "12abc" gives 12, and text without a
        // leading number gives 0.
        case VM_TYPE_DOUBLE: out->d = std::atof(text); break;
        case VM_TYPE_FLOAT: out->f = static_cast<float>(std::atof(text)); break;
        case VM_TYPE_INT32: out->i = std::atoi(text); break;
        case VM_TYPE_INT64: out->l = std::atoi(text); break;
        // The match is exact and case-sensitive, so "True" and "1" both give false.
        case VM_TYPE_BOOL: out->i = std::strcmp(text, "true") == 0 ? 1 : 0; break;
        case VM_TYPE_VARIABLE:
          // The reference moves into the value.
          out->value.flags = 0;
          out->value.v64 = 0;
          out->value.kind = VALUE_STRING;
          out->value.str = in.s;
          return true;
        case VM_TYPE_STRING: out->s = in.s; return true;
        default: return false;
      }
      // Reached after the parsing cases alone. The value and string destinations return earlier
      // because the result now owns the reference, and a release here would leave the pushed entry
      // with a reference it no longer holds.
      StringRef_ReleaseIfSet(in.s);
      return true;
    }
    default:
      return false;
  }
}

// The rules for a value that did not resolve: the argument getters.
bool ConvertValue(SValue* value, int32_t to, Converted* out) {
  // Consumes the value whatever the outcome, so the caller has nothing left to free.
  out->type = to;
  bool done = true;
  switch (to) {
    case VM_TYPE_DOUBLE: out->d = Arg_GetReal(value, 0); break;
    case VM_TYPE_FLOAT: out->f = Arg_GetFloat(value, 0); break;
    case VM_TYPE_INT32: out->i = Arg_GetInt32(value, 0); break;
    case VM_TYPE_INT64: out->l = Arg_GetInt64(value, 0); break;
    case VM_TYPE_BOOL:
      // Strings follow the same "true" rule as typed string entries instead of going through
      // Arg_GetBool.
      if (Value_Kind(value) == VALUE_STRING) out->i = std::strcmp(TextOf(value->str), "true") == 0 ? 1 : 0;
      else out->i = Arg_GetBool(value, 0) ? 1 : 0;
      break;
    case VM_TYPE_STRING:
      if (Value_Kind(value) == VALUE_STRING) {
        out->s = value->str;
        // The result needs a reference of its own, taken before Value_Free below gives up the one
        // the value holds.
        if (out->s != nullptr) ++out->s->refCount;
      } else {
        out->s = VM_ValueText(value);
      }
      break;
    // VM_TYPE_VARIABLE ends here too: an unresolved value is not passed through as a value, and
    // DoConv reports an execution error.
    default:
      done = false;
      break;
  }
  Value_Free(value);
  return done;
}

// The stack grows downwards and the returned pointer is the new top. No space is checked here, so
// the caller must have reserved 16 bytes, the largest entry written. References in the result pass
// to the stack entry.
uint8_t* PushConverted(uint8_t* stack, const Converted& c) {
  switch (c.type) {
    case VM_TYPE_DOUBLE:
      VM_Store<double>(stack - 8, c.d);
      return stack - 8;
    case VM_TYPE_INT64:
      VM_Store<int64_t>(stack - 8, c.l);
      return stack - 8;
    case VM_TYPE_FLOAT:
      VM_Store<float>(stack - 4, c.f);
      return stack - 4;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
      VM_Store<int32_t>(stack - 4, c.i);
      return stack - 4;
    case VM_TYPE_STRING:
      VM_Store<SStringRef*>(stack - 8, c.s);
      return stack - 8;
    case VM_TYPE_VARIABLE:
      VM_PutValue(stack - 16, &c.value);
      return stack - 16;
    default:
      return stack;
  }
}

// ------------------------------------------------------------ set

enum : int32_t { kTypeUndefined = 15 };

using Compared = VMOperand;

// Pops a comparison operand. Value entries: numbers and bools as doubles,
// strings, int32 and int64 as themselves, arrays, pointers and objects by
// identity (the whole pointer), undefined as type 15 with its payload's low
// word; any other kind is reported and takes part in no rule.
uint8_t* PopCompared(VMExec* frame, int side, int32_t written, uint8_t* stack, Compared* out) {
  stack = VM_PopOperand(written, stack, out);
  if (out->type != VM_TYPE_VARIABLE || VM_ResolveValue(out)) return stack;
  switch (out->value.kind) {
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
      // With the pointer as an int64, two such operands meet in DoSet's 0x33 case, where their
      // difference is zero exactly when they are the same pointer.
      out->l = static_cast<int64_t>(reinterpret_cast<intptr_t>(out->value.ptr));
      out->type = VM_TYPE_INT64;
      break;
    case VALUE_UNDEFINED:
      out->i = out->value.v32;
      out->type = kTypeUndefined;
      break;
    default:
      VM_Error(frame, "DoSet :%d: Malformed variable", side);
      // DoSet reads a negative type as an unknown operand and then answers true for kind 4 alone.
      out->type = -1;
      break;
  }
  // Arrays lose the reference the entry held; the pointer is only compared.
  Value_Free(&out->value);
  // DoSet releases string operands but never a value, so the value has to be given up here;
  // marking it unset leaves no stale pointer behind.
  VM_SetUnset(&out->value);
  return stack;
}

inline double AsDouble(const Compared& c) { return VM_OperandDouble(c); }
inline int64_t AsInt64(const Compared& c) { return VM_OperandInt64(c); }

// The order of two texts by unsigned bytes; a missing text (no holder, or a
// holder without text) is the empty text on either side.
int CompareTexts(const SStringRef* left, const SStringRef* right) {
  const char* a = left != nullptr && left->text != nullptr ? left->text : "";
  const char* b = right != nullptr && right->text != nullptr ? right->text : "";
  const int order = std::strcmp(a, b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Kinds 1 to 6 are <, <=, ==, !=, >= and >. For "abc" against "abd" the order is -1, so kinds 1, 2
// and 4 hold. Any other kind is false.
bool DecideOrder(int32_t kind, int order) {
  switch (kind) {
    case 1: return order < 0;
    case 2: return order <= 0;
    case 3: return order == 0;
    case 4: return order != 0;
    case 5: return order >= 0;
    case 6: return order > 0;
    default: return false;
  }
}

// ------------------------------------------------------------ script-object modes

// "conv" with bit 8 (ToBoolean, a bool entry) or bit 9 (ToNumber, a value).
uint8_t* ConvMode(uint32_t word, uint8_t* stack, VMExec* frame) {
  SValue value;
  VM_SetUnset(&value);
  uint8_t* end = VM_StackToValue(&value, VM_Type1(word), stack);
  // Each failure in this function returns with the operand popped and nothing pushed in its place.
  if (Value_Kind(&value) == VALUE_UNSET) {
    VM_ThrowReferenceError("could not find lhs variable on conv");
    return end;
  }
  // Bit 8 is tested first, so it wins when both bits are set.
  if ((VM_Mode(word) & 1) != 0) {
    const bool truth = JS_ToBoolean(&value);
    Value_Free(&value);
    end = VM_Reserve(end, frame, 4);
    VM_Store<int32_t>(end - 4, truth ? 1 : 0);
    return end - 4;
  }
  SValue number;
  VM_SetNumber(&number, JS_NaN());
  const int status = JS_ToNumber(&number, &value);
  Value_Free(&value);
  if (status != 0) {
    // Status 1 raises the type error here; any other nonzero status leaves without raising one.
    if (status == 1) VM_ThrowTypeError("DoConv - could not convert expr to a number");
    return end;
  }
  end = VM_Reserve(end, frame, 16);
  VM_PutValue(end - 16, &number);
  return end - 16;
}

// "set" kinds 7 to 15: the library's comparisons; nothing is pushed while
// an exception is on its way.
uint8_t* SetMode(uint32_t word, uint8_t* stack, VMExec* frame) {
  const int32_t kind = VM_Mode(word);
  SValue left;
  SValue right;
  VM_SetUnset(&left);
  VM_SetUnset(&right);
  // The right operand was pushed last, so it lies on top and must be popped first.
  uint8_t* end = VM_StackToValue(&right, VM_Type1(word), stack);
  end = VM_StackToValue(&left, VM_Type2(word), end);
  const bool leftUnset = Value_Kind(&left) == VALUE_UNSET;
  const bool rightUnset = Value_Kind(&right) == VALUE_UNSET;
  int answer = -1;  // -1: nothing to push
  // Raises at most one error, for the left operand when both are unset, and tells the caller to
  // leave its case.
  auto unset = [&](const char* before, const char* after) {
    if (leftUnset) VM_ThrowReferenceError(before);
    else if (rightUnset) VM_ThrowReferenceError(after);
    return leftUnset || rightUnset;
  };
  switch (kind) {
    case 7:
    case 8:
    case 9:
    case 10: {
      if (leftUnset || rightUnset) {
        VM_ThrowReferenceError("could not find lhs variable on assignment");
        break;
      }
      // 7 and 10 ask left < right (left first), 8 and 9 right < left.
      SValue order;
      VM_SetUnset(&order);
      const bool leftLess = kind == 7 || kind == 10;
      const int status = leftLess ? JS_RelationalCompare(&order, &left, &right, true)
                                  : JS_RelationalCompare(&order, &right, &left, false);
      if (status == 0 && !g_VMException.unwinding) {
        const bool one = Value_Kind(&order) == VALUE_REAL && order.real == 1.0;
        const bool zero = Value_Kind(&order) == VALUE_REAL && order.real == 0.0;
        // Kinds 7 to 10 work out as <, >, <= and >=. For 3 and 5, kind 9 asks 5 < 3, gets 0 and
        // answers 1. An order that is neither 1 nor 0 sets neither flag, so all four kinds answer
        // 0 instead of treating it as a negated result.
        answer = (kind == 7 || kind == 8) ? (one ? 1 : 0) : (zero ? 1 : 0);
      }
      Value_Free(&order);
      break;
    }
    case 11: {
      if (unset("could not find variable before 'in'", "could not find variable after 'in'")) break;
      if (Value_Kind(&right) != VALUE_OBJECT || right.obj == nullptr) {
        VM_ThrowTypeError("right-hand side of in operator must be an object");
        break;
      }
      SValue name;
      VM_SetUnset(&name);
      const int status = JS_ToString(&name, &left);
      if (status == 0) {
        SValue property;
        VM_SetUnset(&property);
        JS_GetPropertyCopy(right.obj, &property, Value_GetText(&name) != nullptr ? Value_GetText(&name) : "");
        // Presence is judged by the kind alone, so a property that holds undefined still counts as
        // found.
        answer = Value_Kind(&property) != VALUE_UNSET ? 1 : 0;
        Value_Free(&property);
      } else if (status == 1) {
        VM_ThrowTypeError("could not convert left-hand side of in operator to a string");
      }
      Value_Free(&name);
      break;
    }
    case 12:
    case 13: {
      if (unset("could not find variable before comparison", "could not find variable after comparison")) break;
      // The comparison writes only the payload.
      SValue equal;
      VM_SetNumber(&equal, 0.0);
      if (JS_AbstractEquals(&equal, &left, &right) == 0 && !g_VMException.unwinding) {
        const bool same = equal.real != 0.0;
        // Kind 12 asks for equality and 13 for its negation: unequal operands under kind 13
        // compare false with false, which gives 1.
        answer = same == (kind == 12) ? 1 : 0;
      }
      Value_Free(&equal);
      break;
    }
    default: {
      if (unset("could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='")) break;
      answer = JS_StrictEquals(&left, &right) == (kind == 14) ? 1 : 0;
      break;
    }
  }
  // Every case leaves by break, so both operands are freed here even when an exception was raised.
  Value_Free(&left);
  Value_Free(&right);
  if (answer < 0) return end;
  end = VM_Reserve(end, frame, 4);
  VM_Store<int32_t>(end - 4, answer);
  return end - 4;
}

}  // namespace

// Replaces a 4-byte integer with a 16-byte value, a net growth of 12. The new value overlaps the
// integer's own bytes, so the integer must be loaded before the copy.
VM_HANDLER(DoConvIntToReal) {
  (void)word;
  (void)operand;
  SValue value;
  VM_SetNumber(&value, VM_Load<int32_t>(stack));
  stack = VM_Reserve(stack, frame, 12);
  std::memcpy(stack - 12, &value, 16);
  return stack - 12;
}

VM_HANDLER(DoConv) {
  (void)operand;
  const int32_t mode = VM_Mode(word);
  if (VM_UNLIKELY((mode & 3) != 0)) return ConvMode(word, stack, frame);
  const int32_t from = VM_Type1(word);
  const int32_t to = VM_Type2(word);
  Source source;
  uint8_t* end = PopSource(frame, from, stack, &source);
  Converted converted;
  bool ok = false;
  // A destination above VM_TYPE_STRING is not converted, but the source is already off the stack,
  // so the branches below still release what it holds before the error.
  if (to <= VM_TYPE_STRING) {
    if (source.type == VM_TYPE_VARIABLE) ok = ConvertValue(&source.value, to, &converted);
    else if (source.type >= 0) ok = ConvertTyped(source, to, &converted);
  } else if (source.type == VM_TYPE_STRING) {
    StringRef_ReleaseIfSet(source.s);
  } else if (source.type == VM_TYPE_VARIABLE) {
    Value_Free(&source.value);
  }
  if (!ok) {
    VM_Error(frame, "DoConv :: Execution Error");
    return end;
  }
  end = VM_Reserve(end, frame, 16);
  return PushConverted(end, converted);
}

VM_HANDLER(DoSet) {
  (void)operand;
  const int32_t kind = VM_Mode(word);
  if (VM_UNLIKELY(kind >= 7)) return SetMode(word, stack, frame);
  Compared right;
  Compared left;
  uint8_t* end = PopCompared(frame, 1, VM_Type1(word), stack, &right);
  end = PopCompared(frame, 2, VM_Type2(word), end, &left);
  bool answer = false;
  // The left type fills the high four bits and the right type the low four: an int32 (2) against a
  // bool (4) gives 0x24.
  const int32_t pair = (left.type & 0xF) << 4 | (right.type & 0xF);
  // This test must guard the switch: -1 masked to four bits is 15, the same as kTypeUndefined, so
  // an unknown operand would otherwise pass for undefined.
  const bool bothKnown = left.type >= 0 && right.type >= 0;
  double d = 0.0;
  bool numeric = bothKnown;
  bool texts = false;
  int order = 0;
  if (bothKnown) {
    switch (pair) {
      case 0x00:
      case 0x02:
      case 0x20:
      case 0x03:
      case 0x30:
        d = AsDouble(left) - AsDouble(right);
        break;
      case 0x22:
      case 0x24:
      case 0x42:
      case 0x44:
        d = static_cast<int32_t>(static_cast<uint32_t>(left.i) - static_cast<uint32_t>(right.i));
        break;
      case 0x23:
      case 0x32:
      case 0x33:
        d = static_cast<double>(
            static_cast<int64_t>(static_cast<uint64_t>(AsInt64(left)) - static_cast<uint64_t>(AsInt64(right))));
        break;
      case 0x04:
      case 0x40:
        // The fraction of the difference is dropped: 1.5 against true gives 0.5, then 0, so the
        // two count as equal.
        d = Real_TruncToInt32(AsDouble(left) - AsDouble(right));
        break;
      case 0x46:
        // The string counts as 1 when it has a holder and 0 when it has none; its text is not
        // read, so "false" weighs the same as "true".
        d = left.i - (right.s != nullptr ? 1 : 0);
        break;
      case 0x64:
        d = (left.s != nullptr ? 1 : 0) - right.i;
        break;
      case 0xFF:
        d = static_cast<double>(int64_t{static_cast<uint32_t>(left.i)} - int64_t{static_cast<uint32_t>(right.i)});
        break;
      case 0x66:
        texts = true;
        numeric = false;
        order = CompareTexts(left.s, right.s);
        break;
      // Pairs without a rule, such as a string against a double or undefined against a number,
      // count as unequal, so the answer is true for kind 4 alone.
      default:
        numeric = false;
        break;
    }
  }
  if (texts) answer = DecideOrder(kind, order);
  else if (numeric) answer = VM_Decide(kind, d, g_MathEpsilon);
  else answer = kind == 4;
  // The references are dropped after the decision, since CompareTexts reads the texts through
  // them.
  if (left.type == VM_TYPE_STRING) StringRef_ReleaseIfSet(left.s);
  if (right.type == VM_TYPE_STRING) StringRef_ReleaseIfSet(right.s);
  end = VM_Reserve(end, frame, 4);
  VM_Store<int32_t>(end - 4, answer ? 1 : 0);
  return end - 4;
}
