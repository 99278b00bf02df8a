// Stand-ins for what instances, variables and with-iteration use of the game
// loop, the resource tables, the skeleton glue and physics
// (core/instance_link.h).
//
// While a FakeGameWorld lives the stand-ins of the game data library
// (fake_resources.cpp), physics and the skeleton glue serve it: objects (with
// a parent and the own and recursive instance lists an object keeps),
// sprites and straight open paths are added by index; the current room has
// an active list and, when asked, a physics world; fixtures, bodies and
// skeleton states record what they are given. (The game loop's error
// display, message box and collision tree are its own, or its stand-in's:
// FakeRunCalls in fake_run.h.) Its destructor checks nothing itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/instance_lists.h"

struct FakeGameObject {
  int32_t index = 0;
  std::string name;
  SObjectDefaults defaults{-1, -1, 0, OBJECT_VISIBLE, false};
  int32_t shape = 0;
  std::vector<float> points;  // pairs {x, y}
  SPhysicsFixtureProperties properties{};
  int32_t parent = -1;                // parent object index, -1 none
  std::vector<CInstance*> instances;  // the object's own instance list
  SLinkedList<CInstance> recursive;   // its instances and those of its descendants
};

struct FakeFixture {
  int32_t id = 0;
  bool circle = false;
  bool polygon = false;
  float radius = 0.0f;
  std::vector<std::pair<float, float>> points;
  bool propertiesSet = false;
  SPhysicsFixtureProperties properties{};
};

struct FakeBody {
  FakeFixture fixture;  // a copy of the definition it was made from
  CInstance* instance = nullptr;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};

struct FakeSkeleton {
  int32_t frames = 0;
};

// One per-pixel test of a sprite, or one skeleton test, as the fakes were
// asked it: the sprite (index in the fake world, -1 when none), the frame,
// and the numbers in argument order (instance box when given, position,
// scales, angle, then the shape; for the instance tests the other sprite's
// index and its frame, box, position, scales and angle follow).
struct FakeCollisionCall {
  std::string test;  // "point", "rectangle", "ellipse", "line", "precise", "skeleton point", ...
  int32_t sprite = -1;
  int32_t frame = 0;
  std::vector<double> args;
};

class FakeGameWorld {
 public:
  FakeGameWorld();
  ~FakeGameWorld();
  FakeGameWorld(const FakeGameWorld&) = delete;
  FakeGameWorld& operator=(const FakeGameWorld&) = delete;

  FakeGameObject& AddObject(int32_t index, const std::string& name = "obj");
  // A sprite of frames frames with the box and origin given.
  void AddSprite(int32_t index, int32_t frames, SBoundingBox box, int32_t originX, int32_t originY,
                 bool precise = false);
  // A skeleton sprite whose animation has the given frame count.
  void AddSkeletonSprite(int32_t index, int32_t animationFrames);
  // A straight open path through the points {x, y, speed}.
  void AddPath(int32_t index, std::vector<std::vector<float>> points);
  // Gives the current room a physics world of that pixel-to-metre factor.
  void AddPhysicsWorld(float pixelToMetre);

  static FakeGameObject* Of(const CObject* object);
  // The world alive, or null.
  static FakeGameWorld* Current();
  // The index of a sprite of this world (-1 for another).
  int32_t SpriteIndexOf(const CSprite* sprite) const;
  // Records one per-pixel or skeleton test and gives collisionAnswer.
  bool RecordCollision(const char* test, const CSprite* sprite, int32_t frame, std::vector<double> args);
  // Appends the box's four sides to a call's numbers.
  static void AppendBox(std::vector<double>& args, const SBoundingBox* box);

  std::map<int32_t, std::unique_ptr<FakeGameObject>> objects;
  std::map<int32_t, SSpriteInfo> sprites;
  std::map<int32_t, std::vector<std::vector<float>>> paths;
  std::map<int32_t, std::unique_ptr<FakeSkeleton>> skeletonData;

  CInstanceList activeList;
  CInstanceList deactivatedList;
  bool hasWorld = false;
  float pixelToMetre = 1.0f;

  std::map<int32_t, std::unique_ptr<FakeFixture>> fixtures;  // live definitions
  int32_t nextFixtureId = 0;
  std::set<FakeBody*> bodies;  // live bodies
  std::vector<FakeBody> destroyedBodies;
  std::set<FakeSkeleton*> skeletons;  // live skeleton states

  // The per-pixel and skeleton tests record their calls and answer
  // collisionAnswer. A skeleton state's box is skeletonBox when set (the
  // glue then reports success), else the glue makes none.
  std::vector<FakeCollisionCall> collisionCalls;
  bool collisionAnswer = true;
  bool hasSkeletonBox = false;
  SBoundingBox skeletonBox{0, 0, 0, 0};
  std::vector<const CInstance*> skeletonCurrent;  // Skeleton_CurrentInstance during each box call
};
