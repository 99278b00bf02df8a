// The chunk walk: readers in image order, table resets and hooks in their
// fixed order, unknown tags, registration, shut-down, and broken images.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_group.h"
#include "core/builtin_registry.h"
#include "core/game_link.h"
#include "core/variables.h"
#include "data/game_data_fixtures.h"
#include "data/shader.h"
#include "run/camera.h"
#include "support/fake_jsobjects.h"

using gamedata::Writer;

namespace {

// The recording handlers below are free functions with no fixture to write to, so they share this
// list. SetUp empties it before each test, and a test that loads several times clears it between
// loads, since its checks compare the whole list.
std::vector<std::string> s_events;

// Four tag characters and the closing NUL need five bytes; the NUL is what lets the array turn
// into a std::string.
std::string TagText(uint32_t tag) {
  char text[5];
  ChunkTag_Text(tag, text);
  return text;
}

// A reader is not told its tag, so it asks the loader for the current one. The body's place is
// kept as a distance from the image start, which is the same in each run, unlike the address.
// Returning true keeps this reader from failing the load.
bool RecordRead(const uint8_t* body, uint32_t size, const uint8_t* image) {
  s_events.push_back("read " + TagText(GameData_CurrentTag()) + " " + std::to_string(size) + " at " +
                     std::to_string(body - image));
  return true;
}

// N is both the handler's identity and its place in the expected order, so the tags in the table
// must stay in that order. Each N gives a separate function, which is how one body serves ten
// tags.
template <int N>
void RecordReset() {
  static const char* const kTags[] = {"SOND", "SPRT", "BGND", "PATH", "SCPT", "FONT", "TMLN", "OBJT", "ROOM", "XTRA"};
  s_events.push_back(std::string("reset ") + kTags[N]);
  // The options reset comes after every table reset.
  if (N == 8) s_events.push_back("options still " + std::to_string(g_Options.valueA));
}

// The table lists the tags in the order the shut-down test expects, with N as the index.
template <int N>
void RecordRelease() {
  static const char* const kTags[] = {"PATH", "TMLN", "XTRA"};
  s_events.push_back(std::string("release ") + kTags[N]);
}

// Registers a handler for the test's duration and restores what was there.
class ScopedHandler {
 public:
  // The array reference takes a literal of exactly four characters and its NUL. The old handler is
  // copied before the new one is registered, because registering replaces what the tag had.
  ScopedHandler(const char (&tag)[5], SChunkHandler handler) : m_tag(ChunkTag(tag)) {
    if (const SChunkHandler* old = GameData_FindChunkHandler(m_tag)) m_previous = *old;
    EXPECT_TRUE(GameData_RegisterChunk(m_tag, handler));
  }
  // Objects die in reverse order of construction, so two of these on one tag would unwind
  // correctly to the handler that was there first.
  ~ScopedHandler() {
    if (m_previous) {
      GameData_RegisterChunk(m_tag, *m_previous);
    } else {
      // A tag that had no handler must become unknown again. Registering an empty handler instead
      // would leave it known and passed over, and a later test that counts on an unknown tag would
      // see the wrong result.
      GameData_UnregisterChunk(m_tag);
    }
  }
  // A copy would put the old handler back twice, the second time possibly over a newer
  // registration.
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;

 private:
  uint32_t m_tag;
  // Empty means that the tag was unknown, which differs from holding a handler without a reader.
  std::optional<SChunkHandler> m_previous;
};

// The images here may carry a "SHDR" chunk, whose tag is not in the list of the loader's own tags
// checked further down, so the shader side is set up for each test after the loader's own set-up.
class ChunkWalk : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Shader_Init();
    s_events.clear();
  }
};

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

