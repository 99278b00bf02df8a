// The audio built-in functions.
#include "audio/audio_functions.h"

#include "audio/audio_emitter.h"
#include "audio/audio_error.h"
#include "audio/audio_group.h"
#include "audio/audio_queue.h"
#include "audio/audio_system.h"
#include "audio/media_player.h"
#include "audio/ogg_audio.h"
#include "audio/sound_legacy.h"
#include "core/builtin.h"
#include "core/action_sound_link.h"
#include "core/memory_manager.h"
#include "run/command_line.h"
#include "storage/load_save.h"

namespace {

// The signature the built-in table expects. The two instances have no name because no handler here
// uses them. A handler answers by writing to result; the guard macros below return before that, so
// a call they turn away leaves result untouched. They also declare the argument reader a, which is
// why handlers use a without a visible declaration, and why a guard has to come before the first
// use of it.
#define AUDIO_FN(name) void name(SValue* result, CInstance*, CInstance*, int argc, SValue* args)
// The audio_ rows do nothing at all with "-noaudio".
#define AUDIO_ON()              \
  if (Audio_NoAudio()) return;  \
  BuiltinArgs a(argc, args);    \
  (void)a;                      \
  (void)result
// The sound_ rows run with the legacy system only.
#define LEGACY_ON()                                  \
  if (Audio_NoAudio() || Audio_NewSystem()) return;  \
  BuiltinArgs a(argc, args);                         \
  (void)a;                                           \
  (void)result
// The argument reader without a test of the audio state, for rows that run in either system and
// with "-noaudio" too. The void casts keep handlers that use neither name free of warnings.
#define ARGS()               \
  BuiltinArgs a(argc, args); \
  (void)a;                   \
  (void)result

// Shorthand for the coordinates, gains and falloff values that the emitter and listener calls take
// as float.
float F(const BuiltinArgs& a, int i) { return static_cast<float>(a.Real(i)); }

// ---------------------------------------------------------------- legacy

// The sound, or null after "Sound does not exist.".
CSound* LegacySound(const BuiltinArgs& a) {
  // Reporting does not replace the null result, so callers still have to test the pointer before
  // they use the sound.
  CSound* sound = Sound_Get(a.Int32(0));
  if (sound == nullptr) Builtin_ReportError("Sound does not exist.");
  return sound;
}


// Shared by F_SoundPlay and F_SoundLoop, which differ in the loop flag alone. The sound's stored
// volume is applied after the start, so a level set by F_SoundVolume while the sound was silent
// takes effect here.
void Play(const BuiltinArgs& a, bool loop) {
  CSound* sound = LegacySound(a);
  if (sound == nullptr) return;
  const int32_t slot = sound->GetHardwareSound();
  Sound_LayerPlay(sound->m_fileName, slot, loop);
  Sound_LayerSetVolume(slot, sound->m_volume, 1);
}

AUDIO_FN(F_SoundPlay) {
  LEGACY_ON();
  Play(a, false);
}
AUDIO_FN(F_SoundLoop) {
  LEGACY_ON();
  Play(a, true);
}
AUDIO_FN(F_SoundStop) {
  LEGACY_ON();
  if (CSound* sound = LegacySound(a)) Sound_LayerStop(sound->m_fileName, sound->GetHardwareSound());
}
AUDIO_FN(F_SoundStopAll) {
  LEGACY_ON();
  Sound_LayerStopAll();
}
AUDIO_FN(F_SoundIsPlaying) {
  LEGACY_ON();
  // Looks the sound up directly and not through LegacySound: asking about a missing sound answers
  // false and reports no error.
  CSound* sound = Sound_Get(a.Int32(0));
  Result_SetTruth(result, sound != nullptr && Sound_LayerIsPlaying(sound->m_fileName, sound->GetHardwareSound()));
}
AUDIO_FN(F_SoundVolume) {
  LEGACY_ON();
  CSound* sound = LegacySound(a);
  if (sound == nullptr) return;
  // Kept in the sound as well as sent to its slot, because Play applies m_volume again at the next
  // start.
  sound->m_volume = a.Real(1);
  Sound_LayerSetVolume(sound->GetHardwareSound(), sound->m_volume, 1);
}
AUDIO_FN(F_SoundFade) {
  LEGACY_ON();
  CSound* sound = LegacySound(a);
  // The target volume is not written to m_volume, so the next Play goes back to the level from
  // before the fade. The third argument takes the place of the fixed 1 that F_SoundVolume passes.
  if (sound != nullptr) Sound_LayerSetVolume(sound->GetHardwareSound(), a.Real(1), a.Int32(2));
}
AUDIO_FN(F_SoundGlobalVolume) {
  LEGACY_ON();
  Sound_LayerSetMasterVolume(a.Float(0));
}
// sound_pan, the effects and most 3-D settings: the sound is checked, then
// nothing happens.
AUDIO_FN(F_SoundCheckOnly) {
  // The guard comes first, so with the new system even a missing sound is not reported by these
  // rows.
  LEGACY_ON();
  LegacySound(a);
}
// The three 3-D rows that look at "-noaudio" alone.
AUDIO_FN(F_Sound3DCheckOnly) {
  // LEGACY_ON is not used here, so these rows also run with the new system and report a missing
  // sound there.
  if (Audio_NoAudio()) return;
  ARGS();
  LegacySound(a);
}
// Keeps the script names bound to it callable; the arguments are not read and result stays as it
// was.
AUDIO_FN(F_SoundNothing) { (void)result, (void)argc, (void)args; }

// ---------------------------------------------------------------- CD

AUDIO_FN(F_CdInit) {
  (void)result, (void)argc, (void)args;
  // Like the other CD handlers this one does not ask Audio_NoAudio, so it runs with "-noaudio" as
  // well.
  CD_Init();
}
// Makes a handler without arguments whose answer is the expression given as call. No argument
// reader is declared, so that expression cannot use a.
#define CD_QUERY(name, call)      \
  AUDIO_FN(name) {                \
    (void)argc, (void)args;       \
    Result_SetReal(result, call); \
  }
// The yes-or-no queries turn their answer into 1 or 0 themselves, because the macro stores a plain
// number.
CD_QUERY(F_CdPresent, CD_Present() ? 1 : 0)
CD_QUERY(F_CdNumber, CD_Number())
CD_QUERY(F_CdPlaying, CD_Playing() ? 1 : 0)
CD_QUERY(F_CdPaused, CD_Paused() ? 1 : 0)
CD_QUERY(F_CdTrack, CD_Track())
CD_QUERY(F_CdLength, CD_Length())
CD_QUERY(F_CdPosition, CD_Position())
CD_QUERY(F_CdTrackPosition, CD_TrackPosition())
AUDIO_FN(F_CdTrackLength) {
  // Written out in full since CD_QUERY offers no argument reader and this query needs the track
  // number.
  ARGS();
  Result_SetReal(result, CD_TrackLength(a.Int32(0)));
}
// call is pasted into the body behind ARGS, so its text may use a: CD_Play(a.Int32(0), a.Int32(1))
// is evaluated inside the new handler. Nothing is written to result.
#define CD_COMMAND(name, call) \
  AUDIO_FN(name) {             \
    ARGS();                    \
    call;                      \
  }
CD_COMMAND(F_CdPlay, CD_Play(a.Int32(0), a.Int32(1)))
CD_COMMAND(F_CdStop, CD_Stop())
CD_COMMAND(F_CdPause, CD_Pause())
CD_COMMAND(F_CdResume, CD_Resume())
CD_COMMAND(F_CdSetPosition, CD_SetPosition(a.Int32(0)))
CD_COMMAND(F_CdSetTrackPosition, CD_SetTrackPosition(a.Int32(0)))
CD_COMMAND(F_CdOpenDoor, CD_OpenDoor())
CD_COMMAND(F_CdCloseDoor, CD_CloseDoor())
// No command interpreter exists here: the command is not passed on and the
// answer is empty.
AUDIO_FN(F_MciCommand) {
  (void)argc, (void)args;
  Result_SetString(result, "");
}

// ---------------------------------------------------------------- listener and emitters

AUDIO_FN(F_AudioListenerPosition) {
  AUDIO_ON();
  // The rows without an index always mean listener 0. Their counterparts further down, such as
  // F_AudioListenerSetPosition, take the index first, which moves the other arguments up by one.
  Audio_SetListenerPosition(0, F(a, 0), F(a, 1), F(a, 2));
}
AUDIO_FN(F_AudioListenerVelocity) {
  AUDIO_ON();
  Audio_SetListenerVelocity(0, F(a, 0), F(a, 1), F(a, 2));
}
AUDIO_FN(F_AudioListenerOrientation) {
  AUDIO_ON();
  // Arguments 0 to 2 are the look direction and 3 to 5 the up vector.
  Audio_SetListenerOrientation(0, F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5));
}
AUDIO_FN(F_AudioEmitterPosition) {
  AUDIO_ON();
  Audio_SetEmitterPosition(a.Int32(0), F(a, 1), F(a, 2), F(a, 3));
}
AUDIO_FN(F_AudioEmitterVelocity) {
  AUDIO_ON();
  Audio_SetEmitterVelocity(a.Int32(0), F(a, 1), F(a, 2), F(a, 3));
}
AUDIO_FN(F_AudioSystem) {
  AUDIO_ON();
  // Answers 1 for the new system and 0 for the old one. With "-noaudio" the guard returns first
  // and neither is written.
  Result_SetReal(result, Audio_NewSystem() ? 1 : 0);
}
AUDIO_FN(F_AudioEmitterCreate) {
  AUDIO_ON();
  // The id is an index in the emitter list, so 0 is a valid emitter; failure is -1.
  Result_SetReal(result, Audio_CreateEmitter());
}
AUDIO_FN(F_AudioEmitterFree) {
  AUDIO_ON();
  Audio_FreeEmitter(a.Int32(0));
}
AUDIO_FN(F_AudioEmitterExists) {
  AUDIO_ON();
  Result_SetTruth(result, Audio_EmitterExists(a.Int32(0)));
}
AUDIO_FN(F_AudioEmitterGain) {
  AUDIO_ON();
  Audio_SetEmitterGain(a.Int32(0), F(a, 1));
}
AUDIO_FN(F_AudioEmitterPitch) {
  AUDIO_ON();
  Audio_SetEmitterPitch(a.Int32(0), F(a, 1));
}
AUDIO_FN(F_AudioEmitterFalloff) {
  AUDIO_ON();
  Audio_SetEmitterFalloff(a.Int32(0), F(a, 1), F(a, 2), F(a, 3));
}
AUDIO_FN(F_AudioEmitterGetGain) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetEmitterGain(a.Int32(0)));
}
AUDIO_FN(F_AudioEmitterGetPitch) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetEmitterPitch(a.Int32(0)));
}
// One coordinate of the emitter's position (0..2) or velocity (3..5).
void EmitterValue(SValue* result, const BuiltinArgs& a, int which) {
  // Fetches all six values and picks one, so which has to lie in 0 to 5: 4 gives the velocity's y.
  // For a bad id the getters fill in zeros and the answer is 0.
  float v[6] = {0, 0, 0, 0, 0, 0};
  Audio_GetEmitterPosition(a.Int32(0), &v[0], &v[1], &v[2]);
  Audio_GetEmitterVelocity(a.Int32(0), &v[3], &v[4], &v[5]);
  Result_SetReal(result, v[which]);
}
// which is a constant fixed for each row, so the script cannot reach outside the six values.
#define EMITTER_GET(name, which)    \
  AUDIO_FN(name) {                  \
    AUDIO_ON();                     \
    EmitterValue(result, a, which); \
  }
