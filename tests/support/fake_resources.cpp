// The resource tables (objects, sprites, paths, rooms) as the core of a
// program without the game data library finds them: while a FakeGameWorld
// lives they are its objects, sprites, straight open paths and room lists,
// and the per-pixel tests record their calls and give its answer; otherwise
// there is no sprite, path or room list.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/instance_link.h"
#include "support/fake_game_world.h"

namespace {

// Answers the core's resource calls from the current fake world. The sprite and path lookups hand
// out the addresses of the world's own entries cast to CSprite and CPath, and the accessors cast
// them back, so a handle must come from those lookups and the world must outlive it. Adding or
// removing an instance updates the object's own list and the recursive lists up its parent chain.
// The lookups by index and the room getters answer null without a world, while the ancestor walk
// and the per-pixel tests dereference it and need one to be current.
FakeGameWorld* World() { return FakeGameWorld::Current(); }

// The physics world of the fake world's room.
struct FakeWorldTag {
  // Its address serves as a non-null handle for the physics world; there is no CPhysicsWorld
  // behind it, so the pointer may be compared but not dereferenced.
  int unused;
} s_physicsWorld;

void AddBox(std::vector<double>& args, const SBoundingBox* box) { FakeGameWorld::AppendBox(args, box); }
bool Record(const char* test, const CSprite* sprite, int32_t frame, std::vector<double> args) {
  return World()->RecordCollision(test, sprite, frame, std::move(args));
}

// The object and its ancestors, nearest first.
std::vector<FakeGameObject*> WithAncestors(FakeGameObject* object) {
  // The object itself is entry 0. A parent index that is not in the table ends the chain, and the
  // size test ends the walk if parents form a loop: with two objects that name each other it stops
  // after three entries.
  std::vector<FakeGameObject*> chain;
  while (object != nullptr && chain.size() <= World()->objects.size()) {
    chain.push_back(object);
    auto parent = World()->objects.find(object->parent);
    object = parent != World()->objects.end() ? parent->second.get() : nullptr;
  }
  return chain;
}
using PathPoints = std::vector<std::vector<float>>;
// Valid for pointers from Path_Data, which are really the address of a point list. Each point
// holds x, y and speed, in that order.
const PathPoints& Points(const CPath* path) { return *reinterpret_cast<const PathPoints*>(path); }
// Running distance from the first point to each point, so the last entry is the whole length:
// (0,0), (3,4), (3,10) give 0, 5, 11. An empty path gives an empty list, so callers check for that
// before calling back().
std::vector<float> Lengths(const PathPoints& points) {
  std::vector<float> lengths(points.size(), 0.0f);
  for (size_t i = 1; i < points.size(); ++i)
    lengths[i] = lengths[i - 1] + std::hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]);
  return lengths;
}

}  // namespace

void CObject_GetDefaults(const CObject* object, SObjectDefaults* out) { *out = FakeGameWorld::Of(object)->defaults; }
void CObject_GetPhysics(const CObject* object, SObjectPhysics* out) {
  FakeGameObject* fake = FakeGameWorld::Of(object);
  out->name = fake->name.c_str();
  out->shape = fake->shape;
  // The points are a flat list of x, y pairs, hence the halving. The name and points handed out
  // are borrowed from the fake object and last until it changes or goes away.
  out->pointCount = static_cast<int32_t>(fake->points.size() / 2);
  out->points = fake->points.data();
  out->properties = fake->properties;
}
void CObject_AddInstance(CObject* object, CInstance* instance) {
  FakeGameObject* fake = FakeGameWorld::Of(object);
  fake->instances.push_back(instance);
  // The chain starts with the object itself, so its own recursive list gets the instance too.
  for (FakeGameObject* at : WithAncestors(fake)) at->recursive.Append(instance);
}
bool CObject_RemoveInstance(CObject* object, CInstance* instance) {
  FakeGameObject* fake = FakeGameWorld::Of(object);
  auto& list = fake->instances;
  auto found = std::find(list.begin(), list.end(), instance);
  // An instance missing from the object's own list leaves that list as it is; the recursive lists
  // are still asked to remove it.
  if (found != list.end()) list.erase(found);
  bool removed = false;
  for (FakeGameObject* at : WithAncestors(fake)) removed = at->recursive.Remove(instance);
  return removed;
}
SLinkedList<CInstance>* CObject_GetRecursiveList(CObject* object) { return &FakeGameWorld::Of(object)->recursive; }
bool CObject_InheritsFrom(const CObject* object, int32_t index) {
  const std::vector<FakeGameObject*> chain = WithAncestors(FakeGameWorld::Of(object));
  // Starts at 1 to skip the object itself: an object does not inherit from itself.
  for (size_t i = 1; i < chain.size(); ++i)
    if (chain[i]->index == index) return true;
  return false;
}
const char* CObject_GetName(const CObject* object) { return FakeGameWorld::Of(object)->name.c_str(); }

