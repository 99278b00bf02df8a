// The link record of the game: how the runner finds the compiled code and
// the game data that the program carries.
#pragma once

#include <cstdint>

#include "core/game_link.h"

// Fills the nine words of the record: the embedded image and its size, the
// name counts (the globals and the instance variables, both ways), the
// code-entry table with its row count, the variable- and function-reference
// arrays (each ending in a null pointer) and the head of the script-frame
// chain. Writes the same values every time, and puts the ids of the
// reference records back to their unbound values; no failure.
void GameLink_Fill(SGameLink* link);

// GameLink_Fill for one pass of the program: a pass whose command line names
// a game file ("-game FILE", also the change to another game) reads that
// file, so the record then names no embedded image. The compiled code stays
// this program's.
void GameLink_FillForPass(SGameLink* link);

// The game-data image the program carries (the build packs it from
// content/ and embeds it), and its size in bytes.
const uint8_t* GameLink_Image();
uint32_t GameLink_ImageSize();
