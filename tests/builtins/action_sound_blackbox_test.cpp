// The action library's sound actions through the built runner, with the new
// and the legacy audio system: a sound plays and is seen playing, a legacy
// one stops, a missing legacy sound is reported; the CD actions without a
// disc.
#include <gtest/gtest.h>

#include <string>

#include "blackbox_calls.h"
#include "gamedata/writer.h"
#include "support/runner_process.h"

namespace action_sound_blackbox_test {

using namespace blackbox;

namespace {

void AddOptions(TestGame& game, bool newSystem) {
  game.AddChunks([newSystem](gamedata::Writer& w) {
    gamedata::Options options;
    if (newSystem) options.flags = uint64_t{1} << 2;
    w.AddOptn(options);
  });
}

TEST(ActionSoundBlackBox, TheNewSystemPlaysAndStopsEveryInstance) {
  TestGame game;
  AddOptions(game, true);
  game.AddFile("music.ogg", std::string(VD_AUDIO_FIXTURE_DIR) + "/tone1k_stereo.ogg");
  game.RoomCreationCode(Store("s", "audio_create_stream", {S("music.ogg")}) + Show("action_if_sound", {G("s")}) +
                        Do("action_sound", {G("s"), N(1)}) + Do("action_sound", {G("s"), N(0)}) +
                        Show("action_if_sound", {G("s")}) + Do("action_end_sound", {G("s")}) +
                        Show("action_cd_present", {}) +
                        Do("action_cd_play", {N(1), N(2)}) + Do("action_cd_pause", {}) +
                        Show("action_cd_playing", {}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // No disc: the CD actions do nothing and answer 0. (A stopped voice
  // ends in the mixer's next pass, so it is not asked for at once.)
  EXPECT_EQ(run.output, "0\n1\n0\n0\n") << run.log;
}

TEST(ActionSoundBlackBox, TheLegacySystemPlaysAndReportsAMissingSound) {
  TestGame game;
  AddOptions(game, false);
  game.AddFile("hit.wav", std::string(VD_AUDIO_FIXTURE_DIR) + "/sine1k_mono16.wav");
  game.RoomCreationCode(Show("sound_add", {S("hit.wav"), N(0), N(1)}) + Do("action_sound", {N(0), N(1)}) +
                        Show("action_if_sound", {N(0)}) + Do("action_end_sound", {N(0)}) +
                        Show("action_if_sound", {N(0)}) + Do("action_sound", {N(3), N(0)}) +
                        Do("action_end_sound", {N(3)}) + Show("action_if_sound", {N(3)}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "0\n1\n0\n0\n") << run.log;
  EXPECT_NE(run.log.find("Trying to play non-existing sound."), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Trying to stop non-existing sound."), std::string::npos) << run.log;
}

}  // namespace
}  // namespace action_sound_blackbox_test
