/*
 * Stands in for a graphics device by bookkeeping alone. Callers get opaque gfx handles that are
 * really the addresses of Buffer, Surface and Shader objects held in the device's lists, and later
 * calls cast them back. Reset empties the render-target slots and the depth owner, SetRenderTarget
 * keeps slots and viewport in step, and ReleaseTexture clears whatever still pointed at the freed
 * surface. A program is made by splitting both sources into words, collecting the uniforms they
 * declare and keeping the used ones, whose places in the list are the indices that the uniform
 * calls take.
 */
#include "support/null_device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// The size is fixed at creation, so pointers given out by Lock and Bytes hold while the buffer
// lives; locked admits one Lock at a time.
struct NullDevice::Buffer {
  std::vector<uint8_t> data;
  bool locked = false;
};

// Plain textures and render targets are the same kind of object; renderTarget tells them apart.
struct NullDevice::Surface {
  int32_t width = 0, height = 0, format = gfx::FORMAT_A8R8G8B8;
  bool renderTarget = false;
};

// A uniform's index is its place in this list, which does not change once CreateProgram has filled
// it.
struct NullDevice::Shader {
  std::vector<gfx::UniformInfo> uniforms;
};

namespace {

// Nothing is read through the handle as a T: it is compared or cast back. A null pointer stays
// null, which the target getters rely on.
template <typename T, typename Own>
T* Handle(Own* own) {
  return reinterpret_cast<T*>(own);
}

// ---- the uniforms of a program's sources
//
// A stage's source as words: names, numbers and single marks, without
// comments and preprocessor lines.
std::vector<std::string> Words(const char* source) {
  // For example "uniform vec4 c[2];" becomes seven words: uniform, vec4, c, [, 2, ] and the
  // semicolon.
  std::vector<std::string> words;
  const char* p = source;
  // A # opens a preprocessor line only while nothing but blanks and comments precede it on its
  // line.
  bool lineStart = true;
  while (*p != '\0') {
    // The character tests are undefined for negative values, which a plain char may hold.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (p[0] == '/' && p[1] == '/') {
      while (*p != '\0' && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      // An unclosed comment runs to the end of the source, where p meets the final zero and the
      // loop stops.
      const char* end = std::strstr(p + 2, "*/");
      p = end != nullptr ? end + 2 : p + std::strlen(p);
    } else if (c == '#' && lineStart) {
      while (*p != '\0' && *p != '\n') ++p;
    } else if (c == '\n') {
      lineStart = true;
      ++p;
    } else if (std::isspace(c) != 0) {
      ++p;
    } else if (std::isalnum(c) != 0 || c == '_') {
      const char* start = p;
      while (std::isalnum(static_cast<unsigned char>(*p)) != 0 || *p == '_') ++p;
      words.emplace_back(start, p);
      lineStart = false;
    } else {
      words.emplace_back(1, *p++);
      lineStart = false;
    }
  }
  return words;
}

// The kind and shape of a GLSL type, as the GL device describes the type GL
// reports for it.
void DescribeType(const std::string& type, gfx::UniformInfo* u) {
  // A vector has its components as columns and one row; a matrix name gives columns first, so
  // mat2x3 is 2 columns by 3 rows.
  struct Shape {
    const char* name;
    gfx::UniformType kind;
    int32_t columns, rows;
  };
  using UT = gfx::UniformType;
  static const Shape kShapes[] = {
      {"float", UT::Float, 1, 1},  {"vec2", UT::Float, 2, 1},    {"vec3", UT::Float, 3, 1},
      {"vec4", UT::Float, 4, 1},   {"int", UT::Int, 1, 1},       {"ivec2", UT::Int, 2, 1},
      {"ivec3", UT::Int, 3, 1},    {"ivec4", UT::Int, 4, 1},     {"uint", UT::UInt, 1, 1},
      {"uvec2", UT::UInt, 2, 1},   {"uvec3", UT::UInt, 3, 1},    {"uvec4", UT::UInt, 4, 1},
      {"bool", UT::Bool, 1, 1},    {"bvec2", UT::Bool, 2, 1},    {"bvec3", UT::Bool, 3, 1},
      {"bvec4", UT::Bool, 4, 1},   {"mat2", UT::Float, 2, 2},    {"mat3", UT::Float, 3, 3},
      {"mat4", UT::Float, 4, 4},   {"mat2x2", UT::Float, 2, 2},  {"mat3x3", UT::Float, 3, 3},
      {"mat4x4", UT::Float, 4, 4}, {"mat2x3", UT::Float, 2, 3},  {"mat2x4", UT::Float, 2, 4},
      {"mat3x2", UT::Float, 3, 2}, {"mat3x4", UT::Float, 3, 4},  {"mat4x2", UT::Float, 4, 2},
      {"mat4x3", UT::Float, 4, 3}, {"sampler1D", UT::Sampler},   {"sampler2D", UT::Sampler},
      {"sampler3D", UT::Sampler},  {"samplerCube", UT::Sampler}, {"sampler2DShadow", UT::Sampler},
      {"sampler2DRect", UT::Sampler}, {"isampler2D", UT::Sampler}, {"usampler2D", UT::Sampler},
  };
  // A type that is not in the table stays Other, which Settable refuses.
  u->type = UT::Other;
  for (const Shape& shape : kShapes) {
    if (type != shape.name) continue;
    u->type = shape.kind;
    // Sampler entries name no shape, so theirs is zero in the table and must not overwrite what
    // the UniformInfo holds.
    if (shape.kind != UT::Sampler) {
      u->columns = shape.columns;
      u->rows = shape.rows;
    }
  }
}

// The uniforms a stage declares at its top level, in their order, each
// with whether the stage uses it (names it outside its declaration).
struct Declared {
  gfx::UniformInfo info;
  bool used = false;
};

// Three passes: gather the declarations outside braces, mark those named elsewhere in the stage,
// then merge them into out. A uniform that out already holds keeps its earlier place and
// description and counts as used when either stage uses it. One declared in both stages but used
// by the fragment stage alone is therefore still listed at its vertex-stage place.
void DeclaredUniforms(const char* source, std::vector<Declared>* out) {
  const std::vector<std::string> w = Words(source);
  std::vector<size_t> declarationWords;  // the positions of the declared names
  std::vector<Declared> stage;
  int depth = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == "{") ++depth;
    if (w[i] == "}") --depth;
    if (depth != 0 || w[i] != "uniform") continue;
    size_t at = i + 1;
    while (at < w.size() && (w[at] == "lowp" || w[at] == "mediump" || w[at] == "highp")) ++at;
    // Leaving just this word lets the loop meet the block's brace itself and raise depth, which
    // keeps the members out.
    if (at + 1 >= w.size() || w[at + 1] == "{") continue;  // a uniform block: none of the device's uniforms
    const std::string type = w[at++];
    // One type may declare several names: "uniform float a, b[3];" adds a and then b, the latter
    // with 3 elements.
    while (at < w.size() && w[at] != ";") {
      Declared d;
      std::snprintf(d.info.name, sizeof d.info.name, "%s", w[at].c_str());
      DescribeType(type, &d.info);
      declarationWords.push_back(at++);
      if (at + 2 < w.size() && w[at] == "[" && w[at + 2] == "]") {
        d.info.elements = std::max(1, std::atoi(w[at + 1].c_str()));
        at += 3;
      }
      stage.push_back(d);
      while (at < w.size() && w[at] != "," && w[at] != ";") ++at;
      if (at < w.size() && w[at] == ",") ++at;
    }
    // This is the semicolon or the end of the words, so the loop's own increment goes on after the
    // declaration.
    i = at;
  }
  for (size_t i = 0; i < w.size(); ++i) {
    // A declared name is not a use of itself; without this test every uniform would count as used.
    if (std::find(declarationWords.begin(), declarationWords.end(), i) != declarationWords.end()) continue;
    for (Declared& d : stage) {
      if (w[i] == d.info.name) d.used = true;
    }
  }
  for (const Declared& d : stage) {
    auto same = [&](const Declared& e) { return std::strcmp(e.info.name, d.info.name) == 0; };
    const auto known = std::find_if(out->begin(), out->end(), same);
    if (known == out->end()) {
      out->push_back(d);
    } else {
      known->used = known->used || d.used;
    }
  }
}

