// The date built-ins and the current-time variables with the time zone and
// the locale pinned: creation and validation, stepping in UTC, fields and
// the week rule, spans, comparisons, text, local zones with summer time,
// and the clock of the current moment.
#include "builtins/date_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "variable_fixture.h"

namespace {

// Central European time: +1, summer +2 from the last Sunday of March to the
// last Sunday of October.
constexpr const char* kSummerTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// 2021-07-01 12:00:00 UTC.
int64_t FixedClock() { return 1625140800; }

class Dates : public VariableTest {
 protected:
  Dates() : m_zone("TZ", "UTC0"), m_locale("LC_ALL", "C") { g_DateUtc = false; }
  ~Dates() override {
    g_DateUtc = false;
    Date_SetClock(nullptr);
  }

  // A date value made in the current mode.
  double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Real("date_create_datetime", {Num(y), Num(mo), Num(d), Num(h), Num(mi), Num(s)});
  }
  std::string Of(const char* name, double date) { return Call(name, {Num(date)}); }
  double Real(const char* name, std::vector<SValue> args) {
    TestValue result;
    CallInto(result.get(), name, std::move(args));
    return result.value.real;
  }

 private:
  ScopedEnvironment m_zone;
  ScopedEnvironment m_locale;
};

TEST_F(Dates, ValuesCountDaysFrom1899WithAHalfSecond) {
  EXPECT_EQ(Make(1970, 1, 2), 25569 + 1 + 0.5 / 86400);
  EXPECT_EQ(Call("date_create_date", {Num(1970), Num(1), Num(2)}),
            Call("date_create_datetime", {Num(1970), Num(1), Num(2), Num(0), Num(0), Num(0)}));
  // The library carries overflowing fields.
  EXPECT_EQ(Make(2021, 1, 32), Make(2021, 2, 1));
  // The time of day alone is the fraction of a day.
  EXPECT_EQ(Call("date_create_time", {Num(18), Num(0), Num(0)}), "n:0.75");
  EXPECT_EQ(LastError(), "");
}

