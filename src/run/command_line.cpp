// The command-line tokenizer and the options.
#include "run/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/code.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/timing.h"
#include "core/vm/vm_exec.h"
#include "data/game_data.h"
#include "platform/os_shell.h"

// Turns a raw command line into option values and a kept list of tokens. CommandLine_FromArguments
// joins a program's argument array into one line, Runner_ParseCommandLine walks that line, and
// Runner_NextArgument fetches each token, option names and option values alike. Tokens pass
// through one shared buffer, so fetching a value overwrites the option name that asked for it.
// Strings that must last are heap copies owned by g_RunnerOptions or by the argument list, and
// g_ConsoleSettings borrows two of them. CommandLine_Free releases both sets and clears the
// borrowed pointers.
SRunnerOptions g_RunnerOptions;

namespace {

// Holds one token at a time, with one byte more than the limit for the terminator; the next
// Runner_NextArgument call overwrites it.
char s_token[kCommandTokenBytes + 1];
// The first s_argumentCount entries are owned heap copies; entries past the count may hold stale
// pointers and must not be read.
char* s_arguments[kCommandMaxArguments] = {};
int32_t s_argumentCount = 0;

// "-debugoutput" switches the start-up console on; its lines go with the
// runner's to the debug output file.
TConsole s_startupOutput(true);
// The start-up console that "-debugoutput" displaced, kept so that CommandLine_Free can put it
// back.
tagIConsole* s_startupBefore = nullptr;

// The text must not be null. Copying length + 1 bytes brings the terminator along, and the result
// is released with VD_FREE.
char* CommandLineCopy(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

// Gives the field its own copy of the text, or null for a null text. The old string is freed
// before the new one is copied, so the text must not point into the field's current string.
void Replace(char** field, const char* text) {
  if (*field != nullptr) VD_FREE(*field);
  *field = text != nullptr ? CommandLineCopy(text) : nullptr;
}

// The freed pointers stay in the array; setting the count to 0 is what puts them out of reach.
void ClearArguments() {
  for (int32_t i = 0; i < s_argumentCount; ++i) VD_FREE(s_arguments[i]);
  s_argumentCount = 0;
}

// Leading decimal digits (after an optional sign) into *value; false, and
// 0, when the text does not start with one ("nan", "", "-"). The value
// stops growing past any range an option takes.
bool DecimalPrefix(const char* text, int64_t* value) {
  // The loop stops at the first number of 2^40 or more, which is still below 10 * 2^40 + 10, so
  // the 64-bit value can't overflow and yet lies outside every 32-bit range it is compared with.
  constexpr int64_t kBeyondAnyRange = int64_t{1} << 40;
  bool negative = false;
  // The increment steps over either sign, while the comparison records a minus alone.
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  // Taken before the loop moves the text pointer on. Text after the digits is ignored, so "12abc"
  // reads as 12.
  const bool digits = *text >= '0' && *text <= '9';
  int64_t number = 0;
  while (*text >= '0' && *text <= '9' && number < kBeyondAnyRange) number = number * 10 + (*text++ - '0');
  *value = negative ? -number : number;
  return digits;
}

// The number argument of an option held to the range that makes sense for
// it: a value outside is said on the error stream and moved to the nearest
// end of the range; a text that is no number is said too and gives the
// lowest.
int32_t ClampedNumber(const char* option, const char* text, int32_t low, int32_t high, const char* unit) {
  // With a range of 0 to 100, "250" gives 100, "-5" gives 0 and "abc" gives 0, each with a
  // message; "40" is returned silently.
  int64_t value = 0;
  if (!DecimalPrefix(text, &value)) {
    Console_WriteErrorStream("Command line: %s %s is not a number (%d to %d %s); %d is used\n", option, text, low,
                             high, unit, low);
    return low;
  }
  // The cast loses nothing, because the value lies between two 32-bit bounds.
  if (value >= low && value <= high) return static_cast<int32_t>(value);
  const int32_t held = value < low ? low : high;
  Console_WriteErrorStream("Command line: %s %s is outside %d to %d %s; %d is used\n", option, text, low, high, unit, held);
  return held;
}

// A port argument: `lowest` (0 lets the system choose a free port) to
// 65535, else -1 (refused, said on the error stream); a text that is no
// number is no port.
int32_t PortNumber(const char* option, const char* text, int32_t lowest, const char* refusal) {
  // Unlike ClampedNumber, a value out of range is refused and not moved: "70000" gives -1, and so
  // does "0" when the lowest port is 1.
  int64_t value = 0;
  if (DecimalPrefix(text, &value) && value >= lowest && value <= 65535) return static_cast<int32_t>(value);
  Console_WriteErrorStream("Command line: %s %s is not a port (%d to 65535); %s\n", option, text, lowest, refusal);
  return -1;
}

// The launch-argument path of a "vdplayer:" token.
void SetLaunchArgs(const char* token) {
  const char* path = std::strncmp(token, "vdplayer://", 11) == 0 ? token + 11 : token + 9;
  size_t length = std::strlen(path);
  // Drops one trailing slash at most; the length test keeps an empty path from reading the byte
  // before it.
  if (length > 0 && path[length - 1] == '/') --length;
  char* copy = static_cast<char*>(VD_MALLOC(length + 1));
  std::memcpy(copy, path, length);
  copy[length] = '\0';
  // The shortened copy is already made, so Replace serves just to free the old string, and the
  // field then takes over the copy.
  Replace(&g_RunnerOptions.launchArgs, nullptr);
  g_RunnerOptions.launchArgs = copy;
}

}  // namespace

const char* Runner_NextArgument(const char* position, const char* commandLine) {
  (void)commandLine;
  // Emptied first, so that reaching the end of the text leaves an empty token and not the previous
  // one.
  s_token[0] = '\0';
  std::string token;
  bool found = false;
  const char* end = os::NextCommandToken(position, &token, &found);
  if (!found) return end;
  int32_t length = static_cast<int32_t>(std::min<size_t>(token.size(), kCommandTokenBytes));
  std::memcpy(s_token, token.data(), static_cast<size_t>(length));
  if (token.size() > static_cast<size_t>(kCommandTokenBytes)) {
    // Do not leave half a character at the cut: drop the trailing bytes of
    // an incomplete sequence.
    int32_t start = length;
    while (start > 0 && (static_cast<unsigned char>(s_token[start - 1]) & 0xC0) == 0x80) --start;
    // If the cut leaves E2 82 of a three-byte character as the last two of 4095 bytes, the scan
    // stops with the lead byte at index 4093; three bytes are needed and two are present, so the
    // length becomes 4093. A character that fits whole is kept.
    if (start > 0) {
      const unsigned char lead = static_cast<unsigned char>(s_token[start - 1]);
      const int32_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (length - (start - 1) < need) length = start - 1;
    }
  }
  s_token[length] = '\0';
  // Option values come through here too, so "-output log.txt" adds two entries to the list.
  if (s_argumentCount < kCommandMaxArguments) s_arguments[s_argumentCount++] = CommandLineCopy(s_token);
  return end;
}

void Runner_ParseCommandLine(const char* commandLine) {
  SRunnerOptions& o = g_RunnerOptions;
  o.debugMode = false;
  // An earlier "-debugoutput" keeps the runner log on through a new parse, since its given flag is
  // not reset here.
  g_ConsoleSettings.showRunnerLog = g_ConsoleSettings.debugOutputGiven;
  o.extensionCallsDisabled = false;
  o.recording = false;
  o.playback = false;
  g_RunnerOldExec = false;
  o.noAudio = false;
  g_LoaderSwitches.inAWindow = false;
  o.debugOverlayFlags = 0;
  o.gameFileGiven = false;
  if (commandLine == nullptr) return;
  ClearArguments();

  const char* at = commandLine;
  // The argument of an option: the next token, empty at the end of the line.
  auto argument = [&]() -> const char* {
    // The next token is taken whatever it looks like, so "-output -trace" names a file "-trace"
    // and starts no trace.
    at = Runner_NextArgument(at, commandLine);
    return s_token;
  };
  while (*at != '\0') {
    at = Runner_NextArgument(at, commandLine);
    // Points at the shared buffer, not at a copy: once a branch calls argument(), this text is the
    // option's value and no longer its name.
    const char* t = s_token;
    // Blanks after the last token bring one more call that finds nothing; this ends the loop
    // there.
    if (t[0] == '\0' && *at == '\0') break;
    if (std::strcmp(t, "-debug") == 0) {
      // Order on the line matters: "-debug" has no effect once a start-up file name is set.
      if (GameData_GetStartupFileName() == nullptr) {
        o.debugMode = true;
        g_ConsoleSettings.showRunnerLog = true;
        g_LoaderSwitches.debug = true;
        o.debugOverlayFlags = 2;
        o.physicsAssertReports = true;
      }
    } else if (std::strcmp(t, "-trace") == 0) {
      g_LoaderSwitches.trace = true;
      g_VMScriptTrace = true;
    } else if (std::strcmp(t, "-vmtrace") == 0) {
      g_InterpreterTrace = true;
    } else if (std::strcmp(t, "-ext") == 0) {
      o.extensionCallsDisabled = true;
    } else if (std::strcmp(t, "-noerrors") == 0) {
      o.noErrors = true;
    } else if (std::strcmp(t, "-oldexec") == 0) {
      g_RunnerOldExec = true;
    } else if (std::strcmp(t, "-noaudio") == 0) {
      o.noAudio = true;
    } else if (std::strcmp(t, "-inawindow") == 0) {
      g_LoaderSwitches.inAWindow = true;
    } else if (std::strcmp(t, "-game") == 0) {
      GameData_SetStartupFileName(argument());
      o.gameFileGiven = true;
    } else if (std::strcmp(t, "-exit") == 0) {
      Replace(&o.exitGame, argument());
    } else if (std::strcmp(t, "-dir") == 0) {
      Replace(&o.directory, argument());
    } else if (std::strcmp(t, "-record") == 0) {
      o.recording = true;
      Replace(&o.inputFile, argument());
    } else if (std::strcmp(t, "-steam") == 0) {
      g_LoaderSwitches.steam = true;
    } else if (std::strcmp(t, "-software") == 0) {
      o.softwareVertexProcessing = true;
    } else if (std::strcmp(t, "-intel") == 0) {
      o.manualClears = true;
      o.smallVertexPools = true;
    } else if (std::strcmp(t, "-audiodebug") == 0) {
      // Added to the word and not stored over it, so after "-debug" the value is 2 | 16 = 18.
      o.debugOverlayFlags |= 16;
    } else if (std::strcmp(t, "-networkdebug") == 0) {
      o.networkDebug = true;
    } else if (std::strcmp(t, "-vanillaGFX") == 0) {
      o.vanillaGraphics = true;
    } else if (std::strcmp(t, "-playback") == 0) {
      o.playback = true;
      Replace(&o.inputFile, argument());
    } else if (std::strcmp(t, "-output") == 0) {
      Replace(&o.outputFile, argument());
      g_ConsoleSettings.outputGiven = true;
      // Borrows the string that the option field owns. A repeated "-output" frees the earlier
      // name, so the pointer has to be set again after each Replace.
      g_ConsoleSettings.outputFile = o.outputFile;
    } else if (std::strcmp(t, "-debugoutput") == 0) {
      Replace(&o.debugOutputFile, argument());
      g_ConsoleSettings.debugOutputGiven = true;
      g_ConsoleSettings.debugOutputFile = o.debugOutputFile;
      g_ConsoleSettings.showRunnerLog = true;
      // On a second "-debugoutput" the current console is already s_startupOutput; saving it would
      // lose the one to restore.
      if (g_StartupConsole != &s_startupOutput) s_startupBefore = g_StartupConsole;
      g_StartupConsole = &s_startupOutput;
    } else if (std::strcmp(t, "-headless") == 0) {
      o.headless = true;
      g_ConsoleSettings.headless = true;
    } else if (std::strcmp(t, "-debugserver") == 0) {
      o.debugServerPort = PortNumber("-debugserver", argument(), 0, "no debugger link is opened");
    } else if (std::strcmp(t, "-debugwait") == 0) {
      o.debugWait = true;
    } else if (std::strcmp(t, "-debugcapture") == 0) {
      o.debugCapture = true;
    } else if (std::strcmp(t, "-debugping") == 0) {
      o.debugPingPort = PortNumber("-debugping", argument(), 1, "no ping is sent");
    } else if (std::strcmp(t, "-profiledump") == 0) {
      // Takes two values, the file and then the seconds. The file name is copied into its field
      // before the second fetch overwrites the token buffer.
      Replace(&o.profileDumpFile, argument());
      o.profileDumpCount = ClampedNumber("-profiledump", argument(), 0, INT32_MAX, "seconds");
      o.profileDumpGiven = true;
    } else if (std::strncmp(t, "vdplayer:", 9) == 0) {
      SetLaunchArgs(t);
    } else if (std::strcmp(t, "-sleepmargin") == 0) {
      Timing_SetSleepMargin(ClampedNumber("-sleepmargin", argument(), 0, kTimingMaxWaitMilliseconds, "milliseconds"));
      g_LoaderSwitches.sleepMarginGiven = true;
    } else if (std::strcmp(t, "-multivb") == 0) {
      g_LoaderSwitches.multiVB = true;
    } else if (std::strcmp(t, "-novb") == 0) {
      g_LoaderSwitches.noVB = true;
    } else if (std::strcmp(t, "-compresstextures") == 0) {
      o.compressTextures = true;
    } else if (std::strcmp(t, "-manualvsync") == 0) {
      g_LoaderSwitches.manualVSync = true;
    } else if (std::strcmp(t, "-nodirectinput") == 0) {
      o.noDirectInput = true;
    }
  }
}

int32_t CommandLine_ArgumentCount() { return s_argumentCount; }

// A negative index gives null as well.
const char* CommandLine_Argument(int32_t n) { return n >= 0 && n < s_argumentCount ? s_arguments[n] : nullptr; }

void CommandLine_Free() {
  ClearArguments();
  SRunnerOptions& o = g_RunnerOptions;
  // Restores the earlier console only while ours is still installed, so one set by other code
  // since then stays in place.
  if (g_StartupConsole == &s_startupOutput && s_startupBefore != nullptr) g_StartupConsole = s_startupBefore;
  // Addresses of the fields are listed so that Replace can both free each string and null its
  // field, which makes a second call harmless.
  for (char** field : {&o.inputFile, &o.exitGame, &o.directory, &o.profileDumpFile, &o.launchArgs, &o.outputFile,
                       &o.debugOutputFile}) {
    Replace(field, nullptr);
  }
  g_ConsoleSettings.outputGiven = false;
  // The string behind this pointer was freed by the loop above, so the pointer must be dropped
  // too.
  g_ConsoleSettings.outputFile = nullptr;
  g_ConsoleSettings.debugOutputGiven = false;
  g_ConsoleSettings.debugOutputFile = nullptr;
  g_ConsoleSettings.showRunnerLog = false;
}

char* CommandLine_FromArguments(int argc, const char* const* argv) {
  size_t length = 1;
  // Three extra bytes cover a separating space and two quotes, and the initial 1 is the
  // terminator. For "game" and "my file" that is 1 + 7 + 10 = 18 bytes, of which the line and its
  // terminator use 15.
  for (int i = 0; i < argc; ++i) length += std::strlen(argv[i]) + 3;
  char* line = static_cast<char*>(VD_MALLOC(length));
  char* out = line;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // Quoted when it holds a byte below 33 or nothing but quotes (which
    // are dropped): an argument never vanishes from the line.
    bool quote = std::strspn(a, "\"") == std::strlen(a);
    // Read as unsigned bytes, so that UTF-8 bytes above 127 don't count as negative and force
    // quotes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(a); *p != 0 && !quote; ++p) quote = *p < 33;
    if (i > 0) *out++ = ' ';
    if (quote) *out++ = '"';
    for (const char* p = a; *p != '\0'; ++p) {
      // An argument say "hi" is written as "say hi": its own quotes go, and the outer pair keeps
      // it one token.
      if (*p != '"') *out++ = *p;
    }
    if (quote) *out++ = '"';
  }
  *out = '\0';
  return line;
}
