// Text helpers of the string built-ins that other families use.
#pragma once

struct SValue;

// The value's text form (integers without decimals, other numbers with two,
// "NaN", arrays in braces, "undefined", ...) in a new buffer from the engine
// allocator, which the caller frees (VD_FREE).
char* Value_ToNewText(const SValue* value);
