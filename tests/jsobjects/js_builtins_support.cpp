/*
 * Turns script values into short text and back, so that tests can write arguments and expected
 * results as strings such as "[n:1,s:a,h]". Decode builds the value, CallMethod looks up a method,
 * calls it and frees the arguments, and Finish reports either the encoded result or the class of a
 * raised error. Errors are noticed by comparing the length of the library's message list before
 * and after the call, so that list must only grow in between. The case tables come from one JSON
 * file that is loaded once and shared.
 */
#include "js_builtins_support.h"

#include <json-c/json.h>

#include <cmath>
#include <memory>
#include <cstdlib>
#include <cstring>

#include "core/js_convert.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"

namespace {

// A missing argument reads as NaN, so a callback called with too few arguments gives false or NaN
// instead of reading past the array.
double NumberArg(SValue* args, int argc, int i) {
  return i < argc ? Value_ToReal(&args[i]) : std::nan("");
}

void Callback(SValue* result, int kind, int argc, SValue* args) {
  // The result slot may already hold a value, so it is released before any branch writes to it.
  Value_Free(result);
  const double a = NumberArg(args, argc, 0);
  const double b = NumberArg(args, argc, 1);
  switch (kind) {
    case 0: JS_SetBool(result, std::fmod(a, 2.0) == 0.0); return;
    case 1: JS_SetBool(result, a > 0.0); return;
    case 2: JS_SetNumber(result, a * 2.0); return;
    case 3: {
      // As with JavaScript's +, one string operand is enough to join both as text: 5 and "1" give
      // "51". This case reads both arguments directly, so it needs a call with at least two.
      if (Value_Kind(&args[0]) == VALUE_STRING || Value_Kind(&args[1]) == VALUE_STRING) {
        SValue x, y;
        JS_ToString(&x, &args[0]);
        JS_ToString(&y, &args[1]);
        const std::string text = std::string(Value_GetText(&x)) + Value_GetText(&y);
        Value_Free(&x);
        Value_Free(&y);
        Value_InitString(result, text.c_str());
        result->flags = 0;
        return;
      }
      JS_SetNumber(result, a + b);
      return;
    }
    // A positive answer places the second argument first: for 1 and 3 it is 2, so 3 precedes 1.
    case 4: JS_SetNumber(result, b - a); return;
    default: JS_SetNumber(result, b); return;
  }
}

// A built-in function pointer has no room for extra data, so each kind gets a function of its own
// with the number compiled in.
template <int kKind>
void CallbackOf(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Callback(result, kKind, argc, args);
}

// The position of a name must match the entry in the next table and the case in Callback: "double"
// is at 2, runs CallbackOf<2> and reaches case 2.
constexpr const char* kCallbacks[] = {"isEven", "isPositive", "double", "add", "descending", "index"};
constexpr BuiltinFunction kCallbackFunctions[] = {&CallbackOf<0>, &CallbackOf<1>, &CallbackOf<2>,
                                                  &CallbackOf<3>, &CallbackOf<4>, &CallbackOf<5>};

// Splits "a,b,[c,d]" at its top-level commas.
std::vector<std::string> SplitTop(const std::string& text) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string part;
  for (char c : text) {
    if (c == '[') ++depth;
    if (c == ']') --depth;
    // Commas inside brackets stay in their part, so "n:1,[n:2,n:3]" gives two parts. Quoting
    // doesn't exist here, so strings inside an array must not contain commas or brackets.
    if (c == ',' && depth == 0) {
      parts.push_back(part);
      part.clear();
      continue;
    }
    part += c;
  }
  // Empty text gives no parts at all, which is how "[]" becomes an array of length 0.
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string Finish(ScriptLibrary& library, size_t before, SValue& result) {
  std::string text;
  if (library.errors.messages.size() > before) {
    const std::string pending = PendingText();
    // Only the text before the first colon is kept: "TypeError: NoMessage" becomes "e:TypeError".
    text = "e:" + pending.substr(0, pending.find(':'));
  } else {
    text = Encode(result);
  }
  Value_Free(&result);
  return text;
}

}  // namespace

