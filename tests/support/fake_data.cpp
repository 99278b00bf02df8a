// The resource modules as the core of a program without them finds them:
// there are no scripts, unless a test answers the look-up by name or runs
// the script calls itself.
#include "support/fake_data.h"

#include "core/builtin_registry.h"
#include "core/function_call.h"

namespace {

int32_t (*s_findScript)(const char*) = nullptr;
void (*s_runScript)(int32_t, CInstance*, CInstance*, int32_t, SValue*, SArrayRow*) = nullptr;

}  // namespace

void FakeData_SetScriptExecute(void (*run)(int32_t index, CInstance* self, CInstance* other, int32_t argc,
                                           SValue* result, SArrayRow* args)) {
  s_runScript = run;
}

void Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result, SArrayRow* args) {
  if (s_runScript != nullptr) s_runScript(index, self, other, argc, result, args);
}

void FakeData_SetScriptIndex(int32_t (*find)(const char* name)) { s_findScript = find; }

int32_t Script_FindIndex(const char* name) { return s_findScript != nullptr ? s_findScript(name) : -1; }
