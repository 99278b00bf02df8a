// Vector sprites: shape data built by the writer, read from a sprite record
// and from ".vxs" files, drawn into the recording renderer; broken data
// refused; the draw_shape clip stack.
#include <cstdio>
#include <cstring>

#include "data/sprite_fixtures.h"
#include "data/sprite_vector.h"
#include "data/save_area.h"
#include "gamedata/writer.h"
#include "support/temp_dir.h"

using gamedata::Label;
using gamedata::Sprite;
using gamedata::VectorFrame;
using gamedata::VectorItem;
using gamedata::VectorPlacement;
using gamedata::VectorShapes;
using gamedata::Writer;

namespace {

// The red square (RedSquareItem), one frame placing it.
VectorShapes Square() {
  VectorShapes v;
  v.items.push_back(RedSquareItem());
  v.bounds = {0, 200, 0, 200};
  v.frames.push_back(VectorFrame{{0, 200, 0, 200}, {VectorPlacement{}}});
  return v;
}

std::vector<uint8_t> Bytes(const VectorShapes& v) { return gamedata::VectorShapeData(v); }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

class VectorSprites : public SpriteTest {
 protected:
  void TearDown() override {
    g_SwfAAEnabled = false;
    g_SwfAALevel = 1.0f;
    SaveArea_SetDirectory(nullptr);
    SpriteTest::TearDown();
  }
  // The four corners of triangle t in room pixels.
  static void ExpectTriangle(const FakeTriangle& t, std::initializer_list<std::pair<float, float>> corners) {
    int k = 0;
    for (const auto& [x, y] : corners) {
      EXPECT_NEAR(t.v[k].x, x, 1e-3) << "corner " << k;
      EXPECT_NEAR(t.v[k].y, y, 1e-3) << "corner " << k;
      ++k;
    }
  }
};

TEST_F(VectorSprites, ARecordsShapesAreDrawnAsTriangles) {
  Writer w;
  Sprite record;
  record.name = "spr_square";
  record.extended = true;
  record.type = SPRITE_TYPE_VECTOR;
  record.precise = false;
  record.type_data = gamedata::VectorSpriteTypeData(Square());
  w.AddSprt({record});
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_type, SPRITE_TYPE_VECTOR);
  EXPECT_EQ(s->m_frameCount, 1);
  EXPECT_EQ(s->m_width, 10);
  EXPECT_EQ(s->m_height, 10);
  ASSERT_NE(s->FindItemById(7), nullptr);

  g_RenderState.depth = 0.5f;
  s->DrawVector(0, 0, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1.0f);
  std::vector<FakeTriangle> tris = renderer.Triangles();
  ASSERT_EQ(tris.size(), 2u);
  ExpectTriangle(tris[0], {{100, 50}, {110, 50}, {110, 60}});
  ExpectTriangle(tris[1], {{100, 50}, {110, 60}, {100, 60}});
  for (const FakeTriangle& t : tris) {
    EXPECT_EQ(t.texture, -1);
    for (const FakeVertex& v : t.v) {
      EXPECT_EQ(v.colour, 0xFEFE0000u);  // (255 x 255) >> 8 red and alpha
      EXPECT_FLOAT_EQ(v.z, 0.5f);
    }
  }

  // Origin, scale and a frame number of -1 (the last frame).
  renderer.batches.clear();
  s->DrawVector(-1, 5, 5, 100, 50, 2, 2, 0, 0xFFFFFF, 1.0f);
  tris = renderer.Triangles();
  ASSERT_EQ(tris.size(), 2u);
  ExpectTriangle(tris[0], {{90, 40}, {110, 40}, {110, 60}});

