// The input record file: opening, one record per step, closing.
#include "run/io_record.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "platform/os.h"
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

// The readings: while recording, those taken since the last record was
// written; while playing back, those recorded after the last record read,
// and how many of them the game has read.
struct SReading {
  EInputReading kind;
  int64_t value;
};
std::vector<SReading> s_readings;
size_t s_readingsUsed = 0;
bool s_readingsFull = false;  // recording: a step read more than a step holds (said once)
// Playback: the start not yet read (a stream handed over mid-run), and
// whether the file carries readings and the run still follows them.
bool s_ioRecordStarted = false;
bool s_withReadings = false;  // the file has a header: readings follow every record
bool s_replaying = false;
bool s_lastReadings = false;  // the file ends after these: a run past the recording reads live from there
// The bytes read to tell the format, when they turned out to start the first
// record of a file without a header.
std::string s_ioRecordCarried;

constexpr uint8_t kMagic[8] = {0xFF, 0xFF, 'r', 'e', 'p', 'l', 'a', 'y'};
constexpr uint32_t kVersion = 2;
constexpr uint32_t kHeaderLimit = 4096;
constexpr size_t kReadingBytes = 9;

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
  Console_WriteErrorStream("%s\n", text);
}

void PutU32(uint8_t* out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(v >> (8 * b));
}
uint32_t GetU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

const char* KindName(EInputReading kind) {
  switch (kind) {
    case EInputReading::kClock: return "the clock";
    case EInputReading::kStepTime: return "the step time";
    case EInputReading::kWallClock: return "the date";
    case EInputReading::kFrameRate: return "the frame rate";
    case EInputReading::kRealFrameRate: return "the real frame rate";
    case EInputReading::kFocus: return "the window focus";
  }
  return "an unknown reading";
}

// Reads up to `size` bytes, the carried bytes first; the count read.
size_t ReadBytes(void* out, size_t size) {
  if (size == 0) return 0;
  auto* bytes = static_cast<uint8_t*>(out);
  const size_t carried = std::min(size, s_ioRecordCarried.size());
  std::memcpy(bytes, s_ioRecordCarried.data(), carried);
  s_ioRecordCarried.erase(0, carried);
  if (carried == size) return size;
  return carried + std::fread(bytes + carried, 1, size - carried, s_stream);
}

// The playback has stopped following the recorded run: said once, and the
// readings are live from here on.
void LeaveRecordedRun(const char* read) {
  if (!s_replaying) return;
  s_replaying = false;
  Say("The input playback file \"%s\" no longer matches the run after record %lld: the game read %s; from here the "
      "clock, the date, the frame rates and the focus are read live",
      s_name.c_str(), static_cast<long long>(s_records), read);
}

// Playback: one step's readings. Readings that are there but cannot be read
// end the playback (said); a file that ends right before them simply has no
// more.
void ReadReadings() {
  s_readings.clear();
  s_readingsUsed = 0;
  uint8_t count[4];
  const size_t got = ReadBytes(count, sizeof count);
  if (got == 0 && std::ferror(s_stream) == 0) {
    s_replaying = false;
    return;
  }
  const uint32_t n = GetU32(count);
  std::vector<uint8_t> bytes;
  bool whole = got == sizeof count && n <= static_cast<uint32_t>(IO_READINGS_PER_STEP);
  if (whole) {
    bytes.resize(size_t{n} * kReadingBytes);
    whole = ReadBytes(bytes.data(), bytes.size()) == bytes.size();
  }
  if (!whole) {
    s_ended = true;
    s_replaying = false;
    Say("The input playback file \"%s\" has readings after record %lld that cannot be read: the playback ends there",
        s_name.c_str(), static_cast<long long>(s_records));
    return;
  }
  s_readings.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* at = bytes.data() + size_t{i} * kReadingBytes;
    const uint64_t value = GetU32(at + 1) | uint64_t{GetU32(at + 5)} << 32;
    s_readings.push_back({static_cast<EInputReading>(at[0]), static_cast<int64_t>(value)});
  }
  uint8_t next = 0;
  if (ReadBytes(&next, 1) == 1) {
    s_ioRecordCarried.assign(1, static_cast<char>(next));
  } else {
    s_lastReadings = true;
  }
}

// Playback: tells the format from the first bytes; with a header, puts the
// generators back and reads the readings of the start.
void StartPlayback() {
  s_ioRecordStarted = true;
  uint8_t head[IO_RECORD_HEADER_SIZE];
  const size_t got = ReadBytes(head, sizeof kMagic);
  if (got != sizeof kMagic || std::memcmp(head, kMagic, sizeof kMagic) != 0) {
    s_ioRecordCarried.assign(reinterpret_cast<const char*>(head), got);
    return;
  }
  bool whole = ReadBytes(head + 8, 8) == 8;
  const uint32_t version = GetU32(head + 8), size = GetU32(head + 12);
  whole = whole && version >= kVersion && size >= IO_RECORD_HEADER_SIZE && size <= kHeaderLimit;
  whole = whole && ReadBytes(head + 16, IO_RECORD_HEADER_SIZE - 16) == IO_RECORD_HEADER_SIZE - 16;
  std::vector<uint8_t> rest(whole ? size - IO_RECORD_HEADER_SIZE : 0);
  whole = whole && ReadBytes(rest.data(), rest.size()) == rest.size();
  if (!whole) {
    s_ended = true;
    Say("The input playback file \"%s\" has a header that cannot be read: nothing is played", s_name.c_str());
    return;
  }
  SRandomState random{};
  random.seed = GetU32(head + 16);
  for (int i = 0; i < 16; ++i) random.words[i] = GetU32(head + 20 + 4 * i);
  random.index = GetU32(head + 84);
  random.oldVersion = (GetU32(head + 88) & 1) != 0;
  Random_Restore(random);
  CRandom_Seed(GetU32(head + 92));
  s_withReadings = s_replaying = true;
  ReadReadings();
}

