// Argument helpers shared by the String method sources.
#pragma once

#include <cstdint>

#include "core/object_model.h"
#include "core/value.h"

// The text of this (taken as an object value; a null this as undefined)
// into out (holding nothing to free): the status of the conversion.
int JS_ThisText(CInstance* self, SValue* out);
// An argument by ToInteger, saturated to a signed 32-bit integer (a missing
// argument and NaN give 0).
int32_t JS_IntegerArg(int argc, SValue* args, int index);
