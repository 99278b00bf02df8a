// The GPU state block, its stack and the convenience setters.
#include "render/gpu_state.h"

#include <cstring>

#include "core/console.h"
#include "core/ibuffer.h"
#include "core/render_link.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/render_state.h"

// Keeps the drawing state the program wants as 32-bit words and works out which of them the device
// still lacks. State setters end in GPUState_SetRenderState or its sampler counterpart, which
// compare the new word with the current and the applied one, adjust the changed bit and refresh
// the summary word. Push and pop move the current words to and from a fixed array. Fog settings
// and the hidden-surface wish rest in g_GPUCompanion and are turned into state words from there.
// GPUState_InitDefaults has to run first, since the block itself starts as zeros and not as the
// defaults.
GPUState g_GPUState;
GPUCompanion g_GPUCompanion;

namespace {

// Indexed by render-state id, so an entry's position is its meaning and none may be moved; float
// states are held as their bit patterns.
constexpr uint32_t kRenderDefaults[GPU_RENDER_STATE_COUNT] = {
    0,           // 0
    0,           // 1 depth test
    3,           // 2 fill
    2,           // 3 shade
    1,           // 4 depth write
    0,           // 5 alpha test
    5,           // 6 source blend: source alpha
    6,           // 7 destination blend: inverse source alpha
    0,           // 8 cull
    4,           // 9 depth compare: less-equal
    0,           // 10 alpha reference
    5,           // 11 alpha compare: greater
    1,           // 12 blending
    0,           // 13 fog
    0,           // 14
    0,           // 15 fog colour
    1,           // 16 table fog mode
    0,           // 17 fog start (0.0f)
    0x3F800000,  // 18 fog end (1.0f)
    0,           // 19
    0,           // 20 range fog
    0,           // 21 lighting
    0,           // 22
    3,           // 23 vertex fog mode: linear
    15,          // 24 colour write
    0,           // 25 stencil
    1,           // 26 stencil fail: keep
    1,           // 27 stencil depth fail
    1,           // 28 stencil pass
    8,           // 29 stencil compare: always
    0,           // 30 stencil reference
    0xFFFFFFFF,  // 31 stencil mask
    0xFFFFFFFF,  // 32 stencil write mask
    0,           // 33 separate alpha blending
    5,           // 34 source alpha blend
    6,           // 35 destination alpha blend
};

constexpr uint32_t kSamplerDefaults[GPU_SAMPLER_STATE_COUNT] = {
    1,           // mag filter linear
    1,           // min filter linear
    0,           // address u repeat
    0,           // address v repeat
    1,           // mip filter linear
    0,           // min mip 0.0f
    0x41800000,  // max mip 16.0f
    0,           // mip bias 0.0f
    16,          // max anisotropy
    2,           // mip enable: marked only
};

// Must follow each change to the changed bits. Render and sampler bits overlap in the union, so
// the result only answers whether something is marked, not what.
void RecomputeAny() {
  GPUState& s = g_GPUState;
  s.anyChanged = s.renderChanged | s.samplerChanged[0] | s.samplerChanged[1];
}

// Takes the flat index, sampler x 10 + state, and expects it within 0 to 79. The 80 bits span two
// words: sampler 6, state 5 is index 65, which lands in word 1 as bit 1.
void SetSamplerIndex(int32_t index, uint32_t value) {
  GPUState& s = g_GPUState;
  // An unchanged value returns before the mark is touched, so a mark set by
  // GPUState_MarkAllChanged survives a setter that repeats the current value.
  if (s.sampler[index] == value) return;
  const uint64_t bit = uint64_t{1} << (index % 64);
  uint64_t& word = s.samplerChanged[index / 64];
  if (value == s.appliedSampler[index]) {
    word &= ~bit;
  } else {
    word |= bit;
  }
  s.sampler[index] = value;
  RecomputeAny();
}

// Depth test: on only in 3-D mode with the hidden-surface flag.
void SetDepthTestRule() {
  // Has to be worked out again whenever either input changes; GPU_SetHiddenSurface and
  // GPU_Set3DMode both do so.
  GPUState_SetRenderState(GPU_RS_ZTEST, g_RenderState.mode3D && g_GPUCompanion.hiddenSurface ? 1 : 0);
}

// Engine colour 0x00BBGGRR to a device colour with alpha 255.
uint32_t DeviceColourOpaque(uint32_t colour) {
  // Red and blue trade places and green stays: 0x00112233 becomes 0xFF332211.
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace

void GPUState_InitDefaults() {
  GPUState& s = g_GPUState;
  std::memcpy(s.render, kRenderDefaults, sizeof s.render);
  std::memcpy(s.appliedRender, kRenderDefaults, sizeof s.appliedRender);
  for (int32_t i = 0; i < GPU_SAMPLER_VALUES; ++i) {
    s.sampler[i] = s.appliedSampler[i] = kSamplerDefaults[i % GPU_SAMPLER_STATE_COUNT];
  }
  // Current and applied values were just made equal, which by comparison would mark nothing. The
  // masks are set by hand so that the defaults count as still to be sent.
  s.renderChanged = (uint64_t{1} << GPU_RENDER_STATE_COUNT) - 1;
  s.samplerChanged[0] = ~uint64_t{0};
  // Values 64 to 79 fill just the low 16 bits, 0xFFFF; the higher bits belong to no sampler state.
  s.samplerChanged[1] = (uint64_t{1} << (GPU_SAMPLER_VALUES - 64)) - 1;
  RecomputeAny();
  s.depth = 0;
  g_GPUCompanion = GPUCompanion{};
}

void GPUState_SetRenderState(int32_t id, uint32_t value) {
  if (id < 0 || id >= GPU_RENDER_STATE_COUNT) return;
  GPUState& s = g_GPUState;
  if (s.render[id] == value) return;
  const uint64_t bit = uint64_t{1} << id;
  // The mark follows the difference to the device, not the number of calls: with 0 applied,
  // setting 1 marks the bit and setting 0 again clears it.
  if (value == s.appliedRender[id]) {
    s.renderChanged &= ~bit;
  } else {
    s.renderChanged |= bit;
  }
  s.render[id] = value;
  RecomputeAny();
}

void GPUState_SetSamplerState(int32_t sampler, int32_t state, uint32_t value) {
  if (sampler < 0 || sampler >= GPU_SAMPLER_COUNT || state < 0 || state >= GPU_SAMPLER_STATE_COUNT) return;
  SetSamplerIndex(sampler * GPU_SAMPLER_STATE_COUNT + state, value);
}

// Reads what the program asked for, which may not have reached the device yet. An id out of range
// gives 0, the same as a state whose value is 0.
uint32_t GPUState_GetRenderState(int32_t id) {
  return id >= 0 && id < GPU_RENDER_STATE_COUNT ? g_GPUState.render[id] : 0;
}

uint32_t GPUState_GetSamplerState(int32_t sampler, int32_t state) {
  if (sampler < 0 || sampler >= GPU_SAMPLER_COUNT || state < 0 || state >= GPU_SAMPLER_STATE_COUNT) return 0;
  return g_GPUState.sampler[sampler * GPU_SAMPLER_STATE_COUNT + state];
}

float GPUState_GetRenderStateFloat(int32_t id) { return gfx::StateFloat(GPUState_GetRenderState(id)); }
float GPUState_GetSamplerStateFloat(int32_t sampler, int32_t state) {
  return gfx::StateFloat(GPUState_GetSamplerState(sampler, state));
}
// Float states share the 32-bit words, so a change is found by comparing bit patterns and not by a
// float comparison.
void GPUState_SetRenderStateFloat(int32_t id, float value) { GPUState_SetRenderState(id, gfx::FloatState(value)); }

void GPUState_Push() {
  GPUState& s = g_GPUState;
  if (s.depth >= GPU_STATE_STACK_DEPTH) {
    g_RunnerLog->Output("GPU state stack has run out of space\n");
    return;
  }
  // An entry holds just the current words. The applied words and the marks describe the device and
  // must not be rolled back; g_GPUCompanion is not part of an entry either.
  std::memcpy(s.stack[s.depth].render, s.render, sizeof s.render);
  std::memcpy(s.stack[s.depth].sampler, s.sampler, sizeof s.sampler);
  ++s.depth;
}

void GPUState_Pop() {
  GPUState& s = g_GPUState;
  if (s.depth > 0) {
    --s.depth;
  } else {
    g_RunnerLog->Output("Attempting to drop below bottom of GPU state stack\n");
  }
  const GPUState::Entry& e = s.stack[s.depth];
  // The values go back one at a time through the setters, because the device may have been sent
  // other values since the push and each mark has to be judged against what is applied now. A
  // plain copy would leave the marks wrong.
  for (int32_t id = 0; id < GPU_RENDER_STATE_COUNT; ++id) GPUState_SetRenderState(id, e.render[id]);
  for (int32_t i = 0; i < GPU_SAMPLER_VALUES; ++i) SetSamplerIndex(i, e.sampler[i]);
}

void GPUState_GetRenderStateWords(uint32_t words[35]) {
  // Skips id 0, so words[0] is state 1 and words[34] is state 35. The 35 is the state count less
  // one and has to change with it.
  std::memcpy(words, g_GPUState.render + 1, 35 * sizeof(uint32_t));
}

int32_t GPUState_WriteRenderStates(IBuffer* buffer) {
  uint32_t words[35];
  GPUState_GetRenderStateWords(words);
  // With a null buffer nothing is written and the count is still returned.
  if (buffer != nullptr) buffer->WriteBlock(words, sizeof(uint32_t), 35);
  return 35;
}

void GPUState_MarkAllChanged() {
  GPUState& s = g_GPUState;
  s.renderChanged = (uint64_t{1} << GPU_RENDER_STATE_COUNT) - 1;
  // The OR adds bits 0 to 9 and keeps marks the other samplers already have.
  s.samplerChanged[0] |= (uint64_t{1} << GPU_SAMPLER_STATE_COUNT) - 1;
  RecomputeAny();
}

// ------------------------------------------------------------ the setters

void GPU_SetBlendMode(int32_t mode) {
  // Factors 5 and 6 are the block's defaults; they serve BM_NORMAL and also a mode the switch does
  // not list.
  uint32_t source = 5, destination = 6;
  switch (mode) {
    case BM_ADD: destination = 2; break;
    case BM_MAX: destination = 4; break;
    case BM_SUBTRACT:
      source = 1;
      destination = 4;
      break;
    default: break;
  }
  GPU_SetBlendFactors(source, destination);
}

void GPU_SetBlendFactors(uint32_t source, uint32_t destination) {
  GPUState_SetRenderState(GPU_RS_SRCBLEND, source);
  // The alpha factors copy the colour factors; setting them apart takes GPUState_SetRenderState.
  GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, source);
  GPUState_SetRenderState(GPU_RS_DESTBLEND, destination);
  GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, destination);
}

