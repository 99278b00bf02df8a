// The audio built-in table and its switches, the legacy sound system behind
// the sound_ rows, the CD routines over their command seam, and the media
// player's MP3 music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_functions.h"
#include "audio/media_player.h"
#include "audio/sound_legacy.h"
#include "audio_system_fixture.h"
#include "core/builtin_registry.h"
#include "data/code_constant.h"
#include "support/room_speed.h"

using namespace audio_test;

namespace {

// The rows as the table must hold them: name, argument count, flag.
struct Row {
  const char* name;
  int32_t count;
  uint8_t flag;
};
// A row's position here is its id in the table, so a row put in the middle moves the ids of all
// rows after it. The order is compared along with the names.
const Row kExpectedRows[] = {
    {"sound_play", 1, 0}, {"sound_loop", 1, 0}, {"sound_stop", 1, 0}, {"sound_stop_all", 0, 0},
    {"sound_isplaying", 1, 0}, {"sound_volume", 2, 0}, {"sound_fade", 3, 0}, {"sound_pan", 2, 0},
    {"sound_background_tempo", 1, 0}, {"sound_global_volume", 1, 0}, {"sound_set_search_directory", 1, 0},
    {"sound_effect_set", 2, 1}, {"sound_effect_chorus", 8, 1}, {"sound_effect_compressor", 7, 1},
    {"sound_effect_echo", 6, 1}, {"sound_effect_flanger", 8, 1}, {"sound_effect_gargle", 3, 1},
    {"sound_effect_equalizer", 4, 1}, {"sound_effect_reverb", 5, 1}, {"sound_3d_set_sound_position", 4, 1},
    {"sound_3d_set_sound_velocity", 4, 1}, {"sound_3d_set_sound_distance", 3, 1}, {"sound_3d_set_sound_cone", 7, 1},
    {"cd_init", 0, 1}, {"cd_present", 0, 1}, {"cd_number", 0, 1}, {"cd_playing", 0, 1}, {"cd_paused", 0, 1},
    {"cd_track", 0, 1}, {"cd_length", 0, 1}, {"cd_track_length", 1, 1}, {"cd_position", 0, 1},
    {"cd_track_position", 0, 1}, {"cd_play", 2, 1}, {"cd_stop", 0, 1}, {"cd_pause", 0, 1}, {"cd_resume", 0, 1},
    {"cd_set_position", 1, 1}, {"cd_set_track_position", 1, 1}, {"cd_open_door", 0, 1}, {"cd_close_door", 0, 1},
    {"MCI_command", 1, 1}, {"audio_listener_position", 3, 1}, {"audio_listener_velocity", 3, 1},
    {"audio_listener_orientation", 6, 1}, {"audio_emitter_position", 4, 1}, {"audio_emitter_velocity", 4, 1},
    {"audio_system", 0, 1}, {"audio_emitter_create", 0, 1}, {"audio_emitter_free", 1, 1},
    {"audio_play_sound", 3, 1}, {"audio_play_sound_on", 4, 1}, {"audio_play_sound_at", 9, 1},
    {"audio_falloff_set_model", 1, 1}, {"audio_stop_sound", 1, 1}, {"audio_pause_sound", 1, 1},
    {"audio_resume_sound", 1, 1}, {"audio_pause_all", 0, 1}, {"audio_resume_all", 0, 1},
    {"audio_is_playing", 1, 1}, {"audio_is_paused", 1, 1}, {"audio_exists", 1, 1}, {"audio_master_gain", 1, 1},
    {"audio_emitter_exists", 1, 1}, {"audio_get_type", 1, 1}, {"audio_emitter_gain", 2, 1},
    {"audio_emitter_pitch", 2, 1}, {"audio_emitter_falloff", 4, 1}, {"audio_channel_num", 1, 1},
    {"audio_play_music", 2, 0}, {"audio_stop_music", 0, 1}, {"audio_pause_music", 0, 1},
    {"audio_resume_music", 0, 1}, {"audio_music_is_playing", 0, 1}, {"audio_music_gain", 2, 1},
    {"audio_sound_gain", 3, 1}, {"audio_sound_pitch", 2, 1}, {"audio_stop_all", 0, 1},
    {"audio_sound_length", 1, 1}, {"audio_emitter_get_gain", 1, 1}, {"audio_emitter_get_pitch", 1, 1},
    {"audio_emitter_get_x", 1, 1}, {"audio_emitter_get_y", 1, 1}, {"audio_emitter_get_z", 1, 1},
    {"audio_emitter_get_vx", 1, 1}, {"audio_emitter_get_vy", 1, 1}, {"audio_emitter_get_vz", 1, 1},
    {"audio_listener_set_position", 4, 1}, {"audio_listener_set_velocity", 4, 1},
    {"audio_listener_set_orientation", 7, 1}, {"audio_listener_get_data", 1, 1},
    {"audio_set_master_gain", 2, 1}, {"audio_get_master_gain", 1, 1}, {"audio_sound_get_gain", 1, 1},
    {"audio_sound_get_pitch", 1, 1}, {"audio_get_name", 1, 1}, {"audio_sound_set_track_position", 2, 1},
    {"audio_sound_get_track_position", 1, 1}, {"audio_group_load", 1, 0}, {"audio_group_unload", 1, 0},
    {"audio_group_is_loaded", 1, 0}, {"audio_group_load_progress", 1, 0}, {"audio_group_name", 1, 0},
    {"audio_group_stop_all", 1, 0}, {"audio_group_set_gain", 3, 0}, {"audio_create_buffer_sound", 6, 0},
    {"audio_free_buffer_sound", 1, 0}, {"audio_create_play_queue", 3, 0}, {"audio_free_play_queue", 1, 0},
    {"audio_queue_sound", 4, 0}, {"audio_start_recording", 1, 0}, {"audio_stop_recording", 1, 0},
    {"audio_get_recorder_count", 0, 0}, {"audio_get_recorder_info", 1, 0},
    {"audio_sound_get_listener_mask", 1, 1}, {"audio_sound_set_listener_mask", 2, 1},
    {"audio_emitter_get_listener_mask", 1, 1}, {"audio_emitter_set_listener_mask", 2, 1},
    {"audio_get_listener_mask", 0, 1}, {"audio_set_listener_mask", 1, 1}, {"audio_get_listener_info", 1, 1},
    {"audio_get_listener_count", 0, 1}, {"audio_create_sync_group", 1, 0}, {"audio_destroy_sync_group", 1, 0},
    {"audio_play_in_sync_group", 2, 0}, {"audio_start_sync_group", 1, 0}, {"audio_pause_sync_group", 1, 0},
    {"audio_resume_sync_group", 1, 0}, {"audio_stop_sync_group", 1, 0},
    {"audio_sync_group_get_track_pos", 1, 0}, {"audio_sync_group_debug", 1, 0},
    {"audio_sync_group_is_playing", 1, 0}, {"audio_create_stream", 1, 0}, {"audio_destroy_stream", 1, 0},
    {"audio_debug", 1, 0},
};

// Call frees the arguments it is given, so a value made here and passed to it needs no freeing by
// the test.
SValue Text(const char* text) {
  SValue v = MakeKind(VALUE_UNDEFINED);
  Value_InitString(&v, text);
  return v;
}

// Reaches the built-in functions through the table by name, as a caller of the rows would, so a
// test covers the lookup and the routine behind it together.
class AudioFunctions : public AudioRows {
 public:
  // Calls the row with numbers or texts; the result starts as `preset`.
  SValue Call(const char* name, std::vector<SValue> values = {}, double preset = -777.0) {
    BuiltinFunction f = nullptr;
    // Walks the whole table without stopping at a hit; if a name stood there twice, the later row
    // would be called.
    for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) {
      const char* rowName = nullptr;
      BuiltinFunction impl = nullptr;
      Function_GetByIndex(id, &rowName, &impl, nullptr, nullptr);
      if (std::strcmp(rowName, name) == 0) f = impl;
    }
    EXPECT_NE(f, nullptr) << name;
    // The result starts with a value that no row gives back, so a row that never writes its result
    // can be told from one that answers 0 or -1.
    SValue result = MakeReal(preset);
    // The failed expectation above doesn't end the function, hence the check. The row runs without
    // a self or other instance, and with as many arguments as the test gave, not the count in the
    // table.
    if (f != nullptr) f(&result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    // The arguments are freed here, after the row has read them. Callers must not free them again.
    for (SValue& v : values) Value_Free(&v);
    return result;
  }
  // Reads the number without looking at the value's kind, so it only suits rows that answer with a
  // number or leave the preset in place.
  double Number(const char* name, std::vector<SValue> args = {}) {
    SValue r = Call(name, std::move(args));
    const double n = r.real;
    Value_Free(&r);
    return n;
  }
};

TEST_F(AudioFunctions, TheTableHoldsTheRowsInOrderWithTheirCountsAndFlags) {
  ASSERT_EQ(g_BuiltinFunctionCount, 135);
  int32_t id = 0;
  for (const Row& row : kExpectedRows) {
    const char* name = nullptr;
    // Start values that no expected row has, so a lookup that fills in nothing can't pass the
    // comparison.
    int32_t count = -9;
    uint8_t flag = 9;
    ASSERT_TRUE(Function_GetByIndex(id, &name, nullptr, &count, &flag));
    EXPECT_STREQ(name, row.name) << id;
    EXPECT_EQ(count, row.count) << row.name;
    EXPECT_EQ(flag, row.flag) << row.name;
    ++id;
  }
  // The loop only runs over the expected rows. Should that list be shorter than the table, this
  // catches it.
  EXPECT_EQ(id, 135);
}

TEST_F(AudioFunctions, NoAudioLeavesTheResultsOfTheAudioRowsAsTheCallerMadeThem) {
  ASSERT_TRUE(StartDefault());
  g_RunnerOptions.noAudio = true;
  // The switch is looked at when a row is called, after the system has already started. Every row
  // in this list gets the same three arguments whatever its own count, since with audio off they
  // make no difference.
  for (const char* name : {"audio_play_sound", "audio_system", "audio_exists", "audio_get_name",
                           "audio_create_buffer_sound", "audio_get_recorder_count", "audio_music_is_playing"}) {
    EXPECT_EQ(Number(name, {MakeReal(0.0), MakeReal(1.0), MakeReal(0.0)}), -777.0) << name;
  }
  // Stopping a recorder still runs.
  EXPECT_EQ(Number("audio_stop_recording", {MakeReal(0.0)}), -1.0);
  g_RunnerOptions.noAudio = false;
  // The same rows answer again once the switch is off, without a new start, so the switch had not
  // torn anything down.
  EXPECT_EQ(Number("audio_system"), 1.0);
  EXPECT_GT(Number("audio_play_sound", {MakeReal(0.0), MakeReal(1.0), MakeReal(0.0)}), 400000.0);
}

TEST_F(AudioFunctions, TheDebugSwitchesReplaceTheWholeOverlayWord) {
  ASSERT_TRUE(StartDefault());
  // Begins with another bit set. Were the switch to add its own bit, the word would become 18 and
  // not 16.
  g_RunnerOptions.debugOverlayFlags = 2;
  Call("audio_debug", {MakeReal(1.0)});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 16u);
  // Any earlier switch is lost with each call: -1 clears the 16 that audio_debug set, 3 then sets
  // 32, and audio_debug with 0 clears that one too.
  Call("audio_sync_group_debug", {MakeReal(-1.0)});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0u);
  Call("audio_sync_group_debug", {MakeReal(3.0)});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 32u);
  Call("audio_debug", {MakeReal(0.0)});
  EXPECT_EQ(g_RunnerOptions.debugOverlayFlags, 0u);
}

