// The window manager on the headless backend: handles, messages, painting, timers, input
// routing, activation, modal dialogs and the compositor.
//
// Sections, in order: handles and creation; painting and window DCs; timers and the queue;
// the pointer; activation; keys; the screen; the compositor; time and lookup.

#include <atomic>
#include <thread>

#include "Probe.h"

using namespace probe;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

using WmTest = Fixture;

TEST_F(WmTest, DestroyedHandleIsDeadAndItsSlotGetsANewHandle) {
  HWND a = Top(0, 0, 10, 10, kRed);
  ASSERT_TRUE(IsWindow(a));
  ASSERT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(DestroyWindow(a));
  EXPECT_EQ(SendMessageW(a, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(a, WM_USER, 0, 0));
  EXPECT_FALSE(SetWindowTextW(a, u"x"));
  HWND b = Top(0, 0, 10, 10, kRed);
  EXPECT_NE(a, b);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(IsWindow(b));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t{0x12345})));
}

TEST_F(WmTest, DestroyingAParentSendsDestroyToItThenItsChildren) {
  HWND parent = Top(0, 0, 100, 100, kRed);
  HWND child = Child(parent, 0, 0, 10, 10, kBlue);
  HWND grandchild = Child(child, 0, 0, 5, 5, kGreen);
  log.clear();
  DestroyWindow(parent);
  std::vector<HWND> order;
  for (auto& r : log)
    if (r.message == WM_DESTROY) order.push_back(r.window);
  EXPECT_EQ(order, (std::vector<HWND>{parent, child, grandchild}));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
}

LRESULT CreateRecorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    *static_cast<int*>(cs->lpCreateParams) = cs->cx * 1000 + cs->cy;
    return 0;
  }
  if (m == WM_USER) return 0;
  return DefWindowProcW(w, m, wp, lp);
}

LRESULT RefuseCreate(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return m == WM_CREATE ? -1 : DefWindowProcW(w, m, wp, lp);
}

