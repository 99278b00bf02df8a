/*
 * Draws pseudo-random numbers from two independent generators and advances frame-time records.
 * Random_Real and Random_IntBelow each consume one Random_Next draw from s_random, while
 * CRandom_Next steps only s_crandomState, so neither sequence disturbs the other.
 * GameSpeed_FrameUpdate moves a record on by a fixed step when a speed is set, else to the reading
 * of s_clock, and GameSpeed_GetFPS derives the rate from the result.
 */
#include "core/random.h"

#include <cstdint>

#include "core/timing.h"

namespace {

constexpr uint32_t kMask = 0xDA442D24u;
constexpr uint32_t kOldMask = 0xDA442D20u;

struct RandomState {
  uint32_t seed;
  uint32_t state[16];
  uint32_t index;
  uint32_t mask;
};

// x = ((x * 214013 + 2531011) as signed 32-bit, shifted right arithmetically
// by 16) & 0x7FFFFFFF for each word in turn.
constexpr void Seed(RandomState& r, uint32_t seed) {
  r.seed = seed;
  uint32_t x = seed;
  for (uint32_t& word : r.state) {
    const int32_t product = static_cast<int32_t>(x * 214013u + 2531011u);
    // The signed shift copies the sign bit down and the mask clears only bit 31. Seed 0 gives
    // 2531011 >> 16 = 38, then 162.
    x = static_cast<uint32_t>(product >> 16) & 0x7FFFFFFFu;
    word = x;
  }
  r.index = 0;
}

constexpr RandomState MakeSeeded(uint32_t seed) {
  RandomState r{};
  // Set here because Seed leaves the mask alone; reseeding therefore keeps the choice made by
  // Random_UseOldVersion.
  r.mask = kMask;
  Seed(r, seed);
  return r;
}

// Seeded with 0 before anything runs: constant-initialised, so no start-up
// code (or initialisation order) is involved.
constinit RandomState s_random = MakeSeeded(0);

int64_t DefaultClock() { return Timing_GetMicroseconds(); }
GameSpeedClock s_clock = DefaultClock;

}  // namespace

uint32_t Random_SetSeed(uint32_t seed) {
  Seed(s_random, seed);
  return seed;
}

uint32_t Random_GetSeed() { return s_random.seed; }

SRandomState Random_Save() {
  SRandomState out{};
  out.seed = s_random.seed;
  for (int i = 0; i < 16; ++i) out.words[i] = s_random.state[i];
  out.index = s_random.index;
  out.oldVersion = s_random.mask == kOldMask;
  return out;
}

void Random_Restore(const SRandomState& state) {
  s_random.seed = state.seed;
  for (int i = 0; i < 16; ++i) s_random.state[i] = state.words[i];
  // Random_Next reads s[index] without masking, so the index must stay in 0-15.
  s_random.index = state.index & 15;
  s_random.mask = state.oldVersion ? kOldMask : kMask;
}

namespace {
uint32_t s_crandomState = 1;
}  // namespace

void CRandom_Seed(uint32_t seed) { s_crandomState = seed; }
uint32_t CRandom_State() { return s_crandomState; }

int32_t CRandom_Next() {
  s_crandomState = s_crandomState * 214013u + 2531011u;
  // From state 1 the step gives 2745024, so the first result is 41.
  return static_cast<int32_t>((s_crandomState >> 16) & 0x7FFFu);
}

void Random_UseOldVersion(bool old) { s_random.mask = old ? kOldMask : kMask; }

uint32_t Random_Next() {
  uint32_t* s = s_random.state;
  uint32_t i = s_random.index;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = s[i] = b ^ c;
  const uint32_t d = a ^ ((a << 5) & s_random.mask);
  // Steps back one word, 0 wrapping to 15; the word stored there is both the result and the next
  // call's starting word.
  i = (i + 15) & 15;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  s_random.index = i;
  return s[i];
}

double Random_Real(double n) { return Random_Next() / 4294967296.0 * n; }

uint32_t Random_IntBelow(int32_t n) {
  const uint32_t value = Random_Next();
  // Negating as unsigned turns INT32_MIN into 2147483648 without signed overflow.
  const uint32_t modulus = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return modulus != 0 ? value % modulus : 0;
}

// ---- Game speed ----

constinit GameSpeed g_GameSpeed = {0, 0, false, 0.0, 0};

GameSpeedClock GameSpeed_SetClock(GameSpeedClock clock) {
  const GameSpeedClock previous = s_clock;
  s_clock = clock != nullptr ? clock : DefaultClock;
  return previous;
}

void GameSpeed_Init(GameSpeed* speed) {
  speed->elapsed = 0;
  speed->delta = 0;
  speed->paused = false;
  speed->last = speed->fps > 0 ? s_clock() : 0;
}

void GameSpeed_SetFPS(GameSpeed* speed, double framesPerSecond) {
  speed->fps = framesPerSecond;
  GameSpeed_Init(speed);
}

// Times saturate instead of overflowing (absurdly slow speeds).
static int64_t AddSaturated(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Overflow needs both operands of the same sign, so b alone tells the direction.
  return b > 0 ? INT64_MAX : INT64_MIN;
}

void GameSpeed_FrameUpdate(GameSpeed* speed) {
  int64_t now;
  if (speed->fps > 0) {
    // Exactly one frame's worth, truncated to whole microseconds.
    const double step = 1000000.0 / speed->fps;
    // At 60 frames per second the step is 16666. The bound keeps the cast in range, since
    // converting a double too large for int64_t is undefined.
    now = AddSaturated(speed->last, step < 9.0e18 ? static_cast<int64_t>(step) : INT64_MAX);
  } else {
    now = s_clock();
  }
  if (__builtin_sub_overflow(now, speed->last, &speed->delta)) {
    speed->delta = now > speed->last ? INT64_MAX : INT64_MIN;
  }
  // Both delta and last move on while paused, so resuming adds none of the paused time.
  if (!speed->paused) speed->elapsed = AddSaturated(speed->elapsed, speed->delta);
  speed->last = now;
}

double GameSpeed_GetFPS(const GameSpeed* speed) {
  if (speed->fps > 0) return speed->fps;
  if (speed->delta > 0) return 1000000.0 / static_cast<double>(speed->delta);
  return 30.0;
}
