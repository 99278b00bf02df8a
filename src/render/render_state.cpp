// Render-state application.
#include "render/render_state.h"

#include "core/render_link.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/shaders.h"

namespace {

using RS = gfx::RenderState;

// Names the translation a value needs before it reaches the device; RenderStateNone passes it
// through untouched.
enum class Convert { RenderStateNone, RenderStateFill, Shade, Blend, Cull, Compare, FogMode, ColourMask, StencilOp };

// One row per engine id, found by position, so rows must keep their order. Where sent is false the
// id has no device state: RenderStateApply drops it, and the state and convert in that row are
// mere fillers.
struct StateMapping {
  bool sent;
  RS state;
  Convert convert;
};

// Engine render-state id -> device render state.
constexpr StateMapping kMappings[GPU_RENDER_STATE_COUNT] = {
    {false, RS::ZEnable, Convert::RenderStateNone},              // 0
    {true, RS::ZEnable, Convert::RenderStateNone},               // 1
    {true, RS::FillMode, Convert::RenderStateFill},              // 2
    {true, RS::ShadeMode, Convert::Shade},            // 3
    {true, RS::ZWriteEnable, Convert::RenderStateNone},          // 4
    {true, RS::AlphaTestEnable, Convert::RenderStateNone},       // 5
    {true, RS::SrcBlend, Convert::Blend},             // 6
    {true, RS::DestBlend, Convert::Blend},            // 7
    {true, RS::CullMode, Convert::Cull},              // 8
    {true, RS::ZFunc, Convert::Compare},              // 9
    {true, RS::AlphaRef, Convert::RenderStateNone},              // 10
    {true, RS::AlphaFunc, Convert::Compare},          // 11
    {true, RS::AlphaBlendEnable, Convert::RenderStateNone},      // 12
    {true, RS::FogEnable, Convert::RenderStateNone},             // 13
    {false, RS::ZEnable, Convert::RenderStateNone},              // 14
    {true, RS::FogColour, Convert::RenderStateNone},             // 15
    {true, RS::FogTableMode, Convert::FogMode},       // 16
    {true, RS::FogStart, Convert::RenderStateNone},              // 17
    {true, RS::FogEnd, Convert::RenderStateNone},                // 18
    {false, RS::ZEnable, Convert::RenderStateNone},              // 19
    {true, RS::RangeFogEnable, Convert::RenderStateNone},        // 20
    {true, RS::Lighting, Convert::RenderStateNone},              // 21
    {false, RS::ZEnable, Convert::RenderStateNone},              // 22
    {true, RS::FogVertexMode, Convert::FogMode},      // 23
    {true, RS::ColourWriteEnable, Convert::ColourMask},  // 24
    {true, RS::StencilEnable, Convert::RenderStateNone},         // 25
    {true, RS::StencilFail, Convert::StencilOp},      // 26
    {true, RS::StencilZFail, Convert::StencilOp},     // 27
    {true, RS::StencilPass, Convert::StencilOp},      // 28
    {true, RS::StencilFunc, Convert::Compare},        // 29
    {true, RS::StencilRef, Convert::RenderStateNone},            // 30
    {true, RS::StencilMask, Convert::RenderStateNone},           // 31
    {true, RS::StencilWriteMask, Convert::RenderStateNone},      // 32
    {false, RS::ZEnable, Convert::RenderStateNone},              // 33
    {false, RS::ZEnable, Convert::RenderStateNone},              // 34
    {false, RS::ZEnable, Convert::RenderStateNone},              // 35
};

// The converters take signed values, so 0xFFFFFFFF arrives as -1 and falls into their out-of-range
// answer.
uint32_t Converted(Convert c, uint32_t value) {
  const int32_t v = static_cast<int32_t>(value);
  switch (c) {
    case Convert::RenderStateFill: return static_cast<uint32_t>(RenderState_ConvertFill(v));
    case Convert::Shade: return static_cast<uint32_t>(RenderState_ConvertShade(v));
    case Convert::Blend: return static_cast<uint32_t>(RenderState_ConvertBlend(v));
    case Convert::Cull: return static_cast<uint32_t>(RenderState_ConvertCull(v));
    case Convert::Compare: return static_cast<uint32_t>(RenderState_ConvertCmpFunc(v));
    case Convert::FogMode: return static_cast<uint32_t>(RenderState_ConvertFogMode(v));
    // Keeps the low four bits, so 0x1F becomes 15.
    case Convert::ColourMask: return value & 15;
    case Convert::StencilOp: return static_cast<uint32_t>(RenderState_ConvertStencilOp(v));
    default: return value;
  }
}

}  // namespace

