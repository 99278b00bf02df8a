// Conversions and comparisons of the script object library.
#include "core/js_convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/error_report.h"
#include "core/object_link.h"
#include "core/object_model.h"
#include "core/vm/vm_internal.h"

namespace {

// Converts script values between kinds and compares them for the interpreter. Kinds that are
// already primitive are handled by a switch on the value's kind, while an object goes through
// F_JS_ToPrimitive into the object library, which may run script code. Numeric work leans on
// JS_ToNumber, which calls back into F_JS_ToPrimitive for objects, so the two files recurse into
// each other. Comparisons first reduce their operands to primitives held in local temporaries,
// free those before returning, and hand any nonzero status on to the caller.
inline void SetReal(SValue* out, double x) {
  out->v64 = 0;
  out->real = x;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

// Gives a temporary a defined kind before a conversion that may fail, so the Value_Free on the
// failure path does not read an uninitialised value.
inline void SetUnset(SValue* out) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
}

// Bool is left out on purpose of the callers: Equals has to convert a bool before comparing it,
// and JS_StrictKindsDiffer adds bool itself.
inline bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// The default branch reads the real payload unchecked, so the kind must be known to be numeric
// first. An int64 beyond 2^53 is rounded to the nearest double: 9007199254740993 becomes
// 9007199254740992.
inline double NumberOf(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_INT32: return value->v32;
    case VALUE_INT64: return static_cast<double>(value->v64);
    default: return value->real;
  }
}

// Replaces a null text with the empty one, so callers can pass the result straight to strlen and
// strcmp or read its first byte.
inline const char* TextOf(const SValue* value) {
  const char* text = Value_GetText(value);
  return text != nullptr ? text : "";
}

void SetText(SValue* out, const char* text) {
  Value_InitString(out, text);
  out->flags = 0;
}

// The low 32 bits of a number's truncation toward zero; 0 for NaN, the
// infinities and a truncation that does not fit 64 bits.
uint32_t Low32(double n) {
  if (!std::isfinite(n) || n == 0.0) return 0;
  const double t = std::trunc(n);
  // Casting a double outside the int64 range is undefined behaviour, so the range is tested first.
  // The bounds are uneven because -2^63 fits an int64 and 2^63 does not.
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return 0;
  // Going through the signed type keeps the two's complement bits of negative numbers: -1.5
  // truncates to -1 and gives 4294967295, while 4294967298 (2^32 + 2) gives 2.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)));
}

inline void Throw(const char* text) { VM_ThrowTypeError(text); }

}  // namespace

// ------------------------------------------------------------ conversions

bool JS_IsPrimitive(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

int F_JS_ToPrimitive(SValue* out, const SValue* value, uint32_t preferred) {
  if (JS_IsPrimitive(value)) {
    Value_Copy(out, value);
    // The copy does not carry over the flags of the value it came from.
    out->flags = 0;
    return 0;
  }
  if (Value_Kind(value) == VALUE_OBJECT) {
    // The object's methods may run and look at the frames' locals.
    ObjectTable_Settle();
    return JS_ObjectToPrimitive(out, value, preferred);
  }
  Runtime_Error("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(Value_Kind(value)));
  // Reached when Runtime_Error returns; out has not been written on this path.
  return 1;
}

int JS_ToString(SValue* out, const SValue* value) {
  // out is overwritten before value is read, so the two must not be the same SValue. If an object
  // fails to convert, out stays unset.
  SetUnset(out);
  char text[256];
  switch (Value_Kind(value)) {
    case VALUE_REAL: {
      const double x = value->real;
      // The special cases must be caught before Double_ToText, which would write "-0" for negative
      // zero where script text needs "0". Precision 0 asks it for the shortest digits.
      if (std::isnan(x)) SetText(out, "NaN");
      else if (std::isinf(x)) SetText(out, x > 0 ? "Infinity" : "-Infinity");
      else if (x == 0.0) SetText(out, "0");
      else SetText(out, Double_ToText(text, x, 0, sizeof text) != nullptr ? text : "NaN");
      return 0;
    }
    case VALUE_INT32:
      std::snprintf(text, sizeof text, "%d", value->v32);
      SetText(out, text);
      return 0;
    case VALUE_INT64:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64));
      SetText(out, text);
      return 0;
    case VALUE_STRING:
      Value_Copy(out, value);
      out->flags = 0;
      return 0;
    case VALUE_UNDEFINED:
      SetText(out, "undefined");
      return 0;
    case VALUE_NULL:
      SetText(out, "null");
      return 0;
    case VALUE_BOOL:
      // A bool keeps its 0 or 1 in the real payload, not in an integer field.
      SetText(out, value->real == 0.0 ? "false" : "true");
      return 0;
    case VALUE_OBJECT: {
      SValue primitive;
      SetUnset(&primitive);
      const int status = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
      if (status != 0) {
        Value_Free(&primitive);
        return status;
      }
      // The recursion handles the primitive by one of the direct cases above. The temporary is
      // freed only afterwards, since the call still reads it.
      const int converted = JS_ToString(out, &primitive);
      Value_Free(&primitive);
      return converted;
    }
    default:
      SetText(out, "[[unknown]]");
      return 0;
  }
}

