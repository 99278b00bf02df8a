// What the hero's movement scripts share: the hero's own variables and its
// built-in variables read and written as numbers, the runtime's epsilon
// comparisons, the collision probes, the input-mapping queries, sounds and
// smoke puffs. Each names a runtime operation or a game script more
// shortly; none adds behaviour of its own.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/instance.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"

namespace game::hero {

// The comparisons of the game's scripts, with the runtime's epsilon.
inline bool Eq(double a, double b) { return std::abs(a - b) <= g_MathEpsilon; }
inline bool Gt(double a, double b) { return a - b > g_MathEpsilon; }
inline bool Lt(double a, double b) { return a - b < -g_MathEpsilon; }
inline bool Ge(double a, double b) { return a - b >= -g_MathEpsilon; }
inline bool Le(double a, double b) { return a - b <= g_MathEpsilon; }
// A value as a condition by itself, and tested as positive as an integer.
inline bool Flag(double v) { return v > 0.5; }
inline bool PositiveInt(double v) { return Real_TruncToInt32(v) > 0; }

// A game variable of an instance (iv::) as a number, and its assignment.
inline double Var(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
inline void SetVar(CInstance* self, int32_t slot, double number) { AssignReal(Slot(self, slot), number); }
// A built-in variable (bv::) as a number, and its assignment.
inline double Get(CInstance* self, int32_t position, int32_t index = ARRAY_INDEX_WHOLE) {
  return BuiltinReal(self, position, index);
}
inline void Set(CInstance* self, int32_t position, double number, int32_t index = ARRAY_INDEX_WHOLE) {
  WriteBuiltin(self, position, index, number);
}
inline void SetAlarm(CInstance* self, int32_t alarm, double steps) { Set(self, bv::alarm, steps, alarm); }

// The bounding box of the caller, whole pixels, inclusive.
struct Box {
  double left, top, right, bottom;
};
Box BoxOf(CInstance* self);

// collision_rectangle, collision_point and collision_line: the instance
// found, as its id, or noone (-4).
double Rect(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, int32_t object,
            bool precise, bool notme = false);
double Point(CInstance* self, CInstance* other, double x, double y, int32_t object, bool precise = false,
             bool notme = false);
double Line(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, int32_t object,
            bool precise, bool notme = false);
// A probe found something when it gave an instance rather than noone.
inline bool Found(double id) { return id >= 0; }
// The instance of an id a probe gave, or null.
CInstance* InstanceOf(double id);

// The input-mapping queries of an action name ("jump", "right" ...).
bool Held(CInstance* self, CInstance* other, const char* action);
bool Pressed(CInstance* self, CInstance* other, const char* action);
bool Released(CInstance* self, CInstance* other, const char* action);

// A game script by its code index with number arguments; its result as a
// number.
double Run(int32_t code, CInstance* self, CInstance* other);
double Run(int32_t code, CInstance* self, CInstance* other, double argument);

// play_sound(name[, loop]) and the stop of the sound the name gives.
void PlaySound(CInstance* self, CInstance* other, const char* name, double loop = 0);
void StopSound(CInstance* self, CInstance* other, const char* name);

// instance_create_ext(x, y, object): the new instance's id.
double Make(CInstance* self, CInstance* other, double x, double y, int32_t object);

// A puff of obj_smoke made with instance_create_ext at (x, y) and dressed
// inside a with block on it (the hero being other there): its sprite, image
// speed and facing. Gives the puff's id.
double Smoke(CInstance*& self, CInstance*& other, double x, double y, int32_t sprite, double speed, double xscale);

// The two takeoff puffs beside the feet (the right-hand one mirrored) of a
// jump from the ground.
void TakeoffPuffs(CInstance*& self, CInstance*& other);

// sprite_get_number(sprite).
double FrameCount(CInstance* self, CInstance* other, double sprite);

// Whether the hero's pictures take the power-up palette: not while a
// thunder flash lights the scene, nor with effects off.
bool Recolours(CInstance* self, CInstance* other);

}  // namespace game::hero
