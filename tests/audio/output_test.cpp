// The output device: its ring arithmetic, SDL audio on the dummy driver, the
// null output's own clock, the WAV file, a device whose output cannot open,
// and the mixer thread's priority.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/al.h"
#include "audio/al_records.h"
#include "audio/alc_output.h"
#include "audio/alu.h"
#include "platform/audio_out.h"
#include "platform/os.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "thread_nice.h"

namespace {

TEST(Output, WholeUpdatesFitTheFreeRoom) {
  // Four updates of 1600 stereo 16-bit frames (6400 bytes) in the output.
  const struct {
    uint32_t queued;
    int32_t updates;
  } rows[] = {{25600 - 6000, 0},   // 6000 bytes free: less than one update, sleep
              {25600 - 13000, 2},  // 13000 free: two updates, 3200 frames
              {0, 4},
              {25600, 0},
              {40000, 0},  // more waiting than the ring holds
              {25600 - 6400, 1}};
  for (const auto& r : rows) {
    EXPECT_EQ(ALC_UpdatesToMix(r.queued, 6400, 4), r.updates) << r.queued;
  }
  EXPECT_EQ(ALC_UpdatesToMix(0, 0, 4), 0);
}

// Polls until the condition holds; false after the given time.
template <typename F>
bool Eventually(F condition, int64_t microseconds = 5000000) {
  const int64_t end = os::MonotonicMicroseconds() + microseconds;
  while (!condition()) {
    if (os::MonotonicMicroseconds() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct Library {
  explicit Library(const AlcOutputChoice& choice) {
    ALC_SetOutput(choice);
    Alu_SetLastMixTime(0);
    Alu_SetPlayStamp(0);
    device = alcOpenDevice(nullptr);
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
  }
  ~Library() {
    alcMakeContextCurrent(nullptr);
    if (context != nullptr) alcDestroyContext(context);
    if (device != nullptr) alcCloseDevice(device);
    ALC_SetOutput(AlcOutputChoice{});
  }
  ALCdevice* device;
  ALCcontext* context;
};

TEST(Output, SdlDummyDriverPlaysAndStopsWhileTheMixerWaitsForTheLock) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test_support::ConsoleCapture log;
  Library lib(AlcOutputChoice{});
  auto* out = dynamic_cast<ALCdevice_output*>(lib.device);
  ASSERT_NE(out, nullptr);
  ASSERT_GT(out->m_entryCount, 0);
  EXPECT_TRUE(log.Has(std::string("Unable to find output device \"null\" defaulting to \"") + out->m_entries[0].name));
  EXPECT_NE(std::strstr(out->m_entries[0].name, " via SDL"), nullptr);
  EXPECT_TRUE(out->m_playing);
  EXPECT_EQ(lib.device->frequency, 48000);

  std::vector<int16_t> samples(2 * 48000, 1000);
  ALuint buffer = 0;
  ALuint source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcePlay(source);
  ALsource* record = AL_FindSource(lib.context, source);
  ASSERT_TRUE(Eventually([&] {
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset > 0;
  }));

  // Hold "ALC" until the mixer has begun a pass (so it waits for the lock),
  // then close the device from another thread: the stop waits for that
  // block to finish.
  // With the lock held no pass can end, and the queue drains within a few
  // updates' time, so a pass that has not begun within a second has begun
  // already and waits for the lock (it counted itself just before the lock
  // was taken).
  struct Held {
    explicit Held(Mutex* m) : mutex(m) { Mutex_Lock(mutex); }
    ~Held() { Release(); }
    void Release() {
      if (mutex != nullptr) Mutex_Unlock(mutex);
      mutex = nullptr;
    }
    Mutex* mutex;
  } held(&lib.context->mutex);
  const uint32_t passes = out->m_mixPasses.load();
  Eventually([&] { return out->m_mixPasses.load() > passes; }, 1000000);
  const uint32_t before = record->positionFrames;
  CThread* mixer = out->m_mixerThread;
  std::thread closer([&] { alcCloseDevice(lib.device); });
  const bool stopAsked = Eventually([&] { return mixer->m_stop.load(); });
  EXPECT_TRUE(stopAsked);
  EXPECT_TRUE(mixer->m_running.load());  // still waiting for the lock
  held.Release();
  closer.join();
  lib.device = nullptr;
  EXPECT_GE(record->positionFrames, before + 1600);  // the waiting block was mixed and advanced
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  alSourceStop(source);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
}

TEST(Output, TheNullOutputKeepsTimeSoSoundsEnd) {
  test_support::ConsoleCapture log;
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::Null;
  Library lib(choice);
  std::vector<int16_t> samples(24000, 1000);  // half a second
  ALuint buffer = 0;
  ALuint source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), 48000, 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  const int64_t start = os::MonotonicMicroseconds();
  alSourcePlay(source);
  EXPECT_TRUE(Eventually([&] {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
  }));
  // Mixed at most four updates (133 ms) ahead of what the output played.
  EXPECT_GE(os::MonotonicMicroseconds() - start, 300000);
  // Taking the context away while the mixer runs leaves it mixing nothing.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(lib.context);
  lib.context = nullptr;
  auto* out = dynamic_cast<ALCdevice_output*>(lib.device);
  EXPECT_TRUE(out->m_mixerThread->m_running.load());
}

TEST(Output, WithoutAContextTheThreadWritesSilence) {
  TempDir dir;
  const std::string path = dir.File("thread.wav");
  test_support::ConsoleCapture log;
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::WavFile;
  choice.wavPath = path.c_str();
  Library lib(choice);
  auto* out = dynamic_cast<ALCdevice_output*>(lib.device);
  std::vector<int16_t> samples(480, 8000);
  ALuint buffer = 0;
  ALuint source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), 960, 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(source, AL_LOOPING, 1);
  alSourcePlay(source);
  ASSERT_TRUE(Eventually([&] { return out->m_mixPasses.load() >= 2; }));
  alcMakeContextCurrent(nullptr);
  const uint32_t passes = out->m_mixPasses.load();
  ASSERT_TRUE(Eventually([&] { return out->m_mixPasses.load() >= passes + 2; }));
  alcCloseDevice(lib.device);
  lib.device = nullptr;
  alcMakeContextCurrent(lib.context);

  const std::string file = ReadFileBytes(path);
  ASSERT_GT(file.size(), 44u + 2 * 6400);
  // The sound at first (the thread may have mixed a block or two before the
  // source started).
  const size_t sound = file.find_first_not_of('\0', 44);
  EXPECT_LT(sound, file.size() - 6400);
  EXPECT_EQ(file.substr(file.size() - 6400), std::string(6400, '\0'));  // then silence, not the last block again
}

TEST(Output, AnOutputThatCannotOpenStaysSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  test_support::ConsoleCapture log;
  Library lib(AlcOutputChoice{});
  auto* out = dynamic_cast<ALCdevice_output*>(lib.device);
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(log.Has("Unable to create SDL device for device \"the default output\"\n")) << log.text;
  EXPECT_FALSE(out->m_playing);
  EXPECT_EQ(out->m_mixerThread->m_hThread, nullptr);  // no mixer loop
  EXPECT_FALSE(ALC_RenderManual(lib.device, 16, 0));
  EXPECT_STREQ(alcGetString(lib.device, ALC_DEVICE_SPECIFIER), "ZIRizaDO Device");
}

TEST(Output, TheWavFileHoldsTheMixAndItsSizes) {
  TempDir dir;
  const std::string path = dir.File("mix.wav");
  test_support::ConsoleCapture log;
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::WavFile;
  choice.wavPath = path.c_str();
  choice.manual = true;
  std::vector<float> samples = {0.5f, -0.25f, 0.125f};
  {
    Library lib(choice);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, samples.data(), 8, 48000);  // one frame
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSource3f(source, AL_POSITION, 0, 0, -1);  // straight ahead: flat gains of 1/sqrt(2)
    alSourcePlay(source);
    EXPECT_TRUE(ALC_RenderManual(lib.device, 3, 1000000));
    EXPECT_TRUE(ALC_RenderManual(lib.device, 2, 1100000));
    alSourceStop(source);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
  }
  EXPECT_TRUE(log.Has("defaulting to \"" + path + " via WAV file\""));
  const std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 44u + 5 * 4);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  auto s16 = [&](size_t frame, int channel) {
    int16_t v;
    std::memcpy(&v, file.data() + 44 + frame * 4 + channel * 2, 2);
    return v;
  };
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(4), 36u + 20u);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(24), 48000u);
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 20u);
  EXPECT_EQ(s16(0, 0), 11585);  // 0.5 / sqrt(2) x 32768
  EXPECT_EQ(s16(0, 1), -5792);
  for (size_t frame = 1; frame < 5; ++frame) EXPECT_EQ(s16(frame, 0), 0);

  // A file that cannot be made: a silent device.
  log.text.clear();
  const std::string bad = dir.File("no/such/folder/mix.wav");
  choice.wavPath = bad.c_str();
  Library lib(choice);
  EXPECT_TRUE(log.Has("Unable to create WAV file device")) << log.text;
  EXPECT_FALSE(ALC_RenderManual(lib.device, 16, 0));
}

// Where a thread may be raised, the mixer thread runs as far ahead of
// ordinary threads as the most urgent level allows: on a busy machine it
// still refills the output before the output runs dry.
TEST(Output, TheMixerThreadRunsAheadOfOrdinaryThreads) {
  const int raised = RaisedNice(true);
  if (raised >= 0) GTEST_SKIP() << "this machine lets no thread of the program be raised";
  const int before = ThreadsAtNice(raised);
  test_support::ConsoleCapture log;
  AlcOutputChoice choice;
  choice.kind = AlcOutputKind::Null;
  Library lib(choice);
  auto* out = dynamic_cast<ALCdevice_output*>(lib.device);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(Eventually([&] { return out->m_mixPasses.load() > 0; }));
  EXPECT_EQ(ThreadsAtNice(raised), before + 1);
}

}  // namespace
