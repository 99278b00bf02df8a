// Shared pieces of the screens around play (intro, title, controls set-up,
// results, ending, credits, message box): instance variables and their
// array elements, alarms, the draw state of the GUI texts and the runtime's
// tolerant comparisons. They name the runtime's own operations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/value.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "input/ex_input.h"

namespace screens {

using ex_input::Ctx;
using ex_input::Fn;
using ex_input::Num;
using ex_input::Truthy;
using ex_input::Val;

// Comparisons of reals as compiled code makes them, within the runtime's
// tolerance.
inline bool Above(double a, double b) { return a - b > g_MathEpsilon; }
inline bool Less(double a, double b) { return b - a > g_MathEpsilon; }
inline bool AtLeast(double a, double b) { return a - b >= -g_MathEpsilon; }
inline bool Equal(double a, double b) { return a - b <= g_MathEpsilon && b - a <= g_MathEpsilon; }

// The instance's own variables.
inline SValue* Var(CInstance* self, int32_t slot) { return game::Slot(self, slot); }
inline double Real(CInstance* self, int32_t slot) { return Num(game::Slot(self, slot)); }
inline void Set(CInstance* self, int32_t slot, double number) { game::AssignReal(game::Slot(self, slot), number); }
inline void SetValue(CInstance* self, int32_t slot, const SValue* value) { game::Assign(game::Slot(self, slot), value); }
inline void SetText(CInstance* self, int32_t slot, const std::string& text) { SetValue(self, slot, Val(text)); }
inline void Add(CInstance* self, int32_t slot, double number) { Set(self, slot, Real(self, slot) + number); }

// Element i of an array variable: written growing the array, read as the
// number 0 when the element does not exist.
inline void SetElement(CInstance* self, int32_t slot, int32_t index, const SValue* value) {
  Value_AssignIndexed(game::Slot(self, slot), value, index);
}
inline Val Element(CInstance* self, int32_t slot, int32_t index) {
  Val out(0.0);
  SValue* cell = game::Slot(self, slot);
  if (Value_Kind(cell) == VALUE_ARRAY && !Value_GetIndexed(out.get(), cell, index)) out = Val(0.0);
  return out;
}

// Alarms and built-in instance variables by their reference position (bv).
inline double Alarm(CInstance* self, int32_t n) { return game::BuiltinReal(self, game::bv::alarm, n); }
inline void SetAlarm(CInstance* self, int32_t n, double steps) { game::WriteBuiltin(self, game::bv::alarm, n, steps); }
inline double Builtin(CInstance* self, int32_t position) { return game::BuiltinReal(self, position); }
inline void SetBuiltin(CInstance* self, int32_t position, double number) {
  game::WriteBuiltin(self, position, ARRAY_INDEX_WHOLE, number);
}

// A built-in called with numbers.
Val Call(const Ctx& ctx, int32_t position, std::initializer_list<double> numbers);
// draw_text at (x, y) of a value.
void DrawText(const Ctx& ctx, double x, double y, const SValue* text);
// Colour, font and alignment of the GUI texts (halign, valign: 0 left or
// top, 1 centre).
void TextState(const Ctx& ctx, double colour, int32_t font, double halign, double valign);
// The GUI layer's size.
double GuiWidth(const Ctx& ctx);
double GuiHeight(const Ctx& ctx);
// A variable of the first instance of an object (or an instance id), and
// a write to every instance of it.
Val SlotOf(int32_t target, int32_t slot);
void SetSlotOn(int32_t target, int32_t slot, double number);
double BuiltinOf(int32_t target, int32_t position);
// Destroys the screen and continues the game: the controls set-up in this
// room while no controls file exists, else the next room.
void LeaveScreen(CInstance* self, CInstance* other);

}  // namespace screens
