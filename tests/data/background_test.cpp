// The background table read from writer-built "BGND" chunks and its
// run-time operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/background.h"
#include "data/bitmap32.h"
#include "data/save_area.h"
#include "data/sprite_fixtures.h"

using gamedata::Background;
using gamedata::Label;
using gamedata::TexturePage;
using gamedata::TexturePageEntry;
using gamedata::Writer;

namespace {

// Adds the background module and a temporary save area to the sprite fixture, whose tear-down runs
// last, after the backgrounds and the globals set here are cleared.
class BackgroundTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Background_RegisterModule();
  }
  // The table, the save directory and g_LayerFormat are globals that outlive a test. The directory
  // is reset because it was set from the path of this fixture's own TempDir.
  void TearDown() override {
    Background_Clear();
    SaveArea_SetDirectory(nullptr);
    g_LayerFormat = false;
    SpriteTest::TearDown();
  }
  void WriteSaveFile(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(saveArea.File(name), std::ios::binary) << bytes;
    SaveArea_SetDirectory(saveArea.path().c_str());
  }
  TempDir saveArea;
};

// The 5 x 4 RGBA fixture: every pixel a different colour, alpha varying.
const char* kPicture = "png_rgba8";

// The same records are loaded twice; only with g_LayerFormat set do the tile size, the frame
// length and the frame table reach the background.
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
    // Wider than 32 bits on purpose: a read cut to 32 bits would give 2.
    tiles.frame_length = 0x100000002;
    tiles.frames = {5, 6};
    Background sky;
    sky.name = "bg_sky";
    // The missing middle record still takes index 1, which is why bg_sky is found at 2.
    w.AddBgnd({tiles, std::nullopt, sky});
    w.AddTpag({TexturePageEntry{0, 0, 40, 20, 0, 0, 40, 20, 48, 24, 0, sheet}});
    w.AddStrg();
    // Has to be set before Load, which decides by it whether the tile fields are taken.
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
  // The second load replaced the first table instead of adding to it, so three slots are in use
  // and the next index is 3. The generated name carries that index.
  EXPECT_EQ(Background_AddEmpty(), 3);
  EXPECT_STREQ(Background_Name(3), "__newbackground3");
  // Deleting empties the slot and leaves the later indexes as they were; a second delete finds
  // nothing and returns false.
  EXPECT_TRUE(Background_Delete(0));
  EXPECT_FALSE(Background_Exists(0));
  EXPECT_FALSE(Background_Delete(0));
  EXPECT_EQ(Background_Count(), 4) << "the table keeps its length";
}

TEST_F(BackgroundTest, BrokenRecordsFailTheLoad) {
  Writer w;
  gamedata::ChunkBuilder& c = w.BeginChunk("BGND");
  // One record is announced and its offset follows. A bad offset fails the whole load, and no
  // half-built table remains: the count is 0.
  c.U32(1);
  c.U32(0xFFFFF0);  // a record outside the image
  w.AddStrg();
  EXPECT_FALSE(Load(w));
  EXPECT_NE(log.text.find("background 0 at offset"), std::string::npos) << log.text;
  EXPECT_EQ(Background_Count(), 0);
}