TEST_F(ChunkWalk, ReadersRunInImageOrderWithTheirBodiesAndEmptyChunksAreOnlyLogged) {
  ScopedHandler a("AAAA", {&RecordRead});
  ScopedHandler b("BBBB", {&RecordRead});
  Writer w;
  w.AddRawChunk("AAAA", Bytes({1, 2, 3, 4}));
  w.AddRawChunk("BBBB", {});
  w.AddRawChunk("BBBB", Bytes({9}));
  w.AddRawChunk("AAAA", Bytes({5, 6}));
  ExactBytes image(w.Build());
  GameData_SetImage(image.data.get(), image.size);
  StartupCapture startup;
  EXPECT_TRUE(LoadGameData());
  // The offsets follow from 8 bytes of FORM head and 8 bytes of head per chunk, with no padding.
  // The first body is at 8 + 8 = 16 and ends at 20; the empty chunk takes 20 to 28; the next body
  // is at 28 + 8 = 36; and the last, after a single byte, is at 37 + 8 = 45.
  EXPECT_EQ(s_events, (std::vector<std::string>{"read AAAA 4 at 16", "read BBBB 1 at 36", "read AAAA 2 at 45"}));
  // The empty chunk shows up here with size 0 although its reader has no entry in the event list.
  EXPECT_TRUE(startup.Has("LoadGameData()\ninitialise everything!\nProcess Chunk: AAAA   4\n"
                          "Process Chunk: BBBB   0\nProcess Chunk: BBBB   1\nProcess Chunk: AAAA   2\n"));
}

TEST_F(ChunkWalk, UnknownTagIsLoggedWithItsNumberAndTheWalkGoesOnButFails) {
  ScopedHandler a("AAAA", {&RecordRead});
  Writer w;
  w.AddRawChunk("ABCD", Bytes({1}));
  w.AddRawChunk("AAAA", Bytes({2}));
  w.AddRawChunk("DAFL", Bytes({3}));  // known, passed over
  ExactBytes image(w.Build());
  GameData_SetImage(image.data.get(), image.size);
  CaptureConsole log;
  EXPECT_FALSE(LoadGameData());
  // The number is the tag read as a little-endian word: 'A' is the lowest byte, so "ABCD" is
  // 0x44434241, or 1145258561. Comparing the whole log also proves that the passed-over chunk
  // writes nothing to it.
  EXPECT_EQ(log.text, "unknown Chunk ABCD:1145258561\n");
  // The unknown chunk is still stepped over by its size: its body is byte 16, the next head runs
  // from 17 to 25, and the reader gets its byte at 25.
  EXPECT_EQ(s_events, std::vector<std::string>{"read AAAA 1 at 25"});
}

// Every chunk of a game image is known: those whose subsystems are not
// built yet are passed over, and those with a reader read their empty form
// (the sound chunks with the new sound system, whose readers the sound
// layer registers).
TEST_F(ChunkWalk, EveryChunkOfAGameImageIsKnown) {
  Audio_RegisterChunks();
  Writer w;
  gamedata::Options options;
  // The one is widened before the shift, so a bit number above 31 is still valid.
  options.flags = uint64_t{1} << kOptionNewAudio;
  // The walk goes in image order, so the options have to stand before the sound chunks for the
  // flag to be known when those are read.
  w.AddOptn(options);
  // The bodies are not empty on purpose: an empty chunk is just logged, so it would not show how
  // its tag is handled.
  for (const char* tag : {"EXTN", "DAFL", "HELP", "RASP", "PSPS", "STAT"}) w.AddRawChunk(tag, Bytes({0, 0, 0, 0}));
  w.AddSond({});
  w.AddAgrp({});
  w.AddAudo({});
  w.AddEmbi({});
  w.AddShdr({});
  w.AddStrg();
  ExactBytes image(w.Build());
  GameData_SetImage(image.data.get(), image.size);
  CaptureConsole log;
  StartupCapture startup;
  EXPECT_TRUE(LoadGameData());
  // An unknown tag would leave a line here, so the empty log is the check that each tag was
  // recognised.
  EXPECT_EQ(log.text, "");
  EXPECT_TRUE(startup.Has("Audio_Load()\nProcess Chunk: AGRP   4\nAudioGroup_Load()\n"));
  EXPECT_TRUE(startup.Has("Audio_WAVs()\n"));
}

// What the code binding has done when a step of the walk runs.
SFunctionRef s_function = {"no_such_function", 0};
// Takes three independent readings. The name "score" is in slot 0 once the link record's names are
// entered. The function id starts at 0 and becomes -1 when binding fails to find
// "no_such_function", so any change from 0 shows that the binding has run.
std::string BindingState() {
  return std::string(Variable_FindInstanceSlot("score") == 0 ? "names" : "no names") +
         (g_GlobalObject != nullptr ? ", global object" : ", no global object") +
         (s_function.id == 0 ? ", unbound" : ", bound");
}

