// The renderer's skeleton glue as the instances of a program without the
// renderer meet it: the states of a FakeGameWorld's skeleton sprites, and
// the skeleton tests, which record their calls in the world. With no world
// alive there are no states and nothing collides.
#include "core/instance_link.h"
#include "support/fake_game_world.h"

namespace {

// The states handed out under the type CSkeletonInstance are really FakeSkeleton objects, so this
// cast holds only for pointers that Skeleton_ConstructInstance or Skeleton_CopyInstance below
// returned.
FakeSkeleton* Fake(CSkeletonInstance* state) { return reinterpret_cast<FakeSkeleton*>(state); }
const FakeSkeleton* Fake(const CSkeletonInstance* state) { return reinterpret_cast<const FakeSkeleton*>(state); }

// The tests below end here: the world notes the call and its answer becomes the test's result.
// With no world the && stops first, so nothing is noted and the answer is false.
bool Record(const char* test, int32_t frame, std::vector<double> args) {
  FakeGameWorld* world = FakeGameWorld::Current();
  return world != nullptr && world->RecordCollision(test, nullptr, frame, std::move(args));
}

}  // namespace

// The sprite pointer is itself read as a FakeSkeleton, of which only the frame count is taken. The
// new state goes into the world's set, which is how Skeleton_FreeInstanceData later knows it.
CSkeletonInstance* Skeleton_ConstructInstance(const SSkeletonSprite* sprite) {
  FakeGameWorld* world = FakeGameWorld::Current();
  if (world == nullptr || sprite == nullptr) return nullptr;
  auto* state = new FakeSkeleton{reinterpret_cast<const FakeSkeleton*>(sprite)->frames};
  world->skeletons.insert(state);
  return reinterpret_cast<CSkeletonInstance*>(state);
}

// The copy is a separate object with its own entry in the set, so each of the two is freed on its
// own. While a world lives the source must not be null, as it is read unchecked.
CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance* source) {
  FakeGameWorld* world = FakeGameWorld::Current();
  if (world == nullptr) return nullptr;
  auto* copy = new FakeSkeleton{*Fake(source)};
  world->skeletons.insert(copy);
  return reinterpret_cast<CSkeletonInstance*>(copy);
}

// A state outliving its world was freed with it.
void Skeleton_FreeInstanceData(CSkeletonInstance* state) {
  // Only a state still in the current world's set is deleted. The erase comes first and its count
  // decides, so a second free of the same pointer finds 0 entries and does nothing.
  FakeGameWorld* world = FakeGameWorld::Current();
  if (world == nullptr || world->skeletons.erase(Fake(state)) == 0) return;
  delete Fake(state);
}

// Track 0 alone has frames; any other track answers 0 without reading the state.
int32_t Skeleton_GetAnimationFrames(const CSkeletonInstance* state, int32_t track) {
  return track == 0 ? Fake(state)->frames : 0;
}

// The current instance is noted before the call is recorded, and what Record answers is ignored:
// the result depends on hasSkeletonBox alone. On false, out is left as it was.
bool Skeleton_GetInstanceBBox(CSkeletonInstance*, int32_t frame, float x, float y, float xs, float ys, float angle,
                              SBoundingBox* out) {
  FakeGameWorld* world = FakeGameWorld::Current();
  if (world == nullptr) return false;
  world->skeletonCurrent.push_back(Skeleton_CurrentInstance);
  Record("skeleton box", frame, {x, y, xs, ys, angle});
  if (!world->hasSkeletonBox) return false;
  *out = world->skeletonBox;
  return true;
}

bool Skeleton_CollidePoint(CSkeletonInstance*, int32_t frame, float x, float y, float xs, float ys, float angle,
                           float px, float py) {
  return Record("skeleton point", frame, {x, y, xs, ys, angle, px, py});
}

bool Skeleton_CollideRectangle(CSkeletonInstance*, int32_t frame, float x, float y, float xs, float ys, float angle,
                               float x1, float y1, float x2, float y2) {
  return Record("skeleton rectangle", frame, {x, y, xs, ys, angle, x1, y1, x2, y2});
}

bool Skeleton_CollideEllipse(CSkeletonInstance*, int32_t frame, float x, float y, float xs, float ys, float angle,
                             const SBoundingBox* e) {
  std::vector<double> args{x, y, xs, ys, angle};
  FakeGameWorld::AppendBox(args, e);
  return Record("skeleton ellipse", frame, args);
}

bool Skeleton_CollideLine(CSkeletonInstance*, int32_t frame, float x, float y, float xs, float ys, float angle,
                          float x1, float y1, float x2, float y2) {
  return Record("skeleton line", frame, {x, y, xs, ys, angle, x1, y1, x2, y2});
}

// The order recorded is own placement, sprite index, box, then the other's frame and placement.
// The world is fetched here as well as in Record because the sprite index comes from it.
bool Skeleton_CollideSprite(CSkeletonInstance*, int32_t frame, float x, float y, float xs, float ys, float angle,
                            CSprite* other, const SBoundingBox* box, int32_t otherFrame, float ox, float oy, float oxs,
                            float oys, float oangle) {
  FakeGameWorld* world = FakeGameWorld::Current();
  if (world == nullptr) return false;
  std::vector<double> args{x, y, xs, ys, angle, double(world->SpriteIndexOf(other))};
  FakeGameWorld::AppendBox(args, box);
  args.insert(args.end(), {double(otherFrame), ox, oy, oxs, oys, oangle});
  return Record("skeleton sprite", frame, args);
}

bool Skeleton_CollideSkeleton(CSkeletonInstance*, int32_t frame, float x, float y, float xs, float ys, float angle,
                              CSkeletonInstance*, int32_t otherFrame, float ox, float oy, float oxs, float oys,
                              float oangle) {
  // Neither state is recorded, only numbers: 11 of them, with the other frame at index 5. Its cast
  // is needed, since braces refuse an int32_t variable as a double.
  return Record("skeleton skeleton", frame, {x, y, xs, ys, angle, double(otherFrame), ox, oy, oxs, oys, oangle});
}
