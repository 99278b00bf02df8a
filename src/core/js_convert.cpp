// Conversions and comparisons of the script-object modes.
#include "core/js_convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/error_report.h"
#include "core/js_number.h"
#include "core/object_link.h"
#include "core/value.h"
#include "core/vm_internal.h"

namespace {

void SetReal(SValue* out, double x) {
  out->v64 = 0;
  out->real = x;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

double NumberOf(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_INT32: return value->v32;
    case VALUE_INT64: return static_cast<double>(value->v64);
    default: return value->real;
  }
}

const char* TextOf(const SValue* value) {
  const char* text = Value_GetText(value);
  return text != nullptr ? text : "";
}

// The shortest "%.*g" text that reads back as the same double, in the
// library's layout: plain digits up to 21 integer digits and down to 1e-6,
// an exponent with its sign beyond.
void NumberText(double x, char* text, size_t size) {
  if (std::isnan(x)) {
    std::snprintf(text, size, "NaN");
    return;
  }
  if (std::isinf(x)) {
    std::snprintf(text, size, x < 0 ? "-Infinity" : "Infinity");
    return;
  }
  if (x == 0.0) {
    std::snprintf(text, size, "0");
    return;
  }
  int precision = 1;
  for (; precision < 17; ++precision) {
    std::snprintf(text, size, "%.*e", precision - 1, x);
    if (std::strtod(text, nullptr) == x) break;
  }
  const double magnitude = std::fabs(x);
  if (magnitude >= 1e21 || magnitude < 1e-6) {
    std::snprintf(text, size, "%.*e", precision - 1, x);
    // "1.5e+021"-free C layout already; drop the exponent's leading zeros.
    char* e = std::strchr(text, 'e');
    if (e != nullptr) {
      char sign = e[1];
      char* digits = e + 2;
      while (digits[0] == '0' && digits[1] != '\0') ++digits;
      std::memmove(e + 2, digits, std::strlen(digits) + 1);
      e[1] = sign;
    }
    return;
  }
  // Fixed layout with exactly the needed digits after the point.
  const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
  int decimals = precision - 1 - exponent;
  if (decimals < 0) decimals = 0;
  std::snprintf(text, size, "%.*f", decimals, x);
  // log10 may be one off near powers of ten: trim trailing zeros of a fraction.
  if (std::strchr(text, '.') != nullptr) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '0') text[--n] = '\0';
    if (n > 0 && text[n - 1] == '.') text[--n] = '\0';
  }
}

int Thrown(const char* text) {
  VM_ThrowTypeError(g_VMCurrent, text);
  return 2;
}

}  // namespace

int F_JS_ToPrimitive(SValue* out, const SValue* value, int hint) {
  switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
      Value_Copy(out, value);
      return 0;
    case VALUE_OBJECT:
      if (g_ScriptObjectServices.ObjectToPrimitive == nullptr) return 1;
      return g_ScriptObjectServices.ObjectToPrimitive(out, value, hint);
    default:
      VM_Error(g_VMCurrent, "unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(Value_Kind(value)));
      return 1;
  }
}

int JS_ToString(SValue* out, const SValue* value) {
  char text[64];
  switch (Value_Kind(value)) {
    case VALUE_STRING:
      Value_InitString(out, TextOf(value));
      out->flags = 0;
      return 0;
    case VALUE_REAL:
      NumberText(value->real, text, sizeof text);
      break;
    case VALUE_INT32:
      std::snprintf(text, sizeof text, "%d", value->v32);
      break;
    case VALUE_INT64:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64));
      break;
    case VALUE_BOOL:
      std::snprintf(text, sizeof text, "%s", value->real > 0.5 ? "true" : "false");
      break;
    case VALUE_UNDEFINED:
      std::snprintf(text, sizeof text, "undefined");
      break;
    case VALUE_NULL:
      std::snprintf(text, sizeof text, "null");
      break;
    case VALUE_OBJECT: {
      SValue primitive;
      SetReal(&primitive, 0.0);
      const int status = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
      if (status != 0) {
        Value_Free(&primitive);
        return status;
      }
      const int converted = Value_Kind(&primitive) == VALUE_OBJECT ? 1 : JS_ToString(out, &primitive);
      Value_Free(&primitive);
      return converted;
    }
    default:
      return 1;
  }
  Value_InitString(out, text);
  out->flags = 0;
  return 0;
}

