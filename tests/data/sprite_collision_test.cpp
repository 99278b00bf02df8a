// Collision masks and the bounding box of sprites, and the collision tests
// of instances whose sprites come from writer-built game data: precise masks
// with holes, rotated and scaled instances, instance against instance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instance.h"
#include "data/sprite_fixtures.h"

using gamedata::Label;
using gamedata::Sprite;
using gamedata::Writer;

namespace {

enum : int32_t {
  kRing = 0,    // 8 x 8 ring, the hole at 2..5
  kDot = 1,     // 8 x 8, only 3..4 x 3..4 solid
  kBlock = 2,   // 16 x 16, not precise, no masks
  kSolid = 3,   // 16 x 16, every pixel solid
  kCorner = 4,  // 8 x 8, only pixel (6, 1) solid
  kFour = 5,    // 4 x 1, four frames, mask k solid at column k
  kOne = 6,     // 4 x 1, four frames, one mask solid at column 0
  kPixel = 7,   // 1 x 1, solid
};

Sprite Precise(const std::string& name, int32_t w, int32_t h, std::vector<std::vector<uint8_t>> masks,
               size_t frames = 1) {
  Sprite s;
  s.name = name;
  s.width = w;
  s.height = h;
  s.bbox_right = w - 1;
  s.bbox_bottom = h - 1;
  s.frames = std::vector<Label>(frames);
  s.masks = std::move(masks);
  return s;
}

class Collision : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    Writer w;
    Sprite block = Precise("spr_block", 16, 16, {});
    block.precise = false;
    w.AddSprt({Precise("spr_ring", 8, 8, {RingMask()}), Precise("spr_dot", 8, 8, {DotMask()}), block,
               Precise("spr_solid", 16, 16, {std::vector<uint8_t>(256, 1)}),
               Precise("spr_corner", 8, 8,
                       {MaskRows({"........", "......#.", "........", "........", "........", "........", "........",
                                  "........"})}),
               Precise("spr_four", 4, 1, {MaskRows({"#..."}), MaskRows({".#.."}), MaskRows({"..#."}),
                                          MaskRows({"...#"})}, 4),
               Precise("spr_one", 4, 1, {MaskRows({"#..."})}, 4), Precise("spr_pixel", 1, 1, {{1}})});
    w.AddStrg();
    ASSERT_TRUE(Load(w)) << log.text;
  }
  void TearDown() override {
    instances.clear();
    SpriteTest::TearDown();
  }
  CInstance* Make(int32_t sprite, float x, float y) {
    instances.push_back(std::make_unique<CInstance>(x, y, nextId++, -1, false));
    CInstance* inst = instances.back().get();
    inst->SetSpriteIndex(sprite);
    inst->SetMaskIndex(-1);
    return inst;
  }
  int32_t nextId = 100000;
  std::vector<std::unique_ptr<CInstance>> instances;
};

struct Shape {
  const char* name;
  float x1, y1, x2, y2;
  bool precise;
  bool hit;
};

TEST_F(Collision, PreciseMasksOnASpriteWithHoles) {
  CInstance* ring = Make(kRing, 10, 20);  // the hole covers room 12..15 x 22..25
  const Shape points[] = {
      {"on the ring", 10, 20, 0, 0, true, true},
      {"in the hole", 13, 23, 0, 0, true, false},
      {"in the hole, box only", 13, 23, 0, 0, false, true},
      {"the far corner", 17.9f, 27.9f, 0, 0, true, true},
      {"past the box", 18, 20, 0, 0, true, false},
      {"a fraction into the hole", 12.5f, 22.5f, 0, 0, true, false},
      {"just before the hole", 11.99f, 22, 0, 0, true, true},
  };
  for (const Shape& c : points) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ring->CollisionPoint(c.x1, c.y1, c.precise), c.hit);
  }
  const Shape rectangles[] = {
      {"the hole", 12, 22, 15, 25, true, false},
      {"the hole, box only", 12, 22, 15, 25, false, true},
      {"the hole and one ring column", 11, 22, 15, 25, true, true},
      {"given backwards", 15, 25, 11, 22, true, true},
  };
  for (const Shape& c : rectangles) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ring->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, c.precise), c.hit);
  }
  const Shape ellipses[] = {
      {"inside the hole", 12, 22, 15, 25, true, false},
      {"over the ring", 8, 18, 20, 30, true, true},
      {"its box's corner on the box, the ellipse off it", 6, 16, 10.4f, 20.4f, false, false},
  };
  for (const Shape& c : ellipses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ring->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, c.precise), c.hit);
  }
  const Shape lines[] = {
      {"along a hole row", 12, 23, 15, 23, true, false},
      {"across the whole room row", -100, 23, 100, 23, true, true},
      {"down a hole column", 13, 0, 13, 40, true, true},
      {"the hole's diagonal", 12, 22, 15, 25, true, false},
      {"the ring's diagonal", 9, 19, 19, 29, true, true},
      {"steep through the hole", 13, 22.4f, 14, 25.4f, true, false},
      {"steep, ending on the ring", 13, 22.4f, 14, 25.6f, true, true},
  };
  for (const Shape& c : lines) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ring->CollisionLine(c.x1, c.y1, c.x2, c.y2, c.precise), c.hit);
  }
}

