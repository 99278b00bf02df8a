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

// Pumps the main window's messages (the game loop defines it): the
// interpreter's long loops and the built-ins that wait call it.
void Win32_ProcessMessages();

// Answers false: no extra per-platform step is needed.
bool Platform_ReturnFalse();

// The machine's identifier as one game sees it: the system's machine
// identifier hashed (SHA-1) together with the salt (the game's name), so
// that games cannot match their players with each other or with the system
// identifier itself, written as a GUID of lower-case hexadecimal digits
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; the text "NOT SUPPORTED" when the
// system has no identifier. A new MemoryManager text the caller frees; the
// same on every run of the same game on the same machine.
char* Win32_GetMachineGuid(const char* salt);
