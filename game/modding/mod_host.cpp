// The mod host objects: obj_lua (one Lua state per instance, with the
// prelude and "mod.lua" loaded, told of every step and input), the root
// parent obj_gameobject (tells the mods of destroyed objects), the one-shot
// obj_code_delayer (tells them of created ones at the next alarm stage) and
// obj_alarm (a mod's timer).
//
// Every call into Lua is made with an obj_lua instance as self, from its
// own events or inside a with over all of them; the results are dropped.
#include <cmath>
#include <string>

#include "builtins/direct_calls.h"
#include "core/instance_lists.h"
#include "core/vm/vm_exec.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "input/ex_input.h"
#include "modding/bridge.h"
#include "modding/prelude.h"

using game::Value;

namespace {

// lua_call with the host's state, the callback's name and at most one
// argument. A host whose state was closed (it was destroyed during one of
// its own callbacks), or whose state ran out of memory, calls nothing more.
void CallMod(CInstance* self, CInstance* other, const SValue* callback, SValue* argument = nullptr) {
  SValue* state = game::Slot(self, game::iv::state);
  if (Value_Kind(state) != VALUE_REAL || !(state->real >= 1.0) || !modding::ModCallable(state->real)) return;
  modding::ModCallScope scope;
  Value name(callback), ignored;
  if (argument != nullptr) {
    game::CallScript(game::code::lua_call, self, other, ignored.get(), {state, name.get(), argument});
  } else {
    game::CallScript(game::code::lua_call, self, other, ignored.get(), {state, name.get()});
  }
}

void CallMod(CInstance* self, CInstance* other, const char* callback, SValue* argument = nullptr) {
  Value name(callback);
  CallMod(self, other, name.get(), argument);
}

// The same callback in every host's state, each with its host as self.
void CallEveryMod(CInstance* self, CInstance* other, const SValue* callback, SValue* argument = nullptr) {
  game::With(self, other, game::obj::obj_lua, [&] { CallMod(self, other, callback, argument); });
}

// The host's state is closed when the host goes (destroyed or at the end of
// its room), so that no level leaves a state behind.
void CloseHostState(CInstance* self, CInstance* other) {
  SValue* state = game::Slot(self, game::iv::state);
  if (Value_Kind(state) != VALUE_REAL || !(state->real >= 1.0)) return;
  const double handle = state->real;
  game::AssignReal(state, 0.0);
  modding::CloseLuaState(self, other, handle);
}

bool Truth(CInstance* self, CInstance* other, int32_t script, SValue* input) {
  Value held;
  game::CallScript(script, self, other, held.get(), {input});
  return Value_ToReal(held.get()) > 0.5;
}

// Whether another host may start a state: at most kMaxModStates hosts
// with a state live at once. Each state runs the whole mod, every callback
// goes to each of them, and every instance one of them creates is
// announced to all: a layout full of hosts would take the game's every
// frame. Past the bound a host stays without a state and does nothing;
// the first one past it says so.
bool MayStartState(CInstance* self, CInstance* other) {
  int32_t running = 0, idle = 0;
  CInstance* host = self;
  game::With(self, other, game::obj::obj_lua, [&] {
    if (self == host) return;
    const SValue* state = game::Slot(self, game::iv::state);
    if (Value_Kind(state) == VALUE_REAL && state->real >= 1.0) {
      ++running;
    } else {
      ++idle;
    }
  });
  if (running < modding::kMaxModStates) return true;
  if (idle == 0) {
    modding::ModOutput("more than " + std::to_string(modding::kMaxModStates) +
                       " mod objects: only the first " + std::to_string(modding::kMaxModStates) + " run the mod");
  }
  return false;
}

}  // namespace

// Destroy: every mod hears of the instance while it still exists.
void vdl_Object_obj_gameobject_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_gameobject_Destroy_0");
  Value callback("onDestroy");
  Value id(static_cast<double>(self->id));
  CallEveryMod(self, other, callback.get(), id.get());
}

// Create: the error handler, a new state with the prelude and the mod's
// file, then "onStart" and "onLoad". Nothing is checked: a missing file or
// a Lua error comes out through the error handler. A host past the bound
// on hosts with a state stays idle.
void vdl_Object_obj_lua_Create_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lua_Create_0");
  if (!MayStartState(self, other)) {
    game::AssignReal(game::Slot(self, game::iv::state), 0.0);
    return;
  }
  game::AssignReal(game::GlobalSlot(game::gv::g_lua_error_handler), game::scr::lua_handle_error);
  modding::ForgetLoggedError();
  VD_LINE(2);
  Value state;
  game::Call(self, other, state.get(), game::fn::lua_state_create, {});
  game::Assign(game::Slot(self, game::iv::state), state.get());
  VD_LINE(3);
  Value prelude(LuaPrelude_Text()), loaded;
  game::CallScript(game::code::lua_add_code, self, other, loaded.get(), {state.get(), prelude.get()});
  VD_LINE(4);
  Value file("mod.lua");
  {
    modding::ModCallScope scope;  // the mod's own code runs as it loads
    game::CallScript(game::code::lua_add_file, self, other, loaded.get(), {state.get(), file.get()});
  }
  VD_LINE(5);
  CallMod(self, other, "onStart");
  VD_LINE(6);
  CallMod(self, other, "onLoad");
}

