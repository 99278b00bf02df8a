// The background table read from writer-built "BGND" chunks and its
// run-time operations.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/console.h"
#include "data/background.h"
#include "data/sprite_fixtures.h"

using gamedata::Background;
using gamedata::Label;
using gamedata::TexturePageEntry;
using gamedata::Writer;

namespace {

class BackgroundTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Background_RegisterModule();
  }
  void TearDown() override {
    Background_Clear();
    g_LayerFormat = false;
    SpriteTest::TearDown();
  }
};

TEST_F(BackgroundTest, TableFromWriterBuiltDataAndItsOperations) {
  for (bool layer : {false, true}) {
    SCOPED_TRACE(layer);
    Writer w;
    Label sheet = w.NewLabel("sheet");
    Background tiles;
    tiles.name = "bg_tiles";
    tiles.transparent = true;
    tiles.sheet = sheet;
    tiles.tile_version = 2;
    tiles.tile_width = 16;
    tiles.tile_height = 8;
    tiles.frames_per_tile = 2;
    tiles.frame_length = 0x100000002;
    tiles.frames = {5, 6};
    Background sky;
    sky.name = "bg_sky";
    w.AddBgnd({tiles, std::nullopt, sky});
    w.AddTpag({TexturePageEntry{0, 0, 40, 20, 0, 0, 40, 20, 48, 24, 0, sheet}});
    w.AddStrg();
    g_LayerFormat = layer;  // set by the general information in a whole game
    ASSERT_TRUE(Load(w)) << log.text;
    ASSERT_EQ(Background_Count(), 3);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_Name(1), "<undefined>");
    EXPECT_EQ(Background_Find("bg_sky"), 2);
    const CBackground* b = Background_Data(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 48) << "the page entry's full size";
    EXPECT_EQ(b->GetHeight(), 24);
    EXPECT_TRUE(b->GetTransparent());
    EXPECT_NE(b->GetPageEntry(), nullptr);
    EXPECT_EQ(b->m_tileWidth, layer ? 16 : 0);
    EXPECT_EQ(b->m_frameLength, layer ? 0x100000002 : 0);
    EXPECT_EQ(b->m_framesTable != nullptr, layer);
    EXPECT_EQ(Background_Data(2)->GetWidth(), 0) << "no page entry";
  }
  EXPECT_EQ(Background_AddEmpty(), 3);
  EXPECT_STREQ(Background_Name(3), "__newbackground3");
  EXPECT_TRUE(Background_Delete(0));
  EXPECT_FALSE(Background_Exists(0));
  EXPECT_FALSE(Background_Delete(0));
  EXPECT_EQ(Background_Count(), 4) << "the table keeps its length";
}

TEST_F(BackgroundTest, BrokenRecordsFailTheLoad) {
  Writer w;
  gamedata::ChunkBuilder& c = w.BeginChunk("BGND");
  c.U32(1);
  c.U32(0xFFFFF0);  // a record outside the image
  w.AddStrg();
  EXPECT_FALSE(Load(w));
  EXPECT_NE(log.text.find("background 0 at offset"), std::string::npos) << log.text;
  EXPECT_EQ(Background_Count(), 0);
}

}  // namespace
