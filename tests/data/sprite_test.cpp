// Sprites and texture pages read from writer-built game data, broken records,
// run-time sprites from pixels, encoded data and files, and adding frames.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/bitmap.h"
#include "data/save_area.h"
#include "data/sprite_fixtures.h"

using gamedata::Label;
using gamedata::Sprite;
using gamedata::TexturePage;
using gamedata::TexturePageEntry;
using gamedata::Writer;

namespace {

const std::vector<uint8_t> kPageImage0 = {0x89, 'P', 'N', 'G', 1, 2, 3};
const std::vector<uint8_t> kPageImage1 = {0x89, 'P', 'N', 'G', 4, 5, 6, 7};

// Sprite 0 "spr_ring": 8 x 8, origin 4, 4, 3 frames on entries 0 to 2, one
// ring mask; slot 1 empty; sprite 2 "spr_wall": 32 x 32 with the box stored
// as left 0, right 31, bottom 31, top 8, full mode, not precise, not
// transparent, smooth, not preloaded, one frame (entry 3), no masks.
// Entries 0 to 3 lie on pages 1, 0, 1, 0; entry 4 names page -1.
void AddStandardSprites(Writer& w) {
  std::vector<Label> entries;
  for (int i = 0; i < 5; ++i) entries.push_back(w.NewLabel("entry"));
  Sprite ring;
  ring.name = "spr_ring";
  ring.width = ring.height = 8;
  ring.bbox_right = ring.bbox_bottom = 7;
  ring.origin_x = ring.origin_y = 4;
  ring.frames = {entries[0], entries[1], entries[2]};
  ring.masks = {RingMask()};
  Sprite wall;
  wall.name = "spr_wall";
  wall.width = wall.height = 32;
  wall.bbox_right = 31;
  wall.bbox_bottom = 31;
  wall.bbox_top = 8;
  wall.bbox_mode = 1;
  wall.precise = false;
  wall.transparent = false;
  wall.smooth = true;
  wall.preload = false;
  wall.frames = {entries[3]};
  w.AddSprt({ring, std::nullopt, wall});
  std::vector<std::optional<TexturePageEntry>> pages;
  const int16_t pageOf[5] = {1, 0, 1, 0, -1};
  for (int i = 0; i < 5; ++i) {
    pages.push_back(TexturePageEntry{int16_t(8 * i), 0, 8, 8, 0, 0, 8, 8, 8, 8, pageOf[i], entries[i]});
  }
  w.AddTpag(pages);
  w.AddTxtr({TexturePage{1, 0, kPageImage0}, TexturePage{0, 0, kPageImage1}});
}

TEST_F(SpriteTest, SpritesAndTexturePagesFromWriterBuiltData) {
  Writer w;
  AddStandardSprites(w);
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;

  ASSERT_EQ(Sprite_Count(), 3);
  EXPECT_TRUE(Sprite_Exists(0));
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_FALSE(Sprite_Exists(3));
  EXPECT_EQ(Sprite_Data(1), nullptr);
  EXPECT_STREQ(Sprite_Name(1), "<undefined>");
  EXPECT_STREQ(Sprite_Name(-1), "<undefined>");
  EXPECT_STREQ(Sprite_Name(2), "spr_wall");
  EXPECT_EQ(Sprite_FindIndex("spr_wall"), 2);
  EXPECT_EQ(Sprite_FindIndex("spr_none"), -1);

  CSprite* ring = Sprite_Data(0);
  EXPECT_STREQ(ring->m_name, "spr_ring");
  EXPECT_EQ(ring->m_index, 0);
  EXPECT_EQ(ring->m_width, 8);
  EXPECT_EQ(ring->m_originX, 4);
  EXPECT_EQ(ring->m_radius, 6);  // ceil(sqrt(32)) from every corner
  EXPECT_EQ(ring->m_frameCount, 3);
  EXPECT_TRUE(ring->m_precise && ring->m_transparent && ring->m_preload && !ring->m_smooth);
  EXPECT_TRUE(ring->IsGameDataSprite());
  EXPECT_EQ(ring->m_type, SPRITE_TYPE_BITMAP);
  EXPECT_TRUE(ring->m_oneMaskPerFrame == 0);  // one mask, three frames
  ASSERT_EQ(ring->m_pageEntryCount, 3);
  for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(ring->m_pageEntries[f], TPAG_Entry(f));

  // The file's box order left, right, bottom, top becomes left, top, right, bottom.
  CSprite* wall = Sprite_Data(2);
  EXPECT_EQ(wall->m_bbox.left, 0);
  EXPECT_EQ(wall->m_bbox.top, 8);
  EXPECT_EQ(wall->m_bbox.right, 31);
  EXPECT_EQ(wall->m_bbox.bottom, 31);
  EXPECT_EQ(wall->m_bboxMode, BBOX_MODE_FULL);
  EXPECT_TRUE(!wall->m_precise && !wall->m_transparent && wall->m_smooth && !wall->m_preload);
  EXPECT_EQ(wall->m_packedMaskCount, 0);
  EXPECT_EQ(wall->m_packedMasks, nullptr);

  // Frames wrap: -1 is the last frame, 7 of three is frame 1.
  EXPECT_EQ(ring->GetTexture(-1), reinterpret_cast<intptr_t>(TPAG_Entry(2)));
  EXPECT_EQ(ring->GetTexture(7), reinterpret_cast<intptr_t>(TPAG_Entry(1)));

  // The masks stay packed until a test needs them.
  EXPECT_FALSE(ring->m_masksReady);
  ring->UnpackMasks(0);
  ASSERT_TRUE(ring->m_masksReady);
  ASSERT_EQ(ring->m_maskCount, 1);
  ASSERT_EQ(ring->m_masks[0].size, 64u);
  EXPECT_EQ(std::vector<uint8_t>(ring->m_masks[0].pixels, ring->m_masks[0].pixels + 64), RingMask());
  wall->UnpackMasks(0);
  EXPECT_FALSE(wall->m_masksReady);

  // One texture per page, made from its image file with flags bit 0; every
  // entry now names its page's texture, and the one naming no page is kept
  // and reported.
  ASSERT_EQ(renderer.textures.size(), 2u);
  ASSERT_EQ(TXTR_PageCount(), 2);
  const uint8_t* image = Image();
  for (int p = 0; p < 2; ++p) {
    const FakeTexture& t = renderer.textures[p];
    const std::vector<uint8_t>& bytes = p == 0 ? kPageImage0 : kPageImage1;
    ASSERT_NE(t.data, nullptr);
    EXPECT_EQ(std::memcmp(t.data, bytes.data(), bytes.size()), 0);
    EXPECT_GE(t.bound, bytes.size());
    EXPECT_LE(static_cast<const uint8_t*>(t.data) + t.bound, image + images.back()->size);
    EXPECT_EQ(TXTR_PageTexture(p), renderer.firstId + p);
  }
  EXPECT_EQ(TPAG_Entry(0)->texture, renderer.firstId + 1);
  EXPECT_EQ(TPAG_Entry(1)->texture, renderer.firstId);
  EXPECT_EQ(TPAG_Entry(4)->texture, -1);
  EXPECT_TRUE(log.Has("what!!!!\n"));
  EXPECT_EQ(TPAG_Entry(0)->x, 0);
  EXPECT_EQ(TPAG_Entry(3)->x, 24);

  // The instances' view of a sprite.
  SSpriteInfo info{};
  EXPECT_EQ(Sprite_Data(2), wall);
  CSprite_GetInfo(wall, &info);
  EXPECT_EQ(info.frameCount, 1);
  EXPECT_EQ(info.bbox.top, 8);
  EXPECT_FALSE(info.precise);

  // Graphics start-up leaves game-data frames on their pages.
  Sprite_InitTextures();
  EXPECT_EQ(renderer.textures.size(), 2u);
  EXPECT_EQ(ring->m_pageEntries[0], TPAG_Entry(0));
}

TEST_F(SpriteTest, PackedMaskRowsAndCounts) {
  // 21 columns take 3 bytes a row; a 3-column row takes 1.
  std::vector<uint8_t> wide(21 * 2, 0);
  for (int x : {0, 7, 8, 20}) wide[x] = 1;
  for (int x : {1, 15, 19}) wide[21 + x] = 1;
  Sprite a;
  a.name = "spr_wide";
  a.width = 21;
  a.height = 2;
  a.frames = std::vector<Label>(8);
  a.masks = {wide};
  Sprite b;
  b.name = "spr_tall";
  b.width = 3;
  b.height = 17;
  std::vector<uint8_t> tall(3 * 17, 0);
  tall[2] = tall[3 * 16] = 1;
  b.masks = {tall, std::vector<uint8_t>(3 * 17, 1)};
  b.frames = std::vector<Label>(2);
  Writer w;
  w.AddSprt({a, b});
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;

  CSprite* s = Sprite_Data(0);
  EXPECT_EQ(s->m_packedMaskCount, 1);
  EXPECT_FALSE(s->m_oneMaskPerFrame);  // one mask for eight frames
  ASSERT_EQ(s->m_pageEntryCount, 8);
  EXPECT_EQ(s->m_pageEntries[0], nullptr);  // offset 0: no entry
  s->UnpackMasks(0);
  EXPECT_EQ(std::vector<uint8_t>(s->m_masks[0].pixels, s->m_masks[0].pixels + wide.size()), wide);

  CSprite* t = Sprite_Data(1);
  EXPECT_TRUE(t->m_oneMaskPerFrame);
  // The second mask follows the first's 17 one-byte rows.
  EXPECT_EQ(t->m_packedMasks[0], 0x20);
  EXPECT_EQ(t->m_packedMasks[16], 0x80);
  EXPECT_EQ(t->m_packedMasks[17], 0xE0);
  t->UnpackMasks(0);
  EXPECT_EQ(std::vector<uint8_t>(t->m_masks[0].pixels, t->m_masks[0].pixels + tall.size()), tall);
  EXPECT_EQ(t->m_masks[1].pixels[50], 1);
}

TEST_F(SpriteTest, ExtendedHeaders) {
  g_LayerFormat = true;
  Writer w(gamedata::Format{16, true});
  Sprite a;
  a.name = "spr_layer";
  a.extended = true;
  a.playback_speed = 15.0f;
  a.playback_speed_type = 1;
  a.frames = {Label{}, Label{}};
  a.masks = {{1}, {0}};
  w.AddSprt({a});
  w.AddTxtr({TexturePage{0, 3, kPageImage0}, TexturePage{1, 0, kPageImage1}});
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  // Page records carry a mipmap setting, passed on when not 0.
  ASSERT_EQ(renderer.textures.size(), 2u);
  EXPECT_EQ(renderer.textures[0].mipmap, 3u);
  EXPECT_EQ(renderer.textures[1].mipmap, 0u);
  EXPECT_EQ(std::memcmp(renderer.textures[1].data, kPageImage1.data(), kPageImage1.size()), 0);
  CSprite* s = Sprite_Data(0);
  EXPECT_EQ(s->m_frameCount, 2);
  EXPECT_EQ(s->m_playbackSpeed, 15.0f);
  EXPECT_EQ(s->m_playbackSpeedType, 1);
  EXPECT_EQ(s->m_packedMaskCount, 2);
  EXPECT_TRUE(s->m_oneMaskPerFrame);
}

TEST_F(SpriteTest, AnExtendedBitmapRecordWithoutTheLayerFormatHasNoFrames) {
  Writer w;
  Sprite a;
  a.name = "spr_old";
  a.extended = true;
  a.masks = {{1}};
  w.AddSprt({a});
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  CSprite* s = Sprite_Data(0);
  EXPECT_EQ(s->m_frameCount, 0);
  EXPECT_EQ(s->m_playbackSpeed, 30.0f);
  EXPECT_EQ(s->m_packedMaskCount, 1);
  EXPECT_EQ(s->GetTexture(0), -1);
}

TEST_F(SpriteTest, VectorAndSkeletonRecordsGoToTheirModules) {
  int skeletonData = 0;
  renderer.skeletonAnswer = reinterpret_cast<SSkeletonSprite*>(&skeletonData);
  Writer w;
  Label fill = w.NewLabel("fill");
  Sprite vector;
  vector.name = "spr_vector";
  vector.extended = true;
  vector.type = SPRITE_TYPE_VECTOR;
  // One page entry, then shapes of two frames.
  vector.type_data = {8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  gamedata::VectorShapes shapes;
  shapes.items.push_back(RedSquareItem());
  shapes.bounds = {0, 200, 0, 200};
  shapes.frames = {gamedata::VectorFrame{{0, 200, 0, 200}, {gamedata::VectorPlacement{}}},
                   gamedata::VectorFrame{{0, 200, 0, 200}, {}}};
  const std::vector<uint8_t> shapeData = gamedata::VectorShapeData(shapes);
  vector.type_data.insert(vector.type_data.end(), shapeData.begin(), shapeData.end());
  Sprite skeleton;
  skeleton.name = "spr_skeleton";
  skeleton.extended = true;
  skeleton.type = SPRITE_TYPE_SKELETON;
  const std::string json = "{\"bones\":[]}", atlas = "atlas";
  for (uint32_t word : {0u, uint32_t(json.size()), uint32_t(atlas.size()), 7u, 8u, 9u}) {
    for (int i = 0; i < 4; ++i) skeleton.type_data.push_back(uint8_t(word >> (8 * i)));
  }
  skeleton.type_data.insert(skeleton.type_data.end(), json.begin(), json.end());
  skeleton.type_data.insert(skeleton.type_data.end(), atlas.begin(), atlas.end());
  skeleton.type_data.insert(skeleton.type_data.end(), {1, 2, 3});
  w.AddSprt({vector, skeleton});
  w.AddTpag({TexturePageEntry{.label = fill}});
  w.AddStrg();
  std::vector<uint8_t> bytes = w.Build();
  // The vector's one page-entry offset (zero in its type data) names the entry.
  const uint32_t tpag = BodyOf(bytes, "TPAG");
  const uint32_t record = WordAt(bytes, BodyOf(bytes, "SPRT") + 4);
  PutWord(bytes, record + 0x44 + 8, tpag + 8);
  images.push_back(std::make_unique<ExactBytes>(bytes));
  ASSERT_TRUE(LoadImage(*images.back())) << log.text;

  CSprite* v = Sprite_Data(0);
  EXPECT_EQ(v->m_type, SPRITE_TYPE_VECTOR);
  EXPECT_TRUE(v->m_fromGameData);
  ASSERT_EQ(v->m_pageEntryCount, 1);
  EXPECT_EQ(v->m_pageEntries[0], TPAG_Entry(0));
  EXPECT_NE(v->FindItemById(7), nullptr) << "the shape data after the list";
  EXPECT_EQ(v->m_frameCount, 2);
  EXPECT_EQ(v->GetTexture(0), -1);

  CSprite* k = Sprite_Data(1);
  EXPECT_EQ(k->m_type, SPRITE_TYPE_SKELETON);
  EXPECT_EQ(k->m_frameCount, kSkeletonFrameCount);
  EXPECT_EQ(k->m_skeletonData, renderer.skeletonAnswer);
  ASSERT_EQ(renderer.skeletonRecords.size(), 1u);
  const FakeRenderer::SkeletonRecord& handed = renderer.skeletonRecords[0];
  EXPECT_EQ(handed.json, json);
  EXPECT_EQ(handed.atlasLength, atlas.size());
  EXPECT_EQ(handed.words[0], 7u);
  EXPECT_EQ(handed.words[2], 9u);
  EXPECT_GE(handed.available, json.size() + atlas.size() + 3);
  Sprite_FreeAll();
  EXPECT_EQ(renderer.skeletonsFreed, (std::vector<const SSkeletonSprite*>{renderer.skeletonAnswer}));
}

// One broken field of the standard image: where it lies, what is written
// there, and a part of the message.
enum class Where { SpriteList, SpriteRecord, EntryList, PageList, PageRecord };
struct BrokenCase {
  const char* name;
  Where where;
  uint32_t at;  // from the start of that place
  uint32_t value;
  const char* message;
};

TEST_F(SpriteTest, BrokenDataFailsTheWalkAndLeavesNoSprites) {
  const BrokenCase cases[] = {
      {"sprite count past the body", Where::SpriteList, 0, 1000, "sprite list"},
      {"record outside the image", Where::SpriteList, 4, 0xFFFFFF00u, "sprite 0 at offset 4294967040"},
      {"name not a string", Where::SpriteRecord, 0x00, 5, "sprite name"},
      {"negative width", Where::SpriteRecord, 0x04, 0xFFFFFFFFu, "size -1 x 8"},
      {"wider than the texture limit", Where::SpriteRecord, 0x04, 16385, "size 16385 x 8"},
      {"negative frame count", Where::SpriteRecord, 0x38, 0xFFFFFFFEu, "frame count -2"},
      {"frame list past the image", Where::SpriteRecord, 0x38, 0x10000000u, "frame list"},
      {"frame entry outside the image", Where::SpriteRecord, 0x3C, 0xFFFFFFF0u, "frame page entry"},
      {"masks past the image", Where::SpriteRecord, 0x08, 4000, "masks: 4000 bytes"},
      {"more masks than frames", Where::SpriteRecord, 0x48, 4, "4 masks for 3 frames"},
      {"entry outside the image", Where::EntryList, 4, 0xFFFFFFF0u, "texture-page entry"},
      {"page record outside the image", Where::PageList, 4, 0xFFFFFFFCu, "texture page 0"},
      {"page image outside the image", Where::PageRecord, 4, 0xFFFFFFF0u, "its image file"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLoaderState();
    log.text.clear();
    renderer.textures.clear();
    Writer w;
    AddStandardSprites(w);
    w.AddStrg();
    std::vector<uint8_t> bytes = w.Build();
    uint32_t base = 0;
    switch (c.where) {
      case Where::SpriteList: base = BodyOf(bytes, "SPRT"); break;
      case Where::SpriteRecord: base = WordAt(bytes, BodyOf(bytes, "SPRT") + 4); break;
      case Where::EntryList: base = BodyOf(bytes, "TPAG"); break;
      case Where::PageList: base = BodyOf(bytes, "TXTR"); break;
      case Where::PageRecord: base = WordAt(bytes, BodyOf(bytes, "TXTR") + 4); break;
    }
    PutWord(bytes, base + c.at, c.value);
    images.push_back(std::make_unique<ExactBytes>(bytes));
    EXPECT_FALSE(LoadImage(*images.back()));
    EXPECT_TRUE(log.Has("Broken game data in chunk ")) << log.text;
    EXPECT_TRUE(log.Has(c.message)) << log.text;
    if (c.where == Where::SpriteList || c.where == Where::SpriteRecord) {
      EXPECT_EQ(Sprite_Count(), 0);
    }
    EXPECT_TRUE(renderer.textures.empty());
  }
}

// A picture 100 pixels wide: column c has red c and alpha 255, except that
// column 50 is transparent.
std::vector<uint32_t> StripPixels() {
  std::vector<uint32_t> pixels(100 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 100; ++x) pixels[y * 100 + x] = (x == 50 ? 0u : 0xFF000000u) | uint32_t(x) << 16;
  }
  return pixels;
}

TEST_F(SpriteTest, RunTimeSpritesFromPixels) {
  const std::vector<uint32_t> pixels = StripPixels();
  CSprite s;
  ASSERT_TRUE(s.LoadFromPixels(pixels.data(), 100, 4, 3, true, true, false, 2, 1, true));
  EXPECT_EQ(s.m_frameCount, 3);
  EXPECT_EQ(s.m_width, 33);
  EXPECT_EQ(s.m_height, 4);
  ASSERT_EQ(s.m_bitmapCount, 3);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(s.m_bitmaps[f]->GetWidth(), 33);
    EXPECT_EQ(s.m_bitmaps[f]->GetPixelsPtr()[0] >> 16 & 0xFF, uint32_t(33 * f));  // cut at 0, 33, 66
  }
  EXPECT_FALSE(s.IsGameDataSprite());
  EXPECT_EQ(s.m_originX, 2);
  EXPECT_TRUE(s.m_precise && s.m_preload && s.m_transparent);
  // One texture per frame from its bitmap, preloaded, and an owned entry
  // covering it whole.
  ASSERT_EQ(renderer.textures.size(), 3u);
  ASSERT_TRUE(s.m_ownsPageEntries);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(renderer.textures[f].data, s.m_bitmaps[f]);
    EXPECT_TRUE(renderer.textures[f].preloaded);
    EXPECT_EQ(s.m_textures[f], renderer.firstId + f);
    const STexturePageEntry* e = s.m_pageEntries[f];
    EXPECT_EQ(e->texture, renderer.firstId + f);
    EXPECT_EQ(e->sourceWidth, 33);
    EXPECT_EQ(e->fullHeight, 4);
    EXPECT_EQ(e->x, 0);
  }
  EXPECT_EQ(s.GetTexture(4), renderer.firstId + 1);
  // Plain keeps the alpha: the transparent column makes a hole in frame 1.
  ASSERT_TRUE(s.m_masksReady);
  EXPECT_EQ(s.m_masks[1].pixels[50 - 33], 0);
  EXPECT_EQ(s.m_masks[1].pixels[0], 1);