int JS_ToUint32(SValue* out, const SValue* value) {
  SValue number;
  // The preset matters: JS_ToNumber returns 0 without writing its result for kinds it does not
  // convert, such as arrays, and those then give 0 here.
  SetReal(&number, 0.0);
  const int status = JS_ToNumber(&number, value);
  if (status != 0) return status;
  SetReal(out, static_cast<double>(Low32(number.real)));
  return 0;
}

int JS_ToInt32(SValue* out, const SValue* value) {
  SValue number;
  SetReal(&number, 0.0);
  const int status = JS_ToNumber(&number, value);
  if (status != 0) return status;
  // Reinterprets the same 32 bits as signed: 3000000000 becomes 3000000000 - 4294967296 =
  // -1294967296.
  SetReal(out, static_cast<double>(static_cast<int32_t>(Low32(number.real))));
  return 0;
}

double JS_IntegerOf(double n) {
  if (std::isnan(n)) return 0.0;
  if (std::isinf(n) || n == 0.0) return n;
  // Truncation keeps the sign of zero, so -0.5 gives -0.
  return std::trunc(n);
}

double JS_ToInteger(const SValue* value) {
  SValue number;
  SetReal(&number, 0.0);
  if (JS_ToNumber(&number, value) != 0) number.real = 0.0;
  return JS_IntegerOf(number.real);
}

bool JS_ToBoolean(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL: return value->real != 0.0 && !std::isnan(value->real);
    case VALUE_INT32: return value->v32 != 0;
    case VALUE_INT64: return value->v64 != 0;
    // Looks at the first byte only, without any numeric conversion, so the texts "0" and "false"
    // are both true.
    case VALUE_STRING: return TextOf(value)[0] != '\0';
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    // An object is true without being converted, so no script code runs from here.
    case VALUE_OBJECT: return true;
    case VALUE_BOOL: return value->real != 0.0;
    default:
      Runtime_Error("unhandled type (%d) for JS_ToBoolean", static_cast<int>(Value_Kind(value)));
      return false;
  }
}

// ------------------------------------------------------------ comparisons

void Utf8Cursor_Init(Utf8Cursor* cursor, const char* text) {
  // The cursor borrows the text, which must be non-null and must outlive it.
  cursor->start = text;
  cursor->position = text;
  cursor->length = static_cast<int32_t>(std::strlen(text));
}

uint32_t Utf8Cursor_Next(Utf8Cursor* cursor) {
  const auto* p = reinterpret_cast<const unsigned char*>(cursor->position);
  const uint32_t lead = p[0];
  if (lead == 0) return 0;
  int length = 1;
  // Starts with the whole byte, which is the result for ASCII and also for a stray continuation
  // byte (0x80 to 0xBF). Longer forms strip the length bits from the lead: C3 A9 gives 3, then (3
  // << 6) | 0x29 = 0xE9.
  uint32_t c = lead;
  if (lead >= 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    c = lead & 0x1F;
  }
  // Continuation bytes are taken as they are, but a terminator ends the
  // sequence early so the cursor never passes it.
  int used = 1;
  for (; used < length && p[used] != 0; ++used) c = (c << 6) | (p[used] & 0x3F);
  cursor->position += used;
  return c;
}