TEST_F(WmTest, CreateCarriesTheCreationParameterAndMinusOneRefuses) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CreateRecorder;
  wc.lpszClassName = u"RECORDER";
  ASSERT_NE(RegisterClassW(&wc), 0);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  int seen = 0;
  HWND w = CreateWindowExW(0, u"recorder", u"t", 0, 0, 0, 30, 40, nullptr, nullptr, nullptr, &seen);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(seen, 30040);
  wc.lpfnWndProc = RefuseCreate;
  wc.lpszClassName = u"REFUSER";
  RegisterClassW(&wc);
  EXPECT_EQ(CreateWindowExW(0, u"REFUSER", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowExW(0, u"NOSUCH", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WmTest, TextAndWindowWordsRoundTrip) {
  HWND w = Top(0, 0, 10, 10, kRed);
  ASSERT_TRUE(SetWindowTextW(w, u"Pelmo"));
  EXPECT_EQ(GetWindowTextLengthW(w), 5);
  WCHAR buffer[4];
  EXPECT_EQ(GetWindowTextW(w, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Pel");
  EXPECT_EQ(SetWindowLongW(w, GWL_USERDATA, 77), 0);
  EXPECT_EQ(GetWindowLongW(w, GWL_USERDATA), 77);
  // Dialog words belong to dialogs only.
  EXPECT_EQ(GetWindowLongW(w, DWL_USER), 0);
}

TEST_F(WmTest, PaintComesWhenIdleAndAtOnceFromUpdateWindow) {
  HWND w = Top(0, 0, 50, 50, kRed);
  HeadlessPump();
  ASSERT_EQ(paints[w], 1);
  InvalidateRect(w, nullptr, FALSE);
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_EQ(paints[w], 1);
  HeadlessPump();
  EXPECT_EQ(paints[w], 2);  // two invalidations, one paint
  InvalidateRect(w, nullptr, FALSE);
  int presents = HeadlessPresentCount();
  UpdateWindow(w);
  EXPECT_EQ(paints[w], 3);
  EXPECT_EQ(HeadlessPresentCount(), presents + 1);
  UpdateWindow(w);  // nothing invalid: no paint
  EXPECT_EQ(paints[w], 3);
  HWND child = Child(w, 0, 0, 5, 5, kBlue);
  HeadlessPump();
  int childPaints = paints[child];
  InvalidateRect(nullptr, nullptr, FALSE);  // every window
  HeadlessPump();
  EXPECT_EQ(paints[w], 4);
  EXPECT_EQ(paints[child], childPaints + 1);
}

TEST_F(WmTest, RedrawWindowPaintsTheWholeTreeAndPresentsOnce) {
  HWND w = Top(0, 0, 60, 60, kRed);
  HWND child = Child(w, 0, 0, 30, 30, kBlue);
  HWND grandchild = Child(child, 0, 0, 10, 10, kGreen);
  HWND hidden = Child(w, 30, 30, 10, 10, kGreen);
  ShowWindow(hidden, SW_HIDE);
  HeadlessPump();
  const int before[] = {paints[w], paints[child], paints[grandchild], paints[hidden]};
  InvalidateRect(w, nullptr, FALSE);
  InvalidateRect(grandchild, nullptr, FALSE);
  int presents = HeadlessPresentCount();
  ASSERT_TRUE(RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN));
  EXPECT_EQ(paints[w], before[0] + 1);
  EXPECT_EQ(paints[child], before[1]);  // valid: left alone
  EXPECT_EQ(paints[grandchild], before[2] + 1);
  EXPECT_EQ(paints[hidden], before[3]);
  EXPECT_EQ(HeadlessPresentCount(), presents + 1);

  // Without RDW_ALLCHILDREN only the window itself; marking first paints what was valid.
  InvalidateRect(grandchild, nullptr, FALSE);
  ASSERT_TRUE(RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW));
  EXPECT_EQ(paints[w], before[0] + 2);
  EXPECT_EQ(paints[grandchild], before[2] + 1);
  // Marking alone paints nothing until the queue is idle.
  ASSERT_TRUE(RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN));
  EXPECT_EQ(paints[child], before[1]);
  HeadlessPump();
  EXPECT_EQ(paints[child], before[1] + 1);
  EXPECT_EQ(paints[grandchild], before[2] + 2);

  EXPECT_FALSE(RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW));
  EXPECT_FALSE(RedrawWindow(w, nullptr, reinterpret_cast<HRGN>(1), RDW_UPDATENOW));
}

TEST_F(WmTest, ReleasingAWindowDcOutsidePaintingPresentsTheFrame) {
  HWND w = Top(0, 0, 50, 50, kRed);
  HeadlessPump();
  int presents = HeadlessPresentCount();
  for (int frame = 0; frame < 3; ++frame) {
    HDC dc = GetDC(w);
    SetPixel(dc, frame, 0, kBlue);
    ReleaseDC(w, dc);
    EXPECT_EQ(HeadlessPresentCount(), presents + frame + 1);
  }
  EXPECT_EQ(HeadlessScreenPixel(2, 0), kBlue);
  EXPECT_EQ(HeadlessScreenPixel(3, 0), kRed);
}

// A paint that leaves its own pen, brush or font selected, or a SaveDC unrestored, would leave
// the object held by a DC that is gone: the release stops the program, in release builds too.
TEST_F(WmTest, ReleasingAWindowDcWithTheCallersObjectsSelectedStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HWND w = Top(0, 0, 50, 50, kRed);
  HeadlessPump();
  {
    // Balanced use passes, so the checks below fail for the reason they name.
    HDC dc = GetDC(w);
    HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
    HGDIOBJ old = SelectObject(dc, pen);
    int saved = SaveDC(dc);
    RestoreDC(dc, saved);
    SelectObject(dc, old);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    DeleteObject(pen);
  }
  EXPECT_DEATH(
      {
        HDC dc = GetDC(w);
        SelectObject(dc, CreatePen(PS_SOLID, 1, kBlue));
        ReleaseDC(w, dc);
      },
      "released with the caller's pen, brush or font still selected");
  EXPECT_DEATH(
      {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        SelectObject(dc, CreateSolidBrush(kGreen));
        EndPaint(w, &ps);
      },
      "released with the caller's pen, brush or font still selected");
  EXPECT_DEATH(
      {
        HDC dc = GetDC(w);
        SaveDC(dc);
        ReleaseDC(w, dc);
      },
      "a SaveDC not restored");
}

