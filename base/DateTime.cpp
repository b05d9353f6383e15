/*
 * Converts between calendar fields, 100-ns ticks and Julian Day Numbers, and takes month and day
 * names from the locale. CDateTime and CDateTimeSpan build their ticks through TicksOf, which
 * reports overflow, and carry a status along; TicksToParts goes the other way for ToSystemTime.
 * Date does without ticks: AddDays relies on DayNumber and FromDayNumber being exact inverses.
 * SetComponents and TicksToParts must likewise agree on kEpochDays.
 */
#include "base/DateTime.h"

#include "platform/locale/locale.h"

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsPerDay = 86'400;
// Day count of 1 January 1601 in the day scheme of SetComponents.
constexpr int64_t kEpochDays = 584'754;

// The thirteenth entry, 365, ends the month search in TicksToParts for December days.
constexpr int32_t kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int32_t kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Division rounding toward minus infinity, so that days before the epoch split like later ones.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// ((days * 86400 + seconds) * 10^7) + sub, or false when it does not fit 64 bits.
bool TicksOf(int64_t days, int64_t seconds, int64_t sub, int64_t& ticks) {
  // The last addition stores its wrapped sum even when it overflows, so ticks must not be used
  // after false.
  int64_t total = 0;
  return !__builtin_mul_overflow(days, kSecondsPerDay, &total) && !__builtin_add_overflow(total, seconds, &total) &&
         !__builtin_mul_overflow(total, kTicksPerSecond, &total) && !__builtin_add_overflow(total, sub, &ticks);
}

// The status of a difference: null wins over invalid.
DateTimeStatus CombinedStatus(DateTimeStatus a, DateTimeStatus b) {
  if (a == DateTimeStatus::null || b == DateTimeStatus::null) return DateTimeStatus::null;
  if (a == DateTimeStatus::invalid || b == DateTimeStatus::invalid) return DateTimeStatus::invalid;
  return DateTimeStatus::valid;
}

int64_t WrappingDifference(int64_t a, int64_t b) {
  // Unsigned subtraction wraps by definition, where signed overflow would be undefined.
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

void TicksToParts(int64_t ticks, DateTimeParts& parts) {
  // Floor division keeps sub and secOfDay non-negative: tick -1 gives second -1 and sub 9,999,999,
  // the last instant of 31 December 1600.
  const int64_t s = FloorDiv(ticks, kTicksPerSecond);
  const int64_t sub = ticks - s * kTicksPerSecond;
  const int64_t d = FloorDiv(s, kSecondsPerDay);
  const int64_t secOfDay = s - d * kSecondsPerDay;

  parts.dayOfWeek = static_cast<int32_t>(d + 584'753 - FloorDiv(d + 584'753, 7) * 7) + 1;

  // Now a counts days from 1 January of year 0, a leap year.
  int64_t a = d + kEpochDays;
  const int64_t eras = FloorDiv(a, 146'097);
  a -= eras * 146'097;
  // Only the first century of an era has 36,525 days, as its opening year is leap; subtracting 1
  // keeps its last day, index 36,524, in century 0.
  const int64_t centuries = (a - 1) / 36'524;
  int64_t quads = 0;
  bool leapBlock = true;
  if (centuries != 0) {
    a = (a - 1) % 36'524;
    // Later centuries open with a common year, so their first four years have 1,460 days. Adding 1
    // makes up for the missing leap day; quads 0 marks the block without one, such as 1900 to
    // 1903.
    quads = (a + 1) / 1'461;
    if (quads != 0) {
      a = (a + 1) % 1'461;
    } else {
      leapBlock = false;
    }
  } else {
    quads = a / 1'461;
    a %= 1'461;
  }
  int64_t years = 0;
  if (leapBlock) {
    // The first year of a leap block has 366 days, so index 365 must still give year 0.
    years = (a - 1) / 365;
    if (years != 0) a = (a - 1) % 365;
  } else {
    years = a / 365;
    a %= 365;
  }
  parts.dayOfYear = static_cast<int32_t>(a + 1);
  parts.year = static_cast<int32_t>(eras * 400 + centuries * 100 + quads * 4 + years);

  bool done = false;
  if (years == 0 && leapBlock) {
    // Index 59 is 29 February; later days of a leap year move down by one to fit the common-year
    // table.
    if (a == 59) {
      parts.month = 2;
      parts.day = 29;
      done = true;
    } else if (a > 59) {
      --a;
    }
  }
  if (!done) {
    ++a;
    // Months are shorter than 32 days, so this guess is never too late and the search only goes
    // forward. For 1 March 1900, a is 60: the guess is 2, 59 < 60 moves it to 3, and the day is 60
    // - 59 = 1.
    int32_t month = static_cast<int32_t>(a >> 5) + 1;
    while (kDaysBefore[month] < a) ++month;
    parts.month = month;
    parts.day = static_cast<int32_t>(a - kDaysBefore[month - 1]);
  }

  parts.second = static_cast<int32_t>(secOfDay % 60);
  parts.minute = static_cast<int32_t>((secOfDay / 60) % 60);
  parts.hour = static_cast<int32_t>(secOfDay / 3600);
  const int64_t microTotal = sub / 10;
  parts.millisecond = static_cast<int32_t>(microTotal / 1000);
  parts.microsecond = static_cast<int32_t>(microTotal % 1000);
  parts.nanosecond = static_cast<int32_t>((sub % 10) * 100);
}

// ---- CDateTimeSpan ----

CDateTimeSpan::CDateTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds,
                             int32_t microseconds, int32_t nanoseconds) {
  // Rounds to the nearest 100 ns, halves away from zero: 150 becomes 2 units, -150 becomes -2.
  int64_t u = nanoseconds >= 0 ? (int64_t{nanoseconds} + 50) / 100 : (int64_t{nanoseconds} - 50) / 100;
  int64_t us = microseconds + u / 10;
  u %= 10;
  int64_t ms = milliseconds + us / 1000;
  us %= 1000;
  int64_t s = seconds + ms / 1000;
  ms %= 1000;
  int64_t mi = minutes + s / 60;
  s %= 60;
  int64_t h = hours + mi / 60;
  mi %= 60;
  const int64_t d = days + h / 24;
  h %= 24;
  if (!TicksOf(d, h * 3600 + mi * 60 + s, ms * 10'000 + us * 10 + u, ticks)) {
    status = DateTimeStatus::invalid;
    // TicksOf may have left a wrapped sum here.
    ticks = 0;
  }
}

int64_t CDateTimeSpan::GetTotalMinutes() const { return ticks / kTicksPerSecond / 60; }

// ---- CDateTime ----

CDateTime::CDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     int32_t millisecond, int32_t microsecond, int32_t nanosecond) {
  SetComponents(year, month, day, hour, minute, second, millisecond, microsecond, nanosecond);
}

