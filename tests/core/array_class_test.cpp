// The growable arrays: slots, growth, removal and what each variant does
// with its elements when cleared.
#include <gtest/gtest.h>

#include <cstring>

#include "core/array_class.h"

namespace {

// Checks how the array classes differ in what they own: one borrows its pointers, one deletes its
// objects, one frees raw blocks, and one holds records by value. Counted adds one to a counter
// outside itself when destroyed, so a deletion can still be seen after the object is gone. Setting
// the length to 0 is what clears an array and gives up its elements.
struct Counted {
  explicit Counted(int* deletions) : deletions(deletions) {}
  ~Counted() { ++*deletions; }
  int* deletions;
};

TEST(ArrayClass, SlotsGrowthAndRemoval) {
  int a = 1, b = 2, c = 3, d = 4;
  cARRAY_CLASS_NO_DELETE<int> array(4);
  array.SetLength(4);
  EXPECT_FALSE(array.SetAt(4, &a)) << "the index must lie below the capacity";
  ASSERT_TRUE(array.SetAt(2, &c));
  EXPECT_EQ(array.Count(), 3) << "the count rises to the index + 1";
  array.SetAt(0, &a);
  EXPECT_EQ(array.GetAt(1), nullptr);
  EXPECT_EQ(array.GetAt(5), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);
  EXPECT_EQ(array.AddFirstFree(&b), 1) << "the empty slot below the count";
  EXPECT_EQ(array.AddFirstFree(&d), 3);
  EXPECT_EQ(array.Capacity(), 4);
  EXPECT_EQ(array.AddFirstFree(&a), 4) << "a full array grows by its step";
  EXPECT_EQ(array.Capacity(), 8);
  array.SetLength(2);
  EXPECT_EQ(array.Capacity(), 8) << "the array only grows or is cleared";
  array.RemoveAt(1);
  // The five slots a, b, c, d, a close up over the removed one and become a, c, d, a.
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array.GetAt(1), &c);
  EXPECT_EQ(array.GetAt(3), &a);
  EXPECT_EQ(array.GetAt(4), nullptr);
  array.SetLength(0);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(a + b + c + d, 10) << "borrowed elements are left alone";
}

TEST(ArrayClass, OwningVariantsReleaseTheirElements) {
  int deletions = 0;
  {
    cARRAY_CLASS<Counted> owned;
    owned.SetLength(3);
    owned.SetAt(0, new Counted(&deletions));
    // Slot 1 stays empty, so clearing has to pass over a null; two deletions are expected from a
    // length of 3.
    owned.SetAt(2, new Counted(&deletions));
    owned.SetLength(0);
    EXPECT_EQ(deletions, 2);
    owned.Append(new Counted(&deletions));
  }
  EXPECT_EQ(deletions, 3) << "the destructor clears too";

  cARRAY_MEMORY<char> names(2);
  names.Append(static_cast<char*>(VD_MALLOC(8)));
  names.Append(nullptr);
  names.Append(static_cast<char*>(VD_MALLOC(300)));
  // The null took a slot as well, so the third append went past the capacity of 2 and grew it by
  // 2.
  EXPECT_EQ(names.Capacity(), 4);
  names.SetLength(0);  // the leak check sees both blocks freed
  EXPECT_EQ(names.Count(), 0);
}

TEST(ArrayClass, StructuresByValue) {
  struct Pair {
    int32_t a, b;
  };
  cARRAY_STRUCTURE<Pair> array(2);
  array.Append({1, 2});
  array.Append({3, 4});
  array.Append({5, 6});
  EXPECT_EQ(array.Capacity(), 4);
  array.RemoveAt(0);
  EXPECT_EQ(array.Count(), 2);
  EXPECT_EQ(array.GetAt(0).a, 3);
  EXPECT_EQ(array.GetAt(2).a, 0) << "outside the count: a zeroed record";
  // At gives a pointer into the array, so the write lasts; outside the count it gives null, where
  // GetAt gives a zeroed record.
  array.At(1)->b = 9;
  EXPECT_EQ(array.GetAt(1).b, 9);
  EXPECT_EQ(array.At(2), nullptr);
}

}  // namespace