TEST_F(WmTest, TimersFireInDueOrderOnTheVirtualClock) {
  HWND w = Top(0, 0, 10, 10, kRed);
  DWORD start = GetTickCount();
  SetTimer(w, 1, 50, nullptr);
  SetTimer(w, 2, 120, nullptr);
  HeadlessAdvance(300);
  std::vector<UINT_PTR> ids;
  for (auto& r : Of(w, WM_TIMER)) ids.push_back(r.wParam);
  EXPECT_EQ(ids, (std::vector<UINT_PTR>{1, 1, 2, 1, 1, 2, 1, 1}));  // 50 100 120 150 200 240 250 300
  EXPECT_EQ(GetTickCount() - start, 300u);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  log.clear();
  HeadlessAdvance(120);
  EXPECT_EQ(Of(w, WM_TIMER).size(), 1u);
  DestroyWindow(w);
  HeadlessAdvance(1000);  // a destroyed window's timers are gone
}

std::vector<DWORD> callbackTicks;
void TimerCallback(HWND, UINT, UINT_PTR, DWORD tick) { callbackTicks.push_back(tick); }

TEST_F(WmTest, TimerCallbackGetsTheTickWhenItFellDue) {
  callbackTicks.clear();
  DWORD start = GetTickCount();
  UINT_PTR id = SetTimer(nullptr, 0, 40, TimerCallback);
  ASSERT_NE(id, 0u);
  HeadlessAdvance(100);
  EXPECT_EQ(callbackTicks, (std::vector<DWORD>{start + 40, start + 80}));
  KillTimer(nullptr, id);
}

TEST_F(WmTest, PostFromAnotherThreadWakesGetMessageOnTheUiThread) {
  HWND w = Top(0, 0, 10, 10, kRed);
  HeadlessPump();
  DWORD uiThread = GetCurrentThreadId();
  std::atomic<DWORD> posterThread{0};
  std::thread poster([&] {
    posterThread = GetCurrentThreadId();
    for (int i = 0; i < 100; ++i) PostMessageW(w, WM_APP + 1, static_cast<WPARAM>(i), 0);
  });
  MSG msg;
  int expected = 0;
  while (expected < 100 && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message != WM_APP + 1) continue;
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(expected));  // in posting order
    EXPECT_EQ(GetCurrentThreadId(), uiThread);
    ++expected;
  }
  poster.join();
  EXPECT_EQ(expected, 100);
  EXPECT_NE(posterThread.load(), uiThread);
}

TEST_F(WmTest, PostedQueueIsBounded) {
  HWND w = Top(0, 0, 10, 10, kRed);
  int accepted = 0;
  while (accepted < 20000 && PostMessageW(w, WM_APP, 0, 0)) ++accepted;
  EXPECT_EQ(accepted, 10000);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  HeadlessPump();
  EXPECT_EQ(Of(w, WM_APP).size(), 10000u);
  EXPECT_TRUE(PostMessageW(w, WM_APP, 0, 0));
}

TEST_F(WmTest, QuitEndsGetMessageWithItsCode) {
  PostMessageW(nullptr, WM_APP, 5, 0);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));  // posted messages come before the quit
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

struct RouteCase {
  const char* name;
  int x, y;
  int expect;  // index into the windows made below, -1 for none
};

