// Variables by number. Scripts name variables; the runtime addresses them
// by id:
//   0 to 9999        a built-in variable: its row in the built-in variable
//                    table (at most 500 rows, so real ids are 0 to 499);
//   100000 + slot    a game variable: slot n of an object's variables. Which
//                    object is addressed decides whether an instance
//                    variable or a global is meant (globals live on the one
//                    global-variables object).
// A target (or scope) names the instances an access reaches: 100000 and
// above an instance id, 0 to 99999 an object index, or one of the negative
// scope codes below.
//
// This module holds the built-in variable registry, the reads and writes by
// id and by slot on one instance and on a target, the name tables that turn
// names into slots and back (global names, instance names with their name
// map, the code locals, the plain name list), the variable slot flags, the
// globals' part of a saved game, and the look-up of a global as a function.
//
// Instances are "active" when neither deactivated nor marked for
// destruction. Within a step stage an instance whose object changed, or
// whose activation was requested, is also found in the step's deferred
// lists (core/instance_lists.h), which the target forms read.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/name_map.h"
#include "core/object_link.h"

struct SValue;
class IBuffer;
class VXObjectBase;
class CInstance;

// ---------------------------------------------------------- ids and scopes

constexpr int32_t VARIABLE_BUILTIN_LIMIT = 10000;  // ids below are built-in rows
constexpr int32_t VARIABLE_ID_BASE = 100000;       // id of game-variable slot 0
constexpr int32_t BUILTIN_VARIABLE_ROWS = 500;
constexpr int32_t VARIABLE_SLOT_FLAG_COUNT = 10000;

enum : int32_t {
  SCOPE_SELF = -1,
  SCOPE_OTHER = -2,
  SCOPE_ALL = -3,
  SCOPE_NOONE = -4,
  SCOPE_GLOBAL = -5,
  SCOPE_GLOBAL_OR_SELF = -6,  // at run time by the slot flag; in name look-ups any scope
  SCOPE_LOCAL = -7,
  SCOPE_INSTANCE_9 = -9,      // instance scopes of the interpreter (like self in name look-ups)
  SCOPE_INSTANCE_11 = -11,
  SCOPE_LOCAL_12 = -12,       // local, in name look-ups
  SCOPE_INSTANCE_ID_BASE = 100000,
};

// ------------------------------------------------------ runtime state

// The object holding the game's globals (slot n = global n); made by the
// game-data loader with as many slots as the larger of the global and
// instance counts, null before. Also kept as the global scope of the script
// object library, whose further scope objects hang off its scope link.
extern VXObjectBase* g_GlobalObject;
extern VXObjectBase* g_GlobalScope;

// Set to 1 by a read on a target that finds no instance; cleared by
// Variable_GetOnTarget at entry. The interpreter's push reads it.
extern uint8_t InstanceMissFlag;

// Set by the game-data loader for bytecode format 15 and later: names come
// from the scoped tables (globals, instance names, code locals) rather than
// from the plain name list.
extern bool g_VariableScopedNames;

// ------------------------------------------------ built-in variable table

struct SBuiltinVariable {
  char* name;  // owned copy
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // may be null
  uint8_t canSet;                // 1 when a setter was given
};

// The 500 rows (zeroed at start-up) and the number in use.
extern SBuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_ROWS];
extern int32_t g_BuiltinVariableCount;

// Appends a row and enters its name in the built-in name map; with 500 rows
// in use shows "INTERNAL ERROR: Adding too many variables" in a message box
// and adds nothing.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The row of the named built-in variable, or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// The row's name, or "<unknown built-in variable>" outside 0 to count - 1.
const char* Variable_BuiltIn_GetName(int32_t id);
// Frees every name, zeroes the table, the count and the name map, and frees
// the slot-flag table.
void Variable_BuiltIn_Clear();

// ------------------------------------------------------ access by id

// The array index is the flat index (row * 32000 + column) or
// ARRAY_INDEX_WHOLE for the whole value.

// A built-in id calls the row's getter with (instance, index, result) and
// returns its answer (false for a row without one). Any other id reads slot
// id - 100000 of the instance with Value_GetIndexed; an instance without
// slots (or none) reads nothing and gives false.
bool Variable_GetValue(CInstance* instance, int32_t id, int32_t index, SValue* result);
// An id below 10000 calls the row's setter when the row can be set (false
// otherwise); any other id writes slot id - 100000 with Value_AssignIndexed
// and gives true, also when the instance has no slots (nothing is written).
bool Variable_SetValue(CInstance* instance, int32_t id, int32_t index, SValue* value);
// Writes global slot id - 100000 (when the global object has slots), keeping
// the slot's flags; a slot that was unset gets flags 7.
void Variable_SetGlobal(int32_t id, int32_t index, SValue* value);

// ------------------------------------------------------ access on a target