  // With the fringe on: two quads along the fringe edges, their outer
  // corners in the fringe colour (alpha 0).
  renderer.batches.clear();
  g_SwfAAEnabled = true;
  s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
  tris = renderer.Triangles();
  ASSERT_EQ(tris.size(), 2u + 4u);
  EXPECT_EQ(tris[2].v[0].colour, 0xFEFE0000u);
  EXPECT_EQ(tris[2].v[2].colour >> 24, 0u);
  EXPECT_LT(tris[2].v[2].x, 0.0f);  // vertex 0 pushed out up and left
  EXPECT_LT(tris[2].v[2].y, 0.0f);

  // The point test of the shape item.
  EXPECT_TRUE(s->CollisionShape(7, 100, 50, 0, 1, 1, 105, 55));
  EXPECT_FALSE(s->CollisionShape(7, 100, 50, 0, 1, 1, 115, 55));
  EXPECT_FALSE(s->CollisionShape(8, 100, 50, 0, 1, 1, 105, 55));
}

TEST_F(VectorSprites, ColourTransformsOfAnySizeClampEachChannel) {
  VectorShapes v = Square();
  // Red and alpha of the fill are 254 after the white draw colour, green
  // and blue 0.
  v.frames[0].placements[0].multiply = {INT32_MAX, 256, 256, INT32_MIN};
  v.frames[0].placements[0].add = {0, INT32_MAX, INT32_MIN, 0};
  Writer w;
  Sprite record;
  record.name = "spr_square";
  record.extended = true;
  record.type = SPRITE_TYPE_VECTOR;
  record.type_data = gamedata::VectorSpriteTypeData(v);
  w.AddSprt({record});
  w.AddStrg();
  ASSERT_TRUE(Load(w)) << log.text;
  Sprite_Data(0)->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
  const std::vector<FakeTriangle> tris = renderer.Triangles();
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_EQ(tris[0].v[0].colour, 0x00FFFF00u) << std::hex << tris[0].v[0].colour;
}

TEST_F(VectorSprites, ClipLayersGoThroughTheStencil) {
  // Depth 1 clips to depth 3: the placements at 2 and 3 are inside it, the
  // one at 4 comes after the clip is ended.
  VectorShapes v = Square();
  v.frames[0].placements = {VectorPlacement{.depth = 1, .clip_depth = 3}, VectorPlacement{.depth = 2},
                            VectorPlacement{.depth = 3}, VectorPlacement{.depth = 4}};
  CSprite s;
  ASSERT_TRUE(s.LoadVectorData(Bytes(v).data(), uint32_t(Bytes(v).size()), 0, 0));
  renderer.renderStates[RENDER_STATE_COLOUR_WRITE] = 15;
  renderer.renderStates[RENDER_STATE_DEPTH_WRITE] = 1;
  s.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
  // Clip in, three placements, clip out: five shapes of two triangles.
  EXPECT_EQ(renderer.Triangles().size(), 10u);
  const auto& log = renderer.stateLog;
  const auto at = [&](int32_t state, int32_t value, size_t from) {
    for (size_t i = from; i < log.size(); ++i) {
      if (log[i] == std::make_pair(state, value)) return i;
    }
    return log.size();
  };
  const size_t increment = at(RENDER_STATE_STENCIL_PASS, STENCIL_OP_INCREMENT, 0);
  const size_t equal = at(RENDER_STATE_STENCIL_FUNCTION, STENCIL_FUNCTION_EQUAL, increment);
  const size_t decrement = at(RENDER_STATE_STENCIL_PASS, STENCIL_OP_DECREMENT, equal);
  const size_t off = at(RENDER_STATE_STENCIL_ENABLE, 0, decrement);
  EXPECT_LT(increment, equal);
  EXPECT_LT(equal, decrement);
  EXPECT_LT(decrement, off);
  EXPECT_LT(off, log.size());
  // Everything is as it was afterwards.
  EXPECT_EQ(renderer.RenderState(RENDER_STATE_COLOUR_WRITE), 15);
  EXPECT_EQ(renderer.RenderState(RENDER_STATE_DEPTH_WRITE), 1);
  EXPECT_EQ(renderer.RenderState(RENDER_STATE_STENCIL_ENABLE), 0);
}

