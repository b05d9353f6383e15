// The time input form on the headless backend: taps on its picker, then OK, Return or Cancel;
// only the hour and the minute of the opener's value may change.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "forms/TimeInputForm.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

using pelmora::test::RectOf;
using pelmora::test::Same;
constexpr auto Tap = pelmora::test::TapCentre;

// Wednesday 12 March 2008, 45.123 s past the minute; the hour and minute per case.
SYSTEMTIME Preset(WORD hour, WORD minute) { return SYSTEMTIME{2008, 3, 3, 12, hour, minute, 45, 123}; }

TEST(TimeInputFormTest, LayoutScalesWithTheScreenAndKeepsThePickersShape) {
  struct Case {
    int width, height, taskBar;
    RECT picker, ok, cancel;
  } const cases[] = {
      {240, 320, 26, {2, 31, 238, 121}, {2, 126, 118, 170}, {122, 126, 238, 170}},
      {480, 800, 0, {2, 10, 478, 190}, {2, 200, 238, 288}, {242, 200, 478, 288}},
      // A wide window: the picker keeps its cells' shape (8 : 3), centred; the buttons span.
      {1366, 768, 0, {323, 15, 1043, 285}, {2, 300, 681, 432}, {685, 300, 1364, 432}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    UiHarness ui({.width = c.width, .height = c.height, .taskBarHeight = c.taskBar});
    CTimeInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(Preset(9, 30));
    ui.RunModal(form, {[] {},
                       [&] {
                         EXPECT_TRUE(Same(RectOf(form.GetPicker().GetHandle()), c.picker));
                         EXPECT_TRUE(Same(RectOf(form.GetOkButton()), c.ok));
                         EXPECT_TRUE(Same(RectOf(form.GetCancelButton()), c.cancel));
                         int hour = 0, minute = 0;
                         form.GetPicker().GetTime(&hour, &minute);
                         EXPECT_EQ(hour, 9);
                         EXPECT_EQ(minute, 30);
                         EndDialog(form.GetHandle(), IDCANCEL);
                       }});
  }
}

// On 240 x 320 without a task bar the picker's client area is 234 x 88 at (3, 6).
POINT OnPicker(int x, int y) { return POINT{3 + x, 6 + y}; }
const POINT kHourTensUp = OnPicker(20, 10);
const POINT kMinuteUnitsUp = OnPicker(200, 10);
const POINT kMinuteUnitsDown = OnPicker(200, 70);

// Taps on the picker inside the form, then the three ways out. What each tap does to its digit
// (wrap, no carry, the middle line, the cell boundaries) is the picker's table.
TEST(TimeInputFormTest, TapsThenOkReturnOrCancel) {
  enum class Way { Ok, Return, Cancel };
  struct Case {
    const char* name;
    WORD hour, minute;
    std::vector<POINT> taps;
    Way way;
    INT_PTR result;
    WORD wantHour, wantMinute;  // of the value afterwards
  } const cases[] = {
      {"OK takes the taps, which add up", 9, 30, {kHourTensUp, kMinuteUnitsUp, kMinuteUnitsUp}, Way::Ok, IDOK, 19, 32},
      {"Return keeps the tapped value as OK does", 9, 30, {kHourTensUp}, Way::Return, IDOK, 19, 30},
      {"Cancel after taps leaves the value", 9, 30, {kHourTensUp, kMinuteUnitsDown}, Way::Cancel, IDCANCEL, 9, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    CTimeInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(Preset(c.hour, c.minute));
    std::vector<std::function<void()>> steps = {[] {}};
    for (POINT p : c.taps) steps.push_back([p] { HeadlessTap(p.x, p.y); });
    steps.push_back([&] {
      ui.ForwardKey(VK_UP);  // arrows do nothing
      ui.ForwardKey(VK_RIGHT);
    });
    steps.push_back([&] {
      switch (c.way) {
        case Way::Ok:
          Tap(form.GetOkButton());
          break;
        case Way::Return:
          ui.ForwardKey(VK_RETURN);
          break;
        case Way::Cancel:
          Tap(form.GetCancelButton());
          break;
      }
    });
    EXPECT_EQ(ui.RunModal(form, steps), c.result);
    const SYSTEMTIME v = form.GetValue();
    EXPECT_EQ(v.wHour, c.wantHour);
    EXPECT_EQ(v.wMinute, c.wantMinute);
    // Everything else passes through: date, weekday, seconds and milliseconds.
    EXPECT_EQ(v.wYear, 2008);
    EXPECT_EQ(v.wMonth, 3);
    EXPECT_EQ(v.wDayOfWeek, 3);
    EXPECT_EQ(v.wDay, 12);
    EXPECT_EQ(v.wSecond, 45);
    EXPECT_EQ(v.wMilliseconds, 123);
  }
}

}  // namespace
