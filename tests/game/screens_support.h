// Helpers of the screen tests: the globals and GUI size the persistent
// controller's Game Start sets (until the controller itself runs in these
// tests), instance variables read by slot, and recorded key presses.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/input_support.h"
#include "game_constants.h"
#include "support/game_run.h"

namespace screens_test {

using input_test::Keys;
using test_support::GameRun;

// What Game Start leaves for the screens: gw, gh, coins and frames 0, the
// sounds and music by name, the sprite font, the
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
// The run-time error reported so far in this run ("" when none).
std::string RunError();
// The room running now.
int32_t Room();

// A key that goes down in the given step (1-based) and is up again in the
// next one, as the most recent key.
void Press(Keys& keys, size_t step, int32_t key);

// A w x h surface cleared to opaque black as the drawing target while
// `draw` runs; its pixels (0xAARRGGBB, row by row) afterwards.
std::vector<uint32_t> Capture(int32_t w, int32_t h, const std::function<void()>& draw);
// Fills a surface with one opaque colour (0xBBGGRR).
void Fill(int32_t surface, double colour);
// A built-in by name, with numbers.
double CallNamed(const char* name, std::initializer_list<double> numbers);

// The bytes of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// The controls file in the run's save area ("" while there is none).
std::string SavedControls(GameRun& run);

}  // namespace screens_test