int JS_RelationalCompare(SValue* out, const SValue* x, const SValue* y, bool leftFirst) {
  // Written before x and y are read, so out must be neither of them. After a failed conversion it
  // still holds the number 0.
  SetReal(out, 0.0);
  SValue px;
  SValue py;
  // Both start unset because the frees at the end run on every path, even when the second
  // conversion was skipped.
  SetUnset(&px);
  SetUnset(&py);
  int status = 0;
  // The order is visible to scripts, since converting an object can run its methods. A caller can
  // evaluate a > b as b < a with leftFirst false and still have a converted first.
  if (leftFirst) {
    status = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
    if (status == 0) status = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
  } else {
    status = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
    if (status == 0) status = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
  }
  // Status 2 throws nothing, because an exception is already being unwound.
  if (status == 1) Throw("Comparison failed to convert left argument to primitive value.");
  if (status == 0) {
    if (Value_Kind(&px) == VALUE_STRING && Value_Kind(&py) == VALUE_STRING) {
      const char* a = TextOf(&px);
      const char* b = TextOf(&py);
      bool less = false;
      // Equal texts also end here. With "abc" and "ab" this test holds and the result is false;
      // with "ab" and "abc" the next test holds and the result is true.
      if (std::strncmp(a, b, std::strlen(b)) == 0) {
        less = false;  // b is a prefix of a (the empty text included)
      } else if (std::strncmp(a, b, std::strlen(a)) == 0) {
        less = true;
      } else {
        Utf8Cursor ca;
        Utf8Cursor cb;
        Utf8Cursor_Init(&ca, a);
        Utf8Cursor_Init(&cb, b);
        // Past both prefix tests the texts differ in some byte before either one ends, and the
        // first unequal pair of code points decides: "Z" (0x5A) is less than "a" (0x61).
        for (;;) {
          const uint32_t u = Utf8Cursor_Next(&ca);
          const uint32_t v = Utf8Cursor_Next(&cb);
          // Reached when different bytes decode to equal code points up to the end of a text, as
          // C1 81 and 41 do, both giving 0x41.
          if (u == 0 || v == 0) {
            Runtime_Error("I don't think we should get here...");
            less = true;
            break;
          }
          if (u != v) {
            less = u < v;
            break;
          }
        }
      }
      SetReal(out, less ? 1.0 : 0.0);
    } else {
      SValue nx;
      SValue ny;
      // NaN is preset so that an operand JS_ToNumber leaves unwritten makes the result undefined
      // instead of a number.
      SetReal(&nx, JS_NaN());
      SetReal(&ny, JS_NaN());
      JS_ToNumber(&nx, &px);
      JS_ToNumber(&ny, &py);
      const double a = nx.real;
      const double b = ny.real;
      const double inf = std::numeric_limits<double>::infinity();
      if (std::isnan(a) || std::isnan(b)) {
        // Only the kind changes; the payload keeps the 0 set at the start, so code that reads just
        // the payload sees "not less".
        out->kind = VALUE_UNDEFINED;
      } else {
        bool less;
        // Testing equality first settles two infinities of the same sign as well as +0 against -0,
        // so the infinity tests below deal with unequal values only.
        if (a == b) less = false;
        else if (a == inf) less = false;
        else if (b == inf) less = true;
        else if (b == -inf) less = false;
        else if (a == -inf) less = true;
        else less = a < b;
        out->real = less ? 1.0 : 0.0;
      }
    }
  }
  Value_Free(&px);
  Value_Free(&py);
  return status;
}

