/*
 * Gives scripts the list functions and the two calls common to all data structures, and registers
 * these together with the rows of the other kinds. A built-in reads its arguments through
 * BuiltinArgs, finds the list in g_DsLists and leaves the work to the CDS_List. A missing list is
 * reported as an error and the result is left unwritten; storage that cannot grow is reported as
 * that same error. The plain functions at the end do similar work for engine code that holds an
 * index instead of script arguments.
 */
#include "storage/ds_functions.h"

#include <cmath>
#include <span>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_text.h"
#include "storage/ds_builtin_args.h"
#include "storage/ds_sequence.h"
#include "storage/ds_slots.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"

// Built once at start-up from the zero value with only its kind changed. It holds nothing that
// needs freeing, so it can be assigned over a value that has just been freed.
const SValue g_DsUndefined = [] {
  SValue value = Ds_Zero();
  value.kind = VALUE_UNDEFINED;
  return value;
}();

// Takes over `text` and frees it with VD_FREE, so callers must not use it afterwards. With a null
// text the result keeps what it held.
void DsResult_SetText(SValue* result, char* text, const char* builtin) {
  if (text == nullptr) {
    g_RunnerLog->Output("%s: the structure is too large for its text form\n", builtin);
    return;
  }
  // The old value is released first and the result made undefined, so that Value_SetString does
  // not find a value that is already freed.
  Value_Free(result);
  *result = g_DsUndefined;
  Value_SetString(result, text);
  VD_FREE(text);
}

void DsNote_ReadRefused(bool read, const char* builtin, const char* kind) {
  if (!read) g_RunnerLog->Output("%s: the text is not a %s or is damaged - nothing was read\n", builtin, kind);
}

namespace {

// Null means the error has already been reported, so callers just return.
CDS_List* ListArg(int argc, SValue* args, int index = 0) {
  return Ds_StructureArg(g_DsLists, BuiltinArgs(argc, args), index);
}

// Storage that cannot grow is reported as the family's error.
void Refused(bool done) {
  if (!done) Ds_ReportMissing();
}

// --------------------------------------------------------------- common

void F_DsSetPrecision(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The sign is dropped, so -0.01 sets 0.01. A call without an argument reads as 0 and sets the
  // tolerance to 0. The setting is one global value, not one for each structure.
  g_DsTolerance = std::fabs(BuiltinArgs(argc, args).Real(0));
}

void F_DsExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Taken before the tables are looked up and held until the result is written.
  DsLock lock;
  const int32_t index = a.Index(0);
  bool exists = false;
  // The same index can be in use in several tables, so the type decides which one is asked. An
  // unknown type answers false without an error.
  switch (a.Int32(1)) {
    case DS_TYPE_MAP: exists = g_DsMaps.Get(index) != nullptr; break;
    case DS_TYPE_LIST: exists = g_DsLists.Get(index) != nullptr; break;
    case DS_TYPE_STACK: exists = g_DsStacks.Get(index) != nullptr; break;
    case DS_TYPE_QUEUE: exists = g_DsQueues.Get(index) != nullptr; break;
    case DS_TYPE_GRID: exists = g_DsGrids.Get(index) != nullptr; break;
    case DS_TYPE_PRIORITY: exists = g_DsPriorities.Get(index) != nullptr; break;
    default: break;
  }
  DsOut_SetNumber(result, exists ? 1.0 : 0.0);
}

// ----------------------------------------------------------------- lists

void F_DsListCreate(SValue* result, CInstance*, CInstance*, int, SValue*) {
  DsOut_SetNumber(result, DsList_Create());
}

void F_DsListDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t index = BuiltinArgs(argc, args).Index(0);
  // A slot already free is passed over; only an index outside the table is
  // an error.
  if (!g_DsLists.InRange(index)) return Ds_ReportMissing();
  DsList_DestroyAt(index);
}

void F_DsListClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args)) list->Clear();
}

