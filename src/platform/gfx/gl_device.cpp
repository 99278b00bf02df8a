// The graphics device over OpenGL 3.3 core.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/draw_effect.h"
#include "platform/gfx/gl.h"
#include "platform/gfx/program_source.h"
#include "platform/leak_check.h"
#include "platform/window.h"

namespace gfx {

struct VertexBuffer {
  GLuint name = 0;
  uint32_t length = 0;
  bool dynamic = false;
  bool locked = false;
  bool mapped = false;  // locked with a real mapping (not an empty range)
};

struct Program {
  GLuint name = 0;
  std::vector<UniformInfo> uniforms;
  std::vector<GLint> locations;
  std::vector<GLenum> types;
  GLint alphaFunc = -1;
  GLint alphaRef = -1;
  // The alpha test values the program was last given (none yet: -1).
  GLint alphaFuncValue = -1;
  float alphaRefValue = -1.0f;
};

// What a colour buffer holds as far as the device knows without reading
// it: one colour over every pixel after a clear of the whole of it, until
// something else is drawn into it. Such a clear waits (pending) until the
// pixels are needed: a draw into the buffer or sampling it, a read or a
// copy, a present. A clear that nothing needs is never made; a draw that
// only paints one colour over the whole buffer becomes such a clear.
struct ColourContents {
  bool uniform = false;
  uint32_t colour = 0;  // 0xAARRGGBB
  bool pending = false;
};

struct Texture {
  GLuint name = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = FORMAT_A8R8G8B8;
  GLuint depthStencil = 0;  // render targets: their depth and stencil renderbuffer
  bool renderTarget = false;
  ColourContents contents;  // render targets
};

namespace {

// The leak check is paused while the driver works.
using DriverWork = platform::LeakCheckPause;

constexpr int32_t kMaxTextureUnits = 16;
// The unit texture uploads bind to, so the stages keep their textures.
constexpr int32_t kUploadUnit = kMaxTextureUnits - 1;
constexpr int32_t kMaxAttributes = 16;

// Locations of the built-in program's attributes.
constexpr GLuint kPositionLocation = 0;
constexpr GLuint kColourLocation = 1;
constexpr GLuint kTexCoordLocation = 2;
constexpr GLuint kNormalLocation = 3;

// The start of both stages: the version and the fog factor (mode 1 exp, 2
// exp2, 3 linear; p = start, end, density).
const char* const kCommonSource = R"(#version 330 core
float FogFactor(int mode, float d, vec3 p) {
  if (mode == 3) {
    float range = p.y - p.x;
    if (range == 0.0) return d < p.y ? 1.0 : 0.0;
    return clamp((p.y - d) / range, 0.0, 1.0);
  }
  if (mode == 1) return clamp(exp(-d * p.z), 0.0, 1.0);
  return clamp(exp(-(d * p.z) * (d * p.z)), 0.0, 1.0);
}

)";

const char* const kVertexSource = R"(layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_texcoord;
layout(location = 3) in vec3 a_normal;
uniform mat4 u_wvp;
uniform mat4 u_world;
uniform int u_normalize;      // unit normals after the world transform
uniform int u_hasColour;      // the vertices carry a diffuse colour
uniform vec4 u_ambient;       // the ambient state
uniform vec4 u_matDiffuse;
uniform vec4 u_matAmbient;
uniform vec4 u_matEmissive;
uniform int u_lightOn[8];     // 0 off, else the light's type (1 point, 2 spot, 3 directional)
uniform vec4 u_lightDiffuse[8];
uniform vec4 u_lightAmbient[8];
uniform vec4 u_lightPosition[8];  // xyz, range
uniform vec3 u_lightDirection[8];
uniform vec3 u_lightAttenuation[8];
uniform mat4 u_worldView;
uniform int u_pretransformed;
uniform vec4 u_viewport;   // x, y, width, height
uniform int u_vertexFog;   // 0, or the per-vertex fog mode
uniform int u_rangeFog;
uniform vec4 u_fogParams;  // start, end, density
out vec4 v_colour;
flat out vec4 v_flatColour;
out vec2 v_texcoord;
out float v_fog;

void main() {
  vec4 clip;
  if (u_pretransformed != 0) {
    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;
    vec2 ndc = vec2((a_position.x - u_viewport.x) * 2.0 / u_viewport.z - 1.0,
                    1.0 - (a_position.y - u_viewport.y) * 2.0 / u_viewport.w);
    clip = vec4(ndc * w, a_position.z * w, w);
  } else {
    clip = u_wvp * vec4(a_position.xyz, 1.0);
  }
  vec4 colour = a_colour;
#if VDX_LIGHTING
  if (u_pretransformed == 0) {
    vec4 diffuse = u_hasColour != 0 ? a_colour : u_matDiffuse;
    vec3 p = (u_world * vec4(a_position.xyz, 1.0)).xyz;
    vec3 n = transpose(inverse(mat3(u_world))) * a_normal;
    if (u_normalize != 0 && dot(n, n) > 0.0) n = normalize(n);
    vec3 rgb = u_matEmissive.rgb + u_ambient.rgb * u_matAmbient.rgb;
    for (int i = 0; i < 8; ++i) {
      if (u_lightOn[i] == 0) continue;
      vec3 l;
      float attenuation = 1.0;
      if (u_lightOn[i] == 3) {
        l = -u_lightDirection[i];
        if (dot(l, l) > 0.0) l = normalize(l);
      } else {
        l = u_lightPosition[i].xyz - p;
        float d = length(l);
        if (d > u_lightPosition[i].w) continue;
        float denominator = u_lightAttenuation[i].x + u_lightAttenuation[i].y * d + u_lightAttenuation[i].z * d * d;
        attenuation = denominator > 0.0 ? 1.0 / denominator : 1.0;
        if (d > 0.0) l /= d;
      }
      rgb += attenuation * (u_lightAmbient[i].rgb * u_matAmbient.rgb +
                            u_lightDiffuse[i].rgb * diffuse.rgb * max(dot(n, l), 0.0));
    }
    colour = vec4(clamp(rgb, 0.0, 1.0), diffuse.a);
  }
#endif
  v_colour = colour;
  v_flatColour = colour;
  v_texcoord = a_texcoord;
  v_fog = 1.0;
  if (u_vertexFog != 0 && u_pretransformed == 0) {
    vec4 eye = u_worldView * vec4(a_position.xyz, 1.0);
    float d = u_rangeFog != 0 ? length(eye.xyz) : eye.z;
    v_fog = FogFactor(u_vertexFog, d, u_fogParams.xyz);
  }
  // Rows are stored top row first, and clip-space depth runs 0..w.
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)";

const char* const kFragmentSource = R"(in vec4 v_colour;
flat in vec4 v_flatColour;
in vec2 v_texcoord;
in float v_fog;
uniform sampler2D u_texture;
uniform float u_alphaRef;
uniform vec4 u_fogParams;  // start, end, density
uniform vec4 u_fogColour;
layout(location = 0, index = 0) out vec4 o_colour;
layout(location = 0, index = 1) out vec4 o_colour2;

void main() {
#if VDX_FLAT
  vec4 diffuse = v_flatColour;
#else
  vec4 diffuse = v_colour;
#endif
#if VDX_COLOUR_OP != 2 || VDX_ALPHA_OP != 2
  vec4 texel = texture(u_texture, v_texcoord);
#endif
#if VDX_COLOUR_OP == 0
  vec3 rgb = texel.rgb * diffuse.rgb;
#elif VDX_COLOUR_OP == 1
  vec3 rgb = texel.rgb;
#else
  vec3 rgb = diffuse.rgb;
#endif
#if VDX_ALPHA_OP == 0
  float a = texel.a * diffuse.a;
#elif VDX_ALPHA_OP == 1
  float a = texel.a;
#else
  float a = diffuse.a;
#endif
#if VDX_ALPHA_FUNC != 0
  if (!vdx_passes(VDX_ALPHA_FUNC, floor(a * 255.0 + 0.5), u_alphaRef)) discard;
#endif
#if VDX_FOG == 1
  rgb = mix(u_fogColour.rgb, rgb, v_fog);
#elif VDX_FOG > 1
#if VDX_FOG_ON_W
  float depth = 1.0 / gl_FragCoord.w;
#else
  float depth = gl_FragCoord.z;
#endif
  rgb = mix(u_fogColour.rgb, rgb, FogFactor(VDX_FOG - 1, depth, u_fogParams.xyz));
#endif
  o_colour = vec4(rgb, a);
  o_colour2 = o_colour;
}
)";

GLenum GLBlend(uint32_t v) {
  switch (v) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case BLEND_BOTHSRCALPHA: return GL_SRC_ALPHA;
    case BLEND_BOTHINVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    case BLEND_SRCCOLOR2: return GL_SRC1_COLOR;
    case BLEND_INVSRCCOLOR2: return GL_ONE_MINUS_SRC1_COLOR;
    default: return GL_ZERO;
  }
}

GLenum GLCompare(uint32_t v) {
  // The compare functions are numbered in GL's order, from never to always.
  return v >= CMP_NEVER && v <= CMP_ALWAYS ? GL_NEVER + (v - CMP_NEVER) : GL_ALWAYS;
}

