// The five utility calls the sound systems use beside the library: opening
// and closing the library in one call each, their error latch, and a buffer
// made from a WAV file image in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/al.h"

constexpr ALenum ALUT_ERROR_NO_ERROR = 0;
constexpr ALenum ALUT_ERROR_OUT_OF_MEMORY = 0x200;
constexpr ALenum ALUT_ERROR_INVALID_ENUM = 0x201;
constexpr ALenum ALUT_ERROR_INVALID_VALUE = 0x202;
constexpr ALenum ALUT_ERROR_INVALID_OPERATION = 0x203;
constexpr ALenum ALUT_ERROR_NO_CURRENT_CONTEXT = 0x204;
constexpr ALenum ALUT_ERROR_AL_ERROR_ON_ENTRY = 0x205;
constexpr ALenum ALUT_ERROR_ALC_ERROR_ON_ENTRY = 0x206;
constexpr ALenum ALUT_ERROR_OPEN_DEVICE = 0x207;
constexpr ALenum ALUT_ERROR_CLOSE_DEVICE = 0x208;
constexpr ALenum ALUT_ERROR_CREATE_CONTEXT = 0x209;
constexpr ALenum ALUT_ERROR_MAKE_CONTEXT_CURRENT = 0x20A;
constexpr ALenum ALUT_ERROR_DESTROY_CONTEXT = 0x20B;
constexpr ALenum ALUT_ERROR_GEN_BUFFERS = 0x20C;
constexpr ALenum ALUT_ERROR_BUFFER_DATA = 0x20D;
constexpr ALenum ALUT_ERROR_IO_ERROR = 0x20E;
constexpr ALenum ALUT_ERROR_UNSUPPORTED_FILE_TYPE = 0x20F;
constexpr ALenum ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE = 0x210;
constexpr ALenum ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA = 0x211;

// Opens the default device (alcOpenDevice), makes a context on it and makes
// that current. The arguments are not used. False, with the error latched,
// when already open or a step fails (what was opened is closed again).
ALboolean alutInit(int* argcp, char** argv);
// Undoes alutInit: no current context, the context destroyed, the device
// closed. False (INVALID_OPERATION) when alutInit has not run.
ALboolean alutExit();
// The latest error of these calls, cleared by the reading.
ALenum alutGetError();
// A short text for an error of these calls.
const char* alutGetErrorString(ALenum error);
// A buffer holding the samples of a WAV file image: PCM 8 or 16-bit or
// 32-bit float, one or two channels, also in the extensible header. The
// samples are copied and stay with the buffer (freed when it is deleted or
// given other data), so the image may go at once. Every RIFF length is
// checked against the image. AL_NONE (0) with the error latched on failure.
ALuint alutCreateBufferFromFileImage(const ALvoid* data, ALsizei length);

// What the WAV reader finds in an image: the first data chunk's whole
// frames and their format.
struct AlutWavImage {
  const uint8_t* samples = nullptr;
  uint32_t bytes = 0;  // whole frames only
  ALenum format = 0;
  int32_t frequency = 0;
};
// Reads a WAV image without touching the library; ALUT_ERROR_NO_ERROR or
// the reason it cannot be played.
ALenum Alut_ReadWav(const void* data, size_t length, AlutWavImage* out);
