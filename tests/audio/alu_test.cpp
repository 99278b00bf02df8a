// The mixer on a set clock: placing, rendering, converting and advancing
// sources, and the gain steps.
#include <deque>
#include <functional>

#include "audio/alu_loops.h"
#include "audio_fixture.h"

namespace {

int64_t s_now = 0;
int64_t FixedClock() { return s_now; }

class Mixer : public AudioLibrary {
 public:
  void SetUp() override {
    AudioLibrary::SetUp();
    m_savedClock = g_pfnAluClock;
    g_pfnAluClock = FixedClock;
  }
  void TearDown() override {
    g_pfnAluClock = m_savedClock;
    AudioLibrary::TearDown();
  }

  // One block of interleaved stereo 16-bit output, mixed and advanced with
  // the clock at `now` when it ends.
  std::vector<int16_t> Render(int32_t frames, int64_t now) {
    s_now = now;
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0x5555);
    Alu_MixAndAdvance(device, out.data(), frames);
    return out;
  }
  // Samples kept alive for the whole test (the library keeps pointers).
  template <typename T>
  ALuint Keep(ALenum format, std::vector<T> samples, int32_t frequency) {
    auto& kept = std::get<std::deque<std::vector<T>>>(m_kept);
    kept.push_back(std::move(samples));
    return Buffer(format, kept.back(), frequency);
  }
  ALuint Playing(ALuint buffer) {
    const ALuint s = Source();
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(s);
    return s;
  }

 private:
  int64_t (*m_savedClock)() = nullptr;
  std::tuple<std::deque<std::vector<int16_t>>, std::deque<std::vector<float>>, std::deque<std::vector<uint8_t>>,
             std::deque<std::vector<double>>>
      m_kept;
};

std::vector<int16_t> Constant(size_t samples, int16_t value) { return std::vector<int16_t>(samples, value); }

// The left and right samples of output frame i.
int16_t L(const std::vector<int16_t>& out, size_t i) { return out[2 * i]; }
int16_t R(const std::vector<int16_t>& out, size_t i) { return out[2 * i + 1]; }

struct EdgeCase {
  const char* name;
  std::function<void(Mixer&)> run;
};

