// The map built-ins and the map services of compiled code and of the other
// subsystems. Maps are the one kind other threads fill too, so every
// built-in and service here holds "DsMutex" from its first step to its
// last. Values handed back to scripts lose their list and map marks.
#include <cstring>

#include "core/error_report.h"
#include "core/value.h"
#include "storage/ds_builtin_args.h"
#include "storage/ds_functions.h"
#include "storage/ds_map.h"
#include "storage/ds_secure.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"

namespace {

CDS_Map* MapArg(int argc, SValue* args) { return Ds_StructureArg(g_DsMaps, BuiltinArgs(argc, args)); }

void Report(const char* message) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(message, false);
}

// A copy of a key or value without its marks, or undefined for null.
void SetUnmarkedOrUndefined(SValue* result, const SValue* value) {
  if (value == nullptr) return DsOut_SetUndefined(result);
  DsOut_SetCopy(result, value);
  result->kind &= VALUE_KIND_MASK;
}

SValue DsMapStringValue(const char* text) {
  SValue value = g_DsUndefined;
  Value_SetString(&value, text);
  return value;
}

void F_DsMapCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  // One argument asks for a bucket count (rounded up to a power of two).
  auto* map = argc == 1 ? new CDS_Map(Arg_GetInt32(args, 0)) : new CDS_Map;
  DsOut_SetNumber(result, DsMap_Adopt(map));
}

// A slot already free is passed over; only an index outside the table is an
// error.
void F_DsMapDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  const int32_t index = BuiltinArgs(argc, args).Index(0);
  if (!g_DsMaps.InRange(index)) return Ds_ReportMissing();
  DsMap_DestroyAt(index);
}

void F_DsMapClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) map->Clear();
}

void F_DsMapCopy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsLock lock;
  CDS_Map* map = g_DsMaps.Get(a.Index(0));
  CDS_Map* source = g_DsMaps.Get(a.Index(1));
  if (map == nullptr || source == nullptr) return Ds_ReportMissing();
  map->CopyFrom(source);
}

void F_DsMapSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) DsOut_SetNumber(result, map->Size());
}

void F_DsMapEmpty(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) DsOut_SetNumber(result, map->Empty() ? 1.0 : 0.0);
}

void F_DsMapAdd(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsLock lock;
  DsOut_SetNumber(result, 0.0);
  if (CDS_Map* map = MapArg(argc, args))
    if (map->Add(a.Value(1), a.Value(2))) DsOut_SetNumber(result, 1.0);
}

void F_DsMapSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) map->Set(a.Value(1), a.Value(2), nullptr);
}

void F_DsMapSetPre(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsLock lock;
  const SValue* value = a.Value(2);
  DsOut_SetCopy(result, value);  // also when the map proves missing
  if (CDS_Map* map = MapArg(argc, args)) map->Set(a.Value(1), value, nullptr);
}

void F_DsMapSetPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) map->Set(a.Value(1), a.Value(2), result);
}

// ds_map_add_list / ds_map_add_map: the value must be a plain number (kind
// word exactly 0) naming a structure of the other kind; it is added with the
// mark, its number kept as it is.
template <class T>
void AddMarked(SValue* result, int argc, SValue* args, const DsIndexTable<T>& other, uint32_t mark,
               const char* invalid) {
  DsLock lock;
  DsOut_SetNumber(result, 0.0);
  CDS_Map* map = MapArg(argc, args);
  if (map == nullptr) return;
  const SValue* value = BuiltinArgs(argc, args).Value(2);
  if (value->kind != VALUE_REAL || other.Get(Real_TruncToInt32(value->real)) == nullptr) return Report(invalid);
  SValue marked = *value;
  marked.kind = mark;
  if (map->Add(BuiltinArgs(argc, args).Value(1), &marked)) DsOut_SetNumber(result, 1.0);
}

void F_DsMapAddList(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  AddMarked(result, argc, args, g_DsLists, VALUE_MARK_LIST, "Invalid list index for value");
}

void F_DsMapAddMap(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  AddMarked(result, argc, args, g_DsMaps, VALUE_MARK_MAP, "Invalid map index for value");
}

void F_DsMapReplace(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  DsLock lock;
  DsOut_SetNumber(result, 0.0);
  if (CDS_Map* map = MapArg(argc, args))
    if (map->Replace(a.Value(1), a.Value(2))) DsOut_SetNumber(result, 1.0);
}

