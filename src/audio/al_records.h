// The audio library's records: sources, buffers, the context and the device
// base class. Callers outside the library hold only names (al.h); the mixer,
// the output devices, the debug display and the tests read these.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/al.h"
#include "core/threads.h"

struct ALsource;

struct ALbuffer {
  ALbuffer* next = nullptr;  // the context's buffer list
  ALbuffer* previous = nullptr;
  ALbuffer* queueNext = nullptr;  // inside the one source queue holding it
  ALbuffer* queuePrevious = nullptr;
  const void* data = nullptr;  // the caller's samples, never copied
  int32_t size = 0;            // bytes
  ALenum format = 0;
  int32_t frequency = 0;
  ALenum formatCopy = 0;
  int32_t sizeAgain = 0;
  int32_t frameSize = 0;  // bytes per sample x channels
  uint32_t loopStart = 0;  // always 0
  uint32_t frames = 0;
  ALuint id = 0;
  const char* name = "test";  // shown by the debug display
  // Kept beside the record's own fields:
  bool nameOwned = false;        // name is a copy the buffer frees
  ALsource* queueOwner = nullptr;  // the source whose queue holds it
  void* ownedData = nullptr;     // samples the buffer owns (the WAV loader's)
};

struct ALsource {
  ALsource* next = nullptr;  // the context's source list
  ALsource* previous = nullptr;
  ALbuffer* queueHead = nullptr;
  ALbuffer* queueTail = nullptr;
  int32_t buffersQueued = 0;
  int32_t buffersProcessed = 0;
  uint32_t listenerMask = 1;
  ALuint id = 0;
  ALenum state = AL_INITIAL;
  float outputGains[9] = {};
  float effectivePitch = 1.0f;
  int64_t playStamp = 0;
  int32_t startOffsetFrames = 0;
  float pitch = 1.0f;
  float gain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = 3.4028235e38f;
  float rolloffFactor = 1.0f;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  uint8_t relative = 0;
  uint8_t looping = 0;
  ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t positionFrames = 0;
  uint32_t positionFraction = 0;  // 14 bits
  float dopplerFactor = 1.0f;
  ALbuffer* currentBuffer = nullptr;
  ALenum sourceType = AL_UNDETERMINED;
  // What the last block did with the source, for the advance after it:
  bool mixed = false;          // set by the block, cleared by the advance
  bool startDelayed = false;   // its start lies beyond the block
  uint32_t mixStep = 0;        // the step the block rendered with
  int32_t mixFrames = 0;       // frames the block covered for it
};

struct ALCdevice_struct;

struct ALCcontext_struct {
  ALenum error = AL_NO_ERROR;
  ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  float listenerPosition[3] = {0, 0, 0};
  float listenerVelocity[3] = {0, 0, 0};
  float listenerUp[3] = {0, 1, 0};
  float listenerAt[3] = {0, 0, -1};
  float listenerGain = 1.0f;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  uint32_t playMask = 1;
  Mutex mutex;  // "ALC"
  ALsource* sourceHead = nullptr;
  ALsource* sourceTail = nullptr;
  ALuint nextSourceId = 1;
  ALsource* freeSources = nullptr;  // linked through next
  ALbuffer* bufferHead = nullptr;
  ALbuffer* bufferTail = nullptr;
  ALuint nextBufferId = 1;
  ALCdevice_struct* device = nullptr;
};

// Output channel ids of the speaker map and the panning table.
enum AluChannel : int32_t {
  ALU_FRONT_LEFT = 0,
  ALU_FRONT_RIGHT = 1,
  ALU_FRONT_CENTER = 2,
  ALU_LFE = 3,
  ALU_BACK_LEFT = 4,
  ALU_BACK_RIGHT = 5,
  ALU_BACK_CENTER = 6,
  ALU_SIDE_LEFT = 7,
  ALU_SIDE_RIGHT = 8,
};

constexpr int32_t ALU_PANNING_ROWS = 512;

// The device base. The virtual operations keep their slot order: 0 the
// destructor, 1 open playback, 2 close, 3 reset, 4 start, 5 stop, 6 to 11
// capture; the base implementations do nothing.
struct ALCdevice_struct {
  ALCdevice_struct() = default;
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  virtual ~ALCdevice_struct() = default;
  virtual void OpenPlayback(const char* name) { (void)name; }
  virtual void ClosePlayback() {}
  virtual void ResetPlayback() {}
  virtual bool StartPlayback() { return false; }
  virtual void StopPlayback() {}
  virtual void OpenCapture(const char* name) { (void)name; }
  virtual void CloseCapture() {}
  virtual void StartCapture() {}
  virtual void StopCapture() {}
  virtual void CaptureSamples(void* buffer, int32_t samples) {
    (void)buffer;
    (void)samples;
  }
  virtual int32_t AvailableSamples() { return 0; }

  ALCenum error = ALC_NO_ERROR;  // nothing sets it
  ALenum format = AL_FORMAT_STEREO16;
  int32_t frequency = 48000;
  int32_t updateSize = 1600;  // frames per update
  int32_t numUpdates = 4;
  uint32_t deviceMask = 1;
  int32_t channelCount = 2;  // speakers the panning uses
  int32_t speakerMap[9] = {};  // speaker slot -> output channel id, by angle
  float panningTable[ALU_PANNING_ROWS][9] = {};
};

// The current context (null at start). Read by the mixer thread; changed only
// by alcMakeContextCurrent and alcDestroyContext.
ALCcontext* ALC_CurrentContext();

// Takes and releases the context lock "ALC" (recursive) of the current
// context, as every al* call does; the guard holds nothing when no context
// is current.
class ALC_Lock {
 public:
  ALC_Lock();
  explicit ALC_Lock(ALCcontext* context);
  ~ALC_Lock();
  ALC_Lock(const ALC_Lock&) = delete;
  ALC_Lock& operator=(const ALC_Lock&) = delete;
  ALCcontext* context() const { return m_context; }

 private:
  ALCcontext* m_context;
};

// Records an error in the context (the latest one wins).
void AL_SetError(ALCcontext* context, ALenum error);
// The source or buffer of a name, or null (context lock held).
ALsource* AL_FindSource(ALCcontext* context, ALuint id);
ALbuffer* AL_FindBuffer(ALCcontext* context, ALuint id);
// True when a source queues the buffer or plays it as its current buffer.
bool AL_BufferInUse(ALCcontext* context, const ALbuffer* buffer);
// Hands the buffer samples it owns from now on (MemoryManager blocks): freed
// when the buffer is deleted or given other data. False (nothing taken) for
// a name of no buffer.
bool AL_BufferAdoptData(ALuint id, void* block);
// Frees every source and buffer of a context (alcDestroyContext).
void AL_FreeContextObjects(ALCcontext* context);
// Library-internal: the lock that keeps a context alive while the mixer
// works on it. The mixer holds it for a whole block (taking "ALC" inside
// it); alcMakeContextCurrent and alcDestroyContext take it to change or free
// the current context, so they must not be called while holding "ALC".
void ALC_LockCurrentGuard();
void ALC_UnlockCurrentGuard();
// Changes the current context; the caller holds the guard.
void ALC_SetCurrentContextLocked(ALCcontext* context);
