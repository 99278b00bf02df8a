/*
 * Carries script values between C++ and the runtime: built-ins are called, variables and grid
 * cells read and written, and values compared through the functions here. The built-in callers all
 * end in CallIndex, which gives each result its own Val. Reads likewise return copies that the
 * caller owns, so a later write to the manager or a grid does not change a value already fetched.
 * Scripts usually fetch a grid's index with Manager and then pass it to Cell or SetCell.
 */
#include "input/ex_input.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "builtins/direct_calls.h"
#include "builtins/interaction_functions.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "storage/ds_functions.h"
#include "storage/ds_tables.h"
#include "storage/value_compare.h"

namespace ex_input {

namespace {

// The arguments are passed by pointer, not copied, so they must outlive the call; temporaries in
// the caller's braces do. The const cast only fits the runtime's signature.
Val CallIndex(const Ctx& ctx, int32_t id, std::initializer_list<const SValue*> args) {
  Val result(0.0);
  std::vector<SValue*> list;
  list.reserve(args.size());
  for (const SValue* a : args) list.push_back(const_cast<SValue*>(a));
  Function_CallByIndex(ctx.self, ctx.other, result.get(), static_cast<int32_t>(list.size()), id, list.data());
  return result;
}

int32_t Int(const SValue* value) { return Value_ToInt32(const_cast<SValue*>(value)); }

}  // namespace

Val Fn(const Ctx& ctx, int32_t position, std::initializer_list<const SValue*> args) {
  return CallIndex(ctx, game::FunctionId(position), args);
}

// Suits loops: the caller resolves the name once and passes the number each time, as Scramble does
// for buffer_write.
Val FnNumber(const Ctx& ctx, int32_t id, std::initializer_list<const SValue*> args) {
  return CallIndex(ctx, id, args);
}

// An unknown name calls nothing and gives the number 0, which a caller cannot tell from a real
// result of 0.
Val FnNamed(const Ctx& ctx, const char* name, std::initializer_list<const SValue*> args) {
  int32_t id = -1;
  if (!Function_ResolveName(name, &id)) return Val(0.0);
  return CallIndex(ctx, id, args);
}

bool KeyHeld(const SValue* key) { return Direct_KeyboardCheck(Int(key)); }

Val NewGrid(const SValue* width, const SValue* height) { return Val(DsGrid_Create(Int(width), Int(height))); }

double Num(const SValue* value) { return Value_ToReal(const_cast<SValue*>(value)); }

bool Truthy(const SValue* value) { return Num(value) > 0.5; }

bool EqNum(const SValue* value, double number) {
  const Val n(number);
  return Value_Compare(value, n, g_MathEpsilon) == 0;
}

// With a tolerance of 0.001, -1 is below 0 but -0.0005 is not, so rounding noise around a row
// number does not read as a missing row.
bool Below(const SValue* value, double number) { return Num(value) < number - g_MathEpsilon; }

bool Same(const SValue* a, const SValue* b) { return Value_Compare(a, b, g_MathEpsilon) == 0; }

// Only strings can match: the number 0 is not the empty text. A string value with a null pointer
// is read as empty.
bool IsText(const SValue* value, const char* text) {
  if (Value_Kind(value) != VALUE_STRING) return false;
  const char* own = Value_GetText(value);
  return std::strcmp(own != nullptr ? own : "", text) == 0;
}

// The characters belong to the local Val, so they are copied into the returned string before it is
// freed.
std::string Text(const Ctx& ctx, const SValue* value) {
  const Val text = Fn(ctx, game::fn::string, {value});
  const char* t = Value_Kind(text) == VALUE_STRING ? Value_GetText(text) : nullptr;
  return t != nullptr ? t : "";
}

Val Manager(int32_t slot) { return OfObject(game::obj::obj_ex_input, slot); }

Val OfObject(int32_t object, int32_t slot) {
  Val out;
  Variable_GetSlotOnTarget(object, slot, ARRAY_INDEX_WHOLE, out.get());
  return out;
}

// The setter takes a writable value, so it gets a private copy and the caller's stays untouched.
void SetManager(int32_t slot, const SValue* value) {
  Val copy(value);
  Variable_SetSlotOnTarget(game::obj::obj_ex_input, slot, ARRAY_INDEX_WHOLE, copy.get());
}

Val BuiltinVariable(CInstance* self, int32_t position) {
  game::Value value;
  game::ReadBuiltin(self, position, ARRAY_INDEX_WHOLE, &value);
  return Val(value.get());
}

// Callers build the text before the switch is tested, so a message costs its formatting even while
// nothing is printed.
void Say(const std::string& text) {
  if (!Truthy(Manager(game::iv::_ex_input_debug_mode))) return;
  const Val line(text);
  Direct_ShowDebugMessage(line);
}

// Coordinates are cut to whole numbers, so column 2.9 reads column 2. A null cell pointer becomes
// an undefined Val.
Val Cell(const SValue* grid, double x, double y) {
  return Val(DsGrid_GetCellPtr(Int(grid), Real_TruncToInt32(x), Real_TruncToInt32(y)));
}

void SetCell(const SValue* grid, double x, double y, const SValue* value) {
  DsGrid_SetCell(Int(grid), Real_TruncToInt32(x), Real_TruncToInt32(y), value);
}

SValue* Return(SValue* result, const SValue* value) {
  Assign(result, value);
  return result;
}

}  // namespace ex_input
