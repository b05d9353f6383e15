// Where a new appointment starts and ends, from the clock, the form's day and the length setting.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/DateTime.h"
#include "forms/NewAppointmentTimes.h"

namespace {

SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second = 0) {
  SYSTEMTIME t{};
  MakeSystemTime(t, year, month, day, hour, minute, second);
  return t;
}

// Gives both sides of a comparison as text, so a mismatch prints as readable dates. Milliseconds
// are included, so a start that kept a stray fraction of the clock would fail; the day of the week
// is left out and goes unchecked.
std::string Text(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return text;
}

// On the clock's own date the start rounds up to a quarter, and seconds count: 10:30:00 stays,
// 10:30:05 gives 10:45. At 23:50 rounding would leave the day, so the start stays 23:50 and only
// the end crosses into 2028.
TEST(NewAppointmentTimesTest, NextQuarterTodayCurrentHourOtherwiseThenTheLength) {
  struct Case {
    const char* what;
    SYSTEMTIME now;
    // Midnight in each case, so the hour of an expected start can only come from `now`.
    SYSTEMTIME day;
    // Minutes: 90 turns 10:00 into 11:30, and 0 makes the end equal the start.
    int length;
    SYSTEMTIME start, end;
  } const cases[] = {
      {"a minute past", At(2027, 1, 4, 10, 1), At(2027, 1, 4, 0, 0), 60, At(2027, 1, 4, 10, 15), At(2027, 1, 4, 11, 15)},
      {"on a quarter", At(2027, 1, 4, 10, 30), At(2027, 1, 4, 0, 0), 60, At(2027, 1, 4, 10, 30), At(2027, 1, 4, 11, 30)},
      {"seconds past a quarter", At(2027, 1, 4, 10, 30, 5), At(2027, 1, 4, 0, 0), 60, At(2027, 1, 4, 10, 45),
       At(2027, 1, 4, 11, 45)},
      {"into the next hour", At(2027, 1, 4, 10, 50), At(2027, 1, 4, 0, 0), 30, At(2027, 1, 4, 11, 0), At(2027, 1, 4, 11, 30)},
      {"another day", At(2027, 1, 4, 10, 1), At(2027, 1, 9, 0, 0), 60, At(2027, 1, 9, 10, 0), At(2027, 1, 9, 11, 0)},
      {"same day of another month", At(2027, 1, 4, 10, 1), At(2027, 2, 4, 0, 0), 90, At(2027, 2, 4, 10, 0),
       At(2027, 2, 4, 11, 30)},
      {"no length", At(2027, 1, 4, 10, 1), At(2027, 1, 4, 0, 0), 0, At(2027, 1, 4, 10, 15), At(2027, 1, 4, 10, 15)},
      {"ends the next day", At(2027, 1, 4, 23, 10), At(2027, 1, 4, 0, 0), 60, At(2027, 1, 4, 23, 15), At(2027, 1, 5, 0, 15)},
      {"after the last quarter", At(2027, 12, 31, 23, 50), At(2027, 12, 31, 0, 0), 60, At(2027, 12, 31, 23, 50),
       At(2028, 1, 1, 0, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AppointmentTimes times = NewAppointmentTimes(c.now, c.day, c.length);
    EXPECT_EQ(Text(times.start), Text(c.start));
    EXPECT_EQ(Text(times.end), Text(c.end));
  }
}

}  // namespace
