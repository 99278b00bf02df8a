// Streamed channels, their passes run by the test (one real-thread test at
// the end), and what a WAV file of their output shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "ogg_fixture.h"
#include "thread_nice.h"

namespace ogg_stream_test {

using namespace ogg_test;

namespace {

const int16_t* Samples(ALCcontext* context, ALuint buffer) {
  return static_cast<const int16_t*>(AL_FindBuffer(context, buffer)->data);
}

TEST_F(OggPlayer, AStreamThatEndsIsFinishedThenInactiveAndItsVoiceReleased) {
  MemorySound m(Fixture(kStereo));
  ASSERT_EQ(ogg->PlaySound(1, &m.sound, false, 0.0f, 1, -1), 0);
  SOggChannel* c = Channel(1);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsActive());
  EXPECT_EQ(c->streamState, OGG_STATE_IDLE);  // nothing until the thread's pass
  Pass(1);
  EXPECT_EQ(c->streamState, OGG_STATE_PLAYING);
  EXPECT_EQ(Get(pool[1], AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(Get(pool[1], AL_BUFFERS_QUEUED), 2);

  std::vector<int32_t> states;
  for (int i = 0; i < 100 && c->IsActive(); ++i) {
    Render(4096);
    Pass(1);
    states.push_back(c->streamState);
  }
  EXPECT_FALSE(c->IsActive());
  EXPECT_EQ(c->streamState, OGG_STATE_IDLE);
  EXPECT_EQ(Get(pool[1], AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Get(pool[1], AL_BUFFERS_QUEUED), 0);
  // Playing, then the data ended while the last buffers played, then done.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), OGG_STATE_PLAYING);
  EXPECT_EQ(states[states.size() - 2], OGG_STATE_ENDED);
  EXPECT_EQ(states.back(), OGG_STATE_IDLE);

  SAudioVoice voices[8];
  SAudioVoice* list[8];
  for (int i = 0; i < 8; ++i) {
    voices[i].sourceIndex = i;
    voices[i].active = voices[i].streamed = 1;
    list[i] = &voices[i];
  }
  ogg->Tick(list, 8);
  // Only thread 1 has started; of its channels below the voice count, only
  // channel 1 played: the voices of its stopped channels are released.
  std::vector<int> released;
  for (int i = 0; i < 8; ++i) {
    if (voices[i].active == 0) released.push_back(i);
  }
  EXPECT_EQ(released, (std::vector<int>{1, 5}));
}

TEST_F(OggPlayer, ALoopedStreamShorterThanABufferWrapsInsideEachFill) {
  MemorySound m(Fixture(kMono));
  const std::vector<int16_t> whole = Decoded(kMono);
  ASSERT_EQ(whole.size(), 4000u);
  ogg->PlaySound(2, &m.sound, true, 0.0f, 1, -1);
  Pass(2);
  SOggChannel* c = Channel(2);
  EXPECT_EQ(c->streamState, OGG_STATE_LOOPING);
  ASSERT_EQ(Get(pool[2], AL_BUFFERS_QUEUED), 2);
  for (int b = 0; b < 2; ++b) {
    ASSERT_EQ(BufferInt(c->buffers[b], AL_SIZE), OGG_BLOCK_BYTES);
    const int16_t* data = Samples(context, c->buffers[b]);
    int wrong = 0;
    for (int i = 0; i < OGG_BLOCK_BYTES / 2; ++i) wrong += data[i] != whole[(b * 8192 + i) % 4000];
    EXPECT_EQ(wrong, 0) << "buffer " << b;
  }
  // The two buffers point into the two staging halves.
  EXPECT_EQ(AL_FindBuffer(context, c->buffers[0])->data, c->halves[0]);
  EXPECT_EQ(AL_FindBuffer(context, c->buffers[1])->data, c->halves[1]);
}

TEST_F(OggPlayer, PlayOnAPlayingChannelReplacesTheStream) {
  MemorySound mono(Fixture(kMono));
  MemorySound stereo(Fixture(kStereo));
  ogg->PlaySound(3, &mono.sound, true, 0.0f, 1, -1);
  Pass(3);
  for (int i = 0; i < 30; ++i) {
    Render(4800);
    Pass(3);
  }
  SOggChannel* c = Channel(3);
  EXPECT_GT(c->buffersConsumed.load(), 0);
  ogg->PlaySound(3, &stereo.sound, false, 0.0f, 1, -1);
  Pass(3);
  EXPECT_EQ(c->sound, &stereo.sound);
  EXPECT_EQ(c->streamState, OGG_STATE_PLAYING);
  EXPECT_EQ(c->buffersConsumed.load(), 0);
  EXPECT_EQ(Get(pool[3], AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(Get(pool[3], AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(Get(pool[3], AL_SAMPLE_OFFSET), 0);
  for (ALuint buffer : c->buffers) {
    EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), 2);
    EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), 44100);
  }
  const std::vector<int16_t> whole = Decoded(kStereo);
  EXPECT_EQ(std::memcmp(Samples(context, c->buffers[0]), whole.data(), OGG_BLOCK_BYTES), 0);
}

TEST_F(OggPlayer, StopAndPlayInOneTickTheLaterWins) {
  MemorySound m(Fixture(kStereo));
  SOggChannel* c = nullptr;
  // Stop, then play: it plays.
  ogg->StopSound(0);
  ogg->PlaySound(0, &m.sound, false, 0.0f, 1, -1);
  Pass(0);
  c = Channel(0);
  EXPECT_TRUE(c->IsActive());
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_PLAYING);
  // Play again, then stop: it stops, and so does what played.
  ogg->PlaySound(0, &m.sound, true, 0.0f, 1, -1);
  ogg->StopSound(0);
  Pass(0);
  EXPECT_FALSE(c->IsActive());
  EXPECT_EQ(c->streamState, OGG_STATE_IDLE);
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Get(pool[0], AL_BUFFERS_QUEUED), 0);
  // A seek stored after the stop leaves it a stop.
  ogg->PlaySound(0, &m.sound, false, 0.0f, 1, -1);
  Pass(0);
  ogg->StopSound(0);
  ogg->SetTrackPosition(0, 1.0f);
  Pass(0);
  EXPECT_FALSE(c->IsActive());
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(OggPlayer, SeekingMovesTheStreamAndAPausedOneStaysPaused) {
  MemorySound m(Fixture(kStereo));
  const std::vector<int16_t> whole = Decoded(kStereo);
  ASSERT_EQ(whole.size(), 88200u * 2);
  // A start position seeks before the first fill.
  ogg->PlaySound(0, &m.sound, false, 1.5f, 1, -1);
  Pass(0);
  SOggChannel* c = Channel(0);
  EXPECT_FLOAT_EQ(c->seekSeconds.load(), 1.5f);
  EXPECT_EQ(std::memcmp(Samples(context, c->buffers[0]), whole.data() + 66150 * 2, OGG_BLOCK_BYTES), 0);

  for (int i = 0; i < 3; ++i) {
    Render(4800);
    Pass(0);
  }
  ogg->PauseSound(0);
  ASSERT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_PAUSED);
  ogg->SetTrackPosition(0, 0.5f);
  Pass(0);
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_PAUSED);
  EXPECT_EQ(Get(pool[0], AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(Get(pool[0], AL_SAMPLE_OFFSET), 0);
  EXPECT_EQ(c->buffersConsumed.load(), 0);
  EXPECT_FLOAT_EQ(c->seekSeconds.load(), 0.5f);
  EXPECT_EQ(std::memcmp(Samples(context, c->buffers[0]), whole.data() + 22050 * 2, OGG_BLOCK_BYTES), 0);
  Render(4800);
  EXPECT_EQ(Get(pool[0], AL_SAMPLE_OFFSET), 0);
  ogg->ResumeSound(0);
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggPlayer, APauseBeforeTheThreadTakesThePlayStartsItPaused) {
  MemorySound m(Fixture(kStereo));
  ogg->PlaySound(0, &m.sound, false, 0.0f, 1, -1);
  ogg->PauseSound(0);
  Pass(0);
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_PAUSED);
  EXPECT_EQ(Get(pool[0], AL_BUFFERS_QUEUED), 2);
  Render(4800);
  EXPECT_EQ(Get(pool[0], AL_SAMPLE_OFFSET), 0);
  ogg->ResumeSound(0);
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_PLAYING);
  Render(4800);
  EXPECT_GT(Get(pool[0], AL_SAMPLE_OFFSET), 0);

