// Streamed channels: the four stream threads, their passes, and the Ogg
// player's requests, tick and shut-down.
#include <cmath>
#include <cstring>

#include "audio/audio_system.h"
#include "audio/ogg_audio.h"
#include "core/console.h"
#include "platform/audio_out.h"
#include "platform/os.h"

namespace {

// Plays streamed sounds through pairs of OpenAL buffers that worker threads keep filled. A game
// call leaves command bits in a channel under its thread's mutex; the next pass copies and clears
// them under that mutex, then opens, seeks, refills or closes the stream with the mutex released.
// Channel n belongs to thread n % m_threadCount, in slot n / m_threadCount, and plays on pool
// source n. Init must come first; a thread is set up at the first request for it. Tick gives back
// the voices of channels that went inactive, and Shutdown has the workers close their streams.
constexpr int64_t kPassMilliseconds = 16;

// Truncates toward zero and clamps, since casting an out-of-range double to an integer is
// undefined. 1.2345 s gives 1234, 3,000,000 s gives INT32_MAX, and NaN, which fails the first
// comparison, gives 0.
int32_t ToMilliseconds(float seconds) {
  const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
  if (!(ms > INT32_MIN)) return ms != ms ? 0 : INT32_MIN;
  return ms < INT32_MAX ? static_cast<int32_t>(ms) : INT32_MAX;
}

// Clears the active byte of a channel whose stream has ended, unless the
// game has stored a new play request since the pass took its command: that
// request keeps the channel (and its voice) busy.
void Finished(Mutex* mutex, SOggChannel* channel) {
  Mutex_Lock(mutex);
  if ((channel->command & OGG_COMMAND_PLAY) == 0) channel->active = 0;
  Mutex_Unlock(mutex);
}

// The source must be stopped first: OpenAL refuses to unqueue buffers that are still pending, and
// stopping marks the whole queue as processed. Counting down from the first query ends the loop
// even if an unqueue fails.
void UnqueueAll(ALuint source) {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (; queued > 0; --queued) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

ALint OggStreamSourceState(ALuint source) {
  // A failed query leaves the variable untouched, so the answer is then AL_INITIAL.
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// Runs passes every 16 ms, less the time the pass took, until it says stop.
// A stream's two buffers last little more than a pass or two on a busy
// machine: the thread asks to run a step ahead of ordinary threads (the
// mixer, which it feeds, runs further ahead still).
template <class Owner>
uint32_t PassLoop(CThread* thread) {
  auto* owner = static_cast<Owner*>(thread->m_pArgument);
  audio_out::RaiseCallingThread(false);
  for (;;) {
    const int64_t begin = os::MonotonicMicroseconds();
    if (!owner->Pass()) break;
    // A pass of 5.4 ms counts as 5 and is followed by 11 ms of sleep; one of 20 ms gives -4, and
    // the next pass begins at once.
    const int64_t wait = kPassMilliseconds - (os::MonotonicMicroseconds() - begin) / 1000;
    if (wait > 0) Thread_Sleep(wait);
  }
  return 0;
}

}  // namespace

uint32_t OggStreamThread(CThread* thread) { return PassLoop<COggStreamThread>(thread); }
uint32_t OggSyncThread(CThread* thread) { return PassLoop<COggSyncGroup>(thread); }

// ---------------------------------------------------------------- stream thread

COggStreamThread::COggStreamThread()
    : quit(0), started(0), channels(nullptr), channelCount(0), firstIndex(0), snapshot(nullptr), thread(nullptr) {
  // Takes the address and nothing more: Mutex_Init runs in GetThread, so the mutex must not be
  // locked while `started` is 0.
  messages.m_mutex = &mutex;
}

COggStreamThread::~COggStreamThread() {
  delete[] channels;
  delete[] snapshot;
  delete thread;
  Mutex_Delete(&mutex);
}

// One round over the thread's channels: requests are copied under the lock, then carried out
// without it, so a slow decode does not hold up the game's calls. Returns false after the closing
// pass, which ends PassLoop.
bool COggStreamThread::Pass() {
  Mutex_Lock(&mutex);
  const bool quitting = quit != 0;
  for (int32_t i = 0; i < channelCount; ++i) {
    SOggChannel& c = channels[i];
    snapshot[i].command = c.command;
    snapshot[i].playMask = c.playMask;
    // The rest of the pass works from these copies. A request stored meanwhile waits, with its own
    // command bits, for the next pass.
    c.sound = c.requestedSound;
    c.seekMilliseconds = ToMilliseconds(c.seekSeconds.load());
    c.command = 0;
  }
  Mutex_Unlock(&mutex);

  // The closing pass drops the commands just taken. It clears `active` directly instead of through
  // Finished, which would take the mutex already held here and would let a newly stored play
  // request keep the channel busy.
  if (quitting) {
    Mutex_Lock(&mutex);
    for (int32_t i = 0; i < channelCount; ++i) {
      if (channels[i].streamState != OGG_STATE_IDLE) Close(&channels[i]);
      channels[i].active = 0;
    }
    Mutex_Unlock(&mutex);
    return false;
  }

  for (int32_t i = 0; i < channelCount; ++i) {
    SOggChannel* c = &channels[i];
    const uint32_t command = snapshot[i].command;
    if (command == 0 && c->streamState == OGG_STATE_IDLE) continue;
    const bool play = (command & OGG_COMMAND_PLAY) != 0;
    // Stop is matched as a whole value, while play is a bit that may come with others. A play on a
    // busy channel closes the old stream first, because Start needs the decoder closed and both
    // buffers off the queue.
    if ((play || command == OGG_COMMAND_STOP) && c->streamState != OGG_STATE_IDLE) Close(c);
    // Runs for an idle channel too: the stop may have overwritten a play request before a pass saw
    // it, which leaves nothing to close but a channel still to be marked inactive.
    if (command == OGG_COMMAND_STOP) Finished(&mutex, c);
    if (play) {
      // A seek stored along with a play becomes its start position. Play, loop and seek with 2.5
      // seconds call Start(c, true, 2500, false); a seek without a play goes to Seek instead.
      const int32_t startMs = (command & OGG_COMMAND_SEEK) != 0 ? c->seekMilliseconds : 0;
      Start(c, (command & OGG_COMMAND_LOOP) != 0, startMs, (command & OGG_COMMAND_PAUSED) != 0);
    } else if ((command & OGG_COMMAND_SEEK) != 0) {
      Seek(c);
    }
    // The state is read again because Start or Seek may have closed the stream for want of data.
    if (c->streamState != OGG_STATE_IDLE) Refill(c);
  }
  return true;
}

// Expects an idle channel, which Pass ensures by closing first. If the sound does not open,
// streamState stays idle and Finished frees the channel for another request.
void COggStreamThread::Start(SOggChannel* c, bool loop, int32_t startMilliseconds, bool paused) {
  if (!Ogg_OpenSound(c, &messages)) {
    Finished(&mutex, c);
    return;
  }
  c->streamState = loop ? OGG_STATE_LOOPING : OGG_STATE_PLAYING;
  c->info = ov_info(&c->decoder, -1);
  c->buffersConsumed = 0;
  // Looping is the decoder's, never the source's.
  alSourcei(c->source, AL_BUFFER, 0);
  // Reading the error also clears it, so a failure found here is not reported a second time by the
  // check below. Errors are logged and the start goes on.
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) messages.Add("AL Error %x detaching buffer", error);
  alSourcei(c->source, AL_LOOPING, 0);
  error = alGetError();
  if (error != AL_NO_ERROR) messages.Add("AL Error %x set looping to false", error);
  if (startMilliseconds > 0) Ogg_SeekMilliseconds(c, startMilliseconds);
  if (!FillAndPlay(c, loop)) return;
  // A pause that came while the request waited: the stream starts paused.
  if (paused) alSourcePause(c->source);
}

// Fills both buffers and starts the source; neither may be queued on entry, since a queued buffer
// cannot take new data. Returns false when there was no data at all, with the stream already
// closed, so the caller must not touch the source afterwards.
bool COggStreamThread::FillAndPlay(SOggChannel* c, bool loop) {
  c->stagingIndex = 0;
  if (Ogg_Fill(c, c->buffers[0], loop, &messages) == 0) {
    Close(c);
    Finished(&mutex, c);
    return false;
  }
  // A sound that fits in one buffer queues just that one. When it has been played, Refill gets no
  // more data for it, marks the stream ended and closes it once the source has stopped.
  const ALsizei queued = Ogg_Fill(c, c->buffers[1], loop, &messages) > 0 ? 2 : 1;
  alSourceQueueBuffers(c->source, queued, c->buffers);
  // The slot is found by pointer difference, so `c` must point into this thread's `channels`
  // array.
  Ogg_PlaySource(c->source, snapshot[c - channels].playMask);
  return true;
}

// Takes back played buffers, fills them again and requeues them, then looks at whether the source
// has stopped. It must run before both buffers have played out, or there is a gap in the sound.
void COggStreamThread::Refill(SOggChannel* c) {
  const bool loop = c->streamState == OGG_STATE_LOOPING;
  ALint processed = 0;
  alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(c->source, 1, &buffer);
    c->buffersConsumed.fetch_add(1);
    if (Ogg_Fill(c, buffer, loop, &messages) == 0) {
      // The empty buffer stays off the queue and the stream is not closed yet: the other buffer
      // may still be playing.
      c->streamState = OGG_STATE_ENDED;
    } else {
      alSourceQueueBuffers(c->source, 1, &buffer);
    }
  }
  // Playing and paused sources leave here, so an ended stream is heard to its last sample before
  // it is closed.
  if (OggStreamSourceState(c->source) != AL_STOPPED) return;
  if (c->streamState == OGG_STATE_ENDED) {
    Close(c);
    Finished(&mutex, c);
  } else {
    // It ran dry before this refill: it goes on with the new data.
    Ogg_PlaySource(c->source, snapshot[c - channels].playMask);
  }
}

