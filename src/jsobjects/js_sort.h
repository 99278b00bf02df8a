// The ordering machinery of Array.prototype.sort: an in-place quicksort over
// contiguous values, the default comparison by text and the adapter that
// calls a script comparator.
//
// Comparisons answer -1, 0 or 1, or an abort code: JS_SORT_FAILED (-5, a
// conversion or the comparator call failed; the sort raises its own
// TypeError) or JS_SORT_UNWINDING (-4, an exception is being unwound; the
// sort stops and lets it propagate). The quicksort stops at the first abort
// code and returns it, leaving the values partly sorted.
//
// Main thread only; comparisons may run script code.
#pragma once

#include <cstdint>

#include "core/value.h"

constexpr int JS_SORT_UNWINDING = -4;
constexpr int JS_SORT_FAILED = -5;

// A comparison: context, a, b.
using JSSortCompare = int (*)(void* context, SValue* a, SValue* b);

// Sorts values[low .. high] (both included) in place: the middle element
// is the pivot, elements comparing below it move before it, values are
// swapped as whole cells (no reference count changes). Not stable. The
// smaller part is sorted by recursion and the larger by the loop, so the
// depth stays below log2 of the count. 0, or the first abort code.
int JS_QuickSort(SValue* values, int32_t low, int32_t high, void* context, JSSortCompare compare);

// The default order: undefined sorts last; everything else compares by its
// text (ToString), byte by byte. The context is not read.
int JS_SortCompareDefault(void* context, SValue* a, SValue* b);
// A script comparator (context: the comparator's function value, an
// SValue*) called with no this and (a, b); the sign of its result read as a
// number and truncated toward zero (NaN and non-numbers count as equal).
// -5 when the value is no function.
int JS_SortCompareUser(void* function, SValue* a, SValue* b);
// A call or conversion status as an abort code: 1 gives -5, 2 gives -4,
// anything else 0.
int JS_SortStatusToCode(int status);
