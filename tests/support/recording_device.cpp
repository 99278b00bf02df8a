#include "support/recording_device.h"

#include <algorithm>
#include <cstring>

struct RecordingDevice::Buffer {
  std::vector<uint8_t> data;
  bool locked = false;
};

namespace {

uint32_t VertexCount(int32_t type, uint32_t primitives) {
  switch (type) {
    case 1: return primitives;
    case 2: return primitives * 2;
    case 3: return primitives + 1;
    case 4: return primitives * 3;
    default: return primitives + 2;
  }
}

int64_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

RecordingDevice::RecordingDevice(gfx::Device* inner, const gfx::PresentParameters& params)
    : m_inner(inner), m_params(params) {
  m_caps.maxTextureWidth = m_caps.maxTextureHeight = 8192;
  m_caps.maxSimultaneousRenderTargets = 8;
  m_caps.vertexShaderVersion = m_caps.pixelShaderVersion = 0x300;
  m_caps.tableFog = m_caps.vertexFog = true;
  m_caps.maxSamples = 4;
  m_viewport.width = params.backBufferWidth;
  m_viewport.height = params.backBufferHeight;
}

RecordingDevice::~RecordingDevice() = default;

void RecordingDevice::Note(const char* name, std::vector<int64_t> args) { calls.push_back({name, std::move(args)}); }

RecordingDevice::Buffer* RecordingDevice::Own(gfx::VertexBuffer* buffer) const {
  for (const auto& b : m_buffers) {
    if (reinterpret_cast<gfx::VertexBuffer*>(b.get()) == buffer) return b.get();
  }
  return nullptr;
}

std::vector<DeviceCall> RecordingDevice::CallsOf(const std::string& name) const {
  std::vector<DeviceCall> out;
  for (const DeviceCall& c : calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

int RecordingDevice::Count(const std::string& name) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const DeviceCall& c) { return c.name == name; }));
}

bool RecordingDevice::Reset(const gfx::PresentParameters& p) {
  Note("Reset", {p.backBufferWidth, p.backBufferHeight, p.multisample, p.depthStencilFormat, p.immediate ? 1 : 0,
                 p.swapEffect});
  if (failResets > 0) {
    --failResets;
    return false;
  }
  if (m_inner != nullptr && !m_inner->Reset(p)) return false;
  m_params = p;
  m_viewport = gfx::Viewport{};
  m_viewport.width = p.backBufferWidth;
  m_viewport.height = p.backBufferHeight;
  return true;
}

const gfx::DeviceCaps& RecordingDevice::Caps() const { return m_inner != nullptr ? m_inner->Caps() : m_caps; }

bool RecordingDevice::CheckMultisample(int32_t samples) const {
  if (m_inner != nullptr) return m_inner->CheckMultisample(samples);
  return samples == 0 || (samples >= 2 && samples <= m_caps.maxSamples);
}

void RecordingDevice::GetBackBufferSize(int32_t* width, int32_t* height) const {
  if (m_inner != nullptr) {
    m_inner->GetBackBufferSize(width, height);
    return;
  }
  *width = m_params.backBufferWidth;
  *height = m_params.backBufferHeight;
}

void RecordingDevice::BeginScene() {
  Note("BeginScene", {});
  if (m_inner != nullptr) m_inner->BeginScene();
}

void RecordingDevice::EndScene() {
  Note("EndScene", {});
  if (m_inner != nullptr) m_inner->EndScene();
}

bool RecordingDevice::Present() {
  Note("Present", {});
  return m_inner == nullptr || m_inner->Present();
}

void RecordingDevice::SetRenderState(gfx::RenderState state, uint32_t value) {
  Note("SetRenderState", {static_cast<int64_t>(state), value});
  m_rs[static_cast<int>(state)] = value;
  if (m_inner != nullptr) m_inner->SetRenderState(state, value);
}

uint32_t RecordingDevice::GetRenderState(gfx::RenderState state) const { return m_rs[static_cast<int>(state)]; }

void RecordingDevice::SetSamplerState(int32_t sampler, gfx::SamplerState state, uint32_t value) {
  Note("SetSamplerState", {sampler, static_cast<int64_t>(state), value});
  if (sampler >= 0 && sampler < gfx::kMaxSamplers) m_ss[sampler][static_cast<int>(state)] = value;
  if (m_inner != nullptr) m_inner->SetSamplerState(sampler, state, value);
}

uint32_t RecordingDevice::GetSamplerState(int32_t sampler, gfx::SamplerState state) const {
  return sampler >= 0 && sampler < gfx::kMaxSamplers ? m_ss[sampler][static_cast<int>(state)] : 0;
}

void RecordingDevice::SetTextureStageOps(gfx::TextureOp colour, gfx::TextureOp alpha) {
  Note("SetTextureStageOps", {static_cast<int64_t>(colour), static_cast<int64_t>(alpha)});
  if (m_inner != nullptr) m_inner->SetTextureStageOps(colour, alpha);
}

