// The data-structure built-ins: the "DS.." family (ds_set_precision,
// ds_exists and the list built-ins here; the stack, queue, map, priority
// and grid rows take their places in the same table), and the list services
// that compiled code and other subsystems call directly.
//
// A bad structure index reports "Data structure with index does not
// exist." as a non-fatal error and the built-in then changes nothing.
// Main thread only, except what takes "DsMutex".
#pragma once

#include <cstdint>

// The family's registrar: adds its rows, in their fixed order, flag 1.
void DsFunctions_Register();

// As ds_list_clear, with the index as argument.
void DsList_ClearByIndex(int32_t index);
// Appends a 64-bit integer value.
void DsList_AddInt64(int32_t index, int64_t number);
// Appends the map index as a number marked as a map.
void DsList_AddMap(int32_t listIndex, int32_t mapIndex);
