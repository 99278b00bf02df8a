// A room instance: a VXObjectBase (kind 1) whose script variables live in
// its variable map, plus the built-in state the game loop drives: position,
// sprite and image, motion, alarms, a path, a timeline, the bounding box and
// the links of the room's depth-ordered list.
//
// Setters compare before they write; a real change marks the bounding box
// dirty and queues the instance for a collision-tree update (together:
// "mark dirty"). The box is recomputed when next needed. Direction, speed
// and the two speed components are kept consistent in single precision and
// snapped to whole numbers within 0.0001 so that repeated conversions do not
// drift.
//
// Fields that scripts see as built-in variables carry the variables' names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/instance_link.h"
#include "core/object_model.h"

class IBuffer;

// One intrusive link record of an instance: the object's instance lists
// and the with-iteration list. Self-linked when unused.
struct SInstanceLink {
  SInstanceLink* next;
  SInstanceLink* previous;
  void* owner;
};

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// What the spatial index of instances keeps in each instance
// (core/instance_index.h, run/instance_index.h).
struct SInstanceIndexState {
  SInstanceLink touched;               // in the ring of touched instances (owner: the ring), else self-linked
  CObject* listedObject = nullptr;     // whose AddInstance put it into its and its ancestors' lists; null: none
  uint64_t listedOrder = 0;            // the order of that joining among all joinings
  // Where the index filed it: in the cells of a span, or in the set that
  // every walk looks at.
  enum : uint8_t { kNotFiled = 0, kInCells = 1, kEverywhere = 2 };
  uint8_t filed = kNotFiled;
  CObject* filedObject = nullptr;      // the listed object it was filed under
  uint64_t filedKey = 0;               // its sort key there
  int32_t filedCells[4] = {0, 0, 0, 0};  // first column, first row, last column, last row
  uint64_t seen = 0;                   // the last gather that met it
  uint64_t activeWalk = 0;             // the walk of the active list that numbered it
  int32_t activePosition = 0;          // its place in that walk
};

// Whether the integer point lies in the ellipse inside the rectangle; a
// rectangle of zero width or height holds no point.
bool Ellipse_ContainsPoint(const SBoundingBox& ellipse, int32_t px, int32_t py);

// Path end actions.
enum : int32_t {
  PATH_END_STOP = 0,
  PATH_END_RESTART = 1,
  PATH_END_CONTINUE = 2,
  PATH_END_REVERSE = 3,
};

// The instances given the destroy mark since the room last removed its
// marked ones, raised also for a marked instance that comes back from
// deactivation: while it is 0, no instance of the room's active list is
// marked.
extern int32_t Run_DestroyedInstanceCount;

