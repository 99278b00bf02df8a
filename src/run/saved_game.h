// Saved games: game_save writes the whole game state into a file at once;
// game_load reads a file into a buffer and queues it, and the next step
// applies it at its start, before the input is read, when no script runs.
//
// The file is the bytes of a growable buffer, little-endian, in this order:
// the header (format 851, game id, room, room request, transition kind,
// score and its caption, lives, health, cursor sprite, step counter, draw
// flag), the global variables, the cameras, the rooms (count, last instance
// id, last tile id, then per room a present flag and the room's record with
// its instances) and the virtual buttons.
//
// A load either applies the whole file or nothing: a file whose format is
// not 851, whose counts do not fit the bytes that follow or the game, or
// that ends early is refused (on the runner log) and the game goes on as it
// was.
//
// Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t SAVED_GAME_FORMAT = 851;
// The growable buffer a save starts with.
constexpr int32_t SAVED_GAME_BUFFER_SIZE = 131072;

// Saves the game now into the named file in the save area; false (said on
// the runner log) when it cannot be written. The file is written whole or
// not at all.
bool Command_SaveGame(const char* name);
// Reads the named file (the save area's copy, else the game's own) and
// queues it; false, with a warning, when there is no name, no such file or
// a load is already queued.
bool Command_LoadGame(const char* name);
// Queues the buffer of that index for the next step; false, with a
// warning, when a load (game_load's or a buffer) is already waiting or
// there is no such buffer.
// A buffer queued this way belongs to the game and is not freed.
bool Game_QueueLoad(int32_t bufferIndex);
// Writes the saved game at the buffer's position; false when there is no
// such buffer.
bool Game_SaveToBuffer(int32_t bufferIndex);
// Writes the saved game into the buffer at its position.
void Game_Save(IBuffer* buffer);
// Applies the queued load; false when none was queued or the file was
// refused. Frees the buffer that game_load made.
bool Game_ApplyQueuedLoad();
// Forgets a queued load (freeing game_load's buffer): the end of a run.
void Game_ClearQueuedLoad();
