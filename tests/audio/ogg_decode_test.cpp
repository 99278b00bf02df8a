// The in-memory data source, the probe and the whole-sound decoder.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <regex>

#include "audio/audio_error.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "audio_fixture.h"
#include "ogg_fixture.h"
#include "run/runner.h"
#include "storage/load_save.h"

namespace ogg_decode_test {

using namespace ogg_test;

namespace {

struct SeekCase {
  uint32_t from;
  int64_t offset;
  int origin;
  int result;
  uint32_t to;
};

TEST(OggMemorySource, SeekTakesThreeOriginsAndStopsAtTheEnds) {
  const SeekCase cases[] = {
      {10, 20, SEEK_SET, 0, 20},         {10, 20, SEEK_CUR, 0, 30},
      {10, 0, SEEK_END, 0, 100},         {10, -30, SEEK_END, 0, 70},
      {10, 100, SEEK_SET, 0, 100},       {10, 5, 3, -1, 10},  // another origin
      {10, 101, SEEK_SET, -1, 100},      {10, 95, SEEK_CUR, -1, 100},
      {10, 1, SEEK_END, -1, 100},        {10, INT64_MAX, SEEK_CUR, -1, 100},
      {10, -11, SEEK_CUR, -1, 10},       {10, INT64_MIN, SEEK_END, -1, 10},  // before the start
  };
  MemorySound m(Bytes(100, 7));
  SOggChannel channel;
  channel.sound = &m.sound;
  for (const SeekCase& c : cases) {
    channel.readOffset = c.from;
    EXPECT_EQ(OggMemory_Seek(&channel, c.offset, c.origin), c.result) << c.offset << " from origin " << c.origin;
    EXPECT_EQ(channel.readOffset, c.to) << c.offset << " from origin " << c.origin;
    EXPECT_EQ(OggMemory_Tell(&channel), static_cast<long>(c.to));
  }
}

TEST(OggMemorySource, ReadNeverPassesTheData) {
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  MemorySound m(data);
  SOggChannel channel;
  channel.sound = &m.sound;
  uint8_t out[64] = {};
  EXPECT_EQ(OggMemory_Read(out, 4, 10, &channel), 40u);
  EXPECT_EQ(out[39], 39);
  channel.readOffset = 90;
  EXPECT_EQ(OggMemory_Read(out, 1, 64, &channel), 10u);
  EXPECT_EQ(out[0], 90);
  EXPECT_EQ(channel.readOffset, 100u);
  EXPECT_EQ(OggMemory_Read(out, 1, 64, &channel), 0u);
  // A size times count that overflows still reads only what is left.
  channel.readOffset = 96;
  EXPECT_EQ(OggMemory_Read(out, SIZE_MAX / 2, 3, &channel), 4u);
  EXPECT_EQ(OggMemory_Close(&channel), 0);
}

class OggDecode : public AudioLibrary {
 public:
  ALint BufferInt(ALuint buffer, ALenum param) {
    ALint value = -1;
    alGetBufferi(buffer, param, &value);
    return value;
  }
};

TEST_F(OggDecode, TheMonoFixtureBecomesOneBufferOfEverySample) {
  MemorySound m(Fixture(kMono), "tone");
  const ALuint buffer = COggAudio::DecodeSound(&m.sound);
  ASSERT_NE(buffer, 0u);
  EXPECT_TRUE(log.Has("Decoding ogg tone ...\n"));
  EXPECT_FALSE(log.Has("unexpected"));
  EXPECT_EQ(BufferInt(buffer, AL_SIZE), 4000 * 2);
  EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), 1);
  EXPECT_EQ(BufferInt(buffer, AL_BITS), 16);
  EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), 8000);
  // The buffer holds the decoder's samples and owns them.
  const ALbuffer* record = AL_FindBuffer(context, buffer);
  const std::vector<int16_t> whole = Decoded(kMono);
  ASSERT_EQ(whole.size(), 4000u);
  EXPECT_EQ(std::memcmp(record->data, whole.data(), 8000), 0);
  EXPECT_EQ(record->ownedData, record->data);
  alDeleteBuffers(1, &buffer);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(OggDecode, ADecodeThatEndsEarlyKeepsWhatWasRead) {
  for (const char* name : {kMono, kStereo}) {
    log.text.clear();
    MemorySound m(LastPageSpoiled(Fixture(name)));
    const ALuint buffer = COggAudio::DecodeSound(&m.sound);
    ASSERT_NE(buffer, 0u) << name;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(log.text, found, std::regex("Ogg unexpected decompressed size: (\\d+) \\(expected: (\\d+)\\)\n")))
        << log.text;
    const int read = std::stoi(found[1]);
    EXPECT_LT(read, std::stoi(found[2]));
    EXPECT_GT(read, 0);
    EXPECT_EQ(BufferInt(buffer, AL_SIZE), read);
  }
}

