/*
 * Pins the behaviour of SValue: its 16-byte layout, shared arrays and strings, indexing,
 * conversions and the saved-game byte record. Strings and arrays are counted, and an array also
 * remembers the address of the value that owns it; whether a write goes in place or clones first
 * follows from that, so several tests watch refCount and owner. Elements are addressed by one flat
 * index, row * 32000 + column. A failed access fills the global ArrayIndexFault or sends a message
 * to FakeErrorReport, and tests clear these between steps. The record tests read from a
 * FakeBuffer, filled by the writer or by hand.
 */
#include "core/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "support/fake_buffer.h"
#include "support/fake_error_report.h"
#include "support/fake_objects.h"
#include "support/value_builders.h"

namespace value_test {

namespace {

TEST(TrimIntoField, BlanksGoFromBothEndsAndTheFieldTakesAFreshCopy) {
  struct Case {
    const char* text;
    const char* stored;  // null: the field stays null
  };
  // The last row shows that control characters such as 0x01 and 0x1F are cut like blanks while the
  // inner space stays. The row with two bytes above 0x7F shows that these are kept, which a
  // comparison on signed char would take for blanks. The split literal keeps the a from being read
  // as a third hex digit of the escape.
  const Case cases[] = {{"  abc \t", "abc"},   {"   ", ""},         {"", ""},
                        {nullptr, nullptr},    {"\xc3\xa4x ", "\xc3\xa4x"}, {"\x01" "a b\x1f", "a b"}};
  for (const Case& c : cases) {
    char* field = String_Duplicate("old");
    String_TrimIntoField(&field, c.text);
    if (c.stored == nullptr) {
      EXPECT_EQ(field, nullptr);
    } else {
      ASSERT_NE(field, nullptr);
      EXPECT_STREQ(field, c.stored);
      EXPECT_NE(field, c.text) << "a copy, the text unchanged";
    }
    VD_FREE(field);
  }
}

TEST(ValueLayout, IsSixteenBytesInFieldOrder) {
  // Eight payload bytes, four of flags and four of kind make up the 16.
  EXPECT_EQ(sizeof(SValue), 16u);
  EXPECT_EQ(offsetof(SValue, flags), 8u);
  EXPECT_EQ(offsetof(SValue, kind), 12u);
  SValue v = MakeInt32(-7);
  EXPECT_EQ(static_cast<uint32_t>(v.v64 & 0xFFFFFFFFu), static_cast<uint32_t>(-7)) << "int32 sits in the low word";
}

// ---- ownership ----

// B holds [1, 2, 3] and owns it; A = B shares it.
class ArrayOwnership : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) SetElementNumber(b.get(), i, i + 1);
    // ARRAY_INDEX_WHOLE copies the value itself instead of one element, so a and b end up with one
    // array counted 2.
    Value_AssignIndexed(a.get(), b.get(), ARRAY_INDEX_WHOLE);
  }
  FakeErrorReport errors;
  TestValue b;
  TestValue a;
};

TEST_F(ArrayOwnership, AssignmentShares) {
  ASSERT_EQ(a.value.arr, b.value.arr);
  EXPECT_EQ(b.value.arr->refCount, 2);
  // owner is the address of the SValue, so it tells b from a although both hold the same array.
  EXPECT_EQ(b.value.arr->owner, b.get());
}

enum class Writer { Owner, Sharer, SharerAfterOwnerFreed };
enum class WritePath { AssignIndexed, GetForWrite };

struct OwnershipCase {
  const char* name;
  Writer writer;
  WritePath path;
  bool stillShared;   // A and B point at the same array afterwards
  double aElement0;   // what A reads at element 0
  double bElement0;   // what B reads at element 0 (NaN: B was freed)
};

