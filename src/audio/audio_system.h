// The audio system the scripts see: audio ids and the four lists of sound
// records, the voices over the source pool (choosing, stealing, starting,
// stopping, pausing), the channel count, streams made from files, the
// per-frame update and the start-up and shut-down; and the gains, pitch,
// track positions and queries on sounds and playing instances.
//
// Audio ids. One integer names every playable thing; its range tells the
// kind: 0 .. 99999 a sound asset (index in the asset list), from 100000 a
// buffer sound, from 200000 a play queue, from 300000 a stream made from a
// file, and from 400000 a playing instance (the id of the voice that plays
// it). Instance ids count up from 400001 and are never given out twice in a
// run; a play that starts nothing spends none.
//
// The two switches: the no-audio flag ("-noaudio") makes every operation do
// nothing and answer its failure value; the new-system flag (the game
// data's options) selects this system over the legacy one. Play operations
// answer -1 and the controls do nothing while the new system is off; the
// gain, pitch and query operations have their own neutral answers.
//
// Main thread only. Streamed and compressed sounds play through the Ogg
// player (ogg_audio.h), which is never called while the library's lock is
// held and is shut down before the library's context goes.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/audio_sound.h"

class COggAudio;

constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;
constexpr int32_t AUDIO_INSTANCE_BASE = 400000;
// Sources of the pool after start-up.
constexpr int32_t AUDIO_POOL_SOURCES = 128;
// The priority of a voice fading out: the first one stolen.
constexpr float AUDIO_STOPPING_PRIORITY = -1000000000.0f;
// The maximum distance of a sound played without a position.
constexpr float AUDIO_FAR_DISTANCE = 100000.0f;

struct SAudioListener {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float lookAt[3] = {0.0f, 0.0f, 1.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
  float gain = 1.0f;
};

// The system's process-wide state.
struct SAudioSystem {
  ALuint* pool = nullptr;  // library source names
  int32_t poolSize = 0;
  int32_t maxVoices = 0;
  std::vector<SAudioVoice*> voices;  // grows one at a time up to the pool size
  // The four kinds of sound record; a null slot is empty. The name list
  // runs beside the asset list (owned texts, null for an empty slot).
  std::vector<SAudioSound*> assets;
  std::vector<char*> names;
  std::vector<SAudioSound*> bufferSounds;
  std::vector<SAudioSound*> queues;
  std::vector<SAudioSound*> streams;
  int32_t nextInstanceId = AUDIO_INSTANCE_BASE + 1;
  uint32_t defaultListenerMask = 1;
  SAudioListener* listener = nullptr;  // made by Audio_Init (new system only)
  COggAudio* ogg = nullptr;            // made with the source pool
  // Tests: the Ogg player runs no threads; its passes are the test's.
  bool manualStreamPasses = false;
};
extern SAudioSystem g_AudioSystem;

// ---------------------------------------------------------------- switches
bool Audio_NoAudio();
bool Audio_NewSystem();
void Audio_SetNewSystem(bool on);

// ---------------------------------------------------------------- life cycle
// Start-up, after the library's device and context are open: with the new
// system, the listener, 128 pool sources, inverse-distance falloff and the
// listener reset. With "-noaudio" it only clears the new-system flag.
void Audio_Init();
// (Re)creates the pool of n sources and spreads them over the Ogg player's
// four stream threads.
void Audio_CreateSources(int32_t count);
// The per-frame update (new system only), in its eleven steps.
void Audio_Tick();
// Shut-down: voices stopped, the Ogg player shut down, the groups emptied,
// the emitters' lists cleared, the pool deleted and every record freed.
void Audio_Quit();
// audio_channel_num: max(n, 2) rounded up to a multiple of 4; a different
// count rebuilds the pool and the voices from nothing.
void Audio_SetChannelCount(int32_t count);
// The open output device's name, or null.
const char* Audio_GetDeviceName();
// The Ogg player, or null before the pool exists.
COggAudio* Audio_GetOggPlayer();

// ---------------------------------------------------------------- records
// A fresh record with the defaults (gain and pitch 1, length -1, one
// channel).
SAudioSound* AudioSound_Create();
// Frees the texts and deletes the library buffer when the library knows it.
void AudioSound_Free(SAudioSound* sound);
// Every sound list freed and emptied (also the names); the instance counter
// is left alone.
void Audio_FreeAllSounds();

// ---------------------------------------------------------------- look-ups
// The record of a sound id of any of the four kinds; null for an id naming
// nothing or a destroyed stream.
SAudioSound* Audio_GetSound(int32_t id);
bool Audio_IsStreamed(const SAudioSound* sound);
// The first active, non-stopping voice with that instance id.
SAudioVoice* Audio_FindVoice(int32_t instanceId);
// The first non-stopping voice carrying the queue's id.
SAudioVoice* Audio_FindQueueVoice(int32_t queueId);
inline bool Audio_IsInstanceId(int32_t id) { return id >= AUDIO_INSTANCE_BASE; }
inline bool Audio_IsQueueId(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE; }
// The voice's source name (0 without one).
ALuint Audio_VoiceSource(const SAudioVoice* voice);
// Active and, for a sound that is not streamed, its source playing or
// paused; a voice whose record has gone does not play.
bool Audio_VoicePlays(const SAudioVoice* voice);

// ---------------------------------------------------------------- playing
// Each answers the new instance id; 0 for an unknown sound, -1 (0 from the
// two positional forms for an unloaded group) otherwise.
int32_t Audio_PlaySoundSimple(int32_t sound, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float falloffRef, float falloffMax,
                          float falloffFactor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, double priority);
SAudioVoice* Audio_GetVoice(int32_t sound, float priority);
bool Audio_StartVoice(SAudioSound* sound, SAudioVoice* voice);

// ---------------------------------------------------------------- control
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_StopVoice(SAudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(SAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_PauseVoice(SAudioVoice* voice);
void Audio_ResumeVoice(SAudioVoice* voice);

// ---------------------------------------------------------------- streams
// The new stream id, or -1 when the file is in neither the save area nor
// the game's own files.
int32_t Audio_CreateStream(const char* fileName);
// 1, or -1 for an id that is no stream id or names an empty slot.
int32_t Audio_DestroyStream(int32_t id);
// The Ogg player's view of the stream list, and the deferred freeing.
SAudioSound** Audio_GetStreams(int32_t* count);
void Audio_FreeStream(int32_t slot);

// ---------------------------------------------------------------- gain, pitch, queries
// Frames of a fade of timeMs: the game speed with the newer data format,
// else the room's speed, else 30.
int32_t Audio_FadeFrames(int32_t timeMs);
void Audio_SoundGain(int32_t id, float gain, int32_t timeMs);
void Audio_VoiceGain(SAudioVoice* voice, float gain, int32_t timeMs);
void Audio_ApplySoundGain(int32_t soundId);
void Audio_ApplyVoiceGain(SAudioVoice* voice);
void Audio_SoundPitch(int32_t id, float pitch);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetSoundVolume(int32_t soundId);
float Audio_GetSoundGain(int32_t id);
float Audio_GetSoundPitch(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_SoundExists(int32_t id);
int32_t Audio_GetType(int32_t id);
const char* Audio_GetName(int32_t id);
float Audio_SoundLength(int32_t id);
float Audio_GetTrackPos(int32_t id);
