// Binary buffers: the cursor with alignment, growth and wrap, the typed
// reads and writes with their value kinds and result codes, offset and
// block access, and the buffer table.
#include "storage/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/memory_manager.h"
#include "support/fake_error_report.h"
#include "support/value_builders.h"

namespace {

// Returns Write's code unchanged: in these tests 0 means written, -1 a refused type or value, -2
// no room, and -4 a type that Buffer_Fast does not take. The number always goes in as a real, so
// integer types are converted from a double.
int WriteNumber(IBuffer& b, int type, double number) {
  SValue v = MakeReal(number);
  return b.Write(type, &v);
}

// The TestValue owns the text and releases it on return, after Write has finished with it.
int WriteText(IBuffer& b, int type, const char* text) {
  TestValue v(text);
  return b.Write(type, v.get());
}

// Reads the type; the value kept in a TestValue so strings are released.
struct ReadResult {
  // What Read returned. A failed read still fills the value, with -3 or 0, so check this before
  // trusting the number.
  bool ok;
  // Held on the heap so that the result can be returned by value while the TestValue itself stays
  // in place.
  std::unique_ptr<TestValue> value;
  uint32_t Kind() const { return Value_Kind(&value->value); }
  // Reads the member that matches the kind; any kind other than the two integer ones falls through
  // to the real, so ask only for numeric results. An int64 beyond 2^53 may be rounded here.
  double Number() const {
    const SValue& v = value->value;
    switch (Value_Kind(&v)) {
      case VALUE_INT32: return v.v32;
      case VALUE_INT64: return static_cast<double>(v.v64);
      default: return v.real;
    }
  }
  // A value without text gives "", the same as an empty string; check Kind() where the difference
  // matters.
  std::string Text() const {
    const char* t = Value_GetText(&value->value);
    return t != nullptr ? t : "";
  }
};

// Reads at the cursor and moves it as Read does, so two calls in a row read successive items.
ReadResult ReadType(IBuffer& b, int type) {
  ReadResult r{false, std::make_unique<TestValue>()};
  r.ok = b.Read(type, r.value->get());
  return r;
}

// Requested alignments go up to the next power of two and stay within 1 to 1024: -5 and 0 become
// 1, 3 becomes 4, 300 becomes 512 and 5000 becomes 1024.
TEST(Buffer, NewBuffersRoundTheAlignmentAndCountAsFullyUsed) {
  const struct {
    int32_t requested, alignment;
  } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {300, 512}, {1024, 1024}, {5000, 1024}};
  for (const auto& c : cases) {
    Buffer_Standard b(16, eBuffer_Fixed, c.requested);
    EXPECT_EQ(b.m_alignment, c.alignment) << c.requested;
    // The alignment holds for the memory address itself, not only for offsets within the buffer.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % static_cast<uintptr_t>(c.alignment), 0u) << c.requested;
    EXPECT_EQ(b.GetUsedSize(), 16);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(b.GetData()[i], 0);
  }
  Buffer_Standard empty;
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetUsedSize(), 0);
  EXPECT_EQ(empty.GetType(), eBuffer_Grow);
}

TEST(Buffer, WritesAlignTheirPositionAndRefuseWhenFull) {
  Buffer_Standard b(8, eBuffer_Fixed, 4);
  EXPECT_EQ(WriteNumber(b, eBuffer_U8, 7), 0);
  // The cursor stands at 1 after the byte and is rounded up to 4, so the u32 fills bytes 4 to 7
  // and ends exactly at the size.
  EXPECT_EQ(WriteNumber(b, eBuffer_U32, 0x01020304), 0);
  EXPECT_EQ(b.Tell(), 8);
  EXPECT_EQ(b.GetData()[0], 7);
  EXPECT_EQ(b.GetData()[4], 4) << "the u32 moved from 1 to 4, little-endian";
  EXPECT_EQ(b.GetData()[7], 1);
  EXPECT_EQ(WriteNumber(b, eBuffer_U8, 1), -2);

  // A refused type still aligns first.
  Buffer_Standard c(16, eBuffer_Fixed, 8);
  c.Seek(eSeek_Start, 1);
  EXPECT_EQ(WriteNumber(c, eBuffer_F16, 1), -1);
  EXPECT_EQ(c.Tell(), 8);
  EXPECT_EQ(WriteNumber(c, 14, 1), -1);
  // A write that does not fit changes nothing.
  c.Seek(eSeek_Start, 12);
  // Position 12 is rounded up to 16, the end of the buffer, which leaves no room for the eight
  // bytes.
  EXPECT_EQ(WriteNumber(c, eBuffer_F64, 1), -2);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(c.GetData()[i], 0);
}

