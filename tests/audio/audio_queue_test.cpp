// Buffer sounds made from script buffers, play queues and their playback
// events, and the recorder queries against a library without capture
// devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/audio_queue.h"
#include "audio_system_fixture.h"
#include "storage/buffer.h"

namespace audio_queue_test {

using namespace audio_test;

namespace {

// A fixed script buffer of `bytes` bytes, every one used, filled by `fill`.
int32_t ScriptBuffer(int32_t bytes, uint8_t fill = 0x80) {
  const int32_t index = Buffer_Create(bytes, eBuffer_Fixed, 1);
  Buffer_Standard* b = Buffer_At(index);
  // 0x80 is the middle value of unsigned 8-bit samples, so the default fill is silence in that
  // format.
  std::memset(b->GetData(), fill, static_cast<size_t>(bytes));
  // Writing through GetData does not move the used size, so it is set by hand. Sounds are measured
  // by the used size, and a buffer with none used is refused as empty.
  b->m_usedSize = bytes;
  return index;
}

// shutdown is 0 for a chunk that was played and 1 for one handed back because its queue was freed.
struct Playback {
  double queue, buffer, shutdown;
  bool operator==(const Playback&) const = default;
};
// The playback events posted so far, oldest first.
std::vector<Playback> PlaybackEvents() {
  std::vector<Playback> events;
  for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) {
    int32_t map = -1;
    // The event number is known only from running the request's callback, so requests of other
    // kinds are run as well and then skipped. No request is removed from the list.
    if (r->m_onResult(r, r->m_userData, &map) != AUDIO_PLAYBACK_EVENT) continue;
    events.push_back({MapNumber(map, "queue_id"), MapNumber(map, "buffer_id"), MapNumber(map, "queue_shutdown")});
  }
  return events;
}

class BufferSounds : public AudioSystem {
 public:
  // The script buffers go last: sounds made from them are counted in m_inUse, so the audio
  // teardown runs while the buffers still exist.
  void TearDown() override {
    AudioSystem::TearDown();
    Buffer_DeleteAll();
  }
};

TEST_F(BufferSounds, RatesClampAndLengthsFollowTheBytesUsed) {
  ASSERT_TRUE(StartDefault());
  const int32_t buffer = ScriptBuffer(1000);
  const int32_t big = ScriptBuffer(4000);
  const struct {
    // A length of 0 takes everything from the offset to the used size. Channels are 0 for mono, 1
    // for stereo and 2 for 3-D. The seconds are bytes / (bytes per sample * channels) / clamped
    // rate: 4000 bytes of 16-bit stereo are 1000 frames, one second at 1000 Hz. A rate of 96000 is
    // held to 48000, so 1000 bytes last about 0.021 s.
    int32_t buffer, format, rate, offset, length, channels;
    int32_t rateMade;
    float seconds;
  } rows[] = {
      {buffer, eBuffer_U8, 500, 0, 0, 0, 1000, 1.0f},        // 1000 bytes at 1000 Hz
      {buffer, eBuffer_U8, 96000, 0, 0, 0, 48000, 1000.0f / 48000.0f},
      {buffer, eBuffer_U8, 1000, 100, 0, 0, 1000, 0.9f},     // 900 bytes from the offset
      {buffer, eBuffer_U8, 1000, -5, 10, 2, 1000, 0.01f},    // 3-D is mono; a negative offset is 0
      {big, eBuffer_S16, 1000, 0, 0, 1, 1000, 1.0f},         // stereo 16-bit
      {big, eBuffer_U8, 1000, 0, 0, 0, 1000, 4.0f},          // mono 8-bit
  };
  for (const auto& r : rows) {
    const int32_t id = Audio_CreateBufferSound(r.buffer, r.format, r.rate, r.offset, r.length, r.channels);
    ASSERT_GE(id, AUDIO_BUFFER_SOUND_BASE) << r.rate << " " << r.offset;
    const SAudioSound* sound = Audio_GetSound(id);
    EXPECT_EQ(sound->sampleRate, r.rateMade);
    EXPECT_NEAR(sound->length, r.seconds, 1e-6) << r.rate << " " << r.offset;
    EXPECT_EQ(sound->channels, r.channels == 1 ? 2 : 1);
    ALint frequency = 0;
    // Asks the library itself, since a clamped rate in the record would not prove that the samples
    // were uploaded with it.
    alGetBufferi(static_cast<ALuint>(sound->libraryBuffer), AL_FREQUENCY, &frequency);
    EXPECT_EQ(frequency, r.rateMade);
  }
  // Six sounds, one buffer-sound slot each; the script buffers count their users.
  EXPECT_EQ(Buffer_At(buffer)->m_inUse, 4);
  EXPECT_EQ(Buffer_At(big)->m_inUse, 2);
  // Freeing answers 1 once, then 0 for the same id, as it does for a slot never used. Only the
  // first call lowers the script buffer's user count, from 4 to 3.
  EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE), 1);
  EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE), 0);
  EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + 99), 0);
  EXPECT_EQ(Buffer_At(buffer)->m_inUse, 3);
  // The freed slot is taken again first.
  EXPECT_EQ(Audio_CreateBufferSound(buffer, eBuffer_U8, 1000, 0, 0, 0), AUDIO_BUFFER_SOUND_BASE);
}

