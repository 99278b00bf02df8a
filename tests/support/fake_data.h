// The resource modules' stand-in (fake_data.cpp): what the core of a
// program without them finds of them.
#pragma once

#include <cstdint>

// The script look-up by name: no script, or what `find` answers while set
// (null again: none).
void FakeData_SetScriptIndex(int32_t (*find)(const char* name));
