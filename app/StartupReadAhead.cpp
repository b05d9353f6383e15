/*
 * Runs font setup and the store read as two async tasks filling one shared result; Start launches
 * both, Take waits for both and moves the result out.
 */
#include "app/StartupReadAhead.h"

#include <utility>

#include "app/DisplaySetup.h"
#include "calendar/CalendarCtrl.h"
#include "platform/win32.h"

CStartupReadAhead::~CStartupReadAhead() {
  if (fonts.valid()) fonts.wait();
  if (store.valid()) store.wait();
}

void CStartupReadAhead::Start(int year, int month) {
  if (fonts.valid() || store.valid()) return;
  if (year == 0 || month < 1 || month > 12) {
    // Today, as the calendar takes it when it is given no date.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    year = now.wYear;
    month = now.wMonth;
  }
  // Set before the launch because the store task reads both from result, through this, on its own
  // thread.
  result.year = year;
  result.month = month;
  fonts = std::async(std::launch::async, UseShippedFonts);
  store = std::async(std::launch::async, [this] {
    result.session = std::make_unique<CPimSession>();
    CCalendarCtrl::ReadMonthItems(*result.session, result.year, result.month, result.appointments, result.tasks);
  });
}

StartupReadAheadResult CStartupReadAhead::Take() {
  if (fonts.valid()) fonts.get();
  if (store.valid()) store.get();
  return std::move(result);
}