GLenum GLStencilOp(uint32_t v) {
  switch (v) {
    case STENCILOP_ZERO: return GL_ZERO;
    case STENCILOP_REPLACE: return GL_REPLACE;
    case STENCILOP_INCRSAT: return GL_INCR;
    case STENCILOP_DECRSAT: return GL_DECR;
    case STENCILOP_INVERT: return GL_INVERT;
    case STENCILOP_INCR: return GL_INCR_WRAP;
    case STENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum GLPrimitive(int32_t type) {
  switch (type) {
    case PRIMITIVE_POINT_LIST: return GL_POINTS;
    case PRIMITIVE_LINE_LIST: return GL_LINES;
    case PRIMITIVE_LINE_STRIP: return GL_LINE_STRIP;
    case PRIMITIVE_TRIANGLE_LIST: return GL_TRIANGLES;
    case PRIMITIVE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

int32_t OpCode(TextureOp op) {
  switch (op) {
    case TextureOp::Modulate: return 0;
    case TextureOp::SelectTexture: return 1;
    default: return 2;
  }
}

void Multiply(float out[16], const float a[16], const float b[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
  }
}

void Identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// GL's info log of a shader or program object.
template <typename GetIv, typename GetLog>
std::string InfoLog(GLuint object, GetIv getIv, GetLog getLog) {
  GLint length = 0;
  getIv(object, GL_INFO_LOG_LENGTH, &length);
  std::string text(static_cast<size_t>(length > 1 ? length : 1), '\0');
  getLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return text.c_str();
}

// A stage of `count` source texts; 0 with GL's log when it does not compile.
GLuint CompileStage(GLenum kind, GLsizei count, const char* const* sources, std::string* log) {
  const GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, count, sources, nullptr);
  gl.CompileShader(shader);
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    *log = InfoLog(shader, gl.GetShaderiv, gl.GetShaderInfoLog);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// The states the built-in program is compiled for, packed in one key: each
// variant holds only the work its states ask for, since a software driver
// runs both sides of a branch on a uniform for every pixel.
struct BuiltinStates {
  int32_t colourOp = 0;   // OpCode of the colour and alpha operations
  int32_t alphaOp = 1;
  bool flat = false;      // flat shading
  int32_t alphaFunc = 0;  // 0: no alpha test, else the compare function 1..8
  int32_t fog = 0;        // 0 none, 1 the vertex's factor, 2..4 the per-pixel mode + 1
  bool fogOnW = false;    // per-pixel fog on w rather than z
  bool lighting = false;  // vertex lighting

  uint32_t Key() const {
    return static_cast<uint32_t>(colourOp) | static_cast<uint32_t>(alphaOp) << 2 | (flat ? 1u : 0u) << 4 |
           static_cast<uint32_t>(alphaFunc) << 5 | static_cast<uint32_t>(fog) << 9 | (fogOnW ? 1u : 0u) << 12 |
           (lighting ? 1u : 0u) << 13;
  }
  std::string Defines() const {
    return "#define VDX_COLOUR_OP " + std::to_string(colourOp) + "\n#define VDX_ALPHA_OP " + std::to_string(alphaOp) +
           "\n#define VDX_FLAT " + std::to_string(flat ? 1 : 0) + "\n#define VDX_ALPHA_FUNC " +
           std::to_string(alphaFunc) + "\n#define VDX_FOG " + std::to_string(fog) + "\n#define VDX_FOG_ON_W " +
           std::to_string(fogOnW ? 1 : 0) + "\n#define VDX_LIGHTING " + std::to_string(lighting ? 1 : 0) + "\n";
  }
};

// A stage of the built-in program for the given states.
GLuint CompileShader(GLenum kind, const char* source, const BuiltinStates& states, std::string* log) {
  const std::string defines = states.Defines();
  const char* sources[4] = {kCommonSource, defines.c_str(), kAlphaTestSource, source};
  return CompileStage(kind, 4, sources, log);
}

// The attribute names a program of the game's shaders is linked with, and
// the usage and usage index each reads.
void BindAttributeNames(GLuint program) {
  struct Name {
    const char* base;
    VertexUsage usage;
  };
  static const Name kNames[] = {{"in_Position", VertexUsage::Position},     {"in_Colour", VertexUsage::Colour},
                                {"in_Normal", VertexUsage::Normal},         {"in_TextureCoord", VertexUsage::TexCoord},
                                {"in_BlendWeight", VertexUsage::BlendWeight}, {"in_BlendIndices", VertexUsage::BlendIndices},
                                {"in_Tangent", VertexUsage::Tangent},       {"in_Binormal", VertexUsage::Binormal}};
  for (const Name& n : kNames) {
    for (int32_t index = 0; index < 8; ++index) {
      const int32_t location = AttributeLocation(n.usage, index);
      if (location < 0) continue;
      if (index == 0) gl.BindAttribLocation(program, static_cast<GLuint>(location), n.base);
      const std::string numbered = std::string(n.base) + std::to_string(index);
      gl.BindAttribLocation(program, static_cast<GLuint>(location), numbered.c_str());
    }
  }
}

// What a GL uniform type is to the device: its kind and shape.
bool DescribeUniformType(GLenum type, UniformInfo* u) {
  struct Shape {
    GLenum type;
    UniformType kind;
    int32_t columns, rows;
  };
  static const Shape kShapes[] = {
      {GL_FLOAT, UniformType::Float, 1, 1},        {GL_FLOAT_VEC2, UniformType::Float, 2, 1},
      {GL_FLOAT_VEC3, UniformType::Float, 3, 1},   {GL_FLOAT_VEC4, UniformType::Float, 4, 1},
      {GL_INT, UniformType::Int, 1, 1},            {GL_INT_VEC2, UniformType::Int, 2, 1},
      {GL_INT_VEC3, UniformType::Int, 3, 1},       {GL_INT_VEC4, UniformType::Int, 4, 1},
      {GL_UNSIGNED_INT, UniformType::UInt, 1, 1},  {GL_UNSIGNED_INT_VEC2, UniformType::UInt, 2, 1},
      {GL_UNSIGNED_INT_VEC3, UniformType::UInt, 3, 1}, {GL_UNSIGNED_INT_VEC4, UniformType::UInt, 4, 1},
      {GL_BOOL, UniformType::Bool, 1, 1},          {GL_BOOL_VEC2, UniformType::Bool, 2, 1},
      {GL_BOOL_VEC3, UniformType::Bool, 3, 1},     {GL_BOOL_VEC4, UniformType::Bool, 4, 1},
      {GL_FLOAT_MAT2, UniformType::Float, 2, 2},   {GL_FLOAT_MAT3, UniformType::Float, 3, 3},
      {GL_FLOAT_MAT4, UniformType::Float, 4, 4},   {GL_FLOAT_MAT2x3, UniformType::Float, 2, 3},
      {GL_FLOAT_MAT2x4, UniformType::Float, 2, 4}, {GL_FLOAT_MAT3x2, UniformType::Float, 3, 2},
      {GL_FLOAT_MAT3x4, UniformType::Float, 3, 4}, {GL_FLOAT_MAT4x2, UniformType::Float, 4, 2},
      {GL_FLOAT_MAT4x3, UniformType::Float, 4, 3},
  };
  for (const Shape& shape : kShapes) {
    if (shape.type == type) {
      u->type = shape.kind;
      u->columns = shape.columns;
      u->rows = shape.rows;
      return true;
    }
  }
  switch (type) {
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_RECT: case GL_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D:
      u->type = UniformType::Sampler;
      return true;
    default:
      u->type = UniformType::Other;
      return false;
  }
}

// Writes count elements of a float-typed uniform.
void UploadFloats(GLenum type, GLint location, GLsizei count, const float* v) {
  switch (type) {
    case GL_FLOAT: gl.Uniform1fv(location, count, v); break;
    case GL_FLOAT_VEC2: gl.Uniform2fv(location, count, v); break;
    case GL_FLOAT_VEC3: gl.Uniform3fv(location, count, v); break;
    case GL_FLOAT_VEC4: gl.Uniform4fv(location, count, v); break;
    // The values are the engine's rows, which GL reads as columns: M * v in
    // the program is then the engine's v x M.
    case GL_FLOAT_MAT2: gl.UniformMatrix2fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT3: gl.UniformMatrix3fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT4: gl.UniformMatrix4fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT2x3: gl.UniformMatrix2x3fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT2x4: gl.UniformMatrix2x4fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT3x2: gl.UniformMatrix3x2fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT3x4: gl.UniformMatrix3x4fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT4x2: gl.UniformMatrix4x2fv(location, count, GL_FALSE, v); break;
    case GL_FLOAT_MAT4x3: gl.UniformMatrix4x3fv(location, count, GL_FALSE, v); break;
    default: break;
  }
}

// Writes count elements of an integer- or bool-typed uniform.
void UploadInts(const UniformInfo& u, GLint location, GLsizei count, const int32_t* v) {
  const auto* unsignedValues = reinterpret_cast<const GLuint*>(v);
  switch (u.columns) {
    case 1: u.type == UniformType::UInt ? gl.Uniform1uiv(location, count, unsignedValues) : gl.Uniform1iv(location, count, v); break;
    case 2: u.type == UniformType::UInt ? gl.Uniform2uiv(location, count, unsignedValues) : gl.Uniform2iv(location, count, v); break;
    case 3: u.type == UniformType::UInt ? gl.Uniform3uiv(location, count, unsignedValues) : gl.Uniform3iv(location, count, v); break;
    default: u.type == UniformType::UInt ? gl.Uniform4uiv(location, count, unsignedValues) : gl.Uniform4iv(location, count, v); break;
  }
}

// The back buffer: the framebuffer drawing goes to, and (when it is
// multisampled) the single-sample one it is resolved into for reading.
struct BackBuffer {
  int32_t width = 0, height = 0, samples = 0;
  GLuint drawFbo = 0, colourBuffer = 0, depthBuffer = 0;
  GLuint resolveFbo = 0, resolveTexture = 0;
};

void FreeBackBuffer(BackBuffer* b) {
  if (b->drawFbo != 0) gl.DeleteFramebuffers(1, &b->drawFbo);
  if (b->resolveFbo != 0 && b->resolveFbo != b->drawFbo) gl.DeleteFramebuffers(1, &b->resolveFbo);
  if (b->colourBuffer != 0) gl.DeleteRenderbuffers(1, &b->colourBuffer);
  if (b->depthBuffer != 0) gl.DeleteRenderbuffers(1, &b->depthBuffer);
  if (b->resolveTexture != 0) gl.DeleteTextures(1, &b->resolveTexture);
  *b = BackBuffer{};
}

bool MakeBackBuffer(const PresentParameters& p, BackBuffer* out) {
  BackBuffer b;
  b.width = p.backBufferWidth > 0 ? p.backBufferWidth : 1;
  b.height = p.backBufferHeight > 0 ? p.backBufferHeight : 1;
  b.samples = p.multisample >= 2 ? p.multisample : 0;
  const GLenum depthFormat = p.depthStencilFormat == FORMAT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
  const GLenum depthAttachment = p.depthStencilFormat == FORMAT_D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
  while (gl.GetError() != GL_NO_ERROR) {
  }

  gl.ActiveTexture(GL_TEXTURE0 + kUploadUnit);
  gl.GenTextures(1, &b.resolveTexture);
  gl.BindTexture(GL_TEXTURE_2D, b.resolveTexture);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.width, b.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.BindTexture(GL_TEXTURE_2D, 0);

  gl.GenRenderbuffers(1, &b.depthBuffer);
  gl.BindRenderbuffer(GL_RENDERBUFFER, b.depthBuffer);
  if (b.samples > 0) {
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, b.samples, depthFormat, b.width, b.height);
    gl.GenRenderbuffers(1, &b.colourBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, b.colourBuffer);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, b.samples, GL_RGBA8, b.width, b.height);
  } else {
    gl.RenderbufferStorage(GL_RENDERBUFFER, depthFormat, b.width, b.height);
  }
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);

  gl.GenFramebuffers(1, &b.resolveFbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, b.resolveFbo);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b.resolveTexture, 0);
  if (b.samples == 0) gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, b.depthBuffer);
  bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  b.drawFbo = b.resolveFbo;
  if (complete && b.samples > 0) {
    gl.GenFramebuffers(1, &b.drawFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, b.drawFbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.colourBuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, b.depthBuffer);
    complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (gl.GetError() != GL_NO_ERROR) complete = false;
  if (!complete) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    FreeBackBuffer(&b);
    return false;
  }
  *out = b;
  return true;
}

class GLDevice final : public Device {
 public:
  explicit GLDevice(gui::Window* window) : m_window(window) {}
  ~GLDevice() override;

  bool Start(const PresentParameters& params, const char** error);

