// The audio built-in functions: the 135 rows of the sound, CD and audio_
// names, registered in one table under "Sound..".
//
// The switches: every audio_ row but audio_stop_recording does nothing at
// all with "-noaudio" (its result stays as the caller made it); the sound_
// rows run only with the legacy system selected and sound on, except the
// three sound_3d_ rows for velocity, distance and cone, which look only at
// "-noaudio"; the cd_ rows and MCI_command look at neither.
#pragma once

#include <cstdint>

// The most pool sources audio_channel_num asks for.
constexpr int32_t AUDIO_MAX_CHANNELS = 1024;

// audio_play_in_sync_group: the Ogg player's member slot, or -1 (new
// system only; streamed sounds of loaded groups).
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);

void Audio_InitFunctions();
// Hands the registrar to the family list (once per process).
void AudioFunctions_Install();
