// The graphics device: the one drawing device of the program, over OpenGL
// 3.3 core in the main window's GL context.
//
// The renderer speaks to it in the numbers of the engine's own device model,
// so its code reads as the engine's rules are written: render states with
// their values (blend factors 1-17, compare functions 1-8, cull modes 1-3,
// ...), sampler states, primitive types 1-6, flexible vertex formats,
// clear flags, present parameters. This layer maps them to GL. What the
// game sees stays the engine's:
//   - the origin is the top-left corner of the back buffer and of every
//     render target, and rows are stored top row first (so a read-back and
//     a texture upload need no flip): the vertex stage turns clip-space y
//     over and the present blit turns it back for the window;
//   - clip-space depth runs 0..w as the engine's projections build it; the
//     vertex stage remaps it to GL's -w..w, so window depth is 0..1;
//   - pixel centres sit at .5: a quad from (10, 10) to (21, 21) covers
//     exactly the pixels 10..20 (no half-pixel offset is applied anywhere);
//   - device colours are 0xAARRGGBB words; vertex colours are those words
//     in memory (bytes B, G, R, A);
//   - a clear is clipped to the viewport and ignores the write masks;
//   - stage 0 without a texture samples opaque white.
//
// The back buffer is a framebuffer object of the back-buffer size (with a
// 24-bit depth and 8-bit stencil buffer, or 16-bit depth), multisampled when
// asked; Present copies it to the window, scaled to the window's drawable
// size, and swaps. A reset makes a new back buffer; the GL state the device
// keeps (render and sampler states, transforms) is put back to the device
// defaults and drawing goes to the back buffer again, as a reset of the
// engine's device model does. Render targets are textures with their own
// framebuffer attachments; drawing into one writes its texels directly.
//
// The fixed-function stages are one built-in GL program: the transform by
// world x view x projection (or pre-transformed positions), stage 0's
// modulate or select of texture and diffuse colour, flat or smooth colours,
// the alpha test, linear/exp/exp2 fog per pixel (table fog, on z or on w
// for perspective projections) or per vertex, and fixed-function lighting
// while the Lighting state is on (see Light below).
//
// Everything runs on the thread that owns the GL context (the main thread).
#pragma once

#include <cstdint>
#include <cstring>

namespace gui {
struct Window;
}

