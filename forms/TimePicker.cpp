#include "forms/TimePicker.h"

#include <algorithm>
#include <cstdlib>

#include "base/WideString.h"

namespace {

constexpr UINT kDigitFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kColonFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
constexpr int kEmpty = -1;
constexpr int kWheelNotch = 120;
// The 12-hour clock's digits: eight sevenths of their cell's width high, as on the 24-hour one.
constexpr int kDigitHeightPerCell = 8;
constexpr int kDigitCells = 4;
// The arrows: their half width and height as parts of the picker's height, and their gap from
// the cell's edge.
constexpr int kArrowPart = 14;
constexpr int kArrowGapPart = 22;

// Wraps in steps of 255, not 256: 200 + 100 gives 45, and -1 gives 254. The result stays within 0
// to 255.
int ShiftChannel(int value, int n) {
  int sum = value + n;
  while (sum >= 256) sum -= 255;
  while (sum < 0) sum += 255;
  return sum;
}

COLORREF GridColor(const InputFormColors& colors) { return ShiftColor(colors.colorItemText, 100); }

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// An hour of the 12-hour clock, 1 to 12.
int TwelveHour(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }

}  // namespace

COLORREF ShiftColor(COLORREF color, int n) {
  return RGB(ShiftChannel(GetRValue(color), n), ShiftChannel(GetGValue(color), n), ShiftChannel(GetBValue(color), n));
}

CTimePicker::~CTimePicker() = default;

void CTimePicker::SetMarkers(const CWideString& am, const CWideString& pm) {
  amMarker = am;
  pmMarker = pm;
}

void CTimePicker::SetTime(int newHour, int newMinute) {
  hour = newHour;
  minute = newMinute;
  typing = false;
  Repaint();
}

void CTimePicker::Repaint() {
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
  // Five cells are narrower than four: the digits keep the room they have beside each other on
  // the 24-hour clock.
  if (clock == PickerClock::twelveHour)
    logFont.lfHeight = std::min<LONG>(logFont.lfHeight, (r.right - r.left) / CellCount() * kDigitHeightPerCell / 7);
  digitFont.Reset(CreateFontIndirectW(&logFont));
  // The marker's cell is a digit's width; its two or more letters take a third of the height.
  logFont.lfHeight = (r.bottom - r.top) / 3;
  markerFont.Reset(CreateFontIndirectW(&logFont));
  return CTextBox::OnCreate(hwnd, wParam, lParam);
}

CWideString CTimePicker::GetShownDigits() const {
  CWideString digits;
  if (!typing) {
    digits.Format(u"%02i%02i", clock == PickerClock::twelveHour ? TwelveHour(hour) : hour, minute);
    return digits;
  }
  WCHAR cells[kDigitCells + 1] = {};
  for (int k = 0; k < kDigitCells; ++k) cells[k] = typed[k] == kEmpty ? u' ' : static_cast<WCHAR>(u'0' + typed[k]);
  return CWideString(cells);
}

void CTimePicker::DrawArrows(int cell, int cellWidth, int height) {
  const int half = std::max(2, height / kArrowPart);
  const int gap = std::max(1, height / kArrowGapPart);
  const int middle = cell * cellWidth + cellWidth / 2;
  const POINT up[] = {{middle - half, gap + half}, {middle + half, gap + half}, {middle, gap}};
  const int bottom = height - gap;
  const POINT down[] = {{middle - half, bottom - half}, {middle + half, bottom - half}, {middle, bottom}};
  surface.DrawPolygon(up, 3);
  surface.DrawPolygon(down, 3);
}

