// Vector sprite drawing: a frame's placements become triangle lists in the
// renderer's vertex batch (core/render_link.h), clip layers go through the
// stencil buffer, and shapes get an optional anti-aliasing fringe. Also the
// draw_shape, collision_shape and draw_shape_string workers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/matrix.h"
#include "core/render_link.h"
#include "data/sprite.h"
#include "data/sprite_vector.h"
#include "data/texture_pages.h"

namespace {

// Shared by RotateZ alone, which works in double precision and narrows only the finished sine and
// cosine to float.
constexpr double kPi = 3.14159265358979323846;
// The triangle and edge indices are 16 bits wide, so they can name vertices 0 to 65535. This limit
// is therefore the largest vertex list whose vertices can all be reached by an index.
constexpr int32_t kScratchVertices = 65536;

// ---- matrices (4 x 4, row vectors: p' = p x M)

void Then(float m[16], const float next[16]) {
  // The product goes through a local array so that m is not overwritten while it is still an
  // input. With row vectors, multiplying on the right makes next act after whatever m already
  // does, so calls to the helpers below read in the order in which a point meets them.
  float out[16];
  Matrix_Multiply(out, m, next);
  std::memcpy(m, out, sizeof out);
}
void Translate(float m[16], float x, float y) {
  float t[16];
  Matrix_Identity(t);
  // With row vectors the offset lives in the fourth row, elements 12 and 13, which is where Apply
  // adds it and ApplyLinear leaves it out.
  t[12] = x;
  t[13] = y;
  Then(m, t);
}
void SpriteVectorDrawScale(float m[16], float x, float y) {
  float s[16];
  Matrix_Identity(s);
  s[0] = x;
  s[5] = y;
  Then(m, s);
}
// The angle is in degrees. At 90 the cosine is 0 and the sine 1, so the point (1, 0) goes to (0,
// 1). The turn is about the current origin, so any scaling belongs before it and the move to the
// final position after it.
void RotateZ(float m[16], float degrees) {
  float r[16];
  Matrix_Identity(r);
  const double a = double(degrees) * kPi / 180.0;
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  r[0] = c;
  r[1] = s;
  r[4] = -s;
  r[5] = c;
  Then(m, r);
}
inline void Apply(const float m[16], float x, float y, float* ox, float* oy) {
  *ox = x * m[0] + y * m[4] + m[12];
  *oy = x * m[1] + y * m[5] + m[13];
}
// The linear part only (offsets).
inline void ApplyLinear(const float m[16], float x, float y, float* ox, float* oy) {
  *ox = x * m[0] + y * m[4];
  *oy = x * m[1] + y * m[5];
}

// ---- renderer state

void SetState(int32_t state, int32_t value) { GPUState_SetRenderState(state, static_cast<uint32_t>(value)); }
int32_t GetState(int32_t state) { return static_cast<int32_t>(GPUState_GetRenderState(state)); }
// Sets both axes of texture slot 0 and does not keep the old values. RenderShape calls this per
// fill, so its callers hold a SavedSamplers around the drawing.
void SetSampler(uint32_t value) {
  GPUState_SetSamplerState(0, SAMPLER_STATE_ADDRESS_U, value);
  GPUState_SetSamplerState(0, SAMPLER_STATE_ADDRESS_V, value);
}
float Depth() { return g_RenderState.depth; }
// The sign test comes first, so the -1 that means no texture is never passed on to the renderer.
bool TextureLive(int32_t id) { return id >= 0 && Texture_Exists(id); }
// The outputs are written only on success. The bitmap fill in RenderShape relies on this: it
// presets the sizes from the item and ignores the result, so a failed query keeps those presets.
bool TextureSize(int32_t id, float* w, float* h) {
  int32_t iw = 0, ih = 0;
  if (!Texture_GetSize(id, &iw, &ih) || iw <= 0 || ih <= 0) return false;
  *w = static_cast<float>(iw);
  *h = static_cast<float>(ih);
  return true;
}

// The order is part of the contract: colourWrite() and depthWrite() pick slots 4 and 5 of the
// array read through this list. Moving an entry would make UseClips put the wrong value back after
// a clip has been drawn.
constexpr int32_t kSavedStateIds[6] = {RENDER_STATE_STENCIL_REFERENCE, RENDER_STATE_STENCIL_ENABLE,
                                       RENDER_STATE_STENCIL_FUNCTION,  RENDER_STATE_STENCIL_PASS,
                                       RENDER_STATE_COLOUR_WRITE,      RENDER_STATE_DEPTH_WRITE};
// Holds the states that clipping changes. Apart from Restore, the saved colour and depth write
// values are also needed in the middle of a frame, because both are switched off while a clip
// shape is drawn into the stencil.
struct SavedStates {
  int32_t states[6];
  void Read() {
    for (int i = 0; i < 6; ++i) states[i] = GetState(kSavedStateIds[i]);
  }
  void Restore() const {
    for (int i = 0; i < 6; ++i) SetState(kSavedStateIds[i], states[i]);
  }
  int32_t colourWrite() const { return states[4]; }
  int32_t depthWrite() const { return states[5]; }
};
struct SavedSamplers {
  uint32_t u = 0, v = 0;
  void Read() {
    u = GPUState_GetSamplerState(0, SAMPLER_STATE_ADDRESS_U);
    v = GPUState_GetSamplerState(0, SAMPLER_STATE_ADDRESS_V);
  }
  void Restore() const {
    GPUState_SetSamplerState(0, SAMPLER_STATE_ADDRESS_U, u);
    GPUState_SetSamplerState(0, SAMPLER_STATE_ADDRESS_V, v);
  }
};

// Stencil set-ups around clip shapes.
void BeginClipEnd() {
  // The clip shape is drawn a second time, now taking one off each pixel it had added one to. That
  // only balances if the same triangles are drawn both times, hence the same matrix and no fringe.
  // The stencil is not enabled here, since the push has done that already.
  SetState(RENDER_STATE_STENCIL_FUNCTION, STENCIL_FUNCTION_ALWAYS);
  SetState(RENDER_STATE_STENCIL_PASS, STENCIL_OP_DECREMENT);
  SetState(RENDER_STATE_COLOUR_WRITE, 0);
  SetState(RENDER_STATE_DEPTH_WRITE, 0);
}
void BeginClipPush() {
  // The test always passes, so a nested clip adds its one even where the outer clips do not cover.
  // Colour and depth writes are off, so the shape leaves a trace only in the stencil; UseClips
  // must follow before anything visible can be drawn.
  SetState(RENDER_STATE_STENCIL_ENABLE, 1);
  SetState(RENDER_STATE_STENCIL_FUNCTION, STENCIL_FUNCTION_ALWAYS);
  SetState(RENDER_STATE_STENCIL_PASS, STENCIL_OP_INCREMENT);
  SetState(RENDER_STATE_COLOUR_WRITE, 0);
  SetState(RENDER_STATE_DEPTH_WRITE, 0);
}
// A pixel covered once by each open clip holds their number, so testing for equality draws only
// inside the intersection. With two clips open, a pixel under both holds 2 and passes, while one
// under a single clip holds 1 and is rejected. Drawing keeps the stencil as it is, so the count
// stays valid for the next shape.
void UseClips(int32_t count, int32_t colourWrite, int32_t depthWrite) {
  SetState(RENDER_STATE_STENCIL_REFERENCE, count);
  SetState(RENDER_STATE_STENCIL_FUNCTION, STENCIL_FUNCTION_EQUAL);
  SetState(RENDER_STATE_STENCIL_PASS, STENCIL_OP_KEEP);
  SetState(RENDER_STATE_COLOUR_WRITE, colourWrite);
  SetState(RENDER_STATE_DEPTH_WRITE, depthWrite);
}

// ---- colours

// The device ARGB of an engine colour 0x00BBGGRR and an alpha 0..1, as
// blue, green, red, alpha.
void DeviceColour(uint32_t colour, float alpha, uint32_t out[4]) {
  // The alpha is clamped before scaling, and the later conversion cuts off the fraction: 0.5 gives
  // 127.5 and is stored as 127. The result order, blue first, matches the byte order Shade takes a
  // style colour apart in.
  const float a = std::clamp(alpha, 0.0f, 1.0f) * 255.0f;
  out[0] = (colour >> 16) & 0xFF;
  out[1] = (colour >> 8) & 0xFF;
  out[2] = colour & 0xFF;
  out[3] = static_cast<uint32_t>(a);
}

// One vertex colour: per channel clamp(((multiply x base) >> 8) + add), base
// = (style x draw) >> 8, or the draw colour alone for textured fills.
uint32_t Shade(uint32_t style, bool textured, const uint32_t draw[4], const int32_t multiply[4],
               const int32_t add[4]) {
  // Channel c sits at bit 8 x c, so 0 is blue and 3 is alpha. For example, style 200 and draw 128
  // give 25600 >> 8 = 100; a multiply of 128 halves this to 50 and an add of 20 makes 70. Because
  // of the shift, 255 x 255 >> 8 is 254, so a full style and draw colour under a neutral transform
  // ends at 254.
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const int32_t styleChannel = static_cast<int32_t>((style >> (8 * c)) & 0xFF);
    const int32_t base = textured ? static_cast<int32_t>(draw[c]) : (styleChannel * static_cast<int32_t>(draw[c])) >> 8;
    // The transform's words come from the file: any size, so in 64 bits.
    const int64_t value = std::clamp<int64_t>(((int64_t{multiply[c]} * base) >> 8) + add[c], 0, 255);
    out |= static_cast<uint32_t>(value) << (8 * c);
  }
  return out;
}

