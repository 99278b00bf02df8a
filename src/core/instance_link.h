// What instances need of the subsystems built on top of the runtime core:
// the game loop and its collision tree and layers, the resource tables
// (objects, sprites, paths, rooms), the skeletal-animation glue, physics and
// the profiler. The core cannot include those libraries; the functions it
// calls of them are declared here and defined by the subsystem named beside
// them (a program without one links its stand-in).
//
// Also here: the runner state the instances read, owned by the game loop
// and the option reader but stored in the core so that it can be read here.
#pragma once

#include <cstdint>

#include "core/linked_list.h"

class CInstance;
class CObject;
class CSprite;
class CPath;
class CRoom;
class CPhysicsWorld;
class CPhysicsFixture;
class CPhysicsObject;
class CSkeletonInstance;
struct SSkeletonSprite;  // a sprite's skeleton data (render/skeleton.h)
struct CInstanceList;

// An inclusive pixel box.
struct SBoundingBox {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// ------------------------------------------------------------ runner state

// The room being played (its run-time copy), or null.
extern CRoom* Run_CurrentRoom;
// Raised by every stage that walks the instances, before its walk; a new
// instance records it as its creation pass.
extern uint64_t Run_InstancePassCounter;
// The option flags word of the game data (bit 26: collision tree in use;
// bit 27: with bit 26, the older bounding-box rounding).
extern uint32_t g_OptionFlags;
constexpr uint32_t OPTION_COLLISION_TREE = 1u << 26;
constexpr uint32_t OPTION_OLD_BBOX = 1u << 27;

// ------------------------------------------------- game loop, tree, layers
// What instances, the built-ins and the loaders ask of the game loop's
// error display, message box and collision tree, which the game loop
// defines (run/runner_error.h, run/collision_tree.h).

// Shows an error text through the runner's error box and log
// ("ERROR!!! :: ..."); a fatal one ends the game after the message.
void Error_Show(const char* text, bool fatal);
// Shows the last error text again without ending the game; nothing when
// there is none.
void Error_ShowLast();
// A modal message box with the game's title; the choice made (1 for OK).
int32_t Win32_ShowMessage(const char* text);
// A change that can move or reshape the instance's box: queued for a tree
// update (nothing while the tree is not in use).
void Collision_MarkInstanceDirty(CInstance* instance);
// After a box recomputation: the instance's tree entry moved from the
// previous box to its current one.
void Collision_UpdateTreeEntry(CInstance* instance, const SBoundingBox* previous);
// The instance's destructor: its tree entry and its queued updates removed.
void Collision_RemoveInstance(CInstance* instance);

// Layer format only: the room's layer moves the instance's element after an
// activation change (the game loop's layers define it).
void Layer_InstanceActivationChanged(CRoom* room, CInstance* instance);

// ---------------------------------------------------------------- resources

// What an instance takes from its object.
struct SObjectDefaults {
  int32_t spriteIndex;
  int32_t maskIndex;
  int32_t depth;
  uint32_t flags;  // bit 0 solid, 1 visible, 2 persistent
  bool usesPhysics;
};
constexpr uint32_t OBJECT_SOLID = 1;
constexpr uint32_t OBJECT_VISIBLE = 2;
constexpr uint32_t OBJECT_PERSISTENT = 4;

// What a physics fixture takes from its object.
struct SPhysicsFixtureProperties {
  float density;
  float restitution;
  float friction;
  float linearDamping;
  float angularDamping;
  int16_t collisionGroup;
  bool sensor;
  bool awake;
  bool kinematic;
};

// An object's physics shape: 0 circle (point 0 the centre, point 1's x the
// radius), 1 box, 2 polygon.
struct SObjectPhysics {
  const char* name;
  int32_t shape;
  int32_t pointCount;
  const float* points;  // pointCount pairs {x, y}
  SPhysicsFixtureProperties properties;
};

// What an instance reads of its sprite.
struct SSpriteInfo {
  int32_t frameCount;
  int32_t type;            // 0 bitmap, 1 vector, 2 skeleton
  SBoundingBox bbox;       // in frame pixels
  int32_t originX;
  int32_t originY;
  bool precise;
  SSkeletonSprite* skeletonData;  // type 2: what Skeleton_ConstructInstance takes
  int32_t width = 0;       // frame size in pixels
  int32_t height = 0;
};
constexpr int32_t SPRITE_TYPE_SKELETON = 2;

// What the core uses of the resource tables (objects, sprites, paths,
// rooms), which the game data library (src/data) defines.

// CObject: the instance defaults and physics settings, and the object's
// instance lists (AddInstance appends to the own and recursive lists,
// RemoveInstance takes the instance out of them).
void CObject_GetDefaults(const CObject* object, SObjectDefaults* out);
void CObject_GetPhysics(const CObject* object, SObjectPhysics* out);
void CObject_AddInstance(CObject* object, CInstance* instance);
bool CObject_RemoveInstance(CObject* object, CInstance* instance);
// The object's recursive instance list: its own instances and those of
// every descendant, in the order they were added.
SLinkedList<CInstance>* CObject_GetRecursiveList(CObject* object);
// CObject::InheritsFrom: the index is on the object's parent chain (the
// object itself does not count).
bool CObject_InheritsFrom(const CObject* object, int32_t index);
// The object's name.
const char* CObject_GetName(const CObject* object);
// The sprite, null when the index names none.
CSprite* Sprite_Data(int32_t index);
void CSprite_GetInfo(const CSprite* sprite, SSpriteInfo* out);
// The path, null when the index names none.
CPath* Path_Data(int32_t index);
float CPath_GetLength(const CPath* path);
void CPath_GetPosition(const CPath* path, float fraction, float* x, float* y, float* speed);
// A room's active and deactivated instance lists and its physics world
// (null: none).
CInstanceList* CRoom_GetActiveList(CRoom* room);
CInstanceList* CRoom_GetDeactivatedList(CRoom* room);
CPhysicsWorld* CRoom_GetPhysicsWorld(CRoom* room);
// CSprite's per-pixel tests, asked once the instance's box has met the
// shape: the frame, the instance box, its rounded position, scales and
// angle (degrees), then the shape in room pixels (rectangles and ellipse
// boxes as left, top, right, bottom; the line clipped to the box with
// x1 <= x2).
bool CSprite_CollisionPoint(CSprite* sprite, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale,
                            float yscale, float angle, int32_t px, int32_t py);
bool CSprite_CollisionRectangle(CSprite* sprite, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y,
                                float xscale, float yscale, float angle, const SBoundingBox* rectangle);
bool CSprite_CollisionEllipse(CSprite* sprite, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y,
                              float xscale, float yscale, float angle, const SBoundingBox* ellipse);
bool CSprite_CollisionLine(CSprite* sprite, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xscale,
                           float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Sprite A (frame, box, position, scales, angle) against sprite B.
bool CSprite_PreciseCollision(CSprite* a, int32_t frameA, const SBoundingBox* boxA, int32_t xA, int32_t yA,
                              float xscaleA, float yscaleA, float angleA, CSprite* b, int32_t frameB,
                              const SBoundingBox* boxB, int32_t xB, int32_t yB, float xscaleB, float yscaleB,
                              float angleB);

// ------------------------------------------------------------- events
// The game loop's event dispatch (run/event_dispatch.h), which the game
// loop defines: the instance's event (type, number) performed for (self,
// other), its handler looked up from self's object through the parents;
// nothing for a null self.
void PerformInstanceEvent(CInstance* self, CInstance* other, int32_t type, int32_t number);

// ---------------------------------------------------- skeletal animation
// What instances and sprites use of the renderer's skeleton glue
// (render/skeleton.h), which the renderer defines.

// A sprite's skeleton data: made from a "SPRT" record (the JSON text at
// json, jsonLength bytes, then atlasLength bytes of atlas text, both
// unscrambled in place; the three words that describe the texture image:
// its byte count, width and height; `available` bytes of the record from
// json on), or from a ".json" file; null when it cannot be made.
SSkeletonSprite* Skeleton_LoadFromRecord(uint8_t* json, uint32_t jsonLength, uint32_t atlasLength,
                                         const uint32_t words[3], uint32_t available);
SSkeletonSprite* Skeleton_LoadFromPath(const char* path);
bool Skeleton_SpriteDataValid(const SSkeletonSprite* sprite);
void Skeleton_FreeSpriteData(SSkeletonSprite* sprite);
// An instance's skeleton state, made from its sprite's data or copied.
CSkeletonInstance* Skeleton_ConstructInstance(const SSkeletonSprite* sprite);
CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance* source);
// Frees the state now, or once the pose or draw using it ends.
void Skeleton_FreeInstanceData(CSkeletonInstance* state);
// The frame count of the animation on a track; 0 when there is none.
int32_t Skeleton_GetAnimationFrames(const CSkeletonInstance* state, int32_t track);
// Poses the skeleton for the frame at the position, scales and angle
// (degrees) and writes its bounds rounded to integers; true when it made
// a box. The glue reads Skeleton_CurrentInstance during the call.
bool Skeleton_GetInstanceBBox(CSkeletonInstance* state, int32_t frame, float x, float y, float xscale, float yscale,
                              float angle, SBoundingBox* out);
// Whether the posed skeleton's collision shapes meet the shape.
bool Skeleton_CollidePoint(CSkeletonInstance* state, int32_t frame, float x, float y, float xscale, float yscale,
                           float angle, float px, float py);
bool Skeleton_CollideRectangle(CSkeletonInstance* state, int32_t frame, float x, float y, float xscale, float yscale,
                               float angle, float x1, float y1, float x2, float y2);
bool Skeleton_CollideEllipse(CSkeletonInstance* state, int32_t frame, float x, float y, float xscale, float yscale,
                             float angle, const SBoundingBox* ellipse);
bool Skeleton_CollideLine(CSkeletonInstance* state, int32_t frame, float x, float y, float xscale, float yscale,
                          float angle, float x1, float y1, float x2, float y2);
// The skeletal instance against another instance's sprite (its box and
// frame, position, scales, angle), and against another skeletal one.
bool Skeleton_CollideSprite(CSkeletonInstance* state, int32_t frame, float x, float y, float xscale, float yscale,
                            float angle, CSprite* other, const SBoundingBox* otherBox, int32_t otherFrame, float otherX,
                            float otherY, float otherXscale, float otherYscale, float otherAngle);
bool Skeleton_CollideSkeleton(CSkeletonInstance* state, int32_t frame, float x, float y, float xscale, float yscale,
                              float angle, CSkeletonInstance* other, int32_t otherFrame, float otherX, float otherY,
                              float otherXscale, float otherYscale, float otherAngle);
// Draws the skeleton's pose for the frame (angle in degrees; colour
// 0x00BBGGRR, 0xFFFFFFFF white; alpha 0..1).
void Skeleton_DrawInstance(const SSkeletonSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
                           float angle, uint32_t colour, float alpha);
// The instance the skeleton glue's callbacks read: set around each bounds
// call and restored after.
extern CInstance* Skeleton_CurrentInstance;

// ------------------------------------------------------------------ physics

// What the debugger reads of a physics body: its flag bits (active 0x20,
// fixed rotation 0x10, bullet 0x08, awake 0x02), type (0 static, 1
// kinematic, 2 dynamic), angle and angular velocity (radians), mass,
// rotational inertia about the centre of mass and the local centre of mass.
struct SPhysicsBodyState {
  uint32_t flags;
  int32_t type;
  float angle;
  float angularVelocity;
  float mass;
  float inertia;
  float centreX;
  float centreY;
};
constexpr uint32_t PHYSICS_BODY_ACTIVE = 0x20;
constexpr uint32_t PHYSICS_BODY_FIXED_ROTATION = 0x10;
constexpr uint32_t PHYSICS_BODY_BULLET = 0x08;
constexpr uint32_t PHYSICS_BODY_AWAKE = 0x02;

// What the physics instance variables read of a body besides its state, in
// metres and seconds: position, world centre of mass, linear velocity and
// the two dampings.
struct SPhysicsBodyMotion {
  float x, y;
  float centreX, centreY;
  float velocityX, velocityY;
  float linearDamping;
  float angularDamping;
};

// What instances, the debugger and the physics instance variables use of
// physics, which defines them.

// A fixture definition with the next fixture id, registered in the
// fixture map; deleted again by id.
CPhysicsFixture* CPhysicsFixture_Create();
int32_t CPhysicsFixture_GetID(const CPhysicsFixture* fixture);
void CPhysicsFixture_Delete(int32_t id);
void CPhysicsFixture_SetCircleShape(CPhysicsFixture* fixture, float radius);
void CPhysicsFixture_SetPolygonShape(CPhysicsFixture* fixture);
void CPhysicsFixture_AddPoint(CPhysicsFixture* fixture, float x, float y);
void CPhysicsFixture_SetProperties(CPhysicsFixture* fixture, const SPhysicsFixtureProperties* properties);
// CPhysicsWorld::BindFixture: makes the instance's body with the fixture
// at the offset (pixels) and returns it; the instance keeps it.
CPhysicsObject* CPhysicsWorld_BindFixture(CPhysicsWorld* world, CPhysicsFixture* fixture, CInstance* instance,
                                          float offsetX, float offsetY);
void CPhysicsWorld_DestroyBody(CPhysicsWorld* world, CPhysicsObject* body);
float CPhysicsWorld_GetPixelToMetre(const CPhysicsWorld* world);
// Deletes a body object (its fixtures leave the current room's world).
void CPhysicsObject_Delete(CPhysicsObject* body);
// The body's state the debugger shows; false without a body.
bool CPhysicsObject_GetState(const CPhysicsObject* body, SPhysicsBodyState* out);

// What the physics instance variables read and set. A physics object
// may lack a body: the readers then answer false and the writers are not
// called.
bool CPhysicsObject_GetMotion(const CPhysicsObject* body, SPhysicsBodyMotion* out);
// The body's position before the last physics step (metres); kept by the
// physics object, so true even without a body.
bool CPhysicsObject_GetPreviousPosition(const CPhysicsObject* body, float* x, float* y);
// Moves the body (metres), keeping its angle, and wakes it.
void CPhysicsObject_SetPosition(CPhysicsObject* body, float x, float y);
// The angle from degrees (times pi / 180 with pi in single precision);
// wakes the body.
void CPhysicsObject_SetRotation(CPhysicsObject* body, float degrees);
// Metres per second; a static body given a velocity other than zero
// becomes kinematic first.
void CPhysicsObject_SetLinearVelocity(CPhysicsObject* body, float x, float y);
// Degrees per second; a static body keeps its angular velocity; the body
// is woken in any case.
void CPhysicsObject_SetAngularVelocity(CPhysicsObject* body, float degreesPerSecond);
void CPhysicsObject_SetLinearDamping(CPhysicsObject* body, float damping);
void CPhysicsObject_SetAngularDamping(CPhysicsObject* body, float damping);
// Sets or clears PHYSICS_BODY_BULLET, PHYSICS_BODY_FIXED_ROTATION or
// PHYSICS_BODY_ACTIVE through the rigid-body library's own setters.
void CPhysicsObject_SetFlag(CPhysicsObject* body, uint32_t flag, bool on);
// The collision being handled, when it involves the instance's body: its
// contact point count (0 otherwise), and point n (from 0, across its
// manifolds) in pixels or the unit normal of the manifold holding it
// (false when there is no such point).
int32_t CPhysicsWorld_GetCollisionPointCount(CPhysicsWorld* world, CInstance* instance);
bool CPhysicsWorld_GetCollisionPoint(CPhysicsWorld* world, CInstance* instance, int32_t n, float* x, float* y);
bool CPhysicsWorld_GetCollisionNormal(CPhysicsWorld* world, CInstance* instance, int32_t n, float* x, float* y);

// ----------------------------------------------------------------- profiler

// True while the profiler times the current frame: set at a frame's start
// when profiling is on and not paused, cleared when it is switched off or
// paused and when the run ends. A caller tests it before opening a sample,
// so that a run without profiling pays a compare there and no call; the
// interpreter's and the event walk's shortcuts, which would leave out the
// samples of the calls and bodies they run, are taken only while it is
// false.
extern bool g_ProfilerActive;

// Opens and closes one timed sample while profiling is active (both do
// nothing otherwise). The profiler (src/net) defines them.
void Profiler_BeginSample(int32_t category, int32_t index);
void Profiler_EndSample();
