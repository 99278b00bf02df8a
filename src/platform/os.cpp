/*
 * Implements the clock, sleep, lock, thread, thread-local, priority, environment and machine-id
 * calls on top of pthread and Linux system calls. A thread's heap record carries the function and
 * argument in and the result out: the start call fills it, the new thread writes the result, and
 * the join reads and frees it. Locks live in raw storage inside their object, so users of the
 * header need no pthread types. Priority changes try the wanted nice value first and fall back to
 * the limit the system allows.
 */
#include "platform/os.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace os {

int64_t MonotonicMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SleepMicroseconds(int64_t us) {
  if (us <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(us / 1000000);
  // The remainder below one second becomes nanoseconds: 1500000 us gives 1 s and 500000000 ns,
  // keeping tv_nsec under the 1000000000 the call accepts.
  ts.tv_nsec = static_cast<long>((us % 1000000) * 1000);
  // A signal ends the sleep early with the time left written back to ts, so the loop sleeps only
  // the rest. The error is the return value here, not errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

void SleepMilliseconds(int64_t ms) {
  if (ms > 0) SleepMicroseconds(ms * 1000);
}

static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage too small");

RecursiveMutex::RecursiveMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Builds the mutex in place in storage_; the other methods cast the same bytes back.
  pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}

RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }

void RecursiveMutex::Lock() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

void RecursiveMutex::Unlock() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

struct ThreadHandle {
  pthread_t thread;
  ThreadFunction function;
  void* argument;
  uint32_t result;
};

static void* ThreadTrampoline(void* p) {
  auto* h = static_cast<ThreadHandle*>(p);
  h->result = h->function(h->argument);
  return nullptr;
}

ThreadHandle* ThreadStart(ThreadFunction function, void* argument, int* error) {
  auto* h = new (std::nothrow) ThreadHandle{};
  if (h == nullptr) {
    if (error) *error = ENOMEM;
    return nullptr;
  }
  h->function = function;
  h->argument = argument;
  // The new thread may run before this call returns, so function and argument must already be
  // stored.
  int rc = pthread_create(&h->thread, nullptr, ThreadTrampoline, h);
  if (rc != 0) {
    if (error) *error = rc;
    delete h;
    return nullptr;
  }
  if (error) *error = 0;
  return h;
}

void ThreadJoin(ThreadHandle* handle, uint32_t* result) {
  if (handle == nullptr) return;
  pthread_join(handle->thread, nullptr);
  // The join orders the thread's write of result before this read, so no lock is needed. The
  // handle is freed next and must not be used or joined again.
  if (result) *result = handle->result;
  delete handle;
}

bool ThreadIsCurrent(const ThreadHandle* handle) {
  return handle != nullptr && pthread_equal(handle->thread, pthread_self());
}

static_assert(sizeof(pthread_key_t) <= sizeof(TlsSlot), "TLS slot type too small");

TlsSlot TlsAlloc() {
  pthread_key_t key;
  // With no destructor given, a value still set when its thread ends is not released by the slot;
  // its owner must do that.
  if (pthread_key_create(&key, nullptr) != 0) return kTlsInvalid;
  return static_cast<TlsSlot>(key);
}

void TlsFree(TlsSlot slot) {
  if (slot != kTlsInvalid) pthread_key_delete(static_cast<pthread_key_t>(slot));
}

bool TlsSet(TlsSlot slot, void* value) {
  if (slot == kTlsInvalid) return false;
  return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0;
}

void* TlsGet(TlsSlot slot) {
  if (slot == kTlsInvalid) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

namespace {

// The lowest nice value this process may take without the right to raise
// priorities: down to 20 - the soft nice limit, never below where it is
// now when that limit allows no lower.
int LowestAllowedNice() {
  // -1 is also a valid nice value, so only errno tells a failure apart.
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return 19;
  rlimit limit{};
  int floor = 20;
  if (getrlimit(RLIMIT_NICE, &limit) == 0)
    floor = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40 ? -20 : 20 - static_cast<int>(limit.rlim_cur);
  // A soft limit of 30 gives 20 - 30 = -10; a limit of 0 gives 20, so the current value wins.
  return floor < now ? floor : now;
}

bool SetNice(id_t who, int nice) { return setpriority(PRIO_PROCESS, who, nice) == 0; }

}  // namespace

bool SetProcessPriority(int32_t priorityClass, int32_t threadPriority) {
  int nice = 0;
  switch (priorityClass) {
    case 64: nice = 19; break;
    case 128: nice = -10; break;
    case 256: nice = -20; break;
    default: nice = 0; break;
  }
  if (threadPriority <= -15) {
    nice = 19;
  } else if (threadPriority >= 15) {
    nice = -20;
  } else {
    // A lower nice value means a higher priority, hence the minus: class 128 with thread priority
    // 1 gives -12, while 256 with 2 gives -24, held to -20 below.
    nice -= 2 * threadPriority;
  }
  if (nice < -20) nice = -20;
  if (nice > 19) nice = 19;
  // Refused a priority above what it may take, the process takes the
  // nearest one it may.
  if (errno = 0; !SetNice(0, nice) && (errno == EACCES || errno == EPERM)) {
    const int lowest = LowestAllowedNice();
    // The fallback only helps when the wanted value lies below the allowed one; otherwise the
    // refusal stands.
    if (nice >= lowest || !SetNice(0, lowest)) return false;
    nice = lowest;
  }
  // Who 0 is the calling thread on Linux; the process's main thread takes
  // the same value.
  const id_t process = static_cast<id_t>(getpid());
  const id_t thread = static_cast<id_t>(gettid());
  if (thread != process) SetNice(process, nice);
  return true;
}

const char* GetEnvironmentVariable(const char* name) {
  if (name == nullptr) return nullptr;
  return std::getenv(name);
}

bool ReadMachineId(const char* path, char (&out)[33]) {
  out[0] = '\0';
  FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) return false;
  // Larger than 32 so that the byte after the digits can be checked; a longer run of digits is
  // refused.
  char line[40];
  const size_t n = std::fread(line, 1, sizeof line, file);
  std::fclose(file);
  // 32 digits, then the end of the file or of the line.
  if (n < 32 || (n > 32 && line[32] != '\n' && line[32] != '\r')) return false;
  for (int i = 0; i < 32; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
  for (int i = 0; i < 32; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
  out[32] = '\0';
  return true;
}

}  // namespace os
