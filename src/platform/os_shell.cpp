// Other programs and folder listings over fork and exec, opendir and stat.
#include "platform/os_shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/file_dialog.h"
#include "platform/os.h"
#include "platform/output_streams.h"

namespace os {

const char* NextCommandToken(const char* at, std::string* token, bool* found) {
  token->clear();
  *found = false;
  if (at == nullptr) return at;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(at);
  while (*p != 0 && *p < 33) ++p;
  if (*p == 0) return reinterpret_cast<const char*>(p);
  *found = true;
  bool quoted = false;
  for (; *p != 0; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (*p < 33 && !quoted) break;
    token->push_back(static_cast<char>(*p));
  }
  return reinterpret_cast<const char*>(p);
}

std::vector<std::string> SplitCommandLine(const char* text) {
  std::vector<std::string> tokens;
  std::string token;
  bool found = false;
  for (const char* at = NextCommandToken(text, &token, &found); found; at = NextCommandToken(at, &token, &found))
    tokens.push_back(token);
  return tokens;
}

std::string AddressScheme(const char* text) {
  const char* colon = text != nullptr ? std::strchr(text, ':') : nullptr;
  if (colon == nullptr || colon - text < 2 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return "";
  std::string scheme;
  for (const char* c = text; c < colon; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (std::isalnum(u) == 0 && u != '+' && u != '-' && u != '.') return "";
    scheme.push_back(static_cast<char>(std::tolower(u)));
  }
  return scheme;
}

bool OpenerTakesScheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string FileAddressPath(const char* address) {
  const char* at = address + 5;  // after "file:"
  if (std::strncmp(at, "//", 2) == 0) {
    at += 2;
    if (std::strncmp(at, "localhost", 9) == 0) at += 9;
    if (*at != '/') return std::string();  // another host
  }
  std::string path;
  for (; *at != '\0' && *at != '?' && *at != '#'; ++at) {
    if (at[0] == '%' && std::isxdigit(static_cast<unsigned char>(at[1])) != 0 &&
        std::isxdigit(static_cast<unsigned char>(at[2])) != 0) {
      const char hex[3] = {at[1], at[2], '\0'};
      path.push_back(static_cast<char>(std::strtol(hex, nullptr, 16)));
      at += 2;
    } else {
      path.push_back(*at);
    }
  }
  return path;
}

}  // namespace os

namespace {

constexpr int64_t kWaitStepMs = 50;

// Writes the error number of a failed step to the pipe and leaves; only
// calls that are safe between fork and exec.
[[noreturn]] void ChildFailed(int pipe) {
  const int error = errno;
  ssize_t ignored = write(pipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// The child's side: standard input from /dev/null, the streams the program
// was given (not its relays, which end with it), the default signal state,
// none of the parent's other files, the directory, the program.
[[noreturn]] void RunChild(const char* path, char* const* argv, const char* directory, int pipe) {
  const int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0) ChildFailed(pipe);
  if (null != STDIN_FILENO) close(null);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    const int target = os::OutputStreams_Target(fd);
    if (target != fd && dup2(target, fd) < 0) ChildFailed(pipe);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaction(s, &standard, nullptr);
  if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  if (directory != nullptr && directory[0] != '\0' && chdir(directory) != 0) ChildFailed(pipe);
  execv(path, argv);
  ChildFailed(pipe);
}

bool WaitFor(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Starts the program at the path with the argument vector (its name
// first). Without wait the program is started from a child that leaves at
// once, so it is nobody's to collect. True when the program was started.
bool Spawn(const std::string& path, const std::vector<std::string>& arguments, const char* directory, bool wait,
           void (*pump)()) {
  // Everything the child uses is made before the fork.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(errors[0]);
    close(errors[1]);
    return false;
  }
  if (pid == 0) {
    close(errors[0]);
    if (!wait) {
      const pid_t grandchild = fork();
      if (grandchild < 0) ChildFailed(errors[1]);
      if (grandchild > 0) _exit(0);
    }
    RunChild(path.c_str(), argv.data(), directory, errors[1]);
  }
  close(errors[1]);
  // The pipe closes without a word once the program runs; a failed step
  // writes its error number first.
  int error = 0;
  ssize_t got;
  do {
    got = read(errors[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(errors[0]);
  const bool started = got == 0;
  int status = 0;
  if (!wait || !started) return WaitFor(pid, &status) && started;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;
    if (pump != nullptr) pump();
    os::SleepMilliseconds(kWaitStepMs);
  }
}

// The program to run for a name: a name with "/" as it is, another found
// in PATH; "" when there is none.
std::string ProgramPath(const char* program) {
  if (program == nullptr || program[0] == '\0') return std::string();
  if (std::strchr(program, '/') != nullptr) return program;
  return dialog::FindOnPath(program);
}

std::string Resolved(const char* name, const char* directory) {
  if (name[0] == '/' || directory == nullptr || directory[0] == '\0') return name;
  std::string path(directory);
  if (path.back() != '/') path += '/';
  return path + name;
}

bool Exists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Wildcard match of "*" and "?" ignoring ASCII letter case.
bool Matches(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && std::tolower(static_cast<unsigned char>(*pattern)) ==
                                                           std::tolower(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

void FindIn(const char* pattern, int32_t wanted, void (*add)(void*, const char*), void* list) {
  if (pattern == nullptr || pattern[0] == '\0') return;
  const std::string text(pattern);
  const size_t cut = text.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : text.substr(0, cut);
  std::string glob = cut == std::string::npos ? text : text.substr(cut + 1);
  if (glob == "*.*") glob = "*";
  if (glob.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (Matches(glob.c_str(), entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = folder == "/" ? folder : folder + "/";
  for (const std::string& name : names) {
    int32_t bits = Win32_FileAttributes((prefix + name).c_str());
    if (bits < 0) bits = name[0] == '.' ? kFileAttributeHidden : 0;  // a link leading nowhere
    const bool taken = (bits & kFileAttributeDirectory) != 0
                           ? (wanted & kFileAttributeDirectory) != 0
                           : (wanted & ~kFileAttributeDirectory) == 0 ||
                                 (bits & wanted & (kFileAttributeMask & ~kFileAttributeDirectory)) != 0;
    if (taken) add(list, name.c_str());
  }
}

}  // namespace

bool Win32_ExecuteProgram(const char* program, const char* arguments, const char* directory, bool wait,
                          void (*pump)()) {
  const std::string path = ProgramPath(program);
  if (path.empty()) return false;
  std::vector<std::string> argv{program};
  for (std::string& argument : os::SplitCommandLine(arguments)) argv.push_back(std::move(argument));
  return Spawn(path, argv, directory, wait, pump);
}

bool Win32_ExecuteShell(const char* file, const char* parameters, const char* directory) {
  if (file == nullptr || file[0] == '\0') return false;
  const std::string scheme = os::AddressScheme(file);
  std::string target;
  if (scheme.empty()) {
    target = Resolved(file, directory);
    struct stat info;
    if (stat(target.c_str(), &info) != 0) return false;
    if (S_ISREG(info.st_mode) && access(target.c_str(), X_OK) == 0) {
      std::vector<std::string> argv{target};
      for (std::string& argument : os::SplitCommandLine(parameters)) argv.push_back(std::move(argument));
      return Spawn(target, argv, directory, false, nullptr);
    }
  } else if (os::OpenerTakesScheme(scheme)) {
    target = file;
  } else if (scheme == "file" && Exists(os::FileAddressPath(file))) {
    target = file;
  } else {
    return false;
  }
  const std::string opener = dialog::FindOnPath("xdg-open");
  if (opener.empty()) return false;
  return Spawn(opener, {"xdg-open", target}, directory, false, nullptr);
}

int32_t Win32_FileAttributes(const char* path) {
  struct stat info;
  if (path == nullptr || path[0] == '\0' || stat(path, &info) != 0) return -1;
  int32_t bits = 0;
  if (S_ISDIR(info.st_mode)) bits |= kFileAttributeDirectory;
  if (access(path, W_OK) != 0) bits |= kFileAttributeReadOnly;
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t cut = text.rfind('/');
  const std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  if (name.size() > 1 && name[0] == '.' && name != "..") bits |= kFileAttributeHidden;
  return bits;
}

void Win32_FindFiles(void (*add)(void* list, const char* name), void* list, const char* savePattern,
                     const char* readPattern, double attributes) {
  if (add == nullptr) return;
  const double rounded = std::nearbyint(attributes);
  const int32_t wanted =
      std::isfinite(rounded) && std::fabs(rounded) < 2147483647.0 ? static_cast<int32_t>(rounded) : 0;
  FindIn(savePattern, wanted, add, list);
  FindIn(readPattern, wanted, add, list);
}