void F_DsListCopy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Both are looked up directly and not through ListArg, so a call with two missing lists reports
  // one error and not two. Nothing is copied unless both exist.
  CDS_List* list = g_DsLists.Get(a.Index(0));
  CDS_List* source = g_DsLists.Get(a.Index(1));
  if (list == nullptr || source == nullptr) return Ds_ReportMissing();
  Refused(list->CopyFrom(source));
}

void F_DsListSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args)) DsOut_SetNumber(result, list->Size());
}

void F_DsListEmpty(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args)) DsOut_SetNumber(result, list->Empty() ? 1.0 : 0.0);
}

void F_DsListAdd(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // Nothing to add is reported as a missing list, whatever argument 0 names.
  if (argc < 2) return Ds_ReportMissing();
  CDS_List* list = ListArg(argc, args);
  if (list == nullptr) return;
  // Values go in one at a time, in argument order. If one is refused, those before it stay in the
  // list and those after it are not tried.
  for (int i = 1; i < argc; ++i) {
    if (!list->Add(&args[i])) return Ds_ReportMissing();
  }
}

void F_DsListInsert(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Insert can need more storage, so its answer goes through Refused; an argument 2 that was not
  // passed inserts undefined.
  if (CDS_List* list = ListArg(argc, args)) Refused(list->Insert(a.Int32(1), a.Value(2)));
}

void F_DsListReplace(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_List* list = ListArg(argc, args)) list->Replace(a.Int32(1), a.Value(2));
}

void F_DsListDelete(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args)) list->Delete(BuiltinArgs(argc, args).Int32(1));
}

void F_DsListFindIndex(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args)) DsOut_SetNumber(result, list->FindIndex(BuiltinArgs(argc, args).Value(1)));
}

void F_DsListFindValue(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CDS_List* list = ListArg(argc, args);
  if (list == nullptr) return;
  const SValue* element = list->GetValue(BuiltinArgs(argc, args).Int32(1));
  // An index without an element answers undefined, unlike a missing list, which reports an error
  // and leaves the result alone.
  if (element != nullptr) DsOut_SetCopy(result, element);
  else DsOut_SetUndefined(result);
}

// Marks the element and hands back a copy without its marks.
void MarkElement(SValue* result, int argc, SValue* args, uint32_t mark) {
  CDS_List* list = ListArg(argc, args);
  if (list == nullptr) return;
  SValue* element = list->GetValue(BuiltinArgs(argc, args).Int32(1));
  if (element == nullptr) return DsOut_SetUndefined(result);
  element->kind |= mark;
  DsOut_SetCopy(result, element);
  // Only the copy is stripped: the stored element keeps its mark, while the script gets a value
  // with a plain type.
  result->kind &= VALUE_KIND_MASK;
}

void F_DsListMarkAsList(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  MarkElement(result, argc, args, VALUE_MARK_LIST);
}

void F_DsListMarkAsMap(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  MarkElement(result, argc, args, VALUE_MARK_MAP);
}

void F_DsListSort(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // A call without the second argument reads it as false.
  if (CDS_List* list = ListArg(argc, args)) list->Sort(BuiltinArgs(argc, args).Bool(1));
}

void F_DsListShuffle(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args)) list->Shuffle();
}

void F_DsListWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args)) Ds_WriteBuiltin(result, list, "ds_list_write");
}

void F_DsListRead(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (CDS_List* list = ListArg(argc, args))
    Ds_ReadBuiltin(list, BuiltinArgs(argc, args).String(1), Ds_LegacyIntFlag(argc, args), "ds_list_read", "list");
}

void F_DsListSet(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (CDS_List* list = ListArg(argc, args))
    Refused(list->Set(a.Int32(1), a.Value(2), nullptr));
}

void F_DsListSetPost(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Here Set gets the result to fill, whereas F_DsListSet passes null and F_DsListSetPre writes
  // the result itself.
  if (CDS_List* list = ListArg(argc, args))
    Refused(list->Set(a.Int32(1), a.Value(2), result));
}

void F_DsListSetPre(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  CDS_List* list = ListArg(argc, args);
  if (list == nullptr) return;
  const SValue* value = a.Value(2);
  Refused(list->Set(a.Int32(1), value, nullptr));
  // The result is a copy of the argument and not of the stored element, so it is filled without
  // reading the list again.
  DsOut_SetCopy(result, value);
}

