// Shared pieces of the input-mapping scripts (game/input): a value holder,
// calls of built-ins by reference position or by name, the runtime's
// numeric comparisons, the manager object's variables, and the debug
// messages, which are printed only while the manager's debug switch counts
// as true.
//
// Every script of the extension reaches the manager through its object
// (obj_ex_input), never through an instance id, so the first active
// instance is read and every instance is written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/value.h"
#include "framework/script_values.h"

namespace ex_input {

// The marker of a missing binding in the key and button columns.
inline constexpr const char* kUnbound = "__ex_INPUT_UNDEFINED__";

// One script value, freed with the holder. Unlike game::Value it can be
// copied and moved (tables of them, values chosen by a condition), and it
// starts undefined, as a variable that was never found reads.
class Val {
 public:
  Val() { Clear(); }
  explicit Val(double number) {
    Clear();
    v_.kind = VALUE_REAL;
    v_.real = number;
  }
  explicit Val(int number) : Val(static_cast<double>(number)) {}
  explicit Val(const char* text) {
    Clear();
    Value_InitString(&v_, text);
  }
  explicit Val(const std::string& text) : Val(text.c_str()) {}
  explicit Val(const SValue* source) {
    Clear();
    if (source != nullptr) Value_Copy(&v_, source);
  }
  Val(const Val& other) : Val(&other.v_) {}
  Val(Val&& other) noexcept : v_(other.v_) { other.Clear(); }
  Val& operator=(const Val& other) {
    if (this != &other) {
      Value_Free(&v_);
      Value_Copy(&v_, &other.v_);
    }
    return *this;
  }
  Val& operator=(Val&& other) noexcept {
    if (this != &other) {
      Value_Free(&v_);
      v_ = other.v_;
      other.Clear();
    }
    return *this;
  }
  ~Val() { Value_Free(&v_); }

  SValue* get() { return &v_; }
  const SValue* get() const { return &v_; }
  operator const SValue*() const { return &v_; }

 private:
  void Clear() {
    v_.v64 = 0;
    v_.flags = 0;
    v_.kind = VALUE_UNDEFINED;
  }
  SValue v_;
};

// The calling context of a script or event.
struct Ctx {
  CInstance* self;
  CInstance* other;
};

// A built-in by its reference position (game::fn), by its function number
// or by its name (looked up at each call: for calls made once, not in a
// loop); the result.
Val Fn(const Ctx& ctx, int32_t position, std::initializer_list<const SValue*> args);
Val FnNumber(const Ctx& ctx, int32_t id, std::initializer_list<const SValue*> args);
Val FnNamed(const Ctx& ctx, const char* name, std::initializer_list<const SValue*> args);

// keyboard_check of a key value, as the built-in converts it.
bool KeyHeld(const SValue* key);
// A new grid of zeros, as ds_grid_create makes it; its index.
Val NewGrid(const SValue* width, const SValue* height);

// Argument i of a script, or an undefined value when fewer were passed.
inline const SValue* Arg(int argc, SValue** args, int i) { return game::Arg(argc, args, i); }

// The runtime's number rules: a value counts as true above 0.5; equal to a
// number only when of a numeric kind and within the comparison tolerance
// (math_set_epsilon); below a number by more than the tolerance.
double Num(const SValue* value);
bool Truthy(const SValue* value);
bool EqNum(const SValue* value, double number);
bool Below(const SValue* value, double number);
// Equality of any two values as compiled code compares them.
bool Same(const SValue* a, const SValue* b);
bool IsText(const SValue* value, const char* text);
inline bool IsUnbound(const SValue* value) { return IsText(value, kUnbound); }

// The value as the built-in `string` renders it.
std::string Text(const Ctx& ctx, const SValue* value);

// The manager's variable (undefined while no manager exists) and its write
// into every manager instance.
Val Manager(int32_t slot);
void SetManager(int32_t slot, const SValue* value);
// A variable of the first instance of an object.
Val OfObject(int32_t object, int32_t slot);

// A built-in variable by its reference position (game::bv).
Val BuiltinVariable(CInstance* self, int32_t position);

// Prints the text with show_debug_message while the debug switch is on.
void Say(const std::string& text);

// A controls file names a few inputs in a few hundred bytes: one larger
// than this, or naming more inputs, is no file the game wrote, and reading
// it whole would hold the start.
inline constexpr int64_t kMaxControlsBytes = 64 << 10;
inline constexpr double kMaxControlsInputs = 256;
// The controls file may be one the game wrote: file_exists holds for it (a
// regular file) and it holds 1 to kMaxControlsBytes bytes where buffer_load
// reads it. An empty, oversized or unreadable one is damaged, and the game
// treats it as no file: the default inputs and the first-time set-up.
bool ControlsFileUsable(const Ctx& ctx, const SValue* file);

// Grid cells, as compiled code reads and writes grid[# x, y].
Val Cell(const SValue* grid, double x, double y);
void SetCell(const SValue* grid, double x, double y, const SValue* value);

// The destination's old value is released and it becomes a copy.
inline void Assign(SValue* destination, const SValue* value) { game::Assign(destination, value); }

// Sets a script's result.
inline SValue* Return(SValue* result, double number) {
  game::SetResultReal(result, number);
  return result;
}
inline SValue* Return(SValue* result, int number) { return Return(result, static_cast<double>(number)); }
SValue* Return(SValue* result, const SValue* value);

}  // namespace ex_input