  bool Reset(const PresentParameters& params) override;
  const DeviceCaps& Caps() const override { return m_caps; }
  bool CheckMultisample(int32_t samples) const override {
    return samples == 0 || (samples >= 2 && samples <= m_caps.maxSamples);
  }
  void GetBackBufferSize(int32_t* width, int32_t* height) const override {
    *width = m_back.width;
    *height = m_back.height;
  }
  bool DrawsIntoWindow() const override { return m_direct; }
  void NoteNextDrawVertices(const void* vertices, uint32_t count, uint32_t stride) override {
    const size_t bytes = static_cast<size_t>(stride) * count;
    m_notedCount = 0;
    if (vertices == nullptr || count == 0 || count > kNoticedVertices || bytes == 0 || bytes > sizeof m_noted) return;
    std::memcpy(m_noted, vertices, bytes);
    m_notedCount = count;
    m_notedStride = stride;
  }
  void BeginScene() override {
    m_inScene = true;
    ChooseWindowTarget();
  }
  void EndScene() override { m_inScene = false; }
  bool Present() override;
  void SetRenderState(RenderState state, uint32_t value) override;
  uint32_t GetRenderState(RenderState state) const override;
  void SetSamplerState(int32_t sampler, SamplerState state, uint32_t value) override;
  uint32_t GetSamplerState(int32_t sampler, SamplerState state) const override;
  void SetTextureStageOps(TextureOp colour, TextureOp alpha) override;
  void SetTexture(int32_t stage, Texture* texture) override;
  void SetTransform(Transform kind, const float matrix[16]) override;
  void SetMaterial(const Material& material) override {
    m_material = material;
    ++m_lightsSerial;
  }
  Material GetMaterial() const override { return m_material; }
  bool SetLight(int32_t index, const Light& light) override {
    if (index < 0 || index >= kMaxLights) return false;
    m_lights[index] = light;
    ++m_lightsSerial;
    return true;
  }
  bool GetLight(int32_t index, Light* out) const override {
    if (index < 0 || index >= kMaxLights || out == nullptr) return false;
    *out = m_lights[index];
    return true;
  }
  bool LightEnable(int32_t index, bool on) override {
    if (index < 0 || index >= kMaxLights) return false;
    m_lightEnabled[index] = on;
    ++m_lightsSerial;
    return true;
  }
  bool GetLightEnable(int32_t index) const override {
    return index >= 0 && index < kMaxLights && m_lightEnabled[index];
  }
  void SetViewport(const Viewport& viewport) override;
  Viewport GetViewport() const override { return m_viewport; }
  void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  VertexBuffer* CreateVertexBuffer(uint32_t bytes, bool dynamic) override;
  void* Lock(VertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override;
  bool Unlock(VertexBuffer* buffer) override;
  void ReleaseVertexBuffer(VertexBuffer* buffer) override;
  void SetFVF(uint32_t fvf) override;
  void SetVertexLayout(const VertexLayout* layout) override;
  void SetStreamSource(VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  void DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) override;
  void DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) override;
  Texture* CreateTexture(int32_t width, int32_t height, int32_t format) override;
  bool UpdateTexture(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels,
                     int32_t pitch) override;
  void ReleaseTexture(Texture* texture) override;
  Texture* CreateRenderTarget(int32_t width, int32_t height) override;
  bool SetRenderTarget(int32_t slot, Texture* target) override;
  Texture* GetRenderTarget(int32_t slot) const override {
    return slot >= 0 && slot < kMaxTargets ? m_targets[slot] : nullptr;
  }
  bool SetDepthStencil(Texture* owner) override;
  Texture* GetDepthStencil() const override { return m_depthOwner; }
  bool StretchRect(Texture* source, const Rect& from, Texture* destination, const Rect& to, bool linear) override;
  bool ReadTexture(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  bool ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
  Program* CreateProgram(const char* vertexSource, const char* fragmentSource, ProgramError* error) override;
  void ReleaseProgram(Program* program) override;
  void SetProgram(Program* program) override { m_userProgram = program; }
  int32_t ProgramUniformCount(const Program* program) const override {
    return program != nullptr ? static_cast<int32_t>(program->uniforms.size()) : 0;
  }
  const UniformInfo* ProgramUniform(const Program* program, int32_t index) const override {
    return program != nullptr && index >= 0 && index < ProgramUniformCount(program) ? &program->uniforms[index]
                                                                                      : nullptr;
  }
  bool SetUniformFloats(Program* program, int32_t index, int32_t count, const float* values) override {
    return SetUniform(program, index, count, values, nullptr);
  }
  bool SetUniformInts(Program* program, int32_t index, int32_t count, const int32_t* values) override {
    return SetUniform(program, index, count, nullptr, values);
  }

 private:
  struct Uniforms {
    GLint wvp, worldView, pretransformed, viewport, vertexFog, rangeFog, fogParams;
    GLint texture, alphaRef, fogColour;
    GLint world, normalize, hasColour, ambient, matDiffuse, matAmbient, matEmissive;
    GLint lightOn, lightDiffuse, lightAmbient, lightPosition, lightDirection, lightAttenuation;
  };
  // One compiled variant of the built-in program, with the serials of the
  // transforms, lights and states it was last given (uniforms belong to a
  // program, so each variant is brought up to date when it is next used).
  struct Builtin {
    uint32_t key = 0;
    GLuint name = 0;
    Uniforms u{};
    uint64_t transforms = 0, lights = 0, states = 0;
    int32_t hasColour = -1, pretransformed = -1;  // as last given (none yet: -1)
  };
  // How the attributes of the vertex array point into a buffer: the
  // buffer, the layout (by its serial), the stride and where in a vertex
  // the draw's byte offset falls. A draw whose offset lands on the same
  // place starts at a vertex number instead of pointing them anew.
  struct AttributeSetup {
    bool valid = false;
    GLuint buffer = 0;
    uint64_t layout = 0;
    uint32_t stride = 0;
    uint32_t phase = 0;
    uint32_t enabled = 0;
    bool pretransformed = false;
  };

  void SetDefaults();
  // The colour contents of what slot 0 draws into (the back buffer when no
  // target is set); null while more than one target is set.
  ColourContents* BoundContents();
  // Makes the pending clear of a colour buffer (null: the back buffer).
  void MakePendingClear(Texture* target);
  void MakePendingClears(bool boundTarget);
  void DropPending(Texture* target);
  // Records a clear of the whole of a colour buffer, to be made when
  // needed.
  void DeferClear(Texture* target, ColourContents* c, uint32_t colour);
  // What a small draw does to the bound target, from its vertices and the
  // states (the drawing effects of draw_effect.h).
  enum class SmallDraw { Ordinary, Nothing, Fill, Overwrite };
  SmallDraw LookAtSmallDraw(int32_t type, uint32_t count, const void* vertices, uint32_t stride, uint32_t* fill);
  // Makes what LookAtSmallDraw finds of it; true when nothing is left to draw.
  bool TakeSmallDraw(int32_t type, uint32_t count, const void* vertices, uint32_t stride);
  // Whether the window's own framebuffer can stand for the back buffer
  // (WindowFramebufferFits), and then, frame by frame, whether it does.
  bool WindowFramebufferFits() const;
  void ChooseWindowTarget();
  // A rectangle of the back buffer, counted from its top row, in GL's
  // rows of what is bound now: the window's framebuffer counts from its
  // bottom row.
  GLint GLRow(int32_t top, int32_t height) const { return m_flipRows ? m_back.height - top - height : top; }
  void ApplyViewport();
  void ApplyGLState(RenderState state);
  void ApplySampler(int32_t sampler);
  // Binds the framebuffer of the current targets (the back buffer's when
  // slot 0 has none).
  void BindTargets();
  void Resolve();
  // Binds `fbo` to `binding` with the texture's texels as its colour
  // attachment 0 (the back buffer's own framebuffer for null).
  void AttachForCopy(GLenum binding, GLuint fbo, Texture* texture);
  // Uploads what changed since the last draw and points the attributes at
  // `buffer` from `base` bytes, or (when they already point there) gives
  // the vertex `base` stands for in *first; false when nothing can be drawn.
  bool PrepareDraw(GLuint buffer, uint32_t base, uint32_t stride, GLint* first);
  // Points the attributes of m_layout at `buffer` from `phase` bytes.
  void PointAttributes(GLuint buffer, uint32_t phase, uint32_t stride);
  // What changed of the built-in program's uniforms since it last drew.
  bool UploadBuiltinUniforms(Builtin* builtin, uint32_t enabled, bool pretransformed);
  // Only the GL state that changes is sent: the program in use, the
  // texture of each stage.
  void UseProgram(GLuint name) {
    if (m_program == name) return;
    gl.UseProgram(name);
    m_program = name;
  }
  void BindUnit(int32_t unit, GLuint name) {
    if (m_unitTextures[unit] == name) return;
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.BindTexture(GL_TEXTURE_2D, name);
    m_unitTextures[unit] = name;
  }
  // The states the built-in program is compiled for, as they stand now.
  BuiltinStates CurrentBuiltinStates() const;
  // The variant of the built-in program for `states`, compiled at its first
  // use; null (with GL's log, also written to stderr the first time) when
  // it does not compile or link.
  Builtin* BuiltinFor(const BuiltinStates& states, std::string* log);
  // The material and the lights to the built-in program.
  void UploadLights(const Uniforms& u);
  bool SetUniform(Program* program, int32_t index, int32_t count, const float* floats, const int32_t* ints);

  gui::Window* m_window;
  DeviceCaps m_caps;
  PresentParameters m_params;
  BackBuffer m_back;
  std::vector<std::unique_ptr<Builtin>> m_builtins;  // the variants compiled so far
  std::vector<uint32_t> m_failedBuiltins;           // keys of the variants that did not compile
  Builtin* m_lastBuiltin = nullptr;
  Program* m_userProgram = nullptr;   // the game's program later draws use
  std::vector<Program*> m_programs;   // every program made and not released
  GLuint m_vao = 0;  // bound for the device's life
  GLuint m_upBuffer = 0;
  GLuint m_program = 0;                          // the program in use
  GLuint m_unitTextures[kMaxTextureUnits] = {};  // each stage's texture
  AttributeSetup m_attributes;
  // The variant chosen for the states of m_statesSerial (null: none yet).
  Builtin* m_chosenBuiltin = nullptr;
  uint64_t m_chosenSerial = 0;
  GLuint m_samplers[kMaxSamplers] = {};
  GLuint m_white = 0;
  bool m_inScene = false;
  // The back buffer is the window's framebuffer: frames are drawn straight
  // into it and Present only swaps, with no copy of the whole window. The
  // window's framebuffer keeps its rows from the bottom, so the clip origin
  // is the upper left while it is bound (which keeps the rasterising rules
  // those of the top-row-first targets) and rectangles given to GL count
  // from its bottom (m_flipRows).
  ColourContents m_backContents;
  // The vertices NoteNextDrawVertices gave for the next draw.
  uint8_t m_noted[kNoticedVertices * 64] = {};
  uint32_t m_notedCount = 0;
  uint32_t m_notedStride = 0;
  std::vector<Texture*> m_pendingTargets;  // targets whose clear is pending
  Texture* m_stageTextures[kMaxTextureUnits] = {};  // each stage's texture (null: white)
  bool m_windowFits = false;  // WindowFramebufferFits, at the last reset
  bool m_direct = false;
  bool m_flipRows = false;
  bool m_upperLeftOrigin = false;

  uint32_t m_rs[static_cast<int>(RenderState::Count)] = {};
  uint32_t m_ss[kMaxSamplers][static_cast<int>(SamplerState::Count)] = {};
  TextureOp m_colourOp = TextureOp::Modulate;
  TextureOp m_alphaOp = TextureOp::SelectTexture;
  float m_world[16], m_view[16], m_projection[16];
  // Bumped at each change of what the built-in program's uniforms hold.
  uint64_t m_transformsSerial = 1;
  uint64_t m_statesSerial = 1;
  Viewport m_viewport;
  // The lighting inputs; they stay across resets.
  Material m_material;
  Light m_lights[kMaxLights];
  bool m_lightEnabled[kMaxLights] = {};
  uint64_t m_lightsSerial = 1;

  uint32_t m_fvf = 0;
  VertexLayout m_fvfLayout;
  const VertexLayout* m_layout = nullptr;
  uint64_t m_layoutSerial = 1;  // bumped at each change of m_layout or its contents
  VertexBuffer* m_stream = nullptr;
  uint32_t m_streamOffset = 0;
  uint32_t m_streamStride = 0;
  uint32_t m_enabledAttributes = 0;
  uint8_t m_emptyRange[16] = {};

  static constexpr int32_t kMaxTargets = 4;
  Texture* m_targets[kMaxTargets] = {};
  Texture* m_depthOwner = nullptr;
  GLuint m_targetFbo = 0;   // the current render targets' attachments
  GLuint m_copyFbos[2] = {};  // read and draw sides of copies and reads

  // What a depth and stencil buffer holds while nothing has drawn into it
  // since a clear of the whole of it: a clear to the value it already
  // holds everywhere is passed over. The software drivers fill every
  // cleared pixel, and the runner clears depth each frame that 2-D drawing
  // never writes. Buffers absent from the map hold unknown values.
  struct DepthContents {
    bool depthUniform = false;
    float depth = 0.0f;
    bool stencilUniform = false;
    uint32_t stencil = 0;
  };
  std::unordered_map<GLuint, DepthContents> m_depthContents;
  GLuint m_boundDepth = 0;  // the depth and stencil buffer draws and clears reach
  // On a software rasteriser a render target's depth and stencil buffer is
  // attached only while a draw or clear uses it: the rasteriser fills a
  // target without one, for draws that neither blend nor discard, in a
  // path several times as fast as its general one.
  bool m_software = false;
  bool m_depthAttached = false;  // m_boundDepth is attached to m_targetFbo
  void UseTargetDepth(bool needed);
  // Whether draws now test (and so may write) depth or stencil.
  bool DepthOrStencilTested() const {
    return m_rs[static_cast<int>(RenderState::ZEnable)] != 0 || m_rs[static_cast<int>(RenderState::StencilEnable)] != 0;
  }
  // The key of the window framebuffer's own depth and stencil buffer, which
  // has no GL name.
  static constexpr GLuint kWindowDepth = ~0u;
  int32_t m_boundDepthWidth = 0, m_boundDepthHeight = 0;
};

GLDevice::~GLDevice() {
  while (!m_programs.empty()) ReleaseProgram(m_programs.back());
  FreeBackBuffer(&m_back);
  for (const std::unique_ptr<Builtin>& b : m_builtins) gl.DeleteProgram(b->name);
  if (m_vao != 0) gl.DeleteVertexArrays(1, &m_vao);
  if (m_upBuffer != 0) gl.DeleteBuffers(1, &m_upBuffer);
  gl.DeleteSamplers(kMaxSamplers, m_samplers);
  if (m_white != 0) gl.DeleteTextures(1, &m_white);
  if (m_targetFbo != 0) gl.DeleteFramebuffers(1, &m_targetFbo);
  gl.DeleteFramebuffers(2, m_copyFbos);
}

bool GLDevice::Start(const PresentParameters& params, const char** error) {
  DriverWork paused;
  // The built-in program is compiled variant by variant as draws first ask
  // for one (BuiltinFor), none of them here.
  GLint value = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  m_caps.maxTextureWidth = m_caps.maxTextureHeight = value;
  GLint drawBuffers = 1, attachments = 1;
  gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
  gl.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
  m_caps.maxSimultaneousRenderTargets = drawBuffers < attachments ? drawBuffers : attachments;
  gl.GetIntegerv(GL_MAX_SAMPLES, &value);
  m_caps.maxSamples = value;
  // GLSL 3.30 does everything shader model 3 does.
  m_caps.vertexShaderVersion = m_caps.pixelShaderVersion = 0x0300;
  m_caps.tableFog = m_caps.vertexFog = true;
  const GLubyte* renderer = gl.GetString(GL_RENDERER);
  std::snprintf(m_caps.renderer, sizeof m_caps.renderer, "%s",
                renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "");

  m_software = renderer != nullptr && (std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe") != nullptr ||
                                       std::strstr(reinterpret_cast<const char*>(renderer), "softpipe") != nullptr);
  gl.GenFramebuffers(1, &m_targetFbo);
  gl.GenFramebuffers(2, m_copyFbos);
  gl.GenVertexArrays(1, &m_vao);
  gl.BindVertexArray(m_vao);
  gl.GenBuffers(1, &m_upBuffer);
  gl.GenSamplers(kMaxSamplers, m_samplers);
  for (int32_t i = 0; i < kMaxSamplers; ++i) gl.BindSampler(static_cast<GLuint>(i), m_samplers[i]);

  // Stages without a texture sample opaque white.
  const uint32_t white = 0xFFFFFFFFu;
  gl.GenTextures(1, &m_white);
  gl.ActiveTexture(GL_TEXTURE0 + kUploadUnit);
  gl.BindTexture(GL_TEXTURE_2D, m_white);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  for (int32_t i = 0; i < kMaxTextureUnits - 1; ++i) BindUnit(i, m_white);

  // The clip origin a device before this one on the context may have left.
  if (gl.ClipControl != nullptr) gl.ClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl.FrontFace(GL_CCW);
  gl.BlendColor(1.0f, 1.0f, 1.0f, 1.0f);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);

