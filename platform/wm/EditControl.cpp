// The system's "edit" class: UTF-16 text with a blinking caret and a selection,
// typing (a commit of the input method as one change), the input method's composition shown
// underlined at the caret, deleting, caret keys and word steps, the clipboard, a press or drag
// placing the caret and a double tap selecting a word, horizontal scrolling that keeps the caret
// in view, colours the parent gives through WM_CTLCOLOREDIT, and Escape handed to the parent.
// With ES_MULTILINE the lines (separated by CR LF) are broken into rows that fit the field's
// width, Up and Down move between rows, the rows scroll to keep the caret in view, and with
// ES_WANTRETURN a Return sent to the field starts a new line.
//
// The state of a field is in EditState.h, the geometry of its text in EditLayout.h and its
// painting in EditPaint.h.
//
// [SECTION] caret and changes   [SECTION] keys and text   [SECTION] the window procedure

#include "platform/wm/EditControl.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/WordBreaks.h"
#include "platform/wm/EditLayout.h"
#include "platform/wm/EditPaint.h"
#include "platform/wm/EditState.h"
#include "platform/wm/WmInternal.h"

namespace wm::edit {
namespace {

constexpr size_t kNoLimit = 0x7FFFFFFE;
// The caret blinks as desktop text fields do, and stops blinking (staying on) after a while
// without input so that an idle screen is not redrawn forever.
constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT kBlinkMs = 530;
constexpr uint64_t kBlinkTimeoutMs = 10000;

enum class Limit { apply, ignore };
enum class Direction { back, forward };
enum class Anchor { follow, stay };  // whether the selection's fixed end follows the caret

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
}  // namespace wm::edit

namespace wm {

void RegisterEditClass() {
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = edit::EditProc;
  wc.lpszClassName = u"edit";
  RegisterClassW(&wc);
}

}  // namespace wm
