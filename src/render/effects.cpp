// The preset effects over the particle module.
#include "render/effects.h"

#include <cmath>

#include "core/console.h"
#include "core/instance_link.h"
#include "core/random.h"
#include "data/room.h"
#include "render/particles.h"
#include "run/main_loop.h"
#include "run/io_record.h"

namespace {

// Turns one effect request into particles. EffectCreate first makes sure that both systems and the
// types exist, then works out the speed factor f and a size index from 0 to 2, and hands them to
// the builder of the kind. The builder sets up its type again from small tables and emits through
// Burst, so settings left by an earlier call do not matter. The system indices, the type table and
// its created flag are the state shared by all calls. A builder reads s_types unchecked, so
// Effect_EnsureSystems has to run before it.
int32_t s_below = -1, s_above = -1;
int32_t s_types[EFFECT_TYPE_COUNT];
bool s_typesCreated = false;

// The slots of the types, in the order they are made.
enum : int32_t {
  kExplosion = 0,  // small outer, small inner, medium outer, ... large inner
  kRing = 6,
  kEllipse = 9,
  kFirework = 12,
  kSmoke = 15,
  kSmokeUp = 18,
  kStar = 21,
  kSpark = 24,
  kFlare = 27,
  kCloud = 30,
  // Rain and snow have one slot each, while the kinds from the ring to the cloud have three in a
  // row, picked by base + size index (medium star: 21 + 1 = 22). Snow in slot 34 is the last of
  // the 35, so a new kind also needs a larger EFFECT_TYPE_COUNT.
  kRain = 33,
  kSnow = 34,
};

// Overwrites every slot without freeing what it held, so it may run only while s_typesCreated is
// false.
void CreateTypes() {
  for (int32_t& type : s_types) type = ParticleType_Create();
  s_typesCreated = true;
}

// a / f in double precision, to the nearest integer (ties to even).
int32_t Life(double a, float f) {
  // A smaller f makes a longer life: 15 steps at f = 0.5 become 30, and 25 / 2 = 12.5 rounds to
  // 12.
  const double v = std::nearbyint(a / static_cast<double>(f));
  // Written as a negated comparison so that NaN lands here too. Converting a value outside the
  // int32_t range would be undefined, hence both clamps.
  if (!(v > -2147483648.0)) return INT32_MIN;
  return v < 2147483647.0 ? static_cast<int32_t>(v) : INT32_MAX;
}

void SetLives(int32_t type, double min, double max, float f) { ParticleType_SetLife(type, Life(min, f), Life(max, f)); }

// The sizes 0 (small), 2 (large), anything else medium, as 0, 2, 1.
int32_t SizeIndex(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

void Burst(int32_t system, int32_t type, float x, float y, uint32_t colour, int32_t number) {
  ParticleSystem_CreateParticlesColour(system, x, y, type, colour, number);
}

void Explosion(int32_t system, float x, float y, int32_t s, uint32_t colour, float f) {
  static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f};
  static constexpr float kOuterGrowth[3] = {0.05f, 0.1f, 0.2f};
  static constexpr float kInnerGrowth[3] = {0.1f, 0.2f, 0.4f};
  static constexpr float kSpeed[3] = {2.0f, 4.0f, 7.0f};
  static constexpr float kSlowing[3] = {-0.1f, -0.18f, -0.2f};
  static constexpr double kOuterLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
  static constexpr double kInnerLife[3] = {15, 17, 20};
  const int32_t outer = s_types[kExplosion + 2 * s], inner = s_types[kExplosion + 2 * s + 1];
  ParticleType_SetShape(outer, PT_SHAPE_EXPLOSION);
  // Growth per step is multiplied by f and life divided by it, so the total growth stays the same:
  // 0.05 over 15 steps and 0.025 over 30 steps both add 0.75.
  ParticleType_SetSize(outer, kSize[s], kSize[s], kOuterGrowth[s] * f, 0.0f);
  ParticleType_SetOrientation(outer, 0.0f, 360.0f, 0.0f, 0.0f, false);
  ParticleType_SetDirection(outer, 0.0f, 360.0f, 0.0f, 0.0f);
  ParticleType_SetSpeed(outer, kSpeed[s] * f, kSpeed[s] * f, kSlowing[s] * f, 0.0f);
  ParticleType_SetAlpha2(outer, 0.6f, 0.0f);
  SetLives(outer, kOuterLife[s][0], kOuterLife[s][1], f);
  ParticleType_SetShape(inner, PT_SHAPE_EXPLOSION);
  ParticleType_SetSize(inner, kSize[s], kSize[s], kInnerGrowth[s] * f, 0.0f);
  ParticleType_SetOrientation(inner, 0.0f, 360.0f, 0.0f, 0.0f, false);
  ParticleType_SetAlpha2(inner, 0.8f, 0.0f);
  SetLives(inner, kInnerLife[s], kInnerLife[s], f);
  Burst(system, outer, x, y, colour, 20);
  // The single inner particle ignores the caller's colour and takes 0, black. It is emitted after
  // the 20 outer ones.
  Burst(system, inner, x, y, 0, 1);
}

// One particle that starts at size 0 and grows as it fades. A small ring living 12 steps ends at
// 12 * 0.15 = 1.8.
void Ring(int32_t system, float x, float y, int32_t s, uint32_t colour, float f, bool ellipse) {
  static constexpr float kRingGrowth[3] = {0.15f, 0.25f, 0.4f};
  static constexpr float kEllipseGrowth[3] = {0.2f, 0.35f, 0.6f};
  static constexpr double kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
  const int32_t type = s_types[(ellipse ? kEllipse : kRing) + s];
  ParticleType_SetShape(type, PT_SHAPE_RING);
  ParticleType_SetAlpha2(type, 1.0f, 0.0f);
  ParticleType_SetSize(type, 0.0f, 0.0f, (ellipse ? kEllipseGrowth : kRingGrowth)[s] * f, 0.0f);
  // The ellipse has its own slots, so this flattening does not carry over to the ring types, whose
  // scale is not set here.
  if (ellipse) ParticleType_SetScale(type, 1.0f, 0.5f);
  SetLives(type, kLife[s][0], kLife[s][1], f);
  Burst(system, type, x, y, colour, 1);
}

void Firework(int32_t system, float x, float y, int32_t s, uint32_t colour, float f) {
  static constexpr float kSpeed[3] = {3.0f, 6.0f, 8.0f};
  static constexpr double kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
  static constexpr float kGravity[3] = {0.1f, 0.15f, 0.17f};
  static constexpr int32_t kCount[3] = {75, 150, 250};
  // One type serves every size.
  const int32_t type = s_types[kFirework + 1];
  ParticleType_SetShape(type, PT_SHAPE_FLARE);
  ParticleType_SetSize(type, 0.1f, 0.2f, 0.0f, 0.0f);
  // Speed shrinks with f while life grows by the same ratio, so a spark covers the same distance
  // before gravity: 6 a step for 20 steps or 3 a step for 40.
  ParticleType_SetSpeed(type, 0.5f * f, kSpeed[s] * f, 0.0f, 0.0f);
  ParticleType_SetDirection(type, 0.0f, 360.0f, 0.0f, 0.0f);
  ParticleType_SetAlpha2(type, 1.0f, 0.4f);
  SetLives(type, kLife[s][0], kLife[s][1], f);
  // Direction 270 points down the screen.
  ParticleType_SetGravity(type, kGravity[s] * f, 270.0f);
  Burst(system, type, x, y, colour, kCount[s]);
}

void Smoke(int32_t system, float x, float y, int32_t s, uint32_t colour, float f, bool rising) {
  static constexpr float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
  static constexpr double kLife[3] = {25, 30, 50};
  static constexpr float kSpeed[3][2] = {{3.0f, 4.0f}, {5.0f, 6.0f}, {6.0f, 7.0f}};
  static constexpr int32_t kCount[3] = {6, 11, 16};
  static constexpr int32_t kScatter[3] = {5, 15, 30};
  const int32_t type = s_types[(rising ? kSmokeUp : kSmoke) + s];
  ParticleType_SetShape(type, PT_SHAPE_EXPLOSION);
  ParticleType_SetSize(type, kSize[s][0], kSize[s][1], -0.01f * f, 0.0f);
  ParticleType_SetAlpha2(type, 0.4f, 0.0f);
  SetLives(type, kLife[s], kLife[s], f);
  // Plain smoke gets no speed here. Only the rising kind moves, straight up at 90 degrees.
  if (rising) {
    ParticleType_SetSpeed(type, kSpeed[s][0] * f, kSpeed[s][1] * f, 0.0f, 0.0f);
    ParticleType_SetDirection(type, 90.0f, 90.0f, 0.0f, 0.0f);
  }
  const int32_t h = kScatter[s];
  for (int32_t i = 0; i < kCount[s]; ++i) {
    // The y offset is drawn first.
    const float dy = static_cast<float>(Random_IntBelow(2 * h));
    // Each puff takes two numbers from the random generator, so swapping the draws would change
    // the picture a given seed produces.
    const float dx = static_cast<float>(Random_IntBelow(2 * h));
    // The offsets run from -h to h - 1: with h = 5 a draw of 0 to 9 gives -5 to 4. Every puff is a
    // burst of one because each needs its own position.
    Burst(system, type, x - static_cast<float>(h) + dx, y - static_cast<float>(h) + dy, colour, 1);
  }
}

void Star(int32_t system, int32_t slot, int32_t shape, float x, float y, int32_t s, uint32_t colour, float f) {
  static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f};
  static constexpr float kShrink[3] = {-0.02f, -0.03f, -0.04f};
  static constexpr double kLife[3] = {20, 25, 30};
  const int32_t type = s_types[slot + s];
  ParticleType_SetShape(type, shape);
  ParticleType_SetSize(type, kSize[s], kSize[s], kShrink[s] * f, 0.0f);
  ParticleType_SetOrientation(type, 0.0f, 360.0f, 0.0f, 0.0f, false);
  SetLives(type, kLife[s], kLife[s], f);
  Burst(system, type, x, y, colour, 1);
}

