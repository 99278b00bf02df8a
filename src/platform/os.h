// Operating-system services used by the runtime: monotonic clock, sleeping,
// threads, thread-local storage, recursive locks, the environment, whole
// file writes and shared libraries.
// POSIX implementation; the rest of the runner only sees these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The process's scheduling priority from a process priority class
// (idle 64, normal 32, high 128, real time 256) and a thread priority (idle
// -15, lowest -2, below normal -1, normal 0, above normal 1, highest 2, time
// critical 15). Both become one nice value: the class gives 19, 0, -10 or
// -20 (any other class 0), each step of thread priority two more (idle and
// time critical reach the ends), held within -20..19, given to the calling
// thread and the process's main thread. Without the right to raise the
// priority that far, the nearest value the process may take is taken.
// False when the system refused even that.
bool SetProcessPriority(int32_t priorityClass, int32_t threadPriority);

// The value of an environment variable (UTF-8), or null when it is not set.
// The pointer stays valid until the environment changes.
const char* GetEnvironmentVariable(const char* name);

// The system's machine identifier: the first line of the file (the system's
// is "/etc/machine-id"), which must be 32 hexadecimal digits, into out in
// lower case with a terminating zero. False, out "", when the file cannot be
// read or holds anything else.
bool ReadMachineId(const char* path, char (&out)[33]);

// fopen of the path ("r", "w" or "a", with "b" and "+" as fopen takes
// them) for a regular file only: a FIFO, a device, a socket or a folder at
// the path gives null (errno EINVAL, EISDIR for a folder) and is never waited on,
// read, written or truncated. The path is looked at first and then opened
// without blocking; "w" truncates only once the open file is seen to be a
// regular one. A missing file is made for "w" and "a" as fopen makes it.
FILE* OpenRegularFile(const char* path, const char* mode);

// Writes a whole file at `relative` below `folder` and never follows a link
// below the folder: the folder itself is taken as it is (made when missing),
// each folder of `relative` after it is opened from the one before without
// following a link (made when missing), and the file's own name is replaced,
// never followed, when it is a link. `relative` uses "/"; empty and "."
// parts are skipped; a ".." part, an empty last part or a name the system
// refuses fail the write.
//
// The bytes go to a fresh temporary beside the file ("<name>.tmp-XXXXXX",
// created exclusively and held locked while it is written), are flushed to
// the disk and renamed over the name, and the folder is flushed too: a kill
// at any moment leaves either the old file or the new one whole. The new
// file keeps the permissions of the file it replaces. Temporaries of the
// name that an earlier, killed write left (nobody holds their lock) are
// removed first. False on any failure, the old file as it was.
bool WriteWholeFile(const char* folder, const char* relative, const void* data, size_t size);
// Deletes the file at `relative` below `folder`, following no link below the
// folder as WriteWholeFile does (a link at the name is deleted itself); true
// when it was deleted.
bool RemoveFileBelow(const char* folder, const char* relative);
// Makes the folder at `relative` below `folder` and every missing folder on
// the way, following no link below the folder; an empty `relative` makes
// only the folder itself. True when the folder exists afterwards.
bool MakeFolderBelow(const char* folder, const char* relative);
// Renames the file or folder at `fromRelative` below `fromFolder` to
// `toRelative` below `toFolder`, following no link below either folder
// (a link is renamed itself) and making no folder. An existing entry at the
// new name is never replaced. True when it was renamed.
bool RenameBelow(const char* fromFolder, const char* fromRelative, const char* toFolder, const char* toRelative);
// Deletes the folder at `relative` below `folder` with everything in it. No
// link is followed: a link inside is deleted itself, and a link (or a file)
// at `relative` is not a folder and deletes nothing. Folders without write
// permission are given it first, so read-only content goes too. A walk that
// meets something it cannot delete stops there and gives false, leaving the
// rest; true when the folder is gone.
bool RemoveTreeBelow(const char* folder, const char* relative);

// Shared libraries. LibraryOpen loads the library at an absolute path (a
// path without "/" is refused, so the system's library search is never
// used for it), resolving every symbol at once and keeping them local to
// it; null on failure, with the system's error code (0 when it gives none)
// and its text through the outputs that are not null. LibrarySymbol is the
// address of an exported symbol, or null. LibraryClose releases one load.
void* LibraryOpen(const char* path, int* errorCode, std::string* errorText);
void* LibrarySymbol(void* library, const char* name);
void LibraryClose(void* library);

// A system library that the program uses without being linked to it,
// opened when first needed: by its name ("libfoo.so.N"), found where the
// dynamic loader finds the libraries the program is linked to, its symbols
// resolved at once and kept local to it. Each entry names an exported
// function and the slot its address is written to. False, every slot null
// and the reason in *error, when the library or an entry is missing. The
// library stays loaded.
struct SLibraryEntry {
  const char* name;
  void** slot;
};
template <class F>
SLibraryEntry LibraryEntry(const char* name, F* slot) {
  return SLibraryEntry{name, reinterpret_cast<void**>(slot)};
}
bool LoadSystemLibrary(const char* soname, const SLibraryEntry* entries, size_t count, std::string* error);

// The name of the regular file in `folder` whose name equals `name`, else
// the first whose name equals it ignoring ASCII case (in the folder's
// listing order); false when there is none.
bool FindFileInFolder(const char* folder, const char* name, std::string* found);

// The machine's identifier: that of the system's machine-id file
// (/etc/machine-id, else /var/lib/dbus/machine-id) as ReadMachineId reads
// it. It is the same for every program on the machine, so callers that send
// or keep anything derived from it salt it for their own use first. False
// when neither file gives one or it does not fit the capacity (with its zero).
bool MachineId(char* out, size_t capacity);

}  // namespace os
