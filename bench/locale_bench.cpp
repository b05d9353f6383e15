// Cost of the locale calls that the day view and the forms make per entry and per paint.

#include <benchmark/benchmark.h>

#include "platform/locale/locale.h"
#include "platform/locale/locale_control.h"

namespace {

// A fixed afternoon time, 5 March 2008 at 14:05, keeps the runs comparable. The fields not set,
// among them the weekday and the seconds, stay zero.
SYSTEMTIME Sample() {
  SYSTEMTIME t{};
  t.wYear = 2008;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = 14;
  t.wMinute = 5;
  return t;
}

void BM_ShortDate(benchmark::State& state) {
  // Set before the loop so that the switch is not timed, and set in each benchmark so that the
  // result does not depend on which one ran before.
  SetUserLocaleName("de_DE.UTF-8");
  const SYSTEMTIME t = Sample();
  WCHAR buffer[64];
  for (auto _ : state)
    benchmark::DoNotOptimize(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buffer, 64));
}
BENCHMARK(BM_ShortDate);

void BM_MonthNamePicture(benchmark::State& state) {
  SetUserLocaleName("de_DE.UTF-8");
  const SYSTEMTIME t = Sample();
  WCHAR buffer[64];
  // The flags are 0 because a format picture replaces the predefined formats and cannot be
  // combined with DATE_SHORTDATE.
  for (auto _ : state) benchmark::DoNotOptimize(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, u"MMMM", buffer, 64));
}
BENCHMARK(BM_MonthNamePicture);

void BM_TimeNoSeconds(benchmark::State& state) {
  SetUserLocaleName("en_US.UTF-8");
  const SYSTEMTIME t = Sample();
  WCHAR buffer[64];
  for (auto _ : state)
    benchmark::DoNotOptimize(GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, buffer, 64));
}
BENCHMARK(BM_TimeNoSeconds);

void BM_FirstDayOfWeek(benchmark::State& state) {
  SetUserLocaleName("en_US.UTF-8");
  WCHAR buffer[16];
  for (auto _ : state)
    benchmark::DoNotOptimize(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, buffer, 16));
}
BENCHMARK(BM_FirstDayOfWeek);

}  // namespace
