// Fuzz target: a WAV file image made into a library buffer and played for a
// block. The reader keeps every length inside the image, hands back whole
// frames only, and what it accepts the library plays without reading past
// the samples the buffer owns.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/al.h"
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "audio/alut.h"
#include "fuzz_support.h"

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
  const std::vector<uint8_t> image(data, data + size);  // exactly its size
  AlutWavImage wav;
  const ALenum read = Alut_ReadWav(image.data(), image.size(), &wav);
  if (read == ALUT_ERROR_NO_ERROR) {
    FUZZ_CHECK(wav.samples >= image.data() && wav.samples + wav.bytes <= image.data() + image.size());
    const int32_t frame = AL_FormatBytes(wav.format) * AL_FormatChannels(wav.format);
    FUZZ_CHECK(frame > 0 && wav.bytes > 0 && wav.bytes % static_cast<uint32_t>(frame) == 0);
    FUZZ_CHECK(wav.frequency > 0);
  }
  const ALuint buffer = alutCreateBufferFromFileImage(image.data(), static_cast<ALsizei>(image.size()));
  // An empty image is refused before it is read.
  FUZZ_CHECK(alutGetError() == (size == 0 ? ALUT_ERROR_INVALID_VALUE : read));
  FUZZ_CHECK((buffer != AL_NONE) == (read == ALUT_ERROR_NO_ERROR));
  if (buffer == AL_NONE) return 0;

  ALuint source = 0;
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(source, AL_LOOPING, size % 2 == 0 ? 1 : 0);
  alSourcef(source, AL_PITCH, 0.5f + static_cast<float>(size % 7));
  alSourcePlay(source);
  std::vector<int16_t> block(2 * 1600);
  Alu_MixAndAdvance(alcGetContextsDevice(alcGetCurrentContext()), block.data(), 1600);
  alSourceStop(source);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  FUZZ_CHECK(alGetError() == AL_NO_ERROR);
  return 0;
}
