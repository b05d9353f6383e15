/*
 * Keeps rows, a selection and a scroll position, and turns touches, arrow keys and timer ticks
 * into changes of these, which it reports to the parent through WM_NOTIFY. Press, moves and
 * release share pressPoint, lastPoint, pressedIndex and the flags pressInProgress and dragging, by
 * which the release tells a tap from a drag. Rows are found from y through rowHeight and
 * firstVisible, so with a row height of 0 no row can be hit or painted. Painting reads the same
 * state and builds the picture in a memory DC before copying it to the window.
 */
#include "ui/ListCtrl.h"

#include <algorithm>
#include <cmath>

#include "gfx/DrawHelpers.h"
#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"
#include "ui/Markup.h"

namespace {

constexpr LPCWSTR kClassName = u"LISTCTRLWND";
constexpr UINT kClassStyle = 0x80;
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kRepeatMs = 200;
constexpr DWORD kSelectionPauseMs = 200;

// Indexed by the value of ListColor, so the order here must follow that enum.
constexpr COLORREF kDefaultColors[CListCtrl::kColorSlots] = {
    0xD8D8D8, 0x666666, 0x000000, 0xFFFFFF, 0xA00000, 0xFFFFFF, 0x666666, 0xFFFFFF, 0x323232, 0xA2A2A2, 0x00BE00,
};

// Growth of the row and column arrays: when an insertion does not fit, the capacity becomes
// size + max(size, number inserted).
template <typename T>
void Append(std::vector<T>& array, const T& value) {
  // Sizes 0, 1, 2 and 4 grow to 1, 2, 4 and 8. The value must not be an element of the same array,
  // because reserve may move the elements before it is copied.
  if (array.size() == array.capacity()) array.reserve(array.size() + std::max<size_t>(array.size(), 1));
  array.push_back(value);
}

bool HasLineFeed(const CWideString& text) {
  for (const WCHAR* p = text.GetText(); *p; ++p) {
    if (*p == u'\n') return true;
  }
  return false;
}

}  // namespace

// ---- CListItem ----

void CListItem::SetText(int column, const CWideString& value) {
  // A column outside the range is ignored.
  if (column >= 0 && column < kColumns) texts[column] = value;
}

void CListItem::SetText(int column, LPCWSTR value) { SetText(column, CWideString(value ? value : u"")); }

void CListItem::SetBackColor(COLORREF color) {
  backColor = color;
  // The flag, not the colour, marks the row as having its own: 0 is black and a valid choice.
  hasBackColor = 1;
}

void CListItem::SetTextColor(COLORREF color) {
  textColor = color;
  hasTextColor = 1;
}

void CListItem::SetTextFormat(UINT flags) {
  textFormat = flags;
  hasTextFormat = 1;
}

void CListItem::SetIcon(int id, int offsetY, int offsetX) {
  iconId = id;
  iconOffsetY = offsetY;
  iconOffsetX = offsetX;
}

// ---- CListCtrl: set-up and rows ----

CListCtrl::CListCtrl() { std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), colors); }

CListCtrl::~CListCtrl() = default;

void CListCtrl::SetColor(COLORREF color, ListColor slot) {
  colors[static_cast<int>(slot)] = color;
  CWindow::Redraw();
}

// Sets five slots with a single repaint; the other slots keep their colours.
void CListCtrl::SetRowColors(const ListRowColors& rows) {
  colors[static_cast<int>(ListColor::border)] = rows.border;
  colors[static_cast<int>(ListColor::background)] = rows.background;
  colors[static_cast<int>(ListColor::text)] = rows.text;
  colors[static_cast<int>(ListColor::selectedText)] = rows.selectedText;
  colors[static_cast<int>(ListColor::selectionMark)] = rows.selectionMark;
  CWindow::Redraw();
}

COLORREF CListCtrl::GetColor(ListColor slot) const { return colors[static_cast<int>(slot)]; }

void CListCtrl::SetFrames(int frames, int radius) {
  drawFrames = frames;
  cornerRadius = radius;
}

void CListCtrl::SetRowHeight(int pixels) {
  rowHeight = pixels;
  // Before the window exists its height is unknown, and OnCreate works out visibleRows instead.
  if (IsWindow(GetHandle()) && rowHeight > 0) visibleRows = clientHeight / rowHeight;
}

