// Drawing particle systems, and the shapes' images and textures.
#include <cmath>

#include "core/render_link.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/gpu_state.h"
#include "render/particles.h"
#include "render/quads.h"
#include "render/textures.h"

namespace {

// The position in this list is the shape number, and shape k also takes its texture from embedded
// image k + 1, so reordering the names would pair shapes with the wrong pictures.
constexpr const char* kShapeNames[PT_SHAPE_COUNT] = {
    "pt_shape_pixel",     "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle",    "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow"};

// A shape is drawn from its page entry when it has one, else from its own texture. The entries are
// only pointed at, while the textures are freed here.
const STexturePageEntry* s_shapeEntries[PT_SHAPE_COUNT] = {};
SDeviceTexture* s_shapeTextures[PT_SHAPE_COUNT] = {};

constexpr float kDegToRadDrawn = 0.017453292f;
// Half the side of a shape image at size 1.
constexpr float kShapeHalf = 32.0f;

// Folds a ramp into a triangle wave: 0 to 2 passes unchanged, and 3.0 gives 4.0 - 3.0 = 1.0.
float ParticleDrawFold(float v) { return v > 2.0f ? 4.0f - v : v; }

bool AdditiveOn() {
  return GPUState_GetRenderState(GPU_RS_SRCBLEND) == 5 && GPUState_GetRenderState(GPU_RS_DESTBLEND) == 2;
}

// Six vertices of the shape texture around (x, y), turned by `angle`
// degrees: top-left, top-right, bottom-right twice, bottom-left, top-left.
void DrawShapeQuad(SDeviceTexture* texture, float x, float y, float xs, float ys, float angle, uint32_t colour) {
  // The fields are written straight into the batch memory, so their order and sizes must match
  // VERTEX_LAYOUT_TEXTURED.
  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  auto* v = static_cast<Vertex*>(Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_LAYOUT_TEXTURED, 6));
  if (v == nullptr) return;
  // The centre drops its fraction towards zero (-3.7 becomes -3), but the corner offsets keep
  // theirs.
  const float ix = std::trunc(x), iy = std::trunc(y), z = g_RenderState.depth;
  const float dx[4] = {-kShapeHalf * xs, kShapeHalf * xs, kShapeHalf * xs, -kShapeHalf * xs};
  const float dy[4] = {-kShapeHalf * ys, -kShapeHalf * ys, kShapeHalf * ys, kShapeHalf * ys};
  const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  float px[4], py[4];
  if (std::fabs(angle) >= 0.0001f) {
    const float r = angle * kDegToRadDrawn, c = std::cos(r), s = std::sin(r);
    for (int i = 0; i < 4; ++i) {
      // With y growing downwards a positive angle turns counter-clockwise: at 90 degrees the
      // top-right offset (32, -32) becomes (-32, -32), the top-left.
      px[i] = ix + c * dx[i] + s * dy[i];
      py[i] = iy - s * dx[i] + c * dy[i];
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      px[i] = ix + dx[i];
      py[i] = iy + dy[i];
    }
  }
  constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int c = kOrder[i];
    v[i] = Vertex{px[c], py[c], z, colour, us[c], vs[c]};
  }
}

}  // namespace

void Particle_FindShapeImages() {
  for (int32_t k = 0; k < PT_SHAPE_COUNT; ++k) {
    const SEmbeddedImage* image = EmbeddedImages_Find(kShapeNames[k], true);
    s_shapeEntries[k] = image != nullptr ? image->entry : nullptr;
  }
}

void Particle_CreateShapeTextures() {
  for (int32_t k = 0; k < PT_SHAPE_COUNT; ++k) {
    // The old texture is freed first, so a repeated call replaces the set without leaking it.
    if (s_shapeTextures[k] != nullptr) DeviceTexture_Free(s_shapeTextures[k]);
    s_shapeTextures[k] = EmbeddedImage_CreateTexture(k + 1);
  }
}

