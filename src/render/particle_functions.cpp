// The particle built-ins and the preset effects' built-ins ("Particle..").
//
// Each is a thin wrapper over the particle module: its arguments are read
// from the last to the first ("int" through Arg_GetInt32, "real" through
// Arg_GetFloat, "bool" through Arg_GetBool), so the conversion errors of a
// call come in that order. Only the built-ins that answer something set the
// result (a number); the others leave it as the caller prepared it. Every
// row has the flag 1; the three layer rows exist only in the layer format.
#include "render/particle_functions.h"

#include "core/builtin.h"
#include "core/console.h"
#include "render/effects.h"
#include "render/particles.h"
#include "run/layers.h"

namespace {

using Args = const BuiltinArgs;

// A layer argument of the target room: a string names the layer, any
// other value is its id.
CLayer* LayerArg(CRoom* room, Args& a, int index) {
  // No room or no such argument gives null, which the callers treat as a layer that was not found.
  if (room == nullptr || !a.Has(index)) return nullptr;
  if (Value_Kind(a.At(index)) == VALUE_STRING) return Layer_FindByName(room, a.String(index));
  return Layer_GetFromID(room, a.Int32(index));
}

// ---- types

void F_PartTypeCreate(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The answer is the new type's id, the number the other type built-ins take as argument 0.
  Result_SetReal(result, ParticleType_Create());
}
void F_PartTypeDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  ParticleType_Destroy(Args(argc, args).Int32(0));
}
void F_PartTypeExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, ParticleType_Exists(Args(argc, args).Int32(0)));
}
void F_PartTypeClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  ParticleType_Clear(Args(argc, args).Int32(0));
}
void F_PartTypeShape(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  // Declarators in one statement are initialised from left to right, which fixes the reading
  // order. Function arguments have no such order, so reading both inside the call below could swap
  // the conversion errors.
  const int32_t shape = a.Int32(1), type = a.Int32(0);
  ParticleType_SetShape(type, shape);
}
void F_PartTypeSprite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  // The script order is type, sprite, animate, stretch, random. Reading runs backwards through it,
  // and the setter is then called in the script order.
  const bool random = a.Bool(4), stretch = a.Bool(3), animate = a.Bool(2);
  const int32_t sprite = a.Int32(1), type = a.Int32(0);
  ParticleType_SetSprite(type, sprite, animate, stretch, random);
}

// (type, real, real, real, real) setters.
template <void (*Set)(int32_t, float, float, float, float)>
void F_TypeFourReals(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  // The names follow the script order after the type, so w is the last argument and is read first.
  // For (t, 1, 2, 3, 4) the reads give 4, 3, 2, 1, then t, and the setter gets (t, 1, 2, 3, 4).
  const float w = a.Float(4), z = a.Float(3), y = a.Float(2), x = a.Float(1);
  const int32_t type = a.Int32(0);
  Set(type, x, y, z, w);
}
// (type, real, real) setters.
template <void (*Set)(int32_t, float, float)>
void F_TypeTwoReals(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  // The setter is a template argument, so its signature must match exactly. A setter with integer
  // parameters needs the integer form below instead.
  const float y = a.Float(2), x = a.Float(1);
  const int32_t type = a.Int32(0);
  Set(type, x, y);
}
// (type, int, int) setters.
template <void (*Set)(int32_t, int32_t, int32_t)>
void F_TypeTwoInts(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  // These values go through the integer conversion, unlike the pair of reals above, so moving a
  // row between the two templates changes how its arguments are converted.
  const int32_t y = a.Int32(2), x = a.Int32(1), type = a.Int32(0);
  Set(type, x, y);
}

// Has its own wrapper because a bool follows the four reals, which the four-real template cannot
// carry.
void F_PartTypeOrientation(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const bool relative = a.Bool(5);
  const float wiggle = a.Float(4), increment = a.Float(3), max = a.Float(2), min = a.Float(1);
  const int32_t type = a.Int32(0);
  ParticleType_SetOrientation(type, min, max, increment, wiggle, relative);
}

