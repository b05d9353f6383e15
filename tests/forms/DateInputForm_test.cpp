// The date input form on the headless backend: its calendar (hidden until the slide ends, no
// item marks), OK and Return with the selection moved by a tap or the arrow keys, a preset with
// a zero field, and the time form that may follow OK.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "calendar/CalendarCtrl.h"
#include "forms/DateInputForm.h"
#include "platform/wm/Headless.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

using pelmora::test::RectOf;
using pelmora::test::Same;
constexpr auto Tap = pelmora::test::TapCentre;

// Distinct colours in every calendar slot, so that whatever the calendar draws shows.
void DistinctCalendarColors() {
  for (int i = 0; i < kCalendarColorCount; ++i)
    pelmora::test::HarnessFormContext().calendarColors[i] = RGB(17 * i, 255 - 13 * i, (90 + 37 * i) % 256);
}

// Wednesday 12 March 2008, 09:30:45.123.
constexpr SYSTEMTIME kPreset{2008, 3, 3, 12, 9, 30, 45, 123};

TEST(DateInputFormTest, TheCalendarIsHiddenUntilTheSlideEndsAndLaidOutAboveTheButtons) {
  UiHarness ui({.taskBarHeight = 26});
  CDateInputForm form{pelmora::test::HarnessFormContext()};
  form.SetValue(kPreset);
  bool checked = false;
  ui.RunModal(form, {[&] {
                       ASSERT_TRUE(form.GetCalendar());
                       EXPECT_FALSE(IsWindowVisible(form.GetCalendar()->GetHandle()));
                     },
                     [&] {
                       const CCalendarCtrl* calendar = form.GetCalendar();
                       EXPECT_TRUE(IsWindowVisible(calendar->GetHandle()));
                       // The form is 294 high below the 26-pixel task bar.
                       EXPECT_TRUE(Same(RectOf(calendar->GetHandle()), RECT{1, 27, 239, 274}));
                       EXPECT_TRUE(Same(RectOf(form.GetOkButton()), RECT{1, 275, 119, 319}));
                       EXPECT_TRUE(Same(RectOf(form.GetCancelButton()), RECT{121, 275, 239, 319}));
                       EXPECT_EQ(calendar->GetSelectedDay(), 12);
                       EXPECT_EQ(calendar->GetMonth(), 3);
                       EXPECT_EQ(calendar->GetYear(), 2008);
                       checked = true;
                       EndDialog(form.GetHandle(), IDCANCEL);
                     }});
  EXPECT_TRUE(checked);
}