void CListCtrl::SetFont(int height, int weight, LPCWSTR face) {
  LOGFONTW logFont{};
  logFont.lfHeight = height;
  logFont.lfWeight = weight;
  // Copies at most LF_FACESIZE - 1 characters and ends them with a zero, so a longer name is cut.
  if (face) lstrcpynW(logFont.lfFaceName, face, LF_FACESIZE);
  font.Reset(CreateFontIndirectW(&logFont));
}

void CListCtrl::AddColumn(int width, const CWideString& title) {
  Append(columnWidths, width);
  Append(columnTitles, title);
}

HWND CListCtrl::Create(HWND parent, int x, int y, int width, int height, ControlBorder border, ListNotice notices) {
  drawBorder = border == ControlBorder::line ? 1 : 0;
  notifyParent = notices == ListNotice::toParent ? 1 : 0;
  return CWindow::Create(parent, kClassName, WS_CHILD | WS_VISIBLE, nullptr, x, y, width, height, nullptr, kClassStyle);
}

// Drops the rows, the selection and the scroll position but keeps columns, colours and font. The
// lost selection is not reported to the parent.
void CListCtrl::Clear(Repaint repaint) {
  items.clear();
  selected = -1;
  firstVisible = 0;
  // A finger on a row when the rows are replaced was on an item that is no longer there (or
  // now stands elsewhere): its release activates nothing.
  CancelPress();
  if (repaint == Repaint::now) {
    InvalidateRect(GetHandle(), nullptr, FALSE);
    UpdateWindow(GetHandle());
  }
}

int CListCtrl::AddItem(const CListItem& item, Repaint repaint) {
  Append(items, item);
  if (repaint == Repaint::now) InvalidateRect(GetHandle(), nullptr, FALSE);
  // Sent after the row is stored, so the parent can already read it while handling the notice.
  if (items.size() == 1) Notify(LCN_FIRSTITEM);
  return GetCount() - 1;
}

bool CListCtrl::GetItem(int index, CListItem& out) const {
  // On failure the caller's item is left as it was.
  if (index < 0 || index >= GetCount()) return false;
  out = items[index];
  return true;
}

int CListCtrl::GetItemData(int index) const {
  if (index < 0 || index >= GetCount()) return -1;
  return items[index].data;
}

bool CListCtrl::SelectWrapped(int step) {
  const int count = GetCount();
  const int direction = step < 0 ? -1 : 1;
  // Without a selection Up starts from the end and Down from the start.
  const int from = selected >= 0 && selected < count ? selected : (direction < 0 ? count : -1);
  // Tries each row at most once, the starting row last. If that is the only selectable one, Select
  // finds it already selected and returns false.
  for (int moved = 1; moved <= count; ++moved) {
    // Adding count before the second remainder keeps the index from going negative: one step up
    // from row 0 of 5 gives -1, then 4.
    const int index = ((from + direction * moved) % count + count) % count;
    if (items[index].selectable) return Select(index, ListNotice::toParent);
  }
  return false;
}

// Returns true when the key is used up. Left and right are used up without any effect, and other
// keys are left to the caller.
bool CListCtrl::TakeArrowKey(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_UP:
      SelectWrapped(-1);
      return true;
    case VK_DOWN:
      SelectWrapped(1);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
      return true;
    default:
      return false;
  }
}

// Moves the selection, scrolls it into view and returns whether it changed. An index past the end
// means the last row, and a negative one is refused.
bool CListCtrl::Select(int index, ListNotice notice) {
  for (;;) {
    const int count = GetCount();
    if (index < 0 || count == 0 || index == selected) return false;
    index = std::min(index, count - 1);
    // The search goes on in the direction of travel: from row 2 to an unselectable row 3 it tries
    // 4, and from row 4 it tries 2.
    if (!items[index].selectable) {
      // Step away from the old selection; the row reached is reported whatever the caller asked.
      if (selected < index) {
        ++index;
      } else if (selected > index) {
        --index;
      } else {
        return false;
      }
      // No selectable row is left on that side, so the old selection stays.
      if (index < 0 || index >= count) return false;
      notice = ListNotice::toParent;
      continue;
    }
    selected = index;
    if (count > visibleRows) {
      if (index >= firstVisible + visibleRows) {
        // Scrolls just far enough to make the row the last visible one: index 7 with 5 visible
        // rows gives 3, showing rows 3 to 7.
        firstVisible = index - visibleRows + 1;
      } else if (index < firstVisible) {
        firstVisible = index;
      }
    }
    InvalidateRect(GetHandle(), nullptr, FALSE);
    // Comes last, so a parent that asks for the selection gets the new one.
    if (notice == ListNotice::toParent) Notify(LCN_SELCHANGE);
    return true;
  }
}

