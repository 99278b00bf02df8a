// A graphics device that draws nothing and needs no GL context: it keeps
// what a caller can read back as the GL device does (render and sampler
// states with their reset values, the material and lights, the viewport,
// the back-buffer size of its present parameters, the render targets and
// the depth owner), its textures and render targets are objects of their
// size and format that take the same arguments the GL device takes, its
// vertex buffers are plain memory that Lock hands out, and its programs list
// the uniforms their sources declare and use. Its caps are those the GL
// device reports on the software driver of the test machines.
//
// Nothing is drawn, so there are no pixels to read back: every read of
// drawn pixels (ReadBackBuffer, ReadTexture of a render target) calls the
// device's refusal, which answers for it (by default false, as a read that
// failed). The texels sent to a plain texture are not kept either: reading
// them fails without the refusal, since the renderer reads them for its own
// ends (what a picture is drawn from, not the picture).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"

class NullDevice final : public gfx::Device {
 public:
  // What the GL device's context names on the test machines' software
  // driver, for the adapters and the adapter map.
  static const char* RendererName();
  static const char* VendorName();
  static const char* VersionText();

  explicit NullDevice(const gfx::PresentParameters& params = {}, bool (*refuseRead)() = nullptr);
  ~NullDevice() override;

  // A vertex buffer's bytes (what a draw from it reads); null for a buffer
  // of another device.
  const std::vector<uint8_t>* Bytes(const gfx::VertexBuffer* buffer) const;

  bool Reset(const gfx::PresentParameters& params) override;
  const gfx::DeviceCaps& Caps() const override { return m_caps; }
  bool CheckMultisample(int32_t samples) const override;
  void GetBackBufferSize(int32_t* width, int32_t* height) const override;
  void BeginScene() override {}
  void EndScene() override {}
  bool Present() override { return true; }
  void SetRenderState(gfx::RenderState state, uint32_t value) override;
  uint32_t GetRenderState(gfx::RenderState state) const override;
  void SetSamplerState(int32_t sampler, gfx::SamplerState state, uint32_t value) override;
  uint32_t GetSamplerState(int32_t sampler, gfx::SamplerState state) const override;
  void SetTextureStageOps(gfx::TextureOp, gfx::TextureOp) override {}
  void SetTexture(int32_t, gfx::Texture*) override {}
  void SetTransform(gfx::Transform, const float[16]) override {}
  void SetMaterial(const gfx::Material& material) override { m_material = material; }
  gfx::Material GetMaterial() const override { return m_material; }
  bool SetLight(int32_t index, const gfx::Light& light) override;
  bool GetLight(int32_t index, gfx::Light* out) const override;
  bool LightEnable(int32_t index, bool on) override;
  bool GetLightEnable(int32_t index) const override;
  void SetViewport(const gfx::Viewport& viewport) override { m_viewport = viewport; }
  gfx::Viewport GetViewport() const override { return m_viewport; }
  void Clear(uint32_t, uint32_t, float, uint32_t) override {}
  gfx::VertexBuffer* CreateVertexBuffer(uint32_t bytes, bool dynamic) override;
  void* Lock(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override;
  bool Unlock(gfx::VertexBuffer* buffer) override;
  void ReleaseVertexBuffer(gfx::VertexBuffer* buffer) override;
  void SetFVF(uint32_t) override {}
  void SetVertexLayout(const gfx::VertexLayout*) override {}
  void SetStreamSource(gfx::VertexBuffer*, uint32_t, uint32_t) override {}
  void DrawPrimitive(int32_t, uint32_t, uint32_t) override {}
  void DrawPrimitiveUP(int32_t, uint32_t, const void*, uint32_t) override {}
  gfx::Texture* CreateTexture(int32_t width, int32_t height, int32_t format) override;
  bool UpdateTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                     const void* pixels, int32_t pitch) override;
  void ReleaseTexture(gfx::Texture* texture) override;
  gfx::Texture* CreateRenderTarget(int32_t width, int32_t height) override;
  bool SetRenderTarget(int32_t slot, gfx::Texture* target) override;
  gfx::Texture* GetRenderTarget(int32_t slot) const override;
  bool SetDepthStencil(gfx::Texture* owner) override;
  gfx::Texture* GetDepthStencil() const override;
  bool StretchRect(gfx::Texture* source, const gfx::Rect& from, gfx::Texture* destination, const gfx::Rect& to,
                   bool linear) override;
  bool ReadTexture(gfx::Texture* texture, int32_t, int32_t, int32_t, int32_t, uint32_t*) override;
  bool ReadBackBuffer(int32_t, int32_t, int32_t, int32_t, uint32_t*) override { return m_refuseRead(); }
  gfx::Program* CreateProgram(const char* vertexSource, const char* fragmentSource, gfx::ProgramError* error) override;
  void ReleaseProgram(gfx::Program* program) override;
  void SetProgram(gfx::Program*) override {}
  int32_t ProgramUniformCount(const gfx::Program* program) const override;
  const gfx::UniformInfo* ProgramUniform(const gfx::Program* program, int32_t index) const override;
  bool SetUniformFloats(gfx::Program* program, int32_t index, int32_t count, const float* values) override;
  bool SetUniformInts(gfx::Program* program, int32_t index, int32_t count, const int32_t* values) override;

 private:
  struct Buffer;
  struct Surface;
  struct Shader;
  static constexpr int32_t kMaxTargets = 4;

  Buffer* Own(const gfx::VertexBuffer* buffer) const;
  void SetDefaults();

  bool (*m_refuseRead)();
  gfx::DeviceCaps m_caps;
  gfx::PresentParameters m_params;
  int32_t m_backWidth = 1, m_backHeight = 1, m_backSamples = 0;
  gfx::Viewport m_viewport;
  uint32_t m_rs[static_cast<int>(gfx::RenderState::Count)] = {};
  uint32_t m_ss[gfx::kMaxSamplers][static_cast<int>(gfx::SamplerState::Count)] = {};
  gfx::Material m_material;
  gfx::Light m_lights[gfx::kMaxLights];
  bool m_lightEnabled[gfx::kMaxLights] = {};
  std::vector<std::unique_ptr<Buffer>> m_buffers;
  std::vector<std::unique_ptr<Surface>> m_surfaces;
  std::vector<std::unique_ptr<Shader>> m_shaders;
  Surface* m_targets[kMaxTargets] = {};
  Surface* m_depthOwner = nullptr;
};
