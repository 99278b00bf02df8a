// The drawing, score, sound, particle and window actions of the action
// library: their implementations by row name, for the family's one ordered
// table (builtins/action_functions.cpp).
#pragma once

#include "core/builtin.h"

// The implementation of the action row of that name, or null when it is
// not one of these actions. Empties the action particle system's slots
// (the registration starts without a system).
BuiltinFunction Action_DrawImplementation(const char* name);
