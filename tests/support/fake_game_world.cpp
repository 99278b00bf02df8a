/*
 * Keeps a small game world for tests and points the core's globals at it. The constructor creates
 * the object hash and sets the current room; the Add methods then fill maps by index, and the
 * destructor puts the globals back and deletes the remaining bodies and skeleton states. Game
 * types such as CObject and CSprite are handed out as cast addresses of the fakes, so those
 * addresses must stay stable.
 */
#include "support/fake_game_world.h"

#include "core/console.h"

namespace {

FakeGameWorld* s_world = nullptr;

// The one room of the fake world; Run_CurrentRoom points here.
struct FakeRoomTag {
  // Never read; the room matters only as a distinct non-null address.
  int unused;
} s_room;

CRoom* TheRoom() { return reinterpret_cast<CRoom*>(&s_room); }

}  // namespace

// ---------------------------------------------------------------- the world

FakeGameWorld::FakeGameWorld() {
  s_world = this;
  g_ObjectHash = new CHash<CObject>(512);
  Run_CurrentRoom = TheRoom();
}

FakeGameWorld::~FakeGameWorld() {
  delete g_ObjectHash;
  g_ObjectHash = nullptr;
  Run_CurrentRoom = nullptr;
  g_OptionFlags = 0;
  g_LayerFormat = false;
  // Setting the count to 0 forgets the entries, so the next world does not meet instances of this
  // one.
  g_ChangedObjectList.count = 0;
  g_DepthChangedList.count = 0;
  g_ActivationList.count = 0;
  // The set owns live bodies, so whoever deletes one earlier must also take it out of the set.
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
  // The hash gets the same address the map owns; Of casts it back.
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
    // Compares addresses, not contents: a sprite is known by where its entry lies in the map, and
    // std::map does not move entries when others are added.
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
