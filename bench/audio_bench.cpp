// The mixer's block against a plain summing loop: 64 looping stereo 16-bit
// sources (44100 Hz, so every step resamples) mixed into one 1600-frame
// block of 48000 Hz stereo 16-bit output, and the same 64 streams summed
// frame by frame with two gains each into a float buffer and converted.
// After the runs a line gives the mixer's nanoseconds per output frame and
// its time over the plain loop's (the cost of resampling, gains and
// per-source bookkeeping).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/al.h"
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "core/memory_manager.h"
#include "ratio_reporter.h"

namespace {

constexpr int kSources = 64;
constexpr int kFrames = 1600;
constexpr int kBufferFrames = 44100;

std::vector<int16_t> Sine(int seed) {
  std::vector<int16_t> samples(2 * kBufferFrames);
  for (int i = 0; i < kBufferFrames; ++i) {
    const double v = std::sin(i * (0.05 + 0.001 * seed)) * 8000.0;
    samples[2 * i] = static_cast<int16_t>(v);
    samples[2 * i + 1] = static_cast<int16_t>(-v);
  }
  return samples;
}

void MixerBlock(benchmark::State& state) {
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::Null;
  choice.manual = true;
  ALC_SetOutput(choice);
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);
  std::vector<std::vector<int16_t>> data;
  for (int s = 0; s < kSources; ++s) data.push_back(Sine(s));
  std::vector<ALuint> buffers(kSources);
  std::vector<ALuint> sources(kSources);
  alGenBuffers(kSources, buffers.data());
  alGenSources(kSources, sources.data());
  for (int s = 0; s < kSources; ++s) {
    alBufferData(buffers[s], AL_FORMAT_STEREO16, data[s].data(), kBufferFrames * 4, 44100);
    alSourcei(sources[s], AL_BUFFER, static_cast<ALint>(buffers[s]));
    alSourcei(sources[s], AL_LOOPING, 1);
    alSourcef(sources[s], AL_GAIN, 0.25f);
    alSourcePlay(sources[s]);
  }
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    Alu_MixAndAdvance(device, out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

void PlainSum(benchmark::State& state) {
  std::vector<std::vector<int16_t>> data;
  for (int s = 0; s < kSources; ++s) data.push_back(Sine(s));
  std::vector<float> accumulation(2 * kFrames);
  std::vector<int16_t> out(2 * kFrames);
  const float gains[2] = {0.25f / std::sqrt(2.0f), 0.25f / std::sqrt(2.0f)};
  size_t position = 0;
  for (auto _ : state) {
    std::fill(accumulation.begin(), accumulation.end(), 0.0f);
    for (int s = 0; s < kSources; ++s) {
      const int16_t* in = data[s].data() + 2 * position;
      for (int i = 0; i < kFrames; ++i) {
        accumulation[2 * i] += in[2 * i] * (1.0f / 32768.0f) * gains[0];
        accumulation[2 * i + 1] += in[2 * i + 1] * (1.0f / 32768.0f) * gains[1];
      }
    }
    for (int i = 0; i < 2 * kFrames; ++i) {
      const float f = std::fmin(std::fmax(accumulation[i] * 32768.0f, -32768.0f), 32767.0f);
      out[i] = static_cast<int16_t>(f);
    }
    position = (position + kFrames) % (kBufferFrames - kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(MixerBlock);
BENCHMARK(PlainSum);

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto mixer = reporter.times.find("MixerBlock");
  if (mixer != reporter.times.end()) {
    std::printf("\n64 stereo 16-bit sources, one %d-frame block: mixer %.1f ns per frame, %.2f x the plain sum\n",
                kFrames, mixer->second / kFrames, reporter.Ratio("MixerBlock", "PlainSum"));
  }
  benchmark::Shutdown();
  return 0;
}
