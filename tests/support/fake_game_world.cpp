#include "support/fake_game_world.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"

namespace {

FakeGameWorld* s_world = nullptr;

// The one room of the fake world; Run_CurrentRoom points here.
struct FakeRoomTag {
  int unused;
} s_room;
struct FakeWorldTag {
  int unused;
} s_physicsWorld;

CRoom* TheRoom() { return reinterpret_cast<CRoom*>(&s_room); }
CPhysicsWorld* ThePhysicsWorld() { return reinterpret_cast<CPhysicsWorld*>(&s_physicsWorld); }

// ---- game loop

void ErrorShow(const char* text, bool) { s_world->errors.emplace_back(text); }
void MarkDirty(CInstance* instance) { ++s_world->dirtyMarks[instance]; }
void UpdateBox(CInstance* instance, const SBoundingBox* previous) { s_world->boxUpdates.emplace_back(instance, *previous); }
void RemoveFromTree(CInstance* instance) { s_world->treeRemovals.push_back(instance); }
void OnActivation(CRoom*, CInstance* instance) { s_world->layerActivations.push_back(instance); }
void ShowMessage(const char* text) { s_world->messageBoxes.emplace_back(text); }
void ShowLastError() { ++s_world->lastErrorShown; }

// ---- resources

void GetDefaults(const CObject* object, SObjectDefaults* out) { *out = FakeGameWorld::Of(object)->defaults; }
void GetPhysics(const CObject* object, SObjectPhysics* out) {
  FakeGameObject* fake = FakeGameWorld::Of(object);
  out->name = fake->name.c_str();
  out->shape = fake->shape;
  out->pointCount = static_cast<int32_t>(fake->points.size() / 2);
  out->points = fake->points.data();
  out->properties = fake->properties;
}
// The object and its ancestors, nearest first.
std::vector<FakeGameObject*> WithAncestors(FakeGameObject* object) {
  std::vector<FakeGameObject*> chain;
  while (object != nullptr && chain.size() <= s_world->objects.size()) {
    chain.push_back(object);
    auto parent = s_world->objects.find(object->parent);
    object = parent != s_world->objects.end() ? parent->second.get() : nullptr;
  }
  return chain;
}
void AddInstance(CObject* object, CInstance* instance) {
  FakeGameObject* fake = FakeGameWorld::Of(object);
  fake->instances.push_back(instance);
  for (FakeGameObject* at : WithAncestors(fake)) at->recursive.Append(instance);
}
bool RemoveInstance(CObject* object, CInstance* instance) {
  FakeGameObject* fake = FakeGameWorld::Of(object);
  auto& list = fake->instances;
  auto found = std::find(list.begin(), list.end(), instance);
  if (found != list.end()) list.erase(found);
  bool removed = false;
  for (FakeGameObject* at : WithAncestors(fake)) removed = at->recursive.Remove(instance);
  return removed;
}
SLinkedList<CInstance>* RecursiveList(CObject* object) { return &FakeGameWorld::Of(object)->recursive; }
bool InheritsFrom(const CObject* object, int32_t index) {
  const std::vector<FakeGameObject*> chain = WithAncestors(FakeGameWorld::Of(object));
  for (size_t i = 1; i < chain.size(); ++i)
    if (chain[i]->index == index) return true;
  return false;
}
const char* ObjectName(const CObject* object) { return FakeGameWorld::Of(object)->name.c_str(); }

CSprite* SpriteData(int32_t index) {
  auto found = s_world->sprites.find(index);
  return found != s_world->sprites.end() ? reinterpret_cast<CSprite*>(&found->second) : nullptr;
}
void SpriteGetInfo(const CSprite* sprite, SSpriteInfo* out) { *out = *reinterpret_cast<const SSpriteInfo*>(sprite); }

using PathPoints = std::vector<std::vector<float>>;
CPath* PathData(int32_t index) {
  auto found = s_world->paths.find(index);
  return found != s_world->paths.end() ? reinterpret_cast<CPath*>(&found->second) : nullptr;
}
const PathPoints& Points(const CPath* path) { return *reinterpret_cast<const PathPoints*>(path); }
std::vector<float> Lengths(const PathPoints& points) {
  std::vector<float> lengths(points.size(), 0.0f);
  for (size_t i = 1; i < points.size(); ++i)
    lengths[i] = lengths[i - 1] + std::hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
  return lengths;
}
float PathLength(const CPath* path) {
  const PathPoints& points = Points(path);
  return points.empty() ? 0.0f : Lengths(points).back();
}
// The position by fraction of the length along a straight open path.
void PathPosition(const CPath* path, float fraction, float* x, float* y, float* speed) {
  const PathPoints& points = Points(path);
  *x = 0.0f;
  *y = 0.0f;
  *speed = 100.0f;
  if (points.empty()) return;
  const std::vector<float> lengths = Lengths(points);
  size_t n = points.size();
  const std::vector<float>* at = &points.front();
  if (n > 1 && lengths.back() > 0.0f && fraction > 0.0f) {
    if (fraction >= 1.0f) {
      at = &points.back();
    } else {
      const float l = lengths.back() * fraction;
      size_t i = 0;
      while (i + 2 < n && !(l < lengths[i + 1])) ++i;
      const float span = lengths[i + 1] - lengths[i];
      const float t = span > 0.0f ? (l - lengths[i]) / span : 0.0f;
      *x = points[i][0] + (points[i + 1][0] - points[i][0]) * t;
      *y = points[i][1] + (points[i + 1][1] - points[i][1]) * t;
      *speed = points[i][2] + (points[i + 1][2] - points[i][2]) * t;
      return;
    }
  }
  *x = (*at)[0];
  *y = (*at)[1];
  *speed = (*at)[2];
}

CInstanceList* ActiveList(CRoom*) { return &s_world->activeList; }
CInstanceList* DeactivatedList(CRoom*) { return &s_world->deactivatedList; }
CPhysicsWorld* RoomWorld(CRoom*) { return s_world->hasWorld ? ThePhysicsWorld() : nullptr; }

// ---- per-pixel and skeleton tests

int32_t SpriteIndexOf(const CSprite* sprite) { return s_world->SpriteIndexOf(sprite); }
void AddBox(std::vector<double>& args, const SBoundingBox* box) { FakeGameWorld::AppendBox(args, box); }
bool Record(const char* test, const CSprite* sprite, int32_t frame, std::vector<double> args) {
  return s_world->RecordCollision(test, sprite, frame, std::move(args));
}

bool SpritePoint(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs, float ys,
                 float angle, int32_t px, int32_t py) {
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle, double(px), double(py)});
  return Record("point", s, frame, args);
}
bool SpriteRectangle(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs, float ys,
                     float angle, const SBoundingBox* r) {
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle});
  AddBox(args, r);
  return Record("rectangle", s, frame, args);
}
bool SpriteEllipse(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs, float ys,
                   float angle, const SBoundingBox* e) {
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle});
  AddBox(args, e);
  return Record("ellipse", s, frame, args);
}
bool SpriteLine(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs, float ys,
                float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle, double(x1), double(y1), double(x2), double(y2)});
  return Record("line", s, frame, args);
}
bool SpritePrecise(CSprite* a, int32_t fa, const SBoundingBox* ba, int32_t xa, int32_t ya, float xsa, float ysa,
                   float aa, CSprite* b, int32_t fb, const SBoundingBox* bb, int32_t xb, int32_t yb, float xsb,
                   float ysb, float ab) {
  std::vector<double> args;
  AddBox(args, ba);
  args.insert(args.end(), {double(xa), double(ya), xsa, ysa, aa, double(SpriteIndexOf(b)), double(fb)});
  AddBox(args, bb);
  args.insert(args.end(), {double(xb), double(yb), xsb, ysb, ab});
  return Record("precise", a, fa, args);
}

