// Window system throughput on the headless backend: posted and sent messages, and one
// compose-and-present of a 480 x 800 screen holding three windows.

#include <benchmark/benchmark.h>

#include "platform/win32.h"
#include "platform/wm/Headless.h"

namespace {

LRESULT Counter(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP) {
    benchmark::DoNotOptimize(wp + lp);
    return 1;
  }
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    HBRUSH brush = CreateSolidBrush(RGB(static_cast<BYTE>(reinterpret_cast<uintptr_t>(w)), 90, 200));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

struct Screen {
  HWND main, child, popup;
  Screen() {
    HeadlessStart(480, 800);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Counter;
    wc.lpszClassName = u"BENCH";
    RegisterClassW(&wc);
    main = CreateWindowExW(0, u"BENCH", u"", WS_VISIBLE, 0, 0, 480, 800, nullptr, nullptr, nullptr, nullptr);
    child = CreateWindowExW(0, u"BENCH", u"", WS_CHILD | WS_VISIBLE, 0, 60, 480, 740, main, nullptr, nullptr, nullptr);
    popup = CreateWindowExW(0, u"BENCH", u"", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 200, 480, 600, main, nullptr,
                            nullptr, nullptr);
    HeadlessPump();
  }
  ~Screen() { HeadlessStop(); }
};

void BM_PostedMessages(benchmark::State& state) {
  Screen screen;
  const int batch = 1000;
  MSG msg;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) PostMessageW(screen.main, WM_APP, static_cast<WPARAM>(i), 0);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostedMessages);

void BM_SentMessages(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(screen.child, WM_APP, 1, 2));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SentMessages);

// A frame drawn through GetDC and released outside painting: the three backings are composed
// onto the screen and presented.
void BM_ComposeAndPresent(benchmark::State& state) {
  Screen screen;
  int before = HeadlessPresentCount();
  for (auto _ : state) {
    HDC dc = GetDC(screen.main);
    ReleaseDC(screen.main, dc);
  }
  state.counters["presents"] = HeadlessPresentCount() - before;
}
BENCHMARK(BM_ComposeAndPresent);

// A full repaint of the front window now (UpdateWindow): paint, compose, present.
void BM_UpdateWindow(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    InvalidateRect(screen.popup, nullptr, FALSE);
    UpdateWindow(screen.popup);
  }
}
BENCHMARK(BM_UpdateWindow);

}  // namespace