TEST_F(Collision, RotatedAndScaledInstances) {
  CInstance* corner = Make(kCorner, 0, 0);  // frame pixel (6, 1)
  struct Case {
    const char* name;
    float xscale, yscale, angle;
    float px, py;
    bool hit;
  } cases[] = {
      {"plain", 1, 1, 0, 6, 1, true},
      {"plain, mirrored point", 1, 1, 0, 1, 6, false},
      {"turned 90 degrees", 1, 1, 90, 1, -6, true},
      {"turned 90 degrees, the old place", 1, 1, 90, 6, 1, false},
      {"turned 180 degrees", 1, 1, 180, -6, -1, true},
      {"doubled", 2, 2, 0, 13, 3, true},
      {"doubled, the old place", 2, 2, 0, 6, 1, false},
      {"mirrored", -1, 1, 0, -6, 1, true},
      {"stretched down", 1, 3, 0, 6, 5, true},
      // Beyond the first 256 columns of the box.
      {"scaled by 40", 40, 40, 0, 270, 45, true},
      {"scaled by 40, the next pixel", 40, 40, 0, 290, 45, false},
      {"scaled by 40, turned half a degree", 40, 40, 0.5f, 270, 60, true},
      {"scaled by 40, turned, the next pixel", 40, 40, 0.5f, 290, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    corner->SetImageXScale(c.xscale);
    corner->SetImageYScale(c.yscale);
    corner->SetImageAngle(c.angle);
    EXPECT_EQ(corner->CollisionPoint(c.px, c.py, true), c.hit);
    // The same pixel meets a one-pixel instance placed there.
    CInstance* pixel = Make(kPixel, c.px, c.py);
    EXPECT_EQ(corner->CollisionInstance(pixel, true), c.hit);
    EXPECT_EQ(pixel->CollisionInstance(corner, true), c.hit);
  }
}

TEST_F(Collision, InstanceAgainstInstance) {
  CInstance* ring = Make(kRing, 10, 20);
  CInstance* dot = Make(kDot, 10, 20);  // its pixels in the ring's hole
  EXPECT_TRUE(dot->CollisionInstance(ring, false));
  EXPECT_FALSE(dot->CollisionInstance(ring, true));
  EXPECT_FALSE(ring->CollisionInstance(dot, true));
  dot->SetPosition(7, 20);  // now on the ring's left side
  EXPECT_TRUE(dot->CollisionInstance(ring, true));
  EXPECT_TRUE(ring->CollisionInstance(dot, true));

  // Scaled: the doubled ring's hole is 4..11.
  ring->SetPosition(0, 0);
  ring->SetImageXScale(2);
  ring->SetImageYScale(2);
  dot->SetPosition(4, 4);  // pixels 7..8
  EXPECT_FALSE(ring->CollisionInstance(dot, true));
  dot->SetPosition(-1, -1);  // pixels 2..3, on the ring
  EXPECT_TRUE(ring->CollisionInstance(dot, true));

  // Solid sprites meet when their boxes share a column.
  CInstance* a = Make(kSolid, 0, 0);
  CInstance* b = Make(kSolid, 15, 0);
  EXPECT_TRUE(a->CollisionInstance(b, true));
  b->SetPosition(16, 0);
  EXPECT_FALSE(a->CollisionInstance(b, true));

  // A sprite without masks counts as solid inside its frame.
  CInstance* block = Make(kBlock, 100, 100);
  CInstance* pixel = Make(kPixel, 115, 115);
  EXPECT_TRUE(pixel->CollisionInstance(block, true));
  EXPECT_TRUE(block->CollisionInstance(pixel, true));
}

TEST_F(Collision, MaskFramesWrapByTheMaskCount) {
  CInstance* four = Make(kFour, 0, 0);
  CInstance* one = Make(kOne, 0, 0);
  four->image_index = -1;  // mask 3
  one->image_index = -1;   // the only mask
  EXPECT_TRUE(four->CollisionPoint(3, 0, true));
  EXPECT_FALSE(four->CollisionPoint(0, 0, true));
  EXPECT_TRUE(one->CollisionPoint(0, 0, true));
  EXPECT_FALSE(one->CollisionPoint(3, 0, true));
  four->image_index = 6.9f;  // frame 6: mask 2
  EXPECT_TRUE(four->CollisionPoint(2, 0, true));
  EXPECT_FALSE(four->CollisionPoint(3, 0, true));
}

TEST_F(Collision, APointTestWithATinyAngleTakesTheUnrotatedMapping) {
  // Far below the origin a tiny rotation moves the column by more than the
  // frame's edge: taken unrotated the point lies in column 0.
  CSprite* solid = Sprite_Data(kSolid);
  const SBoundingBox box{0, 0, 15, 1599};
  EXPECT_TRUE(solid->CollisionPoint(0, &box, 0, 0, 1, 100, 0.00005f, 0, 1000));
  EXPECT_FALSE(solid->CollisionPoint(0, &box, 0, 0, 1, 100, 0.001f, 0, 1000));
}

// ------------------------------------------------------- the sprites' side

// An 8 x 8 picture whose opaque pixels span columns 2..5 and rows 1..6.
std::vector<uint8_t> Patch() {
  return MaskRows({"........", "..#.....", "...##...", "....#...", "..####..", ".....#..", "..#.....", "........"});
}

TEST_F(Collision, TheBoundingBoxByMode) {
  struct Case {
    const char* name;
    int32_t mode;
    bool transparent;
    bool frames;
    SBoundingBox box;
  } cases[] = {
      {"automatic: the opaque pixels", BBOX_MODE_AUTOMATIC, true, true, {2, 1, 5, 6}},
      {"full image", BBOX_MODE_FULL, true, true, {0, 0, 7, 7}},
      {"not transparent", BBOX_MODE_AUTOMATIC, false, true, {0, 0, 7, 7}},
      {"no frames", BBOX_MODE_AUTOMATIC, true, false, {0, 0, 0, 0}},
      {"manual keeps its box", BBOX_MODE_MANUAL, true, true, {-5, 2, 100, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CSprite> s = RunTimeSprite(Patch(), 8, 8);
    s->m_bbox = SBoundingBox{-5, 2, 100, 3};
    s->m_bboxMode = c.mode;
    s->m_transparent = c.transparent;
    if (!c.frames) s->m_frameCount = 0;
    s->ComputeBoundingBox();
    EXPECT_EQ(s->m_bbox.left, c.box.left);
    EXPECT_EQ(s->m_bbox.top, c.box.top);
    EXPECT_EQ(s->m_bbox.right, c.box.right);
    EXPECT_EQ(s->m_bbox.bottom, c.box.bottom);
    EXPECT_EQ(s->m_radius, 12);  // ceil(sqrt(128)) from the origin 0, 0
  }
  // A game-data sprite has no pixels here: automatic keeps the record's box.
  CSprite* ring = Sprite_Data(kRing);
  ring->m_bbox = SBoundingBox{1, 2, 6, 5};
  ring->ComputeBoundingBox();
  EXPECT_EQ(ring->m_bbox.left, 1);
  EXPECT_EQ(ring->m_bbox.bottom, 5);

  // The setters: modes 0 to 2 only, the box only in manual mode.
  std::unique_ptr<CSprite> s = RunTimeSprite(Patch(), 8, 8);
  s->SetBoundingBox(0, 0, 1, 1);
  EXPECT_EQ(s->m_bbox.left, 2);
  s->SetBoundingBoxMode(3);
  EXPECT_EQ(s->m_bboxMode, BBOX_MODE_AUTOMATIC);
  s->SetBoundingBoxMode(BBOX_MODE_FULL);
  EXPECT_EQ(s->m_bbox.right, 7);
  s->SetBoundingBoxMode(BBOX_MODE_MANUAL);
  s->SetBoundingBox(1, 2, 3, 4);
  EXPECT_EQ(s->m_bbox.bottom, 4);
}

size_t Solid(const SCollisionMask& m) {
  size_t n = 0;
  for (uint32_t i = 0; i < m.size; ++i) n += m.pixels[i] != 0;
  return n;
}

TEST_F(Collision, BuiltMasks) {
  // Precise masks: a pixel with alpha 1 or more is solid, also for any
  // tolerance of 0 to 255.
  std::vector<uint32_t> pixels(16, 0);
  pixels[0] = 0x01000000u;
  pixels[5] = 0x80FFFFFFu;
  pixels[15] = 0x00FFFFFFu;
  CSprite s;
  ASSERT_TRUE(s.LoadFromPixels(pixels.data(), 4, 4, 1, true, true, false, 0, 0, true));
  ASSERT_TRUE(s.m_masksReady);
  EXPECT_EQ(Solid(s.m_masks[0]), 2u);
  const int32_t box[4] = {0, 0, 3, 3};
  for (int32_t tolerance : {0, 255}) {
    s.SetCollisionMask(true, BBOX_MODE_AUTOMATIC, box, MASK_KIND_PRECISE, tolerance);
    EXPECT_EQ(Solid(s.m_masks[0]), 2u);
    EXPECT_EQ(s.m_bbox.right, 1);
    EXPECT_EQ(s.m_bbox.bottom, 1);
  }
  s.SetPrecise(false);
  EXPECT_FALSE(s.m_masksReady);
  s.SetPrecise(true);
  EXPECT_TRUE(s.m_masksReady);

  // Manual boxes are clamped to the frame; shapes fill the box.
  std::unique_ptr<CSprite> big = RunTimeSprite(std::vector<uint8_t>(32 * 32, 1), 32, 32);
  const int32_t wide[4] = {-5, 2, 100, 3};
  big->SetCollisionMask(true, BBOX_MODE_MANUAL, wide, MASK_KIND_RECTANGLE, 0);
  EXPECT_EQ(big->m_bbox.left, 0);
  EXPECT_EQ(big->m_bbox.top, 2);
  EXPECT_EQ(big->m_bbox.right, 31);
  EXPECT_EQ(big->m_bbox.bottom, 3);
  EXPECT_EQ(Solid(big->m_masks[0]), 64u);
  const int32_t five[4] = {0, 0, 4, 4};
  big->SetCollisionMask(true, BBOX_MODE_MANUAL, five, MASK_KIND_ELLIPSE, 0);
  EXPECT_EQ(Solid(big->m_masks[0]), 21u);
  big->SetCollisionMask(true, BBOX_MODE_MANUAL, five, MASK_KIND_DIAMOND, 0);
  EXPECT_EQ(Solid(big->m_masks[0]), 13u);
  big->SetCollisionMask(true, BBOX_MODE_MANUAL, five, 9, 0);  // unknown kind: empty
  EXPECT_EQ(Solid(big->m_masks[0]), 0u);

  // Game-data sprites keep their masks.
  CSprite* ring = Sprite_Data(kRing);
  ring->SetCollisionMask(true, BBOX_MODE_FULL, box, MASK_KIND_RECTANGLE, 0);
  ring->BuildMasks();
  EXPECT_FALSE(ring->m_masksReady);
  EXPECT_FALSE(ring->CollisionPoint(0, &ring->m_bbox, 0, 0, 1, 1, 0, 3, 3));  // still the ring
}

TEST_F(Collision, CombinedMasksAndTrimmedPageEntries) {
  // Two frames: the patch, then the dot. Without separate masks the second
  // mask also holds the first one's pixels.
  std::vector<uint32_t> pixels = PixelsOf(Patch());
  const std::vector<uint32_t> dot = PixelsOf(DotMask());
  std::vector<uint32_t> strip(16 * 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      strip[y * 16 + x] = pixels[y * 8 + x];
      strip[y * 16 + 8 + x] = dot[y * 8 + x];
    }
  }
  CSprite s;
  ASSERT_TRUE(s.LoadFromPixels(strip.data(), 16, 8, 2, true, true, false, 0, 0, true));
  const int32_t box[4] = {0, 0, 7, 7};
  s.SetCollisionMask(false, BBOX_MODE_AUTOMATIC, box, MASK_KIND_PRECISE, 0);
  EXPECT_EQ(Solid(s.m_masks[0]), 10u);
  EXPECT_EQ(Solid(s.m_masks[1]), 11u);  // the dot's 4 and the patch's 10, 3 shared
  EXPECT_EQ(s.m_bbox.left, 2);
  EXPECT_EQ(s.m_bbox.right, 5);
  // Each owned entry is trimmed to its frame's visible pixels, the same way
  // on every call.
  for (int call = 0; call < 2; ++call) {
    s.SetCollisionMask(true, BBOX_MODE_AUTOMATIC, box, MASK_KIND_PRECISE, 0);
    const STexturePageEntry* e = s.m_pageEntries[1];
    EXPECT_EQ(e->x, 3);
    EXPECT_EQ(e->targetX, 3);
    EXPECT_EQ(e->targetY, 3);
    EXPECT_EQ(e->sourceWidth, 2);
    EXPECT_EQ(e->targetHeight, 2);
    EXPECT_EQ(s.m_pageEntries[0]->y, 1);
  }
}

}  // namespace
