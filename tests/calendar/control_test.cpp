// The calendar control on the headless backend: construction, navigation, item marks from a
// real vdir store, touch gestures with the virtual clock, the slide and its notifications.
//
// Sections: construction, navigation and item marks; then "touch": taps, holds, swipes, the
// slide and its notifications.

#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "calendar/CalendarGesture.h"
#include "gfx/DrawHelpers.h"
#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"
#include "gfx/Surface.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/support/Golden.h"

namespace calendar_test {
namespace {

class CalendarControl : public ::testing::Test {
 protected:
  TempStore store;  // before the harness: the control's session opens with it
};

TEST_F(CalendarControl, StartsOnTodayWithTheLocaleNames) {
  const struct {
    const char* locale;
    int firstDayOfWeek;
    int firstNameIndex;  // GetShortDayName index shown in column 0
  } cases[] = {
      {"en_GB.UTF-8", 0, 0},
      {"en_US.UTF-8", 6, 6},
      // A Saturday-first locale gets the Sunday-first grid, and the names follow the grid.
      {"ar_EG.UTF-8", 5, 6},
  };
  for (const auto& c : cases) {
    HarnessOptions options;
    options.locale = c.locale;
    Harness h(options);
    h.Create();
    EXPECT_EQ(h.calendar->GetSelectedDay(), 12);
    EXPECT_EQ(h.calendar->GetMonth(), 3);
    EXPECT_EQ(h.calendar->GetYear(), 2008);
    EXPECT_EQ(h.calendar->GetFirstDayOfWeek(), c.firstDayOfWeek) << c.locale;
    for (int column = 0; column < 7; ++column) {
      const CWideString expected = GetShortDayName((c.firstNameIndex + column) % 7);
      EXPECT_TRUE(CWideString(h.calendar->GetDayName(column)) == expected.GetText()) << c.locale << " " << column;
    }
  }
}

TEST_F(CalendarControl, NavigationAcrossMonthAndYearEnds) {
  Harness h;
  h.Create();
  CCalendarCtrl& cal = *h.calendar;

  cal.SetDate({2008, 1, 1});
  cal.PreviousDay(Repaint::now);
  EXPECT_EQ(cal.GetSelectedDay(), 31);
  EXPECT_EQ(cal.GetMonth(), 12);
  EXPECT_EQ(cal.GetYear(), 2007);
  cal.NextDay(Repaint::now);
  EXPECT_EQ(cal.GetSelectedDay(), 1);
  EXPECT_EQ(cal.GetMonth(), 1);
  EXPECT_EQ(cal.GetYear(), 2008);

  cal.SetDate({2008, 2, 26});
  cal.NextWeek();
  EXPECT_EQ(cal.GetSelectedDay(), 4);
  EXPECT_EQ(cal.GetMonth(), 3);
  cal.PreviousWeek();
  EXPECT_EQ(cal.GetSelectedDay(), 26);
  EXPECT_EQ(cal.GetMonth(), 2);

  // 31 January and NextMonth: the paint clamps the day to February's length.
  const struct { int year, lastOfFebruary; } leap[] = {{2008, 29}, {2009, 28}};
  for (const auto& c : leap) {
    cal.SetDate({c.year, 1, 31});
    cal.NextMonth(Repaint::now);
    EXPECT_EQ(cal.GetMonth(), 2);
    EXPECT_EQ(cal.GetSelectedDay(), c.lastOfFebruary) << c.year;
  }

  cal.SetDate({2011, 7, 4});
  cal.GoToToday();
  EXPECT_EQ(cal.GetSelectedDay(), 12);
  EXPECT_EQ(cal.GetMonth(), 3);
  EXPECT_EQ(cal.GetYear(), 2008);
}

// The two appointment examples, one starting after noon, two evenings ending at and just after
// midnight, and two tasks, read through the control's own session.
TEST_F(CalendarControl, MarksFromTheStore) {
  store.Appointment("trip", "20080330T100000", "20080402T090000");
  store.Appointment("course", "20080310T100000", "20080312T090000");
  store.Appointment("evening", "20080325T150000", "20080327T090000");  // starts after noon
  store.Appointment("late", "20080317T220000", "20080318T000000");     // ends at midnight: one day
  store.Appointment("night", "20080321T220000", "20080322T000100");    // a minute into the next
  store.Task("with-appointment", "20080310");
  store.Task("alone", "20080320");
  Harness h;
  h.Create();
  CCalendarCtrl& cal = *h.calendar;
  cal.SetDate({2008, 3, 1});
  HeadlessPump();

  const struct {
    int day;
    int mark;
    int endsHere;
    bool task;
  } march[] = {
      {9, 0, 0, false},  {10, 3, 0, true},  {11, 2, 0, false}, {12, 2, 1, false}, {13, 0, 0, false},
      {17, 1, 0, false}, {18, 0, 0, false}, {20, 0, 0, true},  {21, 3, 0, false}, {22, 2, 1, false},
      {24, 0, 0, false}, {25, 3, 0, false}, {26, 2, 0, false}, {27, 2, 1, false},
      {28, 0, 0, false}, {29, 0, 0, false}, {30, 3, 0, false}, {31, 2, 0, false},
  };
  for (const auto& c : march) {
    int endsHere = -1;
    EXPECT_EQ(cal.GetAppointmentMark({2008, 3, c.day}, &endsHere), c.mark) << c.day;
    EXPECT_EQ(endsHere, c.endsHere) << c.day;
    EXPECT_EQ(cal.HasTask({2008, 3, c.day}), c.task) << c.day;
    EXPECT_EQ(cal.HasAppointmentStarting({2008, 3, c.day}), (c.mark & 1) != 0) << c.day;
  }

  // The marks on the screen: a bare task triangle, the task's half over an appointment
  // triangle, and the two-pixel bar of a covered day. s = round(34 / 2.8) = 12, o = 1.
  const MonthGeometry g = cal.Geometry();
  auto pixel = [&](int day, int dx, int dy) {
    const RECT r = g.Cell(g.RowOf(day), g.ColumnOf(day));
    return HeadlessScreenPixel(r.left + dx, r.top + dy);
  };
  const COLORREF appointment = 0x00FF00, task = 0xFF0000, background = 0xFFFFFF;
  const struct {
    int day, dx, dy;
    COLORREF color;
  } pixels[] = {
      {20, 2, 2, task},         {20, 2, 9, task},        {20, 9, 9, background},
      {10, 6, 3, task},         {10, 2, 9, appointment}, {11, 15, 1, appointment},
      {11, 15, 2, appointment}, {11, 15, 3, background}, {13, 2, 2, background},
  };
  for (const auto& p : pixels) EXPECT_EQ(pixel(p.day, p.dx, p.dy), p.color) << p.day << " +" << p.dx << "," << p.dy;

  // April's list does not hold the trip that began in March.
  cal.NextMonth(Repaint::now);
  HeadlessPump();
  for (int day = 1; day <= 2; ++day) {
    int endsHere = -1;
    EXPECT_EQ(cal.GetAppointmentMark({2008, 4, day}, &endsHere), 0) << day;
    EXPECT_EQ(endsHere, 0);
  }
}

// Items read ahead on another session, as the start-up reads them while the display opens:
// paints of their month show them without reading the store until the month is left or the
// surface is made again, a month they were not read for is read as usual, and the session
// handed over reads the store from then on.
TEST_F(CalendarControl, ItemsReadAheadServeTheirMonthUntilItIsLeft) {
  store.Appointment("meeting", "20080312T100000", "20080312T110000");
  CPimSession session;
  ASSERT_TRUE(session.IsLoggedOn());
  AppointmentList ahead;
  TaskList aheadTasks;
  CCalendarCtrl::ReadMonthItems(session, 2008, 3, ahead, aheadTasks);
  ASSERT_EQ(ahead.GetCount(), 1);
  // Marked as read ahead but not in the store: only a first paint that uses the list shows it.
  AppointmentRecord extra;
  extra.start = extra.end = SYSTEMTIME{2008, 3, 0, 5, 9, 0, 0, 0};
  ahead.Add(extra);
  TaskRecord task;
  task.start = task.due = SYSTEMTIME{2008, 3, 0, 6, 0, 0, 0, 0};
  aheadTasks.Add(task);

  const struct {
    int year, month;
    bool used;
  } cases[] = {{2008, 3, true}, {2008, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.month);
    Harness h;
    CPimSession own;
    h.calendar = std::make_unique<CCalendarCtrl>(std::move(own));
    EXPECT_FALSE(own.IsLoggedOn());  // the calendar's now
    h.parent->calendar = h.calendar.get();
    CCalendarCtrl& cal = *h.calendar;
    cal.SetDate({2008, 3, 1});
    AppointmentList appointments = ahead;
    TaskList tasks = aheadTasks;
    cal.AdoptMonthItems(c.year, c.month, std::move(appointments), std::move(tasks));
    h.Create();
    EXPECT_EQ(cal.HasAppointmentStarting({2008, 3, 5}), c.used);
    EXPECT_EQ(cal.HasTask({2008, 3, 6}), c.used);
    EXPECT_TRUE(cal.HasAppointmentStarting({2008, 3, 12}));
    const auto expectMarchAsStored = [&cal] {
      EXPECT_FALSE(cal.HasAppointmentStarting({2008, 3, 5}));
      EXPECT_FALSE(cal.HasTask({2008, 3, 6}));
      EXPECT_TRUE(cal.HasAppointmentStarting({2008, 3, 12}));
    };
    // Away and back: March as the store has it.
    cal.NextMonth(Repaint::now);
    cal.PreviousMonth(Repaint::now);
    HeadlessPump();
    expectMarchAsStored();
    // Handed in again for the month shown, then a new surface, as a turn of the screen makes:
    // that reads the month again too.
    cal.AdoptMonthItems(2008, 3, AppointmentList(ahead), TaskList(aheadTasks));
    InvalidateRect(cal.GetHandle(), nullptr, FALSE);
    HeadlessPump();
    EXPECT_TRUE(cal.HasAppointmentStarting({2008, 3, 5}));
    cal.RecreateSurface();
    cal.RebuildLayout();
    InvalidateRect(cal.GetHandle(), nullptr, FALSE);
    HeadlessPump();
    expectMarchAsStored();
  }
}

TEST_F(CalendarControl, WithoutItemIndicatorsNothingIsQueried) {
  store.Appointment("meeting", "20080312T100000", "20080312T110000");
  store.Task("report", "20080312");
  Harness h;
  h.calendar->SetItemIndicators(false);
  h.Create();
  CCalendarCtrl& cal = *h.calendar;
  cal.ReloadItems();
  EXPECT_FALSE(cal.HasAppointmentStarting({2008, 3, 12}));
  EXPECT_FALSE(cal.HasTask({2008, 3, 12}));
  // The same control finds them once it may ask.
  cal.SetItemIndicators(true);
  cal.ReloadItems();
  EXPECT_TRUE(cal.HasAppointmentStarting({2008, 3, 12}));
  EXPECT_TRUE(cal.HasTask({2008, 3, 12}));
}

TEST_F(CalendarControl, WeekNumbersOfEachRow) {
  const struct {
    const char* locale;
    int year, month;
    int weeks[6];
  } cases[] = {
      {"en_GB.UTF-8", 2008, 3, {9, 10, 11, 12, 13, 14}},
      {"en_US.UTF-8", 2008, 3, {9, 10, 11, 12, 13, 14}},
      // Sunday-first with the 1st on a Sunday: the first row's Monday is the 2nd, week 10.
      {"en_US.UTF-8", 2009, 3, {10, 11, 12, 13, 14, 0}},
      // 2009 has 53 weeks: the row of Sunday 27 December holds week 53, the row of Sunday
      // 3 January 2010 week 1.
      {"en_US.UTF-8", 2009, 12, {49, 50, 51, 52, 53, 0}},
      {"en_US.UTF-8", 2010, 1, {53, 1, 2, 3, 4, 5}},
      {"en_GB.UTF-8", 2010, 1, {53, 1, 2, 3, 4, 0}},
  };
  for (const auto& c : cases) {
    HarnessOptions options;
    options.locale = c.locale;
    Harness h(options);
    h.Create();
    h.calendar->SetDate({c.year, c.month, 1});
    for (int row = 0; row < 6; ++row)
      EXPECT_EQ(h.calendar->WeekNumberOfRow(row), c.weeks[row])
          << c.locale << " " << c.year << "-" << c.month << " row " << row;
  }
}

// Width of the widest of `texts` drawn in `font`.
int WidestIn(HFONT font, const std::vector<CWideString>& texts) {
  CMemoryDC measure(nullptr, 0, 0);
  CSelectScope selected(measure, font);
  int widest = 0;
  for (const CWideString& text : texts) {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(measure, text.GetText(), text.GetLength(), &size));
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  return widest;
}

int HeightOf(HFONT font) {
  LOGFONTW description{};
  EXPECT_EQ(GetObjectW(font, sizeof description, &description), static_cast<int>(sizeof description));
  return description.lfHeight;
}

// The day numbers and the weekday names stay inside their columns with a tenth of the column
// (rounded up) to spare on either side; a font whose texts fit keeps the height
// min(H / 9, W / 7) - 10 (at least 11).
TEST_F(CalendarControl, DayAndNameFontsFitTheirColumns) {
  const struct {
    int width, height;
    const char* locale;
    bool numbersShrink, namesShrink, monthsShrink;
  } cases[] = {
      {480, 760, "en_GB.UTF-8", true, true, true},  // "September" in 58-pixel bold
      {240, 268, "en_GB.UTF-8", false, true, false},
      {240, 268, "de_DE.UTF-8", false, false, false},  // two-letter names
  };
  for (const auto& c : cases) {
    HarnessOptions options;
    options.width = c.width;
    options.height = c.height;
    options.locale = c.locale;
    Harness h(options);
    h.Create();
    const CCalendarCtrl& cal = *h.calendar;
    const int column = h.calendar->Geometry().columnWidth;
    const int room = column - 2 * ((column + 9) / 10);  // 69 - 2 * 7 at 480, 34 - 2 * 4 at 240
    const int specified = std::max(std::min(c.height / 9, c.width / 7) - 10, 11);
    std::vector<CWideString> names;
    for (int column = 0; column < 7; ++column) names.emplace_back(cal.GetDayName(column));
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.locale;

    EXPECT_LE(WidestIn(cal.GetDayFont(), {CWideString(u"28")}), room) << what;
    EXPECT_LE(WidestIn(cal.GetDayNameFont(), names), room) << what;
    const int dayHeight = HeightOf(cal.GetDayFont());
    const int nameHeight = HeightOf(cal.GetDayNameFont());
    // A shrunk font is not much smaller than needed: two pixels more and its texts overflow.
    const auto widestWhenTaller = [](HFONT font, const std::vector<CWideString>& texts) {
      LOGFONTW description{};
      GetObjectW(font, sizeof description, &description);
      description.lfHeight += 2;
      const COwnedFont taller(CreateFontIndirectW(&description));
      return WidestIn(taller, texts);
    };
    if (c.numbersShrink) {
      EXPECT_LT(dayHeight, specified) << what;
      EXPECT_GT(widestWhenTaller(cal.GetDayFont(), {CWideString(u"28")}), room) << what;
    } else {
      EXPECT_EQ(dayHeight, specified) << what;
    }
    if (c.namesShrink) {
      EXPECT_LT(nameHeight, dayHeight) << what;
      EXPECT_GT(widestWhenTaller(cal.GetDayNameFont(), names), room) << what;
    } else {
      EXPECT_EQ(nameHeight, dayHeight) << what;
    }

    // Every month's name fits the left half of the year/month bar.
    std::vector<CWideString> months(12);
    for (int i = 0; i < 12; ++i) GetMonthName(i, months[i]);
    const int half = c.width / 2 - 4;
    EXPECT_LE(WidestIn(cal.GetMonthBarFont(), months), half) << what;
    if (c.monthsShrink) {
      EXPECT_LT(HeightOf(cal.GetMonthBarFont()), specified) << what;
      EXPECT_GT(widestWhenTaller(cal.GetMonthBarFont(), months), half) << what;
    } else {
      EXPECT_EQ(HeightOf(cal.GetMonthBarFont()), specified) << what;
    }
  }
}

// A plain picture file of one colour (0x00RRGGBB).
std::string WritePlainPicture(const std::filesystem::path& folder, const char* name, uint32_t rgb) {
  std::vector<uint32_t> pixels(40 * 30, rgb);
  const std::string path = (folder / name).string();
  EXPECT_TRUE(pelmora::test::WritePng(path, pixels.data(), 40, 30, 40));
  return path;
}

// The picture follows the screen's orientation; after a rotation the owner moves the control
// and has it make its surface and pictures again at the new size.
TEST_F(CalendarControl, BackgroundPictureFollowsTheOrientation) {
  const COLORREF gridBg = 0xFFFFFF;
  const struct {
    bool withLandscape;
    COLORREF portraitShows, landscapeShows;
  } cases[] = {
      {true, 0x0000C0, 0x00C000},   // each orientation its own picture
      {false, 0x0000C0, 0x0000C0},  // the portrait picture serves both
  };
  for (const auto& c : cases) {
    Harness h;
    CCalendarCtrl& cal = *h.calendar;
    const CWideString portrait(WritePlainPicture(store.root, "portrait.png", 0xC00000).c_str());
    const CWideString landscape(WritePlainPicture(store.root, "landscape.png", 0x00C000).c_str());
    cal.SetBackgroundImages(portrait, c.withLandscape ? landscape : CWideString(), 100);
    h.Create();
    // A point of the year/month bar away from the text: the bars are not filled over a picture.
    EXPECT_EQ(HeadlessScreenPixel(3, 3), c.portraitShows) << c.withLandscape;
    // Rendered once per size: later paints do not read the file again.
    std::filesystem::rename(store.root / "portrait.png", store.root / "away.png");
    cal.NextMonth(Repaint::now);
    HeadlessPump();
    EXPECT_EQ(HeadlessScreenPixel(3, 3), c.portraitShows) << c.withLandscape;
    std::filesystem::rename(store.root / "away.png", store.root / "portrait.png");

    HeadlessResizeScreen(268, 240);
    HeadlessPump();
    h.parent->MoveTo(0, 0, 268, 240);
    cal.MoveTo(0, 0, 268, 240);
    cal.RecreateSurface();
    cal.RebuildLayout();
    cal.Redraw();
    HeadlessPump();
    EXPECT_EQ(cal.Geometry().width, 268);
    EXPECT_EQ(HeadlessScreenPixel(3, 3), c.landscapeShows) << c.withLandscape;
    EXPECT_EQ(HeadlessScreenPixel(266, 238), c.landscapeShows) << c.withLandscape;
    EXPECT_NE(HeadlessScreenPixel(266, 238), gridBg);
  }
}

// ---- touch ----

class CalendarTouch : public CalendarControl {
 protected:
  void SetUp() override {
    harness = std::make_unique<Harness>();
    harness->Create();
  }
  void TearDown() override { harness.reset(); }

