// The small game the saved-game, room, instance, camera and globals fuzz
// targets (and their seeds) run in: two rooms of placed instances of two
// objects with a sprite, tiles, views and backgrounds, events that run a
// native body, and two globals; the first room started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Loads the game and starts its first room (once per process).
void FuzzWorld_Start();
// The whole game as a saved game writes it.
std::vector<uint8_t> FuzzWorld_Save();
// Loads the saved game (as the start of a step does); false when refused.
bool FuzzWorld_Load(const uint8_t* data, size_t size);
