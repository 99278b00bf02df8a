// The sound layer's start-up, frame tick and shut-down, and its places in
// the program's service tables.
#include "audio/sound_layer.h"

#include <string>

#include "audio/al.h"
#include "audio/alc_output.h"
#include "audio/alut.h"
#include "audio/audio_functions.h"
#include "audio/audio_group.h"
#include "audio/audio_queue.h"
#include "audio/audio_system.h"
#include "audio/media_player.h"
#include "audio/ogg_audio.h"
#include "audio/sound_legacy.h"
#include "core/console.h"
#include "core/instance_link.h"
#include "core/sound_link.h"
#include "data/prepare_game.h"
#include "run/command_line.h"
#include "run/main_loop.h"
#include "run/runner.h"

SoundHardware* g_pSoundHardware = nullptr;

namespace {

// Opens the library on the chosen output, or on the null output for a
// headless run that has not chosen one; the choice is kept for later runs.
void OpenLibrary() {
  const AlcOutputChoice chosen = ALC_GetOutput();
  if (!g_RunnerOptions.headless || chosen.kind != AlcOutputKind::Sdl) {
    alutInit(nullptr, nullptr);
    return;
  }
  const std::string wavPath = chosen.wavPath != nullptr ? chosen.wavPath : "";
  AlcOutputChoice headless = chosen;
  headless.kind = AlcOutputKind::Null;
  ALC_SetOutput(headless);
  alutInit(nullptr, nullptr);
  AlcOutputChoice back = chosen;
  back.wavPath = wavPath.c_str();
  ALC_SetOutput(back);
}

}  // namespace

void SoundHardware::Init() {
  if (Audio_NoAudio()) return;
  m_initialised = true;
  g_Music.name[0] = '\0';
  OpenLibrary();
  SoundHardware_CheckError();
}

void SoundHardware::Quit() {
  if (Audio_NoAudio() || !m_initialised) return;
  // The audio system (and the Ogg player's threads) go before the context,
  // and so do the legacy hardware sounds and the music's source.
  Audio_Quit();
  Audio_FreeRecorders();
  Sound_ClearSlots();
  MP3_Stop();
  MP3_Reset();
  alutExit();
  m_initialised = false;
}

void SoundHardware_CheckError() {
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output("AL Error : %08x(%d)\n", error, error);
  const ALenum utility = alutGetError();
  if (utility != ALUT_ERROR_NO_ERROR) g_RunnerLog->Output("ALUT Error : %s\n", alutGetErrorString(utility));
}

void Sound_LayerInit() {
  if (g_pSoundHardware != nullptr) {
    g_pSoundHardware->Quit();
    delete g_pSoundHardware;
  }
  g_pSoundHardware = new SoundHardware();
  g_pSoundHardware->Init();
  Sound_ClearSlots();
  Audio_Init();
}

void Sound_LayerTick() {
  if (Audio_NoAudio()) return;
  const bool profiled = g_ProfilerActive;
  if (profiled) Profiler_BeginSample(6, 17);
  if (g_pSoundHardware != nullptr) g_pSoundHardware->Tick();
  Audio_Tick();
  if (profiled) Profiler_EndSample();
}

void Sound_LayerQuit() {
  if (g_pSoundHardware == nullptr) return;
  g_pSoundHardware->Quit();
  delete g_pSoundHardware;
  g_pSoundHardware = nullptr;
}

void Audio_DrawSyncDebug() {
  if (COggAudio* ogg = Audio_GetOggPlayer()) ogg->DrawSyncDebug();
}

void Audio_Install() {
  Audio_RegisterChunks();
  AudioFunctions_Install();
}
