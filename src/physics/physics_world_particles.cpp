// The world's particles in script units: single particles, groups by slot,
// region deletes, the read-out into buffers and the particle quads.
#include <algorithm>
#include <cmath>

#include "core/ibuffer.h"
#include "core/render_link.h"
#include "core/value.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "physics/physics_check.h"
#include "physics/physics_world.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/textures.h"

namespace {

// Truncates rather than rounds, so 0.5 gives 127.5 and then 127. Values outside 0 to 1 saturate at
// 0 or 255. NaN needs its own test because the clamp would pass it through, and converting it to
// an integer is undefined.
uint8_t AlphaByte(float alpha) {
  const float a = std::trunc(alpha * 255.0f);
  return static_cast<uint8_t>(std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 255.0f));
}

// Fills the components from the low byte upwards and ignores bits 24 to 31; opacity comes only
// from the separate alpha.
SParticleColour ParticleColour(uint32_t colour, float alpha) {
  return SParticleColour{static_cast<uint8_t>(colour & 255), static_cast<uint8_t>((colour >> 8) & 255),
                         static_cast<uint8_t>((colour >> 16) & 255), AlphaByte(alpha)};
}

// Gives 0xAARRGGBB: a 255, r 1, g 2, b 3 becomes 0xFF010203. The casts come before the shifts so
// that a large alpha is not shifted into the sign bit of an int.
uint32_t PackedColour(const SParticleColour& c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

float Radians(float degrees) { return degrees * PHYSICS_PI / 180.0f; }

// Sends each number through a double, which holds any 32-bit integer exactly, so flags and packed
// colours lose no bits on the way to the buffer's type.
void WriteNumber(IBuffer* buffer, int type, double number) {
  SValue value{};
  value.real = number;
  value.kind = VALUE_REAL;
  buffer->Write(type, &value);
}

}  // namespace

// ---------------------------------------------------------- particles

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour,
                                      float alpha, int32_t category) {
  SParticleDef def;
  def.flags = flags;
  // Positions and velocities are both multiplied by m_scale on the way in; WriteParticleData and
  // the drawing divide by it again, so the two sides must stay in step.
  def.position.Set(x * m_scale, y * m_scale);
  def.velocity.Set(vx * m_scale, vy * m_scale);
  def.colour = ParticleColour(colour, alpha);
  def.userData = category;
  return m_particles->CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { m_particles->DestroyParticle(index); }

// Replaces the whole flag word rather than adding bits; an index outside the live particles is
// ignored.
void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
  if (index >= 0 && index < m_particles->Count()) m_particles->Flags()[index] = flags;
}

// Category 0 matches every particle, so particles created with category 0 cannot be picked out on
// their own. The old flags are overwritten, not merged.
void CPhysicsWorld::SetCategoryFlags(int32_t category, uint32_t flags) {
  const int32_t* user = m_particles->UserData();
  for (int32_t i = 0; i < m_particles->Count(); ++i) {
    if (category == 0 || user[i] == category) m_particles->Flags()[i] = flags;
  }
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
  b2CircleShape circle;
  circle.m_radius = radius * m_scale;
  // The circle is built around its own origin, and the transform alone moves it to the scaled
  // position.
  m_particles->DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
  b2PolygonShape box;
  // The sizes are half extents: 10 and 5 clear an area of 20 by 10 script units.
  box.SetAsBox(halfWidth * m_scale, halfHeight * m_scale);
  m_particles->DestroyParticlesInShape(box, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0.0f)));
}

namespace {

// A convex polygon of the points (their hull); false when they make none.
bool MakePolygon(const b2Vec2* points, int32_t n, b2PolygonShape* polygon) {
  // The tests run from cheap to strict, and the count comes first because the later ones read n
  // points. The polygon is written only after all have passed, so on false it is as the caller
  // left it.
  if (!Physics_Check(n >= 3 && n <= b2_maxPolygonVertices, "3 <= count && count <= b2_maxPolygonVertices"))
    return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!Physics_Check(Physics_IsValid(points[i].x) && Physics_IsValid(points[i].y), "points[i].IsValid()"))
      return false;
  }
  // The library would make a 1 m box of points that span no area
  // (collinear, or welded into fewer than three).
  if (!Physics_PolygonPointsUsable(points, n)) return false;
  polygon->Set(points, n);
  return true;
}

}  // namespace

