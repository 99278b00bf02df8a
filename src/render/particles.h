// Particle systems: three script-visible tables of small integer ids.
//
// Particle types say how a particle looks, moves, changes colour and alpha,
// and which particles it makes every step and where it dies. Particle
// systems hold the live particles (in creation order), a depth, an offset
// added when drawing, a draw order and automatic update and draw switches,
// and their emitters: regions that make particles in bursts or every step.
//
// A new type or system takes the first empty slot of its table (the table
// grows by one slot when none is empty); ids are reused after destruction.
// An id out of range or naming an empty slot makes an operation do nothing
// and give its failure value, unless a message is named below.
//
// Every random number comes from the script random generator
// (core/random.h), in a fixed order, so a seeded run makes the same
// particles: a particle's birth draws speed, direction, angle, life,
// colour, size, first image and seed, in that order; a range whose maximum
// is not above its minimum gives the minimum and draws nothing. Arithmetic
// is in 32-bit floats; degrees become radians with the float pi 3.1415927.
//
// In the layer format a system is a particle-system element of the running
// room (run/layers.h): on a layer, or at its depth on a dynamic layer.
// Temporary systems (made for a layer) go at room end; the others are
// placed again at every room start.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDeviceTexture;
struct STexturePageEntry;

// The built-in shapes, drawn from the runner's own images when the game
// data embeds no image of the shape's name.
enum : int32_t {
  PT_SHAPE_PIXEL = 0,
  PT_SHAPE_DISK,
  PT_SHAPE_SQUARE,
  PT_SHAPE_LINE,
  PT_SHAPE_STAR,
  PT_SHAPE_CIRCLE,
  PT_SHAPE_RING,
  PT_SHAPE_SPHERE,
  PT_SHAPE_FLARE,
  PT_SHAPE_SPARK,
  PT_SHAPE_EXPLOSION,
  PT_SHAPE_CLOUD,
  PT_SHAPE_SMOKE,
  PT_SHAPE_SNOW,
  PT_SHAPE_COUNT
};
// Emitter distributions and region shapes.
enum : int32_t { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN = 1, PS_DISTR_INVGAUSSIAN = 2 };
enum : int32_t { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE = 1, PS_SHAPE_DIAMOND = 2, PS_SHAPE_LINE = 3 };
// Colour modes.
enum : int32_t {
  PT_COLOUR_ONE = 0,
  PT_COLOUR_TWO = 1,
  PT_COLOUR_THREE = 2,
  PT_COLOUR_RGB = 3,
  PT_COLOUR_HSV = 4,
  PT_COLOUR_MIX = 5,
};

struct SParticleType {
  int32_t sprite;  // -1: a built-in shape
  uint8_t animate, stretch, randomImage;
  int32_t shape;
  float sizeMin, sizeMax, sizeIncrement, sizeWiggle;
  float xscale, yscale;
  int32_t lifeMin, lifeMax;  // steps
  int32_t deathType, deathNumber;
  int32_t stepType, stepNumber;
  float speedMin, speedMax, speedIncrement, speedWiggle;  // pixels per step
  float directionMin, directionMax, directionIncrement,
      directionWiggle;  // degrees
  float gravityAmount, gravityDirection;
  float orientationMin, orientationMax, orientationIncrement, orientationWiggle;
  uint8_t relative;  // the drawn angle adds the motion direction
  int32_t colourMode;
  // Colours 1-3 (modes 0, 1, 2, 5); red, green and blue minimum and maximum
  // (mode 3); hue, saturation and value minimum and maximum (mode 4).
  int32_t colours[6];
  float alpha1, alpha2, alpha3;
  uint8_t additive;
};

struct SParticle {
  uint8_t alive;
  int32_t type;
  int32_t age;   // steps since birth
  int32_t life;  // steps
  float x, y;    // relative to the system's position
  float xprevious, yprevious;
  float speed, direction, angle;
  uint32_t colour;  // engine colour
  float alpha;
  float size;
  int32_t firstImage;
  int32_t seed;  // 0..99999: the phase of the wiggles
};

