// Gains at once and as fades, pitch, lengths, track positions and the
// queries on ids of every kind.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/al_records.h"
#include "audio_system_fixture.h"
#include "core/console.h"
#include "core/random.h"
#include "support/room_speed.h"

using namespace audio_test;

namespace {

TEST_F(AudioSystem, FadesCountFramesOfTheRoomOrGameSpeed) {
  const struct {
    int32_t rate;  // room speed; -1 no room
    bool layerFormat;
    float gameSpeed;
    int32_t ms, frames;
  } rows[] = {{60, false, 0, 1000, 62}, {60, false, 0, 10, 1},   {60, false, 0, -5, 1},
              {-1, false, 0, 1000, 30}, {30, true, 50, 1000, 50}, {0, false, 0, 2000, 2}};
  const GameSpeed saved = g_GameSpeed;
  CurrentRoomSpeed room(-1);
  for (const auto& r : rows) {
    room.Set(r.rate);
    g_LayerFormat = r.layerFormat;
    g_GameSpeed.fps = r.gameSpeed;
    EXPECT_EQ(Audio_FadeFrames(r.ms), r.frames) << r.rate << " " << r.ms;
  }
  g_LayerFormat = false;
  g_GameSpeed = saved;
}

TEST_F(AudioSystem, AGainSetAtOnceMayPassOneAFadeStopsAtOne) {
  ASSERT_TRUE(StartDefault());
  const CurrentRoomSpeed room(60);
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 1);
  Audio_SoundGain(0, 2.0f, 0);
  EXPECT_EQ(Audio_GetSoundGain(0), 2.0f);
  EXPECT_EQ(SourceFloat(Voice(0), AL_GAIN), 2.0f);
  Audio_SoundGain(0, 0.5f, 0);
  // Once more changes nothing (the source's gain is left as a test sets it).
  alSourcef(Audio_VoiceSource(Voice(0)), AL_GAIN, 0.9f);
  Audio_SoundGain(0, 0.5f, 0);
  EXPECT_EQ(SourceFloat(Voice(0), AL_GAIN), 0.9f);
  // A fade to 2.0 over 50 ms (3 frames) ends held at 1.0.
  Audio_SoundGain(0, 2.0f, 50);
  EXPECT_EQ(g_AudioSystem.assets[0]->gainFrames, 3);
  for (int i = 0; i < 4; ++i) Audio_Tick();
  EXPECT_EQ(Audio_GetSoundGain(0), 1.0f);
  EXPECT_EQ(g_AudioSystem.assets[0]->gainFrames, 0);
  // A negative gain is 0; the instance's own fade.
  Audio_SoundGain(id, -1.0f, 0);
  EXPECT_EQ(Audio_GetSoundGain(id), 0.0f);
  EXPECT_EQ(SourceFloat(Voice(0), AL_GAIN), 0.0f);
  Audio_SoundGain(id, 1.0f, 1000);
  Audio_Tick();
  EXPECT_NEAR(Audio_GetSoundGain(id), 1.0f / 62, 1e-6);
  EXPECT_NEAR(SourceFloat(Voice(0), AL_GAIN), 1.0f / 62, 1e-6);
  EXPECT_EQ(Audio_GetSoundGain(12345), 0.0f);
}

TEST_F(AudioSystem, AStreamsGainFadesOverItsFramesAndReachesItsVoice) {
  ASSERT_TRUE(StartDefault());
  const CurrentRoomSpeed room(60);
  const int32_t stream = Audio_CreateStream("music.ogg");
  Audio_PlaySoundSimple(stream, 1.0, 1);
  StreamPasses();
  // 1000 ms at 60 frames a second: 62 frames down to 0.
  Audio_SoundGain(stream, 0.0f, 1000);
  Audio_Tick();
  EXPECT_NEAR(Audio_GetSoundGain(stream), 1.0f - 1.0f / 62, 1e-6);
  EXPECT_NEAR(SourceFloat(Voice(0), AL_GAIN), 1.0f - 1.0f / 62, 1e-6);
  for (int i = 0; i < 70; ++i) Audio_Tick();
  // 62 steps of the rounded step: within a rounding of 0.
  EXPECT_NEAR(Audio_GetSoundGain(stream), 0.0f, 1e-5);
  EXPECT_NEAR(SourceFloat(Voice(0), AL_GAIN), 0.0f, 1e-5);
  EXPECT_EQ(Audio_GetSound(stream)->gainFrames, 0);
  // A streamed asset fades the same way.
  Audio_SoundGain(2, 0.5f, 50);
  for (int i = 0; i < 3; ++i) Audio_Tick();
  EXPECT_NEAR(Audio_GetSoundGain(2), 0.5f, 1e-6);
}

