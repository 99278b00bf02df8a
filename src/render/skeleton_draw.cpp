// Skeletal sprites drawn through the vertex batch, their bounds drawn with
// lines, the collision queries against the bounding-box polygons, and the
// service table the instances and sprites call.
#include <algorithm>
#include <cmath>

#include "core/render_link.h"
#include "data/sprite.h"
#include "render/batch.h"
#include "render/primitives.h"
#include "render/skeleton.h"
#include "render/textures.h"

namespace {

// Multiplies the tints of slot, attachment, skeleton and caller, channel by channel, and packs
// them as alpha, red, green, blue from the top byte down. Fractions are cut off: 0.5 gives 127.
uint32_t SlotColour(const skel::Skeleton& skeleton, const skel::Slot& slot, const skel::Attachment& attachment,
                    float r, float g, float b, float alpha) {
  auto channel = [](float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 255u; };
  const uint32_t red = channel(slot.r * attachment.r * skeleton.r * r);
  const uint32_t green = channel(slot.g * attachment.g * skeleton.g * g);
  const uint32_t blue = channel(slot.b * attachment.b * skeleton.b * b);
  const uint32_t a = channel(slot.a * attachment.a * skeleton.a * alpha);
  return a << 24 | red << 16 | green << 8 | blue;
}

SDeviceTexture* AttachmentTexture(const skel::Attachment& attachment) {
  // Attachments without an atlas region, such as bounding boxes, have no texture.
  if (attachment.atlas == nullptr || attachment.region < 0) return nullptr;
  const skel::AtlasRegion& region = attachment.atlas->regions[static_cast<size_t>(attachment.region)];
  const int32_t id = attachment.atlas->pages[static_cast<size_t>(region.page)].textureId;
  // Page texture ids are stored one higher than the texture's index, so that 0 can mean none.
  return id != 0 ? Texture_GetDeviceTexture(id - 1) : nullptr;
}

void DrawRegion(const skel::Skeleton& skeleton, const skel::Slot& slot, const skel::Attachment& a, uint32_t colour) {
  // Four corners as x, y pairs, already moved by the slot's bone; `a.uvs` uses the same corner
  // order, so one index serves both.
  float w[8];
  skel::RegionAttachment_ComputeWorldVertices(a, skeleton.bones[static_cast<size_t>(slot.bone)], w);
  auto* v = static_cast<SVertexTextured*>(
      Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, AttachmentTexture(a), VERTEX_LAYOUT_TEXTURED, 6));
  if (v == nullptr) return;
  // Corners are BL 0, UL 1, UR 2, BR 3: UL, UR, BR, BR, BL, UL.
  static const int kOrder[6] = {1, 2, 3, 3, 0, 1};
  for (int i = 0; i < 6; ++i) {
    const int c = kOrder[i];
    v[i] = SVertexTextured{w[2 * c], w[2 * c + 1], g_RenderState.depth, colour, a.uvs[2 * c], a.uvs[2 * c + 1]};
  }
}

void DrawMesh(const skel::Skeleton& skeleton, const skel::Slot& slot, const skel::Attachment& a, uint32_t colour) {
  if (a.triangles.empty()) return;
  // One x, y pair for each mesh vertex. The triangles share them, so each vertex is transformed
  // once however many triangles use it.
  std::vector<float> world(static_cast<size_t>(a.worldVerticesLength));
  skel::VertexAttachment_ComputeWorldVertices(a, skeleton, slot, world.data());
  // The mesh must have its atlas region set. ReadAttachment sees to that by failing when the
  // region is not found.
  const skel::AtlasRegion& r = a.atlas->regions[static_cast<size_t>(a.region)];
  SDeviceTexture* texture = AttachmentTexture(a);
  // Whole triangles, as many as one request may take.
  constexpr size_t kChunk = static_cast<size_t>(Graphics_MaxVertsPerAlloc) / 3 * 3;
  // A chunk must end on a triangle boundary, or the corners of one triangle would be split over
  // two requests. With a limit of 1000 vertices, a chunk would take 999.
  for (size_t start = 0; start < a.triangles.size(); start += kChunk) {
    const size_t count = std::min(kChunk, a.triangles.size() - start);
    auto* v = static_cast<SVertexTextured*>(
        Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_LAYOUT_TEXTURED, static_cast<int32_t>(count)));
    // Chunks already requested stay in the batch; only the rest of the mesh is left out.
    if (v == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
      const size_t k = a.triangles[start + i];
      // Mesh texture coordinates run over the region; a rotated region
      // lies turned a quarter on its page.
      const float s = a.meshUVs[2 * k], t = a.meshUVs[2 * k + 1];
      // In a rotated region s runs down the page and t runs from right to left. The corner s 0, t
      // 0 lands on u2, v, and s 1, t 0 lands on u2, v2, which matches how AtlasRegion_UpdateUVs
      // lays out the box.
      const float u = r.rotate ? r.u + (1 - t) * (r.u2 - r.u) : r.u + s * (r.u2 - r.u);
      const float vv = r.rotate ? r.v + s * (r.v2 - r.v) : r.v + t * (r.v2 - r.v);
      v[i] = SVertexTextured{world[2 * k], world[2 * k + 1], g_RenderState.depth, colour, u, vv};
    }
  }
}

