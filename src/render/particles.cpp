// Particle types, systems and emitters: the tables, birth, the update and
// the layer placement. Drawing is in particle_draw.cpp.
#include "render/particles.h"

#include <cmath>
#include <cstring>

#include "core/builtin.h"
#include "core/console.h"
#include "core/instance_link.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "data/game_data.h"
#include "data/room.h"
#include "render/colour.h"
#include "render/draw_pass.h"
#include "render/effects.h"
#include "render/particle_functions.h"
#include "run/game_step.h"
#include "run/layers.h"
#include "run/runner.h"

namespace {

// Two tables of pointers hold the particle types and the particle systems, and an index into a
// table is the handle callers use; a destroyed entry leaves a null slot for reuse. A system owns
// one packed particle array and a table of emitters. An update ages the particles, spawns death
// and step particles, packs the living, moves and recolours them, and then lets the emitters
// stream new ones. In the layer format a system is also represented by an element in the running
// room, which is taken out and placed again when the depth, layer or room changes.
SParticleType** s_particlesTypes = nullptr;
int32_t s_typeCount = 0;
SParticleSystem** s_systems = nullptr;
int32_t s_systemCount = 0;

// The largest particle array a system may hold (its bytes fit the engine
// allocator's 32-bit sizes with room to spare).
constexpr int64_t kMaxParticles = 0x7FFFFFFF / static_cast<int64_t>(sizeof(SParticle));

// Directions and orientations are kept in degrees; kDegToRad is applied just before a sine or
// cosine is taken.
constexpr float kParticlesPi = 3.1415927f;
constexpr float kDegToRad = kParticlesPi / 180.0f;

// A float truncated toward zero into int32; NaN gives 0, values beyond the
// range its nearest end.
int32_t TruncInt(float value) {
  // NaN is the one value that differs from itself. It has to be caught first, because it would
  // pass both range tests below and reach a cast that is undefined for it.
  if (!(value == value)) return 0;
  // INT32_MAX has no exact float, so the test uses 2^31, the first float beyond the range.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A byte of a truncated float (its low 8 bits).
uint8_t LowByte(float value) {
  // The cast to int64 is undefined for NaN and outside the 64-bit range, so both give 0. Inside it
  // the value wraps: 300.7 truncates to 300 and yields 44, and -1 yields 255.
  if (!(value == value) || std::fabs(value) >= 9.2e18f) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(value) & 0xFF);
}

// The first empty slot of a table, else a new slot at its end.
template <class T>
int32_t TakeSlot(T**& table, int32_t& count) {
  // Lower free slots go first, so the index of a destroyed entry can soon name a new one. The slot
  // is still null on return: the caller must store its pointer before the next call, or that call
  // hands out the same index.
  for (int32_t i = 0; i < count; ++i)
    if (table[i] == nullptr) return i;
  // Growing moves just the pointers, not the records they point to, so a type or system pointer
  // held by a caller survives a new slot.
  table = static_cast<T**>(VD_REALLOC(table, sizeof(T*) * static_cast<uint32_t>(count + 1)));
  table[count] = nullptr;
  return count++;
}

// Accepts a null system, so it can be chained to ParticleSystem_Get. A destroyed emitter is still
// returned, so callers that care must test `exists` themselves.
SParticleEmitter* EmitterAt(SParticleSystem* s, int32_t emitter) {
  if (s == nullptr || emitter < 0 || emitter >= s->emitterCount) return nullptr;
  return s->emitters[emitter];
}

// Pointer, capacity and count are reset together, so the next creation sees a full array of size 0
// and allocates a new one.
void FreeParticles(SParticleSystem* s) {
  if (s->particles != nullptr) VD_FREE(s->particles);
  s->particles = nullptr;
  s->capacity = 0;
  s->count = 0;
}

// The records are allocated one by one, apart from the table, and have to be freed before it.
void FreeEmitters(SParticleSystem* s) {
  for (int32_t i = 0; i < s->emitterCount; ++i)
    if (s->emitters[i] != nullptr) VD_FREE(s->emitters[i]);
  if (s->emitters != nullptr) VD_FREE(s->emitters);
  s->emitters = nullptr;
  s->emitterCount = 0;
}

// The particle array resized to exactly `capacity` entries (within the
// limit).
void Resize(SParticleSystem* s, int64_t capacity) {
  // The capacity arrives as 64 bits so that a count plus a large burst cannot overflow before it
  // is capped here.
  if (capacity > kMaxParticles) capacity = kMaxParticles;
  // Living particles are not cut off: a request below the count is raised to it.
  if (capacity < s->count) capacity = s->count;
  // The array may move, so a SParticle pointer taken before this call must be fetched again. A
  // capacity of 0 still asks for one entry, to avoid a reallocation to zero bytes.
  s->particles = static_cast<SParticle*>(
      VD_REALLOC(s->particles, sizeof(SParticle) * static_cast<uint32_t>(capacity > 0 ? capacity : 1)));
  s->capacity = static_cast<int32_t>(capacity);
}

// One particle with probability 1/|n| for a negative count (one random
// draw); the count itself otherwise.
int32_t StepCount(int32_t number) {
  // With -4, a draw scaled to 0..4 truncates to 0 in about one case out of four, and then one
  // particle is made.
  if (number >= 0) return number;
  const double n = std::fabs(static_cast<double>(number));
  return static_cast<int64_t>(Random_Real(1.0) * n) == 0 ? 1 : 0;
}

// ---- the layer format's elements

bool LayerMode() { return g_LayerFormat; }

// The id is forgotten even when there is no running room to remove the element from, so afterwards
// the system counts as unplaced.
void RemoveElement(SParticleSystem* s) {
  if (s->elementId >= 0 && Run_CurrentRoom != nullptr) Layer_RemoveElement(Run_CurrentRoom, s->elementId, true, false);
  s->elementId = -1;
}

// A new element of the system placed at the depth of the running room, or
// given back when it cannot be placed.
void PlaceAtDepth(int32_t index, SParticleSystem* s, int32_t depth) {
  CLayerParticleElement* e = Layer_NewParticleSystemElement();
  // The element refers to its system by table index, not by pointer. The system in turn keeps just
  // the element's id.
  e->m_systemId = index;
  const int32_t id = Layer_AddElementAtDepth(Run_CurrentRoom, depth, e, true, true);
  if (id < 0) {
    LayerElement_GiveBack(e);
    s->elementId = -1;
    return;
  }
  s->elementId = id;
}

// A new element on the layer of the running room; false (nothing placed)
// when it cannot be added.
bool PlaceOnLayer(int32_t index, SParticleSystem* s, CLayer* layer) {
  CLayerParticleElement* e = Layer_NewParticleSystemElement();
  e->m_systemId = index;
  const int32_t id = Layer_AddElement(Run_CurrentRoom, layer, e, true);
  // On failure elementId is left as it was; callers reach this with -1 in it, so they can fall
  // back to PlaceAtDepth or destroy the system.
  if (id < 0) {
    LayerElement_GiveBack(e);
    return false;
  }
  s->elementId = id;
  return true;
}

// The system's depth is a float but layers are placed by whole depths. It is truncated toward
// zero: 12.9 becomes 12 and -0.5 becomes 0.
int32_t ParticlesDepthOf(const SParticleSystem* s) { return TruncInt(s->depth); }

}  // namespace