  if (!Reset(params)) {
    *error = "the back buffer cannot be made";
    return false;
  }
  return true;
}

void GLDevice::SetDefaults() {
  for (int32_t i = 0; i < kResetRenderStateCount; ++i) {
    m_rs[static_cast<int>(kResetRenderStates[i].state)] = kResetRenderStates[i].value;
    ApplyGLState(kResetRenderStates[i].state);
  }
  for (int32_t s = 0; s < kMaxSamplers; ++s) {
    std::memcpy(m_ss[s], kResetSamplerStates, sizeof kResetSamplerStates);
    ApplySampler(s);
  }
  m_colourOp = TextureOp::Modulate;
  m_alphaOp = TextureOp::SelectTexture;
  for (int32_t i = 0; i < kMaxTextureUnits - 1; ++i) BindUnit(i, m_white);
  for (Texture*& t : m_stageTextures) t = nullptr;
  Identity(m_world);
  Identity(m_view);
  Identity(m_projection);
  ++m_transformsSerial;
  ++m_statesSerial;
  m_fvf = 0;
  m_layout = nullptr;
  ++m_layoutSerial;
  m_stream = nullptr;
}

void GLDevice::ApplyGLState(RenderState state) {
  using RS = RenderState;
  const uint32_t* rs = m_rs;
  auto v = [rs](RS s) { return rs[static_cast<int>(s)]; };
  switch (state) {
    case RS::ZEnable:
      if (v(RS::ZEnable) != 0) {
        gl.Enable(GL_DEPTH_TEST);
      } else {
        gl.Disable(GL_DEPTH_TEST);
      }
      break;
    case RS::FillMode:
      gl.PolygonMode(GL_FRONT_AND_BACK, v(RS::FillMode) == FILL_POINT       ? GL_POINT
                                        : v(RS::FillMode) == FILL_WIREFRAME ? GL_LINE
                                                                            : GL_FILL);
      break;
    case RS::ZWriteEnable: gl.DepthMask(v(RS::ZWriteEnable) != 0 ? GL_TRUE : GL_FALSE); break;
    case RS::SrcBlend:
    case RS::DestBlend: {
      const uint32_t src = v(RS::SrcBlend);
      GLenum dst = GLBlend(v(RS::DestBlend));
      if (src == BLEND_BOTHSRCALPHA) dst = GL_ONE_MINUS_SRC_ALPHA;
      if (src == BLEND_BOTHINVSRCALPHA) dst = GL_SRC_ALPHA;
      gl.BlendFunc(GLBlend(src), dst);
      break;
    }
    case RS::CullMode:
      // Rows are stored top row first, so a triangle that winds clockwise on
      // the screen winds counter-clockwise in GL's window coordinates.
      if (v(RS::CullMode) == CULL_CW || v(RS::CullMode) == CULL_CCW) {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(v(RS::CullMode) == CULL_CW ? GL_FRONT : GL_BACK);
      } else {
        gl.Disable(GL_CULL_FACE);
      }
      break;
    case RS::ZFunc: gl.DepthFunc(GLCompare(v(RS::ZFunc))); break;
    case RS::AlphaBlendEnable:
      if (v(RS::AlphaBlendEnable) != 0) {
        gl.Enable(GL_BLEND);
      } else {
        gl.Disable(GL_BLEND);
      }
      break;
    case RS::ColourWriteEnable: {
      const uint32_t m = v(RS::ColourWriteEnable);
      gl.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
      break;
    }
    case RS::StencilEnable:
      if (v(RS::StencilEnable) != 0) {
        gl.Enable(GL_STENCIL_TEST);
      } else {
        gl.Disable(GL_STENCIL_TEST);
      }
      break;
    case RS::StencilFail:
    case RS::StencilZFail:
    case RS::StencilPass:
      gl.StencilOp(GLStencilOp(v(RS::StencilFail)), GLStencilOp(v(RS::StencilZFail)),
                   GLStencilOp(v(RS::StencilPass)));
      break;
    case RS::StencilFunc:
    case RS::StencilRef:
    case RS::StencilMask:
      gl.StencilFunc(GLCompare(v(RS::StencilFunc)), static_cast<GLint>(v(RS::StencilRef)), v(RS::StencilMask));
      break;
    case RS::StencilWriteMask: gl.StencilMask(v(RS::StencilWriteMask)); break;
    default:
      // The rest reach the built-in program as uniforms or variants, or
      // are recorded.
      ++m_statesSerial;
      break;
  }
}

void GLDevice::ApplySampler(int32_t s) {
  const uint32_t* v = m_ss[s];
  const GLuint sampler = m_samplers[s];
  gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                       v[static_cast<int>(SamplerState::MagFilter)] == FILTER_LINEAR ? GL_LINEAR : GL_NEAREST);
  gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                       v[static_cast<int>(SamplerState::MinFilter)] == FILTER_LINEAR ? GL_LINEAR : GL_NEAREST);
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                       v[static_cast<int>(SamplerState::AddressU)] == ADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                       v[static_cast<int>(SamplerState::AddressV)] == ADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

bool GLDevice::Reset(const PresentParameters& params) {
  DriverWork paused;
  BackBuffer fresh;
  if (!MakeBackBuffer(params, &fresh)) {
    BindTargets();
    return false;
  }
  FreeBackBuffer(&m_back);
  m_depthContents.clear();  // buffer names are given out again
  m_backContents = ColourContents{};
  m_back = fresh;
  m_params = params;
  gui::SetSwapInterval(params.immediate ? 0 : 1);
  for (Texture*& t : m_targets) t = nullptr;
  m_depthOwner = nullptr;
  m_windowFits = WindowFramebufferFits();
  ChooseWindowTarget();
  BindTargets();
  SetDefaults();
  Viewport whole;
  whole.width = m_back.width;
  whole.height = m_back.height;
  SetViewport(whole);
  Clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
  return true;
}

bool GLDevice::WindowFramebufferFits() const {
  // Only a software rasteriser whose swap copies the frame out: its window
  // buffer still holds the frame afterwards, as the back buffer must, and
  // there the copy into the window is a pass over every pixel (a graphics
  // card makes it nearly free).
  if (!m_software || !gui::DriverShowsWindows() || gl.ClipControl == nullptr || m_back.samples != 0 ||
      m_params.depthStencilFormat == FORMAT_D16) {
    return false;
  }
  // The same channels as the back buffer's: 8-bit colour and alpha, 24-bit
  // depth and 8-bit stencil.
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  auto size = [](GLenum attachment, GLenum what) {
    GLint bits = 0;
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &bits);
    return bits;
  };
  const bool fits = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
                    size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
                    size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 &&
                    size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8 &&
                    size(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) == 24 &&
                    size(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) == 8;
  // A missing attachment answers with an error.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  return fits;
}

void GLDevice::ChooseWindowTarget() {
  bool direct = false;
  if (m_windowFits) {
    // A window of another size than the back buffer's (while it is being
    // resized) gets the back buffer scaled into it.
    int32_t w = 0, h = 0;
    gui::GetDrawableSize(m_window, &w, &h);
    direct = w == m_back.width && h == m_back.height;
  }
  if (direct == m_direct) return;
  // The other buffer holds nothing known.
  MakePendingClear(nullptr);
  m_backContents = ColourContents{};
  m_direct = direct;
  if (m_targets[0] == nullptr) BindTargets();
}

void GLDevice::ApplyViewport() {
  gl.Viewport(m_viewport.x, GLRow(m_viewport.y, m_viewport.height), m_viewport.width, m_viewport.height);
}

void GLDevice::BindTargets() {
  const bool window = m_targets[0] == nullptr && m_direct;
  if (window != m_upperLeftOrigin) {
    gl.ClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    m_upperLeftOrigin = window;
  }
  if (window != m_flipRows) {
    m_flipRows = window;
    ApplyViewport();
  }
  if (m_targets[0] == nullptr) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, window ? 0 : m_back.drawFbo);
    m_boundDepth = window ? kWindowDepth : m_back.drawFbo != 0 ? m_back.depthBuffer : 0;
    m_boundDepthWidth = m_back.width;
    m_boundDepthHeight = m_back.height;
    return;
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, m_targetFbo);
  GLenum buffers[kMaxTargets];
  for (int32_t i = 0; i < kMaxTargets; ++i) {
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    const GLuint name = m_targets[i] != nullptr ? m_targets[i]->name : 0;
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, 0);
    buffers[i] = name != 0 ? attachment : GL_NONE;
  }
  gl.DrawBuffers(kMaxTargets, buffers);
  // The back buffer's depth buffer serves a target only when it can: a
  // multisampled or 16-bit one cannot, and the target then draws without.
  GLuint depth = m_depthOwner != nullptr ? m_depthOwner->depthStencil : 0;
  if (m_depthOwner == nullptr && m_back.samples == 0 && m_params.depthStencilFormat != FORMAT_D16) {
    depth = m_back.depthBuffer;
  }
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    depth = 0;
  }
  m_boundDepth = depth;
  m_depthAttached = depth != 0;
  UseTargetDepth(DepthOrStencilTested());
  m_boundDepthWidth = m_depthOwner != nullptr ? m_depthOwner->width : m_back.width;
  m_boundDepthHeight = m_depthOwner != nullptr ? m_depthOwner->height : m_back.height;
}

void GLDevice::UseTargetDepth(bool needed) {
  if (!m_software || m_targets[0] == nullptr || m_boundDepth == 0 || needed == m_depthAttached) return;
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                             needed ? m_boundDepth : 0);
  m_depthAttached = needed;
}

void GLDevice::AttachForCopy(GLenum binding, GLuint fbo, Texture* texture) {
  if (texture == nullptr) {
    if (m_direct) {
      gl.BindFramebuffer(binding, 0);
      if (binding == GL_READ_FRAMEBUFFER) gl.ReadBuffer(GL_BACK);
      return;
    }
    gl.BindFramebuffer(binding, binding == GL_READ_FRAMEBUFFER ? m_back.resolveFbo : m_back.drawFbo);
    return;
  }
  gl.BindFramebuffer(binding, fbo);
  gl.FramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
  if (binding == GL_READ_FRAMEBUFFER) {
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &buffer);
  }
}