  CCalendarCtrl& Cal() { return *harness->calendar; }
  std::vector<Notification>& Received() { return harness->parent->received; }

  // Press, a first move 5 pixels up and left of it (the anchor of the swipe), a second move by
  // (dx, dy) from that anchor, release there; each event delivered before the next (moves
  // would merge in the queue).
  void Drag(int x, int y, int dx, int dy, DWORD heldMs = 0) {
    HeadlessPointerDown(x + 5, y + 5);
    HeadlessPump();
    HeadlessPointerMove(x, y);
    HeadlessPump();
    HeadlessPointerMove(x + dx, y + dy);
    HeadlessPump();
    if (heldMs) HeadlessAdvance(heldMs);
    HeadlessPointerUp(x + dx, y + dy);
    HeadlessPump();
  }
  void Tap(POINT p) {
    HeadlessTap(p.x, p.y);
    HeadlessPump();
  }
  // Leaves the quiet time of any earlier slide behind.
  void Settle() { HeadlessAdvance(1000); }

  std::unique_ptr<Harness> harness;
};

TEST_F(CalendarTouch, SwipeDistances) {
  // A 240-pixel control slides at 60 pixels from the first move point. Start (100, 100) lies
  // on day 5 of March 2008.
  const struct {
    int dx, dy;
    int year, month;
    int tappedDay;  // 0: no tap notification
  } cases[] = {
      {-60, 0, 2008, 4, 0}, {60, 0, 2008, 2, 0},   {0, -60, 2009, 3, 0},
      {0, 60, 2007, 3, 0},  {-59, 0, 2008, 3, 4},  // no slide: a tap on the release point (Tue 4th)
      {0, 59, 2008, 3, 19}, {70, 70, 2008, 3, 22}, {-70, -45, 2008, 4, 0},
  };
  for (const auto& c : cases) {
    Cal().SetDate({2008, 3, 12});
    Settle();
    Received().clear();
    Drag(100, 100, c.dx, c.dy);
    EXPECT_EQ(Cal().GetYear(), c.year) << c.dx << "," << c.dy;
    EXPECT_EQ(Cal().GetMonth(), c.month) << c.dx << "," << c.dy;
    if (c.tappedDay) {
      ASSERT_EQ(Received().size(), 1u) << c.dx << "," << c.dy;
      EXPECT_EQ(Received()[0].code, kTapNotification);
      EXPECT_EQ(Received()[0].day, c.tappedDay);
      EXPECT_EQ(Cal().GetSelectedDay(), c.tappedDay);
    } else {
      EXPECT_TRUE(Received().empty()) << c.dx << "," << c.dy;
      EXPECT_EQ(Cal().GetSelectedDay(), 12);
    }
  }
}

TEST_F(CalendarTouch, OneLongDragSlidesSeveralTimes) {
  Cal().SetDate({2008, 3, 12});
  HeadlessPointerDown(200, 150);
  HeadlessPump();
  // Start, slide, new start, slide, new start, slide. The first slide stopped the hold, so the
  // finger may rest 400 ms after it and still slide on.
  const struct {
    int x;
    DWORD restMs;
  } moves[] = {{200, 0}, {140, 400}, {140, 0}, {80, 0}, {80, 0}, {20, 0}};
  for (const auto& m : moves) {
    HeadlessPointerMove(m.x, 150);
    HeadlessPump();
    if (m.restMs) HeadlessAdvance(m.restMs);
  }
  HeadlessPointerUp(20, 150);
  HeadlessPump();
  EXPECT_EQ(Cal().GetMonth(), 6);
  EXPECT_TRUE(Received().empty());
}

TEST_F(CalendarTouch, ADragOutOfTheWindowSlidesOnceAndLaterHoverChangesNothing) {
  // Released beyond the screen's right edge; then a mouse hovers back across the month.
  Cal().SetDate({2008, 3, 12});
  HeadlessPointerDown(205, 150);
  HeadlessPump();
  for (int x : {200, 300}) {
    HeadlessPointerMove(x, 150);
    HeadlessPump();
  }
  HeadlessPointerUp(300, 150);
  HeadlessPump();
  ASSERT_EQ(Cal().GetMonth(), 2);
  for (int x : {150, 80, 20, 150, 220}) {
    HeadlessPointerMove(x, 150);
    HeadlessPump();
  }
  HeadlessAdvance(1000);
  EXPECT_EQ(Cal().GetMonth(), 2);
  EXPECT_TRUE(Received().empty());
}

TEST_F(CalendarTouch, DragsBeyondTheLeftOrTopEdgeSlideTheWayTheFingerWent) {
  // The control keeps the pointer outside its window, where client coordinates are negative:
  // leftwards is the next month and upwards the next year, not the reverse.
  const struct {
    int x, y;
    int year, month;
  } cases[] = {{-30, 150, 2008, 4}, {100, -20, 2009, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Cal().SetDate({2008, 3, 12});
    Settle();
    HeadlessPointerDown(100, 60);
    HeadlessPump();
    for (POINT p : {POINT{95, 55}, POINT{c.x, c.y}}) {
      HeadlessPointerMove(p.x, p.y);
      HeadlessPump();
    }
    HeadlessPointerUp(c.x, c.y);
    HeadlessPump();
    EXPECT_EQ(Cal().GetYear(), c.year);
    EXPECT_EQ(Cal().GetMonth(), c.month);
  }
}

TEST_F(CalendarTouch, ASwipeNeverEndsInATap) {
  // The finger rests after the slide and lifts 250 ms after the press: past the quiet time,
  // within the longest tap, over a day; still no tap, because this touch slid.
  Cal().SetDate({2008, 3, 12});
  HeadlessPointerDown(200, 150);
  HeadlessPump();
  for (int x : {200, 130, 128, 125}) {  // start, slide, new start, a small move
    HeadlessPointerMove(x, 150);
    HeadlessPump();
  }
  HeadlessAdvance(250);
  HeadlessPointerMove(124, 150);
  HeadlessPump();
  HeadlessPointerUp(124, 150);
  HeadlessPump();
  EXPECT_EQ(Cal().GetMonth(), 4);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(Cal().GetSelectedDay(), 12);
}

TEST_F(CalendarTouch, TapsOutsideTheDaysSelectNothing) {
  // March 2008 Monday-first: day 1 in column 5; 2B + 6R = 266 of 268 pixels.
  const POINT points[] = {{120, 10}, {120, 35}, {10, 60}, {150, 60}, {100, 240}, {120, 267}};
  for (const POINT& p : points) {
    Cal().SetDate({2008, 3, 12});
    Settle();
    Received().clear();
    Tap(p);
    EXPECT_TRUE(Received().empty()) << p.x << "," << p.y;
    EXPECT_EQ(Cal().GetSelectedDay(), 12);
  }
}

TEST_F(CalendarTouch, TapSelectsAndNotifiesTheParent) {
  Tap(harness->CentreOf(27));
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].code, kTapNotification);
  EXPECT_EQ(Received()[0].from, Cal().GetHandle());
  EXPECT_EQ(Received()[0].day, 27);
  EXPECT_EQ(Cal().GetSelectedDay(), 27);
}

TEST_F(CalendarTouch, HoldSelectsAndLaterMovesDoNotSlide) {
  Cal().SetDay(1, Repaint::now);
  const POINT p = harness->CentreOf(12);
  HeadlessPointerDown(p.x, p.y);
  HeadlessPump();
  HeadlessAdvance(349);
  EXPECT_TRUE(Received().empty());
  HeadlessAdvance(1);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].code, kHoldNotification);
  EXPECT_EQ(Received()[0].day, 12);
  EXPECT_EQ(Cal().GetSelectedDay(), 12);

  for (int x : {p.x, p.x + 100}) {
    HeadlessPointerMove(x, p.y);
    HeadlessPump();
  }
  HeadlessPointerUp(p.x + 100, p.y);  // on day 14
  HeadlessPump();
  EXPECT_EQ(Cal().GetMonth(), 3);
  EXPECT_EQ(Received().size(), 1u);  // the release ends the held touch without a tap
}