// Reads `target.variable` by id from the first matching active instance:
// target -3 the room's active list; an instance id that instance unless it
// is marked for destruction (a deactivated one is found); an object index
// the object's recursive list, else the changed-object list, then the
// activation list, whose object is the target or has it as an ancestor.
// Nothing found (or another negative target): InstanceMissFlag = 1, the
// result untouched, false.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, SValue* result);
bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t index, SValue* result);
bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t index, SValue* result);
// Writes by id to every matching active instance (the lists as above) and
// returns the last write's result. Nothing matching is the run-time error
// "Unable to find any instance for object index '%d'" (-3 and instance ids)
// or "... '%d' name '%s'" (object indexes; "(null)" for a missing object);
// another negative target gives false.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, SValue* value);
// Reads slot `slot` of the first matching active instance: the lists as for
// the id form, except that the deferred lists match only instances whose own
// object index is the target. False when nothing matches.
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t index, SValue* result);
bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t index, SValue* result);
bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t index, SValue* result);
// Writes slot `slot` of every matching active instance (an object index:
// its recursive list, then the changed-object list by own object index).
// True, also when nothing matched; false for another negative target.
bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t index, SValue* value);
// The object name a target stands for, or "<unknown_object>" (target -3
// without an active instance also sets InstanceMissFlag).
const char* Variable_TargetName(int32_t target);

// ------------------------------------------------------------ names

// Frees the name tables and makes them again for the counts: `globalCount`
// global slots and `instanceCount` instance slots, all without names yet;
// no code locals; an empty plain list. The instance count is the slot count
// every new instance and object is given.
void Variable_InitNameTables(int32_t globalCount, int32_t instanceCount);
// Frees every name table (end of the run).
void Variable_FreeNameTables();
int32_t Variable_GlobalCount();
int32_t Variable_InstanceSlotCount();

// Registers a name of the game data's variable references and returns its
// id: scope -6 looks the name up (global, then instance, then built-in);
// -5 records it as global `slot`, -1 as instance `slot`; every scope gives
// slot + 100000 except -6.
int32_t Variable_ResolveName(const char* name, int32_t scope, int32_t slot);
// Reads the code-locals block of the game data: a u32 count, then per code
// body {u32 local count n, u32 code-name offset, n × {u32 index, u32 name
// offset}}; offsets count from the image start (0: none). The block lies in
// [table, table + size) inside the image. A block that runs past its end or
// names text outside the image is refused whole (false), and the table held
// before stays.
bool Variable_LoadCodeLocals(const uint8_t* table, uint32_t size, const uint8_t* image, uint32_t imageSize);
// The built-in row, else 100000 + the name's position in the plain list
// (appended when new).
int32_t Variable_FindIdByName(const char* name);
// The global slot holding the name, or -1.
int32_t Variable_FindGlobalName(const char* name);
// The instance slot of the name from the instance-variable map, or -1.
int32_t Variable_FindInstanceSlot(const char* name);
// The slot of a name for that object: the global names for the global
// object while the collector is off, else the instance map; -1 when absent.
int32_t Variable_FindSlot(VXObjectBase* object, const char* name);
// The same, adding a missing name (global: the first empty global position,
// else appended; otherwise appended to the instance names and entered in
// the map) and returning its slot.
int32_t Variable_FindOrAddSlot(VXObjectBase* object, const char* name);
// A debugger look-up by kind (0 global, 1 instance, 2 local, 3 any): the
// built-in row, else a game variable's id, else -1.
int32_t Variable_FindForDebugger(const char* name, int32_t kind);
// The instance-variable map's entry for the name, or null.
const SNameMapEntry* Variable_NameMapFind(const char* name);
// The instance name of a slot, or null.
const char* Variable_InstanceNameAt(int32_t slot);
// The global name of a slot, or null.
const char* Variable_GlobalNameAt(int32_t slot);
// The code-locals lists: how many, and list `list`'s code name and names
// (false outside the table).
int32_t Variable_CodeLocalsCount();
bool Variable_CodeLocalsAt(int32_t list, const char** codeName, int32_t* count, const char* const** names);
// The name of variable `id` as seen from code `codeName` in `scope`; the
// fallbacks are "<unknown built-in variable>" and "<unknown variable>".
const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id);

// --------------------------------------------- slot flags, saved games

// A new zeroed table of 10000 slot flags (the old one freed).
void Variable_InitSlotFlags();
// The flag byte of variable id (id - 100000); 0 outside the table.
uint8_t Variable_GetSlotFlag(int32_t id);
// Writes the globals' part of a saved game: s32 global count, one value
// record per global slot, s32 flag count, each flag as an s32.
void Variable_SaveGlobals(IBuffer* buffer);
// Reads what Variable_SaveGlobals wrote. A global count other than the
// current one puts "Save game format has changed" on the runner log and
// gives false without touching any slot (no run-time error: the game goes
// on). A record that is broken or cut short gives false and also changes
// nothing. On success every global slot gets its saved value (the old one
// released) and the flag table is replaced.
bool Variable_LoadGlobals(IBuffer* buffer);

// Reads global slot id - 100000; when it is unset and the global's name
// names a built-in function, the result becomes a new method value for that
// function (true). A name that resolves to a script or an extension
// function leaves the result unset.
bool Variable_GetFunctionRef(int32_t id, int32_t index, SValue* result);