TEST_F(BackgroundTest, RunTimeBackgroundsFromFiles) {
  const std::string png = FixtureBytes(std::string(kPicture) + ".png");
  const std::string rgba = FixtureBytes(std::string(kPicture) + ".rgba");
  // 5 x 4 pixels of 4 bytes each.
  ASSERT_EQ(rgba.size(), 80u);
  WriteSaveFile("pic.png", png);
  WriteSaveFile("bad.gif", "GIF89a broken");
  const std::string bundled = std::string(VD_TEST_DATA_DIR) + "/images/" + kPicture + ".png";

  // A null name and a file that is not found both give -1 and use up no slot, so the first real
  // add below gets index 0.
  EXPECT_EQ(Background_Add(nullptr, false, false, false), -1);
  EXPECT_EQ(Background_Add("missing.png", false, false, false), -1);
  EXPECT_EQ(Background_Count(), 0);

  // From the save area, keeping the image's alpha (no background removal).
  const int32_t saved = Background_Add("pic.png", false, false, true);
  ASSERT_EQ(saved, 0);
  EXPECT_STREQ(Background_Name(saved), "__newbackground0");
  const CBackground* b = Background_Data(saved);
  ASSERT_NE(b->GetBitmap(), nullptr);
  EXPECT_EQ(b->GetWidth(), 5);
  EXPECT_EQ(b->GetHeight(), 4);
  EXPECT_EQ(PixelsAsRgba(b->GetBitmap()->GetPixelsPtr(), 20), rgba);
  const FakeTexture* t = renderer.Texture(b->GetTexture());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->source, "bitmap");
  EXPECT_TRUE(t->preloaded);
  // A background made from a file gets a page entry of its own that covers the whole image, so
  // drawing needs no special case for it.
  const STexturePageEntry* e = b->GetPageEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->x, 0);
  EXPECT_EQ(e->sourceWidth, 5);
  EXPECT_EQ(e->fullHeight, 4);
  EXPECT_EQ(e->texture, b->GetTexture());
  // The handle is the address of the page entry as an integer, not the texture number.
  EXPECT_EQ(b->GetTextureHandle(), reinterpret_cast<intptr_t>(e));

  // From the game's own files with the alpha form: the image keeps its
  // alpha except the bottom-left pixel's colour, which becomes transparent.
  const int32_t alpha = Background_AddAlpha(bundled.c_str(), false);
  ASSERT_EQ(alpha, 1);
  const uint32_t* px = Background_Data(alpha)->GetBitmap()->GetPixelsPtr();
  for (int i = 0; i < 20; ++i) {
    // Pixel 15 is row 3, column 0 of the 5-wide image, the bottom-left one. As every pixel has its
    // own colour, no other pixel matches it and the rest keep the alpha found at byte 4 * i + 3.
    const int expected = i == 15 ? 0 : static_cast<uint8_t>(rgba[4 * i + 3]);
    EXPECT_EQ(static_cast<int>(px[i] >> 24), expected) << i;
  }
  EXPECT_FALSE(renderer.Texture(Background_Data(alpha)->GetTexture())->preloaded);

  // Data that starts like a GIF but is broken is not tried as anything else:
  // the background is added, empty, with the decode message.
  const int32_t bad = Background_Add("bad.gif", false, false, false);
  // Unlike a missing file, one that was read but could not be decoded takes a slot and returns its
  // index, so a valid index does not promise an image.
  ASSERT_EQ(bad, 2);
  EXPECT_EQ(Background_Data(bad)->GetWidth(), 0);
  EXPECT_TRUE(log.Has("Failed to decode background data in bad.gif")) << log.text;

  // Replacing: in range only; an emptied slot gets a new background.
  EXPECT_TRUE(Background_Delete(bad));
  // The table has three slots, so 9 is out of range. A failed replace also leaves the emptied slot
  // empty.
  EXPECT_FALSE(Background_Replace(9, "pic.png", false, false, false));
  EXPECT_FALSE(Background_Replace(bad, "missing.png", false, false, false));
  EXPECT_FALSE(Background_Exists(bad));
  EXPECT_TRUE(Background_Replace(bad, "pic.png", true, false, false));
  EXPECT_TRUE(Background_Exists(bad));
  EXPECT_STREQ(Background_Name(bad), "__newbackground2");
  // The last argument is false here, where the first add passed true to keep the alpha, so the top
  // byte of the pixel reads 255.
  EXPECT_EQ(Background_Data(bad)->GetBitmap()->GetPixelsPtr()[0] >> 24, 255u) << "alpha dropped";
  EXPECT_TRUE(Background_Data(bad)->GetTransparent());
  EXPECT_TRUE(Background_ReplaceAlpha(saved, bundled.c_str(), true));

  // An image beyond the largest texture becomes opaque red of that size.
  renderer.maxTextureSize = 3;
  const int32_t big = Background_Add("pic.png", false, false, false);
  EXPECT_TRUE(log.Has("exceeds maximum texture size of 3")) << log.text;
  const CBackground* red = Background_Data(big);
  EXPECT_EQ(red->GetWidth(), 3);
  EXPECT_EQ(red->GetHeight(), 3);
  // Index 8 is the last pixel of the 3 x 3 replacement, so the fill reaches the end.
  EXPECT_EQ(red->GetBitmap()->GetPixelsPtr()[8], 0xFFFF0000u);
}

// The runner's mapper takes a full path below the folder the game runs in
// into the save area; a user level names its images so.
std::string s_gameFolder;
// Strips the game folder from a name below it: with the folder "/game", "/game/tiles.png" becomes
// "tiles.png". The slash in the prefix keeps "/game2/tiles.png" from matching, and other names
// pass unchanged. The folder is a file-level variable because the mapper is a plain function with
// no room for state.
bool IntoTheSaveArea(char* out, size_t capacity, const char* name) {
  const std::string prefix = s_gameFolder + "/";
  const bool below = std::string(name).rfind(prefix, 0) == 0;
  return SaveArea_DefaultMapWritePath(out, capacity, below ? name + prefix.size() : name);
}

