// Voices: the choice and the stealing, instance ids, fade-out stops, the
// channel count, pausing, streams made from files, and what a stream played
// on a voice sounds like.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_system_fixture.h"

namespace audio_voice_test {

using namespace audio_test;

namespace {

TEST_F(AudioSystem, StartUpMakesThePoolAndTheFirstPlayGetsTheFirstInstanceId) {
  ASSERT_TRUE(StartDefault());
  EXPECT_EQ(g_AudioSystem.poolSize, 128);
  EXPECT_NE(Audio_GetOggPlayer(), nullptr);
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1.0, 0), 400001);
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1.0, 0), 400002);
  EXPECT_EQ(SourceInt(Voice(0), AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(SourceInt(Voice(0), AL_SOURCE_RELATIVE), 1);
  EXPECT_EQ(SourceFloat(Voice(0), AL_MAX_DISTANCE), 100000.0f);
}

TEST_F(AudioSystem, AFullPoolStealsOnlyAStrictlyLowerPriority) {
  ASSERT_TRUE(StartDefault());
  for (int i = 0; i < 128; ++i) ASSERT_EQ(Audio_PlaySoundSimple(0, 5.0, 1), 400001 + i);
  // An equal priority steals nothing, and spends no instance id.
  EXPECT_EQ(Audio_PlaySoundSimple(0, 5.0, 0), -1);
  const int32_t id = Audio_PlaySoundSimple(0, 6.0, 0);
  EXPECT_EQ(id, 400129);
  EXPECT_EQ(Voice(0)->instanceId, id);
  EXPECT_FALSE(Audio_IsPlaying(400001));
  EXPECT_TRUE(Audio_IsPlaying(400002));
  // A voice fading out is the first one taken.
  Audio_StopSound(400050);
  EXPECT_EQ(Voice(49)->priority, AUDIO_STOPPING_PRIORITY);
  EXPECT_EQ(Audio_PlaySoundSimple(0, 0.0, 0), 400130);
  EXPECT_EQ(Voice(49)->instanceId, 400130);
}

TEST_F(AudioSystem, AStreamedVoiceIsNeverStolenForAnUncompressedSound) {
  ASSERT_TRUE(StartDefault());
  for (int i = 0; i < 128; ++i) ASSERT_GT(Audio_PlaySoundSimple(1, 0.0, 1), 0);
  EXPECT_EQ(Audio_PlaySoundSimple(0, 100.0, 0), -1);
  // A streamed sound may take one.
  EXPECT_EQ(Audio_PlaySoundSimple(1, 100.0, 0), 400129);
  EXPECT_EQ(Voice(0)->instanceId, 400129);
}

TEST_F(AudioSystem, AFadeOutStopEndsInTheSecondTick) {
  ASSERT_TRUE(StartDefault());
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 1);
  Audio_StopSound(id);
  // The instance is gone at once; the sound plays on at gain 0.
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_TRUE(Audio_IsPlaying(0));
  EXPECT_EQ(SourceFloat(Voice(0), AL_GAIN), 0.0f);
  Audio_StopSound(id);  // a second stop finds nothing
  EXPECT_EQ(Voice(0)->stopping, 1);
  Audio_Tick();
  EXPECT_TRUE(Audio_IsPlaying(0));
  Audio_Tick();
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_EQ(Voice(0)->active, 0);
  EXPECT_EQ(SourceInt(Voice(0), AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(SourceInt(Voice(0), AL_BUFFER), 0);
}

TEST_F(AudioSystem, AStoppedStreamPlaysNoMoreFromTheStop) {
  ASSERT_TRUE(StartDefault());
  const int32_t stream = Audio_CreateStream("music.ogg");
  // A fade-out stop: the stream plays on through the first tick; the second
  // stops it, and from then neither its id nor the instance plays, though the
  // voice waits for the stream pass to close its channel.
  const int32_t faded = Audio_PlaySoundSimple(stream, 1.0, 1);
  StreamPasses();
  Audio_StopSound(stream);
  Audio_Tick();
  EXPECT_TRUE(Audio_IsPlaying(stream));
  Audio_Tick();
  EXPECT_EQ(Voice(0)->active, 1);
  EXPECT_FALSE(Audio_IsPlaying(stream));
  EXPECT_FALSE(Audio_IsPlaying(faded));
  // A stop at once (as a steal or a destroyed stream makes one): on the
  // instance and on the sound.
  const int32_t id = Audio_PlaySoundSimple(2, 1.0, 1);
  StreamPasses();
  ASSERT_TRUE(Audio_IsPlaying(id));
  Audio_StopVoice(Audio_FindVoice(id), true);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_FALSE(Audio_IsPlaying(2));
  EXPECT_FALSE(Audio_SoundExists(id));
  // Released once the channels have closed; a new play plays again.
  StreamPasses();
  Audio_Tick();
  EXPECT_EQ(Voice(0)->active, 0);
  EXPECT_EQ(Voice(1)->active, 0);
  const int32_t again = Audio_PlaySoundSimple(stream, 1.0, 1);
  EXPECT_TRUE(Audio_IsPlaying(again));
  EXPECT_TRUE(Audio_IsPlaying(stream));
}

TEST_F(AudioSystem, ChannelCountsRoundUpToFourAndTheSameCountStopsNothing) {
  ASSERT_TRUE(StartDefault());
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 1);
  Audio_SetChannelCount(128);
  EXPECT_TRUE(Audio_IsPlaying(id));
  EXPECT_FALSE(log.Has("Audio setting channel count"));
  const struct {
    int32_t asked, made;
  } rows[] = {{1, 4}, {2, 4}, {5, 8}, {7, 8}, {128, 128}, {-3, 4}};
  for (const auto& r : rows) {
    Audio_SetChannelCount(r.asked);
    EXPECT_EQ(g_AudioSystem.poolSize, r.made) << r.asked;
    EXPECT_EQ(g_AudioSystem.maxVoices, r.made);
    EXPECT_TRUE(g_AudioSystem.voices.empty());
  }
  EXPECT_TRUE(log.Has("Audio setting channel count to 4\n"));
  EXPECT_FALSE(Audio_IsPlaying(id));
  // A rebuilt pool plays again, on voices from the start of the list.
  Audio_SetChannelCount(4);
  EXPECT_GT(Audio_PlaySoundSimple(1, 1.0, 0), 0);
  EXPECT_EQ(Voice(0)->sourceIndex, 0);
}

TEST_F(AudioSystem, ARebuiltPoolLeavesNoVoiceOnAnEmitter) {
  ASSERT_TRUE(StartDefault());
  const int32_t emitter = Audio_CreateEmitter();
  ASSERT_GT(Audio_PlaySound(emitter, 1, 1, 1.0), 0);
  Audio_SetChannelCount(8);
  // The emitter's list held the deleted voice: the update must not reach it.
  Audio_Tick();
  for (const SAudioVoice* voice : Audio_GetEmitter(emitter)->voices) EXPECT_EQ(voice, nullptr);
}

TEST_F(AudioSystem, PlaysThatStartNothingAnswerMinusOneAndSpendNoId) {
  ASSERT_TRUE(StartDefault());
  // A sound whose WAV image could not be made into a buffer.
  g_AudioSystem.assets[0]->libraryBuffer = 0;
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1.0, 0), -1);
  EXPECT_EQ(Audio_PlaySoundSimple(7, 1.0, 0), 0);
  EXPECT_TRUE(log.Has("Error: no sound exists for soundid 7\n"));
  EXPECT_EQ(Audio_PlaySoundSimple(1, 1.0, 0), 400001);
  // With the old system nothing plays.
  Audio_SetNewSystem(false);
  EXPECT_EQ(Audio_PlaySoundSimple(1, 1.0, 0), -1);
}