// ------------------------------------------------------------------ types

SParticleType* ParticleType_Get(int32_t index) { return index >= 0 && index < s_typeCount ? s_particlesTypes[index] : nullptr; }

// The length of the table, empty slots included, so it is a bound for indexes and not a number of
// living types.
int32_t ParticleType_Count() { return s_typeCount; }

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

int32_t ParticleType_Create() {
  const int32_t index = TakeSlot(s_particlesTypes, s_typeCount);
  // The zeroed record matters: ParticleType_Clear leaves the additive flag and the last three
  // colour words alone, so for a new type they start at 0.
  s_particlesTypes[index] = static_cast<SParticleType*>(VD_CALLOC(sizeof(SParticleType)));
  ParticleType_Clear(index);
  return index;
}

// Puts the type back to its defaults: a white, opaque pixel that lives 100 steps and stands still.
// Particles already made are affected too, since the updates read the type afresh.
void ParticleType_Clear(int32_t index) {
  SParticleType* t = ParticleType_Get(index);
  if (t == nullptr) return;
  t->sprite = -1;
  t->animate = 1;
  t->stretch = 0;
  t->randomImage = 0;
  t->shape = PT_SHAPE_PIXEL;
  t->sizeMin = t->sizeMax = 1.0f;
  t->sizeIncrement = t->sizeWiggle = 0.0f;
  t->xscale = t->yscale = 1.0f;
  t->lifeMin = t->lifeMax = 100;
  t->deathType = t->deathNumber = 0;
  t->stepType = t->stepNumber = 0;
  t->speedMin = t->speedMax = t->speedIncrement = t->speedWiggle = 0.0f;
  t->directionMin = t->directionMax = t->directionIncrement = t->directionWiggle = 0.0f;
  t->gravityAmount = 0.0f;
  // Straight down the screen: angles run counterclockwise while y grows downward.
  t->gravityDirection = 270.0f;
  t->orientationMin = t->orientationMax = t->orientationIncrement = t->orientationWiggle = 0.0f;
  t->relative = 0;
  t->colourMode = PT_COLOUR_ONE;
  // The last three words and the additive flag are kept.
  t->colours[0] = t->colours[1] = t->colours[2] = 0xFFFFFF;
  t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
}

// Living particles keep the index of the destroyed type. They go on ageing but are neither moved
// nor recoloured, and if a new type takes the slot they follow that one.
void ParticleType_Destroy(int32_t index) {
  if (!ParticleType_Exists(index)) return;
  ParticleType_Clear(index);
  VD_FREE(s_particlesTypes[index]);
  s_particlesTypes[index] = nullptr;
}

void ParticleType_FreeAll() {
  for (int32_t i = 0; i < s_typeCount; ++i)
    if (s_particlesTypes[i] != nullptr) VD_FREE(s_particlesTypes[i]);
  if (s_particlesTypes != nullptr) VD_FREE(s_particlesTypes);
  s_particlesTypes = nullptr;
  s_typeCount = 0;
  // Called last, when no type index resolves any more.
  Effect_TypesFreed();
}

// Declares `t` in the calling function and leaves that function silently when the index names no
// type. It therefore fits only functions returning void, once per scope.
#define TYPE_OR_RETURN(index)                 \
  SParticleType* t = ParticleType_Get(index); \
  if (t == nullptr) return