// Values 2 to 17 already match the device's numbering; anything else, such as 0 or 18, becomes 1.
// The other converters follow the same pattern: each input gets a valid device value and none is
// reported as an error.
int32_t RenderState_ConvertBlend(int32_t value) { return value >= 2 && value <= 17 ? value : 1; }

// The numbering is shifted by one here: 1 gives 2, 2 gives 3, and everything else gives 1.
int32_t RenderState_ConvertCull(int32_t value) { return value == 1 ? 2 : value == 2 ? 3 : 1; }

int32_t RenderState_ConvertFill(int32_t value) { return value == 1 || value == 2 ? value : 3; }

int32_t RenderState_ConvertShade(int32_t value) { return value == 1 ? 1 : 2; }

// 0 counts as valid here, unlike in the neighbouring converters; a negative value or one above 2
// becomes 3.
int32_t RenderState_ConvertFogMode(int32_t value) { return value >= 0 && value <= 2 ? value : 3; }

int32_t RenderState_ConvertCmpFunc(int32_t value) { return value >= 1 && value <= 7 ? value : 8; }

int32_t RenderState_ConvertStencilOp(int32_t value) { return value >= 2 && value <= 8 ? value : 1; }

// Sends one value straight to the device without touching g_GPUState, so the changed bits and
// applied values are the caller's to keep, as GPUState_Apply does.
void RenderStateApply(int32_t id, uint32_t value) {
  gfx::Device* device = Graphics_Device();
  // The range is tested before kMappings is indexed; the order of these conditions must stay.
  if (device == nullptr || id < 0 || id >= GPU_RENDER_STATE_COUNT || !kMappings[id].sent) return;
  device->SetRenderState(kMappings[id].state, Converted(kMappings[id].convert, value));
}

void SamplerStateApply(int32_t sampler, int32_t state, uint32_t value) {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr || sampler < 0 || sampler >= GPU_SAMPLER_COUNT) return;
  switch (state) {
    case GPU_SS_MAGFILTER:
      // Only exactly 1 selects linear filtering, so 2 gives point; the address modes below differ
      // in that every non-zero value clamps.
      device->SetSamplerState(sampler, gfx::SamplerState::MagFilter, value == 1 ? gfx::FILTER_LINEAR : gfx::FILTER_POINT);
      break;
    case GPU_SS_MINFILTER:
      device->SetSamplerState(sampler, gfx::SamplerState::MinFilter, value == 1 ? gfx::FILTER_LINEAR : gfx::FILTER_POINT);
      break;
    case GPU_SS_ADDRESSU:
      device->SetSamplerState(sampler, gfx::SamplerState::AddressU, value != 0 ? gfx::ADDRESS_CLAMP : gfx::ADDRESS_WRAP);
      break;
    case GPU_SS_ADDRESSV:
      device->SetSamplerState(sampler, gfx::SamplerState::AddressV, value != 0 ? gfx::ADDRESS_CLAMP : gfx::ADDRESS_WRAP);
      break;
    default: break;
  }
}