// Typed writes double the size until the end of the item fits, while the used size rises only to
// that end. WriteBlock follows a different rule and resizes exactly.
TEST(Buffer, GrowBuffersDoubleUntilTheWriteFits) {
  Buffer_Standard four(4, eBuffer_Grow, 4);
  four.Seek(eSeek_Start, 4);
  // The write needs 4 + 4 = 8 bytes, so one doubling is enough.
  EXPECT_EQ(WriteNumber(four, eBuffer_U32, 1), 0);
  EXPECT_EQ(four.GetSize(), 8);

  Buffer_Standard eight(8, eBuffer_Grow, 1);
  eight.Seek(eSeek_Start, 7);
  // The end is 7 + 8 = 15, and doubling 8 once gives 16.
  EXPECT_EQ(WriteNumber(eight, eBuffer_F64, 2.5), 0);
  EXPECT_EQ(eight.GetSize(), 16);
  double back;
  // Offset 7 is not aligned for a double, so the bytes are copied out instead of being read
  // through a cast pointer.
  std::memcpy(&back, eight.GetData() + 7, 8);
  EXPECT_EQ(back, 2.5);

  Buffer_Standard ten(10, eBuffer_Grow, 1);
  ten.GetData()[3] = 9;
  ten.Seek(eSeek_Start, 100);
  // The write ends at 101, so the size goes 10, 20, 40, 80, 160. The used size stops at 101.
  EXPECT_EQ(WriteNumber(ten, eBuffer_U8, 42), 0);
  EXPECT_EQ(ten.GetSize(), 160);
  EXPECT_EQ(ten.GetData()[100], 42);
  EXPECT_EQ(ten.GetData()[3], 9) << "the old bytes are kept";
  EXPECT_EQ(ten.GetUsedSize(), 101);

  // From size 0 (resized to nothing, or the empty buffer) growth still ends.
  Buffer_Standard zero(4, eBuffer_Grow, 1);
  ASSERT_TRUE(zero.Resize(0));
  // Doubling 0 would stay at 0 forever, so growth from an empty buffer needs a nonzero start.
  EXPECT_EQ(WriteNumber(zero, eBuffer_U32, 5), 0);
  EXPECT_EQ(zero.GetSize(), 4);
  Buffer_Standard empty;
  EXPECT_EQ(WriteText(empty, eBuffer_String, "hello"), 0);
  // Five letters and the terminator take 6 bytes, which the growth rounds to 8.
  EXPECT_EQ(empty.GetSize(), 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(empty.GetData()), "hello");
}

// A wrap buffer is treated as an endless stream laid over a fixed number of bytes. Its position is
// taken modulo the size, but alignment is worked out on the stream offset, which m_phase helps to
// recover.
TEST(Buffer, WrapBuffersWrapBytesAndKeepTheAlignmentAcrossTheSeam) {
  Buffer_Standard b(6, eBuffer_Wrap, 1);
  b.Seek(eSeek_Start, 4);
  // The bytes 1 and 2 land at 4 and 5, then 3 and 4 at 0 and 1, leaving the cursor at (4 + 4) mod
  // 6 = 2.
  EXPECT_EQ(WriteNumber(b, eBuffer_U32, 0x04030201), 0);
  const uint8_t expected[6] = {3, 4, 0, 0, 1, 2};
  EXPECT_EQ(std::memcmp(b.GetData(), expected, 6), 0);
  EXPECT_EQ(b.Tell(), 2);
  b.Seek(eSeek_Start, 4);
  ReadResult r = ReadType(b, eBuffer_U32);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.Number(), 0x04030201);

  // Size 6, alignment 4: after the seam the stream offset 6 continues, so
  // the next u32 lands at stream offset 8, position 2.
  Buffer_Standard a(6, eBuffer_Wrap, 4);
  EXPECT_EQ(WriteNumber(a, eBuffer_U32, 1), 0);
  EXPECT_EQ(WriteNumber(a, eBuffer_U16, 2), 0);
  EXPECT_EQ(a.Tell(), 0);
  // The phase is the stream offset of position 0 in the current lap, modulo the alignment: the
  // second lap starts at 6, and 6 mod 4 = 2. Without it, position 0 would look aligned and the
  // next u32 would land there.
  EXPECT_EQ(a.m_phase, 2);
  EXPECT_EQ(WriteNumber(a, eBuffer_U32, 3), 0);
  EXPECT_EQ(a.Tell(), 0) << "bytes 2..5, then the seam again";
  EXPECT_EQ(a.GetData()[2], 3);

  // A position far beyond the size wraps in one step.
  Buffer_Standard far(6, eBuffer_Wrap, 1);
  far.Seek(eSeek_Start, INT32_MAX);
  EXPECT_EQ(WriteNumber(far, eBuffer_U8, 8), 0);
  // INT32_MAX mod 6 is 1. Stepping back one lap at a time would take hundreds of millions of
  // steps.
  EXPECT_EQ(far.GetData()[INT32_MAX % 6], 8);
}