// ---- profiler

void ProfilerBegin(int32_t, int32_t) { ++s_world->profilerBegins; }
void ProfilerEnd() { ++s_world->profilerEnds; }

}  // namespace

// ---------------------------------------------------------------- the world

FakeGameWorld::FakeGameWorld() {
  s_world = this;
  g_ObjectHash = new CHash<CObject>(512);
  Run_CurrentRoom = TheRoom();
  g_RunnerServices = SRunnerServices{.Error_Show = &ErrorShow,
                                     .Error_ShowLast = &ShowLastError,
                                     .Collision_MarkInstanceDirty = &MarkDirty,
                                     .Collision_UpdateInstanceBox = &UpdateBox,
                                     .Collision_RemoveInstance = &RemoveFromTree,
                                     .Layer_OnInstanceActivation = &OnActivation,
                                     .Win32_ShowMessage = &ShowMessage};
  g_ResourceServices = SResourceServices{};
  g_ResourceServices.CObject_GetDefaults = &GetDefaults;
  g_ResourceServices.CObject_GetPhysics = &GetPhysics;
  g_ResourceServices.CObject_AddInstance = &AddInstance;
  g_ResourceServices.CObject_RemoveInstance = &RemoveInstance;
  g_ResourceServices.CObject_GetRecursiveList = &RecursiveList;
  g_ResourceServices.CObject_InheritsFrom = &InheritsFrom;
  g_ResourceServices.CObject_GetName = &ObjectName;
  g_ResourceServices.Sprite_Data = &SpriteData;
  g_ResourceServices.CSprite_GetInfo = &SpriteGetInfo;
  g_ResourceServices.Path_Data = &PathData;
  g_ResourceServices.CPath_GetLength = &PathLength;
  g_ResourceServices.CPath_GetPosition = &PathPosition;
  g_ResourceServices.CRoom_GetActiveList = &ActiveList;
  g_ResourceServices.CRoom_GetPhysicsWorld = &RoomWorld;
  g_ResourceServices.CRoom_GetDeactivatedList = &DeactivatedList;
  g_ResourceServices.CSprite_CollisionPoint = &SpritePoint;
  g_ResourceServices.CSprite_CollisionRectangle = &SpriteRectangle;
  g_ResourceServices.CSprite_CollisionEllipse = &SpriteEllipse;
  g_ResourceServices.CSprite_CollisionLine = &SpriteLine;
  g_ResourceServices.CSprite_PreciseCollision = &SpritePrecise;
  g_ProfilerServices = SProfilerServices{&ProfilerBegin, &ProfilerEnd};
}

