// Precise instance-to-instance collision of two 64 x 64 game-data sprites,
// one CInstance::CollisionInstance call per iteration (time per iteration =
// nanoseconds per test). The sprites come from a writer-built "SPRT" chunk
// with packed masks, read by the chunk walk, as the game's do.
//
// Cases: the boxes alone (precise not asked); two solid sprites (the first
// pixel hits); two complementary checkerboards at the same place (every
// pixel of the 64 x 64 overlap is scanned, none meets: the plain integer
// mapping); the left and right halves of a frame, scaled by 1.5 (the scaled
// mapping over a 96 x 96 overlap) and turned by 30 degrees (the rotated
// mapping). The first table gives each case's time over the box-only test.
//
// Then the collision tree against the lists: the collision stage over 2,000
// moving 16 x 16 instances of one object with a collision event for itself
// in a 2,000 x 2,000 room (pair table: every instance against every other;
// tree: every moved instance searches around its box), and single
// collision_rectangle and place_free queries among them. Only the stage or
// query is timed; the second table gives the list path's time over the
// tree path's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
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
#include "run/collision_events.h"
#include "run/collision_queries.h"
#include "run/collision_tree.h"
#include "run/event_dispatch.h"
#include "bench_world.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kSide = 64;
enum : int32_t { kSolid, kChecker, kAntiChecker, kLeft, kRight, kSmall };
constexpr int32_t kMovers = 2000;
constexpr float kRoomSide = 2000;

int64_t s_collisionEvents = 0;
void CollisionBody(CInstance*, CInstance*) { ++s_collisionEvents; }

std::vector<uint8_t> Mask(bool (*solid)(int32_t x, int32_t y)) {
  std::vector<uint8_t> mask(kSide * kSide);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) mask[y * kSide + x] = solid(x, y) ? 1 : 0;
  }
  return mask;
}

std::vector<uint8_t> Image() {
  gamedata::Writer w;
  w.AddGen8(gamedata::GeneralInfo{});
  std::vector<std::optional<gamedata::Sprite>> sprites;
  const std::pair<const char*, bool (*)(int32_t, int32_t)> kinds[] = {
      {"spr_solid", [](int32_t, int32_t) { return true; }},
      {"spr_checker", [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
      {"spr_anti_checker", [](int32_t x, int32_t y) { return (x + y) % 2 == 1; }},
      {"spr_left", [](int32_t x, int32_t) { return x < kSide / 2; }},
      {"spr_right", [](int32_t x, int32_t) { return x >= kSide / 2; }},
  };
  for (const auto& [name, solid] : kinds) {
    gamedata::Sprite s;
    s.name = name;
    s.width = s.height = kSide;
    s.bbox_right = s.bbox_bottom = kSide - 1;
    s.origin_x = s.origin_y = kSide / 2;
    s.frames = {gamedata::Label{}};
    s.masks = {Mask(solid)};
    sprites.push_back(s);
  }
  gamedata::Sprite small;
  small.name = "spr_small";
  small.width = small.height = 16;
  small.bbox_right = small.bbox_bottom = 15;
  small.precise = false;
  small.frames = {gamedata::Label{}};
  sprites.push_back(small);
  w.AddSprt(sprites);
  gamedata::Object mover;
  mover.name = "obj_mover";
  mover.sprite = kSmall;
  mover.events.resize(EVENT_TYPE_COUNT);
  mover.events[EVENT_COLLISION].push_back({0, {0}});
  w.AddObjt({mover});
  w.AddStrg();
  return w.Build();
}

struct World {
  World() : image(Image()) {
    g_RunnerLog = &quiet;
    g_StartupConsole = &quiet;
    link.codeCount = 1;
    link.codeEntries = rows;
    g_GameLink = &link;
    loaded = Bench_LoadImage(image);
    room = new CRoom();
    Run_CurrentRoom = room;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int32_t i = 0; loaded && i < kMovers; ++i) {
      auto* instance = new CInstance(next() * kRoomSide, next() * kRoomSide, 100001 + i, 0, true);
      instance->SetHSpeed(next() * 4 - 2);
      instance->SetVSpeed(next() * 4 - 2);
      InstanceList_InsertByDepth(&room->m_active, instance);
      g_InstanceHash.Insert(instance->id, instance);
      movers.push_back(instance);
    }
  }
  ~World() {
    Bench_DeleteRoom(room);
    Collision_FreeAll();
    Collision_FreePairs();
    ObjectLists_Free();
    Runner_FreeGameData();
    g_GameLink = nullptr;
    g_RunnerLog = log;
    g_StartupConsole = startup;
  }
  // The tree on or off, with the pair table and the tree to match.
  void UseTree(bool on) {
    g_OptionFlags = on ? OPTION_COLLISION_TREE : 0;
    ObjectLists_Rebuild();
    Collision_ResetToCurrentRoom();
  }
  // One motion step of every mover, wrapping round the room.
  void Move() {
    for (CInstance* m : movers) {
      float x = m->x + m->hspeed, y = m->y + m->vspeed;
      if (x < 0) x += kRoomSide;
      if (x >= kRoomSide) x -= kRoomSide;
      if (y < 0) y += kRoomSide;
      if (y >= kRoomSide) y -= kRoomSide;
      m->xprevious = m->x;
      m->yprevious = m->y;
      m->SetPosition(x, y);
    }
  }
  DummyConsole quiet;
  tagIConsole* log = g_RunnerLog;
  tagIConsole* startup = g_StartupConsole;
  SCodeEntry rows[1] = {{"vdl_Object_obj_mover_Collision_0", &CollisionBody}};
  SGameLink link{};
  std::vector<uint8_t> image;
  bool loaded = false;
  CRoom* room = nullptr;
  std::vector<CInstance*> movers;
};

World& TheWorld() {
  static World world;
  return world;
}

void Collide(benchmark::State& state, int32_t spriteA, int32_t spriteB, float scale, float angle, bool precise,
             bool expected) {
  if (!TheWorld().loaded) {
    state.SkipWithError("the sprites did not load");
    return;
  }
  CInstance a(100, 100, 100001, -1, false), b(100, 100, 100002, -1, false);
  for (CInstance* inst : {&a, &b}) {
    inst->SetImageXScale(scale);
    inst->SetImageYScale(scale);
    inst->SetImageAngle(angle);
  }
  a.SetSpriteIndex(spriteA);
  a.SetMaskIndex(-1);
  b.SetSpriteIndex(spriteB);
  b.SetMaskIndex(-1);
  if (a.CollisionInstance(&b, precise) != expected) {
    state.SkipWithError("unexpected answer");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(a.CollisionInstance(&b, precise));
  const SBoundingBox& box = a.m_bbox;
  state.counters["overlap_px"] = double(box.right - box.left + 1) * double(box.bottom - box.top + 1);
}

void BoxesOnly(benchmark::State& state) { Collide(state, kChecker, kAntiChecker, 1, 0, false, true); }
void SolidHit(benchmark::State& state) { Collide(state, kSolid, kSolid, 1, 0, true, true); }
void CheckerMiss(benchmark::State& state) { Collide(state, kChecker, kAntiChecker, 1, 0, true, false); }
void HalvesScaledMiss(benchmark::State& state) { Collide(state, kLeft, kRight, 1.5f, 0, true, false); }
void HalvesRotatedMiss(benchmark::State& state) { Collide(state, kLeft, kRight, 1, 30, true, false); }

BENCHMARK(BoxesOnly)->Unit(benchmark::kNanosecond);
BENCHMARK(SolidHit)->Unit(benchmark::kNanosecond);
BENCHMARK(CheckerMiss)->Unit(benchmark::kNanosecond);
BENCHMARK(HalvesScaledMiss)->Unit(benchmark::kNanosecond);
BENCHMARK(HalvesRotatedMiss)->Unit(benchmark::kNanosecond);

// The collision stage after every mover took one step.
void Stage(benchmark::State& state, bool tree) {
  World& world = TheWorld();
  if (!world.loaded) {
    state.SkipWithError("the world did not load");
    return;
  }
  world.UseTree(tree);
  s_collisionEvents = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.Move();
    state.ResumeTiming();
    Collision_DoEvents();
    ++steps;
  }
  state.counters["events_per_step"] = steps > 0 ? double(s_collisionEvents) / double(steps) : 0.0;
  world.UseTree(false);
}

void StageWithPairTable(benchmark::State& state) { Stage(state, false); }
void StageWithTree(benchmark::State& state) { Stage(state, true); }

// One query at a mover's place, each iteration at the next mover.
void Query(benchmark::State& state, bool tree, bool place) {
  World& world = TheWorld();
  if (!world.loaded) {
    state.SkipWithError("the world did not load");
    return;
  }
  world.UseTree(tree);
  size_t n = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    CInstance* at = world.movers[n++ % world.movers.size()];
    if (place) {
      hits += Command_PlaceFree(at, at->x + 3, at->y + 3) ? 0 : 1;
    } else {
      hits += Command_CollisionRectangle(nullptr, at->x + 4, at->y + 4, at->x + 12, at->y + 12, -3, false, false) !=
              nullptr;
    }
  }
  benchmark::DoNotOptimize(hits);
  world.UseTree(false);
}

