/*
 * Turns an edit field's text into pixel positions and rows, and points back into text positions.
 * Positions measures text with the field's font on a DC kept in Edit, and the row breaking, hit
 * testing and scrolling are built on its result. KeepCaretVisible works on the composed text from
 * ViewOf and stores the outcome in `firstRow` or `scroll`, which later hit tests add back to the
 * point they are given. Indexes belong to the exact string that was measured, so those of the view
 * and of the plain text must not be mixed while a composition is open.
 */
#include "platform/wm/EditLayout.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/wm/wm.h"

namespace wm::edit {
namespace {

// Whether `p` splits a surrogate pair or a line break (CR LF) of `text`.
bool InsidePair(const std::u16string& text, size_t p) {
  return p > 0 && p < text.size() &&
         ((IsHigh(text[p - 1]) && IsLow(text[p])) || (text[p - 1] == u'\r' && text[p] == u'\n'));
}

// The DC is created at first use and kept, but the font is selected on each call because `e.font`
// may have changed since the last one.
HDC MeasureDc(Edit& e) {
  if (!e.measure) e.measure = CreateCompatibleDC(nullptr);
  SelectObject(e.measure, e.font ? static_cast<HGDIOBJ>(e.font) : GetStockObject(SYSTEM_FONT));
  return e.measure;
}

int ClientWidth(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r.right;
}

int ClientHeight(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r.bottom;
}

}  // namespace

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

size_t Snap(const std::u16string& text, size_t p) {
  p = std::min(p, text.size());
  return InsidePair(text, p) ? p - 1 : p;
}

// In "a\r\n" position 3 leads to 1, since 2 would fall between CR and LF.
size_t Previous(const std::u16string& text, size_t p) {
  if (p == 0) return 0;
  return InsidePair(text, p - 1) ? p - 2 : p - 1;
}

size_t Next(const std::u16string& text, size_t p) {
  if (p >= text.size()) return text.size();
  return InsidePair(text, p + 1) ? p + 2 : p + 1;
}

std::vector<int> Positions(Edit& e, const std::u16string& text) {
  std::vector<int> x(text.size() + 1, 0);
  if (text.empty()) return x;
  // Filling from the second element leaves x[0] at 0, so x[p] is the left edge of the unit at p
  // and x.back() the whole width. With a null fit count the extent of 0 sets no limit.
  GetTextExtentExPointW(MeasureDc(e), text.c_str(), static_cast<int>(text.size()), 0, nullptr, x.data() + 1, nullptr);
  return x;
}

TEXTMETRICW Metrics(Edit& e) {
  TEXTMETRICW tm{};
  GetTextMetricsW(MeasureDc(e), &tm);
  return tm;
}

int RowWidth(HWND h) { return std::max(1, ClientWidth(h) - 2 * kMargin - kCaretWidth); }

// Returns at least one row, even for empty text, and callers rely on that. "ab\r\n" gives [0,2)
// and [4,4), so the caret has a row after a final line break.
std::vector<RowSpan> Rows(Edit& e, const std::u16string& text, int width) {
  std::vector<RowSpan> rows;
  size_t lineStart = 0;
  for (;;) {
    size_t lineEnd = text.find(u"\r\n", lineStart);
    if (lineEnd == std::u16string::npos) lineEnd = text.size();
    const std::u16string line = text.substr(lineStart, lineEnd - lineStart);
    const std::vector<int> x = Positions(e, line);
    size_t start = 0;
    // Tested at the end so that an empty line still yields a row.
    do {
      size_t end = start;
      while (end < line.size() && x[Next(line, end)] - x[start] <= width) end = Next(line, end);
      // Not even one character fits: take it anyway, or `start` would never advance.
      if (end == start) {
        end = Next(line, start);
      } else if (end < line.size() && line[end] == u' ') {
        ++end;
      } else if (end < line.size()) {
        // If seven characters of "aa bb cc" fit, `end` is 7 and the space found is at 5, so the
        // row becomes [0,6) and "cc" moves down whole.
        const size_t space = line.rfind(u' ', end - 1);
        if (space != std::u16string::npos && space >= start) end = space + 1;
      }
      rows.push_back({lineStart + start, lineStart + end});
      start = end;
    } while (start < line.size());
    if (lineEnd == text.size()) return rows;
    lineStart = lineEnd + 2;
  }
}

size_t RowOf(const std::vector<RowSpan>& rows, size_t p) {
  size_t r = 0;
  while (r + 1 < rows.size() && rows[r + 1].start <= p) ++r;
  return r;
}

// On a tie the earlier position wins: between edges 0 and 10, a target of 5 gives 0.
size_t NearestInRow(Edit& e, const std::u16string& text, const RowSpan& row, int target) {
  const std::u16string part = text.substr(row.start, row.end - row.start);
  const std::vector<int> x = Positions(e, part);
  size_t best = 0;
  for (size_t p = 0; p <= part.size(); p = Next(part, p)) {
    if (std::abs(x[p] - target) < std::abs(x[best] - target)) best = p;
    // Next stays at the size once there, so without this break the loop would not end.
    if (p == part.size()) break;
  }
  return row.start + best;
}

// `p` must lie within [row.start, row.end], as it indexes the measured row directly.
int RowX(Edit& e, const std::u16string& text, const RowSpan& row, size_t p) {
  return Positions(e, text.substr(row.start, row.end - row.start))[p - row.start];
}

View ViewOf(const Edit& e, const std::u16string& text) {
  View v;
  size_t start = std::min(e.anchor, e.caret);
  size_t end = std::max(e.anchor, e.caret);
  if (e.composition.empty()) {
    v.shown = text;
    v.caret = e.caret;
    v.selStart = start;
    v.selEnd = end;
    return v;
  }
  // With "abcd", anchor 3, caret 1 and composition "XY", the view is "aXYd" with the composition
  // at [1,3). A composition cursor of 1 puts the caret at 2, and the selection collapses onto it.
  v.shown = text.substr(0, start) + e.composition + text.substr(end);
  v.compStart = start;
  v.compEnd = start + e.composition.size();
  v.caret = v.selStart = v.selEnd = start + std::min(e.compositionCursor, e.composition.size());
  return v;
}

void KeepCaretVisible(HWND h, Edit& e, const std::u16string& text) {
  View v = ViewOf(e, text);
  if (e.multiline) {
    const std::vector<RowSpan> rows = Rows(e, v.shown, RowWidth(h));
    const size_t row = RowOf(rows, v.caret);
    const auto shown = static_cast<size_t>(std::max(1, (ClientHeight(h) - 2 * kMargin) / std::max(1, Metrics(e).tmHeight)));
    // The empty space below the last row is removed first, then the caret's row has the final say.
    // With 10 rows and 4 shown, a `firstRow` of 8 becomes 6.
    if (e.firstRow + shown > rows.size()) e.firstRow = rows.size() > shown ? rows.size() - shown : 0;
    if (row < e.firstRow) e.firstRow = row;
    if (row >= e.firstRow + shown) e.firstRow = row + 1 - shown;
    return;
  }
  std::vector<int> x = Positions(e, v.shown);
  int room = std::max(1, ClientWidth(h) - 2 * kMargin - kCaretWidth);
  int caret = x[v.caret];
  if (caret - e.scroll > room) e.scroll = caret - room;
  if (caret < e.scroll) e.scroll = caret;
  // After a deletion the text may end short of the right edge. With room 100, width 120 and scroll
  // 50, the scroll drops to 20; the caret stays in view because it is never beyond the text's end.
  if (e.scroll > 0 && x.back() - e.scroll < room) e.scroll = std::max(0, x.back() - room);
}

size_t PositionAt(HWND h, Edit& e, const std::u16string& text, int clientX, int clientY) {
  if (e.multiline) {
    const std::vector<RowSpan> rows = Rows(e, text, RowWidth(h));
    const int offset = std::max(0, clientY - kMargin) / std::max(1, Metrics(e).tmHeight);
    // Points above the text fall on the first visible row and points below it on the last row.
    const size_t row = std::min(rows.size() - 1, e.firstRow + static_cast<size_t>(offset));
    return NearestInRow(e, text, rows[row], clientX - kMargin);
  }
  std::vector<int> x = Positions(e, text);
  int target = clientX - kMargin + e.scroll;
  size_t best = 0;
  for (size_t p = 0; p <= text.size(); p = Next(text, p)) {
    if (std::abs(x[p] - target) < std::abs(x[best] - target)) best = p;
    if (p == text.size()) break;
  }
  return best;
}

// Picks by left edge, not by nearest edge as PositionAt does: with edges 0 and 10, a target of 9
// is still character 0. Left of the text, or with none, the result is 0.
size_t CharacterAt(Edit& e, const std::u16string& text, int clientX) {
  std::vector<int> x = Positions(e, text);
  int target = clientX - kMargin + e.scroll;
  size_t at = 0;
  for (size_t p = 0; p < text.size(); p = Next(text, p))
    if (x[p] <= target) at = p;
  return at;
}

}  // namespace wm::edit
