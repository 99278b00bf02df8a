// The sound layer: what "-noaudio" and "-headless" open, the tick and the
// shut-down order, and its places in the program's tables.
#include <gtest/gtest.h>

#include <string>

#include "audio/alut.h"
#include "audio_system_fixture.h"
#include "core/sound_link.h"
#include "data/code_constant.h"
#include "data/prepare_game.h"
#include "run/main_loop.h"
#include "run/runner.h"

using namespace audio_test;

namespace {

// These tests start the sound layer under different runner options, tick it and shut it down, then
// check the context, the device and the global tables it leaves. Fixed functions put in place of
// the mixer's clock make the times exact: with no audio the clock would give 777, so a last mix
// time still at 0 shows that the tick did nothing.
TEST_F(AudioSystem, NoAudioOpensNothingAndNeverTicks) {
  g_RunnerOptions.noAudio = true;
  ASSERT_TRUE(StartDefault());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_FALSE(Audio_NewSystem());
  EXPECT_EQ(g_AudioSystem.pool, nullptr);
  g_pfnAluClock = [] { return int64_t{777}; };
  Sound_LayerTick();
  EXPECT_EQ(Alu_GetLastMixTime(), 0);
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1.0, 0), -1);
  EXPECT_EQ(Audio_CreateStream("music.ogg"), -1);
  Sound_LayerQuit();
  EXPECT_EQ(g_pSoundHardware, nullptr);
}

TEST_F(AudioSystem, TheTickTakesItsClockFromTheMixersClock) {
  ASSERT_TRUE(StartDefault());
  g_pfnAluClock = [] { return int64_t{5000}; };
  // The first tick finds no last mix time and sets both values; the second moves only the play
  // stamp.
  Sound_LayerTick();
  EXPECT_EQ(Alu_GetLastMixTime(), 5000);
  EXPECT_EQ(Alu_GetPlayStamp(), 5000);
  g_pfnAluClock = [] { return int64_t{9000}; };
  Sound_LayerTick();
  // The last mix time is the mixer's once set.
  EXPECT_EQ(Alu_GetLastMixTime(), 5000);
  EXPECT_EQ(Alu_GetPlayStamp(), 9000);
}

TEST_F(AudioSystem, AHeadlessRunOpensTheNullOutputAndKeepsTheChoice) {
  g_RunnerOptions.headless = true;
  image = std::make_unique<ExactBytes>(SoundImage{}.Build());
  ASSERT_TRUE(LoadImage(*image));
  // Sets the default choice first, so that the last check can tell whether the headless start
  // stored its own.
  ALC_SetOutput(AlcOutputChoice{});
  Sound_LayerInit();
  ASSERT_NE(alcGetCurrentContext(), nullptr);
  EXPECT_STREQ(Audio_GetDeviceName(), "ZIRizaDO Device");
  const auto* output = dynamic_cast<ALCdevice_output*>(Device());
  ASSERT_NE(output, nullptr);
  ASSERT_NE(output->m_deviceName, nullptr);
  EXPECT_NE(std::string(output->m_deviceName).find("via null output"), std::string::npos) << output->m_deviceName;
  // The null output is used for this opening only; the stored choice stays as it was.
  EXPECT_EQ(ALC_GetOutput().kind, AlcOutputKind::Sdl);
}

TEST_F(AudioSystem, ShutDownStopsTheSystemBeforeTheLibraryCloses) {
  ASSERT_TRUE(StartDefault());
  ASSERT_GT(Audio_PlaySoundSimple(1, 1.0, 1), 0);
  ASSERT_GT(Audio_PlaySoundSimple(0, 1.0, 1), 0);
  // Playing sounds and an emitter give the shut-down something to release in each table.
  Audio_CreateEmitter();
  Sound_LayerQuit();
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_EQ(g_AudioSystem.ogg, nullptr);
  EXPECT_TRUE(g_AudioSystem.voices.empty());
  EXPECT_TRUE(g_AudioSystem.assets.empty());
  EXPECT_TRUE(g_AudioEmitters.empty());
  // Calls made to the library after it had closed could leave an error here.
  EXPECT_EQ(alutGetError(), ALUT_ERROR_NO_ERROR);
  // The library can be opened again by the next pass.
  StartDefault();
  // Asks for an exact handle, so numbering that carried on from before the shut-down would show.
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1.0, 0), 400001);
}

TEST_F(AudioSystem, InstallRegistersTheSoundChunks) {
  Audio_Install();
  EXPECT_NE(GameData_FindChunkHandler(ChunkTag("AUDO")), nullptr);
}

}  // namespace
