// Room instances: construction and destruction, object and sprite changes,
// the change-guarded setters, motion, paths, the bounding box and the
// physics fixture made from the object's shape.
#include "core/instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/cell_slab.h"
#include "core/console.h"
#include "core/instance_index.h"
#include "core/instance_lists.h"
#include "core/variables.h"

namespace {

// The single-precision pi the motion code works with, widened.
constexpr double kPiSingle = static_cast<double>(3.1415927f);
// Full-precision pi, used for path orientation and the rotated bounding box; the motion code uses
// kPiSingle instead.
constexpr double kPi = 3.14159265358979323846;

// Whole numbers within 0.0001 are taken exactly (nearest, ties to even).
float Snap(float value) {
  const double whole = std::nearbyint(static_cast<double>(value));
  // NaN and the infinities fail the comparison and come back unchanged. 2.99995 becomes 3, while
  // 2.9998 stays as it is.
  return std::fabs(static_cast<double>(value) - whole) < 0.0001 ? static_cast<float>(whole) : value;
}

// A NaN on either side counts as a change.
inline bool Differs(float a, float b) { return !(a == b); }

inline float DegreesToRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * kPiSingle / 180.0);
}

// The result must be tested before *out is read: for a null object nothing is written to it. The
// neutral values go in first, so a field that CObject_GetDefaults leaves alone is still defined.
bool ObjectDefaults(const CObject* object, SObjectDefaults* out) {
  if (object == nullptr) return false;
  *out = SObjectDefaults{-1, -1, 0, 0, false};
  CObject_GetDefaults(object, out);
  return true;
}

// Works like ObjectDefaults: false for an index without sprite data, and *out is then left
// unwritten.
bool SpriteInfo(int32_t index, SSpriteInfo* out) {
  const CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return false;
  *out = SSpriteInfo{0, 0, {0, 0, 0, 0}, 0, 0, false, nullptr};
  CSprite_GetInfo(sprite, out);
  return true;
}

// The path and its length, or null when there is none or it is empty.
CPath* PathWithLength(int32_t index, float* length) {
  if (index < 0) return nullptr;
  CPath* path = Path_Data(index);
  if (path == nullptr) return nullptr;
  *length = CPath_GetLength(path);
  // StepPath divides by this length, so a zero, negative or NaN length is turned away here.
  return *length > 0.0f ? path : nullptr;
}

struct SPathPoint {
  float x, y, speed;
};
SPathPoint PathPoint(const CPath* path, float fraction) {
  // Speed 100 is the neutral factor: StepPath divides by 100, so path_speed then applies
  // unchanged.
  SPathPoint point{0.0f, 0.0f, 100.0f};
  CPath_GetPosition(path, fraction, &point.x, &point.y, &point.speed);
  return point;
}

CPhysicsWorld* RoomWorld(CRoom* room) {
  if (room == nullptr) return nullptr;
  return CRoom_GetPhysicsWorld(room);
}

// The format must take exactly one string; a message longer than 511 characters is cut.
void ShowError(const char* format, const char* name) {
  char text[512];
  std::snprintf(text, sizeof text, format, name != nullptr ? name : "");
  Error_Show(text, false);
}

// The box conversion: truncation with the collision tree on and the older
// rounding off, else to nearest (ties to even). Huge or NaN positions and
// scales (a loaded instance record may hold any) are clamped first, to one
// inside int32 so that the box's "- 1" stays in range; NaN goes low.
struct BoxConversion {
  // For 2.7 truncation gives 2 and rounding 3; for -2.7 they give -2 and -3.
  bool truncate;
  int32_t operator()(double value) const {
    constexpr double kLow = -2147483647.0, kHigh = 2147483647.0;
    value = value >= kLow ? std::min(value, kHigh) : kLow;
    return static_cast<int32_t>(truncate ? value : std::nearbyint(value));
  }
};

// Whether instances come from the slab of cells: not under the address
// sanitizer, which can see a use of a deleted instance only in a block the
// C heap gave out for it alone.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kInstanceCells = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kInstanceCells = false;
#else
constexpr bool kInstanceCells = true;
#endif
#else
constexpr bool kInstanceCells = true;
#endif

