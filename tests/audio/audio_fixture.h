// A library opened on the null output in manual mode (no mixer thread), with
// its context current, for the audio tests; and helpers to make buffers and
// sources.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/al_records.h"
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "support/console_capture.h"

class AudioLibrary : public ::testing::Test {
 public:
  void SetUp() override {
    AlcOutputChoice choice;
    choice.kind = AlcOutputKind::Null;
    choice.manual = true;
    ALC_SetOutput(choice);
    device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    Alu_SetLastMixTime(0);
    Alu_SetPlayStamp(0);
  }
  void TearDown() override {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    ALC_SetOutput(AlcOutputChoice{});
  }

  ALuint Source() {
    ALuint id = 0;
    alGenSources(1, &id);
    return id;
  }
  // A buffer over samples the test keeps (the library does not copy them).
  template <typename T>
  ALuint Buffer(ALenum format, const std::vector<T>& samples, int32_t frequency) {
    ALuint id = 0;
    alGenBuffers(1, &id);
    alBufferData(id, format, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(T)), frequency);
    return id;
  }
  ALsource* Record(ALuint source) { return AL_FindSource(context, source); }
  ALbuffer* BufferRecord(ALuint buffer) { return AL_FindBuffer(context, buffer); }
  ALint Get(ALuint source, ALenum param) {
    ALint v = -12345;
    alGetSourcei(source, param, &v);
    return v;
  }

  test_support::ConsoleCapture log;  // the runner log while the test runs
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
};
