// CCalendarCtrl: painting of the month. Order: background picture, weekday-name bar, rows of
// cells with their marks and week numbers, grid lines, year/month bar.

#include <algorithm>

#include "base/DateTime.h"
#include "calendar/CalendarCtrl.h"
#include "gfx/Surface.h"

namespace {

constexpr UINT kCentred = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
constexpr COLORREF kSundayNameColor = 0x0000FF;

}  // namespace

MonthGeometry CCalendarCtrl::Geometry() {
  const int first = FirstColumnOfMonth(DayOfWeek({year, month, 1}), firstDayOfWeek);
  return MakeMonthGeometry(GetWidth(), GetHeight(), first, DaysInMonth(month, year));
}

void CCalendarCtrl::OnPaint(HDC) { Paint(MonthPicture::shown); }

LRESULT CCalendarCtrl::OnEraseBkgnd(HDC) { return 1; }

void CCalendarCtrl::Paint(MonthPicture result) {
  const bool present = result == MonthPicture::shown;
  if (!surface) return;
  if (month != itemsMonth || year != itemsYear) ReloadItems();
  surface->backgroundColor = colors[kColorGridBg];

  // A picture that is only kept is composed off screen: releasing a window DC would present
  // the screen once more before the slide's first frame.
  const bool begun =
      present ? surface->BeginDraw(SurfaceStart::cleared) : surface->BeginOffscreen(SurfaceStart::cleared);
  if (!begun) {
    if (present) {
      surface->EndDraw(SurfaceEnd::keep);
    } else {
      surface->EndOffscreen(SurfaceEnd::keep);
    }
    return;
  }
  surface->Fill(colors[kColorGridBg]);

  const int days = DaysInMonth(month, year);
  if (selectedDay > days) selectedDay = days;
  const MonthGeometry g = Geometry();
  const int width = g.width;
  const int height = g.height;
  const int B = g.barHeight;
  const int C = g.columnWidth;

  // In landscape the landscape picture comes first, in portrait the portrait one.
  const bool landscape = GetDeviceCaps(nullptr, VERTRES) < GetDeviceCaps(nullptr, HORZRES);
  HBITMAP picture = landscape ? (landscapeBackground ? landscapeBackground : portraitBackground)
                              : (portraitBackground ? portraitBackground : landscapeBackground);
  if (picture) surface->DrawBitmap(picture, 0, 0, width, height, colors[kColorGridBg]);
  // Over a picture the bars are outlines with the null pen: nothing, so the picture shows.
  const RectFill bars = picture == nullptr ? RectFill::filled : RectFill::outline;

  // Weekday-name bar.
  surface->SetBrushColor(colors[kColorDayBarBg]);
  surface->SetPenStyle(PS_NULL);
  surface->DrawRect(0, B, width, 2 * B, bars);
  const int sundayColumn = SundayColumn(firstDayOfWeek);
  for (int j = 0; j < 7; ++j) {
    surface->SetBrushColor(colors[kColorDayBarBg]);
    surface->SetPenStyle(PS_NULL);
    surface->DrawRect(j * C, B, j * C + C, 2 * B, bars);
    surface->SetBrushColor(colors[kColorGridBg]);
    surface->SetPenStyle(PS_SOLID);
    surface->SetPenColor(colors[kColorGrid]);
    const COLORREF text = j == sundayColumn ? kSundayNameColor : colors[kColorDayBarText];
    surface->DrawTextAt(j * C, B, C, B, dayNames[j].GetText(), text, TRANSPARENT, 0, kCentred, dayNameFont);
    if (showGridLines) surface->DrawLine(j * C, B, j * C + C, B);
  }

  // Rows of day cells.
  for (int row = 0; row < 6; ++row) {
    surface->SetBrushColor(colors[kColorGridBg]);
    const int firstDay = g.FirstDayOfRow(row);
    if (firstDay > 0) {
      for (int column = row == 0 ? g.firstColumn : 0, day = firstDay; column < 7 && day <= days; ++column, ++day)
        PaintCell(day, g.Cell(row, column), g.rowHeight, C);
      if (showWeekNumbers) PaintWeekNumber(row, g);
    }
    surface->SetPenColor(colors[kColorGrid]);
    surface->SetPenWidth(1);
    surface->SetPenStyle(PS_SOLID);
    if (showGridLines) surface->DrawLine(0, g.RowTop(row), width, g.RowTop(row));
  }

  // Vertical grid lines; none on the right and bottom edges.
  if (showGridLines) {
    surface->SetPenStyle(PS_SOLID);
    surface->SetPenColor(colors[kColorGrid]);
    for (int k = 1; k <= 6; ++k) surface->DrawLine(k * C, B, k * C, height);
  }

  // Year/month bar.
  const int middle = RoundHalfEven(static_cast<double>(width) / 2.0);
  surface->SetBrushColor(colors[kColorYearMonthBarBg]);
  surface->SetPenStyle(PS_NULL);
  surface->DrawRect(RECT{0, 0, width, B}, bars);
  WCHAR yearText[16];
  wsprintfW(yearText, u"%04i", year);
  surface->DrawText(RECT{middle + 1, 0, width, B}, yearText, colors[kColorYearMonthBarText], TRANSPARENT, 0, kCentred,
                    monthBarFont);
  surface->DrawText(RECT{0, 0, middle, B}, monthNames[month - 1], colors[kColorYearMonthBarText], TRANSPARENT, 0,
                    kCentred, monthBarFont);

  if (present) {
    surface->Present();
  } else {
    surface->EndOffscreen(SurfaceEnd::keep);
  }
}