// Whether a uniform takes values, as the GL device sets them.
bool Settable(const gfx::UniformInfo* u, int32_t count, bool values) {
  // A null info, which ProgramUniform gives for an index out of range, fails first. Samplers are
  // refused: their units are given out in CreateProgram.
  return u != nullptr && u->type != gfx::UniformType::Sampler && u->type != gfx::UniformType::Other && count >= 1 &&
         values;
}

}  // namespace

// The software driver's names and limits, as the GL device reports them
// there (llvmpipe of Mesa 22.3.6 on LLVM 15.0.6, the driver of the test
// machines): a device that stands in for the GL device answers the same.
const char* NullDevice::RendererName() { return "llvmpipe (LLVM 15.0.6, 256 bits)"; }
const char* NullDevice::VendorName() { return "Mesa/X.org"; }
const char* NullDevice::VersionText() { return "4.5 (Core Profile) Mesa 22.3.6"; }

// A null refuseRead becomes a function that answers false, so the reads call it without a check.
// The caps are filled before Reset, which measures the requested size and samples against them.
NullDevice::NullDevice(const gfx::PresentParameters& params, bool (*refuseRead)())
    : m_refuseRead(refuseRead != nullptr ? refuseRead : [] { return false; }) {
  m_caps.maxTextureWidth = m_caps.maxTextureHeight = 16384;
  m_caps.maxSimultaneousRenderTargets = 8;
  m_caps.vertexShaderVersion = m_caps.pixelShaderVersion = 0x0300;
  m_caps.tableFog = m_caps.vertexFog = true;
  m_caps.maxSamples = 4;
  std::snprintf(m_caps.renderer, sizeof m_caps.renderer, "%s", RendererName());
  Reset(params);
}