TEST_F(AudioFunctions, DeprecatedMusicRowsOnlyLog) {
  ASSERT_TRUE(StartDefault());
  // This row writes a 0 as well as logging, while audio_play_music logs and leaves the result
  // alone, so the preset comes back.
  EXPECT_EQ(Number("audio_music_is_playing"), 0.0);
  EXPECT_TRUE(log.Has("audio_music_is_playing :: deprecated function\n"));
  EXPECT_EQ(Number("audio_play_music", {MakeReal(0.0), MakeReal(0.0)}), -777.0);
  EXPECT_TRUE(log.Has("audio_play_music :: deprecated function\n"));
}

TEST_F(AudioFunctions, PlayingInASyncGroupChecksTheSound) {
  ASSERT_TRUE(StartDefault());
  const int32_t group = static_cast<int32_t>(Number("audio_create_sync_group", {MakeReal(0.0)}));
  // Sound 0 exists but is uncompressed, 55 doesn't exist, and 2 is one the group accepts. The two
  // refusals answer -1 and differ only in the text logged.
  EXPECT_EQ(Number("audio_play_in_sync_group", {MakeReal(group), MakeReal(0.0)}), -1.0);
  EXPECT_TRUE(log.Has("Error: cannot play uncompressed sounds in a sync group\n"));
  EXPECT_EQ(Number("audio_play_in_sync_group", {MakeReal(group), MakeReal(55.0)}), -1.0);
  EXPECT_TRUE(log.Has("Error: no sound exists for soundid 55\n"));
  EXPECT_GE(Number("audio_play_in_sync_group", {MakeReal(group), MakeReal(2.0)}), 0.0);
}

