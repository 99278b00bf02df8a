// What the level manager's events share (set-up, camera, heads-up display,
// music): number reads and writes of its variables, globals, alarms and
// built-ins, and calls of built-ins and scripts with number arguments. Each
// only names a runtime operation more shortly.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "objects/objects_script.h"

namespace game::level {

namespace fx = ::game::fx;
namespace ob = ::game::ob;

using fx::Eq;
using fx::Ge;
using fx::Gt;
using fx::Le;
using fx::Lt;
using fx::Num;
using ob::SetVar;
using ob::Var;

inline double Global(int32_t slot) { return Value_ToReal(GlobalSlot(slot)); }
inline void SetGlobal(int32_t slot, double number) { AssignReal(GlobalSlot(slot), number); }
inline bool GlobalTrue(int32_t slot) { return fx::Truth(*GlobalSlot(slot)); }

inline double Builtin(CInstance* self, int32_t position, int32_t index = ARRAY_INDEX_WHOLE) {
  return BuiltinReal(self, position, index);
}
inline void SetBuiltin(CInstance* self, int32_t position, double number, int32_t index = ARRAY_INDEX_WHOLE) {
  WriteBuiltin(self, position, index, number);
}
inline double Alarm(CInstance* self, int32_t n) { return Builtin(self, bv::alarm, n); }
inline void SetAlarm(CInstance* self, int32_t n, double steps) { SetBuiltin(self, bv::alarm, steps, n); }

// A built-in by reference position with number arguments, its result as a
// number.
inline double Call(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> numbers) {
  return CallNumbers(self, other, position, numbers);
}

// A game script by its code index with number arguments.
inline double Script(CInstance* self, CInstance* other, int32_t code, std::initializer_list<double> numbers) {
  return fx::ScriptReal(code, self, other, numbers);
}

inline bool Exists(CInstance* self, CInstance* other, int32_t target) {
  return Direct_InstanceExists(self, other, target);
}

}  // namespace game::level