// Choosing a shape drops the sprite, whereas ParticleType_SetSprite leaves the shape stored.
void ParticleType_SetShape(int32_t index, int32_t shape) {
  TYPE_OR_RETURN(index);
  t->shape = shape;
  t->sprite = -1;
}
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random) {
  TYPE_OR_RETURN(index);
  t->sprite = sprite;
  t->animate = animate;
  t->stretch = stretch;
  t->randomImage = random;
}
void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle) {
  TYPE_OR_RETURN(index);
  t->sizeMin = min;
  t->sizeMax = max;
  t->sizeIncrement = increment;
  t->sizeWiggle = wiggle;
}
void ParticleType_SetScale(int32_t index, float x, float y) {
  TYPE_OR_RETURN(index);
  t->xscale = x;
  t->yscale = y;
}
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max) {
  TYPE_OR_RETURN(index);
  t->lifeMin = min;
  t->lifeMax = max;
}
// A negative number is a chance per step: -5 makes one particle in about one step out of five. The
// type index is stored unchecked and looked up when particles are due.
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type) {
  TYPE_OR_RETURN(index);
  t->stepNumber = number;
  t->stepType = type;
}
// Follows the same sign rule as the step number, applied once when the particle dies. A number of
// 0 turns the spawning off.
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type) {
  TYPE_OR_RETURN(index);
  t->deathNumber = number;
  t->deathType = type;
}
void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle) {
  TYPE_OR_RETURN(index);
  t->speedMin = min;
  t->speedMax = max;
  t->speedIncrement = increment;
  t->speedWiggle = wiggle;
}
void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle) {
  TYPE_OR_RETURN(index);
  t->directionMin = min;
  t->directionMax = max;
  t->directionIncrement = increment;
  t->directionWiggle = wiggle;
}
void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative) {
  TYPE_OR_RETURN(index);
  t->orientationMin = min;
  t->orientationMax = max;
  t->orientationIncrement = increment;
  t->orientationWiggle = wiggle;
  t->relative = relative;
}
void ParticleType_SetGravity(int32_t index, float amount, float direction) {
  TYPE_OR_RETURN(index);
  t->gravityAmount = amount;
  t->gravityDirection = direction;
}
void ParticleType_SetBlend(int32_t index, bool additive) {
  TYPE_OR_RETURN(index);
  t->additive = additive;
}

namespace {
// Writes the mode and just the words passed in; later words keep their old values. The order of
// the words must match what ComputeColour reads for that mode.
void SetColours(int32_t index, int32_t mode, std::initializer_list<int32_t> words) {
  TYPE_OR_RETURN(index);
  t->colourMode = mode;
  int i = 0;
  for (int32_t w : words) t->colours[i++] = w;
}
}  // namespace

void ParticleType_SetColour1(int32_t index, int32_t c1) { SetColours(index, PT_COLOUR_ONE, {c1}); }
void ParticleType_SetColour2(int32_t index, int32_t c1, int32_t c2) { SetColours(index, PT_COLOUR_TWO, {c1, c2}); }
void ParticleType_SetColour3(int32_t index, int32_t c1, int32_t c2, int32_t c3) {
  SetColours(index, PT_COLOUR_THREE, {c1, c2, c3});
}
// The words are stored as min and max pairs per channel, which ComputeColour reads as w[2 * i] and
// w[2 * i + 1].
void ParticleType_SetColourRGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax) {
  SetColours(index, PT_COLOUR_RGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_SetColourHSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax) {
  SetColours(index, PT_COLOUR_HSV, {hmin, hmax, smin, smax, vmin, vmax});
}
void ParticleType_SetColourMix(int32_t index, int32_t c1, int32_t c2) { SetColours(index, PT_COLOUR_MIX, {c1, c2}); }

void ParticleType_SetAlpha1(int32_t index, float a) { ParticleType_SetAlpha3(index, a, a, a); }
// The middle value is the mean of the two ends, so the two-part fade in UpdateAppearance becomes
// one straight line: 1 and 0 store 1, 0.5 and 0.
void ParticleType_SetAlpha2(int32_t index, float a1, float a2) {
  ParticleType_SetAlpha3(index, a1, (a1 + a2) * 0.5f, a2);
}
void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3) {
  TYPE_OR_RETURN(index);
  t->alpha1 = a1;
  t->alpha2 = a2;
  t->alpha3 = a3;
}

// --------------------------------------------------------------- randoms

float Particle_RandomInRange(float min, float max, int32_t distribution) {
  const float d = max - min;
  // An empty, reversed or NaN range gives min and uses up no random number. The negated test is
  // what catches NaN.
  if (!(d > 0.0f)) return min;
  if (distribution == PS_DISTR_GAUSSIAN || distribution == PS_DISTR_INVGAUSSIAN) {
    float x;
    // Rejection sampling of a bell curve: x is drawn evenly from -3 to 3 and kept with probability
    // exp(-x²/2), so values near 0 are kept most often.
    for (;;) {
      x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
      const float p = std::exp(-0.5f * x * x);
      if (p > Random_Real(1.0)) break;
    }
    // Maps -3..3 onto the range. With min 10 and max 20, x = 0 gives 15.
    if (distribution == PS_DISTR_GAUSSIAN) return min + d * (x + 3.0f) * 0.16666667f;
    // Swaps the two halves of the curve, so the peak lies at both ends of the range and the middle
    // is rare. With min 10 and max 20, x = -0.6 becomes 5.4 and gives 19.
    if (x < 0.0f) x += 6.0f;
    return min + d * x * 0.16666667f;
  }
  return min + static_cast<float>(Random_Real(1.0)) * d;
}