// Stops the source before unqueuing, as UnqueueAll requires. The source and its buffers stay for
// the channel's next sound, and `active` is left alone: the caller follows with Finished, a new
// Start or its own clearing.
void COggStreamThread::Close(SOggChannel* c) {
  alSourceStop(c->source);
  UnqueueAll(c->source);
  Ogg_CloseDecoder(c);
  c->streamState = OGG_STATE_IDLE;
  c->buffersConsumed = 0;
}

void COggStreamThread::Seek(SOggChannel* c) {
  if (c->streamState == OGG_STATE_IDLE) return;
  // Must be read before the stop, which loses the paused state. FillAndPlay starts the source, so
  // the pause is put back at the end.
  const bool paused = OggStreamSourceState(c->source) == AL_PAUSED;
  alSourceStop(c->source);
  // What was decoded for the old position is thrown away; otherwise it would be heard before the
  // new position.
  UnqueueAll(c->source);
  c->buffersConsumed = 0;
  Ogg_SeekMilliseconds(c, c->seekMilliseconds);
  if (!FillAndPlay(c, c->streamState == OGG_STATE_LOOPING)) return;
  alSourcef(c->source, AL_SAMPLE_OFFSET, 0.0f);
  if (paused) alSourcePause(c->source);
}

// ---------------------------------------------------------------- player

