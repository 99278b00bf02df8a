// How a built-in function is written: the conventions every family of
// built-ins follows, wherever it lives. Header-only over the runtime core, so
// any library may include it (the data structures, the input, sound, ...)
// without linking src/builtins.
//
// Registering a family
//   A family is a constexpr table of rows (SBuiltinRow: name,
//   implementation, registered argument count, -1 for any number, and the
//   flag byte, written in each row), and a registrar that adds it with one
//   Function_AddRows call. A family whose rows depend on the game's format
//   splits its table where they do and adds the parts in order; a table
//   partly generated from a record of fields is joined with
//   BuiltinRows_Join. The family's start-up routine hands the registrar over
//   once per process:
//
//     Function_AddFamily("DS..", &DsFunctions_Register);
//
//   InitVDLFunctions (core/builtin_families.h) runs every registrar at each
//   game load, label after label in the fixed order, the registrars of one
//   label in the order they were added. A row's position is its function
//   id; nothing outside the run depends on ids (the game's references are
//   bound by name). Rows that the runner itself registers before every
//   family (the cameras) are added from its one-time initialisation.
//   tests/game/data/builtin_table.txt is the whole table after start-up, one row
//   per line, checked by the game's tests (BuiltinTable).
//
// The implementation
//   void F_Name(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args)
//   self and other may be null. The argc values belong to the caller: read
//   them, copy what is kept, never free them. An array argument shares the
//   caller's array, so a built-in that writes into it (array_set) changes
//   the caller's array; a built-in that only reads never changes an
//   argument.
//
// Results
//   The result arrives as undefined when compiled code calls
//   (Function_CallByIndex) and as the number 0 when the interpreter calls;
//   a built-in that writes nothing leaves that. Write it with the Result_*
//   setters below, which release what the result held first:
//   - numbers, counts, indices and truth values as numbers (truth 1 or 0,
//     Result_SetTruth); only the built-ins whose family says so return the
//     bool kind (Result_SetBool);
//   - texts as a new string (Result_SetString copies the text);
//   - arrays as the array kind holding a reference; a copy of a value with
//     Result_Copy (strings and arrays are shared, not duplicated).
//
// Reading arguments: count first
//   Registered counts are not checked when a built-in is called, so a call
//   may pass fewer values than an implementation reads. Every argument is
//   read through BuiltinArgs: an argument that was not passed gives the
//   reader's after-error value (0, 0, 0, 0, 0, false, null, -1 in the order
//   of the readers) without a message and without reading past the values.
//   A family whose missing argument means something else reads it with
//   Index (-1, no structure or device), Value (an undefined value) or Text
//   ("").
//   A passed argument of a kind the reader does not take is the runtime
//   core's error, naming the running built-in and counting from 1:
//     "%s argument %d incorrect type (%s) expecting a Number (VXGR)"
//   (VXGF, VXGI32, VXGU32, VXGB, "a String (VXGS)", "a Number or
//   Pointer", and plain "a Number" for int64); where the runner carries on
//   after errors, the reader then gives the same after-error value.
//   An implementation with optional arguments tests Count() itself.
//
// A built-in's own misuse messages: a runtime error (Runtime_Error,
// core/error_report.h) ends the game unless the runner carries on after
// errors; a non-fatal report (Builtin_ReportError below) shows the message
// and the game goes on, after which the built-in returns its preset result.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/builtin_families.h"
#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/instance_link.h"
#include "core/value.h"
#include "core/value_text.h"

// A report through the runner's error box and log ("ERROR!!! :: ..."). A
// fatal one ends the game after the message.
inline void Builtin_Report(const char* text, bool fatal) { Error_Show(text, fatal); }
// The non-fatal report: the game goes on.
inline void Builtin_ReportError(const char* text) { Builtin_Report(text, false); }
inline void Builtin_ReportFatal(const char* text) { Builtin_Report(text, true); }

