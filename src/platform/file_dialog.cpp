// The open-file dialog through the desktop's dialog programs.
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace dialog {

namespace {

// The longest path taken from a dialog program.
constexpr size_t kMaxPath = 4096;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The text with the tool's separators made spaces.
std::string Plain(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '|' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// "a;b" -> {"a", "b"}, "*.*" meaning every file.
std::vector<std::string> Patterns(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string pattern = Plain(list.substr(start, end - start));
    while (!pattern.empty() && pattern.front() == ' ') pattern.erase(pattern.begin());
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    if (pattern == "*.*") pattern = "*";
    if (!pattern.empty()) out.push_back(pattern);
    start = end + 1;
  }
  return out;
}

struct FilterPair {
  std::string description;
  std::vector<std::string> patterns;
};

std::vector<FilterPair> ParseFilter(const char* filter) {
  std::vector<FilterPair> pairs;
  if (filter == nullptr) return pairs;
  for (const char* at = filter; *at != '\0';) {
    FilterPair pair;
    pair.description = Plain(at);
    at += std::strlen(at) + 1;
    // A description without patterns ends the filter (its zero is the
    // terminator).
    const bool last = *at == '\0';
    pair.patterns = Patterns(at);
    if (pair.patterns.empty()) pair.patterns.push_back("*");
    pairs.push_back(pair);
    if (last) break;
    at += std::strlen(at) + 1;
  }
  return pairs;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

}  // namespace

bool DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (program == nullptr || program[0] == '\0' || std::strchr(program, '/') != nullptr || path == nullptr) return "";
  const std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + program;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

std::vector<std::string> OpenFileArguments(Tool tool, const char* filter) {
  const std::vector<FilterPair> pairs = ParseFilter(filter);
  std::vector<std::string> arguments;
  if (tool == Tool::kZenity) {
    arguments = {"zenity", "--file-selection"};
    for (const FilterPair& pair : pairs)
      arguments.push_back("--file-filter=" + pair.description + " | " + Joined(pair.patterns));
    return arguments;
  }
  // kdialog: the start folder, then one "patterns|description" line per
  // filter.
  arguments = {"kdialog", "--getopenfilename", "."};
  std::string lines;
  for (const FilterPair& pair : pairs) {
    if (!lines.empty()) lines += '\n';
    lines += Joined(pair.patterns) + "|" + pair.description;
  }
  if (!lines.empty()) arguments.push_back(lines);
  return arguments;
}

bool RunPicker(const std::string& program, const std::vector<std::string>& arguments, std::string* chosen) {
  if (chosen != nullptr) chosen->clear();
  if (program.empty() || arguments.empty()) return false;
  // Everything the child uses is made before the fork: after it the child
  // only redirects and replaces itself.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0 ||
        dup2(out[1], STDOUT_FILENO) < 0)
      _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  bool tooLong = false;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Read on to the end, so the program is not stopped on a full pipe.
    if (output.size() + static_cast<size_t>(n) > kMaxPath + 1) tooLong = true;
    if (!tooLong) output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || tooLong) return false;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty() || output.size() > kMaxPath) return false;
  if (chosen != nullptr) *chosen = output;
  return true;
}

bool OpenFile(const char* filter, std::string* chosen) {
  if (chosen != nullptr) chosen->clear();
  if (!DisplayAvailable()) return false;
  for (const auto& [tool, name] : {std::pair{Tool::kZenity, "zenity"}, std::pair{Tool::kKDialog, "kdialog"}}) {
    const std::string program = FindOnPath(name);
    if (!program.empty()) return RunPicker(program, OpenFileArguments(tool, filter), chosen);
  }
  return false;
}

}  // namespace dialog