// Out-of-range integers keep their low bits: 300 - 256 = 44 and 70000 - 65536 = 4464. Small
// integers and bools come back as int32, u32 and u64 as int64, and floats as reals.
TEST(Buffer, ReadsGiveTheKindsOfTheDataTypes) {
  const struct {
    int type;
    double written;
    uint32_t kind;
    double read;
  } cases[] = {
      {eBuffer_U8, 300, VALUE_INT32, 44},
      {eBuffer_S8, -1, VALUE_INT32, -1},
      {eBuffer_U16, 70000, VALUE_INT32, 4464},
      {eBuffer_S16, -2, VALUE_INT32, -2},
      {eBuffer_U32, 4294967295.0, VALUE_INT64, 4294967295.0},
      {eBuffer_S32, -7, VALUE_INT32, -7},
      {eBuffer_F32, 1.5, VALUE_REAL, 1.5},
      {eBuffer_F64, 0.1, VALUE_REAL, 0.1},
      {eBuffer_Bool, 0.7, VALUE_INT32, 1},
      {eBuffer_Bool, 0.2, VALUE_INT32, 0},
      {eBuffer_U64, -5, VALUE_INT64, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // With alignment 1 and a start at 0, the cursor after the write equals the size of the type;
    // starting with one byte makes the wider types grow as well.
    Buffer_Standard b(1, eBuffer_Grow, 1);
    ASSERT_EQ(WriteNumber(b, c.type, c.written), 0);
    EXPECT_EQ(b.Tell(), Buffer_TypeSize(c.type));
    b.Seek(eSeek_Start, 0);
    ReadResult r = ReadType(b, c.type);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.Kind(), c.kind);
    EXPECT_EQ(r.Number(), c.read);
  }

  // All-ones bytes: u32 as an int64, s32 as the int32 -1.
  Buffer_Standard ones(4, eBuffer_Fixed, 1);
  std::memset(ones.GetData(), 255, 4);
  ReadResult u = ReadType(ones, eBuffer_U32);
  // An int32 cannot hold 4294967295, so u32 is widened rather than coming back as -1.
  EXPECT_EQ(u.Kind(), VALUE_INT64);
  EXPECT_EQ(u.value->value.v64, 4294967295LL);
  ones.Seek(eSeek_Start, 0);
  ReadResult s = ReadType(ones, eBuffer_S32);
  EXPECT_EQ(s.Kind(), VALUE_INT32);
  EXPECT_EQ(s.value->value.v32, -1);

  // Int64 values keep their bits through u64.
  Buffer_Standard big(8, eBuffer_Fixed, 1);
  SValue huge = MakeInt64(INT64_MIN + 3);
  ASSERT_EQ(big.Write(eBuffer_U64, &huge), 0);
  big.Seek(eSeek_Start, 0);
  // Compared through v64, because a double cannot hold INT64_MIN + 3 exactly and Number() would
  // round it.
  EXPECT_EQ(ReadType(big, eBuffer_U64).value->value.v64, INT64_MIN + 3);
}

