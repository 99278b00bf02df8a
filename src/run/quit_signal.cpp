// The quit signals and their watchdog (see quit_signal.h).
#include "run/quit_signal.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <initializer_list>

#include "platform/output_streams.h"

namespace {

volatile sig_atomic_t s_signal = 0;
sem_t s_request;

// Only what a signal handler may do: note the first signal and wake the
// watchdog (sem_post is safe in a handler).
void OnQuitSignal(int signal) {
  if (s_signal != 0) return;
  s_signal = signal;
  sem_post(&s_request);
}

std::atomic<bool> s_shuttingDown{false};

// Sleeps up to the given time, in slices, until the game is shutting down
// (when asked to look for it); says whether it is.
bool SleepUntilShuttingDown(int milliseconds, bool look) {
  constexpr int kSlice = 20;
  for (int slept = 0; slept < milliseconds; slept += kSlice) {
    if (look && s_shuttingDown.load()) return true;
    timespec rest{0, kSlice * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }
  return look && s_shuttingDown.load();
}

void EndNow(const char* text, size_t length) {
  os::OutputStreams_WriteNow(STDERR_FILENO, text, length);
  _exit(128 + s_signal);
}

void* Watchdog(void*) {
  while (sem_wait(&s_request) != 0 && errno == EINTR) {
  }
  if (!SleepUntilShuttingDown(kQuitGraceMilliseconds, true)) {
    static const char kText[] = "The game did not end within a second of the quit request; ending it now\n";
    EndNow(kText, sizeof kText - 1);
  }
  // The main loop has stopped: the shut-down (settings and open files
  // written) is given its own, longer time before the process is ended.
  SleepUntilShuttingDown(kQuitShutdownMilliseconds, false);
  static const char kText[] = "The game did not finish shutting down after the quit request; ending it now\n";
  EndNow(kText, sizeof kText - 1);
  return nullptr;
}

}  // namespace

void QuitSignal_Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  sem_init(&s_request, 0, 0);
  // The watchdog takes no signals itself, so a handler never interrupts it
  // in the middle of ending the process.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &Watchdog, nullptr) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  // A stream whose reader went away refuses the write instead of ending
  // the program (the streams' relays then drop what is written to it).
  signal(SIGPIPE, SIG_IGN);
}

bool QuitSignal_Requested() { return s_signal != 0; }

void QuitSignal_ShuttingDown(bool shuttingDown) { s_shuttingDown.store(shuttingDown); }