// The owner writes in place even while others share the array, so a sharer sees the change: both
// read 9. A holder that is not the owner gets a clone first, so it reads 9 while the owner still
// reads 1. When the owner is gone and one holder is left, that holder writes in place without a
// clone.
TEST_F(ArrayOwnership, WritesFollowTheOwnerRule) {
  // NaN marks a freed B in the table. It equals nothing, itself included, so the checks ask
  // std::isnan.
  const double kGone = NAN;
  const OwnershipCase cases[] = {
      {"owner writes in place", Writer::Owner, WritePath::AssignIndexed, true, 9, 9},
      {"owner writes in place (slot)", Writer::Owner, WritePath::GetForWrite, true, 9, 9},
      {"sharer clones", Writer::Sharer, WritePath::AssignIndexed, false, 9, 1},
      {"sharer clones (slot)", Writer::Sharer, WritePath::GetForWrite, false, 9, 1},
      {"sole holder writes in place", Writer::SharerAfterOwnerFreed, WritePath::AssignIndexed, false, 9, kGone},
      {"sole holder writes in place (slot)", Writer::SharerAfterOwnerFreed, WritePath::GetForWrite, false, 9, kGone},
  };
  for (const OwnershipCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestValue owner;
    TestValue sharer;
    for (int i = 0; i < 3; ++i) SetElementNumber(owner.get(), i, i + 1);
    Value_AssignIndexed(sharer.get(), owner.get(), ARRAY_INDEX_WHOLE);
    // Kept as a bare pointer to recognise the array later; it stays valid after the owner is freed
    // because the sharer still holds it.
    SArrayRef* original = owner.value.arr;
    SValue* target = c.writer == Writer::Owner ? owner.get() : sharer.get();
    if (c.writer == Writer::SharerAfterOwnerFreed) {
      Value_Free(owner.get());
      owner.value = MakeKind(VALUE_UNDEFINED);
      EXPECT_EQ(original->owner, nullptr) << "freeing the owner leaves the array without owner";
    }
    if (c.path == WritePath::AssignIndexed) {
      SetElementNumber(target, 0, 9);
    } else {
      // Any clone has to happen inside this call, because the store below goes straight into the
      // row the slot points to.
      SValue* slot = Value_ArrayGetForWrite(target, 0);
      ASSERT_NE(slot, nullptr);
      *slot = MakeReal(9);
    }
    EXPECT_EQ(sharer.value.arr == owner.value.arr, c.stillShared);
    EXPECT_EQ(ElementNumber(sharer.get(), 0), c.aElement0);
    if (std::isnan(c.bElement0)) {
      EXPECT_EQ(sharer.value.arr, original) << "the sole holder kept the array, no clone";
      EXPECT_EQ(original->refCount, 1);
      if (c.path == WritePath::AssignIndexed) {
        EXPECT_EQ(original->owner, sharer.get()) << "the writer of an ownerless array becomes its owner";
      }
    } else {
      EXPECT_EQ(ElementNumber(owner.get(), 0), c.bElement0);
    }
    // Picks the rows in which a clone was made: the arrays differ and the owner still exists.
    if (!c.stillShared && !std::isnan(c.bElement0)) {
      EXPECT_EQ(sharer.value.arr->owner, sharer.get()) << "the clone belongs to the writer";
      EXPECT_EQ(sharer.value.arr->refCount, 1);
      EXPECT_EQ(owner.value.arr->refCount, 1) << "the clone's source lost one holder";
    }
  }
  EXPECT_TRUE(errors.messages.empty());
}

// Ownership passes on without a write. With b freed, reading through a makes a the owner; the copy
// to c changes nothing; with a freed as well, copying c into d makes d the owner, not c.
TEST_F(ArrayOwnership, NextHolderAfterFreedOwnerBecomesOwner) {
  SArrayRef* array = b.value.arr;
  Value_Free(b.get());
  b.value = MakeKind(VALUE_UNDEFINED);
  ASSERT_EQ(array->owner, nullptr);
  TestValue element;
  Value_GetIndexed(element.get(), a.get(), 1);
  EXPECT_EQ(array->owner, a.get()) << "indexing makes the holder the owner";

  TestValue c;
  Value_AssignIndexed(c.get(), a.get(), ARRAY_INDEX_WHOLE);
  EXPECT_EQ(array->owner, a.get()) << "an owned array keeps its owner on copy";
  Value_Free(a.get());
  a.value = MakeKind(VALUE_UNDEFINED);
  TestValue d;
  Value_Copy(d.get(), c.get());
  EXPECT_EQ(array->owner, d.get()) << "a copy into a value takes an ownerless array";
}

// The clone gets its own rows but only counts up what the elements point to, so a string or inner
// array is held once more and not duplicated.
TEST_F(ArrayOwnership, CloneSharesStringsAndInnerArrays) {
  TestValue text("shared");
  Value_AssignIndexed(b.get(), text.get(), 1);
  TestValue inner;
  SetElementNumber(inner.get(), 0, 5);
  Value_AssignIndexed(b.get(), inner.get(), 2);
  SetElementNumber(a.get(), 0, 9);  // a clones
  ASSERT_NE(a.value.arr, b.value.arr);
  EXPECT_EQ(text.value.str->refCount, 3) << "text, b's element, a's element";
  EXPECT_EQ(a.value.arr->rows[0].values[2].arr, inner.value.arr) << "one level only: inner arrays stay shared";
  EXPECT_EQ(a.value.arr->visitMark, 0u);
}

// ---- growth and faults ----

TEST(ArrayGrowth, FlatIndexAddressesRowsAndColumns) {
  FakeErrorReport errors;
  TestValue v;
  SetElementNumber(v.get(), 5, 1);
  ASSERT_EQ(Value_Kind(v.get()), VALUE_ARRAY);
  ASSERT_EQ(v.value.arr->rowCount, 1);
  EXPECT_EQ(v.value.arr->rows[0].length, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ElementNumber(v.get(), i), 0.0) << "grown elements read as 0";

  TestValue w;
  // 64003 / 32000 is row 2, and the remainder 3 is the column. Rows 0 and 1 come into being empty,
  // and row 2 gets 4 elements.
  SetElementNumber(w.get(), 32000 * 2 + 3, 7);
  ASSERT_EQ(w.value.arr->rowCount, 3);
  EXPECT_EQ(w.value.arr->rows[0].length, 0);
  EXPECT_EQ(w.value.arr->rows[1].length, 0);
  EXPECT_EQ(w.value.arr->rows[2].length, 4);
  EXPECT_EQ(ElementNumber(w.get(), 64003), 7.0);
  EXPECT_TRUE(errors.messages.empty());
}