// The two text types differ only in what they write: String adds a zero byte and Text does not.
// Both read up to a zero byte and step over it.
TEST(Buffer, TextsWithAndWithoutTerminator) {
  Buffer_Standard b(16, eBuffer_Fixed, 1);
  EXPECT_EQ(WriteText(b, eBuffer_Text, "ab"), 0);
  EXPECT_EQ(b.Tell(), 2) << "no terminator";
  b.Seek(eSeek_Start, 0);
  // The read ends properly because the untouched byte at 2 is still zero from construction.
  ReadResult r = ReadType(b, eBuffer_String);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.Kind(), VALUE_STRING);
  EXPECT_EQ(r.Text(), "ab");
  EXPECT_EQ(b.Tell(), 3);

  Buffer_Standard c(16, eBuffer_Fixed, 1);
  EXPECT_EQ(WriteText(c, eBuffer_String, "ab"), 0);
  EXPECT_EQ(c.Tell(), 3);
  c.Seek(eSeek_Start, 0);
  EXPECT_EQ(ReadType(c, eBuffer_Text).Text(), "ab");
  EXPECT_EQ(c.Tell(), 3) << "text reads pass the terminator too";

  // A number is written as its text; a value without text is refused.
  Buffer_Standard d(16, eBuffer_Fixed, 1);
  EXPECT_EQ(WriteNumber(d, eBuffer_String, 5), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(d.GetData()), "5");
  FakeErrorReport errors;
  SValue undefined = MakeKind(VALUE_UNDEFINED);
  EXPECT_EQ(d.Write(eBuffer_String, &undefined), -1);
  // The "5" and its terminator took two bytes, and the refused write did not move the cursor.
  EXPECT_EQ(d.Tell(), 2);

  // A text read ends at the used size when no zero byte comes first.
  uint8_t* bytes = static_cast<uint8_t*>(VD_MALLOC(4));
  std::memcpy(bytes, "abcd", 4);
  // The final true gives the block to the buffer, which is why it comes from VD_MALLOC and is not
  // freed here.
  Buffer_Standard over(bytes, 4, eBuffer_Fixed, 1, true);
  EXPECT_EQ(ReadType(over, eBuffer_String).Text(), "abcd");
  // The cursor counts four characters plus a terminator that was not there, so it ends one past
  // the size. Code using the cursor must accept a position beyond the end.
  EXPECT_EQ(over.Tell(), 5);
}

// A numeric read that runs out of bytes returns false with the real -3 and leaves the cursor where
// the item would have started. A refused type gives false too, so the value tells the two apart.
TEST(Buffer, FailedReadsReportWhereTheyStood) {
  Buffer_Standard b(4, eBuffer_Fixed, 1);
  b.Seek(eSeek_Start, 4);
  ReadResult end = ReadType(b, eBuffer_U8);
  EXPECT_FALSE(end.ok);
  EXPECT_EQ(end.Kind(), VALUE_REAL);
  EXPECT_EQ(end.Number(), -3);
  b.Seek(eSeek_Start, 2);
  ReadResult cut = ReadType(b, eBuffer_S32);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.Number(), -3) << "the item runs past the end";
  EXPECT_EQ(b.Tell(), 2);
  ReadResult half = ReadType(b, eBuffer_F16);
  EXPECT_FALSE(half.ok);
  EXPECT_EQ(half.Number(), 0);
  EXPECT_EQ(b.Tell(), 4) << "f16 moves over its two bytes";
  b.Seek(eSeek_Start, 0);
  EXPECT_FALSE(ReadType(b, 99).ok);
  EXPECT_EQ(b.Tell(), 0);

  Buffer_Standard empty;
  EXPECT_FALSE(ReadType(empty, eBuffer_String).ok);
  // With size 0 there is no byte to wrap to, and taking a position modulo the size would divide by
  // zero, so both directions must fail first.
  Buffer_Standard wrapNothing(0, eBuffer_Wrap, 4);
  EXPECT_EQ(WriteNumber(wrapNothing, eBuffer_U8, 1), -2);
  EXPECT_FALSE(ReadType(wrapNothing, eBuffer_U8).ok);
}