void Cloud(int32_t system, float x, float y, int32_t s, uint32_t colour, float f) {
  static constexpr float kSize[3] = {2.0f, 4.0f, 8.0f};
  const int32_t type = s_types[kCloud + s];
  ParticleType_SetShape(type, PT_SHAPE_EXPLOSION);
  ParticleType_SetSize(type, kSize[s], kSize[s], 0.0f, 0.0f);
  ParticleType_SetScale(type, 1.0f, 0.5f);
  // Fades in to 0.3 at mid-life and out again, so the cloud neither pops up nor vanishes abruptly.
  ParticleType_SetAlpha3(type, 0.0f, 0.3f, 0.0f);
  SetLives(type, 100, 100, f);
  Burst(system, type, x, y, colour, 1);
}

// Rain and snow fall from above the room: y first, then x.
void OverTheRoom(int32_t system, int32_t type, int32_t count, uint32_t colour, bool snow) {
  // Without a current room the width is 0 and the particles gather at x = 0, or at -60 for snow.
  const float width = Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_width) : 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    // Starts 10 to 30 pixels above the top edge, so nothing appears in plain sight.
    const float y = static_cast<float>(Random_Real(20.0)) - 30.0f;
    // The range is 20% wider than the room: for a width of 1000, x reaches 1200. Rain falls
    // slightly to the left (direction 260), and the extra strip feeds the right-hand side.
    float x = static_cast<float>(Random_Real(1.0)) * 1.2f * width;
    // Snow drifts both ways, so its range is shifted to start left of the room: -60 to 1140 for a
    // width of 1000.
    if (snow) x -= 60.0f;
    Burst(system, type, x, y, colour, 1);
  }
}

