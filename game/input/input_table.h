// The look-up of the input table shared by the checks, the rebinding and
// the existence test.
#pragma once

#include "input/ex_input.h"

namespace ex_input {

// The row of the first cell of columns 0-1 (name, then key) equal to the
// value, searched column by column from row 0; -1 when none.
Val FindRow(const Ctx& ctx, const SValue* table, const SValue* name);

}  // namespace ex_input
