// The legacy 3-D rows of the "3D.." family: thin fronts over the renderer's
// 3-D mode, primitives, shapes, projections, world transform and models
// (render/d3d_*.h, render/models.h). The rows decide the argument lists,
// the light-index checks and the light records that shaders read; the
// lights also go to the device's fixed-function state.
#include "builtins/d3d_functions.h"

#include <cmath>
#include <cstdio>

#include "core/builtin.h"
#include "core/error_report.h"
#include "core/matrix.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/d3d_primitives.h"
#include "render/d3d_transforms.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/models.h"
#include "render/shaders.h"
#include "render/transforms.h"
#include "storage/load_save.h"

namespace {

// LightIndex reports this text. The range is spelled out in words, not derived, so it has to
// change together with SLightState::kLights.
constexpr char kLightIndexError[] = "Light index out of range - must be between 0 and 7 (inclusive)";

// ---------------------------------------------------------------- mode

void F_D3DStart(SValue* result, CInstance*, CInstance*, int, SValue*) {
  GPU_Set3DMode(true);
  // The script gets 1 whatever the mode was before; d3d_end answers the same way.
  Result_SetReal(result, 1.0);
}

void F_D3DEnd(SValue* result, CInstance*, CInstance*, int, SValue*) {
  GPU_Set3DMode(false);
  Result_SetReal(result, 1.0);
}

void F_D3DSetPerspective(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetPerspective(BuiltinArgs(argc, args).Bool(0));
}

void F_D3DSetHidden(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetHiddenSurface(BuiltinArgs(argc, args).Bool(0));
}

void F_D3DSetDepth(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetDepth(BuiltinArgs(argc, args).Float(0));
}

void F_D3DSetLighting(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const bool on = BuiltinArgs(argc, args).Bool(0);
  // The switch is kept twice: in the light record for shaders, and through GPU_SetLighting for the
  // GPU state. Both have to come from the same flag, or shader and fixed-function drawing would
  // disagree about whether lighting is on.
  g_LightState.lighting = on;
  GPU_SetLighting(on);
}

void F_D3DSetShading(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetShading(BuiltinArgs(argc, args).Bool(0));
}

// The colour is a real rounded to the nearest integer; start and end are
// taken as signed 16-bit distances by the renderer.
void F_D3DSetFog(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Rounding goes through 64 bits because an unsigned colour such as 4294967295 does not fit a
  // signed 32-bit integer; the last cast then keeps the low 32 bits. Halves round away from zero,
  // so 254.5 becomes 255, and -1 becomes 0xFFFFFFFF. The colour is argument 1, between the on flag
  // and the two distances.
  const auto colour = static_cast<uint32_t>(static_cast<int64_t>(std::llround(a.Real(1))));
  GPU_SetFog(a.Bool(0), colour, a.Int32(2), a.Int32(3));
}

void F_D3DSetCulling(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetCulling(BuiltinArgs(argc, args).Bool(0));
}

void F_D3DSetZWriteEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  GPU_SetZWriteEnable(BuiltinArgs(argc, args).Bool(0));
}

// ---------------------------------------------------------------- primitives

void F_D3DPrimitiveBegin(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The -1 stands where the textured form below passes its texture, so both forms open a primitive
  // through the same call.
  D3D_PrimitiveBegin(BuiltinArgs(argc, args).Int32(0), -1);
}

void F_D3DPrimitiveBeginTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // A texture is carried as a 64-bit value, as in the shape signatures further down, so it is read
  // with PtrOrReal and not with Int32, which would be too narrow for a pointer.
  D3D_PrimitiveBegin(a.Int32(0), a.PtrOrReal(1));
}

void F_D3DPrimitiveEnd(SValue*, CInstance*, CInstance*, int, SValue*) { D3D_PrimitiveEnd(); }

// The vertex functions keep one order of parts: position, normal, texture coordinates, then colour
// and alpha, with the absent parts left out. The colour therefore moves: it is argument 3 after a
// bare position, 5 after texture coordinates, 6 after a normal and 8 after both.
void F_D3DVertex(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_Vertex(a.Float(0), a.Float(1), a.Float(2));
}

