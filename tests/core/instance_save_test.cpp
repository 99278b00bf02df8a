// The saved-game record of an instance: layout, round trips, and records
// that are truncated or do not fit the game's variables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/instance.h"
#include "core/variables.h"
#include "support/console_capture.h"
#include "support/fake_buffer.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/variable_tables.h"

namespace {

// Copies the bytes because the offset need not be aligned for an int32_t. The caller must make
// sure that at + 4 bytes exist.
int32_t IntAt(const FakeBuffer& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.bytes.data() + at, 4);
  return v;
}

class InstanceSave : public ::testing::Test {
 protected:
  InstanceSave() {
    FakeGameObject& box = world.AddObject(1, "obj_box");
    box.defaults = SObjectDefaults{-1, -1, 10, OBJECT_VISIBLE, false};
  }
  // Gives the fields distinct, non-default values, so that two swapped fields or a skipped one
  // show up after loading. The instance joins object 1's list, which the list size checks count.
  std::unique_ptr<CInstance> Saved() {
    auto i = std::make_unique<CInstance>(12.5f, -3.0f, 100007, 1, true);
    i->m_bbox = SBoundingBox{1, 2, 3, 4};
    i->m_bboxDirty = 0;
    i->alarm[11] = 9;
    i->image_blend = 0xFF8040;
    i->timeline_loop = 1;
    i->m_layer = 6;
    return i;
  }

  FakeErrorReport errors;
  // Two instance variables exist, so each instance here has slots 0 and 1, and the record carries
  // a variable count that must match.
  VariableTables names{2};
  FakeGameWorld world;
  test_support::ConsoleCapture log;
};

TEST_F(InstanceSave, RecordLayoutAndRoundTrip) {
  auto source = Saved();
  Value_SetString(source->GetSlot(0), "hello");
  FakeBuffer buffer;
  source->Serialise(&buffer);
  // Guards the reads below: the last one takes bytes 256 to 259, the variable count that follows
  // the 256 fixed bytes.
  ASSERT_GE(buffer.bytes.size(), 260u);
  EXPECT_EQ(IntAt(buffer, 0), 100007);
  EXPECT_EQ(IntAt(buffer, 8), 1);
  EXPECT_EQ(IntAt(buffer, 108), 1) << "box left";
  EXPECT_EQ(IntAt(buffer, 112), 3) << "then right";
  EXPECT_EQ(IntAt(buffer, 116), 2) << "then top";
  EXPECT_EQ(IntAt(buffer, 180), 9) << "alarm 11";
  EXPECT_EQ(IntAt(buffer, 244), 1) << "timeline_loop";
  EXPECT_EQ(IntAt(buffer, 252), 6) << "layer";
  EXPECT_EQ(IntAt(buffer, 256), 2) << "the game's instance variables";

  CInstance loaded(0, 0, 0, 0, false);
  ASSERT_TRUE(loaded.Deserialise(&buffer, true)) << log.text;
  // The whole record must be consumed, or whatever is read next from the same buffer would start
  // at the wrong place.
  EXPECT_EQ(buffer.position, buffer.bytes.size());
  EXPECT_EQ(loaded.id, 100007);
  EXPECT_EQ(loaded.object_index, 1);
  EXPECT_EQ(loaded.x, 12.5f);
  EXPECT_EQ(loaded.m_bbox.right, 3);
  EXPECT_EQ(loaded.m_bbox.top, 2);
  EXPECT_EQ(loaded.image_blend, 0xFF8040u);
  EXPECT_EQ(loaded.alarm[11], 9);
  EXPECT_EQ(loaded.m_layer, 6);
  EXPECT_STREQ(Value_GetText(loaded.GetSlot(0)), "hello");
  EXPECT_EQ(Value_Kind(loaded.GetSlot(1)), VALUE_UNSET) << "never set: saved and loaded unset";
  // The two are source, which joined when it was made, and loaded, which joined because
  // Deserialise was given true.
  EXPECT_EQ(world.objects[1]->instances.size(), 2u) << "joined its object's list";

  source->m_deactivated = 1;
  FakeBuffer again;
  source->Serialise(&again);
  CInstance asleep(0, 0, 0, 0, false);
  ASSERT_TRUE(asleep.Deserialise(&again, true));
  EXPECT_EQ(asleep.m_deactivated, 1);
  EXPECT_EQ(world.objects[1]->instances.size(), 2u) << "a deactivated one stays out of the lists";
}

TEST_F(InstanceSave, TruncatedOrMismatchedRecordsLeaveTheInstanceAsItWas) {
  auto source = Saved();
  FakeBuffer whole;
  source->Serialise(&whole);
  // The cuts fall before any data, twice inside the 256 fixed bytes, inside the four-byte variable
  // count, and one byte short of the end. In each case Deserialise must find the shortage before
  // it changes the target.
  for (size_t cut : {size_t{0}, size_t{100}, size_t{255}, size_t{258}, whole.bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    FakeBuffer broken;
    broken.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    CInstance target(1, 2, 55, 0, false);
    Value_SetString(target.GetSlot(0), "kept");
    // Cleared each round, so a message from an earlier cut cannot satisfy the check below.
    log.text.clear();
    EXPECT_FALSE(target.Deserialise(&broken, true));
    EXPECT_EQ(target.id, 55);
    EXPECT_EQ(target.x, 1.0f);
    EXPECT_STREQ(Value_GetText(target.GetSlot(0)), "kept");
    EXPECT_TRUE(log.Has("nothing loaded")) << log.text;
  }
  FakeBuffer mismatch = whole;
  int32_t three = 3;
  // Overwrites the variable count at offset 256, turning 2 into 3 while the rest of the record
  // stays valid.
  std::memcpy(mismatch.bytes.data() + 256, &three, 4);
  CInstance target(1, 2, 55, 0, false);
  log.text.clear();
  EXPECT_FALSE(target.Deserialise(&mismatch, true));
  EXPECT_EQ(target.id, 55);
  EXPECT_TRUE(log.Has("game_load variable mismatch - the saved instance has 3 variables, the game has 2"))
      << log.text;
}

TEST(InstanceSaveNoVariables, RecordIsExactly256Bytes) {
  // Builds its own tables because the fixture above has two variables. With none, even the count
  // is left out: the record ends at 256, and loading must not ask for four more bytes.
  FakeErrorReport errors;
  VariableTables names{0};
  FakeGameWorld world;
  world.AddObject(1, "obj_box");
  CInstance source(0, 0, 100001, 1, false);
  FakeBuffer buffer;
  source.Serialise(&buffer);
  EXPECT_EQ(buffer.bytes.size(), 256u);
  CInstance loaded(0, 0, 0, 0, false);
  EXPECT_TRUE(loaded.Deserialise(&buffer, false));
  EXPECT_EQ(loaded.id, 100001);
}

}  // namespace