// The file is found where the save area maps the name, though the name
// itself names no file.
TEST_F(BackgroundTest, AFullPathTheSaveAreaMapsLoadsFromThere) {
  WriteSaveFile("tiles.png", FixtureBytes(std::string(kPicture) + ".png"));
  TempDir game;
  s_gameFolder = game.path();
  const SaveAreaPathMapper previous = SaveArea_SetWritePathMapper(&IntoTheSaveArea);
  const int32_t index = Background_Add(game.File("tiles.png").c_str(), false, false, false);
  // Put back before the assertions, since a failing ASSERT leaves the test at once and the mapper
  // would stay installed for the next one.
  SaveArea_SetWritePathMapper(previous);
  ASSERT_EQ(index, 0) << log.text;
  ASSERT_NE(Background_Data(index)->GetBitmap(), nullptr);
  EXPECT_EQ(Background_Data(index)->GetWidth(), 5);
}

TEST_F(BackgroundTest, CopiesAssignmentAndReadBack) {
  // A game-data background whose image is stored at half size: a 3 x 2
  // part at page position (4, 2), covering 6 x 4 at (2, 2) of a 10 x 8
  // image.
  Writer w;
  Label sheet = w.NewLabel("sheet");
  Background stored;
  stored.name = "bg_stored";
  stored.sheet = sheet;
  w.AddBgnd({stored, std::nullopt});
  w.AddTpag({TexturePageEntry{4, 2, 3, 2, 2, 2, 6, 4, 10, 8, 0, sheet}});
  w.AddTxtr({TexturePage{0, 0, {0x89, 'P', 'N', 'G', 1}}});
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  const CBackground* source = Background_Data(0);
  FakeTexture* page = renderer.Texture(source->GetPageEntry()->texture);
  ASSERT_NE(page, nullptr);
  // The page's size and pixels are set by hand, so the copy does not depend on the bytes in the
  // texture chunk. The 8 x 4 page needs 32 pixels.
  page->width = 8;
  page->height = 4;
  page->image.assign(32, 0);
  // Numbers the stored part 1 to 6 at page position (4, 2): the first pixel is at index 2 * 8 + 4
  // = 20, the last at 3 * 8 + 6 = 30 with value 1 * 3 + 2 + 1 = 6.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) page->image[(2 + y) * 8 + 4 + x] = 0xFF000000u | (y * 3 + x + 1);

  const int32_t copy = Background_Duplicate(0);
  // The copy is appended at the end; the empty slot 1 is not reused.
  ASSERT_EQ(copy, 2);
  const CBackground* c = Background_Data(copy);
  ASSERT_NE(c->GetBitmap(), nullptr);
  // The bitmap keeps the stored scale: 6 / 3 = 2, so the 10 x 8 image becomes 5 x 4 and the offset
  // (2, 2) becomes (1, 1). Value 1 therefore lands at (1, 1) and value 6 at (3, 2), with
  // transparent pixels around them.
  ASSERT_EQ(c->GetBitmap()->GetWidth(), 5);
  ASSERT_EQ(c->GetBitmap()->GetHeight(), 4);
  const uint32_t* px = c->GetBitmap()->GetPixelsPtr();
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[1 * 5 + 1], 0xFF000001u);
  EXPECT_EQ(px[2 * 5 + 3], 0xFF000006u);
  EXPECT_EQ(px[3 * 5 + 4], 0u);
  ASSERT_NE(c->GetPageEntry(), nullptr);
  EXPECT_NE(c->GetPageEntry(), source->GetPageEntry()) << "its own entry";
  // The entry still gives the full 10 x 8, so the half-size copy is drawn as large as its source.
  EXPECT_EQ(c->GetPageEntry()->targetWidth, 10);
  EXPECT_EQ(c->GetPageEntry()->fullHeight, 8);
  EXPECT_EQ(c->GetPageEntry()->texture, c->GetTexture());
  EXPECT_EQ(Background_Duplicate(1), -1) << "empty slot";

  // Assigning shares a borrowed entry and copies a bitmap.
  EXPECT_FALSE(Background_Assign(0, 1)) << "empty source";
  EXPECT_EQ(Background_Data(0)->GetPageEntry(), source->GetPageEntry()) << "destination unchanged";
  EXPECT_FALSE(Background_Assign(9, 0));
  // Assigning a background to itself succeeds and must not drop its page entry on the way.
  EXPECT_TRUE(Background_Assign(0, 0));
  EXPECT_NE(Background_Data(0)->GetPageEntry(), nullptr);
  // The destination comes first. An empty slot within the table is filled and named after its
  // index, while 9 above is out of range and fails.
  EXPECT_TRUE(Background_Assign(1, 0));
  EXPECT_EQ(Background_Data(1)->GetPageEntry(), source->GetPageEntry());
  EXPECT_STREQ(Background_Name(1), "__newbackground1");
  EXPECT_TRUE(Background_Assign(1, copy));
  const CBackground* assigned = Background_Data(1);
  ASSERT_NE(assigned->GetBitmap(), nullptr);
  // Bitmap and texture are both separate from the source's, so changing or deleting one background
  // leaves the other's image alone. Pixel 6 is (1, 1) of the 5-wide copy.
  EXPECT_NE(assigned->GetBitmap(), c->GetBitmap());
  EXPECT_EQ(assigned->GetBitmap()->GetPixelsPtr()[6], 0xFF000001u);
  EXPECT_NE(assigned->GetTexture(), c->GetTexture());

  // Alpha from another background's brightness needs two bitmaps.
  Background_Data(1)->SetAlphaFrom(Background_Data(0));
  // Background 0 has a page entry but no bitmap, so there are no pixels to take brightness from
  // and a message is logged.
  EXPECT_TRUE(log.Has("Both bitmaps need to be duplicated first")) << log.text;
  const int32_t white = Background_AddEmpty();
  // Filled with colour 0 at the same 5 x 4 size as the target. Pixel 6 had alpha 255 before, so
  // the 0 below comes from this call.
  Background_Data(white)->CreateFilled(5, 4, 0x000000, false);
  Background_Data(1)->SetAlphaFrom(Background_Data(white));
  EXPECT_EQ(Background_Data(1)->GetBitmap()->GetPixelsPtr()[6] >> 24, 0u) << "black gives alpha 0";
}