TEST_F(OggDecode, AStreamClaimingMoreThanABufferHoldsIsRefused) {
  MemorySound m(LastPageEndsAt(Fixture(kStereo), int64_t(1) << 40), "long");
  EXPECT_EQ(COggAudio::DecodeSound(&m.sound), 0u);
  EXPECT_TRUE(log.Has("ERROR: failed to allocate buffer of 2147483647 bytes for sound long\n")) << log.text;
  EXPECT_EQ(context->bufferHead, nullptr);
}

TEST_F(OggDecode, AStreamClaimingMoreThanItsBytesCanHoldIsRefusedBeforeAnyAllocation) {
  // The stereo fixture's 8300 bytes hold at most 8300 x 4096 frames; its
  // last page may claim no more.
  const Bytes whole = Fixture(kStereo);
  ASSERT_EQ(whole.size(), 8300u);
  const int64_t most = int64_t(8300) * 4096;
  MemorySound m(LastPageEndsAt(whole, most + 1), "damaged");
  const uint64_t before = MemoryManager::GetTotal();
  EXPECT_EQ(COggAudio::DecodeSound(&m.sound), 0u);
  EXPECT_EQ(MemoryManager::GetTotal(), before);
  EXPECT_TRUE(log.Has("ERROR: failed to allocate buffer of " + std::to_string((most + 1) * 4) +
                      " bytes for sound damaged\n"))
      << log.text;
  EXPECT_EQ(context->bufferHead, nullptr);
  // A claim the bytes can hold is decoded: what is there (the end no longer
  // trimmed to the claim), and the message.
  log.text.clear();
  MemorySound fits(LastPageEndsAt(whole, 2 * 88200), "fits");
  const ALuint buffer = COggAudio::DecodeSound(&fits.sound);
  ASSERT_NE(buffer, 0u);
  EXPECT_TRUE(log.Has("(expected: 705600)\n")) << log.text;
  EXPECT_GE(BufferInt(buffer, AL_SIZE), 88200 * 4);
  alDeleteBuffers(1, &buffer);
}

TEST_F(OggDecode, BrokenDataGivesTheOpenErrorAndNoBuffer) {
  const Bytes whole = Fixture(kMono);
  struct Case {
    const char* what;
    Bytes data;
    bool logged;
  };
  const Case cases[] = {
      {"not Ogg", Bytes(600, 0x5A), true},
      {"cut inside the headers", Bytes(whole.begin(), whole.begin() + 100), true},
      {"empty", Bytes(), false},
  };
  for (const Case& c : cases) {
    log.text.clear();
    MemorySound m(c.data, "broken");
    EXPECT_EQ(COggAudio::DecodeSound(&m.sound), 0u) << c.what;
    EXPECT_EQ(log.Has("opening ogg stream for broken\n"), c.logged) << c.what << ": " << log.text;
  }
  // No buffer was made on the way.
  EXPECT_EQ(context->bufferHead, nullptr);
}

// The fixture's pages, as they lie one after the other.
std::vector<Bytes> PagesOf(const Bytes& data) {
  std::vector<Bytes> pages;
  size_t at = 0;
  while (at + 27 <= data.size()) {
    size_t length = 27 + data[at + 26];
    for (size_t i = 0; i < data[at + 26]; ++i) length += data[at + 27 + i];
    pages.emplace_back(data.begin() + at, data.begin() + at + length);
    at += length;
  }
  return pages;
}

