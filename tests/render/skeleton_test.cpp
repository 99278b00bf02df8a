// Skeletal sprites: the JSON and atlas readers (the fixture and broken
// texts), frames and seconds, the pose cache, flips, bounds and the
// collision queries, and the slots drawn into a real GL back buffer.
#include "render/skeleton.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "core/console.h"
#include "core/random.h"
#include "data/sprite.h"
#include "data/texture_pages.h"
#include "render/render_fixtures.h"
#include "render/skeleton_fixture.h"
#include "run/runner.h"
#include "storage/load_save.h"
#include "gamedata/writer.h"
#include "support/console_capture.h"

namespace {

TEST(SkeletonReader, ReadsTheFixture) {
  std::unique_ptr<SSkeletonSprite> sprite = FixtureSkeletonSprite();
  ASSERT_NE(sprite, nullptr);
  const skel::SkeletonData& d = *sprite->data;
  ASSERT_EQ(d.bones.size(), 3u);
  EXPECT_EQ(d.bones[2].parent, 1);
  EXPECT_EQ(d.bones[2].x, 20.0f);
  ASSERT_EQ(d.slots.size(), 3u);
  EXPECT_EQ(d.slots[1].bone, 2);
  EXPECT_EQ(d.slots[1].g, 0.0f);
  ASSERT_EQ(d.skins.size(), 2u);
  ASSERT_NE(d.defaultSkin, nullptr);
  const skel::Attachment* mesh = d.defaultSkin->Find(1, "arm");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->type, skel::ATTACHMENT_MESH);
  EXPECT_EQ(mesh->triangles.size(), 6u);
  const skel::Attachment* box = d.defaultSkin->Find(2, "box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->worldVerticesLength, 8);
  // Regions take their page coordinates from the atlas: "body" is the left
  // half of the 32 x 16 page.
  const skel::Attachment* body = d.defaultSkin->Find(0, "body");
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->uvs[4], 0.5f);  // upper-right u
  EXPECT_FLOAT_EQ(body->uvs[1], 1.0f);  // bottom-left v
  ASSERT_EQ(d.animations.size(), 2u);
  EXPECT_EQ(d.animations[0].name, "idle");  // file order: the first animation
  EXPECT_FLOAT_EQ(d.animations[1].duration, 1.0f);
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(d.events[0].intValue, 7);
  ASSERT_EQ(sprite->atlas->pages.size(), 1u);
  EXPECT_EQ(sprite->atlas->pages[0].width, 32);
}

// Every index and size of the JSON is checked: the broken text gives no
// data and says what is wrong.
TEST(SkeletonReader, RefusesBrokenSkeletons) {
  const struct {
    const char* from;
    const char* to;
    const char* error;
  } cases[] = {
      {"\"parent\": \"root\"", "\"parent\": \"nobody\"", "parent bone not found"},
      {"{ \"name\": \"body\", \"parent\": \"root\"", "{ \"name\": \"body\"", "has no parent"},
      {"\"bone\": \"arm\"", "\"bone\": \"leg\"", "slot bone not found"},
      {"\"hitbox\": {", "\"nothing\": {", "skin slot not found"},
      {"[ 0, 1, 2, 2, 3, 0 ]", "[ 0, 1, 2, 2, 3, 4 ]", "triangle index out of range"},
      {"[ 0, 1, 2, 2, 3, 0 ]", "[ 0, 1, 2, 2, 3 ]", "partial triangle"},
      {"\"vertices\": [ 0, -4, 8, -4, 8, 4, 0, 4 ]", "\"vertices\": [ 1, 7, 0, 0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 1, 2, 0, 0, 1 ]",
       "weighted vertex bone out of range"},
      {"\"vertices\": [ 0, -4, 8, -4, 8, 4, 0, 4 ]", "\"vertices\": [ 1, 0, 0, 0, 1 ]", "weighted vertices end early"},
      {"\"vertexCount\": 4", "\"vertexCount\": 9", "weighted vertex"},
      {"{ \"time\": 1, \"angle\": 90 }", "{ \"time\": -1, \"angle\": 90 }", "key time"},
      {"{ \"time\": 1, \"x\": 0, \"y\": 0 }", "{ \"time\": 0.25, \"x\": 0, \"y\": 0 }", "key times decrease"},
      {"\"name\": \"step\", \"string\"", "\"name\": \"jump\", \"string\"", "event not found"},
      {"\"arm\": { \"color\"", "\"leg\": { \"color\"", "animation slot not found"},
      {"\"body\": { \"rotate\"", "\"leg\": { \"rotate\"", "animation bone not found"},
      {"\"color\": \"ff0000ff\"", "\"color\": \"ff00zzff\"", "not a colour"},
      {"\"length\": 20", "\"length\": \"long\"", "not a number"},
      {"\"length\": 20", "\"length\": 1e300", "out of range"},
      {"\"width\": 16, \"height\": 16 }", "\"width\": 16, \"height\": 16, \"path\": \"gone\" }", "region not found"},
      {"\"bones\": [", "\"bones\": 5, \"x\": [", "not an array"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ReadSkeletonSprite(PatchedSkeletonJson(c.from, c.to), SkeletonFixtureFile("fixture.atlas"), &error),
              nullptr)
        << c.to;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.to << ": " << error;
  }
}

