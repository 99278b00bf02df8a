// The "Resource.." family: the built-ins that read and change the game's
// resources at run time (sprites, backgrounds, fonts, legacy sounds,
// scripts, paths, timelines, objects, rooms) and look any of them up by
// name. Shared by the family's sources; not for other callers.
//
// Rules of the whole family:
// - resource arguments are signed 32-bit integers (BuiltinArgs::Int32);
// - a getter of a missing resource gives -1 unless its row says otherwise,
//   a setter of a missing resource does nothing;
// - a refusal is either a non-fatal report (Builtin_ReportError: shown, the
//   game goes on) or a line on the runner log, as each row says.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/builtin.h"

// The rows, in the family's order: sprites (with font_set_cache_size among
// them), backgrounds, legacy sounds, fonts, paths, scripts, timelines,
// objects, rooms, asset look-up. Rows that only the layer format has are
// added when g_LayerFormat is set; rows without layers when it is clear.
void Resource_AddSpriteFunctions();
void Resource_AddBackgroundFunctions();
void Resource_AddSoundFunctions();
void Resource_AddFontFunctions();
void Resource_AddPathFunctions();
void Resource_AddScriptFunctions();
void Resource_AddTimelineFunctions();
void Resource_AddObjectFunctions();
void Resource_AddRoomFunctions();
void Resource_AddAssetFunctions();

// Runs the script with copies of `count` values (at most 15; a null entry
// is undefined) as its arguments and its result as the result; a pending
// error of the run becomes a non-fatal report of its text. The copies are
// freed afterwards. The action library runs its scripts through it too.
void Script_RunWithArguments(SValue* result, int32_t index, CInstance* self, CInstance* other, int32_t count,
                             const SValue* const* values);

// A flag argument that counts as set when its integer is above 0.
inline bool Resource_Flag(const BuiltinArgs& a, int i) { return a.Int32(i) > 0; }

// The rows every kind has, over the kind's table routines:
// - exists: 1 or 0;
template <bool (*Exists)(int32_t)>
void Resource_Exists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, Exists(BuiltinArgs(argc, args).Int32(0)));
}
// - the two name rows: the name ("<undefined>" for a missing resource);
template <const char* (*Name)(int32_t)>
void Resource_Name(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetString(result, Name(BuiltinArgs(argc, args).Int32(0)));
}
// - a number read from the resource (`Data` gives null when it is missing),
//   or `missing`;
template <auto Data, auto Get, int missing = -1>
void Resource_Get(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const auto* resource = Data(BuiltinArgs(argc, args).Int32(0));
  Result_SetReal(result, resource != nullptr ? static_cast<double>(Get(*resource)) : missing);
}
// - delete: 1 when deleted; a missing resource is reported with `message`
//   and gives 0.
template <bool (*Exists)(int32_t), bool (*Delete)(int32_t), const char* message>
void Resource_Delete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Int32(0);
  if (!Exists(index)) {
    Builtin_ReportError(message);
    Result_SetReal(result, 0);
    return;
  }
  Result_SetTruth(result, Delete(index));
}

// Rows that do nothing and give 0; rows that log "unsupported function" and
// give -1.
void Resource_ReturnZero(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void Resource_Unsupported(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);

// An argument that counts as a number in an array of resource indices.
bool Resource_IsNumber(const SValue* value);

// The walk of the _prefetch_multi and _flush_multi forms over the first row
// of an array of indices; `name` (the built-in's) begins each logged line.
// Not an array: "%s: parameter should be array of sprite indices\n"; no
// first row: "%s: array parameter invalid\n"; an element that is no number:
// "%s: array entry %d has wrong type\n" with its position, and the walk
// goes on. `each` handles one index (logging its own lines) and gives false
// to stop the walk. The result is 0 after a complete walk, -1 after a
// refused argument or a stopped walk.
int32_t Resource_WalkIndexArray(const SValue* array, const char* name, bool (*each)(int32_t index, const char* name));
