// The script-call queue that the asynchronous stage drains first: an
// extension library may queue calls of scripts as runs of values in a
// ds_queue (the script index, the argument count n, then n arguments),
// guarded by the "comsvdlcallbacks" lock. No library of this system makes
// the queue, so its handle stays -1 and the drain only takes and releases
// the lock.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/net_link.h"

// The queue's ds_queue index; -1 when there is none.
extern int32_t g_ScriptCallQueue;

// Under the lock, while the queue holds values: a number of 0 or more is a
// script index, followed by its argument count and the arguments; the
// script runs with no self and no other (a run that leaves the error flag
// set shows the last error text without ending the game). Any other value
// is dropped.
void Async_DrainScriptCalls();