TEST(SkeletonReader, DrawOrderOffsetsAreChecked) {
  const std::string good = PatchedSkeletonJson(
      "\"events\": [ {", "\"drawOrder\": [ { \"time\": 0.5, \"offsets\": [ { \"slot\": \"body\", \"offset\": 1 } ] } ],\n"
                         "\"events\": [ {");
  std::unique_ptr<SSkeletonSprite> sprite = ReadSkeletonSprite(good, SkeletonFixtureFile("fixture.atlas"));
  ASSERT_NE(sprite, nullptr);
  const skel::Timeline& t = sprite->data->animations[1].timelines[2];
  ASSERT_EQ(t.type, skel::TIMELINE_DRAW_ORDER);
  EXPECT_EQ(t.drawOrders[0], (std::vector<int32_t>{1, 0, 2}));
  for (const char* offsets : {"{ \"slot\": \"body\", \"offset\": 3 }", "{ \"slot\": \"body\", \"offset\": -1 }",
                              "{ \"slot\": \"leg\", \"offset\": 0 }",
                              "{ \"slot\": \"arm\", \"offset\": 0 }, { \"slot\": \"body\", \"offset\": 0 }"}) {
    std::string error;
    const std::string bad = PatchedSkeletonJson(
        "\"events\": [ {", std::string("\"drawOrder\": [ { \"time\": 0, \"offsets\": [ ") + offsets +
                               " ] } ],\n\"events\": [ {");
    EXPECT_EQ(ReadSkeletonSprite(bad, SkeletonFixtureFile("fixture.atlas"), &error), nullptr) << offsets;
    EXPECT_NE(error.find("draw-order"), std::string::npos) << error;
  }
}

// Every cut of either text is refused or read, never read past its end
// (the sanitizers watch); the JSON is not NUL-terminated here.
TEST(SkeletonReader, CutTextsStayInsideTheirBytes) {
  const std::string json = SkeletonFixtureFile("fixture.json");
  const std::string atlas = SkeletonFixtureFile("fixture.atlas");
  for (size_t n = 0; n < json.size(); n += 7) {
    std::vector<char> cut(json.begin(), json.begin() + static_cast<std::ptrdiff_t>(n));
    std::string error;
    std::unique_ptr<skel::Atlas> a = skel::Atlas_Read(atlas.data(), atlas.size(), nullptr, nullptr, &error);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(skel::SkeletonJson_Read(a.get(), cut.data(), cut.size(), &error), nullptr) << n;
  }
  for (size_t n = 0; n < atlas.size(); ++n) {
    std::vector<char> cut(atlas.begin(), atlas.begin() + static_cast<std::ptrdiff_t>(n));
    std::string error;
    std::unique_ptr<skel::Atlas> a = skel::Atlas_Read(cut.data(), cut.size(), nullptr, nullptr, &error);
    if (a != nullptr) skel::SkeletonJson_Read(a.get(), json.data(), json.size(), &error);
  }
}

TEST(SkeletonReader, RefusesBrokenAtlases) {
  const std::string atlas = SkeletonFixtureFile("fixture.atlas");
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"size: 32,16", "size: 32"},
      {"size: 32,16", "size: -4,16"},
      {"xy: 16, 0", "xy: 17, 0"},      // past the page's right edge
      {"xy: 16, 0", "xy: 16, -1"},
      {"size: 16, 16\n  orig", "size: 16, x\n  orig"},
      {"rotate: false", "rotate: maybe"},
      {"xy: 16, 0", "xy: 99999999999, 0"},
  };
  for (const auto& c : cases) {
    std::string text = atlas;
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    std::string error;
    EXPECT_EQ(skel::Atlas_Read(text.data(), text.size(), nullptr, nullptr, &error), nullptr) << c.to;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_EQ(skel::Atlas_Read("", 0, nullptr, nullptr, &error), nullptr);
  EXPECT_EQ(skel::Atlas_Read("\0x", 2, nullptr, nullptr, &error), nullptr);
}

