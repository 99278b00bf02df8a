/*
 * Opens and closes one default audio device with its context, and turns a WAV image in memory into
 * a filled library buffer. The device and context statics are set only when every step of alutInit
 * has succeeded, and alutExit clears them, so a null s_device means closed. Failures are stored in
 * an atomic latch, which alutGetError reads and empties. For a buffer, Alut_ReadWav checks the
 * image and points at its samples, then alutCreateBufferFromFileImage copies them and hands the
 * copy over under the library lock.
 */
#include "audio/alut.h"

#include <cstring>

#include "audio/al_records.h"
#include "core/memory_manager.h"

namespace {

ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
// Holds one error: a later failure overwrites it, and a call that succeeds leaves it as it was.
std::atomic<ALenum> s_error{ALUT_ERROR_NO_ERROR};

bool AlutFail(ALenum error) {
  s_error.store(error);
  return false;
}

ALuint NoBuffer(ALenum error) {
  s_error.store(error);
  return AL_NONE;
}

// Reads little-endian byte by byte, so p needs no alignment: the bytes 44 AC (hex) give 0xAC44,
// which is 44100.
uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t AlutU32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// The tail shared by the sub-format identifiers of the extensible header.
const uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct WavFormat {
  uint32_t tag = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;
};

// The caller has checked that size bytes lie inside the image. Bytes 8 to 13 (byte rate and block
// size) are skipped, since the frame size is worked out from the chosen format later.
ALenum ReadFormat(const uint8_t* body, uint32_t size, WavFormat* f) {
  if (size < 16) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
  f->tag = U16(body);
  f->channels = U16(body + 2);
  f->rate = AlutU32(body + 4);
  f->bits = U16(body + 14);
  if (f->tag == 0xFFFE) {
    // An extensible body is 16 basic bytes, a 2-byte length and 22 bytes of extension, 40 in all.
    // The check keeps the reads of the sub-format at offsets 24 to 39 inside the chunk.
    if (size < 40 || U16(body + 16) < 22) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    if (std::memcmp(body + 26, kSubFormatTail, sizeof(kSubFormatTail)) != 0) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
    f->tag = U16(body + 24);
  }
  return ALUT_ERROR_NO_ERROR;
}

// Zero means no matching library format. Tag 1 is integer PCM and tag 3 is float, so 24-bit PCM,
// for example, ends at 0.
ALenum FormatOf(const WavFormat& f) {
  if (f.channels != 1 && f.channels != 2) return 0;
  const bool mono = f.channels == 1;
  if (f.tag == 1 && f.bits == 8) return mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
  if (f.tag == 1 && f.bits == 16) return mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  if (f.tag == 3 && f.bits == 32) return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
  if (f.tag == 3 && f.bits == 64) return mono ? AL_FORMAT_MONO_DOUBLE_EXT : AL_FORMAT_STEREO_DOUBLE_EXT;
  return 0;
}

}  // namespace

// Writes to out on success alone. out->samples points into data, so the image has to outlive the
// result.
ALenum Alut_ReadWav(const void* data, size_t length, AlutWavImage* out) {
  const auto* image = static_cast<const uint8_t*>(data);
  if (image == nullptr || length < 4 || std::memcmp(image, "RIFF", 4) != 0) return ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
  if (length < 12) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
  if (std::memcmp(image + 8, "WAVE", 4) != 0) return ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
  const uint32_t riffSize = AlutU32(image + 4);
  // The RIFF size counts from byte 8 and includes the four bytes of "WAVE", hence the minimum of
  // 4. With 52 bytes and a size of 44, end is 52; bytes behind end are ignored.
  if (riffSize < 4 || riffSize > length - 8) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
  const size_t end = 8 + static_cast<size_t>(riffSize);

  WavFormat format;
  bool haveFormat = false;
  const uint8_t* samples = nullptr;
  uint32_t sampleBytes = 0;
  size_t at = 12;
  // at never passes end, so the unsigned subtraction cannot wrap. Fewer than 8 bytes left cannot
  // hold a chunk header and are ignored.
  while (end - at >= 8) {
    const uint8_t* chunk = image + at;
    const uint32_t size = AlutU32(chunk + 4);
    const size_t body = at + 8;
    // Compared with the room left, because body + size could wrap where size_t has 32 bits.
    if (size > end - body) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
      const ALenum error = ReadFormat(image + body, size, &format);
      if (error != ALUT_ERROR_NO_ERROR) return error;
      haveFormat = true;
    } else if (samples == nullptr && std::memcmp(chunk, "data", 4) == 0) {
      samples = image + body;
      sampleBytes = size;
    }
    // Chunks of odd size carry a pad byte; a missing last one is tolerated.
    at = body + size;
    if ((size & 1) != 0 && at < end) ++at;
  }
  if (!haveFormat || samples == nullptr) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
  const ALenum alFormat = FormatOf(format);
  if (alFormat == 0) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
  if (format.rate == 0 || format.rate > 0x7FFFFFFFu) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
  const uint32_t frameBytes = static_cast<uint32_t>(AL_FormatBytes(alFormat) * AL_FormatChannels(alFormat));
  // Cuts a partial last frame: with 4-byte frames, 10 data bytes become 8.
  const uint32_t whole = sampleBytes - sampleBytes % frameBytes;
  if (whole == 0) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
  out->samples = samples;
  out->bytes = whole;
  out->format = alFormat;
  out->frequency = static_cast<int32_t>(format.rate);
  return ALUT_ERROR_NO_ERROR;
}