struct SParticleEmitter {
  uint8_t exists;
  int32_t number;  // per step; negative: one particle with probability 1/|n|
  float xmin, xmax, ymin, ymax;
  int32_t distribution;
  int32_t shape;
  int32_t type;  // streamed
};

struct SParticleSystem {
  // The live particles are entries 0..count-1, oldest first.
  int32_t capacity;
  SParticle* particles;
  int32_t count;
  int32_t emitterCount;
  SParticleEmitter** emitters;
  uint8_t oldToNew;
  float depth;
  float x, y;
  uint8_t autoUpdate, autoDraw;
  // Layer format only.
  int32_t elementId;
  int32_t layerId;
  uint8_t temporary;
};

// ---- module life
// Every type freed and every system destroyed (one-time initialisation).
void Particle_ResetAll();
// The game data's embedded images named as the shapes (after the walk).
void Particle_FindShapeImages();
// The 14 shape textures from entries 1 to 14 of the runner's image table.
void Particle_CreateShapeTextures();
// Everything freed, the shape textures too.
void Particle_Shutdown();
// The shape's embedded image (null when none).
const STexturePageEntry* Particle_ShapePageEntry(int32_t shape);

// ---- types
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// The defaults; the last three colour words and the additive flag stay.
void ParticleType_Clear(int32_t index);
// Frees every type and the table, and tells the preset effects their types
// are gone.
void ParticleType_FreeAll();
// The record, null for an index out of range or an empty slot.
SParticleType* ParticleType_Get(int32_t index);
int32_t ParticleType_Count();

void ParticleType_SetShape(int32_t index, int32_t shape);
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t index, float x, float y);
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
void ParticleType_SetBlend(int32_t index, bool additive);
void ParticleType_SetColour1(int32_t index, int32_t c1);
void ParticleType_SetColour2(int32_t index, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t index, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourRGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetColourMix(int32_t index, int32_t c1, int32_t c2);
void ParticleType_SetAlpha1(int32_t index, float a);
void ParticleType_SetAlpha2(int32_t index, float a1, float a2);
void ParticleType_SetAlpha3(int32_t index, float a1, float a2, float a3);

// ---- systems
// A new system: in the layer format an element at depth 0 of the running
// room for layer -1, else on that layer of the target room (placed at
// depth 0 of the running room when the target room is another); -1 when
// the layer or the target room is missing.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t index);
// Particles and emitters freed, the settings to their defaults; in the
// layer format also off the layers until the next room start.
void ParticleSystem_Clear(int32_t index);
SParticleSystem* ParticleSystem_Get(int32_t index);
int32_t ParticleSystem_Count();

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew);
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t index, bool on);
void ParticleSystem_SetAutoDraw(int32_t index, bool on);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t index);

// Missing system or type: a line on the debug console, nothing made.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number);
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_ParticleCount(int32_t system);

// Ageing and spawning, motion, appearance, then the streams.
void ParticleSystem_Update(int32_t index);
// Every system with automatic update, in index order.
void ParticleSystem_UpdateAll();
void ParticleSystem_Draw(int32_t index);
void ParticleSystem_DrawIfAuto(int32_t index);

// The older format's draw pass: the highest depth of the automatically
// drawn systems (-1e9 for none), the highest below d, and drawing every
// such system within 0.01 of a depth.
float ParticleSystem_MaxAutoDrawDepth();
float ParticleSystem_MaxAutoDrawDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// Layer format: room end (every element removed, temporary systems
// destroyed) and room start (every system without an element placed).
void ParticleSystem_DetachAllFromLayers();
void ParticleSystem_AttachAllToLayers();

// ---- emitters
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// A random value in [min, max] of the distribution (linear for any other).
float Particle_RandomInRange(float min, float max, int32_t distribution);
// The direction (0..360) and speed of a motion vector; a vector with x 0
// and y 0 keeps the direction.
void Particle_VectorToDirectionSpeed(float vx, float vy, float* direction, float* speed);

// Fills the game step's particle stage, the draw pass's particle depths,
// the rooms' effect and layer entries, the start-up's particle textures,
// the shut-down's release step and the built-in family "Particle..", and
// declares them.
void Particle_Install();
