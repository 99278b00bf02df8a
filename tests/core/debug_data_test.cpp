/*
 * Checks, byte for byte, the records that the debug writers append to a buffer, and the edits that
 * the debug setters make in data structures. Each test fills fake structures, objects or frames,
 * calls a writer with a FakeBuffer, and compares the result with an image put together in Bytes.
 * Expected sizes rest on the 12 bytes of a number record, a 4-byte kind and an 8-byte double.
 * Frames and the renderer are reached through global state, so tests that need them set it up and
 * take it down again.
 */
#include "core/debug_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/object_model.h"
#include "core/variables.h"
#include "core/vm/vm_exec.h"
#include "support/console_capture.h"
#include "support/fake_buffer.h"
#include "support/fake_renderer.h"
#include "support/fake_data_structures.h"
#include "support/fake_game_world.h"
#include "support/value_builders.h"

namespace debug_data_test {

namespace {

// The expected byte image, built field by field.
struct Bytes {
  std::vector<uint8_t> b;
  // The bytes are copied as they lie in memory, so the image has the byte order of the machine
  // that runs the test. The named methods below fix the width: U32(7) appends four bytes whatever
  // the type of the argument.
  template <class T>
  Bytes& Put(T number) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &number, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
    return *this;
  }
  Bytes& U32(uint32_t n) { return Put(n); }
  Bytes& S32(int32_t n) { return Put(n); }
  Bytes& U64(int64_t n) { return Put(n); }
  Bytes& F32(float n) { return Put(n); }
  Bytes& F64(double n) { return Put(n); }
  // The length counts the closing zero: "hi" becomes 3, h, i, 0, which is seven bytes, and an
  // empty string still takes five.
  Bytes& Str(const std::string& text) {
    U32(static_cast<uint32_t>(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return *this;
  }
  Bytes& Number(double n) { return U32(VALUE_REAL).F64(n); }
};

// The caller owns the string and releases it with Value_Free.
SValue Text(const char* text) {
  SValue value = MakeKind(VALUE_UNDEFINED);
  Value_InitString(&value, text);
  return value;
}

TEST(DebugData, ValueRecords) {
  SValue hi = Text("hi");
  int marker = 0;
  SValue mapped = MakeReal(3.0);
  // The mark is an extra bit in the kind word. The writer must send it along but ignore it when it
  // picks the payload, which is still a double here.
  mapped.kind |= VALUE_MARK_MAP;
  const struct {
    const char* name;
    SValue value;
    Bytes expected;
  } cases[] = {
      {"number", MakeReal(1.5), Bytes().U32(0).F64(1.5)},
      {"string", hi, Bytes().U32(1).Str("hi")},
      {"int32", MakeInt32(-2), Bytes().U32(7).S32(-2)},
      {"int64", MakeInt64(-5), Bytes().U32(10).U64(-5)},
      {"ptr", MakePtr(&marker), Bytes().U32(3).U64(reinterpret_cast<intptr_t>(&marker))},
      {"undefined", MakeKind(VALUE_UNDEFINED), Bytes().U32(5)},
      {"bool", MakeBool(true), Bytes().U32(13)},
      {"ds_map mark kept in the kind word", mapped, Bytes().U32(0x80000000u).F64(3.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBuffer buffer;
    Debug_WriteValue(&c.value, &buffer);
    EXPECT_EQ(buffer.bytes, c.expected.b);
  }
  Value_Free(&hi);

  FakeBuffer null;
  Debug_WriteString(&null, nullptr);
  EXPECT_EQ(null.bytes, Bytes().Str("<null>").b);
}

TEST(DebugData, ListWindows) {
  FakeDataStructures ds;
  std::vector<SValue> values;
  for (int i = 0; i < 120; ++i) values.push_back(MakeReal(i));
  ds.AddList(values);
  ds.AddList({MakeReal(7), MakeReal(8)});

  // With 120 values a window holds at most 50. Start 100 leaves 120 - 100 = 20, and start 10 gives
  // the full 50. Starts -1 and 130 give no values, yet the total of 120 is still sent.
  const struct {
    int32_t start;
    uint32_t count;
    double first;
  } windows[] = {{100, 20, 100}, {10, 50, 10}, {-1, 0, 0}, {130, 0, 0}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.start);
    FakeBuffer buffer;
    Debug_SendDsList(&buffer, 0, w.start);
    Bytes head = Bytes().U32(120).U32(w.count);
    // Two header words and 12 bytes for each value: 8 + 20 * 12 = 248 for the first window.
    ASSERT_EQ(buffer.bytes.size(), 8 + w.count * 12);
    EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), buffer.bytes.begin()));
    if (w.count > 0) {
      Bytes first = Bytes().Number(w.first);
      EXPECT_TRUE(std::equal(first.b.begin(), first.b.end(), buffer.bytes.begin() + 8));
    }
  }