// Never destroyed: objects that outlive main (cached helper instances) may
// still delete theirs at exit.
CCellSlab& InstanceCells() {
  static CCellSlab* const s_cells = new CCellSlab(sizeof(CInstance));
  return *s_cells;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

void* CInstance::operator new(std::size_t size) {
  // A derived class of another size goes to the aligned heap, because the slab is set up for
  // blocks of sizeof(CInstance).
  if (kInstanceCells && size == sizeof(CInstance)) return InstanceCells().Alloc();
  return ::operator new(size, std::align_val_t{kPlacement});
}

// The test must stay the same as in operator new, so that a block returns to the allocator it came
// from.
void CInstance::operator delete(void* block, std::size_t size) {
  if (kInstanceCells && size == sizeof(CInstance)) {
    InstanceCells().Free(block);
  } else {
    ::operator delete(block, std::align_val_t{kPlacement});
  }
}

CInstance::CInstance(float px, float py, int32_t instanceId, int32_t objectIndex, bool join)
    : VXObjectBase(Variable_InstanceSlotCount(), VALUE_UNSET) {
  // A link that points to itself is in no list. The links are set before InstanceIndex_Touch and
  // AttachToObject run, since those may put the instance into lists.
  for (SInstanceLink& link : m_links) link = SInstanceLink{&link, &link, nullptr};
  m_bboxDirtyLink = SInstanceLink{&m_bboxDirtyLink, &m_bboxDirtyLink, nullptr};
  m_pendingCollisionLink = SInstanceLink{&m_pendingCollisionLink, &m_pendingCollisionLink, nullptr};
  m_index.touched = SInstanceLink{&m_index.touched, &m_index.touched, nullptr};
  InstanceIndex_Touch(this);
  for (int32_t& a : alarm) a = -1;
  // The object gives these; an instance without an object keeps them zero.
  sprite_index = 0;
  mask_index = 0;
  m_creationPass = Run_InstancePassCounter;
  AttachToObject(objectIndex, join);
  x = xstart = xprevious = px;
  y = ystart = yprevious = py;
  id = instanceId;
  m_tableIndex = ObjectTable_Register(&g_ObjectTable, this);
  if (g_GcEnabled) {
    // Gives the instance an accessor object under the name of each built-in variable that is not a
    // global one; rows without a name are skipped.
    for (int32_t row = 0; row < g_BuiltinVariableCount; ++row) {
      const SBuiltinVariable& variable = g_BuiltinVariables[row];
      if (variable.name == nullptr) continue;
      if (JS_IsGlobalBuiltinVariable(variable.name)) continue;
      VXObjectBase* accessor = JS_NewBuiltinAccessor(variable.getter, variable.setter);
      if (accessor != nullptr) AddObject(variable.name, accessor, 1);
    }
  }
  m_kind = OBJECT_KIND_INSTANCE;
  // The pointers are cleared after the free so that nothing later can free or read the old blocks.
  VD_FREE(m_creationTrace);
  VD_FREE(m_creationSite);
  m_creationTrace = nullptr;
  m_creationSite = nullptr;
}

// Takes the instance out of the object lists, the object table, the collision data and the index
// while its fields are still valid, so that these do not keep a pointer to freed memory.
CInstance::~CInstance() {
  if (m_physicsObject != nullptr) CPhysicsObject_Delete(m_physicsObject);
  m_physicsObject = nullptr;
  LeaveObjectLists(m_object);
  // An object change not yet applied leaves the instance in the lists of
  // the object it came from.
  if (m_previousObject != m_object) LeaveObjectLists(m_previousObject);
  DropSkeleton();
  ObjectTable_Remove(&g_ObjectTable, this);
  Collision_RemoveInstance(this);
  InstanceIndex_Forget(this);
  // A change queued for it must not reach it after it is gone.
  Instance_ForgetDeferred(this);
}

void CInstance::LeaveObjectLists(CObject* object) {
  if (object != nullptr) CObject_RemoveInstance(object, this);
}

void CInstance::DropSkeleton() {
  if (m_skeleton != nullptr) Skeleton_FreeInstanceData(m_skeleton);
  m_skeleton = nullptr;
}

// Nothing is computed here: the flag stays set until ComputeBoundingBox works out the box and
// clears it. Code that writes position, scale, angle, sprite or mask fields directly has to call
// this itself.
void CInstance::MarkDirty() {
  m_bboxDirty = 1;
  InstanceIndex_Touch(this);
  Collision_MarkInstanceDirty(this);
}

// ------------------------------------------------------- object and sprite

void CInstance::TakeObjectDefaults(bool withDepth) {
  SObjectDefaults defaults;
  if (!ObjectDefaults(m_object, &defaults)) return;
  // The mask is stored without SetMaskIndex, because SetSpriteIndex at the end marks the box dirty
  // anyway.
  mask_index = defaults.maskIndex;
  if (withDepth) depth = static_cast<float>(defaults.depth);
  solid = (defaults.flags & OBJECT_SOLID) != 0;
  visible = (defaults.flags & OBJECT_VISIBLE) != 0;
  persistent = (defaults.flags & OBJECT_PERSISTENT) != 0;
  SetSpriteIndex(defaults.spriteIndex);
}

// Changes the object at once, list membership included, whereas SetObjectIndex leaves the lists to
// ReorderByDepth. With join false the instance takes the defaults but is not added to the object's
// lists.
void CInstance::AttachToObject(int32_t objectIndex, bool join) {
  LeaveObjectLists(m_object);
  // -1 makes an instance of no object (the camera script instance): it keeps
  // 0 in object_index but takes nothing from object 0.
  object_index = objectIndex == -1 ? 0 : objectIndex;
  m_object = objectIndex == -1 ? nullptr : Object_FindByIndex(object_index);
  // An index without an object keeps its number in object_index, but no defaults are taken.
  if (m_object == nullptr) return;
  if (join) CObject_AddInstance(m_object, this);
  TakeObjectDefaults(true);
  MarkDirty();
}

void CInstance::SetObjectIndex(int32_t objectIndex) {
  // Added once: a second change in the same stage must not relink twice.
  InstanceVector_Add(&g_ChangedObjectList, this);
  // The first object is remembered, not the latest: after changes from A to B to C the instance
  // still stands in A's lists, and those are the ones ReorderByDepth must take it out of.
  if (m_previousObject == nullptr) m_previousObject = m_object;
  object_index = objectIndex;
  m_object = Object_FindByIndex(objectIndex);
  if (m_object == nullptr) return;
  // With layers in use the instance keeps its own depth, so there is no depth change to queue
  // either.
  TakeObjectDefaults(!g_LayerFormat);
  if (!g_LayerFormat) InstanceVector_Add(&g_DepthChangedList, this);
  // The old body belongs to the old object's shape. It is destroyed through the room's world when
  // there is one, directly otherwise, and the pointer is cleared before a new fixture may be
  // bound.
  if (m_physicsObject != nullptr) {
    CPhysicsWorld* world = RoomWorld(Run_CurrentRoom);
    if (world != nullptr) CPhysicsWorld_DestroyBody(world, m_physicsObject);
    else CPhysicsObject_Delete(m_physicsObject);
    m_physicsObject = nullptr;
  }
  SObjectDefaults defaults;
  if (ObjectDefaults(m_object, &defaults) && defaults.usesPhysics) CreatePhysicsFixture(Run_CurrentRoom);
  MarkDirty();
}

// Finishes what SetObjectIndex began: out of the old object's lists, into the new one's, then to
// the right place in the room's active list. An empty m_previousObject means that no object change
// is pending.
void CInstance::ReorderByDepth() {
  if (m_previousObject != nullptr) {
    LeaveObjectLists(m_previousObject);
    m_previousObject = nullptr;
  }
  // A deactivated instance is in no object's lists (it was taken out of them
  // when the upkeep moved it, before this): its activation puts it into its
  // object's, once.
  if (m_deactivated) return;
  if (m_object != nullptr) CObject_AddInstance(m_object, this);
  if (Run_CurrentRoom == nullptr) return;
  CInstanceList* list = CRoom_GetActiveList(Run_CurrentRoom);
  if (list == nullptr) return;
  // The list is ordered by depth, so the instance is taken out and inserted anew at the place its
  // present depth calls for.
  InstanceList_Unlink(list, this);
  InstanceList_InsertByDepth(list, this);
}

// There is no guard for an equal sprite: the skeleton is rebuilt and the box marked dirty on each
// call. sprite_index must be stored first, because GetSkeletonInstance reads it to decide whether
// a skeleton is needed.
void CInstance::SetSpriteIndex(int32_t sprite) {
  sprite_index = sprite;
  int32_t frames = 0;
  SSpriteInfo info;
  if (SpriteInfo(sprite, &info)) {
    frames = info.frameCount;
    DropSkeleton();
    GetSkeletonInstance();
  }
  // Keeps image_index inside the new sprite. With 4 frames 3.9 truncates to 3 and stays, while 4.0
  // goes back to 0; without sprite data frames is 0, so an index of 0 or more becomes 0.
  if (Real_TruncToInt32(image_index) >= frames) image_index = 0.0f;
  MarkDirty();
}

// Built on first use and kept in m_skeleton, which the instance owns; null for sprites of another
// type. The order of the tests matters, as info is filled only once SpriteInfo has returned true.
CSkeletonInstance* CInstance::GetSkeletonInstance() {
  SSpriteInfo info;
  if (m_skeleton == nullptr && SpriteInfo(sprite_index, &info) && info.type == SPRITE_TYPE_SKELETON)
    m_skeleton = Skeleton_ConstructInstance(info.skeletonData);
  return m_skeleton;
}

// shared tells where the count comes from: true for the sprite's own frame count, false when it
// depends on this instance's skeleton state. The caller may pass null for it.
int32_t CInstance::GetImageNumber(bool* shared) {
  if (shared != nullptr) *shared = true;
  SSpriteInfo info;
  if (!SpriteInfo(sprite_index, &info)) return 0;
  if (info.type == SPRITE_TYPE_SKELETON) {
    if (shared != nullptr) *shared = false;
    CSkeletonInstance* state = GetSkeletonInstance();
    if (state == nullptr) return 0;
    return Skeleton_GetAnimationFrames(state, 0);
  }
  return info.frameCount;
}

// A negative mask makes ComputeBoundingBox fall back to sprite_index.
void CInstance::SetMaskIndex(int32_t mask) {
  if (mask == mask_index) return;
  mask_index = mask;
  MarkDirty();
}

// --------------------------------------------------------------- setters

void CInstance::SetImageXScale(float value) {
  // An unchanged value returns early, so assigning the same scale again does not cause the box to
  // be worked out anew. The setters below follow the same pattern.
  if (!Differs(value, image_xscale)) return;
  image_xscale = value;
  MarkDirty();
}

void CInstance::SetImageYScale(float value) {
  if (!Differs(value, image_yscale)) return;
  image_yscale = value;
  MarkDirty();
}

void CInstance::SetImageAngle(float value) {
  if (!Differs(value, image_angle)) return;
  image_angle = value;
  MarkDirty();
}

// Moves the instance without touching xprevious, yprevious or the speeds; one changed coordinate
// is enough to mark the box dirty.
void CInstance::SetPosition(float newX, float newY) {
  if (!Differs(newX, x) && !Differs(newY, y)) return;
  x = newX;
  y = newY;
  MarkDirty();
}

void CInstance::SetDirection(float value) {
  // Steps of 360 in double, each stored single. A value so large (or
  // infinite) that a step no longer changes it goes straight to the
  // remainder below.
  float d = value;
  while (d < 0.0f) {
    const float next = static_cast<float>(static_cast<double>(d) + 360.0);
    if (next == d) break;
    d = next;
  }
  while (d > 360.0f) {
    const float next = static_cast<float>(static_cast<double>(d) - 360.0);
    if (next == d) break;
    d = next;
  }
  // Brings the value below 360: 360 itself passes both loops and becomes 0 here. A huge negative
  // value that left its loop early can give a negative remainder, which the next line lifts by
  // 360. -90 has already become 270 in the loop.
  double rest = std::fmod(static_cast<double>(d), 360.0);
  if (rest < 0.0) rest += 360.0;
  direction = static_cast<float>(rest);
  ComputeHVFromDirection();
}

// The direction is kept and hspeed and vspeed follow from it; a negative speed moves the instance
// backwards along that direction.
void CInstance::SetSpeed(float value) {
  if (!Differs(value, speed)) return;
  speed = value;
  ComputeHVFromDirection();
}

// vspeed is kept, while direction and speed are worked out again from the two components.
void CInstance::SetHSpeed(float value) {
  if (!Differs(value, hspeed)) return;
  hspeed = value;
  ComputeDirectionAndSpeed();
}

void CInstance::SetVSpeed(float value) {
  if (!Differs(value, vspeed)) return;
  vspeed = value;
  ComputeDirectionAndSpeed();
}

// --------------------------------------------------------------- motion

void CInstance::ComputeHVFromDirection() {
  const float r = DegreesToRadians(direction);
  const float c = static_cast<float>(std::cos(static_cast<double>(r)));
  const float s = static_cast<float>(std::sin(static_cast<double>(r)));
  // Snap removes the residue of the single-precision angle: at direction 90 and speed 4 the cosine
  // is tiny but not zero, and hspeed still becomes 0. vspeed becomes -4, because y grows downwards
  // while angles turn counter-clockwise.
  hspeed = Snap(static_cast<float>(static_cast<double>(c) * speed));
  vspeed = Snap(static_cast<float>(static_cast<double>(s) * -static_cast<double>(speed)));
  MarkDirty();
}

void CInstance::ComputeDirectionAndSpeed() {
  // Straight up and down give exact angles without atan2. With both components zero the direction
  // is reset to 0, so the former direction is lost.
  if (hspeed == 0.0f) {
    direction = vspeed > 0.0f ? 270.0f : vspeed < 0.0f ? 90.0f : 0.0f;
  } else {
    // atan2 works with y downwards, so the sign is turned round: hspeed 3 and vspeed 4 give 53.13
    // and direction 306.87, while vspeed -4 gives direction 53.13.
    const float a = static_cast<float>(std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) * 180.0 /
                                       kPiSingle);
    direction = a > 0.0f ? static_cast<float>(360.0 - a) : -a;
  }
  direction = Snap(direction);
  // An angle just below 360 may have been snapped to 360; the remainder turns that into 0.
  direction = static_cast<float>(std::fmod(static_cast<double>(direction), 360.0));
  const double h = hspeed, v = vspeed;
  // The root is not negative, so a negative speed set earlier comes back as a positive one with
  // the opposite direction.
  speed = Snap(static_cast<float>(std::sqrt(v * v + h * h)));
  MarkDirty();
}

