// What the device, the frame and the batch ask of the renderer's modules
// that sit on top of them: textures, surfaces and render targets, frame
// statistics and the debug overlay, shaders and vertex formats. Each of
// those modules fills its entries when the renderer starts (Render_Install
// and the module's own start-up); an entry it leaves null does what is
// written beside it.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDeviceTexture;  // a texture record of the texture table
namespace gfx {
struct VertexLayout;
}

struct SRendererHooks {
  // ---- textures
  // The record of a texture id. Null: no texture (the batch draws white).
  SDeviceTexture* (*Texture_GetRecord)(int32_t id) = nullptr;
  // Binds a record (null: none) to a sampler stage. Null: the stage is
  // bound to no texture.
  void (*DeviceTexture_Bind)(int32_t stage, SDeviceTexture* texture) = nullptr;
  // Start-up: the texture table emptied; the 1 x 1 white texture made (and
  // freed at shut-down); the debug font loaded (and released).
  void (*Texture_ClearTable)() = nullptr;
  void (*WhiteTexture_Create)() = nullptr;
  void (*WhiteTexture_Free)() = nullptr;
  void (*DebugFont_Load)() = nullptr;
  void (*DebugFont_Release)() = nullptr;
  // Shut-down: every texture record and slot freed.
  void (*Texture_Shutdown)() = nullptr;

  // ---- surfaces and render targets
  // The texture id of a surface (-1 for none). Null: no surface exists.
  int32_t (*Surface_GetTexture)(int32_t surface) = nullptr;
  // Every surface freed (before each reset and at shut-down).
  void (*Surface_FreeAll)() = nullptr;
  // Every saved render-target set popped (the stack emptied).
  void (*RenderTarget_PopAll)() = nullptr;
  // The end of a scene: with one saved set it is restored, with more the
  // stack is emptied. Null: RenderTarget_PopAll.
  void (*RenderTarget_Settle)() = nullptr;
  // Whether a saved entry of the render-target stack names the record (it
  // must not be freed then). Null: none does.
  bool (*RenderTarget_IsSaved)(const SDeviceTexture* texture) = nullptr;
  // The record leaves every current render-target slot (it is about to be
  // freed or released). Null: nothing to do.
  void (*RenderTarget_Forget)(SDeviceTexture* texture) = nullptr;

  // ---- frame statistics and the debug overlay
  void (*FrameStats_Reset)() = nullptr;
  void (*FrameStats_BeginFrame)() = nullptr;
  // Ends the frame's statistics and draws the overlay.
  void (*FrameStats_EndFrame)() = nullptr;

  // ---- shaders
  // The stage the batch binds its texture to (the current shader's base
  // texture). Null: 0.
  int32_t (*Shader_BaseTextureStage)() = nullptr;
  void (*Shader_ResetBaseTextureStage)() = nullptr;
  // Whether a shader is current, and switching to none and back (the
  // manual clear draws without one). Null: no shader.
  void* (*Shader_GetCurrent)() = nullptr;
  void (*Shader_SetCurrent)(void* shader) = nullptr;
  // Hands the current shader the matrix store (view, projection, world,
  // world x view, world x view x projection).
  void (*Shader_SetMatrices)(const float store[5][16]) = nullptr;
  // Shut-down: every shader's device program released before the device
  // goes.
  void (*Shaders_ReleaseNative)() = nullptr;

  // ---- vertex formats
  // The stride and layout of a user vertex format id (bit 24 set); false
  // for an unknown id. Null: unknown.
  bool (*VertexFormat_Get)(uint32_t id, uint32_t* stride, const gfx::VertexLayout** layout) = nullptr;
  // The user vertex buffers and formats freed at shut-down.
  void (*VertexBuffers_FreeAll)() = nullptr;
};
extern SRendererHooks g_RendererHooks;