COggAudio::COggAudio()
    : m_threads(nullptr),
      m_groups(nullptr),
      m_groupCapacity(0),
      m_groupCount(0),
      m_threadCount(OGG_THREAD_COUNT),
      m_channelTotal(0),
      m_debugGroup(-1),
      m_poolSources(nullptr),
      m_poolSize(0),
      m_manual(false) {}

COggAudio::~COggAudio() { Shutdown(); }

// Creates the thread objects without starting them. The pool is rounded down to a multiple of the
// thread count, so that the threads have equally many slots: 10 sources on 4 threads give 8
// channels. The source array is kept by pointer and must live until Shutdown.
void COggAudio::Init(int32_t threadCount, int32_t channelCount, const ALuint* poolSources) {
  if (m_threads != nullptr) Shutdown();
  m_threadCount = threadCount > 0 ? threadCount : OGG_THREAD_COUNT;
  const int32_t pool = poolSources != nullptr && channelCount > 0 ? channelCount : 0;
  m_channelTotal = (pool / m_threadCount) * m_threadCount;
  m_poolSources = poolSources;
  m_poolSize = pool;
  m_threads = new COggStreamThread[m_threadCount];
}

// Finds the thread of a channel and sets it up on first use: with 4 threads, channel 6 is slot 1
// of thread 2. Nothing locks the set-up, so requests have to come from a single thread. Returns
// nullptr for a channel out of range or a failed start.
COggStreamThread* COggAudio::GetThread(int32_t channel) {
  if (m_threads == nullptr || channel < 0 || channel >= m_channelTotal) return nullptr;
  const int32_t t = channel % m_threadCount;
  COggStreamThread* thread = &m_threads[t];
  if (thread->started != 0) return thread;
  const int32_t count = m_channelTotal / m_threadCount;
  if ((count - 1) * m_threadCount + t >= m_poolSize) return nullptr;
  Mutex_Init(&thread->mutex, "OggMutex");
  thread->channels = new SOggChannel[count];
  thread->snapshot = new SOggCommand[count]();
  thread->channelCount = count;
  thread->firstIndex = t;
  thread->quit = 0;
  for (int32_t s = 0; s < count; ++s) {
    // Steps by the thread count, so thread 1 of 4 holds pool sources 1, 5, 9 and so on. That makes
    // the pool index equal to the channel number, which PauseSound and ResumeSound rely on.
    const int32_t pool = t + m_threadCount * s;
    thread->channels[s].SetUp(m_poolSources[pool], pool);
  }
  if (!m_manual) {
    thread->thread = new CThread;
    if (!thread->thread->Start(OggStreamThread, thread)) {
      g_RunnerLog->Output("Error %d creating ogg thread\n", thread->thread->m_lastError);
      delete thread->thread;
      thread->thread = nullptr;
      delete[] thread->channels;
      thread->channels = nullptr;
      delete[] thread->snapshot;
      thread->snapshot = nullptr;
      thread->channelCount = 0;
      Mutex_Delete(&thread->mutex);
      return nullptr;
    }
  }
  // Set last, once mutex, channels and worker exist: the other methods take this flag as leave to
  // lock and index them. After a failed start it is still 0, so the next request tries again.
  thread->started = 1;
  return thread;
}

