// Shared pieces of the persistent controller's events (obj_persistent):
// its variables as numbers, the runtime's tolerant comparisons, alarms and
// the display options' bounds.
#pragma once

#include <cstdint>

#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"

namespace controller {

// The largest side surface_resize accepts: the port rendered from the
// options file must fit it.
inline constexpr double kMaxSurfaceSide = 8192.0;
// The lowest port height a fixed resolution may ask for: the game picture's.
inline constexpr double kMinResolution = 240.0;
// The tallest port a fixed resolution may ask for on a display lower than
// this: the GUI layer's height, over which the room's picture is stretched.
inline constexpr double kMaxResolutionFloor = 1080.0;

inline double Real(CInstance* self, int32_t slot) { return Value_ToReal(game::Slot(self, slot)); }
inline double GlobalReal(int32_t slot) { return Value_ToReal(game::GlobalSlot(slot)); }
inline void SetReal(CInstance* self, int32_t slot, double number) { game::AssignReal(game::Slot(self, slot), number); }
inline void SetGlobalReal(int32_t slot, double number) { game::AssignReal(game::GlobalSlot(slot), number); }
inline void SetText(CInstance* self, int32_t slot, const char* text) {
  game::Value v(text);
  game::Assign(game::Slot(self, slot), v.get());
}

// Comparisons of compiled code, within the tolerance math_set_epsilon set.
inline bool AtLeast(double a, double b) { return a - b >= -g_MathEpsilon; }
inline bool Above(double a, double b) { return a - b > g_MathEpsilon; }
inline bool Equal(double a, double b) { return a - b <= g_MathEpsilon && b - a <= g_MathEpsilon; }
// A value as a condition: true above 0.5.
inline bool Truth(double a) { return a > 0.5; }

inline void SetAlarm(CInstance* self, int32_t alarm, double steps) {
  game::WriteBuiltin(self, game::bv::alarm, alarm, steps);
}

// A game script called for its effect.
inline void RunScript(int32_t code, CInstance* self, CInstance* other, std::initializer_list<SValue*> args) {
  game::Value result;
  game::CallScript(code, self, other, result.get(), args);
}

// A built-in with numbers as its arguments.
using game::CallNumbers;

// The display options as they may be used: a window size of 1 to 4 (4 and
// more is full screen), and a fixed port height of 240 up to the display's
// height (at least kMaxResolutionFloor), the most the automatic port takes
// in full screen: more lines than the screen has are never seen, and a port
// thousands of lines high takes seconds a frame. The port's width at the
// game picture's shape stays within the largest surface too. 0.5 or less,
// automatic, is kept as it is.
double BoundScreenSize(double size);
double BoundResolution(double resolution, double gameWidth, double gameHeight, double displayHeight);

}  // namespace controller
