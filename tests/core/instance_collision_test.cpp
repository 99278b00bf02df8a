// Instance collision tests against the fake sprites and skeleton glue: the
// box edges of every shape, the line clipping, when the per-pixel test is
// asked and with what, instance against instance, and skeletal instances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instance.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/fake_net.h"
#include "support/variable_tables.h"

namespace {

constexpr int32_t kBoxSprite = 3;       // 16 x 16, box 0..15, origin 0, 0, precise
constexpr int32_t kPlainSprite = 4;     // the same, not precise
constexpr int32_t kSkeletonSprite = 5;

// Each test gets a fresh fake world holding one precise, one imprecise and one skeletal sprite,
// and its own instances.
class InstanceCollision : public ::testing::Test {
 protected:
  InstanceCollision() {
    world.AddSprite(kBoxSprite, 4, SBoundingBox{0, 0, 15, 15}, 0, 0, true);
    world.AddSprite(kPlainSprite, 4, SBoundingBox{0, 0, 15, 15}, 0, 0, false);
    world.AddSkeletonSprite(kSkeletonSprite, 10);
    world.sprites[kSkeletonSprite].precise = true;
  }
  // An instance without an object, showing sprite at (x, y).
  CInstance* Make(int32_t sprite, float x = 0, float y = 0) {
    instances.push_back(std::make_unique<CInstance>(x, y, nextId++, -1, false));
    CInstance* inst = instances.back().get();
    inst->SetSpriteIndex(sprite);
    inst->SetMaskIndex(-1);
    inst->SetPosition(x, y);
    return inst;
  }
  // The world records the requests for sprite and skeleton tests, so a count of 0 means that the
  // box alone gave the answer.
  size_t Calls() const { return world.collisionCalls.size(); }
  const FakeCollisionCall& LastCall() const { return world.collisionCalls.back(); }

  FakeErrorReport errors;
  VariableTables names{0};
  FakeGameWorld world;
  int32_t nextId = 100000;
  // Declared last and so destroyed first, while the world and the name tables still exist.
  std::vector<std::unique_ptr<CInstance>> instances;
};

struct ShapeCase {
  const char* name;
  float x1, y1, x2, y2;
  bool hit;
};

TEST_F(InstanceCollision, BoxEdgesOfEveryShape) {
  CInstance* inst = Make(kPlainSprite);
  EXPECT_TRUE(inst->m_bboxDirty);  // every test makes the box current first
  // A box of 0 to 15 covers 0 <= x < 16: the right and bottom edges stand for whole pixels, so
  // 15.5 is inside and 16 is not.
  const ShapeCase points[] = {
      {"right + 0.5 hits", 15.5f, 5, 0, 0, true},      {"right + 1 misses", 16, 5, 0, 0, false},
      {"left edge hits", 0, 0, 0, 0, true},            {"just left misses", -0.001f, 5, 0, 0, false},
      {"bottom + 0.99 hits", 5, 15.99f, 0, 0, true},   {"bottom + 1 misses", 5, 16, 0, 0, false},
  };
  for (const ShapeCase& c : points) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inst->CollisionPoint(c.x1, c.y1, false), c.hit);
  }
  ASSERT_EQ(inst->m_bbox.right, 15);
  const ShapeCase rectangles[] = {
      {"starts at right + 1", 16, 0, 20, 5, false},   {"starts at right + 0.5", 15.5f, 0, 20, 5, true},
      {"ends left of the box", -5, -5, -0.5f, 3, false}, {"ends on the left edge", -5, -5, 0, 3, true},
      {"given backwards", 20, 5, 15.5f, 0, true},      {"starts at bottom + 1", 0, 16, 5, 20, false},
  };
  for (const ShapeCase& c : rectangles) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inst->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false), c.hit);
  }
  // For 10 to 30 the centre is 20 and the radius 10, so corner (15, 15) gives 0.25 + 0.25 and lies
  // inside. In the centre column case x 5 to 10 holds no box corner, but the column at 7.5 starts
  // at y 10, inside the box.
  const ShapeCase ellipses[] = {
      {"no corner inside", 14, 14, 30, 30, false},
      {"a corner inside", 10, 10, 30, 30, true},
      {"centre column over the box", 5, 10, 10, 40, true},
      {"flat: the rectangle", 3, 3, 3.2f, 10, true},
      {"outside the extent", 16, 0, 30, 10, false},
  };
  for (const ShapeCase& c : ellipses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inst->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.hit);
  }
  // The line above the box has extents that overlap it, so only clipping can rule it out. From
  // (-20, 5) to (40, -25) y falls by half a unit per x, so at x = 0 it is already -5.
  const ShapeCase lines[] = {
      {"entirely left", -10, 0, -1, 15, false},
      {"above the box once clipped", -20, 5, 40, -25, false},
      {"below the box once clipped", -20, 16, 40, 40, false},
      {"crossing", -10, 0, 20, 30, true},
      {"vertical inside", 3, -5, 3, 30, true},
  };
  for (const ShapeCase& c : lines) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inst->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.hit);
  }
  EXPECT_EQ(Calls(), 0u);
}

