// What the physics code reports, and the checks it makes before the calls
// the rigid-body library guards with its own assertions.
//
// The installed library is built without its assertions, so a call one of
// them would refuse goes on with bad data. Every call that one of them
// guards (degenerate polygons and chains, crossed limits, negative
// densities, forces and dampings, invalid body positions, a pulley ratio
// of 0, an inertia below what the centre of mass needs) is checked here
// first: a failed check is reported as a non-fatal run-time error, "%s %s"
// with the tested expression and the context text (empty), and the caller
// leaves the call out.
//
// Main thread only.
#pragma once

#include <cmath>
#include <cstdint>

// True when the condition holds; otherwise reports the expression (through
// the run-time error report once Physics_InstallAssertHandler has run, on
// the runner log before) and gives false.
bool Physics_Check(bool condition, const char* expression);

// A non-fatal run-time error with the text as it stands (the scripts'
// misuse messages).
void Physics_ReportError(const char* text);
// The same, formatted into a buffer of 1024 characters.
void Physics_ReportErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A fatal run-time error report (the game ends after it).
void Physics_ReportFatal(const char* text);

struct b2Vec2;

// Whether the library can make a polygon of the points: enough of them once
// the ones closer than half the linear slop are welded, a hull of three
// corners at least, and an area above the library's epsilon (with room for
// its own rounding). The library itself falls back to a 1 m box for points
// that fail this; a failed check is reported as above.
bool Physics_PolygonPointsUsable(const b2Vec2* points, int32_t count);

inline bool Physics_IsValid(float value) { return std::isfinite(value); }
