// The runner's consoles and the trace-file writer.
#include "core/console.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kLineBufferSize = 4096;   // text beyond 4095 bytes is cut
constexpr size_t kEventBufferSize = 512;   // event texts beyond 511 bytes are cut

// Appends the text to the named log file, opening and closing it for this one
// line so that no handle is shared between threads. A file that cannot be
// opened is skipped without a word.
void AppendToLogFile(const char* fileName, const char* text, size_t length) {
  if (fileName == nullptr) return;
  FILE* f = std::fopen(fileName, "a+");
  if (f == nullptr) return;
  std::fwrite(text, 1, length, f);
  std::fclose(f);
}

// Appends raw bytes to a file in binary mode.
void AppendToBinaryFile(const char* fileName, const void* bytes, size_t count) {
  if (fileName == nullptr || count == 0) return;
  FILE* f = std::fopen(fileName, "ab");
  if (f == nullptr) return;
  std::fwrite(bytes, 1, count, f);
  std::fclose(f);
}

}  // namespace

void TConsole::Output(const char* format, ...) {
  if (format == nullptr) return;

  // The runner's log (and the start-up console switched on with it) is on
  // standard output only when "-debugoutput" or "-debug" asks for it.
  const bool silent = g_ConsoleSettings.headless || (m_debug && !g_ConsoleSettings.showRunnerLog);

  // Straight to standard output, formatted from the arguments themselves, so
  // that nothing is cut there.
  if (!g_LayerFormat && !silent) {
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
  }

  char text[kLineBufferSize];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) text[0] = '\0';
  const size_t length = std::strlen(text);

  // The file copy: runner messages to "-debugoutput", game messages to "-output".
  if (m_debug) {
    if (g_ConsoleSettings.debugOutputGiven) AppendToLogFile(g_ConsoleSettings.debugOutputFile, text, length);
  } else {
    if (g_ConsoleSettings.outputGiven) AppendToLogFile(g_ConsoleSettings.outputFile, text, length);
    if (g_GameOutputCapture != nullptr) g_GameOutputCapture(text);
  }

  if (silent || !g_LayerFormat) {
    std::fflush(stdout);
    return;
  }

  // Layer format: each CR LF or LF CR pair becomes one LF on standard output.
  char cleaned[kLineBufferSize];
  size_t out = 0;
  for (size_t i = 0; i < length;) {
    const char c = text[i];
    if ((c == '\r' || c == '\n') && i + 1 < length) {
      const char d = text[i + 1];
      if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) {
        cleaned[out++] = '\n';
        i += 2;
        continue;
      }
    }
    cleaned[out++] = c;
    ++i;
  }
  std::fwrite(cleaned, 1, out, stdout);
  std::fflush(stdout);
}

void Console_OutputToBoth(const char* text) {
  if (text == nullptr) return;
  g_DebugConsole->Output("%s", text);
  if (g_ConsoleSettings.debugOutputGiven) AppendToLogFile(g_ConsoleSettings.debugOutputFile, text, std::strlen(text));
}

void Console_NoteInLogFile(const char* text) {
  if (text == nullptr) return;
  const char* file = g_ConsoleSettings.debugOutputGiven ? g_ConsoleSettings.debugOutputFile
                     : g_ConsoleSettings.outputGiven    ? g_ConsoleSettings.outputFile
                                                        : nullptr;
  AppendToLogFile(file, text, std::strlen(text));
}

// The three consoles live for the whole run; nothing frees them.
static TConsole s_runnerLog(true);
static TConsole s_debugConsole(false);
static DummyConsole s_startupConsole;

tagIConsole* g_RunnerLog = &s_runnerLog;
tagIConsole* g_DebugConsole = &s_debugConsole;
tagIConsole* g_StartupConsole = &s_startupConsole;
ConsoleSettings g_ConsoleSettings;
bool g_LayerFormat = false;
void (*g_GameOutputCapture)(const char* text) = nullptr;

TraceFile* g_TraceFile = nullptr;

void Trace_WriteEvent(const char* format, ...) {
  if (g_TraceFile == nullptr || format == nullptr) return;
  char text[kEventBufferSize];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) text[0] = '\0';
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));

  uint8_t header[8] = {'E', 'V', 'N', 'T',
                       static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  TraceFile_Write(header, sizeof header);
  TraceFile_Write(text, static_cast<int>(length));
}

void TraceFile_Write(const void* bytes, int count) {
  TraceFile* t = g_TraceFile;
  if (t == nullptr || bytes == nullptr || count <= 0) return;

  if (t->capacity < 1 || t->buffer == nullptr) {
    AppendToBinaryFile(t->fileName, bytes, static_cast<size_t>(count));
    return;
  }
  if (static_cast<int64_t>(t->used) + count >= t->capacity) TraceFile_Flush();
  if (count > t->capacity) {
    // Larger than the whole buffer: the buffer was flushed above, so the order
    // of the bytes in the file is kept.
    AppendToBinaryFile(t->fileName, bytes, static_cast<size_t>(count));
    return;
  }
  std::memcpy(t->buffer + t->used, bytes, static_cast<size_t>(count));
  t->used += count;
}

void TraceFile_Flush() {
  TraceFile* t = g_TraceFile;
  if (t == nullptr) return;
  if (t->buffer != nullptr && t->used > 0) {
    int32_t used = t->used <= t->capacity ? t->used : t->capacity;
    AppendToBinaryFile(t->fileName, t->buffer, static_cast<size_t>(used));
  }
  t->used = 0;
}
