// Saved games: the queued game_load applied at the start of a step.
//
// Main thread only.
#pragma once

// Applies a queued load; false when none was queued or it failed. Nothing
// queues loads yet (game_save and game_load are not built), so this always
// answers false.
bool Game_ApplyQueuedLoad();