void Particle_Shutdown() {
  Particle_ResetAll();
  for (int32_t k = 0; k < PT_SHAPE_COUNT; ++k) {
    if (s_shapeTextures[k] != nullptr) DeviceTexture_Free(s_shapeTextures[k]);
    // Cleared pointers keep a second shutdown from freeing a texture twice.
    s_shapeTextures[k] = nullptr;
    s_shapeEntries[k] = nullptr;
  }
}

const STexturePageEntry* Particle_ShapePageEntry(int32_t shape) {
  return shape >= 0 && shape < PT_SHAPE_COUNT ? s_shapeEntries[shape] : nullptr;
}

void ParticleSystem_Draw(int32_t index) {
  const SParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  // The blend state is read once and then tracked in this local, so the mode is set only where
  // neighbouring particles differ.
  bool additive = AdditiveOn();
  const int32_t n = s->count;
  for (int32_t k = 0; k < n; ++k) {
    // With three particles the order is 0, 1, 2 when oldToNew is set, else 2, 1, 0.
    const SParticle& p = s->particles[s->oldToNew != 0 ? k : n - 1 - k];
    // A particle with life below 1 ends the loop rather than being skipped. It also keeps the
    // division by life below from meeting zero.
    if (p.life < 1) break;
    const SParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;

    CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
    const STexturePageEntry* entry = nullptr;
    SDeviceTexture* texture = nullptr;
    int32_t frame = 0;
    if (sprite != nullptr) {
      if (sprite->m_frameCount <= 0) break;
      if (t->animate == 0) {
        frame = p.firstImage;
      } else if (t->stretch == 0) {
        frame = p.firstImage + p.age;
      } else {
        // Spreads the frames over the life: age 15 of 60 with 8 frames gives 120 / 60 = 2, plus
        // the first image. The 64-bit product cannot overflow.
        frame = static_cast<int32_t>(static_cast<int64_t>(p.age) * sprite->m_frameCount / p.life) + p.firstImage;
      }
    } else {
      if (t->shape < 0 || t->shape >= PT_SHAPE_COUNT) break;
      entry = s_shapeEntries[t->shape];
      if (entry == nullptr) texture = s_shapeTextures[t->shape];
      if (entry == nullptr && texture == nullptr) break;
    }

    float angle = p.angle + (t->relative != 0 ? p.direction : 0.0f);
    // The wiggle runs from -1 to 1 and back over 16 steps of age: a remainder of 0 gives -1, 4
    // gives 0, 8 gives 1. The seed shifts the phase, so particles do not swing together.
    angle += (ParticleDrawFold(static_cast<float>((p.age + 2 * p.seed) % 16) * 0.25f) - 1.0f) * t->orientationWiggle;
    const float size = p.size + (ParticleDrawFold(static_cast<float>((p.age + p.seed) % 16) * 0.25f) - 1.0f) * t->sizeWiggle;

    if (t->additive != 0 && !additive) {
      GPU_SetBlendMode(BM_ADD);
      additive = true;
    } else if (t->additive == 0 && additive) {
      GPU_SetBlendMode(BM_NORMAL);
      additive = false;
    }

    const float x = p.x + s->x, y = p.y + s->y, xs = t->xscale * size, ys = t->yscale * size;
    if (sprite != nullptr) {
      sprite->DrawExt(frame, x, y, xs, ys, angle, p.colour, p.alpha);
    } else if (entry != nullptr) {
      // This call takes radians, unlike the sprite and quad paths, which are handed degrees.
      Graphics_DrawPageEntryExt(entry, kShapeHalf, kShapeHalf, x, y, xs, ys, angle * kDegToRadDrawn, p.colour, p.alpha);
    } else {
      DrawShapeQuad(texture, x, y, xs, ys, angle, Colour_ToDeviceARGB(p.colour, p.alpha));
    }
  }
  // The loop's breaks also arrive here, so a drawn system leaves normal blending behind, whatever
  // was set before it.
  GPU_SetBlendMode(BM_NORMAL);
}