void GPU_SetColourWriteEnable(bool r, bool g, bool b, bool a) {
  // One bit per channel: red and alpha alone give 1 + 8 = 9, all four give the default 15.
  GPUState_SetRenderState(GPU_RS_COLOURWRITE, (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u));
}

void GPU_SetCulling(bool on) { GPUState_SetRenderState(GPU_RS_CULL, on ? 2 : 0); }

void GPU_SetHiddenSurface(bool on) {
  // The wish is stored even in 2-D mode, where the depth test stays off; GPU_Set3DMode picks it up
  // later through the same rule.
  g_GPUCompanion.hiddenSurface = on;
  SetDepthTestRule();
}

void GPU_SetLighting(bool on) { GPUState_SetRenderState(GPU_RS_LIGHTING, on ? 1 : 0); }

void GPU_SetShading(bool smooth) { GPUState_SetRenderState(GPU_RS_SHADE, smooth ? 2 : 1); }

void GPU_SetFogDistances() {
  const GPUCompanion& c = g_GPUCompanion;
  float start = c.fogStart, end = c.fogEnd;
  if (c.scaleFogToPlanes) {
    // Turns a distance into its fraction of the way between the planes: with near 0 and far 1000,
    // 250 becomes 0.25 and 750 becomes 0.75.
    const float range = c.farPlane - c.nearPlane;
    start = (start - c.nearPlane) / range;
    end = (end - c.nearPlane) / range;
  }
  GPUState_SetRenderStateFloat(GPU_RS_FOGSTART, start);
  GPUState_SetRenderStateFloat(GPU_RS_FOGEND, end);
}

