// The command line: the tokenizer, the options and the argument list that
// parameter_count and parameter_string read.
//
// A token is a run of bytes of 33 and above, or any bytes between double
// quotes (the quotes themselves are dropped wherever they stand). A token
// keeps at most 4095 bytes (a longer one is cut at the last whole UTF-8
// character that fits; the rest of it is skipped); the argument list keeps
// the first 100 tokens. Tokens beyond the hundredth still act as options
// but are not kept in the list.
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kCommandTokenBytes = 4095;
constexpr int32_t kCommandMaxArguments = 100;

// The options that the loader's and the consoles' own switches do not hold
// (those are g_LoaderSwitches, g_ConsoleSettings, g_RunnerOldExec,
// g_VMScriptTrace, g_InterpreterTrace and the sleep margin).
struct SRunnerOptions {
  bool debugMode = false;             // "-debug" (before any game file), or "options.ini"
  uint32_t debugOverlayFlags = 0;     // 2 with "-debug", | 16 with "-audiodebug"
  bool physicsAssertReports = false;  // "-debug": physics assertions go to the error report
  bool extensionCallsDisabled = false;  // "-ext"
  bool noErrors = false;              // "-noerrors"
  bool noAudio = false;               // "-noaudio"
  bool recording = false;             // "-record"
  bool playback = false;              // "-playback"
  char* inputFile = nullptr;          // the file of the later of the two
  char* exitGame = nullptr;           // "-exit"
  bool gameFileGiven = false;         // "-game" named the game file
  char* directory = nullptr;          // "-dir"
  bool softwareVertexProcessing = false;  // "-software"
  bool manualClears = false;          // "-intel"
  bool smallVertexPools = false;      // "-intel"
  bool networkDebug = false;          // "-networkdebug"
  bool vanillaGraphics = false;       // "-vanillaGFX"
  bool compressTextures = false;      // "-compresstextures"
  bool noDirectInput = false;         // "-nodirectinput"
  bool headless = false;              // "-headless"
  char* profileDumpFile = nullptr;    // "-profiledump" file
  int32_t profileDumpCount = 0;       // and count
  bool profileDumpGiven = false;
  int32_t debugServerPort = -1;      // "-debugserver" port; -1: no debugger link
  bool debugWait = false;            // "-debugwait": hold the game until the debugger releases it
  bool debugCapture = false;         // "-debugcapture": the game's console lines go to the debugger
  int32_t debugPingPort = -1;        // "-debugping" port on 127.0.0.1; -1: no ping
  char* launchArgs = nullptr;         // the "vdplayer:" path
  char* outputFile = nullptr;         // "-output"
  char* debugOutputFile = nullptr;    // "-debugoutput"
};
extern SRunnerOptions g_RunnerOptions;

// Parses the command line (UTF-8, may be null). Before the first token:
// debug mode off, extension calls on, recording and playback off, code
// execution on, audio on, "-inawindow" off, the debug-overlay word 0 and the
// argument list emptied (a null line leaves the list alone). Other flags
// keep their values from an earlier pass.
void Runner_ParseCommandLine(const char* commandLine);

// Takes the next token from `position` of `commandLine` into the token
// buffer, appends a copy to the argument list and returns the position of
// the byte that ended it. At the end of the text returns that position with
// an empty token buffer and nothing appended.
const char* Runner_NextArgument(const char* position, const char* commandLine);

// What parameter_count and parameter_string read: the number of tokens of
// the last parse, and token n (null when n is not below the count).
int32_t CommandLine_ArgumentCount();
const char* CommandLine_Argument(int32_t n);
// Frees the argument list and the option file names (process end).
void CommandLine_Free();

// One command line from the program's arguments: each argument becomes one
// token (an argument holding bytes below 33, or nothing but double quotes,
// is put in quotes; double quotes inside an argument cannot be given and
// are dropped). A new
// MemoryManager string; the caller frees it.
char* CommandLine_FromArguments(int argc, const char* const* argv);