TEST_F(OggDecode, DataWhosePagesBreakTheChainOrderNeverReachesTheDecoder) {
  // The stereo stream's headers, the mono stream's first page (a second
  // link begins), a damaged stereo audio page, then the stereo stream's
  // last page: seeking in such data made the decoder corrupt its own state.
  const std::vector<Bytes> stereo = PagesOf(Fixture(kStereo));
  const std::vector<Bytes> mono = PagesOf(Fixture(kMono));
  ASSERT_EQ(stereo.size(), 4u);
  ASSERT_EQ(mono.size(), 3u);
  Bytes damaged = stereo[2];
  damaged[600] ^= 0x5A;
  Bytes data;
  for (const Bytes& piece : {stereo[0], stereo[1], mono[0], damaged}) data.insert(data.end(), piece.begin(), piece.end());
  const size_t lastAt = data.size();
  data.insert(data.end(), stereo[3].begin(), stereo[3].end());
  const std::string refusal =
      "refused: a page of an earlier chained stream at byte " + std::to_string(lastAt) + "\n";

  MemorySound m(data, "mixed.ogg");
  SOggChannel channel;
  channel.sound = &m.sound;
  EXPECT_EQ(Ogg_OpenFromMemory(&channel), OV_EBADLINK);
  EXPECT_FALSE(channel.decoderOpen);
  EXPECT_TRUE(log.Has("Ogg data of mixed.ogg " + refusal)) << log.text;
  EXPECT_EQ(COggAudio::DecodeSound(&m.sound), 0u);
  EXPECT_TRUE(log.Has("Error -137 opening ogg stream for mixed.ogg\n")) << log.text;

  // The same bytes as a streamed file.
  TempDir dir;
  const std::string path = dir.File("mixed.ogg");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(data.data(), 1, data.size(), file);
  std::fclose(file);
  OggVorbis_File decoder;
  EXPECT_FALSE(Ogg_OpenFromFile(path.c_str(), &decoder, nullptr));
  EXPECT_TRUE(log.Has("Ogg data of " + path + " " + refusal + "ov_open error -137\n")) << log.text;

  // A chain in order still opens, and holds both streams' samples.
  Bytes chain = Fixture(kMono);
  const Bytes second = Fixture(kStereo);
  chain.insert(chain.end(), second.begin(), second.end());
  MemorySound chained(chain, "chain.ogg");
  SOggChannel ordered;
  ordered.sound = &chained.sound;
  ASSERT_EQ(Ogg_OpenFromMemory(&ordered), 0);
  EXPECT_EQ(ov_pcm_total(&ordered.decoder, -1), 4000 + 88200);
  Ogg_CloseDecoder(&ordered);
}

TEST_F(OggDecode, ADecoderThatReportedAnErrorIsNeitherReadNorMovedAgain) {
  // One bit of the stereo fixture's setup header changed, its page sealed
  // again: the decoder opens, then fails to set up its synthesis at the
  // first read. Its state is then half built, and a further read divided
  // by zero inside it.
  Bytes data = Fixture(kStereo);
  const std::vector<Bytes> pages = PagesOf(data);
  ASSERT_EQ(pages.size(), 4u);
  const size_t setupPage = pages[0].size();
  data[2234] ^= 0x01;
  Reseal(data, setupPage, pages[1].size());
  MemorySound m(data, "setup.ogg");
  SOggChannel channel;
  channel.SetUp(0, 0);
  channel.sound = &m.sound;
  ASSERT_EQ(Ogg_OpenFromMemory(&channel), 0);
  const uint8_t* half = nullptr;
  ASSERT_EQ(Ogg_ReadHalf(&channel, true, nullptr, &half), 0);
  ASSERT_TRUE(log.Has("ov_read error: -137\n")) << log.text;
  EXPECT_TRUE(channel.decoderFailed);
  // What a refill of two spent buffers and a seek then ask of it.
  log.text.clear();
  EXPECT_EQ(Ogg_ReadHalf(&channel, true, nullptr, &half), 0);
  Ogg_SeekMilliseconds(&channel, 500);
  Ogg_SeekFrame(&channel, 1000);
  EXPECT_EQ(Ogg_ReadHalf(&channel, true, nullptr, &half), 0);
  EXPECT_EQ(log.text, "");
  Ogg_CloseDecoder(&channel);

  // A sound decoder is still moved, and a position past the end leaves it
  // as it was.
  MemorySound sound(Fixture(kStereo));
  channel.sound = &sound.sound;
  ASSERT_EQ(Ogg_OpenFromMemory(&channel), 0);
  EXPECT_FALSE(channel.decoderFailed);
  Ogg_SeekFrame(&channel, 88200 + 1);
  EXPECT_EQ(ov_pcm_tell(&channel.decoder), 0);
  Ogg_SeekMilliseconds(&channel, 1500);
  EXPECT_EQ(ov_pcm_tell(&channel.decoder), 66150);
  EXPECT_EQ(Ogg_ReadHalf(&channel, false, nullptr, &half), OGG_BLOCK_BYTES);
  EXPECT_FALSE(channel.decoderFailed);
}

