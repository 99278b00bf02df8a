// The id counters the game data starts and the empty room preparation.
#include "core/startup_globals.h"

namespace {

int32_t s_lastInstanceId = 0;
int32_t s_lastTileId = 0;

}  // namespace

void Instance_SetLastId(int32_t id) { s_lastInstanceId = id; }
int32_t Instance_GetLastId() { return s_lastInstanceId; }
int32_t Instance_TakeNextId() { return ++s_lastInstanceId; }

void Tile_SetLastId(int32_t id) { s_lastTileId = id; }
int32_t Tile_GetLastId() { return s_lastTileId; }
int32_t Tile_TakeNextId() { return ++s_lastTileId; }

bool Room_Prepare() { return true; }