TEST_F(WmTest, PointerGoesToTheDeepestVisibleEnabledWindowWithClientCoordinates) {
  // main (0,0 240x320) > panel (20,20 100x100, border) > button (10,10 30x30)
  //                    > hidden (150,20 50x50, not visible), disabled (150,100 50x50)
  // popup owned by main at (100,200 80x80)
  HWND main = Top(0, 0, 240, 320, kRed);
  HWND panel = Child(main, 20, 20, 100, 100, kBlue, WS_VISIBLE | WS_BORDER);
  HWND button = Child(panel, 10, 10, 30, 30, kGreen);
  Child(main, 150, 20, 50, 50, kGreen, 0);
  Child(main, 150, 100, 50, 50, kGreen, WS_VISIBLE | WS_DISABLED);
  HWND popup = Top(100, 200, 80, 80, kGreen, WS_POPUP | WS_VISIBLE, main);
  HWND windows[] = {main, panel, button, popup};
  const RouteCase cases[] = {
      {"main", 5, 5, 0},
      {"panel", 25, 25, 1},
      {"button in panel border offset", 31, 31, 2},
      {"under hidden child", 160, 30, 0},
      {"disabled child passes to parent", 160, 110, 0},
      {"popup over owner", 110, 210, 3},
      {"outside every window", 300, 10, -1},
  };
  HeadlessPump();
  for (const auto& c : cases) {
    log.clear();
    HeadlessPointerMove(c.x, c.y);
    HeadlessPump();
    auto moves = std::vector<Received>();
    for (auto& r : log)
      if (r.message == WM_MOUSEMOVE) moves.push_back(r);
    if (c.expect < 0) {
      EXPECT_TRUE(moves.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(moves.size(), 1u) << c.name;
    EXPECT_EQ(moves[0].window, windows[c.expect]) << c.name;
    POINT p{c.x, c.y};
    ScreenToClient(windows[c.expect], &p);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y))) << c.name;
  }
  // The border moves the client origin of the panel's children by one pixel.
  POINT origin{0, 0};
  ClientToScreen(button, &origin);
  EXPECT_EQ(origin.x, 31);
  EXPECT_EQ(origin.y, 31);
}

