/*
 * Turns the control's size and the month's first column and length into pixel rectangles, and
 * turns a point back into a day. MakeMonthGeometry fixes the rounded sizes once; Cell and HitTest
 * both derive from them, so a tap lands on the cell that was painted.
 */
#include "calendar/CalendarGeometry.h"

#include <cmath>

int RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction > 0.5) return static_cast<int>(floor) + 1;
  if (fraction < 0.5) return static_cast<int>(floor);
  // The fraction is exactly one half here, so the even neighbour wins: 2.5 gives 2, 3.5 gives 4.
  const int low = static_cast<int>(floor);
  return (low % 2 == 0) ? low : low + 1;
}

int FirstColumnOfMonth(int dayOfWeekOfFirst, int firstDayOfWeek) {
  if (firstDayOfWeek == 0) return dayOfWeekOfFirst == 0 ? 6 : dayOfWeekOfFirst - 1;
  return dayOfWeekOfFirst;
}

int SundayColumn(int firstDayOfWeek) { return firstDayOfWeek == 0 ? 6 : 0; }

MonthGeometry MakeMonthGeometry(int width, int height, int firstColumn, int days) {
  MonthGeometry g;
  g.width = width;
  g.height = height;
  g.barHeight = RoundHalfEven(static_cast<double>(height) / 8.0 * 0.75);
  // Rounding can leave a strip under the sixth row: height 320 gives bars of 30 and rows of 43,
  // ending at 318.
  g.rowHeight = RoundHalfEven(static_cast<double>(height - 2 * g.barHeight) / 6.0);
  g.columnWidth = RoundHalfEven(static_cast<double>(width) / 7.0);
  g.firstColumn = firstColumn;
  g.days = days;
  return g;
}

RECT MonthGeometry::Cell(int row, int column) const {
  const int top = RowTop(row);
  return RECT{ColumnLeft(column), top, ColumnRight(column), top + rowHeight};
}

RECT MonthGeometry::NameCell(int column) const {
  return RECT{ColumnLeft(column), barHeight, ColumnRight(column), 2 * barHeight};
}

int MonthGeometry::FirstDayOfRow(int row) const {
  if (row == 0) return days > 0 ? 1 : 0;
  // May exceed the month: with day 1 in column 0 and 28 days, row 4 computes 29 and returns 0.
  const int day = 7 * row - firstColumn + 1;
  return day <= days ? day : 0;
}

int MonthGeometry::HitTest(int x, int y) const {
  auto inside = [x, y](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  int day = 1;
  for (int row = 0; row < 6 && day <= days; ++row) {
    for (int column = row == 0 ? firstColumn : 0; column < 7 && day <= days; ++column, ++day) {
      if (inside(Cell(row, column))) return day;
    }
  }
  return 0;
}