void RecordingDevice::SetTexture(int32_t stage, gfx::Texture* texture) {
  Note("SetTexture", {stage, static_cast<int64_t>(reinterpret_cast<intptr_t>(texture))});
  if (m_inner != nullptr) m_inner->SetTexture(stage, texture);
}

void RecordingDevice::SetTransform(gfx::Transform kind, const float m[16]) {
  std::vector<int64_t> args = {static_cast<int64_t>(kind)};
  for (int i = 0; i < 16; ++i) args.push_back(Bits(m[i]));
  Note("SetTransform", std::move(args));
  if (m_inner != nullptr) m_inner->SetTransform(kind, m);
}

void RecordingDevice::SetMaterial(const gfx::Material& material) {
  Note("SetMaterial", {});
  m_material = material;
  if (m_inner != nullptr) m_inner->SetMaterial(material);
}

gfx::Material RecordingDevice::GetMaterial() const { return m_material; }

bool RecordingDevice::SetLight(int32_t index, const gfx::Light& light) {
  Note("SetLight", {index, light.type});
  if (index < 0 || index >= gfx::kMaxLights) return false;
  m_lights[index] = light;
  return m_inner == nullptr || m_inner->SetLight(index, light);
}

bool RecordingDevice::GetLight(int32_t index, gfx::Light* out) const {
  if (index < 0 || index >= gfx::kMaxLights || out == nullptr) return false;
  *out = m_lights[index];
  return true;
}

bool RecordingDevice::LightEnable(int32_t index, bool on) {
  Note("LightEnable", {index, on ? 1 : 0});
  if (index < 0 || index >= gfx::kMaxLights) return false;
  m_lightEnabled[index] = on;
  return m_inner == nullptr || m_inner->LightEnable(index, on);
}

bool RecordingDevice::GetLightEnable(int32_t index) const {
  return index >= 0 && index < gfx::kMaxLights && m_lightEnabled[index];
}

void RecordingDevice::SetViewport(const gfx::Viewport& v) {
  Note("SetViewport", {v.x, v.y, v.width, v.height});
  m_viewport = v;
  if (m_inner != nullptr) m_inner->SetViewport(v);
}

gfx::Viewport RecordingDevice::GetViewport() const { return m_viewport; }

void RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  Note("Clear", {flags, colour, Bits(z), stencil});
  if (m_inner != nullptr) m_inner->Clear(flags, colour, z, stencil);
}

gfx::VertexBuffer* RecordingDevice::CreateVertexBuffer(uint32_t bytes, bool dynamic) {
  Note("CreateVertexBuffer", {bytes, dynamic ? 1 : 0});
  if (m_inner != nullptr) return m_inner->CreateVertexBuffer(bytes, dynamic);
  auto b = std::make_unique<Buffer>();
  b->data.assign(bytes, 0);
  m_buffers.push_back(std::move(b));
  return reinterpret_cast<gfx::VertexBuffer*>(m_buffers.back().get());
}

void* RecordingDevice::Lock(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) {
  Note("Lock", {offset, bytes, flags});
  if (failLocks) return nullptr;
  if (m_inner != nullptr) return m_inner->Lock(buffer, offset, bytes, flags);
  Buffer* b = Own(buffer);
  if (b == nullptr || b->locked || offset > b->data.size()) return nullptr;
  b->locked = true;
  return b->data.data() + offset;
}

bool RecordingDevice::Unlock(gfx::VertexBuffer* buffer) {
  Note("Unlock", {});
  if (m_inner != nullptr) return m_inner->Unlock(buffer);
  Buffer* b = Own(buffer);
  if (b == nullptr) return false;
  b->locked = false;
  return true;
}

void RecordingDevice::ReleaseVertexBuffer(gfx::VertexBuffer* buffer) {
  Note("ReleaseVertexBuffer", {});
  if (m_inner != nullptr) {
    m_inner->ReleaseVertexBuffer(buffer);
    return;
  }
  Buffer* b = Own(buffer);
  if (m_stream == b) m_stream = nullptr;
  m_buffers.erase(std::remove_if(m_buffers.begin(), m_buffers.end(), [&](const auto& p) { return p.get() == b; }),
                  m_buffers.end());
}

void RecordingDevice::SetFVF(uint32_t fvf) {
  Note("SetFVF", {fvf});
  if (m_inner != nullptr) m_inner->SetFVF(fvf);
}

void RecordingDevice::SetVertexLayout(const gfx::VertexLayout* layout) {
  Note("SetVertexLayout", {static_cast<int64_t>(reinterpret_cast<intptr_t>(layout))});
  if (m_inner != nullptr) m_inner->SetVertexLayout(layout);
}

void RecordingDevice::SetStreamSource(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  Note("SetStreamSource", {offset, stride});
  m_stream = m_inner == nullptr ? Own(buffer) : nullptr;
  m_streamOffset = offset;
  m_streamStride = stride;
  if (m_inner != nullptr) m_inner->SetStreamSource(buffer, offset, stride);
}

