// Quit requests from outside the program: SIGTERM (a desktop's or a service
// manager's "quit"), SIGINT (Ctrl+C) and SIGHUP (the terminal closed) end the
// game as closing its window does. The message pump sees the request and stops the main loop, so the
// game ends and shuts down as on a normal close (files still open are
// written, settings saved) and the program leaves with its usual code, and
// no other game is started after it.
//
// Work that does not come back to the message pump (a long load, a script
// that never ends) cannot see the request, so a watchdog thread ends the
// process kQuitGraceMilliseconds after the first request when the pump has
// not seen it by then, with code 128 + the signal's number (the code a
// shell reports for a process the signal ended). Once the main loop has
// stopped, the shut-down is given kQuitShutdownMilliseconds before the same
// end, so a slow machine does not cut the writing of the player's files
// short.
#pragma once

constexpr int kQuitGraceMilliseconds = 1000;
constexpr int kQuitShutdownMilliseconds = 10000;

// Puts the handlers of the three signals in place, ignores SIGPIPE (a write
// to a pipe or socket without a reader fails instead of ending the
// program) and starts the watchdog; once per process (later calls do
// nothing).
void QuitSignal_Install();
// A quit signal has arrived.
bool QuitSignal_Requested();
// The main loop has stopped and the game is shutting down (true), or a new
// pass begins (false).
void QuitSignal_ShuttingDown(bool shuttingDown);
