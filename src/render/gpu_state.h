// The GPU state block: every render and sampler state drawing depends on,
// as the program asked for it (current) and as it was last sent to the
// device (applied), with one changed bit per state; the 32-deep state stack;
// and the setters behind the drawing-state built-ins.
//
// Setters do no device work: a state whose new value equals what the device
// already has is not marked, so setting a state and setting it back before
// the next draw sends nothing. The batch flush sends what changed
// (GPUState_Apply, render_state.h) before it draws.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/render_link.h"  // the functions the lower layers call

class IBuffer;

constexpr int32_t GPU_RENDER_STATE_COUNT = 36;
constexpr int32_t GPU_SAMPLER_COUNT = 8;
constexpr int32_t GPU_SAMPLER_STATE_COUNT = 10;
constexpr int32_t GPU_SAMPLER_VALUES = GPU_SAMPLER_COUNT * GPU_SAMPLER_STATE_COUNT;
constexpr int32_t GPU_STATE_STACK_DEPTH = 32;

// Engine render-state ids.
enum : int32_t {
  GPU_RS_ZTEST = 1,
  GPU_RS_FILL = 2,
  GPU_RS_SHADE = 3,
  GPU_RS_ZWRITE = 4,
  GPU_RS_ALPHATEST = 5,
  GPU_RS_SRCBLEND = 6,
  GPU_RS_DESTBLEND = 7,
  GPU_RS_CULL = 8,
  GPU_RS_ZFUNC = 9,
  GPU_RS_ALPHAREF = 10,
  GPU_RS_ALPHAFUNC = 11,
  GPU_RS_BLEND = 12,
  GPU_RS_FOG = 13,
  GPU_RS_FOGCOLOUR = 15,
  GPU_RS_FOGTABLEMODE = 16,
  GPU_RS_FOGSTART = 17,
  GPU_RS_FOGEND = 18,
  GPU_RS_RANGEFOG = 20,
  GPU_RS_LIGHTING = 21,
  GPU_RS_FOGVERTEXMODE = 23,
  GPU_RS_COLOURWRITE = 24,
  GPU_RS_STENCIL = 25,
  GPU_RS_STENCILFAIL = 26,
  GPU_RS_STENCILZFAIL = 27,
  GPU_RS_STENCILPASS = 28,
  GPU_RS_STENCILFUNC = 29,
  GPU_RS_STENCILREF = 30,
  GPU_RS_STENCILMASK = 31,
  GPU_RS_STENCILWRITEMASK = 32,
  GPU_RS_SEPALPHA = 33,
  GPU_RS_SRCBLENDALPHA = 34,
  GPU_RS_DESTBLENDALPHA = 35,
};
// Sampler states (per sampler); 0-3 reach the device, 4-9 are kept only.
enum : int32_t {
  GPU_SS_MAGFILTER = 0,
  GPU_SS_MINFILTER = 1,
  GPU_SS_ADDRESSU = 2,
  GPU_SS_ADDRESSV = 3,
  GPU_SS_MIPFILTER = 4,
  GPU_SS_MINMIP = 5,
  GPU_SS_MAXMIP = 6,
  GPU_SS_MIPBIAS = 7,
  GPU_SS_MAXANISO = 8,
  GPU_SS_MIPENABLE = 9,
};
// The blend modes of draw_set_blend_mode.
enum : int32_t { BM_NORMAL = 0, BM_ADD = 1, BM_MAX = 2, BM_SUBTRACT = 3 };

struct GPUState {
  uint64_t renderChanged = 0;      // bit per render-state id
  uint64_t samplerChanged[2] = {};  // bit per sampler x 10 + state
  uint32_t appliedRender[GPU_RENDER_STATE_COUNT] = {};
  uint32_t appliedSampler[GPU_SAMPLER_VALUES] = {};
  uint32_t render[GPU_RENDER_STATE_COUNT] = {};
  uint32_t sampler[GPU_SAMPLER_VALUES] = {};
  // Non-zero while anything is marked (the union of both sets).
  uint64_t anyChanged = 0;
  struct Entry {
    uint32_t render[GPU_RENDER_STATE_COUNT];
    uint32_t sampler[GPU_SAMPLER_VALUES];
  };
  Entry stack[GPU_STATE_STACK_DEPTH] = {};
  int32_t depth = 0;
};
extern GPUState g_GPUState;

// The values beside the block: 3-D mode (g_RenderState.mode3D) and the 2-D
// drawing depth (g_RenderState.depth) live in core/render_link.h.
struct GPUCompanion {
  bool hiddenSurface = true;  // depth test wanted in 3-D mode
  bool perspective = true;
  // Fog as the script set it (engine colour 0x00BBGGRR).
  bool fogEnabled = false;
  uint32_t fogColour = 0;
  float fogStart = 0.0f;
  float fogEnd = 1.0f;
  // The planes of the last 2-D view; set: fog distances are scaled to them.
  float nearPlane = 1.0f;
  float farPlane = 32000.0f;
  bool scaleFogToPlanes = false;
  uint8_t interpolation[GPU_SAMPLER_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t repeat[GPU_SAMPLER_COUNT] = {};
};
extern GPUCompanion g_GPUCompanion;

// A float state's value (fog start and end, the mip values).
float GPUState_GetRenderStateFloat(int32_t id);
float GPUState_GetSamplerStateFloat(int32_t sampler, int32_t state);
void GPUState_SetRenderStateFloat(int32_t id, float value);
// Saves the current values (a full stack logs and changes nothing).
void GPUState_Push();
// Restores the last saved values through the setters (an empty stack logs
// and restores its bottom entry).
void GPUState_Pop();
// Render states 1 to 35 as 35 32-bit values into the buffer; returns 35.
int32_t GPUState_WriteRenderStates(IBuffer* buffer);
// Marks every render state and sampler 0's ten states changed.
void GPUState_MarkAllChanged();

// ---- convenience setters
void GPU_SetBlendMode(int32_t mode);
void GPU_SetBlendFactors(uint32_t source, uint32_t destination);
void GPU_SetColourWriteEnable(bool r, bool g, bool b, bool a);
void GPU_SetCulling(bool on);
void GPU_SetHiddenSurface(bool on);
void GPU_SetLighting(bool on);
void GPU_SetShading(bool smooth);
// Fog of d3d_set_fog: start and end are taken as 16-bit integers; the mode
// follows the device's fog support.
void GPU_SetFog(bool on, uint32_t colour, int32_t start, int32_t end);
// Fog start and end (ids 17, 18) from the stored fog, scaled to the planes
// of the last 2-D view when it was orthographic.
void GPU_SetFogDistances();
void GPU_SetZWriteEnable(bool on);
// Only while a device exists.
void GPU_SetAlphaTest(bool on);
bool GPU_GetAlphaTest();
void GPU_SetAlphaTestRef(uint32_t value);
uint32_t GPU_GetAlphaTestRef();
void GPU_SetTextureInterpolationExt(int32_t sampler, bool on);
void GPU_SetTextureRepeat(bool on);
void GPU_SetTextureRepeatExt(int32_t sampler, bool on);
// Flushes the batch and sets stage 0's operation (modulate or select).
void GPU_SetTextureBlending(bool on);
bool GPU_GetTextureRepeat();
bool GPU_GetTextureInterpolation();
bool GPU_Set3DMode(bool on);
void GPU_SetPerspective(bool on);
// The 2-D drawing depth: 0 unless 3-D mode or the layer format is on, else
// the value clamped to -16000..16000.
void GPU_SetDepth(float depth);
