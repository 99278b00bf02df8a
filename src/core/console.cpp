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

// The length of the valid UTF-8 character at the text that a terminal
// shows as it is (0: the byte at the text must be escaped).
size_t ShownCharacter(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    if (c == 0xC2) low = 0xA0;  // U+0080 to U+009F are the C1 controls
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return length;
}

bool NeedsEscaping(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    const size_t n = ShownCharacter(p + at, length - at);
    if (n == 0) return true;
    at += n;
  }
  return false;
}

// Hands the text, escaped when it must be, to `use` (text, length); the
// usual clean line costs no copy.
template <typename Use>
void WithEscaped(const char* text, size_t length, Use use) {
  if (!NeedsEscaping(text, length)) return use(text, length);
  const std::string escaped = Console_Escaped(text, length);
  use(escaped.data(), escaped.size());
}

void WriteToStream(FILE* stream, const char* text, size_t length) {
  WithEscaped(text, length, [stream](const char* t, size_t n) { std::fwrite(t, 1, n, stream); });
}

void AppendEscapedToLogFile(const char* fileName, const char* text, size_t length) {
  if (fileName == nullptr) return;
  WithEscaped(text, length, [fileName](const char* t, size_t n) { AppendToLogFile(fileName, t, n); });
}

}  // namespace

std::string Console_Escaped(const char* text, size_t length) {
  std::string out;
  out.reserve(length + 16);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    const size_t n = ShownCharacter(p + at, length - at);
    if (n > 0) {
      out.append(text + at, n);
      at += n;
      continue;
    }
    // A C1 control written as UTF-8 shows both of its bytes.
    const size_t bytes = p[at] == 0xC2 && at + 1 < length && p[at + 1] >= 0x80 && p[at + 1] <= 0x9F ? 2 : 1;
    for (size_t k = 0; k < bytes; ++k) {
      static const char kDigits[] = "0123456789abcdef";
      const unsigned char c = p[at + k];
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    at += bytes;
  }
  return out;
}

void Console_WriteErrorStream(const char* format, ...) {
  if (format == nullptr) return;
  char text[kLineBufferSize];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return;
  WriteToStream(stderr, text, std::strlen(text));
  std::fflush(stderr);
}

void TConsole::Output(const char* format, ...) {
  if (format == nullptr) return;

  // The runner's log (and the start-up console switched on with it) is on
  // standard output only when "-debugoutput" or "-debug" asks for it.
  const bool silent = g_ConsoleSettings.headless || (m_debug && !g_ConsoleSettings.showRunnerLog);

  char text[kLineBufferSize];
  va_list ap;
  va_start(ap, format);
  va_list whole;
  va_copy(whole, ap);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) text[0] = '\0';
  const size_t length = std::strlen(text);

  // Standard output gets the whole text, nothing cut; a text longer than
  // the line buffer is formatted again at its own length.
  if (!g_LayerFormat && !silent) {
    if (n >= 0 && static_cast<size_t>(n) >= sizeof text) {
      std::string all(static_cast<size_t>(n) + 1, '\0');
      std::vsnprintf(all.data(), all.size(), format, whole);
      WriteToStream(stdout, all.data(), std::strlen(all.data()));
    } else {
      WriteToStream(stdout, text, length);
    }
  }
  va_end(whole);

  // The file copy: runner messages to "-debugoutput", game messages to "-output".
  if (m_debug) {
    if (g_ConsoleSettings.debugOutputGiven) AppendEscapedToLogFile(g_ConsoleSettings.debugOutputFile, text, length);
  } else {
    if (g_ConsoleSettings.outputGiven) AppendEscapedToLogFile(g_ConsoleSettings.outputFile, text, length);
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
  WriteToStream(stdout, cleaned, out);
  std::fflush(stdout);
}

void Console_OutputToBoth(const char* text) {
  if (text == nullptr) return;
  g_DebugConsole->Output("%s", text);
  if (g_ConsoleSettings.debugOutputGiven)
    AppendEscapedToLogFile(g_ConsoleSettings.debugOutputFile, text, std::strlen(text));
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