TEST_F(BufferSounds, BadArgumentsAreRefusedWithTheirMessages) {
  ASSERT_TRUE(StartDefault());
  const int32_t buffer = ScriptBuffer(1000);
  // The second buffer made, so its index is 1, the number that the expected "is empty" message
  // names.
  const int32_t empty = ScriptBuffer(10);
  Buffer_At(empty)->m_usedSize = 0;
  const struct {
    int32_t buffer, format, offset, length, channels;
    const char* message;
  } rows[] = {
      {buffer, eBuffer_S8, 0, 0, 0, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
      {77, eBuffer_U8, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 77"},
      {empty, eBuffer_U8, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer 1 is empty"},
      {buffer, eBuffer_U8, 0, 0, 3, "channels should be audio_mono, audio_stereo, or audio_3d"},
      {buffer, eBuffer_U8, 100, 1000, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 100 length 1000"},
      {buffer, eBuffer_U8, 0, 2147483647, 0, "not enough data"},
  };
  for (const auto& r : rows) {
    log.text.clear();
    RunnerError_Reset();  // each row shows its text anew, not as a repeat
    EXPECT_EQ(Audio_CreateBufferSound(r.buffer, r.format, 1000, r.offset, r.length, r.channels), -1) << r.message;
    EXPECT_TRUE(log.Has(r.message)) << log.text;
  }
  // No refused call may leave the script buffer counted as in use.
  EXPECT_EQ(Buffer_At(buffer)->m_inUse, 0);
}

class BufferSoundsToWav : public BufferSounds {
 public:
  std::vector<int16_t> Left() {
    // The sound layer is closed before the file is read, so the output is complete by then.
    // Nothing can be played after calling Left().
    Sound_LayerQuit();
    return audio_files::WavLeftChannel(path);
  }
  // Initialised after the base class, so folder already exists when the path is built.
  std::string path = folder.File("out.wav");
};

TEST_F(BufferSoundsToWav, TheSoundKeepsItsSamplesWhenTheScriptBufferIsResized) {
  ASSERT_TRUE(StartDefault(AlcOutputKind::WavFile, path.c_str()));
  // A square wave at 48000 Hz: 24 samples high, 24 low, one second.
  const int32_t buffer = Buffer_Create(96000, eBuffer_Grow, 1);
  Buffer_Standard* b = Buffer_At(buffer);
  auto* samples = reinterpret_cast<int16_t*>(b->GetData());
  for (int i = 0; i < 48000; ++i) samples[i] = (i / 24) % 2 == 0 ? 16000 : -16000;
  b->m_usedSize = 96000;
  const int32_t sound = Audio_CreateBufferSound(buffer, eBuffer_S16, 48000, 0, 0, 0);
  ASSERT_GE(sound, AUDIO_BUFFER_SOUND_BASE);
  ASSERT_GT(Audio_PlaySoundSimple(sound, 1.0, 0), 0);
  // The script grows its buffer (new storage) and overwrites it.
  ASSERT_TRUE(b->Resize(1 << 20));
  // The data pointer is fetched again because the resize may have moved the storage; samples must
  // not be used from here on. If the sound still read from the script buffer, the output would now
  // be silent.
  std::memset(Buffer_At(buffer)->GetData(), 0, 1 << 20);
  // Ten passes of 2400 frames give the 24000 frames expected below.
  for (int i = 0; i < 10; ++i) {
    Audio_Tick();
    Render(2400);
  }
  const std::vector<int16_t> left = Left();
  ASSERT_EQ(left.size(), 24000u);
  int loud = 0;
  // The first 100 frames are left out, and a sample counts as loud above a quarter of the wave's
  // 16000. More than 20000 of the remaining 23900 must pass, so a sound that falls silent partway
  // fails.
  for (size_t i = 100; i < left.size(); ++i) loud += std::abs(left[i]) > 4000 ? 1 : 0;
  EXPECT_GT(loud, 20000);
}

// ---------------------------------------------------------------- queues

TEST_F(BufferSounds, ThreeChunksPlayedGiveThreeEventsWithTheirBuffers) {
  ASSERT_TRUE(StartDefault());
  // 16-bit mono at 1000 Hz: a chunk of 100 bytes is 50 samples.
  const int32_t queue = Audio_CreatePlayQueue(eBuffer_S16, 1000, 0);
  ASSERT_EQ(queue, AUDIO_QUEUE_BASE);
  EXPECT_TRUE(log.Has("create queue 200000"));
  const int32_t chunks[] = {ScriptBuffer(100), ScriptBuffer(100), ScriptBuffer(100)};
  int32_t instance = -1;
  for (int32_t chunk : chunks) {
    const int32_t id = Audio_QueueSound(queue, chunk, 0, 0);
    ASSERT_GT(id, AUDIO_INSTANCE_BASE);
    // The first chunk has nothing to compare with; -1 marks that no instance is known yet.
    if (instance != -1) {
      EXPECT_EQ(id, instance);  // one voice for every chunk
    }
    instance = id;
  }
  EXPECT_EQ(Buffer_At(chunks[0])->m_inUse, 1);
  ASSERT_GT(Audio_PlaySoundSimple(queue, 1.0, 0), 0);
  // A queue already playing does not start again.
  EXPECT_EQ(Audio_PlaySoundSimple(queue, 1.0, 0), -1);
  // Rendering comes before the tick because the tick reports the chunks that the library has
  // finished with. There is one pass more than there are chunks.
  for (int i = 0; i < 4; ++i) {
    Render(4800);  // each chunk is 50 ms
    Audio_Tick();
  }
  // The events must come in the order in which the chunks were queued, which the vector comparison
  // checks as well.
  const std::vector<Playback> expected = {{AUDIO_QUEUE_BASE, static_cast<double>(chunks[0]), 0},
                                          {AUDIO_QUEUE_BASE, static_cast<double>(chunks[1]), 0},
                                          {AUDIO_QUEUE_BASE, static_cast<double>(chunks[2]), 0}};
  EXPECT_EQ(PlaybackEvents(), expected);
  // Every chunk's buffer sound has gone with its report.
  for (int32_t chunk : chunks) EXPECT_EQ(Buffer_At(chunk)->m_inUse, 0);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
}

TEST_F(BufferSounds, FreeingAQueueWithTwoChunksQueuedReportsThemAsAShutDown) {
  ASSERT_TRUE(StartDefault());
  const int32_t queue = Audio_CreatePlayQueue(eBuffer_U8, 1000, 1);
  const int32_t a = ScriptBuffer(100);
  const int32_t b = ScriptBuffer(200);
  ASSERT_GT(Audio_QueueSound(queue, a, 0, 0), 0);
  ASSERT_GT(Audio_QueueSound(queue, b, 0, 0), 0);
  // The queue was never played, so both chunks are still waiting. Freeing it has to report each
  // one and release its script buffer, otherwise m_inUse would stay at 1.
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  const std::vector<Playback> expected = {{AUDIO_QUEUE_BASE, static_cast<double>(a), 1},
                                          {AUDIO_QUEUE_BASE, static_cast<double>(b), 1}};
  EXPECT_EQ(PlaybackEvents(), expected);
  EXPECT_EQ(Buffer_At(a)->m_inUse, 0);
  EXPECT_EQ(Audio_GetSound(queue), nullptr);
  // The freed voice serves the next sound.
  EXPECT_GT(Audio_PlaySoundSimple(0, 1.0, 0), 0);
}

TEST_F(BufferSounds, QueueArgumentsAreCheckedInTheirOrder) {
  ASSERT_TRUE(StartDefault());
  EXPECT_EQ(Audio_CreatePlayQueue(eBuffer_U8, 1000, 5), -1);
  EXPECT_TRUE(log.Has("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"));
  // The channels are valid here and only the format is wrong, just as the call above has a valid
  // format and wrong channels, so each message has a single cause.
  EXPECT_EQ(Audio_CreatePlayQueue(eBuffer_F32, 1000, 0), -1);
  EXPECT_TRUE(log.Has("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"));
  const int32_t queue = Audio_CreatePlayQueue(eBuffer_U8, 99999, 0);
  EXPECT_EQ(Audio_GetSound(queue)->sampleRate, 48000);
  EXPECT_EQ(Audio_QueueSound(queue + 1, ScriptBuffer(10), 0, 0), -1);
  EXPECT_TRUE(log.Has("audio_queue_buffer_sound : Invalid queue id: 200001"));
  // Queueing first makes a buffer sound from the chunk. Buffer 55 does not exist, so that step
  // yields -1, and the message names this -1 rather than 55.
  EXPECT_EQ(Audio_QueueSound(queue, 55, 0, 0), -1);
  EXPECT_TRUE(log.Has("audio_queue_buffer_sound : Invalid buffer sound id: -1"));
  // The legacy system queues nothing.
  Audio_SetNewSystem(false);
  EXPECT_EQ(Audio_QueueSound(queue, ScriptBuffer(10), 0, 0), -1);
  // The new system is switched back on so that the fixture's teardown meets the state it started
  // with.
  Audio_SetNewSystem(true);
}

// ---------------------------------------------------------------- recording

TEST_F(BufferSounds, TheLibraryOffersNoRecorderSoRecordingNeverStarts) {
  ASSERT_TRUE(StartDefault());
  EXPECT_EQ(Audio_GetRecorderCount(), 0);
  // With a count of 0, index 0 still gets a message of its own, "no longer attached", while 1 and
  // -1 are "not available".
  EXPECT_EQ(Audio_GetRecorderInfo(0), -1);
  EXPECT_TRUE(log.Has("audio_get_recorder_info: device 0 no longer attached"));
  EXPECT_EQ(Audio_GetRecorderInfo(1), -1);
  EXPECT_TRUE(log.Has("audio_get_recorder_info: device 1 not available"));
  EXPECT_EQ(Audio_GetRecorderInfo(-1), -1);
  EXPECT_TRUE(log.Has("audio_get_recorder_info: device -1 not available"));
  // Starting words its refusals differently from the info query: device 0 is "not available" and 3
  // is "out of range". All of them return -1, so only the log tells the cases apart.
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_TRUE(log.Has("audio_start_recording: device 0 not available"));
  EXPECT_EQ(Audio_StartRecording(3), -1);
  EXPECT_TRUE(log.Has("audio_start_recording: device 3 out of range"));
  EXPECT_EQ(Audio_StopRecording(0), -1);
  EXPECT_TRUE(log.Has("audio_stop_recording : recorder 0 is not currently recording"));
}

}  // namespace
}  // namespace audio_queue_test