namespace gfx {

// ---------------------------------------------------------------- numbers

// Primitive types.
enum : int32_t {
  PRIMITIVE_POINT_LIST = 1,
  PRIMITIVE_LINE_LIST = 2,
  PRIMITIVE_LINE_STRIP = 3,
  PRIMITIVE_TRIANGLE_LIST = 4,
  PRIMITIVE_TRIANGLE_STRIP = 5,
  PRIMITIVE_TRIANGLE_FAN = 6,
};
// The vertices a draw of `primitives` primitives of the type reads.
uint32_t VerticesOfPrimitives(int32_t type, uint32_t primitives);

// Flexible vertex format bits: a position of three floats (or four for a
// pre-transformed x, y, z, 1/w in pixels), a normal of three floats, a
// diffuse colour word, and 0-8 pairs of texture coordinates, in that order.
enum : uint32_t {
  FVF_XYZ = 0x002,
  FVF_XYZRHW = 0x004,
  FVF_NORMAL = 0x010,
  FVF_DIFFUSE = 0x040,
  FVF_TEXCOUNT_MASK = 0xF00,
  FVF_TEXCOUNT_SHIFT = 8,
};
// The byte size of one vertex of the format.
uint32_t VertexSizeOfFVF(uint32_t fvf);

// Clear flags.
enum : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

// Render-state values.
enum : uint32_t {
  BLEND_ZERO = 1, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, BLEND_SRCALPHA, BLEND_INVSRCALPHA,
  BLEND_DESTALPHA, BLEND_INVDESTALPHA, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR, BLEND_SRCALPHASAT,
  // As a source factor, these two also set the destination factor (to the
  // inverse source alpha, or to the source alpha).
  BLEND_BOTHSRCALPHA, BLEND_BOTHINVSRCALPHA,
  BLEND_BLENDFACTOR, BLEND_INVBLENDFACTOR,  // the constant blend colour (white)
  BLEND_SRCCOLOR2, BLEND_INVSRCCOLOR2,      // the second colour output (the same colour)
};
enum : uint32_t {
  CMP_NEVER = 1, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GREATEREQUAL, CMP_ALWAYS,
};
// Culling of triangles that wind clockwise (CW) or counter-clockwise (CCW)
// as seen on the screen (y down).
enum : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum : uint32_t {
  STENCILOP_KEEP = 1, STENCILOP_ZERO, STENCILOP_REPLACE, STENCILOP_INCRSAT, STENCILOP_DECRSAT,
  STENCILOP_INVERT, STENCILOP_INCR, STENCILOP_DECR,
};
// Sampler-state values.
enum : uint32_t { FILTER_POINT = 1, FILTER_LINEAR = 2 };
enum : uint32_t { ADDRESS_WRAP = 1, ADDRESS_CLAMP = 3 };

// Present parameters.
enum : int32_t { SWAP_DISCARD = 1, SWAP_COPY = 3, SWAP_FLIPEX = 5 };
enum : int32_t { FORMAT_A8R8G8B8 = 21, FORMAT_A4R4G4B4 = 26, FORMAT_D24S8 = 75, FORMAT_D16 = 80 };

// A rectangle of pixels, right and bottom exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The render states the device keeps. Boolean states take 0 or 1; float
// states (fog start, end and density) the bits of a 32-bit float.
enum class RenderState : int32_t {
  ZEnable,           // depth test (default 1)
  FillMode,          // FILL_* (solid)
  ShadeMode,         // SHADE_* (Gouraud)
  ZWriteEnable,      // (1)
  AlphaTestEnable,   // (0)
  SrcBlend,          // BLEND_* (one)
  DestBlend,         // BLEND_* (zero)
  CullMode,          // CULL_* (counter-clockwise)
  ZFunc,             // CMP_* (less-equal)
  AlphaRef,          // 0..255 (0)
  AlphaFunc,         // CMP_* (always)
  AlphaBlendEnable,  // (0)
  FogEnable,         // (0)
  FogColour,         // 0xAARRGGBB (0)
  FogTableMode,      // FOG_* per pixel (none)
  FogStart,          // float (0)
  FogEnd,            // float (1)
  FogDensity,        // float (1)
  RangeFogEnable,    // vertex fog on the distance instead of the depth (0)
  Lighting,          // vertices lit by their normals (1)
  FogVertexMode,     // FOG_* per vertex (none)
  ColourWriteEnable, // bit 0 red, 1 green, 2 blue, 3 alpha (15)
  StencilEnable,     // (0)
  StencilFail,       // STENCILOP_* (keep)
  StencilZFail,
  StencilPass,
  StencilFunc,       // CMP_* (always)
  StencilRef,        // (0)
  StencilMask,       // (0xFFFFFFFF)
  StencilWriteMask,  // (0xFFFFFFFF)
  NormalizeNormals,  // lit normals made unit length after the world transform (0)
  Ambient,           // the ambient light, 0xAARRGGBB (0)
  Count
};
// A float state's value and back.
inline uint32_t FloatState(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float StateFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

enum class SamplerState : int32_t {
  MagFilter,  // FILTER_* (point)
  MinFilter,  // FILTER_* (point)
  AddressU,   // ADDRESS_* (wrap)
  AddressV,
  Count
};
constexpr int32_t kMaxSamplers = 8;

// What a reset puts back: these render states take these values (the
// others, the ambient light, keep theirs), and every sampler's states
// take kResetSamplerStates (in SamplerState order).
struct RenderStateValue {
  RenderState state;
  uint32_t value;
};
extern const RenderStateValue kResetRenderStates[];
extern const int32_t kResetRenderStateCount;
constexpr uint32_t kResetSamplerStates[static_cast<int>(SamplerState::Count)] = {FILTER_POINT, FILTER_POINT,
                                                                                  ADDRESS_WRAP, ADDRESS_WRAP};

// Stage 0's colour and alpha operations.
enum class TextureOp : int32_t { Modulate, SelectTexture, SelectDiffuse };

enum class Transform : int32_t { World, View, Projection };

// ---- fixed-function lighting
//
// While the Lighting state is on, the built-in program lights every vertex
// that is not pre-transformed, in world space, by its normal (through the
// inverse transpose of the world matrix; made unit length only while
// NormalizeNormals is on):
//   colour = emissive + ambient state x material ambient
//          + sum over enabled lights of attenuation x
//              (light ambient x material ambient
//               + light diffuse x diffuse x max(N . L, 0))
// clamped to 0..1, where the diffuse colour is the vertex's colour (the
// material's diffuse when the vertex has none) and the alpha is that
// diffuse colour's. Directional lights shine along their direction
// (L = -direction, attenuation 1); point lights from their position
// (L towards it, nothing beyond the range, attenuation
// 1 / (a0 + a1 d + a2 d^2) at distance d). Spot lights light as point
// lights. Specular highlights are not computed.
enum : int32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };
constexpr int32_t kMaxLights = 8;

struct ColourValue {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct Light {
  int32_t type = LIGHT_DIRECTIONAL;
  ColourValue diffuse{1.0f, 1.0f, 1.0f, 0.0f};
  ColourValue specular;
  ColourValue ambient;
  float position[3] = {};
  float direction[3] = {0.0f, 0.0f, 1.0f};
  float range = 0.0f;
  float falloff = 0.0f;
  float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
  float theta = 0.0f, phi = 0.0f;
};

struct Material {
  ColourValue diffuse, ambient, specular, emissive;
  float power = 0.0f;
};

struct Viewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct PresentParameters {
  int32_t backBufferWidth = 0;
  int32_t backBufferHeight = 0;
  int32_t backBufferFormat = FORMAT_A8R8G8B8;
  int32_t backBufferCount = 1;
  int32_t swapEffect = SWAP_COPY;
  int32_t multisample = 0;  // 0, or 2, 4, 8, 16 samples
  bool windowed = true;
  int32_t depthStencilFormat = FORMAT_D24S8;
  bool immediate = true;  // present without waiting for the vertical blank
};

struct DeviceCaps {
  int32_t maxTextureWidth = 0;
  int32_t maxTextureHeight = 0;
  int32_t maxSimultaneousRenderTargets = 1;
  // Shader model versions as 0xMMmm in the low 16 bits.
  uint32_t vertexShaderVersion = 0;
  uint32_t pixelShaderVersion = 0;
  bool tableFog = false;
  bool vertexFog = false;
  int32_t maxSamples = 0;
  // The GL renderer's name (the adapter's description).
  char renderer[256] = {};
};

// Vertex attributes by their usage: where each element of a vertex lies.
enum class VertexUsage : int32_t { Position, PositionT, Normal, Colour, TexCoord, BlendWeight, BlendIndices,
                                   Tangent, Binormal, PointSize, Fog, Depth, Sample, TessFactor };
enum class VertexType : int32_t { Float1, Float2, Float3, Float4, Colour, UByte4 };
struct VertexElement {
  VertexUsage usage = VertexUsage::Position;
  int32_t usageIndex = 0;
  VertexType type = VertexType::Float3;
  uint32_t offset = 0;
};
// A vertex layout (what a vertex declaration describes). The attribute
// location of each element is AttributeLocation(usage, index); elements
// without a location are ignored.
struct VertexLayout {
  static constexpr int32_t kMaxElements = 32;
  VertexElement elements[kMaxElements];
  int32_t count = 0;
  uint32_t stride = 0;
};
// The GL attribute location programs read an element from: 0 position, 1
// colour, 2 the first texture coordinates, 3 normal, 4-10 texture
// coordinates 1-7, 11 the second colour, 12 blend weights, 13 blend
// indices, 14 tangent, 15 binormal; -1 for none.
int32_t AttributeLocation(VertexUsage usage, int32_t usageIndex);
// The layout a flexible vertex format describes.
void LayoutOfFVF(uint32_t fvf, VertexLayout* out);

// Vertex-buffer lock flags: DISCARD gives the whole buffer new storage (the
// GPU keeps reading the old one); NOOVERWRITE promises not to touch what
// earlier draws read.
enum : uint32_t { LOCK_DISCARD = 1, LOCK_NOOVERWRITE = 2 };

struct VertexBuffer;  // a GL buffer object of a fixed length
struct Texture;       // a 2-D texture (0xAARRGGBB or 16-bit 0xARGB texels), or a render target

// ---- programs of the game's shaders
//
// A program is made from a GLSL vertex and fragment source (the game data's
// texts, "#version 330 core" or another version the context takes). The
// device adds its own conventions to every program: the vertex stage's
// gl_Position is turned from the engine's clip space (y up, depth 0..w)
// into the device's (rows top row first, depth -w..w), and the fragment
// stage's colour output (the one at location 0, or the only vec4 output)
// goes through the alpha test of the render states. Vertex attributes are
// bound by name before linking: "in_Position", "in_Colour", "in_Normal",
// "in_TextureCoord", "in_BlendWeight", "in_BlendIndices", "in_Tangent" and
// "in_Binormal" read the element of that usage with usage index 0, and the
// same names followed by a digit n (in_TextureCoord1, in_Colour1) the
// element with usage index n. Names with the prefix "vdx_" belong to the
// device and are not listed among a program's uniforms.
struct Program;

enum class UniformType : int32_t { Float, Int, UInt, Bool, Sampler, Other };
// One active uniform of a program (an array counts once).
struct UniformInfo {
  static constexpr int32_t kNameSize = 128;
  char name[kNameSize] = {};  // without a trailing "[0]"
  UniformType type = UniformType::Other;
  // Components per element: columns x rows (a vector has one row; GLSL's
  // matCxR has C columns of R rows).
  int32_t columns = 1;
  int32_t rows = 1;
  int32_t elements = 1;  // the array size, 1 for a single value
  // Samplers: the texture stage (unit) it reads, one of its own each
  // (0, 1, ... in the program's uniform order); -1 otherwise.
  int32_t unit = -1;
};

// Why a program could not be made.
struct ProgramError {
  int32_t stage = 0;  // 0 the vertex stage, 1 the fragment stage or the link
  char log[4096] = {};  // GL's info log, cut to fit
};

// ------------------------------------------------------------------ device

class Device {
 public:
  virtual ~Device() = default;

