// What the parent objects' events share: the instance's bounding box as the
// built-in variables give it (recomputed after every move), the rectangle
// probes against an object and its descendants, user events, reads and
// writes of another object's variables as `obj.var` does, and the
// instance-creating script. Each only names a runtime operation more
// shortly.
#pragma once

#include <cstdint>

#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "core/variables.h"
#include "effects/effects_script.h"
#include "game_entries.h"

namespace game::ob {

using fx::Eq;
using fx::Ge;
using fx::Gt;
using fx::Le;
using fx::Lt;
using fx::Num;

constexpr double kNoone = -4;

// The instance's bounding box, brought up to date with its position first.
inline SBoundingBox Box(CInstance* self) {
  if (self->m_bboxDirty) self->ComputeBoundingBox(true);
  return self->m_bbox;
}

enum class Mode { Box, Precise };

// collision_rectangle over (x1, y1)-(x2, y2) against obj and its
// descendants: the id of an instance found, or noone. notme leaves the
// calling instance out.
inline double Probe(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, int32_t obj,
                    Mode mode, bool notme = false) {
  return fx::CallReal(self, other, fn::collision_rectangle,
                      {Num(x1), Num(y1), Num(x2), Num(y2), Num(obj), Num(mode == Mode::Precise ? 1 : 0),
                       Num(notme ? 1 : 0)});
}
inline bool Found(double id) { return !Eq(id, kNoone); }
inline bool Hits(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, int32_t obj, Mode mode,
                 bool notme = false) {
  return Found(Probe(self, other, x1, y1, x2, y2, obj, mode, notme));
}

// event_user(n) on the instance itself: runs at once, through the parent
// chain.
inline void UserEvent(CInstance* self, CInstance* other, int32_t n) {
  fx::CallReal(self, other, fn::event_user, {Num(n)});
}

// A game variable of the instance as a number, and a write of one.
inline double Var(CInstance* self, int32_t slot) { return Value_ToReal(Slot(self, slot)); }
inline void SetVar(CInstance* self, int32_t slot, double value) { AssignReal(Slot(self, slot), value); }
// A value used by itself as a condition.
inline bool Truthy(CInstance* self, int32_t slot) { return fx::Truth(*Slot(self, slot)); }

// `target.builtin` read from the first matching instance (0 when none), and
// written to every matching one.
inline double TargetBuiltin(int32_t target, int32_t position) {
  Value v;
  if (!Variable_GetOnTarget(target, BuiltinId(position), ARRAY_INDEX_WHOLE, v.get())) return 0;
  return v.Real();
}
inline void SetTargetBuiltin(int32_t target, int32_t position, double number) {
  Value v(number);
  Variable_SetOnTarget(target, BuiltinId(position), ARRAY_INDEX_WHOLE, v.get());
}
inline double TargetVar(int32_t target, int32_t slot) {
  Value v;
  if (!Variable_GetSlotOnTarget(target, slot, ARRAY_INDEX_WHOLE, v.get())) return 0;
  return v.Real();
}

// `target.var = value` on every matching instance.
inline void SetTargetVar(int32_t target, int32_t slot, double number) {
  Value v(number);
  Variable_SetSlotOnTarget(target, slot, ARRAY_INDEX_WHOLE, v.get());
}

// The hero's built-in and game variables (its first instance; 0 when there
// is none), and whether an instance of an object exists.
inline double HeroGet(int32_t position) { return TargetBuiltin(obj::obj_player, position); }
inline double HeroVar(int32_t slot) { return TargetVar(obj::obj_player, slot); }
inline bool Exists(CInstance* self, CInstance* other, int32_t object) {
  return Direct_InstanceExists(self, other, object);
}

// instance_create_ext(x, y, obj): the new instance's id (its Create event
// has run).
inline double CreateExt(CInstance* self, CInstance* other, double x, double y, int32_t obj) {
  return fx::ScriptReal(code::instance_create_ext, self, other, {x, y, static_cast<double>(obj)});
}

// Whether the instance was destroyed in this step (it stays readable until
// the step ends): the rest of its event has nothing left to do.
inline bool Gone(CInstance* self) { return self->m_marked != 0; }

// instance_destroy() of the instance itself, with its Destroy event.
inline void DestroySelf(CInstance* self, CInstance* other) { Direct_InstanceDestroy(self, other, 0, nullptr); }

// The hero pushed sideways by the platform's move of this step (x -
// xprevious), unless a solid touches the hero's side in that direction.
void CarryHeroSideways(CInstance* self, CInstance* other);

// The physics family's wall test of a Step: the strip on the side the
// object moves to meets a solid or another walking enemy.
bool MeetsWall(CInstance* self, CInstance* other);
// The physics family's water state by the top row of the box.
void KeepWaterState(CInstance* self, CInstance* other, bool double_on_exit);
// The physics family's vertical step (User Event 4); stand runs, after the
// gravity is cleared, on a step that finds the object on the ground; head
// false leaves out the ceiling test of a rising object.
void VerticalStep(CInstance* self, CInstance* other, void (*stand)(CInstance* self, CInstance* other),
                  bool head = true);

}  // namespace game::ob
