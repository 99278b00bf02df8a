// What the data-structure built-ins share: the readers of their arguments,
// the row of the family's registration table, and the write and read steps
// of the text form that every kind offers.
//
// The readers count first: an argument that was not passed is never read;
// it stands for the reader's neutral value (0, false, undefined, no text)
// and, as a structure index, for no structure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/object_model.h"
#include "core/value.h"
#include "core/value_text.h"
#include "storage/ds_tables.h"

struct SDsRow {
  const char* name;
  BuiltinFunction implementation;
  int32_t argumentCount;  // -1: any
};

// The rows of each family, in their registration order.
std::span<const SDsRow> DsStack_Rows();
std::span<const SDsRow> DsQueue_Rows();
std::span<const SDsRow> DsMap_Rows();
std::span<const SDsRow> DsPriority_Rows();
std::span<const SDsRow> DsGrid_Rows();

extern const SValue g_DsUndefined;

inline int32_t DsArg_Int(int argc, const SValue* args, int index) {
  return index < argc ? Arg_GetInt32(args, index) : 0;
}
inline double DsArg_Real(int argc, const SValue* args, int index) {
  return index < argc ? Arg_GetReal(args, index) : 0.0;
}
inline bool DsArg_Bool(int argc, const SValue* args, int index) { return index < argc && Arg_GetBool(args, index); }
inline const SValue* DsArg_Value(int argc, const SValue* args, int index) {
  return index < argc ? &args[index] : &g_DsUndefined;
}
// A structure index; -1 when it was not passed.
inline int32_t DsArg_Index(int argc, const SValue* args, int index) {
  return index < argc ? Arg_GetInt32(args, index) : -1;
}
inline const char* DsArg_Text(int argc, const SValue* args, int index) {
  return index < argc ? Arg_GetString(args, index) : nullptr;
}

// The legacy flag of a read built-in: only with exactly three arguments,
// then argument 2 as an integer above 0 (or, for priority queues, as a
// bool).
inline bool DsArg_LegacyInt(int argc, const SValue* args) { return argc == 3 && Arg_GetInt32(args, 2) > 0; }
inline bool DsArg_LegacyBool(int argc, const SValue* args) { return argc == 3 && Arg_GetBool(args, 2); }

// The result of a write built-in: the structure's text as a string. A
// structure too large for a text leaves the result alone, with a line on the
// runner log naming the built-in.
void DsResult_SetText(SValue* result, char* text, const char* builtin);
// The read built-ins' step after Read: a refused text leaves a line on the
// runner log naming the built-in and what it reads.
void DsNote_ReadRefused(bool read, const char* builtin, const char* kind);

// The structure an argument names, or null after the missing-structure
// error.
template <class T>
T* DsArg_Structure(const DsIndexTable<T>& table, int argc, const SValue* args, int index = 0) {
  T* structure = table.Get(DsArg_Index(argc, args, index));
  if (structure == nullptr) Ds_ReportMissing();
  return structure;
}

// The write and read built-ins of a kind, on a structure that exists. A
// null text (an argument error, or none passed) reads nothing.
template <class T>
void Ds_WriteBuiltin(SValue* result, const T* structure, const char* builtin) {
  DsResult_SetText(result, structure->Write(), builtin);
}
template <class T>
void Ds_ReadBuiltin(T* structure, const char* text, bool legacy, const char* builtin, const char* kind) {
  if (text != nullptr) DsNote_ReadRefused(structure->Read(text, legacy), builtin, kind);
}