TEST_F(InstanceCollision, EllipseContainsPoint) {
  // Centre 2, radius 2: the point (2, 0) gives exactly 1, and the rim counts as inside, while (4,
  // 4) gives 2.
  EXPECT_TRUE(Ellipse_ContainsPoint(SBoundingBox{0, 0, 4, 4}, 2, 0));
  EXPECT_TRUE(Ellipse_ContainsPoint(SBoundingBox{0, 0, 4, 4}, 4, 2));
  EXPECT_FALSE(Ellipse_ContainsPoint(SBoundingBox{0, 0, 4, 4}, 4, 4));
  EXPECT_FALSE(Ellipse_ContainsPoint(SBoundingBox{3, 0, 3, 10}, 3, 5));  // zero width holds nothing
  EXPECT_FALSE(Ellipse_ContainsPoint(SBoundingBox{0, 0, 1, 1}, 0, 0));   // radius 1 / 2 = 0
}

TEST_F(InstanceCollision, PerPixelTestOnlyWhenAskedAndTheSpriteIsPrecise) {
  CInstance* plain = Make(kPlainSprite);
  // Asking for precision has no effect on a sprite that is not precise.
  EXPECT_TRUE(plain->CollisionPoint(5, 5, true));
  EXPECT_TRUE(plain->CollisionRectangle(0, 0, 5, 5, true));
  EXPECT_EQ(Calls(), 0u);

  CInstance* inst = Make(kBoxSprite, 10.6f, 20.4f);
  inst->image_index = 2.7f;
  inst->SetImageXScale(2);
  inst->SetImageYScale(3);
  EXPECT_TRUE(inst->CollisionPoint(12.9f, 23.2f, false));
  EXPECT_EQ(Calls(), 0u);

  // The fake now refuses, so a false result proves that the sprite test overrules the box hit
  // above.
  world.collisionAnswer = false;
  EXPECT_FALSE(inst->CollisionPoint(12.9f, 23.2f, true));
  ASSERT_EQ(Calls(), 1u);
  const SBoundingBox& b = inst->m_bbox;
  EXPECT_EQ(LastCall().test, "point");
  EXPECT_EQ(LastCall().sprite, kBoxSprite);
  EXPECT_EQ(LastCall().frame, 2);  // image_index truncated
  // Box, the position rounded, scales, angle, the point truncated.
  EXPECT_EQ(LastCall().args, (std::vector<double>{double(b.left), double(b.top), double(b.right), double(b.bottom), 11,
                                                  20, 2, 3, 0, 12, 23}));

  // The corners are sorted and rounded, 12.4 to 12 and 21.6 to 22. The point test above truncates
  // instead, so 12.9 becomes 12.
  EXPECT_FALSE(inst->CollisionRectangle(40, 40, 12.4f, 21.6f, true));
  EXPECT_EQ(LastCall().test, "rectangle");
  EXPECT_EQ(std::vector<double>(LastCall().args.end() - 4, LastCall().args.end()),
            (std::vector<double>{12, 22, 40, 40}));  // ordered and rounded

  EXPECT_FALSE(inst->CollisionEllipse(11, 21, 20, 30, true));
  EXPECT_EQ(LastCall().test, "ellipse");
  EXPECT_EQ(std::vector<double>(LastCall().args.end() - 4, LastCall().args.end()),
            (std::vector<double>{11, 21, 20, 30}));

  // A flat ellipse asks the rectangle test.
  EXPECT_FALSE(inst->CollisionEllipse(15, 21, 15.3f, 30, true));
  EXPECT_EQ(LastCall().test, "rectangle");
}