void CListCtrl::ClearSelection() {
  if (items.empty() || selected < 0) return;
  selected = -1;
  InvalidateRect(GetHandle(), nullptr, FALSE);
  Notify(LCN_SELCHANGE);
}

void CListCtrl::Scroll(int rows) {
  const int target = firstVisible + rows;
  // A step beyond either end is ignored as a whole.
  if (target < 0 || target >= GetCount()) return;
  // Stops when the last row reaches the bottom: with 10 rows and 4 visible, a target of 8 becomes
  // 6. If all rows fit, the result is 0.
  firstVisible = std::max(0, std::min(target, GetCount() - visibleRows));
  CWindow::Redraw();
}

void CListCtrl::Notify(UINT code) {
  if (!notifyParent) return;
  notifyHeader.hwndFrom = GetHandle();
  notifyHeader.idFrom = 0;
  notifyHeader.code = code;
  // The parent handles this before the call returns and may change the list meanwhile. It is given
  // the address of a member that the next notice overwrites.
  SendMessageW(GetParent(GetHandle()), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notifyHeader));
}

// ---- CListCtrl: input ----

LRESULT CListCtrl::OnCreate(HWND window, WPARAM, LPARAM) {
  RECT rect{};
  GetWindowRect(window, &rect);
  // The window is created without a frame style, so its outer size is also its client size.
  clientWidth = rect.right - rect.left;
  clientHeight = rect.bottom - rect.top;
  selected = -1;
  visibleRows = rowHeight > 0 ? static_cast<int>(static_cast<double>(clientHeight) / rowHeight) : 0;
  return 0;
}

int CListCtrl::HitTest(int y) const {
  if (rowHeight <= 0) return -1;
  // With rows 30 high and firstVisible at 4, a y of 65 falls on row 2 + 4 = 6. Below the last row
  // the result is -1.
  const int index = y / rowHeight + firstVisible;
  return index < GetCount() ? index : -1;
}

void CListCtrl::Press(int x, int y) {
  pressPoint = POINT{x, y};
  dragging = false;
  if (x < GetWidth() - stripWidth) {
    // A drag of the rows is measured from the press, so the first move's way counts too.
    lastPoint = pressPoint;
    pressedIndex = HitTest(y);
    // Normally the row is selected as soon as it is touched and activated on release. With
    // selectOnRelease both wait for the release.
    if (pressedIndex >= 0 && items[pressedIndex].selectable && !selectOnRelease)
      Select(pressedIndex, ListNotice::toParent);
    return;
  }
  StepFromStrip();
}

void CListCtrl::StepFromStrip() {
  // A finger held on the strip drags from where it moves next, not from where it pressed.
  lastPoint = POINT{-1, -1};
  // The timer comes through here too and still uses the original press point, so a held finger
  // keeps its direction: up in the upper half, down in the lower.
  Scroll(pressPoint.y < GetHeight() / 2 ? -1 : 1);
  // Setting the same timer id again restarts it, so each step arranges the next one.
  SetTimer(GetHandle(), kRepeatTimer, kRepeatMs, nullptr);
}

void CListCtrl::CancelPress() {
  // Clear may run before the window is created, when there is no timer to stop.
  if (IsWindow(GetHandle())) KillTimer(GetHandle(), kRepeatTimer);
  pressInProgress = false;
  pressedIndex = -1;
  dragging = false;
}

LRESULT CListCtrl::OnButtonDown(int button, int x, int y, WPARAM) {
  if (button != 0) return 1;
  // Set before Press, whose notice may make the parent call Clear. Set afterwards, it would bring
  // back the press that Clear had cancelled.
  pressInProgress = true;
  Press(x, y);
  return 0;
}

