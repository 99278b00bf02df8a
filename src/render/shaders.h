// Shaders: the game data's GLSL programs (data/shader.h holds the records)
// compiled by the graphics device, the current shader, the built-in uniforms
// fed to it and the uniform setters.
//
// Each shader entry's GLSL vertex and fragment texts are compiled as one
// device program (platform/gfx/device.h: the device adds its clip-space and
// alpha-test conventions and binds the attributes in_Position, in_Colour,
// in_TextureCoord, ... by name). A failed compile or link leaves the log as
// the shader's error text; an entry without both texts is "Invalid shader".
// Each uniform of the program is a constant of the shader's list; a uniform
// handle, as scripts hold it, is an index into the list of the shader
// applied when it is used. Names are found with an underscore in front
// first, then as they are. Each sampler reads a stage of its own (its
// register); the batch binds its texture to the stage of vd_BaseTexture.
//
// The built-in uniforms: vd_Matrices (mat4[5]: view, projection, world,
// world x view, world x view x projection), vd_Lights_Direction,
// vd_Lights_PosRange, vd_Lights_Colour (vec4[8] each), vd_AmbientColour
// (vec4) and vd_LightingEnabled (bool). Matrices go up so that M * v in
// GLSL is the engine's v x M.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "data/shader.h"

namespace gfx {
struct Program;
}

struct SShaderNative {
  gfx::Program* program = nullptr;  // the device's; its uniforms are the constant list
};

// The light inputs, written by the light built-ins and read when a shader is
// applied: per light a type (0 directional, 1 point), a direction (x, y, z,
// 1), a position and range, a colour (red, green, blue, alpha in 0..1) and
// an enabled factor (0 or 1);
// the ambient colour (bytes red, green, blue, alpha from low to high); the
// lighting switch.
struct SLightState {
  static constexpr int32_t kLights = 8;
  int32_t type[kLights] = {};
  float direction[kLights][4] = {};
  float positionRange[kLights][4] = {};
  float colour[kLights][4] = {};
  float enabled[kLights] = {};
  uint32_t ambient = 0xFFFFFFFFu;
  bool lighting = false;
};
extern SLightState g_LightState;

struct SShaderState {
  SShader* pending = nullptr;
  SShader* applied = nullptr;
  bool dirty = false;
  // The stage the batch binds its texture to: 0 with no shader applied,
  // else the applied shader's base-texture register.
  int32_t baseTextureStage = 0;
};
extern SShaderState g_ShaderState;

// Shader_Compile and Shader_Release, which the shader table calls, are
// declared in data/shader.h.
// Every record's program released (the device is about to go); nothing
// pending or applied.
void Shader_ReleaseAllNative();

// The record becomes pending (dirty when it differs from the applied one).
void Shader_SetCurrent(SShader* shader);
// Flushes the batch and makes the pending shader the applied one: its
// program set (a shader with an error text raises the fatal shader report),
// vd_Matrices, the base-texture stage, the ambient colour and the lights.
void Shader_Apply();

// The index of a uniform in the record's list (-1 when it has none); the
// stage of a sampler (-1).
int32_t Shader_FindUniform(const SShader* shader, const char* name);
int32_t Shader_FindSampler(const SShader* shader, const char* name);

// Setters of the applied shader's uniforms; false (nothing set) for a
// negative index, no shader applied, one without a program, an index past
// its list, or a sampler. B, I and F take up to four values (count; missing
// ones 0) into the first element; the arrays fill whole elements in order
// (the last one padded with 0) as far as the uniform's array reaches; a
// matrix array is 16 values a matrix.
bool Shader_SetUniformB(int32_t index, int32_t count, const double values[4]);
bool Shader_SetUniformI(int32_t index, int32_t count, const double values[4]);
bool Shader_SetUniformF(int32_t index, int32_t count, const double values[4]);
bool Shader_SetUniformIArray(int32_t index, int32_t count, const int32_t* values);
bool Shader_SetUniformFArray(int32_t index, int32_t count, const float* values);
bool Shader_SetUniformMatrixArray(int32_t index, int32_t matrices, const float* values);

// Shader_SetCurrent, then Shader_Apply when that changed the shader.
void Shader_SetCurrentAndApply(SShader* shader);
// A layer's shader around its drawing: the batch flushed, then the shader
// of that id applied (an id that names none draws without one); and back
// to none.
void Shader_SetForLayer(int32_t shader);
void Shader_ResetForLayer();
// Hands the applied shader (none: nothing) the matrix store (view,
// projection, world, world x view, world x view x projection) as its
// vd_Matrices.
void Shader_SetMatrices(const float store[5][16]);

// The "Shaders.." registrar: the 16 shader built-ins.
void Function_Shaders_Init();
// Fills the shader hooks of the shader table and the render services
// (Shader_IsSet), and adds the shader and vertex families.
void Shaders_Install();
