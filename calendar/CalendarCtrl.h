#pragma once
// CCalendarCtrl: the month grid child window ("CALENDARWND"). It shows one month under the
// year/month bar and the weekday-name bar, marks the selected day, today, appointments and
// tasks, and is worked with a finger: a tap selects a day (WM_NOTIFY 0x8193 to the parent), a
// 350 ms hold selects and reports it (0x8195), a swipe slides to another month or year.
//
// The control paints only into its own surface; the picture of the last paint stays in the
// surface's bitmap so that a slide starts from it without repainting the old month.

#include <vector>

#include "base/AppSettings.h"
#include "base/DateTime.h"
#include "base/WideString.h"
#include "calendar/CalendarGeometry.h"
#include "gfx/OwnedObject.h"
#include "pim/PimSession.h"
#include "platform/win32.h"
#include "ui/Window.h"

class CSurface;

class CCalendarCtrl : public CWindow {
 public:
  // Colour slots (COLORREF 0x00BBGGRR); see the defaults in the constructor.
  static constexpr int kColorCount = 14;
  enum ColorSlot {
    kColorUnused0 = 0,
    kColorGrid = 1,
    kColorYearMonthBarBg = 2,
    kColorYearMonthBarText = 3,  // also the week numbers
    kColorUnused4 = 4,
    kColorDayBarBg = 5,
    kColorDayBarText = 6,
    kColorDayText = 7,
    kColorDayTextSelected = 8,
    kColorGridBg = 9,  // also the pictures' background and their transparent key
    kColorSelectedBg = 10,
    kColorTodayBorder = 11,
    kColorAppointment = 12,
    kColorTask = 13,
  };

  CCalendarCtrl();
  // On a session logged on elsewhere, as the start-up reads the store ahead of the display.
  explicit CCalendarCtrl(CPimSession&& session);
  ~CCalendarCtrl() override;

  // Makes the child window; false when no window was made.
  bool Create(HWND parent, int x, int y, int width, int height);

  // ---- settings (none repaints unless it says so) ----
  void SetItemIndicators(bool on) { itemIndicators = on ? 1 : 0; }
  void SetShowWeekNumbers(bool on) { showWeekNumbers = on ? 1 : 0; }
  // Whether cells large enough show their day's subjects (on unless config.ini turns it off).
  // Before Create.
  void SetShowSubjects(bool on) { showSubjects = on ? 1 : 0; }
  // Whether the cells show subjects at the control's size: each must hold the day number and
  // two lines of ten characters or so.
  bool ShowsSubjects() const { return static_cast<bool>(subjectFont); }
  // The subjects a cell of that day shows, in the day view's order: the day's appointments,
  // then its tasks.
  std::vector<CWideString> SubjectsOfDay(int day) const;
  void SetShowGridLines(bool on) { showGridLines = on ? 1 : 0; }
  // The screen's layout, which scales the week numbers' font. Before Create.
  void SetLayoutScale(const LayoutScale& scale) { layoutScale = scale; }
  void SetAnimationSteps(int steps) { animationSteps = steps; }
  void SetColors(const COLORREF source[kColorCount]);
  void GetColors(COLORREF target[kColorCount]) const;
  // Slots outside 0..13 are ignored.
  void SetColor(int slot, COLORREF color, Repaint repaint);
  // Forgets both rendered pictures; they are rendered again at the next OnCreate or
  // RebuildLayout.
  void SetBackgroundImages(const CWideString& portraitPath, const CWideString& landscapePath, int opacity);

  // ---- date and navigation ----
  int GetSelectedDay() const { return selectedDay; }
  int GetMonth() const { return month; }
  int GetYear() const { return year; }
  // A date with all three fields non-zero (and the month 1-12): that date; otherwise today.
  // Redraws.
  void SetDate(const Date& date);
  void GoToToday() { SetDate(Date{}); }
  Date GetSelectedDate() const { return Date{year, month, selectedDay}; }
  void SetDay(int day, Repaint repaint);
  void NextMonth(Repaint repaint);
  void PreviousMonth(Repaint repaint);
  void NextDay(Repaint repaint);
  void PreviousDay(Repaint repaint);
  void NextWeek();
  void PreviousWeek();
  // `months` on (back when negative), the selected day kept where the month has it, else its
  // last day. Redraws.
  void MoveMonths(int months);