ALboolean alutInit(int*, char**) {
  if (s_device != nullptr) return AlutFail(ALUT_ERROR_INVALID_OPERATION);
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) return AlutFail(ALUT_ERROR_OPEN_DEVICE);
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr) {
    alcCloseDevice(device);
    return AlutFail(ALUT_ERROR_CREATE_CONTEXT);
  }
  if (!alcMakeContextCurrent(context)) {
    alcDestroyContext(context);
    alcCloseDevice(device);
    return AlutFail(ALUT_ERROR_MAKE_CONTEXT_CURRENT);
  }
  // Stored last, so a failed alutInit leaves the state closed and can be tried again.
  s_device = device;
  s_context = context;
  return AL_TRUE;
}

ALboolean alutExit() {
  if (s_device == nullptr) return AlutFail(ALUT_ERROR_INVALID_OPERATION);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s_context);
  alcCloseDevice(s_device);
  s_context = nullptr;
  s_device = nullptr;
  return AL_TRUE;
}

// One atomic exchange, so an error latched by another thread cannot slip in between reading and
// clearing.
ALenum alutGetError() { return s_error.exchange(ALUT_ERROR_NO_ERROR); }

const char* alutGetErrorString(ALenum error) {
  switch (error) {
    case ALUT_ERROR_NO_ERROR: return "no error";
    case ALUT_ERROR_OUT_OF_MEMORY: return "out of memory";
    case ALUT_ERROR_INVALID_ENUM: return "invalid enumeration value";
    case ALUT_ERROR_INVALID_VALUE: return "invalid value";
    case ALUT_ERROR_INVALID_OPERATION: return "operation not allowed in the current state";
    case ALUT_ERROR_NO_CURRENT_CONTEXT: return "no current audio context";
    case ALUT_ERROR_AL_ERROR_ON_ENTRY: return "an audio library error was pending";
    case ALUT_ERROR_ALC_ERROR_ON_ENTRY: return "an audio device error was pending";
    case ALUT_ERROR_OPEN_DEVICE: return "the audio device could not be opened";
    case ALUT_ERROR_CLOSE_DEVICE: return "the audio device could not be closed";
    case ALUT_ERROR_CREATE_CONTEXT: return "the audio context could not be created";
    case ALUT_ERROR_MAKE_CONTEXT_CURRENT: return "the audio context could not be made current";
    case ALUT_ERROR_DESTROY_CONTEXT: return "the audio context could not be destroyed";
    case ALUT_ERROR_GEN_BUFFERS: return "no buffer could be made";
    case ALUT_ERROR_BUFFER_DATA: return "the buffer did not take the samples";
    case ALUT_ERROR_IO_ERROR: return "input or output error";
    case ALUT_ERROR_UNSUPPORTED_FILE_TYPE: return "not a WAV file";
    case ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE: return "unsupported sample encoding";
    case ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA: return "corrupt or truncated sound file";
    default: return "unknown error";
  }
}

ALuint alutCreateBufferFromFileImage(const ALvoid* data, ALsizei length) {
  if (ALC_CurrentContext() == nullptr) return NoBuffer(ALUT_ERROR_NO_CURRENT_CONTEXT);
  if (data == nullptr || length <= 0) return NoBuffer(ALUT_ERROR_INVALID_VALUE);
  AlutWavImage wav;
  const ALenum error = Alut_ReadWav(data, static_cast<size_t>(length), &wav);
  if (error != ALUT_ERROR_NO_ERROR) return NoBuffer(error);

  void* samples = VD_MALLOC(wav.bytes);
  std::memcpy(samples, wav.samples, wav.bytes);
  ALC_Lock lock;
  // Asked again under the lock, as the context seen at entry may have gone while the image was
  // read and copied.
  ALCcontext* c = lock.context();
  if (c == nullptr) {
    VD_FREE(samples);
    return NoBuffer(ALUT_ERROR_NO_CURRENT_CONTEXT);
  }
  // Library errors of these steps stay for the caller to see; one pending
  // from before survives when the steps succeed.
  const ALenum pending = c->error;
  // Emptied so that c->error tells of the steps below alone.
  c->error = AL_NO_ERROR;
  ALuint id = AL_NONE;
  alGenBuffers(1, &id);
  if (c->error != AL_NO_ERROR || id == AL_NONE) {
    VD_FREE(samples);
    return NoBuffer(ALUT_ERROR_GEN_BUFFERS);
  }
  alBufferData(id, wav.format, samples, static_cast<ALsizei>(wav.bytes), wav.frequency);
  // Once adopted, the copy belongs to the buffer; on the failure path it is still ours and is
  // freed here.
  if (c->error != AL_NO_ERROR || !AL_BufferAdoptData(id, samples)) {
    // Saved first because alDeleteBuffers may change the latch, and the caller should find the
    // original cause.
    const ALenum failure = c->error;
    alDeleteBuffers(1, &id);
    VD_FREE(samples);
    c->error = failure;
    return NoBuffer(ALUT_ERROR_BUFFER_DATA);
  }
  c->error = pending;
  return id;
}