class CInstance : public VXObjectBase {
 public:
  // Instances are made on a cache line of their own (see the fields the
  // step reads, below). The type itself keeps its base's alignment: a
  // CInstance pointer also carries other objects at times (the global
  // object as the self of a room's creation code), and those are not
  // placed so. Outside the address sanitizer they come from one slab of
  // cells (core/cell_slab.h), the lowest free cell of the oldest page
  // first: instances made one after another lie one after another with
  // nothing between them, and the step's walks over the room read them at
  // a rising, mostly constant stride. Under the sanitizer each is a heap
  // block of its own, so that a use after delete is still caught.
  static constexpr std::size_t kPlacement = 64;
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size);

  // Attaches to the object (joining its instance lists when join), takes the
  // object's defaults and registers in the object table.
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool join);
  // Physics body, object lists, skeleton state, object table, collision
  // tree, then the variables.
  ~CInstance() override;

  // Copies the source's state (not its path start); joins the object's
  // lists when join.
  void AssignFrom(const CInstance* source, bool join);
  void AttachToObject(int32_t objectIndex, bool join);
  // The fields change at once; the list relinking waits for the changed-
  // object list (ReorderByDepth).
  void SetObjectIndex(int32_t objectIndex);
  void ReorderByDepth();

  void SetSpriteIndex(int32_t sprite);
  void SetMaskIndex(int32_t mask);
  // The frame count. *shared, when given, tells whether it is the same for
  // every instance of this sprite index while the sprites stay as they are
  // (a skeleton's count is the instance's own).
  int32_t GetImageNumber(bool* shared = nullptr);
  CSkeletonInstance* GetSkeletonInstance();

  void SetImageXScale(float value);
  void SetImageYScale(float value);
  void SetImageAngle(float value);
  void SetPosition(float newX, float newY);
  void SetDirection(float value);
  void SetSpeed(float value);
  void SetHSpeed(float value);
  void SetVSpeed(float value);
  void ComputeDirectionAndSpeed();
  void ComputeHVFromDirection();
  void AddMotion(float dir, float spd);
  void ApplyFrictionAndGravity();

  int32_t GetAlarm(int32_t index) const;
  void SetAlarm(int32_t index, int32_t value);

  void SetPathPosition(float value);
  void SetPathPositionPrevious(float value);
  void SetPathSpeed(float value) { path_speed = value; }
  void StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative, int32_t endAction);
  // True when the path ended this step with a speed other than 0.
  bool StepPath();

  void ComputeBoundingBox(bool updateTree);
  void SetDeactivated(bool flag);
  // The destroy mark; every writer of it comes here, so that setting it
  // always counts in Run_DestroyedInstanceCount.
  void SetMarked(bool flag);

  // Shape tests against this instance (instance_collision.cpp). Each makes
  // the box current, rejects on it and on the destroy mark, and asks the
  // sprite's per-pixel test (or the skeleton glue) only when precise is
  // asked and the sprite collides precisely.
  bool CollisionPoint(float px, float py, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  // The ellipse inside the rectangle (x1, y1)-(x2, y2).
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionInstance(CInstance* other, bool precise);
  // This instance's sprite is skeletal.
  bool CollisionInstanceSkeleton(CInstance* other, bool precise);

  // Saved games (instance_save.cpp): the 256-byte record, then the count
  // and values of the instance variables when the instance has slots.
  void Serialise(IBuffer* buffer);
  // Fills this blank instance from the record at the buffer's position;
  // join links it into its object's lists (not when deactivated). A record
  // that ends early, or whose variable count is not the game's, is refused
  // (false, said on the runner log) and the instance is left as it was.
  bool Deserialise(IBuffer* buffer, bool join);

  void CreatePhysicsFixture(CRoom* room);
  void RebuildPhysicsFixture(CRoom* room);

  // Sets bbox dirty and queues the collision-tree update.
  void MarkDirty();

  // The fields every walk of the step reads (the room list link, the skip
  // test, the object, the image, the position, the speeds and the path)
  // come first: with the base's variable pointers before them they fill the
  // instance's third and fourth cache lines and no others (the instance
  // starts on a line). The other fields follow in their usual order.
  uint8_t m_bboxDirty = 1;
  uint8_t visible = 0;
  uint8_t solid = 0;
  uint8_t persistent = 0;
  uint8_t m_marked = 0;       // marked for destruction
  uint8_t m_deactivated = 0;
  uint8_t m_roomStartFlags[3] = {0, 0, 0};  // [1]: persistent instance carried into a new room
  uint8_t timeline_running = 0;
  uint8_t timeline_loop = 0;
  uint8_t m_timelineFlag = 0;
  int32_t object_index = 0;
  CInstance* m_next = nullptr;         // room list links (m_previous below)
  uint64_t m_creationPass = 0;
  CObject* m_object = nullptr;
  int32_t sprite_index = -1;
  float image_index = 0.0f;
  float image_speed = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  float xprevious = 0.0f;
  float yprevious = 0.0f;
  float friction = 0.0f;
  float gravity = 0.0f;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  int32_t path_index = -1;
  float path_position = 0.0f;
  float path_positionprevious = 0.0f;

  CInstance* m_previous = nullptr;
  int32_t id = 0;
  CPhysicsObject* m_physicsObject = nullptr;
  CSkeletonInstance* m_skeleton = nullptr;
  float image_xscale = 1.0f;
  float image_yscale = 1.0f;
  float image_angle = 0.0f;
  float image_alpha = 1.0f;
  uint32_t image_blend = 0xffffff;
  int32_t mask_index = -1;
  uint8_t m_precise = 0;
  float xstart = 0.0f;
  float ystart = 0.0f;
  float direction = 0.0f;
  float speed = 0.0f;
  float gravity_direction = 270.0f;
  SBoundingBox m_bbox = {0, 0, 0, 0};
  int32_t alarm[INSTANCE_ALARM_COUNT];
  float path_speed = 0.0f;
  float path_scale = 1.0f;
  float path_orientation = 0.0f;
  int32_t path_endaction = PATH_END_STOP;
  float m_pathStartX = 0.0f;
  float m_pathStartY = 0.0f;
  int32_t timeline_index = -1;
  float m_timelineValue = 0.0f;
  float timeline_position = 0.0f;
  float timeline_speed = 1.0f;
  int32_t m_words[2] = {0, 0};         // copied with the instance, not saved
  CObject* m_previousObject = nullptr; // object left by an object change, until relinked
  int32_t m_word2 = 2;
  int32_t m_layer = -1;
  uint8_t m_onLayer = 0;
  float depth = 0.0f;
  float m_sortDepth = 0.0f;            // depth when inserted into the room list
  int32_t m_wordMinus1 = -1;
  // Where the instance was last appended to the step's deferred-change
  // lists (g_ChangedObjectList, g_DepthChangedList, g_ActivationList), so
  // that adding it again is told without a search; -1: never.
  int32_t m_deferredAt[3] = {-1, -1, -1};
  SInstanceLink m_links[3];
  // The collision tree's two rings (owner: the ring the link is in, null
  // when unlinked): instances whose box must be recomputed, and instances
  // that moved or changed shape since the last collision stage.
  SInstanceLink m_bboxDirtyLink;
  SInstanceLink m_pendingCollisionLink;
  // The collision stage in which the instance last searched the tree.
  int32_t m_lastCollisionPass = -1;
  // The spatial index's state of the instance (core/instance_index.h).
  SInstanceIndexState m_index;

 private:
  // Takes mask, depth (unless skipped), flags and sprite from the object.
  void TakeObjectDefaults(bool withDepth);
  // The box from the skeleton's pose when there is one, then
  // ComputeBoundingBox while the box is still dirty.
  void RefreshBoundingBox();
  void LeaveObjectLists(CObject* object);
  void DropSkeleton();
};
