// The resource modules as the core of a program without them finds them:
// there are no scripts, unless a test answers the look-up by name, runs the
// script calls itself or gives scripts of its own code objects.
#include "support/fake_data.h"

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/vm/vm_exec.h"

namespace {

int32_t (*s_findScript)(const char*) = nullptr;
void (*s_runScript)(int32_t, CInstance*, CInstance*, int32_t, SValue*, SArrayRow*) = nullptr;
const std::vector<std::pair<std::string, CCode*>>* s_scripts = nullptr;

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

void FakeData_SetScripts(const std::vector<std::pair<std::string, CCode*>>* scripts) { s_scripts = scripts; }

bool Script_GetByIndex(int32_t index, CCode** code, const char** name) {
  if (s_scripts == nullptr || index < 0 || index >= static_cast<int32_t>(s_scripts->size())) return false;
  *code = (*s_scripts)[static_cast<size_t>(index)].second;
  *name = (*s_scripts)[static_cast<size_t>(index)].first.c_str();
  return true;
}
