// Handing over to another game file and coming back afterwards. The game
// asks for the change; the next frame quits the main loop; after the
// shut-down Runner_CheckGameChange gives the restart loop a new command
// line: the new game with this one as its "-exit" game, so that the new
// game's end starts this one again.
//
// Main thread only.
#pragma once

// Asks to run the game file (found in the save area when it is there or
// nowhere, else among the game's own files) with its saved files in the
// save folder (inside this game's save area). False, nothing asked, when
// either cannot be mapped or names a path the command line cannot carry.
bool Game_RequestChange(const char* gameFile, const char* saveFolder);
// A game to run was asked for.
bool Game_ChangeRequested();
// This run was started by a game change with a game to return to.
bool Game_RunWithReturn();
// After the shut-down: the next pass's command line and the restart flag
// for a requested game, else for the "-exit" game, else nothing.
void Runner_CheckGameChange();
// Forgets every request (tests; the end of the program).
void Game_ResetChange();
