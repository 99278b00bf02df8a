// The file, input, question, message and login dialogs. There is no toolkit
// in the process: a dialog is one of the desktop's dialog programs
// ("zenity", else "kdialog"), found on PATH and run with a fixed argument
// vector (no shell), which prints the answer (a chosen path, a typed text)
// on its standard output and exits with 0 for "OK" or "Yes". Without a
// display, without either program, or when the user cancels, there is no
// answer.
//
// Filters come in the open-file form: pairs of zero-terminated texts, a
// description and its patterns separated by ';' ("All Files (*.*)", "*.*"),
// ended by an empty description. The first pair is the one selected.
#pragma once

#include <string>
#include <vector>

namespace dialog {

enum class Tool { kZenity, kKDialog };

// Whether there is a display to show a dialog on (DISPLAY or
// WAYLAND_DISPLAY set and not empty).
bool DisplayAvailable();

// The path of an executable regular file of that name in one of PATH's
// folders (in order); "" when there is none. Relative folders are skipped.
std::string FindOnPath(const char* program);

// The argument vector (program name first) that asks the tool for one file
// to open with the filters. The pattern "*.*" means every file and becomes
// "*"; the separators of the tool's filter syntax ('|', line ends) are
// replaced by spaces inside descriptions and patterns.
std::vector<std::string> OpenFileArguments(Tool tool, const char* filter);
// The same for a file to open or to save (the tool asks before
// overwriting), starting at a path ("" for the current folder) with a
// title ("" for the tool's own).
std::vector<std::string> FileArguments(Tool tool, bool save, const char* filter, const std::string& start,
                                       const std::string& title);

// The other dialogs. Line breaks of the texts are CR or LF.
enum class Kind {
  kEntry,     // a line of text: prints it
  kQuestion,  // "Yes" / "No": prints nothing
  kMessage,   // "OK": prints nothing
  kLogin,     // a user name and a password: prints them on two lines
};
struct Request {
  Kind kind;
  std::string title;
  std::string text;     // the prompt or message
  std::string initial;  // the entry's text; the login's user name
};
// The runs of the tool the dialog takes, each an argument vector: one, but
// kdialog asks the login's name and password in two runs. Texts never
// become options of the tool.
std::vector<std::vector<std::string>> DialogArguments(Tool tool, const Request& request);

// The tool to use and its path: false without a display or either program.
bool FindTool(Tool* tool, std::string* program);

// A dialog program running beside the caller: one or more runs of the same
// program, one after the other, while each exits with 0. Its standard input
// and error are /dev/null; the outputs of the runs, each less one trailing
// line end, are joined with "\n". Destroying a session still running ends
// the program (SIGTERM) and reaps it.
class Session {
 public:
  static constexpr int kRunning = -1;
  static constexpr int kAnswered = 0;   // every run exited with 0
  static constexpr int kCancelled = 1;  // a run failed, exited otherwise or printed too much

  Session(std::string program, std::vector<std::vector<std::string>> runs, size_t maxOutput);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the first run; false (cancelled) when it cannot start.
  bool Start();
  // Without waiting: kRunning, kAnswered or kCancelled.
  int Poll();
  // Until the last run has ended: kAnswered or kCancelled.
  int Wait();
  const std::string& Output() const { return output_; }
  // Overwrites the output and what was read so far with zeros.
  void Wipe();

 private:
  int Step(bool block);
  bool StartRun();
  void EndRun();

  std::string program_;
  std::vector<std::vector<std::string>> runs_;
  size_t maxOutput_;
  size_t next_ = 0;
  int pid_ = -1;
  int fd_ = -1;
  bool tooLong_ = false;
  int state_ = kRunning;
  std::string run_;     // the current run's output
  std::string output_;  // the finished runs' outputs
};

// Runs the program (a path) with the argument vector, its standard input
// and error on /dev/null, and reads its standard output. True with the
// output less one trailing line end in *chosen when the program exits with
// status 0 and printed a path of at most 4096 bytes; false otherwise.
bool RunPicker(const std::string& program, const std::vector<std::string>& arguments, std::string* chosen);

// The whole dialog: false without a display, without a dialog program, or
// when nothing was chosen.
bool OpenFile(const char* filter, std::string* chosen);

}  // namespace dialog
