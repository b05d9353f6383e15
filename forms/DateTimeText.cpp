#include "forms/DateTimeText.h"

#include "base/DateTime.h"

namespace {

constexpr int kFormatBufferSize = 64;

CWideString DateText(const SYSTEMTIME& time, DWORD format) {
  WCHAR date[kFormatBufferSize] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, format, &time, nullptr, date, kFormatBufferSize);
  return CWideString(date);
}

}  // namespace

CWideString ShortDateText(const SYSTEMTIME& time) { return DateText(time, DATE_SHORTDATE); }

CWideString TimeText(const SYSTEMTIME& time) {
  WCHAR clock[kFormatBufferSize] = {};
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, kFormatBufferSize);
  return CWideString(clock);
}

CWideString ShortDateAndTimeText(const SYSTEMTIME& time) {
  CWideString text;
  text.Format(u"%s %s", ShortDateText(time).GetText(), TimeText(time).GetText());
  return text;
}

CWideString LongDateText(const Date& date) {
  SYSTEMTIME noon{};
  MakeSystemTime(noon, date.year, date.month, date.day, 12, 0, 0);
  return DateText(noon, DATE_LONGDATE);
}
