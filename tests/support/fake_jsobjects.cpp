// The script object library as the lower layers of a program without it
// find it: it registers no operators, unless a test gives their registrar;
// the interpreter's script exceptions are run-time errors of the running
// frame, nothing converts to an object, and objects keep their named
// properties as plain variables; the object model's questions get the
// answers FakeJSObjects_Answers gives, and the loader's steps of the library
// run what FakeJSObjects_LoaderSteps holds.
#include "support/fake_jsobjects.h"

#include <cstdio>

#include "core/error_report.h"
#include "core/object_model.h"
#include "core/value.h"
#include "core/vm/vm_exec.h"
#include "core/vm/vm_internal.h"
#include "data/game_data.h"
#include "jsobjects/js_builtins.h"

namespace {

void (*s_operators)() = nullptr;

}  // namespace

void FakeJSObjects_SetOperators(void (*registrar)()) { s_operators = registrar; }

void JS_RegisterOperators() {
  if (s_operators != nullptr) s_operators();
}

FakeScriptLoaderSteps& FakeJSObjects_LoaderSteps() {
  static FakeScriptLoaderSteps steps;
  return steps;
}
void JS_Init() {
  if (FakeJSObjects_LoaderSteps().start != nullptr) FakeJSObjects_LoaderSteps().start();
}
void JS_BuildResourceObject() {
  if (FakeJSObjects_LoaderSteps().buildResources != nullptr) FakeJSObjects_LoaderSteps().buildResources();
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

FakeScriptObjects& FakeJSObjects_Answers() {
  static FakeScriptObjects answers;
  return answers;
}

void JS_GetPropertyCopy(VXObjectBase* object, SValue* out, const char* name) {
  if (FakeJSObjects_Answers().GetProperty != nullptr) FakeJSObjects_Answers().GetProperty(object, out, name);
}
int JS_CallIfFunction(VXObjectBase* self, SValue* out, SValue* value, int argc, SValue* args) {
  auto call = FakeJSObjects_Answers().CallIfFunction;
  return call != nullptr ? call(self, out, value, argc, args) : 1;
}
void JS_CallGetter(VXObjectBase* self, SValue* out, SValue* accessor) {
  if (FakeJSObjects_Answers().CallGetter != nullptr) FakeJSObjects_Answers().CallGetter(self, out, accessor);
}
void JS_CallSetter(VXObjectBase* self, SValue* value, SValue* accessor) {
  if (FakeJSObjects_Answers().CallSetter != nullptr) FakeJSObjects_Answers().CallSetter(self, value, accessor);
}
VXObjectBase* JS_NewBuiltinAccessor(BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  auto make = FakeJSObjects_Answers().NewAccessorHolder;
  return make != nullptr ? make(getter, setter) : nullptr;
}
bool JS_IsGlobalBuiltinVariable(const char* name) {
  auto reserved = FakeJSObjects_Answers().IsReservedGlobalName;
  return reserved != nullptr && reserved(name);
}
void JS_FreeRegex(void*) {}
void JS_ClearGlobalRoots() {
  if (FakeJSObjects_Answers().ClearGlobalRoots != nullptr) FakeJSObjects_Answers().ClearGlobalRoots();
}
bool JS_NextOwnProperty(VXObjectBase* object, int32_t* cursor, const char** name, SValue* value) {
  auto next = FakeJSObjects_Answers().NextProperty;
  return next != nullptr && next(object, cursor, name, value);
}
int JS_ObjectToPrimitive(SValue* out, const SValue* objectValue, uint32_t preferred) {
  auto primitive = FakeJSObjects_Answers().ObjectToPrimitive;
  return primitive != nullptr ? primitive(out, objectValue, preferred) : 1;
}