TEST_F(WmTest, ButtonsCarryKeyFlagsAndDoubleClicksNeedTheClassStyle) {
  HWND w = Top(0, 0, 100, 100, kRed);
  HeadlessPointerDown(10, 10);
  HeadlessPointerMove(12, 12);
  HeadlessPointerUp(12, 12);
  HeadlessPointerDown(12, 12);
  HeadlessPointerUp(12, 12);
  HeadlessPointerDown(50, 50, 1);
  HeadlessPointerUp(50, 50, 1);
  HeadlessPump();
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (auto& r : log)
    if (r.window == w && r.message >= WM_MOUSEMOVE && r.message <= WM_MBUTTONDBLCLK)
      seen.push_back({r.message, r.wParam});
  std::vector<std::pair<UINT, WPARAM>> expected = {{WM_LBUTTONDOWN, MK_LBUTTON},
                                                   {WM_MOUSEMOVE, MK_LBUTTON},
                                                   {WM_LBUTTONUP, 0},
                                                   {WM_LBUTTONDBLCLK, MK_LBUTTON},
                                                   {WM_LBUTTONUP, 0},
                                                   {WM_RBUTTONDOWN, MK_RBUTTON},
                                                   {WM_RBUTTONUP, 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(WmTest, PendingMovesCoalesceWithAndWithoutAButton) {
  // Moves still in the queue are replaced by the newer one; a button event in between keeps
  // the moves on either side apart. A 1,000 Hz mouse thus drags at the speed of a finger.
  HWND w = Top(0, 0, 240, 320, kRed);
  HeadlessPump();
  log.clear();
  HeadlessPointerMove(1, 1);
  HeadlessPointerMove(2, 2);
  HeadlessPointerMove(3, 3);
  HeadlessPointerDown(200, 100);
  for (int x = 199; x >= 60; --x) HeadlessPointerMove(x, 100);
  HeadlessPointerUp(60, 100);
  HeadlessPointerMove(70, 100);
  HeadlessPointerMove(80, 100);
  HeadlessPump();
  std::vector<std::pair<UINT, int>> seen;
  for (auto& r : log)
    if (r.window == w && r.message >= WM_MOUSEMOVE && r.message <= WM_LBUTTONUP)
      seen.push_back({r.message, LOWORD(r.lParam)});
  std::vector<std::pair<UINT, int>> expected = {
      {WM_MOUSEMOVE, 3}, {WM_LBUTTONDOWN, 200}, {WM_MOUSEMOVE, 60}, {WM_LBUTTONUP, 60}, {WM_MOUSEMOVE, 80}};
  EXPECT_EQ(seen, expected);
  // A move taken from the queue before the next arrives is delivered on its own.
  log.clear();
  HeadlessPointerDown(100, 100);
  for (int x : {110, 120, 130}) {
    HeadlessPointerMove(x, 100);
    HeadlessPump();
  }
  HeadlessPointerUp(130, 100);
  HeadlessPump();
  EXPECT_EQ(Of(w, WM_MOUSEMOVE).size(), 3u);
}

TEST_F(WmTest, ThePressedWindowKeepsThePointerUntilTheRelease) {
  // main (0,0)-(240,200) with a child at (20,20)-(120,120); another window at (0,220)-(240,300);
  // nothing below y = 300.
  HWND main = Top(0, 0, 240, 200, kRed);
  HWND child = Child(main, 20, 20, 100, 100, kBlue);
  HWND other = Top(0, 220, 240, 80, kGreen, WS_VISIBLE | WS_POPUP);
  HeadlessPump();
  log.clear();
  HeadlessPointerDown(50, 50);
  HeadlessPump();
  const POINT outside[] = {{150, 50}, {100, 250}, {100, 310}};  // parent, other window, no window
  for (const POINT& p : outside) {
    HeadlessPointerMove(p.x, p.y);
    HeadlessPump();
  }
  HeadlessPointerUp(100, 310);
  HeadlessPump();
  EXPECT_EQ(GetCapture(), nullptr);  // the implicit capture is no explicit one
  auto moves = Of(child, WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 3u);
  for (size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(moves[i].wParam, static_cast<WPARAM>(MK_LBUTTON)) << i;
    EXPECT_EQ(moves[i].lParam, MAKELPARAM(static_cast<WORD>(outside[i].x - 20), static_cast<WORD>(outside[i].y - 20)))
        << i;
  }
  auto ups = Of(child, WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].lParam, MAKELPARAM(80, 290));
  EXPECT_TRUE(Of(main, WM_MOUSEMOVE).empty());
  EXPECT_TRUE(Of(other, WM_MOUSEMOVE).empty());
  // The release ended the press: hovering goes to the window under the pointer again.
  log.clear();
  HeadlessPointerMove(100, 250);
  HeadlessPump();
  EXPECT_TRUE(Of(child, WM_MOUSEMOVE).empty());
  EXPECT_EQ(Of(other, WM_MOUSEMOVE).size(), 1u);
}

TEST_F(WmTest, ImplicitCaptureGivesWayAndEndsWithTheLastButton) {
  HWND main = Top(0, 0, 240, 200, kRed);
  HWND left = Child(main, 0, 0, 100, 100, kBlue);
  HWND right = Child(main, 120, 0, 100, 100, kGreen);
  HeadlessPump();
  log.clear();
  // A second button joins the press; the first release keeps the capture, the last ends it.
  HeadlessPointerDown(10, 10);
  HeadlessPointerDown(150, 10, 1);
  HeadlessPointerUp(150, 10);
  HeadlessPointerMove(160, 20);
  HeadlessPointerUp(160, 20, 1);
  HeadlessPointerMove(170, 30);
  HeadlessPump();
  EXPECT_EQ(Of(left, WM_RBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Of(left, WM_LBUTTONUP).size(), 1u);
  EXPECT_EQ(Of(left, WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Of(left, WM_RBUTTONUP).size(), 1u);
  EXPECT_EQ(Of(right, WM_MOUSEMOVE).size(), 1u);
  EXPECT_TRUE(Of(right, WM_RBUTTONDOWN).empty());
  // An explicit capture taken during the press wins over the implicit one.
  log.clear();
  HeadlessPointerDown(10, 10);
  HeadlessPump();
  SetCapture(right);
  HeadlessPointerMove(50, 50);
  HeadlessPointerUp(50, 50);
  HeadlessPump();
  EXPECT_EQ(Of(right, WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Of(right, WM_LBUTTONUP).size(), 1u);
  EXPECT_TRUE(Of(left, WM_LBUTTONUP).empty());
  ReleaseCapture();
  // The pressed window's top-level window disabled during the press, as a modal dialog opened
  // by it would: the release still reaches the pressed window, so that its press ends.
  log.clear();
  HeadlessPointerDown(10, 10);
  HeadlessPump();
  EnableWindow(main, FALSE);
  HeadlessPointerUp(150, 10);
  HeadlessPump();
  EXPECT_EQ(Of(left, WM_LBUTTONUP).size(), 1u);
  HeadlessTap(150, 10);  // a new press on the disabled window goes nowhere
  HeadlessPump();
  EXPECT_TRUE(Of(right, WM_LBUTTONDOWN).empty());
  EnableWindow(main, TRUE);
  // The pressed window destroyed: the rest of its press goes nowhere, the next press is routed.
  log.clear();
  HeadlessPointerDown(10, 10);
  HeadlessPump();
  DestroyWindow(left);
  HeadlessPointerMove(150, 10);
  HeadlessPointerUp(150, 10);
  HeadlessPump();
  EXPECT_TRUE(Of(right, WM_MOUSEMOVE).empty());
  EXPECT_TRUE(Of(right, WM_LBUTTONUP).empty());
  HeadlessTap(150, 10);
  HeadlessPump();
  EXPECT_EQ(Of(right, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Of(right, WM_LBUTTONUP).size(), 1u);
}

TEST_F(WmTest, CaptureGetsThePointerOutsideWithUnsignedHalves) {
  HWND main = Top(0, 0, 240, 320, kRed);
  HWND child = Child(main, 50, 50, 40, 40, kBlue);
  HeadlessPump();
  HeadlessPointerDown(60, 60);
  HeadlessPump();
  EXPECT_EQ(SetCapture(child), nullptr);
  log.clear();
  HeadlessPointerMove(45, 200);  // left of and below the child
  HeadlessPointerUp(45, 200);
  HeadlessPump();
  auto moves = Of(child, WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(LOWORD(moves[0].lParam), 65531);  // -5 as an unsigned 16-bit half
  EXPECT_EQ(HIWORD(moves[0].lParam), 150);
  EXPECT_EQ(Of(child, WM_LBUTTONUP).size(), 1u);
  EXPECT_TRUE(Of(main, WM_MOUSEMOVE).empty());
  ReleaseCapture();
  auto changed = Of(child, WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].lParam, 0);
  log.clear();
  HeadlessPointerMove(45, 200);
  HeadlessPump();
  EXPECT_EQ(Of(main, WM_MOUSEMOVE).size(), 1u);
}

TEST_F(WmTest, ActivationMovesWithClicksBetweenTopLevelWindows) {
  HWND a = Top(0, 0, 100, 100, kRed);
  HWND b = Top(120, 0, 100, 100, kBlue);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  log.clear();
  HeadlessTap(10, 10);
  HeadlessPump();
  EXPECT_EQ(GetForegroundWindow(), a);
  auto toB = Of(b, WM_ACTIVATE);
  auto toA = Of(a, WM_ACTIVATE);
  ASSERT_EQ(toB.size(), 1u);
  ASSERT_EQ(toA.size(), 1u);
  EXPECT_EQ(LOWORD(toB[0].wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(toB[0].lParam), a);
  EXPECT_EQ(LOWORD(toA[0].wParam), WA_CLICKACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(toA[0].lParam), b);
  // The press after activation reaches the window.
  EXPECT_EQ(Of(a, WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(WmTest, KeysGoToTheFocusWindowAndTextArrivesAsUtf16Units) {
  HWND main = Top(0, 0, 100, 100, kRed);
  HWND child = Child(main, 0, 0, 10, 10, kBlue);
  SetFocus(child);
  log.clear();
  HeadlessKeyDown('A');
  HeadlessKeyUp('A');
  HeadlessType(u"é😀");
  HeadlessKeyPress(VK_RETURN);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (auto& r : log)
    if (r.message == WM_KEYDOWN || r.message == WM_KEYUP || r.message == WM_CHAR) {
      EXPECT_EQ(r.window, child);
      seen.push_back({r.message, r.wParam});
    }
  std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, 'A'},    {WM_KEYUP, 'A'},      {WM_CHAR, 0xE9},
                                                   {WM_CHAR, 0xD83D},    {WM_CHAR, 0xDE00},    {WM_KEYDOWN, VK_RETURN},
                                                   {WM_CHAR, VK_RETURN}, {WM_KEYUP, VK_RETURN}};
  EXPECT_EQ(seen, expected);
}

TEST_F(WmTest, AsyncKeyStateReportsHeldAndPressedSinceLastRead) {
  Top(0, 0, 10, 10, kRed);
  EXPECT_EQ(GetAsyncKeyState(VK_DOWN), 0);
  HeadlessKeyDown(VK_DOWN);
  HeadlessPump();
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_DOWN)), 0x8001);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_DOWN)), 0x8000);  // still held, no new press
  HeadlessKeyUp(VK_DOWN);
  HeadlessKeyPress(VK_DOWN);  // a press and release between two reads
  HeadlessPump();
  EXPECT_EQ(GetAsyncKeyState(VK_DOWN), 1);
  EXPECT_EQ(GetAsyncKeyState(VK_DOWN), 0);
  std::atomic<SHORT> fromThread{0};
  HeadlessKeyDown(VK_UP);
  HeadlessPump();
  std::thread([&] { fromThread = GetAsyncKeyState(VK_UP); }).join();
  EXPECT_EQ(static_cast<uint16_t>(fromThread.load()), 0x8001);
}

TEST_F(WmTest, ResizingTheScreenTellsTopLevelWindows) {
  HWND main = Top(0, 0, 240, 320, kRed);
  HWND child = Child(main, 0, 0, 10, 10, kBlue);
  HeadlessResizeScreen(320, 240);
  HeadlessPump();
  auto notices = Of(main, WM_SETTINGCHANGE);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].wParam, 0x3002u);
  EXPECT_TRUE(Of(child, WM_SETTINGCHANGE).empty());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 320);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 240);
  ReleaseDC(nullptr, screen);
}