void CTimePicker::OnPaint(HDC) {
  const COLORREF grid = GridColor(colors);
  RECT client{};
  GetClientRect(GetHandle(), &client);
  const int cells = CellCount();
  const int cell = client.right / cells;
  const int width = GetWidth();
  const int height = GetHeight();

  surface.BeginOffscreen(SurfaceStart::cleared);
  surface.Fill(colors.colorItemBg);
  surface.SetBrushColor(grid);
  surface.SetPenStyle(PS_NULL);
  if (!Empty(highlight)) surface.DrawRect(highlight, RectFill::filled);
  for (int k = 0; k < cells; ++k) {
    // Once the keys are used, the arrows of the cell they step are drawn in the digits' colour.
    surface.SetBrushColor(keysUsed && k == selected ? colors.colorItemText : grid);
    DrawArrows(k, cell, client.bottom);
  }
  surface.SetPenStyle(PS_SOLID);
  surface.SetPenWidth(1);
  surface.SetPenColor(grid);
  surface.DrawLine(0, height / 2, width, height / 2);
  for (int k = 1; k < cells; ++k) surface.DrawLine(k * cell, 0, k * cell, height);
  const CWideString digits = GetShownDigits();
  const WCHAR* text = digits.GetText();
  for (int k = 0; k < kDigitCells && text[k]; ++k) {
    const RECT box{k * cell, 0, (k + 1) * cell, client.bottom};
    surface.DrawChar(box, text[k], colors.colorItemText, TRANSPARENT, 0, kDigitFormat, digitFont);
  }
  const int colonX = clock == PickerClock::twelveHour ? 2 * cell : width / 2;
  const RECT colon{colonX, 0, colonX, client.bottom};
  surface.DrawText(colon, u":", colors.colorItemText, TRANSPARENT, 0, kColonFormat, digitFont);
  if (clock == PickerClock::twelveHour) {
    const bool pm = typing ? typedPm : hour >= 12;
    const RECT box{kMarkerCell * cell, 0, client.right, client.bottom};
    surface.DrawText(box, (pm ? pmMarker : amMarker).GetText(), colors.colorItemText, TRANSPARENT, 0, kDigitFormat,
                     markerFont);
  }
  surface.PresentToWindow();
}

int CTimePicker::CellAt(int x) {
  RECT client{};
  GetClientRect(GetHandle(), &client);
  if (clock == PickerClock::twelveHour) return std::clamp(x / std::max(1, client.right / CellCount()), 0, kMarkerCell);
  // The boundaries themselves count as the minute units.
  const int width = GetWidth();
  if (x < width / 4) return 0;
  if (x > width / 4 && x < width / 2) return 1;
  if (x > width / 2 && x < width - width / 4) return 2;
  return 3;
}

void CTimePicker::Step(int cell, int step) {
  EndTyping();
  if (cell == kMarkerCell) {
    if (step != 0) hour = (hour + 12) % 24;
    return;
  }
  if (cell >= 2) {
    minute += cell == 2 ? 10 * step : step;
    // Each wraps on its own: 59 + 1 minute is 0, and the hour stays.
    if (minute < 0) minute = 59;
    if (minute >= 60) minute = 0;
    return;
  }
  const int amount = cell == 0 ? 10 * step : step;
  if (clock == PickerClock::twelveHour) {
    int twelve = TwelveHour(hour) + amount;
    while (twelve > 12) twelve -= 12;
    while (twelve < 1) twelve += 12;
    hour = twelve % 12 + (hour >= 12 ? 12 : 0);
    return;
  }
  hour += amount;
  if (hour < 0) hour = 23;
  if (hour > 23) hour = 0;
}

LRESULT CTimePicker::OnButtonDown(int button, int x, int y, WPARAM keyFlags) {
  // The finger (and the left button that stands for it); other buttons do nothing here.
  if (button != 0) return CTextBox::OnButtonDown(button, x, y, keyFlags);
  HWND self = GetHandle();
  RECT client{};
  GetClientRect(self, &client);
  const int cellWidth = client.right / CellCount();
  const int height = GetHeight();

  const int cell = CellAt(x);
  selected = cell;
  highlight = RECT{cell * cellWidth, client.top, (cell + 1) * cellWidth, client.bottom};
  if (cell == CellCount() - 1) highlight.right = GetWidth();
  int step = 0;
  if (y < height / 2) {
    step = 1;
    highlight.bottom = height / 2;
  } else if (y > height / 2) {
    step = -1;
    highlight.top = height / 2;
  }
  Redraw();
  Step(cell, step);

  highlight = RECT{};
  Sleep(kFlashMs);
  if (IsWindow(self)) Redraw();
  return 0;
}