TEST_F(InstanceCollision, TheLineIsClippedToTheBoxBeforeTheSpriteTest) {
  CInstance* inst = Make(kBoxSprite);
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "given backwards" : "given forwards");
    world.collisionCalls.clear();
    // The line follows y = x + 10, so x 0 and 16 give y 10 and 26. Only x is clipped, which is why
    // 26 may lie below the box. Both directions must produce the same call.
    EXPECT_TRUE(backwards ? inst->CollisionLine(20, 30, -10, 0, true) : inst->CollisionLine(-10, 0, 20, 30, true));
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(LastCall().test, "line");
    // Clipped to x 0 .. right + 1: (0, 10) to (16, 26).
    EXPECT_EQ(std::vector<double>(LastCall().args.end() - 4, LastCall().args.end()),
              (std::vector<double>{0, 10, 16, 26}));
  }
  // Passing above the box once clipped: no sprite test.
  world.collisionCalls.clear();
  EXPECT_FALSE(inst->CollisionLine(-20, 5, 40, -25, true));
  EXPECT_EQ(Calls(), 0u);
}

TEST_F(InstanceCollision, MarkedAndSpritelessInstances) {
  CInstance* a = Make(kPlainSprite);
  CInstance* b = Make(kPlainSprite, 4, 4);
  EXPECT_FALSE(a->CollisionInstance(a, false));
  EXPECT_TRUE(a->CollisionInstance(b, false));
  // A marked instance takes part in no test here, from either side, although the boxes still
  // overlap.
  b->m_marked = 1;
  EXPECT_FALSE(a->CollisionInstance(b, false));
  EXPECT_FALSE(b->CollisionInstance(a, false));
  EXPECT_FALSE(b->CollisionPoint(5, 5, false));
  EXPECT_FALSE(b->CollisionRectangle(0, 0, 20, 20, false));
  EXPECT_FALSE(b->CollisionEllipse(0, 0, 20, 20, false));
  EXPECT_FALSE(b->CollisionLine(0, 0, 20, 20, false));

  // Without a sprite the box is the point (trunc x, trunc y).
  CInstance* none = Make(-1, 7.8f, 3.2f);
  none->ComputeBoundingBox(false);
  EXPECT_EQ(none->m_bbox.left, 7);
  EXPECT_EQ(none->m_bbox.bottom, 3);
  // The point test misses even at the exact position, yet a rectangle around that position hits.
  EXPECT_FALSE(none->CollisionPoint(7, 3, false));
  EXPECT_TRUE(none->CollisionRectangle(6, 2, 8, 4, false));
  EXPECT_TRUE(none->CollisionRectangle(6, 2, 8, 4, true));  // not precise: the box decides
}

