// The mixer: turns the playing sources of the current context into blocks of
// interleaved output samples in the device's format, and advances the
// sources by the blocks it mixed.
//
// Resampling is by nearest sample: a position in frames and a 14-bit
// fraction advance by a step of (buffer rate x pitch / device rate) x 16384
// per output frame. Sources with one channel are placed in 3-D (distance
// model, cone, Doppler, panning by direction); the others get flat gains.
// Sums are converted to 16-bit by x 32768, clamped and truncated.
//
// An output device mixes with Alu_MixAndAdvance, which holds the context
// lock "ALC" across the block and the advance, so no call can change a
// source between the two and every source advances by exactly what was
// rendered for it, with the same step.
#pragma once

#include <cstdint>

#include "audio/al_records.h"

// Renders frames sample frames into output in the device's format. Takes the
// context lock itself. With no current context, or an output channel count
// it has no loops for (other than 1, 2, 4, 6 and 8), the output is left as
// it was.
void Alu_MixBlock(ALCdevice* device, void* output, int32_t frames);
// Advances every playing source by the block Alu_MixBlock rendered for it
// (a source that block did not see moves by frames at its raw pitch); stops
// sources that run out of data and walks queues, counting processed
// buffers.
void Alu_AdvanceSources(ALCdevice* device, int32_t frames);
// Both under one hold of the context lock: what output devices call.
void Alu_MixAndAdvance(ALCdevice* device, void* output, int32_t frames);

// The gain steps, run by the block for each source it mixes: the nine output
// gains and the effective pitch.
void Alu_UpdateSourceGains3D(ALsource* source, const ALCcontext* context, const ALCdevice* device);
void Alu_UpdateSourceGainsFlat(ALsource* source, const ALCcontext* context, const ALCdevice* device);

// The step in 1/16384 frame per output frame (float arithmetic, truncated;
// held to 2^31 so that no position arithmetic overflows).
uint32_t Alu_Step(int32_t bufferFrequency, float pitch, int32_t deviceFrequency);
// The panning row of a direction (x right, z behind): 0 ahead, 128 right,
// 256 behind, 384 left.
int32_t Alu_PanningRow(float x, float z);

// The microsecond clock the mixer reads at the end of every block (and the
// audio system at each tick). Defaults to Timing_GetMicroseconds; tests and
// the manual output mode set their own.
extern int64_t (*g_pfnAluClock)();
// The clock at the end of the last block (0 until the first block, or until
// the audio system's first tick sets it). 64-bit, read and written whole.
int64_t Alu_GetLastMixTime();
void Alu_SetLastMixTime(int64_t microseconds);
// The audio system's clock at the start of its current tick; alSourcePlay
// copies it into the source, and the block starts the source that much
// later than the last block's end.
int64_t Alu_GetPlayStamp();
void Alu_SetPlayStamp(int64_t microseconds);

// ---------------------------------------------------------------- panning
// Chooses channel count, speaker map and angles from the device's format,
// applies the "layout" setting (except for mono) and fills the panning
// table. Run by alcOpenDevice.
void Alu_InitPanning(ALCdevice* device);
// Reads "<name>=<degrees>" entries, comma-separated, from `layout`, the
// text of the setting `key` (null: none), into the speaker angles (radians,
// one per speaker slot), logging unknown names and angles outside
// -180..180; then sorts the slots by angle.
void Alu_SetSpeakerArrangement(const char* key, const char* layout, int32_t* speakerMap, double* angles,
                               int32_t count);

// The library's settings lookup by section and key with a default. Nothing
// configures the library in this system: each answers with the default
// given.
const char* Alc_GetConfigString(const char* section, const char* key, const char* fallback);
bool Alc_GetConfigBool(const char* section, const char* key, bool fallback);