// Each row holds the script name, the function, the argument count and the flag.
constexpr SBuiltinRow kCommonRows[] = {
    {"ds_set_precision", &F_DsSetPrecision, 1, 1},
    {"ds_exists", &F_DsExists, 2, 1},
};

// The count -1 for ds_list_add stands for any number of arguments, which is why that function
// checks argc itself. Rows take their ids in order, so one added or moved in the middle shifts the
// ids of all that follow, including the later families.
constexpr SBuiltinRow kListRows[] = {
    {"ds_list_create", &F_DsListCreate, 0, 1},
    {"ds_list_destroy", &F_DsListDestroy, 1, 1},
    {"ds_list_clear", &F_DsListClear, 1, 1},
    {"ds_list_copy", &F_DsListCopy, 2, 1},
    {"ds_list_size", &F_DsListSize, 1, 1},
    {"ds_list_empty", &F_DsListEmpty, 1, 1},
    {"ds_list_add", &F_DsListAdd, -1, 1},
    {"ds_list_insert", &F_DsListInsert, 3, 1},
    {"ds_list_replace", &F_DsListReplace, 3, 1},
    {"ds_list_delete", &F_DsListDelete, 2, 1},
    {"ds_list_find_index", &F_DsListFindIndex, 2, 1},
    {"ds_list_find_value", &F_DsListFindValue, 2, 1},
    {"ds_list_mark_as_list", &F_DsListMarkAsList, 2, 1},
    {"ds_list_mark_as_map", &F_DsListMarkAsMap, 2, 1},
    {"ds_list_sort", &F_DsListSort, 2, 1},
    {"ds_list_shuffle", &F_DsListShuffle, 1, 1},
    {"ds_list_write", &F_DsListWrite, 1, 1},
    {"ds_list_read", &F_DsListRead, 2, 1},
    {"ds_list_set", &F_DsListSet, 3, 1},
    {"ds_list_set_post", &F_DsListSetPost, 3, 1},
    {"ds_list_set_pre", &F_DsListSetPre, 3, 1},
};

}  // namespace

void DsFunctions_Register() {
  // The families in registration order, which fixes the built-ins' ids.
  Function_AddRows(kCommonRows);
  Function_AddRows(DsStack_Rows());
  Function_AddRows(DsQueue_Rows());
  Function_AddRows(kListRows);
  Function_AddRows(DsMap_Rows());
  Function_AddRows(DsPriority_Rows());
  Function_AddRows(DsGrid_Rows());
  // Chooses the grid's accessors by the runtime-check setting as it stands at registration.
  DsGrid_SelectAccessors(Ds_RuntimeChecks());
}

// The same effect as ds_list_clear, for callers without script arguments.
void DsList_ClearByIndex(int32_t index) {
  CDS_List* list = g_DsLists.Get(index);
  if (list == nullptr) return Ds_ReportMissing();
  list->Clear();
}

void DsList_AddInt64(int32_t index, int64_t number) {
  CDS_List* list = g_DsLists.Get(index);
  if (list == nullptr) return Ds_ReportMissing();
  SValue value = Ds_Zero();
  // Stored as a 64-bit integer because a double is exact only up to 2^53: 9007199254740993 would
  // come back as 9007199254740992.
  value.kind = VALUE_INT64;
  value.v64 = number;
  Refused(list->Add(&value));
}

void DsList_AddMap(int32_t listIndex, int32_t mapIndex) {
  CDS_List* list = g_DsLists.Get(listIndex);
  if (list == nullptr) return Ds_ReportMissing();
  // The list holds just the map's index as a number; whether such a map exists is not checked
  // here.
  const SValue value = Ds_Number(mapIndex);
  if (!list->Add(&value)) return Ds_ReportMissing();
  // Add puts the value at the end, so a list that grew from 3 to 4 elements is marked at index 3.
  // The return above matters: after a refused Add the last element would be an older one, and the
  // mark would land on it.
  list->GetValue(list->Size() - 1)->kind |= VALUE_MARK_MAP;
}
