// The time picker on the headless backend: which half cell a tap hits, what it does to the
// hour and the minute (wrapping without carry), and the 75 ms flash of the tapped half cell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WideString.h"
#include "forms/TimePicker.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

// The picker as the time form places it on a 240-wide screen: window 236 x 90 at (2, 5) with a
// 1-pixel border, so the client area is 234 x 88 at (3, 6). W/4 = 59, W/2 = 118, W - W/4 = 177,
// H/2 = 45, cells 234 / 4 = 58 wide.
constexpr int kX = 2, kY = 5, kW = 236, kH = 90;
constexpr int kClientX = kX + 1, kClientY = kY + 1;

// Notes, at every paint, the highlight, the time on the clock and the screen pixel 2 pixels
// inside the highlight's top-left corner.
class RecordingPicker : public CTimePicker {
 public:
  RecordingPicker() : CTimePicker(pelmora::test::HarnessFormContext().skin.inputForms) {}
  struct Frame {
    RECT highlight;
    DWORD tick;
    COLORREF inside;
  };
  void OnPaint(HDC dc) override {
    CTimePicker::OnPaint(dc);
    const RECT& h = GetHighlight();
    frames.push_back({h, GetTickCount(), HeadlessScreenPixel(kClientX + h.left + 2, kClientY + h.top + 2)});
  }
  std::vector<Frame> frames;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ShiftColorTest, EachChannelWrapsBy255) {
  struct Case {
    COLORREF in;
    int n;
    COLORREF out;
  } const cases[] = {
      {RGB(0, 0, 0), 100, RGB(100, 100, 100)},   {RGB(255, 255, 255), 100, RGB(100, 100, 100)},  // 355 - 255
      {RGB(200, 10, 156), 100, RGB(45, 110, 1)}, {RGB(10, 0, 255), -100, RGB(165, 155, 155)},    // -90 + 255
      {RGB(155, 156, 0), 100, RGB(255, 1, 100)},                                                 // 255 stays, 256 wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in << " + " << std::dec << c.n);
    EXPECT_EQ(ShiftColor(c.in, c.n), c.out);
  }
}

