#pragma once
// FormContext: what the forms read of the program's settings. The main window builds it from
// config.ini, the skin, the language file and the screen, and hands it to every form it opens; a
// form hands its own on to the forms it opens over itself. The language table and the scale of
// lengths come in it too: a form asks its context for Translate and ScaleForScreen.

#include <cstdint>
#include <initializer_list>

#include "base/AppSettings.h"
#include "base/Language.h"
#include "base/WideString.h"
#include "forms/FormSkin.h"
#include "platform/types.h"

constexpr int kCalendarColorCount = 14;

constexpr int32_t kNoDefaultReminder = -1;

struct FormContext {
  // The texts, owned by whoever built the context; keys are their own text until one is given.
  const CLanguage* language = &CLanguage::Untranslated();
  // The screen's layout: lengths are the small screen's, scaled by it.
  LayoutScale scale;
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

  CWideString Translate(const char* key) const { return language->Translate(key); }
  CWideString TranslateWith(const char* key, std::initializer_list<const WCHAR*> values) const {
    return language->TranslateWith(key, values);
  }
  CWideString TranslateCount(int64_t count, const char* singular, const char* plural) const {
    return language->TranslateCount(count, singular, plural);
  }
  int ScaleForScreen(int n) const { return scale.ScaleForScreen(n); }
};