// Turns a screen vector, with y growing downward, into a counterclockwise angle in 0..360 and a
// length. A zero vector keeps the angle passed in, merely wrapped, so *direction must hold a value
// before the call.
void Particle_VectorToDirectionSpeed(float vx, float vy, float* direction, float* speed) {
  if (vx != 0.0f) {
    // atan2 measures clockwise on screen because y points down, hence the mirroring afterwards:
    // (1, 1) gives 45 and ends as 315.
    const float a = std::atan2(vy, vx) * 180.0f / kParticlesPi;
    *direction = a > 0.0f ? 360.0f - a : -a;
  } else if (vy > 0.0f) {
    *direction = 270.0f;
  } else if (vy < 0.0f) {
    *direction = 90.0f;
  }
  *direction -= std::floor(*direction / 360.0f) * 360.0f;
  *speed = std::sqrt(vx * vx + vy * vy);
}

namespace {

// Colour of a particle: at birth (or without a life) the mode's first
// colour or a draw; later the blends of modes 1 and 2 over the life.
void ComputeColour(SParticle* p, const SParticleType* t) {
  const int32_t* w = t->colours;
  // The drawn modes pick their colour here at age 0. Later calls have no branch for them, so the
  // particle keeps that colour for its whole life.
  if (p->age < 1 || p->life < 1) {
    switch (t->colourMode) {
      case PT_COLOUR_RGB:
      case PT_COLOUR_HSV: {
        uint8_t c[3];
        for (int i = 0; i < 3; ++i) {
          // The three channels are drawn separately, and a value above 255 wraps to its low byte.
          c[i] =
              LowByte(Particle_RandomInRange(static_cast<float>(static_cast<uint32_t>(w[2 * i])),
                                             static_cast<float>(static_cast<uint32_t>(w[2 * i + 1])), PS_DISTR_LINEAR));
        }
        if (t->colourMode == PT_COLOUR_RGB) {
          // Red is in the lowest byte and blue in the third: channels 255, 0, 0 give 0x0000FF.
          p->colour = uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16;
        } else {
          const SColourHSV hsv{c[0], c[1], c[2]};
          p->colour = Colour_FromHSV(&hsv);
        }
        break;
      }
      case PT_COLOUR_MIX:
        p->colour = Colour_Merge(static_cast<uint32_t>(w[0]), static_cast<uint32_t>(w[1]),
                                 static_cast<float>(Random_Real(1.0)));
        break;
      default:
        p->colour = static_cast<uint32_t>(w[0]);
        break;
    }
    return;
  }
  if (t->colourMode == PT_COLOUR_TWO) {
    float f = static_cast<float>(p->age) / static_cast<float>(p->life);
    if (f > 1.0f) f = 1.0f;
    p->colour = Colour_Merge(static_cast<uint32_t>(w[0]), static_cast<uint32_t>(w[1]), f);
  } else if (t->colourMode == PT_COLOUR_THREE) {
    // f runs from 0 to 2 over the life, with the second colour at the midpoint. At age 75 of 100,
    // f is 1.5, so words 1 and 2 are merged with factor 0.5.
    float f = static_cast<float>(p->age) * 2.0f / static_cast<float>(p->life);
    if (f > 2.0f) f = 2.0f;
    p->colour = f < 1.0f ? Colour_Merge(static_cast<uint32_t>(w[0]), static_cast<uint32_t>(w[1]), f)
                         : Colour_Merge(static_cast<uint32_t>(w[1]), static_cast<uint32_t>(w[2]), f - 1.0f);
  }
}

// Sets the birth state from the type's ranges. The draws consume random numbers in this order, so
// moving them changes the particles that a given random sequence produces.
void InitParticle(SParticle* p, float x, float y, int32_t typeIndex, const SParticleType* t) {
  p->alive = 1;
  p->type = typeIndex;
  p->x = p->xprevious = x;
  p->y = p->yprevious = y;
  p->speed = Particle_RandomInRange(t->speedMin, t->speedMax, PS_DISTR_LINEAR);
  p->direction = Particle_RandomInRange(t->directionMin, t->directionMax, PS_DISTR_LINEAR);
  p->angle = Particle_RandomInRange(t->orientationMin, t->orientationMax, PS_DISTR_LINEAR);
  p->life =
      TruncInt(Particle_RandomInRange(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax), PS_DISTR_LINEAR));
  // Must come before ComputeColour, which takes its birth branch on an age below 1.
  p->age = 0;
  ComputeColour(p, t);
  p->alpha = t->alpha1;
  p->size = Particle_RandomInRange(t->sizeMin, t->sizeMax, PS_DISTR_LINEAR);
  p->firstImage = t->randomImage ? static_cast<int32_t>(Random_IntBelow(10000)) : 0;
  // Shifts the phase of the wiggles in UpdateMotion, so particles born together do not sway in
  // step.
  p->seed = static_cast<int32_t>(Random_IntBelow(100000));
}

