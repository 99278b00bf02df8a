// Runs of the real image with the hero in a room the test builds: every
// instance the game placed is deactivated, the input mapping gets the
// game's action names bound to keys, the pieces of level (solids, ledges,
// slopes, blocks, markers) and the hero are created, and the recorded keys
// are played back one step after another. Each step leaves a row of the
// hero's trace; the test may also look at the hero after each step.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "core/instance.h"
#include "game/input_support.h"

namespace hero_test {

// The keys the actions are bound to.
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kJump = 90, kRun = 88;

struct Piece {
  int32_t object;
  double x, y;
};

// A floor of 16-pixel solids from x0 to x1 (exclusive) with its top row at y.
std::vector<Piece> Floor(double x0, double x1, double y, int32_t object = -1);
// A block of 16-pixel pieces of an object (water, climbable areas) covering
// x0 to x1 and y0 to y1 (both exclusive).
std::vector<Piece> Area(double x0, double x1, double y0, double y1, int32_t object);

// The hero after a step.
struct Row {
  double x, y, hspeed, vspeed, state;
  int32_t sprite, mask;
};
std::ostream& operator<<(std::ostream& out, const Row& row);

struct Scene {
  std::vector<Piece> pieces;
  double hero_x = 100, hero_y = 144;             // on a floor whose top row is 160
  std::function<void(CInstance* hero)> prepare;  // after the hero's Create
  input_test::Keys keys;                         // from step 1
  int32_t steps = 1;
  std::function<void(int32_t step, CInstance* hero)> after_step;  // the hero is null once it is gone
};

// The trace of the run, a row per step while the hero lives.
std::vector<Row> Play(Scene& scene);

// Holds the keys from step `from` to step `to` (inclusive), pressed in the
// first, released in the step after the last.
void HoldKeys(input_test::Keys& keys, std::initializer_list<int32_t> codes, size_t from, size_t to);

// The hero's variables and built-in variables as numbers.
double Var(CInstance* hero, int32_t slot);
void SetVar(CInstance* hero, int32_t slot, double value);
double Get(CInstance* instance, int32_t position);
void Set(CInstance* instance, int32_t position, double value);
// The active instances of an object (exactly that object).
std::vector<CInstance*> Instances(int32_t object);
// A built-in by name with number arguments, on the instance; its result as
// a number.
double Builtin(CInstance* self, const char* name, std::initializer_list<double> numbers);
// Whether the game's sound of that name is playing.
bool SoundPlaying(CInstance* self, const char* name);
// Whether a voice of that sound plays with no stop asked of it (a stopped
// stream's voice stays active, and so playing, until it is reused).
bool SoundSounding(CInstance* self, const char* name);
// A game script by its code index on the instance, without arguments.
void RunScript(int32_t code, CInstance* self);

}  // namespace hero_test