// Appending one element at a time moves the row's values only when the room
// they have runs out, and then grows it by half: ten thousand appends move
// them a few dozen times, not once per element; a script still sees the
// length it wrote.
TEST(ArrayGrowth, AppendingGrowsTheRowByHalf) {
  FakeErrorReport errors;
  TestValue v;
  int moves = 0;
  const SValue* values = nullptr;
  for (int i = 0; i < 10000; ++i) {
    SetElementNumber(v.get(), i, i);
    // A changed address means the values were moved; the first allocation counts too, since values
    // starts as null. Growing by half reaches 10000 after about 23 steps, so 40 leaves room.
    if (v.value.arr->rows[0].values != values) ++moves;
    values = v.value.arr->rows[0].values;
  }
  EXPECT_EQ(v.value.arr->rows[0].length, 10000);
  EXPECT_LT(moves, 40);
  EXPECT_GE(MemoryManager::BlockCapacity(values), 10000u * sizeof(SValue));
  for (int i : {0, 4999, 9999}) EXPECT_EQ(ElementNumber(v.get(), i), i);
  TestValue rows;
  for (int r = 0; r < 300; ++r) SetElementNumber(rows.get(), r * 32000, r);
  EXPECT_EQ(rows.value.arr->rowCount, 300);
  EXPECT_EQ(ElementNumber(rows.get(), 299 * 32000), 299);
  EXPECT_TRUE(errors.messages.empty());
}

// Division and remainder cut toward zero, so -5 gives row 0 and column -5 and is refused for its
// column, while -64000 gives row -2 and is refused for its row. A row that does not exist has its
// length recorded as -1.
TEST(ArrayGrowth, NegativeWriteFillsTheFaultAndWritesNothing) {
  FakeErrorReport errors;
  TestValue v;
  SetElementNumber(v.get(), 2, 1);
  // The fault record is global and keeps its last content, so it is cleared to show that the next
  // access filled it.
  ArrayIndexFault = {};
  SetElementNumber(v.get(), -5, 1);  // row 0, column -5
  EXPECT_EQ(ArrayIndexFault.raised, 1);
  EXPECT_EQ(ArrayIndexFault.row, 0);
  EXPECT_EQ(ArrayIndexFault.column, -5);
  EXPECT_EQ(ArrayIndexFault.rowCount, 1);
  EXPECT_EQ(ArrayIndexFault.rowLength, 3);
  EXPECT_EQ(v.value.arr->rows[0].length, 3);

  ArrayIndexFault = {};
  SetElementNumber(v.get(), -32000 * 2, 1);  // row -2
  EXPECT_EQ(ArrayIndexFault.row, -2);
  EXPECT_EQ(ArrayIndexFault.rowLength, -1);
  EXPECT_EQ(Value_ArrayGetForWrite(v.get(), -1), nullptr);
  EXPECT_TRUE(errors.messages.empty()) << "writes report nothing themselves";
}

TEST(ArrayRead, MissFillsTheFaultRecord) {
  FakeErrorReport errors;
  TestValue v;
  SetElementNumber(v.get(), 0, 4);
  TestValue result;
  ArrayIndexFault = {};
  // 32000 is row 1, column 0, one past the only row. The result turns into the number 0, and the
  // false return tells this from a stored 0.
  EXPECT_FALSE(Value_GetIndexed(result.get(), v.get(), 32000));
  EXPECT_EQ(Value_Kind(result.get()), VALUE_REAL);
  EXPECT_EQ(result.value.real, 0.0);
  EXPECT_EQ(ArrayIndexFault.raised, 1);
  EXPECT_EQ(ArrayIndexFault.row, 1);
  EXPECT_EQ(ArrayIndexFault.column, 0);
  EXPECT_EQ(ArrayIndexFault.rowCount, 1);
  EXPECT_EQ(ArrayIndexFault.rowLength, -1);

  TestValue empty(MakeKind(VALUE_ARRAY));
  ArrayIndexFault = {};
  EXPECT_FALSE(Value_GetIndexed(result.get(), empty.get(), 0));
  EXPECT_EQ(ArrayIndexFault.rowCount, 0) << "no array: row count 0";
  EXPECT_TRUE(errors.messages.empty());

  EXPECT_TRUE(Value_GetIndexed(result.get(), v.get(), 0));
  EXPECT_EQ(result.value.real, 4.0);
}