void F_D3DVertexColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_VertexColour(a.Float(0), a.Float(1), a.Float(2), a.Bits32(3), a.Float(4));
}

void F_D3DVertexTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_VertexTexture(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}

void F_D3DVertexTextureColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_VertexTextureColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Bits32(5), a.Float(6));
}

void F_D3DVertexNormal(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_VertexNormal(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5));
}

void F_D3DVertexNormalColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_VertexNormalColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Bits32(6),
                         a.Float(7));
}

void F_D3DVertexNormalTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_VertexNormalTexture(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                          a.Float(7));
}

// The fullest form: 0-2 position, 3-5 normal, 6-7 texture coordinates, 8 colour, 9 alpha. The
// shorter forms are this list with parts removed and the later indices moved down.
void F_D3DVertexNormalTextureColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_VertexNormalTextureColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                                a.Float(7), a.Bits32(8), a.Float(9));
}

// ---------------------------------------------------------------- shapes

// Block, wall and floor share their argument list.
using BoxShape = void (*)(float, float, float, float, float, float, int64_t, float, float);
// The shape is a template argument, so each table row gets a function of its own with the plain
// built-in signature and no lookup at run time. A shape whose parameters differ from BoxShape does
// not compile here, which guards the argument order below.
template <BoxShape kShape>
void F_D3DDrawBox(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  kShape(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.PtrOrReal(6), a.Float(7),
         a.Float(8));
}

using RoundShape = void (*)(float, float, float, float, float, float, int64_t, float, float, bool, int32_t);
// Cylinder and cone take the box list and add a flag at 9 and an integer at 10, which makes eleven
// arguments against nine.
template <RoundShape kShape>
void F_D3DDrawRound(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  kShape(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.PtrOrReal(6), a.Float(7), a.Float(8),
         a.Bool(9), a.Int32(10));
}

// The ellipsoid has no flag, so its integer is argument 9 instead of 10. That is why it cannot go
// through F_D3DDrawRound.
void F_D3DDrawEllipsoid(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_DrawEllipsoid(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.PtrOrReal(6), a.Float(7),
                    a.Float(8), a.Int32(9));
}

// ---------------------------------------------------------------- projections

void F_D3DSetProjection(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_SetProjection(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                    a.Float(8));
}

// Takes thirteen reals, four more than the plain projection above. They are passed on in script
// order, so the order of D3D_SetProjectionExt's parameters is also the order scripts depend on.
void F_D3DSetProjectionExt(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  D3D_SetProjectionExt(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                       a.Float(8), a.Float(9), a.Float(10), a.Float(11), a.Float(12));
}

