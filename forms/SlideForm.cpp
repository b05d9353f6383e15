#include "forms/SlideForm.h"

#include "base/AppSettings.h"
#include "forms/SlideLaw.h"
#include "platform/shell/shell.h"

CSlideForm::CSlideForm() = default;

CSlideForm::~CSlideForm() = default;

LRESULT CSlideForm::OnInitDialog(HWND dialog) {
  SetTimer(dialog, kSlideTimer, kSlideDelayMs, nullptr);
  return CWindow::OnInitDialog(dialog);
}

void CSlideForm::OnTimer(UINT_PTR id) {
  if (id != kSlideTimer) {
    CWindow::OnTimer(id);
    return;
  }
  KillTimer(GetHandle(), kSlideTimer);
  SlideIn();
}

LRESULT CSlideForm::OnActivate(WORD state, WORD minimized, LPARAM lParam) {
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    HWND mainWindow = AppSettings.mainWindowHandle;
    // A null handle would invalidate every window.
    if (mainWindow && IsWindow(mainWindow)) {
      InvalidateRect(mainWindow, nullptr, TRUE);
      UpdateWindow(mainWindow);
    }
    const DWORD flags = AppSettings.ownStatusBar ? (SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON) : SHFS_HIDESIPBUTTON;
    SHFullScreen(GetHandle(), flags);
  }
  return CWindow::OnActivate(state, minimized, lParam);
}

INT_PTR CSlideForm::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE) return OnActivate(LOWORD(wParam), HIWORD(wParam), lParam);
  return CWindow::DialogProc(dialog, message, wParam, lParam);
}

void CSlideForm::SlideIn() {}

void CSlideForm::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  if (virtualKey == VK_ESCAPE) {
    Cancel();
    return;
  }
  CWindow::OnKeyDown(virtualKey, lParam);
}

void CSlideForm::Cancel() { EndModal(IDCANCEL); }

void CSlideForm::PlaceBelowScreen() {
  const int width = GetDeviceCaps(nullptr, HORZRES);
  const int height = GetDeviceCaps(nullptr, VERTRES);
  MoveWindow(GetHandle(), 0, height, width, height - AppSettings.taskBarHeight, TRUE);
}

void CSlideForm::Slide() { SlideTo(AppSettings.taskBarHeight, SlideMotion::animated); }

void CSlideForm::SlideTo(int target, SlideMotion motion) {
  HWND form = GetHandle();
  const int screenHeight = GetDeviceCaps(nullptr, VERTRES);
  for (;;) {
    RECT r{};
    if (!GetWindowRect(form, &r)) return;
    const int step = motion == SlideMotion::animated
                         ? SlideStep(r.top, target, screenHeight, AppSettings.formSlideSpeed)
                         : r.top - target;
    if (step <= 0) return;
    MoveWindow(form, r.left, r.top - step, r.right - r.left, r.bottom - r.top, TRUE);
    UpdateWindow(form);
  }
}