TEST_F(AudioFunctions, AHugeChannelCountIsHeldToThePoolLimit) {
  ASSERT_TRUE(StartDefault());
  // The largest 32-bit integer. The pool takes its limit instead of trying to make that many
  // channels.
  Call("audio_channel_num", {MakeReal(2147483647.0)});
  EXPECT_EQ(g_AudioSystem.poolSize, AUDIO_MAX_CHANNELS);
}

// ---------------------------------------------------------------- legacy system

class LegacySounds : public AudioFunctions {
 public:
  // Sound 0: a WAV of kind 0 that preloads; sound 1: music "theme.mp3".
  void StartLegacy(AlcOutputKind kind = AlcOutputKind::Null, const char* wavPath = nullptr) {
    SoundImage s;
    // Switches the image to the legacy system. The chunks then fill the legacy sound list, and the
    // new system's assets stay empty.
    s.newSystem = false;
    gamedata::Sound wav;
    wav.name = "snd_hit";
    wav.kind = 0;
    wav.extension = ".wav";
    wav.file_name = "hit.wav";
    wav.volume = 1.0f;
    wav.group = 1;  // the preload word
    // Points at the first and only entry of `s.audio` below, which holds the WAV's bytes.
    wav.audio_index = 0;
    gamedata::Sound music;
    music.name = "mus_theme";
    music.kind = 3;
    music.extension = ".mp3";
    music.file_name = "theme.mp3";
    // Without the preload word nothing is loaded at the start. The tests that play this music
    // write its file into the game folder by name.
    music.group = 0;
    s.sounds = {wav, music};
    s.audio = {Fixture(kWav)};
    // A failed assertion here leaves only this function; the test that called it goes on.
    ASSERT_TRUE(Start(s, kind, wavPath));
    // Gives the preloading sounds their slots and hardware, which Hardware() and the playing tests
    // need.
    Sound_PrepareAll();
  }
  void TearDown() override {
    // The system is taken down first and the legacy sounds are freed after it, so none are left
    // for the next test.
    AudioFunctions::TearDown();
    Sound_FreeAll();
  }
  // Only for a sound that exists and has a slot. Sound_Get answers null for a deleted one, and
  // that is not checked here. The result itself may be null, when the slot's file couldn't be
  // loaded.
  SHardwareSound* Hardware(int32_t sound) { return Sound_Slot(Sound_Get(sound)->m_slot)->sound; }
};