// ---- vertices

struct Scratch {
  // The arrays are indexed by shape vertex, two floats each, and are refilled for each fill or
  // line part. One Scratch serves a whole RenderShape call so that the memory is reused. The two
  // texture arrays are only refreshed when a mapping is given, and are only read for textured
  // output.
  std::vector<float> points;  // transformed x, y
  std::vector<float> fringe;  // transformed fringe x, y
  std::vector<float> uv;      // per vertex
  std::vector<float> fringeUv;
};

// How texture coordinates come from a shape point.
struct TexMapping {
  enum Kind { kNone, kConstant, kMatrix } kind = kNone;
  float u = 0, v = 0;      // constant
  float matrix[16];        // shape point to the texture square
  float scaleU = 1, scaleV = 1, offsetU = 0, offsetV = 0;  // then (p x scale + offset)
  void Map(float x, float y, float* ou, float* ov) const {
    // All vertices get the same texture position, so neither the point nor the matrix plays a
    // part; the matrix need not be filled in for this kind.
    if (kind == kConstant) {
      *ou = u;
      *ov = v;
      return;
    }
    float px, py;
    Apply(matrix, x, y, &px, &py);
    *ou = px * scaleU + offsetU;
    *ov = py * scaleV + offsetV;
  }
};

// The layout is position at 0, colour at 12 and, only when textured, the texture position at 16.
// That makes 16 or 24 bytes, which must agree with the size asked for in SpriteVectorDrawAlloc and
// the stride used by both emitters.
void WriteVertex(uint8_t* at, bool textured, float x, float y, float z, uint32_t colour, float u, float v) {
  std::memcpy(at, &x, 4);
  std::memcpy(at + 4, &y, 4);
  std::memcpy(at + 8, &z, 4);
  std::memcpy(at + 12, &colour, 4);
  if (textured) {
    std::memcpy(at + 16, &u, 4);
    std::memcpy(at + 20, &v, 4);
  }
}