// ------------------------------------------------------------ instance state

class SkeletonStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sprite = FixtureSkeletonSprite();
    ASSERT_NE(sprite, nullptr);
    state.reset(Skeleton_ConstructInstance(sprite.get()));
    ASSERT_NE(state->skeleton, nullptr);
  }
  const skel::TrackEntry& Track0() const { return *state->state->Current(0); }
  std::unique_ptr<SSkeletonSprite> sprite;
  SkeletonState state;
};

TEST_F(SkeletonStateTest, FramesAndSecondsAtTheRoomSpeed) {
  EXPECT_STREQ(Skeleton_GetAnimationName(state.get(), 0), "idle");
  EXPECT_STREQ(Skeleton_GetSkinName(state.get()), "default");
  EXPECT_EQ(Skeleton_GetAnimationFrames(state.get(), 0), 30);  // 1 s at 30 frames a second
  EXPECT_EQ(Skeleton_GetAnimationFrames(state.get(), 3), 0);
  // A name of no animation is warned of on the runner log, not among the
  // game's own messages.
  test_support::ConsoleCapture log;
  test_support::ConsoleCapture messages(g_DebugConsole);
  EXPECT_FLOAT_EQ(Skeleton_GetAnimationDuration(state.get(), "walk"), 1.0f);
  EXPECT_EQ(Skeleton_GetAnimationFrameCount(state.get(), "walk"), 30);
  EXPECT_EQ(log.text, "");
  EXPECT_EQ(Skeleton_GetAnimationFrameCount(state.get(), "run"), 0);
  EXPECT_EQ(Skeleton_GetAnimationDuration(state.get(), "run"), 0.0f);
  EXPECT_EQ(log.text, "WARNING: Could not find animation \"run\"\nWARNING: Could not find animation \"run\"\n");
  EXPECT_EQ(messages.text, "");
  // A track's frame wraps into the animation and forces the next pose.
  Skeleton_SetTrackFrame(state.get(), 0, 45);
  EXPECT_FLOAT_EQ(Track0().time, 0.5f);
  EXPECT_FLOAT_EQ(Skeleton_GetTrackFrame(state.get(), 0), 15.0f);
  EXPECT_TRUE(state->dirty);
  // In the layer format the game speed counts, truncated.
  const GameSpeed saved = g_GameSpeed;
  g_LayerFormat = true;
  g_GameSpeed.fps = 45.7;
  EXPECT_EQ(Skeleton_GetAnimationFrames(state.get(), 0), 45);
  g_GameSpeed.fps = 0;
  g_GameSpeed.delta = 0;  // no speed and no clock: 30
  EXPECT_EQ(Skeleton_GetAnimationFrames(state.get(), 0), 30);
  g_LayerFormat = false;
  g_GameSpeed = saved;
  // A file may give any duration: too long for a frame count gives what the
  // processor's conversion gives, as does one that is not a number.
  skel::Animation& idle = const_cast<skel::Animation&>(*Track0().animation);
  for (const float duration : {1e20f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    idle.duration = duration;
    EXPECT_EQ(Skeleton_GetAnimationFrames(state.get(), 0), INT32_MIN) << duration;
    EXPECT_EQ(Skeleton_GetAnimationFrameCount(state.get(), "idle"), INT32_MIN) << duration;
  }
}

TEST_F(SkeletonStateTest, TheLastFrameToFrameZeroAdvancesOneFrame) {
  Skeleton_Pose(state.get(), 29, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(Track0().time, 29.0f / 30, 1e-5);
  EXPECT_NEAR(state->skeleton->bones[1].rotation, 87.0f, 1e-3);
  Skeleton_Pose(state.get(), 0, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(Track0().time, 1.0f, 1e-5);  // one frame on, not back to 0
  EXPECT_NEAR(state->skeleton->bones[1].rotation, 0.0f, 1e-3);
  // Going back a few frames does go back.
  Skeleton_Pose(state.get(), 27, 0, 0, 1, 1, 0, nullptr);
  Skeleton_Pose(state.get(), 24, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(Track0().time, 1.8f, 1e-5);
}

TEST_F(SkeletonStateTest, PosingTwiceTheSameAppliesOnce) {
  Skeleton_Pose(state.get(), 10, 5, 6, 1, 1, 0, nullptr);
  const float time = Track0().time;
  // Bones moved by hand stay moved while the pose is cached.
  state->skeleton->bones[2].rotation = 33;
  Skeleton_Pose(state.get(), 10, 5, 6, 1, 1, 0, nullptr);
  EXPECT_EQ(Track0().time, time);
  EXPECT_EQ(state->skeleton->bones[2].rotation, 33.0f);
  // Another position poses again, without advancing the animation.
  Skeleton_Pose(state.get(), 10, 7, 6, 1, 1, 0, nullptr);
  EXPECT_EQ(Track0().time, time);
  EXPECT_EQ(state->skeleton->bones[0].worldX, 7.0f);
}

TEST_F(SkeletonStateTest, ANegativeXScaleFlipsWithAPositiveRootScale) {
  Skeleton_Pose(state.get(), 0, 100, 100, -2, 1, 0, nullptr);
  const skel::Skeleton& sk = *state->skeleton;
  EXPECT_TRUE(sk.flipX);
  EXPECT_FALSE(sk.flipY);
  EXPECT_EQ(sk.bones[0].scaleX, 2.0f);
  // The arm (20 along the body) now lies to the left, twice as far; the
  // body bone 10 up.
  EXPECT_FLOAT_EQ(sk.bones[2].worldX, 60.0f);
  EXPECT_FLOAT_EQ(sk.bones[2].worldY, 90.0f);
  Skeleton_Pose(state.get(), 0, 100, 100, 1, -1, 0, nullptr);
  EXPECT_TRUE(state->skeleton->flipY);
  EXPECT_FLOAT_EQ(state->skeleton->bones[2].worldY, 110.0f);
}

TEST_F(SkeletonStateTest, KeysAreSteppedCurvedAndRotated) {
  ASSERT_TRUE(Skeleton_SetAnimation(state.get(), "walk", 0));
  // Frames in turn, as an instance's image index runs.
  const struct {
    int32_t frame;
    float rootX;
  } cases[] = {{0, 0}, {15, 10}, {20, 10}, {29, 10}};
  for (const auto& c : cases) {
    Skeleton_Pose(state.get(), c.frame, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(state->skeleton->bones[0].x, c.rootX, 1e-4) << c.frame;
  }
  // Back to frame 3: the eased key is slower than a straight line early on.
  Skeleton_Pose(state.get(), 3, 0, 0, 1, 1, 0, nullptr);
  EXPECT_GT(state->skeleton->bones[0].x, 0.0f);
  EXPECT_LT(state->skeleton->bones[0].x, 1.5f);
  // The slot colour goes from red to green.
  EXPECT_NEAR(state->skeleton->slots[1].r, 0.9f, 1e-4);
  EXPECT_NEAR(state->skeleton->slots[1].g, 0.1f, 1e-4);
  // The instance's angle turns the root: the body's 10 up becomes 10 left
  // (the root's 10 right makes it 0), the arm's 20 right 20 up.
  Skeleton_Pose(state.get(), 15, 0, 0, 1, 1, 90, nullptr);
  EXPECT_NEAR(state->skeleton->bones[2].worldX, 0.0f, 1e-3);
  EXPECT_NEAR(state->skeleton->bones[2].worldY, -20.0f, 1e-3);
}

TEST_F(SkeletonStateTest, SkinsAttachmentsAndMixes) {
  EXPECT_TRUE(Skeleton_SetSkin(state.get(), "blue"));
  EXPECT_STREQ(Skeleton_GetSkinName(state.get()), "blue");
  EXPECT_EQ(state->skeleton->slots[0].attachment->b, 1.0f);
  EXPECT_EQ(state->skeleton->slots[0].attachment->r, 0.0f);
  EXPECT_FALSE(Skeleton_SetSkin(state.get(), "green"));
  EXPECT_TRUE(Skeleton_SetAttachment(state.get(), "arm", nullptr, false));
  EXPECT_STREQ(Skeleton_GetAttachmentName(state.get(), "arm"), "");
  EXPECT_TRUE(Skeleton_SetAttachment(state.get(), "arm", "arm", false));
  EXPECT_STREQ(Skeleton_GetAttachmentName(state.get(), "arm"), "arm");
  EXPECT_FALSE(Skeleton_SetAttachment(state.get(), "arm", "arm", true));  // not a created one
  EXPECT_FALSE(Skeleton_SetAttachment(state.get(), "leg", "arm", false));
  EXPECT_TRUE(Skeleton_SetMix(state.get(), "idle", "walk", 0.5f));
  EXPECT_FALSE(Skeleton_SetMix(state.get(), "idle", "run", 0.5f));
  ASSERT_TRUE(Skeleton_SetAnimation(state.get(), "walk", 0));
  ASSERT_NE(Track0().mixingFrom, nullptr);
  EXPECT_FLOAT_EQ(Track0().mixDuration, 0.5f);
  // A copy carries the skin, the animation and the mixes.
  Skeleton_Pose(state.get(), 12, 30, 40, -1, 1, 0, nullptr);
  SkeletonState copy(Skeleton_CopyInstance(state.get()));
  EXPECT_EQ(copy->cachedFrame, 12);
  EXPECT_FLOAT_EQ(copy->state->Current(0)->time, 0.4f);
  EXPECT_TRUE(copy->skeleton->flipX);
  EXPECT_STREQ(Skeleton_GetSkinName(copy.get()), "blue");
  EXPECT_STREQ(Skeleton_GetAnimationName(copy.get(), 0), "walk");
  EXPECT_EQ(copy->mixData->mixes.size(), 1u);
  Skeleton_ClearTrack(state.get(), 0);
  EXPECT_STREQ(Skeleton_GetAnimationName(state.get(), 0), "");
}

// ------------------------------------------------------ bounds and collisions

// The box polygon of the fixture at (50, 50): x 40..60, y 30..50.
TEST_F(SkeletonStateTest, BoundsAndCollisions) {
  SBoundingBox box{};
  ASSERT_TRUE(Skeleton_GetInstanceBBox(state.get(), 0, 50, 50, 1, 1, 0, &box));
  EXPECT_EQ(box.left, 40);
  EXPECT_EQ(box.top, 30);
  EXPECT_EQ(box.right, 60);
  EXPECT_EQ(box.bottom, 50);
  EXPECT_EQ(Skeleton_GetNumBounds(state.get()), 1);
  std::string name;
  int32_t count = 0;
  std::vector<float> points;
  ASSERT_TRUE(Skeleton_GetBoundsData(state.get(), 0, &name, &count, &points));
  EXPECT_EQ(name, "box");
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(Skeleton_GetBoundsData(state.get(), 1, &name, &count, &points));

  CSkeletonInstance* s = state.get();
  EXPECT_TRUE(Skeleton_CollidePoint(s, 0, 50, 50, 1, 1, 0, 45, 35));
  EXPECT_FALSE(Skeleton_CollidePoint(s, 0, 50, 50, 1, 1, 0, 65, 35));
  EXPECT_TRUE(Skeleton_CollideLine(s, 0, 50, 50, 1, 1, 0, 30, 40, 70, 40));
  EXPECT_FALSE(Skeleton_CollideLine(s, 0, 50, 50, 1, 1, 0, 30, 20, 70, 25));
  // A rectangle around the polygon meets it with its diagonal only; one
  // beside it with an edge only; one apart not at all.
  EXPECT_TRUE(Skeleton_CollideRectangle(s, 0, 50, 50, 1, 1, 0, 20, 10, 80, 70));
  EXPECT_TRUE(Skeleton_CollideRectangle(s, 0, 50, 50, 1, 1, 0, 55, 25, 90, 35));
  EXPECT_FALSE(Skeleton_CollideRectangle(s, 0, 50, 50, 1, 1, 0, 70, 25, 90, 35));
  const SBoundingBox near{55, 45, 75, 65}, far{62, 52, 80, 70};
  EXPECT_TRUE(Skeleton_CollideEllipse(s, 0, 50, 50, 1, 1, 0, &near));
  EXPECT_FALSE(Skeleton_CollideEllipse(s, 0, 50, 50, 1, 1, 0, &far));
  // The same polygon elsewhere crosses this one only when they overlap.
  SkeletonState other(Skeleton_ConstructInstance(sprite.get()));
  EXPECT_TRUE(Skeleton_CollideSkeleton(s, 0, 50, 50, 1, 1, 0, other.get(), 0, 60, 60, 1, 1, 0));
  EXPECT_FALSE(Skeleton_CollideSkeleton(s, 0, 50, 50, 1, 1, 0, other.get(), 0, 90, 60, 1, 1, 0));
  // Turned a quarter, the box lies over x 30..50, y 40..60.
  EXPECT_TRUE(Skeleton_CollidePoint(s, 0, 50, 50, 1, 1, 90, 35, 55));
  EXPECT_FALSE(Skeleton_CollidePoint(s, 0, 50, 50, 1, 1, 90, 55, 35));
}

// A 20 x 20 sprite whose left half is solid, against the box polygon at
// (50, 50): it counts only where its mask is set.
TEST_F(SkeletonStateTest, CollidesWithASpriteMask) {
  std::vector<uint32_t> pixels(20 * 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) pixels[size_t(y) * 20 + size_t(x)] = x < 10 ? 0xFFFFFFFFu : 0u;
  CSprite mask;
  ASSERT_TRUE(mask.LoadFromPixels(pixels.data(), 20, 20, 1, true, false, false, 0, 0, true));
  mask.m_transparent = 1;  // masks from the pixels' alpha
  mask.BuildMasks();
  ASSERT_TRUE(mask.m_masksReady);
  auto collide = [&](float ox, float oy) {
    const SBoundingBox other{static_cast<int32_t>(ox), static_cast<int32_t>(oy), static_cast<int32_t>(ox) + 19,
                             static_cast<int32_t>(oy) + 19};
    return Skeleton_CollideSprite(state.get(), 0, 50, 50, 1, 1, 0, &mask, &other, 0, ox, oy, 1, 1, 0);
  };
  EXPECT_TRUE(collide(35, 35));   // solid columns 35..44 reach into 40..60
  EXPECT_FALSE(collide(30, 35));  // solid 30..39; only the empty half overlaps
  EXPECT_FALSE(collide(70, 35));
}

// -------------------------------------------------------------- drawing

class SkeletonDrawTest : public TextureGLTest {
 protected:
  // The fixture as a game-data record's type data, through the function
  // the sprite loader calls: the texts are scrambled and the page
  // image follows them.
  void LoadRecord() {
    const std::string json = SkeletonFixtureFile("fixture.json");
    const std::string atlas = SkeletonFixtureFile("fixture.atlas");
    const std::string png = SkeletonFixtureFile("fixture.png");
    record = SkeletonFixtureRecord(json).type_data;
    ASSERT_NE(std::string(record.begin() + 24, record.begin() + 40), json.substr(0, 16));  // scrambled
    const uint32_t words[3] = {static_cast<uint32_t>(png.size()), 32, 16};
    sprite =
        Skeleton_LoadFromRecord(record.data() + 24, static_cast<uint32_t>(json.size()),
                                static_cast<uint32_t>(atlas.size()), words, static_cast<uint32_t>(record.size() - 24));
    ASSERT_TRUE(Skeleton_SpriteDataValid(sprite));
    ASSERT_NE(sprite->atlas->pages[0].textureId, 0);
  }
  void TearDown() override {
    Skeleton_FreeSpriteData(sprite);
    TextureGLTest::TearDown();
  }
  std::vector<uint8_t> record;
  SSkeletonSprite* sprite = nullptr;
};

// The files beside the game: "<name>.atlas", "<name>.json" and the page
// image named by the atlas, from the game's folder (no save area here).
TEST_F(SkeletonDrawTest, LoadsFromFilesAndSaysWhatItRead) {
  struct GameFolder {
    GameFolder() { Runner_SetGameDirectory(VD_SKELETON_FIXTURE_DIR "/"); }
    ~GameFolder() { Runner_SetGameDirectory(nullptr); }
  } folder;
  test_support::ConsoleCapture console(g_DebugConsole);
  SSkeletonSprite* data = Skeleton_LoadFromPath("fixture.json");
  sprite = data;
  ASSERT_TRUE(Skeleton_SpriteDataValid(data)) << console.text;
  EXPECT_EQ(console.text,
            "First region name: body, x: 0, y: 0\nFirst page name: fixture.png, size: 32, 16\n"
            "Default skin name: default\n");
  Skeleton_DrawSprite(sprite, nullptr, nullptr, 0, 20, 30, 1, 1, 0, 0xFFFFFF, 1.0f, nullptr);
  Graphics_Flush();
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
  // Missing files give data that is not valid, and no lines.
  console.text.clear();
  SSkeletonSprite* none = Skeleton_LoadFromPath("none.json");
  EXPECT_FALSE(Skeleton_SpriteDataValid(none));
  Skeleton_FreeSpriteData(none);
  EXPECT_EQ(console.text, "");
}

// A record whose texts or image run past its end gives no skeleton; a
// broken text says why on the debug console.
TEST_F(SkeletonDrawTest, BrokenRecordsGiveNoSkeleton) {
  const std::string json = SkeletonFixtureFile("fixture.json"), atlas = SkeletonFixtureFile("fixture.atlas");
  std::vector<uint8_t> block = gamedata::SkeletonSpriteTypeData(json, atlas, {}, 32, 16);
  const uint32_t tooLong[3] = {1, 32, 16};
  EXPECT_EQ(
      Skeleton_LoadFromRecord(block.data() + 24, static_cast<uint32_t>(json.size()),
                              static_cast<uint32_t>(atlas.size()), tooLong, static_cast<uint32_t>(block.size() - 24)),
      nullptr);
  block = gamedata::SkeletonSpriteTypeData(PatchedSkeletonJson("\"bone\": \"arm\"", "\"bone\": \"leg\""), atlas, {},
                                           32, 16);
  test_support::ConsoleCapture console(g_DebugConsole);
  const uint32_t words[3] = {0, 32, 16};
  SSkeletonSprite* data =
      Skeleton_LoadFromRecord(block.data() + 24, static_cast<uint32_t>(json.size()),
                              static_cast<uint32_t>(atlas.size()), words, static_cast<uint32_t>(block.size() - 24));
  EXPECT_FALSE(Skeleton_SpriteDataValid(data));
  Skeleton_FreeSpriteData(data);
  EXPECT_EQ(console.text, "Spine Error:slot bone not found: leg\nError: slot bone not found: leg\n");
}

// At (20, 30): the body region covers 12..28 x 12..28, the arm mesh
// 40..48 x 16..24, and the box is not drawn.
TEST_F(SkeletonDrawTest, RegionAndMeshDrawWhereThePosePutsThem) {
  LoadRecord();
  Skeleton_DrawSprite(sprite, nullptr, nullptr, 0, 20, 30, 1, 1, 0, 0xFFFFFF, 1.0f, nullptr);
  Graphics_Flush();
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);  // body: white
  EXPECT_EQ(Pixel(13, 13) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Pixel(11, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(20, 29) & 0xFFFFFF, 0u);         // the box's lower part stays empty
  EXPECT_EQ(Pixel(44, 20) & 0xFFFFFF, 0xFF0000u);  // arm: the slot's red
  EXPECT_EQ(Pixel(41, 17) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(49, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(44, 25) & 0xFFFFFF, 0u);
}

TEST_F(SkeletonDrawTest, SlotAndDrawColoursMultiply) {
  LoadRecord();
  // Draw colour yellow (engine order blue, green, red): the white body is
  // yellow, the red arm stays red; a second skin turns the body blue,
  // which yellow makes black.
  Skeleton_DrawSprite(sprite, nullptr, nullptr, 0, 20, 30, 1, 1, 0, 0x00FFFF, 1.0f, nullptr);
  Graphics_Flush();
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(Pixel(44, 20) & 0xFFFFFF, 0xFF0000u);
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  Skeleton_DrawSprite(sprite, nullptr, "blue", 0, 20, 30, 1, 1, 0, 0xFF0000, 1.0f, nullptr);
  Graphics_Flush();
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Pixel(44, 20) & 0xFFFFFF, 0u);  // red by blue
}

TEST_F(SkeletonDrawTest, FlippedAndTurnedPosesDrawThere) {
  LoadRecord();
  // Flipped: the arm lies 20 to the left of (40, 30), 32..24.
  Skeleton_DrawSprite(sprite, nullptr, nullptr, 0, 44, 30, -1, 1, 0, 0xFFFFFF, 1.0f, nullptr);
  Graphics_Flush();
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(44, 20) & 0xFFFFFF, 0xFFFFFFu);
}

// Half a second into "walk" the root stands 10 to the right; the box is
// drawn in the drawing colour along its edges.
TEST_F(SkeletonDrawTest, AtATimeAndTheCollisionShapes) {
  LoadRecord();
  Skeleton_DrawAtTime(sprite, "walk", nullptr, 0.5f, 20, 30, 1, 1, 0, 0xFFFFFF, 1.0f);
  Graphics_Flush();
  EXPECT_EQ(Pixel(35, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Pixel(15, 20) & 0xFFFFFF, 0u);
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  Draw_SetColour(0x00FF00);  // green
  Skeleton_DrawCollision(sprite, nullptr, 0, 20, 30, 1, 1, 0, 0);
  Graphics_Flush();
  EXPECT_EQ(Pixel(10, 20) & 0xFFFFFF, 0x00FF00u);  // the left edge, x 10
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0u);         // inside: nothing
}

// An attachment made from a texture at run time shows on a slot once set
// there by name; the copy of the state makes it again.
TEST_F(SkeletonDrawTest, CreatedAttachmentsDrawFromTheirTexture) {
  LoadRecord();
  const int32_t green = MakeTexture(8, 8, [](int32_t, int32_t) { return 0xFF00FF00u; });
  ASSERT_GE(green, 0);
  SkeletonState state(Skeleton_ConstructInstance(sprite));
  ASSERT_TRUE(Skeleton_CreateAttachment(state.get(), "patch", "page", green, 8, 8, 0, 0, 1, 1, 4, 0, 1, 1, 0));
  EXPECT_FALSE(Skeleton_SetAttachment(state.get(), "arm", "nothing", true));
  ASSERT_TRUE(Skeleton_SetAttachment(state.get(), "arm", "patch", true));
  SkeletonState copy(Skeleton_CopyInstance(state.get()));
  ASSERT_EQ(copy->created.size(), 1u);
  EXPECT_STREQ(Skeleton_GetAttachmentName(copy.get(), "arm"), "patch");
  Skeleton_Pose(copy.get(), 0, 20, 30, 1, 1, 0, nullptr);
  Skeleton_DrawSlots(*copy->skeleton, 0xFFFFFF, 1.0f);
  Graphics_Flush();
  // The arm bone at (40, 20); the patch 8 x 8 centred 4 along it, tinted
  // by the arm slot's red: green by red is black, so its place is dark
  // where the mesh would have been red.
  EXPECT_EQ(Pixel(44, 20) & 0xFFFFFF, 0u);
  Graphics_Clear(0xFF000000, 1.0f, 0, 7);
  copy->skeleton->slots[1].r = copy->skeleton->slots[1].g = 1;
  Skeleton_DrawSlots(*copy->skeleton, 0xFFFFFF, 1.0f);
  Graphics_Flush();
  EXPECT_EQ(Pixel(44, 20) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Pixel(41, 17) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Pixel(49, 20) & 0xFFFFFF, 0u);
}

// An attachment from a sprite frame: its page entry's part of the page,
// placed by the origin less the entry's offset.
TEST_F(SkeletonDrawTest, AttachmentsFromSpriteFrames) {
  LoadRecord();
  // A 16 x 8 page, red on the left, green on the right; the frame is the
  // right half, 3 right and 2 down inside its 10 x 10 image.
  const int32_t page = MakeTexture(16, 8, [](int32_t x, int32_t) { return x < 8 ? 0xFFFF0000u : 0xFF00FF00u; });
  STexturePageEntry entry{8, 0, 8, 8, 3, 2, 8, 8, 10, 10, static_cast<int16_t>(page)};
  STexturePageEntry* entries[1] = {&entry};
  CSprite frame;
  frame.m_name = "spr_patch";
  frame.m_pageEntries = entries;
  frame.m_pageEntryCount = 1;
  SkeletonState state(Skeleton_ConstructInstance(sprite));
  // Frame 3 wraps to the only one; origin (4, 4) less the offset puts the
  // patch's centre 1 right and 2 up along the arm.
  ASSERT_TRUE(Skeleton_CreateAttachmentFromSpriteData(state.get(), "patch", &frame, 3, 4, 4, 1, 1, 0));
  frame.m_pageEntries = nullptr;
  frame.m_pageEntryCount = 0;
  frame.m_name = nullptr;
  ASSERT_TRUE(Skeleton_SetAttachment(state.get(), "arm", "patch", false));
  state->skeleton->slots[1].g = 1;  // white: the patch's own colour shows
  Skeleton_Pose(state.get(), 0, 20, 30, 1, 1, 0, nullptr);
  Skeleton_DrawSlots(*state->skeleton, 0xFFFFFF, 1.0f);
  Graphics_Flush();
  // The arm bone at (40, 20): the patch covers 37..45 x 14..22, all green.
  EXPECT_EQ(Pixel(41, 18) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Pixel(37, 14) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Pixel(44, 21) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Pixel(36, 18) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(41, 23) & 0xFFFFFF, 0u);
  // A sprite without page entries cannot serve.
  CSprite empty;
  empty.m_name = "spr_empty";
  test_support::ConsoleCapture console(g_DebugConsole);
  EXPECT_FALSE(Skeleton_CreateAttachmentFromSpriteData(state.get(), "none", &empty, 0, 0, 0, 1, 1, 0));
  empty.m_name = nullptr;
  EXPECT_EQ(console.text, "ERROR: Sprite 'spr_empty' is not valid for use as an attachment\n");
}

}  // namespace