// End offsets count backwards, so 3 from the end of 10 gives 7, and results are held between 0 and
// 10. Start and relative seeks are held at 0 below but may pass the size, and 5 + INT32_MAX stops
// at INT32_MAX instead of overflowing. An unknown base leaves the cursor at 4.
TEST(Buffer, Seeks) {
  Buffer_Standard b(10, eBuffer_Fixed, 1);
  const struct {
    int base;
    int32_t from, offset, expected;
  } cases[] = {
      {eSeek_End, 0, 3, 7},       {eSeek_End, 0, -4, 10},       {eSeek_End, 0, 50, 0},
      {eSeek_Start, 5, -1, 0},    {eSeek_Start, 0, 200, 200},   {eSeek_Relative, 3, -9, 0},
      {eSeek_Relative, 3, 4, 7},  {eSeek_Relative, 5, INT32_MAX, INT32_MAX},
      {9, 4, 1, 4},
  };
  for (const auto& c : cases) {
    b.Seek(eSeek_Start, c.from);
    EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.base << " " << c.from << " " << c.offset;
    EXPECT_EQ(b.Tell(), c.expected);
  }

  Buffer_Standard w(10, eBuffer_Wrap, 1);
  w.Seek(eSeek_Start, 3);
  // On a wrap buffer relative seeks go round instead of stopping: 3 - 5 = -2 becomes 8, and then 8
  // + 25 = 33 becomes 3.
  EXPECT_EQ(w.Seek(eSeek_Relative, -5), 8);
  EXPECT_EQ(w.Seek(eSeek_Relative, 25), 3);
  // INT32_MIN % 10 is -8 in C++, so this expects 3 - 8 + 10 = 5. The added 10 keeps the remainder
  // from being negative.
  EXPECT_EQ(w.Seek(eSeek_Relative, INT32_MIN), (3 + (INT32_MIN % 10) + 10) % 10);

  // Size 6, alignment 4: a relative seek back over the seam keeps the
  // stream aligned, so an aligned write lands on a multiple of 4 of the
  // unwrapped stream.
  Buffer_Standard a(6, eBuffer_Wrap, 4);
  a.Seek(eSeek_Start, 1);
  EXPECT_EQ(a.Seek(eSeek_Relative, -2), 5);
  // The cursor is now in the lap that starts at stream offset -6, which is 2 modulo 4. Position 5
  // plus phase 2 is 7, so the write moves up one byte and crosses the seam.
  EXPECT_EQ(a.m_phase, 2);
  EXPECT_EQ(WriteNumber(a, eBuffer_U8, 1), 0);
  EXPECT_EQ(a.GetData()[0], 1) << "stream offset -1 aligns to 0, the start of the next lap";
  EXPECT_EQ(a.Tell(), 1);
}

// Aligning, adding an item's length and multiplying a block count can each pass 32 bits. Every
// such case must be refused before memory is touched, leaving the size at 4.
TEST(Buffer, PositionsNearTheLimitAreRefusedWithoutOverflow) {
  Buffer_Standard grow(4, eBuffer_Grow, 8);
  grow.Seek(eSeek_Start, INT32_MAX - 1);
  // INT32_MAX - 1 is 2147483646; rounded up to a multiple of 8 it is 2147483648, one more than an
  // int32 can hold.
  EXPECT_EQ(WriteNumber(grow, eBuffer_U32, 1), -2) << "the aligned place is beyond 32 bits";
  EXPECT_EQ(grow.GetSize(), 4);
  ReadResult r = ReadType(grow, eBuffer_U8);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.Number(), -3);

  Buffer_Standard grow1(4, eBuffer_Grow, 1);
  grow1.Seek(eSeek_Start, INT32_MAX - 2);
  EXPECT_EQ(WriteNumber(grow1, eBuffer_U32, 1), -2) << "the end is beyond the largest size";
  EXPECT_EQ(grow1.GetSize(), 4);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // WriteBlock returns the number of bytes moved, so 0 here means nothing was written, unlike the
  // 0 of Write, which means success.
  EXPECT_EQ(grow1.WriteBlock(bytes, 1, 4), 0);
  EXPECT_EQ(grow1.GetSize(), 4);
  // 65536 * 65536 is 2^32, which becomes 0 if cut to 32 bits. The source holds only 4 bytes, so
  // the refusal must come before any are read.
  EXPECT_EQ(grow1.WriteBlock(bytes, 65536, 65536), 0) << "a block count beyond 32 bits";

  EXPECT_FALSE(grow1.Resize(-1));
  EXPECT_FALSE(grow1.Resize(INT32_MAX));
  EXPECT_EQ(grow1.GetSize(), 4);
}