void* SpriteVectorDrawAlloc(int32_t texture, bool textured, int32_t count) {
  return Graphics_AllocVertsById(PRIMITIVE_TRIANGLE_LIST, texture, textured ? 24 : 16, count);
}

// Indexed triangles are written out as plain vertices, since the batch takes a list without
// indices. The list is cut at whole triangles: if one allocation may hold 1000 vertices, a batch
// is 333 triangles, and 400 triangles go out as 333 and 67.
void EmitTriangles(const Scratch& s, bool textured, int32_t texture, const uint16_t* triangles, int32_t count,
                   uint32_t colour, float z) {
  const int32_t perBatch = Graphics_MaxVertsPerAlloc / 3;
  const int32_t size = textured ? 24 : 16;
  for (int32_t start = 0; start < count; start += perBatch) {
    const int32_t n = std::min(perBatch, count - start);
    auto* out = static_cast<uint8_t*>(SpriteVectorDrawAlloc(texture, textured, n * 3));
    // When no room is given, the rest of this list is dropped; batches already written stay.
    if (out == nullptr) return;
    for (int32_t t = 0; t < n * 3; ++t) {
      const uint16_t i = triangles[size_t(start) * 3 + size_t(t)];
      WriteVertex(out + size_t(t) * size, textured, s.points[2 * i], s.points[2 * i + 1], z, colour,
                  textured ? s.uv[2 * i] : 0.0f, textured ? s.uv[2 * i + 1] : 0.0f);
    }
  }
}

// Each edge becomes a quad between the shape's outline and its displaced copy. The inner colour
// sits on the outline and the outer colour on the copy, so the renderer's blending across the quad
// makes the soft border. Six vertices go out per edge, which is why a batch is counted in sixes.
void EmitFringe(const Scratch& s, bool textured, int32_t texture, const uint16_t* edges, int32_t count,
                uint32_t inner, uint32_t outer, float z) {
  const int32_t perBatch = Graphics_MaxVertsPerAlloc / 6;
  const int32_t size = textured ? 24 : 16;
  for (int32_t start = 0; start < count; start += perBatch) {
    const int32_t n = std::min(perBatch, count - start);
    auto* out = static_cast<uint8_t*>(SpriteVectorDrawAlloc(texture, textured, n * 6));
    if (out == nullptr) return;
    for (int32_t e = 0; e < n; ++e) {
      const uint16_t i = edges[2 * size_t(start + e)], j = edges[2 * size_t(start + e) + 1];
      struct Corner {
        bool fringe;
        uint16_t index;
      };
      // The two triangles are i, j, i' and i', j, j', where the mark means the displaced point;
      // they share the diagonal from j to i'.
      const Corner corners[6] = {{false, i}, {false, j}, {true, i}, {true, i}, {false, j}, {true, j}};
      for (int k = 0; k < 6; ++k) {
        const Corner c = corners[k];
        const std::vector<float>& p = c.fringe ? s.fringe : s.points;
        const std::vector<float>& uv = c.fringe ? s.fringeUv : s.uv;
        WriteVertex(out + (size_t(e) * 6 + size_t(k)) * size, textured, p[2 * c.index], p[2 * c.index + 1], z,
                    c.fringe ? outer : inner, textured ? uv[2 * c.index] : 0.0f,
                    textured ? uv[2 * c.index + 1] : 0.0f);
      }
    }
  }
}