// The window system owns the one screen size; the drawing layer asks it rather than keeping a copy.
TEST_F(WmTest, TheDrawingLayerReadsTheWindowSystemsScreenSize) {
  const struct { int width, height; } sizes[] = {{320, 480}, {800, 480}};
  for (const auto& size : sizes) {
    HeadlessResizeScreen(size.width, size.height);
    HeadlessPump();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), size.width);
    EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), size.width);
    EXPECT_EQ(GetDeviceCaps(nullptr, VERTRES), size.height);
  }
  HeadlessStop();
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 0);  // no window system, no screen
  ASSERT_TRUE(HeadlessStart(240, 320));
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 240);
}

// A desktop at twice the density: each window point is 2 x 2 pixels. The screen, the pointer and
// a resize, all given in points, reach the window system in pixels.
TEST_F(WmTest, AWindowScaleTurnsPointsIntoPixels) {
  HeadlessStop();
  HeadlessSetWindowScale(2);
  struct Reset {
    ~Reset() { HeadlessSetWindowScale(1); }
  } reset;
  ASSERT_TRUE(HeadlessStart(120, 160));
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = u"PROBE";
  ASSERT_NE(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  HWND main = Top(0, 0, 240, 320, kRed);
  HWND child = Child(main, 100, 100, 40, 40, kBlue);
  HeadlessPump();
  log.clear();
  HeadlessTap(10, 21);  // pixel (20, 42): the main window
  HeadlessTap(60, 60);  // pixel (120, 120): inside the child, which starts at pixel 100
  HeadlessPump();
  const auto mainDowns = Of(main, WM_LBUTTONDOWN);
  ASSERT_EQ(mainDowns.size(), 1u);
  EXPECT_EQ(mainDowns[0].lParam, MAKELPARAM(20, 42));
  const auto childDowns = Of(child, WM_LBUTTONDOWN);
  ASSERT_EQ(childDowns.size(), 1u);
  EXPECT_EQ(childDowns[0].lParam, MAKELPARAM(20, 20));
  HeadlessResizeScreen(150, 100);
  HeadlessPump();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 300);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 200);
}

