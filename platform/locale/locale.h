#pragma once
// Locale formatting: dates, times and locale facts for the user's locale.
//
// The user's locale is taken from LC_ALL, then LC_TIME (the first one set and non-empty) when it
// names a locale; else from the language of the program's texts (SetTextLanguageLocale), where
// LANG keeps its territory when it names the same language; else from LANG. POSIX names such as
// "de_DE.UTF-8" or "sr_RS@latin" are understood; "C", "POSIX" and an unset environment mean
// en_US. LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and
// LOCALE_NEUTRAL all name that locale; any other LCID fails with ERROR_INVALID_PARAMETER.
//
// Each call writes UTF-16 into the caller's buffer and returns the number of characters
// written including the terminator. With a buffer size of 0 nothing is written and the size
// needed is returned. On failure the result is 0 and the last error says why
// (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_FLAGS, ERROR_INVALID_PARAMETER).
//
// Values are formatted as given: no time zone is applied.
//
// The clock the times are shown in (12 or 24 hours) is the locale's unless SetClockChoice
// (locale_control.h) forces one: then the default time format and LOCALE_ITIME follow it.

#include "platform/types.h"

// ---- locale identifiers ----
constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Flag of dwFlags (date and time) and of LCTYPE: use the locale's own data. The user's
// overrides do not exist here, so it changes nothing.
constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000;

// The locale of the language the program's texts are in, as a POSIX name ("fr", "pt_BR"), so
// that dates read in that language when LC_ALL and LC_TIME name no locale; null or empty: none.
void SetTextLanguageLocale(const char* posixName);

// ---- GetDateFormatW flags ----
constexpr DWORD DATE_SHORTDATE = 0x00000001;
constexpr DWORD DATE_LONGDATE = 0x00000002;

// ---- GetTimeFormatW flags ----
constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001;
constexpr DWORD TIME_NOSECONDS = 0x00000002;
constexpr DWORD TIME_NOTIMEMARKER = 0x00000004;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008;

// ---- GetLocaleInfoW types ----
// First day of the week as a decimal digit: "0" = Monday ... "6" = Sunday.
constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x0000100C;
// The clock of the locale's times: "0" the 12-hour clock with a marker, "1" the 24-hour clock.
constexpr LCTYPE LOCALE_ITIME = 0x00000023;
// The markers of the morning (AM) and the afternoon (PM).
constexpr LCTYPE LOCALE_S1159 = 0x00000028;
constexpr LCTYPE LOCALE_S2359 = 0x00000029;

// Last-error code of an unsupported flag combination.
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// Formats date (the current local date when null; wDayOfWeek is ignored). Without a picture,
// flags choose DATE_SHORTDATE (the default) or DATE_LONGDATE; a picture and either flag together
// fail. Picture elements: d, dd (day), ddd, dddd (weekday name), M, MM (month), MMM, MMMM (month
// name), y, yy (year in century), yyyy (year), g, gg (era); text in single quotes is literal
// ('' is a quote); every other character is copied.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer, int bufferSize);

// Formats the time of time (the current local time when null). Without a picture the locale's
// time format is used. Picture elements: h, hh (12-hour), H, HH (24-hour), m, mm, s, ss, t
// (first character of the AM/PM marker), tt (marker); quotes as for dates. The TIME_* flags drop
// seconds, minutes and seconds, or the marker, or force the 24-hour clock, in both cases.
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int bufferSize);

// Supports LOCALE_IFIRSTDAYOFWEEK, LOCALE_ITIME, LOCALE_S1159 and LOCALE_S2359
// (LOCALE_NOUSEROVERRIDE may be or-ed in).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int bufferSize);
