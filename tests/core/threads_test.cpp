/*
 * Runs the mutex, the CThread start and stop protocol and the thread-local slots, partly on real
 * threads. Some tests change state that outlives them: the main-thread marker, which is set with
 * Thread_InitMainMarker before Thread_IsMainThread is asked, and the creation hook
 * g_pfnThreadCreate, which has to be put back. A CThread worker gets its data through m_pArgument,
 * is stopped through m_stop under m_termMutex, and is waited for before its results are read.
 */
#include "core/threads.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(Mutex, IsRecursiveAndExcludesOtherThreads) {
  Mutex m = Mutex_Create("DsMutex");
  ASSERT_NE(m.m_pSection, nullptr);
  EXPECT_TRUE(Mutex_Lock(&m));
  EXPECT_TRUE(Mutex_Lock(&m));  // the holder may take it again
  Mutex_Unlock(&m);
  Mutex_Unlock(&m);

  // Two threads adding under the lock lose no update.
  struct Shared {
    Mutex* mutex;
    int counter;
  } shared{&m, 0};
  // Has no captures, so it converts to the plain function pointer ThreadStart takes; the shared
  // state comes in through p.
  auto add = [](void* p) -> uint32_t {
    auto* s = static_cast<Shared*>(p);
    for (int i = 0; i < 20000; ++i) {
      Mutex_Lock(s->mutex);
      // Read and write are separate steps to make a broken lock show: if both threads read 7, both
      // write 8 and one addition is gone.
      int v = s->counter;
      s->counter = v + 1;
      Mutex_Unlock(s->mutex);
    }
    return 0;
  };
  os::ThreadHandle* a = os::ThreadStart(add, &shared, nullptr);
  os::ThreadHandle* b = os::ThreadStart(add, &shared, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both threads write to shared, a local of this test, so both have to end before counter is
  // read.
  os::ThreadJoin(a, nullptr);
  os::ThreadJoin(b, nullptr);
  EXPECT_EQ(shared.counter, 40000);

  Mutex_Delete(&m);
  EXPECT_EQ(m.m_pSection, nullptr);
  EXPECT_FALSE(Mutex_Lock(&m));  // an empty holder is not entered
  Mutex_Unlock(&m);

  Mutex staticHolder;  // zero storage, given a lock later
  Mutex_Init(&staticHolder, "MemoryManagerMutex");
  EXPECT_TRUE(Mutex_Lock(&staticHolder));
  Mutex_Unlock(&staticHolder);
  Mutex_Delete(&staticHolder);
}

// A worker that polls its stop flag under the thread's mutex, as every owner's
// thread function does.
struct Worker {
  int polls = 0;
  bool sawMainThread = true;
  bool sawArgument = false;
};

uint32_t PollUntilStopped(CThread* thread) {
  auto* w = static_cast<Worker*>(thread->m_pArgument);
  w->sawArgument = true;
  w->sawMainThread = Thread_IsMainThread();
  for (;;) {
    // Copies the flag inside the lock and tests it outside, so that the return does not leave
    // m_termMutex held.
    Mutex_Lock(&thread->m_termMutex);
    bool stop = thread->m_stop;
    Mutex_Unlock(&thread->m_termMutex);
    if (stop) return 5;
    ++w->polls;
    Thread_Sleep(1);
  }
}

TEST(CThread, StartsAndStopsThroughTheStopFlagProtocol) {
  Thread_InitMainMarker();
  EXPECT_TRUE(Thread_IsMainThread());

  Worker worker;
  auto* thread = new CThread();
  EXPECT_EQ(thread->m_hThread, nullptr);
  EXPECT_FALSE(thread->m_running);
  EXPECT_FALSE(thread->m_stop);
  ASSERT_NE(thread->m_termMutex.m_pSection, nullptr);

  ASSERT_TRUE(thread->Start(PollUntilStopped, &worker));
  EXPECT_NE(thread->m_hThread, nullptr);
  EXPECT_EQ(thread->m_lastError, 0);
  Thread_Sleep(5);

  Mutex_Lock(&thread->m_termMutex);
  // PollUntilStopped ends only on this flag, so it is set before the wait, and the mutex is
  // deleted after the wait because the worker locks it each round.
  thread->m_stop = true;
  Mutex_Unlock(&thread->m_termMutex);
  CThread_WaitForExit(thread);
  EXPECT_EQ(thread->m_hThread, nullptr);
  EXPECT_FALSE(thread->m_running);
  Mutex_Delete(&thread->m_termMutex);
  delete thread;

  EXPECT_TRUE(worker.sawArgument);
  EXPECT_FALSE(worker.sawMainThread);
  EXPECT_TRUE(Thread_IsMainThread());  // the worker's clearing is its own
}

// Takes the place of the real thread creation and fails with EAGAIN, which Start has to hand on in
// m_lastError.
os::ThreadHandle* FailToCreate(os::ThreadFunction, void*, int* error) {
  if (error) *error = EAGAIN;
  return nullptr;
}

TEST(CThread, FailedStartLeavesRunningFalseAndKeepsTheError) {
  auto* saved = g_pfnThreadCreate;
  g_pfnThreadCreate = FailToCreate;
  Worker worker;
  CThread thread;
  EXPECT_FALSE(thread.Start(PollUntilStopped, &worker));
  // The hook is global, so it goes back before anything else can start a thread.
  g_pfnThreadCreate = saved;
  EXPECT_FALSE(thread.m_running);
  EXPECT_EQ(thread.m_lastError, EAGAIN);
  EXPECT_EQ(thread.m_hThread, nullptr);
  EXPECT_FALSE(worker.sawArgument);
  CThread_WaitForExit(&thread);  // nothing to wait for
}

uint32_t ReportMainThread(CThread* thread) {
  *static_cast<bool*>(thread->m_pArgument) = Thread_IsMainThread();
  // CThread_Entry clears m_running only after the function returns, so it still reads true here.
  EXPECT_TRUE(thread->m_running);
  return 9;
}

TEST(CThread, EntryClearsTheMainThreadMarkerAndTheRunningFlag) {
  // Run the entry on the marked thread itself to see it clear the marker.
  Thread_InitMainMarker();
  bool sawMain = true;
  CThread thread;
  thread.m_pFunction = ReportMainThread;
  thread.m_pArgument = &sawMain;
  thread.m_running = true;
  EXPECT_EQ(CThread_Entry(&thread), 9u);
  EXPECT_FALSE(sawMain);
  EXPECT_FALSE(thread.m_running);
  EXPECT_FALSE(Thread_IsMainThread());
  Thread_InitMainMarker();  // mark this thread again
  EXPECT_TRUE(Thread_IsMainThread());
}

TEST(Thread, SetTlsStoresAValueForTheCallingThread) {
  os::TlsSlot slot = os::TlsAlloc();
  ASSERT_NE(slot, os::kTlsInvalid);
  int value = 0;
  EXPECT_TRUE(Thread_SetTls(slot, &value));
  EXPECT_EQ(os::TlsGet(slot), &value);
  EXPECT_FALSE(Thread_SetTls(os::kTlsInvalid, &value));
  os::TlsFree(slot);
}

}  // namespace