TEST(CalendarTouchOutside, ATouchEndingOutsideTheControlIsNoHold) {
  // The control fills the top 268 pixels of a 320-pixel screen; below it lies its parent, as the
  // status strip lies below the calendar. Pressed on day 20, moved off in one move, lifted there.
  const POINT releases[] = {{120, 300}, {120, 400}, {300, 150}};  // over the parent, beyond the screen
  for (const POINT& r : releases) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    HarnessOptions options;
    options.screenHeight = 320;
    Harness harness(options);
    harness.Create();
    const POINT day20 = harness.CentreOf(20);
    HeadlessPointerDown(day20.x, day20.y);
    HeadlessPump();
    HeadlessPointerMove(r.x, r.y);
    HeadlessPump();
    HeadlessPointerUp(r.x, r.y);
    HeadlessPump();
    HeadlessAdvance(1000);
    EXPECT_TRUE(harness.parent->received.empty());
    EXPECT_EQ(harness.calendar->GetSelectedDay(), 12);
  }
}

TEST_F(CalendarTouch, ReleaseAfter500msIsNoTap) {
  // The hold fires on the way; the late release adds nothing.
  const POINT p = harness->CentreOf(5);
  HeadlessPointerDown(p.x, p.y);
  HeadlessPump();
  HeadlessAdvance(500);
  HeadlessPointerUp(p.x, p.y);
  HeadlessPump();
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].code, kHoldNotification);
}