// Value_IndexArray reports a message where Value_GetIndexed fills the fault record. The first
// index is the row and the second the column: 32000 fails as row 1, while -1 falls in row 0 and
// fails as column -1.
TEST(ArrayRead, IndexArrayReportsEachBound) {
  FakeErrorReport errors;
  TestValue v;
  for (int i = 0; i < 3; ++i) SetElementNumber(v.get(), i, i);
  struct Case {
    int32_t index;
    const char* message;
  } cases[] = {
      {3, "second index out of bounds request 0,3 maximum size is 3"},
      {-1, "second index out of bounds request 0,-1 maximum size is 3"},
      {32000, "first index out of bounds request 1 maximum size is 1"},
      {-32000, "first index out of bounds request -1 maximum size is 1"},
  };
  for (const Case& c : cases) {
    errors.Clear();
    SValue* element = Value_IndexArray(v.get(), c.index);
    EXPECT_EQ(errors.Last(), c.message);
    ASSERT_NE(element, nullptr) << "a scratch value comes back when the reporter returns";
    EXPECT_EQ(element->real, 0.0);
  }
  errors.Clear();
  EXPECT_EQ(Value_IndexArray(v.get(), 2)->real, 2.0);
  EXPECT_TRUE(errors.messages.empty());
  TestValue number(MakeReal(1));
  Value_IndexArray(number.get(), 0);
  EXPECT_EQ(errors.Last(), "trying to index variable that is not an array");
}

// A value that is not an array is reported but still counts as a success, and the result shares
// the whole string: its count goes from 1 to 2.
TEST(ArrayRead, IndexingANonArrayReportsAndCopiesTheWhole) {
  FakeErrorReport errors;
  TestValue text("abc");
  TestValue result;
  EXPECT_TRUE(Value_GetIndexed(result.get(), text.get(), 3));
  EXPECT_EQ(errors.Last(), "trying to index a variable which is not an array");
  EXPECT_STREQ(Value_GetText(result.get()), "abc");
  EXPECT_EQ(text.value.str->refCount, 2);
}

// ---- mends ----

TEST(ValueMends, ElementWriteIntoNonArrayReleasesTheOldPayload) {
  FakeErrorReport errors;
  TestValue text("old");
  TestValue v;
  Value_Copy(v.get(), text.get());
  ASSERT_EQ(text.value.str->refCount, 2);
  v.value.flags = VALUE_FLAG_WRITABLE;
  SetElementNumber(v.get(), 3, 1);
  EXPECT_EQ(text.value.str->refCount, 1) << "the string v held was released, not dropped";
  EXPECT_EQ(Value_Kind(v.get()), VALUE_ARRAY);
  EXPECT_EQ(v.value.flags, VALUE_FLAG_WRITABLE) << "the flags stay";
}

TEST(ValueMends, IndexedReadMissReleasesTheOldResult) {
  FakeErrorReport errors;
  TestValue text("old");
  TestValue array;
  SetElementNumber(array.get(), 0, 1);
  TestValue result;
  Value_Copy(result.get(), text.get());
  ASSERT_EQ(text.value.str->refCount, 2);
  // Index 7 misses, so the result is overwritten with 0; without a release first, the count would
  // stay at 2 and the text would not be freed.
  EXPECT_FALSE(Value_GetIndexed(result.get(), array.get(), 7));
  EXPECT_EQ(text.value.str->refCount, 1) << "the result's old string was released";
  EXPECT_EQ(result.value.real, 0.0);
}

// ---- aliasing ----

TEST(ValueAliasing, ValueAndItsOwnElementsAssignSafely) {
  FakeErrorReport errors;
  TestValue v;
  SetElementNumber(v.get(), 0, 1);
  TestValue text("t");
  Value_AssignIndexed(v.get(), text.get(), 1);

  // v holds the last reference, so releasing the target before taking the source would destroy the
  // array being assigned.
  Value_AssignIndexed(v.get(), v.get(), ARRAY_INDEX_WHOLE);  // v = v
  ASSERT_EQ(Value_Kind(v.get()), VALUE_ARRAY);
  EXPECT_EQ(v.value.arr->refCount, 1);

  // v[40] = v[1]: the row grows (and moves) while the source lives in it.
  SValue* source = Value_IndexArray(v.get(), 1);
  // source points into the row that has to grow from 2 to 41 elements. The element must be taken
  // before the move, or the pointer would read released memory.
  Value_AssignIndexed(v.get(), source, 40);
  EXPECT_STREQ(Value_GetText(&v.value.arr->rows[0].values[40]), "t");
  EXPECT_EQ(text.value.str->refCount, 3);

  // v = v[1]: the result is the array the element lives in.
  EXPECT_TRUE(Value_GetIndexed(v.get(), v.get(), 1));
  EXPECT_STREQ(Value_GetText(v.get()), "t");
  // Of the 3 holders two were elements of the array. v takes one more, then the array goes with
  // its two: 3 + 1 - 2 = 2. The element has to be taken before the array is released.
  EXPECT_EQ(text.value.str->refCount, 2);
}

