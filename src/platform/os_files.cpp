// Opening regular files only (never waiting on anything else), and
// whole-file writes that follow no link below their folder and leave the
// old file or the new one whole at whatever moment the process is killed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"

namespace os {
namespace {

constexpr char kTemporaryMark[] = ".tmp-";
constexpr size_t kTemporaryMarkLength = sizeof kTemporaryMark - 1;
constexpr size_t kTemporaryRandom = 6;
// A temporary is named after at most this many bytes of its file's name, so
// that its own name stays within the system's limit for names.
constexpr size_t kTemporaryStem = 200;
constexpr char kRandomCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }
  int get() const { return m_fd; }
  // Gives the descriptor up without closing it.
  void Release() { m_fd = -1; }

 private:
  int m_fd;
};

// Opens the folder as it is given, making it and its missing parents first.
int OpenFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    if (mkdir(folder.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST) return -1;
  }
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens the folder `name` inside `parent` without following a link, making
// it when it is missing.
int OpenChildFolder(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return -1;
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsTemporaryOf(const char* entry, const std::string& stem) {
  if (std::strlen(entry) != stem.size() + kTemporaryMarkLength + kTemporaryRandom) return false;
  if (std::memcmp(entry, stem.data(), stem.size()) != 0) return false;
  if (std::memcmp(entry + stem.size(), kTemporaryMark, kTemporaryMarkLength) != 0) return false;
  for (const char* c = entry + stem.size() + kTemporaryMarkLength; *c != '\0'; ++c) {
    if (std::strchr(kRandomCharacters, *c) == nullptr) return false;
  }
  return true;
}

// Removes the temporaries of the stem in the folder that no writer holds
// locked: those of writes that were killed. A name that came to stand for
// another file in the meantime is left alone.
void RemoveStaleTemporaries(int folder, const std::string& stem) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    if (IsTemporaryOf(entry->d_name, stem)) found.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : found) {
    Descriptor fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened, named;
    if (fd.get() < 0 || flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || fstat(fd.get(), &opened) != 0 ||
        !S_ISREG(opened.st_mode) || fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)
      continue;
    unlinkat(folder, name.c_str(), 0);
  }
}

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A new temporary for the stem in the folder, locked; its name through
// `name`. -1 on failure.
int CreateTemporary(int folder, const std::string& stem, std::string* name) {
  static std::atomic<uint64_t> s_counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = Mix(static_cast<uint64_t>(MonotonicMicroseconds()) ^ (static_cast<uint64_t>(getpid()) << 40) ^
                        Mix(s_counter.fetch_add(1)));
    std::string candidate = stem + kTemporaryMark;
    for (size_t i = 0; i < kTemporaryRandom; ++i, bits /= sizeof kRandomCharacters - 1)
      candidate += kRandomCharacters[bits % (sizeof kRandomCharacters - 1)];
    const int fd = openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Another writer's clean-up may have taken the file between its
    // creation and the lock: a temporary that lost its name is given up.
    struct stat info;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &info) != 0) {
      unlinkat(folder, candidate.c_str(), 0);
      close(fd);
      return -1;
    }
    if (info.st_nlink == 0) {
      close(fd);
      continue;
    }
    *name = candidate;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The folder that holds the last part of `relative` below `folder`, opened
// without following a link below the folder (missing folders made when
// `make` is set); the last part through `name`. -1 (errno set) for a
// ".." part, an empty last part or a folder that cannot be opened.
int OpenParentFolder(const char* folder, const char* relative, bool make, std::string* name) {
  if (folder == nullptr || folder[0] == '\0' || relative == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::vector<std::string> parts;
  const std::string path(relative);
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      errno = EINVAL;
      return -1;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty() || path.back() == '/') {
    errno = EISDIR;
    return -1;
  }
  Descriptor dir(make ? OpenFolder(folder) : open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return -1;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = make ? OpenChildFolder(dir.get(), parts[i].c_str())
                          : openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    dir.Reset(next);
  }
  *name = parts.back();
  const int fd = dir.get();
  dir.Release();
  return fd;
}

}  // namespace

