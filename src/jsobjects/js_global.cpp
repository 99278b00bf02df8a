// The global object's own values and functions, the "vd" object through
// which script objects reach the runner's built-in functions, named
// constants and global built-in variables, and the JSON object.
#include <json-c/json.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/builtin_registry.h"
#include "core/js_convert.h"
#include "core/variables.h"
#include "data/code_constant.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_enumerate.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"
#include "storage/json_convert.h"
#include "storage/json_tokener.h"

// Fills the global object with its constants, number tests and parsers, and builds the "vd" and
// JSON objects. The script-facing natives convert their arguments, hand the work to plain C++
// routines such as JS_ParseInt and JS_JsonParseText, and then write result or throw. JS_InitGlobal
// needs g_GlobalObject to exist and links "vd" behind it as the next scope. FillVdObject loads
// that object from the runner's function, constant and variable tables, using
// JS_IsGlobalBuiltinVariable to pick the variables that belong there.
VXObjectBase* g_JSVdObject = nullptr;

namespace {

void JsGlobalSetNumberResult(SValue* result, double x) {
  Value_Free(result);
  JS_SetNumber(result, x);
}

// The built-in variables that belong to the game rather than to an
// instance; every other built-in variable is an accessor of each instance.
constexpr const char* kGlobalBuiltinVariables[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load", "background_alpha",
    "background_blend", "background_color", "background_colour", "background_foreground", "background_height",
    "background_hspeed", "background_htiled", "background_index", "background_showcolor", "background_showcolour",
    "background_visible", "background_vspeed", "background_vtiled", "background_width", "background_x",
    "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width", "caption_health",
    "caption_lives", "caption_score", "current_day", "current_hour", "current_minute", "current_month",
    "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite", "debug_mode",
    "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number", "event_object",
    "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name", "game_save_id",
    "vendrik_version", "health", "iap_data", "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar",
    "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x", "mouse_y",
    "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null", "program_directory",
    "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent", "room_speed",
    "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score", "temp_directory",
    "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle", "view_current",
    "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object", "view_surface_id",
    "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport",
    "view_xview", "view_yport", "view_yview",
};
// Adding or removing a name means changing the constant too, or the build stops here. The list is
// not strictly sorted ("vendrik_version" stands before "health"), so a lookup must scan it rather
// than search by halves.
static_assert(sizeof kGlobalBuiltinVariables / sizeof kGlobalBuiltinVariables[0] == JS_GLOBAL_BUILTIN_VARIABLES);

// ---------------------------------------------------------------- globals

double NumberOfArgument(int argc, SValue* args) {
  SValue number;
  // The NaN set beforehand is the answer if the conversion writes nothing, since its status is not
  // looked at.
  JS_SetNumber(&number, JS_NaN());
  if (argc > 0 && args != nullptr) {
    JS_ToNumber(&number, &args[0]);
  } else {
    // A missing argument is converted as undefined, so isNaN() and isNaN(undefined) give the same
    // answer.
    SValue undefined;
    JS_SetUndefined(&undefined);
    JS_ToNumber(&number, &undefined);
  }
  switch (Value_Kind(&number)) {
    case VALUE_INT32: return number.v32;
    case VALUE_INT64: return static_cast<double>(number.v64);
    default: return number.real;
  }
}

JS_NATIVE(GlobalIsNaN) {
  (void)self, (void)other;
  const bool answer = std::isnan(NumberOfArgument(argc, args));
  Value_Free(result);
  JS_SetBool(result, answer);
}

JS_NATIVE(GlobalIsFinite) {
  (void)self, (void)other;
  const bool answer = std::isfinite(NumberOfArgument(argc, args));
  Value_Free(result);
  JS_SetBool(result, answer);
}

// The text of argument 0 (a new string value in text); false after a
// failed conversion, which has thrown the TypeError or left an exception
// pending.
bool TextArgument(SValue* args, SValue* text, const char* message) {
  // The caller must have checked that args[0] exists. On true it owns text and has to free it; on
  // false text is already released and nothing is left to clean up.
  JS_SetUnset(text);
  const int status = JS_ToString(text, &args[0]);
  if (status == 0 && Value_Kind(text) == VALUE_STRING) return true;
  Value_Free(text);
  // Only status 1 throws here. With status 2 an exception is already pending, and a second throw
  // would replace it.
  if (status == 1) JS_ThrowTypeError(message);
  return false;
}

// Skips these five characters only and stops at the terminating zero, so an all-blank text yields
// an empty one.
const char* SkipBlanks(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\f' || *text == '\r') ++text;
  return text;
}

JS_NATIVE(GlobalParseFloat) {
  (void)self, (void)other;
  if (argc < 1 || args == nullptr) return JsGlobalSetNumberResult(result, JS_NaN());
  SValue text;
  if (!TextArgument(args, &text, "parseFloat expects a string as the first argument")) return;
  const double x = JS_ParseFloat(Value_GetText(&text));
  Value_Free(&text);
  JsGlobalSetNumberResult(result, x);
}

JS_NATIVE(GlobalParseInt) {
  (void)self, (void)other;
  if (argc < 1 || args == nullptr) return JsGlobalSetNumberResult(result, JS_NaN());
  SValue text;
  if (!TextArgument(args, &text, "parseInt expects a string as the first argument")) return;
  SValue radix;
  // The radix is read back through the real member after the conversion, so it starts as a real 0.
  // A missing second argument is converted as undefined.
  JS_SetNumber(&radix, 0.0);
  SValue undefined;
  JS_SetUndefined(&undefined);
  JS_ToInt32(&radix, argc > 1 ? &args[1] : &undefined);
  const double x = JS_ParseInt(Value_GetText(&text), static_cast<int32_t>(radix.real));
  Value_Free(&text);
  JsGlobalSetNumberResult(result, x);
}

// ------------------------------------------------------------------- JSON

JS_NATIVE(JsonStringify) {
  (void)self, (void)other;
  SValue undefined;
  JS_SetUndefined(&undefined);
  json_object* json = JsonEncode_Value(argc > 0 && args != nullptr ? &args[0] : &undefined);
  const std::string text = JsonText_Print(json);
  // The tree is released only after its text has been copied into the std::string.
  json_object_put(json);
  Value_Free(result);
  Value_InitString(result, text.c_str());
  result->flags = 0;
}

JS_NATIVE(JsonParse) {
  (void)self, (void)other;
  SValue undefined;
  JS_SetUndefined(&undefined);
  SValue text;
  JS_SetUnset(&text);
  const int status = JS_ToString(&text, argc > 0 && args != nullptr ? &args[0] : &undefined);
  if (status != 0 || Value_Kind(&text) != VALUE_STRING) {
    Value_Free(&text);
    // Unlike TextArgument, this also throws when the conversion reports success without giving a
    // string. Status 2 is left alone because its exception is already pending.
    if (status != 2) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  SValue parsed;
  JS_SetUnset(&parsed);
  const int outcome = JS_JsonParseText(Value_GetText(&text), &parsed);
  Value_Free(&text);
  // An outcome of 0 or more is the position where reading stopped, -2 is an error found at the end
  // of the text, and -1 is success. Only success falls through to the assignment at the end.
  if (outcome >= 0) {
    char message[128];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                  outcome);
    JS_ThrowSyntaxError(message);
    return;
  }
  if (outcome == -2) {
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  // The old result is released first, and the parsed value then moves in whole; parsed must not be
  // freed afterwards.
  Value_Free(result);
  *result = parsed;
}

// ------------------------------------------------------------------- "vd"

void FillVdObject(VXObjectBase* vd) {
  for (int32_t row = 0; row < g_BuiltinFunctionCount; ++row) {
    const SBuiltinFunction& function = g_BuiltinFunctions[row];
    // Table rows without a body or a name cannot be called from script and are passed over.
    if (function.implementation == nullptr || function.name[0] == '\0') continue;
    CScriptRef* object = JS_NewNativeFunction(function.implementation, function.argumentCount, false);
    if (object != nullptr) vd->AddObject(function.name, object, JS_ATTR_ENUMERABLE);
  }
  for (int32_t i = 0; i < Code_Constant_Count(); ++i) {
    const char* name = nullptr;
    const SValue* value = Code_Constant_At(i, &name);
    // "global" is left out here because JS_InitGlobal stores the global object under that name
    // itself.
    if (value == nullptr || name == nullptr || std::strcmp(name, "global") == 0) continue;
    vd->AddValue(name, value, JS_ATTR_ENUMERABLE);
  }
  for (int32_t row = 0; row < g_BuiltinVariableCount; ++row) {
    const SBuiltinVariable& variable = g_BuiltinVariables[row];
    if (variable.name == nullptr || !JS_IsGlobalBuiltinVariable(variable.name)) continue;
    // Variables are stored as accessors rather than values, so a read runs the getter at that
    // moment instead of returning what the variable held at start-up.
    vd->AddObject(variable.name, JS_NewBuiltinAccessor(variable.getter, variable.setter), JS_ATTR_ENUMERABLE);
  }
}

}  // namespace

bool JS_IsGlobalBuiltinVariable(const char* name) {
  if (name == nullptr) return false;
  for (const char* candidate : kGlobalBuiltinVariables)
    if (std::strcmp(candidate, name) == 0) return true;
  return false;
}

double JS_ParseFloat(const char* text) {
  if (text == nullptr) return JS_NaN();
  const char* start = SkipBlanks(text);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise be taken for a new one.
  errno = 0;
  const double x = std::strtod(start, &end);
  // strtod leaves end at the start when it finds no number. Trailing text is ignored: "3.5abc"
  // gives 3.5.
  if (end == start) return JS_NaN();
  // Overflowing digits such as "1e999" give NaN, while the word "Infinity" sets no range error and
  // stays infinite. A result too small for a double passes through as strtod returned it.
  if (errno == ERANGE && std::isinf(x)) return JS_NaN();
  return x;
}

// Reads an optional sign, an optional hexadecimal prefix and then as many digits as the radix
// allows. "12px" with radix 10 gives 12, and "-0x1F" with radix 0 gives -31.
double JS_ParseInt(const char* text, int32_t radix) {
  if (text == nullptr) return JS_NaN();
  const char* p = SkipBlanks(text);
  int32_t sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  bool prefixAllowed = radix == 16;
  // Radix 0 means unspecified: decimal, unless a 0x prefix turns it into 16. A leading zero alone
  // has no effect, so "010" is 10.
  if (radix == 0) {
    radix = 10;
    prefixAllowed = true;
  }
  if (radix < 2 || radix > 36) return JS_NaN();
  if (prefixAllowed && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    radix = 16;
  }
  // The lambda copies radix, so it must be created after the prefix has settled the value. The
  // terminating zero is no digit, which ends the loop below.
  auto digitOf = [radix](char c) -> int {
    int d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    return d < radix ? d : -1;
  };
  // At least one digit is required, so "", "-" and "0x" all give NaN.
  if (digitOf(*p) < 0) return JS_NaN();
  uint32_t value = 0;
  for (; digitOf(*p) >= 0; ++p) value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digitOf(*p));
  // The sum is kept modulo 2^32 and read as a signed number: "4294967295" comes out as -1.
  // Multiplying by the unsigned form of -1 negates it within the same arithmetic.
  return static_cast<double>(static_cast<int32_t>(value * static_cast<uint32_t>(sign)));
}

