// The date built-ins: creation, validation, stepping, fields, spans,
// comparison and text of date values (see date_functions.h).
#include "builtins/date_functions.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <ctime>

#include "core/builtin.h"
#include "builtins/builtins.h"
#include "core/error_report.h"
#include "run/io_record.h"

// Converts between script date values (doubles counting days), whole seconds since 1970 and the C
// library's broken-down time, and registers the script functions built on that. Reading a date
// goes through Split, which chains ToSeconds and SplitSeconds; making one goes through Fields or a
// changed split, then Build and FromSeconds. Two pieces of state are shared: this zone switch,
// read anew by the calls that depend on it, and the replaceable clock behind NowSeconds. Spans,
// comparisons and the date and time parts work on the doubles directly, so the zone switch does
// not affect them.
bool g_DateUtc = false;

namespace {

constexpr double kEpochDays = 25569.0;  // 1899-12-30 to 1970-01-01
constexpr double kDaySeconds = 86400.0;
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Casting to 64 bits gives the system clock the same signature as a replacement clock installed
// through Date_SetClock.
int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }
DateClock s_clock = &SystemClock;
// What the date built-ins take for now: the clock's seconds, through the
// input recording.
int64_t NowSeconds() { return IO_Reading(EInputReading::kWallClock, s_clock()); }

// The Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
bool IsLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month counts from 0 and must lie in 0..11, since it indexes the table unchecked; callers
// pass a split's tm_mon or test the month first. February is index 1, so (1, 2024) gives 29 and
// (1, 2023) gives 28.
int32_t MonthLength(int32_t month0, int64_t year) { return month0 == 1 && IsLeap(year) ? 29 : kMonthDays[month0]; }

// Second 0 becomes 25569 plus about 0.0000058, the middle of that second. Rounding in the double
// then cannot push the floor in ToSeconds into a neighbouring second.
double FromSeconds(int64_t t) { return (static_cast<double>(t) + 0.5) / kDaySeconds + kEpochDays; }

// The whole seconds of a date, before 1970 as well (rounded down, so a
// moment before 1970 falls in its own second); false for a value that
// holds no count of seconds (not a number, or beyond the 64-bit range).
bool ToSeconds(double date, int64_t* t) {
  // Half a second before 1970 gives -0.5 here, which floors to -1; cutting towards zero would give
  // 0 and merge it with the first second of 1970.
  const double seconds = std::floor((date - kEpochDays) * kDaySeconds);
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
  // The limits sit just inside the 64-bit range (about 9.22e18), which keeps the cast below
  // defined.
  if (!(seconds > -9.0e18 && seconds < 9.0e18)) return false;
  *t = static_cast<int64_t>(seconds);
  return true;
}

// The library returns null when the year does not fit its int field, so a count that passed
// ToSeconds can still fail here. The _r forms fill the caller's struct instead of a shared static
// one.
bool SplitSeconds(int64_t t, bool utc, std::tm* out) {
  const auto moment = static_cast<std::time_t>(t);
  return (utc ? gmtime_r(&moment, out) : localtime_r(&moment, out)) != nullptr;
}

// False if either stage fails; callers must then not use the fields and give their own fallback
// result.
bool Split(double date, bool utc, std::tm* out) {
  int64_t t = 0;
  return ToSeconds(date, &t) && SplitSeconds(t, utc, out);
}

// The fields as a date value (out-of-range fields carried over by the
// library; daylight saving decided by it in the local zone). A moment
// before 1970 is a negative count and converts like any other. Only a
// conversion that fails (the library returns -1 and leaves the fields
// unnormalised; tm_wday, which it always sets, tells the two apart from
// the real moment one second before 1970) is the runtime error, and its
// failed count -1 is converted as it is.
double Build(std::tm fields, bool utc) {
  // A negative flag makes mktime work out daylight saving itself. The 0 that Fields leaves would
  // claim standard time and shift a summer date by an hour.
  fields.tm_isdst = -1;
  // A marker no successful conversion leaves behind, because the library overwrites it with 0..6.
  // The parameter is a copy, so the caller's fields stay as they were.
  fields.tm_wday = -1;
  const std::time_t t = utc ? timegm(&fields) : std::mktime(&fields);
  if (t == static_cast<std::time_t>(-1) && fields.tm_wday == -1) {
    Runtime_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return FromSeconds(-1);
  }
  return FromSeconds(t);
}

