// The preset effects (effect_create_below, effect_create_above): twelve
// ready-made particle effects drawn by two persistent particle systems of
// this module, one below everything and one above, from 35 particle types
// that every call sets up again. Speeds, size changes, gravities and lives
// follow a speed factor, so an effect looks the same at high room speeds
// as at 30 steps per second; particle counts are fixed.
//
// Main thread only.
#pragma once

#include <cstdint>

// Effect kinds; sizes are 0 small, 2 large, anything else medium.
enum : int32_t {
  EF_EXPLOSION = 0,
  EF_RING,
  EF_ELLIPSE,
  EF_FIREWORK,
  EF_SMOKE,
  EF_SMOKEUP,
  EF_STAR,
  EF_SPARK,
  EF_FLARE,
  EF_CLOUD,
  EF_RAIN,
  EF_SNOW,
  EF_KIND_COUNT
};
constexpr int32_t EFFECT_TYPE_COUNT = 35;

// The systems made when missing, the types when not made yet, then the
// kind's particles at (x, y) in the colour (rain and snow: over the room).
// A kind outside 0..11 makes nothing.
void EffectCreate(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Both systems (persistent; depths 100000 and -100000, in the layer format
// 50 and -15000) made when their index names no system; the types made
// when they are not.
void Effect_EnsureSystems();
// The particles of both systems removed (effect_clear, every room start).
void Effect_ClearAll();
// 30 / room speed, or 30 / fps when the game runs 20% or more below its
// speed; 1 unless both are above 30.
float Effect_SpeedFactor();
// Every particle type was freed: the types are made again on the next
// effect.
void Effect_TypesFreed();
// Every system and type was freed: both system indices forgotten too.
void Effect_Reset();

// The systems (-1 until made) and the types (-1 until made), for tests.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
int32_t Effect_Type(int32_t slot);