TEST_F(WmTest, CompositorStacksChildrenOverParentsAndPopupsOverOwners) {
  HWND main = Top(0, 0, 240, 320, kRed);
  Child(main, 10, 10, 20, 20, kBlue);
  HWND popup = Top(100, 100, 50, 50, kGreen, WS_POPUP | WS_VISIBLE | WS_BORDER, main);
  HeadlessPump();
  EXPECT_EQ(HeadlessScreenPixel(5, 5), kRed);
  EXPECT_EQ(HeadlessScreenPixel(15, 15), kBlue);
  EXPECT_EQ(HeadlessScreenPixel(100, 100), RGB(0, 0, 0));  // the popup's border
  EXPECT_EQ(HeadlessScreenPixel(101, 101), kGreen);
  EXPECT_EQ(HeadlessScreenPixel(149, 120), RGB(0, 0, 0));
  EXPECT_EQ(HeadlessScreenPixel(150, 120), kRed);
  // Activating the owner keeps its popup above it.
  SetActiveWindow(main);
  HeadlessPump();
  EXPECT_EQ(HeadlessScreenPixel(120, 120), kGreen);
  // Moving the popup uncovers the owner from its backing picture, with no repaint.
  int mainPaints = paints[main];
  int popupPaints = paints[popup];
  MoveWindow(popup, 0, 200, 50, 50, TRUE);
  HeadlessPump();
  EXPECT_EQ(HeadlessScreenPixel(120, 120), kRed);
  EXPECT_EQ(HeadlessScreenPixel(20, 220), kGreen);
  EXPECT_EQ(paints[main], mainPaints);
  EXPECT_EQ(paints[popup], popupPaints);
  ShowWindow(popup, SW_HIDE);
  HeadlessPump();
  EXPECT_EQ(HeadlessScreenPixel(20, 220), kRed);
}