TEST_F(InstanceCollision, InstanceAgainstInstance) {
  FakeProfilerScope profiler;
  CInstance* a = Make(kBoxSprite);
  // At x 15 the boxes 0..15 and 15..30 share one column; at 16 they share none.
  CInstance* b = Make(kBoxSprite, 15, 0);
  EXPECT_TRUE(a->CollisionInstance(b, false));
  b->SetPosition(16, 0);
  EXPECT_FALSE(a->CollisionInstance(b, true));  // the boxes do not overlap
  EXPECT_EQ(Calls(), 0u);
  EXPECT_EQ(FakeNet_Profiler().begins, FakeNet_Profiler().ends);
  EXPECT_GE(FakeNet_Profiler().begins, 2);

  // Precise: the positions are rounded, or truncated with the collision tree.
  b->SetPosition(10.7f, 0.2f);
  // An x of 10.7 makes the two modes differ: rounding gives 11, truncation 10.
  struct Case {
    uint32_t flags;
    double x;
  } cases[] = {{0, 11}, {OPTION_COLLISION_TREE, 10}};
  for (const Case& c : cases) {
    g_OptionFlags = c.flags;
    // The box must be worked out again under the new option, and changing a global marks nothing
    // by itself.
    b->MarkDirty();
    world.collisionCalls.clear();
    EXPECT_TRUE(a->CollisionInstance(b, true));
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(LastCall().test, "precise");
    EXPECT_EQ(LastCall().args[4 + 5], kBoxSprite);  // the other sprite
    EXPECT_EQ(LastCall().args[4 + 7 + 4], c.x);     // the other's x
  }
  // The flags are global and would reach later tests.
  g_OptionFlags = 0;

  // Precise asked, neither sprite precise: the boxes decide.
  CInstance* p = Make(kPlainSprite);
  CInstance* q = Make(kPlainSprite, 3, 3);
  world.collisionCalls.clear();
  EXPECT_TRUE(p->CollisionInstance(q, true));
  EXPECT_EQ(Calls(), 0u);
}

TEST_F(InstanceCollision, SkeletalInstancesTakeTheirBoxAndTestsFromTheGlue) {
  world.hasSkeletonBox = true;
  // This box is used as given, without adding the instance's position: hero stands at (100, 50),
  // yet the box stays at -4..4 and -8..0. That is why the probes below lie near the origin.
  world.skeletonBox = SBoundingBox{-4, -8, 4, 0};
  CInstance* hero = Make(kSkeletonSprite, 100, 50);
  ASSERT_NE(hero->GetSkeletonInstance(), nullptr);
  world.collisionCalls.clear();
  EXPECT_TRUE(hero->CollisionPoint(3.5f, -1, true));
  EXPECT_EQ(hero->m_bbox.left, -4);
  EXPECT_EQ(hero->m_precise, 1);
  ASSERT_EQ(world.skeletonCurrent.size(), 1u);
  EXPECT_EQ(world.skeletonCurrent[0], hero);  // set for the call
  EXPECT_EQ(Skeleton_CurrentInstance, nullptr);  // and restored
  // Two requests: first the box from the glue, then the point test, since the box was hit.
  ASSERT_EQ(Calls(), 2u);
  EXPECT_EQ(world.collisionCalls[0].test, "skeleton box");
  EXPECT_EQ(LastCall().test, "skeleton point");
  // The point goes in as 3.5, unlike the sprite test, which gets it truncated.
  EXPECT_EQ(LastCall().args, (std::vector<double>{100, 50, 1, 1, 0, 3.5, -1}));

  // The y is constant, so clipping changes just x: from the left edge -4 to right + 1 = 5.
  EXPECT_TRUE(hero->CollisionLine(-10, -4, 10, -4, true));
  EXPECT_EQ(LastCall().test, "skeleton line");
  EXPECT_EQ(std::vector<double>(LastCall().args.end() - 4, LastCall().args.end()),
            (std::vector<double>{-4, -4, 5, -4}));  // clipped to the glue's box

  // Against a sprite instance, from either side; against another skeleton.
  CInstance* block = Make(kPlainSprite, -2, -6);
  EXPECT_TRUE(block->CollisionInstance(hero, true));
  EXPECT_EQ(LastCall().test, "skeleton sprite");
  EXPECT_EQ(LastCall().args[5], kPlainSprite);
  EXPECT_TRUE(hero->CollisionInstance(block, false));
  EXPECT_EQ(LastCall().test, "skeleton box");  // not precise: the boxes decide
  CInstance* other = Make(kSkeletonSprite, 0, 0);
  // Both skeletons get the same box from the glue, so they overlap although they stand far apart.
  EXPECT_TRUE(hero->CollisionInstance(other, true));
  EXPECT_EQ(LastCall().test, "skeleton skeleton");
}

}  // namespace
