// Sending the GPU state block to the device: the engine's render-state ids
// and values through small converters into device render states, samplers
// 0-7 (states 0-3) into the device's samplers, and the full re-application
// after the device is made or reset.
//
// Main thread only; nothing is sent without a device.
#pragma once

#include <cstdint>

// Sends every changed state, in ascending order, and clears the marks.
void GPUState_Apply();
// Marks every render state and sampler 0's states changed and sends them.
void GPUState_ApplyAll();
// The full re-application after device creation and each reset (stage 0
// back to the base stage, blending on, fog again, stage 0 unbound, texture
// interpolation and repeat from the companion values, then everything).
void GPUState_Reapply();
// One state to the device. Ids without a device state send nothing.
void RenderStateApply(int32_t id, uint32_t value);
void SamplerStateApply(int32_t sampler, int32_t state, uint32_t value);
void RenderState_EnableNormalizeNormals();
// Stage 0's operations: textured, colour and alpha modulate the texture by
// the diffuse colour; not textured, both select the texture.
void Graphics_SetTextureStageOps(bool textured);

// Engine values to device values.
int32_t RenderState_ConvertBlend(int32_t value);
int32_t RenderState_ConvertCull(int32_t value);
int32_t RenderState_ConvertFill(int32_t value);
int32_t RenderState_ConvertShade(int32_t value);
int32_t RenderState_ConvertFogMode(int32_t value);
int32_t RenderState_ConvertCmpFunc(int32_t value);
int32_t RenderState_ConvertStencilOp(int32_t value);