  // A new back buffer (size, samples, depth format) and the swap interval;
  // every state back to the device defaults. False, with the device as it
  // was, when the back buffer cannot be made.
  virtual bool Reset(const PresentParameters& params) = 0;
  virtual const DeviceCaps& Caps() const = 0;
  // Whether back buffers with that many samples can be made.
  virtual bool CheckMultisample(int32_t samples) const = 0;
  virtual void GetBackBufferSize(int32_t* width, int32_t* height) const = 0;
  // Whether the frames go straight into the window's own framebuffer (which
  // then stands for the back buffer, with the same pixels), rather than
  // into a back buffer of the device's that Present copies into the window.
  virtual bool DrawsIntoWindow() const { return false; }
  // The vertices the next draw (DrawPrimitive) reads, as they were written
  // (a few, at most kNoticedVertices, `stride` bytes apart):
  // the device may then see, before the draw is made, that it changes no
  // pixel or only paints its target one colour. Forgotten after that draw.
  static constexpr uint32_t kNoticedVertices = 6;
  virtual void NoteNextDrawVertices(const void* vertices, uint32_t count, uint32_t stride) {
    (void)vertices;
    (void)count;
    (void)stride;
  }

  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  // Copies the back buffer to the window and swaps.
  virtual bool Present() = 0;