TEST_F(Mixer, EdgeCasesOnTheManualClock) {
  const EdgeCase cases[] = {
      {"a 44.1 kHz stereo buffer steps 15052: 1469 frames and fraction 15104 per block",
       [](Mixer& t) {
         EXPECT_EQ(Alu_Step(44100, 1.0f, 48000), 15052u);
         const ALuint s = t.Playing(t.Keep(AL_FORMAT_STEREO16, Constant(2 * 4000, 1000), 44100));
         t.Render(1600, 1000000);
         EXPECT_EQ(t.Record(s)->positionFrames, 1469u);
         EXPECT_EQ(t.Record(s)->positionFraction, 15104u);
       }},
      {"played 10 ms after the last block: starts at frame 480 and advances 1120",
       [](Mixer& t) {
         const ALuint b = t.Keep(AL_FORMAT_MONO16, Constant(48000, 16384), 48000);
         Alu_SetLastMixTime(1000000);
         Alu_SetPlayStamp(1010000);
         const ALuint s = t.Playing(b);
         const auto out = t.Render(1600, 1033333);
         EXPECT_EQ(L(out, 479), 0);
         EXPECT_EQ(R(out, 479), 0);
         EXPECT_EQ(L(out, 480), 11585);  // 0.5 x 1/sqrt(2) x 32768, truncated
         EXPECT_EQ(t.Record(s)->positionFrames, 1120u);
         EXPECT_EQ(t.Record(s)->startOffsetFrames, 1120);
         EXPECT_EQ(Alu_GetLastMixTime(), 1033333);
         // Played again at position 0 with a stamp before the last block:
         // the whole block.
         alSourceStop(s);
         alSourcef(s, AL_SAMPLE_OFFSET, 0.0f);
         alSourcePlay(s);
         const auto again = t.Render(1600, 1066666);
         EXPECT_EQ(L(again, 0), 11585);
         EXPECT_EQ(t.Record(s)->positionFrames, 1600u);
       }},
      {"a single buffer stops at its end",
       [](Mixer& t) {
         const ALuint b = t.Keep(AL_FORMAT_MONO16, Constant(1000, 16384), 48000);
         const ALuint s = t.Playing(b);
         const auto out = t.Render(1600, 1000000);
         EXPECT_NE(L(out, 999), 0);
         EXPECT_EQ(L(out, 1000), 0);
         EXPECT_EQ(t.Get(s, AL_SOURCE_STATE), AL_STOPPED);
         EXPECT_EQ(t.Record(s)->positionFrames, 0u);
         EXPECT_EQ(t.Get(s, AL_SAMPLE_OFFSET), 0);
         EXPECT_EQ(t.Record(s)->currentBuffer, t.BufferRecord(b));
       }},
      {"a queue carries the fraction into the next buffer and ends without a buffer",
       [](Mixer& t) {
         const ALuint bs[2] = {t.Keep(AL_FORMAT_MONO16, Constant(1000, 8192), 44100),
                               t.Keep(AL_FORMAT_MONO16, Constant(1000, 16384), 44100)};
         const ALuint s = t.Source();
         alSourceQueueBuffers(s, 2, bs);
         alSourcePlay(s);
         const auto out = t.Render(1600, 1000000);
         EXPECT_EQ(L(out, 1088), 5792);  // the first buffer up to position 999
         EXPECT_EQ(L(out, 1089), 11585);
         EXPECT_EQ(t.Record(s)->currentBuffer, t.BufferRecord(bs[1]));
         EXPECT_EQ(t.Record(s)->positionFrames, 469u);
         EXPECT_EQ(t.Record(s)->positionFraction, 15104u);
         EXPECT_EQ(t.Get(s, AL_BUFFERS_PROCESSED), 1);
         t.Render(1600, 1033333);
         EXPECT_EQ(t.Get(s, AL_SOURCE_STATE), AL_STOPPED);
         EXPECT_EQ(t.Record(s)->currentBuffer, nullptr);
         EXPECT_EQ(t.Get(s, AL_BUFFERS_PROCESSED), 2);
       }},
      {"a looping queue loops its current buffer",
       [](Mixer& t) {
         const ALuint bs[2] = {t.Keep(AL_FORMAT_MONO16, Constant(1000, 8192), 44100),
                               t.Keep(AL_FORMAT_MONO16, Constant(1000, 16384), 44100)};
         const ALuint s = t.Source();
         alSourceQueueBuffers(s, 2, bs);
         alSourcei(s, AL_LOOPING, 1);
         alSourcePlay(s);
         const auto out = t.Render(1600, 1000000);
         for (size_t i = 0; i < 1600; ++i) ASSERT_EQ(L(out, i), 5792) << i;
         EXPECT_EQ(t.Record(s)->currentBuffer, t.BufferRecord(bs[0]));
         EXPECT_EQ(t.Record(s)->positionFrames, 469u);
         EXPECT_EQ(t.Get(s, AL_BUFFERS_PROCESSED), 0);
       }},
      {"sums convert by x 32768, clamped and truncated",
       [](Mixer& t) {
         const ALuint s =
             t.Playing(t.Keep(AL_FORMAT_MONO_FLOAT32, std::vector<float>{1.5f, -1.5f, 0.5f, -0.99999f, NAN}, 48000));
         alSource3f(s, AL_POSITION, 1, 0, 0);  // all of it on the right
         const auto out = t.Render(5, 1000000);
         EXPECT_EQ(R(out, 0), 32767);
         EXPECT_EQ(R(out, 1), -32768);
         EXPECT_EQ(R(out, 2), 16384);
         EXPECT_EQ(R(out, 3), -32767);
         EXPECT_EQ(R(out, 4), 0);  // not a number: silence
         for (size_t i = 0; i < 4; ++i) EXPECT_EQ(L(out, i), 0);
       }},
      {"inverse distance: 0.1 at (10, 0, 0) on row 128, an even spread at the listener",
       [](Mixer& t) {
         alDistanceModel(AL_INVERSE_DISTANCE);
         const ALuint b = t.Keep(AL_FORMAT_MONO16, Constant(4800, 1000), 48000);
         const ALuint far = t.Playing(b);
         alSource3f(far, AL_POSITION, 10, 0, 0);
         const ALuint near = t.Playing(b);
         t.Render(16, 1000000);
         EXPECT_FLOAT_EQ(t.Record(far)->outputGains[0], 0.0f);
         EXPECT_FLOAT_EQ(t.Record(far)->outputGains[1], 0.1f);
         EXPECT_FLOAT_EQ(t.Record(near)->outputGains[0], 1.0f / std::sqrt(2.0f));
         EXPECT_FLOAT_EQ(t.Record(near)->outputGains[1], 1.0f / std::sqrt(2.0f));
       }},
      {"a source of listener mask 2 is silent but advances",
       [](Mixer& t) {
         alcSetPlayMask(2);
         const ALuint s = t.Playing(t.Keep(AL_FORMAT_MONO16, Constant(4800, 16384), 48000));
         alcSetPlayMask(1);
         const auto out = t.Render(1600, 1000000);
         for (int16_t v : out) ASSERT_EQ(v, 0);
         EXPECT_EQ(t.Record(s)->positionFrames, 1600u);
       }},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.run(*this);
  }
}