// The day the calendar's selection is at when OK or Return come, moved by a tap (the form's
// main path) and by the arrow keys.
TEST(DateInputFormTest, OkAndReturnTakeTheSelectionTapsAndTheArrowKeysMadeAcrossMonths) {
  struct Case {
    const char* name;
    SYSTEMTIME preset;
    std::vector<int> keys;  // after the tap, if any
    bool okButton;          // else Return
    WORD year, month, day;
    int tap = 0;  // a day of the shown month that a finger taps first
  } const cases[] = {
      {"a tapped later day, then OK", kPreset, {}, true, 2008, 3, 20, 20},
      {"a tapped earlier day, then Return", kPreset, {}, false, 2008, 3, 5, 5},
      {"the last day tapped, then right into April", kPreset, {VK_RIGHT}, true, 2008, 4, 1, 31},
      {"OK without a tap returns the preset", kPreset, {}, true, 2008, 3, 12},
      {"Return without a key returns the preset", kPreset, {}, false, 2008, 3, 12},
      {"right from the 31st goes to April", {2008, 3, 1, 31, 9, 30, 45, 123}, {VK_RIGHT}, false, 2008, 4, 1},
      {"right then down", {2008, 3, 1, 31, 9, 30, 45, 123}, {VK_RIGHT, VK_DOWN}, false, 2008, 4, 8},
      {"left from the 1st goes back to February (leap year)",
       {2008, 3, 6, 1, 9, 30, 45, 123},
       {VK_LEFT},
       true,
       2008,
       2,
       29},
      {"up from the 3rd", {2008, 3, 1, 3, 9, 30, 45, 123}, {VK_UP}, false, 2008, 2, 25},
      {"down across the year", {2008, 12, 6, 27, 9, 30, 45, 123}, {VK_DOWN}, false, 2009, 1, 3},
      {"a zero year opens on today", {0, 3, 3, 20, 9, 30, 45, 123}, {}, true, 2008, 3, 12},
      {"a zero month opens on today", {2010, 0, 3, 20, 9, 30, 45, 123}, {}, true, 2008, 3, 12},
      {"a zero day opens on today", {2010, 7, 3, 0, 9, 30, 45, 123}, {}, false, 2008, 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    CDateInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(c.preset);
    std::vector<std::function<void()>> steps = {[] {}};
    int selectedAfterTap = 0;
    if (c.tap) {
      steps.push_back([&] {
        // The day's cell in the screen's coordinates.
        auto* calendar = const_cast<CCalendarCtrl*>(form.GetCalendar());
        const MonthGeometry g = calendar->Geometry();
        const RECT cell = g.Cell(g.RowOf(c.tap), g.ColumnOf(c.tap));
        const RECT place = RectOf(calendar->GetHandle());
        HeadlessTap(place.left + (cell.left + cell.right) / 2, place.top + (cell.top + cell.bottom) / 2);
      });
      steps.push_back([&] { selectedAfterTap = form.GetCalendar()->GetSelectedDay(); });
    }
    for (int key : c.keys) steps.push_back([&ui, key] { ui.ForwardKey(key); });
    steps.push_back([&] {
      if (c.okButton)
        Tap(form.GetOkButton());
      else
        ui.ForwardKey(VK_RETURN);
    });
    EXPECT_EQ(ui.RunModal(form, steps), IDOK);
    if (c.tap) {
      EXPECT_EQ(selectedAfterTap, c.tap);
    }
    const SYSTEMTIME v = form.GetValue();
    EXPECT_EQ(v.wYear, c.year);
    EXPECT_EQ(v.wMonth, c.month);
    EXPECT_EQ(v.wDay, c.day);
    // The rest, the weekday included, stays as preset.
    EXPECT_EQ(v.wDayOfWeek, c.preset.wDayOfWeek);
    EXPECT_EQ(v.wHour, 9);
    EXPECT_EQ(v.wMinute, 30);
    EXPECT_EQ(v.wSecond, 45);
    EXPECT_EQ(v.wMilliseconds, 123);
  }
}

TEST(DateInputFormTest, CancelEndsWithIdCancel) {
  UiHarness ui;
  CDateInputForm form{pelmora::test::HarnessFormContext()};
  form.SetValue(kPreset);
  EXPECT_EQ(ui.RunModal(form, {[] {}, [&] { ui.ForwardKey(VK_RIGHT); }, [&] { Tap(form.GetCancelButton()); }}),
            IDCANCEL);
}

TEST(DateInputFormTest, WithTheTimeAskedTheTimeFormFollowsOk) {
  // The time form over the date form on 240 x 320: its picker's hour tens, upper half, and its
  // buttons in the band at 100.
  const POINT hourTensUp{23, 16};
  const POINT timeOk{60, 122};
  const POINT timeCancel{180, 122};
  struct Case {
    const char* name;
    POINT end;
    INT_PTR result;
  } const cases[] = {{"OK on the time form", timeOk, IDOK}, {"Cancel on the time form", timeCancel, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    CDateInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(kPreset);
    form.SetAskTime(AskTime::yes);
    HWND timeForm = nullptr;
    const INT_PTR result = ui.RunModal(
        form, {[] {}, [&] { ui.ForwardKey(VK_RIGHT); }, [&] { ui.ForwardKey(VK_RETURN); },  // OK: the time form opens
               [] {},                                                                       // its slide
               [&] {
                 timeForm = GetForegroundWindow();
                 HeadlessTap(hourTensUp.x, hourTensUp.y);
               },
               [&] { HeadlessTap(c.end.x, c.end.y); }});
    EXPECT_NE(timeForm, form.GetHandle());
    EXPECT_FALSE(IsWindow(timeForm));
    EXPECT_EQ(result, c.result);
    if (c.result == IDOK) {
      const SYSTEMTIME v = form.GetValue();
      // The calendar's date, the time form's hour and minute, the rest passed through.
      EXPECT_EQ(v.wYear, 2008);
      EXPECT_EQ(v.wMonth, 3);
      EXPECT_EQ(v.wDay, 13);
      EXPECT_EQ(v.wDayOfWeek, 3);
      EXPECT_EQ(v.wHour, 19);
      EXPECT_EQ(v.wMinute, 30);
      EXPECT_EQ(v.wSecond, 45);
      EXPECT_EQ(v.wMilliseconds, 123);
    }
  }
}

// The calendar's part of the screen.
std::vector<COLORREF> Pixels(const RECT& r) {
  std::vector<COLORREF> out;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(HeadlessScreenPixel(x, y));
  return out;
}

TEST(DateInputFormTest, TheCalendarShowsNoMarksEvenWhenTheMonthHasItems) {
  calendar_test::TempStore store;
  store.Appointment("dentist", "20080305T100000", "20080305T110000");
  store.Appointment("fair", "20080317T090000", "20080319T170000");
  store.Task("tax", "20080320");
  UiHarness ui;
  DistinctCalendarColors();
  CDateInputForm form{pelmora::test::HarnessFormContext()};
  form.SetValue(kPreset);
  RECT area{};
  std::vector<COLORREF> inForm;
  ui.RunModal(form, {[] {},
                     [&] {
                       const CCalendarCtrl* calendar = form.GetCalendar();
                       EXPECT_FALSE(calendar->HasAppointmentStarting({2008, 3, 5}));
                       EXPECT_FALSE(calendar->HasTask({2008, 3, 20}));
                       area = RectOf(calendar->GetHandle());
                       inForm = Pixels(area);
                       EndDialog(form.GetHandle(), IDCANCEL);
                     }});
  ASSERT_FALSE(inForm.empty());

  // The same calendar outside the form, with and without marks.
  auto picture = [&](bool marks, bool* sawItems) {
    CCalendarCtrl calendar;
    calendar.SetColors(pelmora::test::HarnessFormContext().calendarColors);
    calendar.SetItemIndicators(marks);
    calendar.SetAnimationSteps(pelmora::test::HarnessFormContext().animationSpeed);
    EXPECT_TRUE(
        calendar.Create(ui.ParentHandle(), area.left, area.top, area.right - area.left, area.bottom - area.top));
    calendar.SetDate({2008, 3, 12});
    HeadlessPump();
    *sawItems = calendar.HasAppointmentStarting({2008, 3, 5}) && calendar.HasTask({2008, 3, 20});
    return Pixels(area);
  };
  bool items = false;
  const std::vector<COLORREF> withMarks = picture(true, &items);
  // The fixture: a calendar that may show marks finds the items and draws them.
  ASSERT_TRUE(items);
  ASSERT_NE(withMarks, inForm);
  const std::vector<COLORREF> withoutMarks = picture(false, &items);
  EXPECT_EQ(withoutMarks, inForm);
}

}  // namespace
