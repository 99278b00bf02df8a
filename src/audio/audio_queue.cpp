// Buffer sounds, play queues and recording.
#include "audio/audio_queue.h"

#include <cstring>
#include <string>
#include <vector>

#include "audio/al_records.h"
#include "audio/audio_error.h"
#include "audio/audio_system.h"
#include "core/builtin.h"
#include "core/async_request.h"
#include "core/console.h"
#include "core/ds_link.h"
#include "storage/ds_functions.h"
#include "core/ibuffer.h"
#include "core/memory_manager.h"
#include "storage/buffer.h"

namespace {

// Rates outside these two limits are moved to the nearer one and not refused.
constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;
constexpr int32_t kRecordRate = 16000;
// Two seconds at kRecordRate: 32000 / 16000. Audio_RecorderTick has to fetch the samples before
// the device's buffer is full.
constexpr int32_t kRecordBufferSamples = 32000;

// A recorder's slot is its id for scripts. Freed slots become null and are used again, so the
// other ids stay as they are.
std::vector<SAudioRecorder*> g_recorders;
// A snapshot that Audio_GetRecorderCount fills. Until that has run the list is empty, and the info
// and start functions refuse every device number.
std::vector<std::string> g_recordDevices;

bool FormatKnown(int32_t format) { return format == eBuffer_U8 || format == eBuffer_S16; }
// 0 is mono, 1 stereo and 2 the 3-D kind. This is a code and not a number of channels, so it must
// not be used in size calculations.
bool ChannelsKnown(int32_t channels) { return channels >= 0 && channels <= 2; }

// 3-D plays as mono.
ALenum LibraryFormat(int32_t format, int32_t channels) {
  const bool stereo = channels == 1;
  if (format == eBuffer_U8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The difference is taken in 64 bits so that a large negative id cannot overflow. A null answer
// means either an id outside the list or a slot that is free.
SAudioSound* Slot(std::vector<SAudioSound*>& list, int32_t id, int32_t base) {
  const int64_t slot = static_cast<int64_t>(id) - base;
  if (slot < 0 || slot >= static_cast<int64_t>(list.size())) return nullptr;
  return list[static_cast<size_t>(slot)];
}

ALint AudioQueueSourceInt(ALuint source, ALenum param) {
  // Stays 0 when the query fails, which callers read as no processed buffers.
  ALint value = 0;
  alGetSourcei(source, param, &value);
  return value;
}

void PostPlayback(int32_t queueId, int32_t buffer, bool shutdown) {
  const SDsMapPair pairs[] = {{"queue_id", static_cast<double>(queueId), nullptr},
                              {"buffer_id", static_cast<double>(buffer), nullptr},
                              {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr}};
  const int32_t map = DsMap_CreateFromPairs(3, pairs);
  if (map >= 0) Async_PostEvent(map, AUDIO_PLAYBACK_EVENT);
}

// Unqueues one processed buffer from the source, frees the buffer sound it
// belongs to and answers that sound's script buffer (-1 when none is known).
int32_t UnqueueOne(ALuint source) {
  // If the unqueue fails the name stays 0. No sound matches it, because sounds without a positive
  // buffer name are skipped, and the answer is -1.
  ALuint buffer = 0;
  alSourceUnqueueBuffers(source, 1, &buffer);
  std::vector<SAudioSound*>& sounds = g_AudioSystem.bufferSounds;
  for (size_t i = 0; i < sounds.size(); ++i) {
    SAudioSound* sound = sounds[i];
    if (sound == nullptr || sound->libraryBuffer <= 0 || static_cast<ALuint>(sound->libraryBuffer) != buffer) continue;
    // Read before the call below, which frees the sound. The buffer has already left the source's
    // queue, so it can be deleted.
    const int32_t index = sound->sourceBuffer;
    Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(i));
    return index;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- buffer sounds

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (!FormatKnown(format)) {
    Builtin_ReportError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  Buffer_Standard* buffer = Buffer_At(bufferIndex);
  if (buffer == nullptr) {
    g_RunnerLog->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
    return -1;
  }
  // The limit is the part of the buffer that has been written, not its allocated size.
  const int32_t used = buffer->GetUsedSize();
  if (used == 0) {
    g_RunnerLog->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
    return -1;
  }
  if (rate < kMinRate) rate = kMinRate;
  if (!ChannelsKnown(channels)) {
    Builtin_ReportError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  if (rate > kMaxRate) rate = kMaxRate;
  if (offset < 0) offset = 0;
  // The sum is taken in 64 bits. With 1000 bytes used, offset 900 and length 200 give 1100 and are
  // refused; offset 900 with length 0 passes and takes the remaining 100 bytes below.
  if (static_cast<int64_t>(offset) + length > used) {
    g_RunnerLog->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                        offset, length);
    return -1;
  }
  if (length == 0) length = used - offset;

  std::vector<SAudioSound*>& list = g_AudioSystem.bufferSounds;
  // The first free slot is taken, so the id of a freed sound can come back for a new one.
  size_t slot = 0;
  while (slot < list.size() && list[slot] != nullptr) ++slot;
  if (slot == list.size()) {
    // Buffer-sound ids end where queue ids begin.
    if (slot + 16 > static_cast<size_t>(AUDIO_QUEUE_BASE - AUDIO_BUFFER_SOUND_BASE)) return -1;
    // The list grows by 16 empty slots, and `slot` is the first of them.
    list.resize(list.size() + 16, nullptr);
  }
  SAudioSound* sound = AudioSound_Create();
  ALuint name = 0;
  alGenBuffers(1, &name);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  // The samples are the sound's own copy: the script may change or resize
  // its buffer while the mixer reads them.
  void* copy = nullptr;
  if (length > 0) {
    copy = VD_MALLOC(length);
    std::memcpy(copy, buffer->GetData() + offset, static_cast<size_t>(length));
  }
  alBufferData(name, LibraryFormat(format, channels), copy, length, rate);
  // When the library adopts the copy it owns the memory from then on. Otherwise alBufferData has
  // taken its own copy, and this one has to be freed here.
  if (copy != nullptr && !AL_BufferAdoptData(name, copy)) VD_FREE(copy);
  Audio_CheckError("Audio_CreateBufferSound(2)");
  const int32_t channelCount = channels == 1 ? 2 : 1;
  const int32_t sampleBytes = format == eBuffer_S16 ? 2 : 1;
  sound->libraryBuffer = static_cast<int32_t>(name);
  sound->channels = channelCount;
  sound->sampleRate = rate;
  sound->sourceBuffer = bufferIndex;
  // Bytes to seconds: 88200 bytes of 16-bit stereo at 22050 make 88200 / (2 * 2) = 22050 frames,
  // which is 1 second.
  sound->length = static_cast<float>(static_cast<double>(length) / (channelCount * sampleBytes) / rate);
  list[slot] = sound;
  // Counts the sounds made from this script buffer; Audio_FreeBufferSound takes the count back
  // through sourceBuffer.
  ++buffer->m_inUse;
  return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
}

int32_t Audio_FreeBufferSound(int32_t id) {
  std::vector<SAudioSound*>& list = g_AudioSystem.bufferSounds;
  SAudioSound* sound = Slot(list, id, AUDIO_BUFFER_SOUND_BASE);
  if (sound == nullptr) return 0;
  // Voices are stopped at once, before the sound is freed, so that none goes on with a buffer that
  // is about to go.
  for (SAudioVoice* voice : g_AudioSystem.voices) {
    if (voice->soundId == id) Audio_StopVoice(voice, true);
  }
  // The script may have deleted its buffer in the meantime, so the look-up can fail. The test on
  // the count keeps it from going below 0.
  if (Buffer_Standard* buffer = Buffer_At(sound->sourceBuffer); buffer != nullptr && buffer->m_inUse > 0) {
    --buffer->m_inUse;
  }
  AudioSound_Free(sound);
  list[static_cast<size_t>(id - AUDIO_BUFFER_SOUND_BASE)] = nullptr;
  return 1;
}

// ---------------------------------------------------------------- play queues

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  // A queue is a sound record without samples of its own. It holds the format, rate and channel
  // code that Audio_QueueSound applies to each chunk queued on it.
  if (!ChannelsKnown(channels)) {
    Builtin_ReportError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  if (rate < kMinRate) rate = kMinRate;
  if (!FormatKnown(format)) {
    Builtin_ReportError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  if (rate > kMaxRate) rate = kMaxRate;
  std::vector<SAudioSound*>& list = g_AudioSystem.queues;
  size_t slot = 0;
  while (slot < list.size() && list[slot] != nullptr) ++slot;
  // Queue ids end where stream ids begin; a slot past that range would give an id of the other
  // kind.
  if (slot >= static_cast<size_t>(AUDIO_STREAM_BASE - AUDIO_QUEUE_BASE)) return -1;
  SAudioSound* queue = AudioSound_Create();
  queue->libraryBuffer = -1;
  queue->channels = 1;
  queue->length = 0.0f;
  queue->sampleRate = rate;
  queue->queueFormat = format;
  // Keeps the channel code as it was passed, because Audio_CreateBufferSound expects the code and
  // not a count.
  queue->queueChannels = channels;
  queue->queueVoice = -1;
  queue->isQueue = 1;
  if (slot == list.size()) {
    list.push_back(queue);
  } else {
    list[slot] = queue;
  }
  const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(slot);
  g_RunnerLog->Output("create queue %d\n", id);
  return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
  if (Audio_NoAudio() || !Audio_NewSystem()) return -1;
  SAudioSound* queue = Slot(g_AudioSystem.queues, queueId, AUDIO_QUEUE_BASE);
  if (queue == nullptr || queue->isQueue == 0) {
    g_RunnerLog->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  // The piece becomes a buffer sound of its own, so the script buffer can change while the chunk
  // waits. The sound is freed in UnqueueOne once the source has processed it.
  const int32_t soundId =
      Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
  SAudioSound* chunk = Audio_GetSound(soundId);
  if (chunk == nullptr) {
    g_RunnerLog->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  // One voice carries the whole queue: the first chunk fetches it and later chunks join it. They
  // all return the same instance id for as long as the queue keeps that voice.
  SAudioVoice* voice = Audio_FindQueueVoice(queueId);
  if (voice == nullptr) {
    voice = Audio_GetVoice(queueId, 10.0f);
    if (voice == nullptr) {
      // The chunk would never be reported: it goes again.
      Audio_FreeBufferSound(soundId);
      return -1;
    }
    voice->instanceId = g_AudioSystem.nextInstanceId++;
    voice->soundId = queueId;
    voice->gain = 1.0f;
    // The voice may come from an earlier sound, so a gain fade left in it is cancelled here.
    voice->gainStep = 0.0f;
    voice->gainFrames = 0;
    voice->listenerMask = g_AudioSystem.defaultListenerMask;
    voice->loop = 0;
    voice->priority = 10.0f;
    const ALuint source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, AUDIO_FAR_DISTANCE);
    alSourcef(source, AL_GAIN, AudioSound_GetGain(queue));
    alSourcef(source, AL_PITCH, queue->pitch);
    // With a relative source at the origin the queue sounds at the listener, wherever the listener
    // moves.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    queue->queueVoice = voice->sourceIndex;
  }
  const ALuint source = Audio_VoiceSource(voice);
  if (chunk->libraryBuffer > 0) {
    const ALuint buffer = static_cast<ALuint>(chunk->libraryBuffer);
    alSourceQueueBuffers(source, 1, &buffer);
    // alGetError also clears the error, so the check further down reports only what happens after
    // this point.
    if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source never marks its queued buffers as processed, and then neither the playback
    // events nor the freeing of the chunks would happen.
    alSourcei(source, AL_LOOPING, 0);
  }
  if (alGetError() != AL_NO_ERROR) {
    g_RunnerLog->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  }
  return voice->instanceId;
}

void Audio_UnqueueProcessed(SAudioVoice* voice, int32_t queueId, bool shutdown) {
  if (voice == nullptr) return;
  const ALuint source = Audio_VoiceSource(voice);
  // The count is taken once. A buffer that finishes during the loop stays queued until the next
  // call.
  const ALint processed = AudioQueueSourceInt(source, AL_BUFFERS_PROCESSED);
  for (ALint i = 0; i < processed; ++i) {
    const int32_t buffer = UnqueueOne(source);
    // Voices that play something other than a queue have their buffers removed without an event.
    if (Audio_IsQueueId(voice->soundId)) PostPlayback(queueId, buffer, shutdown);
  }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
  std::vector<SAudioSound*>& list = g_AudioSystem.queues;
  SAudioSound* queue = Slot(list, queueId, AUDIO_QUEUE_BASE);
  if (queue == nullptr) return 0;
  // A queue that has received no chunk has no voice, and just its record is freed.
  if (SAudioVoice* voice = Audio_FindQueueVoice(queueId)) {
    const ALuint source = Audio_VoiceSource(voice);
    // Stopping marks every queued buffer processed.
    alSourcePlay(source);
    // A stop does nothing to a source that is still in its initial state, hence the play before
    // it. Without that, buffers of a queue that has not started would not count as processed.
    alSourceStop(source);
    const ALint processed = AudioQueueSourceInt(source, AL_BUFFERS_PROCESSED);
    for (ALint i = 0; i < processed; ++i) {
      const int32_t buffer = UnqueueOne(source);
      // Sent with the shutdown flag set, so the script can tell chunks that were dropped with the
      // queue from chunks played in the normal course.
      if (Audio_IsQueueId(voice->soundId)) PostPlayback(queueId, buffer, true);
    }
    Audio_StopVoice(voice, true);
    // The voice no longer belongs to the queue.
    voice->soundId = -1;
  }
  AudioSound_Free(queue);
  // The slot is kept as null, because the ids of the later queues depend on their positions.
  list[static_cast<size_t>(queueId - AUDIO_QUEUE_BASE)] = nullptr;
  return 1;
}

// ---------------------------------------------------------------- recording

int32_t Audio_GetRecorderCount() {
  g_recordDevices.clear();
  const ALCchar* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  // The names follow one another, each ended by a zero, with an empty name as the end of the list:
  // "A", "B" and an empty one give 2 devices. A null list gives 0.
  while (names != nullptr && names[0] != '\0') {
    g_recordDevices.emplace_back(names);
    names += std::strlen(names) + 1;
  }
  return static_cast<int32_t>(g_recordDevices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
  const int32_t count = static_cast<int32_t>(g_recordDevices.size());
  if (device < 0 || device > count) {
    g_RunnerLog->Output("audio_get_recorder_info: device %d not available\n", device);
    return -1;
  }
  // The test for device == count has to come first, as there is no element at that index to look
  // at.
  if (device == count || g_recordDevices[static_cast<size_t>(device)].empty()) {
    g_RunnerLog->Output("audio_get_recorder_info: device %d no longer attached\n", device);
    return -1;
  }
  // These values describe what Audio_StartRecording opens: signed 16-bit samples at kRecordRate,
  // with channel code 0 for mono. They are not asked from the device.
  const SDsMapPair pairs[] = {{"name", 0.0, g_recordDevices[static_cast<size_t>(device)].c_str()},
                              {"index", static_cast<double>(device), nullptr},
                              {"data_format", static_cast<double>(eBuffer_S16), nullptr},
                              {"sample_rate", static_cast<double>(kRecordRate), nullptr},
                              {"channels", 0.0, nullptr}};
  return DsMap_CreateFromPairs(5, pairs);
}

int32_t Audio_StartRecording(int32_t device) {
  const int32_t count = static_cast<int32_t>(g_recordDevices.size());
  if (device < 0 || device > count) {
    g_RunnerLog->Output("audio_start_recording: device %d out of range\n", device);
    return -1;
  }
  if (device == count) {
    g_RunnerLog->Output("audio_start_recording: device %d not available\n", device);
    return -1;
  }
  const std::string& name = g_recordDevices[static_cast<size_t>(device)];
  SAudioRecorder* recorder = nullptr;
  for (SAudioRecorder* r : g_recorders) {
    // Found by name and not by number, because a new device list can give the same device another
    // position.
    if (r != nullptr && r->deviceName != nullptr && name == r->deviceName) {
      recorder = r;
      break;
    }
  }
  if (recorder != nullptr && recorder->recording != 0) {
    g_RunnerLog->Output("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  if (recorder == nullptr) {
    recorder = new SAudioRecorder();
    size_t slot = 0;
    while (slot < g_recorders.size() && g_recorders[slot] != nullptr) ++slot;
    if (slot == g_recorders.size()) {
      g_recorders.push_back(recorder);
    } else {
      g_recorders[slot] = recorder;
    }
    // The device is opened with the same fixed format that Audio_GetRecorderInfo announces; the
    // last argument counts samples, not bytes.
    recorder->device = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, kRecordBufferSamples);
    Audio_CheckError("alcCaptureOpenDevice");
    if (recorder->device == nullptr) {
      // The slot was taken before the device was opened, so it has to be given back when the
      // opening fails.
      g_recorders[slot] = nullptr;
      delete recorder;
      g_RunnerLog->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    recorder->sampleRate = kRecordRate;
    recorder->format = AL_FORMAT_MONO16;
    // A copy of its own, since the device list is emptied and rebuilt by the next
    // Audio_GetRecorderCount.
    recorder->deviceName = String_Duplicate(name.c_str());
  }
  alcCaptureStart(recorder->device);
  Audio_CheckError("alcCaptureStart");
  recorder->recording = 1;
  // The answer is the slot and not the device number. Audio_StopRecording expects it, and the
  // recording events carry it as "channel_index".
  for (size_t i = 0; i < g_recorders.size(); ++i) {
    if (g_recorders[i] == recorder) return static_cast<int32_t>(i);
  }
  g_RunnerLog->Output("audio_start_recording: error finding recording device\n");
  return -1;
}

namespace {
// The slot must hold a recorder. It is set to null and not erased, so the ids of other recorders
// stay valid.
void FreeRecorder(size_t slot) {
  SAudioRecorder* r = g_recorders[slot];
  alcCaptureStop(r->device);
  alcCaptureCloseDevice(r->device);
  if (r->deviceName != nullptr) VD_FREE(r->deviceName);
  delete r;
  g_recorders[slot] = nullptr;
}
}  // namespace

int32_t Audio_StopRecording(int32_t recorder) {
  // The tests run in this order so that the slot is looked at only for an id inside the list, and
  // the recorder only when there is one.
  const bool known = recorder >= 0 && recorder < static_cast<int64_t>(g_recorders.size()) &&
                     g_recorders[static_cast<size_t>(recorder)] != nullptr &&
                     g_recorders[static_cast<size_t>(recorder)]->recording != 0;
  if (!known) {
    g_RunnerLog->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
    return -1;
  }
  FreeRecorder(static_cast<size_t>(recorder));
  return 0;
}

// Ends the recordings still running and empties the device snapshot as well, so the devices have
// to be counted again before a new recording.
void Audio_FreeRecorders() {
  for (size_t i = 0; i < g_recorders.size(); ++i) {
    if (g_recorders[i] != nullptr) FreeRecorder(i);
  }
  g_recorders.clear();
  g_recordDevices.clear();
}

// The voice's sound id serves as the queue id. Only the buffers already processed are taken off;
// those still waiting stay on the source.
void Audio_QueueReleaseVoice(SAudioVoice* voice) { Audio_UnqueueProcessed(voice, voice->soundId, true); }

void Audio_QueueTick() {
  std::vector<SAudioSound*>& queues = g_AudioSystem.queues;
  for (size_t i = 0; i < queues.size(); ++i) {
    if (queues[i] == nullptr) continue;
    const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(i);
    // A queue that has no voice gives null here, which the callee ignores.
    Audio_UnqueueProcessed(Audio_FindQueueVoice(id), id, false);
  }
}

void Audio_RecorderTick() {
  for (size_t i = 0; i < g_recorders.size(); ++i) {
    SAudioRecorder* r = g_recorders[i];
    if (r == nullptr || r->recording == 0 || r->sampleRate <= 0) continue;
    ALCint samples = 0;
    alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Samples are collected until there is more than a tenth of a second: at 16000 per second 1600
    // still wait and 1601 are delivered. This keeps the number of events low.
    if (samples <= 0 || static_cast<double>(samples) / r->sampleRate <= 0.1) continue;
    // Two bytes for each 16-bit mono sample, so 1601 samples need 3202 bytes.
    const int64_t bytes = static_cast<int64_t>(samples) * 2;
    if (bytes > INT32_MAX) continue;
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes), eBuffer_Fast, 0);
    Buffer_Standard* buffer = Buffer_At(index);
    // The samples have not been fetched yet at this point, so they stay in the device for a later
    // tick.
    if (buffer == nullptr) continue;
    alcCaptureSamples(r->device, buffer->GetData(), samples);
    // The samples were written straight into the memory, so the used size has to be set by hand,
    // and never above the real size.
    buffer->m_usedSize = static_cast<int32_t>(bytes) <= buffer->m_size ? static_cast<int32_t>(bytes) : buffer->m_size;
    const SDsMapPair pairs[] = {{"buffer_id", static_cast<double>(index), nullptr},
                                {"channel_index", static_cast<double>(i), nullptr},
                                {"data_len", static_cast<double>(bytes), nullptr}};
    const int32_t map = DsMap_CreateFromPairs(3, pairs);
    // The buffer's index goes along with the event as well as in the map. A new buffer is made for
    // each delivery, so later samples do not overwrite it.
    if (map >= 0) Async_PostEventWithBuffer(map, index, AUDIO_RECORDING_EVENT);
  }
}
