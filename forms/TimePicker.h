#pragma once
// CTimePicker: a time of day as four large digits in four cells (hour tens, hour units, minute
// tens, minute units). A tap on the upper half of a cell raises that digit's place, on the
// lower half lowers it; hours and minutes wrap on their own, without carrying into each other.
// The tapped half cell flashes in the grid colour for 75 ms.

#include "forms/FormSkin.h"
#include "gfx/OwnedObject.h"
#include "platform/win32.h"
#include "ui/TextBox.h"

// Each of red, green and blue plus n, brought back into 0..255 by steps of 255.
COLORREF ShiftColor(COLORREF color, int n);

class CTimePicker : public CTextBox {
 public:
  static constexpr DWORD kFlashMs = 75;

  // The colours outlive the picker.
  explicit CTimePicker(const InputFormColors& formColors) : colors(formColors) {}
  ~CTimePicker() override;

  // Repaints at once when the window exists.
  void SetTime(int hour, int minute);
  void GetTime(int* hour, int* minute) const;
  // The half cell being flashed (client coordinates), empty outside a tap.
  const RECT& GetHighlight() const { return highlight; }
  // Made when the window is created, deleted with the picker.
  HFONT GetDigitFont() const { return digitFont; }

  void OnPaint(HDC dc) override;
  LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnButtonDown(int button, int x, int y, WPARAM keyFlags) override;

 private:
  int hour = 0;
  int minute = 0;
  RECT highlight{};
  COwnedFont digitFont;
  const InputFormColors& colors;
};
