// Month grid geometry, hit test, swipe decision and the slide's frame table.

#include <gtest/gtest.h>

#include "calendar/CalendarGeometry.h"
#include "calendar/CalendarGesture.h"

namespace {

// 1 March 2008 is a Saturday (day of week 6); March has 31 days.
constexpr int kSaturday = 6;

TEST(CalendarGeometry, RoundsHalvesToEven) {
  const struct {
    double value;
    int expected;
  } cases[] = {{0.5, 0},     {1.5, 2},  {2.5, 2},   {25.125, 25}, {36.333, 36}, {34.2857, 34},
               {68.571, 69}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2},  {2.5001, 3},  {7.0, 7}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(CalendarGeometry, SizesOf240x268) {
  const MonthGeometry g = MakeMonthGeometry(240, 268, 0, 31);
  EXPECT_EQ(g.barHeight, 25);
  EXPECT_EQ(g.rowHeight, 36);
  EXPECT_EQ(g.columnWidth, 34);
  const RECT last = g.Cell(0, 6);
  EXPECT_EQ(last.left, 204);
  EXPECT_EQ(last.right, 240);
  const RECT name = g.NameCell(3);
  EXPECT_EQ(name.top, 25);
  EXPECT_EQ(name.bottom, 50);
  EXPECT_EQ(g.RowTop(5), 50 + 5 * 36);
}

TEST(CalendarGeometry, LastColumnEndsAtRightEdgeWhenColumnsOverflow) {
  // 480 / 7 rounds up to 69: seven columns would need 483 pixels.
  const MonthGeometry g = MakeMonthGeometry(480, 760, 0, 31);
  EXPECT_EQ(g.columnWidth, 69);
  EXPECT_EQ(g.ColumnLeft(6), 414);
  EXPECT_EQ(g.ColumnRight(6), 480);
  EXPECT_EQ(g.barHeight, 71);   // 760 / 8 * 3/4 = 71.25
  EXPECT_EQ(g.rowHeight, 103);  // (760 - 2 * 71) / 6
}

TEST(CalendarGeometry, March2008CellsMondayAndSundayFirst) {
  const struct {
    int firstDayOfWeek;
    int firstColumn;
    int lastRow, lastColumn;
    int sundayColumn;
  } cases[] = {
      {0, 5, 5, 0, 6},  // Monday-first: Sat 1st in column 5, Mon 31st opens row 5
      {6, 6, 5, 1, 0},  // Sunday-first: Sat 1st in column 6, Mon 31st in column 1 of row 5
  };
  for (const auto& c : cases) {
    const MonthGeometry g = MakeMonthGeometry(240, 268, FirstColumnOfMonth(kSaturday, c.firstDayOfWeek), 31);
    EXPECT_EQ(g.firstColumn, c.firstColumn);
    EXPECT_EQ(g.RowOf(1), 0);
    EXPECT_EQ(g.ColumnOf(1), c.firstColumn);
    EXPECT_EQ(g.RowOf(31), c.lastRow);
    EXPECT_EQ(g.ColumnOf(31), c.lastColumn);
    EXPECT_EQ(SundayColumn(c.firstDayOfWeek), c.sundayColumn);
  }
}

TEST(CalendarGeometry, FirstColumnForEveryWeekday) {
  // Sunday ... Saturday as the first of the month.
  const int mondayFirst[] = {6, 0, 1, 2, 3, 4, 5};
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(FirstColumnOfMonth(d, 0), mondayFirst[d]);
    EXPECT_EQ(FirstColumnOfMonth(d, 6), d);
  }
}

TEST(CalendarGeometry, FirstDayOfEachRow) {
  const MonthGeometry g = MakeMonthGeometry(240, 268, 5, 31);  // March 2008, Monday-first
  const int expected[] = {1, 3, 10, 17, 24, 31};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(g.FirstDayOfRow(row), expected[row]) << row;
  const MonthGeometry february = MakeMonthGeometry(240, 268, 0, 28);  // four full weeks
  EXPECT_EQ(february.FirstDayOfRow(4), 0);
  EXPECT_EQ(february.FirstDayOfRow(5), 0);
}

TEST(CalendarGeometry, HitTest) {
  // March 2008 Monday-first on 240 x 268: B 25, R 36, C 34; row 0 starts at y 50.
  const MonthGeometry g = MakeMonthGeometry(240, 268, 5, 31);
  const struct {
    int x, y;
    int day;
  } cases[] = {
      {10, 10, 0},    // year/month bar
      {100, 30, 0},   // weekday-name bar
      {10, 60, 0},    // empty cell before day 1
      {169, 60, 0},   // right edge of the empty column 4
      {170, 50, 1},   // top-left corner of day 1 is inside
      {203, 85, 1},   // last pixel of day 1
      {204, 85, 2},   // right edge of day 1 belongs to day 2
      {239, 50, 2},   // last column reaches the right edge
      {170, 86, 8},   // bottom edge of day 1 belongs to the next row (Sat 8th)
      {0, 86, 3},     // Monday 3rd
      {0, 230, 31},   // day 31 in column 0 of row 5
      {33, 265, 31},  // last pixel of day 31
      {34, 230, 0},   // after the last day
      {0, 266, 0},    // below the sixth row (2B + 6R = 266)
      {239, 267, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(g.HitTest(c.x, c.y), c.day) << c.x << "," << c.y;
}

TEST(CalendarGesture, SwipeDirection) {
  // A 240-pixel control slides at 240 / 4 = 60 pixels.
  const struct {
    int dx, dy;
    int direction;
  } cases[] = {
      {-60, 0, kSlideNextMonth},
      {60, 0, kSlidePreviousMonth},
      {-59, 0, 0},
      {59, 10, 0},
      {0, -60, kSlideNextYear},
      {0, 60, kSlidePreviousYear},
      {0, -59, 0},
      {70, 70, 0},
      {-200, -200, 0},
      {-61, 60, kSlideNextMonth},
      {30, -61, kSlideNextYear},
      {0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SwipeDirection(100, 100, 100 + c.dx, 100 + c.dy, 60), c.direction) << c.dx << "," << c.dy;
}

TEST(CalendarGesture, TapTimings) {
  const struct {
    bool slid;
    DWORD now, lastSlide, press;
    bool tap;
  } cases[] = {
      {false, 1000, 0, 900, true},         {true, 1000, 0, 900, false},  // the touch slid
      {false, 1000, 800, 900, false},                                    // exactly 200 ms after a slide started
      {false, 1001, 800, 900, true},                                     // 201 ms
      {false, 1499, 0, 1000, true},                                      // 499 ms down
      {false, 1500, 0, 1000, false},                                     // 500 ms down is no tap
      {false, 100, 0xFFFFFF00u, 50, true},                               // the tick count wrapped since the slide
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsTap(c.slid, c.now, c.lastSlide, c.press), c.tap) << c.now << " " << c.lastSlide << " " << c.press;
}

TEST(CalendarGesture, SlideFramesOf7StepsOn240Pixels) {
  // 240 / 7 = 34 per frame: the last frame has moved 238 pixels, the final repaint the rest.
  const SlideFrame last = SlideFrameAt(kSlideNextMonth, 7, 7, 240, 268);
  EXPECT_EQ(last.oldAt.x, -238);
  EXPECT_EQ(last.newAt.x, 2);
  EXPECT_EQ(last.oldAt.y, 0);
  for (int i = 1; i <= 7; ++i) {
    const SlideFrame f = SlideFrameAt(kSlideNextMonth, i, 7, 240, 268);
    EXPECT_EQ(f.oldAt.x, -34 * i);
    EXPECT_EQ(f.newAt.x - f.oldAt.x, 240);  // the two months stay side by side
  }
}

TEST(CalendarGesture, SlideFramesPerDirection) {
  const struct {
    int direction;
    SlideFrame expected;
  } cases[] = {
      {kSlideNextMonth, {{-60, 0}, {180, 0}}},
      {kSlidePreviousMonth, {{60, 0}, {-180, 0}}},
      {kSlideNextYear, {{0, -66}, {0, 202}}},
      {kSlidePreviousYear, {{0, 66}, {0, -202}}},
  };
  for (const auto& c : cases) {
    const SlideFrame f = SlideFrameAt(c.direction, 2, 8, 240, 268);  // steps of 30 and 33
    EXPECT_EQ(f.oldAt.x, c.expected.oldAt.x) << c.direction;
    EXPECT_EQ(f.oldAt.y, c.expected.oldAt.y) << c.direction;
    EXPECT_EQ(f.newAt.x, c.expected.newAt.x) << c.direction;
    EXPECT_EQ(f.newAt.y, c.expected.newAt.y) << c.direction;
  }
  EXPECT_EQ(SlideFrameCount(0), 1);
  EXPECT_EQ(SlideFrameCount(-3), 1);
  EXPECT_EQ(SlideFrameCount(8), 8);
}

}  // namespace
