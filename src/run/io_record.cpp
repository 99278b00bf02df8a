// The input record file: opening, one record per step, closing.
#include "run/io_record.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "run/command_line.h"
#include "run/io_main.h"

namespace {

FILE* s_stream = nullptr;
std::string s_name;
bool s_recording = false;
bool s_playback = false;
bool s_ended = false;         // playback has met the end of the file
bool s_writeFailed = false;   // said once
int64_t s_records = 0;        // records read or written so far

// The record's fields in file order: where each lies in the state, the
// size of one element and the element count.
struct SRecordField {
  size_t offset;
  int32_t width;
  int32_t count;
};
#define VD_FIELD(member, width) \
  SRecordField { offsetof(SIOCommitted, member), width, static_cast<int32_t>(sizeof(SIOCommitted::member) / (width)) }
constexpr SRecordField kFields[] = {
    VD_FIELD(lastChar, 2),      VD_FIELD(string, 2),        VD_FIELD(lastKey, 4),        VD_FIELD(currentKey, 4),
    VD_FIELD(keyDown, 1),       VD_FIELD(keyReleased, 1),   VD_FIELD(keyPressed, 1),     VD_FIELD(lastButton, 4),
    VD_FIELD(button, 4),        VD_FIELD(mouseDown, 1),     VD_FIELD(mouseReleased, 1),  VD_FIELD(mousePressed, 1),
    VD_FIELD(wheelUp, 1),       VD_FIELD(wheelDown, 1),     {offsetof(SIOCommitted, cursorX), 4, 2},
    VD_FIELD(mouseX, 4),        VD_FIELD(mouseY, 4),
};
#undef VD_FIELD
static_assert(sizeof kFields / sizeof kFields[0] == 17);
static_assert(offsetof(SIOCommitted, cursorY) == offsetof(SIOCommitted, cursorX) + 4);

constexpr int32_t RecordBytes() {
  int32_t total = 0;
  for (const SRecordField& f : kFields) total += f.width * f.count;
  return total;
}
static_assert(RecordBytes() == IO_RECORD_SIZE);

// On the runner log and on the error stream (the consoles are quiet under
// "-headless", where playback is most used).
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_RunnerLog->Output("%s\n", text);
  std::fprintf(stderr, "%s\n", text);
}

void Take(FILE* stream, const char* name, bool playback) {
  IO_RecordClose();
  s_stream = stream;
  s_name = name != nullptr ? name : "";
  s_playback = playback;
  s_recording = !playback;
  if (s_stream != nullptr) std::setvbuf(s_stream, nullptr, _IONBF, 0);
}

}  // namespace

void IO_RecordEncode(const SIOCommitted& state, uint8_t out[IO_RECORD_SIZE]) {
  const auto* base = reinterpret_cast<const uint8_t*>(&state);
  for (const SRecordField& f : kFields) {
    for (int32_t i = 0; i < f.count; ++i) {
      uint32_t value = 0;
      if (f.width == 1) value = base[f.offset + i];
      if (f.width == 2) {
        uint16_t v;
        std::memcpy(&v, base + f.offset + 2 * i, 2);
        value = v;
      }
      if (f.width == 4) std::memcpy(&value, base + f.offset + 4 * i, 4);
      for (int32_t b = 0; b < f.width; ++b) *out++ = static_cast<uint8_t>(value >> (8 * b));
    }
  }
}

void IO_RecordDecode(const uint8_t in[IO_RECORD_SIZE], SIOCommitted* state) {
  auto* base = reinterpret_cast<uint8_t*>(state);
  for (const SRecordField& f : kFields) {
    for (int32_t i = 0; i < f.count; ++i) {
      uint32_t value = 0;
      for (int32_t b = 0; b < f.width; ++b) value |= static_cast<uint32_t>(*in++) << (8 * b);
      if (f.width == 1) base[f.offset + i] = static_cast<uint8_t>(value);
      if (f.width == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(base + f.offset + 2 * i, &v, 2);
      }
      if (f.width == 4) std::memcpy(base + f.offset + 4 * i, &value, 4);
    }
  }
}

void IO_RecordOpen() {
  IO_RecordClose();
  const SRunnerOptions& o = g_RunnerOptions;
  s_playback = o.playback;
  s_recording = o.recording && !o.playback;
  if (!s_playback && !s_recording) return;
  const char* option = s_playback ? "-playback" : "-record";
  const char* name = o.inputFile;
  if (name == nullptr || name[0] == '\0') {
    if (s_playback) {
      Say("%s names no file: the game runs without keyboard and mouse input", option);
    } else {
      Say("%s names no file: no input is recorded", option);
    }
    return;
  }
  s_name = name;
  FILE* stream = std::fopen(name, s_playback ? "rb" : "w+b");
  struct stat info {};
  if (stream != nullptr && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    stream = nullptr;
  }
  if (stream == nullptr) {
    if (s_playback) {
      Say("Unable to open the input playback file \"%s\": the game runs without keyboard and mouse input", name);
    } else {
      Say("Unable to open the input record file \"%s\": no input is recorded", name);
    }
    return;
  }
  s_stream = stream;
  std::setvbuf(s_stream, nullptr, _IONBF, 0);
}

void IO_RecordClose() {
  if (s_stream != nullptr) std::fclose(s_stream);
  s_stream = nullptr;
  s_name.clear();
  s_recording = s_playback = false;
  s_ended = s_writeFailed = false;
  s_records = 0;
}

void IO_PlaybackFrom(FILE* stream, const char* name) { Take(stream, name, true); }
void IO_RecordInto(FILE* stream, const char* name) { Take(stream, name, false); }

bool IO_Recording() { return s_recording; }
bool IO_PlayingBack() { return s_playback; }

bool IO_PlaybackRead() {
  if (s_stream == nullptr || s_ended) return false;
  uint8_t record[IO_RECORD_SIZE];
  const size_t got = std::fread(record, 1, sizeof record, s_stream);
  if (got != sizeof record) {
    s_ended = true;
    if (got > 0) {
      Say("The input playback file \"%s\" ends in a record cut short: record %lld holds %lld of 3034 bytes and is "
          "not played",
          s_name.c_str(), static_cast<long long>(s_records + 1), static_cast<long long>(got));
    } else if (std::ferror(s_stream) != 0) {
      Say("Unable to read the input playback file \"%s\" after record %lld", s_name.c_str(),
          static_cast<long long>(s_records));
    }
    return false;
  }
  ++s_records;
  SIOCommitted& state = g_IOCommitted;
  IO_RecordDecode(record, &state);
  // The length is not in the record: the text ends at its first zero, and
  // a text that lacks one ends after 1024 units.
  state.string[IO_STRING_MAX] = 0;
  int32_t length = 0;
  while (state.string[length] != 0) ++length;
  g_IOStringLength = length;
  return true;
}

void IO_RecordWrite() {
  if (s_stream == nullptr) return;
  uint8_t record[IO_RECORD_SIZE];
  IO_RecordEncode(g_IOCommitted, record);
  const bool written = std::fwrite(record, 1, sizeof record, s_stream) == sizeof record;
  if ((!written || std::fflush(s_stream) != 0) && !s_writeFailed) {
    s_writeFailed = true;
    Say("Unable to write the input record file \"%s\" at record %lld: the recording is incomplete", s_name.c_str(),
        static_cast<long long>(s_records + 1));
  }
  if (written) ++s_records;
}