// ds_map_replace_list / ds_map_replace_map: the index is read as an integer
// from any numeric kind or a string; a number keeps its value, anything else
// is stored as the index. ds_map_replace_map refuses the map itself.
template <class T>
void ReplaceMarked(SValue* result, int argc, SValue* args, const DsIndexTable<T>& other, uint32_t mark,
                   const char* invalid) {
  DsLock lock;
  DsOut_SetNumber(result, 0.0);
  CDS_Map* map = MapArg(argc, args);
  if (map == nullptr) return;
  const int32_t index = BuiltinArgs(argc, args).Int32(2);
  if (mark == VALUE_MARK_MAP && index == BuiltinArgs(argc, args).Index(0))
    return Report("Unable to use same map for replace");
  if (other.Get(index) == nullptr) return Report(invalid);
  const SValue* given = BuiltinArgs(argc, args).Value(2);
  SValue marked = Ds_Number(Value_Kind(given) == VALUE_REAL ? given->real : index);
  marked.kind = mark;
  if (map->Replace(BuiltinArgs(argc, args).Value(1), &marked)) DsOut_SetNumber(result, 1.0);
}

void F_DsMapReplaceList(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ReplaceMarked(result, argc, args, g_DsLists, VALUE_MARK_LIST, "Invalid list index for value");
}

void F_DsMapReplaceMap(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ReplaceMarked(result, argc, args, g_DsMaps, VALUE_MARK_MAP, "Invalid map index for value");
}

void F_DsMapDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) map->Delete(BuiltinArgs(argc, args).Value(1));
}

void F_DsMapExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args))
    DsOut_SetNumber(result, map->Exists(BuiltinArgs(argc, args).Value(1)) ? 1.0 : 0.0);
}

void F_DsMapFindValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) {
    const SDsMapEntry* entry = map->Find(BuiltinArgs(argc, args).Value(1));
    SetUnmarkedOrUndefined(result, entry != nullptr ? &entry->value : nullptr);
  }
}

void F_DsMapFindPrevious(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args))
    SetUnmarkedOrUndefined(result, map->FindPrevious(BuiltinArgs(argc, args).Value(1)));
}

void F_DsMapFindNext(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args))
    SetUnmarkedOrUndefined(result, map->FindNext(BuiltinArgs(argc, args).Value(1)));
}

void F_DsMapFindFirst(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) SetUnmarkedOrUndefined(result, map->FindFirst());
}

void F_DsMapFindLast(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) SetUnmarkedOrUndefined(result, map->FindLast());
}

void F_DsMapWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  if (CDS_Map* map = MapArg(argc, args)) DsResult_SetText(result, map->Write(), "ds_map_write");
}

// The legacy flag is read as for the other kinds; the map reader has no
// use for it.
void F_DsMapRead(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  DsLock lock;
  CDS_Map* map = MapArg(argc, args);
  if (map == nullptr) return;
  const char* text = BuiltinArgs(argc, args).String(1);
  (void)Ds_LegacyIntFlag(argc, args);
  if (text != nullptr) DsNote_ReadRefused(map->Read(text), "ds_map_read", "map");
}

constexpr SBuiltinRow kMapRows[] = {
    {"ds_map_create", &F_DsMapCreate, 0, 1},
    {"ds_map_destroy", &F_DsMapDestroy, 1, 1},
    {"ds_map_clear", &F_DsMapClear, 1, 1},
    {"ds_map_copy", &F_DsMapCopy, 2, 1},
    {"ds_map_size", &F_DsMapSize, 1, 1},
    {"ds_map_empty", &F_DsMapEmpty, 1, 1},
    {"ds_map_add", &F_DsMapAdd, 3, 1},
    {"ds_map_set", &F_DsMapSet, 3, 1},
    {"ds_map_set_pre", &F_DsMapSetPre, 3, 1},
    {"ds_map_set_post", &F_DsMapSetPost, 3, 1},
    {"ds_map_add_list", &F_DsMapAddList, 3, 1},
    {"ds_map_add_map", &F_DsMapAddMap, 3, 1},
    {"ds_map_replace", &F_DsMapReplace, 3, 1},
    {"ds_map_replace_list", &F_DsMapReplaceList, 3, 1},
    {"ds_map_replace_map", &F_DsMapReplaceMap, 3, 1},
    {"ds_map_delete", &F_DsMapDelete, 2, 1},
    {"ds_map_exists", &F_DsMapExists, 2, 1},
    {"ds_map_find_value", &F_DsMapFindValue, 2, 1},
    {"ds_map_find_previous", &F_DsMapFindPrevious, 2, 1},
    {"ds_map_find_next", &F_DsMapFindNext, 2, 1},
    {"ds_map_find_first", &F_DsMapFindFirst, 1, 1},
    {"ds_map_find_last", &F_DsMapFindLast, 1, 1},
    {"ds_map_write", &F_DsMapWrite, 1, 1},
    {"ds_map_read", &F_DsMapRead, 2, 1},
    {"ds_map_secure_save", &F_DsMapSecureSave, 2, 1},
    {"ds_map_secure_load", &F_DsMapSecureLoad, 1, 1},
    {"ds_map_secure_load_buffer", &F_DsMapSecureLoadBuffer, 1, 1},
    {"ds_map_secure_save_buffer", &F_DsMapSecureSaveBuffer, 2, 1},
};

