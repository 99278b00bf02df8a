// The Ogg player: Ogg Vorbis sounds decoded whole into a library buffer,
// streamed on four stream threads into two alternating library buffers per
// channel, and sync groups that mix several streams in lock-step on a thread
// and a source of their own. Decoding goes through the integer decoder
// (tremor/ivorbisfile.h), whose ov_read yields 16-bit little-endian
// interleaved samples.
//
// Threads and locks. The game thread makes every request: it stores a
// command under the owning thread's (or group's) mutex "OggMutex", which
// the thread takes on its next pass (one pass every 16 ms). Decoding and the
// library calls of a channel happen on its thread only, so the decoder needs
// no lock. A thread never holds its own mutex while it calls the library
// (except while it closes its channels on quit), and the library's lock is
// always taken inside, never around, an "OggMutex". What the game thread
// reads of a channel while its thread runs (active, buffers consumed, seek
// seconds, a member's total samples, a group's sync positions) is atomic.
// Callers therefore never call the player while they hold the library's
// lock (ALC_Lock), and shut the player down (Shutdown) before the context
// its threads use goes.
//
// Outside data: the Ogg bytes come from game files. The in-memory data
// source never reads outside the sound's data; a stream that cannot be
// opened gives its open message and no channel; a looping stream that
// yields no samples ends its fill instead of wrapping for ever.
//
// For tests, SetManualPasses(true) before the first use leaves every stream
// and group thread unstarted: RunStreamPass and RunSyncPass run one pass of
// it on the calling thread, and shut-down runs the closing pass there too.
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/al.h"
#include "audio/audio_sound.h"
#include "core/threads.h"

// Bytes of one staging half and of one library buffer's data.
constexpr int32_t OGG_BLOCK_BYTES = 16384;
constexpr int32_t OGG_THREAD_COUNT = 4;
// Members of a sync group, at most.
constexpr int32_t OGG_SYNC_MEMBERS = 32;
// The sync group's mix block: two 16,384-byte mix buffers from a
// 128-byte-aligned address inside it.
constexpr int32_t OGG_MIX_BLOCK_BYTES = 32895;
// The decoder's invalid-argument result.
constexpr int64_t OGG_EINVAL = -131;

// Command bits of a channel: play (with loop and paused), seek; stop is the
// value 8 alone.
constexpr uint8_t OGG_COMMAND_PLAY = 1;
constexpr uint8_t OGG_COMMAND_LOOP = 2;
constexpr uint8_t OGG_COMMAND_PAUSED = 4;
constexpr uint8_t OGG_COMMAND_STOP = 8;
constexpr uint8_t OGG_COMMAND_SEEK = 16;

// Stream states of a channel.
constexpr int32_t OGG_STATE_IDLE = 0;
constexpr int32_t OGG_STATE_PLAYING = 1;
constexpr int32_t OGG_STATE_LOOPING = 2;
constexpr int32_t OGG_STATE_ENDED = 3;  // data ended, waiting for the source to finish

// Messages raised on a stream or group thread wait here until the game
// thread prints them at its next tick.
class COggMessages {
 public:
  // Formats one message (at most 255 characters) and appends as much of it
  // as fits, under the owner's mutex.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Prints "(<index>): " and the waiting text on the runner log, under the
  // owner's mutex, and empties it.
  void Print(int32_t index);

  char m_text[2048] = {};
  uint8_t m_pending = 0;
  Mutex* m_mutex = nullptr;  // the owner's "OggMutex"
};

