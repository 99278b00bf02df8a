// The audio system as the runner starts it, for its tests: a game image
// written with SOND, AGRP and AUDO chunks and walked by the loader, the sound
// layer's start-up on a manual-mode output (null, or a WAV file) whose clock
// stays 0, the Ogg player's stream passes and the group loader's steps run
// by the test, and a game folder for streams and group files.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "audio/audio_emitter.h"
#include "audio/audio_functions.h"
#include "audio/audio_group.h"
#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "audio/sound_layer.h"
#include "core/async_request.h"
#include "core/builtin_registry.h"
#include "data/game_data_fixtures.h"
#include "fixture_files.h"
#include "gamedata/writer.h"
#include "run/command_line.h"
#include "run/runner_error.h"
#include "core/ds_link.h"
#include "run/runner.h"
#include "storage/ds_map.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/value_builders.h"
#include "support/temp_dir.h"

namespace audio_test {

using Bytes = std::vector<uint8_t>;

using audio_files::Fixture;
using audio_files::FixturePath;
inline const char* kWav = "sine1k_mono16.wav";      // 1 s at 44100 Hz
inline const char* kMono = "tone440_mono.ogg";      // 0.5 s, 8000 Hz
inline const char* kStereo = "tone1k_stereo.ogg";   // 2 s, 44100 Hz, 1 kHz

// A number of a ds_map by its key (NaN when the map or the key is missing),
// and a text (empty when missing).
inline double MapNumber(int32_t map, const char* key) {
  CDS_Map* m = g_DsMaps.Get(map);
  TestValue k(key);
  const SDsMapEntry* e = m != nullptr ? m->Find(k.get()) : nullptr;
  return e != nullptr && Value_Kind(&e->value) == VALUE_REAL ? e->value.real : __builtin_nan("");
}
inline std::string MapText(int32_t map, const char* key) {
  CDS_Map* m = g_DsMaps.Get(map);
  TestValue k(key);
  const SDsMapEntry* e = m != nullptr ? m->Find(k.get()) : nullptr;
  return e != nullptr && Value_Kind(&e->value) == VALUE_STRING ? e->value.str->text : "";
}

// A sound entry: its kind and the AUDO entry it takes.
inline gamedata::Sound SoundEntry(const std::string& name, uint32_t kind, int32_t audio, int32_t group = 0,
                                  float volume = 1.0f) {
  gamedata::Sound s;
  s.name = name;
  s.kind = kind;
  s.file_name = name + ".ogg";
  s.volume = volume;
  s.group = group;
  s.audio_index = audio;
  return s;
}

struct SoundImage {
  std::vector<std::optional<gamedata::Sound>> sounds;
  std::optional<std::vector<gamedata::OptString>> groups;  // nullopt: no AGRP chunk
  std::vector<gamedata::AudioEntry> audio;
  bool newSystem = true;

  Bytes Build() const {
    gamedata::Writer w;
    gamedata::Options options;
    if (newSystem) options.flags = uint64_t{1} << kOptionNewAudio;
    w.AddOptn(options);
    w.AddSond(sounds);
    if (groups) w.AddAgrp(*groups);
    w.AddAudo(audio);
    w.AddStrg();
    return w.Build();
  }
};

class AudioSystem : public ::testing::Test {
 public:
  void SetUp() override {
    ResetLoaderState();
    // The chunk readers and the Ogg player's services, as the program has
    // them.
    Audio_Install();
    g_RunnerOptions.noAudio = false;
    g_RunnerOptions.headless = false;
    // The runner's error display writes its texts to the log, with no
    // dialog.
    g_RunnerOptions.noErrors = true;
    RunnerError_Reset();
    s_saved = g_pfnAluClock;
    g_pfnAluClock = [] { return int64_t{0}; };
    g_AudioSystem.manualStreamPasses = true;
    g_AudioGroups.SetManualLoading(true);
    Runner_SetGameDirectory(folder.path().c_str());
  }
  void TearDown() override {
    Sound_LayerQuit();
    Async_FreeAll();
    // What a run without the sound layer's start-up left.
    Audio_FreeAllSounds();
    g_AudioGroups.Clear();
    g_AudioSystem.manualStreamPasses = false;
    g_AudioGroups.SetManualLoading(false);
    g_pfnAluClock = s_saved;
    ALC_SetOutput(AlcOutputChoice{});
    Runner_SetGameDirectory(nullptr);
    g_RunnerOptions = SRunnerOptions{};
    RunnerError_Reset();
    ResetLoaderState();
  }

  // Walks the image (its sounds become the asset list), then starts the
  // sound layer on the output and prepares the sounds, as PrepareGame does.
  bool Start(const SoundImage& sounds, AlcOutputKind kind = AlcOutputKind::Null, const char* wavPath = nullptr) {
    image = std::make_unique<ExactBytes>(sounds.Build());
    const bool walked = LoadImage(*image);
    AlcOutputChoice choice;
    choice.kind = kind;
    choice.wavPath = wavPath;
    choice.manual = true;
    ALC_SetOutput(choice);
    Alu_SetLastMixTime(0);
    Alu_SetPlayStamp(0);
    Sound_LayerInit();
    Audio_Prepare();
    return walked;
  }
  // The default: one uncompressed sound (0), one Ogg sound played from
  // memory (1) and one streamed from the file "music.ogg" (2).
  bool StartDefault(AlcOutputKind kind = AlcOutputKind::Null, const char* wavPath = nullptr) {
    WriteGameFile("music.ogg", Fixture(kStereo));
    SoundImage s;
    s.sounds = {SoundEntry("snd_wav", 101, 0), SoundEntry("snd_ogg", 102, 1), SoundEntry("music", 1, -1)};
    s.audio = {Fixture(kWav), Fixture(kMono)};
    return Start(s, kind, wavPath);
  }

  void WriteGameFile(const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen((folder.path() + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  ALCdevice* Device() { return alcGetContextsDevice(alcGetCurrentContext()); }
  void Render(int32_t frames) { ASSERT_TRUE(ALC_RenderManual(Device(), frames, 0)); }
  // One pass of every stream thread that has started.
  void StreamPasses() {
    for (int t = 0; t < OGG_THREAD_COUNT; ++t) Audio_GetOggPlayer()->RunStreamPass(t);
  }
  SAudioVoice* Voice(int32_t index) { return g_AudioSystem.voices.at(static_cast<size_t>(index)); }
  ALint SourceInt(const SAudioVoice* voice, ALenum param) {
    ALint value = -12345;
    alGetSourcei(Audio_VoiceSource(voice), param, &value);
    return value;
  }
  ALfloat SourceFloat(const SAudioVoice* voice, ALenum param) {
    ALfloat value = -12345.0f;
    alGetSourcef(Audio_VoiceSource(voice), param, &value);
    return value;
  }

  test_support::ConsoleCapture log;
  TempDir folder;
  std::unique_ptr<ExactBytes> image;

 private:
  static inline int64_t (*s_saved)() = nullptr;
};

// The audio system with the audio rows (and no other built-ins) registered.
class AudioRows : public AudioSystem {
 public:
  void SetUp() override {
    AudioSystem::SetUp();
    Function_FreeAll();
    Audio_InitFunctions();
  }
  void TearDown() override {
    Function_FreeAll();
    AudioSystem::TearDown();
  }
};

}  // namespace audio_test