// Does the work of RecordRead, but notes how far the binding has come instead of size and place.
bool RecordReadAndBinding(const uint8_t*, uint32_t, const uint8_t*) {
  s_events.push_back("read " + TagText(GameData_CurrentTag()) + ": " + BindingState());
  return true;
}

TEST_F(ChunkWalk, ResetsRunInTheirFixedOrderThenTheBindingAndHooksAroundTheChunks) {
  // Registered out of order on purpose.
  ScopedHandler x("XTRA", {nullptr, &RecordReset<9>});
  ScopedHandler h8("ROOM", {nullptr, &RecordReset<8>});
  ScopedHandler h0("SOND", {nullptr, &RecordReset<0>});
  ScopedHandler h6("TMLN", {nullptr, &RecordReset<6>});
  ScopedHandler h1("SPRT", {nullptr, &RecordReset<1>});
  ScopedHandler h2("BGND", {nullptr, &RecordReset<2>});
  ScopedHandler h3("PATH", {nullptr, &RecordReset<3>});
  ScopedHandler h4("SCPT", {nullptr, &RecordReset<4>});
  ScopedHandler h5("FONT", {nullptr, &RecordReset<5>});
  ScopedHandler h7("OBJT", {nullptr, &RecordReset<7>});
  ScopedHandler a("AAAA", {&RecordReadAndBinding});
  // The hook stays silent in the first load, where the collector flag is off, and writes its event
  // in the second.
  FakeJSObjects_LoaderSteps().buildResources = [] { s_events.push_back("script resources: " + BindingState()); };
  // Cameras the layer format's reset replaces, and pools it numbers.
  g_CameraManager.Clear();
  // Two cameras make both outcomes visible: the count stays 2 when nothing is reset and drops to 1
  // when the layer format's reset puts one new camera in their place.
  g_CameraManager.CreateCamera();
  g_CameraManager.CreateCamera();
  // No pool has the number -1 after a load, so a pool the load skipped would be noticed.
  for (ContextPool& pool : g_ContextPools) pool.m_number = -1;
  // A link record with one compiled variable and one function reference.
  SVariableRef variable = {"score", 0};
  // The lists have no count; a null pointer ends each of them.
  SVariableRef* variables[] = {&variable, nullptr};
  SFunctionRef* functions[] = {&s_function, nullptr};
  s_function.id = 0;
  g_GameData.link = static_cast<SGameLink*>(VD_CALLOC(sizeof(SGameLink)));
  g_GameData.link->instanceNameCount = 1;
  g_GameData.link->variableRefs = variables;
  g_GameData.link->functionRefs = functions;

  Writer w;
  w.AddRawChunk("AAAA", Bytes({1}));
  ExactBytes image(w.Build());
  GameData_SetImage(image.data.get(), image.size);
  // The order is independent of registration. "options still 7" comes from the "ROOM" reset
  // itself, which is why it stands between that line and "reset XTRA"; a tag outside the fixed
  // order has its reset run last.
  const std::vector<std::string> resets = {"reset SOND", "reset SPRT", "reset BGND", "reset PATH",
                                           "reset SCPT", "reset FONT", "reset TMLN", "reset OBJT",
                                           "reset ROOM", "options still 7",  "reset XTRA"};

  // Any value other than the default of 100 will do: the "ROOM" reset must still see 7, while the
  // check after the load must see 100.
  g_Options.valueA = 7;
  EXPECT_TRUE(LoadGameData());
  std::vector<std::string> want = resets;
  want.insert(want.end(), {"read AAAA: names, global object, unbound"});
  EXPECT_EQ(s_events, want);
  // The reader saw the id as 0, so the change to -1 happened after it ran.
  EXPECT_EQ(s_function.id, -1) << "bound after the last chunk";
  EXPECT_EQ(g_Options.valueA, 100);  // the options took their defaults
  for (int32_t i = 0; i < GC_CONTEXT_POOL_COUNT; ++i) EXPECT_EQ(g_ContextPools[i].m_number, i);
  EXPECT_EQ(g_CameraManager.Count(), 2) << "no camera reset without the layer format";

  // With the layer format the camera list is set up; with the collector flag
  // the script-object view is built. Without an image only the resets and
  // the steps before the first chunk run.
  s_events.clear();
  // The first load left -1 here and 100 in the options. Without putting both back, the events
  // would say "bound" and "options still 100" whatever the second load did.
  s_function.id = 0;
  g_Options.valueA = 7;
  g_LayerFormat = true;
  g_GeneralInfo.collector = true;
  EXPECT_TRUE(LoadGameData());
  want = resets;
  // The script resources are built after the last chunk is read but before the functions are
  // bound, so the hook still reports "unbound".
  want.insert(want.end(),
              {"read AAAA: names, global object, unbound", "script resources: names, global object, unbound"});
  EXPECT_EQ(s_events, want);
  EXPECT_EQ(s_function.id, -1);
  EXPECT_EQ(g_CameraManager.Count(), 1);
  EXPECT_NE(g_CameraManager.GetCamera(g_DefaultCameraID), nullptr) << "the new camera is the default one";

  s_events.clear();
  s_function.id = 0;
  g_Options.valueA = 7;
  g_LayerFormat = false;
  // The call fails for want of an image, yet the resets have run by then, so the event list equals
  // the resets with no read after them.
  EXPECT_FALSE(GameData_ProcessChunks(nullptr, 0));
  EXPECT_EQ(s_events, resets);
  // The link record stays in g_GameData after the test body returns, but the two arrays are locals
  // of it, so the pointers must be cleared first.
  g_GameData.link->variableRefs = nullptr;
  g_GameData.link->functionRefs = nullptr;
  // The fake is shared between tests; a hook left in it would go on adding events to later ones.
  FakeJSObjects_LoaderSteps() = {};
  g_CameraManager.Clear();
}

