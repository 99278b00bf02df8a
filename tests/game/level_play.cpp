/*
 * Builds a one-room level from a PlayedLevel, replays its recorded keys through the game and
 * checks that the run returns 0 and reaches the level room. PlayLevel writes the room, floor,
 * objects and controls first, since the run loads them from disk. A step callback then finds the
 * level's first step, optionally resets the hero there, and hands level-relative steps to the
 * test.
 */
#include "game/level_play.h"

#include <gtest/gtest.h>

#include <string>

#include "builtins/direct_calls.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "run/room_run.h"

namespace level_test {

using test_support::GameRun;
using test_support::LevelWriter;

namespace {

// The opening away and the hero on the floor, as a test starts it.
void StartWithoutOpening(const PlayedLevel& level) {
  for (CInstance* s : GameRun::Instances(game::obj::obj_spotlight)) Direct_InstanceDestroy(s, s, 0, nullptr);
  const std::vector<CInstance*> heroes = GameRun::Instances(game::obj::obj_player);
  // A failed assertion returns from this helper alone; the run goes on and level.after is still
  // called.
  ASSERT_EQ(heroes.size(), 1u);
  CInstance* hero = heroes[0];
  hero->SetPosition(float(level.heroX), float(level.heroY));
  hero->SetHSpeed(0);
  hero->SetVSpeed(0);
  for (int32_t slot : {game::iv::disable_controls, game::iv::jumping, game::iv::jump_style, game::iv::state})
    game::AssignReal(game::Slot(hero, slot), 0);
}

}  // namespace

void PlayLevel(const char* name, const PlayedLevel& level) {
  GameRun run;
  LevelWriter writer(run, name);
  writer.Room(0, level.width, 240, {"fv_solid"});
  std::vector<test_support::LevelTileRecord> floor;
  // Tiles may overhang the right edge: width 427 gives x = 0 to 416, 27 tiles ending at 432.
  for (double x = 0; x < level.width; x += 16) floor.push_back({"0", x, 224, 0, 16, 8});
  writer.Tiles(0, floor);
  writer.Objects(0, 0, level.objects);
  input_test::Keys keys = level.keys;
  keys.At(size_t(level.steps) + 1);
  CopySounds(run);
  // A controls file makes the game bind its inputs to the default keys;
  // the jump is the one it names.
  run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {"jump": 90}, "gamepad": {"jump": 32770}}})");
  GameRun::Options o;
  o.from_file = true;
  o.arguments = writer.TestMode(0, 0);
  for (const std::string& word : input_test::PlaybackArguments(run, keys)) o.arguments.push_back(word);
  o.steps = level.steps;
  int32_t first = -1;
  o.after_step = [&](int32_t step) {
    // Only the wait for the level is guarded by room; once first is set, later steps are reported
    // in whatever room they happen.
    if (first < 0 && Run_RoomIndex != game::rm::rm_loadedlevel) return;
    if (first < 0) {
      first = step;
      EXPECT_EQ(first, 1) << "the recorded keys are off";
      if (!level.opening) StartWithoutOpening(level);
    }
    if (level.after) level.after(step - first + 1);
  };
  EXPECT_EQ(run.Run(o), 0);
  EXPECT_GT(first, 0);
}

}  // namespace level_test