EMITTER_GET(F_AudioEmitterGetX, 0)
EMITTER_GET(F_AudioEmitterGetY, 1)
EMITTER_GET(F_AudioEmitterGetZ, 2)
EMITTER_GET(F_AudioEmitterGetVx, 3)
EMITTER_GET(F_AudioEmitterGetVy, 4)
EMITTER_GET(F_AudioEmitterGetVz, 5)
AUDIO_FN(F_AudioListenerSetPosition) {
  AUDIO_ON();
  Audio_SetListenerPosition(a.Int32(0), F(a, 1), F(a, 2), F(a, 3));
}
AUDIO_FN(F_AudioListenerSetVelocity) {
  AUDIO_ON();
  Audio_SetListenerVelocity(a.Int32(0), F(a, 1), F(a, 2), F(a, 3));
}
AUDIO_FN(F_AudioListenerSetOrientation) {
  AUDIO_ON();
  // Seven arguments: the listener index, then the look direction (1 to 3) and the up vector (4 to
  // 6).
  Audio_SetListenerOrientation(a.Int32(0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6));
}
AUDIO_FN(F_AudioListenerGetData) {
  AUDIO_ON();
  // The answer is a map id, or -1 for an index other than 0 or when there is no listener.
  Result_SetReal(result, Audio_GetListenerData(a.Int32(0)));
}
AUDIO_FN(F_AudioMasterGain) {
  AUDIO_ON();
  // Here argument 0 is the gain itself; in F_AudioSetMasterGain it is the listener index and the
  // gain follows.
  Audio_SetMasterGain(0, F(a, 0));
}
AUDIO_FN(F_AudioSetMasterGain) {
  AUDIO_ON();
  Audio_SetMasterGain(a.Int32(0), F(a, 1));
}
AUDIO_FN(F_AudioGetMasterGain) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetMasterGain(a.Int32(0)));
}
AUDIO_FN(F_AudioFalloffSetModel) {
  AUDIO_ON();
  Audio_SetFalloffModel(a.Int32(0));
}
AUDIO_FN(F_AudioSoundGetListenerMask) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetVoiceListenerMask(a.Int32(0)));
}
AUDIO_FN(F_AudioSoundSetListenerMask) {
  AUDIO_ON();
  // The mask is read unsigned because its top bit, 2147483648, lies outside the range of a signed
  // 32-bit number.
  Audio_SetVoiceListenerMask(a.Int32(0), a.UInt32(1));
}
AUDIO_FN(F_AudioEmitterGetListenerMask) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetEmitterListenerMask(a.Int32(0)));
}
AUDIO_FN(F_AudioEmitterSetListenerMask) {
  AUDIO_ON();
  Audio_SetEmitterListenerMask(a.Int32(0), a.UInt32(1));
}
AUDIO_FN(F_AudioGetListenerMask) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetListenerMask());
}
AUDIO_FN(F_AudioSetListenerMask) {
  AUDIO_ON();
  // Changes the default that new emitter records start with, not the mask of a sound or of an
  // existing emitter.
  Audio_SetListenerMask(a.UInt32(0));
}
AUDIO_FN(F_AudioGetListenerInfo) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetListenerInfo(a.Int32(0)));
}
AUDIO_FN(F_AudioGetListenerCount) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetListenerCount());
}

