// The quit signals and their watchdog (see quit_signal.h).
#include "run/quit_signal.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>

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

void* Watchdog(void*) {
  while (sem_wait(&s_request) != 0 && errno == EINTR) {
  }
  timespec rest{kQuitGraceMilliseconds / 1000, (kQuitGraceMilliseconds % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
  static const char kText[] = "The game did not end within a second of the quit request; ending it now\n";
  ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)written;
  _exit(128 + s_signal);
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
  for (int s : {SIGTERM, SIGINT}) sigaction(s, &action, nullptr);
}

bool QuitSignal_Requested() { return s_signal != 0; }
