#pragma once
// The program's calendar arithmetic: a point in time, a signed duration and the date functions
// that the grid, the forms and the store share. Times are local; no time zone is attached.

#include <cstdint>
#include <string_view>

#include "base/WideString.h"
#include "platform/types.h"

enum class DateTimeStatus : int32_t {
  valid = 0,
  invalid = 1,  // the last assignment failed its range check, or an operand was invalid
  null = 2,     // no value; wins over invalid in arithmetic
};

// The broken-down form of a tick count.
struct DateTimeParts {
  int32_t year;
  int32_t month;  // 1-12
  int32_t day;    // 1-31
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t millisecond;  // 0-999
  int32_t microsecond;  // 0-999
  int32_t nanosecond;   // 0-999, a multiple of 100
  int32_t dayOfYear;    // 1-366
  int32_t dayOfWeek;    // 1 = Sunday ... 7 = Saturday
};

// Splits ticks (100-ns units since 1 January 1601) into their calendar fields. Defined for
// every tick count of the years -29000 to 29000.
void TicksToParts(int64_t ticks, DateTimeParts& parts);

// A signed duration in 100-ns units.
class CDateTimeSpan {
 public:
  CDateTimeSpan() = default;
  // Signed fields, carried into the next larger one with truncating division. A span too long
  // for 64 bits is invalid.
  CDateTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds,
                int32_t microseconds, int32_t nanoseconds);

  // Whole minutes, truncated toward zero.
  int64_t GetTotalMinutes() const;

  DateTimeStatus status = DateTimeStatus::valid;
  int64_t ticks = 0;
};

// A point in time: 100-ns units since 1 January 1601 00:00 (a Monday).
class CDateTime {
 public:
  CDateTime() = default;
  CDateTime(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
            int32_t millisecond = 0, int32_t microsecond = 0, int32_t nanosecond = 0);
  // wDayOfWeek is ignored.
  explicit CDateTime(const SYSTEMTIME& time);

  // Years -29000 to 29000, months 1 to 12; the day is not checked (day 0 is the last day of the
  // month before, day 32 runs into the next month) and the time fields carry upward. On success
  // status is valid; on failure it is invalid and ticks keep their value.
  bool SetComponents(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t millisecond, int32_t microsecond, int32_t nanosecond);

  // False, leaving out untouched, unless the value is valid and its year fits a SYSTEMTIME
  // (0 or later). wDayOfWeek counts 0 = Sunday.
  bool ToSystemTime(SYSTEMTIME& out) const;

  // null wins over invalid; otherwise the tick difference, wrapping on overflow.
  CDateTime operator-(const CDateTimeSpan& span) const;
  CDateTimeSpan operator-(const CDateTime& other) const;

  // These compare ticks only, whatever the status.
  bool operator>(const CDateTime& other) const { return ticks > other.ticks; }
  bool operator>=(const CDateTime& other) const { return ticks >= other.ticks; }
  bool operator<=(const CDateTime& other) const { return ticks <= other.ticks; }
  // True when status or ticks differ.
  bool operator!=(const CDateTime& other) const { return status != other.status || ticks != other.ticks; }

  DateTimeStatus status = DateTimeStatus::valid;
  int64_t ticks = 0;
};

// A day of the calendar: the value every interface passes for a date, in place of three ints
// whose order a caller could mix up. Fields are not checked on construction; IsValid says
// whether they name a real day.
struct Date {
  int32_t year = 0;
  int32_t month = 0;  // 1-12
  int32_t day = 0;    // 1-31

  // The date part of a SYSTEMTIME; the time of day and wDayOfWeek are ignored.
  static Date Of(const SYSTEMTIME& time) { return Date{time.wYear, time.wMonth, time.wDay}; }
  // The day with Julian Day Number `number` (see DayNumber).
  static Date FromDayNumber(int32_t number);

  // Month 1-12 and a day the month has.
  bool IsValid() const;
  // Midnight of the day, wDayOfWeek filled in.
  SYSTEMTIME ToSystemTime() const;
  // `days` later (earlier when negative), across months and years. A valid date stays valid.
  Date AddDays(int32_t days) const;

  bool operator==(const Date&) const = default;
  auto operator<=>(const Date&) const = default;
};

// `to` minus `from` in days: 1 from a day to the next, negative when `to` comes first.
int32_t DaysBetween(const Date& from, const Date& to);

// Whether two times fall on the same day.
inline bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) { return Date::Of(a) == Date::Of(b); }

// A date as one number YYYYMMDD, for a message parameter (WM_APP_SHOWDATE carries its date so),
// and back. UnpackDate does not check the fields: use IsValid.
uint32_t PackDate(const Date& date);
Date UnpackDate(uint32_t packed);

// The years ParseIsoDate accepts: from the first year of the tick scale to the last with four
// digits.
constexpr int32_t kFirstIsoYear = 1601;
constexpr int32_t kLastIsoYear = 9999;

// Strict ISO 8601 "YYYY-MM-DD" naming a real day of the years kFirstIsoYear to kLastIsoYear.
// False, leaving day untouched, for anything else.
bool ParseIsoDate(std::string_view text, Date& day);

// 28 or 29 for February by the leap rule, else the month's days (month 1-12).
int32_t DaysInMonth(int32_t month, int32_t year);
// 0 = Sunday ... 6 = Saturday.
int32_t DayOfWeek(const Date& date);
// All eight fields, milliseconds 0; returns 1.
int32_t MakeSystemTime(SYSTEMTIME& out, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second);
// The Julian Day Number: 1 January 2000 is 2451545; a Monday's number is divisible by 7. The day
// may run past the month's end or below 1 (day 0 is the last day of the month before).
int32_t DayNumber(const Date& date);
// ISO 8601 week, 1-53; independent of the locale's first day of the week.
int32_t IsoWeekNumber(const Date& date);
void SplitSeconds(uint32_t seconds, int32_t& days, int32_t& hours, int32_t& minutes, int32_t& secs);
// SplitSeconds of minutes * 60.
void SplitMinutes(uint32_t minutes, int32_t& days, int32_t& hours, int32_t& mins, int32_t& secs);

// The locale's full name of month index 0-11; empty when the index or the locale fails.
void GetMonthName(int32_t month, CWideString& name);
// The locale's abbreviated name of weekday index 0-6, 0 = Monday; empty on failure.
CWideString GetShortDayName(int32_t weekday);