void CListCtrl::OnTimer(UINT_PTR id) {
  if (id == kRepeatTimer) StepFromStrip();
}

void CListCtrl::OnMouseMove(int x, int y, WPARAM) {
  // A mouse hovers without contact; only a drag of this list's own press scrolls or swipes.
  if (!pressInProgress) return;
  // Once the finger has gone up or down further than a tap's jitter, the press is a drag for
  // good: coming back to the pressed row does not make its release a tap.
  if (std::abs(y - pressPoint.y) > rowHeight / 4) dragging = true;
  // After a press on the strip there is no anchor yet, so the first move only sets one.
  if (lastPoint.x == -1 || lastPoint.y == -1) {
    lastPoint = POINT{x, y};
    return;
  }
  const int dx = std::abs(x - lastPoint.x);
  const int dy = std::abs(y - lastPoint.y);
  if (dx > dy) {
    // A swipe needs a third of the width, 80 pixels in a list 240 wide.
    const int swipe = GetWidth() / 3;
    if (x < lastPoint.x && dx >= swipe) {
      Notify(LCN_SWIPELEFT);
      lastPoint = POINT{x, y};
    } else if (x > lastPoint.x && dx >= swipe) {
      Notify(LCN_SWIPERIGHT);
      lastPoint = POINT{x, y};
    }
    // The anchor stays where it was, so short sideways moves add up until they make a swipe.
    return;
  }
  // However far the finger went, one move event scrolls one row; the anchor jumps to it.
  if (dy >= rowHeight && y != lastPoint.y) {
    dragging = true;
    // The rows follow the finger: moving up brings later rows into view.
    Scroll(y < lastPoint.y ? 1 : -1);
    lastPoint = POINT{x, y};
  }
}

LRESULT CListCtrl::OnButtonUp(int button, int, int y, WPARAM) {
  if (button != 0) return 1;
  // The repeat stops with every release, a drag's included.
  KillTimer(GetHandle(), kRepeatTimer);
  // A release without this list's press (one that began elsewhere) activates nothing, and no
  // row pressed earlier outlives its release.
  const bool ownPress = pressInProgress;
  // Copied before the reset below, because the tap test still needs it.
  const int pressedRow = pressedIndex;
  pressInProgress = false;
  pressedIndex = -1;
  if (!ownPress || dragging) return 0;
  // A press on the strip has already scrolled and must not activate a row as well.
  if (pressPoint.x >= GetWidth() - stripWidth) return 0;
  const int index = HitTest(y);
  if (index == -1) {
    Notify(LCN_EMPTYTAP);
  } else if (index == pressedRow && items[index].selectable) {
    // Does nothing, and sends no second notice, if the press has already selected the row.
    Select(index, ListNotice::toParent);
    if (selectOnRelease) {
      CWindow::Redraw();
      // Holds the thread so that the selection painted just before can be seen until the parent
      // acts on the activation.
      Sleep(kSelectionPauseMs);
    }
    Notify(LCN_ACTIVATE);
  }
  return 0;
}

// ---- CListCtrl: painting ----

LRESULT CListCtrl::OnEraseBkgnd(HDC) { return 1; }

// Near the end fewer rows remain than fit: 10 rows, firstVisible 8 and room for 4 gives 2.
int CListCtrl::RowsShown() const { return std::max(0, std::min(GetCount() - firstVisible, visibleRows)); }

bool CListCtrl::StripShown() const { return firstVisible > 0 || firstVisible + RowsShown() < GetCount(); }

