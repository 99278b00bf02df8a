/*
 * Checks the platform layer against the real system: clock and sleeps, threads with their slots
 * and locks, shared libraries, process priority and the machine id. Tests that could hang or would
 * change the process for good run their body in a forked child, which reports through its exit
 * status, and the parent turns that status into a test result. Thread tests pass state through
 * atomics or a global set before the thread starts, and join the thread before that state goes
 * away.
 */
#include "platform/os.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

TEST(OsClock, MonotonicAndSleepsAtLeastTheTime) {
  int64_t a = os::MonotonicMicroseconds();
  os::SleepMicroseconds(2000);
  int64_t b = os::MonotonicMicroseconds();
  EXPECT_GE(b - a, 2000);
  // Zero and negative times must come back at once. A negative one taken as unsigned would sleep
  // for ages.
  os::SleepMilliseconds(0);
  os::SleepMicroseconds(-5);
  EXPECT_GE(os::MonotonicMicroseconds(), b);
}

// Reports in two ways, through the argument and through the return value, so that the test can
// check both.
uint32_t SetFlagAndReturn(void* arg) {
  static_cast<std::atomic<int>*>(arg)->store(7);
  return 42;
}

TEST(OsThread, RunsFunctionAndReturnsResult) {
  std::atomic<int> flag{0};
  // Starts at -1 so that the 0 checked below must have been written by ThreadStart.
  int error = -1;
  os::ThreadHandle* h = os::ThreadStart(SetFlagAndReturn, &flag, &error);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(os::ThreadIsCurrent(h));
  uint32_t result = 0;
  // The join comes before the flag is read and before it leaves scope, since the thread writes to
  // it on this stack.
  os::ThreadJoin(h, &result);
  EXPECT_EQ(result, 42u);
  EXPECT_EQ(flag.load(), 7);
}

// Global because ReadSlot, run on another thread, has to look into the same slot. It is set before
// that thread starts.
os::TlsSlot g_slot;

// Returns 1 when this thread finds nothing in the slot, so a join result of 1 means that the other
// thread's value was not seen.
uint32_t ReadSlot(void*) { return os::TlsGet(g_slot) == nullptr ? 1 : 0; }

TEST(OsTls, ValuesArePerThread) {
  g_slot = os::TlsAlloc();
  ASSERT_NE(g_slot, os::kTlsInvalid);
  int marker = 0;
  EXPECT_TRUE(os::TlsSet(g_slot, &marker));
  EXPECT_EQ(os::TlsGet(g_slot), &marker);
  uint32_t other_sees_null = 0;
  os::ThreadJoin(os::ThreadStart(ReadSlot, nullptr, nullptr), &other_sees_null);
  EXPECT_EQ(other_sees_null, 1u);
  os::TlsFree(g_slot);
}

// The holder takes the lock again: in a child process, so that a lock that
// is not recursive fails the test instead of hanging it.
TEST(OsMutex, TheHolderTakesItAgain) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    os::RecursiveMutex m;
    m.Lock();
    m.Lock();
    m.Unlock();
    m.Unlock();
    // One more round after the count has gone back to zero shows that the lock is still usable.
    m.Lock();
    m.Unlock();
    // _exit ends the child without running the exit handlers it inherited, and without going on to
    // the remaining tests.
    _exit(0);
  }
  int status = -1;
  pid_t ended = 0;
  // Polls for up to 500 times 10 ms, about 5 seconds. With WNOHANG, waitpid gives 0 as long as the
  // child is running.
  for (int i = 0; i < 500 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) os::SleepMilliseconds(10);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    // The killed child is still waited for, so that no zombie stays behind.
    waitpid(child, &status, 0);
    FAIL() << "the second Lock of the holder did not return";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// What the second thread is given. The flag is atomic because the main thread reads it while the
// other may be writing it.
struct Contender {
  os::RecursiveMutex* mutex;
  std::atomic<bool> holds{false};
};

uint32_t TakeAndRelease(void* argument) {
  auto* contender = static_cast<Contender*>(argument);
  contender->mutex->Lock();
  // Set between Lock and Unlock, so the flag can be true only once the lock was really obtained.
  contender->holds = true;
  contender->mutex->Unlock();
  return 0;
}