// The triangle wave of the wiggles: v (0..4) folded to 0..2.
float Fold(float v) { return v > 2.0f ? 4.0f - v : v; }

// Ages every particle (also those made during the loop), makes the death
// and step particles, and packs the live ones to the front.
void AgeAndSpawn(int32_t index, SParticleSystem* s) {
  // The count is read again on each pass because the creations below append to this same array.
  for (int32_t i = 0; i <= s->count - 1; ++i) {
    SParticle* p = &s->particles[i];
    p->age += 1;
    const int32_t typeIndex = p->type;
    // Position and type are copied out now, since making death particles can reallocate the array
    // and leave `p` dangling.
    const float x = p->x, y = p->y;
    const SParticleType* t = ParticleType_Get(typeIndex);
    // Age is raised before the test: a life of 3 survives two updates and ends in the third, and a
    // life of 0 or less ends in the first.
    if (p->age >= p->life) {
      p->alive = 0;
      if (t != nullptr) {
        // A negative death number follows the step rule.
        const int32_t n = StepCount(t->deathNumber);
        if (n >= 1) ParticleSystem_CreateParticles(index, x, y, t->deathType, n);
      }
    }
    // Creation may have moved the array.
    p = &s->particles[i];
    t = ParticleType_Get(typeIndex);
    // A particle that has just died makes no step particles, and one whose type is gone makes none
    // either.
    if (p->alive == 0 || t == nullptr) continue;
    const int32_t n = StepCount(t->stepNumber);
    if (n < 1) continue;
    // New particles are visited by this same loop, so with a positive count a type that spawns
    // itself would keep extending the loop until the array limit.
    if (t->stepType == typeIndex) {
      Builtin_ReportError("Error: a particle cannot spawn another of the same type");
      continue;
    }
    ParticleSystem_CreateParticles(index, x, y, t->stepType, n);
  }
  // Packing moves survivors forward without changing their order, so the array stays sorted from
  // oldest to newest. The capacity is kept for later births.
  int32_t kept = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->particles[i].alive == 0) continue;
    if (kept != i) s->particles[kept] = s->particles[i];
    ++kept;
  }
  s->count = kept;
}

// Applies the increments first, then gravity, then the wiggle and the move. The position before
// the move is kept in xprevious and yprevious.
void UpdateMotion(SParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    SParticle* p = &s->particles[i];
    const SParticleType* t = ParticleType_Get(p->type);
    if (t == nullptr) continue;
    p->xprevious = p->x;
    p->yprevious = p->y;
    p->speed += t->speedIncrement;
    // Deceleration stops a particle and does not send it backward.
    if (p->speed < 0.0f) p->speed = 0.0f;
    p->direction += t->directionIncrement;
    p->angle += t->orientationIncrement;
    // Gravity is added as a vector and the sum is turned back into direction and speed. Speed 3 at
    // 0 degrees with gravity 4 at 270 gives the vector (3, 4), so speed 5 at about 306.87 degrees.
    if (t->gravityAmount != 0.0f) {
      const float g = t->gravityAmount, d = p->direction * kDegToRad, gd = t->gravityDirection * kDegToRad;
      const float vx = p->speed * std::cos(d) + g * std::cos(gd);
      const float vy = -p->speed * std::sin(d) - g * std::sin(gd);
      Particle_VectorToDirectionSpeed(vx, vy, &p->direction, &p->speed);
    }
    // A triangle wave repeating after 20 updates, and after 24 for the direction below. With age 1
    // and seed 2, 9 / 5 gives 1.8, so the speed is shifted by 0.8 of speedWiggle.
    const float ws = Fold(static_cast<float>((p->age + 4 * p->seed) % 20) / 5.0f);
    const float wd = Fold(static_cast<float>((p->age + 3 * p->seed) % 24) / 6.0f);
    // The wiggled values are locals. Storing them back into the particle would add the sway up
    // from update to update.
    const float speed = p->speed + (ws - 1.0f) * t->speedWiggle;
    const float direction = (p->direction + (wd - 1.0f) * t->directionWiggle) * kDegToRad;
    p->x += std::cos(direction) * speed;
    // Subtracted because y grows downward while angles run counterclockwise.
    p->y -= std::sin(direction) * speed;
  }
}

// Works with the age that AgeAndSpawn has already raised, so it has to run after it.
void UpdateAppearance(SParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    SParticle* p = &s->particles[i];
    const SParticleType* t = ParticleType_Get(p->type);
    if (t == nullptr) continue;
    p->size += t->sizeIncrement;
    if (p->size < 0.0f) p->size = 0.0f;
    ComputeColour(p, t);
    if (p->life < 1) {
      p->alpha = t->alpha2;
      continue;
    }
    const float f = static_cast<float>(p->age) * 2.0f / static_cast<float>(p->life);
    // Fades from alpha1 to alpha2 in the first half of the life and on to alpha3 in the second.
    // With a life of 100, age 25 mixes alpha1 and alpha2 equally, and age 75 does the same with
    // alpha2 and alpha3.
    p->alpha = f < 1.0f ? (1.0f - f) * t->alpha1 + f * t->alpha2 : (2.0f - f) * t->alpha2 + (f - 1.0f) * t->alpha3;
  }
}

}  // namespace

