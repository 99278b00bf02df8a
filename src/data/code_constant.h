// The table of named constants: the built-in constants every game sees
// (instance targets, colours, key and button codes, event types and
// numbers, blend modes, buffer types, ...), the constants families of
// built-in functions add, and the option constants of the game data. Names
// resolve to values when code looks them up at run time (asset_get_index,
// the virtual-button settings); compiled code carries its constants as
// literals.
//
// Entries are appended and a name may occur twice: every search runs from
// the last entry to the first, so the later entry wins.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SValue;

// Registers the built-in constants. Called once per pass of the restart
// loop before that pass reads its game data, so its conditions see the
// layer-format and no-external-calls flags as they stand then.
void Code_Constant_Init();
// Appends a copy of the name and a copy of the value (strings and arrays
// gain a reference). No check for an existing name.
void Code_Constant_Add(const char* name, const SValue* value);
void Code_Constant_AddReal(const char* name, double value);
// The value of the last entry whose name equals the given one ignoring
// letter case; null when none.
SValue* Code_Constant_Find(const char* name);
// asset_get_index: out starts as -1; the name is tried as a sprite, a
// legacy sound, an object, a sound, a background, a path, a font, a
// timeline, a script, a room and a shader name, and the first index >= 0
// found is the result; else the constant table is searched (exact case) and
// a found value is copied to out. False when nothing has the name.
bool Code_Constant_Lookup(const char* name, SValue* out);
// Non-empty; an ASCII letter or "_" first, then letters, digits and "_".
bool Code_Constant_IsValidName(const char* name);
// Trims characters with codes up to 32 from both ends; a valid name is
// added with the number 0 (true); otherwise "Constant name %s  is not
// valid." is shown in a message box and the result is false.
bool Code_Constant_DefineOption(const char* name);
// Defines every option constant of the options chunk, in order; false at
// the first invalid one.
bool Code_Constant_Prepare();
// Releases every value and name; the table becomes empty.
void Code_Constant_FreeAll();
// The number of entries.
int32_t Code_Constant_Count();
// Entry index (0 .. count - 1, in the order added): its value, and its name
// in *name; null outside the table.
const SValue* Code_Constant_At(int32_t index, const char** name);

// The name look-ups of the sound tables, which the sound layer defines:
// the legacy system's and the new system's sound index of a name, -1 when
// there is none.
int32_t Sound_Find(const char* name);
int32_t Audio_FindSound(const char* name);
