// Date: time values (milliseconds since 1970-01-01T00:00:00 UTC, NaN for
// an invalid time), the constructor with now, UTC and parse, and
// toISOString. There is no local time zone: components are UTC. The other
// Date.prototype methods exist by name and throw "unimplemented function".
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/js_convert.h"
#include "core/value_text.h"
#include "core/variables.h"
#include "jsobjects/js_builtins.h"
#include "jsobjects/js_exception.h"
#include "jsobjects/js_internal.h"
#include "jsobjects/js_object.h"

// Turns calendar components or ISO-like text into a time value and back, and wraps such values in
// Date objects. Components go through MakeDay and MakeTime, are joined by MakeDate and limited by
// TimeClip; a non-finite input becomes NaN, which passes through the later steps. An object keeps
// its time in the "[[PrimitiveValue]]" property, which toISOString reads back. JS_InitDate has to
// run before dates are made, because new objects take their prototype from the global set there.
VXObjectBase* g_JSDatePrototype = nullptr;
CScriptRef* g_JSDateConstructor = nullptr;

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// The largest distance from 1970 in either direction: 100 million days in milliseconds.
constexpr double kMaxTime = 8.64e15;

double PositiveModulo(double a, double b) {
  // fmod keeps the sign of its first operand, so a negative remainder is moved up by b: -1 modulo
  // 12 gives 11.
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

// floor, not truncation, puts times before 1970 on the right day: -1 ms belongs to day -1.
double Day(double t) { return std::floor(t / kMsPerDay); }
bool IsLeap(double y) { return (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0; }
double DayFromYear(double y) {
  // Days from 1970-01-01 to January 1 of y. The three floor terms count the leap days in between:
  // for 2001 it is 11315 + 8 - 1 + 1 = 11323.
  return 365.0 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}
double TimeFromYear(double y) { return kMsPerDay * DayFromYear(y); }

double YearFromTime(double t) {
  // The average year length gives only an estimate, which the loops correct. Day 365 is
  // 1971-01-01, but 365 / 365.2425 rounds down to 0 and yields 1970; the second loop then steps to
  // 1971.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  while (TimeFromYear(y) > t) --y;
  while (TimeFromYear(y + 1) <= t) ++y;
  return y;
}

// The first day (within the year) of each month, for a common year.
constexpr int kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// The leap day shifts the starts from March (month 2) on; January and February start the same in
// both kinds of year.
int MonthStart(int month, bool leap) { return kMonthStart[month] + (leap && month >= 2 ? 1 : 0); }

// The month counts from 0 and the date from 1. In a leap year, day 59 is before the March start of
// 60, so the month is 1 and the date 59 - 31 + 1 = 29, February 29.
void MonthAndDate(double t, int* month, int* date) {
  const double year = YearFromTime(t);
  const bool leap = IsLeap(year);
  const int within = static_cast<int>(Day(t) - DayFromYear(year));
  int m = 0;
  while (m < 11 && within >= MonthStart(m + 1, leap)) ++m;
  *month = m;
  *date = within - MonthStart(m, leap) + 1;
}

double MakeTime(double h, double m, double s, double ms) {
  if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms)) return JS_NaN();
  // Parts have no upper limit and simply add up: 90 minutes give 5400000 ms, the same as 1 hour
  // 30.
  return std::floor(h) * kMsPerHour + std::floor(m) * kMsPerMinute + std::floor(s) * kMsPerSecond + std::floor(ms);
}

double MakeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return JS_NaN();
  const double m = std::floor(month);
  // Months outside 0 to 11 carry into the year: month 14 is March of the next year, month -1
  // December of the one before.
  const double ym = std::floor(year) + std::floor(m / 12);
  const int mn = static_cast<int>(PositiveModulo(m, 12));
  if (std::fabs(ym) > 400000.0) return JS_NaN();
  // The date is not checked against the month's length. Date 0 is the last day of the month
  // before, and a date past the end runs into the following month.
  return DayFromYear(ym) + MonthStart(mn, IsLeap(ym)) + std::floor(date) - 1;
}

double MakeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return JS_NaN();
  return day * kMsPerDay + time;
}

double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxTime) return JS_NaN();
  return std::floor(t);
}

// The clock is read in whole seconds, so the millisecond part is 0.
double Now() { return static_cast<double>(std::time(nullptr)) * 1000.0; }

// Two-digit years mean the 1900s: 99 becomes 1999, while 100 and -1 stay as they are. JS_DateParse
// does not use this, so a year written 0099 is the year 99.
double FullYear(double year) { return !std::isnan(year) && year >= 0 && year <= 99 ? year + 1900 : year; }

