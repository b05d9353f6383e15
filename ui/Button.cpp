/*
 * Turns a press and its release into one command for the parent. The press takes the capture and
 * sets pressed, which the later handlers and the painting read. Moving too far or losing the
 * capture clears it, and the release posts only while it is still set.
 */
#include "ui/Button.h"

#include <algorithm>
#include <cstdlib>

HWND CButtonCtrl::Create(HWND parent, const CWideString& caption, int x, int y, int width, int height, UINT id) {
  commandId = id;
  text = caption;
  alignFlags = kCentredSingleLine;
  return CTextBox::Create(parent, x, y, width, height, ControlBorder::none);
}

LRESULT CButtonCtrl::OnButtonDown(int, int x, int y, WPARAM) {
  SetCapture(GetHandle());
  pressX = x;
  pressY = y;
  pressed = true;
  Redraw();
  return 1;
}

void CButtonCtrl::OnMouseMove(int x, int y, WPARAM) {
  if (!pressed) return;
  const int threshold = std::min(GetWidth(), GetHeight()) / 2;
  // For 100 by 40 the limit is 20, so 12 across plus 8 down cancels.
  if (std::abs(x - pressX) + std::abs(y - pressY) >= threshold) {
    pressed = false;
    Redraw();
  }
}

LRESULT CButtonCtrl::OnButtonUp(int, int, int, WPARAM) {
  HWND window = GetHandle();
  // Tested before ReleaseCapture, which sends WM_CAPTURECHANGED and so clears pressed.
  if (pressed) {
    PostMessageW(GetParent(window), WM_COMMAND, static_cast<WPARAM>(commandId) * 65537,
                 reinterpret_cast<LPARAM>(window));
  }
  ReleaseCapture();
  pressed = false;
  Redraw();
  return 1;
}

void CButtonCtrl::OnCaptureChanged(LPARAM) {
  pressed = false;
  Redraw();
}

void CButtonCtrl::OnPaint(HDC) {
  const COLORREF fill = pressed ? foreColor : backColor;
  const COLORREF ink = pressed ? backColor : foreColor;
  surface.BeginOffscreen(SurfaceStart::cleared);
  surface.Fill(fill);
  surface.SetPenColor(ink);
  surface.DrawRect(textRect.left, textRect.top, textRect.right - 2, textRect.bottom - 2, RectFill::outline);
  DrawCaption(ink);
  surface.PresentToWindow();
}
