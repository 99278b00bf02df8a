/*
 * Gives the screen tests a common way to set up a run, read and change its instances, record key
 * presses, draw off screen and read back the saved controls. StartLikeGameStart comes first, from
 * inside a running game, since the globals and inputs it makes are what the screens then work
 * with. Named and CallNamed reach runner functions by name, and Fill and Capture do all their
 * surface work through CallNamed. Press works on the recording before the run, while SavedControls
 * searches the save area after it.
 */
#include "game/screens_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/memory_manager.h"
#include "core/variables.h"
#include "render/readback.h"
#include "render/surfaces.h"
#include "render/textures.h"
#include "framework/framework.h"
#include "game_entries.h"
#include "run/room_run.h"
#include "run/runner_error.h"

namespace screens_test {

using ex_input::Val;
using input_test::N;
using input_test::S;
using input_test::Script;

namespace {

// The list holds pointers to the callers' temporary values, which live only until the end of the
// calling statement, so they must not be kept.
Val Named(const char* name, std::initializer_list<const SValue*> args) {
  CInstance* self = input_test::Self();
  return ex_input::FnNamed({self, self}, name, args);
}

void SetGlobal(int32_t slot, const SValue* value) { game::Assign(game::GlobalSlot(slot), value); }

}  // namespace

// With bound false only "gp1" and "gp2" are created, which leaves the other eight inputs for the
// set-up screen to bind.
void StartLikeGameStart(bool bound) {
  CInstance* self = input_test::Self();
  const Val folder = ex_input::BuiltinVariable(self, game::bv::working_directory);
  SetGlobal(game::gv::controls_file, Val(ex_input::Text({self, self}, folder) + "\\controls.dat"));
  SetGlobal(game::gv::coins, Val(0.0));
  SetGlobal(game::gv::frames, Val(0.0));
  SetGlobal(game::gv::gw, Val(416.0));
  SetGlobal(game::gv::gh, Val(240.0));
  SetGlobal(game::gv::font, Named("font_add_sprite", {Val(double(game::spr::spr_font)), Val(33.0), Val(0.0), Val(0.0)}));
  Named("math_set_epsilon", {Val(0.00001)});
  Script(game::code::init_sounds, {});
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

// Gives nullptr when no instance exists; Var, Text and SetVar dereference their instance, so test
// the result first where it may be gone.
CInstance* First(int32_t object) {
  const std::vector<CInstance*> found = GameRun::Instances(object);
  return found.empty() ? nullptr : found.front();
}

double Var(CInstance* instance, int32_t slot) { return ex_input::Num(instance->GetSlot(slot)); }

std::string Text(CInstance* instance, int32_t slot) {
  return ex_input::Text({instance, instance}, instance->GetSlot(slot));
}

// The number is taken out before Value_Free, because the value read may own memory.
double Builtin(CInstance* instance, int32_t position, int32_t index) {
  SValue v{{0.0}, 0, VALUE_REAL};
  Variable_GetValue(instance, game::BuiltinId(position), index, &v);
  const double number = Value_ToReal(&v);
  Value_Free(&v);
  return number;
}

void SetVar(CInstance* instance, int32_t slot, double number) { game::AssignReal(instance->GetSlot(slot), number); }

int32_t Room() { return Run_RoomIndex; }

// A std::string must not be built from a null pointer, so no error becomes "".
std::string RunError() { return g_RunnerError.errorLast != nullptr ? g_RunnerError.errorLast : ""; }

// All values are stored before any pointer is taken, as a growing vector would move them and leave
// args dangling. An unresolved name gives 0, the same as a real result of 0.
double CallNamed(const char* name, std::initializer_list<double> numbers) {
  std::vector<Val> values;
  for (double n : numbers) values.emplace_back(n);
  std::vector<SValue*> args;
  for (Val& v : values) args.push_back(v.get());
  int32_t id = -1;
  if (!Function_ResolveName(name, &id)) return 0;
  CInstance* self = input_test::Self();
  Val result(0.0);
  Function_CallByIndex(self, self, result.get(), static_cast<int32_t>(args.size()), id, args.data());
  return ex_input::Num(result);
}

void Fill(int32_t surface, double colour) {
  CallNamed("surface_set_target", {double(surface)});
  CallNamed("draw_clear_alpha", {colour, 1});
  CallNamed("surface_reset_target", {});
}

// Pixels come row by row: with w = 1920, (20, 1000) is at 1000 * 1920 + 20 = 1920020. A failed
// read gives an empty vector, so check the size before indexing.
std::vector<uint32_t> Capture(int32_t w, int32_t h, const std::function<void()>& draw) {
  const int32_t surface = static_cast<int32_t>(CallNamed("surface_create", {double(w), double(h)}));
  Fill(surface, 0);
  CallNamed("surface_set_target", {double(surface)});
  draw();
  CallNamed("surface_reset_target", {});
  uint32_t* block = Graphics_ReadSurfacePixels(Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, w, h);
  std::vector<uint32_t> out;
  if (block != nullptr) {
    out.assign(block, block + size_t(w) * size_t(h));
    MemoryManager::Free(block);
  }
  CallNamed("surface_free", {double(surface)});
  return out;
}

void Press(Keys& keys, size_t step, int32_t key) {
  keys.Hold(step, key, true);
  keys.At(step).lastKey = key;
  keys.At(step).currentKey = key;
  keys.At(step + 1);
}

// A file that can't be opened gives "", just like an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string SavedControls(GameRun& run) {
  // Writes below working_directory land at the same relative place in the
  // save area.
  std::error_code error;
  // With the error code, a save area that can't be opened yields no entries instead of throwing,
  // and the result is "".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.SaveArea(), error)) {
    if (entry.path().filename() != "controls.dat") continue;
    return ReadFile(entry.path().string());
  }
  return "";
}

}  // namespace screens_test
