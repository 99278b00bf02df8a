#include "game/screens_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/variables.h"
#include "framework/framework.h"
#include "game_entries.h"
#include "run/room_run.h"

namespace screens_test {

using ex_input::Val;
using input_test::N;
using input_test::S;
using input_test::Script;

namespace {

Val Named(const char* name, std::initializer_list<const SValue*> args) {
  CInstance* self = input_test::Self();
  return ex_input::FnNamed({self, self}, name, args);
}

void SetGlobal(int32_t slot, const SValue* value) { game::Assign(game::GlobalSlot(slot), value); }

}  // namespace

void StartLikeGameStart(bool bound) {
  CInstance* self = input_test::Self();
  const Val folder = ex_input::BuiltinVariable(self, game::bv::working_directory);
  SetGlobal(game::gv::controls_file, Val(ex_input::Text({self, self}, folder) + "\\controls.dat"));
  SetGlobal(game::gv::gw, Val(416.0));
  SetGlobal(game::gv::gh, Val(240.0));
  SetGlobal(game::gv::font, Named("font_add_sprite", {Val(double(game::spr::spr_font)), Val(33.0), Val(0.0), Val(0.0)}));
  Named("math_set_epsilon", {Val(0.00001)});
  Script(game::code::ex_input_initialize, {});
  if (bound) {
    static const struct {
      const char* name;
      double key, button;
    } kDefaults[] = {{"up", 38, 32781},   {"down", 40, 32782}, {"left", 37, 32783},  {"right", 39, 32784},
                     {"jump", 16, 32769}, {"run", 17, 32771},  {"start", 13, 32778}, {"select", 32, 32777}};
    for (const auto& d : kDefaults) Script(game::code::ex_input_create, {S(d.name), N(d.key), N(d.button)});
  }
  Script(game::code::ex_input_create, {S("gp1"), N(-1), N(32775)});
  Script(game::code::ex_input_create, {S("gp2"), N(-1), N(32776)});
  Script(game::code::ex_input_set_mode, {N(0)});
  Named("display_set_gui_size", {Val(1920.0), Val(1080.0)});
}

CInstance* First(int32_t object) {
  const std::vector<CInstance*> found = GameRun::Instances(object);
  return found.empty() ? nullptr : found.front();
}

double Var(CInstance* instance, int32_t slot) { return ex_input::Num(instance->GetSlot(slot)); }

std::string Text(CInstance* instance, int32_t slot) {
  return ex_input::Text({instance, instance}, instance->GetSlot(slot));
}

double Builtin(CInstance* instance, int32_t position, int32_t index) {
  SValue v{{0.0}, 0, VALUE_REAL};
  Variable_GetValue(instance, game::BuiltinId(position), index, &v);
  const double number = Value_ToReal(&v);
  Value_Free(&v);
  return number;
}

void SetVar(CInstance* instance, int32_t slot, double number) { game::AssignReal(instance->GetSlot(slot), number); }

int32_t Room() { return Run_RoomIndex; }

void Press(Keys& keys, size_t step, int32_t key) {
  keys.Hold(step, key, true);
  keys.At(step).lastKey = key;
  keys.At(step).currentKey = key;
  keys.At(step + 1);
}

std::string SavedControls(GameRun& run) {
  // Writes below working_directory land at the same relative place in the
  // save area.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.SaveArea(), error)) {
    if (entry.path().filename() != "controls.dat") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return "";
}

}  // namespace screens_test