TEST_F(CalendarTouch, TapsWithin200msOfASlideAreIgnored) {
  Drag(200, 150, -100, 0);  // slides to April
  ASSERT_EQ(Cal().GetMonth(), 4);
  const POINT p = harness->CentreOf(9);
  HeadlessAdvance(200);
  Tap(p);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(Cal().GetSelectedDay(), 12);
  HeadlessAdvance(1);
  Tap(p);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].day, 9);
  EXPECT_EQ(Received()[0].month, 4);
}

TEST_F(CalendarTouch, SwipesOnDecember2008) {
  const struct {
    int dx, dy;
    int year, month;
  } cases[] = {{0, -80, 2009, 12}, {-80, 0, 2009, 1}, {0, 80, 2007, 12}, {80, 0, 2008, 11}};
  for (const auto& c : cases) {
    Cal().SetDate({2008, 12, 15});
    Settle();
    Drag(120, 150, c.dx, c.dy);
    EXPECT_EQ(Cal().GetYear(), c.year) << c.dx << "," << c.dy;
    EXPECT_EQ(Cal().GetMonth(), c.month) << c.dx << "," << c.dy;
    EXPECT_EQ(Cal().GetSelectedDay(), 15);
  }
}

TEST_F(CalendarTouch, EachFrameIsPresentedOnItsOwn) {
  // Presents of one slide with `steps` frames; the frames are the only part that changes.
  auto presentsOfSlide = [&](int steps) {
    Cal().SetAnimationSteps(steps);
    Cal().SetDate({2008, 3, 12});
    Settle();
    const int before = HeadlessPresentCount();
    Drag(200, 150, -100, 0);
    return HeadlessPresentCount() - before;
  };
  const int one = presentsOfSlide(1);
  EXPECT_GE(one, 1);
  EXPECT_EQ(presentsOfSlide(0), one);
  EXPECT_EQ(presentsOfSlide(-4), one);
  EXPECT_EQ(presentsOfSlide(3), one + 2);
  EXPECT_EQ(presentsOfSlide(8), one + 7);
}