TEST_F(VectorSprites, VxsFilesAreAddedFromTheSaveArea) {
  TempDir saveArea;
  SaveArea_SetDirectory(saveArea.path().c_str());
  WriteFile(saveArea.File("square.VXS"), Bytes(Square()));
  const int32_t index = Sprite_Add("square.VXS", 1, false, false, false, true, 5, 5);
  ASSERT_GE(index, 0) << log.text;
  CSprite* s = Sprite_Data(index);
  EXPECT_EQ(s->m_type, SPRITE_TYPE_VECTOR);
  EXPECT_EQ(s->m_originX, 5);
  EXPECT_EQ(s->m_precise, 0);  // no masks
  EXPECT_EQ(s->m_bbox.right, 10);
  EXPECT_EQ(s->m_radius, 7);   // from (5, 5) to a corner, truncated
  s->Draw(0, 100, 100);
  ASSERT_EQ(renderer.Triangles().size(), 2u);
  ExpectTriangle(renderer.Triangles()[0], {{95, 95}, {105, 95}, {105, 105}});

  // Masks from runs: 0x85 six 1s, 0x00 one 0, then 0x81 two 1s.
  VectorShapes masked = Square();
  masked.mask_width = 3;
  masked.mask_height = 3;
  masked.masks = {{0x85, 0x00, 0x81}};
  WriteFile(saveArea.File("masked.vxs"), Bytes(masked));
  const int32_t m = Sprite_Add("masked.vxs", 1, false, false, false, true, 0, 0);
  ASSERT_GE(m, 0) << log.text;
  CSprite* ms = Sprite_Data(m);
  EXPECT_EQ(ms->m_precise, 1);
  ASSERT_EQ(ms->m_maskCount, 1);
  EXPECT_EQ(std::vector<uint8_t>(ms->m_masks[0].pixels, ms->m_masks[0].pixels + 9),
            (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 1, 1}));
}