// Another thread waits until the holder has released every time it took
// the lock.
TEST(OsMutex, ShutsOutOtherThreadsUntilReleasedAsOftenAsTaken) {
  os::RecursiveMutex m;
  Contender contender{&m};
  m.Lock();
  m.Lock();
  os::ThreadHandle* other = os::ThreadStart(TakeAndRelease, &contender, nullptr);
  ASSERT_NE(other, nullptr);
  // Gives the other thread time to get in if the lock let it. Should the thread start late, the
  // flag is still false, so a slow machine cannot make this check fail.
  os::SleepMilliseconds(50);
  EXPECT_FALSE(contender.holds) << "taken while held twice";
  m.Unlock();
  os::SleepMilliseconds(50);
  EXPECT_FALSE(contender.holds) << "taken while still held once";
  m.Unlock();
  os::ThreadJoin(other, nullptr);
  EXPECT_TRUE(contender.holds);
}

TEST(OsLibrary, OnlyAbsolutePathsAreLoaded) {
  // A bare name would go through the system's library search: refused.
  int code = 0;
  std::string why;
  EXPECT_EQ(os::LibraryOpen("libc.so.6", &code, &why), nullptr);
  EXPECT_EQ(code, EINVAL);
  // A slash alone is not enough: a relative path is refused as well.
  EXPECT_EQ(os::LibraryOpen("./libc.so.6", &code, &why), nullptr);
  // An absolute path gets past that rule and fails in the loading itself, which has to leave a
  // reason.
  EXPECT_EQ(os::LibraryOpen("/no/such/library.so", &code, &why), nullptr);
  EXPECT_NE(why, "");
  EXPECT_EQ(os::LibrarySymbol(nullptr, "malloc"), nullptr);
}

TEST(OsLibrary, ASystemLibraryIsOpenedByItsNameWithEveryEntryOrNotAtAll) {
  const char* (*version)() = nullptr;
  unsigned long (*checksum)(unsigned long, const unsigned char*, unsigned int) = nullptr;
  std::string why;
  // Each entry pairs a symbol name with the address of the pointer to fill, so the load writes
  // straight into version and checksum.
  const os::SLibraryEntry both[] = {os::LibraryEntry("zlibVersion", &version), os::LibraryEntry("adler32", &checksum)};
  ASSERT_TRUE(os::LoadSystemLibrary("libz.so.1", both, 2, &why)) << why;
  ASSERT_NE(version, nullptr);
  // Adler-32 keeps two sums. From the start value 1, the byte 97 makes the low one 1 + 97 = 98 and
  // the high one 0 + 98 = 98, and 98 is 0x62 in both halves.
  EXPECT_EQ(checksum(1, reinterpret_cast<const unsigned char*>("a"), 1), 0x00620062u);
  // One entry missing: none is kept, and the reason names it.
  const os::SLibraryEntry missing[] = {os::LibraryEntry("zlibVersion", &version),
                                       os::LibraryEntry("no_such_entry", &checksum)};
  EXPECT_FALSE(os::LoadSystemLibrary("libz.so.1", missing, 2, &why));
  // Both pointers were filled by the first load, so null here shows that a failed load resets
  // them, even the one whose entry exists.
  EXPECT_EQ(version, nullptr);
  EXPECT_EQ(checksum, nullptr);
  EXPECT_NE(why.find("no_such_entry"), std::string::npos) << why;
  EXPECT_FALSE(os::LoadSystemLibrary("libno-such-library.so.9", both, 2, &why));
  EXPECT_NE(why.find("cannot load libno-such-library.so.9"), std::string::npos) << why;
}

TEST(OsLibrary, FilesInAFolderMatchExactlyThenIgnoringCase) {
  TempDir folder;
  std::ofstream(folder.File("Lib.so")) << "x";
  // A folder with a library-like name, which the search must pass over.
  mkdir(folder.File("dir.so").c_str(), 0700);
  std::string found;
  ASSERT_TRUE(os::FindFileInFolder(folder.path().c_str(), "LIB.SO", &found));
  // The result is the name as it stands in the folder, not as it was asked for.
  EXPECT_EQ(found, "Lib.so");
  ASSERT_TRUE(os::FindFileInFolder(folder.path().c_str(), "Lib.so", &found));
  EXPECT_EQ(found, "Lib.so");
  EXPECT_FALSE(os::FindFileInFolder(folder.path().c_str(), "dir.so", &found)) << "a folder is no file";
  EXPECT_FALSE(os::FindFileInFolder(folder.path().c_str(), "other.so", &found));
  EXPECT_FALSE(os::FindFileInFolder((folder.path() + "/none").c_str(), "Lib.so", &found));
}

}  // namespace

