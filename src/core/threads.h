// Recursive mutex holders, the worker-thread object and the main-thread marker.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os.h"

// A mutex holder: one pointer to a recursive lock on the C heap. The name given
// at creation ("MemoryManagerMutex", "TermMutex", "DsMutex", "OggMutex") only
// documents the caller and is not kept. The thread that holds the lock may take
// it again. A zero holder (no section) is valid storage for Mutex_Init.
struct Mutex {
  os::RecursiveMutex* m_pSection = nullptr;
};

// A holder with a new lock.
Mutex Mutex_Create(const char* name);
// Gives an existing holder a new lock (call on an empty holder).
void Mutex_Init(Mutex* holder, const char* name);
// Enters the lock; true once entered (false only for an empty holder).
bool Mutex_Lock(Mutex* holder);
void Mutex_Unlock(Mutex* holder);
// Deletes the lock and leaves the holder empty.
void Mutex_Delete(Mutex* holder);

class CThread;
using CThreadFunction = uint32_t (*)(CThread* thread);

// A worker thread. The owner stops it by taking m_termMutex, setting m_stop,
// releasing the mutex and calling CThread_WaitForExit; the thread function
// polls m_stop and returns when it is set.
class CThread {
 public:
  CThread();
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Stores the function and argument, sets the running flag and starts the
  // thread at CThread_Entry. On failure the system error goes to m_lastError,
  // the running flag is cleared and the result is false.
  bool Start(CThreadFunction function, void* argument);

  os::ThreadHandle* m_hThread;     // null before start and after the wait
  int m_lastError;                 // system error code of a failed start
  std::atomic<bool> m_stop;        // set by the owner under m_termMutex
  std::atomic<bool> m_running;     // set by Start, cleared when the function returns
  void* m_pArgument;
  CThreadFunction m_pFunction;
  Mutex m_termMutex;               // "TermMutex": guards m_stop
};

// Runs on the new thread: clears the main-thread marker, calls the thread
// function with the CThread, clears the running flag, returns the result.
uint32_t CThread_Entry(void* thread);
// Waits without a time limit until the thread has ended.
void CThread_WaitForExit(CThread* thread);

// How CThread::Start creates the system thread; tests replace it to make a
// start fail. Defaults to os::ThreadStart.
extern os::ThreadHandle* (*g_pfnThreadCreate)(os::ThreadFunction function, void* argument, int* error);

void Thread_Sleep(int64_t milliseconds);
bool Thread_SetTls(os::TlsSlot slot, void* value);

// The main-thread marker: a thread-local slot holding a non-null value on the
// main thread only. Thread_InitMainMarker allocates the slot (once) and marks
// the calling thread; it runs at start-up on the main thread.
extern os::TlsSlot g_MainThreadMarker;
void Thread_InitMainMarker();
bool Thread_IsMainThread();
