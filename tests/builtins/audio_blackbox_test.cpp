// The audio built-ins through the built runner: a room's creation code
// streams an Ogg file, makes a buffer sound from a script buffer (which may
// not be deleted meanwhile), asks for a play queue with bad channels and for
// the recorders; the same code with "-noaudio" leaves every result as the
// interpreter preset it; the legacy system plays a sound added from a file
// and reports a missing one.
#include <gtest/gtest.h>

#include <string>

#include "blackbox_calls.h"
#include "gamedata/writer.h"
#include "support/runner_process.h"

namespace audio_blackbox_test {

using namespace blackbox;

namespace {

// The options word with the new sound system selected (flag 2 of the
// options), and the one Ogg fixture beside the game.
void AddAudioChunks(TestGame& game, bool newSystem) {
  game.AddChunks([newSystem](gamedata::Writer& w) {
    gamedata::Options options;
    if (newSystem) options.flags = uint64_t{1} << 2;
    w.AddOptn(options);
  });
  game.AddFile("music.ogg", std::string(VD_AUDIO_FIXTURE_DIR) + "/tone1k_stereo.ogg");
}

std::string AudioCode() {
  return Store("s", "audio_create_stream", {S("music.ogg")}) + Show("string", {G("s")}) +
         Store("i", "audio_play_sound", {G("s"), N(1), N(0)}) + Show("string", {G("i")}) +
         Show("audio_is_playing", {G("i")}) + Show("audio_system", {}) +
         Store("b", "buffer_create", {N(1000), N(0), N(1)}) +
         Store("snd", "audio_create_buffer_sound", {G("b"), N(1), N(500), N(0), N(0), N(0)}) +
         Show("string", {G("snd")}) + Show("audio_sound_length", {G("snd")}) +
         Do("buffer_delete", {G("b")}) + Show("buffer_exists", {G("b")}) +
         Show("audio_free_buffer_sound", {G("snd")}) + Do("buffer_delete", {G("b")}) +
         Show("buffer_exists", {G("b")}) + Show("audio_create_play_queue", {N(1), N(1000), N(5)}) +
         Show("audio_get_recorder_count", {}) + Show("cd_present", {}) + Show("MCI_command", {S("open cdaudio")});
}

TEST(AudioBlackBox, StreamsBufferSoundsAndQueriesThroughTheRunner) {
  TestGame game;
  AddAudioChunks(game, true);
  game.RoomCreationCode(AudioCode());
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "300000\n400001\n1\n1\n100000\n1\n1\n1\n0\n-1\n0\n0\n\n") << run.log;
  EXPECT_NE(run.log.find("Cannot delete buffer, it's in use"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"),
            std::string::npos)
      << run.log;
}

TEST(AudioBlackBox, NoAudioLeavesEveryAudioResultAsPreset) {
  TestGame game;
  AddAudioChunks(game, true);
  game.RoomCreationCode(AudioCode());
  const RunnerRun run = game.Run({"-noaudio"});
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // The audio rows write nothing (the interpreter's 0 stays, where the
  // queue with bad channels would give -1); no buffer sound took the
  // buffer, so it is deleted at once.
  EXPECT_EQ(run.output, "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n\n") << run.log;
  EXPECT_EQ(run.log.find("Cannot delete buffer"), std::string::npos) << run.log;
}

TEST(AudioBlackBox, TheLegacySystemPlaysAddedSoundsAndReportsAMissingOne) {
  TestGame game;
  AddAudioChunks(game, false);
  game.AddFile("hit.wav", std::string(VD_AUDIO_FIXTURE_DIR) + "/sine1k_mono16.wav");
  game.RoomCreationCode(Show("audio_system", {}) + Show("sound_add", {S("hit.wav"), N(0), N(1)}) +
                        Do("sound_play", {N(0)}) + Show("sound_isplaying", {N(0)}) +
                        Show("sound_add", {S("none.wav"), N(0), N(1)}) + Do("sound_play", {N(3)}) +
                        Show("sound_isplaying", {N(3)}));
  const RunnerRun run = game.Run();
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  EXPECT_EQ(run.output, "0\n0\n1\n-1\n0\n") << run.log;
  EXPECT_NE(run.log.find("Sound does not exist."), std::string::npos) << run.log;
}

}  // namespace
}  // namespace audio_blackbox_test
