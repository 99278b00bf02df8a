// A world with 5,000 particles (radius 0.05 m) resting in a static box of a
// floor and two walls with a dozen dynamic boxes on top, settled for one
// second first. WithParticles: one library step and one particle step;
// WithoutParticles: the same world's library step alone. Microseconds per
// world step; the table gives the first over the second.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "physics/physics_world.h"
#include "ratio_reporter.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

b2Body* StaticBox(b2World* world, float x, float y, float hw, float hh, b2BodyType type = b2_staticBody) {
  b2BodyDef def;
  def.type = type;
  def.position.Set(x, y);
  b2Body* body = world->CreateBody(&def);
  b2PolygonShape box;
  box.SetAsBox(hw, hh);
  body->CreateFixture(&box, 1.0f);
  return body;
}

struct Tank {
  Tank() : world(0.1f, 60) {
    b2World* w = world.m_world;
    w->SetContactListener(nullptr);
    StaticBox(w, 5.0f, 10.5f, 6.0f, 0.5f);
    StaticBox(w, -0.5f, 5.0f, 0.5f, 6.0f);
    StaticBox(w, 10.5f, 5.0f, 0.5f, 6.0f);
    for (int32_t i = 0; i < 12; ++i) StaticBox(w, 0.8f + 0.8f * static_cast<float>(i), 0.5f, 0.3f, 0.3f, b2_dynamicBody);
    world.m_particles->SetRadius(0.05f);
    // 100 x 50 particles a diameter apart.
    for (int32_t r = 0; r < 50; ++r) {
      for (int32_t c = 0; c < 100; ++c) {
        SParticleDef def;
        def.position.Set(0.05f + 0.1f * static_cast<float>(c), 5.0f + 0.1f * static_cast<float>(r));
        world.m_particles->CreateParticle(def);
      }
    }
    for (int32_t i = 0; i < 60; ++i) Step(true);
  }
  void Step(bool particles) {
    Physics_LibraryStep(world.m_world, kDt, PHYSICS_DEFAULT_ITERATIONS, PHYSICS_DEFAULT_ITERATIONS);
    if (particles) world.m_particles->Step(kDt);
  }
  CPhysicsWorld world;
};

void BM_WithParticles(benchmark::State& state) {
  Tank tank;
  for (auto _ : state) tank.Step(true);
  state.counters["particles"] = tank.world.m_particles->Count();
}
BENCHMARK(BM_WithParticles)->Name("WithParticles")->Unit(benchmark::kMicrosecond);

void BM_WithoutParticles(benchmark::State& state) {
  Tank tank;
  for (auto _ : state) tank.Step(false);
}
BENCHMARK(BM_WithoutParticles)->Name("WithoutParticles")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-16s %16s %16s %10s\n", "5,000 particles", "with us", "without us", "ratio");
  std::printf("%-16s %16.1f %16.1f %10.2f\n", "", reporter.times["WithParticles"], reporter.times["WithoutParticles"],
              reporter.Ratio("WithParticles", "WithoutParticles"));
  benchmark::Shutdown();
  return 0;
}