using RectProjection = void (*)(float, float, float, float, float);
// The orthographic and the perspective row read the same five reals and differ only in the
// function given as kSetUp.
template <RectProjection kSetUp>
void F_D3DSetProjectionRect(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  kSetUp(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}

// ---------------------------------------------------------------- world transform

void F_D3DTransformSetIdentity(SValue*, CInstance*, CInstance*, int, SValue*) { D3D_TransformSetIdentity(); }

using Transform3 = void (*)(float, float, float);
// Serves translation and scaling, in both their set and add forms. Whether the world transform is
// replaced or added to is decided by the function passed in, not here, so a row with the wrong
// pointer would still compile.
template <Transform3 kTransform>
void F_D3DTransform3(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  kTransform(a.Float(0), a.Float(1), a.Float(2));
}

using Transform1 = void (*)(float);
// Serves the rotations about x, y and z. The axis is part of the chosen function, which leaves the
// angle as the one argument.
template <Transform1 kTransform>
void F_D3DTransform1(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  kTransform(BuiltinArgs(argc, args).Float(0));
}

using Transform4 = void (*)(float, float, float, float);
// Serves the rotation about a free axis, which needs four numbers and so cannot share either of
// the two templates above.
template <Transform4 kTransform>
void F_D3DTransform4(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  kTransform(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}

void F_D3DTransformVertex(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  float x = a.Float(0), y = a.Float(1), z = a.Float(2);
  // The three floats are passed by address and overwritten with the transformed point, so they
  // must be locals and not the script's own arguments.
  D3D_TransformVertex(&x, &y, &z);
  // Widened to double because script numbers are doubles, and returned as an array of three. The
  // point has been through float, so even an unchanged 0.1 comes back as about 0.1000000015.
  const double point[3] = {x, y, z};
  Array_FromReals(result, point);
}

void F_D3DTransformStackClear(SValue*, CInstance*, CInstance*, int, SValue*) { D3D_TransformStackClear(); }

// Empty, push, pop, top and discard share the shape bool(), and the script gets that answer as a
// truth value. Clearing returns nothing, so it has its own function above.
template <bool (*kOperation)()>
void F_D3DTransformStack(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetTruth(result, kOperation());
}

// ---------------------------------------------------------------- lights

void ReportRuntime(const char* text) {
  // The hook is optional. When it is not set the message is dropped, and the caller still leaves
  // by its error path.
  if (g_ErrorReportHooks.reportRuntime != nullptr) g_ErrorReportHooks.reportRuntime(text, false);
}

// The light index of a light built-in, or -1 (reported) outside 0..7.
int32_t LightIndex(const BuiltinArgs& a) {
  const int32_t index = a.Int32(0);
  // Both ends are tested: -1 and 8 are reported, 0 and 7 pass. Callers must return on a negative
  // answer before they touch g_LightState, because the index goes straight into its arrays.
  if (index < 0 || index >= SLightState::kLights) {
    ReportRuntime(kLightIndexError);
    return -1;
  }
  return index % SLightState::kLights;
}

// The device, once what the batch holds has been drawn with the lighting it
// was made under; null without a device.
gfx::Device* LightingDevice() {
  gfx::Device* device = Graphics_Device();
  // Device light changes have to take the device from here and not from Graphics_Device, or
  // vertices still waiting in the batch would be drawn under the device's new light. Callers treat
  // null as a reason to skip the device part only; their shader record is already written by then.
  if (device != nullptr) Graphics_Flush();
  return device;
}

// Splits an engine colour, red lowest, into parts from 0 to 1. For 0x0080FF red is 255 / 255 = 1,
// green is 128 / 255 or about 0.502, and blue is 0. Bits 24-31 are ignored and alpha is fixed at
// 1.
gfx::ColourValue LightColour(uint32_t colour) {
  return gfx::ColourValue{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                          static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 1.0f};
}

// Fills the shader's copy of a light colour from the same conversion that the device light uses,
// so both see equal numbers. The index must already have passed LightIndex, as it is not checked
// again.
void SetSlotColour(int32_t index, uint32_t colour) {
  const gfx::ColourValue c = LightColour(colour);
  float* slot = g_LightState.colour[index];
  slot[0] = c.r;
  slot[1] = c.g;
  slot[2] = c.b;
  slot[3] = 1.0f;
}

// The ambient colour, and a material that reflects all of the diffuse and
// ambient light. Its emissive part stays black: an emissive of 1 would add
// full white to every lit vertex and leave no shading to see.
void F_D3DLightDefineAmbient(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const uint32_t colour = BuiltinArgs(argc, args).Bits32(0);
  // Recorded before the device is asked for, so shaders find the ambient colour even when there is
  // no device. The raw engine colour is kept here, with red in the low byte.
  g_LightState.ambient = colour;
  gfx::Device* device = LightingDevice();
  if (device == nullptr) return;
  gfx::Material material;
  // Reflectances of 1 leave a light's colour untinted. The light built-ins set the device material
  // nowhere else, so defining a direction or point light does not bring this material with it.
  material.diffuse = material.ambient = material.specular = gfx::ColourValue{1.0f, 1.0f, 1.0f, 1.0f};
  material.emissive = gfx::ColourValue{0.0f, 0.0f, 0.0f, 1.0f};
  device->SetMaterial(material);
  // The device's ambient state wants red in bits 16-23, the reverse of an engine colour, so plain
  // red 0x0000FF has to go in as 0xFF0000. The lights need no such swap, because LightColour hands
  // them separate parts.
  device->SetRenderState(gfx::RenderState::Ambient, Graphics_SwapRedBlue(colour));
}

// Writes the light twice: first the record that shaders read, then the device's fixed-function
// light. A bad index changes neither. The slot's enabled flag is left alone, so redefining a light
// does not switch it on or off.
void F_D3DLightDefineDirection(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = LightIndex(a);
  if (index < 0) return;
  const float direction[3] = {a.Float(1), a.Float(2), a.Float(3)};
  const uint32_t colour = a.Bits32(4);
  float unit[3];
  // Scripts may pass a direction of any length: 0, 3, 4 becomes 0, 0.6, 0.8. Both copies of the
  // light are made from this unit vector.
  Vector_Normalise(direction, unit);
  SLightState& l = g_LightState;
  // The slot's kind: 0 for a directional light, 1 for a point light.
  l.type[index] = 0;
  for (int i = 0; i < 3; ++i) {
    // The record points toward the light, while the device light further down gets the way the
    // light travels. With the unit vector 0, 0.6, 0.8 the record holds 0, -0.6, -0.8 and the
    // device the positive numbers. Dropping the sign on one side would light opposite faces in the
    // two paths.
    l.direction[index][i] = -unit[i];
    // Cleared so that a slot which held a point light before keeps no trace of its old position.
    l.positionRange[index][i] = 0.0f;
  }
  // The fourth direction number is 1 for a directional light and 0 for a point light, so it tells
  // the two kinds apart as type does. The fourth position number is the range, which a directional
  // light does not have.
  l.direction[index][3] = 1.0f;
  l.positionRange[index][3] = 0.0f;
  SetSlotColour(index, colour);
  gfx::Device* device = LightingDevice();
  if (device == nullptr) return;
  gfx::Light light;
  light.type = gfx::LIGHT_DIRECTIONAL;
  light.diffuse = LightColour(colour);
  for (int i = 0; i < 3; ++i) light.direction[i] = unit[i];
  device->SetLight(index, light);
}

// The counterpart of the directional form: here the position is filled and the direction cleared.
// The range comes at argument 4, which pushes the colour to 5.
void F_D3DLightDefinePoint(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = LightIndex(a);
  if (index < 0) return;
  const float position[3] = {a.Float(1), a.Float(2), a.Float(3)};
  const float range = a.Float(4);
  const uint32_t colour = a.Bits32(5);
  SLightState& l = g_LightState;
  l.type[index] = 1;
  for (int i = 0; i < 3; ++i) {
    l.positionRange[index][i] = position[i];
    l.direction[index][i] = 0.0f;
  }
  // The range shares the position's row as its fourth number, so shaders find both in one group of
  // four.
  l.positionRange[index][3] = range;
  l.direction[index][3] = 0.0f;
  SetSlotColour(index, colour);
  gfx::Device* device = LightingDevice();
  if (device == nullptr) return;
  gfx::Light light;
  light.type = gfx::LIGHT_POINT;
  light.diffuse = LightColour(colour);
  for (int i = 0; i < 3; ++i) light.position[i] = position[i];
  light.range = range;
  // The fixed-function light fades by 1 / (attenuation0 + attenuation1 * distance). With a range
  // of 200 attenuation1 is 0.005, so the light is at full strength at its centre, at 1 / 1.5 or
  // about 0.67 at distance 100, and at half at 200. The test keeps a range of 0 from dividing by
  // zero; attenuation1 then stays as gfx::Light set it.
  light.attenuation0 = 1.0f;
  if (range > 0.0f) light.attenuation1 = 1.0f / range;
  device->SetLight(index, light);
}

void F_D3DLightEnable(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t index = LightIndex(a);
  if (index < 0) return;
  const bool on = a.Bool(1);
  // Kept as 1.0 or 0.0 because the record is made of floats for shaders, which can multiply a
  // light's share by it. It is stored whether or not there is a device, and separately from the
  // light's definition, so enabling and defining may come in either order.
  g_LightState.enabled[index] = on ? 1.0f : 0.0f;
  if (gfx::Device* device = LightingDevice()) device->LightEnable(index, on);
}

// ---------------------------------------------------------------- models

void F_D3DModelCreate(SValue* result, CInstance*, CInstance*, int, SValue*) { Result_SetReal(result, Model_Create()); }

// The model functions from here on take the number that d3d_model_create returned as argument 0.
// Compared with the d3d_ functions that draw at once, their other arguments therefore sit one
// place later.
void F_D3DModelDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Model_Destroy(BuiltinArgs(argc, args).Int32(0));
}

void F_D3DModelClear(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Model_Clear(BuiltinArgs(argc, args).Int32(0));
}

// The file is looked for in the save area, then beside the game.
void F_D3DModelLoad(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t model = a.Int32(0);
  const char* name = a.String(1);
  char path[4096];
  // The null test has to come first, so that the search is never given a missing name. Either
  // failure is logged and answered with 0, and the model is not touched.
  if (name == nullptr || !LoadSave_FindFile(path, sizeof path, name)) {
    // A null name is printed as an empty string, because passing null for %s is undefined.
    g_RunnerLog->Output("d3d_model_load - unable to find file %s\n", name != nullptr ? name : "");
    Result_SetReal(result, 0.0);
    return;
  }
  // The path found above serves as the test that the file exists; Model_Load is given the name as
  // the script wrote it. Its own success or failure becomes the script's answer.
  Result_SetTruth(result, Model_Load(model, name));
}

void F_D3DModelSave(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const int32_t model = a.Int32(0);
  // Without a name nothing is written. This row sets no result, so a script is not told whether
  // the save took place.
  if (const char* name = a.String(1)) Model_Save(model, name);
}

void F_D3DModelLoadBuffer(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  g_RunnerLog->Output("Calling d3d_model_load_buffer\n");
  // Both arguments are numbers, the model first and the buffer second, and the saving row below
  // keeps the same order. Unlike loading from a file, this gives the script no answer.
  Model_LoadBuffer(a.Int32(0), a.Int32(1));
}

void F_D3DModelSaveBuffer(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_SaveBuffer(a.Int32(0), a.Int32(1));
}

// The texture is given at draw time as argument 4, after the model and its position. This is why
// the model's shape functions below take none.
void F_D3DModelDraw(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_Draw(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.PtrOrReal(4));
}

void F_D3DModelPrimitiveBegin(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_PrimitiveBegin(a.Int32(0), a.Int32(1));
}

void F_D3DModelPrimitiveEnd(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  Model_PrimitiveEnd(BuiltinArgs(argc, args).Int32(0));
}

// The model's vertex functions repeat the part order of the d3d_vertex ones, moved up by one for
// the model number: the colour is argument 4, 6, 7 or 9. It is read here with Int32, where the
// functions that draw at once use Bits32.
void F_D3DModelVertex(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_Vertex(a.Int32(0), a.Float(1), a.Float(2), a.Float(3));
}

void F_D3DModelVertexColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_VertexColour(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Int32(4), a.Float(5));
}

