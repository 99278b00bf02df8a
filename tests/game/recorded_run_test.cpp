// A run of the real game recorded with "-record" and played back with
// "-playback" in a later run: the playback repeats the recorded run frame by
// frame, the game's own randomness included (the game seeds its generator
// from the clock when it starts, and draws from it in the level's depth
// particles, the hero's speed lines and the enemies' timers).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/instance_lists.h"
#include "core/random.h"
#include "core/value.h"
#include "framework/framework.h"
#include "framework/script_values.h"
#include "game/level_support.h"
#include "game_constants.h"
#include "run/io_main.h"
#include "run/room_run.h"
#include "support/code_row.h"
#include "support/game_run.h"

namespace {

using test_support::GameRun;

constexpr int32_t kRecordedSteps = 200;
constexpr int32_t kKeyRight = 39, kKeyRun = 17, kKeyJump = 16;

// What a frame of the run shows.
struct ShownFrame {
  int32_t room = -1;
  double heroX = NAN, heroY = NAN;
  int32_t instances = 0;
  std::vector<uint32_t> generator;  // seed, sixteen words, position
  double particleX = NAN;           // the first depth particle
  double lineY = NAN;               // the hero's first speed line
  int64_t alarms = 0;               // every instance's alarms, weighted by place
};

double FirstEntry(CInstance* instance, int32_t slot) {
  game::Value entry;
  if (!Value_GetIndexed(entry.get(), game::Slot(instance, slot), 0)) return NAN;
  return GameRun::Real(entry.get());
}

ShownFrame Shown() {
  ShownFrame f;
  f.room = Run_RoomIndex;
  const std::vector<CInstance*> heroes = GameRun::Instances(game::obj::obj_player);
  if (heroes.size() == 1) {
    f.heroX = heroes[0]->x;
    f.heroY = heroes[0]->y;
    f.lineY = FirstEntry(heroes[0], game::iv::line_y);
  }
  for (CInstance* p : GameRun::Instances(game::obj::obj_particles)) f.particleX = FirstEntry(p, game::iv::part_x);
  for (CInstance* i = Run_ActiveList()->first; i != nullptr; i = i->m_next) {
    if (i->m_marked != 0) continue;
    ++f.instances;
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) f.alarms += int64_t{i->alarm[a]} * (a + 1) * f.instances;
  }
  const SRandomState r = Random_Save();
  f.generator.assign(r.words, r.words + 16);
  f.generator.push_back(r.seed);
  f.generator.push_back(r.index);
  return f;
}

// NaN-safe: two unset values are the same.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

std::string Differences(const ShownFrame& a, const ShownFrame& b) {
  std::string out;
  auto say = [&](bool same, const std::string& what) {
    if (!same) out += " " + what;
  };
  say(a.room == b.room, "room");
  say(Same(a.heroX, b.heroX) && Same(a.heroY, b.heroY), "hero position");
  say(a.instances == b.instances, "instance count");
  say(a.generator == b.generator, "random generator");
  say(Same(a.particleX, b.particleX), "depth particle");
  say(Same(a.lineY, b.lineY), "speed line");
  say(a.alarms == b.alarms, "alarms");
  return out;
}

// The scenery draws no state and costs most of a frame on the software
// renderer: the runs leave it out.
void SceneryLeftOut(CInstance*, CInstance*) {}

// One run of fv1 with the options' words, the frames it showed after each
// step; `input(step)` sends live input after a step.
std::vector<ShownFrame> RunFv1(GameRun& run, const std::vector<std::string>& words,
                               const std::function<void(int32_t)>& input) {
  test_support::CodeRow scenery("vdl_Object_obj_parallax_Draw_0", &SceneryLeftOut);
  level_test::CopySounds(run);
  run.WriteGameFile("controls.dat", R"({"input": {"keyboard": {"jump": 16}, "gamepad": {"jump": 32769}}})");
  std::vector<ShownFrame> frames;
  GameRun::Options o;
  o.from_file = true;
  o.room = game::rm::fv1;
  o.steps = kRecordedSteps;
  o.arguments = words;
  o.after_step = [&](int32_t step) {
    frames.push_back(Shown());
    if (input) input(step);
  };
  EXPECT_EQ(run.Run(o), 0);
  return frames;
}

TEST(RecordedRun, APlaybackOfTheGameRepeatsTheRecordedRunFrameByFrame) {
  const SRandomState before = Random_Save();
  GameRun recording;
  const std::string file = recording.GameFolder() + "/fv1.rec";
  // Right and run are held from step 20 (the hero takes them once the
  // level's opening has given it the controls, at about step 135), and the
  // hero jumps twice on the way.
  const std::vector<ShownFrame> recorded = RunFv1(recording, {"-record", file}, [](int32_t step) {
    if (step == 20) {
      IO_KeyDown(kKeyRight, false);
      IO_KeyDown(kKeyRun, false);
    }
    if (step == 150 || step == 180) IO_KeyDown(kKeyJump, false);
    if (step == 165 || step == 190) IO_KeyUp(kKeyJump);
  });
  ASSERT_EQ(recorded.size(), static_cast<size_t>(kRecordedSteps));
  EXPECT_GT(recorded.back().heroX, recorded.front().heroX + 150) << "the hero ran";
  EXPECT_NE(recorded.front().generator, recorded.back().generator) << "the run drew random numbers";
  ASSERT_FALSE(std::isnan(recorded.front().particleX)) << "fv1 has depth particles";

  // A different start for the generator, and live keys that the playback
  // must not see.
  Random_SetSeed(12345);
  GameRun playback;
  playback.WriteGameFile("fv1.rec", ReadFileBytes(file));
  const std::vector<ShownFrame> played =
      RunFv1(playback, {"-playback", playback.GameFolder() + "/fv1.rec"}, [](int32_t step) {
        if (step == 5) IO_KeyDown(kKeyJump, false);
      });
  ASSERT_EQ(played.size(), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) {
    const std::string differ = Differences(recorded[i], played[i]);
    ASSERT_EQ(differ, "") << "the playback differs from the recording after step " << i + 1;
  }
  Random_Restore(before);
}

}  // namespace
