/*
 * Wraps an inner device: calls that set, create, release, draw or clear are noted in `calls` and
 * then forwarded, while the state getters are forwarded without a note. SetStreamSource and
 * SetTexture also leave the current stream and the stage 0 texture in members, which later draws
 * read. When the device made its own NullDevice, each draw adds one entry to each of the three
 * drawn lists, so the same index in all three means the same draw.
 */
#include "support/recording_device.h"

#include <algorithm>
#include <cstring>

namespace {

// Vertices a draw reads for its primitive count: 10 primitives take 30 vertices for type 4, 11 for
// type 3 and 12 for the types that fall to the default.
uint32_t VertexCount(int32_t type, uint32_t primitives) {
  switch (type) {
    case 1: return primitives;
    case 2: return primitives * 2;
    case 3: return primitives + 1;
    case 4: return primitives * 3;
    default: return primitives + 2;
  }
}

// The float's exact bit pattern as a non-negative number, so that noted floats compare exactly:
// 1.0f gives 0x3F800000. 0.0f and -0.0f come out different.
int64_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

// Takes ownership of the given device. `params` is used only when none is given; m_null then
// points at the NullDevice that m_inner owns, and its being non-null is what switches on the
// keeping of vertex bytes.
RecordingDevice::RecordingDevice(gfx::Device* inner, const gfx::PresentParameters& params) : m_inner(inner) {
  if (m_inner == nullptr) {
    m_null = new NullDevice(params);
    m_inner.reset(m_null);
  }
}

RecordingDevice::~RecordingDevice() = default;

void RecordingDevice::Note(const char* name, std::vector<int64_t> args) { calls.push_back({name, std::move(args)}); }

// Hands back copies, so the result outlives a later ClearCalls.
std::vector<DeviceCall> RecordingDevice::CallsOf(const std::string& name) const {
  std::vector<DeviceCall> out;
  for (const DeviceCall& c : calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

int RecordingDevice::Count(const std::string& name) const {
  // The whole name must match: counting "DrawPrimitive" leaves out "DrawPrimitiveUP".
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const DeviceCall& c) { return c.name == name; }));
}

bool RecordingDevice::Reset(const gfx::PresentParameters& p) {
  // Noted before the failure check, so a reset that is made to fail still shows among the calls.
  Note("Reset", {p.backBufferWidth, p.backBufferHeight, p.multisample, p.depthStencilFormat, p.immediate ? 1 : 0,
                 p.swapEffect});
  // With failResets at 2, two resets answer false and the third reaches the inner device.
  if (failResets > 0) {
    --failResets;
    return false;
  }
  return m_inner->Reset(p);
}

const gfx::DeviceCaps& RecordingDevice::Caps() const { return m_inner->Caps(); }

bool RecordingDevice::CheckMultisample(int32_t samples) const { return m_inner->CheckMultisample(samples); }

void RecordingDevice::GetBackBufferSize(int32_t* width, int32_t* height) const {
  m_inner->GetBackBufferSize(width, height);
}

void RecordingDevice::BeginScene() {
  Note("BeginScene", {});
  m_inner->BeginScene();
}

void RecordingDevice::EndScene() {
  Note("EndScene", {});
  m_inner->EndScene();
}

bool RecordingDevice::Present() {
  Note("Present", {});
  return m_inner->Present();
}

void RecordingDevice::SetRenderState(gfx::RenderState state, uint32_t value) {
  // The unsigned value is widened, not sign-extended: 0xFFFFFFFF is noted as 4294967295.
  Note("SetRenderState", {static_cast<int64_t>(state), value});
  m_inner->SetRenderState(state, value);
}

uint32_t RecordingDevice::GetRenderState(gfx::RenderState state) const { return m_inner->GetRenderState(state); }

void RecordingDevice::SetSamplerState(int32_t sampler, gfx::SamplerState state, uint32_t value) {
  Note("SetSamplerState", {sampler, static_cast<int64_t>(state), value});
  m_inner->SetSamplerState(sampler, state, value);
}

uint32_t RecordingDevice::GetSamplerState(int32_t sampler, gfx::SamplerState state) const {
  return m_inner->GetSamplerState(sampler, state);
}

void RecordingDevice::SetTextureStageOps(gfx::TextureOp colour, gfx::TextureOp alpha) {
  Note("SetTextureStageOps", {static_cast<int64_t>(colour), static_cast<int64_t>(alpha)});
  m_inner->SetTextureStageOps(colour, alpha);
}

void RecordingDevice::SetTexture(int32_t stage, gfx::Texture* texture) {
  // The texture is noted by its address, 0 for null; a test compares it with the same cast of its
  // own pointer.
  Note("SetTexture", {stage, static_cast<int64_t>(reinterpret_cast<intptr_t>(texture))});
  // Other stages are forwarded but not remembered for the draws.
  if (stage == 0) m_stage0 = texture;
  m_inner->SetTexture(stage, texture);
}

