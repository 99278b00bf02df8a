// Run-time sprites: the table's life cycle with generated names and empty
// slots, copies of game-data and run-time sprites, merging and alpha
// transfer, and images fetched by address through the HTTP service.
#include <cmath>
#include <cstdio>

#include "data/save_area.h"
#include "data/sprite_fixtures.h"
#include "data/sprite_table.h"
#include "gamedata/writer.h"
#include "support/net_recorder.h"
#include "support/temp_dir.h"

using gamedata::Label;
using gamedata::Sprite;
using gamedata::TexturePageEntry;
using gamedata::Writer;

namespace {

class RunTimeSprites : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    SaveArea_SetDirectory(saveArea.path().c_str());
    png = FixtureBytes("png_rgba8.png");
    ASSERT_FALSE(png.empty());
    FILE* f = std::fopen(saveArea.File("pic.png").c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  void TearDown() override {
    SaveArea_SetDirectory(nullptr);
    SpriteTest::TearDown();
  }
  std::vector<uint8_t> PngBytes() const { return std::vector<uint8_t>(png.begin(), png.end()); }
  TempDir saveArea;
  std::string png;
};

TEST_F(RunTimeSprites, SlotsAreAppendedNamedAndLeftEmptyWhenDeleted) {
  const int32_t a = Sprite_Add("pic.png", 1, true, false, false, true, 1, 2);
  ASSERT_EQ(a, 0) << log.text;
  EXPECT_STREQ(Sprite_Name(a), "__newsprite0");
  EXPECT_EQ(Sprite_FindIndex("__newsprite0"), 0);
  EXPECT_EQ(Sprite_Data(a)->m_originY, 2);
  EXPECT_EQ(Sprite_Data(a)->m_bitmapCount, 1);

  // A file in neither place, or data no decoder takes, adds nothing.
  EXPECT_EQ(Sprite_Add("missing.png", 1, true, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Add(nullptr, 1, true, false, false, true, 0, 0), -1);
  FILE* f = std::fopen(saveArea.File("junk.png").c_str(), "wb");
  std::fputs("not an image", f);
  std::fclose(f);
  EXPECT_EQ(Sprite_Add("junk.png", 1, true, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 1);
  EXPECT_EQ(Sprite_FindIndex("__newsprite1"), -1);

  EXPECT_EQ(Sprite_Add("pic.png", 1, true, false, false, true, 0, 0), 1);
  EXPECT_EQ(Sprite_AddAlpha("pic.png", 1, true, true, 0, 0), 2);
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_EQ(copy, 3);
  EXPECT_STREQ(Sprite_Name(copy), "__newsprite3");
  CSprite* c = Sprite_Data(copy);
  EXPECT_EQ(c->m_bitmapCount, 1);
  EXPECT_NE(c->m_bitmaps[0], Sprite_Data(0)->m_bitmaps[0]);
  EXPECT_NE(c->GetTexture(0), Sprite_Data(0)->GetTexture(0));
  EXPECT_EQ(c->m_name, Sprite_Name(copy));
  EXPECT_EQ(Sprite_AddEmpty(), 4);
  EXPECT_EQ(Sprite_Data(4)->m_frameCount, 0);

  // Deleting index 3 of 5: the count stays, the slot is empty, the name gone.
  EXPECT_TRUE(Sprite_Delete(3));
  EXPECT_EQ(Sprite_Count(), 5);
  EXPECT_FALSE(Sprite_Exists(3));
  EXPECT_STREQ(Sprite_Name(3), "<undefined>");
  EXPECT_EQ(Sprite_FindIndex("__newsprite3"), -1);
  EXPECT_FALSE(Sprite_Delete(3));
  EXPECT_FALSE(Sprite_Duplicate(3) >= 0);
  EXPECT_EQ(Sprite_FindIndex("__newsprite4"), 4);
  // New slots come after it; empty slots are not reused.
  EXPECT_EQ(Sprite_Add("pic.png", 1, true, false, false, true, 0, 0), 5);
  EXPECT_FALSE(Sprite_Exists(3));

  // Replacing fills a slot; assigning copies into one.
  EXPECT_TRUE(Sprite_Replace(4, "pic.png", 1, true, false, false, true, 0, 0));
  EXPECT_EQ(Sprite_Data(4)->m_bitmapCount, 1);
  EXPECT_FALSE(Sprite_Replace(9, "pic.png", 1, true, false, false, true, 0, 0));
  // The alpha form fills an emptied slot at its origin.
  EXPECT_TRUE(Sprite_ReplaceAlpha(3, "pic.png", 1, true, false, 2, 1));
  ASSERT_TRUE(Sprite_Exists(3));
  EXPECT_EQ(Sprite_Data(3)->m_bitmapCount, 1);
  EXPECT_EQ(Sprite_Data(3)->m_originX, 2);
  EXPECT_EQ(Sprite_Data(3)->m_originY, 1);
  EXPECT_FALSE(Sprite_ReplaceAlpha(9, "pic.png", 1, true, false, 0, 0));
  EXPECT_FALSE(Sprite_ReplaceAlpha(3, "missing.png", 1, true, false, 0, 0));
  EXPECT_TRUE(Sprite_Delete(3));
  EXPECT_TRUE(Sprite_Assign(3, 0));
  EXPECT_TRUE(Sprite_Exists(3));
  EXPECT_FALSE(Sprite_Assign(0, 8));

  // Merging run-time sprites appends frames brought to the destination's size.
  Sprite_Data(1)->Merge(Sprite_Data(2));
  EXPECT_EQ(Sprite_Data(1)->m_frameCount, 2);
  EXPECT_EQ(Sprite_Data(1)->m_bitmaps[1]->GetWidth(), Sprite_Data(1)->m_width);
  EXPECT_TRUE(errors.messages.empty());
}

TEST_F(RunTimeSprites, GameDataSpritesMustBeDuplicatedBeforeTheyChange) {
  Writer w;
  const Label e0 = w.NewLabel("e0");
  Sprite record;
  record.name = "spr_page";
  record.width = 4;
  record.height = 4;
  record.frames = {e0};
  w.AddSprt({record});
  // A 2 x 2 part on a page at (8, 8), its frame 4 x 4 at half scale.
  w.AddTpag({TexturePageEntry{8, 8, 2, 2, 1, 0, 4, 4, 8, 8, 0, e0}});
  w.AddTxtr({gamedata::TexturePage{}});
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  ASSERT_TRUE(Sprite_Data(0)->IsGameDataSprite());

  Sprite_Data(0)->Merge(Sprite_Data(0));
  EXPECT_EQ(errors.Last(), "sprite_merge() requires the destination sprite to have been duplicated");
  const int32_t added = Sprite_Add("pic.png", 1, true, false, false, true, 0, 0);
  Sprite_Data(added)->SetAlphaFromSprite(Sprite_Data(0));
  EXPECT_EQ(errors.Last(), "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");

  // The duplicate reads its frame back from the page and owns its entries.
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_GT(copy, 0);
  CSprite* c = Sprite_Data(copy);
  EXPECT_FALSE(c->IsGameDataSprite());
  EXPECT_TRUE(c->m_ownsPageEntries);
  ASSERT_EQ(c->m_bitmapCount, 1);
  ASSERT_EQ(c->m_bitmaps[0]->GetWidth(), 4);  // full width 8 at page scale 2
  // The read part lands at the target position over the scale: (0, 0) of
  // the frame is empty, (0..1, 0..1) + target (1, 0) / 2 holds page pixels.
  EXPECT_EQ(c->m_bitmaps[0]->m_pixels[0], renderer.ReadBackPixel(8, 8));
  EXPECT_EQ(c->m_bitmaps[0]->m_pixels[3 * 4 + 3], 0u);
  EXPECT_EQ(c->m_pageEntries[0]->targetWidth, 8);
  Sprite_Data(copy)->Merge(Sprite_Data(added));
  EXPECT_EQ(c->m_frameCount, 2);

  renderer.refuseReadBack = true;
  const int32_t unread = Sprite_Duplicate(0);
  EXPECT_EQ(Sprite_Data(unread)->m_bitmapCount, 0);  // still lent entries
  EXPECT_TRUE(Sprite_Data(unread)->IsGameDataSprite());
}

TEST_F(RunTimeSprites, AddressesLoadThroughTheHttpsService) {
  NetRecorder net;
  const std::string base = net.Base();
  net.Serve("/a.png", 404, "no");
  net.Serve("/b.png", 200, png);
  net.Serve("/c", 200, "");
  net.Serve("/d", 200, "text");
  net.Serve("/e", 200, png);
  net.Serve("/g.png", 200, png);
  const int32_t index = Sprite_Add((base + "/a.png").c_str(), 1, true, false, false, true, 0, 0);
  ASSERT_EQ(index, 0);
  EXPECT_STREQ(Sprite_Name(index), "__newsprite0");
  EXPECT_EQ(Sprite_Data(index)->m_frameCount, 0);
  ASSERT_EQ(net.requests.size(), 1u);
  EXPECT_EQ(net.requests[0].maxBytes, kSpriteDownloadLimit);
  EXPECT_TRUE(g_HttpErrorLogging);

  // A reply of 404 with a body: status 0, no frames.
  ASSERT_TRUE(net.DeliverAll());
  ASSERT_EQ(net.events.size(), 1u);
  EXPECT_EQ(net.events[0].number, ASYNC_EVENT_IMAGE_LOADED);
  EXPECT_EQ(net.Text(0, "filename"), base + "/a.png");
  EXPECT_EQ(net.Number(0, "id"), 0);
  EXPECT_EQ(net.Number(0, "http_status"), 404);
  EXPECT_EQ(net.Number(0, "status"), 0);
  EXPECT_EQ(Sprite_Data(index)->m_frameCount, 0);

  // 200 with the image: decoded into the slot.
  EXPECT_FALSE(Sprite_Replace(index, (base + "/b.png").c_str(), 1, true, false, false, true, 3, 4));
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_EQ(net.Number(net.events.size() - 1, "status"), 0);
  EXPECT_EQ(Sprite_Data(index)->m_frameCount, 1);
  EXPECT_EQ(Sprite_Data(index)->m_originX, 3);
  EXPECT_STREQ(Sprite_Data(index)->m_name, "__newsprite0");

  // 200 with no data; data that is no image; a reply larger than the cap.
  Sprite_Add((base + "/c").c_str(), 1, true, false, false, true, 0, 0);
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_EQ(net.Number(net.events.size() - 1, "status"), -1);
  Sprite_Add((base + "/d").c_str(), 1, true, false, false, true, 0, 0);
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_NE(log.text.find("Failed to decode data in Sprite_Add " + base + "/d\n"), std::string::npos);
  net.limit = 16;  // a small cap for the test
  const int32_t big = Sprite_Add((base + "/e").c_str(), 1, true, false, false, true, 0, 0);
  ASSERT_TRUE(net.DeliverAll());
  net.limit = -1;
  EXPECT_EQ(net.Number(net.events.size() - 1, "http_status"), 0);
  EXPECT_EQ(net.Number(net.events.size() - 1, "status"), -1);
  EXPECT_EQ(Sprite_Data(big)->m_frameCount, 0);

  // "http://" is not fetched: the slot stays empty and the event says so.
  const size_t requests = net.requests.size();
  const int32_t plain = Sprite_Add("http://example.invalid/a.png", 1, true, false, false, true, 0, 0);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(net.requests.size(), requests);
  ASSERT_TRUE(net.DeliverAll());
  const size_t last = net.events.size() - 1;
  EXPECT_EQ(net.Text(last, "filename"), "http://example.invalid/a.png");
  EXPECT_EQ(net.Number(last, "id"), plain);
  EXPECT_EQ(net.Number(last, "http_status"), 0);
  EXPECT_EQ(net.Number(last, "status"), -1);
  EXPECT_NE(log.text.find("only https:// addresses are fetched"), std::string::npos);

  // A request the service cannot make ends the same way.
  net.refuse = true;
  Sprite_Add((base + "/f").c_str(), 1, true, false, false, true, 0, 0);
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_EQ(net.Number(net.events.size() - 1, "status"), -1);

  // A slot deleted before its reply: the event only.
  net.refuse = false;
  const int32_t gone = Sprite_Add((base + "/g.png").c_str(), 1, true, false, false, true, 0, 0);
  Sprite_Delete(gone);
  ASSERT_TRUE(net.DeliverAll());
  EXPECT_FALSE(Sprite_Exists(gone));
  EXPECT_EQ(net.Number(net.events.size() - 1, "id"), gone);
}

}  // namespace