// The posed skeleton of an instance; false when there is none.
bool Posed(CSkeletonInstance* s, int32_t frame, float x, float y, float xscale, float yscale, float angle) {
  // Every collision query goes through here first, so the bounds it tests are those of the frame
  // and place it was asked about. The pose stays in the instance's state afterwards.
  if (s == nullptr || s->skeleton == nullptr || s->bounds == nullptr) return false;
  Skeleton_Pose(s, frame, x, y, xscale, yscale, angle, nullptr);
  // Without bounding-box polygons nothing can be hit, and the caller stops before reading the box.
  return !s->bounds->polygons.empty();
}

// The integer points of the overlap of the skeleton's box with a box,
// passed to `hit` until it answers true.
template <typename Hit>
bool ScanOverlap(const skel::SkeletonBounds& bounds, float left, float top, float right, float bottom, Hit hit) {
  // Rounding inwards keeps the points inside both boxes: 2.3..5.7 against 0..4 gives x 3 and 4. If
  // the boxes do not meet, the start lies past the end and the loops do not run. The work grows
  // with the area of the overlap.
  const float l = std::ceil(std::max(bounds.minX, left)), r = std::floor(std::min(bounds.maxX, right));
  const float t = std::ceil(std::max(bounds.minY, top)), b = std::floor(std::min(bounds.maxY, bottom));
  for (float py = t; py <= b; py += 1)
    for (float px = l; px <= r; px += 1)
      if (hit(px, py)) return true;
  return false;
}

}  // namespace

bool Skeleton_CollidePoint(CSkeletonInstance* s, int32_t frame, float x, float y, float xs, float ys, float angle,
                           float px, float py) {
  return Posed(s, frame, x, y, xs, ys, angle) && s->bounds->ContainsPoint(px, py);
}

bool Skeleton_CollideLine(CSkeletonInstance* s, int32_t frame, float x, float y, float xs, float ys, float angle,
                          float x1, float y1, float x2, float y2) {
  return Posed(s, frame, x, y, xs, ys, angle) && s->bounds->IntersectsSegment(x1, y1, x2, y2);
}

bool Skeleton_CollideRectangle(CSkeletonInstance* s, int32_t frame, float x, float y, float xs, float ys, float angle,
                               float x1, float y1, float x2, float y2) {
  if (!Posed(s, frame, x, y, xs, ys, angle)) return false;
  const skel::SkeletonBounds& b = *s->bounds;
  // The first test is a diagonal: a polygon that lies inside the rectangle and touches none of its
  // sides can still cross it.
  return b.IntersectsSegment(x1, y1, x2, y2) || b.IntersectsSegment(x1, y1, x2, y1) ||
         b.IntersectsSegment(x2, y1, x2, y2) || b.IntersectsSegment(x2, y2, x1, y2) ||
         b.IntersectsSegment(x1, y2, x1, y1);
}

bool Skeleton_CollideEllipse(CSkeletonInstance* s, int32_t frame, float x, float y, float xs, float ys, float angle,
                             const SBoundingBox* e) {
  if (e == nullptr || !Posed(s, frame, x, y, xs, ys, angle)) return false;
  const float cx = (static_cast<float>(e->left) + static_cast<float>(e->right)) / 2;
  const float cy = (static_cast<float>(e->top) + static_cast<float>(e->bottom)) / 2;
  // A radius of at least half a pixel keeps the divisions below from dividing by zero when the box
  // has no width or height.
  const float rx = std::max((static_cast<float>(e->right) - static_cast<float>(e->left)) / 2, 0.5f);
  const float ry = std::max((static_cast<float>(e->bottom) - static_cast<float>(e->top)) / 2, 0.5f);
  // The polygons are posed in room coordinates already, so the points are
  // tested where they lie.
  return ScanOverlap(*s->bounds, static_cast<float>(e->left), static_cast<float>(e->top),
                     static_cast<float>(e->right), static_cast<float>(e->bottom), [&](float px, float py) {
                       // Scaled so that the ellipse becomes the unit circle. For a box from 10 to
                       // 20 the centre is 15 and the radius 5, so x 18 gives 0.6.
                       const float dx = (px - cx) / rx, dy = (py - cy) / ry;
                       return dx * dx + dy * dy <= 1 && s->bounds->ContainsPoint(px, py);
                     });
}

