/*
 * Plays one scene through the game and returns the hero's trace. Play gives GameRun two callbacks:
 * at room start Build swaps the room's content for the scene's, and after a step the hero is read
 * into a row. Both use the caller's Scene by reference, so its pieces, keys and hooks have to be
 * filled in before Play is called. The helpers that take an instance act on the running game, so
 * they belong inside the scene's prepare and after_step hooks.
 */
#include "game/hero_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "audio/audio_sound.h"
#include "audio/audio_system.h"
#include "builtins/direct_calls.h"
#include "core/builtin_registry.h"
#include "core/function_call.h"
#include "core/instance_lists.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_entries.h"
#include "run/room_run.h"
#include "run/step_seam.h"
#include "support/console_capture.h"
#include "support/game_run.h"

namespace hero_test {

using test_support::GameRun;

double Builtin(CInstance* self, const char* name, std::initializer_list<double> numbers) {
  int32_t id = -1;
  EXPECT_TRUE(Function_ResolveName(name, &id)) << name;
  // Sized once up front: growing the vector later could move the values whose pointers are
  // collected below.
  std::vector<game::Value> values(numbers.size());
  std::vector<SValue*> pointers;
  size_t k = 0;
  for (double n : numbers) {
    values[k].SetReal(n);
    pointers.push_back(values[k++].get());
  }
  game::Value result;
  Function_CallByIndex(self, self, result.get(), static_cast<int32_t>(pointers.size()), id, pointers.data());
  return result.Real();
}

namespace {

// Runs a script with the instance as both self and other and drops its result. The assertion
// returns from this function alone, so a caller carries on after a failure.
void RunScript(int32_t code, CInstance* self, std::initializer_list<input_test::Val> args) {
  std::vector<SValue*> pointers;
  for (const input_test::Val& v : args) pointers.push_back(const_cast<SValue*>(v.get()));
  game::Value result;
  const SCodeEntry* row = &g_GameCodeEntries[code];
  ASSERT_NE(row->function, nullptr) << row->name;
  CodeEntry_AsScript(row)(self, self, result.get(), static_cast<int>(pointers.size()), pointers.data());
}

// Null when no hero is active; with several, the first one found counts.
CInstance* Hero() {
  const std::vector<CInstance*> found = GameRun::Instances(game::obj::obj_player);
  return found.empty() ? nullptr : found.front();
}

// The room as the test builds it, before the first step.
void Build(Scene& scene) {
  CInstance* first = Run_ActiveList()->first;
  // The 0 means that the calling instance is deactivated too. An empty room has nobody to make the
  // call and nothing to clear.
  if (first != nullptr) Builtin(first, "instance_deactivate_all", {0});
  Run_SetRoomRequest(ROOM_REQUEST_NONE);
  // The level comes before the hero, so the hero's creation code already finds the pieces in
  // place.
  for (const Piece& p : scene.pieces) Direct_InstanceCreate(float(p.x), float(p.y), p.object);
  CInstance* hero = Instance_FindById(
      Direct_InstanceCreate(float(scene.hero_x), float(scene.hero_y), game::obj::obj_player));
  ASSERT_NE(hero, nullptr);
  Builtin(hero, "math_set_epsilon", {0.00001});
  RunScript(game::code::init_sounds, hero, {});
  RunScript(game::code::ex_input_initialize, hero, {});
  const std::pair<const char*, int32_t> bindings[] = {{"left", kLeft}, {"up", kUp},     {"right", kRight},
                                                      {"down", kDown}, {"jump", kJump}, {"run", kRun}};
  for (const auto& [name, key] : bindings)
    RunScript(game::code::ex_input_create, hero, {input_test::Val(name), input_test::Val(key), input_test::Val(-1)});
  // The mask the sprite choice gives a standing hero, from the first step.
  Set(hero, game::bv::mask_index, game::spr::spr_playermask_big);
  // Runs last, so a scene can override anything set above, the mask included.
  if (scene.prepare) scene.prepare(hero);
}

}  // namespace

std::vector<Piece> Floor(double x0, double x1, double y, int32_t object) {
  std::vector<Piece> out;
  // A negative object stands for the plain solid. Floor(0, 416, 160) gives 26 pieces, the last at
  // x 400; a width that is no multiple of 16 reaches past x1.
  for (double x = x0; x < x1; x += 16) out.push_back({object < 0 ? game::obj::obj_solid : object, x, y});
  return out;
}

std::vector<Piece> Area(double x0, double x1, double y0, double y1, int32_t object) {
  std::vector<Piece> out;
  for (double y = y0; y < y1; y += 16)
    for (double x = x0; x < x1; x += 16) out.push_back({object, x, y});
  return out;
}

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{x " << r.x << ", y " << r.y << ", h " << r.hspeed << ", v " << r.vspeed << ", state " << r.state
             << ", sprite " << r.sprite << ", mask " << r.mask << "}";
}

void HoldKeys(input_test::Keys& keys, std::initializer_list<int32_t> codes, size_t from, size_t to) {
  for (int32_t code : codes) {
    // Only the first step carries the pressed flag. With from and to both 1, the key is pressed in
    // step 1 and released in step 2.
    for (size_t step = from; step <= to; ++step) keys.Hold(step, code, step == from);
    keys.Release(to + 1, code);
  }
}

std::vector<Row> Play(Scene& scene) {
  GameRun run;
  // The game's own sounds, which the movement plays and stops by name.
  EXPECT_EQ(symlink(VD_GAME_BUILD_DIR "/sounds", (run.GameFolder() + "/sounds").c_str()), 0);
  std::vector<Row> trace;
  GameRun::Options options;
  options.steps = scene.steps;
  options.from_file = true;  // the game's folder is its working directory
  scene.keys.At(size_t(scene.steps) + 1);
  options.arguments = input_test::PlaybackArguments(run, scene.keys);
  options.room_started = [&] { Build(scene); };
  options.after_step = [&](int32_t step) {
    CInstance* hero = Hero();
    // No hero, no row: the trace can be shorter than scene.steps. Watch skips the same steps,
    // which lets it pair its looks with these rows by index.
    if (hero != nullptr)
      trace.push_back({Get(hero, game::bv::x), Get(hero, game::bv::y), Get(hero, game::bv::hspeed),
                       Get(hero, game::bv::vspeed), Var(hero, game::iv::state),
                       static_cast<int32_t>(Get(hero, game::bv::sprite_index)),
                       static_cast<int32_t>(Get(hero, game::bv::mask_index))});
    // Called after the row is taken, so changes the hook makes to the hero first show in a later
    // row.
    if (scene.after_step) scene.after_step(step, hero);
  };
  std::string log;
  {
    test_support::ConsoleCapture capture;
    const int code = run.Run(options);
    // Copied out while the capture still exists, so a failing exit code can be reported with the
    // game's output.
    log = capture.text;
    EXPECT_EQ(code, 0) << log;
  }
  return trace;
}

// Var and SetVar take slots from game::iv, Get and Set positions from game::bv; the two numberings
// are not interchangeable.
double Var(CInstance* hero, int32_t slot) { return Value_ToReal(game::Slot(hero, slot)); }
void SetVar(CInstance* hero, int32_t slot, double value) { game::AssignReal(game::Slot(hero, slot), value); }
double Get(CInstance* instance, int32_t position) { return game::BuiltinReal(instance, position); }
void Set(CInstance* instance, int32_t position, double value) {
  game::WriteBuiltin(instance, position, ARRAY_INDEX_WHOLE, value);
}
std::vector<CInstance*> Instances(int32_t object) { return GameRun::Instances(object); }

bool SoundPlaying(CInstance* self, const char* name) {
  game::Value sound(name), handle;
  // The script turns the sound's name into the handle that the audio built-in expects.
  game::CallScript(game::code::sound, self, self, handle.get(), {sound.get()});
  return Builtin(self, "audio_is_playing", {handle.Real()}) > 0.5;
}

bool SoundSounding(CInstance* self, const char* name) {
  game::Value sound(name), handle;
  game::CallScript(game::code::sound, self, self, handle.get(), {sound.get()});
  const int32_t id = static_cast<int32_t>(handle.Real());
  // One sound may have several voices, so a stopping voice doesn't settle the answer; the search
  // goes on to the next.
  for (const SAudioVoice* voice : g_AudioSystem.voices)
    if (voice->soundId == id && voice->active != 0 && voice->stopping == 0 && voice->stopRequested == 0) return true;
  return false;
}

// The empty list selects the three-argument overload above, so this does not call itself.
void RunScript(int32_t code, CInstance* self) { RunScript(code, self, {}); }

}  // namespace hero_test