// Transforms count points (and, with vectors, their fringe points) and
// their texture coordinates.
void SpriteVectorDrawPrepare(Scratch& s, const float* points, int32_t count, const float* vectors, int32_t vectorCount,
             const SWFRenderArgs& a, const TexMapping* mapping) {
  s.points.resize(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i)
    Apply(a.matrix, points[2 * i], points[2 * i + 1], &s.points[2 * size_t(i)], &s.points[2 * size_t(i) + 1]);
  if (mapping != nullptr) {
    s.uv.resize(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i)
      mapping->Map(points[2 * i], points[2 * i + 1], &s.uv[2 * size_t(i)], &s.uv[2 * size_t(i) + 1]);
  }
  // Without vectors the fringe arrays keep what an earlier part left in them, so EmitFringe may
  // only follow a call that passed vectors.
  if (vectors == nullptr) return;
  const int32_t n = std::min(count, vectorCount);
  // The arrays are sized by the point count even when there are fewer vectors, so an edge index
  // that is valid for the points is also within the fringe arrays.
  s.fringe.assign(size_t(count) * 2, 0.0f);
  if (mapping != nullptr) s.fringeUv.assign(size_t(count) * 2, 0.0f);
  for (int32_t i = 0; i < n; ++i) {
    // The offset is worked out in shape units and then sent through the linear part of the matrix,
    // because an offset must not pick up the translation. With a width of 20, the vector (0.6,
    // 0.8) becomes (12, 16); a matrix that scales by 0.05 turns this into 0.6 and 0.8 on the
    // output side.
    const float vx = vectors[2 * i] * a.aaWidth, vy = vectors[2 * i + 1] * a.aaWidth;
    float dx, dy;
    ApplyLinear(a.matrix, vx, vy, &dx, &dy);
    s.fringe[2 * size_t(i)] = s.points[2 * size_t(i)] + dx;
    s.fringe[2 * size_t(i) + 1] = s.points[2 * size_t(i) + 1] + dy;
    // The texture position is taken at the displaced shape point, so a gradient or bitmap carries
    // on into the fringe instead of repeating the outline's texel.
    if (mapping != nullptr)
      mapping->Map(points[2 * i] + vx, points[2 * i + 1] + vy, &s.fringeUv[2 * size_t(i)],
                   &s.fringeUv[2 * size_t(i) + 1]);
  }
}

// The fringe width in shape units for the matrix.
float FringeWidth(const float matrix[16]) {
  // Measures how large one shape unit appears on screen by projecting the origin and the two unit
  // points with the same matrices the renderer holds. It has to be called with the final shape
  // matrix and with the view and projection already set.
  float world[16], view[16], projection[16], all[16], tmp[16];
  Graphics_GetMatrix(2, world);
  Graphics_GetMatrix(0, view);
  Graphics_GetMatrix(1, projection);
  Matrix_Multiply(tmp, matrix, world);
  Matrix_Multiply(all, tmp, view);
  Matrix_Multiply(tmp, all, projection);
  int32_t pw = 0, ph = 0;
  Graphics_GetPortSize(&pw, &ph);
  const float z = Depth();
  float sx[3], sy[3];
  const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int k = 0; k < 3; ++k) {
    const float x = pts[k][0], y = pts[k][1];
    const float X = x * tmp[0] + y * tmp[4] + z * tmp[8] + tmp[12];
    const float Y = x * tmp[1] + y * tmp[5] + z * tmp[9] + tmp[13];
    float W = x * tmp[3] + y * tmp[7] + z * tmp[11] + tmp[15];
    // Avoids dividing by zero for a point that has no perspective term.
    if (W == 0.0f) W = 1.0f;
    sx[k] = X / W * static_cast<float>(pw);
    sy[k] = Y / W * static_cast<float>(ph);
  }
  // Clip space is two units across the port, so these lengths are twice the pixel size, which the
  // factor 0.5 below corrects. The longer axis decides. For example, a unit covering 0.05 pixels
  // gives l = 0.1, and a level of 1 then yields 1 / 0.05 = 20 shape units. A shape scaled to
  // nothing gets the bare level.
  const float l1 = std::hypot(sx[1] - sx[0], sy[1] - sy[0]), l2 = std::hypot(sx[2] - sx[0], sy[2] - sy[0]);
  const float l = std::max(l1, l2);
  return l == 0.0f ? g_SwfAALevel : g_SwfAALevel / (0.5f * l);
}

// The first page entry's texture, when it is live.
void PageTexture(const CSprite* sprite, SWFRenderArgs* a) {
  // The defaults are written first, so each early return leaves a usable result. shaderTexture can
  // only become true once a live texture with a known size has been found, so the drawing code
  // need not test pageTexture again.
  a->pageTexture = -1;
  a->pageU = a->pageV = 0.0f;
  a->shaderTexture = false;
  if (sprite->m_pageEntries == nullptr || sprite->m_pageEntryCount <= 0 || sprite->m_pageEntries[0] == nullptr) return;
  const STexturePageEntry* entry = sprite->m_pageEntries[0];
  const int32_t texture = entry->texture;
  float tw, th;
  if (!TextureLive(texture) || !TextureSize(texture, &tw, &th)) return;
  a->pageTexture = texture;
  a->pageU = static_cast<float>(entry->x) / tw;
  a->pageV = static_cast<float>(entry->y) / th;
  a->shaderTexture = Shader_IsSet();
}

void Neutral(SWFRenderArgs* a) {
  // 256 stands for 1 in the 8-bit fixed point that Shade shifts away, so these values leave a
  // colour unchanged.
  for (int c = 0; c < 4; ++c) {
    a->multiply[c] = 256;
    a->add[c] = 0;
    a->aaAdd[c] = 0;
  }
}

// ---- draw_shape's clip stack

struct ShapeClip {
  // The sprite and shape are borrowed pointers: both must stay alive until the clip has been
  // ended. The arguments are a copy, because ending the clip has to repeat exactly the drawing
  // that opened it, whatever later calls use.
  CSprite* sprite;
  const SWFShape* shape;
  int32_t clipDepth;
  SWFRenderArgs args;
};
ShapeClip s_clips[kShapeClipStackSize];
int32_t s_clipCount = 0;
// Filled by the draw_shape call with id -1. Until then the zeros would be handed to UseClips as
// the colour and depth write values, leaving both off after a clip.
SavedStates s_shapeStates = {{0, 0, 0, 0, 0, 0}};

