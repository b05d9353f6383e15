// The system's "edit" class: UTF-16 text with a blinking caret and a selection,
// typing (a commit of the input method as one change), the input method's composition shown
// underlined at the caret, deleting, caret keys and word steps, the clipboard, a press or drag
// placing the caret and a double tap selecting a word, horizontal scrolling that keeps the caret
// in view, colours the parent gives through WM_CTLCOLOREDIT, and Escape handed to the parent.
// With ES_MULTILINE the lines (separated by CR LF) are broken into rows that fit the field's
// width, Up and Down move between rows, the rows scroll to keep the caret in view, and with
// ES_WANTRETURN a Return sent to the field starts a new line.
//
// [SECTION] state and measuring   [SECTION] caret and changes   [SECTION] keys and text
// [SECTION] painting               [SECTION] the window procedure

#include "platform/wm/EditControl.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/WordBreaks.h"
#include "platform/wm/WmInternal.h"

namespace wm {
namespace {

constexpr int kMargin = 3;      // pixels between the client edge and the text
constexpr int kCaretWidth = 2;  // wide enough to find on a phone screen
// Callers that read the text into fixed buffers of this many units never overrun them.
constexpr size_t kDefaultLimit = 1024;
constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr COLORREF kHighlight = RGB(0x33, 0x66, 0xCC);
constexpr COLORREF kHighlightText = RGB(0xFF, 0xFF, 0xFF);
// The caret blinks as desktop text fields do, and stops blinking (staying on) after a while
// without input so that an idle screen is not redrawn forever.
constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT kBlinkMs = 530;
constexpr uint64_t kBlinkTimeoutMs = 10000;

enum class Limit { apply, ignore };
enum class Direction { back, forward };
enum class Anchor { follow, stay };  // whether the selection's fixed end follows the caret

struct Edit {
  HFONT font = nullptr;  // null: the system font
  HDC measure = nullptr;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end, where the caret is drawn
  int scroll = 0;     // pixels of text hidden left of the margin
  size_t limit = kDefaultLimit;
  bool focused = false;
  bool multiline = false;
  size_t firstRow = 0;  // of a multi-line field: the row shown at the top
  bool dragging = false;
  bool caretOn = true;         // the blink's phase
  uint64_t lastInput = 0;      // when the caret last moved or the text changed
  std::u16string commit;       // units of a commit still arriving, or a high surrogate alone
  std::u16string composition;  // the input method's text not yet committed
  size_t compositionCursor = 0;
};

// [SECTION] state and measuring

std::map<HWND, std::unique_ptr<Edit>>& Edits() {
  static std::map<HWND, std::unique_ptr<Edit>> edits;
  return edits;
}

Edit& EditOf(HWND h) {
  auto& slot = Edits()[h];
  if (!slot) slot = std::make_unique<Edit>();
  return *slot;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether `p` splits a surrogate pair or a line break (CR LF) of `text`.
bool InsidePair(const std::u16string& text, size_t p) {
  return p > 0 && p < text.size() &&
         ((IsHigh(text[p - 1]) && IsLow(text[p])) || (text[p - 1] == u'\r' && text[p] == u'\n'));
}

size_t Snap(const std::u16string& text, size_t p) {
  p = std::min(p, text.size());
  return InsidePair(text, p) ? p - 1 : p;
}

size_t Previous(const std::u16string& text, size_t p) {
  if (p == 0) return 0;
  return InsidePair(text, p - 1) ? p - 2 : p - 1;
}

size_t Next(const std::u16string& text, size_t p) {
  if (p >= text.size()) return text.size();
  return InsidePair(text, p + 1) ? p + 2 : p + 1;
}

HDC MeasureDc(Edit& e) {
  if (!e.measure) e.measure = CreateCompatibleDC(nullptr);
  SelectObject(e.measure, e.font ? static_cast<HGDIOBJ>(e.font) : GetStockObject(SYSTEM_FONT));
  return e.measure;
}

// x of every position 0..size of the text, from the start of the text.
std::vector<int> Positions(Edit& e, const std::u16string& text) {
  std::vector<int> x(text.size() + 1, 0);
  if (text.empty()) return x;
  GetTextExtentExPointW(MeasureDc(e), text.c_str(), static_cast<int>(text.size()), 0, nullptr, x.data() + 1, nullptr);
  return x;
}

TEXTMETRICW Metrics(Edit& e) {
  TEXTMETRICW tm{};
  GetTextMetricsW(MeasureDc(e), &tm);
  return tm;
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

// The room for text on a row, the caret at its end included.
int RowWidth(HWND h) { return std::max(1, ClientWidth(h) - 2 * kMargin - kCaretWidth); }

// [start, end) of the text on one row of a multi-line field; the line break belongs to no row.
struct RowSpan {
  size_t start = 0;
  size_t end = 0;
};

// A row per line, a line too wide broken after the last space that fits (a space at the break
// stays at the row's end), else between characters.
std::vector<RowSpan> Rows(Edit& e, const std::u16string& text, int width) {
  std::vector<RowSpan> rows;
  size_t lineStart = 0;
  for (;;) {
    size_t lineEnd = text.find(u"\r\n", lineStart);
    if (lineEnd == std::u16string::npos) lineEnd = text.size();
    const std::u16string line = text.substr(lineStart, lineEnd - lineStart);
    const std::vector<int> x = Positions(e, line);
    size_t start = 0;
    do {
      size_t end = start;
      while (end < line.size() && x[Next(line, end)] - x[start] <= width) end = Next(line, end);
      if (end == start) {
        end = Next(line, start);
      } else if (end < line.size() && line[end] == u' ') {
        ++end;
      } else if (end < line.size()) {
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

// The row a position is shown on: at a break between rows, the later one.
size_t RowOf(const std::vector<RowSpan>& rows, size_t p) {
  size_t r = 0;
  while (r + 1 < rows.size() && rows[r + 1].start <= p) ++r;
  return r;
}

// The position of `row` nearest to x pixels from the row's start.
size_t NearestInRow(Edit& e, const std::u16string& text, const RowSpan& row, int target) {
  const std::u16string part = text.substr(row.start, row.end - row.start);
  const std::vector<int> x = Positions(e, part);
  size_t best = 0;
  for (size_t p = 0; p <= part.size(); p = Next(part, p)) {
    if (std::abs(x[p] - target) < std::abs(x[best] - target)) best = p;
    if (p == part.size()) break;
  }
  return row.start + best;
}

int RowX(Edit& e, const std::u16string& text, const RowSpan& row, size_t p) {
  return Positions(e, text.substr(row.start, row.end - row.start))[p - row.start];
}

// What the field shows: the text with a composition in place of the selection, and where the
// caret, the selection and the composition lie in it.
struct View {
  std::u16string shown;
  size_t caret = 0;
  size_t selStart = 0, selEnd = 0;
  size_t compStart = 0, compEnd = 0;
};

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
  v.shown = text.substr(0, start) + e.composition + text.substr(end);
  v.compStart = start;
  v.compEnd = start + e.composition.size();
  v.caret = v.selStart = v.selEnd = start + std::min(e.compositionCursor, e.composition.size());
  return v;
}

// Moves the scroll so the caret is inside the field and no space is wasted right of (or, with
// rows, below) the text.
void KeepCaretVisible(HWND h, Edit& e, const std::u16string& text) {
  View v = ViewOf(e, text);
  if (e.multiline) {
    const std::vector<RowSpan> rows = Rows(e, v.shown, RowWidth(h));
    const size_t row = RowOf(rows, v.caret);
    const auto shown = static_cast<size_t>(std::max(1, (ClientHeight(h) - 2 * kMargin) / std::max(1, Metrics(e).tmHeight)));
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
  if (e.scroll > 0 && x.back() - e.scroll < room) e.scroll = std::max(0, x.back() - room);
}

// The caret position nearest to the point (clientX, clientY).
size_t PositionAt(HWND h, Edit& e, const std::u16string& text, int clientX, int clientY) {
  if (e.multiline) {
    const std::vector<RowSpan> rows = Rows(e, text, RowWidth(h));
    const int offset = std::max(0, clientY - kMargin) / std::max(1, Metrics(e).tmHeight);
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

// The character under clientX (the last one right of the text).
size_t CharacterAt(Edit& e, const std::u16string& text, int clientX) {
  std::vector<int> x = Positions(e, text);
  int target = clientX - kMargin + e.scroll;
  size_t at = 0;
  for (size_t p = 0; p < text.size(); p = Next(text, p))
    if (x[p] <= target) at = p;
  return at;
}

// [SECTION] caret and changes

// The caret is shown steadily while the user works and blinks from the last input on.
void RestartBlink(HWND h, Edit& e) {
  e.caretOn = true;
  e.lastInput = Now();
  if (e.focused) SetTimer(h, kBlinkTimer, kBlinkMs, nullptr);
}

void Blink(HWND h, Edit& e) {
  if (!e.focused || Now() - e.lastInput >= kBlinkTimeoutMs) {
    KillTimer(h, kBlinkTimer);
    e.caretOn = true;
  } else {
    e.caretOn = !e.caretOn;
  }
  InvalidateRect(h, nullptr, FALSE);
}

void Changed(HWND h, Edit& e, const std::u16string& text) {
  KeepCaretVisible(h, e, text);
  RestartBlink(h, e);
  InvalidateRect(h, nullptr, FALSE);
}

void NotifyChange(HWND h) {
  HWND parent = GetParent(h);
  if (!parent) return;
  auto id = static_cast<WORD>(GetWindowLongW(h, GWL_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(h));
}

// Puts `insert` in place of the selection, cut to the limit at a character boundary. Returns
// whether the text changed.
bool Replace(WindowRec& w, Edit& e, std::u16string insert, Limit limit) {
  std::u16string& text = w.text;
  size_t start = std::min(e.anchor, e.caret);
  size_t end = std::max(e.anchor, e.caret);
  if (limit == Limit::apply) {
    size_t kept = text.size() - (end - start);
    size_t room = e.limit > kept ? e.limit - kept : 0;
    if (insert.size() > room) insert.resize(Snap(insert, room));
  }
  if (start == end && insert.empty()) return false;
  text.replace(start, end - start, insert);
  e.anchor = e.caret = start + insert.size();
  Changed(w.handle, e, text);
  return true;
}

enum class Breaks { drop, keep };

// What may be typed or pasted: no control characters, no broken surrogate pairs; kept line
// breaks of any kind become CR LF.
std::u16string Printable(std::u16string_view in, Breaks breaks = Breaks::drop) {
  std::u16string out;
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    if ((c == u'\r' || c == u'\n') && breaks == Breaks::keep) {
      out += u"\r\n";
      if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) continue;
    if (IsHigh(c)) {
      if (i + 1 < in.size() && IsLow(in[i + 1])) {
        out += c;
        out += in[++i];
      }
      continue;
    }
    if (IsLow(c)) continue;
    out += c;
  }
  return out;
}

// A single-line field takes the first line of what is pasted.
std::u16string_view FirstLine(std::u16string_view in) { return in.substr(0, in.find_first_of(u"\r\n")); }

void SetTextInput(bool on) {
  if (const BackendOps* backend = CurrentBackend()) backend->setTextInput(on);
}

// Tells the backend where the field is, so a phone's keyboard or a candidate window leaves it
// in view.
void ReportTextInputArea(HWND h) {
  RECT r{};
  const BackendOps* backend = CurrentBackend();
  if (!backend || !backend->setTextInputArea || !GetWindowRect(h, &r)) return;
  backend->setTextInputArea(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// [SECTION] keys and text

void Copy(WindowRec& w, Edit& e) {
  size_t start = std::min(e.anchor, e.caret);
  size_t end = std::max(e.anchor, e.caret);
  if (start == end) return;
  if (const BackendOps* backend = CurrentBackend())
    backend->setClipboard(WideToUtf8(std::u16string_view(w.text).substr(start, end - start)));
}

// User edits: each returns whether the text changed, so the caller can tell the parent.
bool Paste(WindowRec& w, Edit& e) {
  const BackendOps* backend = CurrentBackend();
  if (!backend) return false;
  const std::u16string pasted = Utf8ToWide(backend->getClipboard());
  if (e.multiline) return Replace(w, e, Printable(pasted, Breaks::keep), Limit::apply);
  return Replace(w, e, Printable(FirstLine(pasted)), Limit::apply);
}

bool Delete(WindowRec& w, Edit& e, Direction direction) {
  if (e.anchor == e.caret) {
    if (direction == Direction::forward)
      e.caret = Next(w.text, e.caret);
    else
      e.caret = Previous(w.text, e.caret);
  }
  return Replace(w, e, {}, Limit::ignore);
}

void MoveCaret(HWND h, Edit& e, const std::u16string& text, size_t to, Anchor anchor) {
  e.caret = to;
  if (anchor == Anchor::follow) e.anchor = to;
  Changed(h, e, text);
}

// Word steps end where desktop fields end them: forward at the end of the next word, back at
// the start of the previous one.
size_t NextWordEnd(const std::u16string& text, size_t from) {
  for (const WordSpan& word : FindWords(text))
    if (word.end > from) return word.end;
  return text.size();
}

size_t PreviousWordStart(const std::u16string& text, size_t from) {
  size_t to = 0;
  for (const WordSpan& word : FindWords(text))
    if (word.start < from) to = word.start;
  return to;
}

bool KeyDown(WindowRec& w, Edit& e, int key) {
  const std::u16string& text = w.text;
  HWND h = w.handle;
  if (!e.composition.empty()) return false;  // the input method has these keys
  Anchor anchor = S().shift ? Anchor::stay : Anchor::follow;
  size_t start = std::min(e.anchor, e.caret);
  size_t end = std::max(e.anchor, e.caret);
  bool collapse = start != end && !S().shift;
  if (S().control) {
    switch (key) {
      case 'A':
        e.anchor = 0;
        MoveCaret(h, e, text, text.size(), Anchor::stay);
        return false;
      case 'C':
        Copy(w, e);
        return false;
      case 'X':
        Copy(w, e);
        return Replace(w, e, {}, Limit::ignore);
      case 'V':
        return Paste(w, e);
      case VK_LEFT:
        MoveCaret(h, e, text, PreviousWordStart(text, e.caret), anchor);
        return false;
      case VK_RIGHT:
        MoveCaret(h, e, text, NextWordEnd(text, e.caret), anchor);
        return false;
      default:
        break;
    }
  }
  if (e.multiline) {
    const std::vector<RowSpan> rows = Rows(e, text, RowWidth(h));
    const size_t row = RowOf(rows, e.caret);
    switch (key) {
      case VK_UP:
      case VK_DOWN: {
        const bool up = key == VK_UP;
        size_t to = up ? 0 : text.size();
        if (up ? row > 0 : row + 1 < rows.size())
          to = NearestInRow(e, text, rows[up ? row - 1 : row + 1], RowX(e, text, rows[row], e.caret));
        MoveCaret(h, e, text, to, anchor);
        return false;
      }
      case VK_HOME:
        MoveCaret(h, e, text, rows[row].start, anchor);
        return false;
      case VK_END:
        MoveCaret(h, e, text, rows[row].end, anchor);
        return false;
      case VK_RETURN:
        return (w.style & ES_WANTRETURN) && Replace(w, e, u"\r\n", Limit::apply);
      default:
        break;
    }
  }
  switch (key) {
    case VK_LEFT:
      MoveCaret(h, e, text, collapse ? start : Previous(text, e.caret), anchor);
      return false;
    case VK_RIGHT:
      MoveCaret(h, e, text, collapse ? end : Next(text, e.caret), anchor);
      return false;
    case VK_HOME:
      MoveCaret(h, e, text, 0, anchor);
      return false;
    case VK_END:
      MoveCaret(h, e, text, text.size(), anchor);
      return false;
    case VK_BACK:
      return Delete(w, e, Direction::back);
    case VK_DELETE:
      return Delete(w, e, Direction::forward);
    default:
      return false;
  }
}

// One unit of typed or committed text. The units of one commit are inserted together, as one
// change, when the last of them arrives.
bool Char(WindowRec& w, Edit& e, char16_t c, LPARAM flags) {
  e.commit += c;
  if (flags & kCharCommitContinues) return false;
  if (IsHigh(e.commit.back())) return false;  // its low half is the next unit
  std::u16string insert = Printable(e.commit);
  e.commit.clear();
  if (insert.empty()) return false;
  e.composition.clear();  // the commit takes the composition's place
  return Replace(w, e, insert, Limit::apply);
}

void Compose(HWND h, Edit& e, const std::u16string& text, std::u16string composition, size_t cursor) {
  e.composition = std::move(composition);
  e.compositionCursor = std::min(cursor, e.composition.size());
  Changed(h, e, text);
}

// [SECTION] painting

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
  const auto at = [&](size_t p) { return origin + x[std::clamp(p, row.start, row.end) - row.start]; };
  const auto count = static_cast<UINT>(part.size());
  ExtTextOutW(dc, origin, top, ETO_CLIPPED, &field, part.c_str(), count, nullptr);
  if (std::min(v.compEnd, row.end) > std::max(v.compStart, row.start)) {
    // The composition is underlined, as input methods expect their text to be marked.
    int thickness = std::max(1, height / 12);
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
      ExtTextOutW(dc, origin, top, ETO_CLIPPED, &band, part.c_str(), count, nullptr);
      SetTextColor(dc, textColor);
      SetBkMode(dc, mode);
    }
  }
  if (e.focused && e.caretOn && v.caret >= row.start && v.caret <= row.end) {
    int cx = at(v.caret);
    FillBox(dc, cx, top, cx + kCaretWidth, top + height, GetTextColor(dc));
  }
}

void Paint(HWND h, Edit& e, const std::u16string& text) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(h, &client);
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
  if (!IsWindow(h)) {  // the parent destroyed it while answering
    EndPaint(h, &ps);
    return;
  }
  FillRect(dc, &client, brush);
  HGDIOBJ oldFont = SelectObject(dc, e.font ? static_cast<HGDIOBJ>(e.font) : GetStockObject(SYSTEM_FONT));
  View v = ViewOf(e, text);
  TEXTMETRICW tm = Metrics(e);
  const int height = tm.tmHeight;
  const LONG right = std::max<LONG>(kMargin, client.right - kMargin);
  if (!e.multiline) {
    const int top = (client.bottom - height) / 2;
    DrawRow(dc, e, v, {0, v.shown.size()}, kMargin - e.scroll, top, tm, RECT{kMargin, 0, right, client.bottom});
  } else {
    const std::vector<RowSpan> rows = Rows(e, v.shown, RowWidth(h));
    const size_t caretRow = RowOf(rows, v.caret);
    for (size_t r = e.firstRow; r < rows.size(); ++r) {
      const int top = kMargin + static_cast<int>(r - e.firstRow) * height;
      if (top >= client.bottom) break;
      // The caret is drawn on its own row only, not at the end of the row before.
      View row = v;
      if (r != caretRow) row.caret = std::u16string::npos;
      DrawRow(dc, e, row, rows[r], kMargin, top, tm, RECT{kMargin, top, right, std::min<LONG>(top + height, client.bottom)});
    }
  }
  // The field's font belongs to its owner, who may delete it while the DC is reused.
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// [SECTION] the window procedure

LRESULT EditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRec* w = Find(h);
  if (!w) return 0;
  Edit& e = EditOf(h);
  e.multiline = (w->style & ES_MULTILINE) != 0;
  std::u16string& text = w->text;
  if ((w->style & WS_DISABLED) && (message == WM_KEYDOWN || message == WM_CHAR || message == WM_LBUTTONDOWN ||
                                   message == WM_LBUTTONDBLCLK || message == WM_IME_COMPOSITION))
    return 0;  // a disabled field takes no input
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETTEXT: {
      DefWindowProcW(h, message, wParam, lParam);
      e.anchor = e.caret = 0;
      e.scroll = 0;
      e.firstRow = 0;
      e.commit.clear();
      e.composition.clear();
      Changed(h, e, text);
      return TRUE;
    }
    case WM_SETFONT:
      e.font = reinterpret_cast<HFONT>(wParam);
      Changed(h, e, text);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(e.font);
    case WM_SIZE:
      Changed(h, e, text);
      if (e.focused) ReportTextInputArea(h);
      return 0;
    case WM_MOVE:
      if (e.focused) ReportTextInputArea(h);
      return 0;
    case EM_GETSEL: {
      auto start = static_cast<DWORD>(std::min(e.anchor, e.caret));
      auto end = static_cast<DWORD>(std::max(e.anchor, e.caret));
      if (auto* out = reinterpret_cast<DWORD*>(wParam)) *out = start;
      if (auto* out = reinterpret_cast<DWORD*>(lParam)) *out = end;
      if (start > 0xFFFF || end > 0xFFFF) return -1;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
    }
    case EM_SETSEL: {
      auto start = static_cast<int>(static_cast<intptr_t>(wParam));
      auto end = static_cast<int>(static_cast<intptr_t>(lParam));
      if (start < 0) {
        e.anchor = e.caret;
      } else {
        e.anchor = Snap(text, static_cast<size_t>(start));
        e.caret = end < 0 ? text.size() : Snap(text, static_cast<size_t>(end));
      }
      Changed(h, e, text);
      return 0;
    }
    case EM_REPLACESEL:
      if (Replace(*w, e, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", Limit::apply)) NotifyChange(h);
      return 0;
    case EM_LIMITTEXT:
      e.limit = wParam ? std::min<size_t>(wParam, kNoLimit) : kNoLimit;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e.limit);
    case EM_POSFROMCHAR: {
      if (wParam >= text.size()) return -1;
      if (e.multiline) {
        const std::vector<RowSpan> rows = Rows(e, text, RowWidth(h));
        const size_t row = RowOf(rows, Snap(text, wParam));
        const int cx = kMargin + RowX(e, text, rows[row], std::min(Snap(text, wParam), rows[row].end));
        const int cy = kMargin + (static_cast<int>(row) - static_cast<int>(e.firstRow)) * Metrics(e).tmHeight;
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(cx), static_cast<WORD>(cy)));
      }
      std::vector<int> x = Positions(e, text);
      RECT client{};
      GetClientRect(h, &client);
      int cx = kMargin - e.scroll + x[Snap(text, wParam)];
      int cy = (client.bottom - Metrics(e).tmHeight) / 2;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(cx), static_cast<WORD>(cy)));
    }
    case WM_COPY:
      Copy(*w, e);
      return 0;
    case WM_CUT:
      Copy(*w, e);
      [[fallthrough]];
    case WM_CLEAR:
      if (Replace(*w, e, {}, Limit::ignore)) NotifyChange(h);
      return 0;
    case WM_PASTE:
      if (Paste(*w, e)) NotifyChange(h);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        // A field has no use for Escape: it is the way out of the field's form, which gets the
        // key. While the input method composes, the key is the input method's.
        HWND parent = GetParent(h);
        if (e.composition.empty() && parent) SendMessageW(parent, WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      if (KeyDown(*w, e, static_cast<int>(wParam))) NotifyChange(h);
      return 0;
    case WM_CHAR:
      if (Char(*w, e, static_cast<char16_t>(wParam), lParam)) NotifyChange(h);
      return 0;
    case WM_IME_COMPOSITION:
      if (e.focused && (lParam & GCS_COMPSTR))
        Compose(h, e, text, S().composition, static_cast<size_t>(S().compositionCursor));
      return 0;
    case WM_IME_ENDCOMPOSITION:
      if (!e.composition.empty()) Compose(h, e, text, {}, 0);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      w = Find(h);
      if (!w) return 0;
      auto x = static_cast<SHORT>(LOWORD(lParam));
      auto y = static_cast<SHORT>(HIWORD(lParam));
      MoveCaret(h, e, w->text, PositionAt(h, e, w->text, x, y), (wParam & MK_SHIFT) ? Anchor::stay : Anchor::follow);
      e.dragging = true;
      SetCapture(h);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      // The word (or the run of spaces or punctuation) under the finger.
      if (text.empty()) return 0;
      size_t at = e.multiline ? std::min(text.size() - 1, PositionAt(h, e, text, static_cast<SHORT>(LOWORD(lParam)),
                                                                     static_cast<SHORT>(HIWORD(lParam))))
                              : CharacterAt(e, text, static_cast<SHORT>(LOWORD(lParam)));
      for (const WordSpan& segment : FindSegments(text)) {
        if (at >= segment.start && at < segment.end) {
          e.anchor = segment.start;
          MoveCaret(h, e, text, segment.end, Anchor::stay);
          break;
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e.dragging && (wParam & MK_LBUTTON))
        MoveCaret(h, e, text,
                  PositionAt(h, e, text, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))),
                  Anchor::stay);
      return 0;
    case WM_LBUTTONUP:
      if (e.dragging) {
        e.dragging = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      e.dragging = false;
      return 0;
    case WM_TIMER:
      if (wParam == kBlinkTimer) Blink(h, e);
      return 0;
    case WM_SETFOCUS:
      e.focused = true;
      SetTextInput(true);
      ReportTextInputArea(h);
      RestartBlink(h, e);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS: {
      e.focused = false;
      e.commit.clear();
      // Input methods complete what they compose when the field loses focus: the word being
      // composed when the form's Ok is pressed is part of the text.
      std::u16string composed = std::move(e.composition);
      e.composition.clear();
      S().composition.clear();
      S().compositionCursor = 0;
      const bool committed = !composed.empty() && Replace(*w, e, Printable(composed), Limit::apply);
      KillTimer(h, kBlinkTimer);
      SetTextInput(false);
      KeepCaretVisible(h, e, text);
      InvalidateRect(h, nullptr, FALSE);
      if (committed) NotifyChange(h);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // painting fills the whole field
    case WM_PAINT:
      Paint(h, e, text);
      return 0;
    case WM_DESTROY: {
      // Focus goes without WM_KILLFOCUS when the window is destroyed.
      if (e.focused) SetTextInput(false);
      auto it = Edits().find(h);
      if (it != Edits().end()) {
        if (it->second->measure) DeleteDC(it->second->measure);
        Edits().erase(it);
      }
      return 0;
    }
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

void RegisterEditClass() {
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = EditProc;
  wc.lpszClassName = u"edit";
  RegisterClassW(&wc);
}

}  // namespace wm