TEST_F(WmTest, SleepOfAnotherThreadFollowsTheVirtualClock) {
  Top(0, 0, 10, 10, kRed);
  std::atomic<int> wakes{0};
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop) {
      Sleep(60);
      ++wakes;
    }
  });
  while (HeadlessSleepingThreads() == 0) std::this_thread::yield();
  HeadlessAdvance(250);
  EXPECT_EQ(wakes.load(), 4);  // at 60, 120, 180, 240
  stop = true;
  HeadlessAdvance(60);
  poller.join();
}

TEST_F(WmTest, ModuleTimeFindAndCursorCalls) {
  WCHAR path[512];
  DWORD n = GetModuleFileNameW(nullptr, path, 512);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::u16string(path, n).find(u"wm_tests"), std::u16string::npos);
  WCHAR small[4];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(small[3], 0);
  // Sleep on the UI thread moves the virtual clock and dispatches nothing.
  HWND w = Top(0, 0, 10, 10, kRed);
  SetWindowTextW(w, u"Finder");
  SetTimer(w, 1, 10, nullptr);
  DWORD before = GetTickCount();
  Sleep(100);
  EXPECT_EQ(GetTickCount() - before, 100u);
  EXPECT_TRUE(Of(w, WM_TIMER).empty());
  EXPECT_EQ(FindWindowW(u"probe", u"Finder"), w);
  EXPECT_EQ(FindWindowW(u"PROBE", u"Other"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Finder"), w);
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  HCURSOR previous = SetCursor(wait);
  EXPECT_EQ(SetCursor(previous), wait);
  EXPECT_EQ(ShowCursor(TRUE), 1);
  EXPECT_EQ(ShowCursor(FALSE), 0);
}

}  // namespace