TEST_F(VectorSprites, BrokenShapeDataIsRefused) {
  const std::vector<uint8_t> good = Bytes(Square());
  // Positions in the square's data: header 8 bytes, item count at 8, the
  // item from 12 (kind, id, 4 bounds, group count at 36, group counts at
  // 40..51, fill style 52..59), the subshape header at 60 (vertex count at
  // 72, triangle count at 80), its first triangle index after the vertices.
  const size_t subshape = 60, vertices = subshape + 48, triangles = vertices + 32;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* message;
  };
  const Case cases[] = {
      {"item count", 8, 0x10000000u, "items cannot fit"},
      {"group count", 36, 0xFFFFFFFFu, "shape groups cannot fit"},
      {"subshape count", 48, 0x7FFFFFFFu, "cannot fit"},
      {"vertex count", subshape + 12, 0x40000000u, "fill vertices needs"},
      {"negative count", subshape + 20, 0xFFFFFFFFu, "subshape count -1"},
      {"triangle index", triangles + 4, 9, "index 9 beyond 4 vertices"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    PutWord(bytes, c.at, c.value);
    CSprite s;
    char error[200];
    EXPECT_FALSE(s.LoadVectorData(bytes.data(), uint32_t(bytes.size()), 0, 0, error, sizeof error)) << c.what;
    EXPECT_NE(std::strstr(error, c.message), nullptr) << c.what << ": " << error;
    EXPECT_EQ(s.m_vectorItems, nullptr) << c.what;
    EXPECT_EQ(s.m_vectorTimeline, nullptr) << c.what;
  }
  // Every shorter prefix is refused too.
  for (size_t size = 0; size < good.size(); size += 3) {
    CSprite s;
    EXPECT_FALSE(s.LoadVectorData(good.data(), uint32_t(size), 0, 0)) << size;
  }

  // Runs past the mask, and counts too large for the rest of the data.
  VectorShapes masked = Square();
  masked.mask_width = 2;
  masked.mask_height = 2;
  masked.masks = {{0x83, 0x80}};
  std::vector<uint8_t> overrun = Bytes(masked);
  CSprite s;
  char error[200];
  EXPECT_FALSE(s.LoadVectorData(overrun.data(), uint32_t(overrun.size()), 0, 0, error, sizeof error));
  EXPECT_NE(std::strstr(error, "runs past"), nullptr) << error;
  // Runs that stop short of the mask: a 16384 x 16384 mask of one run would
  // ask for 256 MB.
  for (const uint32_t side : {2u, 16384u}) {
    VectorShapes shortRuns = masked;
    shortRuns.mask_width = shortRuns.mask_height = side;
    shortRuns.masks = {{0x82}};
    const std::vector<uint8_t> bytes = Bytes(shortRuns);
    EXPECT_FALSE(s.LoadVectorData(bytes.data(), uint32_t(bytes.size()), 0, 0, error, sizeof error)) << side;
    EXPECT_NE(std::strstr(error, "mask 0: runs fill 3 of its"), nullptr) << error;
  }
  masked.masks = {{0x83}};
  std::vector<uint8_t> manyMasks = Bytes(masked);
  // Before the mask size words, the frame (20 + 100 bytes) and the mask.
  const size_t maskCount = manyMasks.size() - 8 - 120 - 12;
  PutWord(manyMasks, maskCount, 1000);
  EXPECT_FALSE(s.LoadVectorData(manyMasks.data(), uint32_t(manyMasks.size()), 0, 0, error, sizeof error));
  EXPECT_NE(std::strstr(error, "masks cannot fit"), nullptr) << error;
  VectorShapes frames = Square();
  std::vector<uint8_t> manyPlacements = Bytes(frames);
  PutWord(manyPlacements, manyPlacements.size() - 100 - 20, 50000);
  EXPECT_FALSE(s.LoadVectorData(manyPlacements.data(), uint32_t(manyPlacements.size()), 0, 0, error, sizeof error));
  EXPECT_NE(std::strstr(error, "placements cannot fit"), nullptr) << error;
  // A placement count whose frame ends before its bounds is never trusted
  // (22369621 placements would ask for 3 GB).
  frames.frames.push_back(VectorFrame{});
  std::vector<uint8_t> cutFrame = Bytes(frames);
  cutFrame.resize(cutFrame.size() - 16);
  PutWord(cutFrame, cutFrame.size() - 4, 22369621u);
  EXPECT_FALSE(s.LoadVectorData(cutFrame.data(), uint32_t(cutFrame.size()), 0, 0, error, sizeof error));
  EXPECT_NE(std::strstr(error, "frame bounds needs 4 bytes, 0 left"), nullptr) << error;

  // A broken file is refused with a message and adds no sprite; a broken
  // record fails the walk.
  TempDir saveArea;
  SaveArea_SetDirectory(saveArea.path().c_str());
  WriteFile(saveArea.File("broken.vxs"), overrun);
  const int32_t count = Sprite_Count();
  EXPECT_EQ(Sprite_Add("broken.vxs", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), count);
  EXPECT_NE(log.text.find("Vector sprite file \"broken.vxs\" is broken: mask 0: runs past"), std::string::npos)
      << log.text;

  Writer w;
  Sprite record;
  record.name = "spr_broken";
  record.extended = true;
  record.type = SPRITE_TYPE_VECTOR;
  record.type_data = gamedata::VectorSpriteTypeData(Square());
  PutWord(record.type_data, 8 + 8, 0x10000000u);
  w.AddSprt({record});
  w.AddStrg();
  EXPECT_FALSE(Load(w));
  EXPECT_NE(log.text.find("vector shapes: 268435456 items cannot fit"), std::string::npos) << log.text;
}