// Stores a request and returns before anything is opened. The result is the slot on the channel's
// thread, so channel 9 of 4 threads gives 2; a refused sound or channel gives -1. With a sync
// group, `channel` is passed on as the member slot.
int32_t COggAudio::PlaySound(int32_t channel, SAudioSound* sound, bool loop, float startSeconds, uint32_t playMask,
                             int32_t syncGroup) {
  if (sound == nullptr) return -1;
  if (sound->streamed != 0 && sound->streamPath == nullptr) {
    g_RunnerLog->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                        sound->fileName != nullptr ? sound->fileName : "");
    return -1;
  }
  if (syncGroup != -1) {
    if (Group(syncGroup) == nullptr) return -1;
    return AddSyncGroupSound(syncGroup, sound, loop, startSeconds, playMask, channel);
  }
  if (m_threads == nullptr || channel < 0 || channel >= m_channelTotal) return -1;
  COggStreamThread* thread = GetThread(channel);
  if (thread == nullptr) return 0;
  const int32_t slot = channel / m_threadCount;
  Mutex_Lock(&thread->mutex);
  Ogg_StorePlayRequest(&thread->channels[slot], sound, loop, startSeconds, playMask);
  Mutex_Unlock(&thread->mutex);
  return slot;
}

void COggAudio::StopSound(int32_t channel) {
  COggStreamThread* thread = GetThread(channel);
  if (thread == nullptr) return;
  Mutex_Lock(&thread->mutex);
  // Assigned, not or-ed: it replaces a waiting play, seek or pause, and Pass recognises a stop by
  // this exact value.
  thread->channels[channel / m_threadCount].command = OGG_COMMAND_STOP;
  Mutex_Unlock(&thread->mutex);
}