// ---------------------------------------------------------------- playing and control

AUDIO_FN(F_AudioPlaySound) {
  AUDIO_ON();
  // Argument order is sound, priority, loop. The other two play rows put the loop flag before the
  // priority, so the indices cannot be carried over from one to another.
  Result_SetReal(result, Audio_PlaySoundSimple(a.Int32(0), a.Real(1), a.Int32(2)));
}
AUDIO_FN(F_AudioPlaySoundOn) {
  AUDIO_ON();
  // Argument order is emitter, sound, loop, priority; the emitter comes before the sound.
  Result_SetReal(result, Audio_PlaySound(a.Int32(0), a.Int32(1), a.Int32(2), a.Real(3)));
}
AUDIO_FN(F_AudioPlaySoundAt) {
  AUDIO_ON();
  // Nine arguments: the sound, its position (1 to 3), three falloff values (4 to 6), the loop flag
  // and last the priority.
  Result_SetReal(result, Audio_PlaySoundAt(a.Int32(0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6),
                                           a.Int32(7), a.Real(8)));
}
// call is the bare name of a function taking one id; the macro adds the argument.
#define AUDIO_ID_ACTION(name, call) \
  AUDIO_FN(name) {                  \
    AUDIO_ON();                     \
    call(a.Int32(0));               \
  }
