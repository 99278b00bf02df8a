// The queued load of a saved game; with no saving or loading built yet
// nothing is ever queued.
#include "run/saved_game.h"

bool Game_ApplyQueuedLoad() { return false; }
