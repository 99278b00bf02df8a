// The script object library as the lower layers of a program without it
// find it: it registers no operators, unless a test gives their registrar;
// the interpreter's script exceptions are run-time errors of the running
// frame, nothing converts to an object, and objects keep their named
// properties as plain variables.
#include "support/fake_jsobjects.h"

#include <cstdio>

#include "core/error_report.h"
#include "core/object_model.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "core/vm/vm_internal.h"
#include "jsobjects/js_builtins.h"

namespace {

void (*s_operators)() = nullptr;

}  // namespace

void FakeJSObjects_SetOperators(void (*registrar)()) { s_operators = registrar; }

void JS_RegisterOperators() {
  if (s_operators != nullptr) s_operators();
}

void JS_ThrowTypeError(const char* message) { VM_Error(g_VMCurrent, "%s", message); }
void JS_ThrowReferenceError(const char* message) { VM_Error(g_VMCurrent, "%s", message); }
int F_JS_ToObject(SValue*, const SValue*) { return 1; }

void JS_GetPropertyByName(VXObjectBase* object, const char* name, SValue* out) {
  if (object->HasVariable(name)) Value_Copy(out, object->FindVariable(name));
}
// An element is the property named by the index's digits.
void JS_GetElementOf(VXObjectBase* object, int32_t index, SValue* out) {
  char name[16];
  std::snprintf(name, sizeof name, "%d", index);
  JS_GetPropertyByName(object, name, out);
}
void JS_PutPropertyByName(VXObjectBase* object, const char* name, SValue* value) {
  if (SValue* own = object->GetOrAddVariable(name)) {
    VMContextEntry guard(object);
    Value_AssignIndexed(own, value, ARRAY_INDEX_WHOLE);
  }
}
bool JS_CanPut(VXObjectBase*, const char*) { return true; }
VXObjectBase* JS_NewArgumentsObject(CScriptRef*, int32_t, SValue*) { return nullptr; }
