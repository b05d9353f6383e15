/*
 * Keeps an optional mark for each row index and draws those near the visible rows on top of the
 * finished list.
 */
#include "ui/ColorMarkList.h"

#include <algorithm>

#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"

void CColorMarkList::SetMark(int index, const RowMark& mark) {
  if (index < 0) return;
  // Rows skipped by the growth stay unmarked, since a new Slot has set false.
  if (static_cast<size_t>(index) >= marks.size()) marks.resize(static_cast<size_t>(index) + 1);
  marks[static_cast<size_t>(index)] = Slot{true, mark};
}

bool CColorMarkList::GetMark(int index, RowMark& out) const {
  if (index < 0 || static_cast<size_t>(index) >= marks.size() || !marks[static_cast<size_t>(index)].set) return false;
  out = marks[static_cast<size_t>(index)].mark;
  return true;
}

// The marks go over what the list painted, into the same paint DC: the list's own painting
// stays as it is.
void CColorMarkList::OnPaint(HDC dc) {
  // Has to come first: the list copies its whole picture over the DC and would cover the marks.
  CListCtrl::OnPaint(dc);
  const int first = GetFirstVisible();
  const int last = std::min(GetCount(), first + GetVisibleRows() + 1);
  for (int index = first; index < last; ++index) {
    RowMark mark;
    if (!GetMark(index, mark)) continue;
    // Row 5 with first at 3 and rows 30 high starts at y 60.
    const int top = (index - first) * GetRowHeight();
    const RECT r{mark.place.left, top + mark.place.top, mark.place.right, top + mark.place.bottom};
    COwnedBrush fill = MakeBrush(mark.fill);
    if (mark.outline == MarkOutline::none) {
      FillRect(dc, &r, fill);
    } else {
      COwnedPen pen = MakePen(PS_SOLID, 1, mark.outlineColor);
      CShapeScope tools(dc, pen, fill);
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
  }
}