  virtual void SetRenderState(RenderState state, uint32_t value) = 0;
  virtual uint32_t GetRenderState(RenderState state) const = 0;
  virtual void SetSamplerState(int32_t sampler, SamplerState state, uint32_t value) = 0;
  virtual uint32_t GetSamplerState(int32_t sampler, SamplerState state) const = 0;
  // Stage 0's operations (defaults: colour modulate, alpha select texture).
  virtual void SetTextureStageOps(TextureOp colour, TextureOp alpha) = 0;
  // The texture of a sampler stage (null: opaque white).
  virtual void SetTexture(int32_t stage, Texture* texture) = 0;
  virtual void SetTransform(Transform kind, const float matrix[16]) = 0;
  // The lighting inputs (see Light above); they stay across resets. Lights
  // 0..7 only: false, nothing changed, for another index.
  virtual void SetMaterial(const Material& material) = 0;
  virtual Material GetMaterial() const = 0;
  virtual bool SetLight(int32_t index, const Light& light) = 0;
  virtual bool GetLight(int32_t index, Light* out) const = 0;
  virtual bool LightEnable(int32_t index, bool on) = 0;
  virtual bool GetLightEnable(int32_t index) const = 0;
  virtual void SetViewport(const Viewport& viewport) = 0;
  virtual Viewport GetViewport() const = 0;

  // Clears the viewport of the target: colour 0xAARRGGBB, depth z, stencil.
  virtual void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;

  // Vertex buffers of `bytes` bytes, dynamic (written often) or static.
  // Null when none can be made.
  virtual VertexBuffer* CreateVertexBuffer(uint32_t bytes, bool dynamic) = 0;
  // A pointer to `bytes` bytes from `offset` (0 bytes: to the end), or null
  // when the range cannot be mapped. A buffer that is locked stays as it is.
  virtual void* Lock(VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) = 0;
  virtual bool Unlock(VertexBuffer* buffer) = 0;
  virtual void ReleaseVertexBuffer(VertexBuffer* buffer) = 0;

  // The vertex layout of later draws: a flexible format, or a layout (which
  // stays the caller's and must live while it is set; null: none).
  virtual void SetFVF(uint32_t fvf) = 0;
  virtual void SetVertexLayout(const VertexLayout* layout) = 0;
  // Stream 0: vertices from `offset` bytes into the buffer, `stride` apart.
  virtual void SetStreamSource(VertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
  virtual void DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) = 0;
  // Draws from memory the caller owns (the stream source is unset after).
  virtual void DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) = 0;

