// Sound assets from the SOND and AUDO chunks, audio groups from AGRP and
// their files: reading, refusals, loading with its progress and event,
// unloading after the fade.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "audio_system_fixture.h"
#include "core/async_request.h"

using namespace audio_test;

namespace {

// Writes v in little-endian order, lowest byte first: 1000 (0x3E8) becomes E8 03 00 00. The
// indexing is unchecked, so at + 3 must lie inside the vector.
void PutWord(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Two groups besides group 0: "music" (1) holds four uncompressed sounds,
// "voices" (2) none.
SoundImage GroupedImage() {
  SoundImage s;
  s.sounds = {SoundEntry("snd_main", 101, 0)};
  // These take sound ids 1 to 4, since snd_main is 0. Their audio indexes 0 to 3 count inside the
  // group's own file, not inside s.audio, which has a single entry for group 0.
  for (int i = 0; i < 4; ++i) s.sounds.push_back(SoundEntry("snd_group" + std::to_string(i), 101, i, 1));
  s.groups = std::vector<gamedata::OptString>{"audiogroup_default", "music", "voices"};
  s.audio = {Fixture(kWav)};
  return s;
}

std::vector<gamedata::AudioEntry> FourWavs() { return {Fixture(kWav), Fixture(kWav), Fixture(kWav), Fixture(kWav)}; }

// The asynchronous events posted so far: {event number, type, group id}.
struct Posted {
  int32_t number;
  std::string type;
  double group;
  bool operator==(const Posted&) const = default;
};
// Walks the request list from its head and runs each request's own result callback, which returns
// the event number and hands back the id of its map. Nothing is taken off the list, so a test that
// has seen its events clears them with Async_FreeAll.
std::vector<Posted> PostedEvents() {
  std::vector<Posted> events;
  for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r != nullptr; r = r->m_next) {
    int32_t map = -1;
    const int32_t number = r->m_onResult(r, r->m_userData, &map);
    events.push_back({number, MapText(map, "type"), MapNumber(map, "group_id")});
  }
  return events;
}

TEST_F(AudioSystem, SoundEntriesGiveTheirRecordsAndTheKindWordItsFlags) {
  SoundImage s;
  const struct {
    uint32_t kind;
    uint8_t streamed, compressed, decompress;
  } kinds[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {99, 1, 1, 0}, {100, 1, 1, 0}, {101, 0, 0, 0}, {102, 0, 1, 0},
               {103, 0, 0, 1}, {104, 0, 0, 0}};
  for (const auto& k : kinds) s.sounds.push_back(SoundEntry("k" + std::to_string(k.kind), k.kind, -1, 0, 0.25f));
  // An absent entry still uses up an id: the eight kinds are 0 to 7, this one is 8 and the
  // duplicate is 9, which makes the count of 10 below.
  s.sounds.push_back(std::nullopt);
  s.sounds.push_back(SoundEntry("k0", 101, -1));  // a later duplicate name
  ASSERT_TRUE(Start(s));
  ASSERT_EQ(Audio_GetSoundCount(), 10);
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const SAudioSound* sound = Audio_GetSound(static_cast<int32_t>(i));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->streamed, kinds[i].streamed) << kinds[i].kind;
    EXPECT_EQ(sound->compressed, kinds[i].compressed) << kinds[i].kind;
    EXPECT_EQ(sound->decompressOnLoad, kinds[i].decompress) << kinds[i].kind;
    EXPECT_EQ(sound->gain, 0.25f);
    EXPECT_EQ(sound->pitch, 1.0f);
    // The entries were made with audio index -1, so there is no data to measure and the length
    // stays at its unknown value.
    EXPECT_EQ(sound->length, -1.0f);
  }
  EXPECT_EQ(std::string(Audio_GetSound(1)->fileName), "k1.ogg");
  EXPECT_EQ(Audio_GetSound(8), nullptr);
  EXPECT_EQ(Audio_GetSoundName(8), nullptr);
  // Assets 0 and 9 are both called "k0"; the search answers with the later one.
  EXPECT_EQ(Audio_FindSound("k0"), 9);
  EXPECT_EQ(Audio_FindSound("k101"), 4);
  EXPECT_EQ(Audio_FindSound("nothing"), -1);
  EXPECT_STREQ(Audio_GetName(2), "k99");
}

