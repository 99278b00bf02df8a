// The date built-ins of the "Misc.." family and the split of the current
// moment that the current_* variables read.
//
// A date value is a double counting days since 1899-12-30 00:00; its
// fraction is the time of day. A count t of seconds since 1970-01-01 00:00
// UTC becomes (t + 0.5) / 86400 + 25569 (the half second makes the later
// truncation land on the same second); a date d is read back as
// t = (d - 25569) * 86400 truncated towards zero. Counts before 1970 are not
// dates: they cannot be split, and making one raises "invalid date
// conversion - dates earlier than 1 Jan 1970 will be incorrect".
//
// Calendar fields are split and built in the local time zone (the C
// library's, from TZ) or in UTC, as date_set_timezone chose; the date_inc_*
// built-ins always work in UTC.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDateFields {
  int32_t year;
  int32_t month;  // 1-12
  int32_t day;    // 1-31
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t weekday;  // 0 Sunday .. 6
  int32_t yearDay;  // 0-365
};

// The current moment split in the current time-zone mode; false when it
// cannot be split.
bool Date_SplitNow(SDateFields* out);

// The clock of the current moment, in seconds since 1970-01-01 UTC. The
// system's by default; tests install their own (null restores it). Returns
// the clock it replaces.
using DateClock = int64_t (*)();
DateClock Date_SetClock(DateClock clock);

// Whether dates are split and built in UTC (date_set_timezone); false, the
// local zone, at start.
extern bool g_DateUtc;

// The date rows of the "Misc.." family.
void Misc_AddDateFunctions();
