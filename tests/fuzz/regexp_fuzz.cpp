// Fuzz target: RegExp construction and matching. The input is a pattern, a
// flag text and a subject separated by zero bytes (missing parts empty).
// The RegExp is built, then exec and test run over the subject, and the
// pattern methods match, search, replace (with "$&$1$`") and split use it.
// A crash, a leak, a read outside a text or a hang is a finding; a refused
// pattern or flag text is not.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "core/object_model.h"
#include "core/value.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "fuzz_support.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_primitive.h"
#include "jsobjects/js_string.h"
#include "jsobjects/jsobjects.h"

namespace {

void Setup() {
  Fuzz_Quiet();
  Variable_InitNameTables(64, 16);
  g_GlobalObject = VXObjectBase::Alloc(16, VALUE_UNSET, false);
  JS_Init();
}

std::string Part(const uint8_t*& at, const uint8_t* end) {
  std::string part;
  while (at < end && *at != 0) part += static_cast<char>(*at++);
  if (at < end) ++at;
  return part;
}

SValue Text(const std::string& text) {
  SValue value;
  JS_SetText(&value, text);
  return value;
}

// Calls a method with this = the object and drops the result.
void Call(VXObjectBase* self, BuiltinFunction method, int argc, SValue* args) {
  SValue result;
  JS_SetUndefined(&result);
  method(&result, reinterpret_cast<CInstance*>(self), nullptr, argc, args);
  Value_Free(&result);
  g_VMException.unwinding = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  if (size > 4096) return 0;
  std::set<VXObjectBase*> before;
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i)
    if (g_ObjectTable.m_entries[i] != nullptr) before.insert(g_ObjectTable.m_entries[i]);

  const uint8_t* at = data;
  const uint8_t* end = data + size;
  const std::string pattern = Part(at, end);
  const std::string flags = Part(at, end);
  const std::string subject(reinterpret_cast<const char*>(at), static_cast<size_t>(end - at));

  SValue construct[2] = {Text(pattern), Text(flags)};
  SValue made;
  JS_SetUndefined(&made);
  JS_RegExp_Construct(&made, g_JSRegExpConstructor, nullptr, 2, construct);
  g_VMException.unwinding = false;
  VXObjectBase* regexp = JS_ObjectOf(&made);
  if (regexp != nullptr) {
    SValue text = Text(subject.substr(0, subject.find('\0')));
    Call(regexp, &JS_RegExp_exec, 1, &text);
    Call(regexp, &JS_RegExp_exec, 1, &text);
    Call(regexp, &JS_RegExp_test, 1, &text);
    Call(regexp, &JS_RegExp_toString, 0, nullptr);
    SValue wrapped;
    JS_SetUnset(&wrapped);
    if (F_JS_ToObject(&wrapped, &text) == 0 && JS_ObjectOf(&wrapped) != nullptr) {
      VXObjectBase* string = wrapped.obj;
      SValue args[2] = {made, Text("$&$1$`")};
      Call(string, &JS_String_match, 1, args);
      Call(string, &JS_String_search, 1, args);
      Call(string, &JS_String_replace, 2, args);
      Call(string, &JS_String_split, 1, args);
      Value_Free(&args[1]);
    }
    Value_Free(&text);
  }
  for (SValue& value : construct) Value_Free(&value);

  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) {
    VXObjectBase* object = g_ObjectTable.m_entries[i];
    if (object != nullptr && before.count(object) == 0) delete object;
  }
  return 0;
}