FakeGameWorld::~FakeGameWorld() {
  g_RunnerServices = SRunnerServices{};
  g_ResourceServices = SResourceServices{};
  g_ProfilerServices = SProfilerServices{};
  delete g_ObjectHash;
  g_ObjectHash = nullptr;
  Run_CurrentRoom = nullptr;
  g_OptionFlags = 0;
  g_LayerFormat = false;
  g_ChangedObjectList.count = 0;
  g_DepthChangedList.count = 0;
  g_ActivationList.count = 0;
  for (FakeBody* body : bodies) delete body;
  for (FakeSkeleton* state : skeletons) delete state;
  s_world = nullptr;
}

FakeGameObject& FakeGameWorld::AddObject(int32_t index, const std::string& name) {
  auto object = std::make_unique<FakeGameObject>();
  object->index = index;
  object->name = name;
  FakeGameObject* raw = object.get();
  objects[index] = std::move(object);
  g_ObjectHash->Insert(index, reinterpret_cast<CObject*>(raw));
  return *raw;
}

void FakeGameWorld::AddSprite(int32_t index, int32_t frames, SBoundingBox box, int32_t originX, int32_t originY,
                              bool precise) {
  sprites[index] = SSpriteInfo{frames, 0, box, originX, originY, precise, nullptr};
}

void FakeGameWorld::AddSkeletonSprite(int32_t index, int32_t animationFrames) {
  skeletonData[index] = std::make_unique<FakeSkeleton>(FakeSkeleton{animationFrames});
  sprites[index] = SSpriteInfo{2147483647,
                               SPRITE_TYPE_SKELETON,
                               {0, 0, 0, 0},
                               0,
                               0,
                               false,
                               reinterpret_cast<SSkeletonSprite*>(skeletonData[index].get())};
}

void FakeGameWorld::AddPath(int32_t index, std::vector<std::vector<float>> points) { paths[index] = std::move(points); }

void FakeGameWorld::AddPhysicsWorld(float factor) {
  hasWorld = true;
  pixelToMetre = factor;
}

FakeGameWorld* FakeGameWorld::Current() { return s_world; }

int32_t FakeGameWorld::SpriteIndexOf(const CSprite* sprite) const {
  for (auto& [index, info] : sprites) {
    if (reinterpret_cast<const CSprite*>(&info) == sprite) return index;
  }
  return -1;
}

void FakeGameWorld::AppendBox(std::vector<double>& args, const SBoundingBox* box) {
  args.insert(args.end(), {double(box->left), double(box->top), double(box->right), double(box->bottom)});
}

bool FakeGameWorld::RecordCollision(const char* test, const CSprite* sprite, int32_t frame, std::vector<double> args) {
  collisionCalls.push_back(FakeCollisionCall{test, SpriteIndexOf(sprite), frame, std::move(args)});
  return collisionAnswer;
}

FakeGameObject* FakeGameWorld::Of(const CObject* object) {
  return reinterpret_cast<FakeGameObject*>(const_cast<CObject*>(object));
}
