// Operating-system services used by the runtime: monotonic clock, sleeping,
// threads, thread-local storage, recursive locks and the environment.
// POSIX implementation; the rest of the runner only sees these functions.
#pragma once

#include <cstdint>

namespace os {

// Microseconds from an arbitrary fixed point of a monotonic clock (never wraps).
int64_t MonotonicMicroseconds();

// Sleeps for at least the given time (no-op for values <= 0).
void SleepMilliseconds(int64_t ms);
void SleepMicroseconds(int64_t us);

// Recursive lock: the thread that holds it may take it again.
class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;
  void Lock();
  void Unlock();

 private:
  alignas(8) unsigned char storage_[64];
};

// Threads.
using ThreadFunction = uint32_t (*)(void* argument);
struct ThreadHandle;  // opaque

// Starts a thread running function(argument). On failure returns null and
// stores the system error code in *error (when error is not null).
ThreadHandle* ThreadStart(ThreadFunction function, void* argument, int* error);
// Waits until the thread has ended, stores its result (when result is not
// null) and releases the handle.
void ThreadJoin(ThreadHandle* handle, uint32_t* result);
// True when called on the thread that the handle names.
bool ThreadIsCurrent(const ThreadHandle* handle);

// Thread-local storage slots holding one pointer each (null until set).
using TlsSlot = uint32_t;
constexpr TlsSlot kTlsInvalid = 0xFFFFFFFFu;
TlsSlot TlsAlloc();
void TlsFree(TlsSlot slot);
bool TlsSet(TlsSlot slot, void* value);
void* TlsGet(TlsSlot slot);

// The calling thread's scheduling priority from a process priority class
// (idle 64, normal 32, high 128, real time 256) and a thread priority (idle
// -15, lowest -2, below normal -1, normal 0, above normal 1, highest 2, time
// critical 15). Both become one nice value: the class gives 19, 0, -10 or
// -20 (any other class 0), each step of thread priority two more (idle and
// time critical reach the ends), held within -20..19. Raising the priority
// needs the right to do so; without it the call changes nothing. False when
// the system refused.
bool SetProcessPriority(int32_t priorityClass, int32_t threadPriority);

// The value of an environment variable (UTF-8), or null when it is not set.
// The pointer stays valid until the environment changes.
const char* GetEnvironmentVariable(const char* name);

}  // namespace os
