// Shape tests against one instance: a point, a rectangle, an ellipse, a
// line segment or another instance. Every test makes the instance's box
// current and rejects on it first; only a precise test of an instance whose
// collision sprite is precise goes on to the sprite's per-pixel test, or to
// the skeleton glue for skeletal sprites.
//
// Box edges are compared as floats: c lies in the box's columns when
// left <= c < right + 1, in its rows when top <= c < bottom + 1. Frames are
// image_index truncated towards zero.
#include <algorithm>
#include <cmath>

#include "core/instance_collision.h"

#include "core/instance.h"
#include "core/instance_index.h"
#include "core/value.h"

namespace {

// The instance's collision sprite (mask_index when set, else sprite_index)
// and what the instance reads of it; null when there is none.
CSprite* CollisionSprite(const CInstance* instance, SSpriteInfo* info) {
  CSprite* sprite = Sprite_Data(instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index);
  if (sprite == nullptr) return nullptr;
  *info = SSpriteInfo{0, 0, {0, 0, 0, 0}, 0, 0, false, nullptr};
  CSprite_GetInfo(sprite, info);
  return sprite;
}

// The collision sprite when it exists and has frames.
CSprite* FramedCollisionSprite(const CInstance* instance, SSpriteInfo* info) {
  CSprite* sprite = CollisionSprite(instance, info);
  return sprite != nullptr && info->frameCount > 0 ? sprite : nullptr;
}

bool SpriteIsPrecise(int32_t index) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return false;
  SSpriteInfo info{0, 0, {0, 0, 0, 0}, 0, 0, false, nullptr};
  CSprite_GetInfo(sprite, &info);
  return info.precise;
}

inline int32_t Frame(const CInstance* instance) { return Real_TruncToInt32(instance->image_index); }
inline int32_t Round(double value) { return Real_TruncToInt32(std::nearbyint(value)); }

// right + 1 and bottom + 1 as floats, without integer overflow.
inline float After(int32_t edge) { return static_cast<float>(int64_t{edge} + 1); }

// The point tests' rejection on the box.
bool PointMisses(const SBoundingBox& box, float px, float py) {
  return !(static_cast<float>(box.left) <= px && px < After(box.right)) ||
         !(static_cast<float>(box.top) <= py && py < After(box.bottom));
}

// The rectangle tests' rejection on the ordered extent.
bool ExtentMisses(const SBoundingBox& box, float xmin, float ymin, float xmax, float ymax) {
  return xmin >= After(box.right) || static_cast<float>(box.left) > xmax || ymin >= After(box.bottom) ||
         static_cast<float>(box.top) > ymax;
}

// The instance's position for a precise instance test: truncated with the
// collision tree on, else rounded to the nearest integer.
int32_t PrecisePosition(float value) {
  return (g_OptionFlags & OPTION_COLLISION_TREE) != 0 ? Real_TruncToInt32(value) : Round(value);
}

bool BoxesOverlap(const SBoundingBox& a, const SBoundingBox& b) {
  return int64_t{b.left} < int64_t{a.right} + 1 && int64_t{b.right} + 1 > int64_t{a.left} &&
         int64_t{b.top} < int64_t{a.bottom} + 1 && int64_t{b.bottom} + 1 > int64_t{a.top};
}

// Sets the glue's current instance for one call and restores it after.
class CurrentSkeletonInstance {
 public:
  explicit CurrentSkeletonInstance(CInstance* instance) : m_previous(Skeleton_CurrentInstance) {
    Skeleton_CurrentInstance = instance;
  }
  ~CurrentSkeletonInstance() { Skeleton_CurrentInstance = m_previous; }
  CurrentSkeletonInstance(const CurrentSkeletonInstance&) = delete;
  CurrentSkeletonInstance& operator=(const CurrentSkeletonInstance&) = delete;

 private:
  CInstance* m_previous;
};

// Ends the profiler sample on every way out.
class ProfilerSample {
 public:
  ProfilerSample(int32_t category, int32_t index) {
    if (g_ProfilerActive) Profiler_BeginSample(category, index);
  }
  ~ProfilerSample() { Profiler_EndSample(); }
  ProfilerSample(const ProfilerSample&) = delete;
  ProfilerSample& operator=(const ProfilerSample&) = delete;
};

}  // namespace

bool Ellipse_ContainsPoint(const SBoundingBox& ellipse, int32_t px, int32_t py) {
  const int64_t cx = (int64_t{ellipse.left} + ellipse.right) / 2, rx = (int64_t{ellipse.right} - ellipse.left) / 2;
  const int64_t cy = (int64_t{ellipse.top} + ellipse.bottom) / 2, ry = (int64_t{ellipse.bottom} - ellipse.top) / 2;
  if (rx == 0 || ry == 0) return false;
  const double dx = static_cast<double>(px - cx) / static_cast<double>(rx);
  const double dy = static_cast<double>(py - cy) / static_cast<double>(ry);
  return dx * dx + dy * dy <= 1.0;
}

