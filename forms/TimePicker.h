#pragma once
// CTimePicker: a time of day as four large digits in four cells (hour tens, hour units, minute
// tens, minute units), and on a 12-hour clock a fifth cell with the AM/PM marker. A tap on the
// upper half of a cell raises that digit's place, on the lower half lowers it (a small arrow in
// each half says so); hours and minutes wrap on their own, without carrying into each other,
// and the marker cell switches between AM and PM. The tapped half cell flashes in the grid
// colour for 75 ms.
//
// The keyboard and the wheel work it too: typed digits fill the cells from the left, Backspace
// clears the last one filled, Up/Down step the selected cell and the wheel the cell under the
// pointer; once a key has been used, the selected cell's arrows stand out. A typed time is taken
// by Finish; a tap, a step or the wheel ends the typing first,
// keeping a typed time that exists and dropping one that does not.

#include <array>

#include "forms/FormSkin.h"
#include "gfx/OwnedObject.h"
#include "platform/win32.h"
#include "ui/TextBox.h"

// Each of red, green and blue plus n, brought back into 0..255 by steps of 255.
COLORREF ShiftColor(COLORREF color, int n);

// How the picker shows the hour.
enum class PickerClock { twentyFourHour, twelveHour };

class CTimePicker : public CTextBox {
 public:
  static constexpr DWORD kFlashMs = 75;
  // The cells' flash when a typed time does not exist: on, off, on, off.
  static constexpr DWORD kInvalidFlashMs = 100;
  static constexpr int kMarkerCell = 4;

  // The colours outlive the picker.
  explicit CTimePicker(const InputFormColors& formColors) : colors(formColors) {}
  ~CTimePicker() override;

  // Before the window is made.
  void SetClock(PickerClock shown) { clock = shown; }
  PickerClock GetClock() const { return clock; }
  // The AM and PM markers of the 12-hour clock.
  void SetMarkers(const CWideString& am, const CWideString& pm);

  // Repaints at once when the window exists; ends any typing.
  void SetTime(int hour, int minute);
  // The time last taken (0-23, 0-59); a time being typed counts only after Finish.
  void GetTime(int* hour, int* minute) const;
  // The half cell being flashed (client coordinates), empty outside a tap.
  const RECT& GetHighlight() const { return highlight; }
  // Made when the window is created, deleted with the picker.
  HFONT GetDigitFont() const { return digitFont; }

  // ---- the keyboard and the wheel ----
  // A digit typed into the next empty cell; after four, a new time begins.
  void TypeDigit(int digit);
  // AM or PM typed on the 12-hour clock.
  void TypeMarker(bool pm);
  // Clears the last cell filled (the minute units when nothing was typed).
  void Backspace();
  // A typed character: a digit, or on the 12-hour clock a or p for the marker; others do nothing.
  void TypeChar(WCHAR character);
  // Backspace, Up, Down, Left and Right; false for any other key.
  bool TakeKey(WPARAM virtualKey);
  // Steps the selected cell up (+1) or down (-1).
  void StepSelected(int step);
  // The selection one cell to the left (-1) or right (+1), round.
  void MoveSelection(int cells);
  int GetSelectedCell() const { return selected; }
  // Takes a typed time (empty cells read as 0). False, with the cells flashed and the typing
  // kept for correction, when it does not exist.
  bool Finish();
  // The cells as shown: one character each, a space for a cell cleared by typing.
  CWideString GetShownDigits() const;
  bool IsTyping() const { return typing; }

  void OnPaint(HDC dc) override;
  LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnButtonDown(int button, int x, int y, WPARAM keyFlags) override;
  // Screen coordinates, as the message brings them; away from the picker the selected cell.
  LRESULT OnMouseWheel(WORD keyFlags, short delta, int x, int y) override;
  void OnChar(WCHAR character, LPARAM lParam) override;
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;

 private:
  int CellCount() const { return clock == PickerClock::twelveHour ? 5 : 4; }
  int CellAt(int x);
  void Step(int cell, int step);
  void EndTyping();
  void Repaint();
  bool TypedTime(int* hour, int* minute) const;
  void DrawArrows(int cell, int cellWidth, int height);

  int hour = 0;
  int minute = 0;
  PickerClock clock = PickerClock::twentyFourHour;
  CWideString amMarker;  // the locale's, from the form
  CWideString pmMarker;
  bool typing = false;
  std::array<int, 4> typed{};  // -1: empty
  bool typedPm = false;
  int selected = 1;  // the hour units
  bool keysUsed = false;  // the selection is shown once a key has been used
  RECT highlight{};
  COwnedFont digitFont;
  const InputFormColors& colors;
  COwnedFont markerFont;
};