CDateTime::CDateTime(const SYSTEMTIME& time) {
  SetComponents(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds, 0, 0);
}

bool CDateTime::SetComponents(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                              int32_t millisecond, int32_t microsecond, int32_t nanosecond) {
  if (year < -29'000 || year > 29'000 || month < 1 || month > 12) {
    status = DateTimeStatus::invalid;
    return false;
  }
  // The time fields are read as unsigned and carried upward; 64-bit sums keep the carries exact.
  auto field = [](int32_t v) { return uint64_t{static_cast<uint32_t>(v)}; };
  // A negative time field does not step back: second -1 counts as 4,294,967,295 seconds forward.
  // Subtract a CDateTimeSpan to go back.
  uint64_t u = (field(nanosecond) + 50) / 100;
  uint64_t us = field(microsecond) + u / 10;
  u %= 10;
  uint64_t ms = field(millisecond) + us / 1000;
  us %= 1000;
  uint64_t s = field(second) + ms / 1000;
  ms %= 1000;
  uint64_t mi = field(minute) + s / 60;
  s %= 60;
  uint64_t h = field(hour) + mi / 60;
  mi %= 60;
  const uint64_t carryDays = h / 24;
  h %= 24;

  // Floor division counts the leap years of negative years right; from year 0 on it is the
  // plain quotient.
  const int64_t y = year;
  int64_t days = y * 365 + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400) + kDaysBefore[month - 1] + day +
                 static_cast<int64_t>(carryDays);
  // The quotients already count this year's leap day, which January and February have not reached.
  // 1 January 1604 comes to 585,850, less 1, less kEpochDays: 1,095 days, three common years.
  if (IsLeapYear(y) && month <= 2) --days;
  days -= kEpochDays;

  // A separate result keeps ticks unchanged when TicksOf fails.
  int64_t result = 0;
  // Absurd day or time fields can leave the 64-bit range: that is no date either.
  if (!TicksOf(days, static_cast<int64_t>(h * 3600 + mi * 60 + s), static_cast<int64_t>(ms * 10'000 + us * 10 + u),
               result)) {
    status = DateTimeStatus::invalid;
    return false;
  }
  ticks = result;
  status = DateTimeStatus::valid;
  return true;
}

