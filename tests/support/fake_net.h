// Networking's stand-in (fake_net.cpp): what the lower layers of a program
// without networking find of it.
#pragma once

#include <cstdint>

// The extension function look-up by name: none, or what `find` answers
// while set (null again: none).
void FakeNet_SetExtensionFunctionId(int32_t (*find)(const char* name));