TEST_F(AudioSystem, SoundsArePreparedFromTheirAudioEntries) {
  SoundImage s;
  // "ogg" and "decoded" share audio entry 1 and differ in their kind alone: 102 keeps the
  // compressed bytes and gets no library buffer, 103 is decoded at load and gets one. Index 7 lies
  // past the three audio entries.
  s.sounds = {SoundEntry("wav", 101, 0), SoundEntry("ogg", 102, 1), SoundEntry("decoded", 103, 1),
              SoundEntry("broken", 101, 2), SoundEntry("none", 101, 7)};
  s.audio = {Fixture(kWav), Fixture(kMono), Bytes{'n', 'o', 't', 'w', 'a', 'v'}};
  ASSERT_TRUE(Start(s));
  EXPECT_GT(Audio_GetSound(0)->libraryBuffer, 0);
  EXPECT_EQ(Audio_GetSound(1)->compressedSize, Fixture(kMono).size());
  EXPECT_EQ(Audio_GetSound(1)->libraryBuffer, 0);
  EXPECT_GT(Audio_GetSound(2)->libraryBuffer, 0);
  EXPECT_EQ(Audio_GetSound(3)->libraryBuffer, 0);  // the utility library refused it
  EXPECT_EQ(Audio_GetSound(4)->embeddedData, nullptr);
  EXPECT_NEAR(Audio_SoundLength(0), 1.0f, 1e-4);
  EXPECT_NEAR(Audio_SoundLength(1), 0.5f, 1e-4);
  EXPECT_NEAR(Audio_SoundLength(2), 0.5f, 1e-4);
  EXPECT_EQ(Audio_PlaySoundSimple(3, 1.0, 0), -1);
}

TEST_F(AudioSystem, BrokenSoundChunksFailTheWalkWithTheirReason) {
  const struct {
    const char* what;
    // A chunk's body starts with its count, followed by a table of entry offsets. Body + 4 is
    // therefore the offset of entry 0, and WordAt follows it to the entry's first word: the name
    // offset in SOND, the data length in AUDO. The AUDO count 0x40000000 is chosen because its
    // table of four-byte offsets would take 2^32 bytes, which is 0 in 32-bit arithmetic, so the
    // size check must not wrap.
    std::function<void(Bytes&)> spoil;
    const char* message;
  } rows[] = {
      {"SOND count past the chunk", [](Bytes& b) { PutWord(b, BodyOf(b, "SOND"), 1000); },
       "Broken game data in chunk SOND"},
      {"SOND entry past the image", [](Bytes& b) { PutWord(b, BodyOf(b, "SOND") + 4, static_cast<uint32_t>(b.size())); },
       "Broken game data in chunk SOND: sound 0"},
      {"SOND name that is no string", [](Bytes& b) { PutWord(b, WordAt(b, BodyOf(b, "SOND") + 4), 12); },
       "Broken game data in chunk SOND: sound 0"},
      {"AUDO count past the chunk", [](Bytes& b) { PutWord(b, BodyOf(b, "AUDO"), 0x40000000); },
       "Broken game data in chunk AUDO: 1073741824 audio entries do not fit"},
      {"AUDO entry length past the image",
       [](Bytes& b) { PutWord(b, WordAt(b, BodyOf(b, "AUDO") + 4), static_cast<uint32_t>(b.size())); },
       "Broken game data in chunk AUDO: audio entry 0"},
      {"AGRP offsets past the chunk", [](Bytes& b) { PutWord(b, BodyOf(b, "AGRP"), 7); },
       "Broken game data in chunk AGRP"},
  };
  for (const auto& r : rows) {
    SoundImage s = GroupedImage();
    Bytes bytes = s.Build();
    r.spoil(bytes);
    ExactBytes spoilt(bytes);
    // A capture of its own for each row, so that a message from an earlier row cannot satisfy this
    // one.
    test_support::ConsoleCapture walk;
    EXPECT_FALSE(LoadImage(spoilt)) << r.what;
    EXPECT_TRUE(walk.Has(r.message)) << r.what << ": " << walk.text;
    // A failed walk may leave records half read. Both calls are needed before the next row walks
    // its own image.
    ResetLoaderState();
    Audio_Install();
  }
}

