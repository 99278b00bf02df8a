// The relays of standard output and the error stream (see output_streams.h).
#include "platform/output_streams.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace os {

namespace {

constexpr size_t kReadPiece = 16 * 1024;

struct Relay {
  const char* name = nullptr;
  int target = -1;  // the real stream
  int source = -1;  // the read end of the relay's own pipe
  std::mutex lock;
  std::condition_variable changed;
  char ring[kOutputRelayBytes];
  size_t head = 0;       // the oldest byte held
  size_t size = 0;       // bytes held
  bool writing = false;  // the writer is writing a piece of the ring
  bool gone = false;     // the stream refused a write: it takes nothing more
  bool finished = false; // OutputStreams_Finish has looked at it
  std::atomic<uint64_t> written{0};  // bytes the stream has taken
  uint64_t droppedBytes = 0;         // in the current run of drops
  uint64_t droppedLines = 0;
};

// The relays of descriptors 1 and 2 (one object twice when shared). They
// live to the end of the process: its threads may still use them at exit.
Relay* s_relays[2] = {nullptr, nullptr};
// Where each stream really goes, read by signal handlers and after fork.
volatile int s_targets[3] = {0, 1, 2};

std::mutex s_reportLock;
OutputDropReport s_report = nullptr;

uint64_t CountLines(const char* bytes, size_t n) {
  return static_cast<uint64_t>(std::count(bytes, bytes + n, '\n'));
}

// Under the relay's lock.
void Drop(Relay* r, const char* bytes, size_t n) {
  r->droppedBytes += n;
  r->droppedLines += CountLines(bytes, n);
}

// Under the relay's lock: the held bytes count as dropped and are let go.
void DropHeld(Relay* r) {
  const size_t first = std::min(r->size, kOutputRelayBytes - r->head);
  Drop(r, r->ring + r->head, first);
  Drop(r, r->ring, r->size - first);
  r->head = 0;
  r->size = 0;
}

// Under the relay's lock: takes the run of drops to be told.
void TakeDrops(Relay* r, uint64_t* bytes, uint64_t* lines) {
  *bytes = r->droppedBytes;
  *lines = r->droppedLines;
  r->droppedBytes = 0;
  r->droppedLines = 0;
}

void Tell(const Relay* r, uint64_t bytes, uint64_t lines) {
  if (bytes == 0) return;
  std::lock_guard<std::mutex> hold(s_reportLock);
  if (s_report != nullptr) s_report(r->name, bytes, lines);
}

// Takes what arrives in the relay's pipe at once: into the ring while it
// has room, else dropped. The pipe's read end does not block, and it is
// read under the lock, so whoever holds the lock sees every byte either
// still in the pipe or taken.
void* Reader(void* argument) {
  Relay* r = static_cast<Relay*>(argument);
  char piece[kReadPiece];
  for (;;) {
    pollfd ready{r->source, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) continue;
    std::lock_guard<std::mutex> hold(r->lock);
    const ssize_t got = read(r->source, piece, sizeof piece);
    if (got < 0) continue;        // nothing after all, or interrupted
    if (got == 0) return nullptr;  // every write end is closed
    const size_t n = static_cast<size_t>(got);
    if (r->gone || kOutputRelayBytes - r->size < n) {
      Drop(r, piece, n);
    } else {
      const size_t at = (r->head + r->size) % kOutputRelayBytes;
      const size_t first = std::min(n, kOutputRelayBytes - at);
      std::memcpy(r->ring + at, piece, first);
      std::memcpy(r->ring, piece + first, n - first);
      r->size += n;
    }
    r->changed.notify_all();
  }
}

// Writes a piece to the stream, waiting as long as the stream makes it
// wait; the bytes written, and whether the stream refused.
size_t WritePiece(Relay* r, const char* bytes, size_t length, bool* refused) {
  size_t done = 0;
  while (done < length) {
    const ssize_t w = write(r->target, bytes + done, length - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      r->written += static_cast<uint64_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone else made the stream non-blocking: wait for it instead.
      pollfd ready{r->target, POLLOUT, 0};
      poll(&ready, 1, 1000);
      continue;
    }
    *refused = true;
    break;
  }
  return done;
}

// Hands what the ring holds to the stream, piece by piece.
void* Writer(void* argument) {
  Relay* r = static_cast<Relay*>(argument);
  std::unique_lock<std::mutex> hold(r->lock);
  for (;;) {
    r->changed.wait(hold, [r] { return r->size > 0; });
    // The reader only adds behind the held bytes, so this piece stays put.
    const char* piece = r->ring + r->head;
    const size_t length = std::min(r->size, kOutputRelayBytes - r->head);
    r->writing = true;
    hold.unlock();
    bool refused = false;
    const size_t done = WritePiece(r, piece, length, &refused);
    hold.lock();
    r->writing = false;
    r->head = (r->head + done) % kOutputRelayBytes;
    r->size -= done;
    uint64_t bytes = 0, lines = 0;
    if (refused) {
      // A pipe without a reader, a terminal that was hung up, a closed
      // socket: nothing will go out again.
      r->gone = true;
      DropHeld(r);
    } else if (r->size == 0) {
      TakeDrops(r, &bytes, &lines);
    }
    r->changed.notify_all();
    if (bytes > 0) {
      hold.unlock();
      Tell(r, bytes, lines);
      hold.lock();
    }
  }
}

// The streams that can make a writer wait.
bool MayWait(int fd, const struct stat& info) {
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(fd) == 1;
}

bool StartThread(void* (*body)(void*), Relay* r) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, body, r) != 0) return false;
  pthread_detach(thread);
  return true;
}