void CPhysicsWorld::DeleteParticlesInPolygon(const float* points, int32_t n) {
  // Points beyond the limit are dropped, which keeps the copy below inside its fixed array. One or
  // two points get past the next line but are turned down by MakePolygon.
  n = std::min(n, static_cast<int32_t>(b2_maxPolygonVertices));
  if (n <= 0) return;
  b2Vec2 vertices[b2_maxPolygonVertices];
  // The input is x, y pairs, so n counts points and the array must hold 2 * n floats; point 1 is
  // floats 2 and 3.
  for (int32_t i = 0; i < n; ++i) vertices[i].Set(points[2 * i] * m_scale, points[2 * i + 1] * m_scale);
  b2PolygonShape polygon;
  if (!MakePolygon(vertices, n, &polygon)) return;
  // The vertices are already scaled world positions, hence the identity transform.
  m_particles->DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

// ------------------------------------------------------------- groups

void CPhysicsWorld::BeginGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                               float angularVelocity, uint32_t colour, float alpha, float strength,
                               int32_t category) {
  // Only records the definition; the group is made in EndGroup. The pending shape is left alone,
  // so one set for an earlier group still applies until a SetGroup call replaces it.
  SParticleGroupDef& d = m_pendingGroup;
  d.flags = flags;
  d.groupFlags = groupFlags;
  d.position.Set(x * m_scale, y * m_scale);
  // Only the angle changes sign: 90 degrees is stored as minus half pi, while an angular velocity
  // of 90 stays positive.
  d.angle = -Radians(angle);
  d.linearVelocity.Set(vx * m_scale, vy * m_scale);
  d.angularVelocity = Radians(angularVelocity);
  d.colour = ParticleColour(colour, alpha);
  d.strength = strength;
  d.destroyAutomatically = true;
  d.userData = category;
}

void CPhysicsWorld::SetGroupCircle(float radius) {
  m_pendingShape = PENDING_CIRCLE;
  // A negative radius counts by its size, so -8 and 8 make the same circle.
  m_pendingRadius = std::fabs(radius * m_scale);
  m_pendingPointCount = 0;
}

void CPhysicsWorld::SetGroupBox(float halfWidth, float halfHeight) {
  // A zero half extent would make an empty box: it counts as one pixel.
  if (halfWidth == 0.0f) halfWidth = 1.0f;
  if (halfHeight == 0.0f) halfHeight = 1.0f;
  const float hx = halfWidth * m_scale, hy = halfHeight * m_scale;
  m_pendingShape = PENDING_POLYGON;
  // The corners lie around the origin, since position and angle belong to the group definition.
  // The result is an ordinary four-point polygon, so a following AddGroupPoint would still add to
  // it.
  m_pendingPoints[0].Set(-hx, -hy);
  m_pendingPoints[1].Set(hx, -hy);
  m_pendingPoints[2].Set(hx, hy);
  m_pendingPoints[3].Set(-hx, hy);
  m_pendingPointCount = 4;
}

// Starts an empty polygon. At least three AddGroupPoint calls must follow, or EndGroup returns -1.
void CPhysicsWorld::SetGroupPolygon() {
  m_pendingShape = PENDING_POLYGON;
  m_pendingPointCount = 0;
}

// Points past the library's limit, or given while the pending shape is not a polygon, are dropped
// without a report.
void CPhysicsWorld::AddGroupPoint(float x, float y) {
  if (m_pendingShape != PENDING_POLYGON || m_pendingPointCount >= b2_maxPolygonVertices) return;
  m_pendingPoints[m_pendingPointCount++].Set(x * m_scale, y * m_scale);
}

// Builds the group from the pending definition and shape and returns its slot, or -1 when there is
// no usable shape. Nothing here resets the pending values, so they carry over to the next group.
int32_t CPhysicsWorld::EndGroup() {
  CParticleGroup* group = nullptr;
  if (m_pendingShape == PENDING_CIRCLE) {
    b2CircleShape circle;
    circle.m_radius = m_pendingRadius;
    group = m_particles->CreateGroup(m_pendingGroup, circle);
  } else if (m_pendingShape == PENDING_POLYGON) {
    b2PolygonShape polygon;
    if (!MakePolygon(m_pendingPoints, m_pendingPointCount, &polygon)) return -1;
    group = m_particles->CreateGroup(m_pendingGroup, polygon);
  } else {
    // No shape was given since the world was made.
    Physics_Check(false, "def.shape != nullptr");
    return -1;
  }
  // Takes the lowest free slot, so a number released by DeleteGroup or JoinGroups can later name a
  // different group.
  int32_t slot = 0;
  while (slot < m_groupSlotCount && m_groupSlots[slot] != nullptr) ++slot;
  if (slot == m_groupSlotCount) {
    // Grows by about half: 0, 1, 3, 6, 10. The result is larger than the old count even from 0, so
    // the slot found above is valid afterwards.
    const int32_t grown = (3 * m_groupSlotCount + 3) / 2;
    // The trailing parentheses set the new entries to null, which is what the search above takes
    // to mean free.
    auto** slots = new CParticleGroup*[grown]();
    std::copy(m_groupSlots, m_groupSlots + m_groupSlotCount, slots);
    delete[] m_groupSlots;
    m_groupSlots = slots;
    m_groupSlotCount = grown;
  }
  m_groupSlots[slot] = group;
  return slot;
}

