// A skeletal sprite in the game data (a record the writer scrambles), an
// instance of an object drawn with it, and the animation events it gets:
// other event 58 on each pose, other event 59 with the event-data map.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/ds_link.h"
#include "core/instance.h"
#include "core/value.h"
#include "data/sprite.h"
#include "render/skeleton.h"
#include "render/skeleton_fixture.h"
#include "run/step_fixture.h"
#include "storage/ds_sequence.h"
#include "storage/ds_tables.h"

namespace {

constexpr int kUpdateRow = 1;
constexpr int kEventRow = 2;

class SkeletonEvents : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    DataStructures_Init();
  }
  void TearDown() override {
    room.reset();
    DsShutdown();
    Skeleton_CurrentInstance = nullptr;
    StepTest::TearDown();  // frees the sprites' skeletons
  }

  void LoadWorld() {
    ASSERT_TRUE(Load([](gamedata::Writer& w) {
      const gamedata::Sprite sprite = SkeletonFixtureRecord(SkeletonFixtureFile("fixture.json"));
      w.AddSprt({sprite});
      gamedata::Object object = MakeObject(
          "obj_skeleton", {{EVENT_OTHER, 58, kUpdateRow}, {EVENT_OTHER, 59, kEventRow}});
      object.sprite = 0;
      w.AddObjt({object});
    }));
    room = std::make_unique<TestRoom>();
  }

  std::unique_ptr<TestRoom> room;
};

TEST_F(SkeletonEvents, AnEventFillsTheMapOnlyDuringEvent59) {
  LoadWorld();
  CSprite* sprite = Sprite_Data(0);
  ASSERT_NE(sprite, nullptr);
  ASSERT_EQ(sprite->m_type, SPRITE_TYPE_SKELETON);
  ASSERT_TRUE(Skeleton_SpriteDataValid(static_cast<SSkeletonSprite*>(sprite->m_skeletonData)));
  CInstance* instance = room->Create(0, 50, 50);
  CSkeletonInstance* state = instance->GetSkeletonInstance();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(instance->GetImageNumber(), 30);  // "idle", 1 s at 30 frames a second
  ASSERT_TRUE(Skeleton_SetAnimation(state, "walk", 0));

  std::map<std::string, std::string> seen;
  int32_t map = -1;
  On(kEventRow, [&](CInstance*, CInstance*) {
    map = g_EventDataMap;
    CDS_Map* m = DsMap_Get(g_EventDataMap);
    int32_t cursor = 0;
    SValue *key = nullptr, *value = nullptr;
    while (m != nullptr && CDS_Map_Next(m, &cursor, &key, &value))
      seen[Value_GetText(key)] =
          Value_Kind(value) == VALUE_STRING ? Value_GetText(value) : std::to_string(int(value->real * 10));
  });
  Skeleton_CurrentInstance = instance;
  Skeleton_Pose(state, 14, 50, 50, 1, 1, 0, instance);
  EXPECT_TRUE(seen.empty());
  ClearLog();
  Skeleton_Pose(state, 16, 50, 50, 1, 1, 0, instance);  // passes 0.5 s
  EXPECT_EQ(Rows(), (std::vector<int>{kEventRow, kUpdateRow}));
  EXPECT_EQ(seen, (std::map<std::string, std::string>{
                      {"name", "step"}, {"track", "0"}, {"integer", "70"}, {"float", "5"}, {"string", "left"}}));
  EXPECT_GE(map, 0);
  EXPECT_EQ(DsMap_Get(map), nullptr);  // destroyed after the event
  EXPECT_EQ(g_EventDataMap, -1);
  // The same pose again: only the update event, no animation.
  ClearLog();
  Skeleton_Pose(state, 16, 50, 50, 1, 1, 0, instance);
  EXPECT_EQ(Rows(), (std::vector<int>{kUpdateRow}));
  // The instance's box comes from the skeleton's bounds.
  SBoundingBox box{};
  ASSERT_TRUE(Skeleton_GetInstanceBBox(state, 16, 50, 50, 1, 1, 0, &box));
  EXPECT_EQ(box.left, 50);  // the root moved 10 right at 0.5 s
  Skeleton_CurrentInstance = nullptr;
}