// Clamps instead of wrapping: a year of INT_MIN less 1900 is held at INT_MIN, where a plain cast
// would turn it into a large positive year.
int HeldInInt(int64_t value) { return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value); }

// Moves to the library's bases, so 2024, 3 becomes tm_year 124, tm_mon 2. Nothing is
// range-checked: Build carries the excess over, and day 0 of March 2023 comes out as 28 February.
std::tm Fields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  std::tm fields{};
  fields.tm_year = HeldInInt(int64_t{year} - 1900);
  fields.tm_mon = HeldInInt(int64_t{month} - 1);
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

// ---- now and creation

void F_DateCurrentDateTime(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, FromSeconds(NowSeconds()));
}

// Fields outside their range are carried over, not refused, so hour 25 lands at 1 o'clock on the
// next day.
void F_DateCreateDateTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  std::tm fields = Fields(a.Int32(0), a.Int32(1), a.Int32(2), a.Int32(3), a.Int32(4), a.Int32(5));
  // A year before 1900 is taken as 1900, with the month, day and time kept as given.
  if (fields.tm_year < 0) fields.tm_year = 0;
  Result_SetReal(result, Build(fields, g_DateUtc));
}

void F_DateCreateDate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Build(Fields(a.Int32(0), a.Int32(1), a.Int32(2), 0, 0, 0), g_DateUtc));
}

// The time of day alone: the fraction of a day.
void F_DateCreateTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The 3600.0 and 60.0 make this double arithmetic, so large arguments cannot overflow an int. 6,
  // 30, 0 gives 23400 seconds, or about 0.2708 of a day; no zone is applied and hours above 23
  // give a value of 1 or more.
  const double seconds = a.Int32(0) * 3600.0 + a.Int32(1) * 60.0 + a.Int32(2);
  Result_SetReal(result, seconds / kDaySeconds);
}

// ---- validation

bool ValidDate(int32_t year, int32_t month, int32_t day) {
  // The order matters: the month is tested before MonthLength uses it as an index. 2023-02-29 is
  // refused because that month has 28 days, while 2024-02-29 passes.
  return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(month - 1, year);
}

// The limits are inclusive, so 23:59:59 passes, while 24:00:00 and a leap second of 60 do not.
bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void F_DateValidDateTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result,
                  ValidDate(a.Int32(0), a.Int32(1), a.Int32(2)) && ValidTime(a.Int32(3), a.Int32(4), a.Int32(5)));
}

void F_DateValidDate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, ValidDate(a.Int32(0), a.Int32(1), a.Int32(2)));
}

void F_DateValidTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetTruth(result, ValidTime(a.Int32(0), a.Int32(1), a.Int32(2)));
}

// ---- stepping, always in UTC

enum class Step { Year, Month, Week, Day, Hour, Minute, Second };

// Adds the amount to a single field of the split date and lets Build normalise the rest. One month
// after 31 January 2023 is 31 February, which comes out as 3 March. A negative amount steps back.
template <Step S>
void F_DateInc(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  std::tm fields{};
  // Set before anything can fail, so both early returns below leave -1 as the answer.
  Result_SetReal(result, -1);
  if (!Split(a.Real(0), true, &fields)) return;
  // Held in 64 bits so that neither the multiplication by 7 for weeks nor the sum with the field
  // can overflow before the range check.
  const int64_t amount = a.Int32(1);
  int* field = nullptr;
  int64_t add = amount;
  // S is a template argument, so each instantiation takes one fixed branch and the field pointer
  // is set for all seven steps.
  switch (S) {
    case Step::Year: field = &fields.tm_year; break;
    case Step::Month: field = &fields.tm_mon; break;
    case Step::Week:
      field = &fields.tm_mday;
      add = amount * 7;
      break;
    case Step::Day: field = &fields.tm_mday; break;
    case Step::Hour: field = &fields.tm_hour; break;
    case Step::Minute: field = &fields.tm_min; break;
    case Step::Second: field = &fields.tm_sec; break;
  }
  const int64_t sum = *field + add;
  // A field the library cannot hold gives no date.
  if (sum < INT_MIN || sum > INT_MAX) return;
  *field = static_cast<int>(sum);
  // UTC must match the split above. Mixing zones would shift the result by the local offset, and
  // in UTC a day step is always 24 hours.
  Result_SetReal(result, Build(fields, true));
}