  // ---- items of the shown month ----
  // Whether the control's session could log on to the store.
  bool HasStore() const { return pimSession.IsLoggedOn() != 0; }
  // A session logged on elsewhere in place of the control's own (one that could not log on
  // while the store was read on another thread); the shown month's items are read anew.
  void UseSession(CPimSession&& session);
  void ReloadItems();
  // What ReloadItems reads for a month (1-12), for a reader on another session.
  static void ReadMonthItems(CPimSession& session, int year, int month, AppointmentList& appointments, TaskList& tasks,
                             RecordText text = RecordText::datesOnly);
  // Items of a month read ahead with ReadMonthItems: paints of that month show them instead of
  // reading the store, until another month is shown or the surface is made again. Ignored when
  // the control shows no items.
  void AdoptMonthItems(int year, int month, AppointmentList&& appointments, TaskList&& tasks);
  bool HasAppointmentStarting(const Date& date) const;
  // Whether the store holds an appointment on the date: one starting there, or one that began
  // earlier and still runs into it (asked of the store, so also from an earlier month). False
  // without a store.
  bool HasAppointmentOn(const Date& date);
  bool HasTask(const Date& date) const;
  // 0 none, 1 an appointment starts that day, 2 a multi-day appointment covers it, 3 both.
  // *endsHere (when given) tells whether a multi-day appointment ends that day.
  int GetAppointmentMark(const Date& date, int* endsHere) const;

  // ---- layout upkeep after the control was moved or resized ----
  void RecreateSurface();
  void RebuildLayout();

  // ---- touch ----
  // Day 1..31 of the shown month under (x, y), or 0.
  int HitTest(int x, int y);
  // +1 next month, -1 previous month, +12 next year, -12 previous year.
  void Slide(int direction);
  // Frame i (1..frames) of a slide: both pictures at their places on a black `frame` bound
  // to the control, shown at once. False when the frame could not be begun.
  bool DrawSlideFrame(CSurface& frame, HBITMAP oldPicture, HBITMAP newPicture, int direction, int i, int frames);
  void Notify(UINT code);

  // The grid of the shown month at the control's current size.
  MonthGeometry Geometry();
  // ISO week number shown in grid row `row` of the shown month, 0 for a row without days.
  int WeekNumberOfRow(int row);
  int GetFirstDayOfWeek() const { return firstDayOfWeek; }
  const WCHAR* GetDayName(int column) const { return dayNames[column].GetText(); }
  HFONT GetDayFont() const { return dayFont; }
  HFONT GetDayNameFont() const { return dayNameFont; }
  HFONT GetMonthBarFont() const { return monthBarFont; }

 protected:
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  LRESULT OnButtonUp(int button, int x, int y, WPARAM keyFlags) override;
  LRESULT OnButtonDown(int button, int x, int y, WPARAM keyFlags) override;
  void OnMouseMove(int x, int y, WPARAM keyFlags) override;
  LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  // A notch away from the user shows the month before, towards the next; with Shift a year.
  LRESULT OnMouseWheel(WORD keyFlags, short delta, int x, int y) override;

 private:
  // Composes the shown month in the surface and shows it, or leaves it in the surface's bitmap
  // only (the slide's new picture).
  enum class MonthPicture { shown, keptOnly };
  void Paint(MonthPicture result);
  void PaintCell(int day, const RECT& cell, int rowHeight, int columnWidth);
  void PaintWeekNumber(int row, const MonthGeometry& g);
  // The number at the cell's top left and the day's first subjects below it, one a line.
  void PaintSubjects(int day, const RECT& cell, COLORREF color);
  bool CoversDay(const AppointmentRecord& a, int day) const;
  void MakeFonts();
  void MakeSubjectFonts();
  void DeleteFonts();
  void DeletePictures();
  void RenderPictures();
  HBITMAP RenderPicture(const CWideString& path);
  void RedrawIfCreated();

  int pressX = -1;
  int pressY = -1;
  int swipeStartX = -1;
  int swipeStartY = -1;
  int slid = 0;
  DWORD lastSlideTick = 0;
  DWORD pressTick = 0;
  int buttonDown = 0;
  CSurface* surface = nullptr;
  int selectedDay = 1;
  int wheelRest = 0;  // wheel movement short of a notch
  int month = 1;
  int year = 2000;
  int showGridLines = 1;
  int showWeekNumbers = 0;
  int firstDayOfWeek = 0;
  int itemsMonth = -1;  // the month `appointments` and `tasks` were read or handed in for
  int itemsYear = -1;
  int todayDay = 1;
  int todayMonth = 1;
  int todayYear = 2000;
  NMHDR notifyHeader{};
  COwnedFont dayFont;         // day numbers
  COwnedFont dayNameFont;     // weekday names: dayFont, smaller where a name would not fit
  COwnedFont monthBarFont;    // year/month bar: the specified height, smaller where a month's name would not fit
  COwnedFont weekNumberFont;
  int showSubjects = 1;
  COwnedFont subjectFont;        // null when the cells are too small for subjects
  COwnedFont subjectNumberFont;  // the day number above the subjects
  int subjectLine = 0;           // pixels per subject line
  int subjectNumberLine = 0;     // pixels of the number's line
  COLORREF colors[kColorCount];
  AppointmentList appointments;
  TaskList tasks;
  int itemIndicators = 1;
  CPimSession pimSession;
  int animationSteps = 8;
  LayoutScale layoutScale;
  WCHAR monthNames[12][32];
  CWideString dayNames[7];
  CWideString backgroundImagePath;
  CWideString backgroundImageLandscapePath;
  int backgroundOpacity = 100;
  COwnedBitmap portraitBackground;
  COwnedBitmap landscapeBackground;
};