// ---------------------------------------------------------------- systems

SParticleSystem* ParticleSystem_Get(int32_t index) {
  return index >= 0 && index < s_systemCount ? s_systems[index] : nullptr;
}

// Counts slots, destroyed systems included, so a loop up to it must test each index.
int32_t ParticleSystem_Count() { return s_systemCount; }

bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }

// Returns the new index, or -1 when the requested layer cannot be found or used. Outside the layer
// format the layer id is ignored.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
  CLayer* layer = nullptr;
  bool onLayer = false;
  // The layer is looked up before a slot is taken, so these failures leave nothing to undo.
  if (LayerMode() && layerId != -1) {
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return -1;
    layer = Layer_GetFromID(room, layerId);
    if (layer == nullptr) return -1;
    // The target room may differ from the running one, and elements are placed in the running room
    // alone.
    onLayer = room == Run_CurrentRoom;
  }
  const int32_t index = TakeSlot(s_systems, s_systemCount);
  auto* s = static_cast<SParticleSystem*>(VD_CALLOC(sizeof(SParticleSystem)));
  s_systems[index] = s;
  // Has to precede ParticleSystem_Clear: the zeroed record holds element id 0, which RemoveElement
  // would take for a real element and remove from the room.
  s->elementId = -1;
  s->layerId = -1;
  ParticleSystem_Clear(index);
  if (!LayerMode()) return index;
  if (onLayer) {
    if (!PlaceOnLayer(index, s, layer)) {
      ParticleSystem_Destroy(index);
      return -1;
    }
  } else {
    PlaceAtDepth(index, s, 0);
  }
  // Set after ParticleSystem_Clear, which resets the flag, the layer id and the depth. Temporary
  // systems are the ones ParticleSystem_DetachAllFromLayers destroys.
  s->temporary = !persistent;
  if (layer != nullptr) {
    s->layerId = layer->m_id;
    s->depth = static_cast<float>(layer->m_depth);
  }
  return index;
}

// Frees particles and emitters and restores the defaults, but keeps the index valid. In the layer
// format the element is removed as well, so the system has none until its depth or layer is set or
// ParticleSystem_AttachAllToLayers runs.
void ParticleSystem_Clear(int32_t index) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  FreeParticles(s);
  FreeEmitters(s);
  s->oldToNew = 1;
  s->depth = 0.0f;
  s->x = s->y = 0.0f;
  s->autoUpdate = 1;
  s->autoDraw = 1;
  if (LayerMode()) {
    RemoveElement(s);
    s->layerId = -1;
    s->temporary = 0;
  }
}

void ParticleSystem_Destroy(int32_t index) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  // Releases what the record owns and takes its element out of the room before the record itself
  // is freed.
  ParticleSystem_Clear(index);
  VD_FREE(s);
  s_systems[index] = nullptr;
}

void ParticleSystem_DestroyAll() {
  // The systems go one by one before the table, so that their layer elements are removed too.
  for (int32_t i = 0; i < s_systemCount; ++i) ParticleSystem_Destroy(i);
  if (s_systems != nullptr) VD_FREE(s_systems);
  s_systems = nullptr;
  s_systemCount = 0;
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) s->oldToNew = oldToNew;
}

// Choosing a depth gives up the chosen layer: in the layer format the old element is removed and a
// new one placed at the truncated depth, while the record keeps the exact float.
void ParticleSystem_SetDepth(int32_t index, float depth) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  s->depth = depth;
  if (!LayerMode()) return;
  RemoveElement(s);
  s->layerId = -1;
  PlaceAtDepth(index, s, ParticlesDepthOf(s));
}

void ParticleSystem_SetPosition(int32_t index, float x, float y) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) {
    s->x = x;
    s->y = y;
  }
}

void ParticleSystem_SetAutoUpdate(int32_t index, bool on) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) s->autoUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t index, bool on) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) s->autoDraw = on;
}

void ParticleSystem_SetLayer(int32_t index, int32_t layerId) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr || !LayerMode()) return;
  RemoveElement(s);
  // Stored even if the layer is not found now, so ParticleSystem_AttachAllToLayers can look for
  // the same id in a later room.
  s->layerId = layerId;
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_GetFromID(room, layerId);
  if (layer != nullptr && room == Run_CurrentRoom && PlaceOnLayer(index, s, layer)) return;
  // Fallback when the layer is missing, belongs to a room that is not running, or refuses the
  // element.
  PlaceAtDepth(index, s, ParticlesDepthOf(s));
}

