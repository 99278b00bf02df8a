// A graphics device that writes down every call made to it, in order, and
// passes it on to an inner device: a real GL device, for tests that also
// read pixels back, or (without one) a NullDevice, which keeps the states
// it is given, draws nothing and reads no pixels back; there the device
// also keeps the vertex bytes each draw read.
//
// Set `failLocks` to make every Lock answer null, `failResets` to make
// Reset fail (after the inner device is left alone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "support/null_device.h"

struct DeviceCall {
  std::string name;
  std::vector<int64_t> args;
};

class RecordingDevice final : public gfx::Device {
 public:
  explicit RecordingDevice(gfx::Device* inner = nullptr, const gfx::PresentParameters& params = {});
  ~RecordingDevice() override;

  std::vector<DeviceCall> calls;
  bool failLocks = false;
  int failResets = 0;  // resets still to fail
  // What a draw read, one entry per draw: the vertex bytes (over a NullDevice only),
  // and beside them the vertex stride and the texture of stage 0.
  std::vector<std::vector<uint8_t>> drawnBytes;
  std::vector<uint32_t> drawnStrides;
  std::vector<gfx::Texture*> drawnTextures;

  // The calls of one name, in order, and their count.
  std::vector<DeviceCall> CallsOf(const std::string& name) const;
  int Count(const std::string& name) const;
  void ClearCalls() {
    calls.clear();
    drawnBytes.clear();
    drawnStrides.clear();
    drawnTextures.clear();
  }
  gfx::Device* inner() const { return m_inner.get(); }

  bool Reset(const gfx::PresentParameters& params) override;
  const gfx::DeviceCaps& Caps() const override;
  bool CheckMultisample(int32_t samples) const override;
  void GetBackBufferSize(int32_t* width, int32_t* height) const override;
  bool DrawsIntoWindow() const override { return m_inner->DrawsIntoWindow(); }
  // Passed on without being written down: it changes no state.
  void NoteNextDrawVertices(const void* vertices, uint32_t count, uint32_t stride) override {
    m_inner->NoteNextDrawVertices(vertices, count, stride);
  }
  void BeginScene() override;
  void EndScene() override;
  bool Present() override;
  void SetRenderState(gfx::RenderState state, uint32_t value) override;
  uint32_t GetRenderState(gfx::RenderState state) const override;
  void SetSamplerState(int32_t sampler, gfx::SamplerState state, uint32_t value) override;
  uint32_t GetSamplerState(int32_t sampler, gfx::SamplerState state) const override;
  void SetTextureStageOps(gfx::TextureOp colour, gfx::TextureOp alpha) override;
  void SetTexture(int32_t stage, gfx::Texture* texture) override;
  void SetTransform(gfx::Transform kind, const float matrix[16]) override;
  void SetMaterial(const gfx::Material& material) override;
  gfx::Material GetMaterial() const override;
  bool SetLight(int32_t index, const gfx::Light& light) override;
  bool GetLight(int32_t index, gfx::Light* out) const override;
  bool LightEnable(int32_t index, bool on) override;
  bool GetLightEnable(int32_t index) const override;
  void SetViewport(const gfx::Viewport& viewport) override;
  gfx::Viewport GetViewport() const override;
  void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  gfx::VertexBuffer* CreateVertexBuffer(uint32_t bytes, bool dynamic) override;
  void* Lock(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override;
  bool Unlock(gfx::VertexBuffer* buffer) override;
  void ReleaseVertexBuffer(gfx::VertexBuffer* buffer) override;
  void SetFVF(uint32_t fvf) override;
  void SetVertexLayout(const gfx::VertexLayout* layout) override;
  void SetStreamSource(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  void DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) override;
  void DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override;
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
  bool ReadTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint32_t* out) override;
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  gfx::Program* CreateProgram(const char* vertexSource, const char* fragmentSource, gfx::ProgramError* error) override;
  void ReleaseProgram(gfx::Program* program) override;
  void SetProgram(gfx::Program* program) override;
  int32_t ProgramUniformCount(const gfx::Program* program) const override;
  const gfx::UniformInfo* ProgramUniform(const gfx::Program* program, int32_t index) const override;
  bool SetUniformFloats(gfx::Program* program, int32_t index, int32_t count, const float* values) override;
  bool SetUniformInts(gfx::Program* program, int32_t index, int32_t count, const int32_t* values) override;

 private:
  void Note(const char* name, std::vector<int64_t> args);

  std::unique_ptr<gfx::Device> m_inner;
  NullDevice* m_null = nullptr;  // the inner device when none was given
  gfx::VertexBuffer* m_stream = nullptr;
  uint32_t m_streamOffset = 0;
  uint32_t m_streamStride = 0;
  gfx::Texture* m_stage0 = nullptr;
};