void F_D3DModelVertexTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_VertexTexture(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5));
}

void F_D3DModelVertexTextureColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_VertexTextureColour(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Int32(6),
                            a.Float(7));
}

void F_D3DModelVertexNormal(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_VertexNormal(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6));
}

void F_D3DModelVertexNormalColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_VertexNormalColour(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                           a.Int32(7), a.Float(8));
}

void F_D3DModelVertexNormalTexture(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_VertexNormalTexture(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                            a.Float(7), a.Float(8));
}

// The fullest form: 0 model, 1-3 position, 4-6 normal, 7-8 texture coordinates, 9 colour, 10
// alpha.
void F_D3DModelVertexNormalTextureColour(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_VertexNormalTextureColour(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                                  a.Float(7), a.Float(8), a.Int32(9), a.Float(10));
}

using ModelBox = void (*)(int32_t, float, float, float, float, float, float, float, float);
// The model number comes in and the texture goes out, so the count is nine again, but the places
// differ from F_D3DDrawBox: the six box numbers are at 1-6 instead of 0-5, while the last two stay
// at 7 and 8.
template <ModelBox kShape>
void F_D3DModelBox(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  kShape(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8));
}

using ModelRound = void (*)(int32_t, float, float, float, float, float, float, float, float, bool, int32_t);
// As with the drawn shapes, cylinder and cone add a flag at 9 and an integer at 10. Those places
// match F_D3DDrawRound, since the added model number and the dropped texture cancel out.
template <ModelRound kShape>
void F_D3DModelRound(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  kShape(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
         a.Bool(9), a.Int32(10));
}