TEST(TimePickerTest, ATapChangesItsDigitsPlaceWithWrapButNoCarryAndFlashesTheHalfCell) {
  struct Case {
    const char* name;
    int hour, minute;
    int x, y;  // client coordinates of the tap
    int wantHour, wantMinute;
    RECT flashed;  // client coordinates
  } const cases[] = {
      {"hour tens up at 15:00: 25 wraps to 0", 15, 0, 20, 10, 0, 0, {0, 0, 58, 45}},
      {"hour tens up at 09:00", 9, 0, 20, 10, 19, 0, {0, 0, 58, 45}},
      {"hour tens down at 05:00", 5, 0, 20, 70, 23, 0, {0, 45, 58, 88}},
      {"hour units up at 23:30", 23, 30, 80, 10, 0, 30, {58, 0, 116, 45}},
      {"hour units down at 00:30", 0, 30, 80, 70, 23, 30, {58, 45, 116, 88}},
      {"minute tens up at 07:55", 7, 55, 150, 10, 7, 0, {116, 0, 174, 45}},
      {"minute tens down at 12:04", 12, 4, 150, 70, 12, 59, {116, 45, 174, 88}},
      {"minute units down at 07:00, no borrow from the hour", 7, 0, 200, 70, 7, 59, {174, 45, kW, 88}},
      {"minute units up at 07:59, no carry into the hour", 7, 59, 200, 10, 7, 0, {174, 0, kW, 45}},
      {"on the middle line: nothing changes, the whole cell flashes", 12, 34, 20, kH / 2, 12, 34, {0, 0, 58, 88}},
      {"on the middle line of the minute units", 12, 34, 200, kH / 2, 12, 34, {174, 0, kW, 88}},
      {"exactly on x = W/4: the minute units", 12, 34, kW / 4, 10, 12, 35, {174, 0, kW, 45}},
      {"exactly on x = W/2: the minute units", 12, 34, kW / 2, 70, 12, 33, {174, 45, kW, 88}},
      {"one left of W/4: the hour tens", 12, 34, kW / 4 - 1, 10, 22, 34, {0, 0, 58, 45}},
      {"one right of W/4: the hour units", 12, 34, kW / 4 + 1, 10, 13, 34, {58, 0, 116, 45}},
      {"at W - W/4: the minute units", 12, 34, kW - kW / 4, 10, 12, 35, {174, 0, kW, 45}},
      {"one left of W - W/4: the minute tens", 12, 34, kW - kW / 4 - 1, 10, 12, 44, {116, 0, 174, 45}},
  };
  const COLORREF grid = RGB(100, 100, 100);  // black digits shifted by 100
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    RecordingPicker picker;
    picker.SetTime(c.hour, c.minute);
    ASSERT_TRUE(picker.Create(ui.ParentHandle(), kX, kY, kW, kH, ControlBorder::line));
    HeadlessPump();
    // The fixture: the sample point inside the flashed half cell is the picker's background now.
    EXPECT_EQ(HeadlessScreenPixel(kClientX + c.flashed.left + 2, kClientY + c.flashed.top + 2), RGB(255, 255, 255));
    picker.frames.clear();
    const DWORD before = GetTickCount();
    HeadlessTap(kClientX + c.x, kClientY + c.y);
    HeadlessPump();

    int hour = -1, minute = -1;
    picker.GetTime(&hour, &minute);
    EXPECT_EQ(hour, c.wantHour);
    EXPECT_EQ(minute, c.wantMinute);
    // Two pictures: the flash at once, the new value without highlight 75 ms later.
    ASSERT_EQ(picker.frames.size(), 2u);
    const RecordingPicker::Frame& flash = picker.frames[0];
    EXPECT_TRUE(SameRect(flash.highlight, c.flashed)) << flash.highlight.left << "," << flash.highlight.top << ","
                                                      << flash.highlight.right << "," << flash.highlight.bottom;
    EXPECT_EQ(flash.tick, before);
    EXPECT_EQ(flash.inside, grid);
    const RecordingPicker::Frame& after = picker.frames[1];
    EXPECT_TRUE(SameRect(after.highlight, RECT{}));
    EXPECT_EQ(after.tick, before + 75);
    EXPECT_TRUE(SameRect(picker.GetHighlight(), RECT{}));
  }
}

