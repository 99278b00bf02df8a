// The open-file dialog through the desktop's dialog programs.
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <utility>

namespace dialog {

namespace {

// The longest path taken from a dialog program.
constexpr size_t kMaxPath = 4096;

// A variable that is set but empty counts as not set.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The text with the tool's separators made spaces.
std::string Plain(const std::string& text) {
  // A bar divides description and patterns in the filter arguments of both tools, and a line break
  // divides kdialog's filters, so neither may occur inside a text.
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
    // Empty pieces are dropped: "*.png;;*.jpg" gives two patterns, and an empty list gives none.
    if (!pattern.empty()) out.push_back(pattern);
    start = end + 1;
  }
  return out;
}

// A text the tool takes as a positional argument: one that starts with '-'
// gets a space ahead, so that it never reads as an option.
std::string Positional(const std::string& text) { return !text.empty() && text[0] == '-' ? " " + text : text; }

// CR, CR LF and LF line breaks as LF.
std::string Lines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct FilterPair {
  std::string description;
  std::vector<std::string> patterns;
};

// The filter is a run of zero-terminated strings, description and patterns in turn, closed by an
// empty string. "Images", "*.png;*.jpg" and the closing zero make one pair with two patterns.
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
    // A description without patterns shows every file.
    if (pair.patterns.empty()) pair.patterns.push_back("*");
    pairs.push_back(pair);
    // Must come before the step below: at already stands on the closing zero, and going past it
    // would read beyond the filter.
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

// Returns the full path of the first match, or an empty text. A name containing a slash is
// refused, since it would not be a plain lookup in the PATH folders.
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
    // Skips empty and relative entries, so the result does not depend on the current directory.
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + program;
    struct stat st;
    // The regular-file test is needed because folders commonly carry the execute permission as
    // well.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

std::vector<std::string> OpenFileArguments(Tool tool, const char* filter) {
  return FileArguments(tool, false, filter, "", "");
}

// Builds the whole argument vector including the program's name as argument 0; the path to run is
// passed to Session separately.
std::vector<std::string> FileArguments(Tool tool, bool save, const char* filter, const std::string& start,
                                       const std::string& title) {
  const std::vector<FilterPair> pairs = ParseFilter(filter);
  std::vector<std::string> arguments;
  if (tool == Tool::kZenity) {
    arguments = {"zenity", "--file-selection"};
    if (save) {
      arguments.push_back("--save");
      arguments.push_back("--confirm-overwrite");
    }
    // Zenity's values are attached with an equals sign, so one starting with '-' cannot be taken
    // for an option. Kdialog's separate arguments need Positional for that.
    if (!start.empty()) arguments.push_back("--filename=" + start);
    if (!title.empty()) arguments.push_back("--title=" + title);
    for (const FilterPair& pair : pairs)
      arguments.push_back("--file-filter=" + pair.description + " | " + Joined(pair.patterns));
    return arguments;
  }
  // kdialog: the start folder, then one "patterns|description" line per
  // filter.
  arguments = {"kdialog", save ? "--getsavefilename" : "--getopenfilename", Positional(start.empty() ? "." : start)};
  std::string lines;
  for (const FilterPair& pair : pairs) {
    if (!lines.empty()) lines += '\n';
    // Kdialog puts the patterns first: "*.png *.jpg|Images".
    lines += Joined(pair.patterns) + "|" + pair.description;
  }
  if (!lines.empty()) arguments.push_back(Positional(lines));
  if (!title.empty()) {
    arguments.push_back("--title");
    arguments.push_back(title);
  }
  return arguments;
}

// Each inner list is one program run, to be carried out in order. Only the kdialog login needs
// two; Session joins their answers with a line break, the same separator the zenity form is given,
// so both tools yield the name, a line break and the password.
std::vector<std::vector<std::string>> DialogArguments(Tool tool, const Request& request) {
  const std::string title = Lines(request.title);
  const std::string text = Lines(request.text);
  if (tool == Tool::kZenity) {
    switch (request.kind) {
      case Kind::kEntry:
        return {{"zenity", "--entry", "--title=" + title, "--text=" + text, "--entry-text=" + request.initial}};
      case Kind::kQuestion:
        return {{"zenity", "--question", "--no-markup", "--title=" + title, "--text=" + text, "--ok-label=Yes",
                 "--cancel-label=No"}};
      case Kind::kMessage:
        return {{"zenity", "--info", "--no-markup", "--title=" + title, "--text=" + text}};
      case Kind::kLogin:
        return {{"zenity", "--forms", "--title=" + title, "--text=" + title, "--add-entry=Username",
                 "--add-password=Password", "--separator=\n"}};
    }
  }
  switch (request.kind) {
    case Kind::kEntry:
      return {{"kdialog", "--title", title, "--inputbox", Positional(text), Positional(request.initial)}};
    case Kind::kQuestion:
      return {{"kdialog", "--title", title, "--yesno", Positional(text), "--yes-label", "Yes", "--no-label", "No"}};
    case Kind::kMessage:
      return {{"kdialog", "--title", title, "--msgbox", Positional(text)}};
    case Kind::kLogin:
      return {{"kdialog", "--title", title, "--inputbox", "Username", Positional(request.initial)},
              {"kdialog", "--title", title, "--password", "Password"}};
  }
  return {};
}

// Prefers zenity when both are installed. Either result pointer may be null, and they are written
// only when a tool is found.
bool FindTool(Tool* tool, std::string* program) {
  if (!DisplayAvailable()) return false;
  for (const auto& [which, name] : {std::pair{Tool::kZenity, "zenity"}, std::pair{Tool::kKDialog, "kdialog"}}) {
    std::string path = FindOnPath(name);
    if (path.empty()) continue;
    if (tool != nullptr) *tool = which;
    if (program != nullptr) *program = std::move(path);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- sessions

Session::Session(std::string program, std::vector<std::vector<std::string>> runs, size_t maxOutput)
    : program_(std::move(program)), runs_(std::move(runs)), maxOutput_(maxOutput) {}

Session::~Session() {
  // The signal has to come before EndRun, which waits for the child and would otherwise block
  // until the user closed the dialog.
  if (pid_ > 0) kill(pid_, SIGTERM);
  EndRun();
  Wipe();
}

// A failed start also sets the state to cancelled, so a later Poll or Wait returns at once.
bool Session::Start() {
  if (program_.empty() || runs_.empty() || !StartRun()) {
    state_ = kCancelled;
    return false;
  }
  return true;
}

bool Session::StartRun() {
  // next_ counts the runs started so far; Step uses it to place separators and to notice the last
  // run.
  const std::vector<std::string>& arguments = runs_[next_++];
  if (arguments.empty()) return false;
  // Everything the child uses is made before the fork: after it the child
  // only redirects and replaces itself.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int out[2];
  // Both pipe ends close by themselves at exec. The copy that dup2 makes on standard output does
  // not inherit that flag, so the dialog can still write to it.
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
    execv(program_.c_str(), argv.data());
    // _exit skips the exit handlers and stream buffers copied from the parent, which must not run
    // a second time. Step sees the nonzero status and treats the run as cancelled.
    _exit(127);
  }
  // While the parent held this end open, its reads would never reach the end of the output.
  close(out[1]);
  pid_ = pid;
  fd_ = out[0];
  run_.clear();
  return true;
}

// Closes the pipe and collects the child so that no zombie remains. Both fields are reset, so a
// second call does nothing.
void Session::EndRun() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

// Drives all runs for both Poll and Wait: reads the output to its end, collects the exit status,
// stores the answer and starts the next run. Without block it returns kRunning as soon as it would
// have to wait, and the next call resumes from the members.
int Session::Step(bool block) {
  while (state_ == kRunning) {
    // Reads on to the end, so the program is not stopped on a full pipe.
    char buffer[1024];
    // A closed pipe here means an earlier call read everything and only the exit is outstanding.
    bool ended = fd_ < 0;
    while (!ended) {
      if (!block) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
      }
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended = true;
        break;
      }
      // The extra byte allows for the final line break removed below: with a limit of 4096, a path
      // of 4096 bytes plus its line break still fits. Once over the limit, the output is read but
      // no longer kept.
      if (run_.size() + output_.size() + static_cast<size_t>(n) > maxOutput_ + 1) tooLong_ = true;
      if (!tooLong_) run_.append(buffer, static_cast<size_t>(n));
      // The bytes may be a password, so the stack copy is cleared after each read.
      explicit_bzero(buffer, sizeof buffer);
    }
    if (!ended) return kRunning;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done == 0) return kRunning;
    if (done < 0 && errno == EINTR) continue;
    // The child has been collected and its number may be reused, so the destructor must not signal
    // or wait for it.
    pid_ = -1;
    // Any nonzero exit, death by a signal or too much output cancels the whole session, including
    // the runs not yet started.
    if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || tooLong_) {
      state_ = kCancelled;
      break;
    }
    if (!run_.empty() && run_.back() == '\n') run_.pop_back();
    // Tests the run count, not whether output_ is empty, so an empty first answer keeps its place:
    // no name and "pw" give a line break and then "pw".
    if (next_ > 1) output_ += '\n';
    output_ += run_;
    // clear() only resets the length and leaves the characters in memory, so they are overwritten
    // first.
    explicit_bzero(run_.data(), run_.size());
    run_.clear();
    if (next_ == runs_.size()) {
      state_ = kAnswered;
    } else if (!StartRun()) {
      state_ = kCancelled;
    }
  }
  return state_;
}

int Session::Poll() { return Step(false); }

int Session::Wait() { return Step(true); }

void Session::Wipe() {
  explicit_bzero(output_.data(), output_.size());
  explicit_bzero(run_.data(), run_.size());
  output_.clear();
  run_.clear();
}

bool RunPicker(const std::string& program, const std::vector<std::string>& arguments, std::string* chosen) {
  if (chosen != nullptr) chosen->clear();
  Session session(program, {arguments}, kMaxPath);
  if (!session.Start() || session.Wait() != Session::kAnswered) return false;
  const std::string& output = session.Output();
  // A program that ends well but prints nothing has chosen no file. The size test catches a path
  // one byte too long that came without a line break.
  if (output.empty() || output.size() > kMaxPath) return false;
  if (chosen != nullptr) *chosen = output;
  return true;
}

// False covers a missing display or tool as well as a cancelled dialog; chosen is then empty.
bool OpenFile(const char* filter, std::string* chosen) {
  if (chosen != nullptr) chosen->clear();
  Tool tool;
  std::string program;
  return FindTool(&tool, &program) && RunPicker(program, OpenFileArguments(tool, filter), chosen);
}

}  // namespace dialog