  // A width x height texture of the format (FORMAT_A8R8G8B8: 32-bit
  // 0xAARRGGBB texels; FORMAT_A4R4G4B4: 16-bit 0xARGB texels), texels
  // undefined until updated; null when it cannot be made.
  virtual Texture* CreateTexture(int32_t width, int32_t height, int32_t format) = 0;
  // Writes a rectangle of texels from rows of `pitch` texels (32- or 16-bit
  // words as the texture's format), top row first.
  virtual bool UpdateTexture(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                             const void* pixels, int32_t pitch) = 0;
  // Also takes the texture off every stage and render-target slot that
  // shows it (the back buffer, or no target, takes its place).
  virtual void ReleaseTexture(Texture* texture) = 0;

  // ---- render targets
  // A 32-bit texture that drawing can go to, with a depth and stencil
  // buffer of its own (24 and 8 bits). Drawing goes straight into its
  // texels (render targets are never multisampled), so using it as a
  // texture needs no copy. Its texels start transparent black.
  virtual Texture* CreateRenderTarget(int32_t width, int32_t height) = 0;
  // Where drawing goes: slot 0 the render target or, null, the back buffer;
  // slots 1 to 3 further targets drawn at once (null: none; only while slot
  // 0 holds a render target). Setting slot 0 sets the viewport to the whole
  // target. False for a slot out of range or a texture that is no render
  // target.
  virtual bool SetRenderTarget(int32_t slot, Texture* target) = 0;
  virtual Texture* GetRenderTarget(int32_t slot) const = 0;
  // The depth and stencil buffer drawing uses: a render target's own, or
  // (null) the back buffer's. False for a texture that is no render target.
  virtual bool SetDepthStencil(Texture* owner) = 0;
  virtual Texture* GetDepthStencil() const = 0;
  // Copies a rectangle of one target's pixels to a rectangle of another's,
  // scaled (linear or point filtering); a null texture is the back buffer.
  // Plain textures may be the source; the destination must be a render
  // target, or the back buffer when it is not multisampled. False when the
  // copy cannot be made.
  virtual bool StretchRect(Texture* source, const Rect& from, Texture* destination, const Rect& to,
                           bool linear) = 0;
  // Reads a rectangle of a texture's (or, null, the back buffer's) texels as
  // 0xAARRGGBB words, top row first; false when the rectangle leaves it.
  virtual bool ReadTexture(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t* out) = 0;

  // Reads a rectangle of the back buffer as 0xAARRGGBB words, top row
  // first; false when the rectangle leaves the back buffer.
  virtual bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) = 0;

  // ---- programs (see Program above)
  // Compiles and links; null, with the failing stage and the log, when a
  // stage does not compile or the program does not link.
  virtual Program* CreateProgram(const char* vertexSource, const char* fragmentSource, ProgramError* error) = 0;
  // Also makes the built-in program current when it was.
  virtual void ReleaseProgram(Program* program) = 0;
  // The program later draws use (null: the built-in fixed-function one).
  // It stays set across resets.
  virtual void SetProgram(Program* program) = 0;
  virtual int32_t ProgramUniformCount(const Program* program) const = 0;
  // Null for an index out of range.
  virtual const UniformInfo* ProgramUniform(const Program* program, int32_t index) const = 0;
  // Writes `count` elements of uniform `index` (columns x rows values
  // each; counts beyond the array are cut), converted to the uniform's type
  // (floats truncated toward zero for integer uniforms). False, with nothing
  // written, for an index out of range, a sampler or a count below 1.
  virtual bool SetUniformFloats(Program* program, int32_t index, int32_t count, const float* values) = 0;
  virtual bool SetUniformInts(Program* program, int32_t index, int32_t count, const int32_t* values) = 0;
};

// Makes the window's OpenGL 3.3 core context current (creating it when
// the window has none) and loads the entry points; false with the reason.
bool OpenContext(gui::Window* window, const char** error);
// The GL renderer's name, vendor and version text of the current context
// ("" while none is current).
const char* ContextRendererName();
const char* ContextVendorName();
const char* ContextVersionText();

// The device of the window's GL context (made now when the window has none).
// Null, with the reason in *error (static or the GL layer's text), when no
// OpenGL 3.3 core context can be had or the back buffer cannot be made.
Device* CreateGLDevice(gui::Window* window, const PresentParameters& params, const char** error);

}  // namespace gfx
