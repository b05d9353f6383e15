/*
 * Turns SYSTEMTIME values into text through the Windows locale functions, using the current user's
 * settings. Each result is built in a fixed buffer on the stack and copied into a CWideString.
 */
#include "forms/DateTimeText.h"

#include "base/DateTime.h"

namespace {

constexpr int kFormatBufferSize = 64;

CWideString DateText(const SYSTEMTIME& time, DWORD format) {
  // Zero-filled, so a call that fails leaves an empty text.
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

bool UsesTwelveHourClock() {
  // Room for one digit and its terminator; "0" stands for the 12-hour clock, and a failed read
  // counts as 24-hour.
  WCHAR clock[2] = {};
  return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, clock, 2) > 0 && clock[0] == u'0';
}

CWideString ClockMarker(bool afternoon) {
  WCHAR marker[kFormatBufferSize] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, afternoon ? LOCALE_S2359 : LOCALE_S1159, marker, kFormatBufferSize);
  return CWideString(marker);
}

CWideString ShortDateAndTimeText(const SYSTEMTIME& time) {
  CWideString text;
  text.Format(u"%s %s", ShortDateText(time).GetText(), TimeText(time).GetText());
  return text;
}

CWideString LongDateText(const Date& date) {
  SYSTEMTIME noon{};
  // The long date format shows no time, so the noon set here never appears.
  MakeSystemTime(noon, date.year, date.month, date.day, 12, 0, 0);
  return DateText(noon, DATE_LONGDATE);
}
