// The engine's audio library: its own implementation of a subset of the
// OpenAL 1.1 programming interface, under the standard's names, enumeration
// values and argument orders, plus three additions (a buffer's display name,
// a source's listener mask and the context's play mask).
//
// Conventions every caller relies on:
// - One current context (alcMakeContextCurrent). Every al* call works on it;
//   without a current context an al* call does nothing (alGetError answers
//   AL_NO_ERROR).
// - Every al* call takes the context's recursive lock "ALC" for its whole
//   run, so it may be called from any thread; the output device's mixer
//   thread takes the same lock for each block it mixes (alu.h). Nothing else
//   may be locked inside it: "ALC" is always the innermost lock.
// - A failing call records its error in the context and changes nothing
//   else; alGetError hands back the latest one and clears it.
// - The library never copies sample data: alBufferData keeps the caller's
//   pointer, and the caller keeps that memory alive and unchanged while the
//   buffer may play (until the buffer is deleted or given new data). A buffer
//   that is queued on a source, or is a source's current buffer, refuses
//   deletion and new data with AL_INVALID_OPERATION, so the mixer never reads
//   memory its owner has released.
// - Source and buffer names are 32-bit, handed out from 1 upwards.
//
// The device side (alcOpenDevice and friends) opens the output chosen with
// ALC_SetOutput (alc_output.h): SDL audio by default, or the null or WAV-file
// output.
#pragma once

#include <cstdint>

using ALboolean = uint8_t;
using ALchar = char;
using ALint = int32_t;
using ALuint = uint32_t;
using ALsizei = int32_t;
using ALenum = int32_t;
using ALfloat = float;
using ALvoid = void;

using ALCboolean = uint8_t;
using ALCchar = char;
using ALCint = int32_t;
using ALCuint = uint32_t;
using ALCsizei = int32_t;
using ALCenum = int32_t;
using ALCvoid = void;

struct ALCdevice_struct;
struct ALCcontext_struct;
using ALCdevice = ALCdevice_struct;
using ALCcontext = ALCcontext_struct;

// ---------------------------------------------------------------- values
constexpr ALboolean AL_FALSE = 0;
constexpr ALboolean AL_TRUE = 1;
constexpr ALCboolean ALC_FALSE = 0;
constexpr ALCboolean ALC_TRUE = 1;
constexpr ALenum AL_NONE = 0;

// Errors.
constexpr ALenum AL_NO_ERROR = 0;
constexpr ALenum AL_INVALID_NAME = 0xA001;
constexpr ALenum AL_INVALID_ENUM = 0xA002;
constexpr ALenum AL_INVALID_VALUE = 0xA003;
constexpr ALenum AL_INVALID_OPERATION = 0xA004;
constexpr ALenum AL_OUT_OF_MEMORY = 0xA005;

// Source parameters.
constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
constexpr ALenum AL_PITCH = 0x1003;
constexpr ALenum AL_POSITION = 0x1004;
constexpr ALenum AL_DIRECTION = 0x1005;
constexpr ALenum AL_VELOCITY = 0x1006;
constexpr ALenum AL_LOOPING = 0x1007;
constexpr ALenum AL_BUFFER = 0x1009;
constexpr ALenum AL_GAIN = 0x100A;
constexpr ALenum AL_MIN_GAIN = 0x100D;
constexpr ALenum AL_MAX_GAIN = 0x100E;
constexpr ALenum AL_ORIENTATION = 0x100F;
constexpr ALenum AL_SOURCE_STATE = 0x1010;
constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
constexpr ALenum AL_MAX_DISTANCE = 0x1023;
constexpr ALenum AL_SEC_OFFSET = 0x1024;
constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
constexpr ALenum AL_BYTE_OFFSET = 0x1026;
constexpr ALenum AL_SOURCE_TYPE = 0x1027;
constexpr ALenum AL_DOPPLER_FACTOR = 0xC000;
constexpr ALenum AL_DISTANCE_MODEL = 0xD000;

// Source states and types.
constexpr ALenum AL_INITIAL = 0x1011;
constexpr ALenum AL_PLAYING = 0x1012;
constexpr ALenum AL_PAUSED = 0x1013;
constexpr ALenum AL_STOPPED = 0x1014;
constexpr ALenum AL_STATIC = 0x1028;
constexpr ALenum AL_STREAMING = 0x1029;
constexpr ALenum AL_UNDETERMINED = 0x1030;

// Sample formats. The first eight are what alBufferData accepts; the
// multi-channel ones serve only as output formats.
constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;
constexpr ALenum AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr ALenum AL_FORMAT_QUAD16_LOKI = 0x10005;