TEST_F(AudioSystem, PitchIsHeldToItsRange) {
  ASSERT_TRUE(StartDefault());
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 1);
  Audio_SoundPitch(0, 0.0f);
  EXPECT_EQ(Audio_GetSoundPitch(0), 0.0039f);
  Audio_SoundPitch(0, 1000.0f);
  EXPECT_EQ(Audio_GetSoundPitch(0), 256.0f);
  EXPECT_EQ(SourceFloat(Voice(0), AL_PITCH), 256.0f);
  Audio_SoundPitch(id, 2.0f);
  EXPECT_EQ(Audio_GetSoundPitch(id), 2.0f);
  EXPECT_EQ(Audio_GetSoundPitch(0), 256.0f);
  EXPECT_EQ(SourceFloat(Voice(0), AL_PITCH), 2.0f);
  EXPECT_EQ(Audio_GetSoundPitch(123), 1.0f);
}

TEST_F(AudioSystem, QueriesOnEveryKindOfId) {
  ASSERT_TRUE(StartDefault());
  const int32_t stream = Audio_CreateStream("music.ogg");
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 1);
  EXPECT_TRUE(Audio_SoundExists(0));
  EXPECT_TRUE(Audio_SoundExists(id));
  EXPECT_FALSE(Audio_SoundExists(stream));
  EXPECT_FALSE(Audio_SoundExists(3));
  EXPECT_STREQ(Audio_GetName(id), "snd_wav");
  EXPECT_STREQ(Audio_GetName(stream), "<undefined>");
  const struct {
    int32_t id, type;
  } types[] = {{0, 0}, {1, 0}, {2, 1}, {stream, 1}, {3, -1}, {id, -1}, {100000, -1}};
  for (const auto& t : types) EXPECT_EQ(Audio_GetType(t.id), t.type) << t.id;
  // A new stream's length is unknown until its file has been read.
  EXPECT_EQ(Audio_GetSound(stream)->length, -1.0f);
  EXPECT_NEAR(Audio_SoundLength(stream), 2.0f, 1e-3);
  EXPECT_EQ(Audio_GetSound(stream)->sampleRate, 44100);
  EXPECT_NEAR(Audio_SoundLength(id), 1.0f, 1e-4);
  EXPECT_EQ(Audio_SoundLength(99), -1.0f);
  // The old system answers neutrally.
  Audio_SetNewSystem(false);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_STREQ(Audio_GetName(0), "<undefined>");
  EXPECT_EQ(Audio_GetSoundGain(0), 0.0f);
  EXPECT_EQ(Audio_SoundLength(0), -1.0f);
  Audio_SetNewSystem(true);
}

TEST_F(AudioSystem, StartPositionsAreKeptOnlyInsideTheSound) {
  ASSERT_TRUE(StartDefault());
  Audio_SetTrackPos(0, 0.25f);
  EXPECT_EQ(Audio_GetTrackPos(0), 0.25f);
  Audio_SetTrackPos(0, 1.0f);  // at the length: unchanged
  EXPECT_EQ(Audio_GetTrackPos(0), 0.25f);
  // The stream's length comes from its file, so the position is kept.
  const int32_t stream = Audio_CreateStream("music.ogg");
  Audio_SetTrackPos(stream, 1.5f);
  EXPECT_EQ(Audio_GetTrackPos(stream), 1.5f);
  Audio_SetTrackPos(200000, 1.0f);
  EXPECT_TRUE(log.Has("Error: audio_sound_set_track_position not supported on sound queues.\n"));
  // A buffer voice starts at the sound's start position.
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 0);
  EXPECT_NEAR(Audio_GetTrackPos(id), 0.25f, 1e-3);
  Audio_SetTrackPos(id, 0.5f);
  EXPECT_NEAR(Audio_GetTrackPos(id), 0.5f, 1e-3);
}

TEST_F(AudioSystem, AStreamsTrackPositionComesFromItsChannel) {
  ASSERT_TRUE(StartDefault());
  const int32_t stream = Audio_CreateStream("music.ogg");
  const int32_t id = Audio_PlaySoundSimple(stream, 1.0, 1);
  StreamPasses();
  SOggChannel* channel = Audio_GetOggPlayer()->FindChannel(0, -1);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(Audio_GetTrackPos(id), 0.0f);
  // Three stereo buffers (4096 frames each) and 100 frames into the fourth,
  // from a start at 0.5 s.
  channel->buffersConsumed = 3;
  channel->seekSeconds = 0.5f;
  AL_FindSource(alcGetCurrentContext(), Audio_VoiceSource(Voice(0)))->positionFrames = 100;
  EXPECT_NEAR(Audio_GetTrackPos(id), (3 * 4096 + 100) / 44100.0 + 0.5, 1e-5);
  // Past the length: looped, the remainder; not looped, the length.
  channel->buffersConsumed = 30;
  const double past = (30 * 4096 + 100) / 44100.0 + 0.5;
  EXPECT_NEAR(Audio_GetTrackPos(id), std::fmod(past, Audio_GetSound(stream)->length), 1e-4);
  Voice(0)->loop = 0;
  EXPECT_NEAR(Audio_GetTrackPos(id), Audio_GetSound(stream)->length, 1e-6);
  Audio_StopVoice(Voice(0), true);
  EXPECT_EQ(Audio_GetTrackPos(id), 0.0f);
}

}  // namespace
