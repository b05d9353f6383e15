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
// The long date of a day, the header of a form for that day.
CWideString LongDateText(const Date& date);