void CInstance::RefreshBoundingBox() {
  CSkeletonInstance* state = GetSkeletonInstance();
  if (state != nullptr) {
    CurrentSkeletonInstance current(this);
    if (Skeleton_GetInstanceBBox(state, Frame(this), x, y, image_xscale, image_yscale, image_angle, &m_bbox)) {
      m_bboxDirty = 0;
      m_precise = 1;
      InstanceIndex_Touch(this);
    }
  }
  if (m_bboxDirty) ComputeBoundingBox(true);
}

namespace {

// RefreshBoundingBox for an instance without a skeleton; false, with
// nothing done, when it has one.
bool RefreshPlainBox(CInstance* instance, int32_t* plainSprite) {
  if (instance->m_skeleton != nullptr) return false;
  if (instance->sprite_index != *plainSprite) {
    // Null with no skeleton made: the sprite is missing or not skeletal,
    // which holds for every instance drawn with it.
    if (instance->GetSkeletonInstance() != nullptr) return false;
    *plainSprite = instance->sprite_index;
  }
  if (instance->m_bboxDirty) instance->ComputeBoundingBox(true);
  return true;
}

}  // namespace

bool Instance_BoxClearOfPoint(CInstance* instance, float px, float py, int32_t* plainSprite) {
  if (!RefreshPlainBox(instance, plainSprite)) return false;
  return PointMisses(instance->m_bbox, px, py);
}