// Where a helper's messages go: a thread's waiting text, or (null) straight
// to the runner log, for work on the game thread.
void Ogg_Say(COggMessages* messages, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One streamed channel, also the member record of a sync group.
struct SOggChannel {
  SOggChannel();
  ~SOggChannel();  // deletes the buffers, frees the staging, clears the decoder
  SOggChannel(const SOggChannel&) = delete;
  SOggChannel& operator=(const SOggChannel&) = delete;

  // Set-up for a thread or group: the source (the pool's, or 0 for a group
  // member), the pool index (-1 for a member), two library buffers and the
  // staging block.
  void SetUp(ALuint source, int32_t pool);
  bool IsActive() const { return active.load() != 0; }

  OggVorbis_File decoder;
  vorbis_info* info;      // of the open stream
  uint8_t* staging;       // 32,768 bytes from the process heap
  uint8_t* halves[2];     // staging and staging + 16,384
  int32_t stagingIndex;   // the half the next fill uses
  ALuint buffers[2];
  ALuint source;
  int32_t poolIndex;
  SAudioSound* sound;     // the sound being decoded (the thread's)
  uint32_t readOffset;    // the in-memory data source's position
  int32_t streamState;
  uint8_t buffersCreated;
  std::atomic<uint8_t> active;  // a play request stored; cleared when finished or stopped
  uint8_t command;              // under the mutex
  SAudioSound* requestedSound;  // under the mutex
  uint32_t playMask;            // under the mutex
  std::atomic<int32_t> buffersConsumed;  // buffers refilled since the stream started
  int32_t seekMilliseconds;
  std::atomic<float> seekSeconds;  // the start or seek position requested
  float previousGain;              // a member's gain of the last block
  std::atomic<int64_t> totalSamples;  // a member's ov_pcm_total
  // Kept beside the record's fields:
  bool decoderOpen;    // the decoder holds an open stream
  bool decoderFailed;  // it reported an error: not read or moved again until reopened
};

// Stores a play request on a stream channel or group member (the owner's
// mutex held): play, loop and seek bits, the start position, the sound and
// the listener mask; the channel becomes active.
void Ogg_StorePlayRequest(SOggChannel* channel, SAudioSound* sound, bool loop, float startSeconds, uint32_t playMask);

// A command taken in a pass: the command byte and the play mask.
struct SOggCommand {
  uint32_t command;
  uint32_t playMask;
};

// ---------------------------------------------------------------- decoding
// The in-memory data source: the channel's sound's compressed data read at
// the channel's read offset. Read gives min(size x count, bytes left);
// seek takes origin 0 (set), 1 (add) or 2 (from the end) and answers -1 for
// another origin, for a result before the start (offset unchanged) and for
// one past the end (offset set to the end); close releases nothing.
size_t OggMemory_Read(void* destination, size_t size, size_t count, void* channel);
int OggMemory_Seek(void* channel, ogg_int64_t offset, int origin);
int OggMemory_Close(void* channel);
long OggMemory_Tell(void* channel);

// Opens the channel's sound from memory: the decoder's result (0 success).
// Data whose page layout the decoder cannot safely seek in is refused
// before it is opened ("Ogg data of %s refused: ...", then OV_EBADLINK);
// the message goes through `messages` when given, else to the console.
int Ogg_OpenFromMemory(SOggChannel* channel, COggMessages* messages = nullptr);
// Opens the file at the UTF-8 path into the decoder ("Could not open Ogg
// file %s\n", "ov_open error %d\n" on failure; a refused page layout as
// from memory, then "ov_open error -137\n").
bool Ogg_OpenFromFile(const char* path, OggVorbis_File* decoder, COggMessages* messages);
// Opens the channel's sound, from memory ("ov_open_callbacks error %d\n")
// or from its resolved path; true when the decoder is open.
bool Ogg_OpenSound(SOggChannel* channel, COggMessages* messages);
// Clears an open decoder.
void Ogg_CloseDecoder(SOggChannel* channel);
// Moves the open decoder to a time (ov_time_seek) or a frame
// (ov_pcm_seek). A decoder that reported an error is left alone: past a
// failed read or seek its state is half torn down, and going on with it
// crashes it. A position out of range leaves the decoder as it was.
void Ogg_SeekMilliseconds(SOggChannel* channel, int64_t milliseconds);
void Ogg_SeekFrame(SOggChannel* channel, int64_t frame);
// Reads up to 16,384 bytes into the staging half of the staging index,
// wrapping with ov_raw_seek(0) when looping, and flips the index. The bytes
// read (0 for a decoding error or no data), the half through `half`. A
// read or wrap that fails marks the decoder failed, and a failed decoder
// reads nothing.
int32_t Ogg_ReadHalf(SOggChannel* channel, bool loop, COggMessages* messages, const uint8_t** half);
// One staging half read and handed to the library buffer; the bytes (0:
// nothing handed over).
int32_t Ogg_Fill(SOggChannel* channel, ALuint buffer, bool loop, COggMessages* messages);
// alSourcePlay with the given listener mask, leaving the context's play mask
// as the other threads set it.
void Ogg_PlaySource(ALuint source, uint32_t playMask);

// ---------------------------------------------------------------- threads
class COggStreamThread {
 public:
  COggStreamThread();
  ~COggStreamThread();  // frees the channels, snapshot and mutex

  // One pass over the channels; false once quit was taken (the channels
  // are closed then).
  bool Pass();

  COggMessages messages;
  uint8_t quit;     // under the mutex
  uint8_t started;  // the channels exist (and the thread, outside manual passes)
  SOggChannel* channels;
  int32_t channelCount;
  int32_t firstIndex;  // pool index of the first channel
  SOggCommand* snapshot;
  Mutex mutex;  // "OggMutex"
  CThread* thread;

 private:
  void Start(SOggChannel* channel, bool loop, int32_t startMilliseconds, bool paused);
  // Fills and queues the first two buffers from the staging start and plays
  // the source; false (the channel closed and finished) when nothing came.
  bool FillAndPlay(SOggChannel* channel, bool loop);
  void Refill(SOggChannel* channel);
  void Close(SOggChannel* channel);
  void Seek(SOggChannel* channel);
  void Finish(SOggChannel* channel);
};

class COggSyncGroup {
 public:
  explicit COggSyncGroup(int32_t capacity);
  ~COggSyncGroup();  // frees the members, snapshot, mix block, library objects and mutex

  // Creates the mix block, the source and the two buffers.
  void CreateLibraryObjects();
  // One pass of the group's thread; false once it gave up or was stopped.
  bool Pass();

  COggMessages messages;
  uint8_t finished;  // under the mutex: a member could not be opened
  uint8_t stop;      // under the mutex: the owner ends the thread
  SOggChannel* members;
  int32_t memberCapacity;
  int32_t membersAdded;
  int32_t groupIndex;
  std::atomic<int64_t> syncPositionNext;  // frames handed over, the block being prepared included
  std::atomic<int64_t> syncPosition;      // frames handed over
  std::atomic<int32_t> restarts;          // the source ran dry and was played again
  SOggCommand* snapshot;
  Mutex mutex;  // "OggMutex"
  CThread* thread;
  std::atomic<uint8_t> running;
  uint8_t collecting;
  uint8_t playRequest, stopRequest, pauseRequest, resumeRequest;  // under the mutex
  uint8_t looping;
  uint8_t playing;  // game thread
  uint8_t* mixBlock;
  ALuint buffers[2];
  ALuint source;
  int32_t mixIndex;
  // Kept beside the record's fields (the group thread's):
  int16_t* mix[2];        // the two mix buffers inside the block
  int32_t memberCount;    // members of the last start; 0 after a stop
  int32_t rate;           // member 0's at the last start
  int32_t channels;
  ALenum format;
  int32_t blockFrames;    // frames of one block
  SAudioSound** startSounds;  // the members' sounds taken with a play request

  // Frees the members when the thread could not be made.
  void DiscardMembers();

 private:
  void StartPlaying();
  bool OpenMember(int32_t slot);
  void BlockStep(int16_t* mix);
  int32_t DecodeAndMix(SOggChannel* member, int16_t* mix);
  void CloseMember(SOggChannel* member);
  void StopSource();
  // The group source plays for the listeners of the first member's request.
  uint32_t PlayMask() const { return memberCapacity > 0 ? snapshot[0].playMask : 1; }
};

// ---------------------------------------------------------------- player
class COggAudio {
 public:
  COggAudio();
  ~COggAudio();  // Shutdown

  // Spreads the pool's channels over the stream threads (made, not started):
  // channel total = (channelCount / threadCount) x threadCount. The pool's
  // source names are kept (the audio system owns them) until Shutdown.
  void Init(int32_t threadCount, int32_t channelCount, const ALuint* poolSources);

  // Channel c is slot c / 4 of thread c mod 4 and plays on pool source c.
  // The thread of a channel, started on first use; null when it cannot be.
  COggStreamThread* GetThread(int32_t channel);
  // Stores a play request; the slot (0 when the thread could not start), or
  // -1 for an unresolved file stream or a channel of no thread. With a sync
  // group (not -1) the sound joins that group instead: the member slot or -1.
  int32_t PlaySound(int32_t channel, SAudioSound* sound, bool loop, float startSeconds, uint32_t playMask,
                    int32_t syncGroup);
  void StopSound(int32_t channel);
  void SetTrackPosition(int32_t channel, float seconds);
  void PauseSound(int32_t channel);
  void ResumeSound(int32_t channel);
  // With sync group -1 the channel that serves the pool index (null when its
  // thread has not started); otherwise that member slot of the group.
  SOggChannel* FindChannel(int32_t sourceIndex, int32_t syncGroup);

  // Once per audio tick on the game thread: prints the threads' messages,
  // releases the streamed voices whose channel has stopped, frees destroyed
  // streams no channel plays, and destroys sync groups that gave up.
  void Tick(SAudioVoice* const* voices, int32_t voiceCount);
  // Ends every stream thread and destroys every sync group.
  void Shutdown();

  // ---- sync groups
  int32_t CreateSyncGroup(bool loop);
  // The member slot of the added sound, or -1 when refused.
  int32_t AddSyncGroupSound(int32_t group, SAudioSound* sound, bool loop, float startSeconds, uint32_t playMask,
                            int32_t channel);
  void StartSyncGroup(int32_t group);
  void StopSyncGroup(int32_t group);
  void PauseSyncGroup(int32_t group);
  void ResumeSyncGroup(int32_t group);
  bool IsSyncGroupPlaying(int32_t group);
  void DestroySyncGroup(int32_t group);
  void SetDebugGroup(int32_t group) { m_debugGroup = group; }
  // Seconds: (frames handed over + the group source's sample offset) / the
  // first member's rate; -1 for no group.
  double GetSyncTrackPosition(int32_t group);
  // The sync-group debug display (drawn with the overlay functions of
  // core/sound_link.h).
  void DrawSyncDebug();
  COggSyncGroup* Group(int32_t group);

  // ---- whole sounds
  // Fills in the sound's length, rate, channels and total samples.
  static void ProbeStream(SAudioSound* sound);
  // A library buffer holding the whole decoded sound (the buffer owns the
  // samples), 0 on failure.
  static ALuint DecodeSound(SAudioSound* sound);

  // ---- tests
  void SetManualPasses(bool manual) { m_manual = manual; }
  bool RunStreamPass(int32_t thread);
  bool RunSyncPass(int32_t group);

  COggStreamThread* m_threads;
  COggSyncGroup** m_groups;  // slots; null: empty
  int32_t m_groupCapacity;
  int32_t m_groupCount;      // slots in use, empty ones included
  int32_t m_threadCount;
  int32_t m_channelTotal;
  int32_t m_debugGroup;
  // Kept beside the object's fields:
  const ALuint* m_poolSources;
  int32_t m_poolSize;
  bool m_manual;

 private:
  void DestroyGroupSlot(int32_t group);
  bool StreamInUse(const SAudioSound* sound);
};