TEST_F(LegacySounds, TheChunksGiveTheSoundsAndPreloadingLoadsThem) {
  StartLegacy();
  // Only an assertion on the count protects the pointers read below: sound 0 is dereferenced
  // straight away.
  ASSERT_EQ(Audio_GetLegacySoundCount(), 2);
  const CSound* hit = Sound_Get(0);
  EXPECT_EQ(hit->m_kind, 0);
  EXPECT_STREQ(hit->m_extension, ".wav");
  EXPECT_STREQ(hit->m_fileName, "hit.wav");
  // Comes from the group word of 1 in the image, which the legacy system reads as a preload flag.
  EXPECT_TRUE(hit->m_preload);
  EXPECT_NE(hit->m_embeddedData, nullptr);
  ASSERT_GE(hit->m_slot, 0);
  EXPECT_NE(Hardware(0), nullptr);
  EXPECT_STREQ(Sound_GetName(1), "mus_theme");
  // A number past the list gives a fixed text instead of null, so the result can be printed
  // without a check.
  EXPECT_STREQ(Sound_GetName(9), "<undefined>");
  EXPECT_EQ(Sound_Find("mus_theme"), 1);
  // The names of resources in scripts find the legacy sounds too.
  SValue found;
  ASSERT_TRUE(Code_Constant_Lookup("mus_theme", &found));
  EXPECT_EQ(found.real, 1);
  // The new system's lists stay empty.
  EXPECT_TRUE(g_AudioSystem.assets.empty());
  // The row tells scripts which system runs: 0 here, 1 when the new system was started.
  EXPECT_EQ(Number("audio_system"), 0.0);
}

TEST_F(LegacySounds, AudioEntriesOutsideTheImageAreRefused) {
  StartLegacy();
  // Entry 0 of a body of two words lies at an offset past the body's end,
  // then at one whose byte count runs past it.
  const struct {
    // The body built from a row is 12 bytes long. Offset 64 lies beyond it; offset 8 is its last
    // word, which then claims 1000 bytes to follow.
    uint32_t offset, length;
  } rows[] = {{64, 0}, {8, 1000}};
  for (const auto& r : rows) {
    uint32_t body[3] = {1, r.offset, r.length};
    const auto* bytes = reinterpret_cast<const uint8_t*>(body);
    EXPECT_FALSE(Wave_Init(bytes, sizeof(body), bytes)) << r.offset;
    // StartLegacy had given sound 0 its data, so a null here shows that the refused chunk also
    // drops the old pointer and leaves nothing to play from it.
    EXPECT_EQ(Sound_Get(0)->m_embeddedData, nullptr);
  }
  // A count that the offsets do not follow.
  const uint32_t shortBody[1] = {5};
  EXPECT_FALSE(Sound_Init(reinterpret_cast<const uint8_t*>(shortBody), sizeof(shortBody), nullptr));
}