// Buffer parameters.
constexpr ALenum AL_FREQUENCY = 0x2001;
constexpr ALenum AL_BITS = 0x2002;
constexpr ALenum AL_CHANNELS = 0x2003;
constexpr ALenum AL_SIZE = 0x2004;

// Distance models.
constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;

// Device queries.
constexpr ALCenum ALC_NO_ERROR = 0;
constexpr ALCenum ALC_DEVICE_SPECIFIER = 0x1005;
constexpr ALCenum ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr ALCenum ALC_CAPTURE_SAMPLES = 0x312;

// Channels and bytes per sample of a format (0 and 0 for an unknown one).
int32_t AL_FormatChannels(ALenum format);
int32_t AL_FormatBytes(ALenum format);

// ---------------------------------------------------------------- errors
// The error of the last failing call, cleared by the reading.
ALenum alGetError();

// ---------------------------------------------------------------- sources
// Takes n sources, the most recently deleted first (with its old name and
// every property back at its default), and writes their names to ids.
void alGenSources(ALsizei n, ALuint* ids);
// Sources among the ids go back to the free list, losing their queue and
// buffer. Names of no source are ignored.
void alDeleteSources(ALsizei n, const ALuint* ids);
// AL_SOURCE_RELATIVE and AL_LOOPING (0 or 1), AL_BUFFER (only while stopped
// or initial; 0 or an unknown name detaches).
void alSourcei(ALuint id, ALenum param, ALint value);
// The float parameters, each with its range; AL_PITCH below 0.001 is
// stored as 0.001; AL_SEC_OFFSET and AL_SAMPLE_OFFSET set the position.
void alSourcef(ALuint id, ALenum param, ALfloat value);
// AL_POSITION, AL_DIRECTION, AL_VELOCITY.
void alSource3f(ALuint id, ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alGetSourcei(ALuint id, ALenum param, ALint* out);
void alGetSourcef(ALuint id, ALenum param, ALfloat* out);
// Playing takes the context's play mask and the current play stamp (alu.h).
void alSourcePlay(ALuint id);
void alSourcePause(ALuint id);
// Stopping marks every queued buffer processed; the position stays.
void alSourceStop(ALuint id);
void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* ids);
void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* ids);
// Library addition: the source's listener mask, set directly.
void alSourceSetListenerMask(ALuint id, ALuint mask);

// ---------------------------------------------------------------- buffers
void alGenBuffers(ALsizei n, ALuint* ids);
void alDeleteBuffers(ALsizei n, const ALuint* ids);
// Keeps data (not a copy): size must be a whole number of frames of one of
// the eight accepted formats.
void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency);
void alGetBufferi(ALuint id, ALenum param, ALint* out);
ALboolean alIsBuffer(ALuint id);
// Library addition: the name the audio debug display shows for the buffer.
void alBufferName(ALuint id, const char* name);

// ---------------------------------------------------------------- listener
void alListenerf(ALenum param, ALfloat value);
void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z);
// AL_POSITION and AL_VELOCITY (3 values), AL_GAIN (1), AL_ORIENTATION (6:
// "at" then "up").
void alListenerfv(ALenum param, const ALfloat* values);
void alDistanceModel(ALenum model);
// Library addition: the mask the next alSourcePlay gives its source.
void alcSetPlayMask(ALuint mask);

// ---------------------------------------------------------------- devices
// Opens the selected output (the name is ignored), sets up its panning and
// starts its mixer. Null only when the output object cannot be made; an
// output that cannot be opened gives a device that stays silent.
ALCdevice* alcOpenDevice(const ALCchar* name);
// Stops the mixer, closes the output, frees the device.
ALCboolean alcCloseDevice(ALCdevice* device);
ALCenum alcGetError(ALCdevice* device);
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes);
// Null leaves no current context. Waits for a block being mixed to end.
ALCboolean alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice* alcGetContextsDevice(ALCcontext* context);
// Frees the context with its sources and buffers (no longer current
// afterwards); the sample memory of the buffers stays with its owners.
void alcDestroyContext(ALCcontext* context);
const ALCchar* alcGetString(ALCdevice* device, ALCenum param);
void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* out);

// Capture: the library offers no capture device.
ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint frequency, ALCenum format, ALCsizei bufferSize);
ALCboolean alcCaptureCloseDevice(ALCdevice* device);
void alcCaptureStart(ALCdevice* device);
void alcCaptureStop(ALCdevice* device);
void alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples);

// The audio debug display (core/sound_link.h declares the drawing it uses).
void AudioDebugOverlay();