// A number out of range and an empty slot both give null, so callers need a single test.
CParticleGroup* CPhysicsWorld::GroupAt(int32_t slot) const {
  return slot >= 0 && slot < m_groupSlotCount ? m_groupSlots[slot] : nullptr;
}

void CPhysicsWorld::JoinGroups(int32_t a, int32_t b) {
  CParticleGroup* ga = GroupAt(a);
  CParticleGroup* gb = GroupAt(b);
  // Two equal numbers stop here; otherwise the last line would empty the slot of the group that
  // should live on.
  if (ga == nullptr || gb == nullptr || ga == gb) return;
  m_particles->JoinGroups(ga, gb);
  // The joined group answers to slot a from now on, and b becomes free.
  m_groupSlots[b] = nullptr;
}

void CPhysicsWorld::DeleteGroup(int32_t slot) {
  CParticleGroup* group = GroupAt(slot);
  if (group == nullptr) return;
  m_particles->DestroyGroupParticles(group);
  // Clearing the entry makes later calls with this number do nothing until EndGroup gives it out
  // again.
  m_groupSlots[slot] = nullptr;
}

// An empty slot and a group without flags both read as 0.
uint32_t CPhysicsWorld::GetGroupFlags(int32_t slot) const {
  const CParticleGroup* group = GroupAt(slot);
  return group != nullptr ? group->GroupFlags() : 0;
}

void CPhysicsWorld::SetGroupFlags(int32_t slot, uint32_t flags) {
  if (CParticleGroup* group = GroupAt(slot)) group->SetGroupFlags(flags);
}

// ----------------------------------------------------------- read-out

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) {
  const int32_t count = m_particles->Count();
  // The end is exclusive: with 10 particles, 8 to 10 writes numbers 8 and 9. An end equal to first
  // is accepted and writes nothing, but first itself must be an existing particle.
  if (buffer == nullptr || first < 0 || first >= count || end < first || end > count) return;
  const int32_t start = buffer->Tell();
  const uint32_t* flags = m_particles->Flags();
  const b2Vec2* p = m_particles->Positions();
  const b2Vec2* v = m_particles->Velocities();
  const SParticleColour* colours = m_particles->Colours();
  const int32_t* user = m_particles->UserData();
  for (int32_t i = first; i < end; ++i) {
    // The bits choose fields, but their order within a particle is fixed: flags, position,
    // velocity, colour, category. A dataFlags of 3 gives 4 bytes of flags and 8 of position for
    // each particle.
    if ((dataFlags & 1) != 0) WriteNumber(buffer, eBuffer_U32, flags[i]);
    if ((dataFlags & 2) != 0) {
      WriteNumber(buffer, eBuffer_F32, p[i].x / m_scale);
      WriteNumber(buffer, eBuffer_F32, p[i].y / m_scale);
    }
    if ((dataFlags & 4) != 0) {
      WriteNumber(buffer, eBuffer_F32, v[i].x / m_scale);
      WriteNumber(buffer, eBuffer_F32, v[i].y / m_scale);
    }
    if ((dataFlags & 8) != 0) WriteNumber(buffer, eBuffer_U32, PackedColour(colours[i]));
    if ((dataFlags & 16) != 0) WriteNumber(buffer, eBuffer_S32, user[i]);
  }
  // Goes back to where the writing began, so the caller can read the data without seeking.
  buffer->Seek(eSeek_Start, start);
}

// ------------------------------------------------------------ drawing

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage) {
  // With ext false the colour and alpha passed here go unused: each particle shows its own colour.
  DrawParticleQuads(typeMask, category, sprite, subImage, false, 1.0f, 1.0f, 0.0f, 0, 1.0f);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subImage,
                                     float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  // With ext true the one colour and alpha replace those of the particles.
  DrawParticleQuads(typeMask, category, sprite, subImage, true, xscale, yscale, angle, colour, alpha);
}