bool Skeleton_CollideSprite(CSkeletonInstance* s, int32_t frame, float x, float y, float xs, float ys, float angle,
                            CSprite* other, const SBoundingBox* box, int32_t otherFrame, float ox, float oy, float oxs,
                            float oys, float oangle) {
  if (other == nullptr || box == nullptr || !Posed(s, frame, x, y, xs, ys, angle)) return false;
  // The sprite test works with whole positions, so the other sprite's place is rounded to the
  // nearest one.
  const int32_t ix = static_cast<int32_t>(std::lround(ox)), iy = static_cast<int32_t>(std::lround(oy));
  return ScanOverlap(*s->bounds, static_cast<float>(box->left), static_cast<float>(box->top),
                     static_cast<float>(box->right), static_cast<float>(box->bottom), [&](float px, float py) {
                       // The polygon test comes first, so the sprite is asked only about points
                       // that lie inside the skeleton. The points are whole numbers already, and
                       // the casts lose nothing.
                       return s->bounds->ContainsPoint(px, py) &&
                              other->CollisionPoint(otherFrame, box, ix, iy, oxs, oys, oangle,
                                                    static_cast<int32_t>(px), static_cast<int32_t>(py));
                     });
}

bool Skeleton_CollideSkeleton(CSkeletonInstance* s, int32_t frame, float x, float y, float xs, float ys, float angle,
                              CSkeletonInstance* other, int32_t otherFrame, float ox, float oy, float oxs, float oys,
                              float oangle) {
  // Both skeletons must be posed before any edge is compared, since the test reads the bounds of
  // the two together.
  if (!Posed(s, frame, x, y, xs, ys, angle) || !Posed(other, otherFrame, ox, oy, oxs, oys, oangle)) return false;
  for (const auto& polygon : other->bounds->polygons) {
    const size_t n = polygon.size() / 2;
    // `j` trails `i` by one and starts at the last point, so the closing edge is tested as well.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
      if (s->bounds->IntersectsSegment(polygon[2 * j], polygon[2 * j + 1], polygon[2 * i], polygon[2 * i + 1]))
        return true;
  }
  return false;
}

void Skeleton_DrawSlots(const skel::Skeleton& skeleton, uint32_t colour, float alpha) {
  // The caller's colour holds red in its lowest byte, whereas the vertex colour holds it in the
  // third. With all other tints at 1, 0x0000FF goes in and 0xFFFF0000 comes out.
  const float r = static_cast<float>(colour & 255) / 255.0f;
  const float g = static_cast<float>((colour >> 8) & 255) / 255.0f;
  const float b = static_cast<float>((colour >> 16) & 255) / 255.0f;
  // Later slots are drawn over earlier ones, so the draw order is followed and not the slot order.
  for (const int32_t index : skeleton.drawOrder) {
    const skel::Slot& slot = skeleton.slots[static_cast<size_t>(index)];
    if (slot.attachment == nullptr) continue;
    const skel::Attachment& a = *slot.attachment;
    const uint32_t c = SlotColour(skeleton, slot, a, r, g, b, alpha);
    // Bounding boxes match neither kind and are not drawn here.
    if (a.type == skel::ATTACHMENT_REGION) DrawRegion(skeleton, slot, a, c);
    else if (a.type == skel::ATTACHMENT_MESH) DrawMesh(skeleton, slot, a, c);
  }
}

void Skeleton_DrawBounds(const skel::SkeletonBounds& bounds) {
  // The box is drawn only along with polygons; a skeleton without any gets no lines at all.
  if (bounds.polygons.empty()) return;
  Draw_Line(bounds.minX, bounds.minY, bounds.maxX, bounds.minY);
  Draw_Line(bounds.maxX, bounds.minY, bounds.maxX, bounds.maxY);
  Draw_Line(bounds.maxX, bounds.maxY, bounds.minX, bounds.maxY);
  Draw_Line(bounds.minX, bounds.maxY, bounds.minX, bounds.minY);
  for (const auto& p : bounds.polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      // Wraps to point 0 after the last one, which closes the outline.
      const size_t k = (i + 1) % n;
      Draw_Line(p[2 * i], p[2 * i + 1], p[2 * k], p[2 * k + 1]);
    }
  }
}

SSkeletonSprite* Skeleton_LoadFromRecord(uint8_t* json, uint32_t jsonLength, uint32_t atlasLength,
                                         const uint32_t words[3], uint32_t available) {
  // words: the page image's byte count, then its width and height.
  if (uint64_t(jsonLength) + atlasLength + words[0] > available) return nullptr;
  // The check above adds in 64 bits, so large lengths cannot wrap round to a small sum and pass.
  // `json` must point to writable memory, because the text is unscrambled where it lies.
  return Skeleton_LoadFromMemory(json, jsonLength, atlasLength, words[0], static_cast<int32_t>(words[1]),
                                 static_cast<int32_t>(words[2]));
}