// Gives -1 for a missing system and also for one that is placed by depth.
int32_t ParticleSystem_GetLayer(int32_t index) {
  const SParticleSystem* s = ParticleSystem_Get(index);
  return s != nullptr ? s->layerId : -1;
}

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) {
    g_DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  // The type is resolved once for the whole batch; the pointer stays good because creating
  // particles does not touch the type table.
  const SParticleType* t = ParticleType_Get(type);
  if (t == nullptr) {
    g_DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
    return;
  }
  // A zero or negative number makes nothing here; callers turn negative counts into a chance
  // beforehand.
  for (int32_t i = 0; i < number; ++i) {
    if (s->capacity <= s->count) {
      // At the limit the rest of the batch is dropped silently. Without this test Resize would cap
      // the capacity and the write below would run past the array.
      if (s->count >= kMaxParticles) return;
      // Grows by 100 entries so that single births do not reallocate each time.
      Resize(s, static_cast<int64_t>(s->count) + 100);
    }
    SParticle* p = &s->particles[s->count++];
    // The slot can still hold a particle left behind by the packing in AgeAndSpawn.
    std::memset(p, 0, sizeof *p);
    InitParticle(p, x, y, type, t);
  }
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number) {
  SParticleSystem* s = ParticleSystem_Get(system);
  // New particles are appended, so those from this index on are the ones just made. If creation
  // fails the count is unchanged and the loop below does nothing.
  const int32_t before = s != nullptr ? s->count : 0;
  ParticleSystem_CreateParticles(system, x, y, type, number);
  if (s == nullptr) return;
  // The colour lasts for types whose colour is fixed at birth. In the two and three colour modes
  // the next update computes it anew from the type.
  for (int32_t i = before; i < s->count; ++i) s->particles[i].colour = colour;
}

void ParticleSystem_ClearParticles(int32_t system) {
  if (SParticleSystem* s = ParticleSystem_Get(system)) FreeParticles(s);
}

int32_t ParticleSystem_ParticleCount(int32_t system) {
  const SParticleSystem* s = ParticleSystem_Get(system);
  return s != nullptr ? s->count : 0;
}

void ParticleSystem_Update(int32_t index) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  // The order matters: dead particles are packed away before the others are moved and faded. Death
  // and step particles made here take part in the same update.
  AgeAndSpawn(index, s);
  UpdateMotion(s);
  UpdateAppearance(s);
  // Streams run last, so their particles stay where they were born, at age 0, until the next
  // update.
  for (int32_t e = 0; e < s->emitterCount; ++e) {
    const SParticleEmitter* emitter = s->emitters[e];
    // A negative number passes this test on purpose, since ParticleEmitter_Burst treats it as a
    // chance.
    if (emitter == nullptr || emitter->exists == 0 || emitter->number == 0) continue;
    ParticleEmitter_Burst(index, e, emitter->type, emitter->number);
  }
}

void ParticleSystem_UpdateAll() {
  for (int32_t i = 0; i < s_systemCount; ++i) {
    const SParticleSystem* s = s_systems[i];
    if (s != nullptr && s->autoUpdate != 0) ParticleSystem_Update(i);
  }
}

void ParticleSystem_DrawIfAuto(int32_t index) {
  const SParticleSystem* s = ParticleSystem_Get(index);
  if (s != nullptr && s->autoDraw != 0) ParticleSystem_Draw(index);
}

float ParticleSystem_MaxAutoDrawDepth() {
  // This value is also the result when no system draws itself, so a caller can use it to tell that
  // there is nothing to draw.
  float best = -1e9f;
  for (int32_t i = 0; i < s_systemCount; ++i) {
    const SParticleSystem* s = s_systems[i];
    if (s != nullptr && s->autoDraw != 0 && s->depth > best) best = s->depth;
  }
  return best;
}

float ParticleSystem_MaxAutoDrawDepthBelow(float depth) {
  float best = -1e9f;
  for (int32_t i = 0; i < s_systemCount; ++i) {
    const SParticleSystem* s = s_systems[i];
    // The strict comparison leaves out the given depth itself, so passing in the previous result
    // moves on to a lower one.
    if (s != nullptr && s->autoDraw != 0 && s->depth < depth && s->depth > best) best = s->depth;
  }
  return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
  for (int32_t i = 0; i < s_systemCount; ++i) {
    const SParticleSystem* s = s_systems[i];
    if (s != nullptr && s->autoDraw != 0 && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(i);
  }
}

// Takes the systems out of the running room and destroys the temporary ones. The rest keep their
// layer id and depth, from which ParticleSystem_AttachAllToLayers places them again.
void ParticleSystem_DetachAllFromLayers() {
  if (!LayerMode()) return;
  for (int32_t i = 0; i < s_systemCount; ++i)
    if (SParticleSystem* s = s_systems[i]) RemoveElement(s);
  for (int32_t i = 0; i < s_systemCount; ++i) {
    const SParticleSystem* s = s_systems[i];
    if (s != nullptr && s->temporary != 0) ParticleSystem_Destroy(i);
  }
}

void ParticleSystem_AttachAllToLayers() {
  if (!LayerMode()) return;
  for (int32_t i = 0; i < s_systemCount; ++i) {
    SParticleSystem* s = s_systems[i];
    // Systems that already have an element are skipped, so a repeated call does not place them
    // twice.
    if (s == nullptr || s->elementId >= 0) continue;
    CLayer* layer =
        s->layerId != -1 && Run_CurrentRoom != nullptr ? Layer_GetFromID(Run_CurrentRoom, s->layerId) : nullptr;
    if (layer != nullptr && PlaceOnLayer(i, s, layer)) continue;
    // Used when the system has no layer, the running room lacks that layer id, or the layer
    // refuses the element.
    PlaceAtDepth(i, s, ParticlesDepthOf(s));
  }
}

// --------------------------------------------------------------- emitters

int32_t ParticleEmitter_Create(int32_t system) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) return -1;
  int32_t slot = -1;
  for (int32_t i = 0; i < s->emitterCount && slot < 0; ++i)
    if (s->emitters[i] != nullptr && s->emitters[i]->exists == 0) slot = i;
  if (slot < 0) {
    s->emitters = static_cast<SParticleEmitter**>(
        VD_REALLOC(s->emitters, sizeof(SParticleEmitter*) * static_cast<uint32_t>(s->emitterCount + 1)));
    slot = s->emitterCount++;
  } else {
    // The destroyed record was kept until now; it is replaced by a fresh, zeroed one.
    VD_FREE(s->emitters[slot]);
  }
  s->emitters[slot] = static_cast<SParticleEmitter*>(VD_CALLOC(sizeof(SParticleEmitter)));
  s->emitters[slot]->exists = 1;
  ParticleEmitter_Clear(system, slot);
  return slot;
}

