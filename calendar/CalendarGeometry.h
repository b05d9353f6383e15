#pragma once
// The month grid as rectangles: two header bars, six rows of seven day cells. Pure arithmetic
// over the control's size, so the painter and the hit test share one source of truth.
//
//   y 0 .. B        year/month bar
//   y B .. 2B       weekday-name bar
//   y 2B + k·R ..   grid row k (0-5)
//   x j·C .. j·C+C  column j; column 6 ends at the control's right edge

#include "platform/types.h"

// Nearest integer, halves to the even neighbour (IEEE round-to-nearest).
int RoundHalfEven(double value);

// Column (0-6) of day 1. `dayOfWeekOfFirst` is 0 = Sunday ... 6 = Saturday; a
// `firstDayOfWeek` of 0 lays the grid out Monday-first, any other value Sunday-first.
int FirstColumnOfMonth(int dayOfWeekOfFirst, int firstDayOfWeek);

// Column that shows Sundays: the last one Monday-first, the first one Sunday-first.
int SundayColumn(int firstDayOfWeek);

struct MonthGeometry {
  int width = 0;
  int height = 0;
  int barHeight = 0;    // B
  int rowHeight = 0;    // R
  int columnWidth = 0;  // C
  int firstColumn = 0;  // column of day 1
  int days = 0;         // days of the shown month

  // Cell of column `column` (0-6) and grid row `row` (0-5), also for cells without a day.
  RECT Cell(int row, int column) const;
  // Cell of column `column` in the weekday-name bar.
  RECT NameCell(int column) const;
  // Left edge and width of a column; the last one absorbs the rounding of C.
  int ColumnLeft(int column) const { return column * columnWidth; }
  int ColumnRight(int column) const { return column == 6 ? width : column * columnWidth + columnWidth; }
  int RowTop(int row) const { return 2 * barHeight + row * rowHeight; }

  // Row and column of day `day` (1..days).
  int RowOf(int day) const { return (firstColumn + day - 1) / 7; }
  int ColumnOf(int day) const { return (firstColumn + day - 1) % 7; }
  // First day shown in grid row `row`, or 0 when the row holds no day.
  int FirstDayOfRow(int row) const;

  // Day under (x, y), 1..days, or 0 on the bars, empty cells and below the sixth row.
  // Cells contain their left and top edges but not their right and bottom edges.
  int HitTest(int x, int y) const;
};

MonthGeometry MakeMonthGeometry(int width, int height, int firstColumn, int days);