void CInstance::AddMotion(float dir, float spd) {
  const float r = DegreesToRadians(dir);
  const float c = static_cast<float>(std::cos(static_cast<double>(r)));
  const float s = static_cast<float>(std::sin(static_cast<double>(r)));
  // Adds the motion as a vector: hspeed 3 plus a motion of 4 in direction 90 gives about (3, -4),
  // so speed 5 and direction 53.13. The sums are not snapped themselves; direction and speed are,
  // in the call below.
  hspeed = static_cast<float>(static_cast<double>(hspeed) + static_cast<double>(c) * spd);
  vspeed = static_cast<float>(static_cast<double>(vspeed) - static_cast<double>(s) * spd);
  ComputeDirectionAndSpeed();
}

void CInstance::ApplyFrictionAndGravity() {
  if (friction != 0.0f) {
    // Friction pulls the speed towards zero from either side, and a negative friction speeds the
    // instance up: speed 3 with friction -1 gives 4.
    const float next = speed > 0.0f ? static_cast<float>(static_cast<double>(speed) - friction)
                                    : static_cast<float>(static_cast<double>(speed) + friction);
    // A step across zero stops the instance instead of reversing it: speed 0.5 with friction 2
    // would give -1.5 and becomes 0. An instance at rest is not set moving by friction.
    if ((speed > 0.0f && next < 0.0f) || (speed < 0.0f && next > 0.0f)) speed = 0.0f;
    else if (speed != 0.0f && next != speed) speed = next;
    ComputeHVFromDirection();
  }
  // Gravity is added after friction, so friction does not reduce this step's gravity. AddMotion
  // works from the hspeed and vspeed just brought up to date.
  if (gravity != 0.0f) AddMotion(gravity_direction, gravity);
}