// The id may be a sound index or a playing instance: Action_StopSound hands Audio_StopSound an
// index, Audio_FreeEmitter an instance id.
AUDIO_ID_ACTION(F_AudioStopSound, Audio_StopSound)
AUDIO_ID_ACTION(F_AudioPauseSound, Audio_PauseSound)
AUDIO_ID_ACTION(F_AudioResumeSound, Audio_ResumeSound)
AUDIO_FN(F_AudioPauseAll) {
  AUDIO_ON();
  Audio_PauseAll();
}
AUDIO_FN(F_AudioResumeAll) {
  AUDIO_ON();
  Audio_ResumeAll();
}
AUDIO_FN(F_AudioStopAll) {
  AUDIO_ON();
  Audio_StopAll(false);
}
AUDIO_FN(F_AudioIsPlaying) {
  AUDIO_ON();
  Result_SetTruth(result, Audio_IsPlaying(a.Int32(0)));
}
AUDIO_FN(F_AudioIsPaused) {
  AUDIO_ON();
  Result_SetTruth(result, Audio_IsPaused(a.Int32(0)));
}
AUDIO_FN(F_AudioExists) {
  AUDIO_ON();
  Result_SetTruth(result, Audio_SoundExists(a.Int32(0)));
}
AUDIO_FN(F_AudioGetType) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetType(a.Int32(0)));
}
AUDIO_FN(F_AudioChannelNum) {
  AUDIO_ON();
  // A script's count is held to what a pool can sensibly hold, so a huge
  // number cannot ask for a source array that large.
  int32_t count = a.Int32(0);
  // Only the top is cut here; zero and negative counts go on to Audio_SetChannelCount unchanged.
  if (count > AUDIO_MAX_CHANNELS) count = AUDIO_MAX_CHANNELS;
  Audio_SetChannelCount(count);
}

// ---------------------------------------------------------------- deprecated music

#define DEPRECATED(name, text)                                \
  AUDIO_FN(name) {                                            \
    AUDIO_ON();                                               \
    g_RunnerLog->Output("%s :: deprecated function\n", text); \
  }
// These rows stay callable but only log their script name, which is passed as text because the
// handler's own name differs from it. The log line is left out with "-noaudio".
DEPRECATED(F_AudioPlayMusic, "audio_play_music")
DEPRECATED(F_AudioStopMusic, "audio_stop_music")
DEPRECATED(F_AudioPauseMusic, "audio_pause_music")
DEPRECATED(F_AudioResumeMusic, "audio_resume_music")
DEPRECATED(F_AudioMusicGain, "audio_music_gain")
AUDIO_FN(F_AudioMusicIsPlaying) {
  // Not made with DEPRECATED because it also has to answer: 0, for not playing.
  AUDIO_ON();
  g_RunnerLog->Output("audio_music_is_playing :: deprecated function\n");
  Result_SetReal(result, 0);
}

// ---------------------------------------------------------------- gain, pitch, queries

AUDIO_FN(F_AudioSoundGain) {
  AUDIO_ON();
  // The third argument is the time the change takes, passed on as a whole number.
  Audio_SoundGain(a.Int32(0), a.Float(1), a.Int32(2));
}
AUDIO_FN(F_AudioSoundPitch) {
  AUDIO_ON();
  Audio_SoundPitch(a.Int32(0), a.Float(1));
}
AUDIO_FN(F_AudioSoundLength) {
  AUDIO_ON();
  Result_SetReal(result, Audio_SoundLength(a.Int32(0)));
}
AUDIO_FN(F_AudioSoundGetGain) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetSoundGain(a.Int32(0)));
}
AUDIO_FN(F_AudioSoundGetPitch) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetSoundPitch(a.Int32(0)));
}
AUDIO_FN(F_AudioGetName) {
  AUDIO_ON();
  Result_SetString(result, Audio_GetName(a.Int32(0)));
}
AUDIO_FN(F_AudioSoundSetTrackPosition) {
  AUDIO_ON();
  Audio_SetTrackPos(a.Int32(0), a.Float(1));
}
AUDIO_FN(F_AudioSoundGetTrackPosition) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetTrackPos(a.Int32(0)));
}

// ---------------------------------------------------------------- groups

AUDIO_FN(F_AudioGroupLoad) {
  AUDIO_ON();
  // Loading, unloading, progress and names are asked of g_AudioGroups, while stopping a group and
  // setting its gain go to functions of the audio system.
  Result_SetTruth(result, g_AudioGroups.Load(a.Int32(0)));
}
AUDIO_FN(F_AudioGroupUnload) {
  AUDIO_ON();
  Result_SetTruth(result, g_AudioGroups.Unload(a.Int32(0)));
}
AUDIO_FN(F_AudioGroupIsLoaded) {
  AUDIO_ON();
  Result_SetTruth(result, g_AudioGroups.IsLoaded(a.Int32(0)));
}
AUDIO_FN(F_AudioGroupLoadProgress) {
  AUDIO_ON();
  Result_SetReal(result, g_AudioGroups.GetProgress(a.Int32(0)));
}
AUDIO_FN(F_AudioGroupName) {
  AUDIO_ON();
  Result_SetString(result, g_AudioGroups.GetName(a.Int32(0)));
}
AUDIO_FN(F_AudioGroupStopAll) {
  AUDIO_ON();
  Audio_StopGroup(a.Int32(0));
}
AUDIO_FN(F_AudioGroupSetGain) {
  AUDIO_ON();
  Audio_SetGroupGain(a.Int32(0), a.Float(1), a.Int32(2));
}