void EndShapeClip(const ShapeClip& clip) {
  BeginClipEnd();
  SWFRenderArgs args = clip.args;
  args.antialias = false;
  clip.sprite->RenderShape(clip.shape, args);
}

}  // namespace

// ---------------------------------------------------------------- CSprite

void CSprite::RenderShape(const SWFShape* shape, const SWFRenderArgs& a) {
  if (shape == nullptr || shape->kind != SWF_ITEM_SHAPE) return;
  const float z = Depth();
  Scratch s;
  for (int32_t g = 0; g < shape->groupCount; ++g) {
    const SWFShapeGroup& group = shape->groups[g];
    bool groupStopped = false;
    for (int32_t k = 0; k < group.subshapeCount && !groupStopped; ++k) {
      const SWFSubShape& sub = group.subshapes[k];
      const int32_t fillIndex = sub.words[SWF_SUB_FILL_STYLE];
      const int32_t lineIndex = sub.words[SWF_SUB_LINE_STYLE];
      // Fill part.
      if (fillIndex >= 0 && sub.words[SWF_SUB_FILL_TRIANGLES] > 0) {
        const int32_t v = sub.words[SWF_SUB_FILL_VERTS];
        if (v > kScratchVertices) {
          g_RunnerLog->Output("SWF subshape has too many verts!!\n");
          // Moves on to the next subshape, so the line part of this one is left out as well.
          continue;
        }
        if (a.antialias && sub.words[SWF_SUB_FILL_AA_VECTORS] > kScratchVertices) {
          g_RunnerLog->Output("SWF subshape has too many aa verts!!\n");
          continue;
        }
        const SWFFillStyle* fill = fillIndex < group.fillStyleCount ? group.fillStyles[fillIndex] : nullptr;
        bool draw = fill != nullptr;
        bool textured = false;
        int32_t texture = -1;
        uint32_t style = 0;
        TexMapping mapping;
        if (fill != nullptr && fill->kind == SWF_FILL_SOLID) {
          style = reinterpret_cast<const SWFFillSolid*>(fill)->colour;
          if (a.shaderTexture) {
            textured = true;
            texture = a.pageTexture;
            mapping.kind = TexMapping::kConstant;
            mapping.u = a.pageU;
            mapping.v = a.pageV;
          }
        } else if (fill != nullptr && fill->kind == SWF_FILL_GRADIENT) {
          const auto* gradient = reinterpret_cast<const SWFFillGradient*>(fill);
          mapping.kind = TexMapping::kMatrix;
          // The gradient's own matrix comes first and takes the shape point into the gradient
          // square; the map then brings that square to 0..1, where the texture scale and offset
          // below apply.
          Matrix_Multiply(mapping.matrix, gradient->matrix, a.gradientMap);
          textured = true;
          if (gradient->texturePageIndex >= 0) {
            const STexturePageEntry* entry = gradient->texturePageIndex < m_pageEntryCount
                                                 ? m_pageEntries[gradient->texturePageIndex]
                                                 : nullptr;
            float tw = 0, th = 0;
            if (entry == nullptr || !TextureLive(entry->texture) || !TextureSize(entry->texture, &tw, &th)) {
              // A page texture that is not available ends this group at this subshape, including
              // its line part. Later groups are still tried.
              groupStopped = true;
              break;
            }
            texture = entry->texture;
            // The last texel is reached at 1, not the one after it, so filtering does not run into
            // the neighbour on the page. An entry 256 wide at x 512 on a 1024 page maps 0 to 0.5
            // and 1 to 767 / 1024.
            mapping.scaleU = (static_cast<float>(entry->sourceWidth) - 1.0f) / tw;
            mapping.scaleV = (static_cast<float>(entry->sourceHeight) - 1.0f) / th;
            mapping.offsetU = static_cast<float>(entry->x) / tw;
            mapping.offsetV = static_cast<float>(entry->y) / th;
          } else {
            texture = gradient->textureId;
            // A gradient whose own texture has not been made is passed over without a message.
            draw = texture >= 0;
          }
          if (draw) SetSampler(1);
        } else if (fill != nullptr && fill->kind == SWF_FILL_BITMAP) {
          const auto* bitmapFill = reinterpret_cast<const SWFFillBitmap*>(fill);
          const SWFItem* item = bitmapFill->bitmapIndex >= 0 && bitmapFill->bitmapIndex < m_vectorItemCount
                                    ? m_vectorItems[bitmapFill->bitmapIndex]
                                    : nullptr;
          const SWFBitmap* bitmap = item != nullptr && item->kind == SWF_ITEM_BITMAP
                                        ? reinterpret_cast<const SWFBitmap*>(item)
                                        : nullptr;
          // Starts as not drawn and is switched on only once a texture is found, so a missing or
          // wrong item leaves just this fill out.
          draw = false;
          mapping.kind = TexMapping::kMatrix;
          std::memcpy(mapping.matrix, bitmapFill->matrix, sizeof mapping.matrix);
          if (bitmap != nullptr && bitmap->textureId >= 0) {
            float tw = static_cast<float>(bitmap->width), th = static_cast<float>(bitmap->height);
            TextureSize(bitmap->textureId, &tw, &th);
            if (tw > 0 && th > 0) {
              texture = bitmap->textureId;
              mapping.scaleU = 1.0f / tw;
              mapping.scaleV = 1.0f / th;
              draw = true;
            }
          } else if (bitmap != nullptr && bitmap->texturePageIndex >= 0) {
            const STexturePageEntry* entry =
                bitmap->texturePageIndex < m_pageEntryCount ? m_pageEntries[bitmap->texturePageIndex] : nullptr;
            float tw = 0, th = 0;
            if (entry == nullptr || !TextureLive(entry->texture) || !TextureSize(entry->texture, &tw, &th)) {
              groupStopped = true;
              break;
            }
            // The matrix yields positions in pixels of the full bitmap, while the page may hold a
            // smaller copy. With 64 source pixels for 128 full ones, at x 32 on a 256 page, pixel
            // 100 becomes (100 x 0.5 + 32) / 256, about 0.32.
            const float kx = entry->fullWidth != 0 ? float(entry->sourceWidth) / float(entry->fullWidth) : 1.0f;
            const float ky = entry->fullHeight != 0 ? float(entry->sourceHeight) / float(entry->fullHeight) : 1.0f;
            texture = entry->texture;
            mapping.scaleU = kx / tw;
            mapping.scaleV = ky / th;
            mapping.offsetU = static_cast<float>(entry->x) / tw;
            mapping.offsetV = static_cast<float>(entry->y) / th;
            draw = true;
          }
          textured = draw;
          if (draw) SetSampler(bitmapFill->fillMode == 0 || bitmapFill->fillMode == 2 ? 0 : 1);
        } else {
          draw = false;
        }
        if (draw) {
          const bool fringe = a.antialias && sub.fillAAVectors != nullptr;
          // Points, fringe and texture positions must be prepared before either emitter runs. A
          // null mapping leaves the texture arrays untouched, which fits the untextured output
          // that follows.
          SpriteVectorDrawPrepare(s, sub.fillVertices, v, fringe ? sub.fillAAVectors : nullptr, sub.words[SWF_SUB_FILL_AA_VECTORS],
                  a, textured ? &mapping : nullptr);
          const uint32_t inner = Shade(style, textured, a.drawColour, a.multiply, a.add);
          EmitTriangles(s, textured, texture, sub.fillTriangles, sub.words[SWF_SUB_FILL_TRIANGLES], inner, z);
          if (fringe && sub.words[SWF_SUB_FILL_AA_EDGES] > 0) {
            const uint32_t outer = Shade(style, textured, a.fringeColour, a.multiply, a.aaAdd);
            EmitFringe(s, textured, texture, sub.fillAAEdges, sub.words[SWF_SUB_FILL_AA_EDGES], inner, outer, z);
          }
        }
      }
      // Line part. A line of more vertices than the scratch holds is not
      // drawn (its triangles could name vertices beyond it).
      if (lineIndex >= 0 && lineIndex < group.lineStyleCount && sub.words[SWF_SUB_LINE_TRIANGLES] > 0 &&
          sub.words[SWF_SUB_LINE_VERTS] <= kScratchVertices) {
        const bool textured = a.shaderTexture;
        TexMapping mapping;
        mapping.kind = TexMapping::kConstant;
        mapping.u = a.pageU;
        mapping.v = a.pageV;
        // Too many fringe vectors cost a line only its fringe; for a fill the same condition
        // leaves out the whole subshape.
        const bool fringe = a.antialias && sub.lineAAVectors != nullptr &&
                            sub.words[SWF_SUB_LINE_AA_VECTORS] <= kScratchVertices;
        SpriteVectorDrawPrepare(s, sub.lineVertices, sub.words[SWF_SUB_LINE_VERTS], fringe ? sub.lineAAVectors : nullptr,
                sub.words[SWF_SUB_LINE_AA_VECTORS], a, textured ? &mapping : nullptr);
        const uint32_t style = group.lineColours[lineIndex];
        const int32_t texture = textured ? a.pageTexture : -1;
        const uint32_t inner = Shade(style, false, a.drawColour, a.multiply, a.add);
        EmitTriangles(s, textured, texture, sub.lineTriangles, sub.words[SWF_SUB_LINE_TRIANGLES], inner, z);
        if (fringe && sub.words[SWF_SUB_LINE_AA_EDGES] > 0) {
          const uint32_t outer = Shade(style, false, a.fringeColour, a.multiply, a.aaAdd);
          EmitFringe(s, textured, texture, sub.lineAAEdges, sub.words[SWF_SUB_LINE_AA_EDGES], inner, outer, z);
        }
      }
    }
  }
}