void COggAudio::SetTrackPosition(int32_t channel, float seconds) {
  COggStreamThread* thread = GetThread(channel);
  if (thread == nullptr) return;
  Mutex_Lock(&thread->mutex);
  SOggChannel& c = thread->channels[channel / m_threadCount];
  // A stop waiting in the same tick stays a stop: the seek bit would turn
  // it into a seek of the playing stream.
  if (c.command != OGG_COMMAND_STOP) {
    // Added to a waiting play, the bit sets where that play begins; alone, it moves the stream
    // already playing.
    c.command |= OGG_COMMAND_SEEK;
    c.seekSeconds = seconds;
  }
  Mutex_Unlock(&thread->mutex);
}

// Acts on the source at once, without waiting for a pass. If the source is neither playing nor
// paused, a play may still be waiting, and that request is marked to start paused.
void COggAudio::PauseSound(int32_t channel) {
  if (m_threads == nullptr || channel < 0 || channel >= m_channelTotal) return;
  const ALuint source = m_poolSources[channel];
  const ALint state = OggStreamSourceState(source);
  if (state == AL_PLAYING) {
    alSourcePause(source);
    return;
  }
  if (state == AL_PAUSED) return;
  COggStreamThread* thread = &m_threads[channel % m_threadCount];
  if (thread->started == 0) return;
  Mutex_Lock(&thread->mutex);
  SOggChannel& c = thread->channels[channel / m_threadCount];
  if ((c.command & OGG_COMMAND_PLAY) != 0) c.command |= OGG_COMMAND_PAUSED;
  Mutex_Unlock(&thread->mutex);
}

void COggAudio::ResumeSound(int32_t channel) {
  if (m_threads == nullptr || channel < 0 || channel >= m_channelTotal) return;
  const ALuint source = m_poolSources[channel];
  const ALint state = OggStreamSourceState(source);
  COggStreamThread* thread = &m_threads[channel % m_threadCount];
  if (state == AL_PLAYING) return;
  if (state == AL_PAUSED) {
    // Mask for a source whose stream thread was never set up; otherwise the channel's own mask is
    // read under the lock.
    uint32_t mask = 1;
    if (thread->started != 0) {
      Mutex_Lock(&thread->mutex);
      mask = thread->channels[channel / m_threadCount].playMask;
      Mutex_Unlock(&thread->mutex);
    }
    Ogg_PlaySource(source, mask);
    return;
  }
  if (thread->started == 0) return;
  Mutex_Lock(&thread->mutex);
  SOggChannel& c = thread->channels[channel / m_threadCount];
  if ((c.command & OGG_COMMAND_PLAY) != 0) c.command &= static_cast<uint8_t>(~OGG_COMMAND_PAUSED);
  Mutex_Unlock(&thread->mutex);
}

SOggChannel* COggAudio::FindChannel(int32_t sourceIndex, int32_t syncGroup) {
  if (syncGroup != -1) {
    COggSyncGroup* group = Group(syncGroup);
    if (group == nullptr || group->members == nullptr || sourceIndex < 0 || sourceIndex >= group->memberCapacity) {
      return nullptr;
    }
    return &group->members[sourceIndex];
  }
  if (m_threads == nullptr || sourceIndex < 0 || sourceIndex >= m_channelTotal) return nullptr;
  COggStreamThread* thread = &m_threads[sourceIndex % m_threadCount];
  // Unlike GetThread, a lookup does not start a thread. The pointer is handed out without a lock.
  return thread->started != 0 ? &thread->channels[sourceIndex / m_threadCount] : nullptr;
}