TEST_F(ChunkWalk, RegistrationReplacesAndForgetsHandlers) {
  const uint32_t tag = ChunkTag("QQQQ");
  EXPECT_EQ(GameData_FindChunkHandler(tag), nullptr);
  {
    ScopedHandler q("QQQQ", {&RecordRead});
    ASSERT_NE(GameData_FindChunkHandler(tag), nullptr);
    // Replaces the handler while q is alive. That does not disturb q's destructor, which found no
    // earlier handler and so removes whatever the tag has by then.
    GameData_RegisterChunk(tag, {nullptr});  // known, passed over
    Writer w;
    w.AddRawChunk("QQQQ", Bytes({1}));
    ExactBytes image(w.Build());
    GameData_SetImage(image.data.get(), image.size);
    // A null reader is not a fault: the load succeeds, unlike with an unknown tag, and the body
    // goes unread.
    EXPECT_TRUE(LoadGameData());
    EXPECT_TRUE(s_events.empty());
  }
  EXPECT_EQ(GameData_FindChunkHandler(tag), nullptr);
  // The loader's own tags are there from the start.
  for (const char* t : {"GEN8", "GEN7", "GENL", "OPTN", "LANG", "GLOB", "CODE", "FUNC", "STRG", "VARI", "DAFL",
                        "HELP", "RASP", "PSPS", "STAT"}) {
    // The tag comes as a pointer here, so its word is made by copying the four characters in
    // memory order, which is how the image stores them.
    uint32_t word = 0;
    std::memcpy(&word, t, 4);
    EXPECT_NE(GameData_FindChunkHandler(word), nullptr) << t;
  }
}

TEST_F(ChunkWalk, GlobalCodeIsKeptWhereItLies) {
  Writer w;
  w.AddGlob({4, 7, 9});
  ExactBytes image(w.Build());
  EXPECT_TRUE(LoadImage(image));
  const uint8_t* start = image.data.get();
  ASSERT_EQ(g_GameData.globalCodeCount, 3);
  // The list is not copied: it points past 16 bytes of heads and the 4-byte count into the image,
  // so the image must outlive its use.
  EXPECT_EQ(g_GameData.globalCodeList, start + 16 + 4);
  // Three indices of 4 bytes make 12 bytes, and the third, at byte 8, is 9.
  EXPECT_EQ(WordAt(std::vector<uint8_t>(g_GameData.globalCodeList, g_GameData.globalCodeList + 12), 8), 9u);
}