void GLDevice::Resolve() {
  if (m_back.samples == 0) return;
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_back.drawFbo);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_back.resolveFbo);
  gl.BlitFramebuffer(0, 0, m_back.width, m_back.height, 0, 0, m_back.width, m_back.height, GL_COLOR_BUFFER_BIT,
                     GL_NEAREST);
}

bool GLDevice::Present() {
  DriverWork paused;
  MakePendingClear(nullptr);
  // Blits write through the colour mask and the scissor; neither applies.
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Disable(GL_SCISSOR_TEST);
  Resolve();
  // A window that nobody sees (the off-screen drivers) is not copied to:
  // the frame stays in the back buffer, where the read-backs find it. A
  // frame drawn into the window's own framebuffer is only swapped.
  if (m_direct) {
    gui::SwapBuffers(m_window);
  } else if (gui::DriverShowsWindows()) {
    int32_t w = 0, h = 0;
    gui::GetDrawableSize(m_window, &w, &h);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_back.resolveFbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool scaled = w != m_back.width || h != m_back.height;
    gl.BlitFramebuffer(0, 0, m_back.width, m_back.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                       scaled ? GL_LINEAR : GL_NEAREST);
    gui::SwapBuffers(m_window);
  }
  BindTargets();
  ApplyGLState(RenderState::ColourWriteEnable);
  return gl.GetError() == GL_NO_ERROR;
}

void GLDevice::SetRenderState(RenderState state, uint32_t value) {
  const int i = static_cast<int>(state);
  if (i < 0 || i >= static_cast<int>(RenderState::Count)) return;
  m_rs[i] = value;
  ApplyGLState(state);
}

uint32_t GLDevice::GetRenderState(RenderState state) const {
  const int i = static_cast<int>(state);
  return i >= 0 && i < static_cast<int>(RenderState::Count) ? m_rs[i] : 0;
}

void GLDevice::SetSamplerState(int32_t sampler, SamplerState state, uint32_t value) {
  const int i = static_cast<int>(state);
  if (sampler < 0 || sampler >= kMaxSamplers || i < 0 || i >= static_cast<int>(SamplerState::Count)) return;
  m_ss[sampler][i] = value;
  ApplySampler(sampler);
}

uint32_t GLDevice::GetSamplerState(int32_t sampler, SamplerState state) const {
  const int i = static_cast<int>(state);
  if (sampler < 0 || sampler >= kMaxSamplers || i < 0 || i >= static_cast<int>(SamplerState::Count)) return 0;
  return m_ss[sampler][i];
}

void GLDevice::SetTextureStageOps(TextureOp colour, TextureOp alpha) {
  m_colourOp = colour;
  m_alphaOp = alpha;
  ++m_statesSerial;
}

void GLDevice::SetTexture(int32_t stage, Texture* texture) {
  if (stage < 0 || stage >= kMaxTextureUnits - 1) return;
  m_stageTextures[stage] = texture;
  BindUnit(stage, texture != nullptr ? texture->name : m_white);
}

void GLDevice::SetTransform(Transform kind, const float matrix[16]) {
  float* slot = kind == Transform::World ? m_world : kind == Transform::View ? m_view : m_projection;
  std::memcpy(slot, matrix, 16 * sizeof(float));
  ++m_transformsSerial;
  if (kind == Transform::Projection) ++m_statesSerial;
}

void GLDevice::SetViewport(const Viewport& viewport) {
  m_viewport = viewport;
  ApplyViewport();
  gl.DepthRange(viewport.minZ, viewport.maxZ);
  ++m_statesSerial;
}

void GLDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  DriverWork paused;
  GLbitfield bits = 0;
  if ((flags & CLEAR_TARGET) != 0) bits |= GL_COLOR_BUFFER_BIT;
  if ((flags & CLEAR_ZBUFFER) != 0) bits |= GL_DEPTH_BUFFER_BIT;
  if ((flags & CLEAR_STENCIL) != 0) bits |= GL_STENCIL_BUFFER_BIT;
  if (m_boundDepth != 0 && (bits & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) {
    DepthContents& d = m_depthContents[m_boundDepth];
    const bool whole = m_viewport.x <= 0 && m_viewport.y <= 0 &&
                       int64_t{m_viewport.x} + m_viewport.width >= m_boundDepthWidth &&
                       int64_t{m_viewport.y} + m_viewport.height >= m_boundDepthHeight;
    if ((bits & GL_DEPTH_BUFFER_BIT) != 0) {
      if (d.depthUniform && d.depth == z) {
        bits &= ~GL_DEPTH_BUFFER_BIT;
      } else {
        d.depthUniform = whole;
        d.depth = z;
      }
    }
    if ((bits & GL_STENCIL_BUFFER_BIT) != 0) {
      if (d.stencilUniform && d.stencil == stencil) {
        bits &= ~GL_STENCIL_BUFFER_BIT;
      } else {
        d.stencilUniform = whole;
        d.stencil = stencil;
      }
    }
  }
  if ((bits & GL_COLOR_BUFFER_BIT) != 0) {
    ColourContents* c = BoundContents();
    Texture* target = m_targets[0];
    const int32_t w = target != nullptr ? target->width : m_back.width;
    const int32_t h = target != nullptr ? target->height : m_back.height;
    const bool whole = m_viewport.x <= 0 && m_viewport.y <= 0 && int64_t{m_viewport.x} + m_viewport.width >= w &&
                       int64_t{m_viewport.y} + m_viewport.height >= h;
    if (c != nullptr && whole) {
      DeferClear(target, c, colour);
      bits &= ~GL_COLOR_BUFFER_BIT;
    } else {
      // A part of it, or of several targets: what they held is needed.
      MakePendingClears(true);
      for (Texture* t : m_targets) {
        if (t != nullptr) t->contents.uniform = false;
      }
      if (m_targets[0] == nullptr) m_backContents.uniform = false;
    }
  }
  if (bits == 0) return;
  if ((bits & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) UseTargetDepth(true);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.DepthMask(GL_TRUE);
  gl.StencilMask(0xFFFFFFFFu);
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(m_viewport.x, GLRow(m_viewport.y, m_viewport.height), m_viewport.width, m_viewport.height);
  gl.ClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 24) & 0xFF) / 255.0f);
  gl.ClearDepth(z);
  gl.ClearStencil(static_cast<GLint>(stencil));
  gl.Clear(bits);
  gl.Disable(GL_SCISSOR_TEST);
  ApplyGLState(RenderState::ColourWriteEnable);
  ApplyGLState(RenderState::ZWriteEnable);
  ApplyGLState(RenderState::StencilWriteMask);
}

ColourContents* GLDevice::BoundContents() {
  for (int32_t i = 1; i < kMaxTargets; ++i) {
    if (m_targets[i] != nullptr) return nullptr;
  }
  return m_targets[0] != nullptr ? &m_targets[0]->contents : &m_backContents;
}

void GLDevice::DeferClear(Texture* target, ColourContents* c, uint32_t colour) {
  if (target != nullptr && !c->pending) m_pendingTargets.push_back(target);
  c->uniform = true;
  c->colour = colour;
  c->pending = true;
}

void GLDevice::DropPending(Texture* target) {
  m_pendingTargets.erase(std::remove(m_pendingTargets.begin(), m_pendingTargets.end(), target), m_pendingTargets.end());
}

void GLDevice::MakePendingClear(Texture* target) {
  ColourContents& c = target != nullptr ? target->contents : m_backContents;
  if (!c.pending) return;
  c.pending = false;
  if (target != nullptr) DropPending(target);
  // The bound target alone is cleared where it is; another buffer is bound
  // for the clear and the targets again after it.
  const bool bound = target == m_targets[0] && BoundContents() != nullptr;
  if (!bound) {
    if (target != nullptr) {
      AttachForCopy(GL_DRAW_FRAMEBUFFER, m_copyFbos[1], target);
    } else {
      gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_direct ? 0 : m_back.drawFbo);
    }
  }
  const uint32_t colour = c.colour;
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.ClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 24) & 0xFF) / 255.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  ApplyGLState(RenderState::ColourWriteEnable);
  if (!bound) {
    if (target != nullptr) gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    BindTargets();
  }
}

void GLDevice::MakePendingClears(bool boundTarget) {
  // The textures the stages sample.
  for (size_t i = 0; i < m_pendingTargets.size();) {
    Texture* t = m_pendingTargets[i];
    const bool sampled = std::find(std::begin(m_stageTextures), std::end(m_stageTextures), t) != std::end(m_stageTextures);
    const bool drawnInto = boundTarget && std::find(std::begin(m_targets), std::end(m_targets), t) != std::end(m_targets);
    if (sampled || drawnInto) {
      MakePendingClear(t);
    } else {
      ++i;
    }
  }
  if (boundTarget && m_targets[0] == nullptr) MakePendingClear(nullptr);
}

VertexBuffer* GLDevice::CreateVertexBuffer(uint32_t bytes, bool dynamic) {
  DriverWork paused;
  if (bytes == 0) return nullptr;
  while (gl.GetError() != GL_NO_ERROR) {
  }
  VertexBuffer* b = new VertexBuffer;
  b->length = bytes;
  b->dynamic = dynamic;
  gl.GenBuffers(1, &b->name);
  gl.BindBuffer(GL_ARRAY_BUFFER, b->name);
  gl.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  if (gl.GetError() != GL_NO_ERROR) {
    gl.DeleteBuffers(1, &b->name);
    delete b;
    return nullptr;
  }
  return b;
}