TEST_F(LegacySounds, TheFifthPlayRestartsTheFirstSource) {
  StartLegacy();
  SHardwareSound* h = Hardware(0);
  // Plays go to the hardware's four sources in turn. After four of them the counter has wrapped to
  // 0, and all four sound at once.
  for (int i = 0; i < 4; ++i) Call("sound_play", {MakeReal(0.0)});
  EXPECT_EQ(h->nextSource, 0);
  for (ALuint source : h->sources) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
  }
  // The fifth (a loop) goes to the first source again.
  Call("sound_loop", {MakeReal(0.0)});
  EXPECT_EQ(h->nextSource, 1);
  // Only the first source may loop: the looping flag belongs to the source that was restarted, not
  // to the sound, so the three older plays keep running out on their own.
  ALint looping[4] = {};
  for (int i = 0; i < 4; ++i) alGetSourcei(h->sources[i], AL_LOOPING, &looping[i]);
  EXPECT_EQ(looping[0], 1);
  EXPECT_EQ(looping[1] + looping[2] + looping[3], 0);
  // One playing source is enough for a 1. The 0 after the stop therefore means that none of the
  // four was left playing.
  EXPECT_EQ(Number("sound_isplaying", {MakeReal(0.0)}), 1.0);
  Call("sound_stop", {MakeReal(0.0)});
  EXPECT_EQ(Number("sound_isplaying", {MakeReal(0.0)}), 0.0);
}

TEST_F(LegacySounds, VolumesChangeAsFadesCountedInFrames) {
  StartLegacy();
  // Sets the room speed that fades are counted with for as long as the object lives, so it has to
  // stay in scope until the last tick.
  const CurrentRoomSpeed room(30);
  SHardwareSound* h = Hardware(0);
  Call("sound_play", {MakeReal(0.0)});
  Call("sound_volume", {MakeReal(0.0), MakeReal(0.5)});
  // Not at once: in the next frame.
  EXPECT_EQ(h->volume, 1.0f);
  // One call stands for one frame. A volume change is a fade short enough to be over after the
  // first.
  Sound_LayerTick();
  EXPECT_FLOAT_EQ(h->volume, 0.5f);
  ALfloat gain = 0;
  alGetSourcef(h->sources[0], AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.5f);
  // 1000 ms at 30 frames a second (33 ms a frame) is 30 frames.
  Call("sound_fade", {MakeReal(0.0), MakeReal(0.0), MakeReal(1000.0)});
  EXPECT_EQ(h->volumeFrames, 30);
  // The fade runs from 0.5 to 0 in steps of about 0.0167. After 29 frames one step is left, and
  // the thirtieth takes it to zero.
  for (int i = 0; i < 29; ++i) Sound_LayerTick();
  EXPECT_GT(h->volume, 0.0f);
  Sound_LayerTick();
  // Compared with a margin, because thirty rounded float steps need not add up to exactly 0.5.
  EXPECT_NEAR(h->volume, 0.0f, 1e-6);
  EXPECT_EQ(h->volumeFrames, 0);
  // The stored volume is sound_volume's, not the fade's.
  EXPECT_EQ(Sound_Get(0)->m_volume, 0.5);
}

TEST_F(LegacySounds, AMissingSoundIsReportedByTheRowsThatTakeOne) {
  StartLegacy();
  const struct {
    const char* name;
    bool reports;
  } rows[] = {{"sound_play", true},          {"sound_loop", true},          {"sound_stop", true},
              {"sound_volume", true},        {"sound_fade", true},          {"sound_pan", true},
              {"sound_effect_reverb", true}, {"sound_effect_set", true},    {"sound_3d_set_sound_cone", true},
              {"sound_isplaying", false},    {"sound_background_tempo", false}};
  for (const auto& r : rows) {
    // Has() looks through everything captured so far, so the text of the row before must go first.
    log.text.clear();
    RunnerError_Reset();  // each row shows the text anew, not as a repeat
    // Only sounds 0 and 1 exist, so 7 is missing.
    Call(r.name, {MakeReal(7.0), MakeReal(0.0), MakeReal(0.0)});
    EXPECT_EQ(log.Has("Sound does not exist."), r.reports) << r.name;
    log.text.clear();
    // The same row with a sound that exists must stay silent. This tells a real check from a row
    // that always reports.
    Call(r.name, {MakeReal(0.0), MakeReal(1.0), MakeReal(0.0)});
    EXPECT_FALSE(log.Has("Sound does not exist.")) << r.name;
  }
}

