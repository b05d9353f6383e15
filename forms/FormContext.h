#pragma once
// FormContext: what the forms read of the program's settings. The main window builds it from
// config.ini, the skin and the screen, and hands it to every form it opens; a form hands its own
// on to the forms it opens over itself. The scale of lengths (ScaleForScreen) and the language
// table (Translate) are still read process-wide.

#include <cstdint>

#include "base/WideString.h"
#include "forms/FormSkin.h"
#include "platform/types.h"

constexpr int kCalendarColorCount = 14;

constexpr int32_t kNoDefaultReminder = -1;

struct FormContext {
  SkinColors skin;
  // The day view's text colour exactly as the skin wrote it; it goes into markup unparsed.
  CWideString detailTextColor{u"#000000"};
  // The month grid as the main window shows it, for the calendar of the date form: its colours,
  // the steps of a slide, and whether week numbers show (non-zero).
  COLORREF calendarColors[kCalendarColorCount] = {};
  int32_t animationSpeed = 8;
  int32_t showWeekNumber = 0;
  // The own status strip replaces the task bar; the forms keep it hidden too.
  bool ownStatusBar = false;
  // The forms slide to this line below the top of the screen.
  int32_t taskBarHeight = 0;
  double formSlideSpeed = 0.9;
  // A new timed appointment's length; 0 ends it at its start.
  int32_t defaultDurationMinutes = 60;
  // A new appointment's reminder, minutes before its start; kNoDefaultReminder for none.
  int32_t defaultReminderMinutes = kNoDefaultReminder;
  // Repainted when a form becomes active, so that nothing of an earlier form stays behind it.
  HWND mainWindow = nullptr;
};
