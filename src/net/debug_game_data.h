// The debugger's game-structure packet (the reply to its command 2): magic,
// total size, command, then the tagged sections VER_ (structure version 8
// and the system type), CODE, OBJ_, SCRT, FUNC, CCOD and TMLN. Counts that
// are known only afterwards are written as placeholders and patched.
#pragma once

#include <cstdint>
#include <vector>

#include "net/debug_link.h"

std::vector<uint8_t> Debug_BuildGameStructure();
