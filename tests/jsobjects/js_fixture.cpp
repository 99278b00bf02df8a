/*
 * Gives each test a freshly started script object library and takes it down again, with helpers
 * that turn C++ data into script values and script values into tagged text. The constructor and
 * destructor work as a pair around the shared object table: addresses noted at the start decide
 * what is deleted at the end. Show is the common formatter, and GetText and PendingText build on
 * it.
 */
#include "js_fixture.h"

#include <cstdio>

#include "core/js_convert.h"
#include "core/variables.h"
#include "data/game_data.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/jsobjects.h"

ScriptLibrary::ScriptLibrary() {
  // Taken before the global object and the built-ins exist, so that the destructor counts those as
  // new.
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i)
    if (g_ObjectTable.m_entries[i] != nullptr) m_before.insert(g_ObjectTable.m_entries[i]);
  g_GlobalObject = VXObjectBase::Alloc(16, VALUE_UNSET, false);
  JS_Init();
}

ScriptLibrary::~ScriptLibrary() {
  JS_ClearGlobalRoots();
  // Freed first, because the reset below overwrites the value without releasing it.
  Value_Free(&g_VMException.thrown);
  g_VMException = SVMException{};
  g_GlobalObject = nullptr;
  for (int32_t i = 0; i < g_ObjectTable.m_capacity; ++i) {
    VXObjectBase* object = g_ObjectTable.m_entries[i];
    if (object != nullptr && m_before.count(object) == 0) delete object;
  }
}

VXObjectBase* ScriptLibrary::Object() {
  SValue holder;
  return JS_NewStandardObject(&holder);
}

CScriptRef* ScriptLibrary::Native(BuiltinFunction function, int32_t length) {
  return JS_NewNativeFunction(function, length, false);
}

VXObjectBase* ScriptLibrary::Array(std::initializer_list<double> numbers) {
  SValue array;
  JS_CreateArray(&array, nullptr, nullptr, static_cast<int>(numbers.size()), nullptr);
  int32_t i = 0;
  // Elements are stored by position: {4, 5} puts 4 at index 0 and 5 at index 1.
  for (double x : numbers) {
    SValue value = Num(x);
    JS_ArrayStore_Set(JS_ElementStore(array.obj), i++, &value);
  }
  return array.obj;
}

SValue Num(double x) {
  SValue value;
  JS_SetNumber(&value, x);
  return value;
}

SValue Str(const char* text) {
  SValue value;
  Value_InitString(&value, text);
  value.flags = 0;
  return value;
}

SValue Obj(VXObjectBase* object) {
  SValue value;
  JS_SetObject(&value, object);
  return value;
}

SValue Undefined() {
  SValue value;
  JS_SetUndefined(&value);
  return value;
}

SValue Null() {
  SValue value;
  JS_SetUndefined(&value);
  value.kind = VALUE_NULL;
  return value;
}

SValue Bool(bool on) {
  SValue value;
  JS_SetBool(&value, on);
  return value;
}

std::string Show(const SValue& value) {
  char text[64];
  switch (Value_Kind(&value)) {
    case VALUE_REAL:
      // Seventeen digits tell any two doubles apart, so 0.1 shows as "n:0.10000000000000001".
      std::snprintf(text, sizeof text, "n:%.17g", value.real);
      return text;
    case VALUE_STRING: {
      const char* s = Value_GetText(&value);
      return std::string("s:") + (s != nullptr ? s : "");
    }
    case VALUE_BOOL:
      return value.real != 0.0 ? "b:1" : "b:0";
    case VALUE_OBJECT:
      return "o";
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_NULL:
      return "null";
    case VALUE_UNSET:
      return "unset";
    default:
      std::snprintf(text, sizeof text, "kind:%u", Value_Kind(&value));
      return text;
  }
}

std::string GetText(VXObjectBase* object, const char* name) {
  SValue value;
  // A property that is not found leaves this in place and shows as "unset", distinct from
  // "undefined".
  JS_SetUnset(&value);
  JS_Get(object, &value, name);
  std::string text = Show(value);
  Value_Free(&value);
  return text;
}

std::string PendingText() {
  SValue text;
  JS_SetUnset(&text);
  JS_ToString(&text, &g_JSException.pending);
  std::string answer = Show(text);
  Value_Free(&text);
  // Only a leading string tag is cut: "s:TypeError: x" gives "TypeError: x", while a non-string
  // result keeps its form.
  return answer.rfind("s:", 0) == 0 ? answer.substr(2) : answer;
}