  // A resume before the pass takes the pause back.
  ogg->PlaySound(1, &m.sound, false, 0.0f, 1, -1);
  ogg->PauseSound(1);
  ogg->ResumeSound(1);
  Pass(1);
  EXPECT_EQ(Get(pool[1], AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggPlayer, TheStreamPlaysForItsOwnListeners) {
  MemorySound m(Fixture(kStereo));
  alcSetPlayMask(1);
  ogg->PlaySound(0, &m.sound, false, 0.0f, 6, -1);
  Pass(0);
  EXPECT_EQ(AL_FindSource(context, pool[0])->listenerMask, 6u);
  EXPECT_EQ(context->playMask, 1u);  // as the game left it
  ogg->PauseSound(0);
  ogg->ResumeSound(0);
  EXPECT_EQ(AL_FindSource(context, pool[0])->listenerMask, 6u);
}

TEST_F(OggPlayer, AStreamThatCannotPlayFinishesWithItsMessageAtTheNextTick) {
  MemorySound garbage(Bytes(5000, 0x33), "garbage.ogg");
  ogg->PlaySound(1, &garbage.sound, false, 0.0f, 1, -1);
  Pass(1);
  EXPECT_FALSE(Channel(1)->IsActive());
  EXPECT_FALSE(log.Has("ov_open_callbacks"));  // raised on the stream thread, printed by the tick
  ogg->Tick(nullptr, 0);
  EXPECT_TRUE(std::regex_search(log.text, std::regex("\\(1\\): ov_open_callbacks error -13\\d\n"))) << log.text;

  // A file stream whose path was never resolved is refused at once.
  std::string name = "music.ogg";
  SAudioSound unresolved;
  unresolved.fileName = name.data();
  unresolved.streamed = unresolved.compressed = 1;
  EXPECT_EQ(ogg->PlaySound(2, &unresolved, true, 0.0f, 1, -1), -1);
  EXPECT_TRUE(log.Has("COggAudio::PlaySound- could not find audio file for sound music.ogg\n"));

  // One whose file has gone, and one whose file is there.
  std::string gone = "/nonexistent/music.ogg";
  std::string there = FixturePath(kStereo);
  SAudioSound missing = unresolved;
  missing.streamPath = gone.data();
  SAudioSound present = unresolved;
  present.streamPath = there.data();
  EXPECT_EQ(ogg->PlaySound(2, &missing, false, 0.0f, 1, -1), 0);
  EXPECT_EQ(ogg->PlaySound(6, &present, false, 0.0f, 1, -1), 1);
  Pass(2);
  EXPECT_FALSE(Channel(2)->IsActive());
  EXPECT_TRUE(Channel(6)->IsActive());
  EXPECT_EQ(Get(pool[6], AL_SOURCE_STATE), AL_PLAYING);
  ogg->Tick(nullptr, 0);
  EXPECT_TRUE(log.Has("(2): Could not open Ogg file /nonexistent/music.ogg\n"));
  ogg->StopSound(6);
  Pass(6);

  EXPECT_EQ(ogg->PlaySound(kPool, &garbage.sound, false, 0.0f, 1, -1), -1);
  EXPECT_EQ(ogg->PlaySound(-1, &garbage.sound, false, 0.0f, 1, -1), -1);
}

TEST_F(OggPlayer, ALoopedStreamWithoutSamplesFinishes) {
  MemorySound empty(HeadersOnly(Fixture(kMono)));
  ogg->PlaySound(0, &empty.sound, true, 0.0f, 1, -1);
  Pass(0);  // returns: the fill does not wrap for ever
  EXPECT_FALSE(Channel(0)->IsActive());
  EXPECT_EQ(Channel(0)->streamState, OGG_STATE_IDLE);
  EXPECT_EQ(Get(pool[0], AL_BUFFERS_QUEUED), 0);
}

TEST_F(OggPlayer, ADestroyedStreamIsFreedOnceNoChannelPlaysIt) {
  // Two streams of the audio system's list, destroyed while they play.
  const Bytes stereo = Fixture(kStereo), mono = Fixture(kMono);
  std::vector<SAudioSound*>& streams = g_AudioSystem.streams;
  ASSERT_TRUE(streams.empty());
  for (const Bytes* data : {&stereo, &mono}) {
    SAudioSound* sound = new SAudioSound;
    sound->compressed = 1;
    sound->compressedData = data->data();
    sound->compressedSize = static_cast<uint32_t>(data->size());
    sound->destroyed = 1;
    streams.push_back(sound);
  }
  ogg->PlaySound(0, streams[0], true, 0.0f, 1, -1);
  const int32_t group = ogg->CreateSyncGroup(true);
  ASSERT_EQ(ogg->PlaySound(0, streams[1], true, 0.0f, 1, group), 0);
  ogg->Tick(nullptr, 0);
  EXPECT_NE(streams[0], nullptr) << "it still plays on its channel";
  EXPECT_NE(streams[1], nullptr) << "it is in a group";
  ogg->StopSound(0);
  Pass(0);
  ogg->Tick(nullptr, 0);
  EXPECT_EQ(streams[0], nullptr);
  EXPECT_NE(streams[1], nullptr);
  ogg->DestroySyncGroup(group);
  ogg->Tick(nullptr, 0);
  EXPECT_EQ(streams[1], nullptr);
  streams.clear();
}

TEST_F(OggPlayer, ShutDownClosesTheChannelsAndInitStartsOver) {
  MemorySound m(Fixture(kStereo));
  ogg->PlaySound(0, &m.sound, true, 0.0f, 1, -1);
  Pass(0);
  ogg->Shutdown();
  EXPECT_EQ(Get(pool[0], AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Get(pool[0], AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(ogg->FindChannel(0, -1), nullptr);
  EXPECT_EQ(ogg->PlaySound(0, &m.sound, true, 0.0f, 1, -1), -1);
  // Only the pool's sources are left in the context.
  int buffers = 0;
  for (const ALbuffer* b = context->bufferHead; b != nullptr; b = b->next) ++buffers;
  EXPECT_EQ(buffers, 0);
  ogg->Init(4, kPool, pool);
  EXPECT_EQ(ogg->PlaySound(4, &m.sound, true, 0.0f, 1, -1), 1);
  Pass(4);
  EXPECT_EQ(Get(pool[4], AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggPlayer, AThreadThatCannotStartIsReportedAndTriedAgain) {
  const auto saved = g_pfnThreadCreate;
  g_pfnThreadCreate = [](os::ThreadFunction, void*, int* error) -> os::ThreadHandle* {
    *error = 11;
    return nullptr;
  };
  ogg->SetManualPasses(false);
  MemorySound m(Fixture(kMono));
  EXPECT_EQ(ogg->PlaySound(0, &m.sound, false, 0.0f, 1, -1), 0);
  EXPECT_TRUE(log.Has("Error 11 creating ogg thread\n"));
  EXPECT_EQ(ogg->FindChannel(0, -1), nullptr);
  // A group without its thread has no members to take sounds.
  const int32_t group = ogg->CreateSyncGroup(false);
  EXPECT_EQ(ogg->PlaySound(0, &m.sound, false, 0.0f, 1, group), -1);
  ogg->DestroySyncGroup(group);
  EXPECT_EQ(ogg->Group(group), nullptr);
  g_pfnThreadCreate = saved;
  EXPECT_EQ(ogg->PlaySound(0, &m.sound, false, 0.0f, 1, -1), 0);
  EXPECT_NE(ogg->FindChannel(0, -1), nullptr);
}

// ---------------------------------------------------------------- through a WAV file

class OggToWav : public OggPlayer {
 public:
  void SetUp() override {
    path = dir.File("out.wav");
    Open(AlcOutputKind::WavFile, path.c_str());
  }
  // The left channel of what was written (the output is 48000 Hz stereo).
  std::vector<int16_t> Left() {
    Close();
    return audio_files::WavLeftChannel(path);
  }

  TempDir dir;
  std::string path;
};

TEST_F(OggToWav, ALoopedStreamHasNoGapAtItsSeams) {
  MemorySound m(Fixture(kMono));
  ogg->PlaySound(0, &m.sound, true, 0.0f, 1, -1);
  Pass(0);
  // 2.5 s: five loops of the 0.5 s tone and two buffer changes (a buffer
  // holds 8192 frames, 1.024 s).
  for (int i = 0; i < 100; ++i) {
    Render(1200);
    Pass(0);
  }
  const std::vector<int16_t> left = Left();
  ASSERT_EQ(left.size(), 120000u);
  // Upward zero crossings of the 440 Hz tone come every 48000 / 440 =
  // 109.1 output frames; the 8000 Hz samples are held for 6 frames each.
  std::vector<size_t> crossings;
  for (size_t i = 1; i < left.size(); ++i) {
    if (left[i - 1] < 0 && left[i] >= 0) crossings.push_back(i);
  }
  ASSERT_GE(crossings.size(), 1090u);
  for (size_t k = 1; k < crossings.size(); ++k) {
    const size_t gap = crossings[k] - crossings[k - 1];
    EXPECT_NEAR(static_cast<double>(gap), 48000.0 / 440.0, 6.5) << "at frame " << crossings[k];
  }
  EXPECT_GT(*std::max_element(left.begin(), left.end()), 8000);
}

TEST_F(OggToWav, TheTrackPositionFollowsTheFramesRendered) {
  MemorySound m(Fixture(kStereo));
  ogg->PlaySound(0, &m.sound, false, 0.25f, 1, -1);
  Pass(0);
  SOggChannel* c = Channel(0);
  for (int k = 1; k <= 30; ++k) {  // 1.5 s of the 1.75 s left
    Render(2400);
    Pass(0);
    // Buffers consumed x frames per buffer, plus the offset in the playing
    // buffer, over the rate, plus where the stream started.
    const int64_t frames = static_cast<int64_t>(c->buffersConsumed.load()) * (OGG_BLOCK_BYTES / 4) +
                           Get(pool[0], AL_SAMPLE_OFFSET);
    const double position = static_cast<double>(frames) / 44100.0 + c->seekSeconds.load();
    EXPECT_NEAR(position, 0.25 + k * 2400 / 48000.0, 0.001) << "after block " << k;
  }
}

// ---------------------------------------------------------------- real threads

// The stream and sync-group threads run on their own, a step ahead of
// ordinary threads where the machine allows it.
TEST_F(OggPlayer, TheStreamThreadsRunOnTheirOwn) {
  const int raised = RaisedNice(false);
  const int raisedBefore = ThreadsAtNice(raised);
  ogg->SetManualPasses(false);
  MemorySound m(Fixture(kMono));
  ogg->PlaySound(0, &m.sound, false, 0.0f, 1, -1);
  SOggChannel* c = Channel(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Rendering moves the source along; the thread refills and, at the end,
  // finishes the channel.
  while (c->IsActive() && std::chrono::steady_clock::now() < deadline) {
    Render(4800);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(c->IsActive());
  ogg->PlaySound(4, &m.sound, true, 0.0f, 1, -1);
  while (Get(pool[4], AL_SOURCE_STATE) != AL_PLAYING && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int32_t group = ogg->CreateSyncGroup(true);
  ogg->PlaySound(0, &m.sound, true, 0.0f, 1, group);
  ogg->StartSyncGroup(group);
  while (ogg->Group(group)->syncPosition.load() < 2 * 8192 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ogg->Group(group)->syncPosition.load(), 2 * 8192);
  if (raised < 0) EXPECT_EQ(ThreadsAtNice(raised), raisedBefore + 2) << "stream thread 0 and the group's thread";
  ogg->Shutdown();  // ends the stream thread with its looping channel, and the group
  EXPECT_EQ(Get(pool[4], AL_SOURCE_STATE), AL_STOPPED);
}

}  // namespace
}  // namespace ogg_stream_test
