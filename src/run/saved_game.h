// Saved games: the container written by game_save and read back by a queued
// game_load at the start of the next step, restart, and the command line of
// a game change.
//
// Main thread only.
#pragma once

// Applies a queued load; false when none was queued or it failed.
bool Game_ApplyQueuedLoad();