TEST_F(AudioSystem, WithTheOldSystemTheChunksAreLeftToTheLegacyReaders) {
  SoundImage s = GroupedImage();
  // The walk still succeeds; the sound and group tables stay empty and no voice pool is made.
  s.newSystem = false;
  ASSERT_TRUE(Start(s));
  EXPECT_EQ(Audio_GetSoundCount(), 0);
  EXPECT_EQ(g_AudioGroups.m_count, 0);
  EXPECT_EQ(g_AudioSystem.pool, nullptr);
}

TEST_F(AudioSystem, WithoutAGroupChunkEverySoundIsInGroupZeroAndPreparedAtStart) {
  SoundImage s;
  // The entries name groups 3 and 1, but s.groups is left unset, so both records must come out
  // with group 0.
  s.sounds = {SoundEntry("a", 101, 0, 3), SoundEntry("b", 101, 0, 1)};
  s.audio = {Fixture(kWav)};
  ASSERT_TRUE(Start(s));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Audio_GetSound(i)->group, 0);
    EXPECT_GT(Audio_GetSound(i)->libraryBuffer, 0);
  }
  EXPECT_GT(Audio_PlaySoundSimple(0, 1.0, 0), 0);
}

TEST_F(AudioSystem, GroupZeroIsAlwaysLoadedAndCannotBeLoaded) {
  ASSERT_TRUE(Start(GroupedImage()));
  EXPECT_TRUE(g_AudioGroups.IsLoaded(0));
  // Load answers false for group 0 although it counts as loaded, so a false result alone does not
  // mean that the sounds are missing.
  EXPECT_FALSE(g_AudioGroups.Load(0));
  EXPECT_FALSE(g_AudioGroups.Unload(0));
  EXPECT_EQ(g_AudioGroups.GetProgress(0), 100.0);
  EXPECT_STREQ(g_AudioGroups.GetName(1), "music");
  EXPECT_STREQ(g_AudioGroups.GetName(9), "<undefined>");
  EXPECT_FALSE(g_AudioGroups.IsLoaded(1));
  EXPECT_FALSE(g_AudioGroups.Load(2));  // no sounds
  EXPECT_FALSE(g_AudioGroups.Load(5));
  // The group's sounds are not prepared and cannot play.
  EXPECT_EQ(Audio_GetSound(1)->libraryBuffer, 0);
  // The two play calls refuse with different values, -1 here and 0 from Audio_PlaySoundAt.
  // Accepted plays give ids above 0.
  EXPECT_EQ(Audio_PlaySoundSimple(1, 1.0, 0), -1);
  EXPECT_EQ(Audio_PlaySoundAt(1, 0, 0, 0, 1, 100, 1, 0, 1.0), 0);
  EXPECT_TRUE(log.Has("snd_group0: Audio Group 1 is not loaded\n"));
  EXPECT_GT(Audio_PlaySoundSimple(0, 1.0, 0), 0);
}

