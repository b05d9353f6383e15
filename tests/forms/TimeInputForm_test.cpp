// The time input form on the headless backend: taps on its picker, then OK, Return or Cancel;
// only the hour and the minute of the opener's value may change.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "forms/TimeInputForm.h"
#include "platform/locale/locale_control.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

using pelmora::test::RectOf;
using pelmora::test::Same;
// The tests preset a CTimeInputForm with a full SYSTEMTIME, tap its picker at fixed screen points
// and close it by OK, Return or Cancel. Taps change the time held by the picker, and it reaches
// the form's value when OK or Return ends the dialog. The value is therefore read after RunModal
// has returned. The tap points hold for the 240 x 320 layout without a task bar and must move with
// it.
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

// The keyboard and the wheel on the picker, from 09:30, then Return: what the cells show before
// it and the time it gives. Each input is a step of its own: typed text is queued, a forwarded
// key is handled at once.
TEST(TimeInputFormTest, TypedDigitsBackspaceArrowsAndTheWheel) {
  using Input = std::function<void(UiHarness&)>;
  auto type = [](const char16_t* text) -> Input { return [text](UiHarness&) { HeadlessType(text); }; };
  auto key = [](int virtualKey) -> Input { return [virtualKey](UiHarness& ui) { ui.ForwardKey(virtualKey); }; };
  auto wheel = [](int x, int y, int notches) -> Input { return [=](UiHarness&) { HeadlessWheel(x, y, notches); }; };
  // The picker's client area starts at (3, 6); its cells are 58 wide.
  const int tensCentre = 3 + 29, minuteTensCentre = 3 + 2 * 58 + 29;
  struct Case {
    const char* name;
    std::vector<Input> input;
    const char* shown;
    WORD hour, minute;
  } const cases[] = {
      {"four digits fill the cells from the left", {type(u"1745")}, "1745", 17, 45},
      {"Backspace clears the last one typed", {type(u"12"), key(VK_BACK), type(u"345")}, "1345", 13, 45},
      {"cells left empty read as 0", {type(u"08")}, "08  ", 8, 0},
      {"Backspace without typing clears the minute units", {key(VK_BACK)}, "093 ", 9, 30},
      {"a fifth digit begins a new time", {type(u"123407")}, "07  ", 7, 0},
      {"letters do nothing", {type(u"x1y2")}, "12  ", 12, 0},
      {"Up steps the selected cell, the hour units", {key(VK_UP)}, "1030", 10, 30},
      {"Right moves the selection: the minute units down", {key(VK_RIGHT), key(VK_RIGHT), key(VK_DOWN)}, "0929", 9, 29},
      {"Left from the hour tens wraps to the minute units", {key(VK_LEFT), key(VK_LEFT), key(VK_UP)}, "0931", 9, 31},
      {"a step after typing takes the typed time first", {type(u"1145"), key(VK_UP)}, "1146", 11, 46},
      {"a step after a typed time that does not exist drops it", {type(u"99"), key(VK_UP)}, "1030", 10, 30},
      {"the wheel steps the cell under the pointer", {wheel(minuteTensCentre, 50, 1)}, "0940", 9, 40},
      {"two notches down over the hour tens", {wheel(tensCentre, 50, -2)}, "1330", 13, 30},
      {"away from the picker the wheel steps the selected cell", {wheel(120, 250, -1)}, "0830", 8, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    CTimeInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(Preset(9, 30));
    std::string shown;
    std::vector<std::function<void()>> steps = {[] {}};
    for (const Input& input : c.input) steps.push_back([&ui, input] { input(ui); });
    steps.push_back([&] {
      shown = WideToUtf8(form.GetPicker().GetShownDigits().GetText());
      ui.ForwardKey(VK_RETURN);
    });
    EXPECT_EQ(ui.RunModal(form, steps), IDOK);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(form.GetValue().wHour, c.hour);
    EXPECT_EQ(form.GetValue().wMinute, c.minute);
  }
}

TEST(TimeInputFormTest, OkWithATypedTimeThatDoesNotExistKeepsTheFormOpen) {
  for (const char16_t* typed : {u"2570", u"2400", u"0960"}) {
    SCOPED_TRACE(WideToUtf8(typed));
    UiHarness ui;
    CTimeInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(Preset(9, 30));
    DWORD before = 0, after = 0;
    std::string shown;
    const INT_PTR result = ui.RunModal(
        form, {[] {}, [&] { HeadlessType(typed); },
               [&] {
                 before = GetTickCount();
                 Tap(form.GetOkButton());
               },
               [&] {
                 // Still open, the cells as typed, for correction.
                 after = GetTickCount();
                 shown = WideToUtf8(form.GetPicker().GetShownDigits().GetText());
                 for (int i = 0; i < 4; ++i) ui.ForwardKey(VK_BACK);
               },
               [] { HeadlessType(u"2230"); }, [&] { ui.ForwardKey(VK_RETURN); }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, WideToUtf8(typed));
    EXPECT_GE(after - before, 4 * 100u);  // the cells' flash: four phases of 100 ms
    EXPECT_EQ(form.GetValue().wHour, 22);
    EXPECT_EQ(form.GetValue().wMinute, 30);
  }
}

// The picker takes the clock the form's rows are written in: the locale's, or the one the
// settings force.
TEST(TimeInputFormTest, ThePickerFollowsTheClockOfTheRows) {
  const struct {
    const char* locale;
    ClockChoice forced;
    PickerClock clock;
    const char* marker;
  } cases[] = {
      {"en_US.UTF-8", ClockChoice::locale, PickerClock::twelveHour, "AM"},
      {"en_GB.UTF-8", ClockChoice::locale, PickerClock::twentyFourHour, ""},
      {"de_DE.UTF-8", ClockChoice::twelveHour, PickerClock::twelveHour, "AM"},
      {"en_US.UTF-8", ClockChoice::twentyFourHour, PickerClock::twentyFourHour, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << static_cast<int>(c.forced));
    UiHarness ui({.locale = c.locale});
    SetClockChoice(c.forced);
    CTimeInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(Preset(9, 30));
    PickerClock shown = PickerClock::twentyFourHour;
    ui.RunModal(form, {[] {}, [&] {
                         shown = form.GetPicker().GetClock();
                         EndDialog(form.GetHandle(), IDCANCEL);
                       }});
    SetClockChoice(ClockChoice::locale);
    EXPECT_EQ(shown, c.clock);
  }
}

}  // namespace