// Merely marks the record. It stays in the table for ParticleEmitter_Create to reuse, and both the
// update and the burst skip it meanwhile.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  if (SParticleEmitter* e = EmitterAt(ParticleSystem_Get(system), emitter)) e->exists = 0;
}

// Drops the whole table, so new emitters are numbered from 0 again. Particles already made live
// on.
void ParticleEmitter_DestroyAll(int32_t system) {
  if (SParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) {
  const SParticleEmitter* e = EmitterAt(ParticleSystem_Get(system), emitter);
  return e != nullptr && e->exists != 0;
}

// Resets the region and, through a number of 0, stops the stream. The emitter itself goes on
// existing.
void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  SParticleEmitter* e = EmitterAt(ParticleSystem_Get(system), emitter);
  if (e == nullptr) return;
  e->xmin = e->xmax = e->ymin = e->ymax = 0.0f;
  e->shape = 0;
  e->distribution = 0;
  e->type = 0;
  e->number = 0;
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution) {
  SParticleEmitter* e = EmitterAt(ParticleSystem_Get(system), emitter);
  if (e == nullptr) return;
  e->xmin = xmin;
  e->xmax = xmax;
  e->ymin = ymin;
  e->ymax = ymax;
  e->shape = shape;
  e->distribution = distribution;
}

// Only records the stream; particles come with later updates of the system. A number of 0 stops
// it, and the type is not checked until particles are made.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (s == nullptr) {
    g_DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  SParticleEmitter* e = EmitterAt(s, emitter);
  if (e == nullptr) {
    g_DebugConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  e->type = type;
  e->number = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  SParticleSystem* s = ParticleSystem_Get(system);
  const SParticleEmitter* e = EmitterAt(s, emitter);
  if (e == nullptr || e->exists == 0) return;
  // A negative number makes one particle or none, decided by a single draw.
  if (number < 0) {
    if (Random_IntBelow(number) != 0) return;
    number = 1;
  }
  // Makes room for the whole burst at once, so that creating particles one by one does not
  // reallocate along the way. The sum is taken in 64 bits because a large number could overflow an
  // int32.
  if (static_cast<int64_t>(s->capacity) <= static_cast<int64_t>(s->count) + number)
    Resize(s, static_cast<int64_t>(s->count) + number);
  // Copied: the region may not move, but the record is read after every
  // particle is made.
  const SParticleEmitter region = *e;
  // A line uses a single coordinate, so the edge treatment below applies to the other shapes only.
  const bool inverse = region.distribution == PS_DISTR_INVGAUSSIAN && region.shape != PS_SHAPE_LINE;
  for (int32_t i = 0; i < number; ++i) {
    float r1, r2;
    for (;;) {
      r1 = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
      r2 = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
      if (inverse) {
        // With both coordinates drawn toward 0 or 1 the points would gather in the corners.
        // Redrawing one of them evenly spreads them along the edges.
        if (Random_Real(1.0) < 0.5) {
          r1 = static_cast<float>(Random_Real(1.0));
        } else {
          r2 = static_cast<float>(Random_Real(1.0));
        }
      }
      // The shapes are tested in a unit square centred on 0 and scaled afterwards; points outside
      // are drawn again. For r1 = r2 = 0.9 the ellipse sum is 0.32, above 0.25, and the diamond
      // sum 0.8, above 0.5, so both reject it.
      const float a = r1 - 0.5f, b = r2 - 0.5f;
      if (region.shape == PS_SHAPE_ELLIPSE && a * a + b * b > 0.25f) continue;
      if (region.shape == PS_SHAPE_DIAMOND && std::fabs(a) + std::fabs(b) > 0.5f) continue;
      break;
    }
    const float x = region.xmin + (region.xmax - region.xmin) * r1;
    // A line takes r1 for both axes, which puts the points on the diagonal from (xmin, ymin) to
    // (xmax, ymax).
    const float y = region.ymin + (region.ymax - region.ymin) * (region.shape == PS_SHAPE_LINE ? r1 : r2);
    ParticleSystem_CreateParticles(system, x, y, type, 1);
  }
}

// ------------------------------------------------------------ module life

void Particle_ResetAll() {
  // Types go before systems; destroying a system reads no type, so this order works.
  ParticleType_FreeAll();
  ParticleSystem_DestroyAll();
  Effect_Reset();
}

void Particle_Install() {
  // Hands over the function that registers the built-ins; it is not run here.
  Function_AddFamily("Particle..", &Function_Particle_Init);
}

// Its macros end with the file, which shares a translation unit with others.
#undef TYPE_OR_RETURN