double RoomHeight() { return Run_CurrentRoom != nullptr ? static_cast<double>(Run_CurrentRoom->m_height) : 0.0; }

void Rain(int32_t system, int32_t s, uint32_t colour, float f) {
  static constexpr int32_t kCount[3] = {2, 5, 9};
  const int32_t type = s_types[kRain];
  ParticleType_SetShape(type, PT_SHAPE_LINE);
  ParticleType_SetSize(type, 0.2f, 0.3f, 0.0f, 0.0f);
  // The last argument makes the angle relative to the direction of motion, which keeps the streaks
  // aligned with their fall.
  ParticleType_SetOrientation(type, 0.0f, 0.0f, 0.0f, 0.0f, true);
  ParticleType_SetSpeed(type, 7.0f * f, 7.0f * f, 0.0f, 0.0f);
  ParticleType_SetDirection(type, 260.0f, 260.0f, 0.0f, 0.0f);
  ParticleType_SetAlpha1(type, 0.4f);
  // The life follows the room height so that a drop can cross the room: at height 600 it is 120
  // steps of 7 pixels, 840 in all. The speed factor cancels out.
  const double life = RoomHeight() * 0.2;
  SetLives(type, life, life, f);
  OverTheRoom(system, type, kCount[s], colour, false);
}

void Snow(int32_t system, int32_t s, uint32_t colour, float f) {
  static constexpr int32_t kCount[3] = {1, 3, 7};
  const int32_t type = s_types[kSnow];
  ParticleType_SetShape(type, PT_SHAPE_SNOW);
  ParticleType_SetSize(type, 0.1f, 0.25f, 0.0f, 0.0f);
  ParticleType_SetAlpha1(type, 0.6f);
  ParticleType_SetOrientation(type, 0.0f, 360.0f, 0.0f, 0.0f, false);
  ParticleType_SetSpeed(type, 2.5f * f, 3.0f * f, 0.0f, 0.0f);
  ParticleType_SetDirection(type, 240.0f, 300.0f, 0.0f, 20.0f);
  // Snow is slower and lives longer: at height 600, 300 steps of 2.5 to 3 pixels make a path of
  // 750 to 900.
  const double life = RoomHeight() * 0.5;
  SetLives(type, life, life, f);
  OverTheRoom(system, type, kCount[s], colour, true);
}

}  // namespace