// ---------------------------------------------------------------- buffers, queues, recording

AUDIO_FN(F_AudioCreateBufferSound) {
  AUDIO_ON();
  // The six whole numbers are passed on in the order the script gave them, so a change to the
  // parameter order of Audio_CreateBufferSound also changes what scripts have to write.
  Result_SetReal(result,
                 Audio_CreateBufferSound(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5)));
}
AUDIO_FN(F_AudioFreeBufferSound) {
  AUDIO_ON();
  Result_SetReal(result, Audio_FreeBufferSound(a.Int32(0)));
}
AUDIO_FN(F_AudioCreatePlayQueue) {
  AUDIO_ON();
  Result_SetReal(result, Audio_CreatePlayQueue(a.Int32(0), a.Int32(1), a.Int32(2)));
}
AUDIO_FN(F_AudioFreePlayQueue) {
  AUDIO_ON();
  Result_SetReal(result, Audio_FreePlayQueue(a.Int32(0)));
}
AUDIO_FN(F_AudioQueueSound) {
  AUDIO_ON();
  Result_SetReal(result, Audio_QueueSound(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3)));
}
AUDIO_FN(F_AudioStartRecording) {
  AUDIO_ON();
  Result_SetReal(result, Audio_StartRecording(a.Int32(0)));
}
// Runs with "-noaudio" too, so a recorder can always be stopped.
AUDIO_FN(F_AudioStopRecording) {
  // Uses ARGS and not AUDIO_ON, as starting does, because AUDIO_ON would return before the stop.
  ARGS();
  Result_SetReal(result, Audio_StopRecording(a.Int32(0)));
}
AUDIO_FN(F_AudioGetRecorderCount) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetRecorderCount());
}
AUDIO_FN(F_AudioGetRecorderInfo) {
  AUDIO_ON();
  Result_SetReal(result, Audio_GetRecorderInfo(a.Int32(0)));
}

// ---------------------------------------------------------------- sync groups and debug

AUDIO_FN(F_AudioCreateSyncGroup) {
  AUDIO_ON();
  COggAudio* ogg = Audio_GetOggPlayer();
  // Without an Ogg player the answer is -1. The script's number becomes a flag: 1 and above is
  // true, 0 and negative numbers are false.
  const int32_t group = ogg != nullptr ? ogg->CreateSyncGroup(a.Int32(0) >= 1) : -1;
  // Reads and so clears the library's latch, which logs a failure under this label and keeps it
  // from turning up at a later, unrelated check.
  Audio_CheckError("Audio_CreateSyncGroup");
  Result_SetReal(result, group);
}
// method is the bare name of a COggAudio member taking the group id. When there is no Ogg player
// the call is skipped silently.
#define SYNC_ACTION(name, method)                                       \
  AUDIO_FN(name) {                                                      \
    AUDIO_ON();                                                         \
    if (COggAudio* ogg = Audio_GetOggPlayer()) ogg->method(a.Int32(0)); \
  }
SYNC_ACTION(F_AudioDestroySyncGroup, DestroySyncGroup)
SYNC_ACTION(F_AudioStartSyncGroup, StartSyncGroup)
SYNC_ACTION(F_AudioPauseSyncGroup, PauseSyncGroup)
SYNC_ACTION(F_AudioResumeSyncGroup, ResumeSyncGroup)
SYNC_ACTION(F_AudioStopSyncGroup, StopSyncGroup)
AUDIO_FN(F_AudioSyncGroupGetTrackPos) {
  AUDIO_ON();
  COggAudio* ogg = Audio_GetOggPlayer();
  // A missing player answers -1.0, which a script can tell from a group standing at its start,
  // position 0.
  Result_SetReal(result, ogg != nullptr ? ogg->GetSyncTrackPosition(a.Int32(0)) : -1.0);
}
AUDIO_FN(F_AudioSyncGroupIsPlaying) {
  AUDIO_ON();
  COggAudio* ogg = Audio_GetOggPlayer();
  // The order of the tests matters: ogg is compared with null before it is used.
  Result_SetTruth(result, Audio_NewSystem() && ogg != nullptr && ogg->IsSyncGroupPlaying(a.Int32(0)));
}
AUDIO_FN(F_AudioSyncGroupDebug) {
  AUDIO_ON();
  const int32_t group = a.Int32(0);
  // The flags are replaced, not combined, here and in F_AudioDebug, so the latest call wins. After
  // audio_debug(1) they are 16; audio_sync_group_debug(3) then makes them 32, and
  // audio_sync_group_debug(-1) makes them 0.
  g_RunnerOptions.debugOverlayFlags = group != -1 ? 32u : 0u;
  if (COggAudio* ogg = Audio_GetOggPlayer()) ogg->SetDebugGroup(group);
}
AUDIO_FN(F_AudioDebug) {
  AUDIO_ON();
  g_RunnerOptions.debugOverlayFlags = a.Int32(0) >= 1 ? 16u : 0u;
}
AUDIO_FN(F_AudioPlayInSyncGroup) {
  AUDIO_ON();
  // Argument 0 is the group and argument 1 the sound, the same order as in Audio_PlayInSyncGroup.
  Result_SetReal(result, Audio_PlayInSyncGroup(a.Int32(0), a.Int32(1)));
}
AUDIO_FN(F_AudioCreateStream) {
  AUDIO_ON();
  Result_SetReal(result, Audio_CreateStream(a.String(0)));
}
AUDIO_FN(F_AudioDestroyStream) {
  AUDIO_ON();
  Result_SetReal(result, Audio_DestroyStream(a.Int32(0)));
}

}  // namespace

