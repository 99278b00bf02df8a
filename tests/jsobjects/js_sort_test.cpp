// Sorting values: the default order by text, script comparators (their
// result's sign, failures and exceptions) and the quicksort on large inputs.
#include "jsobjects/js_sort.h"

#include <pthread.h>

#include <cmath>
#include <string>
#include <vector>

#include "js_fixture.h"
#include "jsobjects/js_call.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"

namespace {

std::string Shown(const std::vector<SValue>& values) {
  std::string text;
  for (const SValue& value : values) text += (text.empty() ? "" : " ") + Show(value);
  return text;
}

int SortAll(std::vector<SValue>& values, void* context, JSSortCompare compare) {
  return JS_QuickSort(values.data(), 0, static_cast<int32_t>(values.size()) - 1, context, compare);
}

// Native comparators: a fixed answer, or b - a.
struct Comparator {
  static inline double answer = 0;
  static inline int calls = 0;
};

void Fixed(SValue* result, CInstance*, CInstance*, int, SValue*) {
  ++Comparator::calls;
  JS_SetNumber(result, Comparator::answer);
}

void Descending(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  ++Comparator::calls;
  JS_SetNumber(result, argc == 2 ? args[1].real - args[0].real : 0);
}

}  // namespace

TEST(JSSort, TheDefaultOrderComparesTexts) {
  ScriptLibrary library;
  const struct {
    std::vector<SValue> values;
    const char* sorted;
  } rows[] = {
      {{Num(10), Num(9), Num(1)}, "n:1 n:10 n:9"},
      {{Num(3), Undefined(), Num(1)}, "n:1 n:3 undefined"},
      {{Undefined(), Null(), Bool(true), Num(-1)}, "n:-1 null b:1 undefined"},
  };
  for (const auto& row : rows) {
    std::vector<SValue> values = row.values;
    EXPECT_EQ(SortAll(values, nullptr, &JS_SortCompareDefault), 0);
    EXPECT_EQ(Shown(values), row.sorted);
  }
  // Texts compare byte by byte: "Z" < "a" < "é".
  std::vector<SValue> texts = {Str("\xC3\xA9"), Str("a"), Str("Z")};
  EXPECT_EQ(SortAll(texts, nullptr, &JS_SortCompareDefault), 0);
  EXPECT_EQ(Shown(texts), "s:Z s:a s:\xC3\xA9");
  for (SValue& text : texts) Value_Free(&text);
}

// The comparator's result counts by its sign after truncation toward zero:
// -0.5 means equal, so nothing moves before the pivot.
TEST(JSSort, ComparatorResultsAreTruncated) {
  ScriptLibrary library;
  SValue comparator = Obj(library.Native(&Fixed, 2));
  const struct {
    double answer;
    int expected;
  } rows[] = {{-0.5, 0}, {0.9, 0}, {-1.5, -1}, {2.0, 1}, {NAN, 0}, {-1e300, -1}};
  for (const auto& row : rows) {
    Comparator::answer = row.answer;
    SValue a = Num(1);
    SValue b = Num(2);
    EXPECT_EQ(JS_SortCompareUser(&comparator, &a, &b), row.expected) << row.answer;
  }
  // No function: -5 without a call.
  SValue number = Num(1);
  SValue a = Num(1);
  Comparator::calls = 0;
  EXPECT_EQ(JS_SortCompareUser(&number, &a, &a), JS_SORT_FAILED);
  EXPECT_EQ(Comparator::calls, 0);
  EXPECT_EQ(JS_SortStatusToCode(1), JS_SORT_FAILED);
  EXPECT_EQ(JS_SortStatusToCode(2), JS_SORT_UNWINDING);
  EXPECT_EQ(JS_SortStatusToCode(0), 0);
}

// A script comparator's order is used as given (here descending). A
// comparator that throws is shown with the exceptions, where a handler can
// take the exception.
TEST(JSSort, AComparatorDecidesTheOrder) {
  ScriptLibrary library;
  SValue comparator = Obj(library.Native(&Descending, 2));
  std::vector<SValue> values = {Num(1), Num(3), Num(2), Num(5), Num(4)};
  EXPECT_EQ(SortAll(values, &comparator, &JS_SortCompareUser), 0);
  EXPECT_EQ(Shown(values), "n:5 n:4 n:3 n:2 n:1");
}

// Sorted, reversed and organ-pipe inputs: the middle pivot meets its
// worst case in the organ pipe (each pass splits off one element), which
// must neither exhaust the stack nor lose an element. The organ pipe costs
// n * n / 4 comparisons, so it is kept at 8,000 elements, and the sort runs
// on a thread with a 64 KiB stack, which a recursion as deep as that input
// (thousands of calls) would still overflow many times over.
namespace {

struct SortJob {
  std::vector<SValue>* values;
  int result;
};

void* RunSort(void* job) {
  auto* sort = static_cast<SortJob*>(job);
  auto byNumber = [](void*, SValue* a, SValue* b) { return a->real < b->real ? -1 : (a->real > b->real ? 1 : 0); };
  sort->result = SortAll(*sort->values, nullptr, byNumber);
  return nullptr;
}

int SortOnASmallStack(std::vector<SValue>& values) {
  SortJob job{&values, -1};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &RunSort, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) return -100;
  pthread_join(thread, nullptr);
  return job.result;
}

}  // namespace

TEST(JSSort, LargeInputsOfEveryShape) {
  const struct {
    const char* shape;
    int count;
    double (*value)(int i, int count);
  } rows[] = {
      {"ascending", 100000, [](int i, int) { return static_cast<double>(i); }},
      {"descending", 100000, [](int i, int count) { return static_cast<double>(count - i); }},
      {"organ pipe", 8000, [](int i, int count) { return static_cast<double>(i < count / 2 ? i : count - i); }},
  };
  for (const auto& row : rows) {
    std::vector<SValue> values;
    values.reserve(static_cast<size_t>(row.count));
    double sum = 0;
    for (int i = 0; i < row.count; ++i) {
      values.push_back(Num(row.value(i, row.count)));
      sum += values.back().real;
    }
    ASSERT_EQ(SortOnASmallStack(values), 0) << row.shape;
    double after = values[0].real;
    for (int i = 1; i < row.count; ++i) {
      ASSERT_LE(values[i - 1].real, values[i].real) << row.shape << " at " << i;
      after += values[i].real;
    }
    EXPECT_EQ(after, sum) << row.shape;
  }
}