TEST_F(AudioSystem, BrokenGroupFilesAreRefusedAndMayBeTriedAgain) {
  ASSERT_TRUE(Start(GroupedImage()));
  // No file has been written yet, which gives the "Failed to load" message. The rows below write a
  // file that exists but is malformed and get the "Format error" message instead.
  EXPECT_FALSE(g_AudioGroups.Load(1));
  EXPECT_TRUE(log.Has("Failed to load audiogroup1.dat\n"));
  // Offsets used by the rows: the chunk's tag at 8, its size at 12, the entry count at 16 and the
  // entry offsets from 20 on. The second offset, at 24, is set to the size minus 2, so a four-byte
  // length read there would run two bytes past the end.
  const Bytes good = gamedata::AudioGroupFile(FourWavs());
  const struct {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } rows[] = {
      {"tag", [](Bytes& b) { b[8] = 'X'; }},
      {"chunk size 0", [](Bytes& b) { PutWord(b, 12, 0); }},
      {"short head", [](Bytes& b) { b.resize(12); }},
      {"chunk past the end", [](Bytes& b) { PutWord(b, 12, static_cast<uint32_t>(b.size())); }},
      {"count past the chunk", [](Bytes& b) { PutWord(b, 16, 5000); }},
      {"offset past the end", [](Bytes& b) { PutWord(b, 24, static_cast<uint32_t>(b.size()) - 2); }},
      {"length past the end", [](Bytes& b) { PutWord(b, WordAt(b, 20), static_cast<uint32_t>(b.size())); }},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 100); }},
  };
  for (const auto& r : rows) {
    Bytes bytes = good;
    r.spoil(bytes);
    WriteGameFile("audiogroup1.dat", bytes);
    // The message is compared with the whole log text, so the text of the row before has to go
    // first.
    log.text.clear();
    EXPECT_FALSE(g_AudioGroups.Load(1)) << r.what;
    EXPECT_EQ(log.text, "Format error loading audiogroup1.dat\n") << r.what;
    // A refusal must leave the group unloaded and its sounds without data pointers; that is what
    // lets the good file load at the end.
    EXPECT_EQ(g_AudioGroups.Group(1)->state, AUDIO_GROUP_UNLOADED) << r.what;
    EXPECT_EQ(Audio_GetSound(1)->embeddedData, nullptr) << r.what;
  }
  WriteGameFile("audiogroup1.dat", good);
  EXPECT_TRUE(g_AudioGroups.Load(1));
}

TEST_F(AudioSystem, AGroupLoadsStepByStepAndPostsItsEventOnce) {
  ASSERT_TRUE(Start(GroupedImage()));
  WriteGameFile("audiogroup1.dat", gamedata::AudioGroupFile(FourWavs()));
  ASSERT_TRUE(g_AudioGroups.Load(1));
  EXPECT_TRUE(log.Has("Audio group 1 -> Loading...\n"));
  EXPECT_FALSE(g_AudioGroups.Load(1));  // already loading
  // Each step prepares one of the four sounds, worth 25 percent. The loop body runs after the
  // first three steps (25, 50, 75); the fourth step returns false, so 100 is read after the loop.
  std::vector<double> progress = {g_AudioGroups.GetProgress(1)};
  while (g_AudioGroups.StepLoader(1)) progress.push_back(g_AudioGroups.GetProgress(1));
  progress.push_back(g_AudioGroups.GetProgress(1));
  EXPECT_EQ(progress, (std::vector<double>{0, 25, 50, 75, 100}));
  // Preparing every sound does not finish the load. The next Audio_Tick marks the group loaded and
  // posts the event, so progress can be 100 while IsLoaded is still false.
  EXPECT_FALSE(g_AudioGroups.IsLoaded(1));
  EXPECT_TRUE(PostedEvents().empty());
  Audio_Tick();
  EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
  EXPECT_TRUE(log.Has("Audio group 1 -> Loaded\n"));
  // A second tick after loading, to show that the event is not posted again.
  Audio_Tick();
  EXPECT_EQ(PostedEvents(), (std::vector<Posted>{{72, "audiogroup_load", 1.0}}));
  EXPECT_EQ(g_AudioGroups.GetProgress(1), 100.0);
  for (int i = 1; i <= 4; ++i) EXPECT_GT(Audio_GetSound(i)->libraryBuffer, 0);
  EXPECT_GT(Audio_PlaySoundSimple(3, 1.0, 0), 0);
  Async_FreeAll();
}

