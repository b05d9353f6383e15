#include "app/AboutBox.h"

#include "base/AppSettings.h"
#include "gfx/Surface.h"

namespace {

constexpr int kProgramIcon = 104;
constexpr const WCHAR* kAboutText = u"Pelmora v" PELMORA_VERSION;
constexpr COLORREF kBackground = 0x404040;
constexpr COLORREF kTextColor = 0x000000;
constexpr int kIconTop = 2;
constexpr int kIconHalfWidth = 24;
constexpr int kTextTop = 56;

}  // namespace

CAboutBox::CAboutBox() = default;

CAboutBox::~CAboutBox() = default;

LRESULT CAboutBox::OnInitDialog(HWND dialog) {
  PlaceBelowScreen();
  return CSlideForm::OnInitDialog(dialog);
}

void CAboutBox::SlideIn() { Slide(); }

LRESULT CAboutBox::OnEraseBkgnd(HDC) { return 1; }

void CAboutBox::OnPaint(HDC dc) {
  CSurface surface;
  surface.BindToDC(GetHandle(), dc, 0xFFFFFF);
  surface.BeginDraw(false);
  surface.Fill(kBackground);
  RECT r = surface.rect;
  const int centreX = (r.left + r.right) / 2;
  // The icon comes at the screen's scale (96 pixels on wide screens), so its place and the
  // text's scale with it.
  if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon))) {
    surface.DrawIcon(centreX - ScaleForScreen(kIconHalfWidth), kIconTop, icon);
    DestroyIcon(icon);
  }
  r.top += ScaleForScreen(kTextTop);
  surface.DrawText(r, kAboutText, kTextColor, TRANSPARENT, 0, DT_WORDBREAK | DT_CENTER, nullptr);
  surface.Present();
}

LRESULT CAboutBox::OnButtonUp(int, int, int, WPARAM) {
  EndModal(IDOK);
  return 0;
}

void CAboutBox::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  switch (virtualKey) {
    case VK_RETURN:
      EndModal(IDOK);
      return;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      return;
    default:
      CSlideForm::OnKeyDown(virtualKey, lParam);
      return;
  }
}