std::string Encode(const SValue& value) {
  switch (Value_Kind(&value)) {
    // The three number kinds share one form, so a comparison of encoded text can't tell an int32
    // from a real.
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      SValue text;
      JS_ToString(&text, &value);
      std::string answer = std::string("n:") + Value_GetText(&text);
      Value_Free(&text);
      return answer;
    }
    case VALUE_STRING: return std::string("s:") + (Value_GetText(&value) != nullptr ? Value_GetText(&value) : "");
    case VALUE_BOOL: return value.real != 0.0 ? "b:true" : "b:false";
    case VALUE_UNDEFINED: return "u";
    case VALUE_NULL: return "z";
    case VALUE_UNSET: return "h";
    case VALUE_OBJECT: {
      VXObjectBase* object = value.obj;
      if (object == nullptr) return "z";
      if (object->m_kind == JS_KIND_FUNCTION) return "f";
      if (!JS_HasClass(object, "Array")) return "o";
      VXObjectBase* store = JS_ElementStore(object);
      std::string text = "[";
      // Elements are encoded recursively, so an array must not contain itself. A missing store
      // prints as "[]".
      for (int32_t i = 0; store != nullptr && i < store->m_slotCount; ++i)
        text += (i > 0 ? "," : "") + Encode(store->m_slots[i]);
      return text + "]";
    }
    default: return "kind:" + std::to_string(Value_Kind(&value));
  }
}

SValue Decode(ScriptLibrary& library, const std::string& text) {
  if (text == "u") return Undefined();
  if (text == "z") return Null();
  if (text == "b:true" || text == "b:false") return Bool(text == "b:true");
  if (text.rfind("n:", 0) == 0) return Num(std::strtod(text.c_str() + 2, nullptr));
  if (text.rfind("s:", 0) == 0) return Str(text.c_str() + 2);
  // Callbacks exist only as input; Encode prints any function as "f", which can't be decoded
  // again.
  if (text.rfind("c:", 0) == 0) {
    for (size_t i = 0; i < std::size(kCallbacks); ++i)
      if (text.substr(2) == kCallbacks[i]) return Obj(library.Native(kCallbackFunctions[i], 1));
    ADD_FAILURE() << "no callback " << text;
    return Undefined();
  }
  if (!text.empty() && text.front() == '[') {
    const std::vector<std::string> parts = SplitTop(text.substr(1, text.size() - 2));
    SValue array;
    JS_CreateArray(&array, nullptr, nullptr, static_cast<int>(parts.size()), nullptr);
    VXObjectBase* store = JS_ElementStore(array.obj);
    for (size_t i = 0; i < parts.size(); ++i) {
      // A hole gets no value. Only the slot count moves on, so that a hole at the end still counts
      // towards the length.
      if (parts[i] == "h") {
        store->m_slotCount = static_cast<int32_t>(i + 1);
        continue;
      }
      SValue element = Decode(library, parts[i]);
      JS_ArrayStore_Set(store, static_cast<int32_t>(i), &element);
      Value_Free(&element);
    }
    return array;
  }
  ADD_FAILURE() << "cannot decode " << text;
  return Undefined();
}

std::string CallMethod(ScriptLibrary& library, VXObjectBase* self, const char* method, std::vector<SValue> args) {
  SValue function;
  JS_SetUnset(&function);
  // The lookup starts at self, and the error count is taken after it, so only errors from the call
  // itself are reported.
  JS_Get(self, &function, method);
  EXPECT_TRUE(JS_IsCallable(&function)) << method;
  const size_t before = library.errors.messages.size();
  SValue result;
  JS_SetUndefined(&result);
  JS_CallFunction(self, &result, function.obj, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  for (SValue& arg : args) Value_Free(&arg);
  return Finish(library, before, result);
}

std::string CallStatic(ScriptLibrary& library, VXObjectBase* holder, const char* name, std::vector<SValue> args) {
  return CallMethod(library, holder, name, std::move(args));
}

json_object* ArraysObjectsFixture() {
  // The file is read on the first call and released at exit. Callers borrow the pointer and must
  // not put it; it is null when the file can't be read.
  static std::unique_ptr<json_object, int (*)(json_object*)> s_root(
      json_object_from_file(VD_JSOBJECTS_FIXTURES "/arrays_objects.json"), &json_object_put);
  return s_root.get();
}

std::string Field(json_object* row, const char* name) {
  json_object* field = nullptr;
  // A field that is absent reads as empty text, so optional ones such as "rule" can be left out of
  // a row.
  return json_object_object_get_ex(row, name, &field) ? json_object_get_string(field) : "";
}