void RectangleWithLists(benchmark::State& state) { Query(state, false, false); }
void RectangleWithTree(benchmark::State& state) { Query(state, true, false); }
void PlaceFreeWithLists(benchmark::State& state) { Query(state, false, true); }
void PlaceFreeWithTree(benchmark::State& state) { Query(state, true, true); }

BENCHMARK(StageWithPairTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(StageWithTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(RectangleWithLists)->Unit(benchmark::kNanosecond);
BENCHMARK(RectangleWithTree)->Unit(benchmark::kNanosecond);
BENCHMARK(PlaceFreeWithLists)->Unit(benchmark::kNanosecond);
BENCHMARK(PlaceFreeWithTree)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.times.find("BoxesOnly");
  if (base != reporter.times.end()) {
    std::printf("\n%-20s %14s %18s\n", "case", "ns per test", "x the box test");
    for (const char* name : {"BoxesOnly", "SolidHit", "CheckerMiss", "HalvesScaledMiss", "HalvesRotatedMiss"}) {
      auto found = reporter.times.find(name);
      if (found == reporter.times.end()) continue;
      std::printf("%-20s %14.1f %18.1f\n", name, found->second, found->second / base->second);
    }
  }
  // The stage runs in microseconds, the queries in nanoseconds.
  struct Pair {
    const char* lists;
    const char* tree;
    const char* unit;
  };
  const Pair pairs[] = {{"StageWithPairTable", "StageWithTree", "us"},
                        {"RectangleWithLists", "RectangleWithTree", "ns"},
                        {"PlaceFreeWithLists", "PlaceFreeWithTree", "ns"}};
  std::printf("\n%-20s %14s %14s %6s %18s\n", "lists / tree", "lists", "tree", "unit", "lists over tree");
  for (const Pair& pair : pairs) {
    auto a = reporter.times.find(pair.lists), b = reporter.times.find(pair.tree);
    if (a == reporter.times.end() || b == reporter.times.end()) continue;
    std::printf("%-20s %14.2f %14.2f %6s %18.1f\n", pair.lists, a->second, b->second, pair.unit,
                reporter.Ratio(pair.lists, pair.tree));
  }
  benchmark::Shutdown();
  return 0;
}