FILE* OpenRegularFile(const char* path, const char* mode) {
  if (path == nullptr || path[0] == '\0' || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const bool both = std::strchr(mode, '+') != nullptr;
  int flags = both ? O_RDWR : O_WRONLY;
  bool truncate = false;
  switch (mode[0]) {
    case 'r': flags = both ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= O_CREAT; truncate = true; break;
    case 'a': flags |= O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  // Something that is not a regular file is not even opened: opening a
  // device may act on it.
  struct stat info;
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  // What is opened may have changed since: without O_NONBLOCK a FIFO put
  // there would hold the open until a peer came.
  Descriptor fd(open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) return nullptr;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  // Reads and writes of a regular file never wait on a peer: back to the
  // usual blocking kind.
  if (fcntl(fd.get(), F_SETFL, flags & O_APPEND) != 0) return nullptr;
  if (truncate && ftruncate(fd.get(), 0) != 0) return nullptr;
  FILE* file = fdopen(fd.get(), mode);
  if (file != nullptr) fd.Release();
  return file;
}

bool WriteWholeFile(const char* folder, const char* relative, const void* data, size_t size) {
  if (data == nullptr && size > 0) {
    errno = EINVAL;
    return false;
  }
  std::string last;
  Descriptor dir(OpenParentFolder(folder, relative, true, &last));
  if (dir.get() < 0) return false;
  const char* name = last.c_str();
  const std::string stem = last.substr(0, kTemporaryStem);
  RemoveStaleTemporaries(dir.get(), stem);
  std::string temporary;
  Descriptor file(CreateTemporary(dir.get(), stem, &temporary));
  if (file.get() < 0) return false;

  // The new file keeps the permissions of the one it replaces; a new one
  // has what the creation mask leaves.
  struct stat old;
  bool ok = true;
  if (fstatat(dir.get(), name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
    ok = fchmod(file.get(), old.st_mode & 07777) == 0;
  ok = ok && WriteAll(file.get(), data, size) && fsync(file.get()) == 0;
  // The rename replaces a link at the name instead of following it. The
  // lock is held until the temporary has its final name.
  ok = ok && renameat(dir.get(), temporary.c_str(), dir.get(), name) == 0;
  if (!ok) {
    const int error = errno;
    unlinkat(dir.get(), temporary.c_str(), 0);
    errno = error;
    return false;
  }
  file.Reset(-1);
  // Some file systems cannot flush a folder; the file is in place all the
  // same.
  fsync(dir.get());
  return true;
}

bool RemoveFileBelow(const char* folder, const char* relative) {
  std::string name;
  Descriptor dir(OpenParentFolder(folder, relative, false, &name));
  return dir.get() >= 0 && unlinkat(dir.get(), name.c_str(), 0) == 0;
}

bool MakeFolderBelow(const char* folder, const char* relative) {
  if (folder == nullptr || folder[0] == '\0' || relative == nullptr) return false;
  Descriptor dir(OpenFolder(folder));
  if (dir.get() < 0) return false;
  const std::string path(relative);
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part == "..") return false;
    if (part.empty() || part == ".") continue;
    const int next = OpenChildFolder(dir.get(), part.c_str());
    if (next < 0) return false;
    dir.Reset(next);
  }
  return true;
}

bool RenameBelow(const char* fromFolder, const char* fromRelative, const char* toFolder, const char* toRelative) {
  std::string fromName, toName;
  Descriptor from(OpenParentFolder(fromFolder, fromRelative, false, &fromName));
  if (from.get() < 0) return false;
  Descriptor to(OpenParentFolder(toFolder, toRelative, false, &toName));
  if (to.get() < 0) return false;
  if (renameat2(from.get(), fromName.c_str(), to.get(), toName.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot refuse to replace: look first.
  struct stat existing;
  if (fstatat(to.get(), toName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(from.get(), fromName.c_str(), to.get(), toName.c_str()) == 0;
}

namespace {

// Deletes everything in the folder open at `fd`, then the folder `name` in
// `parent`; links are deleted, never entered.
bool RemoveTreeAt(int parent, const char* name, int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  // Entries of a folder without write (or search) permission cannot be
  // deleted: give the folder those first.
  if ((info.st_mode & (S_IRWXU)) != S_IRWXU && fchmod(fd, (info.st_mode & 07777) | S_IRWXU) != 0) return false;
  const int listing = dup(fd);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return false;
  }
  std::vector<std::string> entries;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      entries.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& entry : entries) {
    struct stat child;
    if (fstatat(fd, entry.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(child.st_mode)) {
      Descriptor sub(openat(fd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0 || !RemoveTreeAt(fd, entry.c_str(), sub.get())) return false;
    } else if (unlinkat(fd, entry.c_str(), 0) != 0) {
      return false;
    }
  }
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

bool RemoveTreeBelow(const char* folder, const char* relative) {
  std::string name;
  Descriptor parent(OpenParentFolder(folder, relative, false, &name));
  if (parent.get() < 0) return false;
  Descriptor dir(openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return dir.get() >= 0 && RemoveTreeAt(parent.get(), name.c_str(), dir.get());
}

bool MachineId(char* out, size_t capacity) {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    char id[33];
    if (!ReadMachineId(path, id) || capacity <= 32) continue;
    std::memcpy(out, id, 33);
    return true;
  }
  return false;
}

}  // namespace os