// The relay for the descriptor (and the second one, when it is the same
// stream); null when one cannot be made, the stream then left as it is.
Relay* MakeRelay(int fd, int alsoFd, const char* name) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  // Only the relay's own end is non-blocking: a writer to the pipe waits
  // while the reader takes a burst larger than the pipe.
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  const int target = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  Relay* r = target >= 0 ? new (std::nothrow) Relay : nullptr;
  if (r == nullptr) {
    if (target >= 0) close(target);
    close(ends[0]);
    close(ends[1]);
    return nullptr;
  }
  r->name = name;
  r->target = target;
  r->source = ends[0];
  // The threads take no signals: the program's handlers run elsewhere.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const bool started = StartThread(&Reader, r);
  const bool both = started && StartThread(&Writer, r);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!both) {
    // A reader alone still drains the pipe; without one the stream stays
    // as it was.
    close(ends[1]);
    if (started) return nullptr;
    close(ends[0]);
    close(target);
    return nullptr;
  }
  dup2(ends[1], fd);
  if (alsoFd >= 0) dup2(ends[1], alsoFd);
  close(ends[1]);
  s_targets[fd] = target;
  if (alsoFd >= 0) s_targets[alsoFd] = target;
  return r;
}

void FinishAtExit() { OutputStreams_Finish(250); }

}  // namespace

void OutputStreams_Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  struct stat out {}, err {};
  const bool outWaits = fstat(1, &out) == 0 && MayWait(1, out);
  const bool errWaits = fstat(2, &err) == 0 && MayWait(2, err);
  const bool same = outWaits && errWaits && out.st_dev == err.st_dev && out.st_ino == err.st_ino &&
                    out.st_rdev == err.st_rdev;
  const bool outTerminal = outWaits && isatty(1) == 1;
  if (same) {
    s_relays[0] = s_relays[1] = MakeRelay(1, 2, "standard output and the error stream");
  } else {
    if (outWaits) s_relays[0] = MakeRelay(1, -1, "standard output");
    if (errWaits) s_relays[1] = MakeRelay(2, -1, "the error stream");
  }
  // On a terminal standard output is written line by line, as it was
  // before it became a pipe.
  if (outTerminal && s_relays[0] != nullptr) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (s_relays[0] != nullptr || s_relays[1] != nullptr) std::atexit(&FinishAtExit);
}

void OutputStreams_SetDropReport(OutputDropReport report) {
  std::lock_guard<std::mutex> hold(s_reportLock);
  s_report = report;
}

void OutputStreams_Finish(int milliseconds) {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int k = 0; k < 2; ++k) {
    Relay* r = s_relays[k];
    if (r == nullptr || (k == 1 && r == s_relays[0])) continue;
    std::unique_lock<std::mutex> hold(r->lock);
    if (r->finished) continue;
    r->finished = true;
    uint64_t seen = r->written;
    auto progress = std::chrono::steady_clock::now();
    for (;;) {
      int waiting = 0;
      if (ioctl(r->source, FIONREAD, &waiting) != 0) waiting = 0;
      if (waiting == 0 && r->size == 0 && !r->writing) break;
      r->changed.wait_for(hold, std::chrono::milliseconds(10));
      const auto now = std::chrono::steady_clock::now();
      if (r->written != seen) {
        seen = r->written;
        progress = now;
      } else if (now - progress >= std::chrono::milliseconds(milliseconds)) {
        // What is still held will not go out before the program ends.
        const size_t first = std::min(r->size, kOutputRelayBytes - r->head);
        Drop(r, r->ring + r->head, first);
        Drop(r, r->ring, r->size - first);
        break;
      }
    }
    uint64_t bytes = 0, lines = 0;
    TakeDrops(r, &bytes, &lines);
    hold.unlock();
    Tell(r, bytes, lines);
  }
}

int OutputStreams_Target(int fd) { return fd >= 0 && fd <= 2 ? s_targets[fd] : fd; }

void OutputStreams_WriteNow(int fd, const char* text, size_t length) {
  const int target = OutputStreams_Target(fd);
  while (length > 0) {
    pollfd ready{target, POLLOUT, 0};
    if (poll(&ready, 1, 100) <= 0 || (ready.revents & POLLOUT) == 0) return;
    // A pipe that shows room takes a piece of this size without waiting.
    const ssize_t w = write(target, text, std::min<size_t>(length, PIPE_BUF));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    length -= static_cast<size_t>(w);
  }
}

}  // namespace os