// Combines one placement's matrix and colour transform with the frame-wide values and passes the
// result to RenderShape. Only shape items are drawn this way; a bitmap item becomes visible
// through the fills that name it.
void CSprite::DrawPlacement(const SWFFramePlacement* p, const float world[16], const float gradientMap[16],
                            const uint32_t drawColour[4], const uint32_t fringeColour[4], bool antialias) {
  if (p == nullptr || p->drawFlag == 0) return;
  if (p->itemIndex < 0 || p->itemIndex >= m_vectorItemCount) return;
  const SWFItem* item = m_vectorItems[p->itemIndex];
  if (item == nullptr || item->kind != SWF_ITEM_SHAPE) return;
  SWFRenderArgs a;
  // The placement acts inside the sprite, in shape units, so it comes before the world matrix that
  // scales to pixels. The fringe width below needs this finished product.
  Matrix_Multiply(a.matrix, p->matrix, world);
  std::memcpy(a.gradientMap, gradientMap, sizeof a.gradientMap);
  a.antialias = antialias;
  a.aaWidth = antialias ? FringeWidth(a.matrix) : 0.0f;
  for (int c = 0; c < 4; ++c) {
    a.drawColour[c] = drawColour[c];
    a.fringeColour[c] = fringeColour[c];
    a.multiply[c] = p->multiply[c];
    a.add[c] = p->add[c];
    a.aaAdd[c] = p->aaAdd[c];
  }
  PageTexture(this, &a);
  RenderShape(reinterpret_cast<const SWFShape*>(item), a);
}