// Without the flag, the integer is at 9, as in d3d_draw_ellipsoid.
void F_D3DModelEllipsoid(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Model_Ellipsoid(a.Int32(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                  a.Float(8), a.Int32(9));
}

// The third field is the number of arguments the function reads and has to follow any change to
// its a.Float and a.Int32 indices. The lighting functions are listed under both a d3d_ and a draw_
// name, and those taking a vertex colour under both spellings, so an edit to one of these rows
// usually belongs in its twin too.
constexpr SBuiltinRow kD3DRows[] = {
    {"d3d_start", &F_D3DStart, 0, 1},
    {"d3d_end", &F_D3DEnd, 0, 1},
    {"d3d_set_perspective", &F_D3DSetPerspective, 1, 1},
    {"d3d_set_hidden", &F_D3DSetHidden, 1, 1},
    {"d3d_set_depth", &F_D3DSetDepth, 1, 1},
    {"d3d_set_lighting", &F_D3DSetLighting, 1, 1},
    {"draw_set_lighting", &F_D3DSetLighting, 1, 1},
    {"d3d_set_shading", &F_D3DSetShading, 1, 1},
    {"d3d_set_fog", &F_D3DSetFog, 4, 1},
    {"d3d_set_culling", &F_D3DSetCulling, 1, 1},
    {"d3d_set_zwriteenable", &F_D3DSetZWriteEnable, 1, 1},
    {"d3d_primitive_begin", &F_D3DPrimitiveBegin, 1, 1},
    {"d3d_primitive_begin_texture", &F_D3DPrimitiveBeginTexture, 2, 1},
    {"d3d_primitive_end", &F_D3DPrimitiveEnd, 0, 1},
    {"d3d_vertex", &F_D3DVertex, 3, 1},
    {"d3d_vertex_colour", &F_D3DVertexColour, 5, 1},
    {"d3d_vertex_color", &F_D3DVertexColour, 5, 1},
    {"d3d_vertex_texture", &F_D3DVertexTexture, 5, 1},
    {"d3d_vertex_texture_colour", &F_D3DVertexTextureColour, 7, 1},
    {"d3d_vertex_texture_color", &F_D3DVertexTextureColour, 7, 1},
    {"d3d_vertex_normal", &F_D3DVertexNormal, 6, 1},
    {"d3d_vertex_normal_colour", &F_D3DVertexNormalColour, 8, 1},
    {"d3d_vertex_normal_color", &F_D3DVertexNormalColour, 8, 1},
    {"d3d_vertex_normal_texture", &F_D3DVertexNormalTexture, 8, 1},
    {"d3d_vertex_normal_texture_colour", &F_D3DVertexNormalTextureColour, 10, 1},
    {"d3d_vertex_normal_texture_color", &F_D3DVertexNormalTextureColour, 10, 1},
    {"d3d_draw_block", &F_D3DDrawBox<&D3D_DrawBlock>, 9, 1},
    {"d3d_draw_wall", &F_D3DDrawBox<&D3D_DrawWall>, 9, 1},
    {"d3d_draw_floor", &F_D3DDrawBox<&D3D_DrawFloor>, 9, 1},
    {"d3d_draw_cylinder", &F_D3DDrawRound<&D3D_DrawCylinder>, 11, 1},
    {"d3d_draw_cone", &F_D3DDrawRound<&D3D_DrawCone>, 11, 1},
    {"d3d_draw_ellipsoid", &F_D3DDrawEllipsoid, 10, 1},
    {"d3d_set_projection", &F_D3DSetProjection, 9, 1},
    {"d3d_set_projection_ext", &F_D3DSetProjectionExt, 13, 1},
    {"d3d_set_projection_ortho", &F_D3DSetProjectionRect<&D3D_SetProjectionOrtho>, 5, 1},
    {"d3d_set_projection_perspective", &F_D3DSetProjectionRect<&D3D_SetProjectionPerspective>, 5, 1},
    {"d3d_transform_set_identity", &F_D3DTransformSetIdentity, 0, 1},
    {"d3d_transform_set_translation", &F_D3DTransform3<&D3D_TransformSetTranslation>, 3, 1},
    {"d3d_transform_add_translation", &F_D3DTransform3<&D3D_TransformAddTranslation>, 3, 1},
    {"d3d_transform_set_scaling", &F_D3DTransform3<&D3D_TransformSetScaling>, 3, 1},
    {"d3d_transform_add_scaling", &F_D3DTransform3<&D3D_TransformAddScaling>, 3, 1},
    {"d3d_transform_set_rotation_x", &F_D3DTransform1<&D3D_TransformSetRotationX>, 1, 1},
    {"d3d_transform_set_rotation_y", &F_D3DTransform1<&D3D_TransformSetRotationY>, 1, 1},
    {"d3d_transform_set_rotation_z", &F_D3DTransform1<&D3D_TransformSetRotationZ>, 1, 1},
    {"d3d_transform_add_rotation_x", &F_D3DTransform1<&D3D_TransformAddRotationX>, 1, 1},
    {"d3d_transform_add_rotation_y", &F_D3DTransform1<&D3D_TransformAddRotationY>, 1, 1},
    {"d3d_transform_add_rotation_z", &F_D3DTransform1<&D3D_TransformAddRotationZ>, 1, 1},
    {"d3d_transform_set_rotation_axis", &F_D3DTransform4<&D3D_TransformSetRotationAxis>, 4, 1},
    {"d3d_transform_add_rotation_axis", &F_D3DTransform4<&D3D_TransformAddRotationAxis>, 4, 1},
    {"d3d_transform_vertex", &F_D3DTransformVertex, 3, 1},
    {"d3d_transform_stack_clear", &F_D3DTransformStackClear, 0, 1},
    {"d3d_transform_stack_empty", &F_D3DTransformStack<&D3D_TransformStackEmpty>, 0, 1},
    {"d3d_transform_stack_push", &F_D3DTransformStack<&D3D_TransformStackPush>, 0, 1},
    {"d3d_transform_stack_pop", &F_D3DTransformStack<&D3D_TransformStackPop>, 0, 1},
    {"d3d_transform_stack_top", &F_D3DTransformStack<&D3D_TransformStackTop>, 0, 1},
    {"d3d_transform_stack_discard", &F_D3DTransformStack<&D3D_TransformStackDiscard>, 0, 1},
    {"d3d_light_define_ambient", &F_D3DLightDefineAmbient, 1, 1},
    {"draw_light_define_ambient", &F_D3DLightDefineAmbient, 1, 1},
    {"d3d_light_define_direction", &F_D3DLightDefineDirection, 5, 1},
    {"draw_light_define_direction", &F_D3DLightDefineDirection, 5, 1},
    {"d3d_light_define_point", &F_D3DLightDefinePoint, 6, 1},
    {"draw_light_define_point", &F_D3DLightDefinePoint, 6, 1},
    {"d3d_light_enable", &F_D3DLightEnable, 2, 1},
    {"draw_light_enable", &F_D3DLightEnable, 2, 1},
    {"d3d_model_create", &F_D3DModelCreate, 0, 1},
    {"d3d_model_destroy", &F_D3DModelDestroy, 1, 1},
    {"d3d_model_clear", &F_D3DModelClear, 1, 1},
    {"d3d_model_load", &F_D3DModelLoad, 2, 1},
    {"d3d_model_save", &F_D3DModelSave, 2, 1},
    {"d3d_model_load_buffer", &F_D3DModelLoadBuffer, 2, 1},
    {"d3d_model_save_buffer", &F_D3DModelSaveBuffer, 2, 1},
    {"d3d_model_draw", &F_D3DModelDraw, 5, 1},
    {"d3d_model_primitive_begin", &F_D3DModelPrimitiveBegin, 2, 1},
    {"d3d_model_primitive_end", &F_D3DModelPrimitiveEnd, 1, 1},
    {"d3d_model_vertex", &F_D3DModelVertex, 4, 1},
    {"d3d_model_vertex_colour", &F_D3DModelVertexColour, 6, 1},
    {"d3d_model_vertex_color", &F_D3DModelVertexColour, 6, 1},
    {"d3d_model_vertex_texture", &F_D3DModelVertexTexture, 6, 1},
    {"d3d_model_vertex_texture_colour", &F_D3DModelVertexTextureColour, 8, 1},
    {"d3d_model_vertex_texture_color", &F_D3DModelVertexTextureColour, 8, 1},
    {"d3d_model_vertex_normal", &F_D3DModelVertexNormal, 7, 1},
    {"d3d_model_vertex_normal_colour", &F_D3DModelVertexNormalColour, 9, 1},
    {"d3d_model_vertex_normal_color", &F_D3DModelVertexNormalColour, 9, 1},
    {"d3d_model_vertex_normal_texture", &F_D3DModelVertexNormalTexture, 9, 1},
    {"d3d_model_vertex_normal_texture_colour", &F_D3DModelVertexNormalTextureColour, 11, 1},
    {"d3d_model_vertex_normal_texture_color", &F_D3DModelVertexNormalTextureColour, 11, 1},
    {"d3d_model_block", &F_D3DModelBox<&Model_Block>, 9, 1},
    {"d3d_model_wall", &F_D3DModelBox<&Model_Wall>, 9, 1},
    {"d3d_model_floor", &F_D3DModelBox<&Model_Floor>, 9, 1},
    {"d3d_model_cylinder", &F_D3DModelRound<&Model_Cylinder>, 11, 1},
    {"d3d_model_cone", &F_D3DModelRound<&Model_Cone>, 11, 1},
    {"d3d_model_ellipsoid", &F_D3DModelEllipsoid, 10, 1},
};
// The division gives the number of rows. Adding or losing one stops the build until the number
// here is changed, which catches a row dropped by accident.
static_assert(sizeof kD3DRows / sizeof kD3DRows[0] == 92, "the legacy 3-D rows");

}  // namespace

void D3D_AddFunctions() { Function_AddRows(kD3DRows); }

// Puts the 3-D state kept between calls back to its start, so that one run's lights, matrices and
// models do not show up in the next. Model numbers held from before this call must not be used
// after it.
void D3D_EndRun() {
  // Assigning a fresh record resets all light slots, the ambient colour and the lighting switch at
  // once; a field added to SLightState is covered without a change here.
  g_LightState = SLightState{};
  Matrix_StackReset();
  Matrix_FrustumReset();
  Model_DestroyAll();
}

// Registers the rows above together with those of the matrix and GPU modules, so a caller needs
// this one call for the whole family and should not add the 3-D rows again by D3D_AddFunctions.
void Function_3D_Init() {
  D3D_AddFunctions();
  Matrix_AddFunctions();
  GPU_AddFunctions();
}