void* GLDevice::Lock(VertexBuffer* b, uint32_t offset, uint32_t bytes, uint32_t flags) {
  DriverWork paused;
  if (b == nullptr || b->locked || offset > b->length) return nullptr;
  const uint32_t size = bytes == 0 ? b->length - offset : bytes;
  if (size > b->length - offset) return nullptr;
  if (size == 0) {
    b->locked = true;
    b->mapped = false;
    return m_emptyRange;
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, b->name);
  GLbitfield access = GL_MAP_WRITE_BIT;
  if ((flags & LOCK_DISCARD) != 0) {
    // New storage for the whole buffer: draws still reading the old one
    // keep it, so nothing waits.
    gl.BufferData(GL_ARRAY_BUFFER, b->length, nullptr, b->dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    access |= GL_MAP_UNSYNCHRONIZED_BIT;
  } else if ((flags & LOCK_NOOVERWRITE) != 0) {
    access |= GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
  }
  void* p = gl.MapBufferRange(GL_ARRAY_BUFFER, offset, size, access);
  if (p == nullptr) return nullptr;
  b->locked = true;
  b->mapped = true;
  return p;
}

bool GLDevice::Unlock(VertexBuffer* b) {
  if (b == nullptr || !b->locked) return false;
  b->locked = false;
  if (!b->mapped) return true;
  b->mapped = false;
  gl.BindBuffer(GL_ARRAY_BUFFER, b->name);
  return gl.UnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

void GLDevice::ReleaseVertexBuffer(VertexBuffer* b) {
  if (b == nullptr) return;
  if (m_stream == b) m_stream = nullptr;
  // Its name may be given out again.
  if (m_attributes.buffer == b->name) m_attributes.valid = false;
  if (b->mapped) {
    gl.BindBuffer(GL_ARRAY_BUFFER, b->name);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
  }
  gl.DeleteBuffers(1, &b->name);
  delete b;
}

void GLDevice::SetFVF(uint32_t fvf) {
  if (fvf != 0 && fvf == m_fvf && m_layout == &m_fvfLayout) return;
  m_fvf = fvf;
  if (fvf != 0) {
    LayoutOfFVF(fvf, &m_fvfLayout);
    m_layout = &m_fvfLayout;
    ++m_layoutSerial;
  } else if (m_layout == &m_fvfLayout) {
    m_layout = nullptr;
    ++m_layoutSerial;
  }
}

void GLDevice::SetVertexLayout(const VertexLayout* layout) {
  if (layout != m_layout) ++m_layoutSerial;
  m_layout = layout;
  if (layout != nullptr) m_fvf = 0;
}

void GLDevice::SetStreamSource(VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  m_stream = buffer;
  m_streamOffset = offset;
  m_streamStride = stride;
}

bool GLDevice::PrepareDraw(GLuint buffer, uint32_t base, uint32_t stride, GLint* first) {
  if (m_layout == nullptr) return false;
  // What the draw samples and draws onto holds its pixels from now on.
  MakePendingClears(true);
  if (ColourContents* c = BoundContents()) {
    c->uniform = false;
  } else {
    for (Texture* t : m_targets) {
      if (t != nullptr) t->contents.uniform = false;
    }
  }
  UseTargetDepth(DepthOrStencilTested());
  // A draw that may write depth or stencil leaves them unknown.
  if (m_boundDepth != 0) {
    const bool depthWrites = m_rs[static_cast<int>(RenderState::ZEnable)] != 0 &&
                             m_rs[static_cast<int>(RenderState::ZWriteEnable)] != 0;
    const bool stencilWrites = m_rs[static_cast<int>(RenderState::StencilEnable)] != 0;
    if (depthWrites || stencilWrites) {
      const auto it = m_depthContents.find(m_boundDepth);
      if (it != m_depthContents.end()) {
        if (depthWrites) it->second.depthUniform = false;
        if (stencilWrites) it->second.stencilUniform = false;
      }
    }
  }
  Builtin* builtin = nullptr;
  if (m_userProgram == nullptr) {
    if (m_chosenBuiltin == nullptr || m_chosenSerial != m_statesSerial) {
      std::string log;
      m_chosenBuiltin = BuiltinFor(CurrentBuiltinStates(), &log);
      m_chosenSerial = m_statesSerial;
    }
    builtin = m_chosenBuiltin;
    if (builtin == nullptr) return false;
  }
  UseProgram(m_userProgram != nullptr ? m_userProgram->name : builtin->name);
  const uint32_t phase = base % stride;
  *first = static_cast<GLint>((base - phase) / stride);
  const AttributeSetup& a = m_attributes;
  if (!a.valid || a.buffer != buffer || a.layout != m_layoutSerial || a.stride != stride || a.phase != phase) {
    PointAttributes(buffer, phase, stride);
  }
  if ((a.enabled & (1u << kPositionLocation)) == 0) return false;

  if (m_userProgram != nullptr) {
    // The game's program: only the alpha test is the device's. The built-in
    // program's uniforms wait until it is used again.
    using RS = RenderState;
    const uint32_t func = m_rs[static_cast<int>(RS::AlphaFunc)];
    const bool test = m_rs[static_cast<int>(RS::AlphaTestEnable)] != 0;
    const GLint funcValue = test ? static_cast<GLint>(func >= CMP_NEVER && func <= CMP_ALWAYS ? func : CMP_ALWAYS) : 0;
    const float refValue = static_cast<float>(m_rs[static_cast<int>(RS::AlphaRef)] & 0xFF);
    if (m_userProgram->alphaFuncValue != funcValue) {
      gl.Uniform1i(m_userProgram->alphaFunc, funcValue);
      m_userProgram->alphaFuncValue = funcValue;
    }
    if (m_userProgram->alphaRefValue != refValue) {
      gl.Uniform1f(m_userProgram->alphaRef, refValue);
      m_userProgram->alphaRefValue = refValue;
    }
    return true;
  }
  return UploadBuiltinUniforms(builtin, a.enabled, a.pretransformed);
}

void GLDevice::PointAttributes(GLuint buffer, uint32_t phase, uint32_t stride) {
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  uint32_t enabled = 0;
  bool pretransformed = false;
  for (int32_t i = 0; i < m_layout->count; ++i) {
    const VertexElement& e = m_layout->elements[i];
    const int32_t location = AttributeLocation(e.usage, e.usageIndex);
    if (location < 0 || location >= kMaxAttributes) continue;
    if (e.usage == VertexUsage::PositionT) pretransformed = true;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLboolean normalised = GL_FALSE;
    switch (e.type) {
      case VertexType::Float1: size = 1; break;
      case VertexType::Float2: size = 2; break;
      case VertexType::Float3: size = 3; break;
      case VertexType::Float4: size = 4; break;
      case VertexType::Colour:
        size = GL_BGRA;
        type = GL_UNSIGNED_BYTE;
        normalised = GL_TRUE;
        break;
      case VertexType::UByte4: type = GL_UNSIGNED_BYTE; break;
    }
    gl.VertexAttribPointer(static_cast<GLuint>(location), size, type, normalised, static_cast<GLsizei>(stride),
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(phase + e.offset)));
    enabled |= 1u << location;
  }
  for (int32_t i = 0; i < kMaxAttributes; ++i) {
    const uint32_t bit = 1u << i;
    if ((enabled & bit) != 0 && (m_enabledAttributes & bit) == 0) gl.EnableVertexAttribArray(static_cast<GLuint>(i));
    if ((enabled & bit) == 0 && (m_enabledAttributes & bit) != 0) gl.DisableVertexAttribArray(static_cast<GLuint>(i));
  }
  m_enabledAttributes = enabled;
  // What a vertex without the element reads: white, and coordinates 0.
  if ((enabled & (1u << kColourLocation)) == 0) gl.VertexAttrib4f(kColourLocation, 1.0f, 1.0f, 1.0f, 1.0f);
  if ((enabled & (1u << kTexCoordLocation)) == 0) gl.VertexAttrib4f(kTexCoordLocation, 0.0f, 0.0f, 0.0f, 1.0f);
  if ((enabled & (1u << kNormalLocation)) == 0) gl.VertexAttrib4f(kNormalLocation, 0.0f, 0.0f, 0.0f, 1.0f);
  m_attributes = AttributeSetup{true, buffer, m_layoutSerial, stride, phase, enabled, pretransformed};
}

bool GLDevice::UploadBuiltinUniforms(Builtin* builtin, uint32_t enabled, bool pretransformed) {
  const Uniforms& u = builtin->u;
  if (builtin->transforms != m_transformsSerial) {
    float worldView[16], wvp[16];
    Multiply(worldView, m_world, m_view);
    Multiply(wvp, worldView, m_projection);
    // GL reads the rows of these row-vector matrices as columns, so M * v
    // in the program is the engine's v x M.
    gl.UniformMatrix4fv(u.wvp, 1, GL_FALSE, wvp);
    gl.UniformMatrix4fv(u.worldView, 1, GL_FALSE, worldView);
    gl.UniformMatrix4fv(u.world, 1, GL_FALSE, m_world);
    builtin->transforms = m_transformsSerial;
  }
  const int32_t hasColour = (enabled & (1u << kColourLocation)) != 0 ? 1 : 0;
  if (builtin->hasColour != hasColour) {
    gl.Uniform1i(u.hasColour, hasColour);
    builtin->hasColour = hasColour;
  }
  if (builtin->lights != m_lightsSerial) {
    UploadLights(u);
    builtin->lights = m_lightsSerial;
  }
  if (builtin->pretransformed != (pretransformed ? 1 : 0)) {
    gl.Uniform1i(u.pretransformed, pretransformed ? 1 : 0);
    builtin->pretransformed = pretransformed ? 1 : 0;
  }
  if (builtin->states != m_statesSerial) {
    using RS = RenderState;
    auto v = [this](RS s) { return m_rs[static_cast<int>(s)]; };
    gl.Uniform4f(u.viewport, static_cast<float>(m_viewport.x), static_cast<float>(m_viewport.y),
                 static_cast<float>(m_viewport.width), static_cast<float>(m_viewport.height));
    gl.Uniform1f(u.alphaRef, static_cast<float>(v(RS::AlphaRef) & 0xFF));
    // Per-vertex fog only when no per-pixel (table) mode is set.
    const BuiltinStates states = CurrentBuiltinStates();
    const uint32_t vertex = v(RS::FogVertexMode) <= FOG_LINEAR ? v(RS::FogVertexMode) : FOG_NONE;
    gl.Uniform1i(u.vertexFog, states.fog == 1 ? static_cast<GLint>(vertex) : 0);
    gl.Uniform1i(u.rangeFog, v(RS::RangeFogEnable) != 0 ? 1 : 0);
    gl.Uniform1i(u.normalize, v(RS::NormalizeNormals) != 0 ? 1 : 0);
    const uint32_t ambient = v(RS::Ambient);
    gl.Uniform4f(u.ambient, static_cast<float>((ambient >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((ambient >> 8) & 0xFF) / 255.0f, static_cast<float>(ambient & 0xFF) / 255.0f,
                 static_cast<float>(ambient >> 24) / 255.0f);
    gl.Uniform4f(u.fogParams, StateFloat(v(RS::FogStart)), StateFloat(v(RS::FogEnd)), StateFloat(v(RS::FogDensity)),
                 0.0f);
    const uint32_t c = v(RS::FogColour);
    gl.Uniform4f(u.fogColour, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f, 0.0f);
    builtin->states = m_statesSerial;
  }
  return true;
}

BuiltinStates GLDevice::CurrentBuiltinStates() const {
  using RS = RenderState;
  auto v = [this](RS s) { return m_rs[static_cast<int>(s)]; };
  BuiltinStates states;
  states.colourOp = OpCode(m_colourOp);
  states.alphaOp = OpCode(m_alphaOp);
  states.flat = v(RS::ShadeMode) == SHADE_FLAT;
  if (v(RS::AlphaTestEnable) != 0) {
    const uint32_t func = v(RS::AlphaFunc);
    states.alphaFunc = static_cast<int32_t>(func >= CMP_NEVER && func <= CMP_ALWAYS ? func : CMP_ALWAYS);
  }
  // Per-pixel fog when a table mode is set, else per-vertex fog.
  const uint32_t table = v(RS::FogTableMode) <= FOG_LINEAR ? v(RS::FogTableMode) : FOG_NONE;
  const uint32_t vertex = v(RS::FogVertexMode) <= FOG_LINEAR ? v(RS::FogVertexMode) : FOG_NONE;
  if (v(RS::FogEnable) != 0 && (table != FOG_NONE || vertex != FOG_NONE)) {
    states.fog = table != FOG_NONE ? static_cast<int32_t>(table) + 1 : 1;
    // A projection with a w column (perspective) fogs on w, others on z.
    states.fogOnW = table != FOG_NONE && m_projection[11] != 0.0f;
  }
  states.lighting = v(RS::Lighting) != 0;
  return states;
}

GLDevice::Builtin* GLDevice::BuiltinFor(const BuiltinStates& states, std::string* log) {
  const uint32_t key = states.Key();
  if (m_lastBuiltin != nullptr && m_lastBuiltin->key == key) return m_lastBuiltin;
  for (const std::unique_ptr<Builtin>& b : m_builtins) {
    if (b->key == key) return m_lastBuiltin = b.get();
  }
  // A variant that failed fails again: it is reported once and not
  // compiled anew.
  if (std::find(m_failedBuiltins.begin(), m_failedBuiltins.end(), key) != m_failedBuiltins.end()) return nullptr;
  auto fail = [&] {
    std::fprintf(stderr, "The built-in GL program does not compile: %s\n", log->c_str());
    m_failedBuiltins.push_back(key);
    return nullptr;
  };
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexSource, states, log);
  const GLuint fs = vs != 0 ? CompileShader(GL_FRAGMENT_SHADER, kFragmentSource, states, log) : 0;
  if (vs == 0 || fs == 0) {
    if (vs != 0) gl.DeleteShader(vs);
    return fail();
  }
  const GLuint name = gl.CreateProgram();
  gl.AttachShader(name, vs);
  gl.AttachShader(name, fs);
  gl.LinkProgram(name);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint linked = GL_FALSE;
  gl.GetProgramiv(name, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    *log = InfoLog(name, gl.GetProgramiv, gl.GetProgramInfoLog);
    gl.DeleteProgram(name);
    return fail();
  }
  auto b = std::make_unique<Builtin>();
  b->key = key;
  b->name = name;
  auto at = [&](const char* uniform) { return gl.GetUniformLocation(name, uniform); };
  b->u = Uniforms{at("u_wvp"),         at("u_worldView"),    at("u_pretransformed"), at("u_viewport"),
                  at("u_vertexFog"),   at("u_rangeFog"),     at("u_fogParams"),      at("u_texture"),
                  at("u_alphaRef"),    at("u_fogColour"),    at("u_world"),          at("u_normalize"),
                  at("u_hasColour"),   at("u_ambient"),      at("u_matDiffuse"),     at("u_matAmbient"),
                  at("u_matEmissive"), at("u_lightOn"),      at("u_lightDiffuse"),   at("u_lightAmbient"),
                  at("u_lightPosition"), at("u_lightDirection"), at("u_lightAttenuation")};
  UseProgram(name);
  gl.Uniform1i(b->u.texture, 0);
  m_builtins.push_back(std::move(b));
  return m_lastBuiltin = m_builtins.back().get();
}

void GLDevice::UploadLights(const Uniforms& u) {
  auto colour = [](GLint at, const ColourValue& c) { gl.Uniform4f(at, c.r, c.g, c.b, c.a); };
  colour(u.matDiffuse, m_material.diffuse);
  colour(u.matAmbient, m_material.ambient);
  colour(u.matEmissive, m_material.emissive);
  GLint on[kMaxLights];
  float diffuse[kMaxLights][4], ambient[kMaxLights][4], position[kMaxLights][4], direction[kMaxLights][3],
      attenuation[kMaxLights][3];
  for (int32_t i = 0; i < kMaxLights; ++i) {
    const Light& l = m_lights[i];
    const bool known = l.type == LIGHT_POINT || l.type == LIGHT_SPOT || l.type == LIGHT_DIRECTIONAL;
    on[i] = m_lightEnabled[i] && known ? l.type : 0;
    const float d[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a};
    const float a[4] = {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a};
    const float p[4] = {l.position[0], l.position[1], l.position[2], l.range};
    std::memcpy(diffuse[i], d, sizeof d);
    std::memcpy(ambient[i], a, sizeof a);
    std::memcpy(position[i], p, sizeof p);
    std::memcpy(direction[i], l.direction, sizeof l.direction);
    attenuation[i][0] = l.attenuation0;
    attenuation[i][1] = l.attenuation1;
    attenuation[i][2] = l.attenuation2;
  }
  gl.Uniform1iv(u.lightOn, kMaxLights, on);
  gl.Uniform4fv(u.lightDiffuse, kMaxLights, &diffuse[0][0]);
  gl.Uniform4fv(u.lightAmbient, kMaxLights, &ambient[0][0]);
  gl.Uniform4fv(u.lightPosition, kMaxLights, &position[0][0]);
  gl.Uniform3fv(u.lightDirection, kMaxLights, &direction[0][0]);
  gl.Uniform3fv(u.lightAttenuation, kMaxLights, &attenuation[0][0]);
}

GLDevice::SmallDraw GLDevice::LookAtSmallDraw(int32_t type, uint32_t count, const void* vertices, uint32_t stride,
                                              uint32_t* fill) {
  using RS = RenderState;
  auto v = [this](RS s) { return m_rs[static_cast<int>(s)]; };
  int32_t triangles[kSmallTriangles][3];
  int32_t triangleCount = 0;
  // The built-in program alone (a program of the game's may do anything),
  // drawing into one target.
  if (m_userProgram != nullptr || m_layout == nullptr || BoundContents() == nullptr ||
      !SmallTriangles(type, count, triangles, &triangleCount)) {
    return SmallDraw::Ordinary;
  }
  // Where the vertices fall in the target, and their colours.
  const VertexElement* position = nullptr;
  const VertexElement* colour = nullptr;
  for (int32_t i = 0; i < m_layout->count; ++i) {
    const VertexElement& e = m_layout->elements[i];
    if (e.usageIndex != 0) continue;
    if ((e.usage == VertexUsage::Position && e.type == VertexType::Float3) ||
        (e.usage == VertexUsage::PositionT && e.type == VertexType::Float4)) {
      position = &e;
    }
    if (e.usage == VertexUsage::Colour && e.type == VertexType::Colour) colour = &e;
  }
  if (position == nullptr) return SmallDraw::Ordinary;
  float wvp[16];
  if (position->usage == VertexUsage::Position) {
    float worldView[16];
    Multiply(worldView, m_world, m_view);
    Multiply(wvp, worldView, m_projection);
  }
  TargetVertex at[6];
  uint32_t argb[6];
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* vertex = bytes + static_cast<size_t>(k) * stride;
    float p[4] = {0, 0, 0, 1};
    std::memcpy(p, vertex + position->offset, (position->usage == VertexUsage::Position ? 3 : 4) * sizeof(float));
    if (position->usage == VertexUsage::PositionT) {
      at[k] = TargetVertex{p[0], p[1], p[3] != 0.0f ? 1.0f / p[3] : 1.0f};
    } else {
      float c[4];
      for (int j = 0; j < 4; ++j) c[j] = p[0] * wvp[j] + p[1] * wvp[4 + j] + p[2] * wvp[8 + j] + wvp[12 + j];
      const float w = c[3] != 0.0f ? c[3] : 1.0f;
      at[k] = TargetVertex{static_cast<float>(m_viewport.x) + (c[0] / w + 1.0f) * 0.5f * static_cast<float>(m_viewport.width),
                           static_cast<float>(m_viewport.y) + (1.0f - c[1] / w) * 0.5f * static_cast<float>(m_viewport.height),
                           c[3]};
    }
    argb[k] = 0xFFFFFFFFu;
    if (colour != nullptr) std::memcpy(&argb[k], vertex + colour->offset, sizeof argb[k]);
  }
  // A draw that reaches no pixel changes nothing.
  if (OutsideViewport(at, count, m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height)) {
    return SmallDraw::Nothing;
  }
  const BuiltinStates states = CurrentBuiltinStates();
  const bool depthOrStencil = DepthOrStencilTested();
  if (states.fog != 0 || states.lighting || v(RS::FillMode) == FILL_POINT || v(RS::FillMode) == FILL_WIREFRAME) {
    return SmallDraw::Ordinary;
  }
  // The fragments' colour, when the vertices share one and the texture
  // holds one colour over all its texels (no texture samples white).
  Rgba f;
  bool sameColour = true;
  for (uint32_t k = 1; k < count; ++k) sameColour = sameColour && argb[k] == argb[0];
  const Texture* texture = m_stageTextures[0];
  const bool uniformTexels = texture == nullptr || (texture->renderTarget && texture->contents.uniform);
  if (sameColour && uniformTexels) {
    f = FragmentColour(m_colourOp, m_alphaOp, Rgba::Of(texture != nullptr ? texture->contents.colour : 0xFFFFFFFFu),
                       Rgba::Of(argb[0]));
  }
  const int32_t passes = PassesAlphaTest(states.alphaFunc, f.a, static_cast<int32_t>(v(RS::AlphaRef) & 0xFF));
  const BlendOutcome blend = BlendFragment(v(RS::AlphaBlendEnable) != 0, v(RS::SrcBlend), v(RS::DestBlend),
                                           v(RS::ColourWriteEnable), f);
  // Fragments that all fail the alpha test, or that blend to what the
  // target holds, change nothing (unless depth or stencil are written).
  if ((passes == 0 || blend == BlendOutcome::Unchanged) && !depthOrStencil) return SmallDraw::Nothing;
  // The rest needs every pixel of the whole target drawn.
  Texture* target = m_targets[0];
  const int32_t targetW = target != nullptr ? target->width : m_back.width;
  const int32_t targetH = target != nullptr ? target->height : m_back.height;
  const bool wholeTarget = m_viewport.x <= 0 && m_viewport.y <= 0 &&
                           int64_t{m_viewport.x} + m_viewport.width >= targetW &&
                           int64_t{m_viewport.y} + m_viewport.height >= targetH;
  if (depthOrStencil || v(RS::CullMode) != CULL_NONE || passes != 1 || blend != BlendOutcome::Replaced ||
      !wholeTarget ||
      !CoversViewport(at, triangles, triangleCount, m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height)) {
    return SmallDraw::Ordinary;
  }
  if (!f.Known()) return SmallDraw::Overwrite;
  *fill = f.Argb();
  return SmallDraw::Fill;
}

bool GLDevice::TakeSmallDraw(int32_t type, uint32_t n, const void* vertices, uint32_t stride) {
  uint32_t fill = 0;
  switch (LookAtSmallDraw(type, n, vertices, stride, &fill)) {
    case SmallDraw::Nothing: return true;
    case SmallDraw::Fill: {
      ColourContents* c = BoundContents();
      if (c->pending) {
        c->colour = fill;
      } else {
        DeferClear(m_targets[0], c, fill);
      }
      return true;
    }
    case SmallDraw::Overwrite: {
      // Whatever the target held is drawn over: a clear waiting for it is
      // not needed.
      ColourContents* c = BoundContents();
      if (c->pending) {
        c->pending = false;
        if (m_targets[0] != nullptr) DropPending(m_targets[0]);
      }
      break;
    }
    case SmallDraw::Ordinary: break;
  }
  return false;
}

void GLDevice::DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitives) {
  DriverWork paused;
  const uint32_t noted = m_notedCount;
  m_notedCount = 0;
  const uint32_t n = VerticesOfPrimitives(type, primitives);
  if (n == 0 || m_stream == nullptr || m_stream->locked) return;
  const uint32_t stride = m_streamStride != 0 ? m_streamStride : (m_layout != nullptr ? m_layout->stride : 0);
  if (noted == n && startVertex == 0 && stride == m_notedStride && TakeSmallDraw(type, n, m_noted, stride)) {
    return;
  }
  GLint first = 0;
  if (stride == 0 || !PrepareDraw(m_stream->name, m_streamOffset, stride, &first)) return;
  gl.DrawArrays(GLPrimitive(type), first + static_cast<GLint>(startVertex), static_cast<GLsizei>(n));
}