void RecordingDevice::SetTransform(gfx::Transform kind, const float m[16]) {
  // Seventeen arguments in all: the kind, then the sixteen matrix elements as float bits in the
  // order given.
  std::vector<int64_t> args = {static_cast<int64_t>(kind)};
  for (int i = 0; i < 16; ++i) args.push_back(Bits(m[i]));
  Note("SetTransform", std::move(args));
  m_inner->SetTransform(kind, m);
}

void RecordingDevice::SetMaterial(const gfx::Material& material) {
  // Just the fact of the call is noted; the values can be read back through GetMaterial.
  Note("SetMaterial", {});
  m_inner->SetMaterial(material);
}

gfx::Material RecordingDevice::GetMaterial() const { return m_inner->GetMaterial(); }

bool RecordingDevice::SetLight(int32_t index, const gfx::Light& light) {
  // Of the light, its type alone is noted.
  Note("SetLight", {index, light.type});
  return m_inner->SetLight(index, light);
}

bool RecordingDevice::GetLight(int32_t index, gfx::Light* out) const { return m_inner->GetLight(index, out); }

bool RecordingDevice::LightEnable(int32_t index, bool on) {
  Note("LightEnable", {index, on ? 1 : 0});
  return m_inner->LightEnable(index, on);
}

bool RecordingDevice::GetLightEnable(int32_t index) const { return m_inner->GetLightEnable(index); }

void RecordingDevice::SetViewport(const gfx::Viewport& v) {
  Note("SetViewport", {v.x, v.y, v.width, v.height});
  m_inner->SetViewport(v);
}

gfx::Viewport RecordingDevice::GetViewport() const { return m_inner->GetViewport(); }

void RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  // z goes in as its bits, since as a whole number 0.5 would become 0.
  Note("Clear", {flags, colour, Bits(z), stencil});
  m_inner->Clear(flags, colour, z, stencil);
}

gfx::VertexBuffer* RecordingDevice::CreateVertexBuffer(uint32_t bytes, bool dynamic) {
  Note("CreateVertexBuffer", {bytes, dynamic ? 1 : 0});
  return m_inner->CreateVertexBuffer(bytes, dynamic);
}

void* RecordingDevice::Lock(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) {
  Note("Lock", {offset, bytes, flags});
  // The failed lock is already noted, and the inner buffer has not been locked.
  if (failLocks) return nullptr;
  return m_inner->Lock(buffer, offset, bytes, flags);
}

bool RecordingDevice::Unlock(gfx::VertexBuffer* buffer) {
  Note("Unlock", {});
  return m_inner->Unlock(buffer);
}

void RecordingDevice::ReleaseVertexBuffer(gfx::VertexBuffer* buffer) {
  Note("ReleaseVertexBuffer", {});
  // Forgets the buffer before it is released, so a later draw does not look up bytes by a dead
  // pointer. Such a draw keeps an empty entry until a new stream is set.
  if (m_stream == buffer) m_stream = nullptr;
  m_inner->ReleaseVertexBuffer(buffer);
}

void RecordingDevice::SetFVF(uint32_t fvf) {
  Note("SetFVF", {fvf});
  m_inner->SetFVF(fvf);
}

void RecordingDevice::SetVertexLayout(const gfx::VertexLayout* layout) {
  Note("SetVertexLayout", {static_cast<int64_t>(reinterpret_cast<intptr_t>(layout))});
  m_inner->SetVertexLayout(layout);
}

void RecordingDevice::SetStreamSource(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  // The buffer itself is not among the arguments; it is kept in m_stream for the draws that
  // follow.
  Note("SetStreamSource", {offset, stride});
  m_stream = buffer;
  m_streamOffset = offset;
  m_streamStride = stride;
  m_inner->SetStreamSource(buffer, offset, stride);
}

void RecordingDevice::DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) {
  // The stream's offset and stride are added to the draw's own arguments, so the entry can be
  // checked without searching back for the SetStreamSource before it.
  Note("DrawPrimitive", {type, startVertex, primitives, m_streamOffset, m_streamStride});
  m_inner->DrawPrimitive(type, startVertex, primitives);
  // Over a device passed in by the test there is no access to buffer contents, so the drawn lists
  // stay empty.
  if (m_null == nullptr) return;
  std::vector<uint8_t> bytes;
  if (const std::vector<uint8_t>* data = m_stream != nullptr ? m_null->Bytes(m_stream) : nullptr) {
    // With stream offset 64, stride 16 and startVertex 2, reading starts at byte 96; two
    // primitives of type 4 are 6 vertices, another 96 bytes, so the buffer must hold at least 192.
    const size_t from = m_streamOffset + static_cast<size_t>(startVertex) * m_streamStride;
    const size_t size = static_cast<size_t>(VertexCount(type, primitives)) * m_streamStride;
    // A range running past the buffer's end keeps no bytes at all rather than a part of them.
    if (from + size <= data->size()) bytes.assign(data->begin() + from, data->begin() + from + size);
  }
  // Pushed even when empty, to keep the three lists in step.
  drawnBytes.push_back(std::move(bytes));
  drawnStrides.push_back(m_streamStride);
  drawnTextures.push_back(m_stage0);
}