// Peek and Poke take a byte offset and ignore both the cursor and the alignment. Poke returns no
// code, so a refused one shows only in the unchanged bytes, while a refused Peek gives the real 0.
TEST(Buffer, PeekAndPokeLeaveTheCursorAlone) {
  Buffer_Standard b(8, eBuffer_Fixed, 4);
  b.Seek(eSeek_Start, 1);
  SValue v = MakeReal(0x0A0B0C0D);
  b.Poke(2, eBuffer_U32, &v);
  EXPECT_EQ(b.GetData()[2], 0x0D) << "no alignment at offsets";
  TestValue out;
  b.Peek(2, eBuffer_U32, out.get());
  EXPECT_EQ(Value_Kind(out.get()), VALUE_INT64);
  EXPECT_EQ(out.value.v64, 0x0A0B0C0D);
  EXPECT_EQ(b.Tell(), 1);

  // Outside the buffer: nothing written, 0 read.
  SValue one = MakeReal(1);
  // Offset 5 fails because 5 + 4 passes the size of 8, and INT32_MAX because offset plus length
  // would overflow if added in 32 bits.
  for (int32_t offset : {-1, 5, 8, INT32_MAX}) {
    b.Poke(offset, eBuffer_U32, &one);
    b.Peek(offset, eBuffer_U32, out.get());
    EXPECT_EQ(Value_Kind(out.get()), VALUE_REAL) << offset;
    EXPECT_EQ(out.value.real, 0) << offset;
  }
  b.Poke(7, eBuffer_U8, &one);
  EXPECT_EQ(b.GetData()[7], 1);
  // The braces turn the enumerators into int so that the list has one element type.
  for (int type : {int{eBuffer_F16}, int{eBuffer_String}, 0, 14}) {
    b.Peek(0, type, out.get());
    EXPECT_EQ(out.value.real, 0) << type;
  }
  EXPECT_EQ(b.GetData()[0], 0);

  // Wrap-around at offsets, and the used size they raise.
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  ASSERT_TRUE(w.Resize(6));
  EXPECT_EQ(w.GetUsedSize(), 4);
  SValue word = MakeReal(0x0201);
  // 11 mod 6 is 5, so the low byte goes to 5 and the high byte to 0. The part that reached the end
  // raises the used size to 6.
  w.Poke(11, eBuffer_U16, &word);
  EXPECT_EQ(w.GetData()[5], 1);
  EXPECT_EQ(w.GetData()[0], 2);
  EXPECT_EQ(w.GetUsedSize(), 6);
  w.Peek(5, eBuffer_U16, out.get());
  EXPECT_EQ(out.value.v32, 0x0201);

  Buffer_Standard g(2, eBuffer_Grow, 1);
  ASSERT_TRUE(g.Resize(10));
  TestValue text("xy");
  g.Poke(4, eBuffer_String, text.get());
  // The text starts at 4 and takes two letters and a terminator, so the used size becomes 4 + 3 =
  // 7.
  EXPECT_EQ(g.GetUsedSize(), 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(g.GetData() + 4), "xy");
}

// Shrinking lowers the used size and growing does not raise it again. Bytes cut off by a shrink
// are gone: growing back gives zeros, not the old 5 to 8.
TEST(Buffer, ResizeKeepsTheBytesThatFit) {
  Buffer_Standard b(8, eBuffer_Grow, 16);
  for (int i = 0; i < 8; ++i) b.GetData()[i] = static_cast<uint8_t>(i + 1);
  b.Seek(eSeek_Start, 6);
  ASSERT_TRUE(b.Resize(4));
  EXPECT_EQ(b.Tell(), 0) << "the position lay beyond the new size";
  EXPECT_EQ(b.GetUsedSize(), 4);
  ASSERT_TRUE(b.Resize(12));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % 16u, 0u);
  const uint8_t expected[12] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.GetData(), expected, 12), 0);
  EXPECT_EQ(b.GetUsedSize(), 4);

  // Memory handed in and not owned is left to its owner.
  uint8_t outside[4] = {9, 9, 9, 9};
  // The array is on the stack, so the final false matters: the buffer must not free it. Resize
  // copies into memory of its own, even when shrinking.
  Buffer_Standard over(outside, 4, eBuffer_Fixed, 1, false);
  ASSERT_TRUE(over.Resize(2));
  EXPECT_NE(over.GetData(), outside);
  EXPECT_EQ(over.GetData()[1], 9);
}