// Passes exactly two colours after the type, in script order. Both spellings of the built-in share
// this wrapper.
void F_PartTypeColourMix(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t c2 = a.Int32(2), c1 = a.Int32(1), type = a.Int32(0);
  ParticleType_SetColourMix(type, c1, c2);
}
// Serves the RGB and HSV setters, which take six integers after the type. The first of them is
// named w and the rest b to f, so a call (t, 10, 20, 30, 40, 50, 60) reads 60 into f first and 10
// into w last, then passes them on as 10 to 60.
template <void (*Set)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
void F_TypeSixInts(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t f = a.Int32(6), e = a.Int32(5), d = a.Int32(4), c = a.Int32(3), b = a.Int32(2), w = a.Int32(1);
  const int32_t type = a.Int32(0);
  Set(type, w, b, c, d, e, f);
}
void F_PartTypeColour1(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t c1 = a.Int32(1), type = a.Int32(0);
  ParticleType_SetColour1(type, c1);
}
void F_PartTypeColour2(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t c2 = a.Int32(2), c1 = a.Int32(1), type = a.Int32(0);
  ParticleType_SetColour2(type, c1, c2);
}
// Also answers to the names without a digit, part_type_color and part_type_colour, so those need
// three colours as well.
void F_PartTypeColour3(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t c3 = a.Int32(3), c2 = a.Int32(2), c1 = a.Int32(1), type = a.Int32(0);
  ParticleType_SetColour3(type, c1, c2, c3);
}
void F_PartTypeAlpha1(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const float alpha = a.Float(1);
  // Only one conversion is left inside the call, and alpha is already read, so the order of
  // evaluating the arguments does not matter here.
  ParticleType_SetAlpha1(a.Int32(0), alpha);
}
// Registered under both part_type_alpha3 and part_type_alpha, so a change here alters both. The
// two-value form goes through the two-real template instead.
void F_PartTypeAlpha3(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const float a3 = a.Float(3), a2 = a.Float(2), a1 = a.Float(1);
  ParticleType_SetAlpha3(a.Int32(0), a1, a2, a3);
}
void F_PartTypeBlend(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const bool additive = a.Bool(1);
  ParticleType_SetBlend(a.Int32(0), additive);
}

// ---- systems

void F_PartSystemCreate(SValue* result, CInstance*, CInstance*, int, SValue*) {
  // The layer wrapper below passes a layer id and a persistent flag in these places. Here -1
  // stands in for the layer id, and the system is made persistent.
  Result_SetReal(result, ParticleSystem_Create(-1, true));
}
// For actions that need only one id and answer nothing. The result parameter is unnamed and
// untouched, so a function with an answer to give needs a wrapper of its own, as the exists and
// count built-ins have.
template <void (*Act)(int32_t)>
void F_System(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Act(Args(argc, args).Int32(0));
}
void F_PartSystemExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetTruth(result, ParticleSystem_Exists(Args(argc, args).Int32(0)));
}
// The bool is read into a local first, because converting both arguments inside the call would
// leave their order open.
template <void (*Set)(int32_t, bool)>
void F_SystemBool(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const bool on = a.Bool(1);
  Set(a.Int32(0), on);
}
// The depth is converted as a real and keeps its fraction up to the call, so this cannot share the
// integer or bool wrappers.
void F_PartSystemDepth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const float depth = a.Float(1);
  ParticleSystem_SetDepth(a.Int32(0), depth);
}
void F_PartSystemPosition(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const float y = a.Float(2), x = a.Float(1);
  ParticleSystem_SetPosition(a.Int32(0), x, y);
}
void F_PartSystemCreateLayer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  // The argument count is tested before the flag is read, so a call with one argument gives a
  // system that is not persistent. The flag is read before the layer to keep the last-to-first
  // order.
  const bool persistent = argc >= 2 && a.Bool(1);
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), a, 0);
  // Without a layer no system is created and the answer is -1. The layer's own id is passed on, so
  // a layer given by name and one given by id lead to the same call.
  Result_SetReal(result, layer != nullptr ? ParticleSystem_Create(layer->m_id, persistent) : -1);
}
void F_PartSystemGetLayer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, ParticleSystem_GetLayer(Args(argc, args).Int32(0)));
}
void F_PartSystemLayer(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // The answer is set before the arguments are read and is not changed afterwards, so it is -1
  // whether or not the layer is found.
  Result_SetReal(result, -1);
  Args a(argc, args);
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), a, 1);
  // The system id is converted even when the layer was not found, so a bad id is still reported in
  // that case. Moving this into the condition below would lose that.
  const int32_t system = a.Int32(0);
  if (layer != nullptr) ParticleSystem_SetLayer(system, layer->m_id);
}

// ---- particles

void F_PartParticlesCreate(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  // The script order is system, x, y, type, number, so the two integers at the end are read before
  // the position. ParticleSystem_CreateParticles takes the same order.
  const int32_t number = a.Int32(4), type = a.Int32(3);
  const float y = a.Float(2), x = a.Float(1);
  ParticleSystem_CreateParticles(a.Int32(0), x, y, type, number);
}
void F_PartParticlesCreateColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t number = a.Int32(5), colour = a.Int32(4), type = a.Int32(3);
  const float y = a.Float(2), x = a.Float(1);
  // The colour is read as a signed integer and the cast keeps its bits, so -1 arrives as
  // 0xFFFFFFFF.
  ParticleSystem_CreateParticlesColour(a.Int32(0), x, y, type, static_cast<uint32_t>(colour), number);
}
void F_PartParticlesCount(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, ParticleSystem_ParticleCount(Args(argc, args).Int32(0)));
}