void GPU_SetFog(bool on, uint32_t colour, int32_t start, int32_t end) {
  GPUCompanion& c = g_GPUCompanion;
  c.fogEnabled = on;
  c.fogColour = colour;
  // Narrowing keeps the low 16 bits: 300 stays 300, while 40000 arrives as -25536.
  c.fogStart = static_cast<float>(static_cast<int16_t>(start));
  c.fogEnd = static_cast<float>(static_cast<int16_t>(end));
  if (!on) {
    GPUState_SetRenderState(GPU_RS_FOG, 0);
    return;
  }
  // The device's support picks table fog, or vertex fog with range fog. Any other answer withdraws
  // the request, so fogEnabled ends up false although the script asked for fog.
  const int32_t caps = Graphics_GetFogCaps();
  if (caps == 1) {
    GPUState_SetRenderState(GPU_RS_FOG, 1);
    GPUState_SetRenderState(GPU_RS_FOGTABLEMODE, 3);
  } else if (caps == 2) {
    GPUState_SetRenderState(GPU_RS_FOG, 1);
    GPUState_SetRenderState(GPU_RS_FOGVERTEXMODE, 3);
    GPUState_SetRenderState(GPU_RS_RANGEFOG, 1);
  } else {
    c.fogEnabled = false;
    GPUState_SetRenderState(GPU_RS_FOG, 0);
    return;
  }
  GPUState_SetRenderState(GPU_RS_FOGCOLOUR, DeviceColourOpaque(colour));
  // Reads the distances stored above, so it cannot move ahead of them.
  GPU_SetFogDistances();
}