void CListCtrl::OnPaint(HDC paintDC) {
  CMemoryDC memory(paintDC, clientWidth, clientHeight);
  if (!memory.Get()) return;
  HDC dc = memory;
  CSelectScope fontScope(dc, font);

  RECT client{0, 0, clientWidth, clientHeight};
  FillRect(dc, &client, MakeBrush(GetColor(ListColor::background)));
  const int strip = StripShown() ? stripWidth : 0;
  if (selected >= 0 && selected < GetCount()) {
    // Drawn before the rows so that their text lies on top. A selection scrolled out of view gives
    // a top outside the bitmap and is clipped away.
    const int top = (selected - firstVisible) * rowHeight;
    const int right = strip ? clientWidth - strip : clientWidth + 1;
    COwnedBrush mark = MakeBrush(GetColor(ListColor::selectionMark));
    CShapeScope tools(dc, nullptr, mark);
    RoundRect(dc, 1, top, right, top + rowHeight + 1, cornerRadius, cornerRadius);
  }
  for (int row = 0, shown = RowsShown(); row < shown; ++row) PaintRow(dc, row, strip);
  if (strip) PaintStrip(dc, strip);
  // The border comes last, as rows and strip would otherwise paint over it.
  if (drawBorder) {
    COwnedPen border = MakePen(PS_SOLID, 1, GetColor(ListColor::border));
    CShapeScope tools(dc, border, nullptr);
    Rectangle(dc, 0, 0, clientWidth, clientHeight);
  }

  BitBlt(paintDC, 0, 0, clientWidth, clientHeight, dc, 0, 0, SRCCOPY);
}

void CListCtrl::PaintRow(HDC dc, int row, int strip) const {
  const int index = firstVisible + row;
  const CListItem& item = items[index];
  const bool isSelected = index == selected;
  const int top = row * rowHeight;
  const int left = 0;
  const int right = strip ? clientWidth - strip - 2 : clientWidth + 1;
  COLORREF textColor = isSelected ? GetColor(ListColor::selectedText) : GetColor(ListColor::text);
  // A row's own text colour wins even over the colour for selected text.
  if (item.hasTextColor) textColor = item.textColor;
  // A selected row does without its own background, which would hide the selection mark painted
  // earlier.
  const bool ownBackground = item.hasBackColor && !isSelected;

  if (ownBackground) {
    COwnedBrush back = MakeBrush(item.backColor);
    CShapeScope tools(dc, nullptr, back);
    RoundRect(dc, left, top, right, top + rowHeight, cornerRadius, cornerRadius);
  }
  if (drawFrames) {
    COwnedPen frame = MakePen(PS_SOLID, 1, GetColor(ListColor::border));
    COwnedBrush back = ownBackground ? MakeBrush(item.backColor) : COwnedBrush();
    CShapeScope tools(dc, frame, back);
    RoundRect(dc, left, top, right + 1, top + rowHeight + 1, cornerRadius, cornerRadius);
  }

  const int columns = static_cast<int>(columnWidths.size());
  // x moves on by the width of the old column before c is raised. Being in the loop header, this
  // also happens when the body uses continue.
  for (int c = 0, x = 0; c < columns; x += columnWidths[c], ++c) {
    const int columnWidth = columnWidths[c];
    // The last column gives up the strip's width: 100 wide with a strip of 20 leaves 78.
    const int textWidth = columnWidth - 2 - (c == columns - 1 ? strip : 0);
    int iconShift = 0;
    if (c == 0 && item.hasCheckBox) {
      const int edge = checkBoxSize == -1 ? rowHeight - 2 : checkBoxSize;
      // With several columns the box is centred in the first: a width of 40 and an edge of 20 put
      // it 3 + 19 - 10 = 12 from the left.
      const int bx = columns >= 2 ? x + 3 + (columnWidth - 2) / 2 - edge / 2 : 6;
      const int by = top + rowHeight / 2 - edge / 2;
      {
        COwnedPen outline = MakePen(PS_SOLID, 1, item.hasTextColor ? item.textColor : GetColor(ListColor::text));
        CShapeScope tools(dc, outline, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RoundRect(dc, bx, by, bx + edge, by + edge, edge / 4, edge / 4);
      }
      if (item.checked) {
        COwnedPen tick = MakePen(PS_SOLID, 3, GetColor(ListColor::checkMark));
        CShapeScope tools(dc, tick, nullptr);
        // For an edge of 24 the tick runs from (3,12) through (11,21) to (21,3), counted from the
        // corner of the box.
        const POINT mark[3] = {{bx + 3, by + edge / 2}, {bx + edge / 3 + 3, by + edge - 3}, {bx + edge - 3, by + 3}};
        Polyline(dc, mark, 3);
      }
      iconShift = edge;
    }
    if (c == 0 && item.iconId != 0) {
      HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(static_cast<uintptr_t>(item.iconId)));
      if (icon) {
        DrawIconEx(dc, x + 3 + item.iconOffsetX + iconShift, top + item.iconOffsetY, icon, 0, 0, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
      }
    }
    // There may be more columns than an item has texts, so the range is tested before the text is
    // read.
    if (c >= CListItem::kColumns || item.texts[c].GetLength() == 0) continue;
    const CWideString& text = item.texts[c];
    HFONT textFont = item.font ? item.font : font.Get();
    CSelectScope rowFontScope(dc, textFont);
    int textX = x + 6;
    // The text starts 10 beyond the box size, or beyond the full row height when the size is
    // automatic.
    if (c == 0 && item.hasCheckBox) textX += (checkBoxSize == -1 ? rowHeight : checkBoxSize) + 10;
    if (item.markup) {
      ::SetTextColor(dc, textColor);
      RECT rect{textX, top + 1, textX + columnWidth - 2, top + 1 + rowHeight};
      // Markup of many lines or breaks would run on into the rows below: it stays in its row.
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, rect.left, top, rect.right, top + rowHeight);
      DrawMarkup(dc, text.GetText(), -1, &rect, DT_WORDBREAK);
      // Takes the clipping off again, which would otherwise cut the rows painted next.
      RestoreDC(dc, saved);
    } else if (!HasLineFeed(text)) {
      DrawTextEllipsisDCAt(dc, textX, top, textWidth, rowHeight, text.GetText(), textColor, TRANSPARENT, 0,
                           item.hasTextFormat ? item.textFormat : (DT_SINGLELINE | DT_VCENTER), textFont);
    } else {
      ::SetTextColor(dc, textColor);
      SetBkMode(dc, TRANSPARENT);
      RECT rect{textX, top + 1, textX + textWidth, top + 1 + rowHeight};
      DrawTextW(dc, text.GetText(), -1, &rect, item.hasTextFormat ? item.textFormat : DT_WORDBREAK);
    }
  }
}

