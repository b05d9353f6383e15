/*
 * Converts between calendar fields, wall seconds, Unix times and libical values. Everything passes
 * through a day count from 1970-01-01 in the Gregorian calendar, and only the two local
 * conversions consult the system's zone.
 */
#include "pim/store/WallTime.h"

namespace {

// Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, era 4,
// year of era 369, day of year 306, so 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

}  // namespace

WallTime WallOfIcal(const icaltimetype& t) {
  return t.is_date ? WallFromFields(t.year, t.month, t.day, 0, 0, 0)
                   : WallFromFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

WallTime WallFromFields(int year, int month, int day, int hour, int minute, int second) {
  // Months outside 1-12 carry into the year so that callers may add months freely.
  int64_t y = year;
  int64_t m = month - 1;
  // Rounds down for negative months too: month 14 of 2024 gives February 2025, and month 0 gives
  // December 2023.
  y += m >= 0 ? m / 12 : -((11 - m) / 12);
  m -= (y - year) * 12;
  // Days are added to the first of the month, so a day past its end runs into the next month.
  const int64_t days = DaysFromCivil(y, static_cast<unsigned>(m + 1), 1) + (day - 1);
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

StoreTime FieldsFromWall(WallTime wall) {
  StoreTime out;
  const int64_t days = WallDay(wall);
  // WallDay rounds down, so this stays within 0 to 86399 before 1970 too: wall -1 is day -1,
  // second 86399, or 23:59:59.
  const int64_t secs = wall - days * kSecondsPerDay;
  CivilFromDays(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(secs / 3600);
  out.minute = static_cast<int>(secs / 60 % 60);
  out.second = static_cast<int>(secs % 60);
  return out;
}

WallTime LocalWallFromUnix(time_t t) {
  struct tm tm {};
  if (!localtime_r(&t, &tm)) {
    return static_cast<WallTime>(t);
  }
  return WallFromFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

time_t UnixFromLocalWall(WallTime wall) {
  const StoreTime f = FieldsFromWall(wall);
  struct tm tm {};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // A negative value leaves it to mktime to find out whether summer time applies.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

icaltimetype IcalFromWall(WallTime wall, const icaltimetype& like) {
  const StoreTime f = FieldsFromWall(wall);
  icaltimetype t = like;
  t.year = f.year;
  t.month = f.month;
  t.day = f.day;
  if (!t.is_date) {
    t.hour = f.hour;
    t.minute = f.minute;
    t.second = f.second;
  }
  return t;
}
