// Test levels played with recorded keys: one room with a floor whose top
// row is 224, the level's objects, the game's sounds and a controls file
// that binds the default keys, run in test mode on the real image. The
// recorded keys count from the level room's first step, which is the
// game's first: test mode goes to the loaded level before it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/input_support.h"
#include "support/level_writer.h"

namespace level_test {

struct PlayedLevel {
  std::vector<test_support::LevelObjectRecord> objects;
  double width = 427;
  input_test::Keys keys;  // by level step, from 1
  int32_t steps = 60;
  // Unless the opening is kept, the level's opening spotlight (which
  // steers the hero for its first steps) is taken away in the first step
  // and the room's own hero stands at (heroX, heroY) at rest, with its
  // controls.
  bool opening = false;
  double heroX = 100, heroY = 208;
  std::function<void(int32_t step)> after;  // by level step
};

// Writes the level under `name` and plays it; the run must end normally.
void PlayLevel(const char* name, const PlayedLevel& level);

}  // namespace level_test
