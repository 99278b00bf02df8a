/*
 * Gives level tests two ways to run the game and a set of helpers to read and change its live
 * state from the step callbacks. RunLevel and RunRoom copy the sounds in, then run for a given
 * number of steps. The lookups walk the runner's own instance lists, so the pointers they return
 * belong to the game and not to the caller.
 */
#include "game/level_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "audio/audio_sound.h"
#include "audio/audio_system.h"
#include "builtins/direct_calls.h"
#include "core/instance_link.h"
#include "core/instance_lists.h"
#include "run/room_run.h"
#include "support/registry_call.h"

namespace level_test {

// Existing files are skipped, so a second call on the same run folder does not fail on them.
void CopySounds(GameRun& run) {
  for (const char* folder : {"music", "sounds"})
    std::filesystem::copy(std::string(VD_GAME_BUILD_DIR) + "/" + folder, run.GameFolder() + "/" + folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
}

// Steps passed to `after` count from 1 at the first step seen in the loaded level. Steps in other
// rooms are not reported but still count: if the level starts at step 1 and is left for steps 5
// and 6, step 7 arrives as 7.
int RunLevel(GameRun& run, const LevelWriter& level, int32_t steps, const std::function<void(int32_t)>& after) {
  CopySounds(run);
  GameRun::Options o;
  o.from_file = true;
  o.arguments = level.TestMode(0, 0);
  o.steps = steps;
  int32_t first = -1;
  o.after_step = [&](int32_t step) {
    if (Run_RoomIndex != game::rm::rm_loadedlevel) return;
    if (first < 0) first = step;
    after(step - first + 1);
  };
  return run.Run(o);
}

// Unlike RunLevel, this passes the run's own step numbers through unchanged, whatever the room.
int RunRoom(GameRun& run, int32_t room, int32_t steps, const std::function<void(int32_t)>& after,
            const std::function<void()>& started) {
  CopySounds(run);
  GameRun::Options o;
  o.from_file = true;
  o.room = room;
  o.steps = steps;
  o.after_step = after;
  o.room_started = started;
  return run.Run(o);
}

CInstance* Manager() {
  const std::vector<CInstance*> found = GameRun::Instances(game::obj::obj_level_manager);
  return found.empty() ? nullptr : found[0];
}

CInstance* Find(int32_t id) { return Instance_FindById(id); }

CInstance* Make(int32_t object, double x, double y) {
  return Find(Direct_InstanceCreate(static_cast<float>(x), static_cast<float>(y), object));
}

// The 0 is GameMaker's flag for running the Destroy event, so the instance goes without it.
void Remove(CInstance* instance) {
  CallRegistered("instance_destroy", {MakeReal(instance->id), MakeReal(0)}, instance);
}

// Matches the exact object index, so children of the object are left out, as are instances already
// marked for removal. Deactivated ones follow the active ones.
std::vector<CInstance*> All(int32_t object) {
  std::vector<CInstance*> found;
  for (CInstance* i = Run_ActiveList()->first; i != nullptr; i = i->m_next)
    if (i->object_index == object && i->m_marked == 0) found.push_back(i);
  for (CInstance* i = Run_DeactivatedList()->first; i != nullptr; i = i->m_next)
    if (i->object_index == object && i->m_marked == 0) found.push_back(i);
  return found;
}

// Looks at active instances only and gives 0 when there are none. Take it before an action and
// pass it to Since to find what the action created.
int32_t LastId() {
  int32_t last = 0;
  for (CInstance* i = Run_ActiveList()->first; i != nullptr; i = i->m_next) last = std::max(last, i->id);
  return last;
}

// The mark itself is excluded and the result is in id order: with mark 10, instances 12, 10 and 11
// give 11, 12.
std::vector<CInstance*> Since(int32_t mark, int32_t object) {
  std::vector<CInstance*> found;
  for (CInstance* i : GameRun::Instances(object))
    if (i->id > mark) found.push_back(i);
  std::sort(found.begin(), found.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
  return found;
}

double Var(CInstance* self, int32_t slot) { return Value_ToReal(game::Slot(self, slot)); }
void SetVar(CInstance* self, int32_t slot, double number) { game::AssignReal(game::Slot(self, slot), number); }
double Builtin(CInstance* self, int32_t position, int32_t index) { return game::BuiltinReal(self, position, index); }
void SetBuiltin(CInstance* self, int32_t position, double number, int32_t index) {
  game::WriteBuiltin(self, position, index, number);
}
double Global(int32_t slot) { return Value_ToReal(GameRun::Global(slot)); }
void SetGlobal(int32_t slot, double number) { game::AssignReal(GameRun::Global(slot), number); }

double MusicHandle() {
  TestValue name("music_playing");
  auto handle = CallRegistered("variable_global_get", {name.value});
  return Value_Kind(handle->get()) == VALUE_REAL ? handle->get()->real : -1;
}

// Returns the track's name, an empty string when nothing plays, or "?" when the voice's sound
// matches none of the listed tracks.
std::string MusicPlaying() {
  const double handle = MusicHandle();
  const SAudioVoice* voice = handle >= 0 ? Audio_FindVoice(static_cast<int32_t>(handle)) : nullptr;
  // A voice that is stopping, or has been asked to, counts as silent even while it can still be
  // found.
  if (voice == nullptr || !Audio_VoicePlays(voice) || voice->stopping != 0 || voice->stopRequested != 0) return "";
  for (const char* track : {"clear", "dead", "fernvale", "fernvale2", "invincibility", "togglet"}) {
    TestValue global((std::string("music_") + track).c_str());
    auto stream = CallRegistered("variable_global_get", {global.value});
    if (Value_Kind(stream->get()) == VALUE_REAL && static_cast<int32_t>(stream->get()->real) == voice->soundId)
      return track;
  }
  return "?";
}

}  // namespace level_test
