// Fuzz target: arbitrary bytes as an Ogg sound held in memory, read by the
// decoder through the in-memory data source: the probe, the streaming fill
// (looping, with seeks) and the whole-sound decode. The data source keeps
// every read inside the data, a fill never hands over more than a staging
// half, a looping fill of a stream without samples ends, and a decoded
// buffer holds no more than the stream's length.
#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/alc_output.h"
#include "audio/alut.h"
#include "audio/ogg_audio.h"
#include "fuzz_support.h"

// The decoder library itself leaks a few bytes on some streams it refuses
// (inside ov_open_callbacks, whatever the caller does after): that is no
// finding of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisidec.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Quiet();
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::Null;
  choice.manual = true;
  ALC_SetOutput(choice);
  return alutInit(nullptr, nullptr) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> bytes(data, data + size);  // exactly its size
  SAudioSound sound;
  char name[] = "fuzz.ogg";
  sound.fileName = name;
  sound.compressed = 1;
  sound.compressedData = bytes.empty() ? nullptr : bytes.data();
  sound.compressedSize = static_cast<uint32_t>(bytes.size());
  sound.length = 0.0f;

  COggAudio::ProbeStream(&sound);

  // The streaming path, as a stream thread runs it.
  {
    SOggChannel channel;
    channel.SetUp(0, 0);
    channel.sound = &sound;
    if (Ogg_OpenFromMemory(&channel) == 0) {
      channel.info = ov_info(&channel.decoder, -1);
      for (int half = 0; half < 24; ++half) {
        if (half == 8) Ogg_SeekMilliseconds(&channel, static_cast<int64_t>(size % 3000));
        if (half == 16) Ogg_SeekFrame(&channel, static_cast<int64_t>(size % 70000));
        const uint8_t* at = nullptr;
        const int32_t read = Ogg_Fill(&channel, channel.buffers[half & 1], true, nullptr);
        Ogg_ReadHalf(&channel, false, nullptr, &at);
        FUZZ_CHECK(read >= 0 && read <= OGG_BLOCK_BYTES);
        FUZZ_CHECK(channel.readOffset <= sound.compressedSize);
      }
    }
    FUZZ_CHECK(channel.readOffset <= sound.compressedSize);
  }

  // The whole decode, for streams whose length is a reasonable block.
  const int64_t frameBytes = sound.channels == 1 ? 2 : 4;
  if (sound.sampleRate > 0 && sound.totalSamples >= 0 && sound.totalSamples * frameBytes <= (16 << 20)) {
    const ALuint buffer = COggAudio::DecodeSound(&sound);
    if (buffer != 0) {
      ALint bytesHeld = -1;
      alGetBufferi(buffer, AL_SIZE, &bytesHeld);
      FUZZ_CHECK(bytesHeld >= 0 && bytesHeld <= sound.totalSamples * frameBytes);
      alDeleteBuffers(1, &buffer);
    }
  }
  alGetError();
  return 0;
}