bool COggAudio::StreamInUse(const SAudioSound* sound) {
  bool used = false;
  for (int32_t t = 0; m_threads != nullptr && t < m_threadCount && !used; ++t) {
    COggStreamThread& thread = m_threads[t];
    if (thread.started == 0) continue;
    Mutex_Lock(&thread.mutex);
    for (int32_t s = 0; s < thread.channelCount && !used; ++s) {
      // Compares the requested sound, not the one being decoded, so a play that no pass has taken
      // yet counts as use.
      used = thread.channels[s].IsActive() && thread.channels[s].requestedSound == sound;
    }
    Mutex_Unlock(&thread.mutex);
  }
  // A sync group's members decode their sounds for as long as the group
  // lives, and may open them again at the next start.
  for (int32_t g = 0; g < m_groupCount && !used; ++g) {
    COggSyncGroup* group = m_groups[g];
    if (group == nullptr || group->members == nullptr) continue;
    Mutex_Lock(&group->mutex);
    for (int32_t m = 0; m < group->memberCapacity && !used; ++m) used = group->members[m].requestedSound == sound;
    Mutex_Unlock(&group->mutex);
  }
  return used;
}

void COggAudio::Tick(SAudioVoice* const* voices, int32_t voiceCount) {
  for (int32_t t = 0; m_threads != nullptr && t < m_threadCount; ++t) {
    COggStreamThread& thread = m_threads[t];
    if (thread.started == 0) continue;
    thread.messages.Print(thread.firstIndex);
    for (int32_t s = 0; s < thread.channelCount; ++s) {
      SOggChannel& c = thread.channels[s];
      // Pool indexes rise with the slot, so the slots after this one are out of range too.
      if (c.poolIndex >= voiceCount) break;
      SAudioVoice* voice = voices != nullptr ? voices[c.poolIndex] : nullptr;
      if (voice == nullptr || voice->active == 0 || voice->streamed == 0) continue;
      if (!c.IsActive()) Audio_ReleaseVoice(voice);
    }
  }
  int32_t count = 0;
  SAudioSound** streams = Audio_GetStreams(&count);
  // Runs from last to first, so that an entry taken out of the list does not shift those still to
  // be visited.
  for (int32_t i = count - 1; streams != nullptr && i >= 0; --i) {
    if (streams[i] != nullptr && streams[i]->destroyed != 0 && !StreamInUse(streams[i])) Audio_FreeStream(i);
  }
  for (int32_t g = 0; g < m_groupCount; ++g) {
    COggSyncGroup* group = m_groups[g];
    if (group == nullptr) continue;
    group->messages.Print(g);
    Mutex_Lock(&group->mutex);
    const bool finished = group->finished != 0;
    Mutex_Unlock(&group->mutex);
    // The lock is released first, because DestroyGroupSlot takes it again and then deletes the
    // mutex. Groups come after the streams, so a destroyed sound held by a group that ends here is
    // freed at a later tick.
    if (finished) DestroyGroupSlot(g);
  }
}

// Ends workers and groups, then clears the pool; Init has to run again before new requests. A
// second call finds nothing left to do.
void COggAudio::Shutdown() {
  if (m_threads != nullptr) {
    for (int32_t t = 0; t < m_threadCount; ++t) {
      COggStreamThread& thread = m_threads[t];
      if (thread.started == 0) continue;
      Mutex_Lock(&thread.mutex);
      thread.quit = 1;
      Mutex_Unlock(&thread.mutex);
      // The worker sees `quit` when it next wakes, and must have exited before its channels are
      // deleted. With manual passes nobody else would run the closing pass, so it runs here.
      if (thread.thread != nullptr) {
        CThread_WaitForExit(thread.thread);
      } else {
        thread.Pass();
      }
    }
    delete[] m_threads;
    m_threads = nullptr;
  }
  for (int32_t g = 0; g < m_groupCount; ++g) {
    if (m_groups[g] != nullptr) DestroyGroupSlot(g);
  }
  delete[] m_groups;
  m_groups = nullptr;
  m_groupCapacity = 0;
  m_groupCount = 0;
  m_channelTotal = 0;
  m_poolSources = nullptr;
  m_poolSize = 0;
}

// Meant for manual passes: beside a running worker, two passes would handle the same channels at
// once. Returns false for a thread no request has set up yet.
bool COggAudio::RunStreamPass(int32_t thread) {
  if (m_threads == nullptr || thread < 0 || thread >= m_threadCount || m_threads[thread].started == 0) return false;
  return m_threads[thread].Pass();
}