TEST_F(AudioFunctions, WithTheNewSystemOnlyThreeSoundRowsLookTheSoundUp) {
  ASSERT_TRUE(StartDefault());
  // Under the new system the legacy list is empty, so these rows find no sound 0 there, even
  // though the new system has an asset 0. Setting the position and playing don't report it.
  for (const char* name : {"sound_3d_set_sound_cone", "sound_3d_set_sound_velocity", "sound_3d_set_sound_distance"}) {
    log.text.clear();
    RunnerError_Reset();  // each row shows the text anew, not as a repeat
    Call(name, {MakeReal(0.0), MakeReal(0.0)});
    EXPECT_TRUE(log.Has("Sound does not exist.")) << name;
  }
  log.text.clear();
  Call("sound_3d_set_sound_position", {MakeReal(0.0)});
  Call("sound_play", {MakeReal(0.0)});
  EXPECT_FALSE(log.Has("Sound does not exist."));
}

TEST_F(LegacySounds, AddingAMissingFileStillAddsAnEmptySound) {
  StartLegacy();
  // The failed add still takes index 2, so the count is 3 and the next sound becomes number 3.
  // Callers can't work out an index from the successful adds alone.
  EXPECT_EQ(Sound_Add("nothing.wav", 0, true), -1);
  EXPECT_EQ(Audio_GetLegacySoundCount(), 3);
  WriteGameFile("extra.wav", Fixture(kWav));
  EXPECT_EQ(Sound_Add("extra.wav", 0, true), 3);
  ASSERT_NE(Sound_Get(3), nullptr);
  EXPECT_STREQ(Sound_Get(3)->m_extension, ".wav");
  EXPECT_NE(Hardware(3), nullptr);
  // Replacing without preloading gives up the slot; the sound stays in the list with slot -1.
  EXPECT_TRUE(Sound_Replace(3, "extra.wav", 0, false));
  EXPECT_EQ(Sound_Get(3)->m_slot, -1);
  // A failed replacement doesn't remove the sound, as the delete right after it still succeeds.
  // The second delete finds nothing and answers false.
  EXPECT_FALSE(Sound_Replace(3, "nothing.wav", 0, false));
  EXPECT_TRUE(Sound_Delete(3));
  EXPECT_FALSE(Sound_Delete(3));
  EXPECT_EQ(Sound_Get(3), nullptr);
  // A file that is no sound gets a slot without hardware and plays nothing.
  WriteGameFile("noise.wav", Bytes{'R', 'I', 'F', 'F', 1, 2, 3});
  const int32_t noise = Sound_Add("noise.wav", 0, true);
  // Number 3 was deleted but is not given out again, so the new sound is 4 and old numbers never
  // come to mean another sound.
  ASSERT_EQ(noise, 4);
  EXPECT_TRUE(log.Has("ALUT error on load")) << log.text;
  EXPECT_EQ(Hardware(noise), nullptr);
  // The sound has a slot whose hardware is null, so playing and asking for its state must both
  // cope with that.
  Call("sound_play", {MakeReal(noise)});
  EXPECT_EQ(Number("sound_isplaying", {MakeReal(noise)}), 0.0);
}

// ---------------------------------------------------------------- music

class LegacyMusicToWav : public LegacySounds {
 public:
  std::vector<int16_t> Left() {
    // Shuts the sound layer down before the WAV file is read back. A test calls this once, after
    // its last Render, and can play nothing more afterwards.
    Sound_LayerQuit();
    return audio_files::WavLeftChannel(path);
  }
  // `folder` belongs to a base class and so exists before this initializer runs. The string is a
  // member because StartLegacy gets only a pointer to its text.
  std::string path = folder.File("out.wav");
};

TEST_F(LegacyMusicToWav, AnMp3MusicSoundPlaysThroughTheMixer) {
  WriteGameFile("theme.mp3", Fixture("tone1k_mono.mp3"));
  StartLegacy(AlcOutputKind::WavFile, path.c_str());
  // Sets the alias numbers back, so the first file opened is number 1 whatever earlier tests
  // opened.
  MP3_Reset();
  Call("sound_play", {MakeReal(1.0)});
  EXPECT_EQ(MP3_AliasNumber(), 1);
  EXPECT_TRUE(MP3_IsPlaying());
  EXPECT_EQ(Number("sound_isplaying", {MakeReal(1.0)}), 1.0);
  // Ten rounds of 2400 frames make 24000, which is half a second at 48 kHz.
  for (int i = 0; i < 10; ++i) {
    Sound_LayerTick();
    Render(2400);
  }
  const std::vector<int16_t> left = Left();
  ASSERT_EQ(left.size(), 24000u);
  int crossings = 0;
  double sum = 0;
  // Skips the first 4800 samples, a tenth of a second, so that silence or a ragged start of the
  // decoded tone doesn't count. This also keeps `i - 1` inside the vector.
  for (size_t i = 4800; i < left.size(); ++i) {
    // Counts only the crossings from negative upwards, one for each period of the tone.
    if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
    sum += static_cast<double>(left[i]) * left[i];
  }
  // 1 kHz over 0.4 s.
  EXPECT_NEAR(crossings, 400, 8);
  // The crossings would also come out right for a very faint tone, so the RMS over the 19200
  // samples looked at must be clearly above silence.
  EXPECT_GT(std::sqrt(sum / 19200.0), 3000.0);
}