TEST_F(AudioSystem, PauseAndResumeABufferVoice) {
  ASSERT_TRUE(StartDefault());
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 1);
  Audio_PauseSound(0);
  EXPECT_TRUE(Audio_IsPaused(id));
  EXPECT_TRUE(Audio_IsPlaying(id));
  Audio_ResumeAll();
  EXPECT_FALSE(Audio_IsPaused(id));
  EXPECT_EQ(SourceInt(Voice(0), AL_SOURCE_STATE), AL_PLAYING);
  Audio_PauseAll();
  Audio_ResumeSound(id);
  EXPECT_EQ(SourceInt(Voice(0), AL_SOURCE_STATE), AL_PLAYING);
}

// ---------------------------------------------------------------- streams

TEST_F(AudioSystem, StreamsComeFromTheSaveAreaOrTheGameFolderAndAreFreedWhenNoChannelPlaysThem) {
  ASSERT_TRUE(StartDefault());
  EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
  EXPECT_TRUE(log.Has("audio_create_stream : could not file file 'missing.ogg'\n"));
  const int32_t stream = Audio_CreateStream("music.ogg");
  EXPECT_EQ(stream, 300000);
  EXPECT_TRUE(log.Has("create stream 300000\n"));
  const SAudioSound* record = Audio_GetSound(stream);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record->streamPath), folder.path() + "/music.ogg");
  EXPECT_EQ(Audio_GetType(stream), 1);

  const int32_t id = Audio_PlaySoundSimple(stream, 1.0, 1);
  ASSERT_EQ(id, 400001);
  StreamPasses();
  EXPECT_EQ(SourceInt(Voice(0), AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(Audio_DestroyStream(stream), 1);
  // The id names nothing at once; the slot waits for the channel to stop.
  EXPECT_EQ(Audio_GetSound(stream), nullptr);
  EXPECT_EQ(Audio_CreateStream("music.ogg"), 300001);
  StreamPasses();
  Audio_Tick();
  EXPECT_EQ(Voice(0)->active, 0);
  EXPECT_EQ(g_AudioSystem.streams[0], nullptr);
  EXPECT_EQ(Audio_CreateStream("music.ogg"), 300000);
  const struct {
    int32_t id, result;
  } destroys[] = {{299999, -1}, {400000, -1}, {300005, -1}, {300001, 1}};
  for (const auto& d : destroys) EXPECT_EQ(Audio_DestroyStream(d.id), d.result) << d.id;
  EXPECT_TRUE(log.Has("audio_destroy_stream : Invalid stream id: 400000\n"));
}

TEST_F(AudioSystem, AStreamedAssetFindsItsFileWhenFirstPlayed) {
  ASSERT_TRUE(StartDefault());
  SAudioSound* music = Audio_GetSound(2);
  EXPECT_EQ(music->streamPath, nullptr);
  EXPECT_EQ(Audio_PlaySoundSimple(2, 1.0, 0), 400001);
  ASSERT_NE(music->streamPath, nullptr);
  EXPECT_EQ(std::string(music->streamPath), folder.path() + "/music.ogg");
  EXPECT_EQ(Voice(0)->streamed, 1);
}

class AudioToWav : public AudioSystem {
 public:
  std::vector<int16_t> Left() {
    Sound_LayerQuit();  // closes the file
    return audio_files::WavLeftChannel(path);
  }
  std::string path = folder.File("out.wav");
};

TEST_F(AudioToWav, AStreamPlayedOnAVoiceCarriesTheFixturesTone) {
  ASSERT_TRUE(StartDefault(AlcOutputKind::WavFile, path.c_str()));
  const int32_t stream = Audio_CreateStream("music.ogg");
  const int32_t id = Audio_PlaySoundSimple(stream, 1.0, 0);
  ASSERT_GT(id, 0);
  // Half a second as it is, then half a second at half the gain.
  for (int i = 0; i < 40; ++i) {
    if (i == 20) Audio_SoundGain(id, 0.5f, 0);
    StreamPasses();
    Audio_Tick();
    Render(1200);
  }
  EXPECT_TRUE(Audio_IsPlaying(id));
  const std::vector<int16_t> left = Left();
  ASSERT_EQ(left.size(), 48000u);
  // 1 kHz: an upward zero crossing every 48 frames.
  std::vector<size_t> crossings;
  for (size_t i = 1200; i < left.size(); ++i) {
    if (left[i - 1] < 0 && left[i] >= 0) crossings.push_back(i);
  }
  ASSERT_GE(crossings.size(), 900u);
  const double period = static_cast<double>(crossings.back() - crossings.front()) / (crossings.size() - 1);
  EXPECT_NEAR(48000.0 / period, 1000.0, 10.0);
  auto rms = [&left](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(left[i]) * left[i];
    return std::sqrt(sum / static_cast<double>(to - from));
  };
  const double loud = rms(4800, 24000);
  EXPECT_GT(loud, 5000.0);
  EXPECT_NEAR(rms(28800, 48000) / loud, 0.5, 0.01);
}

}  // namespace
}  // namespace audio_voice_test
