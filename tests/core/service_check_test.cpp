/*
 * Checks that declared tables of function pointers are scanned for null entries, which are counted
 * and named in a report. A declaration refers to the caller's struct, so later changes to it show
 * in the next check. The registry is shared, so the fixture clears it after a test.
 */
#include "core/service_check.h"

#include <gtest/gtest.h>

namespace {

struct STestServices {
  int (*first)(int);
  void (*second)();
  void (*third)();
};

int Twice(int value) { return value * 2; }
void Nothing() {}

struct SMixed {
  int data;
  void (*a)();
  void (*b)();
  double more;
};

class ServiceCheckTest : public ::testing::Test {
 protected:
  void TearDown() override { Services_Clear(); }
};

TEST_F(ServiceCheckTest, FilledTablesPassAndEmptyEntriesAreNamed) {
  STestServices services{&Twice, nullptr, &Nothing};
  Services_DeclareTable("test", "maker", services);
  std::string report;
  EXPECT_EQ(Services_CheckAll(&report), 1);
  EXPECT_EQ(report, "service table test (maker): entry 1 is empty\n");
  // No new declaration is needed after filling the entry.
  services.second = &Nothing;
  report.clear();
  EXPECT_EQ(Services_CheckAll(&report), 0);
  EXPECT_TRUE(report.empty());
}

TEST_F(ServiceCheckTest, RangesSkipDataAndRedeclaringReplaces) {
  SMixed mixed{};
  mixed.data = 0;
  mixed.more = 0.0;
  SERVICES_DECLARE_RANGE("mixed", "one", mixed, a, b);
  SERVICES_DECLARE_RANGE("mixed", "two", mixed, a, b);
  std::string report;
  // Two, not four: the second declaration replaced the first. Entries are numbered from the start
  // of the range.
  EXPECT_EQ(Services_CheckAll(&report), 2);
  EXPECT_EQ(report,
            "service table mixed (two): entry 0 is empty\n"
            "service table mixed (two): entry 1 is empty\n");
  mixed.a = &Nothing;
  mixed.b = &Nothing;
  EXPECT_EQ(Services_CheckAll(nullptr), 0);
}

}  // namespace