bool CDateTime::ToSystemTime(SYSTEMTIME& out) const {
  if (status != DateTimeStatus::valid) return false;
  DateTimeParts parts{};
  TicksToParts(ticks, parts);
  if (parts.year < 0 || parts.year > 0xFFFF) return false;
  out.wYear = static_cast<WORD>(parts.year);
  out.wMonth = static_cast<WORD>(parts.month);
  out.wDayOfWeek = static_cast<WORD>(parts.dayOfWeek - 1);
  out.wDay = static_cast<WORD>(parts.day);
  out.wHour = static_cast<WORD>(parts.hour);
  out.wMinute = static_cast<WORD>(parts.minute);
  out.wSecond = static_cast<WORD>(parts.second);
  out.wMilliseconds = static_cast<WORD>(parts.millisecond);
  return true;
}

CDateTime CDateTime::operator-(const CDateTimeSpan& span) const {
  CDateTime result;
  result.status = CombinedStatus(status, span.status);
  // A result that is not valid holds tick 0 and, as the ordering operators ignore status, compares
  // like 1 January 1601; check status first.
  result.ticks = result.status == DateTimeStatus::valid ? WrappingDifference(ticks, span.ticks) : 0;
  return result;
}

CDateTimeSpan CDateTime::operator-(const CDateTime& other) const {
  CDateTimeSpan result;
  result.status = CombinedStatus(status, other.status);
  result.ticks = result.status == DateTimeStatus::valid ? WrappingDifference(ticks, other.ticks) : 0;
  return result;
}

// ---- Date ----

Date Date::FromDayNumber(int32_t number) {
  // Richards' inverse of the day number for the Gregorian calendar.
  const int64_t f = number + 1401 + (((4 * int64_t{number} + 274'277) / 146'097) * 3) / 4 - 38;
  // The year is reckoned from March, which puts the leap day at its end; 153 is the length of five
  // months such as March to July. Number 2451545 gives e = 9,811,839 and h = 1,532, so day 1,
  // month 1 and year 6715 - 4716 + 1 = 2000.
  const int64_t e = 4 * f + 3;
  const int64_t h = 5 * ((e % 1461) / 4) + 2;
  const int32_t day = static_cast<int32_t>((h % 153) / 5 + 1);
  const int32_t month = static_cast<int32_t>((h / 153 + 2) % 12 + 1);
  const int32_t year = static_cast<int32_t>(e / 1461 - 4716 + (14 - month) / 12);
  return Date{year, month, day};
}

// DaysInMonth returns 0 for a month outside 1 to 12, so no day passes then. The year is not
// checked.
bool Date::IsValid() const { return day >= 1 && day <= DaysInMonth(month, year); }

SYSTEMTIME Date::ToSystemTime() const {
  SYSTEMTIME out{};
  MakeSystemTime(out, year, month, day, 0, 0, 0);
  return out;
}

// The round trip does the carrying, so even with days 0 a day past the month's end is normalised:
// 30 February 2024 becomes 1 March.
Date Date::AddDays(int32_t days) const { return FromDayNumber(DayNumber(*this) + days); }

int32_t DaysBetween(const Date& from, const Date& to) { return DayNumber(to) - DayNumber(from); }

uint32_t PackDate(const Date& date) {
  // 7 May 2024 becomes 20240507. Month and day must be below 100, and no field negative, to come
  // back unchanged.
  return static_cast<uint32_t>(date.year) * 10000u + static_cast<uint32_t>(date.month) * 100u +
         static_cast<uint32_t>(date.day);
}

Date UnpackDate(uint32_t packed) {
  return Date{static_cast<int32_t>(packed / 10000), static_cast<int32_t>(packed / 100 % 100),
              static_cast<int32_t>(packed % 100)};
}

// ---- free functions ----

int32_t DaysInMonth(int32_t month, int32_t year) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDaysIn[month - 1];
}

bool ParseIsoDate(std::string_view text, Date& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int32_t fields[3] = {};
  const size_t starts[3] = {0, 5, 8};
  const size_t lengths[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f) {
    for (size_t i = starts[f]; i < starts[f] + lengths[f]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      fields[f] = fields[f] * 10 + (text[i] - '0');
    }
  }
  const Date parsed{fields[0], fields[1], fields[2]};
  // 2023-02-29 passes the digit test and fails here, before day is written.
  if (parsed.year < kFirstIsoYear || parsed.year > kLastIsoYear || !parsed.IsValid()) return false;
  day = parsed;
  return true;
}

