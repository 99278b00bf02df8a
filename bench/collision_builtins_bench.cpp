// The collision built-ins as scripts call them (Function_CallByIndex):
// collision_point and place_meeting against one object with 1,000 placed
// 16 x 16 instances scattered over a 2,000 x 2,000 room, each iteration one
// query at the next instance's place, with the collision tree off (the
// object's instance list) and on. collision_point has no tree path, so its
// two figures should match; place_meeting searches around the caller's box.
// The table gives the list path's time over the tree path's; a second one
// the walk of a point no post covers.
#include <benchmark/benchmark.h>

#include <vector>

#include "builtins/builtins.h"
#include "core/builtin_registry.h"
#include "core/console.h"
#include "core/function_call.h"
#include "core/game_link.h"
#include "core/instance.h"
#include "core/instance_lists.h"
#include "data/code_load.h"
#include "data/game_data.h"
#include "data/object.h"
#include "data/prepare_game.h"
#include "data/room.h"
#include "data/sprite.h"
#include "gamedata/writer.h"
#include "bench_world.h"
#include "ratio_reporter.h"
#include "run/collision_events.h"
#include "run/collision_tree.h"
#include "run/event_dispatch.h"
#include "core/value.h"

namespace {

constexpr int32_t kPosts = 1000;

SValue Number(double number) {
  SValue value{};
  value.kind = VALUE_REAL;
  value.real = number;
  return value;
}
constexpr float kRoomSide = 2000;

std::vector<uint8_t> Image() {
  gamedata::Writer w;
  w.AddGen8(gamedata::GeneralInfo{});
  gamedata::Sprite box;
  box.name = "spr_box";
  box.width = box.height = 16;
  box.bbox_right = box.bbox_bottom = 15;
  box.precise = false;
  box.frames = {gamedata::Label{}};
  w.AddSprt({box});
  gamedata::Object post;
  post.name = "obj_post";
  post.sprite = 0;
  w.AddObjt({post});
  w.AddStrg();
  return w.Build();
}

struct World {
  World() : image(Image()) {
    g_RunnerLog = &quiet;
    g_StartupConsole = &quiet;
    g_GameLink = &link;
    loaded = Bench_LoadImage(image);
    Function_FreeAll();
    Game_InitFunctions();
    loaded = loaded && Function_ResolveName("collision_point", &collisionPoint) &&
             Function_ResolveName("place_meeting", &placeMeeting);
    room = new CRoom();
    room->m_width = room->m_height = static_cast<int32_t>(kRoomSide);
    Run_CurrentRoom = room;
    uint32_t seed = 2024;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int32_t i = 0; loaded && i < kPosts; ++i) {
      auto* instance = new CInstance(next() * kRoomSide, next() * kRoomSide, 100001 + i, 0, true);
      InstanceList_InsertByDepth(&room->m_active, instance);
      g_InstanceHash.Insert(instance->id, instance);
      posts.push_back(instance);
    }
    // The caller of place_meeting: of the same object, outside the room's lists.
    caller = new CInstance(0, 0, 100001 + kPosts, 0, false);
  }
  ~World() {
    delete caller;
    Bench_DeleteRoom(room);
    Function_FreeAll();
    Collision_FreeAll();
    Collision_FreePairs();
    ObjectLists_Free();
    Runner_FreeGameData();
    g_GameLink = nullptr;
    g_RunnerLog = log;
    g_StartupConsole = startup;
  }
  void UseTree(bool on) {
    g_OptionFlags = on ? OPTION_COLLISION_TREE : 0;
    ObjectLists_Rebuild();
    Collision_ResetToCurrentRoom();
  }
  DummyConsole quiet;
  tagIConsole* log = g_RunnerLog;
  tagIConsole* startup = g_StartupConsole;
  SGameLink link{};
  std::vector<uint8_t> image;
  bool loaded = false;
  int32_t collisionPoint = -1;
  int32_t placeMeeting = -1;
  CRoom* room = nullptr;
  CInstance* caller = nullptr;
  std::vector<CInstance*> posts;
};

