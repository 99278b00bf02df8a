// The gesture_* built-ins: the recognition thresholds, set and read. The
// setters store what they are given unchecked: times as seconds (kept in
// microseconds), the rest as single-precision numbers.
#include <cstdint>

#include "core/builtin.h"
#include "core/builtin_registry.h"
#include "core/console.h"
#include "run/gesture.h"

namespace {

// Shared by the setter and getter rows in the table below, so a change here reaches all of them.
constexpr uint8_t kGestureFlag = 0;

// The setting is a template argument, so each time setting gets its own plain function whose
// address fits a table row. The result is left untouched, as in the other setters.
template <int64_t SGestureSettings::*Time>
void SetTime(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The cast drops any fraction of a microsecond: 0.25 seconds is kept as 250000, and 1.9
  // microseconds as 1.
  g_GestureSettings.*Time = static_cast<int64_t>(BuiltinArgs(argc, args).Real(0) * 1000000.0);
}

// Undoes the scaling of SetTime, so a stored 250000 reads back as 0.25. The division is done in
// double, since whole-number division would lose the part below a second.
template <int64_t SGestureSettings::*Time>
void GestureGetTime(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, static_cast<double>(g_GestureSettings.*Time) / 1000000.0);
}

// The value is narrowed to float on the way in, so a setting of 0.1 reads back through GetFloat as
// roughly 0.100000001.
template <float SGestureSettings::*Setting>
void SetFloat(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_GestureSettings.*Setting = BuiltinArgs(argc, args).Float(0);
}

template <float SGestureSettings::*Setting>
void GetFloat(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, g_GestureSettings.*Setting);
}

void SetTapCount(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_GestureSettings.tapCount = BuiltinArgs(argc, args).Bool(0);
}

void GetTapCount(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, g_GestureSettings.tapCount);
}

using S = SGestureSettings;

}  // namespace

// Setters take one argument and getters none. A new threshold needs its field in SGestureSettings
// plus a row here, and the templates above supply the function if it is a time or a float.
constexpr SBuiltinRow kGestureRows[] = {
    {"gesture_drag_time", &SetTime<&S::dragTime>, 1, kGestureFlag},
    {"gesture_drag_distance", &SetFloat<&S::dragDistance>, 1, kGestureFlag},
    {"gesture_flick_speed", &SetFloat<&S::flickSpeed>, 1, kGestureFlag},
    {"gesture_double_tap_time", &SetTime<&S::doubleTapTime>, 1, kGestureFlag},
    {"gesture_double_tap_distance", &SetFloat<&S::doubleTapDistance>, 1, kGestureFlag},
    {"gesture_pinch_distance", &SetFloat<&S::pinchDistance>, 1, kGestureFlag},
    {"gesture_pinch_angle_towards", &SetFloat<&S::pinchAngleTowards>, 1, kGestureFlag},
    {"gesture_pinch_angle_away", &SetFloat<&S::pinchAngleAway>, 1, kGestureFlag},
    {"gesture_rotate_time", &SetTime<&S::rotateTime>, 1, kGestureFlag},
    {"gesture_rotate_angle", &SetFloat<&S::rotateAngle>, 1, kGestureFlag},
    {"gesture_tap_count", &SetTapCount, 1, kGestureFlag},
    {"gesture_get_drag_time", &GestureGetTime<&S::dragTime>, 0, kGestureFlag},
    {"gesture_get_double_tap_time", &GestureGetTime<&S::doubleTapTime>, 0, kGestureFlag},
    {"gesture_get_rotate_time", &GestureGetTime<&S::rotateTime>, 0, kGestureFlag},
    {"gesture_get_drag_distance", &GetFloat<&S::dragDistance>, 0, kGestureFlag},
    {"gesture_get_flick_speed", &GetFloat<&S::flickSpeed>, 0, kGestureFlag},
    {"gesture_get_double_tap_distance", &GetFloat<&S::doubleTapDistance>, 0, kGestureFlag},
    {"gesture_get_pinch_distance", &GetFloat<&S::pinchDistance>, 0, kGestureFlag},
    {"gesture_get_pinch_angle_towards", &GetFloat<&S::pinchAngleTowards>, 0, kGestureFlag},
    {"gesture_get_pinch_angle_away", &GetFloat<&S::pinchAngleAway>, 0, kGestureFlag},
    {"gesture_get_rotate_angle", &GetFloat<&S::rotateAngle>, 0, kGestureFlag},
    {"gesture_get_tap_count", &GetTapCount, 0, kGestureFlag},
};

void Gesture_InitFunctions() {
  // The format is tested once, when this runs, so g_LayerFormat has to be set before the call.
  if (!g_LayerFormat) return;
  Function_AddRows(kGestureRows);
}