TEST(TimePickerTest, TheDigitFontIsThreeQuartersOfTheSmallerSideAndGoesWithThePicker) {
  struct Case {
    int width, height;
    LONG fontHeight;
  } const cases[] = {{kW, kH, 67}, {476, 90, 67}, {60, 90, 45}, {101, 200, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    UiHarness ui;
    HFONT font = nullptr;
    {
      CTimePicker picker{pelmora::test::HarnessFormContext().skin.inputForms};
      EXPECT_EQ(picker.GetDigitFont(), nullptr);
      ASSERT_TRUE(picker.Create(ui.ParentHandle(), kX, kY, c.width, c.height, ControlBorder::line));
      font = picker.GetDigitFont();
      LOGFONTW lf{};
      ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
      EXPECT_EQ(lf.lfHeight, c.fontHeight);
      EXPECT_EQ(lf.lfWeight, FW_SEMIBOLD);
      EXPECT_FALSE(lf.lfItalic);
      EXPECT_EQ(lf.lfFaceName[0], u'\0');  // the system's default face
    }
    LOGFONTW gone{};
    EXPECT_EQ(GetObjectW(font, sizeof gone, &gone), 0);
  }
}

TEST(TimePickerTest, SetTimeRepaintsAndOtherButtonsAndMovesChangeNothing) {
  UiHarness ui;
  RecordingPicker picker;
  picker.SetTime(8, 15);  // before the window exists: no paint, nothing breaks
  ASSERT_TRUE(picker.Create(ui.ParentHandle(), kX, kY, kW, kH, ControlBorder::line));
  HeadlessPump();
  picker.frames.clear();
  picker.SetTime(21, 45);
  EXPECT_EQ(picker.frames.size(), 1u);  // at once, not at the next idle
  int hour = 0, minute = 0;
  picker.GetTime(&hour, &minute);
  EXPECT_EQ(hour, 21);
  EXPECT_EQ(minute, 45);
  // A right press, moves and a release leave the time alone; the picker takes no capture.
  HeadlessPointerDown(kClientX + 20, kClientY + 10, 1);
  HeadlessPointerUp(kClientX + 20, kClientY + 10, 1);
  HeadlessPointerDown(kClientX + 20, kClientY + 10);
  HeadlessPump();
  EXPECT_EQ(GetCapture(), nullptr);
  HeadlessPointerMove(kClientX + 200, kClientY + 70);
  HeadlessPointerUp(kClientX + 200, kClientY + 70);
  HeadlessPump();
  picker.GetTime(&hour, &minute);
  EXPECT_EQ(hour, 0);  // only the left press on the hour tens counted: 31 wraps to 0
  EXPECT_EQ(minute, 45);
}

TEST(TimePickerTest, FinishFlashesTheWholePickerTwiceForATimeThatDoesNotExist) {
  UiHarness ui;
  RecordingPicker picker;
  picker.SetTime(9, 30);
  ASSERT_TRUE(picker.Create(ui.ParentHandle(), kX, kY, kW, kH, ControlBorder::line));
  HeadlessPump();
  for (WCHAR c : std::u16string(u"2570")) picker.TypeChar(c);
  picker.frames.clear();
  const DWORD before = GetTickCount();
  EXPECT_FALSE(picker.Finish());
  ASSERT_EQ(picker.frames.size(), 4u);
  const RECT whole{0, 0, kW - 2, kH - 2};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameRect(picker.frames[i].highlight, i % 2 == 0 ? whole : RECT{}));
    EXPECT_EQ(picker.frames[i].tick, before + i * 100);  // each phase of the flash lasts 100 ms
  }
  int hour = 0, minute = 0;
  picker.GetTime(&hour, &minute);
  EXPECT_EQ(hour, 9);
  EXPECT_EQ(minute, 30);
  EXPECT_EQ(WideToUtf8(picker.GetShownDigits().GetText()), "2570");
  // Corrected: the hour's units and the minutes typed again.
  for (int i = 0; i < 3; ++i) picker.Backspace();
  for (WCHAR c : std::u16string(u"115")) picker.TypeChar(c);
  EXPECT_TRUE(picker.Finish());
  EXPECT_FALSE(picker.IsTyping());
  picker.GetTime(&hour, &minute);
  EXPECT_EQ(hour, 21);
  EXPECT_EQ(minute, 15);
}