TEST_F(ChunkWalk, ShutDownReleasesInOrderAndForgetsTheImage) {
  // Release is the third member of a handler. The three are registered in the reverse of the order
  // expected below, so registration order cannot pass for the right one.
  ScopedHandler x("XTRA", {nullptr, nullptr, &RecordRelease<2>});
  ScopedHandler t("TMLN", {nullptr, nullptr, &RecordRelease<1>});
  ScopedHandler p("PATH", {nullptr, nullptr, &RecordRelease<0>});
  Writer w;
  w.AddRawChunk("DAFL", Bytes({1, 2, 3, 4}));
  ExactBytes image(w.Build());
  GameData_SetImage(image.data.get(), image.size);
  // Freeing the game data sets imageStart to null, so the address is kept here for the last check.
  // The bytes belong to the local image object.
  const uint8_t* start = image.data.get();
  EXPECT_TRUE(GameData_ContainsPointer(start));
  EXPECT_TRUE(GameData_ContainsPointer(start + image.size));  // the end counts as inside
  EXPECT_FALSE(GameData_ContainsPointer(start + image.size + 1));
  EXPECT_FALSE(GameData_ContainsPointer(start - 1));
  EXPECT_FALSE(GameData_ContainsPointer(nullptr));

  // No load came before this, so the releases run for registered handlers whether or not their
  // chunks were read.
  Runner_FreeGameData();
  EXPECT_EQ(s_events, (std::vector<std::string>{"release PATH", "release TMLN", "release XTRA"}));
  EXPECT_EQ(g_GameData.imageStart, nullptr);
  EXPECT_FALSE(GameData_ContainsPointer(start));
}

// ---------------------------------------------------------------------------
// Broken images: every one fails the load with a line naming the chunk, and
// no reader runs after the fault.

std::vector<uint8_t> WellFormedImage() {
  Writer w;
  gamedata::GeneralInfo info;
  info.config_name = "Default";
  info.game_name = "Walk";
  info.room_order = {0, 1};
  w.AddGen8(info);
  gamedata::Options options;
  // The load turns this constant's text into the number 3 in g_Options.versionMajor.
  options.constants = {{"VersionMajor", "3"}};
  w.AddOptn(options);
  w.AddLang({1, {"hello", "bye"}, {{"English", "GB", {"Hello", "Bye"}}}});
  w.AddGlob({2});
  gamedata::Shader shader;
  shader.name = "sh_walk";
  shader.sources[gamedata::kGlslVertex] = "void main() {}";
  shader.attributes = {"in_Position"};
  shader.extended = true;
  shader.version = 1;
  // The shader's code needs a place in the image. "DAFL" is passed over by the loader, so it can
  // hold these bytes, and it is written before "SHDR" so that their offset is known when the
  // shader entry is made.
  gamedata::ChunkBuilder& code = w.BeginChunk("DAFL");
  // The mark is taken before the bytes are added, so it names the first of them; the 4 must match
  // the number added.
  shader.code[0] = {code.Mark(), 4};
  code.Bytes(Bytes({1, 2, 3, 4}));
  w.AddShdr({shader});
  // Serves as a tripwire behind the chunks that are read during the walk. Its tag is unknown
  // unless the test registers a handler, so each user of this image does.
  w.AddRawChunk("ZZZZ", Bytes({1}));
  // The string list goes last because the chunks before it add the texts they refer to. A damaged
  // "STRG" must still stop the "ZZZZ" reader, although it lies behind it, so strings are checked
  // before the walk gets that far.
  w.AddStrg();
  return w.Build();
}

// The image offset of the first shader entry.
uint32_t ShaderEntry(const std::vector<uint8_t>& b) { return WordAt(b, BodyOf(b, "SHDR") + 4); }

// One way to damage the well-formed image, with the outcome it must have.
struct BrokenCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> edit;
  const char* log;    // part of the runner log
  bool lastReaderRuns;  // the "ZZZZ" reader still runs
};