  FakeBuffer small;
  Debug_SendDsList(&small, 1, -1);
  EXPECT_EQ(small.bytes, Bytes().U32(2).U32(2).Number(7).Number(8).b) << "a small list is sent whole";

  FakeBuffer missing;
  Debug_SendDsList(&missing, 5, 0);
  Debug_SendDsList(&missing, -1, 0);
  // A list that does not exist gives a single word of all ones with no count after it, so the two
  // calls leave eight bytes.
  EXPECT_EQ(missing.bytes, Bytes().U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).b);
}

TEST(DebugData, StackQueuePriorityMapAndGridRecords) {
  FakeDataStructures ds;
  ds.AddStack({MakeReal(1), MakeReal(2), MakeReal(3)});
  // The head is at 1, so the value 1 is already out of the queue and two elements remain.
  ds.AddQueue({MakeReal(1), MakeReal(2), MakeReal(3)}, 1);
  ds.AddPriority({MakeReal(4), MakeReal(5)}, {0.5, 9.0});
  ds.AddMap({{MakeReal(1), MakeReal(10)}, {MakeReal(2), MakeReal(20)}});
  ds.AddGrid(10, 10);
  ds.AddGrid(30, 30);

  FakeBuffer stack, queue, priority, map, grid, bigGrid, column;
  Debug_SendDsStack(&stack, 0, 0);
  Debug_SendDsQueue(&queue, 0, 0);
  Debug_SendDsPriority(&priority, 0, 1);
  Debug_SendDsMap(&map, 0, 1);
  Debug_SendDsGrid(&grid, 0, -1);
  Debug_SendDsGrid(&bigGrid, 1, -1);
  Debug_SendDsGrid(&column, 0, 3);

  EXPECT_EQ(stack.bytes, Bytes().U32(3).U32(3).Number(3).Number(2).Number(1).b) << "from the top";
  EXPECT_EQ(queue.bytes, Bytes().U32(2).U32(2).Number(2).Number(3).b) << "from the head";
  // Starting at 1 skips the value 4. The priority 9.0 follows its value as a bare double without a
  // kind word.
  EXPECT_EQ(priority.bytes, Bytes().U32(2).U32(1).Number(5).F64(9.0).b);
  EXPECT_EQ(map.bytes, Bytes().U32(2).U32(1).Number(2).Number(20).b) << "the first entry skipped";
  EXPECT_EQ(ds.locks, 2) << "the send holds the lock and the map look-up takes it again";
  EXPECT_EQ(ds.heldLocks, 0);
  // The header is three words, width, height and the number of columns sent, followed by 10 * 10
  // cells of 12 bytes.
  EXPECT_EQ(grid.bytes.size(), 12u + 100u * 12u) << "all 10 columns";
  EXPECT_EQ(bigGrid.bytes, Bytes().U32(30).U32(30).U32(0).b) << "no columns of a large grid";
  EXPECT_EQ(column.bytes.size(), 12u + 10u * 12u) << "one column";

  // A map that yields fewer entries than its size reports each missing one.
  test_support::ConsoleCapture log;
  ds.mapSizeBonus = 2;
  FakeBuffer broken;
  Debug_SendDsMap(&broken, 0, 0);
  EXPECT_EQ(broken.bytes, Bytes().U32(4).U32(4).Number(1).Number(10).Number(2).Number(20).b);
  // The map claims 2 + 2 = 4 entries but yields two, so the message appears twice.
  EXPECT_EQ(log.text, "GetDSMap ERROR: mapSize=4 startIndex=0 count=4\nGetDSMap ERROR: mapSize=4 startIndex=0 count=4\n");

  FakeBuffer counts;
  Debug_SendDsCounts(&counts);
  // The lists come first with 0 and the grids last with 2; the four ones between them are the
  // other kinds.
  EXPECT_EQ(counts.bytes, Bytes().U32(0).U32(1).U32(1).U32(1).U32(1).U32(2).b);
}