void RecordingDevice::DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) {
  Note("DrawPrimitive", {type, startVertex, primitives, m_streamOffset, m_streamStride});
  if (m_inner != nullptr) {
    m_inner->DrawPrimitive(type, startVertex, primitives);
    return;
  }
  std::vector<uint8_t> bytes;
  if (m_stream != nullptr) {
    const size_t from = m_streamOffset + static_cast<size_t>(startVertex) * m_streamStride;
    const size_t size = static_cast<size_t>(VertexCount(type, primitives)) * m_streamStride;
    if (from + size <= m_stream->data.size()) bytes.assign(m_stream->data.begin() + from, m_stream->data.begin() + from + size);
  }
  drawnBytes.push_back(std::move(bytes));
}

void RecordingDevice::DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) {
  Note("DrawPrimitiveUP", {type, primitives, stride});
  if (m_inner != nullptr) {
    m_inner->DrawPrimitiveUP(type, primitives, vertices, stride);
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(vertices);
  drawnBytes.emplace_back(p, p + static_cast<size_t>(VertexCount(type, primitives)) * stride);
}

gfx::Texture* RecordingDevice::CreateTexture(int32_t width, int32_t height, int32_t format) {
  Note("CreateTexture", {width, height, format});
  return m_inner != nullptr ? m_inner->CreateTexture(width, height, format) : nullptr;
}

bool RecordingDevice::UpdateTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                    const void* pixels, int32_t pitch) {
  Note("UpdateTexture", {x, y, width, height});
  return m_inner != nullptr && m_inner->UpdateTexture(texture, x, y, width, height, pixels, pitch);
}

void RecordingDevice::ReleaseTexture(gfx::Texture* texture) {
  Note("ReleaseTexture", {});
  if (m_inner != nullptr) m_inner->ReleaseTexture(texture);
}

gfx::Texture* RecordingDevice::CreateRenderTarget(int32_t width, int32_t height) {
  Note("CreateRenderTarget", {width, height});
  return m_inner != nullptr ? m_inner->CreateRenderTarget(width, height) : nullptr;
}

bool RecordingDevice::SetRenderTarget(int32_t slot, gfx::Texture* target) {
  Note("SetRenderTarget", {slot, static_cast<int64_t>(reinterpret_cast<intptr_t>(target))});
  return m_inner != nullptr && m_inner->SetRenderTarget(slot, target);
}

gfx::Texture* RecordingDevice::GetRenderTarget(int32_t slot) const {
  return m_inner != nullptr ? m_inner->GetRenderTarget(slot) : nullptr;
}

bool RecordingDevice::SetDepthStencil(gfx::Texture* owner) {
  Note("SetDepthStencil", {static_cast<int64_t>(reinterpret_cast<intptr_t>(owner))});
  return m_inner != nullptr && m_inner->SetDepthStencil(owner);
}

gfx::Texture* RecordingDevice::GetDepthStencil() const {
  return m_inner != nullptr ? m_inner->GetDepthStencil() : nullptr;
}

bool RecordingDevice::StretchRect(gfx::Texture* source, const gfx::Rect& from, gfx::Texture* destination,
                                  const gfx::Rect& to, bool linear) {
  Note("StretchRect", {from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, linear});
  return m_inner != nullptr && m_inner->StretchRect(source, from, destination, to, linear);
}

bool RecordingDevice::ReadTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint32_t* out) {
  Note("ReadTexture", {x, y, width, height});
  return m_inner != nullptr && m_inner->ReadTexture(texture, x, y, width, height, out);
}

bool RecordingDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  return m_inner != nullptr && m_inner->ReadBackBuffer(x, y, width, height, out);
}

gfx::Program* RecordingDevice::CreateProgram(const char* vertexSource, const char* fragmentSource,
                                             gfx::ProgramError* error) {
  Note("CreateProgram", {});
  return m_inner != nullptr ? m_inner->CreateProgram(vertexSource, fragmentSource, error) : nullptr;
}

void RecordingDevice::ReleaseProgram(gfx::Program* program) {
  Note("ReleaseProgram", {program != nullptr});
  if (m_inner != nullptr) m_inner->ReleaseProgram(program);
}

void RecordingDevice::SetProgram(gfx::Program* program) {
  Note("SetProgram", {program != nullptr});
  if (m_inner != nullptr) m_inner->SetProgram(program);
}

int32_t RecordingDevice::ProgramUniformCount(const gfx::Program* program) const {
  return m_inner != nullptr ? m_inner->ProgramUniformCount(program) : 0;
}

const gfx::UniformInfo* RecordingDevice::ProgramUniform(const gfx::Program* program, int32_t index) const {
  return m_inner != nullptr ? m_inner->ProgramUniform(program, index) : nullptr;
}

bool RecordingDevice::SetUniformFloats(gfx::Program* program, int32_t index, int32_t count, const float* values) {
  Note("SetUniformFloats", {index, count});
  return m_inner != nullptr && m_inner->SetUniformFloats(program, index, count, values);
}

bool RecordingDevice::SetUniformInts(gfx::Program* program, int32_t index, int32_t count, const int32_t* values) {
  Note("SetUniformInts", {index, count});
  return m_inner != nullptr && m_inner->SetUniformInts(program, index, count, values);
}
