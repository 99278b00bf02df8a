// Files that scripts name when they add resources at run time (images, font
// files): looked up in the game's save area first, then among the game's own
// files, as the loader finds them (data/game_data.h).
#pragma once

#include <cstdint>

// True when the name is found in either place.
bool ResourceFile_Exists(const char* name);
// The whole file in a new MemoryManager block (the caller frees it) with its
// size, or null when neither place has it or it cannot be read.
uint8_t* ResourceFile_Read(const char* name, uint32_t* size);