// ---- fields, split in the current mode

// ((days of the months before + day) * 24 - 24 + hour) * 3600 + minute * 60
// + second.
int64_t SecondsIntoYear(const std::tm& fields, int64_t day) {
  // The LL suffix widens the sum, as a far date can hold a tm_year close to the int limit.
  const int64_t year = fields.tm_year + 1900LL;
  int64_t days = 0;
  for (int32_t m = 0; m < fields.tm_mon && m < 12; ++m) days += MonthLength(m, year);
  // For 1 March 2024 at 00:00 with day 1, the months before give 31 + 29 = 60 days, so (61 * 24 -
  // 24) * 3600 = 5184000 seconds. Passing the day plus one moves the result on by a whole day,
  // which is how F_DateGet counts days from 1.
  return ((days + day) * 24 - 24 + fields.tm_hour) * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

// Selects the instantiation of F_DateGet. The last four count from the start of the year and
// differ from the others in their answer for a date that cannot be split.
enum class Field {
  Year,
  Month,
  Week,
  Day,
  Hour,
  Minute,
  Second,
  Weekday,
  DayOfYear,
  HourOfYear,
  MinuteOfYear,
  SecondOfYear
};

template <Field F>
void F_DateGet(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  std::tm t{};
  if (!Split(BuiltinArgs(argc, args).Real(0), g_DateUtc, &t)) {
    const bool ofYear =
        F == Field::DayOfYear || F == Field::HourOfYear || F == Field::MinuteOfYear || F == Field::SecondOfYear;
    // The failure value depends on the field: 0 for the four counts within the year, -1 for the
    // rest.
    Result_SetReal(result, ofYear ? 0 : -1);
    return;
  }
  double value = 0;
  switch (F) {
    case Field::Year: value = t.tm_year + 1900.0; break;
    case Field::Month: value = t.tm_mon + 1; break;
    // Integer division of the 1-based day of the year by 7: 1 to 6 January give week 0 and 7
    // January gives week 1. The weekday plays no part.
    case Field::Week: value = static_cast<double>(SecondsIntoYear(t, t.tm_mday + 1) / 86400 / 7); break;
    case Field::Day: value = t.tm_mday; break;
    case Field::Hour: value = t.tm_hour; break;
    case Field::Minute: value = t.tm_min; break;
    case Field::Second: value = t.tm_sec; break;
    case Field::Weekday: value = t.tm_wday; break;
    // The extra day makes 1 January day 1, whereas the hour, minute and second counts below start
    // from 0.
    case Field::DayOfYear: value = static_cast<double>(SecondsIntoYear(t, t.tm_mday + 1) / 86400); break;
    case Field::HourOfYear: value = static_cast<double>(SecondsIntoYear(t, t.tm_mday) / 3600); break;
    case Field::MinuteOfYear: value = static_cast<double>(SecondsIntoYear(t, t.tm_mday) / 60); break;
    case Field::SecondOfYear: value = static_cast<double>(SecondsIntoYear(t, t.tm_mday)); break;
  }
  Result_SetReal(result, value);
}

// ---- spans: the distance in days, scaled

template <const double* Scale>
void F_DateSpan(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The order of the two dates does not matter and nothing is rounded: dates 1.5 days apart give
  // 36 hours, or about 0.214 weeks.
  Result_SetReal(result, std::fabs(a.Real(0) - a.Real(1)) * *Scale);
}

// Scales from days to each unit, with years and months based on an average year of 365.25 days.
// They are named constants because F_DateSpan takes its scale by address.
constexpr double kPerYear = 0.0027378507871321013;  // 1 / 365.25
constexpr double kPerMonth = 0.03285420944558522;   // 12 / 365.25
constexpr double kPerWeek = 1.0 / 7.0;
constexpr double kPerDay = 1.0;
constexpr double kPerHour = 24.0;
constexpr double kPerMinute = 1440.0;
constexpr double kPerSecond = 86400.0;

// ---- comparison: 1 later, -1 earlier, 0 equal (unordered counts as equal)

int32_t Compare(double a, double b) { return a > b ? 1 : a < b ? -1 : 0; }
// Truncation is towards zero, so a negative date has a negative fraction: -1.25 gives -0.25.
double FractionOf(double date) { return date - std::trunc(date); }

void F_DateCompareDateTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Compare(a.Real(0), a.Real(1)));
}

