// The Ogg player's tests: the sound fixtures as bytes and as in-memory
// sounds, the whole decode of a fixture to compare with, a damaged copy of
// a fixture, and a player over a small source pool of a manual-mode library
// whose stream and group passes the test runs itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/al_records.h"
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "audio/ogg_audio.h"
#include "fixture_files.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace ogg_test {

using Bytes = std::vector<uint8_t>;

using audio_files::Fixture;
using audio_files::FixturePath;
inline const char* kMono = "tone440_mono.ogg";      // 4000 frames, 8000 Hz, 1 channel
inline const char* kStereo = "tone1k_stereo.ogg";   // 88200 frames, 44100 Hz, 2 channels

// A sound over Ogg bytes in memory; the record keeps the bytes alive.
struct MemorySound {
  explicit MemorySound(Bytes data, const char* name = "memory.ogg") : bytes(std::move(data)), label(name) {
    sound.fileName = label.data();
    sound.compressed = 1;
    sound.compressedData = bytes.data();
    sound.compressedSize = static_cast<uint32_t>(bytes.size());
    sound.length = 0.0f;
  }
  MemorySound(const MemorySound&) = delete;
  MemorySound& operator=(const MemorySound&) = delete;
  Bytes bytes;
  std::string label;
  SAudioSound sound;
};

// The fixture decoded whole by the decoder, 16-bit interleaved.
inline std::vector<int16_t> Decoded(const char* name) {
  MemorySound m(Fixture(name));
  SOggChannel channel;
  channel.sound = &m.sound;
  std::vector<int16_t> samples;
  if (Ogg_OpenFromMemory(&channel) != 0) return samples;
  char block[4096];
  for (;;) {
    int bitstream = 0;
    const long n = ov_read(&channel.decoder, block, sizeof(block), &bitstream);
    if (n <= 0) break;
    const size_t at = samples.size();
    samples.resize(at + static_cast<size_t>(n) / 2);
    std::memcpy(samples.data() + at, block, static_cast<size_t>(n));
  }
  Ogg_CloseDecoder(&channel);
  return samples;
}

// Where the last page of Ogg bytes starts, and its length.
inline void LastPage(const Bytes& data, size_t* start, size_t* length) {
  size_t pos = 0;
  while (pos + 27 <= data.size() && std::memcmp(&data[pos], "OggS", 4) == 0) {
    const size_t segments = data[pos + 26];
    size_t body = 0;
    for (size_t i = 0; i < segments && pos + 27 + i < data.size(); ++i) body += data[pos + 27 + i];
    *start = pos;
    *length = 27 + segments + body;
    pos += *length;
  }
}

// Makes the page's checksum match its changed bytes again.
inline void Reseal(Bytes& data, size_t start, size_t length) {
  for (int i = 22; i < 26; ++i) data[start + i] = 0;
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint32_t>(data[start + i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) data[start + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// A copy whose last page has lost its audio: the page's first packet is
// marked as a header packet, so the decoder drops that packet while the
// stream's length still counts it.
inline Bytes LastPageSpoiled(Bytes data) {
  size_t start = 0;
  size_t length = 0;
  LastPage(data, &start, &length);
  data[start + 27 + data[start + 26]] ^= 1;
  Reseal(data, start, length);
  return data;
}

// A copy whose last page claims the stream ends at `granule` frames.
inline Bytes LastPageEndsAt(Bytes data, int64_t granule) {
  size_t start = 0;
  size_t length = 0;
  LastPage(data, &start, &length);
  for (int i = 0; i < 8; ++i) data[start + 6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
  Reseal(data, start, length);
  return data;
}

// The stream's header pages alone: it opens and holds no sample (the mono
// fixture's audio is all on its last page).
inline Bytes HeadersOnly(Bytes data) {
  size_t start = 0;
  size_t length = 0;
  LastPage(data, &start, &length);
  data.resize(start);
  return data;
}

// The library on a manual-mode output (the null output unless the test
// names a WAV file), a pool of sources, and a player whose passes the
// test runs.
class OggPlayer : public ::testing::Test {
 public:
  static constexpr int kPool = 128;  // as the audio system makes it: 32 channels a thread

  void SetUp() override { Open(AlcOutputKind::Null, nullptr); }
  void TearDown() override { Close(); }

  void Open(AlcOutputKind kind, const char* wavPath) {
    AlcOutputChoice choice;
    choice.kind = kind;
    choice.wavPath = wavPath;
    choice.manual = true;
    ALC_SetOutput(choice);
    device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    Alu_SetLastMixTime(0);
    Alu_SetPlayStamp(0);
    alGenSources(kPool, pool);
    ogg = std::make_unique<COggAudio>();
    ogg->SetManualPasses(true);
    ogg->Init(4, kPool, pool);
  }
  void Close() {
    if (device == nullptr) return;
    ogg.reset();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    device = nullptr;
    ALC_SetOutput(AlcOutputChoice{});
  }

  // One pass of the thread serving the channel.
  void Pass(int32_t channel) { ogg->RunStreamPass(channel % 4); }
  // Renders frames of output (48000 Hz); the clock stays 0, so every
  // source starts at the beginning of the block that follows its play.
  void Render(int32_t frames) { ASSERT_TRUE(ALC_RenderManual(device, frames, 0)); }
  ALint Get(ALuint source, ALenum param) {
    ALint value = -12345;
    alGetSourcei(source, param, &value);
    return value;
  }
  ALint BufferInt(ALuint buffer, ALenum param) {
    ALint value = -12345;
    alGetBufferi(buffer, param, &value);
    return value;
  }
  SOggChannel* Channel(int32_t channel) { return ogg->FindChannel(channel, -1); }

  test_support::ConsoleCapture log;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint pool[kPool] = {};
  std::unique_ptr<COggAudio> ogg;
};

}  // namespace ogg_test