// Checks the sprite frame and texture, counts the matching particles, works out one quad of
// offsets shared by all, then writes that quad at each match in batches.
void CPhysicsWorld::DrawParticleQuads(uint32_t typeMask, int32_t category, int32_t spriteIndex, int32_t subImage,
                                      bool ext, float xscale, float yscale, float angle, uint32_t colour,
                                      float alpha) {
  const CSprite* sprite = Sprite_Data(spriteIndex);
  if (sprite == nullptr || sprite->m_frameCount <= 0 || sprite->m_pageEntries == nullptr) return;
  const int32_t frame = Sprite_WrapFrame(subImage, sprite->m_frameCount);
  // The frame was wrapped to the frame count, which is stored apart from the number of page
  // entries, so it is checked against that too.
  if (frame >= sprite->m_pageEntryCount) return;
  const STexturePageEntry* e = sprite->m_pageEntries[frame];
  STextureSlot* slot = e != nullptr ? Texture_GetSlot(e->texture) : nullptr;
  if (slot == nullptr) return;

  const int32_t count = m_particles->Count();
  const uint32_t* flags = m_particles->Flags();
  const int32_t* user = m_particles->UserData();
  // Flags of 0 pass any mask; others need a shared bit. Flags 6 are drawn with mask 4 but not with
  // mask 1. Both passes below use this same test.
  auto drawn = [&](int32_t i) {
    return (flags[i] == 0 || (flags[i] & typeMask) != 0) && (category == 0 || user[i] == category);
  };
  int32_t remaining = 0;
  for (int32_t i = 0; i < count; ++i) remaining += drawn(i) ? 1 : 0;
  if (remaining == 0) return;

  const float u0 = static_cast<float>(e->x) * slot->texelWidth, v0 = static_cast<float>(e->y) * slot->texelHeight;
  const float u1 = static_cast<float>(e->x + e->sourceWidth) * slot->texelWidth;
  const float v1 = static_cast<float>(e->y + e->sourceHeight) * slot->texelHeight;
  const float sx = ext ? xscale : 1.0f, sy = ext ? yscale : 1.0f;
  // Offsets are taken from the sprite's origin and scaled before any rotation, so the quad turns
  // about the particle. A targetX of 2 with an origin of 16 and scale 2 gives -28.
  const float offX = static_cast<float>(e->targetX - sprite->m_originX) * sx;
  const float offY = static_cast<float>(e->targetY - sprite->m_originY) * sy;
  const float width = static_cast<float>(e->targetWidth != 0 ? e->targetWidth : 1) * sx;
  const float height = static_cast<float>(e->targetHeight != 0 ? e->targetHeight : 1) * sy;
  const bool rotate = ext && std::fabs(angle) >= 0.001f;
  // The angle reaches cos and sin unconverted, so it is in radians, unlike the degrees of
  // BeginGroup.
  const float c = rotate ? std::cos(angle) : 1.0f, s = rotate ? std::sin(angle) : 0.0f;
  const uint32_t extColour = Colour_ToARGB(colour, AlphaByte(alpha));
  const float z = g_RenderState.depth;
  // Corners top-left, top-right, bottom-right, bottom-left as offsets from
  // the particle, drawn as two triangles.
  const float dx[4] = {offX, offX + width, offX + width, offX};
  const float dy[4] = {offY, offY, offY + height, offY + height};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  // Rounds down to whole quads, so none is split between allocations: a limit of 100 vertices
  // would give 16 quads, or 96 vertices.
  constexpr int32_t kPerRun = Graphics_MaxVertsPerAlloc / 6;

  const b2Vec2* p = m_particles->Positions();
  const SParticleColour* colours = m_particles->Colours();
  int32_t i = 0;
  // The index i carries on from one batch to the next. It has no bound of its own: the loop ends
  // inside the array because the count pass found exactly this many matches, so flags and
  // categories must not change in between.
  while (remaining > 0) {
    const int32_t run = std::min(remaining, kPerRun);
    auto* out = static_cast<SVertexTextured*>(
        Graphics_AllocVerts(PRIMITIVE_TRIANGLE_LIST, slot->texture, VERTEX_LAYOUT_TEXTURED, run * 6));
    if (out == nullptr) return;
    // q advances only for a drawn particle, which leaves no gaps in the vertices.
    for (int32_t q = 0; q < run; ++i) {
      if (!drawn(i)) continue;
      const float px = p[i].x / m_scale, py = p[i].y / m_scale;
      const uint32_t vertexColour = ext ? extColour : PackedColour(colours[i]);
      float cx[4], cy[4];
      for (int k = 0; k < 4; ++k) {
        // With y pointing down, a positive angle turns counter-clockwise on screen: at half pi the
        // offset (10, 0) becomes (0, -10).
        cx[k] = px + c * dx[k] + s * dy[k];
        cy[k] = py - s * dx[k] + c * dy[k];
      }
      for (int k = 0; k < 6; ++k) {
        const int corner = kOrder[k];
        out[q * 6 + k] = SVertexTextured{cx[corner], cy[corner], z, vertexColour, us[corner], vs[corner]};
      }
      ++q;
    }
    remaining -= run;
  }
}
