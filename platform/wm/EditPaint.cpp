/*
 * Draws an edit field in answer to WM_PAINT. Paint lets the parent set colors on the DC, fills the
 * background, then lays out the view and hands each visible row to DrawRow. DrawRow layers text,
 * composition underline, selection and caret in that order, taking the text color from the DC so
 * that the parent's choice carries through. Scroll and first row are used as they stand, so they
 * must have been brought up to date before painting.
 */
#include "platform/wm/EditPaint.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/wm/EditLayout.h"
#include "platform/wm/wm.h"

namespace wm::edit {
namespace {

constexpr COLORREF kHighlight = RGB(0x33, 0x66, 0xCC);
constexpr COLORREF kHighlightText = RGB(0xFF, 0xFF, 0xFF);

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// One row of the view: its text, the composition's underline, the selection and the caret
// where they fall on it, clipped to `field`.
void DrawRow(HDC dc, Edit& e, const View& v, const RowSpan& row, int origin, int top, const TEXTMETRICW& tm,
             const RECT& field) {
  const int height = tm.tmHeight;
  const std::u16string part = v.shown.substr(row.start, row.end - row.start);
  const std::vector<int> x = Positions(e, part);
  // Clamping to the row lets a range that spans rows be drawn piece by piece: for a selection
  // [2,9) on row [0,6), the right edge is that of position 6.
  const auto at = [&](size_t p) { return origin + x[std::clamp(p, row.start, row.end) - row.start]; };
  const auto count = static_cast<UINT>(part.size());
  ExtTextOutW(dc, origin, top, ETO_CLIPPED, &field, part.c_str(), count, nullptr);
  if (std::min(v.compEnd, row.end) > std::max(v.compStart, row.start)) {
    // The composition is underlined, as input methods expect their text to be marked.
    int thickness = std::max(1, height / 12);
    // The line sits a pixel below the baseline but is pushed up if it would leave the field. With
    // top 3, ascent 19 and thickness 2, y is 23, or 22 when the field ends at 24.
    int y = std::min<int>(top + tm.tmAscent + 1 + thickness, field.bottom) - thickness;
    int left = std::max<int>(field.left, at(v.compStart));
    int right = std::min<int>(field.right, at(v.compEnd));
    if (right > left) FillBox(dc, left, y, right, y + thickness, GetTextColor(dc));
  }
  if (e.focused && std::min(v.selEnd, row.end) > std::max(v.selStart, row.start)) {
    RECT band{std::max(field.left, static_cast<LONG>(at(v.selStart))), top,
              std::min(field.right, static_cast<LONG>(at(v.selEnd))), top + height};
    if (band.right > band.left) {
      FillBox(dc, band.left, band.top, band.right, band.bottom, kHighlight);
      COLORREF textColor = SetTextColor(dc, kHighlightText);
      int mode = SetBkMode(dc, TRANSPARENT);
      // The whole row is drawn again from the same origin and clipped to the band, so the
      // highlighted glyphs land exactly on those beneath.
      ExtTextOutW(dc, origin, top, ETO_CLIPPED, &band, part.c_str(), count, nullptr);
      // Restored because the caret below, and the rows that follow, read the DC's text color.
      SetTextColor(dc, textColor);
      SetBkMode(dc, mode);
    }
  }
  // The row's end counts too, or a caret after the last character would not be drawn.
  if (e.focused && e.caretOn && v.caret >= row.start && v.caret <= row.end) {
    int cx = at(v.caret);
    FillBox(dc, cx, top, cx + kCaretWidth, top + height, GetTextColor(dc));
  }
}

}  // namespace

void Paint(HWND h, Edit& e, const std::u16string& text) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(h, &client);
  // Defaults go in before the parent is asked, so it need only change what it wants different.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  HWND parent = GetParent(h);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)) : 0);
  if (!brush) {
    brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
  }
  // `e` may have gone with the window, so this test has to come before its next use.
  if (!IsWindow(h)) {  // the parent destroyed it while answering
    EndPaint(h, &ps);
    return;
  }
  FillRect(dc, &client, brush);
  HGDIOBJ oldFont = SelectObject(dc, e.font ? static_cast<HGDIOBJ>(e.font) : GetStockObject(SYSTEM_FONT));
  View v = ViewOf(e, text);
  TEXTMETRICW tm = Metrics(e);
  const int height = tm.tmHeight;
  // Never less than the left margin, so a very narrow field gives an empty clip rectangle, not an
  // inverted one.
  const LONG right = std::max<LONG>(kMargin, client.right - kMargin);
  if (!e.multiline) {
    const int top = (client.bottom - height) / 2;
    // A scroll of 50 starts the text at x = -47, and the clip rectangle hides what lies left of
    // the margin.
    DrawRow(dc, e, v, {0, v.shown.size()}, kMargin - e.scroll, top, tm, RECT{kMargin, 0, right, client.bottom});
  } else {
    const std::vector<RowSpan> rows = Rows(e, v.shown, RowWidth(h));
    const size_t caretRow = RowOf(rows, v.caret);
    for (size_t r = e.firstRow; r < rows.size(); ++r) {
      const int top = kMargin + static_cast<int>(r - e.firstRow) * height;
      // Stops only at a row that starts below the client area; one partly visible is still drawn,
      // clipped.
      if (top >= client.bottom) break;
      // The caret is drawn on its own row only, not at the end of the row before.
      View row = v;
      // npos lies beyond any row's end, so DrawRow's caret test fails.
      if (r != caretRow) row.caret = std::u16string::npos;
      DrawRow(dc, e, row, rows[r], kMargin, top, tm, RECT{kMargin, top, right, std::min<LONG>(top + height, client.bottom)});
    }
  }
  // The field's font belongs to its owner, who may delete it while the DC is reused.
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

}  // namespace wm::edit
