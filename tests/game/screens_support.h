// Helpers of the screen tests: the globals and GUI size the persistent
// controller's Game Start sets (until the controller itself runs in these
// tests), instance variables read by slot, and recorded key presses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/input_support.h"
#include "game_constants.h"
#include "support/game_run.h"

namespace screens_test {

using input_test::Keys;
using test_support::GameRun;

// What Game Start leaves for the screens: gw, gh, the sprite font, the
// controls file's path, the tolerance 0.00001, the 1920 x 1080 GUI layer,
// the input manager with "gp1" and "gp2" (and, with `bound`, the eight
// inputs with their default keys) in keyboard mode.
void StartLikeGameStart(bool bound = false);

// The first instance of an object (nullptr when there is none) and its
// variables.
CInstance* First(int32_t object);
double Var(CInstance* instance, int32_t slot);
std::string Text(CInstance* instance, int32_t slot);
double Builtin(CInstance* instance, int32_t position, int32_t index = INT32_MIN);
void SetVar(CInstance* instance, int32_t slot, double number);
// The room running now.
int32_t Room();

// A key that goes down in the given step (1-based) and is up again in the
// next one, as the most recent key.
void Press(Keys& keys, size_t step, int32_t key);

// The controls file in the run's save area ("" while there is none).
std::string SavedControls(GameRun& run);

}  // namespace screens_test
