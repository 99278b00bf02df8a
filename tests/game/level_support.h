// Shared pieces of the level manager's tests: runs of the real image in
// test mode on a level folder the test writes (the game's music copied
// beside it), the level manager and instances of the running room, and
// the level manager's events called directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/instance.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "game_entries.h"
#include "support/game_run.h"
#include "support/level_writer.h"

namespace level_test {

using test_support::GameRun;
using test_support::LevelWriter;

// A run in test mode on the level (room 0, layout 0) with the game's music
// and sounds in the game folder; after(step) is called after each step
// once rm_loadedlevel runs.
int RunLevel(GameRun& run, const LevelWriter& level, int32_t steps, const std::function<void(int32_t)>& after);
// A run of a built-in room: after(step) from its first step; started() once
// it has started.
int RunRoom(GameRun& run, int32_t room, int32_t steps, const std::function<void(int32_t)>& after,
            const std::function<void()>& started = nullptr);
// The game's music and sounds in the run's game folder.
void CopySounds(GameRun& run);

CInstance* Manager();
CInstance* Find(int32_t id);
CInstance* Make(int32_t object, double x, double y);
// instance_destroy without the Destroy event.
void Remove(CInstance* instance);
std::vector<CInstance*> All(int32_t object);  // active and deactivated, exactly that object
int32_t LastId();
std::vector<CInstance*> Since(int32_t mark, int32_t object);

double Var(CInstance* self, int32_t slot);
void SetVar(CInstance* self, int32_t slot, double number);
double Builtin(CInstance* self, int32_t position, int32_t index = ARRAY_INDEX_WHOLE);
void SetBuiltin(CInstance* self, int32_t position, double number, int32_t index = ARRAY_INDEX_WHOLE);
double Global(int32_t slot);
void SetGlobal(int32_t slot, double number);

// The music now playing, by its name ("" when none plays), and its voice.
std::string MusicPlaying();
double MusicHandle();

}  // namespace level_test