TEST(DebugData, EditsReplaceExistingElementsOnly) {
  FakeDataStructures ds;
  ds.AddList({MakeReal(1), MakeReal(2)});
  ds.AddStack({MakeReal(1), MakeReal(2)});
  ds.AddQueue({MakeReal(1), MakeReal(2), MakeReal(3)}, 1);
  ds.AddPriority({MakeReal(1)}, {4.0});
  ds.AddMap({{MakeReal(1), MakeReal(2)}});
  ds.AddGrid(2, 2);
  SValue text = Text("new");

  EXPECT_TRUE(Debug_SetDsListValue(0, 1, &text));
  EXPECT_TRUE(Debug_SetDsStackValue(0, 0, &text));
  EXPECT_TRUE(Debug_SetDsQueueValue(0, 0, &text));
  EXPECT_TRUE(Debug_SetDsPriorityValue(0, 0, &text));
  EXPECT_TRUE(Debug_SetDsMapValue(0, 0, &text));
  EXPECT_TRUE(Debug_SetDsGridValue(0, 1, 1, &text));
  EXPECT_STREQ(Value_GetText(&ds.lists[0]->values[1]), "new");
  // Positions count from the top, so element 0 of a stack of two is stored at index 1.
  EXPECT_STREQ(Value_GetText(&ds.stacks[0]->values[1]), "new") << "element 0 is the top";
  // The head is at 1, so element 0 is stored at index 1 here as well.
  EXPECT_STREQ(Value_GetText(&ds.queues[0]->values[1]), "new") << "element 0 is the head";
  EXPECT_STREQ(Value_GetText(&ds.priorities[0]->values[0]), "new");
  EXPECT_EQ(ds.priorities[0]->priorities[0].real, 4.0) << "the priority stays";
  EXPECT_STREQ(Value_GetText(&ds.maps[0]->entries[0].second), "new");
  // Column 1 of row 1 in a grid two cells wide is cell 2 * 1 + 1 = 3.
  EXPECT_STREQ(Value_GetText(&ds.grids[0]->cells[3]), "new");

  EXPECT_FALSE(Debug_SetDsListValue(0, 2, &text));
  EXPECT_FALSE(Debug_SetDsListValue(3, 0, &text));
  EXPECT_FALSE(Debug_SetDsStackValue(0, -1, &text));
  // Three values are stored but only two are still queued, so position 2 is past the end.
  EXPECT_FALSE(Debug_SetDsQueueValue(0, 2, &text));
  EXPECT_FALSE(Debug_SetDsPriorityValue(0, 1, &text));
  EXPECT_FALSE(Debug_SetDsMapValue(0, 1, &text));
  EXPECT_FALSE(Debug_SetDsGridValue(0, 2, 0, &text));
  EXPECT_EQ(Value_Kind(&ds.lists[0]->values[0]), VALUE_REAL) << "nothing else changed";
  Value_Free(&text);
}

TEST(DebugData, VariableMapsArePatchedWithTheirCount) {
  VXObjectBase* object = VXObjectBase::Alloc(0, VALUE_UNSET, false);
  *object->GetSlot(3) = MakeReal(2.5);
  *object->GetSlot(9) = MakeInt32(4);
  FakeBuffer buffer;
  // The count goes in front of the entries but is filled in after them. With a byte already in the
  // buffer, a patch at offset 0 instead of the start of the record would overwrite 0xAA.
  buffer.bytes = {0xAA};  // the record starts inside the buffer
  Debug_SendVariableMap(&buffer, object, true);
  // Without the flag, and likewise for a null object, the record is just a count of 0.
  Debug_SendVariableMap(&buffer, object, false);
  Debug_SendVariableMap(&buffer, nullptr, true);

  Bytes expected;
  expected.b = {0xAA};
  // Entries in map order: slot 3 hashes to 4, slot 9 to 10 & 7 = 2.
  expected.U32(2).S32(9).U32(7).S32(4).S32(3).Number(2.5).U32(0).U32(0);
  EXPECT_EQ(buffer.bytes, expected.b);
  delete object;
}

TEST(DebugData, RenderStateAndAWatchPacketWithoutAFrame) {
  FakeDataStructures ds;
  FakeBuffer off, on;
  Debug_SendRenderState(&off, false);
  Debug_SendRenderState(&on, true);
  EXPECT_EQ(off.bytes, Bytes().U32(0).b);
  // The record keeps its 39 words even when no renderer has been set up.
  EXPECT_EQ(on.bytes.size(), 39u * 4u);
  {
    // The draw colour goes out in device order with the alpha on top.
    FakeRenderer renderer;
    // Blue is 0x11, green 0x22 and red 0x33, so red and blue change places on the way out. Alpha
    // 0.5 * 255 = 127.5 is cut to 127, or 0x7F, which gives 0x7F332211. The alpha then follows as
    // a word of its own.
    renderer.drawColour = 0x112233;  // engine colour 0x00BBGGRR
    renderer.drawAlpha = 0.5f;
    FakeBuffer drawn;
    Debug_SendRenderState(&drawn, true);
    ASSERT_EQ(drawn.bytes.size(), 39u * 4u);
    Bytes tail = Bytes().U32(0x7F332211u).U32(127).U32(0);
    EXPECT_EQ(std::vector<uint8_t>(drawn.bytes.end() - 12, drawn.bytes.end()), tail.b);
  }

  // The packet below is the one for no running frame, so a frame left behind by another test would
  // spoil the comparison.
  ASSERT_EQ(g_VMCurrent, nullptr);
  FakeBuffer watch;
  Debug_SendWatchData(&watch, 0);
  Bytes expected = Bytes().U64(-1).U32(0).Str("");
  for (int i = 0; i < 6; ++i) expected.U32(0);
  expected.U32(0).U32(0).Str("");
  EXPECT_EQ(watch.bytes, expected.b);
}

