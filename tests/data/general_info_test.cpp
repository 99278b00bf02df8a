// The general-information chunk: every version band written by the writer
// reads back into the same values, in the start-up pass and in the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_model.h"
#include "core/random.h"
#include "core/startup_globals.h"
#include "data/game_data_fixtures.h"
#include "data/room.h"
#include "support/fake_jsobjects.h"

using gamedata::Format;
using gamedata::GeneralInfo;
using gamedata::Writer;

namespace {

// Calls of the loader's start hook since the last SetUp. The tests expect exactly 1 or 0 after a
// load, so a count carried over from an earlier load would spoil them.
int s_scriptRuntimeStarts = 0;

// The room order as the room table holds it (its rooms are distinct).
std::vector<int32_t> RoomOrder() {
  std::vector<int32_t> order;
  // A negative room ends the walk. The size test ends it too if the links run in a circle, so a
  // wrong order fails the comparison instead of hanging the test.
  for (int32_t room = Room_First(); room >= 0 && static_cast<int32_t>(order.size()) < Room_OrderCount();
       room = Room_Next(room))
    order.push_back(room);
  return order;
}

class GeneralInfoTest : public LoaderTest {
 protected:
  // Also called by hand inside a test that loads several images, so it has to be able to run more
  // than once per test.
  void SetUp() override {
    LoaderTest::SetUp();
    s_scriptRuntimeStarts = 0;
    FakeJSObjects_LoaderSteps().start = [] { ++s_scriptRuntimeStarts; };
  }
  void TearDown() override {
    // The hook lives outside the fixture and would stay set for the next test if it were not
    // emptied here.
    FakeJSObjects_LoaderSteps() = {};
    LoaderTest::TearDown();
  }
};

// Builds the values a test writes and later compares with. The version decides which fields are
// filled, and the layer flag only picks the major number, so the caller must give Writer a Format
// that agrees with both.
GeneralInfo FullInfo(int version, bool layer) {
  GeneralInfo g;
  g.debug = 1;
  g.file_name = "walker.vdp";
  g.config_name = "Release";
  g.last_instance_id = 100123;
  g.last_tile_id = 10000007;
  g.game_id = 42;
  for (int i = 0; i < 16; ++i) g.guid[i] = static_cast<uint8_t>(0xA0 + i);
  g.major = layer ? 2 : 1;
  g.minor = 3;
  g.release = 4;
  g.build = 5;
  g.window_width = 416;
  g.window_height = 240;
  g.info_flags = 0x890 | kInfoCollector;
  g.report_data[0] = 0x5A;
  g.display_name = "Walker Deluxe";
  g.feature_mask = 0x3;  // no XInput polling
  g.steam_app_id = 480;
  g.debugger_port = 6502;
  g.game_speed = 50.0f;
  if (version < 8) {
    // The room order overlaps the game name and the version words there.
    g.room_order = {0, 1};
    // These must be zero because the two-entry room order shares their place. The game name stays
    // unset for the same reason, and the reader is expected to leave its pointer null.
    g.guid[12] = g.guid[13] = g.guid[14] = g.guid[15] = 0;
    g.minor = g.release = g.build = 0;
  } else {
    g.game_name = "Walker";
    g.room_order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  }
  return g;
}

TEST_F(GeneralInfoTest, EveryVersionBandReadsBackItsFields) {
  struct Band {
    int version;
    bool layer;
  };
  // The versions stand on both sides of each step tested below: 7 and 8 for the window fields, 9
  // and 10 for the display name, 11 to 14 for the mask, the app id and the port, 14 and 16 for
  // newFormat.
  for (const Band band : {Band{7, false}, Band{8, false}, Band{9, false}, Band{10, false}, Band{11, false},
                          Band{12, false}, Band{13, false}, Band{14, false}, Band{16, false}, Band{14, true},
                          Band{16, true}}) {
    const int v = band.version;
    SCOPED_TRACE("version " + std::to_string(v) + (band.layer ? " with layers" : ""));
    ResetLoaderState();
    // gtest runs SetUp once per test, not once per turn of this loop. Without this call the start
    // count would be 1 for version 8 and already 2 for version 9.
    SetUp();
    // Values from an earlier game stay where this version has no field.
    g_GeneralInfo.windowWidth = 11;
    // The numbers 11 to 14 differ from the written 416, 240, 480 and 6502, so a kept value can be
    // told from one that was read.
    g_GeneralInfo.windowHeight = 12;
    g_GeneralInfo.steamAppId = 13;
    g_GeneralInfo.debuggerPort = 14;
    GameSpeed_SetFPS(&g_GameSpeed, 60.0);

    const GeneralInfo info = FullInfo(v, band.layer);
    Writer w(Format{v, band.layer});
    w.AddGen8(info);
    w.AddStrg();
    ExactBytes image(w.Build());
    ASSERT_TRUE(LoadImage(image));

    const SGeneralInfo& g = g_GeneralInfo;
    // The body follows 16 bytes of heads: 8 for the FORM and 8 for this chunk, which has to be the
    // first one in the image.
    EXPECT_EQ(g.body, image.data.get() + 16);
    EXPECT_EQ(g.debugByte, 1);
    EXPECT_EQ(g.version, v);
    EXPECT_EQ(g.newFormat, v > 14);
    EXPECT_EQ(g.dataGeneration, 800);
    EXPECT_STREQ(g.fileName, "walker.vdp");
    EXPECT_STREQ(g.configName, "Release");
    EXPECT_EQ(Instance_GetLastId(), 100123) << "new instances follow the game data's ids";
    EXPECT_EQ(Tile_GetLastId(), 10000007);
    EXPECT_EQ(g.gameId, 42);
    EXPECT_EQ(g.guid[0], 0xA0);
    EXPECT_EQ(g_LayerFormat, band.layer);
    if (v >= 8) {
      EXPECT_STREQ(g.gameName, "Walker");
      EXPECT_EQ(g.windowWidth, 416);
      EXPECT_EQ(g.windowHeight, 240);
      EXPECT_EQ(g.rendererWidth, 416);
      EXPECT_EQ(g.infoFlags, 0x890u | kInfoCollector);
      EXPECT_TRUE(g.collector);
      EXPECT_TRUE(g_GcEnabled) << "the collector follows the flag";
      ASSERT_NE(g.reportData, nullptr);
      EXPECT_EQ(g.reportData[0], 0x5A);
      EXPECT_EQ(s_scriptRuntimeStarts, 1);
    } else {
      EXPECT_EQ(g.gameName, nullptr);
      EXPECT_EQ(g.windowWidth, 11);
      EXPECT_EQ(g.windowHeight, 12);
      EXPECT_EQ(g.infoFlags, 0u);
      EXPECT_EQ(g.reportData, nullptr);
    }
    if (v >= 10) {
      EXPECT_STREQ(g.displayName, "Walker Deluxe");
    } else {
      EXPECT_EQ(g.displayName, nullptr);
    }
    // Below version 12 the mask has all 64 bits set, so every feature counts as present. From 12
    // on the written 0x3 is taken, which leaves the XInput bit clear.
    EXPECT_EQ(g.featureMask, v >= 12 ? 0x3u : ~uint64_t{0});
    EXPECT_EQ((g.featureMask & kFeatureXInput) != 0, v < 12);
    EXPECT_EQ(g.steamAppId, v >= 13 ? 480 : 13);
    EXPECT_EQ(g.debuggerPort, v >= 14 ? 6502 : 14);
    EXPECT_EQ(RoomOrder(), info.room_order);
    // The speed and the report tail need both the layer format and version 14. In the other bands
    // the 60 set before the load must survive, although info holds 50.
    if (v >= 14 && band.layer) {
      EXPECT_EQ(g.gameSpeed, 50.0f);
      EXPECT_EQ(g_GameSpeed.fps, 50.0);
      EXPECT_NE(g.reportTail, nullptr);
    } else {
      EXPECT_EQ(g_GameSpeed.fps, 60.0);
      EXPECT_EQ(g.reportTail, nullptr);
    }
  }
}

TEST_F(GeneralInfoTest, OlderTagsGiveTheOlderDataGenerationBeforeTheBuiltInsAreRegistered) {
  for (const char* tag : {"GEN7", "GENL", "GEN8"}) {
    SCOPED_TRACE(tag);
    Writer w;
    w.AddGen8(FullInfo(16, false), tag);
    w.AddStrg();
    ExactBytes image(w.Build());
    // Zeroed so that the first check can pass only if the start-up pass itself sets the
    // generation. The second check then shows that the full load agrees with it.
    g_GeneralInfo.dataGeneration = 0;
    GameData_SetImage(image.data.get(), image.size);
    StartupPass(image.data.get(), image.size);  // what is known when the built-ins are registered
    const int32_t want = std::string(tag) == "GEN8" ? 800 : 700;
    EXPECT_EQ(g_GeneralInfo.dataGeneration, want);
    EXPECT_TRUE(LoadGameData());
    EXPECT_EQ(g_GeneralInfo.dataGeneration, want);
  }
}

TEST_F(GeneralInfoTest, InAWindowClearsFullScreenInBothReadings) {
  GeneralInfo info = FullInfo(16, false);
  info.info_flags = kInfoFullScreen | kInfoShowCursor;
  Writer w;
  w.AddGen8(info);
  w.AddStrg();
  ExactBytes image(w.Build());
  // Set before either reading, since both apply the switch to the flags they read.
  g_LoaderSwitches.inAWindow = true;
  GameData_SetImage(image.data.get(), image.size);
  StartupPass(image.data.get(), image.size);
  EXPECT_EQ(g_GeneralInfo.infoFlags, kInfoShowCursor);
  // Wipes the result of the start-up pass. Otherwise the last check would also pass if the full
  // load never wrote the flags.
  g_GeneralInfo.infoFlags = 0;
  EXPECT_TRUE(LoadGameData());
  EXPECT_EQ(g_GeneralInfo.infoFlags, kInfoShowCursor);
}

TEST_F(GeneralInfoTest, DisplayNameOffsetZeroKeepsTheCaption) {
  // The order matters: the first load sets the caption, and the second has no display name and
  // runs without a reset, so the caption can only come from the first. The casts give both entries
  // one type, which a braced list in a range loop needs.
  for (const char* display : {static_cast<const char*>("First"), static_cast<const char*>(nullptr)}) {
    GeneralInfo info = FullInfo(16, false);
    info.display_name = display != nullptr ? gamedata::OptString(display) : std::nullopt;
    Writer w;
    w.AddGen8(info);
    w.AddStrg();
    ExactBytes image(w.Build());
    ASSERT_TRUE(LoadImage(image));
    EXPECT_STREQ(g_GeneralInfo.displayName, "First");
  }
}

TEST_F(GeneralInfoTest, ExternalCallsAndLayerFormatFollowTheirSources) {
  struct Case {
    uint32_t flags;
    bool returnTo, steam;
    int32_t major;
    bool noExternal, layer;
  };
  // The flag, the return-to-game state and the steam switch are each turned on alone, so each must
  // be enough to forbid external calls. Majors 2 and 5 show that the layer format means above 1,
  // not equal to 2.
  for (const Case c : {Case{0, false, false, 1, false, false}, Case{kInfoNoExternalCalls, false, false, 1, true, false},
                       Case{0, true, false, 1, true, false}, Case{0, false, true, 1, true, false},
                       Case{0, false, false, 2, false, true}, Case{0, false, false, 5, false, true}}) {
    GeneralInfo info = FullInfo(16, c.major > 1);
    info.major = c.major;
    // Replaces the flags from FullInfo and so drops the collector bit, which is why no script
    // runtime start is expected below.
    info.info_flags = c.flags;
    Writer w(Format{16, c.major > 1});
    w.AddGen8(info);
    w.AddStrg();
    ExactBytes image(w.Build());
    g_ReturnToGame = c.returnTo;
    g_LoaderSwitches.steam = c.steam;
    ASSERT_TRUE(LoadImage(image));
    EXPECT_EQ(g_GeneralInfo.noExternalCalls, c.noExternal) << c.flags << c.returnTo << c.steam;
    EXPECT_EQ(g_LayerFormat, c.layer) << c.major;
    EXPECT_FALSE(g_GeneralInfo.collector);
    EXPECT_EQ(s_scriptRuntimeStarts, 0);
  }
}

TEST_F(GeneralInfoTest, BrokenStartUpFieldsChangeNothing) {
  GeneralInfo info = FullInfo(16, false);
  Writer w;
  w.AddGen8(info);
  w.AddStrg();
  std::vector<uint8_t> bytes = w.Build();
  // The 16 skips the heads and 100 is the place inside the body, the same +100 that the log line
  // reports.
  PutWord(bytes, 16 + 100, 3);  // display name inside the FORM head
  ExactBytes image(bytes);
  GameData_SetImage(image.data.get(), image.size);
  // The image holds 42. If the reader stored fields before it had checked them all, the 9 would be
  // gone after the failed call.
  g_GeneralInfo.gameId = 9;
  CaptureConsole log;
  EXPECT_FALSE(GameData_LoadStartupHeader(ChunkTag("GEN8"), image.data.get() + 16, WordAt(bytes, 12),
                                          image.data.get()));
  EXPECT_TRUE(log.Has("Broken game data in chunk GEN8: display name: string offset 3 (at +100)")) << log.text;
  EXPECT_EQ(g_GeneralInfo.gameId, 9);
  EXPECT_EQ(g_GeneralInfo.configName, nullptr);
}

}  // namespace