void RecordingDevice::DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) {
  Note("DrawPrimitiveUP", {type, primitives, stride});
  m_inner->DrawPrimitiveUP(type, primitives, vertices, stride);
  if (m_null == nullptr) return;
  const uint8_t* p = static_cast<const uint8_t*>(vertices);
  // Copies the vertices out of the caller's memory, which may be reused after the call. `vertices`
  // must be readable for the full count times stride: two primitives of a default type at stride
  // 24 are 4 vertices, 96 bytes.
  drawnBytes.emplace_back(p, p + static_cast<size_t>(VertexCount(type, primitives)) * stride);
  drawnStrides.push_back(stride);
  drawnTextures.push_back(m_stage0);
}

gfx::Texture* RecordingDevice::CreateTexture(int32_t width, int32_t height, int32_t format) {
  Note("CreateTexture", {width, height, format});
  return m_inner->CreateTexture(width, height, format);
}

bool RecordingDevice::UpdateTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                    const void* pixels, int32_t pitch) {
  // The pixels, the pitch and the texture are not noted, just the rectangle.
  Note("UpdateTexture", {x, y, width, height});
  return m_inner->UpdateTexture(texture, x, y, width, height, pixels, pitch);
}

void RecordingDevice::ReleaseTexture(gfx::Texture* texture) {
  Note("ReleaseTexture", {});
  m_inner->ReleaseTexture(texture);
}

gfx::Texture* RecordingDevice::CreateRenderTarget(int32_t width, int32_t height) {
  Note("CreateRenderTarget", {width, height});
  return m_inner->CreateRenderTarget(width, height);
}

bool RecordingDevice::SetRenderTarget(int32_t slot, gfx::Texture* target) {
  Note("SetRenderTarget", {slot, static_cast<int64_t>(reinterpret_cast<intptr_t>(target))});
  return m_inner->SetRenderTarget(slot, target);
}

gfx::Texture* RecordingDevice::GetRenderTarget(int32_t slot) const { return m_inner->GetRenderTarget(slot); }

bool RecordingDevice::SetDepthStencil(gfx::Texture* owner) {
  Note("SetDepthStencil", {static_cast<int64_t>(reinterpret_cast<intptr_t>(owner))});
  return m_inner->SetDepthStencil(owner);
}

gfx::Texture* RecordingDevice::GetDepthStencil() const { return m_inner->GetDepthStencil(); }

bool RecordingDevice::StretchRect(gfx::Texture* source, const gfx::Rect& from, gfx::Texture* destination,
                                  const gfx::Rect& to, bool linear) {
  // Source edges, then destination edges, then the filter flag as 1 or 0; the two textures are
  // left out.
  Note("StretchRect", {from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, linear});
  return m_inner->StretchRect(source, from, destination, to, linear);
}

bool RecordingDevice::ReadTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint32_t* out) {
  Note("ReadTexture", {x, y, width, height});
  return m_inner->ReadTexture(texture, x, y, width, height, out);
}

bool RecordingDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  // Forwarded without a note, unlike ReadTexture, so reading the screen back does not change the
  // call list.
  return m_inner->ReadBackBuffer(x, y, width, height, out);
}

gfx::Program* RecordingDevice::CreateProgram(const char* vertexSource, const char* fragmentSource,
                                             gfx::ProgramError* error) {
  Note("CreateProgram", {});
  return m_inner->CreateProgram(vertexSource, fragmentSource, error);
}

void RecordingDevice::ReleaseProgram(gfx::Program* program) {
  // Noted as 1 for a program and 0 for null, not by address; SetProgram does the same, so a test
  // can tell binding from unbinding but not which program was bound.
  Note("ReleaseProgram", {program != nullptr});
  m_inner->ReleaseProgram(program);
}

void RecordingDevice::SetProgram(gfx::Program* program) {
  Note("SetProgram", {program != nullptr});
  m_inner->SetProgram(program);
}

int32_t RecordingDevice::ProgramUniformCount(const gfx::Program* program) const {
  return m_inner->ProgramUniformCount(program);
}

const gfx::UniformInfo* RecordingDevice::ProgramUniform(const gfx::Program* program, int32_t index) const {
  return m_inner->ProgramUniform(program, index);
}

bool RecordingDevice::SetUniformFloats(gfx::Program* program, int32_t index, int32_t count, const float* values) {
  // Index and count are noted, the values are not; the same holds for the integer form below.
  Note("SetUniformFloats", {index, count});
  return m_inner->SetUniformFloats(program, index, count, values);
}

bool RecordingDevice::SetUniformInts(gfx::Program* program, int32_t index, int32_t count, const int32_t* values) {
  Note("SetUniformInts", {index, count});
  return m_inner->SetUniformInts(program, index, count, values);
}