bool Instance_BoxClearOfRectangle(CInstance* instance, float x1, float y1, float x2, float y2, int32_t* plainSprite) {
  if (!RefreshPlainBox(instance, plainSprite)) return false;
  return ExtentMisses(instance->m_bbox, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
  RefreshBoundingBox();
  if (PointMisses(m_bbox, px, py) || m_marked) return false;
  SSpriteInfo info;
  CSprite* sprite = FramedCollisionSprite(this, &info);
  if (sprite == nullptr) return false;
  if (!precise || !info.precise) return true;
  if (info.type == SPRITE_TYPE_SKELETON) {
    CSkeletonInstance* state = GetSkeletonInstance();
    return state != nullptr &&
           Skeleton_CollidePoint(state, Frame(this), x, y, image_xscale, image_yscale, image_angle, px, py);
  }
  return CSprite_CollisionPoint(sprite, Frame(this), &m_bbox, Round(x), Round(y), image_xscale, image_yscale,
                                image_angle, Real_TruncToInt32(px), Real_TruncToInt32(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBoundingBox();
  const float xmin = std::min(x1, x2), xmax = std::max(x1, x2);
  const float ymin = std::min(y1, y2), ymax = std::max(y1, y2);
  if (ExtentMisses(m_bbox, xmin, ymin, xmax, ymax) || m_marked) return false;
  if (!precise || !m_precise) return true;
  SSpriteInfo info;
  CSprite* sprite = FramedCollisionSprite(this, &info);
  if (sprite == nullptr) return false;
  if (info.type == SPRITE_TYPE_SKELETON) {
    CSkeletonInstance* state = GetSkeletonInstance();
    return state != nullptr &&
           Skeleton_CollideRectangle(state, Frame(this), x, y, image_xscale, image_yscale, image_angle, x1, y1, x2, y2);
  }
  const SBoundingBox rectangle{Round(xmin), Round(ymin), Round(xmax), Round(ymax)};
  return CSprite_CollisionRectangle(sprite, Frame(this), &m_bbox, Round(x), Round(y), image_xscale, image_yscale,
                                    image_angle, &rectangle);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBoundingBox();
  const float xmin = std::min(x1, x2), xmax = std::max(x1, x2);
  const float ymin = std::min(y1, y2), ymax = std::max(y1, y2);
  if (ExtentMisses(m_bbox, xmin, ymin, xmax, ymax) || m_marked) return false;
  // A flat ellipse is its rectangle.
  if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);

  const SBoundingBox ellipse{Round(xmin), Round(ymin), Round(xmax), Round(ymax)};
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const bool centreInside = (static_cast<float>(m_bbox.left) <= cx && cx <= static_cast<float>(m_bbox.right)) ||
                            (static_cast<float>(m_bbox.top) <= cy && cy <= static_cast<float>(m_bbox.bottom));
  if (!centreInside && !Ellipse_ContainsPoint(ellipse, m_bbox.left, m_bbox.top) &&
      !Ellipse_ContainsPoint(ellipse, m_bbox.left, m_bbox.bottom) &&
      !Ellipse_ContainsPoint(ellipse, m_bbox.right, m_bbox.top) &&
      !Ellipse_ContainsPoint(ellipse, m_bbox.right, m_bbox.bottom))
    return false;
  if (!precise || !m_precise) return true;

  SSpriteInfo info;
  CSprite* sprite = CollisionSprite(this, &info);
  if (sprite != nullptr && info.type == SPRITE_TYPE_SKELETON) {
    CSkeletonInstance* state = GetSkeletonInstance();
    return state != nullptr &&
           Skeleton_CollideEllipse(state, Frame(this), static_cast<float>(Round(x)), static_cast<float>(Round(y)),
                                   image_xscale, image_yscale, image_angle, &ellipse);
  }
  if (sprite == nullptr || info.frameCount <= 0) return false;
  return CSprite_CollisionEllipse(sprite, Frame(this), &m_bbox, Round(x), Round(y), image_xscale, image_yscale,
                                  image_angle, &ellipse);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBoundingBox();
  if (ExtentMisses(m_bbox, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)) || m_marked)
    return false;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Clip to the box's columns. The extent test leaves x2 > x1 wherever a
  // clip divides by x2 - x1.
  const float left = static_cast<float>(m_bbox.left), after = After(m_bbox.right);
  if (left > x1) {
    y1 = (left - x1) * (y2 - y1) / (x2 - x1) + y1;
    x1 = left;
  }
  if (x2 > after) {
    y2 = (after - x2) * (y2 - y1) / (x2 - x1) + y2;
    x2 = after;
  }
  const float top = static_cast<float>(m_bbox.top), below = After(m_bbox.bottom);
  if ((y1 < top && y2 < top) || (y1 >= below && y2 >= below)) return false;
  if (!precise || !m_precise) return true;

  SSpriteInfo info;
  CSprite* sprite = FramedCollisionSprite(this, &info);
  if (sprite == nullptr) return false;
  if (info.type == SPRITE_TYPE_SKELETON) {
    CSkeletonInstance* state = GetSkeletonInstance();
    return state != nullptr &&
           Skeleton_CollideLine(state, Frame(this), x, y, image_xscale, image_yscale, image_angle, x1, y1, x2, y2);
  }
  return CSprite_CollisionLine(sprite, Frame(this), &m_bbox, Round(x), Round(y), image_xscale, image_yscale,
                               image_angle, Round(x1), Round(y1), Round(x2), Round(y2));
}

bool CInstance::CollisionInstance(CInstance* other, bool precise) {
  ProfilerSample sample(6, 1);
  if (other == this || other == nullptr || m_marked || other->m_marked) return false;
  if (GetSkeletonInstance() != nullptr) return CollisionInstanceSkeleton(other, precise);
  if (other->GetSkeletonInstance() != nullptr) return other->CollisionInstanceSkeleton(this, precise);

  other->RefreshBoundingBox();
  RefreshBoundingBox();
  if (!BoxesOverlap(m_bbox, other->m_bbox)) return false;
  SSpriteInfo mine, theirs;
  CSprite* a = FramedCollisionSprite(this, &mine);
  CSprite* b = FramedCollisionSprite(other, &theirs);
  if (a == nullptr || b == nullptr) return false;
  if (!precise || (!mine.precise && !theirs.precise)) return true;
  return CSprite_PreciseCollision(a, Frame(this), &m_bbox, PrecisePosition(x), PrecisePosition(y), image_xscale,
                                  image_yscale, image_angle, b, Frame(other), &other->m_bbox, PrecisePosition(other->x),
                                  PrecisePosition(other->y), other->image_xscale, other->image_yscale,
                                  other->image_angle);
}

bool CInstance::CollisionInstanceSkeleton(CInstance* other, bool precise) {
  CSkeletonInstance* state = GetSkeletonInstance();
  CSkeletonInstance* otherState = other->GetSkeletonInstance();
  RefreshBoundingBox();
  if (otherState != nullptr) {
    other->RefreshBoundingBox();
  } else if (other->m_bboxDirty) {
    other->ComputeBoundingBox(true);
  }
  if (!BoxesOverlap(m_bbox, other->m_bbox)) return false;
  SSpriteInfo theirs;
  CSprite* b = FramedCollisionSprite(other, &theirs);
  if (b == nullptr) return false;
  if (!precise || (!SpriteIsPrecise(sprite_index) && !theirs.precise)) return true;
  if (state == nullptr) return false;
  if (otherState == nullptr) {
    return Skeleton_CollideSprite(state, Frame(this), x, y, image_xscale, image_yscale, image_angle, b, &other->m_bbox,
                                  Frame(other), other->x, other->y, other->image_xscale, other->image_yscale,
                                  other->image_angle);
  }
  return Skeleton_CollideSkeleton(state, Frame(this), x, y, image_xscale, image_yscale, image_angle, otherState,
                                  Frame(other), other->x, other->y, other->image_xscale, other->image_yscale,
                                  other->image_angle);
}