TEST_F(ChunkWalk, BrokenImagesFailTheLoadNamingTheChunk) {
  ScopedHandler z("ZZZZ", {&RecordRead});
  const BrokenCase cases[] = {
      {"truncated image", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); },
       "Broken game data in chunk FORM: its size word", false},
      {"too short for the FORM head", [](std::vector<uint8_t>& b) { b.resize(6); },
       "Broken game data in chunk FORM: 6 bytes cannot hold its head", false},
      {"wrong FORM size", [](std::vector<uint8_t>& b) { PutWord(b, 4, WordAt(b, 4) - 4); },
       "Broken game data in chunk FORM: its size word", false},
      {"chunk running past the end",
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "LANG") - 4, static_cast<uint32_t>(b.size())); },
       "Broken game data in chunk LANG: its body of", false},
      {"chunk head cut short",
       [](std::vector<uint8_t>& b) {
         // Four of the six bytes make the tag "QQQQ" and two are left for a size word that needs
         // four.
         b.resize(b.size() + 6, 'Q');
         // The FORM size is the image size less its 8-byte head. It is brought up to date so that
         // the load gets past that check and meets the short head.
         PutWord(b, 4, static_cast<uint32_t>(b.size() - 8));
       },
       "Broken game data in chunk QQQQ: its head at offset", false},
      {"offset outside the image",
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "OPTN") + 52, static_cast<uint32_t>(b.size())); },
       "Broken game data in chunk OPTN: image: offset", false},
      {"string offset not on a STRG entry (general information)",
       [](std::vector<uint8_t>& b) {
         // The word at +40 is the game name's offset. One more still points inside the image and
         // inside the text, so a mere range check would not catch it.
         const uint32_t at = BodyOf(b, "GEN8") + 40;
         PutWord(b, at, WordAt(b, at) + 1);
       },
       "Broken game data in chunk GEN8: game name: string offset", false},
      {"string offset not on a STRG entry (language text)",
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "LANG") + 12 + 8 + 8 + 4, BodyOf(b, "LANG")); },
       "Broken game data in chunk LANG: language text: string offset", false},
      {"count running past the chunk", [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "LANG") + 8, 1u << 30); },
       "Broken game data in chunk LANG: entry names:", false},
      {"global-code list past the chunk", [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "GLOB"), 2); },
       "Broken game data in chunk GLOB: global-code list: 8 bytes at +4", false},
      {"option constants past the chunk", [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "OPTN") + 60, 9); },
       "Broken game data in chunk OPTN: constants:", false},
      {"string entry without its NUL",
       [](std::vector<uint8_t>& b) {
         // The body is a count followed by entry offsets, so +4 holds the offset of entry 0. An
         // entry starts with its length; one more makes the loader look for the NUL one byte
         // behind the real one.
         const uint32_t strg = BodyOf(b, "STRG");
         const uint32_t entry = WordAt(b, strg + 4);
         PutWord(b, entry, WordAt(b, entry) + 1);
       },
       "Broken game data in chunk STRG: entry 0", false},
      {"string entry outside the image",
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "STRG") + 8, 0xFFFFFFF0u); },
       "Broken game data in chunk STRG: entry 1 at offset 4294967280 lies outside the image", false},
      {"general information too small",
       [](std::vector<uint8_t>& b) {
         // With 44 bytes the last whole word is at +40, so the read at +44 is the first to fail.
         // The image is built anew because the body has to be shorter, and it gets its own "ZZZZ"
         // chunk to keep the reader check meaningful.
         std::vector<uint8_t> body(44, 0);
         body[1] = 16;  // version
         Writer w;
         w.AddRawChunk("GEN8", body);
         w.AddRawChunk("ZZZZ", Bytes({1}));
         b = w.Build();
       },
       "Broken game data in chunk GEN8: word: 4 bytes at +44 run past the end of the body (44 bytes)", false},
      {"shader list past the chunk", [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "SHDR"), 1u << 30); },
       "Broken game data in chunk SHDR: shader list:", false},
      {"shader entry outside the image",
       [](std::vector<uint8_t>& b) { PutWord(b, BodyOf(b, "SHDR") + 4, static_cast<uint32_t>(b.size())); },
       "Broken game data in chunk SHDR: shader 0 at offset", false},
      {"shader source not on a STRG entry",
       [](std::vector<uint8_t>& b) { PutWord(b, ShaderEntry(b) + 16, ShaderEntry(b)); },
       "shader source: string offset", false},
      {"attribute names past the image", [](std::vector<uint8_t>& b) { PutWord(b, ShaderEntry(b) + 40, 1u << 30); },
       "attribute names:", false},
      {"shader code past the image", [](std::vector<uint8_t>& b) { PutWord(b, ShaderEntry(b) + 56, 0x7FFFFFFFu); },
       "shader code: offset", false},
      {"unknown tag", [](std::vector<uint8_t>& b) { std::memcpy(&b[BodyOf(b, "LANG") - 8], "LNGX", 4); },
       "unknown Chunk LNGX:", true},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so no fault carries over to the next.
    std::vector<uint8_t> bytes = WellFormedImage();
    c.edit(bytes);
    ExactBytes image(bytes);
    s_events.clear();
    CaptureConsole log;
    EXPECT_FALSE(LoadImage(image));
    EXPECT_TRUE(log.Has(c.log)) << log.text;
    // An unknown tag is the one fault here that lets the walk go on to the end.
    EXPECT_EQ(s_events.size(), c.lastReaderRuns ? 1u : 0u);
    // The image dies with this round of the loop, so the loader has to let go of it and of
    // whatever the failed load left.
    ResetLoaderState();
  }
}

