// POSIX back end of the system queries, process starts and folder listings.
#include "platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/os.h"

extern char** environ;

namespace os {

bool KernelVersion(int32_t* major, int32_t* minor) {
  *major = *minor = 0;
  utsname name{};
  if (uname(&name) != 0) return false;
  int a = 0, b = 0;
  if (std::sscanf(name.release, "%d.%d", &a, &b) < 1) return false;
  *major = a;
  *minor = b;
  return true;
}

std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = GetEnvironmentVariable(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return std::string();
}

void SplitLocaleName(const char* name, std::string* language, std::string* territory) {
  language->clear();
  territory->clear();
  if (name == nullptr) return;
  const char* p = name;
  while (*p != '\0' && *p != '_' && *p != '.' && *p != '@') {
    *language += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    ++p;
  }
  if (*language == "c" || *language == "posix") {
    language->clear();
    return;
  }
  if (*p != '_') return;
  for (++p; *p != '\0' && *p != '.' && *p != '@'; ++p)
    *territory += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

bool NetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (const ifaddrs* at = list; at != nullptr && !connected; at = at->ifa_next) {
    if (at->ifa_addr == nullptr) continue;
    const int family = at->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = at->ifa_flags;
    connected = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(list);
  return connected;
}

bool StartProcess(const std::vector<std::string>& argv, const char* directory, int* pid) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ready = true;
  if (directory != nullptr && directory[0] != '\0')
    ready = posix_spawn_file_actions_addchdir_np(&actions, directory) == 0;
  pid_t child = -1;
  const int rc = ready ? posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ) : -1;
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  *pid = child;
  return true;
}

bool ProcessEnded(int pid, bool wait, int* exitCode) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, wait ? 0 : WNOHANG);
  } while (r == -1 && errno == EINTR);
  if (r == 0) return false;
  if (r == -1) {
    // Not a child of this process (any more): nothing is left to wait for.
    *exitCode = -1;
    return true;
  }
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return true;
}

void ReleaseProcess(int pid) {
  int code = 0;
  if (ProcessEnded(pid, false, &code)) return;
  try {
    std::thread([pid] {
      int ignored = 0;
      ProcessEnded(pid, true, &ignored);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the process is reaped by whoever outlives it.
  }
}

bool OpenWithDesktop(const char* target) {
  if (target == nullptr) return false;
  int pid = -1;
  if (!StartProcess({"xdg-open", target}, nullptr, &pid)) return false;
  ReleaseProcess(pid);
  return true;
}

bool IsExecutableFile(const char* path) {
  struct stat st {};
  return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

namespace {

bool NameMatches(const std::string& pattern, const char* name) {
  if (fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0) return true;
  const size_t n = pattern.size();
  return n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 && fnmatch(pattern.substr(0, n - 2).c_str(), name, FNM_CASEFOLD) == 0;
}

}  // namespace

bool ListMatchingEntries(const char* pattern, std::vector<FolderEntry>* out) {
  out->clear();
  if (pattern == nullptr) return false;
  const std::string whole = pattern;
  const size_t slash = whole.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
  const std::string wildcard = slash == std::string::npos ? whole : whole.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!NameMatches(wildcard, entry->d_name)) continue;
    FolderEntry e;
    e.name = entry->d_name;
    struct stat st {};
    if (fstatat(fd, entry->d_name, &st, 0) == 0) {
      e.directory = S_ISDIR(st.st_mode);
      // What the original platform keeps as a flag: no one may write to it.
      e.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || faccessat(fd, entry->d_name, W_OK, 0) != 0;
    }
    e.hidden = entry->d_name[0] == '.';
    out->push_back(std::move(e));
  }
  closedir(dir);
  return true;
}

}  // namespace os
