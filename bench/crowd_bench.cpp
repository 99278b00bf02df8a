// A crowd of walking enemies at one point: a user level of 640 x 240 with a
// floor, the hero at his start and 0, 512 or 1,024 walkers placed at one
// spot, played in the 1x window (416 x 240) on an X display of its own
// (Xvfb, 1280 x 720), as a player sees it.
// Each benchmark times one whole game step with its frame, inside a run of
// its own, once the level has opened and settled. The floor is the same
// level without walkers; the crowd of 1,024 is also timed with the
// collision queries walking their lists instead of the spatial index,
// with every sprite drawn as its whole quad instead of the quad cut to its
// texels that are not clear, and with every sprite drawn where it repeats
// the one drawn just before it.
//
// Printed after the runs, by the clock and by the main thread's processor
// time: the crowd's frame over the floor's; the walkers' cost (frame less
// floor) at 1,024 over that at 512, which is 2 when it grows linearly; the
// lists over the index; whole quads over cut ones; every repeat drawn over
// repeats left out; and the crowd's frames per second on this core.
// Run it pinned to one core (taskset -c N) to see one core's figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game_constants.h"
#include "ratio_reporter.h"
#include "render/quads.h"
#include "run/game_step.h"
#include "run/instance_index.h"
#include "run/room_run.h"
#include "run/step_seam.h"
#include "support/game_run.h"
#include "support/level_writer.h"
#include "support/x_display.h"

namespace {

// The level opens dark but for the hero, its iris widening until about
// step 165; the steps are timed once the whole level is in sight.
constexpr int32_t kSettleSteps = 240;

// Times whole game steps.
void TimeSteps(benchmark::State& state) {
  for (auto _ : state) Run_GameStep();
  state.counters["walkers"] = static_cast<double>(state.range(0));
}

void BM_CrowdFrame(benchmark::State& state) { TimeSteps(state); }
BENCHMARK(BM_CrowdFrame)->Arg(0)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_CrowdFrameOverLists(benchmark::State& state) {
  InstanceIndex_SetEnabled(false);
  TimeSteps(state);
  InstanceIndex_SetEnabled(true);
}
BENCHMARK(BM_CrowdFrameOverLists)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_CrowdFrameWholeQuads(benchmark::State& state) {
  Graphics_SetQuadTrimming(false);
  TimeSteps(state);
  Graphics_SetQuadTrimming(true);
}
BENCHMARK(BM_CrowdFrameWholeQuads)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_CrowdFrameEveryRepeat(benchmark::State& state) {
  Graphics_SetRepeatSkipping(false);
  TimeSteps(state);
  Graphics_SetRepeatSkipping(true);
}
BENCHMARK(BM_CrowdFrameEveryRepeat)->Arg(1024)->Unit(benchmark::kMillisecond);

// Plays the level with the walkers and runs the benchmarks the filter
// names once it has settled.
int RunCrowd(const std::string& display, int32_t walkers, RatioReporter& reporter, const std::string& spec) {
  test_support::GameRun run;
  run.WriteGameFile("options.ini", "[Display]\nScreenSize=1\nVSync=0\nResolution=-1\n");
  for (const char* folder : {"/sounds", "/music"})
    symlink((std::string(VD_GAME_BUILD_DIR) + folder).c_str(), (run.GameFolder() + folder).c_str());
  test_support::LevelWriter level(run, "crowd");
  level.Room(0, 640, 240, {"fv_solid"});
  std::vector<test_support::LevelTileRecord> floor;
  for (double x = 0; x < 640; x += 16) floor.push_back({"0", x, 224, 0, 16, 8});
  level.Tiles(0, floor);
  level.Objects(0, 0, std::vector<test_support::LevelObjectRecord>(static_cast<size_t>(walkers), {"obj_mubbin", 320, 208}));
  test_support::GameRun::Options options;
  options.from_file = true;
  options.display = display;
  options.arguments = level.TestMode(0, 0);
  options.steps = 100000;
  int32_t inLevel = 0;
  options.after_step = [&](int32_t) {
    if (Run_RoomIndex != game::rm::rm_loadedlevel || inLevel > kSettleSteps) return;
    if (++inLevel != kSettleSteps) return;
    benchmark::RunSpecifiedBenchmarks(&reporter, spec);
    Run_SetRoomRequest(ROOM_REQUEST_QUIT);
    inLevel = kSettleSteps + 1;
  };
  return run.Run(options);
}

double Of(const std::map<std::string, double>& times, const char* name) {
  auto found = times.find(name);
  return found != times.end() ? found->second : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  test_support::XDisplay screen(1280, 720);
  if (screen.Name().empty()) {
    std::fprintf(stderr, "crowd bench: no X display: %s\n", screen.Error().c_str());
    return 1;
  }
  int code = 0;
  for (const auto& [walkers, spec] : {std::pair<int32_t, const char*>{0, "^BM_CrowdFrame/0$"},
                                      {512, "^BM_CrowdFrame/512$"},
                                      {1024, "^BM_CrowdFrame/1024$"},
                                      {1024, "^BM_CrowdFrameOverLists/1024$"},
                                      {1024, "^BM_CrowdFrameWholeQuads/1024$"},
                                      {1024, "^BM_CrowdFrameEveryRepeat/1024$"}}) {
    if (code == 0) code = RunCrowd(screen.Name(), walkers, reporter, spec);
  }
  std::printf("\n%-52s %8s %8s\n", "workload", "clock", "cpu");
  auto row = [&](const char* what, auto ratio) {
    const double clock = ratio(reporter.times), cpu = ratio(reporter.cpuTimes);
    if (clock > 0.0 && cpu > 0.0) std::printf("%-52s %8.2f %8.2f\n", what, clock, cpu);
  };
  const char* kFloor = "BM_CrowdFrame/0";
  const char* kHalf = "BM_CrowdFrame/512";
  const char* kCrowd = "BM_CrowdFrame/1024";
  const char* kLists = "BM_CrowdFrameOverLists/1024";
  const char* kWhole = "BM_CrowdFrameWholeQuads/1024";
  const char* kRepeats = "BM_CrowdFrameEveryRepeat/1024";
  row("1,024 walkers' frame over the floor's (no walkers)", [&](const std::map<std::string, double>& t) {
    return Of(t, kFloor) > 0 ? Of(t, kCrowd) / Of(t, kFloor) : 0.0;
  });
  row("walkers' cost at 1,024 over 512 (2: linear)", [&](const std::map<std::string, double>& t) {
    const double half = Of(t, kHalf) - Of(t, kFloor);
    return half > 0 ? (Of(t, kCrowd) - Of(t, kFloor)) / half : 0.0;
  });
  row("1,024 walkers, the lists over the index", [&](const std::map<std::string, double>& t) {
    return Of(t, kCrowd) > 0 ? Of(t, kLists) / Of(t, kCrowd) : 0.0;
  });
  row("1,024 walkers, whole quads over cut ones", [&](const std::map<std::string, double>& t) {
    return Of(t, kCrowd) > 0 ? Of(t, kWhole) / Of(t, kCrowd) : 0.0;
  });
  row("1,024 walkers, every repeat drawn over repeats left out", [&](const std::map<std::string, double>& t) {
    return Of(t, kCrowd) > 0 ? Of(t, kRepeats) / Of(t, kCrowd) : 0.0;
  });
  row("1,024 walkers' frames per second", [&](const std::map<std::string, double>& t) {
    return Of(t, kCrowd) > 0 ? 1000.0 / Of(t, kCrowd) : 0.0;
  });
  benchmark::Shutdown();
  return code;
}
