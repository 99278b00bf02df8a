// The resource modules' stand-in (fake_data.cpp): what the core of a
// program without them finds of them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CCode;
class CInstance;
struct SArrayRow;
struct SValue;

// The script look-up by name: no script, or what `find` answers while set
// (null again: none).
void FakeData_SetScriptIndex(int32_t (*find)(const char* name));
// Script_Execute: nothing for any index (the arguments are left as they
// are), or what `run` does while set (null again: nothing).
void FakeData_SetScriptExecute(void (*run)(int32_t index, CInstance* self, CInstance* other, int32_t argc,
                                           SValue* result, SArrayRow* args));
// The interpreter's look-up of a called script by index: no script, or
// entry n of the list as script n (its code object and name) while set
// (null again: none). The list stays the caller's and is read at each
// look-up.
void FakeData_SetScripts(const std::vector<std::pair<std::string, CCode*>>* scripts);