// End step: "onStep", then for each named input of the input mapping, in
// the order the inputs were made, "onInput" while held, "onInputPressed" in
// the step it went down and "onInputReleased" in the step it came up.
void vdl_Object_obj_lua_Step_2(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lua_Step_2");
  const SValue* state = game::Slot(self, game::iv::state);
  if (Value_Kind(state) != VALUE_REAL || !(state->real >= 1.0)) return;  // an idle host
  CallMod(self, other, "onStep");
  VD_LINE(2);
  if (!Direct_InstanceExists(self, other, game::obj::obj_ex_input)) return;
  const double mapper = game::CallNumbers(self, other, game::fn::instance_find,
                                          {static_cast<double>(game::obj::obj_ex_input), 0.0}, -4.0);
  CInstance* input = Instance_FindById(static_cast<int32_t>(mapper));
  if (input == nullptr) return;
  game::Assign(game::Slot(self, game::iv::grid), game::Slot(input, game::iv::_ex_input_data));
  VD_LINE(3);
  SValue* row = game::Slot(self, game::iv::i);
  for (game::AssignReal(row, 0.0);; game::AssignReal(row, Value_ToReal(row) + 1.0)) {
    Value height;
    game::Call(self, other, height.get(), game::fn::ds_grid_height, {game::Slot(self, game::iv::grid)});
    if (!(Value_ToReal(row) < height.Real() - g_MathEpsilon)) break;
    const ex_input::Val name = ex_input::Cell(game::Slot(self, game::iv::grid), 0.0, Value_ToReal(row));
    game::Assign(game::Slot(self, game::iv::key_name), name);
    Value key(game::Slot(self, game::iv::key_name));
    if (Truth(self, other, game::code::ex_input_check, key.get())) CallMod(self, other, "onInput", key.get());
    if (Truth(self, other, game::code::ex_input_check_pressed, key.get())) {
      CallMod(self, other, "onInputPressed", key.get());
    }
    if (Truth(self, other, game::code::ex_input_check_released, key.get())) {
      CallMod(self, other, "onInputReleased", key.get());
    }
    row = game::Slot(self, game::iv::i);
  }
}

// Destroy and room end: the host's state goes with it.
void vdl_Object_obj_lua_Destroy_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lua_Destroy_0");
  CloseHostState(self, other);
}

void vdl_Object_obj_lua_Other_5(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_lua_Other_5");
  CloseHostState(self, other);
}

// obj_code_delayer: at the next alarm stage, `func` in every mod with `inst`
// (without it when `inst` is noone); then the delayer goes.
void vdl_Object_obj_code_delayer_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_code_delayer_Create_0");
  game::WriteBuiltin(self, game::bv::alarm, 0, 1.0);
}

void vdl_Object_obj_code_delayer_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_code_delayer_Alarm_0");
  Value func(game::Slot(self, game::iv::func));
  Value inst(game::Slot(self, game::iv::inst));
  const bool none = Value_Kind(inst.get()) == VALUE_REAL && std::fabs(inst.Real() + 4.0) <= g_MathEpsilon;
  if (none) {
    CallEveryMod(self, other, func.get());
  } else {
    CallEveryMod(self, other, func.get(), inst.get());
  }
  VD_LINE(2);
  Direct_InstanceDestroy(self, other, 0, nullptr);
}

// obj_alarm: a mod's timer. Alarm 0 comes at the first alarm stage; a delay
// of 1 or less calls at once, a longer one sets alarm 1 to delay - 1. When
// that rounds to no step at all (a delay up to 1.5), the alarm would never
// fire, so the timer calls at once as well.
void vdl_Object_obj_alarm_Create_0(CInstance* self, CInstance* other) {
  (void)other;
  VD_FRAME("vdl_Object_obj_alarm_Create_0");
  game::AssignReal(game::Slot(self, game::iv::delay), 0.0);
  Value empty("");
  game::Assign(game::Slot(self, game::iv::func), empty.get());
  game::WriteBuiltin(self, game::bv::alarm, 0, 1.0);
}

void vdl_Object_obj_alarm_Alarm_0(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_alarm_Alarm_0");
  const double delay = Value_ToReal(game::Slot(self, game::iv::delay));
  const double rest = std::nearbyint(delay - 1.0);  // the alarm setter's rounding, halves to even
  if (delay - 1.0 <= g_MathEpsilon || rest <= 0.0) {
    vdl_Object_obj_alarm_Other_10(self, other);
    return;
  }
  game::WriteBuiltin(self, game::bv::alarm, 1, delay - 1.0);
}

void vdl_Object_obj_alarm_Alarm_1(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_alarm_Alarm_1");
  vdl_Object_obj_alarm_Other_10(self, other);
}

void vdl_Object_obj_alarm_Other_10(CInstance* self, CInstance* other) {
  VD_FRAME("vdl_Object_obj_alarm_Other_10");
  Value func(game::Slot(self, game::iv::func));
  CallEveryMod(self, other, func.get());
}