// Block calls take an element size and a count, return the bytes moved, and start at the cursor
// without aligning it. When space runs out, a fixed buffer writes the part that fits.
TEST(Buffer, Blocks) {
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t back[10] = {};

  Buffer_Standard grow(4, eBuffer_Grow, 8);
  grow.Seek(eSeek_Start, 3);
  EXPECT_EQ(grow.WriteBlock(bytes, 2, 3), 6);
  // 3 + 2 * 3 = 9; doubling would have given 16.
  EXPECT_EQ(grow.GetSize(), 9) << "blocks resize to exactly what they need";
  EXPECT_EQ(grow.Tell(), 9);
  grow.Seek(eSeek_Start, 3);
  EXPECT_EQ(grow.ReadBlock(back, 1, 10), 6) << "reads stop at the size";
  EXPECT_EQ(std::memcmp(back, bytes, 6), 0);

  Buffer_Standard fixed(4, eBuffer_Fixed, 1);
  fixed.Seek(eSeek_Start, 1);
  EXPECT_EQ(fixed.WriteBlock(bytes, 1, 10), 3);
  EXPECT_EQ(fixed.Tell(), 4);
  EXPECT_EQ(fixed.WriteBlock(bytes, 1, 1), 0);
  EXPECT_EQ(fixed.WriteBlock(nullptr, 1, 1), 0);
  EXPECT_EQ(fixed.WriteBlock(bytes, 0, 5), 0);

  Buffer_Standard wrap(4, eBuffer_Wrap, 1);
  wrap.Seek(eSeek_Start, 6);
  // Position 6 becomes 2, and six bytes from there end at 8, which is position 0 again. The first
  // two bytes are overwritten on the second pass.
  EXPECT_EQ(wrap.WriteBlock(bytes, 1, 6), 6);
  const uint8_t expected[4] = {3, 4, 5, 6};  // from 6 - 4 = 2: 1 2 | 3 4 5 6
  EXPECT_EQ(std::memcmp(wrap.GetData(), expected, 4), 0);
  EXPECT_EQ(wrap.Tell(), 0);
  wrap.Seek(eSeek_Start, 3);
  EXPECT_EQ(wrap.ReadBlock(back, 1, 3), 3);
  EXPECT_EQ(back[0], 6);
  EXPECT_EQ(back[1], 3);
  EXPECT_EQ(back[2], 4);
  EXPECT_EQ(wrap.Tell(), 2);
  Buffer_Standard wrapNothing(0, eBuffer_Wrap, 1);
  EXPECT_EQ(wrapNothing.WriteBlock(bytes, 1, 2), 0);
  EXPECT_EQ(wrapNothing.ReadBlock(back, 1, 2), 0);
}

TEST(Buffer, StringHelpers) {
  Buffer_Standard b(1, eBuffer_Grow, 1);
  EXPECT_EQ(b.WriteString("hi"), 0);
  // A null string is stored as the byte 4 followed by a terminator, so it reads back as "\x04" and
  // not as null.
  EXPECT_EQ(b.WriteString(nullptr), 0);
  EXPECT_EQ(b.Tell(), 5);
  const uint8_t expected[5] = {'h', 'i', 0, 4, 0};
  EXPECT_EQ(std::memcmp(b.GetData(), expected, 5), 0);
  b.Seek(eSeek_Start, 0);
  char* first = b.ReadString();
  char* second = b.ReadString();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(first, "hi");
  EXPECT_STREQ(second, "\x04");
  // ReadString hands its memory to the caller, who must release it with VD_FREE.
  VD_FREE(first);
  VD_FREE(second);
  b.Seek(eSeek_End, 0);
  EXPECT_EQ(b.ReadString(), nullptr);
}