LRESULT CTimePicker::OnMouseWheel(WORD, short delta, int x, int y) {
  if (delta == 0) return 0;
  POINT at{x, y};
  ScreenToClient(GetHandle(), &at);
  RECT client{};
  GetClientRect(GetHandle(), &client);
  const bool over = at.x >= 0 && at.y >= 0 && at.x < client.right && at.y < client.bottom;
  // A notch a step; a smooth wheel's part of a notch still one.
  const int notches = std::max(1, std::abs(delta) / kWheelNotch);
  const int cell = over ? CellAt(at.x) : selected;
  for (int i = 0; i < notches; ++i) Step(cell, delta > 0 ? 1 : -1);
  Repaint();
  return 0;
}

void CTimePicker::TypeDigit(int digit) {
  if (digit < 0 || digit > 9) return;
  if (!typing || typed[kDigitCells - 1] != kEmpty) {
    typed.fill(kEmpty);
    typedPm = hour >= 12;
    typing = true;
  }
  for (int k = 0; k < kDigitCells; ++k) {
    if (typed[k] != kEmpty) continue;
    typed[k] = digit;
    selected = k;
    break;
  }
  Repaint();
}

void CTimePicker::TypeChar(WCHAR character) {
  keysUsed = true;
  if (character >= u'0' && character <= u'9') TypeDigit(character - u'0');
  if (character == u'a' || character == u'A') TypeMarker(false);
  if (character == u'p' || character == u'P') TypeMarker(true);
}

bool CTimePicker::TakeKey(WPARAM virtualKey) {
  const bool wasUsed = keysUsed;
  keysUsed = true;
  switch (virtualKey) {
    case VK_BACK:
      Backspace();
      return true;
    case VK_UP:
      StepSelected(1);
      return true;
    case VK_DOWN:
      StepSelected(-1);
      return true;
    case VK_LEFT:
      MoveSelection(-1);
      return true;
    case VK_RIGHT:
      MoveSelection(1);
      return true;
    default:
      keysUsed = wasUsed;
      return false;
  }
}

void CTimePicker::OnChar(WCHAR character, LPARAM) { TypeChar(character); }

void CTimePicker::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  if (!TakeKey(virtualKey)) CTextBox::OnKeyDown(virtualKey, lParam);
}

void CTimePicker::TypeMarker(bool pm) {
  if (clock != PickerClock::twelveHour) return;
  if (typing)
    typedPm = pm;
  else if (pm != (hour >= 12))
    hour = (hour + 12) % 24;
  Repaint();
}

void CTimePicker::Backspace() {
  if (!typing) {
    const CWideString shown = GetShownDigits();
    for (int k = 0; k < kDigitCells; ++k) typed[k] = shown.GetText()[k] - u'0';
    typedPm = hour >= 12;
    typing = true;
  }
  for (int k = kDigitCells - 1; k >= 0; --k) {
    if (typed[k] == kEmpty) continue;
    typed[k] = kEmpty;
    selected = std::max(0, k - 1);
    break;
  }
  Repaint();
}

void CTimePicker::StepSelected(int step) {
  Step(selected, step);
  Repaint();
}

void CTimePicker::MoveSelection(int cells) {
  selected = ((selected + cells) % CellCount() + CellCount()) % CellCount();
  Repaint();
}

bool CTimePicker::TypedTime(int* outHour, int* outMinute) const {
  auto digit = [&](int k) { return typed[k] == kEmpty ? 0 : typed[k]; };
  const int h = digit(0) * 10 + digit(1);
  const int m = digit(2) * 10 + digit(3);
  if (m > 59) return false;
  if (clock == PickerClock::twelveHour) {
    if (h < 1 || h > 12) return false;
    *outHour = h % 12 + (typedPm ? 12 : 0);
  } else {
    if (h > 23) return false;
    *outHour = h;
  }
  *outMinute = m;
  return true;
}

void CTimePicker::EndTyping() {
  if (!typing) return;
  typing = false;
  int h = 0;
  int m = 0;
  if (!TypedTime(&h, &m)) return;
  hour = h;
  minute = m;
}

bool CTimePicker::Finish() {
  if (!typing) return true;
  int h = 0;
  int m = 0;
  if (TypedTime(&h, &m)) {
    EndTyping();
    Repaint();
    return true;
  }
  HWND self = GetHandle();
  RECT client{};
  GetClientRect(self, &client);
  for (bool on : {true, false, true, false}) {
    highlight = on ? client : RECT{};
    Repaint();
    Sleep(kInvalidFlashMs);
    if (!IsWindow(self)) break;
  }
  return false;
}