// Defined here, where Buffer, Surface and Shader are complete, since the unique_ptr lists cannot
// delete types that the header only declares.
NullDevice::~NullDevice() = default;

// Compares addresses without reading through the handle, so one from another device is simply not
// found.
NullDevice::Buffer* NullDevice::Own(const gfx::VertexBuffer* buffer) const {
  for (const std::unique_ptr<Buffer>& b : m_buffers) {
    if (Handle<const gfx::VertexBuffer>(b.get()) == buffer) return b.get();
  }
  return nullptr;
}

// Points at the live bytes, not a copy: later writes through Lock show in it, and it ends with the
// buffer's release.
const std::vector<uint8_t>* NullDevice::Bytes(const gfx::VertexBuffer* buffer) const {
  const Buffer* b = Own(buffer);
  return b != nullptr ? &b->data : nullptr;
}

// A reset makes a new back buffer (of at least 1 x 1) when the driver could:
// no larger than its largest texture and with no more samples than it has.
bool NullDevice::Reset(const gfx::PresentParameters& params) {
  const int32_t width = params.backBufferWidth > 0 ? params.backBufferWidth : 1;
  const int32_t height = params.backBufferHeight > 0 ? params.backBufferHeight : 1;
  // One sample counts as none: 0 and 1 give 0, 2 to 4 are kept, and 5 fails the next test.
  const int32_t samples = params.multisample >= 2 ? params.multisample : 0;
  // Tested before anything is written, so a refused reset leaves the device as it was.
  if (width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight || samples > m_caps.maxSamples) return false;
  m_params = params;
  m_backWidth = width;
  m_backHeight = height;
  m_backSamples = samples;
  // Only the bindings go; textures, buffers and programs outlive a reset. An empty slot 0 stands
  // for the back buffer.
  for (Surface*& t : m_targets) t = nullptr;
  m_depthOwner = nullptr;
  SetDefaults();
  m_viewport = gfx::Viewport{};
  m_viewport.width = width;
  m_viewport.height = height;
  return true;
}

// A render state that the reset table does not list keeps its value. The sampler table is one
// sampler's row in SamplerState order, copied whole to each sampler.
void NullDevice::SetDefaults() {
  for (int32_t i = 0; i < gfx::kResetRenderStateCount; ++i) {
    m_rs[static_cast<int>(gfx::kResetRenderStates[i].state)] = gfx::kResetRenderStates[i].value;
  }
  for (auto& sampler : m_ss) std::memcpy(sampler, gfx::kResetSamplerStates, sizeof gfx::kResetSamplerStates);
}

// A count of 1 is not offered as a mode, although Reset accepts it as none.
bool NullDevice::CheckMultisample(int32_t samples) const {
  return samples == 0 || (samples >= 2 && samples <= m_caps.maxSamples);
}

