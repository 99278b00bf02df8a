// The utility calls: opening and closing in one call, their error latch, and
// buffers from WAV file images, broken ones included.
#include <cstring>
#include <string>

#include "audio/alut.h"
#include "audio_fixture.h"
#include "platform/audio_out.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes go low first, as WAV stores its numbers, and the bits of `v` above 16 are dropped. Put32
// relies on that: it passes the whole value for the low half. Both overwrite in place with
// unchecked indexing, so the image must already reach past `at`.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

// A PCM WAV image of `dataBytes` bytes counting upwards.
Bytes Wav(int32_t channels, int32_t bytesPerSample, int32_t rate, uint32_t dataBytes) {
  audio_out::Format f;
  f.channels = channels;
  f.bytesPerSample = bytesPerSample;
  f.frequency = rate;
  // The samples start at offset 44, right behind the header. Their values wrap after 255, so byte
  // 256 is 0 again.
  Bytes image(44 + dataBytes);
  audio_out::WriteWavHeader(image.data(), f, dataBytes);
  for (uint32_t i = 0; i < dataBytes; ++i) image[44 + i] = static_cast<uint8_t>(i);
  return image;
}

// The same image with its format chunk in the extensible form.
Bytes Extensible(const Bytes& plain, uint16_t subFormat) {
  // The first 36 bytes are the RIFF header (12), the format chunk's header (8) and its plain
  // 16-byte body. The data chunk from offset 36 on is appended again at the end.
  Bytes image(plain.begin(), plain.begin() + 36);
  Put32(image, 16, 40);
  // The format body grows from 16 to 40 bytes and now ends at offset 60. The new bytes start as
  // zero and are filled in below.
  image.resize(20 + 40);
  Put16(image, 20, 0xFFFE);
  // The extension's length: 40 bytes less the 18 that end with this field itself.
  Put16(image, 36, 22);
  // The valid bits per sample repeat the container's bits. One byte is enough, since the sizes
  // used here stay far below 256 bits.
  Put16(image, 38, plain[34]);
  Put32(image, 40, 3);
  const uint8_t guid[16] = {0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  std::memcpy(image.data() + 44, guid, 16);
  // Goes over the first two bytes of the GUID, so it must follow the copy.
  Put16(image, 44, subFormat);
  image.insert(image.end(), plain.begin() + 36, plain.end());
  // The RIFF size leaves out its own 8-byte header. It can only be set once the data chunk is back
  // in place.
  Put32(image, 4, static_cast<uint32_t>(image.size() - 8));
  return image;
}

using Utility = AudioLibrary;

TEST_F(Utility, WavImagesReadOrSayWhyNot) {
  const Bytes mono16 = Wav(1, 2, 22050, 8);
  // Each row damages its own copy, so `mono16` stays whole for the rows after it. It is 52 bytes
  // long, with a RIFF size of 44 and a data size of 8.
  auto with = [&](auto change) {
    Bytes b = mono16;
    change(b);
    return b;
  };
  Bytes padded = Wav(2, 1, 8000, 6);
  {
    // An odd-sized chunk before the data carries its pad byte.
    const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 lies between the format and data chunks. The chunk says 3 bytes but takes 4, so a
    // reader that skips only 3 looks for the data header one byte early.
    padded.insert(padded.begin() + 36, list.begin(), list.end());
    Put32(padded, 4, static_cast<uint32_t>(padded.size() - 8));
  }
  // Some sizes sit right on an edge. A data size of 9 is one more than the RIFF chunk holds, and a
  // format size of 0xFFFFFFF8 plus its 8-byte header wraps to 0 in 32 bits. Ten bytes of 4-byte
  // frames give two whole frames, so 8 bytes are reported.
  const struct {
    const char* name;
    Bytes image;
    ALenum error;
    ALenum format;
    uint32_t bytes;
  } rows[] = {
      {"mono 16-bit", mono16, ALUT_ERROR_NO_ERROR, AL_FORMAT_MONO16, 8},
      {"stereo 8-bit after a padded chunk", padded, ALUT_ERROR_NO_ERROR, AL_FORMAT_STEREO8, 6},
      {"stereo float", Wav(2, 4, 48000, 16), ALUT_ERROR_NO_ERROR, AL_FORMAT_STEREO_FLOAT32, 16},
      {"extensible PCM", Extensible(Wav(2, 2, 44100, 8), 1), ALUT_ERROR_NO_ERROR, AL_FORMAT_STEREO16, 8},
      {"a partial last frame is dropped", Wav(2, 2, 44100, 10), ALUT_ERROR_NO_ERROR, AL_FORMAT_STEREO16, 8},
      {"RIFF beyond the image's end", with([](Bytes& b) { b.push_back(0); Put32(b, 4, static_cast<uint32_t>(b.size())); }),
       ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"cut short", Bytes(mono16.begin(), mono16.end() - 1), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"data chunk beyond RIFF", with([](Bytes& b) { Put32(b, 40, 9); }), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"data chunk of 4 GiB", with([](Bytes& b) { Put32(b, 40, 0xFFFFFFFFu); }), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"format chunk of 4 GiB", with([](Bytes& b) { Put32(b, 16, 0xFFFFFFF8u); }), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA,
       0, 0},
      {"format chunk too short", with([](Bytes& b) { Put32(b, 16, 12); }), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"no data chunk", with([](Bytes& b) { std::memcpy(b.data() + 36, "junk", 4); }), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA,
       0, 0},
      {"no format chunk", with([](Bytes& b) { std::memcpy(b.data() + 12, "junk", 4); }),
       ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"less than a frame", Wav(2, 2, 44100, 2), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"rate 0", Wav(1, 2, 0, 8), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
      {"24-bit samples", with([](Bytes& b) { Put16(b, 34, 24); }), ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE, 0, 0},
      {"three channels", with([](Bytes& b) { Put16(b, 22, 3); }), ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE, 0, 0},
      {"compressed", with([](Bytes& b) { Put16(b, 20, 2); }), ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE, 0, 0},
      {"extensible of an unknown kind", with([](Bytes& b) { b = Extensible(b, 1); b[50] ^= 1; }),
       ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE, 0, 0},
      {"not RIFF", with([](Bytes& b) { b[0] = 'X'; }), ALUT_ERROR_UNSUPPORTED_FILE_TYPE, 0, 0},
      {"not WAVE", with([](Bytes& b) { b[8] = 'X'; }), ALUT_ERROR_UNSUPPORTED_FILE_TYPE, 0, 0},
      {"eight bytes", Bytes(mono16.begin(), mono16.begin() + 8), ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    AlutWavImage wav;
    // The bare reader and the call that makes a buffer must agree on the error for the same image.
    EXPECT_EQ(Alut_ReadWav(r.image.data(), r.image.size(), &wav), r.error);
    const ALuint buffer = alutCreateBufferFromFileImage(r.image.data(), static_cast<ALsizei>(r.image.size()));
    EXPECT_EQ(alutGetError(), r.error);
    // Reading the error clears it, so one row's failure can't show up in the next.
    EXPECT_EQ(alutGetError(), ALUT_ERROR_NO_ERROR);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    if (r.error != ALUT_ERROR_NO_ERROR) {
      EXPECT_EQ(buffer, 0u);
      continue;
    }
    EXPECT_EQ(wav.format, r.format);
    EXPECT_EQ(wav.bytes, r.bytes);
    // Stops the test here, since the record looked up below is dereferenced without a check.
    ASSERT_NE(buffer, 0u);
    const ALbuffer* b = BufferRecord(buffer);
    EXPECT_EQ(b->format, r.format);
    EXPECT_EQ(static_cast<uint32_t>(b->size), r.bytes);
    EXPECT_NE(b->data, static_cast<const void*>(wav.samples));  // a copy the buffer owns
    EXPECT_EQ(std::memcmp(b->data, wav.samples, r.bytes), 0);
    alDeleteBuffers(1, &buffer);
  }
}

TEST_F(Utility, TheBufferKeepsItsSamplesAfterTheImageGoes) {
  ALuint buffer = 0;
  {
    Bytes image = Wav(1, 2, 48000, 4);
    // Both mono samples become 16384, half of full scale.
    Put16(image, 44, 16384);
    Put16(image, 46, 16384);
    buffer = alutCreateBufferFromFileImage(image.data(), static_cast<ALsizei>(image.size()));
    // Overwrites the image before it is freed. A buffer that still pointed into it would play 0xEE
    // bytes even if the freed memory had not been reused.
    std::memset(image.data(), 0xEE, image.size());
  }
  ASSERT_NE(buffer, 0u);
  ALuint source = Source();
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcePlay(source);
  // Two stereo frames make four values: index 0 is the left of the first frame, index 3 the right
  // of the second. 16384 / sqrt(2) is about 11585.
  std::vector<int16_t> out(4);
  Alu_MixAndAdvance(device, out.data(), 2);
  EXPECT_EQ(out[0], 11585);  // 0.5 at the listener, 1/sqrt(2) each side
  EXPECT_EQ(out[3], 11585);

  // New data frees the samples it owned; so does deleting it.
  alSourceStop(source);
  // OpenAL refuses new data for a buffer that is attached to a source, so it is detached first.
  alSourcei(source, AL_BUFFER, 0);
  const std::vector<int16_t> other(2, 0);
  alBufferData(buffer, AL_FORMAT_MONO16, other.data(), 4, 48000);
  EXPECT_EQ(BufferRecord(buffer)->ownedData, nullptr);
  const Bytes again = Wav(1, 2, 48000, 4);
  const ALuint second = alutCreateBufferFromFileImage(again.data(), static_cast<ALsizei>(again.size()));
  alDeleteBuffers(1, &second);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);

  // A failing step leaves a pending library error untouched when the rest
  // succeeds: the caller checks both.
  alSourcef(source, AL_GAIN, -1);
  const ALuint third = alutCreateBufferFromFileImage(again.data(), static_cast<ALsizei>(again.size()));
  EXPECT_NE(third, 0u);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);

  alcMakeContextCurrent(nullptr);
  // The missing context is reported through the utility calls' own latch, and the result is 0 like
  // for a broken image.
  EXPECT_EQ(alutCreateBufferFromFileImage(again.data(), static_cast<ALsizei>(again.size())), 0u);
  EXPECT_EQ(alutGetError(), ALUT_ERROR_NO_CURRENT_CONTEXT);
  alcMakeContextCurrent(context);
}

// Uses no fixture, because AudioLibrary would open a device and make a context current before
// alutInit gets to do it.
TEST(UtilityInit, InitAndExitOpenAndCloseTheLibrary) {
  test_support::ConsoleCapture log;
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::Null;
  choice.manual = true;
  ALC_SetOutput(choice);
  // Closing what was never opened is refused, and so is the second opening further down. Each
  // refusal is read back at once, so that it can't be taken for a later one.
  EXPECT_FALSE(alutExit());
  EXPECT_EQ(alutGetError(), ALUT_ERROR_INVALID_OPERATION);
  ASSERT_TRUE(alutInit(nullptr, nullptr));
  ALCcontext* context = alcGetCurrentContext();
  ASSERT_NE(context, nullptr);
  EXPECT_STREQ(alcGetString(alcGetContextsDevice(context), ALC_DEVICE_SPECIFIER), "ZIRizaDO Device");
  EXPECT_FALSE(alutInit(nullptr, nullptr));
  EXPECT_EQ(alutGetError(), ALUT_ERROR_INVALID_OPERATION);
  EXPECT_TRUE(alutExit());
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_EQ(alutGetError(), ALUT_ERROR_NO_ERROR);
  EXPECT_STRNE(alutGetErrorString(ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA), "");
  EXPECT_STREQ(alutGetErrorString(12345), "unknown error");
  // The output choice outlives the test, so the default is put back for whatever runs next.
  ALC_SetOutput(AlcOutputChoice{});
}

}  // namespace