TEST_F(LegacyMusicToWav, LoopingMusicIsRefilledEveryFrameAndPlaysOn) {
  WriteGameFile("theme.mp3", Fixture("tone1k_mono.mp3"));
  StartLegacy(AlcOutputKind::WavFile, path.c_str());
  MP3_Reset();
  Call("sound_loop", {MakeReal(1.0)});
  // Three seconds of a one-second file, well past the buffers queued at
  // the start.
  for (int i = 0; i < 60; ++i) {
    // The tick comes before the render, as in a running game: it is what decodes more music into
    // the stream. Without it the mixer would use up the queue and the sound would end.
    Sound_LayerTick();
    Render(2400);
  }
  EXPECT_TRUE(MP3_IsPlaying());
  const std::vector<int16_t> left = Left();
  ASSERT_EQ(left.size(), 144000u);
  double sum = 0;
  int crossings = 0;
  // Looks only at the last half second of three, 24000 samples with 500 periods of the tone. By
  // then the one-second file must have started over more than once.
  for (size_t i = 120000; i < left.size(); ++i) {
    sum += static_cast<double>(left[i]) * left[i];
    if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
  }
  EXPECT_GT(std::sqrt(sum / 24000.0), 3000.0);
  EXPECT_NEAR(crossings, 500, 10);
}

TEST_F(LegacySounds, ASecondMusicStopsTheFirstAndAnEndedFileIsNotClosed) {
  WriteGameFile("theme.mp3", Fixture("tone1k_mono.mp3"));
  WriteGameFile("other.mp3", Fixture("tone1k_mono.mp3"));
  StartLegacy();
  MP3_Reset();
  // Plays by file name straight through the layer, with -1 where a sound's slot would go.
  Sound_LayerPlay("theme.mp3", -1, false);
  EXPECT_EQ(MP3_AliasNumber(), 1);
  // Stopping an open file closes it: the next takes the first alias again.
  Sound_LayerPlay("other.mp3", -1, false);
  // Had the first file stayed open, the alias would be 2.
  EXPECT_EQ(MP3_AliasNumber(), 1);
  EXPECT_STREQ(g_Music.name, "other.mp3");
  // Let it end (one second), then the next opens as MediaFile2.
  for (int i = 0; i < 25; ++i) Render(2400);
  EXPECT_FALSE(MP3_IsPlaying());
  Sound_LayerPlay("theme.mp3", -1, false);
  // The file that ended on its own is still open under alias 1, so the next one can't have that
  // number.
  EXPECT_EQ(MP3_AliasNumber(), 2);
  // A .mid name plays the same name as .mp3.
  Sound_LayerPlay("other.mid", -1, true);
  EXPECT_STREQ(g_Music.name, "other.mp3");
  EXPECT_TRUE(MP3_IsPlaying());
  // The query accepts the .mid name too, as does the stop below, so a caller never has to know
  // that an .mp3 was played in its place.
  EXPECT_TRUE(Sound_LayerIsPlaying("other.mid", -1));
  // Stopping the music sound stops the media player.
  Sound_LayerStop("other.mid", -1);
  EXPECT_FALSE(MP3_IsPlaying());
  Sound_LayerPlay("theme.mp3", -1, true);
  Sound_LayerStopAll();
  EXPECT_FALSE(MP3_IsPlaying());
  EXPECT_EQ(g_Music.name[0], '\0');
  // A missing file is logged.
  Sound_LayerPlay("gone.mp3", -1, false);
  // The file is looked for in the game's folder, and the log gives the full path rather than the
  // name alone.
  EXPECT_TRUE(log.Has("error opening mp3 file " + folder.path() + "/gone.mp3"));
}

// ---------------------------------------------------------------- CD