CSprite* Sprite_Data(int32_t index) {
  if (World() == nullptr) return nullptr;
  auto found = World()->sprites.find(index);
  return found != World()->sprites.end() ? reinterpret_cast<CSprite*>(&found->second) : nullptr;
}
void CSprite_GetInfo(const CSprite* sprite, SSpriteInfo* out) { *out = *reinterpret_cast<const SSpriteInfo*>(sprite); }

CPath* Path_Data(int32_t index) {
  if (World() == nullptr) return nullptr;
  auto found = World()->paths.find(index);
  return found != World()->paths.end() ? reinterpret_cast<CPath*>(&found->second) : nullptr;
}
float CPath_GetLength(const CPath* path) {
  const PathPoints& points = Points(path);
  return points.empty() ? 0.0f : Lengths(points).back();
}
// The position by fraction of the length along a straight open path.
void CPath_GetPosition(const CPath* path, float fraction, float* x, float* y, float* speed) {
  const PathPoints& points = Points(path);
  *x = 0.0f;
  *y = 0.0f;
  *speed = 100.0f;
  // A path without points keeps the defaults set above: position 0, 0 and speed 100.
  if (points.empty()) return;
  const std::vector<float> lengths = Lengths(points);
  size_t n = points.size();
  const std::vector<float>* at = &points.front();
  // A single point, a path of zero length or a fraction of 0 or less falls through to the first
  // point.
  if (n > 1 && lengths.back() > 0.0f && fraction > 0.0f) {
    if (fraction >= 1.0f) {
      at = &points.back();
    } else {
      const float l = lengths.back() * fraction;
      // Finds the segment holding distance l; the i + 2 bound keeps i + 1 a valid index. With
      // points (0,0), (10,0), (10,10), speeds 100, 100, 50 and fraction 0.75, l is 15, i becomes 1
      // and t 0.5, giving position (10,5) and speed 75.
      size_t i = 0;
      while (i + 2 < n && !(l < lengths[i + 1])) ++i;
      const float span = lengths[i + 1] - lengths[i];
      // Coinciding points make a span of zero; t then stays 0 instead of dividing by it.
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

CInstanceList* CRoom_GetActiveList(CRoom*) { return World() != nullptr ? &World()->activeList : nullptr; }
CInstanceList* CRoom_GetDeactivatedList(CRoom*) { return World() != nullptr ? &World()->deactivatedList : nullptr; }
CPhysicsWorld* CRoom_GetPhysicsWorld(CRoom*) {
  return World() != nullptr && World()->hasWorld ? reinterpret_cast<CPhysicsWorld*>(&s_physicsWorld) : nullptr;
}

// ---- per-pixel tests

bool CSprite_CollisionPoint(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs,
                            float ys, float angle, int32_t px, int32_t py) {
  // Recorded order: the sprite's box, position, scales and angle, then the tested shape. Tests
  // read the arguments by position, so the order must hold.
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle, double(px), double(py)});
  return Record("point", s, frame, args);
}
bool CSprite_CollisionRectangle(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs,
                                float ys, float angle, const SBoundingBox* r) {
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle});
  AddBox(args, r);
  return Record("rectangle", s, frame, args);
}
bool CSprite_CollisionEllipse(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs,
                              float ys, float angle, const SBoundingBox* e) {
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle});
  AddBox(args, e);
  return Record("ellipse", s, frame, args);
}
bool CSprite_CollisionLine(CSprite* s, int32_t frame, const SBoundingBox* box, int32_t x, int32_t y, float xs, float ys,
                           float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  std::vector<double> args;
  AddBox(args, box);
  args.insert(args.end(), {double(x), double(y), xs, ys, angle, double(x1), double(y1), double(x2), double(y2)});
  return Record("line", s, frame, args);
}
bool CSprite_PreciseCollision(CSprite* a, int32_t fa, const SBoundingBox* ba, int32_t xa, int32_t ya, float xsa,
                              float ysa, float aa, CSprite* b, int32_t fb, const SBoundingBox* bb, int32_t xb,
                              int32_t yb, float xsb, float ysb, float ab) {
  std::vector<double> args;
  AddBox(args, ba);
  // The record has room for one sprite, so the second goes among the numbers as its index and
  // frame, ahead of its box and placement.
  args.insert(args.end(), {double(xa), double(ya), xsa, ysa, aa, double(World()->SpriteIndexOf(b)), double(fb)});
  AddBox(args, bb);
  args.insert(args.end(), {double(xb), double(yb), xsb, ysb, ab});
  return Record("precise", a, fa, args);
}

