// What the data-structure built-ins share: the rows of the families, the
// structure an argument names, and the write and read steps of the text form
// that every kind offers.
//
// Arguments are read with BuiltinArgs (core/builtin.h), counted first: an
// argument that was not passed is never read; it stands for the reader's
// neutral value (0, false, undefined, no text) and, as a structure index
// (Index), for no structure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/builtin.h"
#include "core/object_model.h"
#include "core/value.h"
#include "core/value_text.h"
#include "storage/ds_tables.h"

// The rows of each kind's family, in their registration order; every row's
// flag is 1.
std::span<const SBuiltinRow> DsStack_Rows();
std::span<const SBuiltinRow> DsQueue_Rows();
std::span<const SBuiltinRow> DsMap_Rows();
std::span<const SBuiltinRow> DsPriority_Rows();
std::span<const SBuiltinRow> DsGrid_Rows();

extern const SValue g_DsUndefined;

// The legacy flag of a read built-in: only with exactly three arguments,
// then argument 2 as an integer above 0 (or, for priority queues, as a
// bool).
inline bool Ds_LegacyIntFlag(int argc, const SValue* args) { return argc == 3 && Arg_GetInt32(args, 2) > 0; }
inline bool Ds_LegacyBoolFlag(int argc, const SValue* args) { return argc == 3 && Arg_GetBool(args, 2); }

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
T* Ds_StructureArg(const DsIndexTable<T>& table, const BuiltinArgs& args, int index = 0) {
  T* structure = table.Get(args.Index(index));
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