namespace {

// The abstract equality: equal kinds compare directly; otherwise one side is
// converted (bool and string to a number, an object to a primitive) and the
// comparison starts again, which ends after at most three conversions.
int Equals(bool* equal, const SValue* x, const SValue* y) {
  const uint32_t kx = Value_Kind(x);
  const uint32_t ky = Value_Kind(y);
  *equal = false;
  if (kx == ky || (IsNumberKind(kx) && IsNumberKind(ky))) {
    // Switching on kx alone is enough: either both kinds are the same, or both are numeric and
    // share one case.
    switch (kx) {
      case VALUE_UNDEFINED:
      case VALUE_NULL:
        *equal = true;
        break;
      case VALUE_REAL:
      case VALUE_INT32:
      case VALUE_INT64:
        *equal = NumberOf(x) == NumberOf(y);  // false for NaN, +0 == -0
        break;
      case VALUE_BOOL:
        *equal = x->real == y->real;
        break;
      case VALUE_STRING:
        *equal = std::strcmp(TextOf(x), TextOf(y)) == 0;
        break;
      case VALUE_OBJECT:
        *equal = x->obj == y->obj;
        break;
      default:
        // Two values of another kind, such as arrays, stay unequal even when they are the same
        // one.
        break;
    }
    return 0;
  }
  const bool nullishX = kx == VALUE_UNDEFINED || kx == VALUE_NULL;
  const bool nullishY = ky == VALUE_UNDEFINED || ky == VALUE_NULL;
  // undefined and null equal each other without conversion. Against a number, string or object
  // they reach the final else and stay unequal, so null == 0 is false.
  if (nullishX && nullishY) {
    *equal = true;
    return 0;
  }
  // The converted side, released before returning.
  SValue converted;
  SetReal(&converted, 0.0);
  const SValue* left = x;
  const SValue* right = y;
  int status = 0;
  const char* failure = nullptr;
  if (IsNumberKind(kx) && ky == VALUE_STRING) {
    status = JS_ToNumber(&converted, y);
    right = &converted;
    failure = "Failed to convert right-hand-side of == to a number.";
  } else if (kx == VALUE_STRING && IsNumberKind(ky)) {
    status = JS_ToNumber(&converted, x);
    left = &converted;
    failure = "Failed to convert left-hand-side of == to a number.";
  } else if (kx == VALUE_BOOL) {
    status = JS_ToNumber(&converted, x);
    left = &converted;
    failure = "Failed to convert left-hand-side of == to a number.";
  } else if (ky == VALUE_BOOL) {
    status = JS_ToNumber(&converted, y);
    right = &converted;
    failure = "Failed to convert right-hand-side of == to a number.";
  } else if ((kx == VALUE_STRING || IsNumberKind(kx)) && ky == VALUE_OBJECT) {
    SetUnset(&converted);
    status = F_JS_ToPrimitive(&converted, y, JS_HINT_NUMBER);
    right = &converted;
    failure = "Failed to convert right-hand-side of == to a primitive.";
  } else if (kx == VALUE_OBJECT && (ky == VALUE_STRING || IsNumberKind(ky))) {
    SetUnset(&converted);
    status = F_JS_ToPrimitive(&converted, x, JS_HINT_NUMBER);
    left = &converted;
    failure = "Failed to convert left-hand-side of == to a primitive.";
  } else {
    return 0;
  }
  // left or right points at converted, so it can be freed only after this call. A nested failure
  // has thrown its own message already; the message chosen here covers this level's conversion.
  if (status == 0) status = Equals(equal, left, right);
  else if (status == 1) Throw(failure);
  Value_Free(&converted);
  return status;
}

}  // namespace

int JS_AbstractEquals(SValue* out, const SValue* x, const SValue* y) {
  bool equal = false;
  const int status = Equals(&equal, x, y);
  // A failed comparison also stores 0.0, since equal stays false until a comparison succeeds.
  out->real = equal ? 1.0 : 0.0;
  return status;
}

bool JS_StrictKindsDiffer(uint32_t a, uint32_t b) {
  // All numeric kinds and bool form one group, and any other kind matches only itself.
  const auto numeric = [](uint32_t kind) { return IsNumberKind(kind) || kind == VALUE_BOOL; };
  if (numeric(a) && numeric(b)) return false;
  return a != b;
}

bool JS_StrictEquals(const SValue* x, const SValue* y) {
  const uint32_t kx = Value_Kind(x);
  const uint32_t ky = Value_Kind(y);
  if (JS_StrictKindsDiffer(kx, ky)) return false;
  // The kinds are now known to match or to be both in the numeric group, so kx alone selects the
  // case, while each operand is still read by its own kind.
  switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      // A bool compares by its stored 0 or 1, so true === 1 holds.
      const double a = kx == VALUE_BOOL ? x->real : NumberOf(x);
      const double b = ky == VALUE_BOOL ? y->real : NumberOf(y);
      return !std::isnan(a) && !std::isnan(b) && a == b;
    }
    case VALUE_STRING:
      return std::strcmp(TextOf(x), TextOf(y)) == 0;
    case VALUE_OBJECT:
      return x->obj == y->obj;
    default:
      return false;  // arrays, pointers, vectors, accessors, iterators, unset
  }
}
