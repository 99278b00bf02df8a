// The built-in variables: names scripts read and assign like variables that
// stand for engine state. Each is a row of the runtime core's built-in
// variable table (core/variables.h) with a getter and, when it can be
// assigned, a setter:
//   bool getter(CInstance* instance, int32_t index, SValue* out)
//   bool setter(CInstance* instance, int32_t index, SValue* value)
// The instance is the one the access is made on (the globals ignore it);
// the index is the array index written in the script, or ARRAY_INDEX_WHOLE
// when none was. A getter replaces what `out` held; a setter reads `value`
// and keeps nothing of it.
//
// Two groups, registered in this order: the instance group (fields of the
// instance, six values of the game state, and the physics body's values),
// then the global group, whose first id is g_BuiltinVariableFirstGlobal.
// Read-only variables have no setter; assigning one changes nothing (the
// interpreter raises its read-only error).
//
// How a setter turns a value into what it stores:
//   - the number of the value: the payload of a number, else Value_ToReal;
//   - integer fields: that number to the nearest integer, ties to even, as a
//     signed 32-bit value (NaN and numbers outside the 32-bit range give
//     the lowest value, as every conversion of the runtime does); a few
//     fields narrow the number to single precision first;
//   - real fields: the number in single precision;
//   - truth fields by one of three rules: R (room, background, view,
//     caption and timeline flags) true when the rounded number is above
//     0.5; I (solid, visible, persistent) true when the number narrowed and
//     rounded is not 0; H (error_occurred, the physics flags) the number
//     itself against 0.5, without rounding.
// Getters fail (false) only for the physics variables, and for the fields
// of an instance when there is no instance (the access is made on no
// instance, or on the global object).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/object_link.h"

struct SValue;
class CInstance;

// Clears all 500 rows and the name map, then registers the instance group
// (Variable_BuiltIn_AddInstanceVars) and the global group
// (Variable_BuiltIn_AddGlobals). The runner's one-time initialisation runs
// it in every pass, before the game data is loaded.
void Variable_BuiltIn_Init();
// The 86 instance variables; the 28 physics rows stand between `iap_data`
// and `display_aa`.
void Variable_BuiltIn_AddInstanceVars();
void Variable_BuiltIn_AddPhysicsVars();
// Records the first global id, then registers the 118 global variables and
// the platform library's six read-only ones (builtins/platform_library.h).
void Variable_BuiltIn_AddGlobals();

// One row: name, getter, setter (null: read-only).
struct SBuiltinVariableRow {
  const char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
};
template <int N>
inline void Variable_BuiltIn_AddRows(const SBuiltinVariableRow (&rows)[N]);

// ---- the conversions the setters share

double Variable_Number(SValue* value);
int32_t Variable_RoundInt(double number);
// Narrowed to single precision, then rounded.
int32_t Variable_RoundFloatInt(double number);
inline bool Variable_RuleR(double number) { return Variable_RoundInt(number) > 0.5; }
inline bool Variable_RuleI(double number) { return Variable_RoundFloatInt(number) != 0; }

// The index of an indexed variable within 0..count-1, else 0 (none
// included).
inline int32_t Variable_IndexOrZero(int32_t index, int32_t count) { return index >= 0 && index < count ? index : 0; }

// The instance the access is made on when it is a room instance, else null.
CInstance* Variable_Instance(CInstance* instance);

// The directory of the running executable without its trailing separator.
const char* Variable_ProgramDirectory();

// ---------------------------------------------------------------- inline

#include "core/variables.h"

template <int N>
inline void Variable_BuiltIn_AddRows(const SBuiltinVariableRow (&rows)[N]) {
  for (const SBuiltinVariableRow& row : rows) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}