TEST(Buffer, FastBuffersMoveSingleBytes) {
  Buffer_Fast b(2, 8);
  // The refusal does not move the cursor, so the next write still lands on byte 0.
  EXPECT_EQ(WriteNumber(b, eBuffer_S32, 1), -4);
  EXPECT_EQ(WriteNumber(b, eBuffer_U8, 200), 0);
  EXPECT_EQ(WriteNumber(b, eBuffer_U8, 0x1FF), 0);
  EXPECT_EQ(WriteNumber(b, eBuffer_U8, 1), -2);
  b.Seek(eSeek_Start, 0);
  ReadResult r = ReadType(b, eBuffer_U8);
  EXPECT_TRUE(r.ok);
  // A Buffer_Fast read gives a real where Buffer_Standard gives an int32 for the same type.
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.Number(), 200);
  EXPECT_EQ(b.Tell(), 1) << "no alignment";
  EXPECT_FALSE(ReadType(b, eBuffer_S8).ok);
  EXPECT_EQ(ReadType(b, eBuffer_U8).Number(), 255);
  ReadResult end = ReadType(b, eBuffer_U8);
  EXPECT_FALSE(end.ok);
  // Running out of bytes gives 0 here, not the -3 of Buffer_Standard, so only the returned flag
  // shows the failure.
  EXPECT_EQ(end.Number(), 0);

  SValue seven = MakeReal(7);
  b.Poke(1, eBuffer_U8, &seven);
  b.Poke(2, eBuffer_U8, &seven);
  b.Poke(0, eBuffer_U16, &seven);
  TestValue out;
  b.Peek(1, eBuffer_U8, out.get());
  EXPECT_EQ(out.value.real, 7);
  // Neither the poke past the end nor the one with another type changed anything.
  EXPECT_EQ(b.GetData()[0], 200);
  // Blocks and seeks behave as in a fixed buffer.
  b.Seek(eSeek_Start, 1);
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(b.WriteBlock(bytes, 1, 3), 1);
}

class BufferTable : public ::testing::Test {
 protected:
  // The table outlives a single test, so it is emptied here; otherwise the indices expected by the
  // next test would be off. The body runs before the members are destroyed, so the fake error
  // report is still there.
  ~BufferTable() override { Buffer_DeleteAll(); }
  FakeErrorReport errors;
};

TEST_F(BufferTable, IndicesAreTheLowestEmptySlots) {
  EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), 0);
  EXPECT_EQ(Buffer_Create(4, eBuffer_Fast, 1), 1);
  EXPECT_EQ(Buffer_Create(4, eBuffer_Wrap, 1), 2);
  EXPECT_EQ(Buffer_Get(1)->GetType(), eBuffer_Fast);
  EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(1)), nullptr);
  Buffer_Free(1);
  EXPECT_EQ(Buffer_Get(1), nullptr);
  EXPECT_EQ(Buffer_Create(8, eBuffer_VBuffer, 1), 1) << "slots are reused";
  for (int32_t index : {-1, 3, 1000}) EXPECT_EQ(Buffer_Get(index), nullptr) << index;
  // Indices 0 to 2 are taken again, so these fill 3 to 39 and the next buffer gets 40.
  for (int i = 3; i < 40; ++i) EXPECT_EQ(Buffer_Create(1, eBuffer_Grow, 1), i);

  uint8_t* memory = static_cast<uint8_t*>(VD_MALLOC(3));
  const int32_t over = Buffer_CreateOverMemory(memory, 3, true);
  EXPECT_EQ(over, 40);
  // The buffer uses the given block directly instead of copying it.
  EXPECT_EQ(Buffer_Get(over)->GetData(), memory);
  EXPECT_EQ(Buffer_Get(over)->GetType(), eBuffer_Fixed);
  Buffer_DeleteAll();
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_EQ(Buffer_Create(1, eBuffer_Grow, 1), 0);
}

TEST_F(BufferTable, UnknownTypesAndIndicesAreReported) {
  EXPECT_EQ(Buffer_Create(4, eBuffer_Network, 1), -1);
  EXPECT_EQ(errors.Last(),
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
  ASSERT_FALSE(errors.fatal.empty());
  EXPECT_TRUE(errors.fatal.back());
  EXPECT_EQ(Buffer_Get(0), nullptr) << "the slot stays empty";

  SValue one = MakeReal(1);
  // Cleared so that the checks below see only the report of the next call.
  errors.Clear();
  // A bad index gives -1, the same code as a refused type; only the report tells them apart. It is
  // not fatal, while the unknown buffer type above is.
  EXPECT_EQ(Buffer_WriteByIndex(5, eBuffer_U8, &one), -1);
  EXPECT_EQ(errors.Last(), "Illegal Buffer Index");
  ASSERT_FALSE(errors.fatal.empty());
  EXPECT_FALSE(errors.fatal.back());
  const int32_t index = Buffer_Create(1, eBuffer_Fixed, 1);
  EXPECT_EQ(Buffer_WriteByIndex(index, eBuffer_U8, &one), 0);
  // With a valid index the code of Write is passed on, here -2 because the single byte is already
  // filled.
  EXPECT_EQ(Buffer_WriteByIndex(index, eBuffer_U8, &one), -2);
}

}  // namespace