int JS_JsonParseText(const char* text, SValue* out) {
  // The reader of json_decode and the secure map load, so that one text
  // gives the same data through every built-in. It reads up to the
  // terminating zero, which ends a top-level number or literal; the
  // position tells where it stopped.
  const int length = static_cast<int>(std::strlen(text));
  JsonTokener tokener;
  json_object* json = JsonTokenerUtf8(&tokener, text, -1);
  // This test comes before the error test, so a fault inside the text is reported by its position.
  // Only a text read to its very end, such as an unclosed "[1,", can reach the -2 below.
  if (tokener.position < length) {
    json_object_put(json);
    return tokener.position;
  }
  // Success is judged by the error code and not by json, because json-c represents the JSON value
  // null as a null pointer.
  if (tokener.error != JSON_TOKENER_SUCCESS) return -2;
  JS_JsonToValue(json, out);
  json_object_put(json);
  return -1;
}

void JS_InitGlobal() {
  VXObjectBase* global = g_GlobalObject;
  if (global == nullptr) return;
  SValue undefined;
  JS_SetUndefined(&undefined);
  global->AddValue("undefined", &undefined, 0);
  global->AddReal("NaN", JS_NaN(), 0);
  global->AddReal("Infinity", INFINITY, 0);
  struct Function {
    const char* name;
    BuiltinFunction function;
  };
  static constexpr Function kFunctions[] = {
      {"isNaN", &GlobalIsNaN},
      {"isFinite", &GlobalIsFinite},
      {"parseInt", &GlobalParseInt},
      {"parseFloat", &GlobalParseFloat},
      {"decodeURI", &JS_Unimplemented},
      {"decodeURIComponent", &JS_Unimplemented},
      {"encodeURI", &JS_Unimplemented},
      {"encodeURIComponent", &JS_Unimplemented},
  };
  for (const Function& function : kFunctions) JS_AddMethod(global, function.name, function.function, 0, JS_ATTRS_HIDDEN);

  // Object.prototype does not exist yet on the first start-up: the global
  // object then has no prototype.
  JS_InitStandardObject(global, "Object", g_JSObjectPrototype);

  // The "vd" object answers the same slots as the global object, so the
  // scope walk that reads globals by slot reads it next.
  VXObjectBase* vd = VXObjectBase::Alloc(global->m_slotCount > 0 ? global->m_slotCount : 1, VALUE_UNSET, false);
  if (vd == nullptr) return;
  JS_InitStandardObject(vd, "Object", g_JSObjectPrototype);
  {
    // While it is being filled, the new object is not yet linked to the global object, and each
    // entry allocates; the guard keeps it on the context stack meanwhile.
    JSContextGuard guard(vd);
    FillVdObject(vd);
  }
  g_JSVdObject = vd;
  global->AddObject("vd", vd, JS_ATTR_ENUMERABLE);
  global->AddObject("global", global, JS_ATTR_ENUMERABLE);
  // A scope walk goes from the global object to "vd" and ends there, because the scope of "vd" is
  // null.
  global->m_scope = vd;
  vd->m_scope = nullptr;
}

void JS_InitJSON() {
  SValue holder;
  VXObjectBase* json = JS_NewStandardObject(&holder);
  if (json == nullptr) return;
  json->m_className = "JSON";
  JS_AddMethod(json, "parse", &JsonParse, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(json, "stringify", &JsonStringify, 0, JS_ATTRS_HIDDEN);
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("JSON", json, 0);
}