TEST_F(VectorSprites, DirectBitmapItemsNeedAPixelForEveryPlaceOfTheImage) {
  // A 2 x 2 image of four bytes a pixel, whole and one pixel short.
  for (const size_t bytes : {size_t{16}, size_t{12}}) {
    VectorShapes v;
    v.version = 6;
    VectorItem bitmap;
    bitmap.kind = 2;
    bitmap.id = 3;
    bitmap.bitmap_kind = 6;
    bitmap.width = bitmap.height = 2;
    bitmap.data_a.assign(bytes, 0x7F);
    v.items = {bitmap};
    const std::vector<uint8_t> data = Bytes(v);
    renderer.textures.clear();
    CSprite s;
    ASSERT_TRUE(s.LoadVectorData(data.data(), uint32_t(data.size()), 0, 0)) << bytes;
    const auto* item = reinterpret_cast<const SWFBitmap*>(s.m_vectorItems[0]);
    EXPECT_EQ(item->textureId >= 0, bytes == 16) << bytes;
    EXPECT_EQ(renderer.textures.size(), bytes == 16 ? 1u : 0u) << bytes;
  }
}

TEST_F(VectorSprites, GradientColoursAndTextures) {
  SWFGradientStop stops[2] = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};  // red to blue
  SWFFillGradient g{};
  g.kind = SWF_FILL_GRADIENT;
  g.stopCount = 2;
  g.stops = stops;
  g.textureId = -1;
  // t = (128 x 256) / 255 = 128: (c x 128) >> 8 of each end, summed.
  EXPECT_EQ(Gradient_ColourAt(&g, 128), 0xFE7F007Fu);
  EXPECT_EQ(Gradient_ColourAt(&g, -5), 0xFFFF0000u);
  EXPECT_EQ(Gradient_ColourAt(&g, 999), 0xFF0000FFu);
  Gradient_MakeTexture(&g);
  FakeTexture* t = renderer.Texture(g.textureId);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 256);
  EXPECT_EQ(t->image[128], 0xFE7F007Fu);
  g.gradientKind = 1;
  Gradient_MakeTexture(&g);
  EXPECT_EQ(renderer.Texture(g.textureId)->width, 64);
  EXPECT_EQ(renderer.Texture(g.textureId)->image[31 * 64 + 31], 0xFFFF0000u);  // the centre
}

TEST_F(VectorSprites, DrawShapeClipStackHoldsTwoHundredFortyClips) {
  const std::vector<uint8_t> bytes = Bytes(Square());
  CSprite s;
  ASSERT_TRUE(s.LoadVectorData(bytes.data(), uint32_t(bytes.size()), 0, 0));
  renderer.renderStates[RENDER_STATE_STENCIL_ENABLE] = 0;
  renderer.renderStates[RENDER_STATE_COLOUR_WRITE] = 15;
  s.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 1);
  for (int32_t i = 0; i < kShapeClipStackSize + 2; ++i)
    s.DrawShape(7, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 1);
  EXPECT_EQ(renderer.Triangles().size(), size_t(kShapeClipStackSize) * 2);
  EXPECT_NE(log.text.find("draw_shape :: more than 240 clip shapes"), std::string::npos) << log.text;
  EXPECT_EQ(renderer.RenderState(RENDER_STATE_STENCIL_REFERENCE), kShapeClipStackSize);
  // A shape inside the clips, then the end of the sequence ends them all.
  s.DrawShape(7, 2, 0, 0, 0, 1, 1, 0, 0x0000FF, 0xFFFFFF, 1);
  renderer.batches.clear();
  s.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
  EXPECT_EQ(renderer.Triangles().size(), size_t(kShapeClipStackSize) * 2);
  EXPECT_EQ(renderer.RenderState(RENDER_STATE_STENCIL_ENABLE), 0);
  EXPECT_EQ(renderer.RenderState(RENDER_STATE_COLOUR_WRITE), 15);
}

}  // namespace