void GPU_SetZWriteEnable(bool on) { GPUState_SetRenderState(GPU_RS_ZWRITE, on ? 1 : 0); }

void GPU_SetAlphaTest(bool on) {
  if (Graphics_Device() != nullptr) GPUState_SetRenderState(GPU_RS_ALPHATEST, on ? 1 : 0);
}

bool GPU_GetAlphaTest() { return GPUState_GetRenderState(GPU_RS_ALPHATEST) != 0; }

void GPU_SetAlphaTestRef(uint32_t value) { GPUState_SetRenderState(GPU_RS_ALPHAREF, value); }

uint32_t GPU_GetAlphaTestRef() { return GPUState_GetRenderState(GPU_RS_ALPHAREF); }

void GPU_SetTextureInterpolationExt(int32_t sampler, bool on) {
  if (sampler < 0 || sampler >= GPU_SAMPLER_COUNT) return;
  // GPU_GetTextureInterpolation answers from this array, not from the state block, so a filter set
  // straight through GPUState_SetSamplerState does not show there. The mip filter is left alone.
  g_GPUCompanion.interpolation[sampler] = on ? 1 : 0;
  GPUState_SetSamplerState(sampler, GPU_SS_MAGFILTER, on ? 1 : 0);
  GPUState_SetSamplerState(sampler, GPU_SS_MINFILTER, on ? 1 : 0);
}

void GPU_SetTextureInterpolation(bool on) {
  for (int32_t i = 0; i < GPU_SAMPLER_COUNT; ++i) GPU_SetTextureInterpolationExt(i, on);
}

void GPU_SetTextureRepeatExt(int32_t sampler, bool on) {
  if (sampler < 0 || sampler >= GPU_SAMPLER_COUNT) return;
  g_GPUCompanion.repeat[sampler] = on ? 1 : 0;
  // Address mode 0 is repeat, so the flag is inverted on its way into the state.
  GPUState_SetSamplerState(sampler, GPU_SS_ADDRESSU, on ? 0 : 1);
  GPUState_SetSamplerState(sampler, GPU_SS_ADDRESSV, on ? 0 : 1);
}

void GPU_SetTextureRepeat(bool on) {
  for (int32_t i = 0; i < GPU_SAMPLER_COUNT; ++i) GPU_SetTextureRepeatExt(i, on);
}

void GPU_SetTextureBlending(bool on) {
  // The stage operation has no word or changed bit in the block, so vertices gathered so far are
  // drawn first, under the operation they were meant for.
  Graphics_Flush();
  Graphics_SetTextureStageOps(on);
}

bool GPU_GetTextureRepeat() { return g_GPUCompanion.repeat[0] != 0; }

bool GPU_GetTextureInterpolation() { return g_GPUCompanion.interpolation[0] != 0; }

bool GPU_Set3DMode(bool on) {
  // Asking for the current mode neither flushes nor resets perspective: after
  // GPU_SetPerspective(false) in 3-D mode, another call with true leaves it off.
  if (g_RenderState.mode3D == on) return true;
  // Vertices gathered under the old mode are drawn before the flag changes.
  Graphics_Flush();
  g_RenderState.mode3D = on;
  g_GPUCompanion.perspective = on;
  SetDepthTestRule();
  return true;
}

void GPU_SetPerspective(bool on) { g_GPUCompanion.perspective = on; }

void GPU_SetDepth(float depth) {
  if (!g_RenderState.mode3D && !g_LayerFormat) {
    g_RenderState.depth = 0.0f;
    return;
  }
  // The tile drawers read g_RenderState.depth back after this call and so work with the clamped
  // value: 20000 is stored as 16000.
  if (depth < -16000.0f) depth = -16000.0f;
  if (depth > 16000.0f) depth = 16000.0f;
  g_RenderState.depth = depth;
}
