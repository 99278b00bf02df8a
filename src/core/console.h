// Console objects: every diagnostic line of the runner goes through one of
// them. TConsole prints to standard output (the runner's log only when asked
// for) and optionally appends to a log file; DummyConsole discards;
// TErrStreamConsole (error_report.h) collects.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

struct tagIConsole {
  virtual ~tagIConsole() = default;
  // Answered with true by every console.
  virtual bool Query() { return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
 public:
  explicit TConsole(bool debug) : m_debug(debug) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  bool m_debug;  // set: the "-debugoutput" file gets a copy; clear: the "-output" file
};

class DummyConsole : public tagIConsole {
 public:
  void Output(const char*, ...) override {}
};

// While set, every line of the game's console (a TConsole whose m_debug is
// clear) is also handed to it, as formatted (the debugger link's capture
// of the output).
extern void (*g_GameOutputCapture)(const char* text);

// A text that belongs in both logs (a mod's output): once on standard
// output and in the "-output" file, through the game's console, and in the
// "-debugoutput" file too.
void Console_OutputToBoth(const char* text);

// Text from outside (a level's names, a mod's messages, the command line)
// reaches the consoles as it was given. On the way to standard output, the
// error stream and the log files, the bytes a terminal would act on are
// written as "\x" and two hexadecimal digits: the C0 controls except tab,
// line feed and carriage return, DEL, the C1 controls (U+0080 to U+009F,
// as UTF-8 or as lone bytes) and every byte that is not part of a valid
// UTF-8 character. The text, escaped; the text itself when nothing in it
// needs escaping.
std::string Console_Escaped(const char* text, size_t length);
// The text formatted, escaped as above, on the error stream.
void Console_WriteErrorStream(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends the text to the log file alone: the runner log's "-debugoutput"
// file, else the game's "-output" file; nothing when neither was given.
// Never on standard output: for what is said about standard output itself.
void Console_NoteInLogFile(const char* text);

// The three consoles of the run.
extern tagIConsole* g_RunnerLog;      // the runner's own messages
extern tagIConsole* g_DebugConsole;   // the game's debug messages
extern tagIConsole* g_StartupConsole; // start-up step messages (discarded)

// Settings the consoles read, filled from the command line.
struct ConsoleSettings {
  bool outputGiven = false;       // "-output" <file>
  const char* outputFile = nullptr;
  bool debugOutputGiven = false;  // "-debugoutput" <file>
  const char* debugOutputFile = nullptr;
  bool headless = false;          // "-headless": nothing on standard output
  // "-debugoutput" or "-debug": the runner's log is shown on standard output
  // too. Without them its lines are kept from a player's terminal (they
  // still reach its file copy and whoever listens to the console).
  bool showRunnerLog = false;
};
extern ConsoleSettings g_ConsoleSettings;

// Set once when the game data's general information has major version 2 or
// more; changes the console's line-end clean-up and the old '#' text mode.
extern bool g_LayerFormat;

// The optional trace file: a buffered binary writer appending to fileName.
// Nothing in the runner opens one, so g_TraceFile stays null and the trace
// calls do nothing; whoever sets it owns the object and its buffer.
struct TraceFile {
  uint8_t* buffer = nullptr;     // capacity bytes
  int32_t used = 0;              // bytes waiting in the buffer
  const char* fileName = nullptr;
  int32_t capacity = 0;          // below 1: every write goes straight to the file
};
extern TraceFile* g_TraceFile;

// Event records for the trace file; writes only while a trace file is open.
// A record is "EVNT", the text length (32-bit little-endian), the text.
void Trace_WriteEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceFile_Write(const void* bytes, int count);
void TraceFile_Flush();
