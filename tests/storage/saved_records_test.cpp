// The core's saved-game records (instances, globals) written into and read
// back from a real growing buffer: the numbers' kinds and the formats of the
// typed reads and writes agree.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/debug_data.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "storage/buffer.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"
#include "support/fake_game_world.h"
#include "support/value_builders.h"
#include "support/variable_tables.h"

namespace {

// Records are written by the real instance and variable code into a real buffer, then read back
// after a seek to the start. The fixture supplies what that code looks up on the way: the global
// object, the slot flags, the variable names and one object type with index 1, which the saved
// instance refers to.
class SavedRecords : public ::testing::Test {
 protected:
  SavedRecords() {
    // Three slots, for the globals 100000 to 100002 used below, which are slots 0 to 2 of this
    // object.
    g_GlobalObject = VXObjectBase::Alloc(3, VALUE_UNSET, false);
    Variable_InitSlotFlags();
    FakeGameObject& box = world.AddObject(1, "obj_box");
    box.defaults = SObjectDefaults{-1, -1, 10, OBJECT_VISIBLE, false};
  }
  ~SavedRecords() override {
    // The global object is released before the pool is flushed, and the pointer is cleared so that
    // no later test meets the old object.
    g_GlobalObject->Release();
    g_GlobalObject = nullptr;
    VXObjectBase::FlushPool();
  }

  FakeErrorReport errors;
  VariableTables names{3, 3};
  FakeGameWorld world;
  test_support::ConsoleCapture log;
  // Starting this small, the buffer has to grow to take a record, so each round trip tests the
  // growth as well.
  Buffer_Standard buffer{1, eBuffer_Grow, 1};
};

TEST_F(SavedRecords, InstanceRoundTripsThroughARealBuffer) {
  CInstance source(12.5f, -3.0f, 100007, 1, false);
  source.m_bbox = SBoundingBox{1, 2, 3, 4};
  source.m_bboxDirty = 0;
  source.alarm[11] = -9;
  source.image_blend = 0xFFFF8040;  // above the int32 range: u32 reads back as int64
  source.image_angle = 33.25f;
  source.timeline_loop = 1;
  source.m_layer = 6;
  Value_SetString(source.GetSlot(0), "hello");
  *source.GetSlot(1) = MakeInt64(-1234567890123LL);
  source.Serialise(&buffer);
  EXPECT_EQ(buffer.Tell(), buffer.GetUsedSize());
  EXPECT_GT(buffer.GetSize(), 256);

  buffer.Seek(eSeek_Start, 0);
  // Built with other values for position, id and object index, so matching values must come from
  // the record.
  CInstance loaded(0, 0, 0, 0, false);
  ASSERT_TRUE(loaded.Deserialise(&buffer, false)) << log.text;
  EXPECT_EQ(loaded.id, 100007);
  EXPECT_EQ(loaded.object_index, 1);
  EXPECT_EQ(loaded.x, 12.5f);
  EXPECT_EQ(loaded.y, -3.0f);
  EXPECT_EQ(loaded.image_angle, 33.25f);
  EXPECT_EQ(loaded.image_blend, 0xFFFF8040u);
  EXPECT_EQ(loaded.m_bbox.right, 3);
  EXPECT_EQ(loaded.alarm[11], -9);
  EXPECT_EQ(loaded.timeline_loop, 1);
  EXPECT_EQ(loaded.m_layer, 6);
  EXPECT_STREQ(Value_GetText(loaded.GetSlot(0)), "hello");
  // The kind is checked besides the value: this number would fit a double exactly, so the value
  // alone would not show that it stayed an int64.
  EXPECT_EQ(Value_Kind(loaded.GetSlot(1)), VALUE_INT64);
  EXPECT_EQ(loaded.GetSlot(1)->v64, -1234567890123LL);
  // Slot 2 was never given a value, and that state has to survive the round trip too.
  EXPECT_EQ(Value_Kind(loaded.GetSlot(2)), VALUE_UNSET);
  EXPECT_EQ(buffer.Tell(), buffer.GetUsedSize()) << "the whole record and nothing more was read";

  // A record cut short is refused and leaves the target as it was.
  ASSERT_TRUE(buffer.Resize(200));
  buffer.Seek(eSeek_Start, 0);
  CInstance target(1, 2, 55, 0, false);
  EXPECT_FALSE(target.Deserialise(&buffer, false));
  // The full record carries the id 100007, so 55 shows that the failed load did not apply it.
  EXPECT_EQ(target.id, 55);
}

TEST_F(SavedRecords, GlobalsRoundTripThroughARealBuffer) {
  SValue number = MakeReal(1.5);
  Variable_SetGlobal(100000, ARRAY_INDEX_WHOLE, &number);
  TestValue text("x");
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, text.get());
  SValue small = MakeInt32(-4);
  Variable_SetGlobal(100002, 3, &small);  // an array of four, element 3 set
  Variable_SaveGlobals(&buffer);

  // Overwritten after saving, so that values merely left in place cannot pass for loaded ones.
  SValue other = MakeReal(9);
  Variable_SetGlobal(100000, ARRAY_INDEX_WHOLE, &other);
  TestValue replaced("old");
  Variable_SetGlobal(100001, ARRAY_INDEX_WHOLE, replaced.get());
  buffer.Seek(eSeek_Start, 0);
  ASSERT_TRUE(Variable_LoadGlobals(&buffer)) << errors.Last();
  EXPECT_EQ(g_GlobalObject->GetSlot(0)->real, 1.5);
  EXPECT_STREQ(Value_GetText(g_GlobalObject->GetSlot(1)), "x");
  const SValue* array = g_GlobalObject->GetSlot(2);
  ASSERT_EQ(Value_Kind(array), VALUE_ARRAY);
  // Pointer, row count and length are asserted first, because the checks below reach through them
  // to element 3.
  ASSERT_NE(array->arr, nullptr);
  ASSERT_EQ(array->arr->rowCount, 1);
  ASSERT_EQ(array->arr->rows[0].length, 4);
  EXPECT_EQ(Value_Kind(&array->arr->rows[0].values[3]), VALUE_INT32);
  EXPECT_EQ(array->arr->rows[0].values[3].v32, -4);
  EXPECT_EQ(buffer.Tell(), buffer.GetUsedSize());
}

// The count stands in front of the entries it counts, so patching it must leave the position at
// the end of the record. Otherwise the second map would overwrite the first.
TEST_F(SavedRecords, DebuggerCountsArePatchedWithoutGapsInAGrowingBuffer) {
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  *object->GetSlot(3) = MakeReal(2.5);
  Debug_SendVariableMap(&buffer, object, true);
  Debug_SendVariableMap(&buffer, object, true);
  delete object;
  // count 1, slot 3, kind number, 2.5; twice, back to back.
  uint8_t record[20] = {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  const double number = 2.5;
  // Three fields of 4 bytes put the number at offset 12, and its 8 bytes complete the 20. memcpy
  // gives it the machine's own byte order.
  std::memcpy(record + 12, &number, 8);
  // Two records of 20 bytes. Aligning the number to 8 bytes would move it from 12 to 16 and make
  // the total larger.
  ASSERT_EQ(buffer.Tell(), 40);
  EXPECT_EQ(buffer.GetUsedSize(), 40);
  EXPECT_EQ(std::memcmp(buffer.GetData(), record, 20), 0);
  EXPECT_EQ(std::memcmp(buffer.GetData() + 20, record, 20), 0);
}

}  // namespace
