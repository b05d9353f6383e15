/*
 * Checks date and time arithmetic on ticks of 100 ns counted from 1601-01-01, together with the
 * helpers for whole days, week numbers, parsing and locale names. Tables of worked results cover
 * the edges, such as leap days, fields that overflow and years before the epoch, and day-by-day
 * sweeps compare the same functions with std::chrono. A time or span carries a status beside its
 * ticks, so the tests look at both: a refused value keeps its old ticks, and arithmetic on a value
 * that isn't valid gives 0 ticks.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <tuple>

#include "platform/locale/locale_control.h"

namespace {

using std::chrono::sys_days;
namespace chr = std::chrono;

// 86,400 seconds of 10,000,000 ticks each.
constexpr int64_t kTicksPerDay = 864'000'000'000;

struct Ymd {
  int year, month, day;
};

// A refused conversion is recorded as a failure here, and the zeroed result then fails the
// caller's text comparison too.
SYSTEMTIME ToSystem(const CDateTime& t) {
  SYSTEMTIME s{};
  EXPECT_TRUE(t.ToSystemTime(s));
  return s;
}

// Puts every field into one string, so a single comparison covers them all and a failure shows the
// whole time. The weekday runs from 0 for Sunday to 6 for Saturday.
std::string Text(const SYSTEMTIME& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d dow %d", s.wYear, s.wMonth, s.wDay, s.wHour,
                s.wMinute, s.wSecond, s.wMilliseconds, s.wDayOfWeek);
  return text;
}

TEST(DateTime, EpochIsMondayFirstJanuary1601) {
  const CDateTime zero;
  EXPECT_EQ(zero.status, DateTimeStatus::valid);
  EXPECT_EQ(zero.ticks, 0);
  EXPECT_EQ(Text(ToSystem(zero)), "1601-01-01 00:00:00.000 dow 1");
  EXPECT_EQ(CDateTime(1601, 1, 1).ticks, 0);
  EXPECT_EQ(DayOfWeek({1601, 1, 1}), 1);
}

TEST(DateTime, ComponentsConvertAndRoundTrip) {
  const struct {
    int year, month, day, hour, minute, second, millisecond;
    const char* expected;
  } cases[] = {
      {2008, 2, 29, 12, 0, 0, 0, "2008-02-29 12:00:00.000 dow 5"},
      {1900, 2, 29, 0, 0, 0, 0, "1900-03-01 00:00:00.000 dow 4"},  // 1900 is no leap year
      {2000, 2, 29, 0, 0, 0, 0, "2000-02-29 00:00:00.000 dow 2"},
      {2100, 3, 1, 0, 0, 0, 0, "2100-03-01 00:00:00.000 dow 1"},
      {2008, 3, 1, 25, 0, 0, 0, "2008-03-02 01:00:00.000 dow 0"},    // hour 25 rolls over
      {2008, 3, 1, 0, 0, 0, 1500, "2008-03-01 00:00:01.500 dow 6"},  // 1500 ms
      {2008, 3, 0, 0, 0, 0, 0, "2008-02-29 00:00:00.000 dow 5"},     // day 0
      {2008, 1, 32, 0, 0, 0, 0, "2008-02-01 00:00:00.000 dow 5"},    // day 32
      {2008, 12, 31, 23, 59, 59, 999, "2008-12-31 23:59:59.999 dow 3"},
      {1600, 12, 31, 23, 59, 59, 999, "1600-12-31 23:59:59.999 dow 0"},  // before the epoch
      {1, 1, 1, 0, 0, 0, 0, "0001-01-01 00:00:00.000 dow 1"},
      {29000, 12, 31, 23, 59, 59, 999, "29000-12-31 23:59:59.999 dow 3"},
  };
  for (const auto& c : cases) {
    // Days, hours and smaller fields may lie outside their usual range and carry into the next
    // larger one: hour 25 becomes 01:00 of the next day, and day 0 of March becomes the last day
    // of February. Months don't carry; the range test below has them refused.
    const CDateTime t(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
    ASSERT_EQ(t.status, DateTimeStatus::valid) << c.expected;
    const SYSTEMTIME s = ToSystem(t);
    EXPECT_EQ(Text(s), c.expected);
    // The way back is exact because no case has a part below a millisecond, which a SYSTEMTIME
    // couldn't hold.
    EXPECT_EQ(CDateTime(s).ticks, t.ticks) << c.expected;
  }
}

TEST(DateTime, SubMillisecondFieldsRoundToHundredNanoseconds) {
  const struct {
    int microsecond, nanosecond;
    int64_t ticks;
    int partMicro, partNano;
  } cases[] = {
      {0, 49, 0, 0, 0}, {0, 50, 1, 0, 100}, {0, 949, 9, 0, 900}, {0, 950, 10, 1, 0}, {999, 999, 10'000, 0, 0},
  };
  for (const auto& c : cases) {
    const CDateTime t(1601, 1, 1, 0, 0, 0, 0, c.microsecond, c.nanosecond);
    EXPECT_EQ(t.ticks, c.ticks) << c.nanosecond;
    DateTimeParts parts{};
    TicksToParts(t.ticks, parts);
    EXPECT_EQ(parts.microsecond, c.partMicro);
    EXPECT_EQ(parts.nanosecond, c.partNano);
  }
}

TEST(DateTime, RangeChecksKeepTheOldTicks) {
  const struct {
    int year, month;
    bool ok;
  } cases[] = {
      {29000, 1, true}, {29001, 1, false}, {-27000, 1, true}, {-29001, 1, false},
      {2008, 0, false}, {2008, 13, false}, {2008, 12, true},
  };
  for (const auto& c : cases) {
    // Starts from a valid date, so that a refused change has known ticks to leave alone while the
    // status still turns invalid.
    CDateTime t(2008, 5, 5);
    const int64_t before = t.ticks;
    EXPECT_EQ(t.SetComponents(c.year, c.month, 1, 0, 0, 0, 0, 0, 0), c.ok) << c.year << "-" << c.month;
    EXPECT_EQ(t.status, c.ok ? DateTimeStatus::valid : DateTimeStatus::invalid);
    if (!c.ok) {
      EXPECT_EQ(t.ticks, before);
      SYSTEMTIME untouched{};
      // A marker value: a refused conversion must not write to the caller's structure.
      untouched.wYear = 77;
      EXPECT_FALSE(t.ToSystemTime(untouched));
      EXPECT_EQ(untouched.wYear, 77);
    }
  }
  // A fresh value that fails keeps ticks 0.
  EXPECT_EQ(CDateTime(2008, 13, 1).ticks, 0);
  // Values beyond the 64-bit tick range are no date: far days, and the years before about
  // -27600 that the year check lets through.
  EXPECT_EQ(CDateTime(29000, 12, INT_MAX).status, DateTimeStatus::invalid);
  EXPECT_EQ(CDateTime(-29000, 1, 1).status, DateTimeStatus::invalid);
  // Signed 64-bit ticks reach about 10.7 million days, or 29,227 years, to either side of 1601,
  // and 1601 - 29,227 is -27626. This is therefore the earliest January 1 that fits.
  EXPECT_EQ(CDateTime(-27626, 1, 1).status, DateTimeStatus::valid);
}

TEST(DateTime, NegativeYearsConvertExactly) {
  // Years are counted with a year 0, which is a leap year, so 0-02-29 exists and -1-12-31 is the
  // day before 0-01-01.
  const Ymd cases[] = {{-27626, 1, 1}, {-1, 12, 31}, {0, 2, 29}, {-400, 3, 1}, {-101, 2, 28}};
  for (const Ymd& c : cases) {
    const CDateTime t(c.year, c.month, c.day, 13, 14, 15);
    DateTimeParts parts{};
    TicksToParts(t.ticks, parts);
    EXPECT_EQ(parts.year, c.year);
    EXPECT_EQ(parts.month, c.month);
    EXPECT_EQ(parts.day, c.day);
    EXPECT_EQ(parts.hour * 10000 + parts.minute * 100 + parts.second, 131415);
    const auto reference = chr::year_month_day{chr::year{c.year}, chr::month(c.month), chr::day(c.day)};
    // The parts count weekdays from 1 for Sunday and the library from 0, hence the 1 taken off.
    // The day of the year starts at 1 for January 1.
    EXPECT_EQ(parts.dayOfWeek - 1, static_cast<int>(chr::weekday{sys_days{reference}}.c_encoding()));
    EXPECT_EQ(parts.dayOfYear, (sys_days{reference} - sys_days{chr::year{c.year} / chr::January / 1}).count() + 1);
  }
  SYSTEMTIME s{};
  EXPECT_FALSE(CDateTime(-1, 1, 1).ToSystemTime(s));  // a SYSTEMTIME has no negative years
  EXPECT_TRUE(CDateTime(0, 1, 1).ToSystemTime(s));
}

// Every day from 1590 to 2410 against the standard library's proleptic Gregorian calendar.
TEST(DateTime, AgreesWithStdChronoOverCenturies) {
  const sys_days epoch{chr::year{1601} / chr::January / 1};
  const sys_days first{chr::year{1590} / chr::January / 1};
  const sys_days last{chr::year{2410} / chr::December / 31};
  for (sys_days d = first; d <= last; d += chr::days{1}) {
    const chr::year_month_day ymd{d};
    const int y = static_cast<int>(ymd.year()), m = static_cast<int>(static_cast<unsigned>(ymd.month())),
              day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const CDateTime t(y, m, day);
    // Before 1601 the difference is negative, so the sweep covers both signs of the tick count.
    ASSERT_EQ(t.ticks, (d - epoch).count() * kTicksPerDay) << y << "-" << m << "-" << day;
    DateTimeParts parts{};
    // The last tick must still belong to the same day. On negative ticks, a division that rounds
    // toward zero would land on the wrong day.
    TicksToParts(t.ticks + kTicksPerDay - 1, parts);  // the day's last tick
    ASSERT_EQ(parts.year * 10000 + parts.month * 100 + parts.day, y * 10000 + m * 100 + day);
    const int weekday = static_cast<int>(chr::weekday{d}.c_encoding());
    ASSERT_EQ(parts.dayOfWeek - 1, weekday);
    const Date date{y, m, day};
    ASSERT_EQ(DayOfWeek(date), weekday);
    ASSERT_EQ(
        DaysInMonth(m, y),
        static_cast<int>(static_cast<unsigned>(chr::year_month_day_last{ymd.year() / ymd.month() / chr::last}.day())));
    // Day numbers divisible by 7 are Mondays, so a weekday can be had from the number alone.
    ASSERT_EQ(DayNumber(date) % 7 == 0, weekday == 1);
    ASSERT_EQ(Date::FromDayNumber(DayNumber(date)), date);
    // The library's next day is the reference for AddDays, which takes the step over every month
    // and year end in the sweep.
    const chr::year_month_day next{d + chr::days{1}};
    ASSERT_EQ(date.AddDays(1),
              (Date{static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
                    static_cast<int>(static_cast<unsigned>(next.day()))}));
  }
}

TEST(DateTimeSpan, ComponentsCarryWithSign) {
  const struct {
    int days, hours, minutes, seconds, milliseconds, microseconds, nanoseconds;
    int64_t ticks;
  } cases[] = {
      {0, 0, -15, 0, 0, 0, 0, -9'000'000'000},
      {0, 0, 15, 0, 0, 0, 0, 9'000'000'000},
      {1, -24, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 1500, 0, 0, 15'000'000},
      {0, 0, 0, 0, 0, 0, -149, -1},
      {0, 0, 0, 0, 0, 0, -150, -2},
      {0, 0, 0, 0, 0, 0, 149, 1},
      {-2, 3, 0, 0, 0, 0, 0, -2 * kTicksPerDay + 3 * 36'000'000'000},
  };
  // Fields of mixed sign are added up, so 1 day and -24 hours give 0. Nanoseconds round to the
  // nearest tick with halves away from zero: -149 gives -1 and -150 gives -2.
  for (const auto& c : cases) {
    const CDateTimeSpan span(c.days, c.hours, c.minutes, c.seconds, c.milliseconds, c.microseconds, c.nanoseconds);
    EXPECT_EQ(span.status, DateTimeStatus::valid);
    EXPECT_EQ(span.ticks, c.ticks);
  }
  // Two billion days are far beyond the roughly 10.7 million that the ticks can hold.
  EXPECT_EQ(CDateTimeSpan(INT_MAX, 0, 0, 0, 0, 0, 0).status, DateTimeStatus::invalid);
  EXPECT_EQ(CDateTimeSpan(0, 0, 0, 90, 0, 0, 0).GetTotalMinutes(), 1);
  // Whole minutes are cut toward zero, so -90 seconds are -1 minute and not -2.
  EXPECT_EQ(CDateTimeSpan(0, 0, 0, -90, 0, 0, 0).GetTotalMinutes(), -1);
  EXPECT_EQ(CDateTimeSpan(0, 0, 0, 59, 999, 0, 0).GetTotalMinutes(), 0);
}

TEST(DateTimeSpan, SubtractionCrossesLeapDay) {
  const CDateTime later = CDateTime(2008, 3, 1, 0, 5) - CDateTimeSpan(0, 0, 15, 0, 0, 0, 0);
  EXPECT_EQ(Text(ToSystem(later)), "2008-02-29 23:50:00.000 dow 5");
  // Subtracting a negative span moves forward, here across the leap day into March.
  const CDateTime earlier = CDateTime(2008, 2, 29, 23, 50) - CDateTimeSpan(0, 0, -15, 0, 0, 0, 0);
  EXPECT_EQ(Text(ToSystem(earlier)), "2008-03-01 00:05:00.000 dow 6");
  const CDateTimeSpan difference = CDateTime(2008, 3, 1) - CDateTime(2008, 2, 1);
  EXPECT_EQ(difference.status, DateTimeStatus::valid);
  EXPECT_EQ(difference.ticks, 29 * kTicksPerDay);
  // The widest difference wraps instead of trapping.
  const CDateTimeSpan wide = CDateTime(29000, 12, 31) - CDateTime(-27000, 1, 1);
  // Some 56,000 years lie between the two dates, more than signed ticks can hold, so only the
  // status is compared and not the number.
  EXPECT_EQ(wide.status, DateTimeStatus::valid);
}

TEST(DateTimeSpan, NullWinsOverInvalid) {
  const DateTimeStatus v = DateTimeStatus::valid, i = DateTimeStatus::invalid, n = DateTimeStatus::null;
  const struct {
    DateTimeStatus left, right, result;
  } cases[] = {{v, v, v}, {v, i, i}, {i, v, i}, {i, i, i}, {n, v, n}, {v, n, n}, {i, n, n}, {n, i, n}};
  for (const auto& c : cases) {
    CDateTime a(2008, 1, 2), b(2008, 1, 1);
    a.status = c.left;
    b.status = c.right;
    // The span takes the same status as b, so one table checks both subtractions: time minus time
    // and time minus span.
    CDateTimeSpan span(1, 0, 0, 0, 0, 0, 0);
    span.status = c.right;
    const CDateTimeSpan d = a - b;
    const CDateTime e = a - span;
    EXPECT_EQ(d.status, c.result);
    EXPECT_EQ(e.status, c.result);
    // When both sides are valid the difference is one day. Any other result must have 0 ticks, so
    // no leftover number can pass for a real one.
    const int64_t expected = c.result == v ? kTicksPerDay : 0;
    EXPECT_EQ(d.ticks, expected);
    EXPECT_EQ(e.ticks, c.result == v ? CDateTime(2008, 1, 1).ticks : 0);
  }
}

TEST(DateTime, ComparisonsIgnoreStatusButInequalityDoesNot) {
  CDateTime a(2008, 1, 1), b(2008, 1, 1), c(2008, 1, 2);
  b.status = DateTimeStatus::invalid;
  // Both values have equal ticks and only b is invalid. `>=` and `<=` hold together while `!=`
  // holds too, so `!=` must not be replaced by a test built from the ordering operators.
  EXPECT_TRUE(a >= b);
  EXPECT_TRUE(a <= b);
  EXPECT_FALSE(a > b);
  EXPECT_TRUE(a != b);
  b.status = DateTimeStatus::valid;
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(c > a);
  EXPECT_FALSE(c <= a);
  EXPECT_TRUE(a != c);
}

TEST(DateFunctions, DaysInMonthAndWeekdays) {
  const struct {
    int month, year, days;
  } months[] = {{2, 2000, 29}, {2, 2100, 28},  {2, 2008, 29}, {2, 2007, 28},
                {4, 2007, 30}, {12, 2007, 31}, {0, 2007, 0},  {13, 2007, 0}};
  // A month outside 1 to 12 has 0 days, which callers can use as a sign of a bad month.
  for (const auto& m : months) EXPECT_EQ(DaysInMonth(m.month, m.year), m.days) << m.month << "/" << m.year;

  SYSTEMTIME s{};
  // Returns 1 on success and fills in the weekday itself; 5 is Friday.
  EXPECT_EQ(MakeSystemTime(s, 2008, 2, 29, 12, 30, 15), 1);
  EXPECT_EQ(Text(s), "2008-02-29 12:30:15.000 dow 5");
  // The Julian day number. Divided by 7 it leaves 5, and since 0 is Monday that makes 2000-01-01 a
  // Saturday.
  EXPECT_EQ(DayNumber({2000, 1, 1}), 2451545);
}

TEST(DateFunctions, ParsesIsoDatesStrictly) {
  const struct {
    const char* text;
    bool ok;
    Date day;
  } cases[] = {
      {"2008-03-15", true, {2008, 3, 15}},
      {"2008-02-29", true, {2008, 2, 29}},
      {"2000-02-29", true, {2000, 2, 29}},
      {"1601-01-01", true, {1601, 1, 1}},
      {"9999-12-31", true, {9999, 12, 31}},
      {"1600-12-31", false, {}},  // before the tick scale
      {"0001-01-01", false, {}},
      {"2007-02-29", false, {}},
      {"1900-02-29", false, {}},
      {"2008-04-31", false, {}},
      {"2008-13-01", false, {}},
      {"2008-00-10", false, {}},
      {"2008-03-00", false, {}},
      {"2008-3-15", false, {}},
      {"2008-03-1", false, {}},
      {"2008/03/15", false, {}},
      {"+008-03-15", false, {}},
      {"2008-03-15T10", false, {}},
      {"20080315", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    // Starts from a recognisable value that no case expects as a result, so a failed parse that
    // wrote even one field would be noticed.
    Date day{1, 2, 3};
    EXPECT_EQ(ParseIsoDate(c.text, day), c.ok) << c.text;
    const Date expected = c.ok ? c.day : Date{1, 2, 3};
    EXPECT_EQ(day, expected) << c.text;
  }
  // A length check alone would accept a string of ten with an embedded NUL.
  Date day;
  EXPECT_FALSE(ParseIsoDate(std::string_view("2008-03-1\0", 10), day));
}

TEST(DateValue, AddsAndCountsDaysOverMonthAndYearEnds) {
  const struct {
    Date from;
    int32_t days;
    Date to;
  } cases[] = {
      {{2008, 2, 28}, 1, {2008, 2, 29}},  {{2008, 2, 29}, 1, {2008, 3, 1}},     {{2007, 2, 28}, 1, {2007, 3, 1}},
      {{1900, 2, 28}, 1, {1900, 3, 1}},   {{2000, 2, 28}, 1, {2000, 2, 29}},    {{2008, 12, 31}, 1, {2009, 1, 1}},
      {{2009, 1, 1}, -1, {2008, 12, 31}}, {{2008, 3, 1}, -1, {2008, 2, 29}},    {{2008, 4, 30}, 1, {2008, 5, 1}},
      {{2008, 1, 31}, 31, {2008, 3, 2}},  {{2008, 1, 1}, 366, {2009, 1, 1}},    {{2009, 1, 1}, 365, {2010, 1, 1}},
      {{2008, 3, 15}, 0, {2008, 3, 15}},  {{2000, 1, 1}, -36524, {1900, 1, 1}},
  };
  for (const auto& c : cases) {
    // The longest step shows the century rule: from 1900 to 2000 there are 100 * 365 days and 24
    // leap days, since 1900 has none, which makes 36,524.
    EXPECT_EQ(c.from.AddDays(c.days), c.to)
        << c.from.year << "-" << c.from.month << "-" << c.from.day << " + " << c.days;
    EXPECT_EQ(DaysBetween(c.from, c.to), c.days) << c.from.year << "-" << c.from.month << "-" << c.from.day;
    // The comma separates two macro arguments, whatever the spacing suggests: `c.from < c.to` and
    // `c.days > 0`. The order of two dates must agree with the sign of the step, and for 0 days
    // both are false.
    EXPECT_EQ(c.from<c.to, c.days> 0);
  }
}

TEST(DateValue, ChecksItsFieldsAndConvertsWithSystemTime) {
  const struct {
    Date date;
    bool valid;
  } cases[] = {
      {{2008, 2, 29}, true},  {{2007, 2, 29}, false},
      {{1900, 2, 29}, false}, {{2000, 2, 29}, true},
      {{2008, 4, 31}, false}, {{2008, 12, 31}, true},
      {{2008, 13, 1}, false}, {{2008, 0, 1}, false},
      {{2008, 3, 0}, false},  {{}, false},
  };
  // A default Date is invalid, so it can stand for no date.
  for (const auto& c : cases)
    EXPECT_EQ(c.date.IsValid(), c.valid) << c.date.year << "-" << c.date.month << "-" << c.date.day;

  const SYSTEMTIME s = Date{2008, 2, 29}.ToSystemTime();
  EXPECT_EQ(Text(s), "2008-02-29 00:00:00.000 dow 5");
  SYSTEMTIME evening = s;
  evening.wHour = 23;
  evening.wMinute = 59;
  // Only the calendar day is taken over; 23:59 must not push it into the next day.
  EXPECT_EQ(Date::Of(evening), (Date{2008, 2, 29}));
  EXPECT_TRUE(SameDate(s, evening));
  SYSTEMTIME nextDay = Date{2008, 3, 1}.ToSystemTime();
  EXPECT_FALSE(SameDate(evening, nextDay));
  nextDay.wMonth = 2;  // same day of another month
  nextDay.wDay = 29;
  // Now only the year sets the two dates apart, so a comparison of month and day alone would fail
  // here.
  nextDay.wYear = 2009;
  EXPECT_FALSE(SameDate(evening, nextDay));
}

TEST(DateValue, PacksIntoOneNumberAndBack) {
  const Date dates[] = {{2008, 3, 5}, {2008, 12, 31}, {1601, 1, 1}, {9999, 12, 31}, {2000, 2, 29}};
  for (const Date& d : dates) EXPECT_EQ(UnpackDate(PackDate(d)), d) << PackDate(d);
  // Packed as year * 10000 + month * 100 + day, so 2008-03-05 gives 20,080,000 + 300 + 5.
  EXPECT_EQ(PackDate({2008, 3, 5}), 20080305u);
  EXPECT_EQ(UnpackDate(20081231), (Date{2008, 12, 31}));
  // Unpacking splits the digits without refusing impossible dates, so a caller with an unchecked
  // number has to ask IsValid.
  EXPECT_FALSE(UnpackDate(20080230).IsValid());
  EXPECT_FALSE(UnpackDate(0).IsValid());
}

TEST(DateFunctions, IsoWeekNumbers) {
  // The week's Thursday decides the year. 2008-12-31 is a Wednesday whose Thursday is 2009-01-01,
  // hence week 1; 2010-01-01 is a Friday whose Thursday is 2009-12-31, hence week 53.
  const struct {
    int day, month, year, week;
  } cases[] = {
      {31, 12, 2008, 1}, {1, 1, 2010, 53},  {4, 1, 2009, 1},    {29, 12, 2008, 1},  {28, 12, 2008, 52},
      {3, 1, 2010, 53},  {4, 1, 2010, 1},   {1, 1, 2005, 53},   {1, 1, 2006, 52},   {31, 12, 2012, 1},
      {1, 3, 2008, 9},   {31, 3, 2008, 14}, {27, 12, 2015, 52}, {31, 12, 2015, 53},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsoWeekNumber({c.year, c.month, c.day}), c.week) << c.day << "." << c.month << "." << c.year;

  // Against the definition: the week of a date is the week of its Thursday in that Thursday's year.
  const sys_days first{chr::year{1995} / chr::January / 1};
  for (sys_days d = first; d < first + chr::days{366 * 30}; d += chr::days{1}) {
    // Weekday subtraction in std::chrono gives 0 to 6, so a Sunday goes back 6 days to its Monday;
    // 3 days on is the Thursday.
    const sys_days thursday = d - (chr::weekday{d} - chr::Monday) + chr::days{3};
    const chr::year_month_day thursdayYmd{thursday};
    // Counts days from 0 at January 1: a Thursday on that day gives 0 / 7 + 1 = 1, and December
    // 31, 2009 gives 364 / 7 + 1 = 53.
    const int week = static_cast<int>((thursday - sys_days{thursdayYmd.year() / chr::January / 1}).count() / 7 + 1);
    const chr::year_month_day ymd{d};
    ASSERT_EQ(IsoWeekNumber({static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                             static_cast<int>(static_cast<unsigned>(ymd.day()))}),
              week);
  }
}

TEST(DateFunctions, SplitSecondsAndMinutes) {
  const struct {
    uint32_t seconds;
    int days, hours, minutes, secs;
  } cases[] = {{0, 0, 0, 0, 0}, {90061, 1, 1, 1, 1}, {86399, 0, 23, 59, 59}, {UINT32_MAX, 49710, 6, 28, 15}};
  for (const auto& c : cases) {
    // No expected part is -1, so an output that was never written shows up.
    int d = -1, h = -1, m = -1, s = -1;
    SplitSeconds(c.seconds, d, h, m, s);
    EXPECT_EQ(std::make_tuple(d, h, m, s), std::make_tuple(c.days, c.hours, c.minutes, c.secs)) << c.seconds;
  }
  int d = -1, h = -1, m = -1, s = -1;
  // 1501 minutes are 1440 + 60 + 1. The seconds must be written as 0 and not left at -1.
  SplitMinutes(1501, d, h, m, s);
  EXPECT_EQ(std::make_tuple(d, h, m, s), std::make_tuple(1, 1, 1, 0));
}

TEST(DateFunctions, LocaleNames) {
  const struct {
    const char* locale;
    int index;
    const char16_t* month;
    const char16_t* day;
  } cases[] = {
      {"en_US.UTF-8", 0, u"January", u"Mon"},
      {"en_US.UTF-8", 6, u"July", u"Sun"},
      {"en_US.UTF-8", 11, u"December", u""},
      {"de_DE.UTF-8", 2, u"März", u"Mi"},
      {"C", 12, u"", u""},
      {"C", -1, u"", u""},
  };
  for (const auto& c : cases) {
    SetUserLocaleName(c.locale);
    // The old text must be replaced even when the index is out of range; 12 and -1 have to leave
    // an empty string.
    CWideString month(u"old");
    GetMonthName(c.index, month);
    EXPECT_EQ(std::u16string(month.GetText()), c.month) << c.locale << " " << c.index;
    if (c.index == 11) continue;  // December has no weekday index
    EXPECT_EQ(std::u16string(GetShortDayName(c.index).GetText()), c.day) << c.locale << " " << c.index;
  }
  SetUserLocaleName(nullptr);
}

}  // namespace