TEST_F(Mixer, AStartBeyondTheBlockCarriesIntoTheNextOne) {
  const ALuint b = Keep(AL_FORMAT_MONO16, Constant(48000, 16384), 48000);
  Alu_SetLastMixTime(1000000);
  Alu_SetPlayStamp(1050000);  // 2400 frames after the last block's end
  const ALuint s = Playing(b);
  const auto first = Render(1600, 1033333);
  for (int16_t v : first) ASSERT_EQ(v, 0);
  EXPECT_EQ(Record(s)->positionFrames, 0u);  // not skipped past unheard data
  const auto second = Render(1600, 1066666);
  EXPECT_EQ(L(second, 799), 0);
  EXPECT_EQ(L(second, 800), 11585);
  EXPECT_EQ(Record(s)->positionFrames, 800u);
}

// A buffer at a rate of over a billion frames a second, played hours before
// or after the last block ended: the delay in frames does not overflow.
TEST_F(Mixer, AFarStartAtAHugeRateStartsAtOnceOrWaits) {
  const ALuint b = Keep(AL_FORMAT_MONO16, Constant(4800, 16384), 1224780868);
  Alu_SetLastMixTime(10000000000);
  Alu_SetPlayStamp(1);  // hours before
  const ALuint early = Playing(b);
  EXPECT_NE(L(Render(16, 10000000000), 0), 0) << "heard from the block's first frame";
  alSourceStop(early);
  Alu_SetLastMixTime(1);
  Alu_SetPlayStamp(10000000000);  // hours after
  const ALuint late = Playing(b);
  const auto out = Render(16, 2);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(Record(late)->positionFrames, 0u);
}

