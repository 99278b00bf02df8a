/*
 * Wraps the platform's recursive lock, threads and thread-local slots. Start passes the CThread
 * itself to the system thread, so CThread_Entry takes the function from the object and reports the
 * end through m_running. The object must therefore outlive its thread; a CThread_WaitForExit from
 * another thread before freeing it ensures that.
 */
#include "core/threads.h"

// The holder is returned by value, so copies share one lock; Mutex_Delete empties only the copy it
// is given.
Mutex Mutex_Create(const char* name) {
  Mutex holder;
  Mutex_Init(&holder, name);
  return holder;
}

void Mutex_Init(Mutex* holder, const char* /*name*/) {
  if (holder == nullptr) return;
  holder->m_pSection = new os::RecursiveMutex();
}

bool Mutex_Lock(Mutex* holder) {
  if (holder == nullptr || holder->m_pSection == nullptr) return false;
  holder->m_pSection->Lock();
  return true;
}

void Mutex_Unlock(Mutex* holder) {
  if (holder == nullptr || holder->m_pSection == nullptr) return;
  holder->m_pSection->Unlock();
}

void Mutex_Delete(Mutex* holder) {
  if (holder == nullptr) return;
  // Deleting null does nothing, so the CThread destructor can run after the owner has already
  // deleted m_termMutex.
  delete holder->m_pSection;
  holder->m_pSection = nullptr;
}

os::ThreadHandle* (*g_pfnThreadCreate)(os::ThreadFunction, void*, int*) = os::ThreadStart;

CThread::CThread()
    : m_hThread(nullptr),
      m_lastError(0),
      m_stop(false),
      m_running(false),
      m_pArgument(nullptr),
      m_pFunction(nullptr),
      m_termMutex(Mutex_Create("TermMutex")) {}

// Owners delete the mutex themselves before freeing the object; this only
// catches an object released without that step.
CThread::~CThread() { Mutex_Delete(&m_termMutex); }

bool CThread::Start(CThreadFunction function, void* argument) {
  m_pFunction = function;
  m_pArgument = argument;
  // Set before the thread exists: a short function may clear the flag before the create call
  // returns, and a later store would leave it true.
  m_running = true;
  int error = 0;
  m_hThread = g_pfnThreadCreate(CThread_Entry, this, &error);
  if (m_hThread == nullptr) {
    m_lastError = error;
    m_running = false;
    return false;
  }
  return true;
}

uint32_t CThread_Entry(void* p) {
  auto* thread = static_cast<CThread*>(p);
  Thread_SetTls(g_MainThreadMarker, nullptr);
  uint32_t result = thread->m_pFunction != nullptr ? thread->m_pFunction(thread) : 0;
  thread->m_running = false;
  return result;
}

void CThread_WaitForExit(CThread* thread) {
  if (thread == nullptr || thread->m_hThread == nullptr) return;
  // A thread cannot wait for itself; joining would release the handle under it.
  if (os::ThreadIsCurrent(thread->m_hThread)) return;
  os::ThreadJoin(thread->m_hThread, nullptr);
  thread->m_hThread = nullptr;
}

void Thread_Sleep(int64_t milliseconds) { os::SleepMilliseconds(milliseconds); }

bool Thread_SetTls(os::TlsSlot slot, void* value) { return os::TlsSet(slot, value); }

os::TlsSlot g_MainThreadMarker = os::kTlsInvalid;

void Thread_InitMainMarker() {
  if (g_MainThreadMarker == os::kTlsInvalid) g_MainThreadMarker = os::TlsAlloc();
  // Only the address counts: it is non-null and, being static, stays valid.
  static int s_marker = 1;
  Thread_SetTls(g_MainThreadMarker, &s_marker);
}

bool Thread_IsMainThread() { return os::TlsGet(g_MainThreadMarker) != nullptr; }
