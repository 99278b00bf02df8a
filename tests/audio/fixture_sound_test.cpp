// Sounds made with sox (a 1 kHz sine at half scale, one second, as 16-bit
// mono at 44100 Hz and 8-bit stereo at 22050 Hz) played through the library
// into the WAV-file output and measured: their frequency, loudness, length
// and placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "audio/al.h"
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "audio/alut.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

namespace fixture_sound_test {

namespace {

struct Channel {
  std::vector<int16_t> samples;
};

struct Rendered {
  Channel left, right;
  std::string file;
};

// Plays the fixture on one source (set up by `configure`) until it stops,
// rendering 1600-frame blocks into a WAV file, and reads the file back.
Rendered Play(const char* fixture, const std::function<void(ALuint)>& configure) {
  static TempDir s_dir;
  static int s_count = 0;
  Rendered result;
  result.file = s_dir.File("render" + std::to_string(++s_count) + ".wav");
  test_support::ConsoleCapture log;
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::WavFile;
  choice.wavPath = result.file.c_str();
  choice.manual = true;
  ALC_SetOutput(choice);
  Alu_SetLastMixTime(0);
  Alu_SetPlayStamp(0);
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);

  const std::string image = ReadFileBytes(std::string(VD_AUDIO_FIXTURE_DIR) + "/" + fixture);
  const ALuint buffer = alutCreateBufferFromFileImage(image.data(), static_cast<ALsizei>(image.size()));
  EXPECT_NE(buffer, 0u) << alutGetErrorString(alutGetError());
  ALuint source = 0;
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  configure(source);
  alSourcePlay(source);
  int64_t clock = 1000000;
  ALint state = AL_PLAYING;
  for (int block = 0; block < 100 && state == AL_PLAYING; ++block) {
    clock += 33333;
    ALC_RenderManual(device, 1600, clock);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
  }
  EXPECT_EQ(state, AL_STOPPED);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  ALC_SetOutput(AlcOutputChoice{});

  const std::string bytes = ReadFileBytes(result.file);
  const size_t frames = bytes.size() > 44 ? (bytes.size() - 44) / 4 : 0;
  for (size_t i = 0; i < frames; ++i) {
    int16_t lr[2];
    std::memcpy(lr, bytes.data() + 44 + i * 4, 4);
    result.left.samples.push_back(lr[0]);
    result.right.samples.push_back(lr[1]);
  }
  return result;
}

// Seconds up to the last sound.
double Length(const Channel& c) {
  size_t last = 0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    if (c.samples[i] != 0) last = i + 1;
  }
  return last / 48000.0;
}

// Upward zero crossings per second while it sounds.
double Frequency(const Channel& c) {
  int crossings = 0;
  for (size_t i = 1; i < c.samples.size(); ++i) {
    if (c.samples[i - 1] < 0 && c.samples[i] >= 0) ++crossings;
  }
  return crossings / Length(c);
}

double Rms(const Channel& c) {
  const size_t n = static_cast<size_t>(Length(c) * 48000.0);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(c.samples[i]) * c.samples[i];
  return n > 0 ? std::sqrt(sum / n) : 0.0;
}

// A value of sox's "stat" report on the left channel of the file.
double SoxStat(const std::string& file, const char* label) {
  const std::string command = std::string(VD_SOX) + " \"" + file + "\" -n remix 1 stat 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[256];
  double value = -1;
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    if (std::strncmp(line, label, std::strlen(label)) == 0) value = std::atof(std::strchr(line, ':') + 1);
  }
  pclose(pipe);
  return value;
}

void Nothing(ALuint) {}

TEST(FixtureSound, Mono16PlaysAThousandHertzForOneSecond) {
  const Rendered r = Play("sine1k_mono16.wav", Nothing);
  EXPECT_NEAR(Frequency(r.left), 1000.0, 10.0);
  EXPECT_NEAR(Length(r.left), 1.0, 0.01);
  EXPECT_EQ(r.left.samples, r.right.samples);  // at the listener: both sides alike
  EXPECT_NEAR(Rms(r.left), 0.5 / std::sqrt(2.0) / std::sqrt(2.0) * 32768.0, 0.01 * 8192);
  // sox reads the file the output wrote and hears the same (its frequency
  // is a rough one, from the mean slope, which the nearest-sample steps
  // raise a little).
  EXPECT_NEAR(SoxStat(r.file, "Rough   frequency"), 1000.0, 50.0);
  EXPECT_NEAR(SoxStat(r.file, "Length (seconds)"), 1.0, 0.04);  // with the last block's silence
}

TEST(FixtureSound, HalfTheGainHalvesTheLoudness) {
  const Rendered full = Play("sine1k_mono16.wav", Nothing);
  const Rendered half = Play("sine1k_mono16.wav", [](ALuint s) { alSourcef(s, AL_GAIN, 0.5f); });
  EXPECT_NEAR(Rms(half.left) / Rms(full.left), 0.5, 0.005);
}

TEST(FixtureSound, PitchTwoDoublesTheFrequencyInHalfTheTime) {
  const Rendered r = Play("sine1k_mono16.wav", [](ALuint s) { alSourcef(s, AL_PITCH, 2.0f); });
  EXPECT_NEAR(Frequency(r.left), 2000.0, 20.0);
  EXPECT_NEAR(Length(r.left), 0.5, 0.005);
}

TEST(FixtureSound, ASourceTenUnitsRightIsOnlyOnTheRightAtATenth) {
  const Rendered near = Play("sine1k_mono16.wav", [](ALuint s) { alSource3f(s, AL_POSITION, 1, 0, 0); });
  const Rendered far = Play("sine1k_mono16.wav", [](ALuint s) {
    alDistanceModel(AL_INVERSE_DISTANCE);
    alSource3f(s, AL_POSITION, 10, 0, 0);
  });
  for (int16_t v : far.left.samples) ASSERT_EQ(v, 0);
  EXPECT_NEAR(Rms(far.right) / Rms(near.right), 0.1, 0.001);
  EXPECT_NEAR(Frequency(far.right), 1000.0, 10.0);
}

TEST(FixtureSound, Stereo8PlaysOnBothSides) {
  const Rendered r = Play("sine1k_stereo8.wav", Nothing);
  EXPECT_NEAR(Frequency(r.left), 1000.0, 10.0);
  EXPECT_NEAR(Frequency(r.right), 1000.0, 10.0);
  EXPECT_NEAR(Length(r.left), 1.0, 0.01);
  EXPECT_NEAR(Rms(r.left), 8192.0, 0.02 * 8192);  // 0.5 x 1/sqrt(2) flat gain, x 1/sqrt(2) RMS
}

}  // namespace
}  // namespace fixture_sound_test
