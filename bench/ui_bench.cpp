// One paint of a list with 12 visible two-line markup rows, as the day view fills it, on the
// headless backend. Target: under 1 ms.

#include <benchmark/benchmark.h>

#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "ui/ListCtrl.h"
#include "ui/Markup.h"
#include "ui/Window.h"

namespace {

constexpr int kWidth = 240;
constexpr int kRowHeight = 32;
constexpr int kRows = 12;

class Host : public CWindow {};

// The list as the day view sets it up: strip 9, rows 32, Tahoma 14, two-line markup entries.
void FillList(CListCtrl& list, HWND parent) {
  list.SetStripWidth(9);
  list.SetSelectOnRelease(1);
  list.SetRowHeight(kRowHeight);
  list.SetFont(14, FW_NORMAL, u"Tahoma");
  list.AddColumn(kWidth, u"appointment");
  list.Create(parent, 0, 0, kWidth, kRows * kRowHeight, ControlBorder::none, ListNotice::toParent);
  for (int i = 0; i < 2 * kRows; ++i) {
    CListItem item;
    item.SetMarkup();
    char16_t text[160];
    wsprintfW(text, u"<font color='#000000'><b>Meeting %d</b><br>%d:30 AM - %d:15 AM (every day)</font>", i, i % 12 + 1,
              i % 12 + 2);
    item.SetText(0, text);
    item.SetBackColor(i % 2 ? 0xF0F0F0 : 0xFFFFFF);
    list.AddItem(item, Repaint::deferred);
  }
  list.Select(3, ListNotice::silent);
}

// Runs `body` with the filled list in a host window on a fresh headless screen.
template <typename Body>
void WithList(Body body) {
  HeadlessStart(kWidth, kRows * kRowHeight + 40);
  {
    Host host;
    host.Create(nullptr, u"BENCHHOST", WS_POPUP | WS_VISIBLE, u"", 0, 0, kWidth, kRows * kRowHeight + 40, nullptr, 0);
    CListCtrl list;
    FillList(list, host.GetHandle());
    body(list);
  }
  HeadlessStop();
}

// WM_PAINT through the window system: the list's paint plus the screen's compose.
void BM_ListPaintTwelveMarkupRows(benchmark::State& state) {
  WithList([&](CListCtrl& list) {
    for (auto _ : state) {
      InvalidateRect(list.GetHandle(), nullptr, FALSE);
      UpdateWindow(list.GetHandle());
    }
  });
}
BENCHMARK(BM_ListPaintTwelveMarkupRows)->Unit(benchmark::kMicrosecond);

// The list's own paint handler alone, into its window DC.
void BM_ListOnPaintOnly(benchmark::State& state) {
  WithList([&](CListCtrl& list) {
    HDC dc = GetDC(list.GetHandle());
    for (auto _ : state) list.OnPaint(dc);
    ReleaseDC(list.GetHandle(), dc);
  });
}
BENCHMARK(BM_ListOnPaintOnly)->Unit(benchmark::kMicrosecond);

// One two-line entry through the markup renderer, into a memory DC.
void BM_DrawMarkupTwoLineEntry(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kRowHeight);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  LOGFONTW logFont{};
  logFont.lfHeight = 14;
  logFont.lfWeight = FW_NORMAL;
  lstrcpynW(logFont.lfFaceName, u"Tahoma", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&logFont);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const char16_t* text = u"<font color='#000000'><b>Meeting 3</b><br>9:30 AM - 10:15 AM (every day)</font>";
  for (auto _ : state) {
    RECT rect{6, 1, kWidth - 2, 1 + kRowHeight};
    benchmark::DoNotOptimize(DrawMarkup(dc, text, -1, &rect, DT_WORDBREAK));
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(BM_DrawMarkupTwoLineEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
