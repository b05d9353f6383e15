#pragma once
// CColorMarkList: the list control with coloured marks painted over chosen rows: the day view's
// calendar bars at the left edge of its entries, the record forms' calendar swatch.
//
//   list.AddItem(row, Repaint::deferred);
//   list.SetMark(index, {RECT{1, 2, 5, 30}, RGB(0x33, 0x66, 0xcc), MarkOutline::none, 0});

#include <vector>

#include "ui/ListCtrl.h"

enum class MarkOutline { none, drawn };

struct RowMark {
  RECT place{};  // within the row: x from the list's left edge, y from the row's top
  COLORREF fill = 0;
  MarkOutline outline = MarkOutline::none;
  COLORREF outlineColor = 0;
};

class CColorMarkList : public CListCtrl {
 public:
  // The mark of row `index`, which the row keeps until ClearMarks.
  void SetMark(int index, const RowMark& mark);
  // Called with every Clear of the rows: marks belong to row positions, not to row contents.
  void ClearMarks() { marks.clear(); }
  // The mark of row `index`; false when it has none.
  bool GetMark(int index, RowMark& out) const;

  void OnPaint(HDC dc) override;

 private:
  struct Slot {
    bool set = false;
    RowMark mark;
  };
  std::vector<Slot> marks;
};
