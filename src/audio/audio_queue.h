// Raw sample data through the audio system: buffer sounds made from a script
// buffer's bytes, play queues that play such chunks one after another on one
// voice and report each finished chunk (asynchronous event 74), and
// recording from a capture device (event 73).
//
// Formats are the script buffer data types 1 (unsigned 8-bit) and 4 (signed
// 16-bit); channels 0 mono, 1 stereo, 2 3-D (played as mono); rates are held
// to 1000 .. 48000. A buffer sound copies its samples into a block the
// library buffer owns, so a script buffer that is resized, grown or
// rewritten under the mixer cannot change or free what plays; the script
// buffer's use count still rises while the sound exists, so the buffer
// cannot be deleted meanwhile.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "audio/al.h"
#include "audio/audio_sound.h"

constexpr int32_t AUDIO_PLAYBACK_EVENT = 74;
constexpr int32_t AUDIO_RECORDING_EVENT = 73;

struct SAudioRecorder {
  int32_t sampleRate = 0;
  uint32_t format = 0;
  char* deviceName = nullptr;  // owned
  uint8_t recording = 0;
  ALCdevice* device = nullptr;
};

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queue);
// Every processed buffer of the voice's source unqueued, its buffer sound
// freed and, for a queue's voice, event 74 posted.
void Audio_UnqueueProcessed(SAudioVoice* voice, int32_t queueId, bool shutdown);

int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
// Every recorder stopped and freed, the device list emptied (shut-down).
void Audio_FreeRecorders();

// A queue voice released: its processed buffers unqueued and reported as a
// shut-down.
void Audio_QueueReleaseVoice(SAudioVoice* voice);
// Steps 9 and 10 of the audio update: the recorders' captured samples
// posted as recording events, then every play queue's processed buffers
// unqueued.
void Audio_RecorderTick();
void Audio_QueueTick();
