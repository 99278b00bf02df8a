// The game's frame cost in its busiest level: one whole game step with its
// draw pass of fv1, the view over the meadow's enemies, pulleys and coins
// with the scenery, 400 depth particles and the HUD, against the same of an
// empty 416 x 240 room (rm_ending without its ending object: the controller
// alone); and the same fv1 frame in full screen with the room rendered at
// 720 lines (1248 x 720, the port a 720-line screen gets), against the
// 240-line port. Each fv1 benchmark also counts, in one more frame after
// its timing, the fragments the frame draws per pixel of the port
// ("overdraw": how many times the room's picture is filled over). The game runs
// in-process on the offscreen GL device; each benchmark runs inside a step
// of its own run.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <unistd.h>

#include <string>

#include "builtins/direct_calls.h"
#include "core/instance.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game_constants.h"
#include "ratio_reporter.h"
#include "run/game_step.h"
#include "run/room_run.h"
#include "support/game_run.h"

namespace {

void BM_EmptyRoomFrame(benchmark::State& state) {
  for (auto _ : state) Run_GameStep();
}
BENCHMARK(BM_EmptyRoomFrame)->Unit(benchmark::kMillisecond);

// One game step counted with an occlusion query (no depth test is on, so
// every fragment drawn passes), over the port's w x h pixels.
double Overdraw(double w, double h) {
  auto gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
  auto begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
  auto end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
  auto result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
  auto drop = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
  if (gen == nullptr || begin == nullptr || end == nullptr || result == nullptr || drop == nullptr) return 0;
  GLuint query = 0;
  gen(1, &query);
  begin(GL_SAMPLES_PASSED, query);
  Run_GameStep();
  end(GL_SAMPLES_PASSED);
  GLuint fragments = 0;
  result(query, GL_QUERY_RESULT, &fragments);
  drop(1, &query);
  return fragments / (w * h);
}

void BM_Fv1BusiestFrame(benchmark::State& state) {
  for (auto _ : state) Run_GameStep();
  state.counters["overdraw"] = Overdraw(416, 240);
}
BENCHMARK(BM_Fv1BusiestFrame)->Unit(benchmark::kMillisecond);

void BM_Fv1BusiestFrameFullScreen720(benchmark::State& state) {
  for (auto _ : state) Run_GameStep();
  state.counters["overdraw"] = Overdraw(1248, 720);
}
BENCHMARK(BM_Fv1BusiestFrameFullScreen720)->Unit(benchmark::kMillisecond);

// Runs the game until `ready` says the room is set, then the benchmarks
// that `spec` names.
int RunIn(int32_t room, int32_t settle, RatioReporter& reporter, const std::string& spec,
          const char* optionsFile = test_support::GameRun::kSmallPort) {
  test_support::GameRun run;
  run.WriteGameFile("options.ini", optionsFile);
  for (const char* folder : {"/sounds", "/music"})
    symlink((std::string(VD_GAME_BUILD_DIR) + folder).c_str(), (run.GameFolder() + folder).c_str());
  test_support::GameRun::Options options;
  options.from_file = true;
  options.room = room;
  options.steps = settle + 1;
  int32_t inRoom = 0;
  options.after_step = [&](int32_t) {
    if (Run_RoomIndex != room) return;
    ++inRoom;
    if (room == game::rm::fv1 && inRoom == 1) {
      // The hero by the pulley pair and the walkers of the meadow; the
      // camera has the settling steps to follow.
      for (CInstance* hero : test_support::GameRun::Instances(game::obj::obj_player)) hero->SetPosition(2560, 192);
      for (CInstance* s : test_support::GameRun::Instances(game::obj::obj_spotlight)) s->SetPosition(2560, 192);
    }
    if (room == game::rm::rm_ending && inRoom == 1)
      for (CInstance* e : test_support::GameRun::Instances(game::obj::obj_ending)) Direct_InstanceDestroy(e, e, 0, nullptr);
    if (inRoom == settle) benchmark::RunSpecifiedBenchmarks(&reporter, spec);
  };
  return run.Run(options);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  int code = RunIn(game::rm::rm_ending, 2, reporter, "^BM_EmptyRoomFrame$");
  if (code == 0) code = RunIn(game::rm::fv1, 180, reporter, "^BM_Fv1BusiestFrame$");
  if (code == 0)
    code = RunIn(game::rm::fv1, 180, reporter, "BM_Fv1BusiestFrameFullScreen720",
                 "[Display]\nScreenSize=4\nVSync=0\nResolution=720\n");
  const RatioRow rows[] = {
      {"fv1's busiest frame over an empty room's", "BM_Fv1BusiestFrame", "BM_EmptyRoomFrame"},
      {"fv1 at 720 lines over 240 lines", "BM_Fv1BusiestFrameFullScreen720", "BM_Fv1BusiestFrame"}};
  PrintRatioTable(reporter, 44, "ratio", 8, rows, 1);
  benchmark::Shutdown();
  return code;
}
