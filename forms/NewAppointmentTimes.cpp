/*
 * Works in minutes since midnight to find the start of a new appointment, then derives the end
 * from that start through MinutesAfter.
 */
#include "forms/NewAppointmentTimes.h"

#include "base/DateTime.h"

namespace {
constexpr int kQuarter = 15;
constexpr int kMinutesPerHour = 60;
constexpr int kLastQuarterStart = 23 * kMinutesPerHour + 45;
}  // namespace

SYSTEMTIME MinutesAfter(const SYSTEMTIME& time, int32_t minutes) {
  SYSTEMTIME later = time;
  // Subtracting a span of negative minutes moves the time forward.
  if (minutes > 0) (CDateTime(time) - CDateTimeSpan(0, 0, -minutes, 0, 0, 0, 0)).ToSystemTime(later);
  return later;
}

AppointmentTimes NewAppointmentTimes(const SYSTEMTIME& now, const SYSTEMTIME& day, int32_t lengthMinutes) {
  const bool today = SameDate(now, day);
  // On a day other than today this stays at the full hour, so 10:40 now gives 10:00 there.
  int minuteOfDay = now.wHour * kMinutesPerHour;
  if (today) {
    const int exact = minuteOfDay + now.wMinute;
    const bool onQuarter = exact % kQuarter == 0 && now.wSecond == 0 && now.wMilliseconds == 0;
    // At 10:07 exact is 607, and (607 / 15 + 1) * 15 = 615, which is 10:15.
    const int next = onQuarter ? exact : (exact / kQuarter + 1) * kQuarter;
    // After the day's last quarter the next one is tomorrow: the start stays on the day, at now.
    minuteOfDay = exact > kLastQuarterStart ? exact : next;
  }
  AppointmentTimes times;
  MakeSystemTime(times.start, day.wYear, day.wMonth, day.wDay, minuteOfDay / kMinutesPerHour,
                 minuteOfDay % kMinutesPerHour, 0);
  times.end = MinutesAfter(times.start, lengthMinutes);
  return times;
}