// Heap bytes and pool cells in use: blocks the manager keeps track of are
// out of the leak checker's sight.
uint64_t MemoryInUse() {
  uint64_t total = MemoryManager::GetTotal();
  for (int pool = 0; MemoryManager_GetPool(pool) != nullptr; ++pool) {
    // The cell size is widened first so that the product is formed in 64 bits.
    total += uint64_t{MemoryManager_GetPool(pool)->GetCellSize()} * MemoryManager_GetPool(pool)->m_inUse;
  }
  return total;
}

TEST_F(ChunkWalk, RepeatedGameStartsKeepNoMemory) {
  ScopedHandler z("ZZZZ", {&RecordRead});
  ExactBytes image(WellFormedImage());
  // A start ends as the runner's shut-down ends it: the data and the
  // built-in rows the start registered (for the families added so far).
  auto end = [] {
    Runner_FreeGameData();
    Function_FreeAll();
  };
  ASSERT_TRUE(LoadImage(image));
  end();
  // Measured after one full start and end, so that memory taken once and kept for good does not
  // count as growth.
  const uint64_t before = MemoryInUse();
  for (int start = 0; start < 3; ++start) {
    ASSERT_TRUE(LoadImage(image));
    end();
  }
  EXPECT_EQ(MemoryInUse(), before);
}

// Guards the broken cases: their single faults prove something because the image loads without a
// line in the log when left alone.
TEST_F(ChunkWalk, TheWellFormedImageLoads) {
  ExactBytes image(WellFormedImage());
  ScopedHandler z("ZZZZ", {&RecordRead});
  CaptureConsole log;
  EXPECT_TRUE(LoadImage(image));
  EXPECT_EQ(log.text, "");
  EXPECT_EQ(s_events.size(), 1u);
  EXPECT_STREQ(g_GeneralInfo.gameName, "Walk");
  EXPECT_EQ(g_Options.versionMajor, 3);
  EXPECT_STREQ(g_Languages.languages[0].texts[1], "Bye");
}

TEST_F(ChunkWalk, StringsAreFoundWhereverTheirTextsLie) {
  // Two texts in the string list, then the first entry pointed at a text
  // that lies in another chunk, before the list.
  Writer w;
  // The body has the form of a string entry: the length 3, the text and its NUL.
  w.AddRawChunk("DAFL", Bytes({3, 0, 0, 0, 'f', 'a', 'r', 0}));
  w.StringRef("near");
  w.StringRef("next");
  w.AddStrg();
  std::vector<uint8_t> image = w.Build();
  const uint32_t strings = BodyOf(image, "STRG");
  ASSERT_EQ(WordAt(image, strings), 2u);
  // An entry's offset names its length word, so the text is 4 bytes further on.
  const uint32_t near = WordAt(image, strings + 4) + 4, next = WordAt(image, strings + 8) + 4;
  const uint32_t far = BodyOf(image, "DAFL") + 4;
  // The list wants the entry and not the text, hence the step back to the length word.
  PutWord(image, strings + 4, far - 4);
  GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_TRUE(GameData_ImageIndexed());
  const char* text = nullptr;
  EXPECT_TRUE(GameData_StringAt(far, &text));
  EXPECT_STREQ(text, "far");
  EXPECT_TRUE(GameData_StringAt(next, &text));
  EXPECT_STREQ(text, "next");
  // A lookup takes a text's exact start as listed. The bytes of "near" are intact, but no entry
  // names them now; the others are one byte off a start, a length word, and the end of the image.
  for (uint32_t offset : {near, far + 1, far - 4, next - 1, next + 1, static_cast<uint32_t>(image.size())}) {
    EXPECT_FALSE(GameData_StringAt(offset, &text)) << offset;
  }
  // The image is a local vector, so the loader must forget it before the vector is destroyed.
  GameData_SetImage(nullptr, 0);
}

}  // namespace