TEST_F(CalendarTouch, SlideFramesOnScreen) {
  // Two plain pictures stand for the months: red leaves, blue comes in.
  auto plain = [&](COLORREF color) {
    CSurface s;
    s.BindToWindow(Cal().GetHandle(), color);
    s.BeginOffscreen(SurfaceStart::cleared);
    s.Fill(color);
    s.EndOffscreen(SurfaceEnd::keep);
    return COwnedBitmap(CopyBitmap(s.GetBitmap()));
  };
  const COLORREF red = 0x0000FF, blue = 0xFF0000;
  const COwnedBitmap oldPicture = plain(red);
  const COwnedBitmap newPicture = plain(blue);
  // 7 frames on 240 x 268: 34 pixels sideways, 38 up or down per frame.
  const struct {
    int direction, frame;
    POINT lastOld, firstNew;  // the boundary between the two pictures
  } cases[] = {
      {kSlideNextMonth, 7, {1, 100}, {2, 100}},         {kSlideNextMonth, 1, {205, 100}, {206, 100}},
      {kSlidePreviousMonth, 7, {238, 100}, {237, 100}}, {kSlideNextYear, 7, {100, 1}, {100, 2}},
      {kSlidePreviousYear, 7, {100, 266}, {100, 265}},
  };
  for (const auto& c : cases) {
    CSurface frame;
    frame.BindToWindow(Cal().GetHandle(), 0x000000);
    ASSERT_TRUE(Cal().DrawSlideFrame(frame, oldPicture, newPicture, c.direction, c.frame, 7));
    EXPECT_EQ(HeadlessScreenPixel(c.lastOld.x, c.lastOld.y), red) << c.direction << " " << c.frame;
    EXPECT_EQ(HeadlessScreenPixel(c.firstNew.x, c.firstNew.y), blue) << c.direction << " " << c.frame;
  }
}

TEST_F(CalendarTouch, FinalRepaintShowsTheNewMonthInPlace) {
  auto screen = [] {
    int w = 0, hgt = 0;
    const uint32_t* p = HeadlessScreenPixels(&w, &hgt);
    return std::vector<uint32_t>(p, p + static_cast<size_t>(w) * hgt);
  };
  Cal().SetAnimationSteps(7);
  Cal().SetDate({2008, 4, 12});
  HeadlessPump();
  const std::vector<uint32_t> april = screen();
  Cal().SetDate({2008, 3, 12});
  Settle();
  Drag(200, 150, -100, 0);
  ASSERT_EQ(Cal().GetMonth(), 4);
  EXPECT_TRUE(screen() == april);
}

}  // namespace
}  // namespace calendar_test