struct FakeCd {
  // The command seam is a plain function pointer with no room for an object, so the fake keeps its
  // state in statics. SetUp clears only this list; a changed position or mode lasts until
  // something sets it back.
  static inline std::vector<std::string> sent;
  static inline std::string position = "03:02:41:10";
  static inline std::string mode = "playing";
  static void Command(const char* command, char* answer, int32_t size) {
    sent.emplace_back(command);
    // A command not in the list below gets an answer too, with no text in it, so the routines
    // never read an unwritten buffer.
    std::string a;
    if (std::strcmp(command, "status cdaudio media present") == 0) a = "true";
    if (std::strcmp(command, "status cdaudio number of tracks") == 0) a = "12";
    if (std::strcmp(command, "status cdaudio position") == 0) a = position;
    if (std::strcmp(command, "status cdaudio mode") == 0) a = mode;
    // Cuts the answer to the caller's size and always ends it with a zero byte.
    std::snprintf(answer, static_cast<size_t>(size), "%s", a.c_str());
  }
  static bool Sent(const std::string& command) {
    for (const std::string& s : sent) {
      // Compares the whole text, so a command with one more word or a padded number doesn't count
      // as sent.
      if (s == command) return true;
    }
    return false;
  }
};

class CdAudio : public ::testing::Test {
 public:
  void SetUp() override { FakeCd::sent.clear(); }
  // Puts the pointer back after each test, or the tests that expect no device would talk to the
  // fake.
  void TearDown() override { g_CdCommand = s_none; }
  // Holds what the pointer was at program start, before any test could set it.
  static inline CdCommandFunction s_none = g_CdCommand;
};

TEST_F(CdAudio, WithoutADeviceNothingIsPresentAndEveryQueryAnswersZero) {
  EXPECT_FALSE(CD_Present());
  EXPECT_EQ(CD_Number(), 0);
  EXPECT_EQ(CD_Track(), 0);
  EXPECT_EQ(CD_TrackPosition(), 0);
  EXPECT_FALSE(CD_Paused());
  // The two calls have nothing to compare; they only need to return without a device.
  CD_Play(1, 2);
  CD_SetTrackPosition(1000);
}

TEST_F(CdAudio, TheRoutinesSendTheirCommandsAndReadTheAnswers) {
  g_CdCommand = &FakeCd::Command;
  // The fields are track, minutes, seconds and frames. 2 x 60 + 41 is 161 seconds, or 161000 ms;
  // the track and the 10 frames don't count. A text too short for this form gives 0.
  EXPECT_EQ(CD_TmsfToMs("03:02:41:10"), 161000);
  EXPECT_EQ(CD_TmsfToMs("03:0"), 0);
  EXPECT_EQ(CD_TrackPosition(), 161000);
  // Taken from the first field of the same position answer that gives the time.
  EXPECT_EQ(CD_Track(), 3);
  EXPECT_EQ(CD_Number(), 12);
  FakeCd::mode = "stopped";
  // A device in the mode "stopped" counts as paused.
  EXPECT_TRUE(CD_Paused());
  FakeCd::position = "04:00:00:00";
  FakeCd::sent.clear();
  // 125500 ms are 125 whole seconds, so 2 minutes and 5 seconds; the half second is dropped. The
  // track, 4, is the one the device reports at that moment, and the numbers are sent without
  // leading zeros.
  CD_SetTrackPosition(125500);
  EXPECT_TRUE(FakeCd::Sent("seek cdaudio to 4:2:5"));
  FakeCd::sent.clear();
  // The first track lies after the last, so nothing may be played, although the time format is
  // still sent. The search from position 0 only finds commands that begin with "play".
  CD_Play(3, 2);
  EXPECT_TRUE(FakeCd::Sent("set cdaudio time format tmsf wait"));
  for (const std::string& s : FakeCd::sent) EXPECT_EQ(s.rfind("play", 0), std::string::npos) << s;
  // The first track is raised from 0 to 1. The last, 99, is beyond the 12 on the disc, so the
  // command names no end and the disc plays out.
  CD_Play(0, 99);
  EXPECT_TRUE(FakeCd::Sent("play cdaudio from 1"));
  // The end names the track after the last one wanted: to play through 5, the device is told to
  // stop at the start of 6.
  CD_Play(2, 5);
  EXPECT_TRUE(FakeCd::Sent("play cdaudio from 2 to 6"));
  // The mode is static and would otherwise still be "stopped" for a later test.
  FakeCd::mode = "playing";
}

TEST_F(AudioFunctions, MciCommandsReachNoInterpreter) {
  SValue r = Call("MCI_command", {Text("play cdaudio")});
  // Must hold before `r.str` is read, as that member only means something for a string.
  ASSERT_EQ(Value_Kind(&r), VALUE_STRING);
  EXPECT_STREQ(r.str->text, "");
  // Call hands the result over to the test, which frees the string once it has read it.
  Value_Free(&r);
  EXPECT_EQ(Number("cd_present"), 0.0);
}

}  // namespace