// An empty value (undefined, no payload) to build a value in.
inline SValue Value_MakeUndefined() {
  SValue value;
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

// One row of a family's table.
struct SBuiltinRow {
  const char* name;
  BuiltinFunction implementation;
  int32_t argumentCount;  // -1: any number
  uint8_t flag;           // kept in the row; nothing acts on it
};

// One table made of parts in order, for a family whose rows are partly
// generated (a row per field of a record, ...).
template <size_t... N>
constexpr std::array<SBuiltinRow, (N + ... + 0)> BuiltinRows_Join(const std::array<SBuiltinRow, N>&... parts) {
  std::array<SBuiltinRow, (N + ... + 0)> rows{};
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), rows.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
  return rows;
}

// Registers the rows in the order given (a family's table, or a part of it).
inline void Function_AddRows(std::span<const SBuiltinRow> rows) {
  for (const SBuiltinRow& row : rows) Function_Add(row.name, row.implementation, row.argumentCount, row.flag);
}

// The arguments of one call, read by position (from 0) with the count
// checked first.
class BuiltinArgs {
 public:
  BuiltinArgs(int argc, SValue* args) : m_count(argc > 0 && args != nullptr ? argc : 0), m_values(args) {}

  int Count() const { return m_count; }
  bool Has(int i) const { return i >= 0 && i < m_count; }
  // The value itself, or null when it was not passed.
  SValue* At(int i) const { return Has(i) ? &m_values[i] : nullptr; }
  // The whole kind word of a passed argument (marks included); unset when
  // it was not passed.
  uint32_t KindWord(int i) const { return Has(i) ? m_values[i].kind : VALUE_UNSET; }

  double Real(int i) const { return Has(i) ? Arg_GetReal(m_values, i) : 0.0; }
  float Float(int i) const { return Has(i) ? Arg_GetFloat(m_values, i) : 0.0f; }
  int32_t Int32(int i) const { return Has(i) ? Arg_GetInt32(m_values, i) : 0; }
  uint32_t UInt32(int i) const { return Has(i) ? Arg_GetUInt32(m_values, i) : 0u; }
  // A count, position or size: read as Int32 reads it, except that a
  // number beyond the 32-bit range is held at the nearer end of the range
  // (Int32 turns it into INT32_MIN), so a far position stays past the end
  // and a huge count stays huge. NaN and the infinities still give 0.
  int32_t HeldInt32(int i) const {
    if (!Has(i)) return 0;
    const SValue* value = &m_values[i];
    double x = 0.0;
    switch (Value_Kind(value)) {
      case VALUE_REAL:
      case VALUE_BOOL:
        x = value->real;
        break;
      case VALUE_STRING:
      case VALUE_OBJECT:
        x = Arg_GetReal(m_values, i);
        break;
      case VALUE_INT64:
        return value->v64 < INT32_MIN   ? INT32_MIN
               : value->v64 > INT32_MAX ? INT32_MAX
                                        : static_cast<int32_t>(value->v64);
      default:
        return Arg_GetInt32(m_values, i);
    }
    if (!(x - x == 0.0)) return 0;  // NaN or an infinity
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
  }
  // A colour or other bit pattern read as a 32-bit integer (Int32), its bits.
  uint32_t Bits32(int i) const { return static_cast<uint32_t>(Int32(i)); }
  int64_t Int64(int i) const { return Has(i) ? Arg_GetInt64(m_values, i) : 0; }
  bool Bool(int i) const { return Has(i) && Arg_GetBool(m_values, i); }
  // The string's text (null for a string without text); other kinds as
  // Arg_GetString converts them, kept until the call returns.
  const char* String(int i) const { return Has(i) ? Arg_GetString(m_values, i) : nullptr; }
  intptr_t PtrOrReal(int i) const { return Has(i) ? Arg_GetPtrOrReal(m_values, i) : -1; }