// Sends just the values whose changed bit is set, then records them as applied and clears the
// bits. Without a device the sends do nothing but the bookkeeping still happens, so a device made
// later needs GPUState_ApplyAll to receive them.
void GPUState_Apply() {
  GPUState& s = g_GPUState;
  if (s.renderChanged != 0) {
    for (int32_t id = 0; id < GPU_RENDER_STATE_COUNT; ++id) {
      // The shifted 1 must be 64 bits wide, because the table has ids above 31.
      if ((s.renderChanged & (uint64_t{1} << id)) == 0) continue;
      RenderStateApply(id, s.render[id]);
      // Recorded for ids without a device state too, so that the applied copy equals the wanted
      // one for everything marked.
      s.appliedRender[id] = s.render[id];
    }
    s.renderChanged = 0;
  }
  if ((s.samplerChanged[0] | s.samplerChanged[1]) != 0) {
    for (int32_t i = 0; i < GPU_SAMPLER_VALUES; ++i) {
      // The sampler values share one flat bit set over two words: index 70 is bit 6 of word 1.
      if ((s.samplerChanged[i / 64] & (uint64_t{1} << (i % 64))) == 0) continue;
      // The flat index holds the states of sampler 0 first, then those of sampler 1 and so on; the
      // quotient gives the sampler and the remainder the state.
      SamplerStateApply(i / GPU_SAMPLER_STATE_COUNT, i % GPU_SAMPLER_STATE_COUNT, s.sampler[i]);
      s.appliedSampler[i] = s.sampler[i];
    }
    s.samplerChanged[0] = s.samplerChanged[1] = 0;
  }
  s.anyChanged = 0;
}

// Resends every value, even those equal to the applied ones, for when the device no longer holds
// what the applied copy says.
void GPUState_ApplyAll() {
  GPUState_MarkAllChanged();
  GPUState_Apply();
}

// This state has no engine id in kMappings, so GPUState_ApplyAll never sends it and
// GPUState_Reapply has to call this itself.
void RenderState_EnableNormalizeNormals() {
  if (gfx::Device* device = Graphics_Device()) device->SetRenderState(RS::NormalizeNormals, 1);
}

// False still uses the texture: it takes the texture's value alone, where true modulates with it.
// The setting goes straight to the device and is not part of g_GPUState.
void Graphics_SetTextureStageOps(bool textured) {
  gfx::Device* device = Graphics_Device();
  if (device == nullptr) return;
  if (textured) {
    device->SetTextureStageOps(gfx::TextureOp::Modulate, gfx::TextureOp::Modulate);
  } else {
    device->SetTextureStageOps(gfx::TextureOp::SelectTexture, gfx::TextureOp::SelectTexture);
  }
}

// Puts a device back into the state the engine has recorded. The settings outside g_GPUState are
// sent directly, the others are set again through their setters, and the full resend comes last so
// that it carries what those setters stored.
void GPUState_Reapply() {
  if (Graphics_Device() == nullptr) return;
  g_ShaderState.baseTextureStage = 0;
  RenderState_EnableNormalizeNormals();
  GPUState_SetRenderState(GPU_RS_BLEND, 1);
  // The depth test comes on only when 3D mode and hidden-surface removal are both set; either one
  // alone gives 0.
  GPUState_SetRenderState(GPU_RS_ZTEST, g_RenderState.mode3D && g_GPUCompanion.hiddenSurface ? 1 : 0);
  const GPUCompanion fog = g_GPUCompanion;
  // Fog start and end are cut to whole numbers on the way, so 10.75 is passed as 10.
  GPU_SetFog(fog.fogEnabled, fog.fogColour, static_cast<int32_t>(fog.fogStart), static_cast<int32_t>(fog.fogEnd));
  DeviceTexture_Bind(0, nullptr);
  GPU_SetTextureInterpolation(g_GPUCompanion.interpolation[0] != 0);
  // The stage operations change on the device at once, so quads still in the batch are drawn
  // first, under the old ones.
  Graphics_Flush();
  Graphics_SetTextureStageOps(true);
  GPU_SetTextureRepeat(g_GPUCompanion.repeat[0] != 0);
  // Marking everything changed is needed because a value equal to its applied copy would otherwise
  // not be sent, though the device may have lost it.
  GPUState_ApplyAll();
}
