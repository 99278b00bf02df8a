// Sync groups, their passes run by the test, and their debug display.
#include <gtest/gtest.h>

#include <cstdarg>
#include <regex>

#include "ogg_fixture.h"
#include "support/fake_debug_overlay.h"

namespace ogg_sync_test {

using namespace ogg_test;

namespace {

class OggSync : public OggPlayer {
 public:
  // Null once a finished group has been cleared by Tick, so don't keep the pointer across a Tick
  // that may end the group.
  COggSyncGroup* G(int32_t group) { return ogg->Group(group); }
  // Renders and passes until the group has handed over one more block;
  // that block and the frame it starts at.
  const int16_t* NextBlock(int32_t group, int64_t* start) {
    COggSyncGroup* g = G(group);
    const int64_t before = g->syncPosition.load();
    // A pass hands over a block only when the source has used one up, so it may take many turns.
    // The bound of 400 turns a stalled group into a failed expectation instead of a hang.
    for (int i = 0; i < 400 && g->syncPosition.load() == before; ++i) {
      Render(1200);
      ogg->RunSyncPass(group);
    }
    // Exactly one block: a step of Render that used up two would leave the caller with the wrong
    // start for the block it gets.
    EXPECT_EQ(g->syncPosition.load(), before + g->blockFrames);
    *start = before;
    // The two mix buffers alternate and mixIndex names the one to fill next, so the other was
    // handed over last. The pointer goes into the group itself: compare the block before later
    // passes overwrite it.
    return g->mix[g->mixIndex ^ 1];
  }
};

// The limits are symmetric, so the lowest result is -32767 and not -32768: a doubled -20000 gives
// -40000 and comes out as -32767. The argument is 32 bits wide so that the doubled sample arrives
// whole.
int16_t Clamped(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v); }

TEST_F(OggSync, TheThirtyThirdSoundIsRefused) {
  MemorySound m(Fixture(kMono));
  const int32_t group = ogg->CreateSyncGroup(false);
  // The value returned is the member's index in the group, 0 to 31 here; a refused sound gets -1
  // and leaves membersAdded as it was.
  for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(ogg->PlaySound(0, &m.sound, false, 0.0f, 1, group), i);
  EXPECT_FALSE(log.Has("Too many"));
  EXPECT_EQ(ogg->PlaySound(0, &m.sound, false, 0.0f, 1, group), -1);
  EXPECT_TRUE(log.Has("Too many sounds added to sync group, not adding this one.\n"));
  EXPECT_EQ(G(group)->membersAdded, 32);
  EXPECT_EQ(ogg->PlaySound(0, &m.sound, false, 0.0f, 1, group + 1), -1);  // no such group
}

TEST_F(OggSync, TwoFullScaleMembersClipAtTheLimits) {
  MemorySound m(Fixture(kStereo));
  const std::vector<int16_t> whole = Decoded(kStereo);
  const int32_t group = ogg->CreateSyncGroup(false);
  ogg->PlaySound(0, &m.sound, false, 0.0f, 1, group);
  // The same sound twice runs in step, so each mixed sample must be twice the decoded one, held to
  // the limits.
  ogg->PlaySound(0, &m.sound, false, 0.0f, 1, group);
  ogg->StartSyncGroup(group);
  EXPECT_TRUE(ogg->IsSyncGroupPlaying(group));
  // The first pass fills and queues both mix buffers before it plays the source.
  ogg->RunSyncPass(group);
  COggSyncGroup* g = G(group);
  EXPECT_EQ(g->blockFrames, 4096);
  EXPECT_EQ(Get(g->source, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(Get(g->source, AL_BUFFERS_QUEUED), 2);
  int high = 0;
  int low = 0;
  int wrong = 0;
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < OGG_BLOCK_BYTES / 2; ++i) {
      const int16_t v = g->mix[b][i];
      high += v == 32767;
      low += v == -32767;
      // A block holds 4096 stereo frames, which is 8192 samples, so sample 5 of the second block
      // is compared with whole[8197].
      wrong += v != Clamped(2 * whole[b * 8192 + i]);
    }
  }
  EXPECT_EQ(wrong, 0);
  // Without these counts a fixture too quiet to reach the limits would pass without testing the
  // clipping.
  EXPECT_GT(high, 100);
  EXPECT_GT(low, 100);
}

TEST_F(OggSync, ASilentMemberMadeAudibleFadesInAlignedWithTheGroup) {
  MemorySound x(Fixture(kMono), "x");
  MemorySound y(Fixture(kMono), "y");
  const std::vector<int16_t> a = Decoded(kMono);
  // The modulo in expectBlock relies on this length.
  ASSERT_EQ(a.size(), 4000u);
  AudioSound_SetGain(&y.sound, 0.0f);
  const int32_t group = ogg->CreateSyncGroup(true);
  ogg->PlaySound(0, &x.sound, true, 0.0f, 1, group);
  ogg->PlaySound(0, &y.sound, true, 0.0f, 1, group);
  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  COggSyncGroup* g = G(group);
  ASSERT_EQ(g->blockFrames, 8192);
  // Compares one block with the looping data, where start is the group's frame count at the
  // block's first sample. The block at 8192 begins at a[192], since 8192 % 4000 is 192, and wraps
  // twice more before its end.
  auto expectBlock = [&](const int16_t* block, int64_t start, auto expected) {
    int wrong = 0;
    for (int i = 0; i < 8192; ++i) wrong += block[i] != expected(i, a[(start + i) % 4000]);
    EXPECT_EQ(wrong, 0) << "block at " << start;
  };
  const auto alone = [](int, int16_t v) { return v; };
  expectBlock(g->mix[0], 0, alone);
  expectBlock(g->mix[1], 8192, alone);
  int64_t start = 0;
  const int16_t* block = NextBlock(group, &start);
  expectBlock(block, start, alone);
  EXPECT_EQ(g->members[1].buffersConsumed.load(), 0);  // not decoded while silent

  AudioSound_SetGain(&y.sound, 1.0f);
  // One block of fade-in: the gain rises linearly from 0 across it ...
  block = NextBlock(group, &start);
  expectBlock(block, start, [](int i, int16_t v) {
    // Same float steps as the mix, since the result is cut to an integer and another order of
    // operations could differ by one. At i = 4096 the gain is 0.5, so a sample of 1000 gives 500 +
    // 1000 = 1500.
    const float gain = 0.0f + (1.0f - 0.0f) * static_cast<float>(i) / 8192.0f;
    return static_cast<int16_t>(gain * static_cast<float>(v) + static_cast<float>(v));
  });
  EXPECT_EQ(g->members[1].buffersConsumed.load(), 1);
  // ... and then it matches the always-audible member sample for sample.
  const auto doubled = [](int, int16_t v) { return Clamped(2 * v); };
  // This also proves the alignment: y was first decoded for the block at 24576, so it had to enter
  // at sample 576 of its data, not at 0.
  for (int k = 0; k < 2; ++k) {
    block = NextBlock(group, &start);
    expectBlock(block, start, doubled);
  }
}

TEST_F(OggSync, ANonLoopingGroupEndsAMemberAtTheEndOfItsData) {
  MemorySound m(Fixture(kMono));
  const std::vector<int16_t> a = Decoded(kMono);
  const int32_t group = ogg->CreateSyncGroup(false);
  ogg->PlaySound(0, &m.sound, false, 0.0f, 1, group);
  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  COggSyncGroup* g = G(group);
  // 4000 mono samples of 2 bytes. The other 4192 samples of this block and the whole second block
  // must be silence.
  EXPECT_EQ(std::memcmp(g->mix[0], a.data(), 8000), 0);
  int loud = 0;
  for (int i = 4000; i < 8192; ++i) loud += g->mix[0][i] != 0;
  for (int i = 0; i < 8192; ++i) loud += g->mix[1][i] != 0;
  EXPECT_EQ(loud, 0);
  EXPECT_FALSE(g->members[0].IsActive());
  EXPECT_FALSE(g->members[0].decoderOpen);
}

TEST_F(OggSync, TheTrackPositionCountsTheFramesHandedOver) {
  MemorySound m(Fixture(kStereo));
  // -1 means that there is no such group; a group that exists but has not started answers 0.
  EXPECT_DOUBLE_EQ(ogg->GetSyncTrackPosition(0), -1.0);
  const int32_t group = ogg->CreateSyncGroup(true);
  ogg->PlaySound(0, &m.sound, true, 0.0f, 1, group);
  EXPECT_DOUBLE_EQ(ogg->GetSyncTrackPosition(group), 0.0);
  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  COggSyncGroup* g = G(group);
  // Two blocks of 4096 stereo frames went to the library.
  EXPECT_DOUBLE_EQ(ogg->GetSyncTrackPosition(group), 8192.0 / 44100.0);
  Render(1000);
  const ALint offset = Get(g->source, AL_SAMPLE_OFFSET);
  EXPECT_GT(offset, 0);
  // Nothing is rendered between reading the offset and asking for the position, so both see the
  // same offset.
  EXPECT_DOUBLE_EQ(ogg->GetSyncTrackPosition(group), (8192.0 + offset) / 44100.0);

  // A start while it plays is refused, with a message at the next tick.
  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  ogg->Tick(nullptr, 0);
  EXPECT_TRUE(log.Has("(0): OggSyncThread already playing, ignoring new play request\n"));

  // Run dry: the next pass refills it, plays it again and counts a restart.
  Render(48000);
  EXPECT_EQ(Get(g->source, AL_SOURCE_STATE), AL_STOPPED);
  ogg->RunSyncPass(group);
  EXPECT_EQ(Get(g->source, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(g->restarts.load(), 1);
  // Two blocks from the first pass and two from the refill.
  EXPECT_EQ(g->syncPosition.load(), 4 * 4096);

  ogg->PauseSyncGroup(group);
  // Pause and resume are only requests; the source changes state in the pass that follows.
  ogg->RunSyncPass(group);
  EXPECT_EQ(Get(g->source, AL_SOURCE_STATE), AL_PAUSED);
  ogg->ResumeSyncGroup(group);
  ogg->RunSyncPass(group);
  EXPECT_EQ(Get(g->source, AL_SOURCE_STATE), AL_PLAYING);

  ogg->StopSyncGroup(group);
  // The group reports the stop at once, while the source is stopped and emptied by the next pass.
  EXPECT_FALSE(ogg->IsSyncGroupPlaying(group));
  ogg->RunSyncPass(group);
  EXPECT_EQ(Get(g->source, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Get(g->source, AL_BUFFERS_QUEUED), 0);
  ogg->RunSyncPass(group);  // stopped and empty: no restart
  EXPECT_EQ(g->restarts.load(), 1);

  // Started again, it begins from the start.
  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  // Two fresh blocks, not added to the 16384 frames from before the stop.
  EXPECT_EQ(g->syncPosition.load(), 8192);
  EXPECT_EQ(Get(g->source, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(OggSync, AMemberOfAnotherFormatIsRefused) {
  MemorySound mono(Fixture(kMono));
  MemorySound stereo(Fixture(kStereo), "stereo.ogg");
  const std::vector<int16_t> a = Decoded(kMono);
  const int32_t group = ogg->CreateSyncGroup(true);
  ogg->PlaySound(0, &mono.sound, true, 0.0f, 1, group);
  // The check at this point uses the rate and channels stated in the sound's record, without
  // decoding.
  EXPECT_EQ(ogg->PlaySound(0, &stereo.sound, true, 0.0f, 1, group), -1);
  EXPECT_TRUE(log.Has("Sync group sound stereo.ogg has 2 channels at 44100 Hz, the group's first sound 1 at 8000 Hz: "
                      "not adding it.\n"))
      << log.text;
  EXPECT_EQ(G(group)->membersAdded, 1);

  // One that claimed the right format is found out when the group starts,
  // and left out of the mix.
  MemorySound liar(Fixture(kStereo));
  liar.sound.sampleRate = 8000;
  liar.sound.channels = 1;
  // Index 1, because the refused stereo sound took up no place.
  EXPECT_EQ(ogg->PlaySound(0, &liar.sound, true, 0.0f, 1, group), 1);
  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  COggSyncGroup* g = G(group);
  // The first member's samples come through unchanged, so nothing of the other was added and the
  // group plays on without it.
  EXPECT_EQ(std::memcmp(g->mix[0], a.data(), 8000), 0);
  EXPECT_FALSE(g->members[1].IsActive());
  EXPECT_TRUE(g->members[0].IsActive());
  ogg->Tick(nullptr, 0);
  EXPECT_TRUE(log.Has("(0): Sync group member 1 has 2 channels at 44100 Hz, the first member 1 at 8000 Hz: not mixed\n"))
      << log.text;
}

TEST_F(OggSync, AMemberThatCannotOpenEndsTheGroupAtTheNextTick) {
  MemorySound m(Fixture(kMono));
  MemorySound garbage(Bytes(4000, 0x21));
  const int32_t group = ogg->CreateSyncGroup(true);
  ogg->PlaySound(0, &m.sound, true, 0.0f, 1, group);
  garbage.sound.sampleRate = 8000;  // passes the format check when added
  ogg->PlaySound(0, &garbage.sound, true, 0.0f, 1, group);
  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  ASSERT_NE(G(group), nullptr);
  // The pass only marks the group as finished; its slot stays taken until the Tick below.
  EXPECT_NE(G(group)->finished, 0);
  ogg->Tick(nullptr, 0);
  EXPECT_EQ(G(group), nullptr);
  EXPECT_FALSE(ogg->IsSyncGroupPlaying(group));
  // Any code from -130 to -139 will do.
  EXPECT_TRUE(std::regex_search(log.text, std::regex("\\(0\\): ov_open_callbacks error -13\\d\nfailed to open stream file!")))
      << log.text;
  EXPECT_EQ(ogg->CreateSyncGroup(false), group);  // the slot is free again
}

// ---------------------------------------------------------------- debug display

struct Drawn {
  // For a rectangle, text holds its size in whole units, such as "100x14".
  float x, y;
  uint32_t colour;
  std::string text;
};
std::vector<Drawn> s_texts;
std::vector<Drawn> s_rects;

TEST_F(OggSync, TheDebugDisplayShowsTheGroupAndItsMembers) {
  // What the display drew, through the renderer stand-in's overlay (lines
  // 14 high): the texts, every one outlined in black, and the rectangles.
  auto draw = [&] {
    // The overlay keeps its calls from one drawing to the next, so they are cleared to leave just
    // this one's.
    test_support::FakeDebugOverlay::Calls().clear();
    ogg->DrawSyncDebug();
    s_texts.clear();
    s_rects.clear();
    for (const test_support::OverlayCall& c : test_support::FakeDebugOverlay::Calls()) {
      if (c.rect) {
        s_rects.push_back({c.x, c.y, c.colour,
                           std::to_string(static_cast<int>(c.width)) + "x" + std::to_string(static_cast<int>(c.height))});
      } else {
        EXPECT_EQ(c.outline, 0xFF000000u);
        s_texts.push_back({c.x, c.y, c.colour, c.text});
      }
    }
  };
  MemorySound x(Fixture(kMono), "x");
  MemorySound y(Fixture(kMono), "y");
  AudioSound_SetGain(&y.sound, 0.0f);
  const int32_t group = ogg->CreateSyncGroup(true);
  ogg->PlaySound(0, &x.sound, true, 0.0f, 1, group);
  ogg->PlaySound(0, &y.sound, true, 0.0f, 1, group);

  draw();
  EXPECT_TRUE(s_texts.empty());  // no debug group chosen
  // No group has this number, so only the count of groups is drawn.
  ogg->SetDebugGroup(3);
  draw();
  ASSERT_EQ(s_texts.size(), 1u);
  EXPECT_EQ(s_texts[0].text, "Audio Sync Count 1");

  ogg->SetDebugGroup(group);
  draw();
  // Two lines for the group, then one for each member; "2 channels" in the first counts the
  // members.
  ASSERT_EQ(s_texts.size(), 4u);
  EXPECT_EQ(s_texts[0].text, "Audio Sync Count 1 Debug 0, 2 channels, 0 fails");
  EXPECT_EQ(s_texts[1].text, "0 buffers queued");
  EXPECT_EQ(s_texts[2].colour, 0xFF00FFFFu);  // not started yet
  // Only the start is compared, as the length is not checked before the group has started.
  EXPECT_TRUE(s_texts[2].text.rfind("Channel 0 : x : 0 bytes 1 channels 8000 hz synclen ", 0) == 0) << s_texts[2].text;

  ogg->StartSyncGroup(group);
  ogg->RunSyncPass(group);
  draw();
  ASSERT_EQ(s_texts.size(), 4u);
  EXPECT_EQ(s_texts[1].text, "2 buffers queued");
  EXPECT_FLOAT_EQ(s_texts[1].y, 128.0f);
  // The first pass handed over 2 x 8192 = 16384 frames; 16384 % 4000 gives the 384 in brackets.
  EXPECT_EQ(s_texts[2].text, "Channel 0 : x : 4000 bytes 1 channels 8000 hz synclen 4000 (384)");
  EXPECT_EQ(s_texts[2].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(s_texts[2].y, 142.0f);
  EXPECT_EQ(s_texts[3].text, "Channel 1 : y : 4000 bytes 1 channels 8000 hz synclen 4000 (384)");
  // Differs from x's colour because y's gain is 0.
  EXPECT_EQ(s_texts[3].colour, 0xFF0000FFu);
  ASSERT_EQ(s_rects.size(), 3u);
  EXPECT_EQ(s_rects[0].text, "100x14");
  EXPECT_EQ(s_rects[1].colour, 0xFF0000FFu);  // the play marker, at the start of the first box
  EXPECT_FLOAT_EQ(s_rects[1].x, 10.0f);
  EXPECT_EQ(s_rects[1].text, "1x14");
  // The first box starts at 10 and is 100 wide; a gap of 5 puts the second at 115.
  EXPECT_FLOAT_EQ(s_rects[2].x, 115.0f);

  ogg->PauseSyncGroup(group);
  ogg->RunSyncPass(group);
  draw();
  EXPECT_EQ(s_texts[2].colour, 0xFFFF0000u);
}

}  // namespace
}  // namespace ogg_sync_test