// An event that gives the instance its sprite again drops the skeleton
// state being posed: it is freed once the pose ends, and the instance gets a
// new one.
TEST_F(SkeletonEvents, AnEventMayDropTheStateBeingPosed) {
  LoadWorld();
  CInstance* instance = room->Create(0, 50, 50);
  for (const int row : {kEventRow, kUpdateRow}) {
    CSkeletonInstance* state = instance->GetSkeletonInstance();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(Skeleton_SetAnimation(state, "walk", 0));
    int runs = 0;
    On(row, [&](CInstance* self, CInstance*) {
      ++runs;
      self->SetSpriteIndex(0);
    });
    Skeleton_CurrentInstance = instance;
    Skeleton_Pose(state, 14, 50, 50, 1, 1, 0, instance);
    if (row == kUpdateRow) {
      EXPECT_EQ(runs, 1);
    }
    state = instance->GetSkeletonInstance();
    Skeleton_SetAnimation(state, "walk", 0);
    Skeleton_DrawInstance(static_cast<SSkeletonSprite*>(Sprite_Data(0)->m_skeletonData), 16, 50, 50, 1, 1, 0,
                          0xFFFFFF, 1);
    EXPECT_GE(runs, 1) << row;
    EXPECT_NE(instance->GetSkeletonInstance(), nullptr);
    On(row, nullptr);
  }
  Skeleton_CurrentInstance = nullptr;
}

// Bone data and state read into and set from maps, and the slot maps of
// the sprite.
TEST_F(SkeletonEvents, BonesAndSlotsThroughMaps) {
  LoadWorld();
  CInstance* instance = room->Create(0, 50, 50);
  CSkeletonInstance* state = instance->GetSkeletonInstance();
  ASSERT_NE(state, nullptr);
  auto read = [](int32_t index) {
    std::map<std::string, std::string> out;
    CDS_Map* m = DsMap_Get(index);
    int32_t cursor = 0;
    SValue *key = nullptr, *value = nullptr;
    while (m != nullptr && CDS_Map_Next(m, &cursor, &key, &value))
      out[Value_GetText(key)] = Value_Kind(value) == VALUE_STRING ? Value_GetText(value) : std::to_string(int(value->real));
    return out;
  };
  const int32_t map = DsMap_Create();
  ASSERT_TRUE(Skeleton_GetBoneData(state, "arm", map));
  EXPECT_EQ(read(map), (std::map<std::string, std::string>{{"length", "10"}, {"x", "20"}, {"y", "0"}, {"angle", "0"},
                                                         {"xscale", "1"}, {"yscale", "1"}, {"parent", "body"}}));
  EXPECT_FALSE(Skeleton_GetBoneData(state, "leg", map));
  EXPECT_FALSE(Skeleton_GetBoneData(state, "arm", map + 1));
  // Only the keys present are set: x from the map, the rest kept.
  const SDsMapPair pairs[] = {{"x", 5, nullptr}};
  const int32_t set = DsMap_CreateFromPairs(1, pairs);
  ASSERT_TRUE(Skeleton_SetBoneState(state, "arm", set));
  EXPECT_EQ(state->skeleton->bones[2].x, 5.0f);
  EXPECT_EQ(state->skeleton->bones[2].rotation, 0.0f);
  const int32_t world = DsMap_Create();
  ASSERT_TRUE(Skeleton_GetBoneState(state, "arm", world));
  const auto w = read(world);
  // Not posed yet, the skeleton stands at 0, 0: 5 along the body, 10 up.
  EXPECT_EQ(w.at("worldX"), "5");
  EXPECT_EQ(w.at("worldY"), "-10");
  EXPECT_EQ(w.at("parent"), "body");
  EXPECT_EQ(w.size(), 15u);
  const int32_t list = DsList_Create();
  Skeleton_ListSlots(static_cast<SSkeletonSprite*>(Sprite_Data(0)->m_skeletonData), list);
  CDS_List* slots = DsList_Get(list);
  ASSERT_NE(slots, nullptr);
  ASSERT_EQ(slots->Size(), 3);
  EXPECT_EQ(read(static_cast<int32_t>(slots->GetValue(1)->real)),
            (std::map<std::string, std::string>{{"name", "arm"}, {"bone", "arm"}, {"attachment", "arm"}}));
}

TEST_F(SkeletonEvents, ABrokenRecordGivesNoSkeleton) {
  ASSERT_TRUE(Load([](gamedata::Writer& w) {
    const std::string json = PatchedSkeletonJson("\"parent\": \"root\"", "\"parent\": \"none\"");
    const gamedata::Sprite sprite = SkeletonFixtureRecord(json, false);
    w.AddSprt({sprite});
  }));
  CSprite* sprite = Sprite_Data(0);
  ASSERT_NE(sprite, nullptr);
  EXPECT_FALSE(Skeleton_SpriteDataValid(static_cast<SSkeletonSprite*>(sprite->m_skeletonData)));
}

}  // namespace
