// Sprite drawing as the fake renderer records it: frames wrapping, culling
// by the radius, the page-entry and texture forms with their arguments,
// refused draws, vector and skeleton sprites, tiling and frame boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/bitmap.h"
#include "data/sprite_fixtures.h"
#include "run/camera.h"

using gamedata::Label;
using gamedata::Sprite;
using gamedata::TexturePageEntry;
using gamedata::Writer;

namespace {

constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

// The vector sprite's shapes: 16 x 16 pixels (320 twips), three frames,
// frame k placing the red square (RedSquareItem, 10 x 10 pixels at 0, 0)
// k + 1 times, so that it draws 2 (k + 1) triangles, and bounded by 1.5,
// 2.5 to 10.9 + k, 12.
gamedata::VectorShapes ThreeFrames() {
  gamedata::VectorShapes shapes;
  shapes.items.push_back(RedSquareItem());
  shapes.bounds = {0, 320, 0, 320};
  for (int k = 0; k < 3; ++k) {
    shapes.frames.push_back(gamedata::VectorFrame{
        {1.5f * 20, (10.9f + float(k)) * 20, 2.5f * 20, 12.0f * 20},
        std::vector<gamedata::VectorPlacement>(static_cast<size_t>(k) + 1, gamedata::VectorPlacement{})});
  }
  return shapes;
}

// Each draw of frame 0 of the vector sprite gives two triangles: the first
// corner of the square of draw i, which lies at the draw's position less
// the origin (4, 2) at scale 1.
FakeVertex SquareCorner(const std::vector<FakeTriangle>& triangles, size_t draw) {
  return 2 * draw < triangles.size() ? triangles[2 * draw].v[0] : FakeVertex{-9999, -9999};
}

class Drawing : public SpriteTest {
 protected:
  // Sprite 0 "spr_hero": 16 x 16 (radius 23 from origin 0, 0), three frames
  // on entries 0 to 2; sprite 1 a vector sprite of 16 x 16 with origin 4, 2.
  void SetUp() override {
    SpriteTest::SetUp();
    Writer w;
    std::vector<Label> entries = {w.NewLabel("e0"), w.NewLabel("e1"), w.NewLabel("e2")};
    Sprite heroRecord;
    heroRecord.name = "spr_hero";
    heroRecord.width = heroRecord.height = 16;
    heroRecord.frames = entries;
    Sprite vector;
    vector.name = "spr_vector";
    vector.width = vector.height = 16;
    vector.origin_x = 4;
    vector.origin_y = 2;
    vector.extended = true;
    vector.type = SPRITE_TYPE_VECTOR;
    vector.type_data = gamedata::VectorSpriteTypeData(ThreeFrames());
    w.AddSprt({heroRecord, vector});
    w.AddTpag({TexturePageEntry{0, 0, 12, 10, 2, 3, 12, 10, 16, 16, 0, entries[0]},
               TexturePageEntry{.label = entries[1]}, TexturePageEntry{.label = entries[2]}});
    w.AddStrg();
    ASSERT_TRUE(Load(w)) << log.text;
    hero = Sprite_Data(0);
    vectorSprite = Sprite_Data(1);
    ASSERT_EQ(hero->m_radius, 23);
    // The visible room: 0, 0 to 639, 479, already current.
    g_RenderState = SRenderState{0, 0, 639, 479, false, false, false};
  }
  CSprite* hero = nullptr;
  CSprite* vectorSprite = nullptr;
};

TEST_F(Drawing, FramesWrapInEveryDraw) {
  hero->Draw(7, 100, 50);
  hero->Draw(-1, 100, 50);
  hero->DrawStretched(-1, 10, 20, 32, 8, 0x123456, 0.5f);
  hero->DrawExt(4, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(renderer.calls.size(), 4u);
  EXPECT_EQ(renderer.calls[0].entry, TPAG_Entry(1));
  EXPECT_EQ(renderer.calls[1].entry, TPAG_Entry(2));
  EXPECT_EQ(renderer.calls[2].entry, TPAG_Entry(2));
  EXPECT_EQ(renderer.calls[3].entry, TPAG_Entry(1));
  // Draw places the origin at the position; Stretched scales to the size
  // with origin 0, 0 through the Ext form.
  EXPECT_EQ(renderer.calls[0].name, "Graphics_DrawPageEntry");
  EXPECT_EQ(renderer.calls[0].args, (std::vector<double>{100, 50}));
  EXPECT_EQ(renderer.calls[2].name, "Graphics_DrawPageEntryExt");
  EXPECT_EQ(renderer.calls[2].args, (std::vector<double>{0, 0, 10, 20, 2, 0.5, 0, double(0x123456), 0.5}));
  EXPECT_TRUE(log.text.empty()) << log.text;
}

TEST_F(Drawing, CullingByTheRadius) {
  struct Case {
    const char* name;
    float x;
    float xscale;
    bool drawn;
  } cases[] = {
      {"23 short of the left edge", -23, 1, true},
      {"24 short of the left edge", -24, 1, false},
      {"radius 23 at x -30", -30, 1, false},
      {"radius 23 at x -20", -20, 1, true},
      {"beyond the right edge", 639 + 24, 1, false},
      {"scale -2 doubles the radius", -40, -2, true},
      {"scale -2, past twice the radius", -47, -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.calls.clear();
    if (c.xscale == 1) {
      hero->Draw(0, c.x, 100);
      EXPECT_EQ(renderer.calls.size(), c.drawn ? 1u : 0u);
      renderer.calls.clear();
    }
    hero->DrawExt(0, c.x, 100, c.xscale, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(renderer.calls.size(), c.drawn ? 1u : 0u);
  }

  // Not culled: with culling off, in 3-D mode (the Ext form), and with the
  // layer format while a camera's view does not come from its rectangle.
  renderer.calls.clear();
  g_RenderState.cullOff = true;
  hero->Draw(0, -1000, 0);
  g_RenderState.cullOff = false;
  g_RenderState.mode3D = true;
  hero->DrawExt(0, -1000, 0, 1, 1, 0, 0xFFFFFF, 1);
  hero->Draw(0, -1000, 0);  // Draw still culls in 3-D mode
  g_RenderState.mode3D = false;
  // The active camera: a perspective one.
  CCamera* camera = g_CameraManager.CreateCamera();
  camera->SetViewWidth(640);
  camera->SetViewHeight(480);
  camera->Build3DView(320, 240);
  g_CameraManager.SetActiveCamera(camera->GetID());
  ASSERT_FALSE(camera->IsViewRectCamera());
  hero->Draw(0, -1000, 0);
  g_LayerFormat = true;
  hero->Draw(0, -1000, 0);
  g_LayerFormat = false;
  g_CameraManager.Clear();
  EXPECT_EQ(renderer.calls.size(), 3u);

  // A stale rectangle is made current once.
  g_RenderState.cullRectStale = true;
  hero->Draw(0, 10, 10);
  hero->Draw(0, 10, 10);
  EXPECT_EQ(renderer.cullComputations, 1);
}

TEST_F(Drawing, TheDrawFormsAndTheirArguments) {
  hero->DrawExt(0, 10, 20, 2, -3, 90, 0x00FF00, 0.25f);
  hero->DrawPart(0, 1, 2, 3, 4, 5, 6, 2, 2, 0xFF, 0.5f);
  hero->DrawGeneral(0, 1, 2, 3, 4, 5, 6, 1, 1, 45, 1, 2, 3, 4, 0.75f);
  hero->DrawTiled(0, 5, 6, 1, 1, true, false, 0, 0, 640, 480, 0xFFFFFF, 1);
  hero->DrawPos(0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFFFFFFFFu, 1);
  ASSERT_EQ(renderer.calls.size(), 5u);
  const float a90 = 90 * kRadiansPerDegree, a45 = 45 * kRadiansPerDegree;
  EXPECT_EQ(renderer.calls[0].name, "Graphics_DrawPageEntryExt");
  EXPECT_EQ(renderer.calls[0].args, (std::vector<double>{0, 0, 10, 20, 2, -3, a90, double(0x00FF00), 0.25}));
  EXPECT_EQ(renderer.calls[1].name, "Graphics_DrawPageEntryPart");
  EXPECT_EQ(renderer.calls[1].args, (std::vector<double>{1, 2, 3, 4, 5, 6, 2, 2, 0, 255, 0.5}));
  EXPECT_EQ(renderer.calls[2].name, "Graphics_DrawPageEntryGeneral");
  EXPECT_EQ(renderer.calls[2].args, (std::vector<double>{1, 2, 3, 4, 5, 6, 1, 1, a45, 1, 2, 3, 4, 0.75}));
  EXPECT_EQ(renderer.calls[3].name, "Graphics_DrawPageEntryTiled");
  EXPECT_EQ(renderer.calls[3].args, (std::vector<double>{0, 0, 5, 6, 1, 1, 1, 0, double(0xFFFFFF), 1}));
  EXPECT_EQ(renderer.calls[4].name, "Graphics_DrawPageEntryPos");
  for (const FakeDrawCall& call : renderer.calls) EXPECT_EQ(call.entry, TPAG_Entry(0));

  // DrawGeneral culls by its part's rotated centre.
  renderer.calls.clear();
  hero->DrawGeneral(0, 0, 0, 16, 16, -15, 100, 1, 1, 0, 1, 2, 3, 4, 1);    // centre -7, r 11.3
  hero->DrawGeneral(0, 0, 0, 16, 16, -15, 100, 1, 1, 180, 1, 2, 3, 4, 1);  // centre -23
  EXPECT_EQ(renderer.calls.size(), 1u);
}

TEST_F(Drawing, SpritesWithoutPageEntriesDrawTheirTextures) {
  std::vector<uint32_t> pixels(8 * 4, 0xFF0000FFu);
  CSprite s;
  BitmapLoader loader(pixels.data(), 8, 4);
  s.LoadStrip(&loader, true, false, 2, true);
  s.CreateTextures();
  ASSERT_EQ(s.m_textureCount, 2);
  s.ComputeBoundingBox();
  s.Draw(-1, 30, 40);
  s.DrawExt(3, 30, 40, 1, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(renderer.calls.size(), 2u);
  EXPECT_EQ(renderer.calls[0].name, "Graphics_DrawTexture");
  EXPECT_EQ(renderer.calls[0].texture, s.m_textures[1]);
  EXPECT_EQ(renderer.calls[1].name, "Graphics_DrawTextureExt");
  EXPECT_EQ(renderer.calls[1].texture, s.m_textures[1]);
  renderer.calls.clear();
  s.DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1);  // needs page entries
  EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(Drawing, ARefusedDrawIsLoggedWithTheSpriteName) {
  renderer.accept = false;
  hero->Draw(0, 10, 10);
  hero->DrawStretched(0, 10, 10, 4, 4, 0xFFFFFF, 1);
  EXPECT_EQ(log.text, "Error attempting to draw sprite spr_hero\nError attempting to draw sprite spr_hero\n");
  // Nothing to draw, nothing logged.
  log.text.clear();
  hero->DrawStretched(0, 10, 10, 0, 4, 0xFFFFFF, 1);
  CSprite empty;
  empty.Draw(0, 10, 10);
  EXPECT_TRUE(log.text.empty());
  EXPECT_EQ(renderer.calls.size(), 2u);
}

TEST_F(Drawing, VectorAndSkeletonSprites) {
  ASSERT_EQ(vectorSprite->m_frameCount, 3);
  ASSERT_EQ(vectorSprite->m_originX, 4);
  ASSERT_EQ(vectorSprite->m_originY, 2);
  // Frame 4 wraps to 1 (two squares), its origin at the position.
  vectorSprite->Draw(4, 100, 50);
  std::vector<FakeTriangle> triangles = renderer.Triangles();
  ASSERT_EQ(triangles.size(), 4u);
  EXPECT_EQ(triangles[0].v[0].x, 96);
  EXPECT_EQ(triangles[0].v[0].y, 48);
  EXPECT_EQ(triangles[0].v[1].x, 106);
  // Frame -1 is the last one (three squares), scaled by 2 and turned about
  // the position: the corner stays twice its distance from the origin.
  renderer.batches.clear();
  vectorSprite->DrawExt(-1, 100, 50, 2, 2, 30, 0xFF, 0.5f);
  triangles = renderer.Triangles();
  ASSERT_EQ(triangles.size(), 6u);
  EXPECT_NEAR(std::hypot(triangles[0].v[0].x - 100, triangles[0].v[0].y - 50), 2 * std::hypot(4.0, 2.0), 1e-3);
  EXPECT_NE(triangles[0].v[0].y, 50 - 2 * 2) << "turned";
  // Stretched to 32 x 8 from origin 0, 0: scales 2 and 0.5.
  renderer.batches.clear();
  vectorSprite->DrawStretched(0, 0, 0, 32, 8, 0xFF, 1);
  triangles = renderer.Triangles();
  ASSERT_EQ(triangles.size(), 2u);
  EXPECT_EQ(triangles[0].v[0].x, 0);
  EXPECT_EQ(triangles[0].v[0].y, 0);
  EXPECT_EQ(triangles[0].v[2].x, 20);
  EXPECT_EQ(triangles[0].v[2].y, 5);
  // A part or a general draw of a vector sprite draws nothing.
  renderer.batches.clear();
  vectorSprite->DrawPart(0, 0, 0, 4, 4, 0, 0, 1, 1, 0xFF, 1);
  vectorSprite->DrawGeneral(0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1);
  EXPECT_TRUE(renderer.Triangles().empty());

  // A skeleton sprite goes to the glue, unculled.
  int skeletonData = 0;
  CSprite skeleton;
  skeleton.m_type = SPRITE_TYPE_SKELETON;
  skeleton.m_frameCount = kSkeletonFrameCount;
  skeleton.m_skeletonData = reinterpret_cast<SSkeletonSprite*>(&skeletonData);
  skeleton.Draw(5, -5000, 0);
  skeleton.DrawExt(5, -5000, 0, 2, 2, 45, 0xFF, 0.5f);
  skeleton.DrawPart(0, 0, 0, 1, 1, 0, 0, 1, 1, 0xFF, 1);
  skeleton.DrawStretched(0, 0, 0, 4, 4, 0xFF, 1);
  skeleton.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFF, 1);
  ASSERT_EQ(renderer.calls.size(), 2u);
  EXPECT_EQ(renderer.calls[0].name, "Skeleton_DrawInstance");
  EXPECT_EQ(renderer.calls[0].args,
            (std::vector<double>{double(reinterpret_cast<uintptr_t>(&skeletonData)), 5, -5000, 0, 1, 1, 0,
                                 double(0xFFFFFFFFu), 1}));
  EXPECT_EQ(renderer.calls[1].args[6], 45);
  skeleton.m_skeletonData = nullptr;
}

TEST_F(Drawing, VectorTiling) {
  EXPECT_EQ(WrapFloat(-5, 16), 11);
  EXPECT_EQ(WrapFloat(5, 0), 5);
  // Tiles of 16 from x 5 across 40: columns start at -11; rows from y 3
  // down 20 start at -13 (origin 4, 2 and scale 1).
  vectorSprite->DrawTiled(0, 9, 5, 1, 1, true, true, 0, 0, 40, 20, 0xFF, 1);
  std::vector<FakeTriangle> triangles = renderer.Triangles();
  ASSERT_EQ(triangles.size(), 2u * 4u * 3u);
  EXPECT_EQ(SquareCorner(triangles, 0).x, -11);  // columns start at -11
  EXPECT_EQ(SquareCorner(triangles, 1).x, 5);
  EXPECT_EQ(SquareCorner(triangles, 3).x, 37);
  EXPECT_EQ(SquareCorner(triangles, 0).y, -13);  // rows start at -13
  EXPECT_EQ(SquareCorner(triangles, 4).y, 3);
  // Across only: one row at the position itself; a zero scale draws nothing.
  renderer.batches.clear();
  vectorSprite->DrawTiled(0, 9, 5, 1, 1, true, false, 0, 0, 40, 20, 0xFF, 1);
  triangles = renderer.Triangles();
  ASSERT_EQ(triangles.size(), 2u * 4u);
  EXPECT_EQ(SquareCorner(triangles, 0).y, 3);
  renderer.batches.clear();
  vectorSprite->DrawTiled(0, 9, 5, 0, 1, true, true, 0, 0, 40, 20, 0xFF, 1);
  EXPECT_TRUE(renderer.Triangles().empty());
}

TEST_F(Drawing, FrameBoxes) {
  BitmapRect* box = hero->GetFrameBox(0);  // target 2, 3 with the source size 12 x 10
  EXPECT_EQ(box->left, 2);
  EXPECT_EQ(box->top, 3);
  EXPECT_EQ(box->right, 14);
  EXPECT_EQ(box->bottom, 13);
  VD_FREE(box);
  box = hero->GetFrameBox(3);  // out of range: not wrapped
  EXPECT_EQ(box->right, 0);
  VD_FREE(box);
  box = vectorSprite->GetFrameBox(1);
  EXPECT_EQ(box->left, 1);
  EXPECT_EQ(box->right, 11);
  VD_FREE(box);
  // Without page entries: the frame bitmap's opaque pixels.
  const std::vector<uint32_t> pixels = PixelsOf(DotMask());
  CSprite strip;
  BitmapLoader loader(pixels.data(), 8, 8);
  strip.LoadStrip(&loader, true, false, 1, true);
  box = strip.GetFrameBox(0);
  EXPECT_EQ(box->left, 3);
  EXPECT_EQ(box->bottom, 4);
  VD_FREE(box);
}

}  // namespace