// On the 12-hour clock a fifth cell holds the marker: cells 236 / 5 = 47 wide in the client
// area, the hours run 1 to 12 and the marker cell switches between AM and PM.
TEST(TimePickerTest, TheTwelveHourClockShowsItsHoursAndTheMarkerCell) {
  constexpr int kCell = (kW - 2) / 5;
  struct Case {
    const char* name;
    int hour, minute;
    int cell;
    bool up;
    const char* shown;  // before and after
    const char* after;
    int wantHour, wantMinute;
  } const cases[] = {
      {"the afternoon's hour units up", 14, 5, 1, true, "0205", "0305", 15, 5},
      {"12 noon up is 1 in the afternoon", 12, 0, 1, true, "1200", "0100", 13, 0},
      {"1 in the morning down is 12 midnight", 1, 0, 1, false, "0100", "1200", 0, 0},
      {"hour tens up keeps to 1 to 12", 9, 30, 0, true, "0930", "0730", 7, 30},
      {"the marker cell turns the morning into the afternoon", 9, 30, 4, true, "0930", "0930", 21, 30},
      {"and back", 21, 30, 4, false, "0930", "0930", 9, 30},
      {"the minutes as on the 24-hour clock", 23, 59, 3, true, "1159", "1100", 23, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    RecordingPicker picker;
    picker.SetClock(PickerClock::twelveHour);
    picker.SetTime(c.hour, c.minute);
    ASSERT_TRUE(picker.Create(ui.ParentHandle(), kX, kY, kW, kH, ControlBorder::line));
    HeadlessPump();
    EXPECT_EQ(WideToUtf8(picker.GetShownDigits().GetText()), c.shown);
    picker.frames.clear();
    HeadlessTap(kClientX + c.cell * kCell + kCell / 2, kClientY + (c.up ? 10 : 70));
    HeadlessPump();
    ASSERT_FALSE(picker.frames.empty());
    EXPECT_EQ(picker.frames[0].highlight.left, c.cell * kCell);
    EXPECT_EQ(WideToUtf8(picker.GetShownDigits().GetText()), c.after);
    int hour = -1, minute = -1;
    picker.GetTime(&hour, &minute);
    EXPECT_EQ(hour, c.wantHour);
    EXPECT_EQ(minute, c.wantMinute);
  }
}

TEST(TimePickerTest, TypedTimesOnTheTwelveHourClock) {
  struct Case {
    const char16_t* typed;  // a and p type the marker
    bool exists;
    int hour, minute;
  } const cases[] = {
      {u"0930", true, 21, 30},   // the marker stays the afternoon's of 14:00
      {u"0930a", true, 9, 30},   {u"a1215", true, 0, 15}, {u"1215p", true, 12, 15},
      {u"1300", false, 14, 0},   {u"0000", false, 14, 0}, {u"1260", false, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.typed));
    UiHarness ui;
    CTimePicker picker{pelmora::test::HarnessFormContext().skin.inputForms};
    picker.SetClock(PickerClock::twelveHour);
    picker.SetTime(14, 0);
    ASSERT_TRUE(picker.Create(ui.ParentHandle(), kX, kY, kW, kH, ControlBorder::line));
    for (WCHAR ch : std::u16string(c.typed)) picker.TypeChar(ch);
    EXPECT_EQ(picker.Finish(), c.exists);
    int hour = -1, minute = -1;
    picker.GetTime(&hour, &minute);
    EXPECT_EQ(hour, c.hour);
    EXPECT_EQ(minute, c.minute);
  }
}

// Each cell's halves carry a small arrow in the grid colour; once a key has been used, the
// selected cell's arrows are drawn in the digits' colour.
TEST(TimePickerTest, ArrowsMarkTheHalvesAndTheSelectedCellOnceKeysAreUsed) {
  UiHarness ui;
  CTimePicker picker{pelmora::test::HarnessFormContext().skin.inputForms};
  picker.SetTime(9, 30);
  ASSERT_TRUE(picker.Create(ui.ParentHandle(), kX, kY, kW, kH, ControlBorder::line));
  HeadlessPump();
  // Inside each arrow near its base: 9 pixels below the client top, 9 above its bottom.
  auto upArrow = [](int cell) { return HeadlessScreenPixel(kClientX + cell * 58 + 29, kClientY + 9); };
  auto downArrow = [](int cell) { return HeadlessScreenPixel(kClientX + cell * 58 + 29, kClientY + kH - 2 - 10); };
  const COLORREF grid = RGB(100, 100, 100), digits = RGB(0, 0, 0), background = RGB(255, 255, 255);
  EXPECT_EQ(HeadlessScreenPixel(kClientX + 10, kClientY + 9), background);  // beside the arrow
  for (int cell = 0; cell < 4; ++cell) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(upArrow(cell), grid);
    EXPECT_EQ(downArrow(cell), grid);
  }
  EXPECT_TRUE(picker.TakeKey(VK_RIGHT));
  HeadlessPump();
  EXPECT_EQ(picker.GetSelectedCell(), 2);
  EXPECT_EQ(upArrow(2), digits);
  EXPECT_EQ(downArrow(2), digits);
  EXPECT_EQ(upArrow(1), grid);
  EXPECT_FALSE(picker.TakeKey(VK_RETURN));
}

}  // namespace
