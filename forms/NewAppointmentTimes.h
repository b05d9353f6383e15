#pragma once
// When a new timed appointment starts and ends: on the form's day at the next full quarter hour
// after now when that day is today, else at the current hour, and `lengthMinutes` later.

#include <cstdint>

#include "platform/win32.h"

struct AppointmentTimes {
  SYSTEMTIME start{};
  SYSTEMTIME end{};
};

// `minutes` after `time` (none for 0 or less).
SYSTEMTIME MinutesAfter(const SYSTEMTIME& time, int32_t minutes);

// `now` is the local time; only the date fields of `day` count. A length of 0 or less ends the
// appointment at its start. Seconds and milliseconds are 0.
AppointmentTimes NewAppointmentTimes(const SYSTEMTIME& now, const SYSTEMTIME& day, int32_t lengthMinutes);
