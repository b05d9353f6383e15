#include "ui/TextBox.h"

namespace {
constexpr LPCWSTR kClassName = u"CF:TEXTBOX";
constexpr UINT kClassStyle = 128;
constexpr COLORREF kSurfaceBackground = 0xFFFFFF;
}  // namespace

CTextBox::~CTextBox() = default;

HWND CTextBox::Create(HWND parent, int x, int y, int width, int height, ControlBorder border) {
  const DWORD style = WS_CHILD | WS_VISIBLE | (border == ControlBorder::line ? WS_BORDER : 0);
  HWND window = CWindow::Create(parent, kClassName, style, nullptr, x, y, width, height, nullptr, kClassStyle);
  GetClientRect(window, &textRect);
  ShowWindow(window, SW_SHOW);
  if (fontHeight == 0) fontHeight = height - 4;
  surface.BindToWindow(window, kSurfaceBackground);
  return window;
}

void CTextBox::SetText(const CWideString& value) {
  text = value;
  InvalidateRect(GetHandle(), nullptr, FALSE);
}

void CTextBox::SetBackColor(COLORREF color) {
  backColor = color;
  Redraw();
}

void CTextBox::SetForeColor(COLORREF color) {
  foreColor = color;
  Redraw();
}

void CTextBox::SetFontHeight(int height) {
  fontHeight = height;
  MakeFont();
  Redraw();
}

void CTextBox::SetFontWeight(int weight) {
  fontWeight = weight;
  MakeFont();
}

void CTextBox::MakeFont() {
  LOGFONTW logFont{};
  logFont.lfHeight = fontHeight;
  logFont.lfWeight = fontWeight;
  logFont.lfQuality = CLEARTYPE_QUALITY;
  logFont.lfPitchAndFamily = 0x50;
  lstrcpynW(logFont.lfFaceName, u"Tahoma", LF_FACESIZE);
  font.Reset(CreateFontIndirectW(&logFont));
}

void CTextBox::DrawCaption(COLORREF color) {
  if (!font) MakeFont();
  const RECT rect{textRect.left + 2, textRect.top + 2, textRect.right - 2, textRect.bottom - 2};
  const UINT format = DT_NOCLIP | (noVerticalCentre ? 0 : DT_VCENTER) | alignFlags;
  if (ellipsis) {
    surface.DrawTextEllipsis(rect, text.GetText(), color, TRANSPARENT, 0, format, font);
  } else {
    surface.DrawText(rect, text.GetText(), color, TRANSPARENT, 0, format, font);
  }
}

void CTextBox::OnPaint(HDC) {
  surface.BeginOffscreen(SurfaceStart::cleared);
  surface.Fill(backColor);
  DrawCaption(foreColor);
  surface.PresentToWindow();
}

// Nonzero tells Windows the background is done, so nothing flashes before OnPaint covers the
// window.
LRESULT CTextBox::OnEraseBkgnd(HDC) { return 1; }