// An index out of range reads as -1, the value the constructor gives unused alarms; SetAlarm
// ignores such an index.
int32_t CInstance::GetAlarm(int32_t index) const {
  return index >= 0 && index < INSTANCE_ALARM_COUNT ? alarm[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value) {
  if (index >= 0 && index < INSTANCE_ALARM_COUNT) alarm[index] = value;
}

// ----------------------------------------------------------------- paths

void CInstance::SetPathPosition(float value) { path_position = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

void CInstance::SetPathPositionPrevious(float value) {
  path_positionprevious = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction) {
  // A negative index ends the current path and leaves the other path fields as they are.
  path_index = path;
  if (path < 0) return;
  float length = 0.0f;
  const CPath* data = PathWithLength(path, &length);
  // A missing or empty path, or a negative scale, leaves the instance without a path; the speed,
  // position and end action of an earlier path are not overwritten.
  if (data == nullptr || scale < 0.0f) {
    path_index = -1;
    return;
  }
  path_speed = pathSpeed;
  // A negative speed runs the path backwards, so it begins at the end, position 1.
  path_position = pathSpeed >= 0.0f ? 0.0f : 1.0f;
  path_positionprevious = path_position;
  path_scale = scale;
  path_orientation = orientation;
  path_endaction = endAction;
  // m_pathStartX and m_pathStartY are where the path's point 0 lies in the room, since StepPath
  // adds offsets from that point to them. A relative path takes the instance's place for it;
  // otherwise the instance jumps to the path's starting point.
  if (relative) {
    m_pathStartX = x;
    m_pathStartY = y;
  } else {
    const SPathPoint at = PathPoint(data, path_position);
    SetPosition(at.x, at.y);
    const SPathPoint first = PathPoint(data, 0.0f);
    m_pathStartX = first.x;
    m_pathStartY = first.y;
  }
}

bool CInstance::StepPath() {
  float length = 0.0f;
  const CPath* path = PathWithLength(path_index, &length);
  if (path == nullptr) return false;
  const double o = static_cast<double>(path_orientation) * kPi / 180.0;
  const double co = std::cos(o), so = std::sin(o);
  // The speed factor is read at the position before the step.
  const float factor = PathPoint(path, path_position).speed;
  // Turns pixels into a fraction of the path: speed 4, factor 100, scale 1 and length 200 advance
  // the position by 0.02. At scale 2 it is 0.01, because the path is then twice as long in the
  // room.
  path_position = static_cast<float>(static_cast<double>(path_position) +
                                     static_cast<double>(path_speed) * factor /
                                         (static_cast<double>(path_scale) * 100.0) / length);

  bool ended = false;
  if (path_position >= 1.0f || path_position <= 0.0f) {
    ended = path_speed != 0.0f;
    // A path that does not move has no end to act on; the start side is
    // reached at 0 as well as below it.
    const bool atStart = path_position <= 0.0f;
    switch (path_endaction) {
      case PATH_END_STOP:
        if (path_speed != 0.0f) {
          // The position is set exactly on the end. The local path pointer outlives the cleared
          // path_index, so the code below still moves the instance there.
          path_position = path_speed < 0.0f ? 0.0f : 1.0f;
          path_index = -1;
        }
        break;
      case PATH_END_RESTART:
        // The overshoot is carried into the next lap: 1.03 becomes 0.03, and -0.03 becomes 0.97.
        if (path_speed != 0.0f) path_position = atStart ? path_position + 1.0f : path_position - 1.0f;
        break;
      case PATH_END_CONTINUE:
        if (path_speed != 0.0f) {
          // The next lap begins where this one ended, so the start moves by the rotated and scaled
          // vector from first to last point. For a path from (0, 0) to (100, 0) at scale 1 a start
          // x of 50 becomes 150 while position 1.02 becomes 0.02.
          const SPathPoint first = PathPoint(path, 0.0f);
          const SPathPoint last = PathPoint(path, 1.0f);
          const double dx = static_cast<double>(last.x) - first.x, dy = static_cast<double>(last.y) - first.y;
          const double sx = (co * dx + so * dy) * path_scale, sy = (co * dy - so * dx) * path_scale;
          if (atStart) {
            m_pathStartX = static_cast<float>(m_pathStartX - sx);
            m_pathStartY = static_cast<float>(m_pathStartY - sy);
            path_position += 1.0f;
          } else {
            m_pathStartX = static_cast<float>(m_pathStartX + sx);
            m_pathStartY = static_cast<float>(m_pathStartY + sy);
            path_position -= 1.0f;
          }
        }
        break;
      case PATH_END_REVERSE:
        if (path_speed != 0.0f) {
          // Mirrors the overshoot at the end reached: 1.03 becomes 0.97 and -0.03 becomes 0.03.
          // The speed's sign is set from the side, not flipped, so it leads away from that end.
          if (atStart) {
            path_position = -path_position;
            path_speed = std::fabs(path_speed);
          } else {
            path_position = 2.0f - path_position;
            path_speed = -std::fabs(path_speed);
          }
        }
        break;
      default:
        // An unknown end action finishes the path at position 1, whichever end was reached.
        path_position = 1.0f;
        path_index = -1;
        break;
    }
  }

  const SPathPoint at = PathPoint(path, path_position);
  const SPathPoint first = PathPoint(path, 0.0f);
  const double dx = static_cast<double>(at.x) - first.x, dy = static_cast<double>(at.y) - first.y;
  // Rotates and scales the offset from the path's first point. With orientation 90 an offset of
  // (10, 0) becomes (0, -10), which is upwards.
  const float targetX = static_cast<float>(m_pathStartX + (co * dx + so * dy) * path_scale);
  const float targetY = static_cast<float>(m_pathStartY + (co * dy - so * dx) * path_scale);

  // The step is stored as speed for a moment so that direction turns along the movement. With
  // hspeed and vspeed already 0, a step of zero length leaves the direction alone.
  const float stepX = targetX - x;
  if (stepX != hspeed) {
    hspeed = stepX;
    ComputeDirectionAndSpeed();
  }
  const float stepY = targetY - y;
  if (stepY != vspeed) {
    vspeed = stepY;
    ComputeDirectionAndSpeed();
  }
  // The path places the instance itself, so the speed goes back to 0; left in place, it could move
  // the instance a second time. The direction just found is kept.
  if (speed != 0.0f) {
    speed = 0.0f;
    ComputeHVFromDirection();
  }
  if (targetX != x || targetY != y) {
    x = targetX;
    y = targetY;
    MarkDirty();
  }
  return ended;
}

// ------------------------------------------------------------ bounding box

void CInstance::ComputeBoundingBox(bool updateTree) {
  if (g_ProfilerActive) Profiler_BeginSample(6, 2);
  // The old box is kept because Collision_UpdateTreeEntry is given it along with the instance.
  const SBoundingBox previous = m_bbox;
  SSpriteInfo info;
  if (!SpriteInfo(mask_index >= 0 ? mask_index : sprite_index, &info)) {
    // Without a sprite the box is the single pixel at the position, as right and bottom are
    // inclusive.
    const int32_t tx = Real_TruncToInt32(x), ty = Real_TruncToInt32(y);
    m_bbox = SBoundingBox{tx, ty, tx, ty};
    m_precise = 0;
  } else {
    const BoxConversion convert{(g_OptionFlags & OPTION_COLLISION_TREE) != 0 && (g_OptionFlags & OPTION_OLD_BBOX) == 0};
    const SBoundingBox& box = info.bbox;
    if (image_angle == 0.0f) {
      // The inclusive edges need the + 1 for a size; the 64-bit arithmetic keeps extreme edges
      // from overflowing.
      const int64_t w = int64_t{box.right} - box.left + 1, h = int64_t{box.bottom} - box.top + 1;
      int32_t left = convert(static_cast<float>(int64_t{box.left} - info.originX) * image_xscale + x);
      // right is built on the converted left, so a fractional x does not alter the width. Edges 0
      // to 31 with origin 16 at x 100 give 84 and 116, stored as 84 to 115; scale -1 gives 116 and
      // 84, which the swap turns into the same box.
      int32_t right = convert(static_cast<float>(w) * image_xscale + static_cast<float>(left));
      int32_t top = convert(static_cast<float>(int64_t{box.top} - info.originY) * image_yscale + y);
      int32_t bottom = convert(static_cast<float>(h) * image_yscale + static_cast<float>(top));
      if (left > right) std::swap(left, right);
      if (top > bottom) std::swap(top, bottom);
      m_bbox = SBoundingBox{left, top, right - 1, bottom - 1};
    } else {
      // The edges are put in order first, so that the + 1 below goes to the larger one.
      const int32_t l = std::min(box.left, box.right), r = std::max(box.left, box.right);
      const int32_t t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
      const double a = static_cast<double>(int64_t{l} - info.originX) * image_xscale;
      const double bb = static_cast<double>(int64_t{r} - info.originX + 1) * image_xscale;
      const double c = static_cast<double>(int64_t{t} - info.originY) * image_yscale;
      const double d = static_cast<double>(int64_t{b} - info.originY + 1) * image_yscale;
      const double theta = static_cast<double>(image_angle) * kPi / 180.0;
      const double cs = std::cos(theta), sn = std::sin(theta);
      // Width and height parts are minimised separately, which gives the smallest of the four
      // rotated corners. A 32 by 16 box with its origin at its top left corner, turned by 90 at
      // (0, 0), covers 0 to 15 across and -32 to -1 down.
      m_bbox.left = convert(x + std::min(cs * a, cs * bb) + std::min(sn * c, sn * d));
      m_bbox.right = convert(x + std::max(cs * a, cs * bb) + std::max(sn * c, sn * d)) - 1;
      m_bbox.top = convert(y + std::min(cs * c, cs * d) - std::max(sn * a, sn * bb));
      m_bbox.bottom = convert(y + std::max(cs * c, cs * d) - std::min(sn * a, sn * bb)) - 1;
    }
    m_precise = info.precise ? 1 : 0;
  }
  m_bboxDirty = 0;
  InstanceIndex_Touch(this);
  if (updateTree) Collision_UpdateTreeEntry(this, &previous);
  Profiler_EndSample();
}

int32_t Run_DestroyedInstanceCount = 0;

// Each call with true counts, even for an instance already marked, and clearing the mark does not
// lower the count.
void CInstance::SetMarked(bool flag) {
  m_marked = flag ? 1 : 0;
  if (flag) ++Run_DestroyedInstanceCount;
}

void CInstance::SetDeactivated(bool flag) {
  m_deactivated = flag ? 1 : 0;
  if (g_LayerFormat) Layer_InstanceActivationChanged(Run_CurrentRoom, this);
}

// ----------------------------------------------------------------- physics

void CInstance::CreatePhysicsFixture(CRoom* room) {
  // The caller must have dropped an earlier physics object, because m_physicsObject is overwritten
  // below; SetObjectIndex and RebuildPhysicsFixture do so.
  SObjectDefaults defaults;
  if (!ObjectDefaults(m_object, &defaults) || !defaults.usesPhysics) return;
  SSpriteInfo sprite;
  if (!SpriteInfo(sprite_index, &sprite)) return;
  CPhysicsWorld* world = RoomWorld(room);
  if (world == nullptr) return;
  SObjectPhysics shape{};
  CObject_GetPhysics(m_object, &shape);
  const float factor = CPhysicsWorld_GetPixelToMetre(world);
  float offsetX = 0.0f, offsetY = 0.0f;
  CPhysicsFixture* fixture = nullptr;
  switch (shape.shape) {
    case 0: {
      // A circle is stored as centre x, centre y and radius. Points count in pairs of numbers, so
      // two are needed to reach the third number.
      if (shape.pointCount < 2 || shape.points == nullptr) {
        ShowError("Corrupt shape data for %s\n", shape.name);
        return;
      }
      float scale = image_xscale;
      // A circle cannot be stretched: scales that differ by 0.0001 or more are reported, and the
      // fixture is still made, at scale 1.
      if (std::fabs(static_cast<double>(image_xscale) - image_yscale) >= 0.0001) {
        ShowError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                  shape.name);
        scale = 1.0f;
      }
      fixture = CPhysicsFixture_Create();
      // The radius is converted with the world's factor, while the centre offset below is scaled
      // but not converted.
      CPhysicsFixture_SetCircleShape(fixture, shape.points[2] * factor * scale);
      offsetX = -shape.points[0] * scale;
      offsetY = -shape.points[1] * scale;
      break;
    }
    case 1:
    case 2: {
      fixture = CPhysicsFixture_Create();
      CPhysicsFixture_SetPolygonShape(fixture);
      // One negative scale mirrors the polygon and turns its winding round; adding the points from
      // last to first restores it. Two negative scales cancel out.
      const bool reverse = image_xscale * image_yscale < 0.0f;
      for (int32_t n = 0; n < shape.pointCount && shape.points != nullptr; ++n) {
        const int32_t i = reverse ? shape.pointCount - 1 - n : n;
        CPhysicsFixture_AddPoint(fixture, shape.points[2 * i] * factor * image_xscale,
                                 shape.points[2 * i + 1] * factor * image_yscale);
      }
      break;
    }
    default:
      return;  // no shape of that kind
  }
  if (fixture == nullptr) return;
  CPhysicsFixture_SetProperties(fixture, &shape.properties);
  m_physicsObject = CPhysicsWorld_BindFixture(world, fixture, this, offsetX, offsetY);
  // The fixture serves just for the binding; what the instance keeps is the physics object
  // returned above.
  CPhysicsFixture_Delete(CPhysicsFixture_GetID(fixture));
}

// When CreatePhysicsFixture finds no physics object settings, sprite, world or usable shape, the
// instance ends up without a physics object.
void CInstance::RebuildPhysicsFixture(CRoom* room) {
  if (m_physicsObject != nullptr) {
    CPhysicsWorld* world = RoomWorld(room);
    if (world != nullptr) CPhysicsWorld_DestroyBody(world, m_physicsObject);
    else CPhysicsObject_Delete(m_physicsObject);
    m_physicsObject = nullptr;
  }
  CreatePhysicsFixture(room);
}

// ------------------------------------------------------------------ copy

void CInstance::AssignFrom(const CInstance* source, bool join) {
  // Copying onto itself would free the variable map before reading it.
  if (source == this) return;
  // Must come before m_object is overwritten, or the old object's lists could no longer be found
  // from here.
  LeaveObjectLists(m_object);
  m_roomStartFlags[1] = 0;
  id = source->id;
  sprite_index = source->sprite_index;
  image_index = source->image_index;
  image_speed = source->image_speed;
  image_xscale = source->image_xscale;
  image_yscale = source->image_yscale;
  image_angle = source->image_angle;
  image_alpha = source->image_alpha;
  image_blend = source->image_blend;
  mask_index = source->mask_index;
  depth = source->depth;
  m_precise = source->m_precise;
  x = source->x;
  y = source->y;
  xstart = source->xstart;
  ystart = source->ystart;
  xprevious = source->xprevious;
  yprevious = source->yprevious;
  // The motion fields are copied directly; the setters would work out the others from them and
  // could change the values.
  direction = source->direction;
  speed = source->speed;
  friction = source->friction;
  gravity_direction = source->gravity_direction;
  gravity = source->gravity;
  hspeed = source->hspeed;
  vspeed = source->vspeed;
  m_bboxDirty = source->m_bboxDirty;
  // A dirty source makes this instance dirty as well, and the collision code has to be told, since
  // MarkDirty is not used here.
  if (m_bboxDirty != 0) Collision_MarkInstanceDirty(this);
  m_bbox = source->m_bbox;
  InstanceIndex_Touch(this);
  visible = source->visible;
  solid = source->solid;
  persistent = source->persistent;
  object_index = source->object_index;
  m_object = source->m_object;
  if (join && m_object != nullptr) CObject_AddInstance(m_object, this);
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) alarm[i] = source->alarm[i];
  // The instance's own variables go first, so that what it holds afterwards comes from the source.
  FreeVariableMap();
  CopyVariableMap(source);
  // Copying a marked source raises Run_DestroyedInstanceCount too. The deactivated flag is copied
  // without SetDeactivated, so the layer code is not notified.
  SetMarked(source->m_marked != 0);
  m_deactivated = source->m_deactivated;
  path_index = source->path_index;
  path_position = source->path_position;
  path_positionprevious = source->path_positionprevious;
  path_speed = source->path_speed;
  path_scale = source->path_scale;
  path_orientation = source->path_orientation;
  path_endaction = source->path_endaction;
  timeline_index = source->timeline_index;
  m_timelineValue = source->m_timelineValue;
  timeline_position = source->timeline_position;
  timeline_speed = source->timeline_speed;
  timeline_running = source->timeline_running;
  timeline_loop = source->timeline_loop;
  m_timelineFlag = source->m_timelineFlag;
  m_words[0] = source->m_words[0];
  m_words[1] = source->m_words[1];
  m_layer = source->m_layer;
  // The skeleton is copied rather than shared, because DropSkeleton frees it for each instance on
  // its own.
  if (source->m_skeleton != nullptr) {
    DropSkeleton();
    m_skeleton = Skeleton_CopyInstance(source->m_skeleton);
  }
}