void VectorSprite_DrawFrame(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  const SWFTimeline* timeline = sprite->m_vectorTimeline;
  if (sprite->m_vectorItems == nullptr || timeline == nullptr || timeline->frameCount <= 0) return;
  SavedStates states;
  states.Read();
  SavedSamplers samplers;
  samplers.Read();
  const SWFFrame& f = timeline->frames[Sprite_WrapFrame(frame, timeline->frameCount)];
  uint32_t drawColour[4], fringeColour[4];
  DeviceColour(colour, alpha, drawColour);
  // The same colour with alpha 0, so the fringe fades out towards its outer side, apart from what
  // the placement's add terms put in.
  DeviceColour(colour, 0.0f, fringeColour);
  float world[16];
  Matrix_Identity(world);
  // The origin is given in pixels and the shapes in twips, so it is divided by 0.05 before the
  // scaling. An origin of 16 moves the shape by -320; the point 340 is then at 20, and with an
  // xscale of 2 it ends 2 pixels from x before rotation.
  Translate(world, -originX / 0.05f, -originY / 0.05f);
  SpriteVectorDrawScale(world, 0.05f * xscale, 0.05f * yscale);
  RotateZ(world, angle);
  Translate(world, x, y);
  float gradientMap[16];
  Matrix_Identity(gradientMap);
  SpriteVectorDrawScale(gradientMap, 1.0f / 32768.0f, 1.0f / 32768.0f);
  // Together with the scaling this takes -16384 to 0 and 16384 to 1.
  Translate(gradientMap, 0.5f, 0.5f);

  std::vector<const SWFFramePlacement*> clips;
  // Ends the clips that do not reach the given depth, or all of them. A clip with clipDepth 5
  // still applies to a placement at depth 5 and ends before one at 6. Going from the newest down
  // keeps the remaining indices valid while erasing.
  const auto endClips = [&](int32_t depth, bool all) {
    bool ended = false;
    for (size_t i = clips.size(); i-- > 0;) {
      if (!all && clips[i]->clipDepth >= depth) continue;
      BeginClipEnd();
      sprite->DrawPlacement(clips[i], world, gradientMap, drawColour, fringeColour, false);
      clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
      ended = true;
    }
    if (!ended) return;
    // Ending a clip leaves colour and depth writes off and the stencil counting down, so normal
    // drawing is set up again here, once for all the clips just ended.
    UseClips(static_cast<int32_t>(clips.size()), states.colourWrite(), states.depthWrite());
    if (clips.empty()) SetState(RENDER_STATE_STENCIL_ENABLE, 0);
  };
  for (int32_t i = 0; i < f.placementCount; ++i) {
    const SWFFramePlacement* p = &f.placements[i];
    // Must run before the placement is drawn or pushed, so that clips it lies beyond no longer
    // affect it.
    endClips(p->depth, false);
    if (p->clipDepth > 0) {
      clips.push_back(p);
      BeginClipPush();
      // Drawn without the fringe, which would add its own triangles to the stencil count and widen
      // the clip.
      sprite->DrawPlacement(p, world, gradientMap, drawColour, fringeColour, false);
      UseClips(static_cast<int32_t>(clips.size()), states.colourWrite(), states.depthWrite());
    } else {
      sprite->DrawPlacement(p, world, gradientMap, drawColour, fringeColour, g_SwfAAEnabled);
    }
  }
  // Clips still open at the end are drawn out of the stencil, so the next sprite does not find
  // their counts. This changes the states, so it has to come before they are restored.
  endClips(0, true);
  states.Restore();
  samplers.Restore();
}