// Returns what the Ogg player gives back for the new voice, or -1. The tests run in a fixed order,
// since the later ones read the sound record: it has to be found first, then be streamed, then
// belong to a loaded group. The refusals that concern the sound are logged; the old system and a
// missing player give -1 without a message.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
  if (!Audio_NewSystem()) return -1;
  SAudioSound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    g_RunnerLog->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  // Sync groups are run by the Ogg player, so a sound that is not streamed cannot join one.
  if (!Audio_IsStreamed(sound)) {
    g_RunnerLog->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!Audio_GroupLoaded(sound->group)) {
    g_RunnerLog->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return -1;
  }
  // Looks for a file for the sound once: a path that was found stays in streamPath and later calls
  // skip this step. If no file exists, streamPath stays null, the search is repeated next time and
  // the sound is still handed to the player.
  if (sound->streamPath == nullptr && sound->fileName != nullptr) {
    char path[1024];
    LoadSave_MapReadPath(path, sizeof(path), sound->fileName);
    // Duplicated because path is a local array that ends with this block, while the sound record
    // lives on.
    if (path[0] != '\0' && File_Exists(path)) sound->streamPath = String_Duplicate(path);
  }
  COggAudio* ogg = Audio_GetOggPlayer();
  // Only the sound and the group differ from call to call; the other arguments are fixed for sync
  // groups.
  return ogg != nullptr ? ogg->PlaySound(-1, sound, false, 0.0f, 1, group) : -1;
}

