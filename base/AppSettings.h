#pragma once
// The process-wide settings that the start-up writes once and every window reads, and the
// shared skin colours of the menus and forms. Plain data, so that every folder can read them.

#include <atomic>
#include <cstdint>

#include "base/WideString.h"
#include "platform/locale/locale_control.h"
#include "platform/types.h"

constexpr int kCalendarColorCount = 14;

constexpr int32_t kNoDefaultReminder = -1;

struct AppSettingsRecord {
  bool hiRes = false;  // the screen is 480 pixels wide or more
  int32_t layoutHalves = 2;  // the layout factor in halves: 2 is the small screen's 1, 4 is 2
  int32_t animationSpeed = 8;
  int32_t showWeekNumber = 0;
  bool ownStatusBar = false;
  int32_t taskBarHeight = 0;
  double formSlideSpeed = 0.9;
  // A new timed appointment's length; 0 ends it at its start.
  int32_t defaultDurationMinutes = 60;
  // A new appointment's reminder, minutes before its start; kNoDefaultReminder for none.
  int32_t defaultReminderMinutes = kNoDefaultReminder;
  HWND mainWindowHandle = nullptr;
  // The day view's text colour exactly as the skin wrote it; it goes into markup unparsed.
  CWideString detailTextColor{u"#000000"};
  COLORREF calendarColors[kCalendarColorCount] = {};
};

// Written by the main window's creation only.
extern AppSettingsRecord AppSettings;

// The timeFormat setting: "12" or "24" forces that clock, anything else ("auto") keeps the
// locale's.
ClockChoice ParseClockChoice(const char* value);

// The layout factor of a screen, in halves: 240 pixels wide is 1, 480 is 2, 720 is 3, in half
// steps between and beyond, never below 1. A landscape screen counts its height, the width it
// has when turned upright, so that a form as tall as the screen still holds its rows.
int LayoutHalvesForScreen(int width, int height);
// hiRes and the layout factor for a screen of that size.
void SetScreenLayout(int width, int height);

// n times the layout factor, halves rounded away from zero: 2n on the 480-wide screen, n on
// the 240-wide one.
int ScaleForScreen(int n);

// Skin section styles.contextmenu: the pop-up menu form.
struct ContextMenuColors {
  COLORREF colorBorder = 0x000000;
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorText = 0x000000;
  COLORREF colorTextSelected = 0xFFFFFF;
  COLORREF colorSelectionMark = 0xFF0000;
};

// Skin section styles.detailview: the day view. Its colorText is AppSettings.detailTextColor.
struct DetailViewColors {
  COLORREF colorBorder = 0x000000;
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorBg2 = 0xC0C0C0;
  COLORREF colorSelectionMark = 0xFF0000;
  COLORREF colorDateHeaderBg = 0x000000;
  COLORREF colorDateHeaderText = 0xFFFFFF;
};

// Skin section styles.addmodifyform: the appointment and task forms.
struct AddModifyFormColors {
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorBg2 = 0xC0C0C0;
  COLORREF colorText = 0x000000;
  COLORREF colorTextSel = 0xFFFFFF;
  COLORREF colorBgSel = 0xFF0000;
  COLORREF colorHeaderBg = 0x5C5C5C;
  COLORREF colorHeaderText = 0xFFFFFF;
  COLORREF colorButtonBg = 0xFFFFFF;
  COLORREF colorButtonText = 0x000000;
};

// Skin section styles.inputforms: the text, time and date input forms.
struct InputFormColors {
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorItemBg = 0xFFFFFF;
  COLORREF colorItemText = 0x000000;
  COLORREF colorButtonBg = 0xFFFFFF;
  COLORREF colorButtonText = 0x000000;
};

struct SkinColors {
  ContextMenuColors contextMenu;
  DetailViewColors detailView;
  AddModifyFormColors addModifyForm;
  InputFormColors inputForms;
};

// Written by the main window's creation only; the forms read it when they paint.
extern SkinColors skinColors;

// Shared with the key poller thread: it runs while keyPollRunning is true and notes the
// foreground window in foregroundForm.
extern std::atomic<bool> keyPollRunning;
extern std::atomic<HWND> foregroundForm;
