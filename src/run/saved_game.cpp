// Saved games.
#include "run/saved_game.h"

bool Game_ApplyQueuedLoad() { return false; }
