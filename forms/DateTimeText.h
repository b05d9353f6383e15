#pragma once
// Dates and times as the forms and the day view show them, in the user's locale.

#include <cstdint>

#include "base/DateTime.h"
#include "base/WideString.h"
#include "platform/win32.h"

// The short date of `time`.
CWideString ShortDateText(const SYSTEMTIME& time);
// The time of day of `time`, without seconds.
CWideString TimeText(const SYSTEMTIME& time);
// The short date, a space and the time without seconds.
CWideString ShortDateAndTimeText(const SYSTEMTIME& time);
// Whether times are shown on the 12-hour clock (the locale's, or the one the settings force).
bool UsesTwelveHourClock();
// The locale's marker of the morning or of the afternoon ("AM", "PM"); empty when it has none.
CWideString ClockMarker(bool afternoon);
// The long date of a day, the header of a form for that day.
CWideString LongDateText(const Date& date);