// Calls come as a series: id -1 saves the states, shapes and clips follow, and id -2 ends the open
// clips and restores. Clips stay on the static stack between calls, so they apply to shapes of
// later calls too, also those of other sprites.
void CSprite::DrawShape(int32_t id, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour1, uint32_t colour2, float alpha) {
  if (id == -1) {
    s_shapeStates.Read();
    return;
  }
  if (id == -2) {
    for (int32_t i = s_clipCount; i-- > 0;) EndShapeClip(s_clips[i]);
    s_clipCount = 0;
    s_shapeStates.Restore();
    return;
  }
  SavedSamplers samplers;
  samplers.Read();
  bool ended = false;
  for (int32_t i = s_clipCount; i-- > 0;) {
    // The same rule as within a frame: a clip reaches up to and including its clipDepth.
    if (s_clips[i].clipDepth >= depth) continue;
    EndShapeClip(s_clips[i]);
    // Closes the gap and keeps the order. With three clips and i = 1, one record moves from slot 2
    // to slot 1. The records moved have been looked at already, so the downward loop misses none.
    std::memmove(&s_clips[i], &s_clips[i + 1], sizeof(ShapeClip) * size_t(s_clipCount - i - 1));
    --s_clipCount;
    ended = true;
  }
  // The stencil stays enabled even when no clip is left: the reference is then 0, which matches
  // the pixels outside any count. Only id -2 puts the enable state back.
  if (ended) UseClips(s_clipCount, s_shapeStates.colourWrite(), s_shapeStates.depthWrite());
  const SWFItem* item = FindItemById(id);
  if (item == nullptr || item->kind != SWF_ITEM_SHAPE) {
    samplers.Restore();
    return;
  }
  const auto* shape = reinterpret_cast<const SWFShape*>(item);
  SWFRenderArgs a;
  Matrix_Identity(a.matrix);
  SpriteVectorDrawScale(a.matrix, 0.05f * xscale, 0.05f * yscale);
  RotateZ(a.matrix, angle);
  Translate(a.matrix, x, y);
  Matrix_Identity(a.gradientMap);
  SpriteVectorDrawScale(a.gradientMap, 1.0f / 32768.0f, 1.0f / 32768.0f);
  Translate(a.gradientMap, 0.5f, 0.5f);
  DeviceColour(colour1, alpha, a.drawColour);
  // Unlike a frame's fringe, this one keeps the alpha and runs to the second colour, so the border
  // can blend into a chosen colour.
  DeviceColour(colour2, alpha, a.fringeColour);
  Neutral(&a);
  PageTexture(this, &a);
  if (clipDepth > 0) {
    // A clip beyond the stack could never be ended: it is not drawn.
    if (s_clipCount >= kShapeClipStackSize) {
      g_RunnerLog->Output("draw_shape :: more than %d clip shapes, clip shape %d not drawn\n", kShapeClipStackSize,
                          id);
      samplers.Restore();
      return;
    }
    a.antialias = false;
    a.aaWidth = 0.0f;
    // The record is stored with the fringe already switched off and counted before the drawing, so
    // that UseClips below tests against a number that includes this clip.
    s_clips[s_clipCount++] = ShapeClip{this, shape, clipDepth, a};
    BeginClipPush();
    RenderShape(shape, a);
    UseClips(s_clipCount, s_shapeStates.colourWrite(), s_shapeStates.depthWrite());
  } else {
    a.antialias = g_SwfAAEnabled;
    a.aaWidth = a.antialias ? FringeWidth(a.matrix) : 0.0f;
    RenderShape(shape, a);
  }
  samplers.Restore();
}

// Tests the point against the filled triangles after moving them into the room with the same
// scale, turn and shift as DrawShape. Lines, clips and colours play no part, and a subshape counts
// as soon as its fill index is not negative, whether or not that fill could be drawn.
bool CSprite::CollisionShape(int32_t id, float x, float y, float angle, float xscale, float yscale, float px,
                             float py) {
  float m[16];
  Matrix_Identity(m);
  SpriteVectorDrawScale(m, 0.05f * xscale, 0.05f * yscale);
  RotateZ(m, angle);
  Translate(m, x, y);
  const SWFItem* item = FindItemById(id);
  if (item == nullptr || item->kind != SWF_ITEM_SHAPE) return false;
  const auto* shape = reinterpret_cast<const SWFShape*>(item);
  std::vector<float> points;
  for (int32_t g = 0; g < shape->groupCount; ++g) {
    const SWFShapeGroup& group = shape->groups[g];
    for (int32_t k = 0; k < group.subshapeCount; ++k) {
      const SWFSubShape& sub = group.subshapes[k];
      if (sub.words[SWF_SUB_FILL_STYLE] < 0 || sub.words[SWF_SUB_FILL_TRIANGLES] <= 0) continue;
      // Triangles naming vertices beyond the transformed ones are passed over.
      const int32_t v = std::min(sub.words[SWF_SUB_FILL_VERTS], kScratchVertices);
      points.resize(size_t(v) * 2);
      for (int32_t i = 0; i < v; ++i)
        Apply(m, sub.fillVertices[2 * i], sub.fillVertices[2 * i + 1], &points[2 * size_t(i)],
              &points[2 * size_t(i) + 1]);
      for (int32_t t = 0; t < sub.words[SWF_SUB_FILL_TRIANGLES]; ++t) {
        const uint16_t* tri = sub.fillTriangles + 3 * size_t(t);
        if (tri[0] >= v || tri[1] >= v || tri[2] >= v) continue;
        const float x1 = points[2 * tri[0]], y1 = points[2 * tri[0] + 1];
        const float x2 = points[2 * tri[1]], y2 = points[2 * tri[1] + 1];
        const float x3 = points[2 * tri[2]], y3 = points[2 * tri[2] + 1];
        // Each value tells on which side of one edge the point lies. For the triangle (0, 0), (10,
        // 0), (0, 10), the point (2, 2) gives 20, 60 and 20, a hit; (8, 8) gives 80, -60 and 80, a
        // miss.
        const float d1 = (px - x2) * (y1 - y2) - (x1 - x2) * (py - y2);
        const float d2 = (px - x3) * (y2 - y3) - (x2 - x3) * (py - y3);
        const float d3 = (px - x1) * (y3 - y1) - (x3 - x1) * (py - y1);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
        // Only mixed signs mean outside, so the winding does not matter and a mirrored shape with
        // a negative scale works too. A zero counts for neither sign, so a point exactly on an
        // edge is a hit.
        if (!(negative && positive)) return true;
      }
    }
  }
  return false;
}

void CSprite::DrawShapeString(const char*, float, float, float, float, float, uint32_t, float) {}
