// A pile of 500 boxes (10 x 10 pixels, 1 m at 0.1 m per pixel) in a static
// box of a floor and two walls, settled for two seconds first; sleeping is
// off so that every step does the same work. The boxes' object has
// collision events with itself and the walls, so every touching pair is
// gathered and dispatched.
//
// Update: one game step of the room's world (previous positions, the
// library step, forces cleared, instances from their bodies, the collision
// events). LibraryStep: b2World::Step alone on the same pile, with the
// world's pair filter and no contact listener. Both in microseconds per
// game step; the table gives Update over LibraryStep.
#include <benchmark/benchmark.h>

#include <cstdio>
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
#include "gamedata/writer.h"
#include "physics/physics.h"
#include "physics/physics_fixture.h"
#include "physics/physics_world.h"
#include "ratio_reporter.h"
#include "run/event_dispatch.h"
#include "run/room_run.h"

namespace {

constexpr int32_t kColumns = 25;
constexpr int32_t kRows = 20;
constexpr float kScale = 0.1f;
enum : int32_t { kBox = 0, kWall = 1 };

int64_t s_events = 0;
void CollisionBody(CInstance*, CInstance*) { ++s_events; }

// The game (two objects), a room with its world and the pile in it.
class Pile {
 public:
  Pile() {
    m_log = g_RunnerLog;
    m_startup = g_StartupConsole;
    g_RunnerLog = &m_quiet;
    g_StartupConsole = &m_quiet;
    GameResources_Init();
    m_rows[0] = {"vdl_Object_obj_box_Collision_obj_box", &CollisionBody};
    m_rows[1] = {"vdl_Object_obj_box_Collision_obj_wall", &CollisionBody};
    m_link.codeCount = 2;
    m_link.codeEntries = m_rows;
    g_GameLink = &m_link;

    gamedata::Writer w;
    w.AddGen8(gamedata::GeneralInfo{});
    gamedata::Object box;
    box.name = "obj_box";
    box.events.resize(EVENT_TYPE_COUNT);
    box.events[EVENT_COLLISION].push_back({kBox, {0}});
    box.events[EVENT_COLLISION].push_back({kWall, {1}});
    gamedata::Object wall;
    wall.name = "obj_wall";
    w.AddObjt({box, wall});
    w.AddStrg();
    m_image = w.Build();
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    Code_Load(m_image.data(), static_cast<uint32_t>(m_image.size()));
    LoadGameData();
    Object_PrepareAll();
    ObjectLists_Rebuild();
    Physics_Install();

    m_room = new CRoom();
    m_room->m_speed = 60;
    Run_CurrentRoom = m_room;
    m_world = new CPhysicsWorld(kScale, 60);
    m_room->m_world = m_world;
    m_world->m_world->SetAllowSleeping(false);
    // Floor (top at y = 300) and walls, 10 pixels thick, 300 apart.
    Add(kWall, 155, 305, 155, 5, 0.0f);
    Add(kWall, 5, 150, 5, 150, 0.0f);
    Add(kWall, 305, 150, 5, 150, 0.0f);
    for (int32_t row = 0; row < kRows; ++row) {
      for (int32_t column = 0; column < kColumns; ++column)
        Add(kBox, 20.0f + column * 11.0f + (row % 2) * 2.0f, 290.0f - row * 11.0f, 5, 5, 1.0f);
    }
    for (int32_t step = 0; step < 120; ++step) m_world->Update(60.0f, false);
  }
  ~Pile() {
    Run_CurrentRoom = nullptr;
    // The room's destruction deletes its world.
    m_room->m_world = nullptr;
    delete m_world;
    CInstanceList& active = m_room->m_active;
    while (active.first != nullptr) {
      CInstance* instance = active.first;
      g_InstanceHash.Remove(instance->id);
      InstanceList_Remove(&active, instance, HASH_DELETE);
    }
    delete m_room;
    Physics_FreeTables();
    ObjectLists_Free();
    Runner_FreeGameData();
    g_GameLink = nullptr;
    g_RunnerLog = m_log;
    g_StartupConsole = m_startup;
  }
  Pile(const Pile&) = delete;
  Pile& operator=(const Pile&) = delete;

  CPhysicsWorld* world() const { return m_world; }

 private:
  // An instance at (x, y) with a box of those half sizes (pixels).
  void Add(int32_t object, float x, float y, float halfWidth, float halfHeight, float density) {
    auto* instance = new CInstance(x, y, 100001 + m_count++, object, true);
    InstanceList_InsertByDepth(&m_room->m_active, instance);
    g_InstanceHash.Insert(instance->id, instance);
    CPhysicsFixture* f = CPhysicsFixture::Create();
    f->SetBoxShape(halfWidth * kScale, halfHeight * kScale);
    f->m_definition.density = density;
    m_world->BindFixture(f, instance, 0.0f, 0.0f);
    CPhysicsFixture::Delete(f->m_id);
  }

  DummyConsole m_quiet;
  tagIConsole* m_log = nullptr;
  tagIConsole* m_startup = nullptr;
  SCodeEntry m_rows[2]{};
  SGameLink m_link{};
  std::vector<uint8_t> m_image;
  CRoom* m_room = nullptr;
  CPhysicsWorld* m_world = nullptr;
  int32_t m_count = 0;
};

void BM_Update(benchmark::State& state) {
  Pile pile;
  for (auto _ : state) pile.world()->Update(60.0f, false);
  state.counters["bodies"] = static_cast<double>(pile.world()->m_world->GetBodyCount());
}
BENCHMARK(BM_Update)->Name("Update")->Unit(benchmark::kMicrosecond);

void BM_LibraryStep(benchmark::State& state) {
  Pile pile;
  b2World* world = pile.world()->m_world;
  world->SetContactListener(nullptr);
  for (auto _ : state) world->Step(1.0f / 60.0f, PHYSICS_DEFAULT_ITERATIONS, PHYSICS_DEFAULT_ITERATIONS);
  world->SetContactListener(pile.world()->m_listener);
}
BENCHMARK(BM_LibraryStep)->Name("LibraryStep")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto update = reporter.times.find("Update"), step = reporter.times.find("LibraryStep");
  if (update != reporter.times.end() && step != reporter.times.end()) {
    std::printf("\n%-12s %16s %16s %22s\n", "500 boxes", "Update us", "Step us", "Update over Step");
    std::printf("%-12s %16.1f %16.1f %22.2f\n", "", update->second, step->second,
                reporter.Ratio("Update", "LibraryStep"));
  }
  benchmark::Shutdown();
  return 0;
}