void GLDevice::DrawPrimitiveUP(int32_t type, uint32_t primitives, const void* vertices, uint32_t stride) {
  DriverWork paused;
  const uint32_t n = VerticesOfPrimitives(type, primitives);
  m_stream = nullptr;
  m_notedCount = 0;
  if (n == 0 || vertices == nullptr || stride == 0) return;
  if (TakeSmallDraw(type, n, vertices, stride)) return;
  gl.BindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * stride, vertices, GL_STREAM_DRAW);
  GLint first = 0;
  if (!PrepareDraw(m_upBuffer, 0, stride, &first)) return;
  gl.DrawArrays(GLPrimitive(type), first, static_cast<GLsizei>(n));
}

Texture* GLDevice::CreateTexture(int32_t width, int32_t height, int32_t format) {
  DriverWork paused;
  if (width <= 0 || height <= 0 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight) return nullptr;
  if (format != FORMAT_A8R8G8B8 && format != FORMAT_A4R4G4B4) return nullptr;
  while (gl.GetError() != GL_NO_ERROR) {
  }
  Texture* t = new Texture;
  t->width = width;
  t->height = height;
  t->format = format;
  gl.GenTextures(1, &t->name);
  gl.ActiveTexture(GL_TEXTURE0 + kUploadUnit);
  gl.BindTexture(GL_TEXTURE_2D, t->name);
  if (format == FORMAT_A4R4G4B4) {
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, width, height, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, nullptr);
  } else {
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  if (gl.GetError() != GL_NO_ERROR) {
    gl.DeleteTextures(1, &t->name);
    delete t;
    return nullptr;
  }
  return t;
}

bool GLDevice::UpdateTexture(Texture* t, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels,
                             int32_t pitch) {
  DriverWork paused;
  if (t == nullptr || pixels == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || x > t->width - width ||
      y > t->height - height || pitch < width) {
    return false;
  }
  if (t->renderTarget) {
    MakePendingClear(t);
    t->contents.uniform = false;
  }
  const bool wide = t->format == FORMAT_A8R8G8B8;
  gl.ActiveTexture(GL_TEXTURE0 + kUploadUnit);
  gl.BindTexture(GL_TEXTURE_2D, t->name);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
  if (!wide) gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA,
                   wide ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_4_4_4_4_REV, pixels);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (!wide) gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return true;
}

void GLDevice::ReleaseTexture(Texture* t) {
  if (t == nullptr) return;
  // Stages that showed it fall back to white, as GL would unbind it.
  for (int32_t i = 0; i < kMaxTextureUnits - 1; ++i) {
    if (m_unitTextures[i] == t->name) BindUnit(i, m_white);
    if (m_stageTextures[i] == t) m_stageTextures[i] = nullptr;
  }
  // Its clear, if it waits, is not needed any more.
  DropPending(t);
  bool retarget = m_depthOwner == t;
  if (m_depthOwner == t) m_depthOwner = nullptr;
  for (Texture*& target : m_targets) {
    if (target == t) {
      target = nullptr;
      retarget = true;
    }
  }
  // Targets beyond an empty slot 0 are not drawn to.
  if (m_targets[0] == nullptr) {
    for (Texture*& target : m_targets) target = nullptr;
  }
  if (retarget) BindTargets();
  if (t->depthStencil != 0) {
    m_depthContents.erase(t->depthStencil);
    gl.DeleteRenderbuffers(1, &t->depthStencil);
  }
  gl.DeleteTextures(1, &t->name);
  delete t;
}

