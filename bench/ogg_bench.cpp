// Decoding the 2 s stereo Ogg fixture (44100 Hz) whole, two ways: through
// the streaming path (one 16,384-byte staging half at a time, each handed to
// a library buffer as the stream threads do) and with the whole-sound
// decoder (one block, one buffer). After the runs a line gives the
// streaming path's time over the whole decode's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/al.h"
#include "audio/alc_output.h"
#include "audio/ogg_audio.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "ratio_reporter.h"

namespace {

std::vector<uint8_t> s_ogg;

struct Library {
  Library() {
    AlcOutputChoice choice;
    choice.kind = AlcOutputKind::Null;
    choice.manual = true;
    ALC_SetOutput(choice);
    device = alcOpenDevice(nullptr);
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
  }
  ~Library() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }
  ALCdevice* device;
  ALCcontext* context;
};

SAudioSound Sound() {
  SAudioSound sound;
  static char name[] = "tone1k_stereo.ogg";
  sound.fileName = name;
  sound.compressed = 1;
  sound.compressedData = s_ogg.data();
  sound.compressedSize = static_cast<uint32_t>(s_ogg.size());
  return sound;
}

void Streaming(benchmark::State& state) {
  Library library;
  SAudioSound sound = Sound();
  SOggChannel channel;
  channel.SetUp(0, 0);
  channel.sound = &sound;
  int64_t bytes = 0;
  for (auto _ : state) {
    Ogg_OpenFromMemory(&channel);
    channel.info = ov_info(&channel.decoder, -1);
    channel.stagingIndex = 0;
    for (int b = 0;; b ^= 1) {
      const int32_t n = Ogg_Fill(&channel, channel.buffers[b], false, nullptr);
      if (n == 0) break;
      bytes += n;
    }
    Ogg_CloseDecoder(&channel);
  }
  state.SetBytesProcessed(bytes);
}

void WholeSound(benchmark::State& state) {
  Library library;
  SAudioSound sound = Sound();
  int64_t bytes = 0;
  for (auto _ : state) {
    const ALuint buffer = COggAudio::DecodeSound(&sound);
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    bytes += size;
    alDeleteBuffers(1, &buffer);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(Streaming)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeSound)->Unit(benchmark::kMillisecond);

// The whole decoder's "Decoding ogg" line on every run would drown the table.
class Quiet : public tagIConsole {
 public:
  void Output(const char*, ...) override {}
};

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  std::ifstream file(VD_AUDIO_FIXTURE_DIR "/tone1k_stereo.ogg", std::ios::binary);
  s_ogg.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (s_ogg.empty()) {
    std::fprintf(stderr, "no fixture at %s\n", VD_AUDIO_FIXTURE_DIR "/tone1k_stereo.ogg");
    return 1;
  }
  Quiet quiet;
  g_RunnerLog = &quiet;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n2 s of stereo Ogg decoded: the streaming path takes %.2f x the whole-sound decode\n",
              reporter.Ratio("Streaming", "WholeSound"));
  benchmark::Shutdown();
  return 0;
}
