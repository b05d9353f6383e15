/*
 * Window tests derive from the fixture, create windows through its helpers and then read the
 * shared records. The window procedure fills the message log and paint counts, and takes each
 * window's colour from a map the helpers fill. These records are global, so they outlive a test
 * and SetUp empties them.
 */
#pragma once
// A headless platform per test, with a watchdog, and a window class that records every message
// it receives and paints its client area in one colour.

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "platform/wm/Headless.h"

namespace probe {

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Received> log;
inline std::map<HWND, COLORREF> colors;
inline std::map<HWND, int> paints;
inline std::vector<UINT> ignored = {WM_NCCREATE, WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH};

inline LRESULT ProbeProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Recorded before any handling, so messages answered here are logged as well as those passed on.
  log.push_back({w, m, wp, lp});
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // The count check keeps the lookup from inserting a black entry for a window without a colour;
    // such a window is painted white.
    HBRUSH brush = CreateSolidBrush(colors.count(w) ? colors[w] : RGB(255, 255, 255));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(w, &ps);
    ++paints[w];
    return 0;
  }
  // Reports the background as erased, so this procedure draws only in WM_PAINT.
  if (m == WM_ERASEBKGND) return 1;
  return DefWindowProcW(w, m, wp, lp);
}

// Messages of one kind that `window` received, in order.
inline std::vector<Received> Of(HWND window, UINT message) {
  std::vector<Received> out;
  for (auto& r : log)
    if (r.window == window && r.message == message) out.push_back(r);
  return out;
}

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessSetWatchdog(60);
    ASSERT_TRUE(HeadlessStart(240, 320));
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = u"PROBE";
    // Without this style a window class gets no double-click messages.
    wc.style = CS_DBLCLKS;
    ASSERT_NE(RegisterClassW(&wc), 0);
    log.clear();
    colors.clear();
    paints.clear();
  }
  void TearDown() override {
    HeadlessStop();
    HeadlessSetWatchdog(0);
  }

  HWND Top(int x, int y, int w, int h, COLORREF color, DWORD style = WS_VISIBLE, HWND owner = nullptr) {
    HWND hwnd = CreateWindowExW(0, u"PROBE", u"", style, x, y, w, h, owner, nullptr, nullptr, nullptr);
    // The handle exists only once creation returns, so anything painted before that was white.
    // Invalidating afterwards asks for a repaint in the right colour.
    colors[hwnd] = color;
    InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
  }
  HWND Child(HWND parent, int x, int y, int w, int h, COLORREF color, DWORD style = WS_VISIBLE) {
    HWND hwnd = CreateWindowExW(0, u"PROBE", u"", WS_CHILD | style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    colors[hwnd] = color;
    InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
  }
};

}  // namespace probe