void NullDevice::GetBackBufferSize(int32_t* width, int32_t* height) const {
  *width = m_backWidth;
  *height = m_backHeight;
}

// Count is the length of the array and so itself out of range. Such a state is ignored here and
// reads as 0.
void NullDevice::SetRenderState(gfx::RenderState state, uint32_t value) {
  const int i = static_cast<int>(state);
  if (i >= 0 && i < static_cast<int>(gfx::RenderState::Count)) m_rs[i] = value;
}

uint32_t NullDevice::GetRenderState(gfx::RenderState state) const {
  const int i = static_cast<int>(state);
  return i >= 0 && i < static_cast<int>(gfx::RenderState::Count) ? m_rs[i] : 0;
}

void NullDevice::SetSamplerState(int32_t sampler, gfx::SamplerState state, uint32_t value) {
  const int i = static_cast<int>(state);
  if (sampler < 0 || sampler >= gfx::kMaxSamplers || i < 0 || i >= static_cast<int>(gfx::SamplerState::Count)) return;
  m_ss[sampler][i] = value;
}

uint32_t NullDevice::GetSamplerState(int32_t sampler, gfx::SamplerState state) const {
  const int i = static_cast<int>(state);
  if (sampler < 0 || sampler >= gfx::kMaxSamplers || i < 0 || i >= static_cast<int>(gfx::SamplerState::Count)) return 0;
  return m_ss[sampler][i];
}

// The description and the on flag are kept apart: setting a light does not switch it on, and
// LightEnable may come first.
bool NullDevice::SetLight(int32_t index, const gfx::Light& light) {
  if (index < 0 || index >= gfx::kMaxLights) return false;
  m_lights[index] = light;
  return true;
}

// On failure out is left untouched.
bool NullDevice::GetLight(int32_t index, gfx::Light* out) const {
  if (index < 0 || index >= gfx::kMaxLights || out == nullptr) return false;
  *out = m_lights[index];
  return true;
}

bool NullDevice::LightEnable(int32_t index, bool on) {
  if (index < 0 || index >= gfx::kMaxLights) return false;
  m_lightEnabled[index] = on;
  return true;
}

bool NullDevice::GetLightEnable(int32_t index) const {
  return index >= 0 && index < gfx::kMaxLights && m_lightEnabled[index];
}

// The new bytes are zero. Each buffer is allocated on its own, so its handle stays valid when the
// list grows.
gfx::VertexBuffer* NullDevice::CreateVertexBuffer(uint32_t bytes, bool) {
  if (bytes == 0) return nullptr;
  auto b = std::make_unique<Buffer>();
  b->data.assign(bytes, 0);
  m_buffers.push_back(std::move(b));
  return Handle<gfx::VertexBuffer>(m_buffers.back().get());
}

// The handle is cast straight back, so it must be null or a live buffer of this device. A second
// Lock before Unlock gives null.
void* NullDevice::Lock(gfx::VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t) {
  Buffer* b = reinterpret_cast<Buffer*>(buffer);
  if (b == nullptr || b->locked || offset > b->data.size()) return nullptr;
  // Zero bytes means the rest: in a buffer of 100 with offset 60, 0 gives 40, a request for 40
  // passes and 41 fails. Comparing with what is left avoids an overflowing sum, and the offset
  // test above keeps the subtraction from wrapping.
  const size_t size = bytes == 0 ? b->data.size() - offset : bytes;
  if (size > b->data.size() - offset) return nullptr;
  b->locked = true;
  return b->data.data() + offset;
}

bool NullDevice::Unlock(gfx::VertexBuffer* buffer) {
  Buffer* b = reinterpret_cast<Buffer*>(buffer);
  if (b == nullptr || !b->locked) return false;
  b->locked = false;
  return true;
}

// Ends the pointers that Lock and Bytes gave out; a handle not in the list matches nothing.
void NullDevice::ReleaseVertexBuffer(gfx::VertexBuffer* buffer) {
  std::erase_if(m_buffers, [&](const std::unique_ptr<Buffer>& b) { return Handle<gfx::VertexBuffer>(b.get()) == buffer; });
}

