// The networking subsystem's start-up: the HTTP service of the resource
// modules (core/net_link.h), the asynchronous stage's upkeep
// (run/step_events.h) and the usage report of the game step
// (run/game_step.h) take their places in those tables.
//
// Once per process, on the main thread, before the runner starts.
#pragma once

void Net_Install();