// ---- strings ----

TEST(ValueStrings, HoldersAreCountedAndReleased) {
  TestValue a("hello");
  ASSERT_NE(a.value.str, nullptr);
  EXPECT_EQ(a.value.str->length, 5);
  EXPECT_EQ(a.value.str->refCount, 1);
  TestValue b;
  Value_SetStringFromHolder(b.get(), a.value.str);
  EXPECT_EQ(a.value.str->refCount, 2);
  // The same holder goes out and comes in, so the one release and the one new reference have to
  // cancel out and leave 2.
  Value_SetStringFromHolder(b.get(), b.value.str);  // its own holder
  EXPECT_EQ(a.value.str->refCount, 2);
  EXPECT_EQ(Value_SetString(b.get(), nullptr), 1);
  EXPECT_EQ(a.value.str->refCount, 1);
  EXPECT_EQ(Value_GetText(b.get()), nullptr) << "a string with no text";
  EXPECT_EQ(b.value.str->length, 0);

  SValue marked = MakeKind(VALUE_UNDEFINED);
  marked.flags = 6;
  Value_InitString(&marked, "x");
  EXPECT_EQ(marked.kind, VALUE_STRING);
  EXPECT_EQ(marked.flags, 6u) << "InitString leaves the flags";
  Value_Free(&marked);
  EXPECT_EQ(marked.str, nullptr);
}

// The results are new blocks that the caller frees through MemoryManager. A null side counts as
// empty, but two nulls give null and not an empty text.
TEST(ValueStrings, ConcatDuplicateAndAllocate) {
  char* joined = String_Concat("ab", "cd");
  EXPECT_STREQ(joined, "abcd");
  MemoryManager::Free(joined);
  char* one = String_Concat(nullptr, "cd");
  EXPECT_STREQ(one, "cd");
  MemoryManager::Free(one);
  EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
  EXPECT_EQ(String_Duplicate(nullptr), nullptr);

  SStringRef holder;
  StringRef_Allocate(&holder, 3);
  std::memcpy(holder.text, "xyz", 4);
  EXPECT_EQ(holder.length, 3);
  EXPECT_EQ(holder.refCount, 1);
  StringRef_Destroy(&holder, 0);
  EXPECT_EQ(holder.text, nullptr);
  StringRef_ReleaseIfSet(nullptr);
}

// ---- owned pointers ----

struct CountedObject : IOwnedPointer {
  explicit CountedObject(int* deletions) : deletions(deletions) {}
  ~CountedObject() override { ++*deletions; }
  int* deletions;
};

TEST(ValuePointers, OwnedPointerIsDeletedOnFreeOnly) {
  int deletions = 0;
  SValue owned = MakePtr(new CountedObject(&deletions), VALUE_FLAG_OWNED);
  Value_Free(&owned);
  EXPECT_EQ(deletions, 1);
  // kept lives on the stack, so the unowned value must not delete it. Its own destructor runs
  // after the last check and does not disturb the count.
  CountedObject kept(&deletions);
  SValue borrowed = MakePtr(&kept);
  Value_Free(&borrowed);
  EXPECT_EQ(deletions, 1);
}

// ---- kind names ----

TEST(ValueKinds, EveryKindHasItsName) {
  FakeObjectWorld world;
  // Marks do not affect the name, so a number with VALUE_MARK_MAP is still a number; 15 and
  // VALUE_UNSET have no name of their own and give unknown.
  const std::pair<uint32_t, const char*> names[] = {
      {VALUE_REAL, "number"},     {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},
      {VALUE_PTR, "ptr"},         {VALUE_VEC3, "vec3"},     {VALUE_UNDEFINED, "undefined"},
      {VALUE_OBJECT, "object"},   {VALUE_INT32, "int32"},   {VALUE_VEC4, "vec4"},
      {VALUE_VEC44, "vec44"},     {VALUE_INT64, "int64"},   {VALUE_ACCESSOR, "accessor"},
      {VALUE_NULL, "null"},       {VALUE_BOOL, "bool"},     {VALUE_ITERATOR, "iterator"},
      {15, "unknown"},            {VALUE_UNSET, "unknown"}, {VALUE_REAL | VALUE_MARK_MAP, "number"},
  };
  for (const auto& [kind, name] : names) {
    SValue v = MakeKind(kind);
    EXPECT_STREQ(Value_KindName(&v), name) << kind;
  }
  // For an object the name depends on the object pointed to: OBJECT_KIND_METHOD reads as method
  // and not as object.
  SValue method = MakeObject(FakeObjectWorld::AsObject(world.Make(OBJECT_KIND_METHOD)));
  EXPECT_STREQ(Value_KindName(&method), "method");
  SValue fresh = MakeKind(VALUE_UNDEFINED);
  Value_InitScriptRef(&fresh);
  EXPECT_STREQ(Value_KindName(&fresh), "method");
  Value_InitNewObject(&fresh);
  EXPECT_STREQ(Value_KindName(&fresh), "object");
  EXPECT_NE(fresh.obj, nullptr);
}

