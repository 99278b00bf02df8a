// The audio system's check of the library's error latch.
#pragma once

#include "audio/al.h"

// Reads (and so clears) the library's pending error; when there is one logs
// "OpenAL error: %d (%s)\n" with the label, or "OpenAL error: %d\n" without
// one. Returns the error read.
ALenum Audio_CheckError(const char* label);