TEST_F(AudioSystem, UnloadingWaitsForTheFadeThenFreesTheGroupsData) {
  ASSERT_TRUE(Start(GroupedImage()));
  WriteGameFile("audiogroup1.dat", gamedata::AudioGroupFile(FourWavs()));
  ASSERT_TRUE(g_AudioGroups.Load(1));
  // The work is done in the condition; each call prepares one more sound.
  while (g_AudioGroups.StepLoader(1)) {
  }
  Audio_Tick();
  Async_FreeAll();
  // One sound plays alone, the other one on an emitter and then finishes
  // there (its source keeps the buffer).
  const int32_t id = Audio_PlaySoundSimple(1, 1.0, 1);
  const int32_t emitter = Audio_CreateEmitter();
  ASSERT_GT(Audio_PlaySound(emitter, 2, 0, 1.0), 0);
  // Stopping the source through the library leaves the voice marked active until the next tick
  // notices that it has finished.
  alSourceStop(Audio_VoiceSource(Voice(1)));
  Audio_Tick();
  EXPECT_EQ(Voice(1)->active, 0);

  EXPECT_TRUE(g_AudioGroups.Unload(1));
  EXPECT_FALSE(g_AudioGroups.Unload(1));
  // The sound counts as not playing as soon as the unload begins, although its voice still fades
  // for the next ticks and the group's data must stay until then.
  EXPECT_FALSE(Audio_IsPlaying(id));
  Audio_Tick();
  EXPECT_EQ(g_AudioGroups.Group(1)->state, AUDIO_GROUP_UNLOADING);
  Audio_Tick();  // the fade ends here; the voice is released
  Audio_Tick();
  EXPECT_EQ(g_AudioGroups.Group(1)->state, AUDIO_GROUP_UNLOADED);
  EXPECT_TRUE(log.Has("Audio group 1 -> Unloading...\n"));
  EXPECT_EQ(g_AudioGroups.Group(1)->fileImage, nullptr);
  // After an unload the buffer id is -1, whereas a sound never prepared has 0. Tests for a usable
  // buffer therefore have to ask for more than 0.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Audio_GetSound(i)->libraryBuffer, -1);
  // Every buffer of the group left the library, the one the finished voice
  // held among them.
  int32_t buffers = 0;
  // OpenAL refuses to delete a buffer that is still attached to a source, so a finished voice has
  // to let go of its buffer first. Counting the context's own list shows a buffer left behind,
  // which the sound records alone would not.
  for (const ALbuffer* b = alcGetCurrentContext()->bufferHead; b != nullptr; b = b->next) ++buffers;
  EXPECT_EQ(buffers, 1);  // group 0's sound
  EXPECT_EQ(Audio_PlaySoundSimple(1, 1.0, 0), -1);
  // It loads again.
  ASSERT_TRUE(g_AudioGroups.Load(1));
  while (g_AudioGroups.StepLoader(1)) {
  }
  Audio_Tick();
  EXPECT_GT(Audio_PlaySoundSimple(1, 1.0, 0), 0);
  Async_FreeAll();
}

TEST_F(AudioSystem, TheLoaderThreadPreparesTheGroupOnItsOwn) {
  // Has to be set before Load, which starts the loader thread. The tests that call StepLoader
  // prepare the sounds themselves instead.
  g_AudioGroups.SetManualLoading(false);
  ASSERT_TRUE(Start(GroupedImage()));
  WriteGameFile("audiogroup1.dat", gamedata::AudioGroupFile(FourWavs()));
  ASSERT_TRUE(g_AudioGroups.Load(1));
  // The wait below ends when the thread clears m_running. Even then the group is not loaded until
  // Audio_Tick runs on this thread.
  CThread* loader = g_AudioGroups.Group(1)->loader;
  while (loader->m_running.load()) std::this_thread::yield();
  EXPECT_EQ(g_AudioGroups.GetProgress(1), 100.0);
  Audio_Tick();
  EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
  Async_FreeAll();
}

}  // namespace