// ---- conversions ----

struct ConversionRow {
  const char* name;
  std::function<void(TestValue&)> make;
  double real;
  int32_t i32;
  int64_t i64;
  intptr_t ptr;
  bool flag;
  // Expected messages per conversion (real, i32, i64, ptr, bool); "" none.
  const char* messages[5];
};

TEST(ValueConversions, EveryRowOfTheTable) {
  FakeErrorReport errors;
  FakeObjectWorld world;
  static int anchor;
  void* pointer = &anchor;
  VXObjectBase* object = FakeObjectWorld::AsObject(world.Make());
  const intptr_t p = reinterpret_cast<intptr_t>(pointer);
  const intptr_t o = reinterpret_cast<intptr_t>(object);
  // A number is cut toward zero, -2.7 to -2. 3e9 does not fit an int32 and gives INT32_MIN, while
  // an int64 just loses its high half, 0x100000005 to 5. Text converts by its leading digits, so
  // 12abc is 12, but to a pointer it is read as hex: 0x12abc, and ff is 255. True does not mean
  // nonzero: -5 and -2.7 are false, 0.6 is true. Undefined quietly gives 0, whereas null, unset
  // and vec3 give 0 with a message. An array converts as its element 0, through a nested array
  // too.
  const ConversionRow rows[] = {
      {"number", [](TestValue& v) { v.value = MakeReal(-2.7); }, -2.7, -2, -2, -2, false, {"", "", "", "", ""}},
      {"number big", [](TestValue& v) { v.value = MakeReal(3e9); }, 3e9, INT32_MIN, 3000000000LL, 3000000000LL, true,
       {"", "", "", "", ""}},
      {"bool", [](TestValue& v) { v.value = MakeBool(true); }, 1, 1, 1, 1, true, {"", "", "", "", ""}},
      {"string 12abc", [](TestValue& v) { Value_SetString(v.get(), "12abc"); }, 12, 12, 12, 0x12abc, true,
       {"", "", "", "", ""}},
      {"string ff", [](TestValue& v) { Value_SetString(v.get(), "ff"); }, 0, 0, 0, 255, false, {"", "", "", "", ""}},
      {"string 0.6", [](TestValue& v) { Value_SetString(v.get(), " 0.6"); }, 0.6, 0, 0, 0, true, {"", "", "", "", ""}},
      {"string no text", [](TestValue& v) { Value_SetString(v.get(), nullptr); }, 0, 0, 0, 0, false,
       {"", "", "", "", ""}},
      {"ptr", [pointer](TestValue& v) { v.value = MakePtr(pointer); }, 0, static_cast<int32_t>(p), p, p, true,
       {"REAL argument incorrect type 3", "", "", "", ""}},
      {"int32", [](TestValue& v) { v.value = MakeInt32(-5); }, -5, -5, -5, -5, false, {"", "", "", "", ""}},
      {"int64", [](TestValue& v) { v.value = MakeInt64(0x100000005LL); }, 4294967301.0, 5, 0x100000005LL,
       0x100000005LL, true, {"", "", "", "", ""}},
      {"object", [object](TestValue& v) { v.value = MakeObject(object); }, 0, 0, 0, o, false,
       {"REAL argument incorrect type 6", "I32 argument incorrect type 6", "I64 argument incorrect type 6", "",
        "bool argument incorrect type 6"}},
      {"undefined", [](TestValue& v) { v.value = MakeKind(VALUE_UNDEFINED); }, 0, 0, 0, 0, false,
       {"", "", "", "", ""}},
      {"vec3", [](TestValue& v) { v.value = MakeKind(VALUE_VEC3); }, 0, 0, 0, 0, false,
       {"REAL argument incorrect type 4", "I32 argument incorrect type 4", "I64 argument incorrect type 4",
        "PTR argument incorrect type 4", "bool argument incorrect type 4"}},
      {"null", [](TestValue& v) { v.value = MakeKind(VALUE_NULL); }, 0, 0, 0, 0, false,
       {"REAL argument incorrect type 12", "I32 argument incorrect type 12", "I64 argument incorrect type 12",
        "PTR argument incorrect type 12", "bool argument incorrect type 12"}},
      {"unset", [](TestValue& v) { v.value = MakeKind(VALUE_UNSET); }, 0, 0, 0, 0, false,
       {"REAL argument is unset", "I32 argument is unset", "I64 argument is unset", "PTR argument is unset",
        "bool argument is unset"}},
      {"array", [](TestValue& v) { SetElementNumber(v.get(), 0, 7.5); }, 7.5, 7, 7, 7, true, {"", "", "", "", ""}},
      {"nested array",
       [](TestValue& v) {
         TestValue inner;
         SetElementNumber(inner.get(), 0, 2);
         Value_AssignIndexed(v.get(), inner.get(), 0);
       },
       2, 2, 2, 2, true, {"", "", "", "", ""}},
  };
  for (const ConversionRow& row : rows) {
    SCOPED_TRACE(row.name);
    for (int conversion = 0; conversion < 5; ++conversion) {
      // Built anew for each conversion, because converting can change the value, as an array
      // without elements shows by growing one.
      TestValue v;
      row.make(v);
      errors.Clear();
      switch (conversion) {
        case 0: EXPECT_DOUBLE_EQ(Value_ToReal(v.get()), row.real); break;
        case 1: EXPECT_EQ(Value_ToInt32(v.get()), row.i32); break;
        case 2: EXPECT_EQ(Value_ToInt64(v.get()), row.i64); break;
        case 3: EXPECT_EQ(Value_ToPtr(v.get()), row.ptr); break;
        case 4: EXPECT_EQ(Value_ToBool(v.get()), row.flag); break;
      }
      EXPECT_EQ(errors.Last(), row.messages[conversion]) << "conversion " << conversion;
    }
  }
}