World& TheWorld() {
  static World world;
  return world;
}

// The world with the tree on or off; null, the bench skipped, when it did
// not load.
World* Ready(benchmark::State& state, bool tree) {
  World& world = TheWorld();
  if (!world.loaded) {
    state.SkipWithError("the world did not load");
    return nullptr;
  }
  world.UseTree(tree);
  return &world;
}

void Query(benchmark::State& state, bool tree, bool place) {
  World* ready = Ready(state, tree);
  if (ready == nullptr) return;
  World& world = *ready;
  size_t n = 0;
  double hits = 0;
  SValue result = Number(0);
  SValue args[5];
  SValue* pointers[5] = {&args[0], &args[1], &args[2], &args[3], &args[4]};
  for (auto _ : state) {
    const CInstance* at = world.posts[n++ % world.posts.size()];
    args[0] = Number(at->x + 3);
    args[1] = Number(at->y + 3);
    args[2] = Number(0);  // obj_post
    args[3] = Number(0);  // not precise
    args[4] = Number(0);  // the caller may be found
    if (place)
      Function_CallByIndex(world.caller, nullptr, &result, 3, world.placeMeeting, pointers);
    else
      Function_CallByIndex(nullptr, nullptr, &result, 5, world.collisionPoint, pointers);
    hits += result.real;
  }
  benchmark::DoNotOptimize(hits);
  world.UseTree(false);
}

// collision_point where no post stands (a corner outside the room), which
// walks the whole list, beside the same walk asking each post's full point
// test: the built-in rejects on the boxes before the sprite is looked at.
void PointMissWalk(benchmark::State& state, bool builtin) {
  World* world = Ready(state, false);
  if (world == nullptr) return;
  double hits = 0;
  SValue result = Number(0);
  SValue args[5] = {Number(-50), Number(-50), Number(0), Number(0), Number(0)};
  SValue* pointers[5] = {&args[0], &args[1], &args[2], &args[3], &args[4]};
  for (auto _ : state) {
    if (builtin) {
      Function_CallByIndex(nullptr, nullptr, &result, 5, world->collisionPoint, pointers);
      hits += result.real;
    } else {
      for (CInstance* post : world->posts) hits += post->CollisionPoint(-50, -50, false) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
}

void CollisionPointMissing(benchmark::State& state) { PointMissWalk(state, true); }
void FullPointTestsMissing(benchmark::State& state) { PointMissWalk(state, false); }

void CollisionPointWithLists(benchmark::State& state) { Query(state, false, false); }
void CollisionPointWithTree(benchmark::State& state) { Query(state, true, false); }
void PlaceMeetingWithLists(benchmark::State& state) { Query(state, false, true); }
void PlaceMeetingWithTree(benchmark::State& state) { Query(state, true, true); }

BENCHMARK(CollisionPointWithLists)->Unit(benchmark::kNanosecond);
BENCHMARK(CollisionPointWithTree)->Unit(benchmark::kNanosecond);
BENCHMARK(PlaceMeetingWithLists)->Unit(benchmark::kNanosecond);
BENCHMARK(PlaceMeetingWithTree)->Unit(benchmark::kNanosecond);
BENCHMARK(CollisionPointMissing)->Unit(benchmark::kNanosecond);
BENCHMARK(FullPointTestsMissing)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RatioRow rows[] = {{"collision_point", "CollisionPointWithLists", "CollisionPointWithTree"},
                           {"place_meeting", "PlaceMeetingWithLists", "PlaceMeetingWithTree"}};
  PrintRatioTable(reporter, 18, "lists over tree", 16, rows, 1);
  const RatioRow missing[] = {{"collision_point", "FullPointTestsMissing", "CollisionPointMissing"}};
  PrintRatioTable(reporter, 18, "full tests over built-in, no post at the point", 16, missing, 1);
  benchmark::Shutdown();
  return 0;
}