void F_DateCompareDate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // Compares the whole day numbers, whatever the zone switch says. Day numbers change at midnight
  // UTC, so two moments on one local day can compare as different dates.
  Result_SetReal(result, Compare(Real_TruncToInt32(a.Real(0)), Real_TruncToInt32(a.Real(1))));
}

// Only the fractions count, so 25569.25 and 25570.25 compare as equal.
void F_DateCompareTime(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Compare(FractionOf(a.Real(0)), FractionOf(a.Real(1))));
}

void F_DateDateOf(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, Real_TruncToInt32(BuiltinArgs(argc, args).Real(0)));
}

void F_DateTimeOf(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, FractionOf(BuiltinArgs(argc, args).Real(0)));
}

// ---- text under the user's locale

template <const char* Format>
void F_DateString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  std::tm t{};
  if (!Split(BuiltinArgs(argc, args).Real(0), g_DateUtc, &t)) {
    Result_SetString(result, "invalid time");
    return;
  }
  // The locale object serves this call alone: no thread's locale changes.
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  // An environment naming a locale that is not installed makes the first call fail. The plain "C"
  // locale is tried next, and if that fails too, strftime formats with the locale in force.
  if (user == static_cast<locale_t>(nullptr)) user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char text[1024];
  const size_t length = user != static_cast<locale_t>(nullptr) ? strftime_l(text, sizeof text, Format, &t, user)
                                                               : std::strftime(text, sizeof text, Format, &t);
  // strftime returns 0 and leaves the buffer contents unspecified when the text does not fit;
  // ending it at index 0 then gives an empty string instead of stray bytes.
  text[length < sizeof text ? length : 0] = '\0';
  if (user != static_cast<locale_t>(nullptr)) freelocale(user);
  Result_SetString(result, text);
}

// Named arrays because a string literal cannot be a template argument. They select the locale's
// own date and time, date alone, and time alone.
constexpr char kDateTimeFormat[] = "%c";
constexpr char kDateFormat[] = "%x";
constexpr char kTimeFormat[] = "%X";

// ---- the calendar of a date

void F_DateDaysInMonth(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  std::tm t{};
  const bool split = Split(BuiltinArgs(argc, args).Real(0), g_DateUtc, &t);
  // A split keeps tm_mon within 0..11, as MonthLength requires; a date that cannot be split gives
  // 0 days.
  Result_SetReal(result, split ? MonthLength(t.tm_mon, t.tm_year + 1900LL) : 0);
}

void F_DateDaysInYear(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  std::tm t{};
  const bool split = Split(BuiltinArgs(argc, args).Real(0), g_DateUtc, &t);
  // The failed split is tested first, since the fields mean nothing then.
  Result_SetReal(result, !split ? 0 : IsLeap(t.tm_year + 1900LL) ? 366 : 365);
}

void F_DateLeapYear(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  std::tm t{};
  const bool split = Split(BuiltinArgs(argc, args).Real(0), g_DateUtc, &t);
  Result_SetTruth(result, split && IsLeap(t.tm_year + 1900LL));
}

// Both moments are split in the same zone mode, so "today" follows date_set_timezone. The clock is
// read last, so a date that cannot be split takes no reading from the input recording.
void F_DateIsToday(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  std::tm date{}, now{};
  const bool same = Split(BuiltinArgs(argc, args).Real(0), g_DateUtc, &date) &&
                    SplitSeconds(NowSeconds(), g_DateUtc, &now) && date.tm_year == now.tm_year &&
                    date.tm_mon == now.tm_mon && date.tm_yday == now.tm_yday;
  Result_SetTruth(result, same);
}

// Any non-zero argument selects UTC. Existing date values do not change; only later splits and
// builds read them differently.
void F_DateSetTimezone(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  g_DateUtc = BuiltinArgs(argc, args).Int32(0) != 0;
}

void F_DateGetTimezone(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetReal(result, g_DateUtc ? 1 : 0);
}

}  // namespace

bool Date_SplitNow(SDateFields* out) {
  std::tm t{};
  // On failure the caller's struct is left untouched.
  if (!SplitSeconds(NowSeconds(), g_DateUtc, &t)) return false;
  *out = SDateFields{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday};
  return true;
}