// A moment before 1970 is a negative count of seconds, converted like any
// other; only a conversion the library cannot make is the runtime error.
TEST_F(Dates, DatesBefore1970AreConverted) {
  struct Case {
    int year, month, day, hour, minute, second;
    double seconds;
  };
  const Case cases[] = {
      {1969, 12, 31, 23, 59, 59, -1},
      {1969, 12, 31, 0, 0, 0, -86400},
      {1900, 1, 1, 0, 0, 0, -2208988800.0},
      // Years before 1900 are raised to 1900.
      {1800, 1, 1, 0, 0, 0, -2208988800.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Make(c.year, c.month, c.day, c.hour, c.minute, c.second), (c.seconds + 0.5) / 86400 + 25569)
        << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(Real("date_create_date", {Num(1969), Num(7), Num(20)}), (-14256000 + 0.5) / 86400 + 25569);
  EXPECT_EQ(LastError(), "");
  // A month that carries the year past what the library holds cannot be
  // converted: the runtime error, and the failed count converted.
  EXPECT_EQ(Make(2147483647, 2147483647, 1), 25569 - 0.5 / 86400);
  EXPECT_EQ(LastError(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

TEST_F(Dates, Validation) {
  const struct {
    const char* name;
    int a, b, c;
    const char* valid;
  } cases[] = {
      {"date_valid_date", 2001, 2, 29, "n:0"}, {"date_valid_date", 2000, 2, 29, "n:1"},
      {"date_valid_date", 1969, 1, 1, "n:0"},  {"date_valid_date", 2021, 13, 1, "n:0"},
      {"date_valid_date", 2021, 4, 31, "n:0"}, {"date_valid_time", 23, 59, 59, "n:1"},
      {"date_valid_time", 24, 0, 0, "n:0"},    {"date_valid_time", 0, -1, 0, "n:0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Call(c.name, {Num(c.a), Num(c.b), Num(c.c)}), c.valid)
        << c.name << " " << c.a << " " << c.b << " " << c.c;
  EXPECT_EQ(Call("date_valid_datetime", {Num(2000), Num(2), Num(29), Num(12), Num(60), Num(0)}), "n:0");
  EXPECT_EQ(Call("date_valid_datetime", {Num(2000), Num(2), Num(29), Num(12), Num(59), Num(0)}), "n:1");
}

TEST_F(Dates, SteppingCarriesOverflowingFields) {
  EXPECT_EQ(Call("date_inc_month", {Num(Make(2021, 1, 31)), Num(1)}),
            Call("date_create_date", {Num(2021), Num(3), Num(3)}));
  EXPECT_EQ(Call("date_inc_month", {Num(Make(2020, 1, 31)), Num(1)}),
            Call("date_create_date", {Num(2020), Num(3), Num(2)}));
  EXPECT_EQ(Call("date_inc_month", {Num(Make(2021, 11, 5)), Num(3)}),
            Call("date_create_date", {Num(2022), Num(2), Num(5)}));
  EXPECT_EQ(Call("date_inc_week", {Num(Make(2021, 12, 30)), Num(1)}),
            Call("date_create_date", {Num(2022), Num(1), Num(6)}));
  EXPECT_EQ(Call("date_inc_second", {Num(Make(2021, 12, 31, 23, 59, 59)), Num(1)}),
            Call("date_create_date", {Num(2022), Num(1), Num(1)}));
  // A date that cannot be split gives -1; one before 1970 steps as any.
  EXPECT_EQ(Call("date_inc_day", {Num(1e300), Num(1)}), "n:-1");
  EXPECT_EQ(Call("date_inc_day", {Num(Make(1969, 12, 31)), Num(1)}), Call("date_create_date", {Num(1970), Num(1), Num(1)}));
}

TEST_F(Dates, FieldsOfTheYearAndTheWeekRule) {
  EXPECT_EQ(Of("date_get_day_of_year", Make(2021, 1, 1)), "n:1");
  EXPECT_EQ(Of("date_get_week", Make(2021, 1, 6)), "n:0");
  EXPECT_EQ(Of("date_get_week", Make(2021, 1, 7)), "n:1");
  EXPECT_EQ(Of("date_get_day_of_year", Make(2020, 12, 31)), "n:366");
  const double d = Make(2021, 1, 2, 1, 30, 15);
  EXPECT_EQ(Of("date_get_second_of_year", d), "n:91815");
  EXPECT_EQ(Of("date_get_minute_of_year", d), "n:1530");
  EXPECT_EQ(Of("date_get_hour_of_year", d), "n:25");
  EXPECT_EQ(Of("date_get_year", d), "n:2021");
  EXPECT_EQ(Of("date_get_month", d), "n:1");
  EXPECT_EQ(Of("date_get_day", d), "n:2");
  EXPECT_EQ(Of("date_get_hour", d), "n:1");
  EXPECT_EQ(Of("date_get_minute", d), "n:30");
  EXPECT_EQ(Of("date_get_second", d), "n:15");
  EXPECT_EQ(Of("date_get_weekday", d), "n:6");
  // A value just past 25569 is 1 January 1970 like any other.
  EXPECT_EQ(Of("date_get_year", 25569.00001), "n:1970");
  EXPECT_EQ(Of("date_get_second", 25569.0001), "n:8");
  // Day 0 is 30 December 1899, and the second before 1970 its own second.
  EXPECT_EQ(Of("date_get_year", 0), "n:1899");
  EXPECT_EQ(Of("date_get_day_of_year", 0), "n:364");
  EXPECT_EQ(Of("date_get_second", 25569 - 0.5 / 86400), "n:59");
  EXPECT_EQ(Of("date_get_year", 25569 - 0.5 / 86400), "n:1969");
  // A value whose moment the library cannot split (its year too large to
  // hold, or its seconds beyond 64 bits): -1, but 0 for the fields of the
  // year.
  for (double none : {1e13, 1e300, -1e300}) {
    EXPECT_EQ(Of("date_get_year", none), "n:-1") << none;
    EXPECT_EQ(Of("date_get_week", none), "n:-1") << none;
    EXPECT_EQ(Of("date_get_day_of_year", none), "n:0") << none;
    EXPECT_EQ(Of("date_days_in_month", none), "n:0") << none;
  }
  EXPECT_EQ(Of("date_days_in_month", Make(2000, 2, 10)), "n:29");
  EXPECT_EQ(Of("date_days_in_month", Make(2001, 2, 10)), "n:28");
  EXPECT_EQ(Of("date_days_in_year", Make(2000, 6, 1)), "n:366");
  EXPECT_EQ(Of("date_leap_year", Make(2100, 6, 1)), "n:0");
}

TEST_F(Dates, SpansComparisonsAndParts) {
  // 2021-01-01 00:00 and 2021-01-08 12:00.
  const double a = 44197.0, b = 44204.5;
  EXPECT_EQ(Call("date_day_span", {Num(a), Num(b)}), "n:7.5");
  EXPECT_EQ(Call("date_day_span", {Num(b), Num(a)}), "n:7.5");
  EXPECT_EQ(Call("date_hour_span", {Num(a), Num(b)}), "n:180");
  EXPECT_EQ(Call("date_minute_span", {Num(a), Num(b)}), "n:10800");
  EXPECT_EQ(Call("date_second_span", {Num(a), Num(b)}), "n:648000");
  EXPECT_EQ(Call("date_week_span", {Num(a), Num(a + 14)}), "n:2");
  EXPECT_EQ(Real("date_year_span", {Num(a), Num(b)}), 7.5 * 0.0027378507871321013);
  EXPECT_EQ(Real("date_month_span", {Num(a), Num(b)}), 7.5 * 0.03285420944558522);
  EXPECT_EQ(Call("date_compare_datetime", {Num(b), Num(a)}), "n:1");
  EXPECT_EQ(Call("date_compare_datetime", {Num(a), Num(b)}), "n:-1");
  EXPECT_EQ(Call("date_compare_date", {Num(a + 0.9), Num(a)}), "n:0");
  EXPECT_EQ(Call("date_compare_time", {Num(a + 0.25), Num(b)}), "n:-1");
  EXPECT_EQ(Call("date_date_of", {Num(b)}), "n:44204");
  EXPECT_EQ(Call("date_time_of", {Num(44204.75)}), "n:0.75");
}

TEST_F(Dates, TextUnderTheLocaleAndInvalidTime) {
  const double d = Make(1970, 1, 2, 3, 4, 5);
  EXPECT_EQ(Of("date_datetime_string", d), "s:Fri Jan  2 03:04:05 1970");
  EXPECT_EQ(Of("date_date_string", d), "s:01/02/70");
  EXPECT_EQ(Of("date_time_string", d), "s:03:04:05");
  EXPECT_EQ(Of("date_time_string", 1e13), "s:invalid time");
  EXPECT_EQ(Of("date_date_string", Make(1969, 7, 20)), "s:07/20/69");
}

TEST_F(Dates, LocalModeFollowsTheZoneAndItsSummerTime) {
  ScopedEnvironment zone("TZ", kSummerTimeZone);
  const double summer = Make(2021, 7, 1, 12), winter = Make(2021, 1, 1, 12);
  EXPECT_EQ(Of("date_get_hour", summer), "n:12");
  Call("date_set_timezone", {Num(1)});
  EXPECT_EQ(Call("date_get_timezone"), "n:1");
  EXPECT_EQ(Of("date_get_hour", summer), "n:10");
  EXPECT_EQ(Of("date_get_hour", winter), "n:11");
  // Stepping is UTC in either mode.
  EXPECT_EQ(Call("date_inc_hour", {Num(summer), Num(1)}),
            Call("date_create_datetime", {Num(2021), Num(7), Num(1), Num(11), Num(0), Num(0)}));
  Call("date_set_timezone", {Num(0)});
  EXPECT_EQ(Call("date_get_timezone"), "n:0");
  // Local midnight of 1 January 1970 lies an hour before it in UTC.
  EXPECT_EQ(Real("date_create_date", {Num(1970), Num(1), Num(1)}), (-3600 + 0.5) / 86400 + 25569);
  EXPECT_EQ(LastError(), "");
}

TEST_F(Dates, TheCurrentMomentAndItsVariables) {
  Date_SetClock(&FixedClock);
  EXPECT_EQ(Call("date_current_datetime"), Call("date_current_date"));
  EXPECT_EQ(Call("date_current_time"),
            Call("date_create_datetime", {Num(2021), Num(7), Num(1), Num(12), Num(0), Num(0)}));
  EXPECT_EQ(Call("date_is_today", {Num(Make(2021, 7, 1, 23, 59))}), "n:1");
  EXPECT_EQ(Call("date_is_today", {Num(Make(2020, 7, 1))}), "n:0");
  EXPECT_EQ(Get("current_year"), "n:2021");
  EXPECT_EQ(Get("current_month"), "n:7");
  EXPECT_EQ(Get("current_day"), "n:1");
  EXPECT_EQ(Get("current_weekday"), "n:4");
  EXPECT_EQ(Get("current_hour"), "n:12");
  EXPECT_EQ(Get("current_minute"), "n:0");
  ScopedEnvironment zone("TZ", kSummerTimeZone);
  EXPECT_EQ(Get("current_hour"), "n:14");
  g_DateUtc = true;
  EXPECT_EQ(Get("current_hour"), "n:12");
}

}  // namespace
