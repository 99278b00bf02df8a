// The resource modules as the core of a program without them finds them:
// there are no scripts, unless a test answers the look-up by name itself.
#include "support/fake_data.h"

#include "core/builtin_registry.h"

namespace {

int32_t (*s_findScript)(const char*) = nullptr;

}  // namespace

void FakeData_SetScriptIndex(int32_t (*find)(const char* name)) { s_findScript = find; }

int32_t Script_FindIndex(const char* name) { return s_findScript != nullptr ? s_findScript(name) : -1; }