TEST_F(OggDecode, TheProbeReadsLengthAndFormat) {
  MemorySound m(Fixture(kStereo));
  COggAudio::ProbeStream(&m.sound);
  EXPECT_EQ(m.sound.sampleRate, 44100);
  EXPECT_EQ(m.sound.channels, 2);
  EXPECT_EQ(m.sound.totalSamples, 88200);
  EXPECT_FLOAT_EQ(m.sound.length, 2.0f);

  // Broken data ends the probe silently, changing nothing.
  MemorySound broken(Bytes(300, 1));
  broken.sound.length = 0.25f;
  COggAudio::ProbeStream(&broken.sound);
  EXPECT_FLOAT_EQ(broken.sound.length, 0.25f);
  EXPECT_EQ(broken.sound.sampleRate, 0);
}

TEST_F(OggDecode, AFileStreamIsFoundThroughTheReadMapping) {
  const std::string folder = std::string(VD_AUDIO_FIXTURE_DIR) + "/";
  Runner_SetGameDirectory(folder.c_str());

  std::string name = kStereo;
  SAudioSound found;
  found.fileName = name.data();
  found.streamed = found.compressed = 1;
  COggAudio::ProbeStream(&found);
  ASSERT_NE(found.streamPath, nullptr);
  EXPECT_EQ(std::string(found.streamPath), folder + kStereo);
  EXPECT_FLOAT_EQ(found.length, 2.0f);
  EXPECT_EQ(found.sampleRate, 44100);
  VD_FREE(found.streamPath);

  std::string missingName = "missing.ogg";
  SAudioSound missing;
  missing.fileName = missingName.data();
  missing.streamed = missing.compressed = 1;
  missing.length = 0.0f;
  COggAudio::ProbeStream(&missing);
  EXPECT_TRUE(log.Has("can't find file for missing.ogg at " + folder + "missing.ogg\n")) << log.text;
  EXPECT_EQ(missing.streamPath, nullptr);
  EXPECT_FLOAT_EQ(missing.length, 0.0f);

  // A resolved path that no longer opens.
  std::string gone = folder + "gone.ogg";
  missing.streamPath = String_Duplicate(gone.c_str());
  COggAudio::ProbeStream(&missing);
  EXPECT_TRUE(log.Has("Could not open Ogg file " + gone + "\n"));
  VD_FREE(missing.streamPath);
  Runner_SetGameDirectory(nullptr);
}

TEST_F(OggDecode, TheErrorCheckNamesItsLabel) {
  alGenSources(1, nullptr);  // INVALID_VALUE
  EXPECT_EQ(Audio_CheckError("here"), AL_INVALID_VALUE);
  EXPECT_TRUE(log.Has("OpenAL error: 40963 (here)\n"));
  EXPECT_EQ(Audio_CheckError("again"), AL_NO_ERROR);
  EXPECT_FALSE(log.Has("again"));
}

}  // namespace
}  // namespace ogg_decode_test