DateClock Date_SetClock(DateClock clock) {
  const DateClock previous = s_clock;
  // Null is replaced here, so s_clock always points at a function and NowSeconds can call it
  // without a check.
  s_clock = clock != nullptr ? clock : &SystemClock;
  return previous;
}

void Misc_AddDateFunctions() {
  // The first number in a row matches how many arguments its function reads. The functions make no
  // argc check of their own, so the two must be changed together.
  static constexpr SBuiltinRow kRows[] = {
      // All three give the whole current moment.
      {"date_current_datetime", &F_DateCurrentDateTime, 0, 0},
      {"date_current_date", &F_DateCurrentDateTime, 0, 0},
      {"date_current_time", &F_DateCurrentDateTime, 0, 0},
      {"date_create_datetime", &F_DateCreateDateTime, 6, 0},
      {"date_create_date", &F_DateCreateDate, 3, 0},
      {"date_create_time", &F_DateCreateTime, 3, 0},
      {"date_valid_datetime", &F_DateValidDateTime, 6, 0},
      {"date_valid_date", &F_DateValidDate, 3, 0},
      {"date_valid_time", &F_DateValidTime, 3, 0},
      {"date_inc_year", &F_DateInc<Step::Year>, 2, 0},
      {"date_inc_month", &F_DateInc<Step::Month>, 2, 0},
      {"date_inc_week", &F_DateInc<Step::Week>, 2, 0},
      {"date_inc_day", &F_DateInc<Step::Day>, 2, 0},
      {"date_inc_hour", &F_DateInc<Step::Hour>, 2, 0},
      {"date_inc_minute", &F_DateInc<Step::Minute>, 2, 0},
      {"date_inc_second", &F_DateInc<Step::Second>, 2, 0},
      {"date_get_year", &F_DateGet<Field::Year>, 1, 0},
      {"date_get_month", &F_DateGet<Field::Month>, 1, 0},
      {"date_get_week", &F_DateGet<Field::Week>, 1, 0},
      {"date_get_day", &F_DateGet<Field::Day>, 1, 0},
      {"date_get_hour", &F_DateGet<Field::Hour>, 1, 0},
      {"date_get_minute", &F_DateGet<Field::Minute>, 1, 0},
      {"date_get_second", &F_DateGet<Field::Second>, 1, 0},
      {"date_get_weekday", &F_DateGet<Field::Weekday>, 1, 0},
      {"date_get_day_of_year", &F_DateGet<Field::DayOfYear>, 1, 0},
      {"date_get_hour_of_year", &F_DateGet<Field::HourOfYear>, 1, 0},
      {"date_get_minute_of_year", &F_DateGet<Field::MinuteOfYear>, 1, 0},
      {"date_get_second_of_year", &F_DateGet<Field::SecondOfYear>, 1, 0},
      {"date_year_span", &F_DateSpan<&kPerYear>, 2, 0},
      {"date_month_span", &F_DateSpan<&kPerMonth>, 2, 0},
      {"date_week_span", &F_DateSpan<&kPerWeek>, 2, 0},
      {"date_day_span", &F_DateSpan<&kPerDay>, 2, 0},
      {"date_hour_span", &F_DateSpan<&kPerHour>, 2, 0},
      {"date_minute_span", &F_DateSpan<&kPerMinute>, 2, 0},
      {"date_second_span", &F_DateSpan<&kPerSecond>, 2, 0},
      {"date_compare_datetime", &F_DateCompareDateTime, 2, 0},
      {"date_compare_date", &F_DateCompareDate, 2, 0},
      {"date_compare_time", &F_DateCompareTime, 2, 0},
      {"date_date_of", &F_DateDateOf, 1, 0},
      {"date_time_of", &F_DateTimeOf, 1, 0},
      {"date_datetime_string", &F_DateString<kDateTimeFormat>, 1, 0},
      {"date_date_string", &F_DateString<kDateFormat>, 1, 0},
      {"date_time_string", &F_DateString<kTimeFormat>, 1, 0},
      {"date_days_in_month", &F_DateDaysInMonth, 1, 0},
      {"date_days_in_year", &F_DateDaysInYear, 1, 0},
      {"date_leap_year", &F_DateLeapYear, 1, 0},
      {"date_is_today", &F_DateIsToday, 1, 0},
      {"date_set_timezone", &F_DateSetTimezone, 1, 0},
      {"date_get_timezone", &F_DateGetTimezone, 0, 0},
  };
  Function_AddRows(kRows);
}
