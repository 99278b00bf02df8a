// Sources, buffers, the listener and the error latch.
#include <functional>
#include <string>

#include "audio_fixture.h"

namespace {

using Objects = AudioLibrary;

// One call's error and the state it leaves, for the cases below.
struct Case {
  const char* name;
  std::function<void(Objects&, ALuint source, ALuint buffer)> act;
  ALenum error;
  std::function<void(Objects&, ALuint source, ALuint buffer)> check;
};

TEST_F(Objects, CallsRecordTheirErrorAndChangeNothingElse) {
  const std::vector<int16_t> samples(500, 0);  // 1000 bytes
  const Case cases[] = {
      {"pitch 0 is kept as 0.001", [](Objects&, ALuint s, ALuint) { alSourcef(s, AL_PITCH, 0.0f); }, AL_NO_ERROR,
       [](Objects& t, ALuint s, ALuint) { EXPECT_FLOAT_EQ(t.Record(s)->pitch, 0.001f); }},
      {"negative gain", [](Objects&, ALuint s, ALuint) { alSourcef(s, AL_GAIN, -1.0f); }, AL_INVALID_VALUE,
       [](Objects& t, ALuint s, ALuint) { EXPECT_FLOAT_EQ(t.Record(s)->gain, 1.0f); }},
      {"gain NaN", [](Objects&, ALuint s, ALuint) { alSourcef(s, AL_GAIN, NAN); }, AL_INVALID_VALUE,
       [](Objects& t, ALuint s, ALuint) { EXPECT_FLOAT_EQ(t.Record(s)->gain, 1.0f); }},
      {"cone angle above 360", [](Objects&, ALuint s, ALuint) { alSourcef(s, AL_CONE_INNER_ANGLE, 361.0f); },
       AL_INVALID_VALUE, [](Objects& t, ALuint s, ALuint) { EXPECT_FLOAT_EQ(t.Record(s)->coneInnerAngle, 360.0f); }},
      {"Doppler factor above 1", [](Objects&, ALuint s, ALuint) { alSourcef(s, AL_DOPPLER_FACTOR, 1.5f); },
       AL_INVALID_VALUE, nullptr},
      {"maximum gain 1 is in range", [](Objects&, ALuint s, ALuint) { alSourcef(s, AL_MAX_GAIN, 1.0f); },
       AL_NO_ERROR, nullptr},
      {"float parameter above 0xC000", [](Objects&, ALuint s, ALuint) { alSourcef(s, AL_DISTANCE_MODEL, 1.0f); },
       AL_INVALID_ENUM, nullptr},
      {"looping 2", [](Objects&, ALuint s, ALuint) { alSourcei(s, AL_LOOPING, 2); }, AL_INVALID_VALUE,
       [](Objects& t, ALuint s, ALuint) { EXPECT_EQ(t.Record(s)->looping, 0); }},
      {"AL_BUFFER while playing",
       [](Objects&, ALuint s, ALuint b) {
         alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
         alSourcePlay(s);
         alSourcei(s, AL_BUFFER, 0);
       },
       AL_INVALID_VALUE, [](Objects& t, ALuint s, ALuint b) { EXPECT_EQ(t.Record(s)->currentBuffer, t.BufferRecord(b)); }},
      {"AL_BUFFER while paused",
       [](Objects&, ALuint s, ALuint) {
         alSourcePause(s);
         alSourcei(s, AL_BUFFER, 0);
       },
       AL_INVALID_VALUE, nullptr},
      {"1001 bytes of stereo 16-bit",
       [&samples](Objects&, ALuint, ALuint b) {
         alBufferData(b, AL_FORMAT_STEREO16, samples.data(), 1001, 44100);
       },
       AL_INVALID_VALUE, [](Objects& t, ALuint, ALuint b) { EXPECT_EQ(t.BufferRecord(b)->frames, 0u); }},
      {"1000 bytes of stereo 16-bit are 250 frames",
       [&samples](Objects&, ALuint, ALuint b) {
         alBufferData(b, AL_FORMAT_STEREO16, samples.data(), 1000, 44100);
       },
       AL_NO_ERROR,
       [&samples](Objects& t, ALuint, ALuint b) {
         EXPECT_EQ(t.BufferRecord(b)->frames, 250u);
         EXPECT_EQ(t.BufferRecord(b)->data, samples.data());  // kept, not copied
       }},
      {"quad 16-bit data", [&samples](Objects&, ALuint, ALuint b) {
         alBufferData(b, AL_FORMAT_QUAD16, samples.data(), 1000, 44100);
       },
       AL_INVALID_ENUM, nullptr},
      {"no sample memory", [](Objects&, ALuint, ALuint b) { alBufferData(b, AL_FORMAT_MONO16, nullptr, 2, 44100); },
       AL_INVALID_VALUE, nullptr},
      {"unqueue beyond processed",
       [](Objects&, ALuint s, ALuint b) {
         alSourceQueueBuffers(s, 1, &b);
         ALuint out = 0;
         alSourceUnqueueBuffers(s, 1, &out);
       },
       AL_INVALID_VALUE, [](Objects& t, ALuint s, ALuint) { EXPECT_EQ(t.Get(s, AL_BUFFERS_QUEUED), 1); }},
      {"querying no source", [](Objects&, ALuint, ALuint) {
         ALint v = 0;
         alGetSourcei(9999, AL_GAIN, &v);
       },
       AL_INVALID_NAME, nullptr},
      {"querying into nothing", [](Objects&, ALuint s, ALuint) { alGetSourcei(s, AL_LOOPING, nullptr); },
       AL_INVALID_VALUE, nullptr},
      {"an integer query of pitch", [](Objects& t, ALuint s, ALuint) { t.Get(s, AL_PITCH); }, AL_INVALID_ENUM,
       nullptr},
      {"buffer query of buffer 0", [](Objects&, ALuint, ALuint) {
         ALint v = 0;
         alGetBufferi(0, AL_SIZE, &v);
       },
       AL_INVALID_NAME, nullptr},
      {"negative listener gain", [](Objects&, ALuint, ALuint) { alListenerf(AL_GAIN, -0.5f); }, AL_INVALID_VALUE,
       [](Objects& t, ALuint, ALuint) { EXPECT_FLOAT_EQ(t.context->listenerGain, 1.0f); }},
      {"listener pitch", [](Objects&, ALuint, ALuint) { alListenerf(AL_PITCH, 1.0f); }, AL_INVALID_ENUM, nullptr},
      {"unknown distance model", [](Objects&, ALuint, ALuint) { alDistanceModel(0xD007); }, AL_INVALID_VALUE,
       [](Objects& t, ALuint, ALuint) { EXPECT_EQ(t.context->distanceModel, AL_INVERSE_DISTANCE_CLAMPED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ALuint source = Source();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    c.act(*this, source, buffer);
    EXPECT_EQ(alGetError(), c.error);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);  // read once, then cleared
    if (c.check) c.check(*this, source, buffer);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
  }
}

TEST_F(Objects, OnlyTheLatestErrorIsKept) {
  const ALuint s = Source();
  alSourcef(s, AL_GAIN, -1.0f);   // invalid value
  alSourcei(s, AL_PITCH, 1);      // invalid enum
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alcMakeContextCurrent(nullptr);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);  // no context: no error, and calls do nothing
  alSourcef(s, AL_GAIN, 0.5f);
  alcMakeContextCurrent(context);
  EXPECT_FLOAT_EQ(Record(s)->gain, 1.0f);
}

TEST_F(Objects, SourceDefaultsAndQueries) {
  const ALuint s = Source();
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(Get(s, AL_SOURCE_STATE), AL_INITIAL);
  EXPECT_EQ(Get(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
  EXPECT_EQ(Get(s, AL_MAX_DISTANCE), INT32_MAX);  // the largest float, held to the integer range
  EXPECT_EQ(Get(s, AL_CONE_OUTER_ANGLE), 360);
  EXPECT_EQ(Get(s, AL_BUFFER), 0);
  alDistanceModel(AL_LINEAR_DISTANCE);
  EXPECT_EQ(Get(s, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);  // the source's own field

  // Offsets read the current buffer's position only while playing or paused.
  const std::vector<int16_t> samples(48000, 0);
  const ALuint b = Buffer(AL_FORMAT_MONO16, samples, 24000);
  alSourcei(s, AL_BUFFER, static_cast<ALint>(b));
  alSourcef(s, AL_SEC_OFFSET, 1.5f);
  EXPECT_EQ(Record(s)->positionFrames, 36000u);
  EXPECT_EQ(Get(s, AL_SAMPLE_OFFSET), 0);  // initial
  alSourcePlay(s);
  EXPECT_EQ(Get(s, AL_SAMPLE_OFFSET), 36000);
  EXPECT_EQ(Get(s, AL_SEC_OFFSET), 1);
  ALfloat seconds = 0;
  alGetSourcef(s, AL_SEC_OFFSET, &seconds);
  EXPECT_FLOAT_EQ(seconds, 1.5f);
  alSourceStop(s);
  EXPECT_EQ(Get(s, AL_SAMPLE_OFFSET), 0);  // stopped, though the position stays
  EXPECT_EQ(Record(s)->positionFrames, 36000u);
  alSourcef(s, AL_SAMPLE_OFFSET, 1e12f);  // held to the 32-bit range
  EXPECT_EQ(Record(s)->positionFrames, 0xFFFFFFFFu);

  ALint bits = 0, channels = 0, rate = 0, size = 0;
  alGetBufferi(b, AL_BITS, &bits);
  alGetBufferi(b, AL_CHANNELS, &channels);
  alGetBufferi(b, AL_FREQUENCY, &rate);
  alGetBufferi(b, AL_SIZE, &size);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 24000);
  EXPECT_EQ(size, 96000);
  EXPECT_TRUE(alIsBuffer(b));
  EXPECT_FALSE(alIsBuffer(0));
  EXPECT_STREQ(BufferRecord(b)->name, "test");
  alBufferName(b, "snd_jump");
  EXPECT_STREQ(BufferRecord(b)->name, "snd_jump");
  alBufferName(0, "ignored");
}

TEST_F(Objects, PlayTakesThePlayMaskAndStamp) {
  const ALuint s = Source();
  alcSetPlayMask(6);
  Alu_SetPlayStamp(123456);
  alSourcePlay(s);
  EXPECT_EQ(Record(s)->listenerMask, 6u);
  EXPECT_EQ(Record(s)->playStamp, 123456);
  alSourceSetListenerMask(s, 2);
  EXPECT_EQ(Record(s)->listenerMask, 2u);

  // The listener: fv forwards to the single calls; orientation is at, then up.
  const float position[3] = {1, 2, 3};
  alListenerfv(AL_POSITION, position);
  const float orientation[6] = {0, 0, 1, 0, -1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  const float gain = 0.25f;
  alListenerfv(AL_GAIN, &gain);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FLOAT_EQ(context->listenerPosition[2], 3.0f);
  EXPECT_FLOAT_EQ(context->listenerAt[2], 1.0f);
  EXPECT_FLOAT_EQ(context->listenerUp[1], -1.0f);
  EXPECT_FLOAT_EQ(context->listenerGain, 0.25f);
}

TEST_F(Objects, QueuesCountAndStopMarksEverythingProcessed) {
  const std::vector<int16_t> samples(100, 0);
  ALuint buffers[3] = {Buffer(AL_FORMAT_MONO16, samples, 48000), 0, Buffer(AL_FORMAT_MONO16, samples, 48000)};
  const ALuint s = Source();
  alSourceQueueBuffers(s, 3, buffers);  // the zero name is skipped
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Get(s, AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(Record(s)->currentBuffer, BufferRecord(buffers[0]));
  alSourcePlay(s);
  alSourceStop(s);
  EXPECT_EQ(Get(s, AL_BUFFERS_PROCESSED), 2);
  ALuint out[2] = {};
  alSourceUnqueueBuffers(s, 2, out);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(out[0], buffers[0]);
  EXPECT_EQ(out[1], buffers[2]);
  EXPECT_EQ(Get(s, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(Record(s)->currentBuffer, nullptr);  // the unqueued head was current
}

TEST_F(Objects, ARecycledSourceKeepsItsNameAndStartsOver) {
  const std::vector<int16_t> samples(100, 0);
  const ALuint b = Buffer(AL_FORMAT_MONO16, samples, 48000);
  const ALuint first = Source();
  const ALuint s = Source();
  alSourceQueueBuffers(s, 1, &b);
  alSourcef(s, AL_GAIN, 0.25f);
  alSourcei(s, AL_LOOPING, 1);
  alSourcePlay(s);
  alDeleteSources(1, &s);
  EXPECT_EQ(Get(s, AL_SOURCE_STATE), -12345);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);

  // The deleted source let go of its buffer: it can be deleted now.
  EXPECT_EQ(BufferRecord(b)->queueOwner, nullptr);
  const ALuint again = Source();
  EXPECT_EQ(again, s);  // the most recently deleted comes back first
  EXPECT_EQ(Get(again, AL_SOURCE_STATE), AL_INITIAL);
  EXPECT_EQ(Get(again, AL_LOOPING), 0);
  EXPECT_EQ(Get(again, AL_BUFFERS_QUEUED), 0);
  EXPECT_FLOAT_EQ(Record(again)->gain, 1.0f);
  EXPECT_EQ(Source(), 3u);  // the free list is empty again
  alDeleteBuffers(1, &b);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FALSE(alIsBuffer(b));
  (void)first;
}

TEST_F(Objects, BuffersInUseRefuseDeletionNewDataAndASecondQueue) {
  const std::vector<int16_t> samples(100, 0);
  const ALuint queued = Buffer(AL_FORMAT_MONO16, samples, 48000);
  const ALuint attached = Buffer(AL_FORMAT_MONO16, samples, 48000);
  const ALuint spare = Buffer(AL_FORMAT_MONO16, samples, 48000);
  const ALuint a = Source();
  const ALuint b = Source();
  alSourceQueueBuffers(a, 1, &queued);
  alSourcei(b, AL_BUFFER, static_cast<ALint>(attached));

  const ALuint both[2] = {spare, queued};
  alDeleteBuffers(2, both);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  EXPECT_TRUE(alIsBuffer(spare));  // nothing deleted
  alDeleteBuffers(1, &attached);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  EXPECT_TRUE(alIsBuffer(attached));

  const std::vector<int16_t> other(10, 0);
  alBufferData(queued, AL_FORMAT_MONO16, other.data(), 20, 48000);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  EXPECT_EQ(BufferRecord(queued)->data, samples.data());

  const ALuint twice[2] = {spare, queued};
  alSourceQueueBuffers(b, 2, twice);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  EXPECT_EQ(Get(b, AL_BUFFERS_QUEUED), 0);  // spare was not queued either
  const ALuint repeated[2] = {spare, spare};
  alSourceQueueBuffers(b, 2, repeated);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);

  // Released, they can go.
  alSourceStop(a);
  ALuint out = 0;
  alSourceUnqueueBuffers(a, 1, &out);
  alSourcei(b, AL_BUFFER, 0);
  const ALuint all[3] = {queued, attached, spare};
  alDeleteBuffers(3, all);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FALSE(alIsBuffer(queued));
}

TEST_F(Objects, AttachingABufferSetsThePositionAndDetachingClearsTheCount) {
  const std::vector<int16_t> samples(100, 0);
  const ALuint buffer = Buffer(AL_FORMAT_MONO16, samples, 48000);
  const ALuint s = Source();
  alSourceQueueBuffers(s, 1, &buffer);
  alSourceStop(s);
  Record(s)->positionFrames = 40;
  alSourcei(s, AL_BUFFER, 0);
  EXPECT_EQ(Record(s)->positionFrames, 0u);
  EXPECT_EQ(Get(s, AL_BUFFERS_PROCESSED), 0);
  EXPECT_EQ(Get(s, AL_BUFFERS_QUEUED), 1);  // the queue stays
  Record(s)->positionFrames = 40;
  alSourcei(s, AL_BUFFER, 77);  // no such buffer: detached
  EXPECT_EQ(Get(s, AL_BUFFER), 0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

}  // namespace
