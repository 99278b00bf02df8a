// The physics subsystem as the rest of the program sees it: its start-up,
// which fills the physics services of the instances and the instance
// variables (core/instance_link.h), the rooms' world entries (data/room.h)
// and the game step's physics stage (run/game_step.h), and registers the
// physics built-ins under "Physics..".
//
// Main thread only.
#pragma once

// Fills the service tables and adds the built-in family.
void Physics_Install();

// Reports the rigid-body library's failed checks through the run-time error
// report from now on, with an empty context text.
void Physics_InstallAssertHandler();

// Deletes every fixture definition and joint record left in the program's
// tables (end of the program, tests). The id counters go on.
void Physics_FreeTables();