int32_t DayOfWeek(const Date& date) {
  // January and February count as months 11 and 12 of the year before. For 24 December 2007 the
  // sum is 24 + 2007 + 501 - 20 + 5 + 25 = 2542, remainder 1, Monday.
  const int64_t a = (14 - int64_t{date.month}) / 12;
  const int64_t y = date.year - a;
  const int64_t r = (date.day + y + y / 4 - y / 100 + y / 400 + ((date.month + 12 * a - 2) * 31) / 12) % 7;
  return static_cast<int32_t>(r < 0 ? r + 7 : r);
}

int32_t MakeSystemTime(SYSTEMTIME& out, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second) {
  out.wYear = static_cast<WORD>(year);
  out.wMonth = static_cast<WORD>(month);
  out.wDayOfWeek = static_cast<WORD>(DayOfWeek({year, month, day}));
  out.wDay = static_cast<WORD>(day);
  out.wHour = static_cast<WORD>(hour);
  out.wMinute = static_cast<WORD>(minute);
  out.wSecond = static_cast<WORD>(second);
  out.wMilliseconds = 0;
  return 1;
}

int32_t DayNumber(const Date& date) {
  // Months are counted from March of year 0. At 734 / 24 days each, twelve make 367, and 2 * y
  // brings that back to 365 a year. 1 January 2000 has m = 23,998 and y = 1999: 733,939 - 3,998 +
  // 499 - 19 + 4 + 1 + 1,721,119 = 2,451,545.
  const int64_t m = int64_t{date.year} * 12 + date.month - 3;
  const int64_t y = m / 12;
  return static_cast<int32_t>((m * 734 + 15) / 24 - 2 * y + y / 4 - y / 100 + y / 400 + date.day + 1'721'119);
}

int32_t IsoWeekNumber(const Date& date) {
  const int32_t year = date.year;
  const int64_t monday = (int64_t{DayNumber(date)} / 7) * 7;
  // The following year first, so that late December days of its week 1 find it; three years
  // always suffice.
  int64_t w = 0;
  for (int64_t y = int64_t{year} + 1; y >= int64_t{year} - 1; --y) {
    // A week belongs to the year of its Thursday, monday + 3; the other 7 start the count at 1.
    // Monday 30 December 2024 is 2 days before 1 January 2025: 8 / 7 = 1. For 1 January 2023, 2023
    // gives 4 / 7 = 0, then 2022 gives 369 / 7 = 52.
    w = (monday + 10 - DayNumber({static_cast<int32_t>(y), 1, 1})) / 7;
    if (w > 0) break;
  }
  return static_cast<int32_t>(w);
}

void SplitSeconds(uint32_t seconds, int32_t& days, int32_t& hours, int32_t& minutes, int32_t& secs) {
  days = static_cast<int32_t>(seconds / 86'400);
  hours = static_cast<int32_t>((seconds % 86'400) / 3600);
  minutes = static_cast<int32_t>((seconds % 3600) / 60);
  secs = static_cast<int32_t>(seconds % 60);
}

void SplitMinutes(uint32_t minutes, int32_t& days, int32_t& hours, int32_t& mins, int32_t& secs) {
  // The product must fit 32 bits, which holds up to 71,582,788 minutes.
  SplitSeconds(minutes * 60u, days, hours, mins, secs);
}

namespace {

CWideString FormatDate(int year, int month, int day, const WCHAR* picture) {
  SYSTEMTIME date{};
  MakeSystemTime(date, year, month, day, 0, 0, 0);
  WCHAR buffer[64];
  // GetDateFormatW returns 0 on failure; the name is then empty.
  if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, picture, buffer, 64) == 0) return CWideString();
  return CWideString(buffer);
}

}  // namespace

void GetMonthName(int32_t month, CWideString& name) {
  name = month >= 0 && month < 12 ? FormatDate(2008, month + 1, 1, u"MMMM") : CWideString();
}

// Index 6 is 30 December 2007, so all seven days stay within one month.
CWideString GetShortDayName(int32_t weekday) {
  // 24 December 2007 was a Monday.
  return weekday >= 0 && weekday < 7 ? FormatDate(2007, 12, 24 + weekday, u"ddd") : CWideString();
}