// Binds script names to the handlers above. The third column is the number of arguments, and a
// handler's highest index has to stay below it: audio_play_sound_at declares 9 and reads 0 to 8.
// Several names may share one handler, as the effect rows do with F_SoundCheckOnly, so a change to
// such a handler reaches all of them. The table is static, so the rows stay valid after this
// function returns.
void Audio_InitFunctions() {
  static constexpr SBuiltinRow kRows[] = {
      {"sound_play", &F_SoundPlay, 1, 0},
      {"sound_loop", &F_SoundLoop, 1, 0},
      {"sound_stop", &F_SoundStop, 1, 0},
      {"sound_stop_all", &F_SoundStopAll, 0, 0},
      {"sound_isplaying", &F_SoundIsPlaying, 1, 0},
      {"sound_volume", &F_SoundVolume, 2, 0},
      {"sound_fade", &F_SoundFade, 3, 0},
      {"sound_pan", &F_SoundCheckOnly, 2, 0},
      {"sound_background_tempo", &F_SoundNothing, 1, 0},
      {"sound_global_volume", &F_SoundGlobalVolume, 1, 0},
      {"sound_set_search_directory", &F_SoundNothing, 1, 0},
      {"sound_effect_set", &F_SoundCheckOnly, 2, 1},
      {"sound_effect_chorus", &F_SoundCheckOnly, 8, 1},
      {"sound_effect_compressor", &F_SoundCheckOnly, 7, 1},
      {"sound_effect_echo", &F_SoundCheckOnly, 6, 1},
      {"sound_effect_flanger", &F_SoundCheckOnly, 8, 1},
      {"sound_effect_gargle", &F_SoundCheckOnly, 3, 1},
      {"sound_effect_equalizer", &F_SoundCheckOnly, 4, 1},
      {"sound_effect_reverb", &F_SoundCheckOnly, 5, 1},
      {"sound_3d_set_sound_position", &F_SoundCheckOnly, 4, 1},
      {"sound_3d_set_sound_velocity", &F_Sound3DCheckOnly, 4, 1},
      {"sound_3d_set_sound_distance", &F_Sound3DCheckOnly, 3, 1},
      {"sound_3d_set_sound_cone", &F_Sound3DCheckOnly, 7, 1},
      {"cd_init", &F_CdInit, 0, 1},
      {"cd_present", &F_CdPresent, 0, 1},
      {"cd_number", &F_CdNumber, 0, 1},
      {"cd_playing", &F_CdPlaying, 0, 1},
      {"cd_paused", &F_CdPaused, 0, 1},
      {"cd_track", &F_CdTrack, 0, 1},
      {"cd_length", &F_CdLength, 0, 1},
      {"cd_track_length", &F_CdTrackLength, 1, 1},
      {"cd_position", &F_CdPosition, 0, 1},
      {"cd_track_position", &F_CdTrackPosition, 0, 1},
      {"cd_play", &F_CdPlay, 2, 1},
      {"cd_stop", &F_CdStop, 0, 1},
      {"cd_pause", &F_CdPause, 0, 1},
      {"cd_resume", &F_CdResume, 0, 1},
      {"cd_set_position", &F_CdSetPosition, 1, 1},
      {"cd_set_track_position", &F_CdSetTrackPosition, 1, 1},
      {"cd_open_door", &F_CdOpenDoor, 0, 1},
      {"cd_close_door", &F_CdCloseDoor, 0, 1},
      {"MCI_command", &F_MciCommand, 1, 1},
      {"audio_listener_position", &F_AudioListenerPosition, 3, 1},
      {"audio_listener_velocity", &F_AudioListenerVelocity, 3, 1},
      {"audio_listener_orientation", &F_AudioListenerOrientation, 6, 1},
      {"audio_emitter_position", &F_AudioEmitterPosition, 4, 1},
      {"audio_emitter_velocity", &F_AudioEmitterVelocity, 4, 1},
      {"audio_system", &F_AudioSystem, 0, 1},
      {"audio_emitter_create", &F_AudioEmitterCreate, 0, 1},
      {"audio_emitter_free", &F_AudioEmitterFree, 1, 1},
      {"audio_play_sound", &F_AudioPlaySound, 3, 1},
      {"audio_play_sound_on", &F_AudioPlaySoundOn, 4, 1},
      {"audio_play_sound_at", &F_AudioPlaySoundAt, 9, 1},
      {"audio_falloff_set_model", &F_AudioFalloffSetModel, 1, 1},
      {"audio_stop_sound", &F_AudioStopSound, 1, 1},
      {"audio_pause_sound", &F_AudioPauseSound, 1, 1},
      {"audio_resume_sound", &F_AudioResumeSound, 1, 1},
      {"audio_pause_all", &F_AudioPauseAll, 0, 1},
      {"audio_resume_all", &F_AudioResumeAll, 0, 1},
      {"audio_is_playing", &F_AudioIsPlaying, 1, 1},
      {"audio_is_paused", &F_AudioIsPaused, 1, 1},
      {"audio_exists", &F_AudioExists, 1, 1},
      {"audio_master_gain", &F_AudioMasterGain, 1, 1},
      {"audio_emitter_exists", &F_AudioEmitterExists, 1, 1},
      {"audio_get_type", &F_AudioGetType, 1, 1},
      {"audio_emitter_gain", &F_AudioEmitterGain, 2, 1},
      {"audio_emitter_pitch", &F_AudioEmitterPitch, 2, 1},
      {"audio_emitter_falloff", &F_AudioEmitterFalloff, 4, 1},
      {"audio_channel_num", &F_AudioChannelNum, 1, 1},
      {"audio_play_music", &F_AudioPlayMusic, 2, 0},
      {"audio_stop_music", &F_AudioStopMusic, 0, 1},
      {"audio_pause_music", &F_AudioPauseMusic, 0, 1},
      {"audio_resume_music", &F_AudioResumeMusic, 0, 1},
      {"audio_music_is_playing", &F_AudioMusicIsPlaying, 0, 1},
      {"audio_music_gain", &F_AudioMusicGain, 2, 1},
      {"audio_sound_gain", &F_AudioSoundGain, 3, 1},
      {"audio_sound_pitch", &F_AudioSoundPitch, 2, 1},
      {"audio_stop_all", &F_AudioStopAll, 0, 1},
      {"audio_sound_length", &F_AudioSoundLength, 1, 1},
      {"audio_emitter_get_gain", &F_AudioEmitterGetGain, 1, 1},
      {"audio_emitter_get_pitch", &F_AudioEmitterGetPitch, 1, 1},
      {"audio_emitter_get_x", &F_AudioEmitterGetX, 1, 1},
      {"audio_emitter_get_y", &F_AudioEmitterGetY, 1, 1},
      {"audio_emitter_get_z", &F_AudioEmitterGetZ, 1, 1},
      {"audio_emitter_get_vx", &F_AudioEmitterGetVx, 1, 1},
      {"audio_emitter_get_vy", &F_AudioEmitterGetVy, 1, 1},
      {"audio_emitter_get_vz", &F_AudioEmitterGetVz, 1, 1},
      {"audio_listener_set_position", &F_AudioListenerSetPosition, 4, 1},
      {"audio_listener_set_velocity", &F_AudioListenerSetVelocity, 4, 1},
      {"audio_listener_set_orientation", &F_AudioListenerSetOrientation, 7, 1},
      {"audio_listener_get_data", &F_AudioListenerGetData, 1, 1},
      {"audio_set_master_gain", &F_AudioSetMasterGain, 2, 1},
      {"audio_get_master_gain", &F_AudioGetMasterGain, 1, 1},
      {"audio_sound_get_gain", &F_AudioSoundGetGain, 1, 1},
      {"audio_sound_get_pitch", &F_AudioSoundGetPitch, 1, 1},
      {"audio_get_name", &F_AudioGetName, 1, 1},
      {"audio_sound_set_track_position", &F_AudioSoundSetTrackPosition, 2, 1},
      {"audio_sound_get_track_position", &F_AudioSoundGetTrackPosition, 1, 1},
      {"audio_group_load", &F_AudioGroupLoad, 1, 0},
      {"audio_group_unload", &F_AudioGroupUnload, 1, 0},
      {"audio_group_is_loaded", &F_AudioGroupIsLoaded, 1, 0},
      {"audio_group_load_progress", &F_AudioGroupLoadProgress, 1, 0},
      {"audio_group_name", &F_AudioGroupName, 1, 0},
      {"audio_group_stop_all", &F_AudioGroupStopAll, 1, 0},
      {"audio_group_set_gain", &F_AudioGroupSetGain, 3, 0},
      {"audio_create_buffer_sound", &F_AudioCreateBufferSound, 6, 0},
      {"audio_free_buffer_sound", &F_AudioFreeBufferSound, 1, 0},
      {"audio_create_play_queue", &F_AudioCreatePlayQueue, 3, 0},
      {"audio_free_play_queue", &F_AudioFreePlayQueue, 1, 0},
      {"audio_queue_sound", &F_AudioQueueSound, 4, 0},
      {"audio_start_recording", &F_AudioStartRecording, 1, 0},
      {"audio_stop_recording", &F_AudioStopRecording, 1, 0},
      {"audio_get_recorder_count", &F_AudioGetRecorderCount, 0, 0},
      {"audio_get_recorder_info", &F_AudioGetRecorderInfo, 1, 0},
      {"audio_sound_get_listener_mask", &F_AudioSoundGetListenerMask, 1, 1},
      {"audio_sound_set_listener_mask", &F_AudioSoundSetListenerMask, 2, 1},
      {"audio_emitter_get_listener_mask", &F_AudioEmitterGetListenerMask, 1, 1},
      {"audio_emitter_set_listener_mask", &F_AudioEmitterSetListenerMask, 2, 1},
      {"audio_get_listener_mask", &F_AudioGetListenerMask, 0, 1},
      {"audio_set_listener_mask", &F_AudioSetListenerMask, 1, 1},
      {"audio_get_listener_info", &F_AudioGetListenerInfo, 1, 1},
      {"audio_get_listener_count", &F_AudioGetListenerCount, 0, 1},
      {"audio_create_sync_group", &F_AudioCreateSyncGroup, 1, 0},
      {"audio_destroy_sync_group", &F_AudioDestroySyncGroup, 1, 0},
      {"audio_play_in_sync_group", &F_AudioPlayInSyncGroup, 2, 0},
      {"audio_start_sync_group", &F_AudioStartSyncGroup, 1, 0},
      {"audio_pause_sync_group", &F_AudioPauseSyncGroup, 1, 0},
      {"audio_resume_sync_group", &F_AudioResumeSyncGroup, 1, 0},
      {"audio_stop_sync_group", &F_AudioStopSyncGroup, 1, 0},
      {"audio_sync_group_get_track_pos", &F_AudioSyncGroupGetTrackPos, 1, 0},
      {"audio_sync_group_debug", &F_AudioSyncGroupDebug, 1, 0},
      {"audio_sync_group_is_playing", &F_AudioSyncGroupIsPlaying, 1, 0},
      {"audio_create_stream", &F_AudioCreateStream, 1, 0},
      {"audio_destroy_stream", &F_AudioDestroyStream, 1, 0},
      {"audio_debug", &F_AudioDebug, 1, 0},
  };
  Function_AddRows(kRows);
}