void CCalendarCtrl::PaintCell(int day, const RECT& cell, int rowHeight, int columnWidth) {
  const int left = cell.left;
  const int top = cell.top;
  const int right = cell.right;
  const int bottom = cell.bottom;
  const bool selected = day == selectedDay;

  if (selected) {
    surface->SetBrushColor(colors[kColorSelectedBg]);
    surface->SetPenStyle(PS_NULL);
    surface->DrawRect(left + 1, top + 1, right, bottom, RectFill::filled);
    surface->SetBrushColor(colors[kColorGridBg]);
    surface->SetPenStyle(PS_SOLID);
  }

  int o = 1;
  if (day == todayDay && month == todayMonth && year == todayYear) {
    surface->SetPenStyle(PS_SOLID);
    surface->SetPenWidth(1);
    surface->SetPenColor(colors[kColorTodayBorder]);
    surface->DrawRect(left == 0 ? 0 : left + 1, top + 1, right, bottom, RectFill::outline);
    surface->SetPenColor(colors[kColorGrid]);
    o = 2;
  }

  const bool task = HasTask({year, month, day});
  int endsHere = 0;
  const int mark = GetAppointmentMark({year, month, day}, &endsHere);
  const int s = RoundHalfEven(static_cast<double>(std::min(rowHeight, columnWidth)) / 2.8);

  if (mark & 1) {
    surface->SetPenStyle(PS_NULL);
    surface->SetBrushColor(colors[kColorAppointment]);
    const POINT triangle[3] = {{left + o, top + o}, {left + s, top + o}, {left + o, top + s}};
    surface->DrawPolygon(triangle, 3);
  }
  if (mark & 2) {
    surface->SetPenStyle(PS_SOLID);
    surface->SetPenWidth(1);
    surface->SetPenColor(colors[kColorAppointment]);
    surface->DrawLine(left + o, top + o, right - o + 1, top + o);
    surface->DrawLine(left + o, top + o + 1, right - o + 1, top + o + 1);
    if (endsHere) {
      surface->DrawLine(right - o, top + o, right - o, top + o + s);
      surface->DrawLine(right - o - 1, top + o, right - o - 1, top + o + s);
    }
  }
  if (task) {
    surface->SetPenStyle(PS_NULL);
    surface->SetBrushColor(colors[kColorTask]);
    if (mark & 1) {
      // The half of the appointment triangle along the top edge.
      const int h = RoundHalfEven(static_cast<double>(s - o) / 2.0);
      const POINT half[3] = {{left + o, top + o}, {left + s, top + o}, {left + s - h, top + o + h}};
      surface->DrawPolygon(half, 3);
    } else {
      // Also on a day that a multi-day appointment only covers, so that no task goes unmarked.
      const POINT triangle[3] = {{left + o, top + o}, {left + s, top + o}, {left + o, top + s}};
      surface->DrawPolygon(triangle, 3);
    }
  }

  const COLORREF text = selected ? colors[kColorDayTextSelected] : colors[kColorDayText];
  if (subjectFont) {
    PaintSubjects(day, cell, text);
    return;
  }
  WCHAR number[8];
  wsprintfW(number, u"%i", day);
  surface->DrawTextAt(left, top, columnWidth, rowHeight, number, text, TRANSPARENT, 0, kCentred, dayFont);
}

void CCalendarCtrl::PaintSubjects(int day, const RECT& cell, COLORREF color) {
  // Clear of the marks in the top left corner and of the grid lines.
  const int inset = subjectLine / 2;
  WCHAR number[8];
  wsprintfW(number, u"%i", day);
  surface->DrawText(RECT{cell.left + inset, cell.top + 1, cell.right - inset, cell.top + subjectNumberLine}, number,
                    color, TRANSPARENT, 0, DT_SINGLELINE | DT_VCENTER | DT_RIGHT, subjectNumberFont);
  int top = cell.top + subjectNumberLine;
  for (const CWideString& subject : SubjectsOfDay(day)) {
    if (top + subjectLine > cell.bottom) break;
    surface->DrawTextEllipsis(RECT{cell.left + 3, top, cell.right - 3, top + subjectLine}, subject.GetText(), color,
                              TRANSPARENT, 0, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX, subjectFont);
    top += subjectLine;
  }
}

// ISO week numbers do not follow a Sunday-first grid: there a row's Sunday still belongs to the
// week before, so a row shows the week of its Monday (the day after its Sunday, which may lie in
// the next month; the day arithmetic runs on past the month's end).
int CCalendarCtrl::WeekNumberOfRow(int row) {
  const MonthGeometry g = Geometry();
  const int firstDay = g.FirstDayOfRow(row);
  if (firstDay == 0) return 0;
  if (firstDayOfWeek == 0) return IsoWeekNumber({year, month, firstDay});
  if (row == 0) return IsoWeekNumber({year, month, g.firstColumn == 0 ? 2 : 1});
  return IsoWeekNumber({year, month, firstDay + 1});
}

void CCalendarCtrl::PaintWeekNumber(int row, const MonthGeometry& g) {
  WCHAR text[8];
  wsprintfW(text, u"%i", WeekNumberOfRow(row));
  // The week numbers share the bar texts' colour, which the built-in colours make the grid's
  // own white; there they take the day numbers' colour instead.
  const COLORREF color =
      colors[kColorYearMonthBarText] != colors[kColorGridBg] ? colors[kColorYearMonthBarText] : colors[kColorDayText];
  surface->DrawTextAt(1, g.RowTop(row), g.columnWidth - 2, g.rowHeight - 2, text, color, TRANSPARENT, 0,
                      DT_SINGLELINE | DT_BOTTOM, weekNumberFont);
}
