// The script random generator (WELL512, one per process, seeded with 0 at
// start-up) and the game-speed record that turns the microsecond clock into
// frame deltas. Both are main-thread state.
#pragma once

#include <cstdint>

// Seeds the generator and stores the seed; returns the seed.
uint32_t Random_SetSeed(uint32_t seed);
// The last seed given to Random_SetSeed (random_get_seed).
uint32_t Random_GetSeed();
// true: the old tempering mask 0xDA442D20; false: 0xDA442D24. The state is kept.
void Random_UseOldVersion(bool old);
uint32_t Random_Next();
// A double in [0, n): Random_Next / 2^32 x n.
double Random_Real(double n);
// Random_Next modulo |n| (n = 0 gives 0; the generator still advances).
uint32_t Random_IntBelow(int32_t n);

// The whole generator: seed, words, position and tempering. A saved state
// restored later draws the same numbers from there on (input recordings keep
// the state a run started with).
struct SRandomState {
  uint32_t seed;
  uint32_t words[16];
  uint32_t index;  // 0-15
  bool oldVersion;
};
SRandomState Random_Save();
// An index above 15 is taken modulo 16.
void Random_Restore(const SRandomState& state);

// The C-library style generator the runtime's rand() users share: the
// recurrence x = x * 214013 + 2531011 (mod 2^32) and the result
// (x >> 16) & 0x7FFF, so every value lies in 0..32767 on every platform.
// Seeded with 1 at start-up; the runner seeds it before each game load.
void CRandom_Seed(uint32_t seed);
int32_t CRandom_Next();
// The generator's whole state (what CRandom_Seed sets).
uint32_t CRandom_State();
constexpr int32_t CRANDOM_MAX = 0x7FFF;

struct GameSpeed {
  int64_t elapsed;   // microseconds accumulated while not paused
  int64_t last;      // time of the previous update
  bool paused;       // while set, updates do not add to elapsed
  double fps;        // the set speed; 0 or less: follow the clock
  int64_t delta;     // length of the last update step
};

// The game's speed (general information, game_set_speed, game_get_speed).
extern GameSpeed g_GameSpeed;

// Stores the speed and restarts the record.
void GameSpeed_SetFPS(GameSpeed* speed, double framesPerSecond);
// Restarts with the stored speed: counters cleared; last = now for a set speed, else 0.
void GameSpeed_Init(GameSpeed* speed);
// One update step: a fixed frame's worth for a set speed, else the clock.
void GameSpeed_FrameUpdate(GameSpeed* speed);
// The set speed; else 1,000,000 / delta; else 30.
double GameSpeed_GetFPS(const GameSpeed* speed);

// The microsecond clock the records read (by default the runtime
// monotonic clock). Installing null restores the default; returns the previous one.
using GameSpeedClock = int64_t (*)();
GameSpeedClock GameSpeed_SetClock(GameSpeedClock clock);