float Effect_SpeedFactor() {
  int32_t roomSpeed = 0;
  if (g_LayerFormat) {
    const double fps = GameSpeed_GetFPS(&g_GameSpeed);
    // A rate that does not fit an int32_t, NaN included, becomes 0 and so leads to a factor of 1.
    roomSpeed = fps < 2147483647.0 && fps > -2147483648.0 ? static_cast<int32_t>(fps) : 0;
  } else if (Run_CurrentRoom != nullptr) {
    roomSpeed = Run_CurrentRoom->m_speed;
  }
  const auto fps = static_cast<int32_t>(IO_Reading(EInputReading::kFrameRate, g_FrameClock.fps));
  if (roomSpeed <= 30 || fps <= 30) return 1.0f;
  // At speed 60 and 55 fps the ratio is about 1.09 and the factor 30 / 60 = 0.5. At 40 fps the
  // ratio is 1.5 and the factor 30 / 40 = 0.75. Both divisors are above 30 here, so the result
  // stays between 0 and 1.
  if (static_cast<float>(roomSpeed) / static_cast<float>(fps) < 1.2f) return 30.0f / static_cast<float>(roomSpeed);
  return 30.0f / static_cast<float>(fps);
}

void Effect_EnsureSystems() {
  const float belowDepth = g_LayerFormat ? 50.0f : 100000.0f, aboveDepth = g_LayerFormat ? -15000.0f : -100000.0f;
  // Asks whether the system exists instead of comparing with -1, because a remembered index can
  // outlive its system.
  if (!ParticleSystem_Exists(s_below)) {
    s_below = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(s_below, belowDepth);
  }
  if (!ParticleSystem_Exists(s_above)) {
    s_above = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(s_above, aboveDepth);
  }
  // The types have their own flag because they can be freed while the systems live on, as
  // Effect_TypesFreed reports.
  if (!s_typesCreated) CreateTypes();
}

void EffectCreate(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  Effect_EnsureSystems();
  const int32_t system = below ? s_below : s_above;
  const float f = Effect_SpeedFactor();
  // Any size becomes 0, 1 or 2, which keeps the builders inside their three-entry tables.
  const int32_t s = SizeIndex(size);
  switch (kind) {
    case EF_EXPLOSION:
      Explosion(system, x, y, s, colour, f);
      break;
    case EF_RING:
      Ring(system, x, y, s, colour, f, false);
      break;
    case EF_ELLIPSE:
      Ring(system, x, y, s, colour, f, true);
      break;
    case EF_FIREWORK:
      Firework(system, x, y, s, colour, f);
      break;
    case EF_SMOKE:
      Smoke(system, x, y, s, colour, f, false);
      break;
    case EF_SMOKEUP:
      Smoke(system, x, y, s, colour, f, true);
      break;
    case EF_STAR:
      Star(system, kStar, PT_SHAPE_STAR, x, y, s, colour, f);
      break;
    case EF_SPARK:
      Star(system, kSpark, PT_SHAPE_SPARK, x, y, s, colour, f);
      break;
    case EF_FLARE:
      Star(system, kFlare, PT_SHAPE_FLARE, x, y, s, colour, f);
      break;
    case EF_CLOUD:
      Cloud(system, x, y, s, colour, f);
      break;
    case EF_RAIN:
      Rain(system, s, colour, f);
      break;
    case EF_SNOW:
      Snow(system, s, colour, f);
      break;
    default:
      break;
  }
}

void Effect_ClearAll() {
  ParticleSystem_ClearParticles(s_below);
  ParticleSystem_ClearParticles(s_above);
}

// The old indices stay in s_types, but Effect_Type answers -1 while the flag is down.
void Effect_TypesFreed() { s_typesCreated = false; }

// Only forgets the indices and destroys nothing. Called while the systems still exist, it would
// leave them behind and the next effect would make two more.
void Effect_Reset() {
  s_below = s_above = -1;
  s_typesCreated = false;
}

int32_t Effect_BelowSystem() { return s_below; }
int32_t Effect_AboveSystem() { return s_above; }
int32_t Effect_Type(int32_t slot) {
  return s_typesCreated && slot >= 0 && slot < EFFECT_TYPE_COUNT ? s_types[slot] : -1;
}