// A conversion is not a pure read: it asks for element 0 as if to write it. That creates the
// element where it is missing, and makes a sharer clone, so the two arrays part without any store.
TEST(ValueConversions, ArraysConvertThroughElementZeroForWriting) {
  FakeErrorReport errors;
  TestValue empty(MakeKind(VALUE_ARRAY));
  EXPECT_EQ(Value_ToReal(empty.get()), 0.0);
  ASSERT_NE(empty.value.arr, nullptr);
  EXPECT_EQ(empty.value.arr->rows[0].length, 1) << "element 0 was created";

  TestValue owner;
  SetElementNumber(owner.get(), 0, 3);
  TestValue sharer;
  Value_AssignIndexed(sharer.get(), owner.get(), ARRAY_INDEX_WHOLE);
  EXPECT_EQ(Value_ToInt32(sharer.get()), 3);
  EXPECT_NE(sharer.value.arr, owner.value.arr) << "a shared array the value does not own is cloned first";
}

// ---- saved-game record ----

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
std::vector<uint8_t> I32(int32_t n) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &n, 4);
  return b;
}
std::vector<uint8_t> F64(double d) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

TEST(ValueRecord, TwoRowArrayByteImage) {
  FakeErrorReport errors;
  TestValue v;
  SetElementNumber(v.get(), 0, 1);
  TestValue x("x");
  Value_AssignIndexed(v.get(), x.get(), 1);
  Value_ArrayGetForWrite(v.get(), 32000);  // row 1 exists ...
  v.value.arr->rows[1].length = 0;         // ... and is empty
  // The block is freed by hand and the pointer cleared, so that freeing v later does not release
  // it again.
  MemoryManager::Free(v.value.arr->rows[1].values);
  v.value.arr->rows[1].values = nullptr;

  FakeBuffer buffer;
  Value_WriteToBuffer(v.get(), &buffer);
  // In order: kind 2 for array, 2 rows; row 0 with 2 elements, kind 0 and its double, kind 1 and x
  // with its terminator; row 1 with 0 elements. That makes 34 bytes, with no padding and no flags.
  std::vector<uint8_t> expected =
      Bytes({I32(2), I32(2), I32(2), I32(0), F64(1.0), I32(1), {'x', 0}, I32(0)});
  EXPECT_EQ(buffer.bytes, expected);

  TestValue back;
  ASSERT_TRUE(Value_ReadFromBuffer(back.get(), &buffer));
  // Reading has to end exactly behind the record, or the next value in a save would start at the
  // wrong byte.
  EXPECT_EQ(buffer.position, buffer.bytes.size());
  ASSERT_EQ(back.value.arr->rowCount, 2);
  EXPECT_EQ(back.value.arr->owner, back.get());
  EXPECT_EQ(ElementNumber(back.get(), 0), 1.0);
  EXPECT_STREQ(Value_GetText(&back.value.arr->rows[0].values[1]), "x");
  EXPECT_EQ(back.value.arr->rows[1].length, 0);
}

