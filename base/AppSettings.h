#pragma once
// The layout scale of a screen, and the clock setting's reading (the reminder program reads it
// the same way as the calendar). The main window takes the scale of its screen and hands it to
// the forms (in their FormContext), the calendar and the status strip; every length of the
// windows is scaled by it.

#include <cstdint>

#include "platform/locale/locale_control.h"

// The timeFormat setting: "12" or "24" forces that clock, anything else ("auto") keeps the
// locale's.
ClockChoice ParseClockChoice(const char* value);

// The layout factor of a screen, in halves: 240 pixels wide is 1, 480 is 2, 720 is 3, in half
// steps between and beyond, never below 1. A landscape screen counts its height, the width it
// has when turned upright, so that a form as tall as the screen still holds its rows.
int LayoutHalvesForScreen(int width, int height);

// The layout of one screen; the default is the small screen's, where lengths stay as given.
struct LayoutScale {
  bool hiRes = false;        // the screen is 480 pixels wide or more
  int32_t layoutHalves = 2;  // the layout factor in halves: 2 is the small screen's 1, 4 is 2

  // hiRes and the layout factor for a screen of that size.
  static LayoutScale ForScreen(int width, int height);
  // n times the layout factor, halves rounded away from zero: 2n on the 480-wide screen, n on
  // the 240-wide one.
  int ScaleForScreen(int n) const;
};
