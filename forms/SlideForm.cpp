#include "forms/SlideForm.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "forms/SlideLaw.h"
#include "platform/shell/shell.h"

CSlideForm::CSlideForm(const FormContext& formContext) : context(formContext) {}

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
  // A window timer repeats until killed, so without this SlideIn would run again.
  KillTimer(GetHandle(), kSlideTimer);
  SlideIn();
}

LRESULT CSlideForm::OnActivate(WORD state, WORD minimized, LPARAM lParam) {
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    HWND mainWindow = context.mainWindow;
    // A null handle would invalidate every window.
    if (mainWindow && IsWindow(mainWindow)) {
      InvalidateRect(mainWindow, nullptr, TRUE);
      UpdateWindow(mainWindow);
    }
    const DWORD flags = context.ownStatusBar ? (SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON) : SHFS_HIDESIPBUTTON;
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
  MoveWindow(GetHandle(), 0, height, width, height - context.taskBarHeight, TRUE);
}

void CSlideForm::Slide() { SlideTo(context.taskBarHeight, SlideMotion::animated); }

void CSlideForm::SlideTo(int target, SlideMotion motion) {
  HWND form = GetHandle();
  RECT r{};
  if (!GetWindowRect(form, &r) || r.top <= target) return;
  if (motion == SlideMotion::immediate) {
    MoveWindow(form, r.left, target, r.right - r.left, r.bottom - r.top, TRUE);
    UpdateWindow(form);
    return;
  }
  const std::vector<int> tops = SlidePositions(r.top, target, GetDeviceCaps(nullptr, VERTRES), context.formSlideSpeed);
  const int count = static_cast<int>(tops.size());
  // Position i of n falls at i / n of the slide's time; a frame shows the last one due, so those
  // falling within one refresh are passed over. A clock that stands still (or a display slower
  // than the slide) still shows one more position per frame.
  // The last position is due one refresh before the end, so that it has been shown by then.
  const double duration = std::min(count * kNominalRefreshMs, kLongestSlideMs - kNominalRefreshMs);
  const DWORD start = GetTickCount();
  int shown = 0;
  while (shown < count) {
    const double elapsed = static_cast<double>(GetTickCount() - start);
    const int due = static_cast<int>(std::ceil(elapsed / duration * count));
    shown = std::max(shown + 1, std::min(due, count));
    if (!GetWindowRect(form, &r)) return;
    MoveWindow(form, r.left, tops[shown - 1], r.right - r.left, r.bottom - r.top, TRUE);
    UpdateWindow(form);
  }
}
