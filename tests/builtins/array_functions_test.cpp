// Kind tests, typeof, conversions and the array built-ins, which write
// into the caller's array in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "core/ds_link.h"
#include "core/value_text.h"
#include "support/value_builders.h"

namespace {

using Arrays = BuiltinTest;

// The kind word is taken whole, marks included, and no payload is chosen, so this suits built-ins
// that look at the kind alone.
SValue OfKind(uint32_t kindWord) { return MakeKind(kindWord); }

// Another counted reference to a held array, to pass to a call (which frees
// its arguments).
SValue Ref(const SValue& array) {
  SValue copy = MakeKind(VALUE_UNDEFINED);
  Value_Copy(&copy, &array);
  return copy;
}

// A second holder of an array passed to a built-in, so the test can look
// at the array after the call has freed its argument.
struct Held {
  // Holds its own reference, taken through Ref, and gives it back in the destructor. Keep it as a
  // named local: a copied Held would carry the same reference and free it twice.
  explicit Held(const SValue& array) : value(Ref(array)) {}
  ~Held() { Value_Free(&value); }
  SValue value;
};

// The index is flat: row times 32000 plus column, so 32002 is row 1, column 2. A missing element
// and one that is not a real both read as -999, a number no test here expects, so neither passes
// for a stored 0.
double At(const SValue& array, int32_t index) {
  const SValue* element = Arg_GetArrayElement(const_cast<SValue*>(&array), index);
  return element != nullptr && Value_Kind(element) == VALUE_REAL ? element->real : -999;
}

// A real that carries VALUE_MARK_MAP is not is_real, because the kind word is compared without
// masking the mark off. A call without an argument answers 0 and needs no value to look at.
TEST_F(Arrays, KindTestsCompareTheWholeKindWord) {
  struct Case {
    const char* test;
    uint32_t kindWord;
    const char* expected;
  } cases[] = {
      {"is_real", VALUE_REAL, "n:1"},
      {"is_real", VALUE_INT32, "n:0"},
      {"is_real", VALUE_REAL | VALUE_MARK_MAP, "n:0"},
      {"is_bool", VALUE_BOOL, "n:1"},
      {"is_int32", VALUE_INT32, "n:1"},
      {"is_int64", VALUE_INT64, "n:1"},
      {"is_ptr", VALUE_PTR, "n:1"},
      {"is_undefined", VALUE_UNDEFINED, "n:1"},
      {"is_undefined", VALUE_REAL, "n:0"},
      {"is_vec3", VALUE_VEC3, "n:1"},
      {"is_vec4", VALUE_VEC4, "n:1"},
      {"is_matrix", VALUE_VEC44, "n:1"},
      {"is_string", VALUE_REAL, "n:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.test, {OfKind(c.kindWord)}), c.expected) << c.test << c.kindWord;
  EXPECT_EQ(Call("is_string", {Str("x")}), "n:1");
  EXPECT_EQ(Call("is_array", {NumArray({1})}), "n:1");
  EXPECT_EQ(Call("is_real"), "n:0");
  // The result of one built-in goes straight into another: 0.7 is above one half, and bool has to
  // give a value of kind VALUE_BOOL, not the number 1, for is_bool to accept it.
  SValue truth = MakeKind(VALUE_UNDEFINED);
  CallInto(&truth, "bool", {Num(0.7)});
  EXPECT_EQ(Call("is_bool", {truth}), "n:1");
}

TEST_F(Arrays, TypeofNamesTheKind) {
  EXPECT_EQ(Call("typeof", {OfKind(VALUE_UNDEFINED)}), "s:undefined");
  EXPECT_EQ(Call("typeof", {Num(1)}), "s:number");
  EXPECT_EQ(Call("typeof", {Str("")}), "s:string");
  EXPECT_EQ(Call("typeof", {NumArray({})}), "s:array");
  EXPECT_EQ(Call("typeof", {OfKind(VALUE_INT64)}), "s:int64");
  EXPECT_EQ(Call("typeof", {OfKind(VALUE_BOOL)}), "s:bool");
  EXPECT_EQ(Call("typeof", {OfKind(VALUE_NULL)}), "s:null");
  EXPECT_EQ(Call("typeof", {OfKind(0x77)}), "s:unknown");
  // The script reference brings an object with it, which the test deletes itself once the call has
  // freed the argument value.
  SValue method = MakeKind(VALUE_UNDEFINED);
  Value_InitScriptRef(&method);
  EXPECT_EQ(Call("typeof", {method}), "s:method");
  delete method.obj;
}

TEST_F(Arrays, ConversionsGiveTheirKinds) {
  EXPECT_EQ(Call("real", {Str("12.5")}), "n:12.5");
  EXPECT_EQ(Call("real", {NumArray({4, 5})}), "n:4");
  EXPECT_EQ(Call("real", {NumArray({})}), "n:0");
  EXPECT_EQ(Call("real", {OfKind(VALUE_UNDEFINED)}), "n:0");
  EXPECT_EQ(Call("bool", {Str("0.6")}), "b:1");
  EXPECT_EQ(Call("bool", {Num(0.5)}), "b:0");
  EXPECT_EQ(Call("int64", {Str("42")}), "l:42");
  EXPECT_EQ(Call("int64", {Num(-2.7)}), "l:-2");
  SValue pointer = MakeKind(VALUE_UNDEFINED);
  CallInto(&pointer, "ptr", {Str("ff")});
  ASSERT_EQ(Value_Kind(&pointer), VALUE_PTR);
  EXPECT_EQ(reinterpret_cast<intptr_t>(pointer.ptr), 255);
  // Checked before the null conversion, which is the one case here that has to raise an error.
  EXPECT_TRUE(Errors().empty()) << LastError();
  Call("real", {OfKind(VALUE_NULL)});
  EXPECT_EQ(LastError(), "REAL argument incorrect type 12");
}

// What is not there counts as 0 instead of raising an error: a number has no length, and a one-row
// array has no row 1. A surplus argument also makes array_height_2d answer 0.
TEST_F(Arrays, LengthsAndHeights) {
  EXPECT_EQ(Call("array_length_1d", {Num(3)}), "n:0");
  EXPECT_EQ(Call("array_length_1d", {NumArray({1, 2, 3})}), "n:3");
  EXPECT_EQ(Call("array_length_2d", {NumArray({1, 2}), Num(0)}), "n:2");
  EXPECT_EQ(Call("array_length_2d", {NumArray({1, 2}), Num(1)}), "n:0");
  EXPECT_EQ(Call("array_height_2d", {NumArray({1})}), "n:1");
  EXPECT_EQ(Call("array_height_2d", {NumArray({1}), Num(0)}), "n:0");
}

// Without a second argument the fill is the number 0. An empty array prints without any inner
// braces, since it has no row, and a negative size gives the same empty array.
TEST_F(Arrays, CreateFillsFromTheEnd) {
  EXPECT_EQ(CallText("array_create", {Num(3)}), "{ { 0,0,0 },  }");
  EXPECT_EQ(CallText("array_create", {Num(3), Str("x")}), "{ { x,x,x },  }");
  EXPECT_EQ(CallText("array_create", {Num(0)}), "{  }");
  EXPECT_EQ(CallText("array_create", {Num(-2), Num(1)}), "{  }");
}

// A size past the 32-bit element indices cannot be made: the runtime error,
// not an array that silently is empty. Far negative sizes and NaN stay empty.
TEST_F(Arrays, CreateReportsASizeItCannotMake) {
  EXPECT_EQ(CallText("array_create", {Num(3e9)}), "{  }");
  EXPECT_EQ(LastError(), "array_create :: size 3000000000 is too large");
  ClearErrors();
  // Two to the 40th arrives as an int64 and is reported in full, so the size is tested before it
  // is narrowed to 32 bits.
  EXPECT_EQ(CallText("array_create", {MakeInt64(int64_t{1} << 40), Num(1)}), "{  }");
  EXPECT_EQ(LastError(), "array_create :: size 1099511627776 is too large");
  ClearErrors();
  EXPECT_EQ(CallText("array_create", {Num(-3e9)}), "{  }");
  EXPECT_EQ(CallText("array_create", {Num(NAN), Num(1)}), "{  }");
  EXPECT_TRUE(Errors().empty()) << LastError();
}

// A flat index is split before it is checked. Index 5 is row 0, column 5, against 1 row of 3
// elements, hence [0,5] and [1,3]. Index 32000 is row 1, column 0; that row does not exist, so its
// length is reported as -1.
TEST_F(Arrays, GetAndItsBounds) {
  EXPECT_EQ(Call("array_get", {NumArray({7, 8, 9}), Num(1)}), "n:8");
  EXPECT_EQ(Call("array_get", {Num(1), Num(0)}), "undefined");
  EXPECT_EQ(Call("array_get", {NumArray({7, 8, 9}), Num(5)}), "undefined");
  EXPECT_EQ(LastError(), "array_get :: Index [0,5] out of range [1,3]");
  EXPECT_EQ(Call("array_get", {NumArray({7}), Num(32000)}), "undefined");
  EXPECT_EQ(LastError(), "array_get :: Index [1,0] out of range [1,-1]");
  EXPECT_EQ(Call("array_get_2D", {NumArray({7, 8}), Num(0), Num(1)}), "n:8");
}

// Writing index 4 of a two-element array grows it, and the gap at index 3 is filled with the real
// 0. The pre form answers with the value just stored, the post form with the one it replaced: 5 is
// stored, then 6 goes in and 5 comes back.
TEST_F(Arrays, SetWritesIntoTheCallersArray) {
  SValue array = NumArray({1, 2});
  Held held(array);
  EXPECT_EQ(Call("array_set", {array, Num(4), Num(9)}), "undefined");
  EXPECT_EQ(At(held.value, 4), 9);
  EXPECT_EQ(At(held.value, 3), 0);
  EXPECT_EQ(Call("array_set_pre", {Ref(held.value), Num(0), Num(5)}), "n:5");
  EXPECT_EQ(Call("array_set_post", {Ref(held.value), Num(0), Num(6)}), "n:5");
  EXPECT_EQ(At(held.value, 0), 6);
  Call("array_set_2D", {Ref(held.value), Num(1), Num(2), Num(3)});
  EXPECT_EQ(At(held.value, 32002), 3);
  EXPECT_EQ(Call("array_set_2D_post", {Ref(held.value), Num(1), Num(2), Num(4)}), "n:3");
  EXPECT_TRUE(Errors().empty()) << LastError();

  Call("array_set", {Ref(held.value), Num(0)});
  EXPECT_EQ(LastError(), "array_set :: takes 3 arguments");
  Call("array_set", {Num(1), Num(0), Num(0)});
  EXPECT_EQ(LastError(), "array_set :: argument 0 is not an array");
  // The call is spelled with a capital D, but the report names array_set_2d, and the expected text
  // has to keep that spelling.
  Call("array_set_2D", {Ref(held.value), Num(0), Num(0)});
  EXPECT_EQ(LastError(), "array_set_2d :: takes 4 arguments");
}

// Three elements written from index 10 make the length 10 + 3 = 13, so the last source value, 3,
// is found at index 12.
TEST_F(Arrays, CopyGrowsTheDestinationAndWorksDownwards) {
  SValue destination = NumArray({0});
  Held held(destination);
  Call("array_copy", {destination, Num(10), NumArray({1, 2, 3}), Num(0), Num(3)});
  EXPECT_EQ(Call("array_length_1d", {Ref(held.value)}), "n:13");
  EXPECT_EQ(At(held.value, 12), 3);

  // Within one array, towards higher indices: each element is read before
  // it is overwritten.
  SValue one = NumArray({1, 2, 3, 4});
  // Both array arguments are freed by the call, so the array needs one reference for each of them
  // and a third to be read afterwards. Copying from the top writes 3, 2, 1 into indices 3, 2, 1;
  // from the bottom, the first 1 would spread and give 1,1,1,1.
  Held same(one);
  Call("array_copy", {one, Num(1), Ref(same.value), Num(0), Num(3)});
  EXPECT_EQ(CallText("string", {Ref(same.value)}), "{ { 1,1,2,3 },  }");
  EXPECT_TRUE(Errors().empty()) << LastError();

  Call("array_copy", {NumArray({1}), Num(0), Num(5), Num(0), Num(1)});
  EXPECT_EQ(LastError(), "array_copy :: argument 2 is not an array");
  Call("array_copy", {Num(5), Num(0), NumArray({1}), Num(0), Num(1)});
  EXPECT_EQ(LastError(), "array_copy :: argument 0 is not an array");
  Call("array_copy", {NumArray({1}), Num(0)});
  EXPECT_EQ(LastError(), "array_copy :: takes 5 arguments");
}

// A difference of 0.00000000001 still counts as equal, one of 0.001 does not. Arrays of different
// lengths are unequal, and two empty ones are equal.
TEST_F(Arrays, EqualsComparesWithTheTolerance) {
  EXPECT_EQ(Call("array_equals", {NumArray({1, 2}), NumArray({1.00000000001, 2})}), "b:1");
  EXPECT_EQ(Call("array_equals", {NumArray({1, 2}), NumArray({1.001, 2})}), "b:0");
  EXPECT_EQ(Call("array_equals", {NumArray({1, 2}), NumArray({1})}), "b:0");
  EXPECT_EQ(Call("array_equals", {NumArray({}), NumArray({})}), "b:1");
  SValue left = NumArray({1});
  SValue right = NumArray({1});
  SValue text = Str("a");
  Value_ArraySetElement(&left, &text, 1);
  Value_ArraySetElement(&right, &text, 1);
  // The text is freed as soon as both arrays have it, so the comparison works on what the arrays
  // hold themselves.
  Value_Free(&text);
  EXPECT_EQ(Call("array_equals", {left, right}), "b:1");
  EXPECT_TRUE(Errors().empty()) << LastError();
  Call("array_equals", {NumArray({1}), Num(1)});
  EXPECT_EQ(LastError(), "array_equals :: argument 1 is not an array");
  Call("array_equals", {Num(1), NumArray({1})});
  EXPECT_EQ(LastError(), "array_equals :: argument 0 is not an array");
  Call("array_equals", {NumArray({1})});
  EXPECT_EQ(LastError(), "array_equals :: takes 2 arguments");
}

}  // namespace
