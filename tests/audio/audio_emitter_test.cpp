// Emitters, the listener, listener masks and the falloff model.
#include <gtest/gtest.h>

#include "audio/al_records.h"
#include "audio_system_fixture.h"
#include "storage/ds_functions.h"

using namespace audio_test;

namespace {

TEST_F(AudioSystem, AFreedEmitterComesBackWithItsValuesAndTheNinthGrowsTheList) {
  ASSERT_TRUE(StartDefault());
  // Ids are slot numbers, handed out from the lowest free one. The list grows by eight slots at a
  // time, so three emitters already give a size of 8.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  EXPECT_EQ(g_AudioEmitters.size(), 8u);
  Audio_SetEmitterPosition(1, 10, 20, 30);
  Audio_SetEmitterGain(1, 0.5f);
  Audio_SetEmitterFalloff(1, 5, 50, 2);
  Audio_FreeEmitter(1);
  EXPECT_FALSE(Audio_EmitterExists(1));
  // A freed emitter still takes and gives values.
  EXPECT_EQ(Audio_GetEmitterGain(1), 0.5f);
  // Slot 1 is free again and lower than slot 3, so it is the one reused, with position, gain and
  // falloff as they were before the freeing.
  EXPECT_EQ(Audio_CreateEmitter(), 1);
  float x, y, z;
  Audio_GetEmitterPosition(1, &x, &y, &z);
  EXPECT_EQ(x + y + z, 60.0f);
  EXPECT_EQ(Audio_GetEmitter(1)->falloffMax, 50.0f);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  // Slots 0 to 7 are taken, so this one needs a second block of eight.
  EXPECT_EQ(Audio_CreateEmitter(), 8);
  EXPECT_EQ(g_AudioEmitters.size(), 16u);
  // Bad ids: nothing set, the neutral answers.
  Audio_SetEmitterGain(99, 0.1f);
  EXPECT_EQ(Audio_GetEmitterGain(99), 0.0f);
  // Slot 15 lies inside the grown list but no emitter was made there; 99, 40 and -1 lie outside
  // it. Both cases give the neutral answer, which is 1 for pitch and mask but 0 for gain.
  EXPECT_EQ(Audio_GetEmitterPitch(15), 1.0f);
  EXPECT_EQ(Audio_GetEmitterListenerMask(-1), 1u);
  Audio_GetEmitterVelocity(40, &x, &y, &z);
  EXPECT_EQ(x + y + z, 0.0f);
  EXPECT_FALSE(Audio_EmitterExists(12));
}

TEST_F(AudioSystem, EmitterValuesReachTheirVoices) {
  ASSERT_TRUE(StartDefault());
  const int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterPosition(e, 10, 0, 0);
  Audio_SetEmitterGain(e, 0.5f);
  // The sound's own pitch multiplies the emitter's: 0.5 times the 2.0 set below gives the source a
  // pitch of 1.0.
  g_AudioSystem.assets[0]->pitch = 0.5f;
  const int32_t id = Audio_PlaySound(e, 0, 1, 1.0);
  ASSERT_EQ(id, 400001);
  const SAudioVoice* voice = Voice(0);
  EXPECT_EQ(voice->emitter, Audio_GetEmitter(e));
  EXPECT_EQ(SourceInt(voice, AL_SOURCE_RELATIVE), 0);
  EXPECT_EQ(SourceFloat(voice, AL_GAIN), 0.5f);
  Audio_SetEmitterPitch(e, 2.0f);
  EXPECT_EQ(SourceFloat(voice, AL_PITCH), 1.0f);
  // Negative values are ignored rather than clamped, so the earlier 0.5 and 2.0 stay.
  Audio_SetEmitterGain(e, -1.0f);
  Audio_SetEmitterPitch(e, -1.0f);
  EXPECT_EQ(Audio_GetEmitterGain(e), 0.5f);
  EXPECT_EQ(Audio_GetEmitterPitch(e), 2.0f);
  Audio_SetEmitterFalloff(e, 3, 30, 4);
  // Falloff, like pitch above, reaches the source without a tick.
  EXPECT_EQ(SourceFloat(voice, AL_MAX_DISTANCE), 30.0f);
  EXPECT_EQ(SourceFloat(voice, AL_ROLLOFF_FACTOR), 4.0f);
  // Position and gain arrive with the update.
  Audio_SetEmitterPosition(e, 1, 2, 3);
  Audio_SetEmitterGain(e, 0.25f);
  Audio_Tick();
  const ALsource* s = AL_FindSource(alcGetCurrentContext(), Audio_VoiceSource(voice));
  EXPECT_EQ(s->position[1], 2.0f);
  EXPECT_EQ(SourceFloat(voice, AL_GAIN), 0.25f);
  // `e` is 0, so this names slot 1, which exists but was never handed out. Slot 50 is past the
  // list, and both plays answer -1.
  EXPECT_EQ(Audio_PlaySound(e + 1, 0, 0, 1.0), -1);
  EXPECT_TRUE(log.Has("Audio_PlaySound Attempting to play sound on inactive emitter 1\n"));
  EXPECT_EQ(Audio_PlaySound(50, 0, 0, 1.0), -1);
  // Freeing the emitter fades its voices out.
  Audio_FreeEmitter(e);
  // The voice stops counting as playing as soon as its emitter is freed, with no tick in between.
  EXPECT_FALSE(Audio_IsPlaying(id));
}

TEST_F(AudioSystem, AFinishedBufferVoiceLeavesItsEmitterButAStreamedOneStays) {
  ASSERT_TRUE(StartDefault());
  const int32_t e = Audio_CreateEmitter();
  ASSERT_GT(Audio_PlaySound(e, 0, 0, 1.0), 0);
  ASSERT_GT(Audio_PlaySound(e, 1, 0, 1.0), 0);
  SAudioEmitter* emitter = Audio_GetEmitter(e);
  ASSERT_EQ(emitter->voices.size(), 2u);
  // Stopping the sources behind the system's back looks to the next tick like sounds that ran out.
  alSourceStop(Audio_VoiceSource(Voice(0)));
  alSourceStop(Audio_VoiceSource(Voice(1)));
  Audio_Tick();
  // The slot is emptied, not erased, so the other voice keeps its index and the list its size of
  // 2.
  EXPECT_EQ(emitter->voices[0], nullptr);
  EXPECT_EQ(Voice(0)->emitter, nullptr);
  EXPECT_EQ(emitter->voices[1], Voice(1));
  // The next voice takes the empty slot.
  ASSERT_GT(Audio_PlaySound(e, 0, 0, 1.0), 0);
  EXPECT_EQ(emitter->voices.size(), 2u);
  EXPECT_EQ(emitter->voices[0], Voice(0));
}

TEST_F(AudioSystem, TheListenerAndItsMasks) {
  ASSERT_TRUE(StartDefault());
  Audio_SetListenerPosition(0, 1, 2, 3);
  // There is only listener 0. This call must change nothing, which the z of 3 rather than 9 shows
  // after the tick.
  Audio_SetListenerPosition(1, 9, 9, 9);
  Audio_SetListenerOrientation(0, 0, 0, -1, 0, 1, 0);
  Audio_Tick();
  const ALCcontext* c = alcGetCurrentContext();
  EXPECT_EQ(c->listenerPosition[2], 3.0f);
  EXPECT_EQ(c->listenerAt[2], -1.0f);
  const int32_t data = Audio_GetListenerData(0);
  const char* keys[] = {"x", "y", "z", "vx", "vy", "vz", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
  const double values[] = {1, 2, 3, 0, 0, 0, 0, 0, -1, 0, 1, 0};
  // Keys and values pair up by index. The velocity was never set and reads as zero.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(MapNumber(data, keys[i]), values[i]) << keys[i];
  EXPECT_EQ(Audio_GetListenerData(1), -1);
  const int32_t info = Audio_GetListenerInfo(0);
  EXPECT_EQ(MapText(info, "name"), "default");
  EXPECT_EQ(MapNumber(info, "mask"), 1.0);
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
  // The maps belong to the caller, who must destroy them.
  DsMap_Destroy(data);
  DsMap_Destroy(info);

  Audio_SetMasterGain(0, -2.0f);
  // Unlike an emitter's gain, a negative master gain is not ignored but becomes 0.
  EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
  Audio_SetMasterGain(0, 0.75f);
  EXPECT_EQ(c->listenerGain, 0.75f);
  EXPECT_EQ(Audio_GetMasterGain(3), 0.0f);

  // The default mask goes to later plays; a voice's own mask to its source.
  Audio_SetListenerMask(0x80000000u);
  const int32_t id = Audio_PlaySoundSimple(0, 1.0, 1);
  EXPECT_EQ(Audio_GetVoiceListenerMask(id), 2147483648u);
  Audio_SetVoiceListenerMask(id, 6);
  EXPECT_EQ(AL_FindSource(alcGetCurrentContext(), Audio_VoiceSource(Voice(0)))->listenerMask, 6u);
  // An id that names no voice answers with mask 1, not with the default set above.
  EXPECT_EQ(Audio_GetVoiceListenerMask(0), 1u);
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  // A new emitter takes the default mask in force when it is made.
  EXPECT_EQ(Audio_GetEmitterListenerMask(0), 2147483648u);
}

TEST_F(AudioSystem, FalloffModelsAndTheUnknownOne) {
  ASSERT_TRUE(StartDefault());
  const ALCcontext* c = alcGetCurrentContext();
  EXPECT_EQ(c->distanceModel, AL_INVERSE_DISTANCE);
  Audio_SetFalloffModel(4);
  EXPECT_EQ(c->distanceModel, AL_LINEAR_DISTANCE_CLAMPED);
  // An unknown number is logged and leaves the model set before it.
  Audio_SetFalloffModel(7);
  EXPECT_TRUE(log.Has("Attempting to set audio falloff to unknown model\n"));
  EXPECT_EQ(c->distanceModel, AL_LINEAR_DISTANCE_CLAMPED);
  Audio_SetFalloffModel(0);
  EXPECT_EQ(c->distanceModel, AL_NONE);
}

}  // namespace
