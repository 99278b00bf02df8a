// A graphics device that passes every call on to the device it wraps,
// which it owns: the base of the test devices that change a few of the
// calls and pass the rest on.
#pragma once

#include <memory>

#include "platform/gfx/device.h"

namespace test_support {

// Each override hands its arguments to the wrapped device unchanged and returns that device's
// answer, so a derived class overrides just the calls it changes. The wrapped device knows nothing
// of the wrapper: a call it makes on itself doesn't come back through these overrides. A virtual
// with a default body added to gfx::Device needs a forward here too, or it would run on the
// wrapper and not reach the wrapped device.
class ForwardingDevice : public gfx::Device {
 public:
  // Takes over the pointer, which the caller must not delete afterwards. It must not be null, as
  // the forwards use it unchecked.
  explicit ForwardingDevice(gfx::Device* inner) : m_inner(inner) {}

  // A derived class that follows device state should act on the result: FrameGateDevice returns to
  // the back buffer only after a reset that succeeded.
  bool Reset(const gfx::PresentParameters& params) override { return m_inner->Reset(params); }
  // The reference is to the wrapped device's own record, not to a copy held here.
  const gfx::DeviceCaps& Caps() const override { return m_inner->Caps(); }
  bool CheckMultisample(int32_t samples) const override { return m_inner->CheckMultisample(samples); }
  void GetBackBufferSize(int32_t* width, int32_t* height) const override { m_inner->GetBackBufferSize(width, height); }
  void BeginScene() override { m_inner->BeginScene(); }
  void EndScene() override { m_inner->EndScene(); }
  bool Present() override { return m_inner->Present(); }
  void SetRenderState(gfx::RenderState state, uint32_t value) override { m_inner->SetRenderState(state, value); }
  uint32_t GetRenderState(gfx::RenderState state) const override { return m_inner->GetRenderState(state); }
  void SetSamplerState(int32_t sampler, gfx::SamplerState state, uint32_t value) override {
    m_inner->SetSamplerState(sampler, state, value);
  }
  uint32_t GetSamplerState(int32_t sampler, gfx::SamplerState state) const override {
    return m_inner->GetSamplerState(sampler, state);
  }
  void SetTextureStageOps(gfx::TextureOp colour, gfx::TextureOp alpha) override {
    m_inner->SetTextureStageOps(colour, alpha);
  }
  // Textures aren't wrapped: the pointer is the one the wrapped device made, so a derived class
  // can compare it or use it as a key, as FrameGateDevice does with its stages and stale set.
  void SetTexture(int32_t stage, gfx::Texture* texture) override { m_inner->SetTexture(stage, texture); }
  void SetTransform(gfx::Transform kind, const float matrix[16]) override { m_inner->SetTransform(kind, matrix); }
  void SetMaterial(const gfx::Material& material) override { m_inner->SetMaterial(material); }
  gfx::Material GetMaterial() const override { return m_inner->GetMaterial(); }
  bool SetLight(int32_t index, const gfx::Light& light) override { return m_inner->SetLight(index, light); }
  bool GetLight(int32_t index, gfx::Light* out) const override { return m_inner->GetLight(index, out); }
  bool LightEnable(int32_t index, bool on) override { return m_inner->LightEnable(index, on); }
  bool GetLightEnable(int32_t index) const override { return m_inner->GetLightEnable(index); }
  void SetViewport(const gfx::Viewport& viewport) override { m_inner->SetViewport(viewport); }
  gfx::Viewport GetViewport() const override { return m_inner->GetViewport(); }
  void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    m_inner->Clear(flags, colour, z, stencil);
  }
  gfx::VertexBuffer* CreateVertexBuffer(uint32_t bytes, bool dynamic) override {
    return m_inner->CreateVertexBuffer(bytes, dynamic);
  }
  // The caller gets the wrapped device's pointer and writes through it directly, so a derived
  // class sees the lock and the unlock but not the bytes written between them.
  void* Lock(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override {
    return m_inner->Lock(buffer, offset, bytes, flags);
  }
  bool Unlock(gfx::VertexBuffer* buffer) override { return m_inner->Unlock(buffer); }
  void ReleaseVertexBuffer(gfx::VertexBuffer* buffer) override { m_inner->ReleaseVertexBuffer(buffer); }
  void SetFVF(uint32_t fvf) override { m_inner->SetFVF(fvf); }
  void SetVertexLayout(const gfx::VertexLayout* layout) override { m_inner->SetVertexLayout(layout); }
  void SetStreamSource(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t stride) override {
    m_inner->SetStreamSource(buffer, offset, stride);
  }
  // This and DrawPrimitiveUP are forwarded separately, so a class that filters drawing has to
  // override both.
  void DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) override {
    m_inner->DrawPrimitive(type, startVertex, primitives);
  }
  // A derived class that leaves this call out must still bring about its effect on state:
  // FrameGateDevice clears the stream source in its place.
  void DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override {
    m_inner->DrawPrimitiveUP(type, primitives, vertices, stride);
  }
  gfx::Texture* CreateTexture(int32_t width, int32_t height, int32_t format) override {
    return m_inner->CreateTexture(width, height, format);
  }
  bool UpdateTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels,
                     int32_t pitch) override {
    return m_inner->UpdateTexture(texture, x, y, width, height, pixels, pitch);
  }
  // A class that remembers texture pointers must forget them here, since a texture made later may
  // get the same address and would inherit the old one's notes.
  void ReleaseTexture(gfx::Texture* texture) override { m_inner->ReleaseTexture(texture); }
  // Render targets are plain gfx::Texture pointers and go back through ReleaseTexture like the
  // others. This is where a derived class can note their size, as FrameGateDevice does.
  gfx::Texture* CreateRenderTarget(int32_t width, int32_t height) override {
    return m_inner->CreateRenderTarget(width, height);
  }
  // The call can fail, so a derived class should take over the new target only when the result is
  // true; otherwise its idea of the target parts from the wrapped device's.
  bool SetRenderTarget(int32_t slot, gfx::Texture* target) override { return m_inner->SetRenderTarget(slot, target); }
  gfx::Texture* GetRenderTarget(int32_t slot) const override { return m_inner->GetRenderTarget(slot); }
  bool SetDepthStencil(gfx::Texture* owner) override { return m_inner->SetDepthStencil(owner); }
  gfx::Texture* GetDepthStencil() const override { return m_inner->GetDepthStencil(); }
  // The destination is named in the call and need not be the current render target, so a class
  // that follows drawing through SetRenderTarget has to look at copies separately.
  bool StretchRect(gfx::Texture* source, const gfx::Rect& from, gfx::Texture* destination, const gfx::Rect& to,
                   bool linear) override {
    return m_inner->StretchRect(source, from, destination, to, linear);
  }
  bool ReadTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint32_t* out) override {
    return m_inner->ReadTexture(texture, x, y, width, height, out);
  }
  // Pixels reach the caller through this call or ReadTexture; a check on what is read back belongs
  // in both.
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override {
    return m_inner->ReadBackBuffer(x, y, width, height, out);
  }
  gfx::Program* CreateProgram(const char* vertexSource, const char* fragmentSource,
                              gfx::ProgramError* error) override {
    return m_inner->CreateProgram(vertexSource, fragmentSource, error);
  }
  void ReleaseProgram(gfx::Program* program) override { m_inner->ReleaseProgram(program); }
  void SetProgram(gfx::Program* program) override { m_inner->SetProgram(program); }
  int32_t ProgramUniformCount(const gfx::Program* program) const override {
    return m_inner->ProgramUniformCount(program);
  }
  const gfx::UniformInfo* ProgramUniform(const gfx::Program* program, int32_t index) const override {
    return m_inner->ProgramUniform(program, index);
  }
  bool SetUniformFloats(gfx::Program* program, int32_t index, int32_t count, const float* values) override {
    return m_inner->SetUniformFloats(program, index, count, values);
  }
  bool SetUniformInts(gfx::Program* program, int32_t index, int32_t count, const int32_t* values) override {
    return m_inner->SetUniformInts(program, index, count, values);
  }

 protected:
  // Lets a derived class reach the wrapped device without going through its own overrides, as when
  // FrameGateDevice's Clear calls Inner().Clear. It is const yet gives a device that can be
  // changed, so const methods can use it too.
  gfx::Device& Inner() const { return *m_inner; }

 private:
  // Destroyed after the derived class's destructor and members, so Inner() can still be used in
  // that destructor.
  std::unique_ptr<gfx::Device> m_inner;
};

}  // namespace test_support
