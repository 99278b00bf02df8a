// The script object library's conversion of a value to a number, which the
// argument getters use for strings and objects. Strings follow the library's
// numeric-text rule; objects go to the library (g_ScriptObjectServices).
#pragma once

struct SValue;

// Writes the number into out (kind number; out's old contents are not
// released, so pass an empty value). Returns 0 on success, 1 when the
// value cannot be converted (out is then NaN), another value while a script
// exception is on its way.
int JS_ToNumber(SValue* out, const SValue* value);

// The numeric value of a UTF-8 text: white space (including the Unicode
// spaces and line ends) around it is skipped; an empty text gives 0;
// "Infinity" with an optional sign, decimal literals with an optional sign,
// fraction and exponent, and "0x"/"0X" hexadecimal integers are accepted;
// anything else gives NaN. A null text gives 0.
double JS_StringToNumber(const char* text);