  // Textures held are released when the sprite goes.
  s.Clear();
  for (const FakeTexture& t : renderer.textures) EXPECT_TRUE(t.freed);

  // A size outside the image limit changes nothing.
  CSprite big;
  EXPECT_FALSE(big.LoadFromPixels(pixels.data(), kMaxImageSide + 1, 1, 1, true, false, false, 0, 0, true));
  EXPECT_FALSE(big.LoadFromPixels(nullptr, 4, 4, 1, true, false, false, 0, 0, true));
  EXPECT_EQ(big.m_frameCount, 0);
}

TEST_F(SpriteTest, DecodingAndFilesRefuseBrokenDataWithoutTouchingTheSprite) {
  const std::string png = FixtureBytes("png_rgba8.png");
  ASSERT_FALSE(png.empty());
  CSprite s;
  ASSERT_TRUE(s.LoadPNG(png.data(), uint32_t(png.size()), 1, true, false, false, 0, 0, true));
  const int32_t width = s.m_width;
  EXPECT_GT(width, 0);
  EXPECT_EQ(s.m_frameCount, 1);

  // Truncated or foreign data: false, the sprite as it was.
  const std::string truncated = png.substr(0, png.size() / 2);
  EXPECT_FALSE(s.LoadPNG(truncated.data(), uint32_t(truncated.size()), 1, true, false, false, 0, 0, true));
  const std::string jpeg = FixtureBytes("jpeg_baseline.jpg");
  EXPECT_FALSE(s.LoadJPEG(jpeg.data(), uint32_t(jpeg.size() / 3), 1, true, false, false, 0, 0, true));
  EXPECT_FALSE(s.LoadGIF(png.data(), uint32_t(png.size()), 1, true, false, false, 0, 0, true));
  EXPECT_EQ(s.m_width, width);
  EXPECT_EQ(s.m_bitmapCount, 1);
  EXPECT_TRUE(s.m_bitmaps[0]->IsValid());

  // Files: the save area first, then the game's own files; the first bytes
  // choose the decoder, whatever the name says.
  TempDir saveArea, bundle;
  SaveArea_SetDirectory(saveArea.path().c_str());
  {
    FILE* f = std::fopen(saveArea.File("pic.png").c_str(), "wb");
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
    f = std::fopen(bundle.File("pic.png").c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    f = std::fopen(bundle.File("broken.png").c_str(), "wb");
    std::fwrite(truncated.data(), 1, truncated.size(), f);
    std::fclose(f);
  }
  CSprite fromFile;
  EXPECT_TRUE(fromFile.LoadFromFile("pic.png", 1, true, false, false, true, 0, 0, true));
  const std::string jpegRgba = FixtureBytes("jpeg_baseline.rgba");
  EXPECT_EQ(int64_t(fromFile.m_width) * fromFile.m_height * 4, int64_t(jpegRgba.size()));  // the save area's JPEG
  EXPECT_FALSE(fromFile.LoadFromFile(bundle.File("broken.png").c_str(), 1, true, false, false, true, 0, 0, true));
  EXPECT_FALSE(fromFile.LoadFromFile("missing.png", 1, true, false, false, true, 0, 0, true));
  EXPECT_EQ(fromFile.m_bitmapCount, 1);  // still the JPEG
  EXPECT_TRUE(fromFile.LoadFromFile(bundle.File("pic.png").c_str(), 1, true, false, false, true, 0, 0, true));
  EXPECT_EQ(fromFile.m_width, width);
  SaveArea_SetDirectory(nullptr);
}

TEST_F(SpriteTest, FramesAreAddedOnlyToSpritesThatHoldTheirBitmaps) {
  Writer w;
  AddStandardSprites(w);
  w.AddStrg();
  ASSERT_TRUE(Load(w));
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetWidth(4);
  bitmap->SetHeight(2);
  void* row = nullptr;
  int32_t stride = 0;
  auto* px = static_cast<uint32_t*>(bitmap->Lock(0, &row, &stride));
  ASSERT_NE(px, nullptr);
  for (int i = 0; i < 8; ++i) px[i] = 0xFF00FF00u;

  // A game-data sprite's frames live on its pages: refused as a merge is,
  // and nothing changes.
  CSprite* ring = Sprite_Data(0);
  STexturePageEntry** entries = ring->m_pageEntries;
  EXPECT_FALSE(ring->AddFrameFromBitmap(bitmap, false, false, true));
  EXPECT_EQ(errors.Last(), "sprite_add_from_surface() requires the destination sprite to have been duplicated");
  EXPECT_FALSE(ring->AddFrameFromBitmap(bitmap, false, false, true, "sprite_add_from_screen"));
  EXPECT_EQ(errors.Last(), "sprite_add_from_screen() requires the destination sprite to have been duplicated");
  EXPECT_EQ(ring->m_frameCount, 3);
  EXPECT_EQ(ring->m_pageEntries, entries);
  EXPECT_EQ(ring->m_pageEntries[0], TPAG_Entry(0));

  // A run-time sprite takes the frame at its own size.
  const std::vector<uint32_t> pixels = StripPixels();
  CSprite s;
  ASSERT_TRUE(s.LoadFromPixels(pixels.data(), 100, 4, 2, true, true, false, 0, 0, true));
  const size_t messages = errors.messages.size();
  ASSERT_TRUE(s.AddFrameFromBitmap(bitmap, false, false, true));
  EXPECT_EQ(errors.messages.size(), messages);
  EXPECT_EQ(s.m_frameCount, 3);
  ASSERT_EQ(s.m_bitmapCount, 3);
  EXPECT_EQ(s.m_bitmaps[2]->GetWidth(), 50);
  EXPECT_EQ(s.m_bitmaps[2]->GetHeight(), 4);
  EXPECT_EQ(s.m_pageEntryCount, 3);
  EXPECT_EQ(s.m_maskCount, 3);
  // An empty sprite takes the bitmap's size.
  CSprite empty;
  ASSERT_TRUE(empty.AddFrameFromBitmap(bitmap, false, false, true));
  EXPECT_EQ(empty.m_width, 4);
  EXPECT_EQ(empty.m_frameCount, 1);
  delete bitmap;
}

}  // namespace