// The shorthands write little-endian fields; the two u64 writers are one.
TEST(DebugData, TheShorthandsWriteTheirFields) {
  FakeBuffer out;
  IBuffer_WriteInt32(&out, -2);
  // All eight bytes differ, so a swapped or dropped byte shows up. The lowest, 08, is written
  // first.
  IBuffer_WriteUInt64(&out, 0x0102030405060708);
  IBuffer_WriteUInt64B(&out, 0x0102030405060708);
  EXPECT_EQ(out.bytes, Bytes().S32(-2).U64(0x0102030405060708).U64(0x0102030405060708).b);
}

TEST(DebugData, CallStackRecords) {
  FakeBuffer off;
  Debug_SendCallStack(&off, nullptr, false);
  EXPECT_EQ(off.bytes, Bytes().U32(0xFFFFFFFFu).b);

  // The innermost frame writes only its script calls (none here); the
  // outer one writes its own record.
  VMExec outer;
  outer.pc = 7;
  VMExec inner;
  // The writer starts at the inner frame and reaches the outer one through this link. The 7 in the
  // expected bytes is the outer frame's pc, which shows that the link was followed.
  inner.previous = &outer;
  FakeBuffer buffer;
  Debug_SendCallStack(&buffer, &inner, true);
  EXPECT_EQ(buffer.bytes, Bytes().U32(0).U32(1).U64(0).U32(7).U32(0).U32(0).U32(0).U32(0).b);
}

TEST(DebugData, AnInstanceWithoutABodyWritesZeroPhysicsFields) {
  FakeGameWorld world;
  world.AddObject(4, "obj");
  CInstance instance(3.0f, 5.0f, 100007, 4, false);
  *instance.GetSlot(2) = MakeReal(1.0);
  FakeBuffer buffer;
  Debug_SendInstanceBuiltins(&buffer, &instance);

  // The last 20 bytes are the variable map: a count, one slot number and a number record, 4 + 4 +
  // 12. The physics fields are the 72 bytes from 224 to 296.
  ASSERT_EQ(buffer.bytes.size(), 224u + 72u + 20u + 20u);
  const Bytes head = Bytes().U32(100007).U32(4).F32(3.0f).F32(5.0f);
  EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), buffer.bytes.begin()));
  EXPECT_TRUE(std::all_of(buffer.bytes.begin() + 224, buffer.bytes.begin() + 296, [](uint8_t b) { return b == 0; }));
  // Slot 2 of an instance is sent as 100002, while the map of a plain object above sends its slot
  // numbers unchanged.
  const Bytes variables = Bytes().U32(1).S32(100002).Number(1.0);
  EXPECT_TRUE(std::equal(variables.b.begin(), variables.b.end(), buffer.bytes.end() - 20));
}

TEST(DebugData, DebugGetCallstackNamesEachFrame) {
  // The result counts lines from one, so the stored 4 becomes "A:5". A line of -1 means none is
  // known, and the name stands alone.
  SScriptFrame outer{nullptr, "B", -1};
  SScriptFrame inner{&outer, "A", 4};
  SScriptFrame* saved = g_ScriptFrameHead;
  g_ScriptFrameHead = &inner;
  SValue result = MakeKind(VALUE_UNDEFINED);
  F_DebugGetCallstack(&result, nullptr, nullptr, 0, nullptr);
  // The frames live on this test's stack, so the global is put back before the first ASSERT, which
  // could return early and leave it pointing at dead frames.
  g_ScriptFrameHead = saved;

  ASSERT_EQ(Value_Kind(&result), VALUE_ARRAY);
  ASSERT_EQ(result.arr->rowCount, 1);
  ASSERT_EQ(result.arr->rows[0].length, 3);
  EXPECT_STREQ(Value_GetText(&result.arr->rows[0].values[0]), "A:5");
  EXPECT_STREQ(Value_GetText(&result.arr->rows[0].values[1]), "B");
  // A real 0 follows the last frame, so the array is one longer than the number of frames.
  EXPECT_EQ(Value_Kind(&result.arr->rows[0].values[2]), VALUE_REAL);
  EXPECT_EQ(result.arr->rows[0].values[2].real, 0.0);
  Value_Free(&result);
}

}  // namespace
}  // namespace debug_data_test
