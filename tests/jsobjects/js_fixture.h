// The script object library set up for one test: name tables, a global
// object, the core's entries into the library, the built-in objects the
// library's start-up makes, and a recording
// error report. Everything made while it lives is deleted when it goes, and
// the library's program-wide state is cleared.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/object_link.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "jsobjects/js_object.h"
#include "support/fake_error_report.h"
#include "support/variable_tables.h"

class ScriptLibrary {
 public:
  ScriptLibrary();
  ~ScriptLibrary();
  ScriptLibrary(const ScriptLibrary&) = delete;
  ScriptLibrary& operator=(const ScriptLibrary&) = delete;

  // A plain object (prototype Object.prototype).
  VXObjectBase* Object();
  // A native function object.
  CScriptRef* Native(BuiltinFunction function, int32_t length = 0);
  // A new Array object holding the numbers.
  VXObjectBase* Array(std::initializer_list<double> numbers);

  VariableTables names{64, 16};
  FakeErrorReport errors;

 private:
  std::set<const VXObjectBase*> m_before;
};

// Values for tables.
SValue Num(double x);
SValue Str(const char* text);  // a new string the caller frees
SValue Obj(VXObjectBase* object);
SValue Undefined();
SValue Null();
SValue Bool(bool on);

// The value as text: "n:2.5", "s:text", "b:1", "o" (object), "undefined",
// "null", "unset", "kind:N".
std::string Show(const SValue& value);
// An own or inherited property read with JS_Get, as Show's text.
std::string GetText(VXObjectBase* object, const char* name);
// The message of the pending exception when it is an error object
// ("TypeError: text"), else its text.
std::string PendingText();