  // Readers for the families whose missing argument means something else
  // than 0 or no text.
  // An index (of a structure, a device, ...) read as Int32; -1 when it was
  // not passed, which names nothing.
  int32_t Index(int i) const { return Has(i) ? Arg_GetInt32(m_values, i) : -1; }
  // The value itself, or an undefined value when it was not passed.
  const SValue* Value(int i) const { return Has(i) ? &m_values[i] : &Undefined(); }
  // The text as String reads it, with "" in place of no text (not passed,
  // or a string without text).
  const char* Text(int i) const {
    const char* text = String(i);
    return text != nullptr ? text : "";
  }

 private:
  static const SValue& Undefined() {
    static const SValue undefined = Value_MakeUndefined();
    return undefined;
  }

  int m_count;
  SValue* m_values;
};


// ---- results; each releases what the result held first

inline void Result_SetReal(SValue* result, double number) {
  Value_Free(result);
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = number;
}
// A truth value as the number 1 or 0.
inline void Result_SetTruth(SValue* result, bool truth) { Result_SetReal(result, truth ? 1.0 : 0.0); }
// The bool kind (13), 1 or 0.
inline void Result_SetBool(SValue* result, bool truth) {
  Result_SetReal(result, truth ? 1.0 : 0.0);
  result->kind = VALUE_BOOL;
}
inline void Result_SetInt64(SValue* result, int64_t number) {
  Value_Free(result);
  result->flags = 0;
  result->kind = VALUE_INT64;
  result->v64 = number;
}
inline void Result_SetPtr(SValue* result, void* pointer) {
  Value_Free(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_PTR;
  result->ptr = pointer;
}
inline void Result_SetUndefined(SValue* result) {
  Value_Free(result);
  *result = Value_MakeUndefined();
}
// A new string holding a copy of the text; null gives the empty string.
inline void Result_SetString(SValue* result, const char* text) {
  Result_SetUndefined(result);
  Value_InitString(result, text != nullptr ? text : "");
}
// A new empty array (reference count 1) that the result owns.
inline void Result_SetNewArray(SValue* result) {
  Result_SetUndefined(result);
  result->kind = VALUE_ARRAY;
  result->arr = ArrayRef_Create(result);
}
// A copy of the value (strings and arrays shared). The value may be held by
// what the result holds: the copy is taken before the result is released.
inline void Result_Copy(SValue* result, const SValue* value) {
  if (result == value) return;
  SValue copy = Value_MakeUndefined();
  Value_Copy(&copy, value);
  Value_Free(result);
  *result = copy;
  if (Value_Kind(result) == VALUE_ARRAY && result->arr != nullptr && result->arr->owner == &copy)
    result->arr->owner = result;
}

// The small arrays of the getters of every family: the result becomes a new
// one-row array of the count elements in order, each the real of `reals`,
// or (Array_FromRealsAndStrings) a copy of the text where `texts` gives one
// for that element (texts may be null). A count of 0 gives an empty array.
inline void Array_FromRealsAndStrings(SValue* result, int32_t count, const double* reals, const char* const* texts) {
  Result_SetNewArray(result);
  // From the last element, so the row is sized once.
  for (int32_t i = count - 1; i >= 0; --i) {
    SValue item = Value_MakeUndefined();
    if (texts != nullptr && texts[i] != nullptr) {
      Value_InitString(&item, texts[i]);
    } else {
      item.kind = VALUE_REAL;
      item.real = reals != nullptr ? reals[i] : 0.0;
    }
    Value_ArraySetElement(result, &item, i);
    Value_Free(&item);
  }
}
inline void Array_FromReals(SValue* result, int32_t count, const double* reals) {
  Array_FromRealsAndStrings(result, count, reals, nullptr);
}
template <size_t N>
inline void Array_FromReals(SValue* result, const double (&reals)[N]) {
  Array_FromReals(result, static_cast<int32_t>(N), reals);
}