void CListCtrl::PaintStrip(HDC dc, int strip) const {
  const int half = strip / 2;
  // For a width of 200 and a strip of 20, half is 10 and the track runs from 185 to 195.
  const int trackRight = clientWidth - half + half / 2;
  const int trackLeft = trackRight - half;
  const int arrow = static_cast<int>(std::nearbyint(half * 1.7));
  const int trackTop = arrow + 2;
  const int trackBottom = clientHeight - arrow - 2;
  {
    COwnedBrush track = MakeBrush(GetColor(ListColor::track));
    CShapeScope tools(dc, nullptr, track);
    Rectangle(dc, trackLeft, trackTop, trackRight, trackBottom);
  }
  // Pixels of track for each row. A track of 200 for 20 rows gives 10, so 5 visible rows make a
  // thumb of 50, and firstVisible 4 puts it 40 below the top.
  const double perRow = static_cast<double>(trackBottom - trackTop) / GetCount();
  const int thumbHeight = static_cast<int>(std::nearbyint(perRow * visibleRows));
  const int thumbTop = trackTop + static_cast<int>(std::nearbyint(perRow * firstVisible));
  const RECT thumb{trackLeft, thumbTop, trackRight, thumbTop + thumbHeight};
  FillRect(dc, &thumb, MakeBrush(GetColor(ListColor::thumb)));

  const int cx = trackLeft + (trackRight - trackLeft) / 2;
  const bool rowsBelow = firstVisible + RowsShown() < GetCount();
  {
    COwnedBrush fill = MakeBrush(GetColor(firstVisible > 0 ? ListColor::arrowActive : ListColor::arrowInactive));
    CShapeScope tools(dc, nullptr, fill);
    // The tip lies a full arrow height above the track and the base one pixel above it; the lower
    // arrow mirrors this.
    const POINT up[3] = {{cx, trackTop - arrow}, {cx - arrow / 2, trackTop - 1}, {cx + arrow / 2, trackTop - 1}};
    Polygon(dc, up, 3);
  }
  {
    COwnedBrush fill = MakeBrush(GetColor(rowsBelow ? ListColor::arrowActive : ListColor::arrowInactive));
    CShapeScope tools(dc, nullptr, fill);
    const POINT down[3] = {
        {cx, trackBottom + arrow}, {cx - arrow / 2, trackBottom + 1}, {cx + arrow / 2, trackBottom + 1}};
    Polygon(dc, down, 3);
  }
}