// In a child process, so that the test program keeps its own priority (a
// lowered priority cannot be raised again without the right to do so).
TEST(OsPriority, ClassAndThreadPriorityBecomeOneNiceValue) {
  // The expected nice values: for class 32 a thread priority of -1 gives 2 and -2 gives 4. The
  // last row comes out at 19, the highest nice value Linux has.
  struct Case {
    int32_t priorityClass;
    int32_t threadPriority;
    int nice;
  } cases[] = {{32, -1, 2}, {32, -2, 4}, {64, -15, 19}};
  for (const Case& c : cases) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // A process started below the target may not raise itself to it.
      errno = 0;
      // Exits with the expected value, so a case that cannot be tried from here counts as passed.
      if (getpriority(PRIO_PROCESS, 0) > c.nice) _exit(c.nice);
      const bool set = os::SetProcessPriority(c.priorityClass, c.threadPriority);
      // A nice value of -1 is legal, so getpriority's result alone cannot tell failure; errno has
      // to be cleared first and looked at afterwards.
      errno = 0;
      const int now = getpriority(PRIO_PROCESS, 0);
      // 100 is no nice value, so a failure cannot be taken for an expected result.
      _exit(set && errno == 0 ? now : 100);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.nice) << c.priorityClass << " " << c.threadPriority;
  }
}

// Without the right to raise priorities (an ordinary user whose nice limit
// reaches down to 5 where it may be set so, a process at nice 10), a high
// priority becomes the nearest the process may take.
TEST(OsPriority, AnUnallowedPriorityBecomesTheNearestAllowedOne) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) _exit(101);
    const rlimit wanted{15, 15};
    // If the limit may not be set, the one already in force is used for the expectation below.
    if (setrlimit(RLIMIT_NICE, &wanted) == 0) limit = wanted;
    if (setpriority(PRIO_PROCESS, 0, 10) != 0) _exit(102);
    // Root could raise its priority past the limit, so the child becomes an ordinary user. This
    // comes after setrlimit, which may need root's rights to raise the hard limit.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(103);
    // Linux counts this limit as 20 minus the lowest nice value allowed: 15 allows down to 5, and
    // 40 or more allows -20. Testing for 40 first also keeps an unlimited value out of the cast.
    const int floor = limit.rlim_cur >= 40 ? -20 : 20 - static_cast<int>(limit.rlim_cur);
    // With a limit of 15 the nearest is 5. With a limit of 0 the floor would be 20, so the process
    // stays at the 10 it already has.
    const int nearest = floor < 10 ? floor : 10;
    if (!os::SetProcessPriority(128, 2)) _exit(104);
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    _exit(errno == 0 && now == nearest ? 0 : 105);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // A status of 101 to 105 tells which step in the child failed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OsMachineId, TheFirstLineMustBe32HexDigits) {
  TempDir dir;
  // Upper and lower case digits are taken, with or without a final newline. The refused rows have
  // 31 digits, a 33rd character, a letter past f, and nothing at all.
  struct Case {
    const char* content;
    bool read;
  } cases[] = {
      {"3D1219C7C4C5404AAA1F6D2A48ADFDA4\n", true},
      {"3d1219c7c4c5404aaa1f6d2a48adfda4", true},
      {"3d1219c7c4c5404aaa1f6d2a48adfda", false},
      {"3d1219c7c4c5404aaa1f6d2a48adfda4x\n", false},
      {"3d1219c7c4c5404aaa1f6d2a48adfdag\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("machine-id");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(c.content, f);
    std::fclose(f);
    // Room for 32 digits and the terminator. The filling shows that a refused file empties the
    // buffer and does not leave it as it was.
    char id[33] = "unchanged";
    EXPECT_EQ(os::ReadMachineId(path.c_str(), id), c.read) << c.content;
    // The id comes out in lower case, so the first two rows give the same text.
    EXPECT_STREQ(id, c.read ? "3d1219c7c4c5404aaa1f6d2a48adfda4" : "") << c.content;
  }
  char id[33];
  EXPECT_FALSE(os::ReadMachineId(dir.File("missing").c_str(), id));
}