// The action library's sound actions: the new system plays without an
// emitter at priority 1; the legacy one plays the sound's hardware slot.
void Action_PlaySound(int32_t index, bool loop) {
  if (Audio_NoAudio()) return;
  if (Audio_NewSystem()) {
    // An index that names no sound is left to Audio_PlaySoundSimple; the error text below belongs
    // to the legacy path.
    Audio_PlaySoundSimple(index, 1.0, loop ? 1 : 0);
    return;
  }
  CSound* sound = Sound_Get(index);
  // Returning the void call reports the error and leaves in one statement, before sound is used.
  if (sound == nullptr) return Builtin_ReportError("Trying to play non-existing sound.");
  const int32_t slot = sound->GetHardwareSound();
  // The same steps as in Play, which cannot be used here because it takes its sound from script
  // arguments. The volume again follows the start.
  Sound_LayerPlay(sound->m_fileName, slot, loop);
  Sound_LayerSetVolume(slot, sound->m_volume, 1);
}

void Action_StopSound(int32_t index) {
  if (Audio_NoAudio()) return;
  // The new system needs no lookup: the index goes straight on, so the error below is raised with
  // the legacy system only.
  if (Audio_NewSystem()) return Audio_StopSound(index);
  CSound* sound = Sound_Get(index);
  if (sound == nullptr) return Builtin_ReportError("Trying to stop non-existing sound.");
  Sound_LayerStop(sound->m_fileName, sound->GetHardwareSound());
}

// A question raises no error: without audio, or for a missing legacy sound, the answer is false.
bool Action_SoundIsPlaying(int32_t index) {
  if (Audio_NoAudio()) return false;
  if (Audio_NewSystem()) return Audio_IsPlaying(index);
  CSound* sound = Sound_Get(index);
  return sound != nullptr && Sound_LayerIsPlaying(sound->m_fileName, sound->GetHardwareSound());
}

// Passes on a pointer to Audio_InitFunctions and adds no rows itself; the names exist once the
// function has been called through that pointer.
void AudioFunctions_Install() {
  Function_AddFamily("Sound..", &Audio_InitFunctions);
}

// Its macros end with the file, which shares a translation unit with others.
#undef AUDIO_FN
#undef AUDIO_ON
#undef LEGACY_ON
#undef ARGS
#undef CD_QUERY
#undef CD_COMMAND
#undef EMITTER_GET
#undef AUDIO_ID_ACTION
#undef DEPRECATED
#undef SYNC_ACTION
