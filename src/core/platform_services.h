// Small services beside the clock and threads: the environment, the old text
// mode's '#' line breaks, narrowing of UTF-16 names and one platform query.
#pragma once

// The value of an environment variable as a new UTF-8 string from
// MemoryManager::Alloc (the caller frees it), or null when it is not set.
char* Environment_GetVariable(const char* name);

// The number of characters in the text. With the layer format the text is left
// alone; otherwise (the old text mode) it is rewritten in place: "\#" becomes a
// literal '#' and every other '#' a carriage return. A null text counts 0.
int Text_Length(char* text);

// A new zero-terminated byte string from MemoryManager::Alloc holding the low
// byte of each UTF-16 unit of the text; null for a null text.
char* Common_StringDuplicate(const char16_t* text);

// Answers false: no extra per-platform step is needed.
bool Platform_ReturnFalse();