gfx::Texture* NullDevice::CreateTexture(int32_t width, int32_t height, int32_t format) {
  if (width <= 0 || height <= 0 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return nullptr;
  if (format != gfx::FORMAT_A8R8G8B8 && format != gfx::FORMAT_A4R4G4B4) return nullptr;
  auto t = std::make_unique<Surface>();
  t->width = width;
  t->height = height;
  t->format = format;
  m_surfaces.push_back(std::move(t));
  return Handle<gfx::Texture>(m_surfaces.back().get());
}

// Answers whether the upload fits and stores nothing. Subtracting the width keeps a large x from
// overflowing: on a texture 64 wide, x 60 takes a width of 4 (60 <= 60) but not 5 (60 > 59).
bool NullDevice::UpdateTexture(gfx::Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                               const void* pixels, int32_t pitch) {
  const Surface* t = reinterpret_cast<const Surface*>(texture);
  return t != nullptr && pixels != nullptr && x >= 0 && y >= 0 && width > 0 && height > 0 && x <= t->width - width &&
         y <= t->height - height && pitch >= width;
}

void NullDevice::ReleaseTexture(gfx::Texture* texture) {
  Surface* t = reinterpret_cast<Surface*>(texture);
  if (t == nullptr) return;
  // Bindings are cleared before the surface is freed, or the getters would hand out a dead
  // address.
  if (m_depthOwner == t) m_depthOwner = nullptr;
  for (Surface*& target : m_targets) {
    if (target == t) target = nullptr;
  }
  // Targets beyond an empty slot 0 are not drawn to.
  if (m_targets[0] == nullptr) std::fill(std::begin(m_targets), std::end(m_targets), nullptr);
  std::erase_if(m_surfaces, [&](const std::unique_ptr<Surface>& s) { return s.get() == t; });
}

// CreateTexture applies the size limits; the flag then admits the surface as target, depth owner
// or copy destination.
gfx::Texture* NullDevice::CreateRenderTarget(int32_t width, int32_t height) {
  gfx::Texture* texture = CreateTexture(width, height, gfx::FORMAT_A8R8G8B8);
  if (texture != nullptr) reinterpret_cast<Surface*>(texture)->renderTarget = true;
  return texture;
}

// A null texture goes to the refusal as a render target does. The device itself writes no pixels,
// whatever the refusal answers.
bool NullDevice::ReadTexture(gfx::Texture* texture, int32_t, int32_t, int32_t, int32_t, uint32_t*) {
  const Surface* t = reinterpret_cast<const Surface*>(texture);
  return t != nullptr && !t->renderTarget ? false : m_refuseRead();
}

// Slots 0 to 3 are accepted, as kMaxTargets is below the cap of 8. Slot 0 leads: the others can be
// filled only while it holds a target, and setting it to null returns to the back buffer and
// empties them all.
bool NullDevice::SetRenderTarget(int32_t slot, gfx::Texture* texture) {
  Surface* target = reinterpret_cast<Surface*>(texture);
  if (slot < 0 || slot >= kMaxTargets || slot >= m_caps.maxSimultaneousRenderTargets) return false;
  if (target != nullptr && !target->renderTarget) return false;
  if (slot > 0 && target != nullptr && m_targets[0] == nullptr) return false;
  m_targets[slot] = target;
  if (slot == 0 && target == nullptr) std::fill(std::begin(m_targets), std::end(m_targets), nullptr);
  // Setting slot 0, even to the same surface, fits the viewport to the whole target, so a viewport
  // of the caller's own must be set afterwards.
  if (slot == 0) {
    m_viewport = gfx::Viewport{};
    m_viewport.width = target != nullptr ? target->width : m_backWidth;
    m_viewport.height = target != nullptr ? target->height : m_backHeight;
  }
  return true;
}

gfx::Texture* NullDevice::GetRenderTarget(int32_t slot) const {
  return slot >= 0 && slot < kMaxTargets ? Handle<gfx::Texture>(m_targets[slot]) : nullptr;
}

// Null takes the owner away; a plain texture is refused and the former owner stays.
bool NullDevice::SetDepthStencil(gfx::Texture* texture) {
  Surface* owner = reinterpret_cast<Surface*>(texture);
  if (owner != nullptr && !owner->renderTarget) return false;
  m_depthOwner = owner;
  return true;
}

gfx::Texture* NullDevice::GetDepthStencil() const { return Handle<gfx::Texture>(m_depthOwner); }

// Checks the copy without making it. Null is the back buffer on either side; with samples it can
// be a source but not a destination.
bool NullDevice::StretchRect(gfx::Texture* sourceTexture, const gfx::Rect& from, gfx::Texture* destinationTexture,
                             const gfx::Rect& to, bool) {
  const Surface* source = reinterpret_cast<const Surface*>(sourceTexture);
  const Surface* destination = reinterpret_cast<const Surface*>(destinationTexture);
  if (destination != nullptr && !destination->renderTarget) return false;
  if (destination == nullptr && m_backSamples > 0) return false;
  auto inside = [](const gfx::Rect& r, int32_t w, int32_t h) {
    // Right and bottom are exclusive: on 64 x 64, 0 to 64 fits and 64 to 65 does not. Empty or
    // reversed rectangles fail.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w && r.bottom <= h;
  };
  return inside(from, source != nullptr ? source->width : m_backWidth, source != nullptr ? source->height : m_backHeight) &&
         inside(to, destination != nullptr ? destination->width : m_backWidth,
                destination != nullptr ? destination->height : m_backHeight);
}

// A program lists the uniforms its stages declare and use (the vertex
// stage's first, each in its order); samplers read stages of their own in
// that order, as the GL device gives them out.
gfx::Program* NullDevice::CreateProgram(const char* vertexSource, const char* fragmentSource,
                                        gfx::ProgramError* error) {
  // A null source is the only failure, as the text is not compiled. When both are null, stage 0 is
  // reported.
  if (vertexSource == nullptr || fragmentSource == nullptr) {
    if (error != nullptr) {
      error->stage = vertexSource == nullptr ? 0 : 1;
      std::snprintf(error->log, sizeof error->log, "no source");
    }
    return nullptr;
  }
  std::vector<Declared> declared;
  DeclaredUniforms(vertexSource, &declared);
  DeclaredUniforms(fragmentSource, &declared);
  auto shader = std::make_unique<Shader>();
  constexpr int32_t kLastUnit = 14;  // the GL device keeps unit 15 for uploads
  int32_t nextUnit = 0;
  for (Declared& d : declared) {
    // What is skipped here gets neither index nor unit, so an unused sampler leaves no gap in the
    // units.
    if (!d.used || std::strncmp(d.info.name, "gl_", 3) == 0 || std::strncmp(d.info.name, "vdx_", 4) == 0) continue;
    if (d.info.type == gfx::UniformType::Sampler) {
      // An array takes a unit for each element: b[3] followed by c gives units 0 and 3. Once 14 is
      // reached, further samplers share it.
      d.info.unit = std::min(nextUnit, kLastUnit);
      nextUnit = std::min(nextUnit + d.info.elements, kLastUnit);
    }
    shader->uniforms.push_back(d.info);
  }
  m_shaders.push_back(std::move(shader));
  return Handle<gfx::Program>(m_shaders.back().get());
}

void NullDevice::ReleaseProgram(gfx::Program* program) {
  std::erase_if(m_shaders, [&](const std::unique_ptr<Shader>& s) { return Handle<gfx::Program>(s.get()) == program; });
}

int32_t NullDevice::ProgramUniformCount(const gfx::Program* program) const {
  const Shader* s = reinterpret_cast<const Shader*>(program);
  return s != nullptr ? static_cast<int32_t>(s->uniforms.size()) : 0;
}

// The pointer holds until ReleaseProgram.
const gfx::UniformInfo* NullDevice::ProgramUniform(const gfx::Program* program, int32_t index) const {
  const Shader* s = reinterpret_cast<const Shader*>(program);
  return s != nullptr && index >= 0 && index < ProgramUniformCount(program) ? &s->uniforms[static_cast<size_t>(index)]
                                                                            : nullptr;
}

// The values are not kept; the result only tells whether they would be taken.
bool NullDevice::SetUniformFloats(gfx::Program* program, int32_t index, int32_t count, const float* values) {
  return Settable(ProgramUniform(program, index), count, values != nullptr);
}

bool NullDevice::SetUniformInts(gfx::Program* program, int32_t index, int32_t count, const int32_t* values) {
  return Settable(ProgramUniform(program, index), count, values != nullptr);
}