TEST_F(BackgroundTest, DrawingGoesThroughThePageEntry) {
  const int32_t index = Background_AddEmpty();
  CBackground* b = Background_Data(index);
  b->CreateGradient(4, 2, 0x0000FF, 0xFF0000, CBitmap32::kGradientHorizontal, false);
  ASSERT_EQ(b->GetWidth(), 4);
  // The colour arguments hold red in the low byte, while pixels hold alpha, red, green, blue from
  // the top: 0x0000FF is stored as 0xFFFF0000.
  EXPECT_EQ(b->GetBitmap()->GetPixelsPtr()[0], 0xFFFF0000u);
  const STexturePageEntry* e = b->GetPageEntry();
  ASSERT_NE(e, nullptr);
  b->Draw(1, 2);
  b->DrawExt(1, 2, 2, 3, 90, 0xFF, 0.5f);
  b->DrawStretched(1, 2, 8, 1, 0xFF, 1);
  // Not recorded, so seven calls give six entries and the part drawn next is calls[3].
  b->DrawStretched(1, 2, 0, 1, 0xFF, 1);  // nothing
  b->DrawPart(0, 0, 2, 2, 5, 6, 1, 1, 0xFF, 1);
  b->DrawTiled(1, 2, 1, 1, true, false, 0, 0, 100, 100, 0xFF, 1);
  b->DrawGeneral(0, 0, 2, 2, 5, 6, 1, 1, 180, 1, 2, 3, 4, 1);
  ASSERT_EQ(renderer.calls.size(), 6u);
  for (const FakeDrawCall& call : renderer.calls) EXPECT_EQ(call.entry, e) << call.name;
  EXPECT_EQ(renderer.calls[0].args, (std::vector<double>{1, 2}));
  const std::vector<double>& ext = renderer.calls[1].args;
  EXPECT_EQ(ext[0], 0);  // origin
  // Angles are passed in degrees and reach the renderer in radians: 90 becomes pi / 2 here, and
  // 180 becomes pi in the general form.
  EXPECT_NEAR(ext[6], M_PI / 2, 1e-6);
  EXPECT_EQ(renderer.calls[2].args[4], 2) << "stretched: 8 / 4";
  // Height 1 over the image's 2 rows; stretching is turned into a scale for each axis.
  EXPECT_EQ(renderer.calls[2].args[5], 0.5);
  EXPECT_EQ(renderer.calls[3].args[8], 0) << "part: angle 0";
  EXPECT_EQ(renderer.calls[4].name, "Graphics_DrawPageEntryTiled");
  EXPECT_NEAR(renderer.calls[5].args[8], M_PI, 1e-6);

  // An empty background of width 0 draws nothing stretched.
  renderer.calls.clear();
  // There is no scale for a width of 0 (it would be 10 / 0), so the call ends without drawing.
  Background_Data(Background_AddEmpty())->DrawStretched(0, 0, 10, 10, 0, 1);
  EXPECT_TRUE(renderer.calls.empty());
  // Deleting frees the own texture.
  const int32_t texture = b->GetTexture();
  // The texture number is read beforehand because b must not be used once its background is
  // deleted.
  EXPECT_TRUE(Background_Delete(index));
  EXPECT_TRUE(renderer.Texture(texture)->freed);
}

}  // namespace