// The services run the built-ins with their arguments as a script passes
// them: ds_map_add with a string key.
bool AddWithStringKey(int32_t index, const char* key, SValue value) {
  SValue args[3] = {Ds_Number(index), DsMapStringValue(key), value};
  SValue result = Ds_Zero();
  F_DsMapAdd(&result, nullptr, nullptr, 3, args);
  Value_Free(&args[1]);
  Value_Free(&args[2]);
  return result.real != 0.0;
}

// Adds (key as a string, value) to a map the caller holds: the lock taken,
// an existing key left alone.
bool AddLocked(int32_t index, const char* key, SValue value) {
  DsLock lock;
  CDS_Map* map = g_DsMaps.Get(index);
  SValue keyValue = DsMapStringValue(key);
  const bool added = map != nullptr && map->Add(&keyValue, &value);
  Value_Free(&keyValue);
  Value_Free(&value);
  return added;
}

}  // namespace

std::span<const SBuiltinRow> DsMap_Rows() { return kMapRows; }

bool DsMap_AddValue(int32_t index, const SValue* key, const SValue* value) {
  DsLock lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr) {
    Runtime_Error("Data structure with index %d, does not exist", index);
    return false;
  }
  return map->Add(key, value);
}

void DsMap_Clear(int32_t index) {
  SValue args[1] = {Ds_Number(index)};
  F_DsMapClear(nullptr, nullptr, nullptr, 1, args);
}

void DsMap_AddInt(int32_t index, const char* key, int32_t number) { AddWithStringKey(index, key, Ds_Number(number)); }

void DsMap_AddReal(int32_t index, const char* key, double number) { AddWithStringKey(index, key, Ds_Number(number)); }

void DsMap_AddInt64(int32_t index, const char* key, int64_t number) {
  SValue value = Ds_Zero();
  value.kind = VALUE_INT64;
  value.v64 = number;
  AddWithStringKey(index, key, value);
}

void DsMap_AddString(int32_t index, const char* key, const char* text) {
  AddWithStringKey(index, key, DsMapStringValue(text));
}

void DsMap_AddList(int32_t index, const char* key, int32_t list) {
  SValue args[3] = {Ds_Number(index), DsMapStringValue(key), Ds_Number(list)};
  SValue result = Ds_Zero();
  F_DsMapAddList(&result, nullptr, nullptr, 3, args);
  Value_Free(&args[1]);
}

bool DsMap_AddRealLocked(int32_t index, const char* key, double number) {
  return AddLocked(index, key, Ds_Number(number));
}

bool DsMap_AddStringLocked(int32_t index, const char* key, const char* text) {
  return AddLocked(index, key, DsMapStringValue(text));
}

int32_t DsMap_CreateFromPairs(int32_t count, const SDsMapPair* pairs) {
  // Filled before it can be reached by an index, so without the lock.
  auto* map = new CDS_Map;
  for (int32_t i = 0; i < count; ++i) map->AddCString(pairs[i].key, pairs[i].number, pairs[i].text);
  return DsMap_Adopt(map);
}

bool DsMap_AddRealByIndex(int32_t index, const char* key, double number) {
  if (key == nullptr) return false;
  // Held across the look-up and the add, so no other thread can destroy the
  // map in between.
  DsLock lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr) return false;
  map->AddCString(key, number, nullptr);
  return true;
}

void DsMap_Destroy(int32_t index) {
  SValue args[1] = {Ds_Number(index)};
  F_DsMapDestroy(nullptr, nullptr, nullptr, 1, args);
}
