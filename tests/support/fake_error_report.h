// Stand-in for the runner's error report, game end and process exit. While
// a FakeErrorReport lives, run-time errors are recorded instead of ending
// the process: each message, the report text assembled the way the runner
// assembles it (in a TErrStreamConsole, with the script-frame chain), exit
// codes and game ends.
#pragma once

#include <string>
#include <vector>

class FakeErrorReport {
 public:
  FakeErrorReport();
  ~FakeErrorReport();
  FakeErrorReport(const FakeErrorReport&) = delete;
  FakeErrorReport& operator=(const FakeErrorReport&) = delete;

  // The last message, or "" when none was reported.
  std::string Last() const { return messages.empty() ? std::string() : messages.back(); }
  void Clear();

  std::vector<std::string> messages;  // texts handed to the report
  std::vector<std::string> reports;   // the assembled report texts
  std::vector<bool> fatal;            // the fatal flag of each report
  std::vector<int> exitCodes;         // process exits asked for
  int gameEnds = 0;
};

// The report text for a message: "FATAL " (when fatal) and the text, a row
// of dashes, then one "called from - %s (line %d)" line per script frame from
// the innermost outwards ("called from - %s" for a negative line).
std::string FakeError_AssembleReport(const char* text, bool fatal);