// ---- emitters

void F_PartEmitterCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, ParticleEmitter_Create(Args(argc, args).Int32(0)));
}
// Emitters are named by a pair, the system in argument 0 and the emitter in argument 1. The
// emitter is read first and passed second.
template <void (*Act)(int32_t, int32_t)>
void F_Emitter(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t emitter = a.Int32(1);
  Act(a.Int32(0), emitter);
}
// Kept apart from the template above because it has an answer to set.
void F_PartEmitterExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t emitter = a.Int32(1);
  Result_SetTruth(result, ParticleEmitter_Exists(a.Int32(0), emitter));
}
void F_PartEmitterRegion(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t distribution = a.Int32(7), shape = a.Int32(6);
  // The script gives the bounds as xmin, xmax, ymin, ymax, both x values before the y values, and
  // not as two corner points. The call below keeps that order, and since the four have one type, a
  // swap would still compile.
  const float ymax = a.Float(5), ymin = a.Float(4), xmax = a.Float(3), xmin = a.Float(2);
  const int32_t emitter = a.Int32(1), system = a.Int32(0);
  ParticleEmitter_SetRegion(system, emitter, xmin, xmax, ymin, ymax, shape, distribution);
}
// Burst and stream share this shape. Both get the particle type before the number, as the script
// passes them.
template <void (*Act)(int32_t, int32_t, int32_t, int32_t)>
void F_EmitterTypeNumber(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t number = a.Int32(3), type = a.Int32(2), emitter = a.Int32(1), system = a.Int32(0);
  Act(system, emitter, type, number);
}

// ---- preset effects

template <bool kBelow>
void F_EffectCreate(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Args a(argc, args);
  const int32_t colour = a.Int32(4), size = a.Int32(3);
  const float y = a.Float(2), x = a.Float(1);
  const int32_t kind = a.Int32(0);
  // kBelow is fixed at compile time by the row that names the function: effect_create_below gives
  // true and effect_create_above gives false. The rest of the two built-ins is identical.
  EffectCreate(kBelow, kind, x, y, size, static_cast<uint32_t>(colour));
}
// Takes no arguments and reads none, so no conversion error can come from it.
void F_EffectClear(SValue*, CInstance*, CInstance*, int, SValue*) { Effect_ClearAll(); }

constexpr uint8_t kFlag = 1;