// A date component. A number is taken as it is: the real argument getter
// reads NaN and the infinities as 0, which would turn an invalid component
// into a real date; kept, they make the time value NaN. Other kinds convert
// as the getter converts them.
double Component(SValue* args, int index) {
  const SValue* arg = &args[index];
  const uint32_t kind = Value_Kind(arg);
  if (kind == VALUE_REAL || kind == VALUE_BOOL) return arg->real;
  return Arg_GetReal(args, index);
}

// The time value of year, month [, date, hours, minutes, seconds, ms];
// missing components are month 0, date 1 and 0 for the rest.
double FromComponents(int argc, SValue* args) {
  double c[7] = {0, 0, 1, 0, 0, 0, 0};
  // Arguments after the seventh are ignored. 2020 and 1 alone give February 1, 2020, at midnight,
  // since months count from 0.
  for (int i = 0; i < argc && i < 7; ++i) c[i] = Component(args, i);
  return TimeClip(MakeDate(MakeDay(FullYear(c[0]), c[1], c[2]), MakeTime(c[3], c[4], c[5], c[6])));
}

void JsDateSetNumberResult(SValue* result, double x) {
  Value_Free(result);
  JS_SetNumber(result, x);
}

// Reads n decimal digits at the cursor; false (the cursor moved past what
// was read) when one is missing.
bool ReadDigits(Utf8Cursor* cursor, int n, int* value) {
  *value = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t c = Utf8Cursor_Next(cursor);
    // A failed read may leave a partial number in value, so callers use it only after true.
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<int>(c - '0');
  }
  return true;
}

JS_NATIVE(DateNow) {
  (void)self, (void)other, (void)argc, (void)args;
  JsDateSetNumberResult(result, Now());
}

JS_NATIVE(DateUTC) {
  (void)self, (void)other;
  // Without arguments the defaults stand: year 0 is read as 1900, giving 1900-01-01.
  JsDateSetNumberResult(result, FromComponents(args != nullptr ? argc : 0, args));
}

JS_NATIVE(DateParse) {
  (void)self, (void)other;
  const char* text = argc > 0 && args != nullptr ? Arg_GetString(args, 0) : nullptr;
  JsDateSetNumberResult(result, JS_DateParse(text != nullptr ? text : ""));
}

JS_NATIVE(DateToISOString) {
  (void)other, (void)argc, (void)args;
  auto* object = reinterpret_cast<VXObjectBase*>(self);
  SValue view;
  JS_SetUnset(&view);
  if (object != nullptr) JS_GetProperty(object, &view, "[[PrimitiveValue]]");
  // The property, not the class, decides what is accepted: an object without it raises a
  // RangeError and result keeps its old contents. An invalid time does not throw here; its text is
  // "Invalid Date".
  if (JS_IsUnset(&view)) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  const std::string text = JS_DateToISOText(view.real);
  Value_Free(result);
  Value_InitString(result, text.c_str());
  result->flags = 0;
}

}  // namespace

double JS_DateParse(const char* text) {
  // Fields in their order; each is kept once its digits are read.
  int fields[9] = {1970, 1, 1, 0, 0, 0, 0, 0, 0};
  // Digits each field must have, in order: year, month, day, hours, minutes, seconds,
  // milliseconds, then offset hours and minutes.
  static constexpr int kWidths[9] = {4, 2, 2, 2, 2, 2, 3, 2, 2};
  static constexpr uint32_t kSeparators[8] = {'-', '-', 'T', ':', ':', ':', 0, ':'};
  double sign = 1.0;
  Utf8Cursor cursor;
  Utf8Cursor_Init(&cursor, text);
  for (int field = 0; field < 9; ++field) {
    int value;
    // Reading ends at the first field that lacks its digits, and the rest keep their defaults.
    // "2020-5-01" fails at the month, so it gives January 1, 2020.
    if (!ReadDigits(&cursor, kWidths[field], &value)) break;
    fields[field] = value;
    if (field == 8) break;
    const uint32_t next = Utf8Cursor_Next(&cursor);
    if (field == 6) {
      if (next != '+' && next != '-') break;
      sign = next == '-' ? -1.0 : 1.0;
    } else if (next != kSeparators[field]) {
      break;
    }
  }
  // Text counts months from 1, MakeDay from 0. Fields are not range-checked, so month 13 becomes
  // January of the next year.
  const double date = MakeDate(MakeDay(fields[0], fields[1] - 1, fields[2]),
                               MakeTime(fields[3], fields[4], fields[5], fields[6]));
  if (std::isnan(date)) return JS_NaN();
  return date + sign * MakeTime(fields[7], fields[8], 0, 0);
}

