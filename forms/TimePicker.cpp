#include "forms/TimePicker.h"

#include <algorithm>

#include "base/WideString.h"

namespace {

constexpr UINT kDigitFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kColonFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;

int ShiftChannel(int value, int n) {
  int sum = value + n;
  while (sum >= 256) sum -= 255;
  while (sum < 0) sum += 255;
  return sum;
}

COLORREF GridColor(const InputFormColors& colors) { return ShiftColor(colors.colorItemText, 100); }

}  // namespace

COLORREF ShiftColor(COLORREF color, int n) {
  return RGB(ShiftChannel(GetRValue(color), n), ShiftChannel(GetGValue(color), n), ShiftChannel(GetBValue(color), n));
}

CTimePicker::~CTimePicker() = default;

void CTimePicker::SetTime(int newHour, int newMinute) {
  hour = newHour;
  minute = newMinute;
  if (IsWindow(GetHandle())) Redraw();
}

void CTimePicker::GetTime(int* outHour, int* outMinute) const {
  if (outHour) *outHour = hour;
  if (outMinute) *outMinute = minute;
}

LRESULT CTimePicker::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  LOGFONTW logFont{};
  logFont.lfWeight = FW_SEMIBOLD;
  logFont.lfHeight = static_cast<LONG>(0.75 * std::min(r.right - r.left, r.bottom - r.top));
  digitFont.Reset(CreateFontIndirectW(&logFont));
  return CTextBox::OnCreate(hwnd, wParam, lParam);
}

void CTimePicker::OnPaint(HDC) {
  const COLORREF grid = GridColor(colors);
  RECT client{};
  GetClientRect(GetHandle(), &client);
  const int cell = client.right / 4;
  const int width = GetWidth();
  const int height = GetHeight();

  surface.BeginOffscreen(SurfaceStart::cleared);
  surface.Fill(colors.colorItemBg);
  CWideString digits;
  digits.Format(u"%02i%02i", hour, minute);
  if (highlight.right > highlight.left && highlight.bottom > highlight.top) {
    surface.SetBrushColor(grid);
    surface.SetPenStyle(PS_NULL);
    surface.DrawRect(highlight, RectFill::filled);
  }
  surface.SetPenStyle(PS_SOLID);
  surface.SetPenWidth(1);
  surface.SetPenColor(grid);
  surface.DrawLine(0, height / 2, width, height / 2);
  for (int k = 1; k <= 3; ++k) surface.DrawLine(k * cell, 0, k * cell, height);
  const WCHAR* text = digits.GetText();
  for (int k = 0; k < 4 && text[k]; ++k) {
    const RECT box{k * cell, 0, (k + 1) * cell, client.bottom};
    surface.DrawChar(box, text[k], colors.colorItemText, TRANSPARENT, 0, kDigitFormat, digitFont);
  }
  const RECT colon{width / 2, 0, width / 2, client.bottom};
  surface.DrawText(colon, u":", colors.colorItemText, TRANSPARENT, 0, kColonFormat, digitFont);
  surface.PresentToWindow();
}

LRESULT CTimePicker::OnButtonDown(int button, int x, int y, WPARAM keyFlags) {
  // The finger (and the left button that stands for it); other buttons do nothing here.
  if (button != 0) return CTextBox::OnButtonDown(button, x, y, keyFlags);
  HWND self = GetHandle();
  RECT client{};
  GetClientRect(self, &client);
  const int cell = client.right / 4;
  const int width = GetWidth();
  const int height = GetHeight();

  highlight = client;
  highlight.right = client.right / 4;
  int step = 0;
  if (y < height / 2) {
    step = 1;
    highlight.bottom = height / 2;
  } else if (y > height / 2) {
    step = -1;
    highlight.top = height / 2;
  }
  auto moveRight = [&](int cells) {
    highlight.left += cells * cell;
    highlight.right += cells * cell;
  };
  int* place = &minute;
  int amount = step;
  if (x < width / 4) {
    place = &hour;
    amount = 10 * step;
  } else if (x > width / 4 && x < width / 2) {
    moveRight(1);
    place = &hour;
  } else if (x > width / 2 && x < width - width / 4) {
    moveRight(2);
    amount = 10 * step;
  } else {
    moveRight(3);
    highlight.right = width;
  }
  Redraw();
  *place += amount;
  // Each wraps on its own: 23 + 1 hour is 0, 59 + 1 minute is 0, neither carries over.
  if (hour < 0) hour = 23;
  if (hour > 23) hour = 0;
  if (minute < 0) minute = 59;
  if (minute >= 60) minute = 0;

  highlight = RECT{};
  Sleep(kFlashMs);
  if (IsWindow(self)) Redraw();
  return 0;
}