Texture* GLDevice::CreateRenderTarget(int32_t width, int32_t height) {
  DriverWork paused;
  Texture* t = CreateTexture(width, height, FORMAT_A8R8G8B8);
  if (t == nullptr) return nullptr;
  t->renderTarget = true;
  t->contents.uniform = true;  // cleared to 0 below
  gl.GenRenderbuffers(1, &t->depthStencil);
  m_depthContents.erase(t->depthStencil);
  gl.BindRenderbuffer(GL_RENDERBUFFER, t->depthStencil);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  // Cleared, so nothing of the driver's earlier use shows through.
  gl.BindFramebuffer(GL_FRAMEBUFFER, m_copyFbos[1]);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depthStencil);
  const GLenum buffer = GL_COLOR_ATTACHMENT0;
  gl.DrawBuffers(1, &buffer);
  const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFFFFFFFFu);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.ClearDepth(1.0);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ApplyGLState(RenderState::ColourWriteEnable);
    ApplyGLState(RenderState::ZWriteEnable);
    ApplyGLState(RenderState::StencilWriteMask);
  }
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  BindTargets();
  if (!complete || gl.GetError() != GL_NO_ERROR) {
    ReleaseTexture(t);
    return nullptr;
  }
  return t;
}

bool GLDevice::SetRenderTarget(int32_t slot, Texture* target) {
  DriverWork paused;
  if (slot < 0 || slot >= kMaxTargets || slot >= m_caps.maxSimultaneousRenderTargets) return false;
  if (target != nullptr && !target->renderTarget) return false;
  if (slot > 0 && target != nullptr && m_targets[0] == nullptr) return false;
  m_targets[slot] = target;
  if (slot == 0 && target == nullptr) {
    for (Texture*& t : m_targets) t = nullptr;
  }
  BindTargets();
  if (slot == 0) {
    Viewport whole;
    whole.width = target != nullptr ? target->width : m_back.width;
    whole.height = target != nullptr ? target->height : m_back.height;
    SetViewport(whole);
  }
  return true;
}

bool GLDevice::SetDepthStencil(Texture* owner) {
  if (owner != nullptr && !owner->renderTarget) return false;
  m_depthOwner = owner;
  BindTargets();
  return true;
}

bool GLDevice::StretchRect(Texture* source, const Rect& from, Texture* destination, const Rect& to, bool linear) {
  DriverWork paused;
  if (destination != nullptr && !destination->renderTarget) return false;
  if (destination == nullptr && m_back.samples > 0) return false;
  auto inside = [](const Rect& r, int32_t w, int32_t h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w && r.bottom <= h;
  };
  const int32_t sw = source != nullptr ? source->width : m_back.width;
  const int32_t sh = source != nullptr ? source->height : m_back.height;
  const int32_t dw = destination != nullptr ? destination->width : m_back.width;
  const int32_t dh = destination != nullptr ? destination->height : m_back.height;
  if (!inside(from, sw, sh) || !inside(to, dw, dh)) return false;
  while (gl.GetError() != GL_NO_ERROR) {
  }
  if (source == nullptr || source->renderTarget) MakePendingClear(source);
  MakePendingClear(destination);
  (destination != nullptr ? destination->contents : m_backContents).uniform = false;
  if (source == nullptr) Resolve();
  // Blits write through the colour mask and the scissor; neither applies.
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Disable(GL_SCISSOR_TEST);
  AttachForCopy(GL_READ_FRAMEBUFFER, m_copyFbos[0], source);
  AttachForCopy(GL_DRAW_FRAMEBUFFER, m_copyFbos[1], destination);
  // The window's framebuffer counts its rows from the bottom: its
  // rectangles are given upside down, which keeps the rows' order.
  const bool flipFrom = source == nullptr && m_direct, flipTo = destination == nullptr && m_direct;
  gl.BlitFramebuffer(from.left, flipFrom ? m_back.height - from.top : from.top, from.right,
                     flipFrom ? m_back.height - from.bottom : from.bottom, to.left,
                     flipTo ? m_back.height - to.top : to.top, to.right, flipTo ? m_back.height - to.bottom : to.bottom,
                     GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
  const bool ok = gl.GetError() == GL_NO_ERROR;
  ApplyGLState(RenderState::ColourWriteEnable);
  BindTargets();
  return ok;
}

bool GLDevice::ReadTexture(Texture* t, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  if (t == nullptr) return ReadBackBuffer(x, y, width, height, out);
  DriverWork paused;
  if (out == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || x > t->width - width ||
      y > t->height - height) {
    return false;
  }
  while (gl.GetError() != GL_NO_ERROR) {
  }
  MakePendingClear(t);
  AttachForCopy(GL_READ_FRAMEBUFFER, m_copyFbos[0], t);
  // All drawing is finished first: Mesa's software rasteriser, when it
  // rasterises on a thread of its own, can otherwise answer the read while
  // earlier drawing into the texture is still under way, and parts of the
  // picture are missing from what is read.
  gl.Finish();
  gl.ReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  BindTargets();
  return gl.GetError() == GL_NO_ERROR;
}

bool GLDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  DriverWork paused;
  if (out == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || x > m_back.width - width ||
      y > m_back.height - height) {
    return false;
  }
  MakePendingClear(nullptr);
  if (m_direct) {
    // The window's rows come bottom row first.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    gl.ReadPixels(x, m_back.height - y - height, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
    const size_t row = static_cast<size_t>(width);
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(out + top * row, out + (top + 1) * row, out + bottom * row);
    }
  } else {
    Resolve();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_back.resolveFbo);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.ReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
  }
  BindTargets();
  return gl.GetError() == GL_NO_ERROR;
}

Program* GLDevice::CreateProgram(const char* vertexSource, const char* fragmentSource, ProgramError* error) {
  DriverWork paused;
  ProgramError ignored;
  if (error == nullptr) error = &ignored;
  auto fail = [error](int32_t stage, const std::string& log) -> Program* {
    error->stage = stage;
    std::snprintf(error->log, sizeof error->log, "%s", log.c_str());
    return nullptr;
  };
  if (vertexSource == nullptr || fragmentSource == nullptr) return fail(vertexSource == nullptr ? 0 : 1, "no source");
  std::string log;
  const std::string vertexText = ProgramVertexSource(vertexSource);
  const std::string fragmentText = ProgramFragmentSource(fragmentSource);
  const char* vertexTexts[1] = {vertexText.c_str()};
  const char* fragmentTexts[1] = {fragmentText.c_str()};
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, 1, vertexTexts, &log);
  if (vs == 0) return fail(0, log);
  const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, 1, fragmentTexts, &log);
  if (fs == 0) {
    gl.DeleteShader(vs);
    return fail(1, log);
  }
  const GLuint name = gl.CreateProgram();
  gl.AttachShader(name, vs);
  gl.AttachShader(name, fs);
  BindAttributeNames(name);
  gl.LinkProgram(name);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint linked = GL_FALSE;
  gl.GetProgramiv(name, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    log = InfoLog(name, gl.GetProgramiv, gl.GetProgramInfoLog);
    gl.DeleteProgram(name);
    return fail(1, log);
  }

  Program* p = new Program;
  p->name = name;
  UseProgram(name);
  p->alphaFunc = gl.GetUniformLocation(name, "vdx_alphaFunc");
  p->alphaRef = gl.GetUniformLocation(name, "vdx_alphaRef");
  GLint active = 0;
  gl.GetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
  int32_t nextUnit = 0;
  for (GLint i = 0; i < active; ++i) {
    char text[UniformInfo::kNameSize] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl.GetActiveUniform(name, static_cast<GLuint>(i), sizeof text, &length, &size, &type, text);
    if (std::strncmp(text, "gl_", 3) == 0 || std::strncmp(text, "vdx_", 4) == 0) continue;
    const GLint location = gl.GetUniformLocation(name, text);
    if (location < 0) continue;  // in a uniform block
    UniformInfo u;
    const size_t n = std::strlen(text);
    if (n > 3 && std::strcmp(text + n - 3, "[0]") == 0) text[n - 3] = '\0';
    std::snprintf(u.name, sizeof u.name, "%s", text);
    DescribeUniformType(type, &u);
    u.elements = size > 0 ? size : 1;
    if (u.type == UniformType::Sampler) {
      // Each sampler reads a stage of its own.
      std::vector<GLint> units(static_cast<size_t>(u.elements));
      for (GLint& unit : units) unit = nextUnit < kUploadUnit - 1 ? nextUnit++ : kUploadUnit - 1;
      u.unit = units[0];
      gl.Uniform1iv(location, static_cast<GLsizei>(units.size()), units.data());
    }
    p->uniforms.push_back(u);
    p->locations.push_back(location);
    p->types.push_back(type);
  }
  m_programs.push_back(p);
  return p;
}

void GLDevice::ReleaseProgram(Program* p) {
  if (p == nullptr) return;
  if (m_userProgram == p) m_userProgram = nullptr;
  for (size_t i = 0; i < m_programs.size(); ++i) {
    if (m_programs[i] == p) {
      m_programs.erase(m_programs.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // Its name may be given out again.
  if (m_program == p->name) UseProgram(0);
  gl.DeleteProgram(p->name);
  delete p;
}

// Writes count elements of a uniform from floats or ints (one of them
// given), converted to the uniform's type.
bool GLDevice::SetUniform(Program* p, int32_t index, int32_t count, const float* floats, const int32_t* ints) {
  const UniformInfo* u = ProgramUniform(p, index);
  if (u == nullptr || u->type == UniformType::Sampler || u->type == UniformType::Other || count < 1 ||
      (floats == nullptr && ints == nullptr)) {
    return false;
  }
  const int32_t n = count < u->elements ? count : u->elements;
  const size_t size = static_cast<size_t>(n) * static_cast<size_t>(u->columns * u->rows);
  const GLint location = p->locations[static_cast<size_t>(index)];
  UseProgram(p->name);
  if (u->type == UniformType::Float) {
    std::vector<float> converted;
    if (floats == nullptr) converted.assign(ints, ints + size);
    UploadFloats(p->types[static_cast<size_t>(index)], location, n, floats != nullptr ? floats : converted.data());
  } else {
    std::vector<int32_t> converted;
    if (ints == nullptr) {
      converted.resize(size);
      for (size_t i = 0; i < size; ++i) {
        const float f = floats[i];
        converted[i] = !(f == f) ? 0 : f >= 2147483520.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(f);
      }
    }
    UploadInts(*u, location, n, ints != nullptr ? ints : converted.data());
  }
  return true;
}

}  // namespace

bool OpenContext(gui::Window* window, const char** error) {
  const char* ignored = nullptr;
  if (error == nullptr) error = &ignored;
  if (window == nullptr) {
    *error = "no window";
    return false;
  }
  if (!gui::CreateGLContext(window, error)) return false;
  // The entry points are looked up once for each context (the graphics
  // start-up opens the context before it makes the device, which opens it
  // again).
  static uint64_t s_loadedFor = 0;
  const uint64_t context = gui::GLContextSerial(window);
  if (context == s_loadedFor) return true;
  const char* missing = nullptr;
  if (!LoadGLFunctions(&missing)) {
    *error = "the GL context lacks an OpenGL 3.3 entry point";
    std::fprintf(stderr, "OpenGL entry point missing: %s\n", missing != nullptr ? missing : "");
    return false;
  }
  s_loadedFor = context;
  return true;
}

namespace {

// The entry points outlive the context they were loaded for (and the GL
// library, once the video layer has shut down): asked only while a context
// is current.
const char* ContextString(GLenum which) {
  if (gl.GetString == nullptr || !gui::HasCurrentGLContext()) return "";
  const GLubyte* text = gl.GetString(which);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

const char* ContextRendererName() { return ContextString(GL_RENDERER); }
const char* ContextVendorName() { return ContextString(GL_VENDOR); }
const char* ContextVersionText() { return ContextString(GL_VERSION); }

Device* CreateGLDevice(gui::Window* window, const PresentParameters& params, const char** error) {
  const char* ignored = nullptr;
  if (error == nullptr) error = &ignored;
  if (!OpenContext(window, error)) return nullptr;
  GLDevice* device = new GLDevice(window);
  if (!device->Start(params, error)) {
    delete device;
    return nullptr;
  }
  return device;
}

}  // namespace gfx
