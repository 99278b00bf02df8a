// What the level gadgets (switch, trampoline, strikers, liquids, hazards,
// the spinner) share: sounds by name, the input query of an action, a
// script without arguments, writes to every instance of an object and the
// bump that strikers give a resting block. Each names a runtime operation
// or a game script more shortly.
#pragma once

#include <cstdint>

#include "objects/objects_script.h"

namespace game::gd {

// play_sound(name) and play_sound(name, loop).
inline void PlaySound(CInstance* self, CInstance* other, const char* name) {
  Value sound(name), result;
  CallScript(code::play_sound, self, other, result.get(), {sound.get()});
}
inline void PlaySound(CInstance* self, CInstance* other, const char* name, double loop) {
  Value sound(name), looping(loop), result;
  CallScript(code::play_sound, self, other, result.get(), {sound.get(), looping.get()});
}

// ex_input_check(action): the action is held.
inline bool Held(CInstance* self, CInstance* other, const char* action) {
  Value name(action), result;
  CallScript(code::ex_input_check, self, other, result.get(), {name.get()});
  return fx::Truth(*result.get());
}

// ex_input_check_pressed(action): the action went down in this step.
inline bool Pressed(CInstance* self, CInstance* other, const char* action) {
  Value name(action), result;
  CallScript(code::ex_input_check_pressed, self, other, result.get(), {name.get()});
  return fx::Truth(*result.get());
}

// A game script without arguments; its result as a number.
inline double Run(int32_t script, CInstance* self, CInstance* other) {
  Value result;
  CallScript(script, self, other, result.get(), {});
  return result.Real();
}

// `target.builtin = number` and `target.var = number` reach every instance
// the target names.
inline void SetOnAll(int32_t target, int32_t position, double number) { ob::SetTargetBuiltin(target, position, number); }
inline void SetVarOnAll(int32_t target, int32_t slot, double number) {
  Value v(number);
  Variable_SetSlotOnTarget(target, slot, ARRAY_INDEX_WHOLE, v.get());
}

// The instance of an id held in a variable, or null when it is gone.
inline CInstance* Live(double id) {
  CInstance* found = Instance_FindById(static_cast<int32_t>(id));
  return found != nullptr && found->m_marked == 0 ? found : nullptr;
}

// A strike on a resting block, run as the block: it jumps up, its alarms
// bring it back, and its own hit reaction (User Event 0) runs with the
// striker as other.
inline void Bump(CInstance* striker, CInstance* block) {
  CInstance* s = striker;
  CInstance* o = nullptr;
  With(s, o, block->id, [&] {
    ob::SetVar(s, iv::ready, 1);
    s->SetVSpeed(-2);
    s->SetAlarm(0, 4);
    s->SetAlarm(11, 4);
    ob::UserEvent(s, o, 0);
  });
}

}  // namespace game::gd