TEST_F(Mixer, TheAdvanceMovesByTheStepThatRendered) {
  // A Doppler-shifted source: the position after a block is where the
  // rendering stopped, so the next block goes on from the next sample.
  std::vector<float> ramp(20000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 65536.0f;
  device->format = AL_FORMAT_STEREO_FLOAT32;  // float output shows the sample read
  const ALuint s = Playing(Keep(AL_FORMAT_MONO_FLOAT32, ramp, 48000));
  alSource3f(s, AL_POSITION, 1, 0, 0);
  alSource3f(s, AL_VELOCITY, -100, 0, 0);  // towards the listener
  std::vector<float> out(3200);
  s_now = 1000000;
  Alu_MixAndAdvance(device, out.data(), 1600);
  const float shifted = Record(s)->effectivePitch;
  EXPECT_NEAR(shifted, 343.3f / 243.3f, 1e-4);
  const uint32_t step = Alu_Step(48000, shifted, 48000);
  EXPECT_EQ(Record(s)->positionFrames, (step * 1600u) >> 14);
  EXPECT_FLOAT_EQ(out[2 * 1599 + 1] * 65536.0f, static_cast<float>((step * 1599u) >> 14));
  Alu_MixAndAdvance(device, out.data(), 1600);
  EXPECT_FLOAT_EQ(out[1] * 65536.0f, static_cast<float>((step * 1600u) >> 14));
  device->format = AL_FORMAT_STEREO16;
}

// Advancing without mixing moves every playing source by its step; one run
// past its data stops; with no current context nothing moves.
TEST_F(Mixer, AdvancingAloneMovesThePlayingSources) {
  const ALuint a = Playing(Keep(AL_FORMAT_MONO16, Constant(1000, 100), 48000));
  const ALuint b = Playing(Keep(AL_FORMAT_MONO16, Constant(1000, 100), 24000));  // half the step
  const ALuint paused = Playing(Keep(AL_FORMAT_MONO16, Constant(1000, 100), 48000));
  alSourcePause(paused);
  Alu_AdvanceSources(device, 300);
  EXPECT_EQ(Record(a)->positionFrames, 300u);
  EXPECT_EQ(Record(b)->positionFrames, 150u);
  EXPECT_EQ(Record(paused)->positionFrames, 0u);
  alcMakeContextCurrent(nullptr);
  Alu_AdvanceSources(device, 300);
  alcMakeContextCurrent(context);
  EXPECT_EQ(Record(a)->positionFrames, 300u);
  Alu_AdvanceSources(device, 800);
  EXPECT_EQ(Get(a, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Record(a)->positionFrames, 0u);
  EXPECT_EQ(Get(b, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(Record(b)->positionFrames, 550u);
}

TEST_F(Mixer, PositionsAndStepsPastTheDataStayInsideIt) {
  // Under the address checks: no read beyond a buffer however the position
  // or the pitch is set.
  const ALuint shortLoop = Keep(AL_FORMAT_MONO16, Constant(10, 16384), 48000);
  const ALuint looping = Playing(shortLoop);
  alSourcei(looping, AL_LOOPING, 1);
  alSourcef(looping, AL_PITCH, 1e30f);
  const ALuint offset = Playing(Keep(AL_FORMAT_STEREO16, Constant(20, 100), 48000));
  alSourceStop(offset);
  alSourcef(offset, AL_SAMPLE_OFFSET, 1e6f);
  alSourcePlay(offset);
  const ALuint loopedOffset = Playing(shortLoop);
  alSourcei(loopedOffset, AL_LOOPING, 1);
  alSourceStop(loopedOffset);
  alSourcef(loopedOffset, AL_SAMPLE_OFFSET, 1234567.0f);
  alSourcePlay(loopedOffset);
  ALuint empty = 0;
  alGenBuffers(1, &empty);
  const ALuint nothing = Playing(empty);
  alSourcei(nothing, AL_LOOPING, 1);

  Render(1600, 1000000);
  EXPECT_EQ(Get(looping, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_LT(Record(looping)->positionFrames, 10u);
  EXPECT_EQ(Get(offset, AL_SOURCE_STATE), AL_STOPPED);  // past its end: over
  EXPECT_EQ(Get(loopedOffset, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_LT(Record(loopedOffset)->positionFrames, 10u);
  EXPECT_EQ(Get(nothing, AL_SOURCE_STATE), AL_STOPPED);  // nothing to loop over
}

TEST_F(Mixer, ABlockReadsOneSampleLayoutAndOneQueue) {
  // A queue going from mono to stereo data: the block renders the mono
  // buffer and stops there (its loop reads mono frames only); the advance
  // moves on to the stereo buffer, which the next block renders.
  const ALuint queue[2] = {Keep(AL_FORMAT_MONO16, Constant(100, 16384), 48000),
                           Keep(AL_FORMAT_STEREO16, Constant(2 * 4800, 8192), 48000)};
  const ALuint s = Source();
  alSourceQueueBuffers(s, 2, queue);
  alSourcePlay(s);
  const auto first = Render(160, 1000000);
  EXPECT_EQ(L(first, 99), 11585);
  EXPECT_EQ(L(first, 100), 0);
  EXPECT_EQ(Record(s)->currentBuffer, BufferRecord(queue[1]));
  EXPECT_EQ(Record(s)->positionFrames, 60u);
  const auto second = Render(160, 1003333);
  EXPECT_EQ(L(second, 0), 5792);

  // A buffer attached to one source while it sits in another's queue: the
  // attached one ends with it and never walks into the other queue.
  const ALuint other[2] = {Keep(AL_FORMAT_MONO16, Constant(50, 100), 48000),
                           Keep(AL_FORMAT_MONO16, Constant(5000, 100), 48000)};
  const ALuint owner = Source();
  alSourceQueueBuffers(owner, 2, other);
  const ALuint borrower = Source();
  const ALuint own = Keep(AL_FORMAT_MONO16, Constant(50, 100), 48000);
  alSourceQueueBuffers(borrower, 1, &own);
  alSourcei(borrower, AL_BUFFER, static_cast<ALint>(other[0]));
  alSourcePlay(borrower);
  Render(160, 1006666);
  EXPECT_EQ(Get(borrower, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Record(borrower)->currentBuffer, nullptr);
  EXPECT_EQ(Get(borrower, AL_BUFFERS_PROCESSED), 0);  // no buffer of its queue was played
}

TEST_F(Mixer, FormatsWithoutLoopsStaySilent) {
  const ALuint s = Playing(Keep(AL_FORMAT_MONO_DOUBLE_EXT, std::vector<double>(4800, 0.5), 48000));
  const auto out = Render(160, 1000000);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_TRUE(log.Has("no mixing function for 8 source bytes\n"));
  EXPECT_EQ(Record(s)->positionFrames, 160u);  // still advancing

  device->format = AL_FORMAT_61CHN16;  // 7 outputs: no loops
  std::vector<int16_t> untouched(7 * 16, 0x1234);
  s_now = 2000000;
  Alu_MixBlock(device, untouched.data(), 16);
  EXPECT_TRUE(log.Has("No mixing functions for 7 destination channels\n"));
  for (int16_t v : untouched) ASSERT_EQ(v, 0x1234);
  EXPECT_EQ(Alu_GetLastMixTime(), 1000000);
  device->format = AL_FORMAT_STEREO16;

  alcMakeContextCurrent(nullptr);  // no context: the block is left as it was
  std::vector<int16_t> block(4, 0x1234);
  Alu_MixBlock(device, block.data(), 2);
  EXPECT_EQ(block[0], 0x1234);
  alcMakeContextCurrent(context);
}

TEST_F(Mixer, ThirtyLoopsSpreadTheirSourceOverTheOutputs) {
  const float gains[9] = {0.5f, 0.25f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 0.0f};
  const double v[4] = {0.5, 0.125, 0.25, -0.25};  // the samples in each type
  const uint8_t u8[4] = {192, 144, 160, 96};
  const int16_t s16[4] = {16384, 4096, 8192, -8192};
  const float f32[4] = {0.5f, 0.125f, 0.25f, -0.25f};
  for (int32_t outputs : {1, 2, 4, 6, 8}) {
    for (int32_t bytes : {1, 2, 4}) {
      for (int32_t channels : {1, 2}) {
        SCOPED_TRACE(testing::Message() << outputs << " outputs, " << bytes << " bytes, " << channels << " channels");
        const AluMixLoop loop = Alu_SelectMixLoop(outputs, bytes, channels);
        ASSERT_NE(loop, nullptr);
        ALbuffer b;
        b.data = bytes == 1 ? static_cast<const void*>(u8) : bytes == 2 ? static_cast<const void*>(s16) : f32;
        b.format = channels == 1 ? (bytes == 1 ? AL_FORMAT_MONO8 : bytes == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO_FLOAT32)
                                 : (bytes == 1 ? AL_FORMAT_STEREO8 : bytes == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO_FLOAT32);
        b.frames = static_cast<uint32_t>(4 / channels);
        std::vector<float> acc(static_cast<size_t>(outputs) * 2, 1.0f);
        AluMixJob job;
        job.out = acc.data();
        job.count = 2;
        job.buffer = &b;
        job.step = 16384;
        job.gains = gains;
        loop(job);
        for (int32_t frame = 0; frame < 2; ++frame) {
          // Mono: every output gets the sample. Stereo: left and right
          // alternate; 5.1 and 7.1 give channels 2 and 3 their middle; one
          // output sums both.
          const double l = channels == 1 ? v[frame] : v[2 * frame];
          const double r = channels == 1 ? l : v[2 * frame + 1];
          for (int32_t k = 0; k < outputs; ++k) {
            double want;
            if (channels == 1) {
              want = l * gains[k];
            } else if (outputs == 1) {
              want = (l + r) * gains[0];
            } else if ((outputs == 6 || outputs == 8) && (k == 2 || k == 3)) {
              want = (l + r) * 0.5 * gains[k];
            } else {
              want = (k % 2 == 0 ? l : r) * gains[k];
            }
            EXPECT_FLOAT_EQ(acc[static_cast<size_t>(frame * outputs + k)], static_cast<float>(1.0 + want))
                << "frame " << frame << " output " << k;
          }
        }
      }
    }
  }
  EXPECT_EQ(Alu_SelectMixLoop(3, 2, 1), nullptr);
  EXPECT_EQ(Alu_SelectMixLoop(2, 8, 1), nullptr);
  EXPECT_EQ(Alu_SelectMixLoop(2, 2, 4), nullptr);
}

TEST_F(Mixer, DistanceModelsConeAndDoppler) {
  const ALuint b = Keep(AL_FORMAT_MONO16, Constant(480, 1000), 48000);
  const struct {
    ALenum model;
    float distance, reference, maximum, rolloff;
    float volume;
  } rows[] = {
      {AL_INVERSE_DISTANCE, 10, 1, 1000, 1, 0.1f},
      {AL_INVERSE_DISTANCE, 10, 2, 1000, 0.5f, 1.0f / 3.0f},
      {AL_INVERSE_DISTANCE_CLAMPED, 10, 1, 5, 1, 0.2f},
      {AL_INVERSE_DISTANCE_CLAMPED, 10, 2, 1, 1, 1.0f},  // maximum below reference
      {AL_LINEAR_DISTANCE, 5, 1, 9, 1, 0.5f},
      {AL_LINEAR_DISTANCE, 20, 1, 9, 1, 0.0f},
      {AL_LINEAR_DISTANCE_CLAMPED, 3, 1, 9, 2, 0.5f},
      {AL_EXPONENT_DISTANCE, 4, 1, 1000, 0.5f, 0.5f},
      {AL_EXPONENT_DISTANCE_CLAMPED, 16, 1, 4, 1, 0.25f},
      {AL_NONE, 50, 1, 1000, 1, 1.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.model << std::dec << " at " << r.distance);
    alDistanceModel(r.model);
    const ALuint s = Playing(b);
    alSource3f(s, AL_POSITION, r.distance, 0, 0);
    alSourcef(s, AL_REFERENCE_DISTANCE, r.reference);
    alSourcef(s, AL_MAX_DISTANCE, r.maximum);
    alSourcef(s, AL_ROLLOFF_FACTOR, r.rolloff);
    Render(4, 1000000);
    EXPECT_NEAR(Record(s)->outputGains[1], r.volume, 1e-6);
    EXPECT_EQ(Record(s)->outputGains[0], 0.0f);
    alDeleteSources(1, &s);
  }

  // The cone: pointing away, half-way between the cone angles, then beyond.
  alDistanceModel(AL_NONE);
  const ALuint s = Playing(b);
  alSource3f(s, AL_POSITION, 1, 0, 0);
  alSourcef(s, AL_CONE_INNER_ANGLE, 60);
  alSourcef(s, AL_CONE_OUTER_ANGLE, 120);
  alSourcef(s, AL_CONE_OUTER_GAIN, 0.25f);
  alSource3f(s, AL_DIRECTION, 0, 1, 0);  // 90 degrees off the listener
  Render(4, 1000000);
  EXPECT_NEAR(Record(s)->outputGains[1], 0.625f, 1e-5);
  alSource3f(s, AL_DIRECTION, 1, 0, 0);  // straight away
  Render(4, 1000000);
  EXPECT_NEAR(Record(s)->outputGains[1], 0.25f, 1e-6);
  alSourcef(s, AL_CONE_INNER_ANGLE, 180);  // a cone of no width, met exactly
  alSourcef(s, AL_CONE_OUTER_ANGLE, 180);
  Render(4, 1000000);
  EXPECT_NEAR(Record(s)->outputGains[1], 1.0f, 1e-6);

  // Doppler: a listener moving away lowers the pitch; factor 0 turns it off.
  alSourcef(s, AL_CONE_INNER_ANGLE, 360);
  alSourcef(s, AL_CONE_OUTER_ANGLE, 360);
  alListener3f(AL_VELOCITY, -50, 0, 0);
  Render(4, 1000000);
  EXPECT_NEAR(Record(s)->effectivePitch, (343.3f - 50.0f) / 343.3f, 1e-5);
  alSourcef(s, AL_DOPPLER_FACTOR, 0);
  Render(4, 1000000);
  EXPECT_FLOAT_EQ(Record(s)->effectivePitch, 1.0f);

  // The listener's orientation: facing +x, a source at -z is on the left.
  alListener3f(AL_VELOCITY, 0, 0, 0);
  const float facingX[6] = {1, 0, 0, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, facingX);
  alSource3f(s, AL_POSITION, 0, 0, -1);
  Render(4, 1000000);
  EXPECT_NEAR(Record(s)->outputGains[0], 1.0f, 1e-6);
  EXPECT_NEAR(Record(s)->outputGains[1], 0.0f, 1e-6);
}

TEST_F(Mixer, StereoSourcesGetFlatGains) {
  const ALuint s = Playing(Keep(AL_FORMAT_STEREO16, Constant(960, 1000), 48000));
  alSourcef(s, AL_GAIN, 2.0f);  // held to the maximum gain 1
  alListenerf(AL_GAIN, 0.5f);
  Render(4, 1000000);
  EXPECT_FLOAT_EQ(Record(s)->outputGains[0], 0.5f / std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(Record(s)->outputGains[1], 0.5f / std::sqrt(2.0f));
  alSource3f(s, AL_POSITION, 7, 0, 0);  // only the direction counts
  alSourcef(s, AL_PITCH, 2.0f);
  Render(4, 1000000);
  EXPECT_FLOAT_EQ(Record(s)->outputGains[0], 0.0f);
  EXPECT_FLOAT_EQ(Record(s)->outputGains[1], 0.5f);
  EXPECT_FLOAT_EQ(Record(s)->effectivePitch, 2.0f);
}

}  // namespace
