// Start-up settings the game data hands over while its general information
// is read: the last instance id and the last tile id it used (new ones take
// the following ids), and the room-preparation step of the load sequence.
#pragma once

#include <cstdint>

void Instance_SetLastId(int32_t id);
int32_t Instance_GetLastId();
// The next instance id: one above the last, which it becomes.
int32_t Instance_TakeNextId();

void Tile_SetLastId(int32_t id);
int32_t Tile_GetLastId();
int32_t Tile_TakeNextId();

// Nothing to prepare: true.
bool Room_Prepare();