TEST(ValueRecord, KindsRoundTripWithMarks) {
  FakeErrorReport errors;
  static int anchor;
  TestValue inner;
  SetElementNumber(inner.get(), 32000 + 1, 6);
  std::vector<std::function<void(TestValue&)>> makers = {
      [](TestValue& v) { v.value = MakeReal(42.5, VALUE_REAL | VALUE_MARK_MAP); },
      [](TestValue& v) { v.value = MakeBool(true); },
      [](TestValue& v) { v.value = MakeInt32(-123456); },
      [](TestValue& v) { v.value = MakeInt64(INT64_MIN + 7); },
      [](TestValue& v) { v.value = MakePtr(&anchor); },
      [](TestValue& v) {
        Value_SetString(v.get(), "list");
        v.value.kind |= VALUE_MARK_LIST;
      },
      [](TestValue& v) { v.value = MakeKind(VALUE_UNDEFINED); },
      [&inner](TestValue& v) { Value_AssignIndexed(v.get(), inner.get(), 3); },
  };
  for (size_t i = 0; i < makers.size(); ++i) {
    SCOPED_TRACE(i);
    TestValue v;
    makers[i](v);
    FakeBuffer buffer;
    Value_WriteToBuffer(v.get(), &buffer);
    TestValue back;
    ASSERT_TRUE(Value_ReadFromBuffer(back.get(), &buffer));
    EXPECT_EQ(back.value.kind, v.value.kind) << "the whole kind word, marks included";
    FakeBuffer again;
    Value_WriteToBuffer(back.get(), &again);
    // Comparing a second write covers the payload of each kind without a check per kind.
    EXPECT_EQ(again.bytes, buffer.bytes);
  }
  // Objects are not stored: they come back as a null object.
  FakeBuffer buffer;
  // The address is no real object; only the kind word is written, so it is not followed.
  SValue object = MakeObject(reinterpret_cast<VXObjectBase*>(&anchor));
  Value_WriteToBuffer(&object, &buffer);
  EXPECT_EQ(buffer.bytes, I32(VALUE_OBJECT));
  TestValue back;
  ASSERT_TRUE(Value_ReadFromBuffer(back.get(), &buffer));
  EXPECT_EQ(Value_Kind(back.get()), VALUE_OBJECT);
  EXPECT_EQ(back.value.obj, nullptr);
}

TEST(ValueRecord, ArrayWithoutRowsStaysInStep) {
  TestValue empty(MakeKind(VALUE_ARRAY));
  FakeBuffer buffer;
  Value_WriteToBuffer(empty.get(), &buffer);
  SValue after = MakeReal(5);
  Value_WriteToBuffer(&after, &buffer);
  // An array without rows takes two words, kind 2 and row count 0. The third word is already the
  // kind of the number that follows; one word more or less would shift the second read.
  EXPECT_EQ(buffer.bytes, Bytes({I32(2), I32(0), I32(0), F64(5)}));
  TestValue first;
  TestValue second;
  ASSERT_TRUE(Value_ReadFromBuffer(first.get(), &buffer));
  ASSERT_TRUE(Value_ReadFromBuffer(second.get(), &buffer));
  EXPECT_EQ(first.value.arr->rowCount, 0);
  EXPECT_EQ(second.value.real, 5.0);
}

TEST(ValueRecord, BrokenRecordsFailCleanly) {
  std::vector<uint8_t> deep;
  // One level is an array with one row of one element, and the next level is that element. 5000 of
  // them make 60000 bytes that nest 5000 deep.
  const std::vector<uint8_t> level = Bytes({I32(2), I32(1), I32(1)});
  for (int i = 0; i < 5000; ++i) deep.insert(deep.end(), level.begin(), level.end());
  // The counts come from the buffer and may promise more than it holds, such as 0x7fffffff rows
  // with 4 bytes left. Other records break off inside a double, a text or the second element.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"kind only", I32(0)},
      {"short double", Bytes({I32(0), {1, 2, 3}})},
      {"string without end", Bytes({I32(1), {'a', 'b'}})},
      {"negative rows", Bytes({I32(2), I32(-1)})},
      {"negative length", Bytes({I32(2), I32(1), I32(-3)})},
      {"lying row count", Bytes({I32(2), I32(0x7fffffff), I32(0)})},
      {"lying length", Bytes({I32(2), I32(1), I32(0x7fffffff), I32(1), {'s', 0}})},
      {"truncated element", Bytes({I32(2), I32(1), I32(2), I32(0), F64(1), I32(1)})},
      {"nesting too deep", deep},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    FakeBuffer buffer;
    buffer.bytes = bytes;
    TestValue v;
    EXPECT_FALSE(Value_ReadFromBuffer(v.get(), &buffer));
    // A failed read leaves no half-built array behind, even when some elements were read before
    // the end.
    EXPECT_EQ(Value_Kind(v.get()), VALUE_UNDEFINED);
  }
}

TEST(ValueRecord, ReadPointerIsNeverOwned) {
  FakeBuffer buffer;
  SValue pointer = MakePtr(reinterpret_cast<void*>(0x1234));
  Value_WriteToBuffer(&pointer, &buffer);
  SValue back = MakeKind(VALUE_UNDEFINED);
  // Set before the read: the owned flag has to go, since it would make Value_Free delete an
  // address that came out of the buffer, while the enumerable flag stays.
  back.flags = VALUE_FLAG_OWNED | VALUE_FLAG_ENUMERABLE;
  ASSERT_TRUE(Value_ReadFromBuffer(&back, &buffer));
  EXPECT_EQ(back.ptr, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(back.flags, VALUE_FLAG_ENUMERABLE);
  Value_Free(&back);  // must not delete 0x1234
}

}  // namespace
}  // namespace value_test