// A row holds the script name, the wrapper, the argument count and the flag. The count is one more
// than the highest index the wrapper reads: part_type_sprite reads 0 to 4 and has 5. Setters of
// one signature fit the same template, so a row with the wrong setter still compiles. The color
// and colour names are separate rows with the same wrapper and must be changed together.
constexpr SBuiltinRow kTypeRows[] = {
    {"part_type_create", &F_PartTypeCreate, 0, kFlag},
    {"part_type_destroy", &F_PartTypeDestroy, 1, kFlag},
    {"part_type_exists", &F_PartTypeExists, 1, kFlag},
    {"part_type_clear", &F_PartTypeClear, 1, kFlag},
    {"part_type_shape", &F_PartTypeShape, 2, kFlag},
    {"part_type_sprite", &F_PartTypeSprite, 5, kFlag},
    {"part_type_size", &F_TypeFourReals<&ParticleType_SetSize>, 5, kFlag},
    {"part_type_scale", &F_TypeTwoReals<&ParticleType_SetScale>, 3, kFlag},
    {"part_type_life", &F_TypeTwoInts<&ParticleType_SetLife>, 3, kFlag},
    {"part_type_step", &F_TypeTwoInts<&ParticleType_SetStep>, 3, kFlag},
    {"part_type_death", &F_TypeTwoInts<&ParticleType_SetDeath>, 3, kFlag},
    {"part_type_speed", &F_TypeFourReals<&ParticleType_SetSpeed>, 5, kFlag},
    {"part_type_direction", &F_TypeFourReals<&ParticleType_SetDirection>, 5, kFlag},
    {"part_type_orientation", &F_PartTypeOrientation, 6, kFlag},
    {"part_type_gravity", &F_TypeTwoReals<&ParticleType_SetGravity>, 3, kFlag},
    {"part_type_color_mix", &F_PartTypeColourMix, 3, kFlag},
    {"part_type_color_rgb", &F_TypeSixInts<&ParticleType_SetColourRGB>, 7, kFlag},
    {"part_type_color_hsv", &F_TypeSixInts<&ParticleType_SetColourHSV>, 7, kFlag},
    {"part_type_color1", &F_PartTypeColour1, 2, kFlag},
    {"part_type_color2", &F_PartTypeColour2, 3, kFlag},
    {"part_type_color3", &F_PartTypeColour3, 4, kFlag},
    {"part_type_color", &F_PartTypeColour3, 4, kFlag},
    {"part_type_colour_mix", &F_PartTypeColourMix, 3, kFlag},
    {"part_type_colour_rgb", &F_TypeSixInts<&ParticleType_SetColourRGB>, 7, kFlag},
    {"part_type_colour_hsv", &F_TypeSixInts<&ParticleType_SetColourHSV>, 7, kFlag},
    {"part_type_colour1", &F_PartTypeColour1, 2, kFlag},
    {"part_type_colour2", &F_PartTypeColour2, 3, kFlag},
    {"part_type_colour3", &F_PartTypeColour3, 4, kFlag},
    {"part_type_colour", &F_PartTypeColour3, 4, kFlag},
    {"part_type_alpha1", &F_PartTypeAlpha1, 2, kFlag},
    {"part_type_alpha2", &F_TypeTwoReals<&ParticleType_SetAlpha2>, 3, kFlag},
    {"part_type_alpha3", &F_PartTypeAlpha3, 4, kFlag},
    {"part_type_alpha", &F_PartTypeAlpha3, 4, kFlag},
    {"part_type_blend", &F_PartTypeBlend, 2, kFlag},
    {"part_system_create", &F_PartSystemCreate, 0, kFlag},
    {"part_system_destroy", &F_System<&ParticleSystem_Destroy>, 1, kFlag},
    {"part_system_exists", &F_PartSystemExists, 1, kFlag},
    {"part_system_clear", &F_System<&ParticleSystem_Clear>, 1, kFlag},
    {"part_system_draw_order", &F_SystemBool<&ParticleSystem_SetDrawOrder>, 2, kFlag},
    {"part_system_depth", &F_PartSystemDepth, 2, kFlag},
    {"part_system_position", &F_PartSystemPosition, 3, kFlag},
    {"part_system_automatic_update", &F_SystemBool<&ParticleSystem_SetAutoUpdate>, 2, kFlag},
    {"part_system_automatic_draw", &F_SystemBool<&ParticleSystem_SetAutoDraw>, 2, kFlag},
    {"part_system_update", &F_System<&ParticleSystem_Update>, 1, kFlag},
    {"part_system_drawit", &F_System<&ParticleSystem_Draw>, 1, kFlag},
};

// A table of its own, so that these rows can be left out as a block.
constexpr SBuiltinRow kLayerRows[] = {
    {"part_system_create_layer", &F_PartSystemCreateLayer, 2, kFlag},
    {"part_system_get_layer", &F_PartSystemGetLayer, 1, kFlag},
    {"part_system_layer", &F_PartSystemLayer, 2, kFlag},
};

// Actions that take only a system id reuse F_System from the systems section, so clearing
// particles and destroying a system's emitters need no wrapper here.
constexpr SBuiltinRow kParticleRows[] = {
    {"part_particles_create", &F_PartParticlesCreate, 5, kFlag},
    {"part_particles_create_color", &F_PartParticlesCreateColour, 6, kFlag},
    {"part_particles_create_colour", &F_PartParticlesCreateColour, 6, kFlag},
    {"part_particles_clear", &F_System<&ParticleSystem_ClearParticles>, 1, kFlag},
    {"part_particles_count", &F_PartParticlesCount, 1, kFlag},
    {"part_emitter_create", &F_PartEmitterCreate, 1, kFlag},
    {"part_emitter_destroy", &F_Emitter<&ParticleEmitter_Destroy>, 2, kFlag},
    {"part_emitter_destroy_all", &F_System<&ParticleEmitter_DestroyAll>, 1, kFlag},
    {"part_emitter_exists", &F_PartEmitterExists, 2, kFlag},
    {"part_emitter_clear", &F_Emitter<&ParticleEmitter_Clear>, 2, kFlag},
    {"part_emitter_region", &F_PartEmitterRegion, 8, kFlag},
    {"part_emitter_burst", &F_EmitterTypeNumber<&ParticleEmitter_Burst>, 4, kFlag},
    {"part_emitter_stream", &F_EmitterTypeNumber<&ParticleEmitter_SetStream>, 4, kFlag},
    {"effect_create_below", &F_EffectCreate<true>, 5, kFlag},
    {"effect_create_above", &F_EffectCreate<false>, 5, kFlag},
    {"effect_clear", &F_EffectClear, 0, kFlag},
};

}  // namespace

void Function_Particle_Init() {
  Function_AddRows(kTypeRows);
  // The layer format is tested once, here, so g_LayerFormat must have its value before this runs.
  // Setting it later does not add the rows.
  if (g_LayerFormat) Function_AddRows(kLayerRows);
  Function_AddRows(kParticleRows);
}
