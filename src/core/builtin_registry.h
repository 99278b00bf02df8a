// The built-in function registry: one growable table of rows, registered by
// name at start-up; a row's position is the function's id. Compiled code and
// the interpreter call built-ins by id, the loader binds the game's function
// references to ids by name, and the bytecode listing prints the names.
//
// Function numbers, shared by compiled calls, call instructions and the
// function references:
//   0 .. count - 1      a built-in function (its row);
//   100000 .. 499998    script (number - 100000);
//   499999              the indirect script call, whose first argument is the
//                       script's index;
//   500000 and above    extension function (number - 500000).
// Name resolution may also give 499999 for "script_execute" when the runner
// has no compiled code.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/object_model.h"

constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_SCRIPT_INDIRECT = 499999;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;
constexpr int32_t BUILTIN_FUNCTION_GROWTH = 500;
constexpr int32_t BUILTIN_FUNCTION_NAME_SIZE = 64;  // the name and its terminator

struct SBuiltinFunction {
  char name[BUILTIN_FUNCTION_NAME_SIZE];  // at most 63 bytes of name
  BuiltinFunction implementation;
  int32_t argumentCount;  // -1: any number
  uint8_t flag;           // kept for the callers; the core decides nothing by it
  int32_t word;           // -1 at registration
};

// The table: rows 0 .. count - 1 are in use.
extern SBuiltinFunction* g_BuiltinFunctions;
extern int32_t g_BuiltinFunctionCount;
extern int32_t g_BuiltinFunctionCapacity;

// Set when the runner carries compiled code (the code objects take their
// functions from the game link's code-entry table). The game-data loader
// sets it from the game link (RunnerLoadGame): without a code-entry table
// the code objects run the image's bytecode in the interpreter. Tests of
// either path set it themselves.
extern bool g_RunnerCompiledCode;

// What name resolution needs of the scripts (data/script.h) and the
// extensions (net/extension.h), which define them: the highest filled
// index of a script with exactly that name, and the id of the first
// extension function of that exact name in package, file and function
// order; -1 when there is none.
int32_t Script_FindIndex(const char* name);
int32_t Extension_FindFunctionId(const char* name);

// Appends a row. A name longer than 63 bytes is cut at a character
// boundary so that the field always holds a terminated name.
void Function_Add(const char* name, BuiltinFunction implementation, int32_t argumentCount, uint8_t flag);
// Fills the outputs (each may be null) from row id when 0 <= id < count;
// otherwise leaves them untouched and answers false.
bool Function_GetByIndex(int32_t id, const char** name, BuiltinFunction* implementation, int32_t* argumentCount,
                         uint8_t* flag);
// The row of a built-in id, or null.
SBuiltinFunction* Function_Row(int32_t id);
// The implementation of a built-in id; false (output untouched) otherwise.
bool Function_GetImplementation(int32_t id, BuiltinFunction* implementation);
// The name of built-in function id, or null.
const char* Function_GetName(int32_t id);
// Gives the first row of that exact name the new implementation; nothing
// when no row matches. (Other subsystems call it Function_FindByName.)
void Function_Replace(const char* name, BuiltinFunction implementation);
inline void Function_FindByName(const char* name, BuiltinFunction implementation) {
  Function_Replace(name, implementation);
}
// The function number of a name: a script, then an extension function,
// then (without compiled code) "script_execute" as 499999, then the first
// built-in row of that exact name. False and -1 for a null, empty or
// unknown name.
bool Function_ResolveName(const char* name, int32_t* id);
// Frees the table; count and capacity 0.
void Function_FreeAll();