// Recording: the readings since the last record, then empties them.
bool WriteReadings() {
  std::vector<uint8_t> bytes(4 + s_readings.size() * kReadingBytes);
  PutU32(bytes.data(), static_cast<uint32_t>(s_readings.size()));
  uint8_t* at = bytes.data() + 4;
  for (const SReading& r : s_readings) {
    at[0] = static_cast<uint8_t>(r.kind);
    const auto value = static_cast<uint64_t>(r.value);
    PutU32(at + 1, static_cast<uint32_t>(value));
    PutU32(at + 5, static_cast<uint32_t>(value >> 32));
    at += kReadingBytes;
  }
  s_readings.clear();
  return std::fwrite(bytes.data(), 1, bytes.size(), s_stream) == bytes.size();
}

void WriteFailed() {
  if (s_writeFailed) return;
  s_writeFailed = true;
  Say("Unable to write the input record file \"%s\" at record %lld: the recording is incomplete", s_name.c_str(),
      static_cast<long long>(s_records + 1));
}

void StartRecording() {
  uint8_t header[IO_RECORD_HEADER_SIZE];
  IO_RecordHeader(header);
  if (std::fwrite(header, 1, sizeof header, s_stream) != sizeof header) WriteFailed();
}

}  // namespace

void IO_RecordHeader(uint8_t out[IO_RECORD_HEADER_SIZE]) {
  std::memcpy(out, kMagic, sizeof kMagic);
  PutU32(out + 8, kVersion);
  PutU32(out + 12, IO_RECORD_HEADER_SIZE);
  const SRandomState random = Random_Save();
  PutU32(out + 16, random.seed);
  for (int i = 0; i < 16; ++i) PutU32(out + 20 + 4 * i, random.words[i]);
  PutU32(out + 84, random.index);
  PutU32(out + 88, random.oldVersion ? 1 : 0);
  PutU32(out + 92, CRandom_State());
}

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
  // Only a regular file is taken: a FIFO or a device named here would hold
  // the start until a peer came.
  FILE* stream = os::OpenRegularFile(name, s_playback ? "rb" : "w+b");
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
  if (s_recording) StartRecording();
  if (s_playback) StartPlayback();
}

void IO_RecordClose() {
  if (s_stream != nullptr) {
    // The readings after the last record close the recording.
    if (s_recording && !WriteReadings()) WriteFailed();
    std::fclose(s_stream);
  }
  s_stream = nullptr;
  s_name.clear();
  s_recording = s_playback = false;
  s_ended = s_writeFailed = false;
  s_records = 0;
  s_readings.clear();
  s_readingsUsed = 0;
  s_readingsFull = s_ioRecordStarted = s_withReadings = s_replaying = s_lastReadings = false;
  s_ioRecordCarried.clear();
}

void IO_PlaybackFrom(FILE* stream, const char* name) {
  IO_RecordClose();
  s_stream = stream;
  s_name = name != nullptr ? name : "";
  s_playback = true;
  if (s_stream != nullptr) std::setvbuf(s_stream, nullptr, _IONBF, 0);
}

bool IO_Recording() { return s_recording; }
bool IO_PlayingBack() { return s_playback; }

int64_t IO_Reading(EInputReading kind, int64_t live) {
  if (s_stream == nullptr) return live;
  if (s_recording) {
    if (s_readings.size() < static_cast<size_t>(IO_READINGS_PER_STEP)) {
      s_readings.push_back({kind, live});
    } else if (!s_readingsFull) {
      s_readingsFull = true;
      Say("The input record file \"%s\" holds at most %d readings a step: after record %lld the game read more, "
          "and a playback leaves the recorded run there",
          s_name.c_str(), IO_READINGS_PER_STEP, static_cast<long long>(s_records));
    }
    return live;
  }
  if (!s_replaying) return live;
  if (s_readingsUsed == s_readings.size()) {
    if (s_lastReadings) {
      s_replaying = false;
      return live;
    }
    LeaveRecordedRun((std::string(KindName(kind)) + " where the recording holds no more readings").c_str());
    return live;
  }
  const SReading& r = s_readings[s_readingsUsed];
  if (r.kind != kind) {
    LeaveRecordedRun((std::string(KindName(kind)) + " where the recording holds " + KindName(r.kind)).c_str());
    return live;
  }
  ++s_readingsUsed;
  return r.value;
}

double IO_RealReading(EInputReading kind, double live) {
  int64_t bits;
  std::memcpy(&bits, &live, sizeof bits);
  bits = IO_Reading(kind, bits);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool IO_PlaybackRead() {
  if (s_stream == nullptr || s_ended) return false;
  if (!s_ioRecordStarted) StartPlayback();
  if (s_ended) return false;
  // The readings after the last record may include the recording's ending,
  // which a playback that runs on does not reach.
  if (s_replaying && s_lastReadings) s_replaying = false;
  if (s_replaying && s_readingsUsed < s_readings.size())
    LeaveRecordedRun((std::to_string(s_readingsUsed) + " of the " + std::to_string(s_readings.size()) +
                      " readings recorded before the next record")
                         .c_str());
  uint8_t record[IO_RECORD_SIZE];
  const size_t got = ReadBytes(record, sizeof record);
  if (got != sizeof record) {
    s_ended = true;
    s_replaying = false;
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
  if (s_withReadings) ReadReadings();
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
  const bool written = WriteReadings() && std::fwrite(record, 1, sizeof record, s_stream) == sizeof record;
  if (!written || std::fflush(s_stream) != 0) WriteFailed();
  if (written) ++s_records;
}