std::string JS_DateToISOText(double t) {
  if (!std::isfinite(t)) return "Invalid Date";
  int month;
  int date;
  MonthAndDate(t, &month, &date);
  char text[1024];
  // The floors and PositiveModulo keep times before 1970 right: -1 gives 1969-12-31T23:59:59.999Z.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(YearFromTime(t)), month + 1,
                date, static_cast<int>(PositiveModulo(std::floor(t / kMsPerHour), 24)),
                static_cast<int>(PositiveModulo(std::floor(t / kMsPerMinute), 60)),
                static_cast<int>(PositiveModulo(std::floor(t / kMsPerSecond), 60)),
                static_cast<int>(PositiveModulo(t, 1000)));
  return text;
}

void JS_MakeDateObject(SValue* result, double time) {
  // Releases result before the object is made, so callers work out the time from their arguments
  // first.
  Value_Free(result);
  VXObjectBase* object = JS_NewStandardObject(result);
  if (object == nullptr) return;
  object->m_className = "Date";
  object->m_prototype = g_JSDatePrototype;
  // Stored as given, without TimeClip.
  object->AddReal("[[PrimitiveValue]]", time, 0);
}

namespace {

void DateConstruct(SValue* result, VXObjectBase*, CInstance*, int argc, SValue* args) {
  double time;
  if (argc <= 0 || args == nullptr) {
    time = Now();
  } else if (argc == 1) {
    // A lone string is parsed. Another kind of value is a time in milliseconds, not a year: 2020
    // means 2.02 seconds after the start of 1970.
    if (args[0].kind == VALUE_STRING) {
      const char* text = Arg_GetString(args, 0);
      time = JS_DateParse(text != nullptr ? text : "");
    } else {
      time = Arg_GetReal(args, 0);
    }
  } else {
    time = FromComponents(argc, args);
    // If an exception is pending once the components are converted, the time becomes 0; the object
    // is still made.
    if (g_JSException.pendingFlag) time = 0.0;
  }
  JS_MakeDateObject(result, time);
}

// Date called without new: makes a temporary date from the same arguments and returns its text. On
// a failed conversion result is left alone. On success the text moves into result by plain
// assignment, so it is not freed here.
void DateCall(SValue* result, CInstance*, CInstance* other, int argc, SValue* args) {
  SValue date;
  JS_SetUnset(&date);
  DateConstruct(&date, nullptr, other, argc, args);
  SValue text;
  JS_SetUnset(&text);
  const int status = JS_ToString(&text, &date);
  Value_Free(&date);
  if (status != 0) {
    Value_Free(&text);
    return;
  }
  Value_Free(result);
  *result = text;
}

}  // namespace

JS_NATIVE(JS_Unimplemented) {
  (void)result, (void)self, (void)other, (void)argc, (void)args;
  JS_ThrowReferenceError("unimplemented function");
}

void JS_InitDate() {
  SValue holder;
  VXObjectBase* prototype = JS_NewStandardObject(&holder);
  if (prototype == nullptr) return;
  prototype->m_className = "Date";
  g_JSDatePrototype = prototype;
  static constexpr const char* kUnimplemented[] = {
      "toString",           "toDateString",       "toTimeString",   "toLocaleString",    "toLocaleDateString",
      "toLocaleTimeString", "valueOf",            "getTime",        "getFullYear",       "getUTCFullYear",
      "getMonth",           "getUTCMonth",        "getDate",        "getUTCDate",        "getDay",
      "getUTCDay",          "getHours",           "getUTCHours",    "getMinutes",        "getUTCMinutes",
      "getSeconds",         "getUTCSeconds",      "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset",
      "setTime",            "setMilliseconds",    "setUTCMilliseconds", "setSeconds",    "setUTCSeconds",
      "setMinutes",         "setUTCMinutes",      "setHours",       "setUTCHours",       "setDate",
      "setUTCDate",         "setMonth",           "setUTCMonth",    "setFullYear",       "setUTCFullYear",
      "toUTCString",        "toJSON",
  };
  for (const char* name : kUnimplemented) JS_AddMethod(prototype, name, &JS_Unimplemented, 0, JS_ATTRS_HIDDEN);
  JS_AddMethod(prototype, "toISOString", &DateToISOString, 0, JS_ATTRS_HIDDEN);

  CScriptRef* constructor = JS_NewNativeFunction(&DateCall, 7, false);
  if (constructor == nullptr) return;
  // new goes to DateConstruct, a plain call to DateCall.
  constructor->m_construct = &DateConstruct;
  JS_AddMethod(constructor, "now", &DateNow, 0, 0);
  JS_AddMethod(constructor, "UTC", &DateUTC, 7, 0);
  JS_AddMethod(constructor, "parse", &DateParse, 0, 0);
  // Prototype and constructor refer to each other, so both must exist before they are linked.
  prototype->AddObject("constructor", constructor, 0);
  JS_SetObjectAtKey(constructor, JS_KEY_PROTOTYPE, prototype, JS_ATTRS_HIDDEN);
  g_JSDateConstructor = constructor;
  if (g_GlobalObject != nullptr) g_GlobalObject->AddObject("Date", constructor, 0);
}