int JS_ToInt32(SValue* out, const SValue* value) {
  const int status = JS_ToNumber(out, value);
  if (status != 0) return status;
  const double x = out->real;
  double bits = 0.0;
  if (std::isfinite(x)) {
    const double wrapped = std::fmod(std::trunc(x), 4294967296.0);
    const auto unsigned32 = static_cast<uint32_t>(static_cast<int64_t>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
    bits = static_cast<int32_t>(unsigned32);
  }
  SetReal(out, bits);
  return 0;
}

int JS_ToInteger(SValue* out, const SValue* value) {
  const int status = JS_ToNumber(out, value);
  if (status != 0) return status;
  SetReal(out, std::isnan(out->real) ? 0.0 : std::trunc(out->real));
  return 0;
}

bool JS_ToBoolean(const SValue* value) {
  switch (Value_Kind(value)) {
    case VALUE_REAL: return value->real != 0.0 && !std::isnan(value->real);
    case VALUE_BOOL: return value->real != 0.0;
    case VALUE_INT32: return value->v32 != 0;
    case VALUE_INT64: return value->v64 != 0;
    case VALUE_STRING: return TextOf(value)[0] != '\0';
    case VALUE_UNDEFINED:
    case VALUE_NULL:
    case VALUE_UNSET: return false;
    default: return true;
  }
}

int JS_RelationalCompare(SValue* out, const SValue* x, const SValue* y, bool leftFirst) {
  SValue px;
  SValue py;
  SetReal(&px, 0.0);
  SetReal(&py, 0.0);
  int status = 0;
  if (leftFirst) {
    status = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
    if (status == 0) status = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
  } else {
    status = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
    if (status == 0) status = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
  }
  if (status == 1) status = Thrown("Comparison failed to convert left argument to primitive value.");
  if (status == 0) {
    if (Value_Kind(&px) == VALUE_STRING && Value_Kind(&py) == VALUE_STRING) {
      SetReal(out, std::strcmp(TextOf(&px), TextOf(&py)) < 0 ? 1.0 : 0.0);
    } else {
      SValue nx;
      SValue ny;
      if (JS_ToNumber(&nx, &px) != 0 || JS_ToNumber(&ny, &py) != 0) {
        status = Thrown("Comparison failed to convert left argument to primitive value.");
      } else if (std::isnan(nx.real) || std::isnan(ny.real)) {
        out->v64 = 0;
        out->flags = 0;
        out->kind = VALUE_UNDEFINED;
      } else {
        SetReal(out, nx.real < ny.real ? 1.0 : 0.0);
      }
    }
  }
  Value_Free(&px);
  Value_Free(&py);
  return status;
}

bool JS_StrictEquals(const SValue* x, const SValue* y) {
  const uint32_t kx = Value_Kind(x);
  const uint32_t ky = Value_Kind(y);
  if (IsNumberKind(kx) && IsNumberKind(ky)) return NumberOf(x) == NumberOf(y);
  if (kx != ky) return false;
  switch (kx) {
    case VALUE_STRING: return std::strcmp(TextOf(x), TextOf(y)) == 0;
    case VALUE_BOOL: return (x->real != 0.0) == (y->real != 0.0);
    case VALUE_UNDEFINED:
    case VALUE_NULL:
    case VALUE_UNSET: return true;
    default: return x->ptr == y->ptr;
  }
}

int JS_LooseEquals(SValue* out, const SValue* x, const SValue* y) {
  const uint32_t kx = Value_Kind(x);
  const uint32_t ky = Value_Kind(y);
  const bool nullishX = kx == VALUE_UNDEFINED || kx == VALUE_NULL;
  const bool nullishY = ky == VALUE_UNDEFINED || ky == VALUE_NULL;
  bool equal = false;
  int status = 0;
  if (nullishX || nullishY) {
    equal = nullishX && nullishY;
  } else if (kx == ky || (IsNumberKind(kx) && IsNumberKind(ky))) {
    equal = JS_StrictEquals(x, y);
  } else if (kx == VALUE_OBJECT || ky == VALUE_OBJECT) {
    // The object side becomes a primitive, then the primitives compare.
    SValue primitive;
    SetReal(&primitive, 0.0);
    const SValue* object = kx == VALUE_OBJECT ? x : y;
    const SValue* other = kx == VALUE_OBJECT ? y : x;
    status = F_JS_ToPrimitive(&primitive, object, JS_HINT_NONE);
    if (status == 0 && Value_Kind(&primitive) != VALUE_OBJECT) {
      SValue inner;
      status = JS_LooseEquals(&inner, &primitive, other);
      equal = status == 0 && inner.real != 0.0;
    } else if (status == 1) {
      status = 0;
    }
    Value_Free(&primitive);
  } else {
    // Numbers, texts and bools compare as numbers.
    SValue nx;
    SValue ny;
    if (JS_ToNumber(&nx, x) == 0 && JS_ToNumber(&ny, y) == 0) equal = nx.real == ny.real;
  }
  SetReal(out, equal ? 1.0 : 0.0);
  return status;
}
