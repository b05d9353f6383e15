#include "app/StatusBar.h"
#include "base/AppSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gfx/Surface.h"
#include "platform/locale/locale_control.h"
#include "platform/wm/Headless.h"
#include "tests/platform/device/private_bus.h"
#include "tests/support/Golden.h"

namespace {

using pelmora::test::Picture;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

// A plain top-level window to paint the strip on, at the top of a headless screen.
class StripTest : public ::testing::Test {
 protected:
  void Open(int width, int taskBarHeight) {
    ASSERT_TRUE(HeadlessStart(width, 320));
    HeadlessSetWatchdog(60);
    SYSTEMTIME noon{2008, 3, 6, 15, 12, 34, 0, 0};
    HeadlessSetLocalTime(noon);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"STRIPTEST";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"STRIPTEST", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, 320, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window, nullptr);
    W = width;
    T = taskBarHeight;
    // The strip of a portrait screen of that width: its lengths scale by f.
    strip.scale = LayoutScale::ForScreen(width, width * 5 / 3);
    f = strip.scale.ScaleForScreen(1);
    MakeStatusFonts(strip);
    surface = std::make_unique<CSurface>();
    surface->BindToWindow(window, 0xFFFFFF);
  }
  void TearDown() override {
    surface.reset();
    strip.statusFont.Reset();
    strip.clockFont.Reset();
    HeadlessStop();
  }
  void Paint() {
    PaintStatusBar(*surface, strip, W, T);
    HeadlessPump();
  }
  COLORREF At(int x, int y) { return HeadlessScreenPixel(x, y); }
  Picture Strip() {
    Picture p;
    int sw = 0, sh = 0;
    const uint32_t* pixels = HeadlessScreenPixels(&sw, &sh);
    p.width = sw;
    p.height = T;
    p.pixels.assign(pixels, pixels + static_cast<size_t>(sw) * T);
    return p;
  }

  HWND window = nullptr;
  std::unique_ptr<CSurface> surface;
  StatusStrip strip;
  int W = 0;
  int T = 0;
  int f = 1;  // the layout factor
};

// The strip at both screen sizes: 240 wide with T = 26, 480 wide with T = 52, where every
// place and size is twice the small screen's; the battery keeps to the right edge.
struct Screen {
  int width;
  int taskBarHeight;
};
constexpr Screen kScreens[] = {{240, 26}, {480, 52}};

// Bars of the meter at (3, 5, 31, 19): x 3-7, 8-12, 13-17, 18-22, 23-27, bottom 19; on the
// large screen at (6, 10, 62, 38), 10 wide a pixel apart. A filled bar is solid; an outline
// bar shows the strip's background inside.
TEST_F(StripTest, SignalBarsFillPerTwentyPercent) {
  struct Case {
    int signal;
    int filledBars;
  };
  for (Screen screen : kScreens) {
    SCOPED_TRACE(screen.width);
    Open(screen.width, screen.taskBarHeight);
    for (Case c : {Case{100, 5}, Case{59, 2}, Case{19, 0}, Case{-1, 0}}) {
      SCOPED_TRACE(c.signal);
      strip.signalPercent = c.signal;
      strip.batteryPercent = 50;
      Paint();
      const int barWidth = 28 * f / 5 - 1;
      for (int bar = 0; bar < 5; ++bar) {
        const int left = 3 * f + bar * (barWidth + 1);
        // Inside the bar, a row above its bottom edge's row.
        EXPECT_EQ(At(left + 2, 19 * f - 2) == kWhite, bar < c.filledBars) << "bar " << bar;
        EXPECT_EQ(At(left, 19 * f - 1), kWhite) << "outline of bar " << bar;
      }
    }
    TearDown();
  }
}

TEST_F(StripTest, BatteryFillCoversItsShareAndZeroShowsAsOne) {
  struct Case {
    int percent;
    int fillColumns;  // the fill starts at W - 25
  };
  // The meter (W - 27, 8, W - 4, 18) shrunk by 2 is 19 wide: 50 % gives 9 columns, 1 % none;
  // on the large screen (W - 54, 16, W - 8, 36) shrunk by 4 is 38 wide, 50 % 19 columns.
  for (Screen screen : kScreens) {
    SCOPED_TRACE(screen.width);
    Open(screen.width, screen.taskBarHeight);
    const int W = screen.width;
    for (Case c : {Case{50, 9 * f + (f - 1)}, Case{0, 0}}) {
      SCOPED_TRACE(c.percent);
      strip.batteryPercent = c.percent;
      Paint();
      if (c.percent == 0) {
        EXPECT_EQ(strip.batteryPercent, 1);
      }
      const int fill = W - 25 * f;
      for (int x = fill; x < fill + c.fillColumns; ++x) EXPECT_EQ(At(x, 13 * f), kWhite) << x;
      EXPECT_NE(At(fill + c.fillColumns, 13 * f), kWhite);
      // Outline and tip.
      EXPECT_EQ(At(W - 27 * f, 13 * f), kWhite);
      EXPECT_EQ(At(W - 4 * f + 1, 12 * f), kWhite);
    }
    TearDown();
  }
}

TEST_F(StripTest, SyncMarkShowsWhileASyncRunsAndAfterOneFailed) {
  for (Screen screen : kScreens) {
    SCOPED_TRACE(screen.width);
    Open(screen.width, screen.taskBarHeight);
    // The mark's 13 x 14 pixels start 44 pixels left of the right edge, 6 down (scaled).
    const int x = screen.width - 44 * f, y = 6 * f;
    strip.batteryPercent = 50;
    Paint();
    const Picture plain = Strip();
    const COLORREF background = At(x + 3 * f, y + 10 * f);
    EXPECT_NE(background, kWhite);

    strip.syncMark = SyncMark::running;
    Paint();
    EXPECT_EQ(At(x + 3 * f, y + 10 * f), kWhite) << "up arrow's shaft";
    EXPECT_EQ(At(x + 9 * f, y + 3 * f), kWhite) << "down arrow's shaft";
    EXPECT_EQ(At(x + 3 * f, y + 3 * f), kWhite) << "up arrow's head";
    EXPECT_EQ(At(x + 5 * f - 1, y + 14 * f - 1), kBlack) << "shadow under the up arrow's shaft";
    EXPECT_EQ(At(screen.width - 25 * f, 13 * f), kWhite) << "the battery is still drawn";

    strip.syncMark = SyncMark::failed;
    Paint();
    EXPECT_EQ(At(x + 6 * f, y + 4 * f), 0x0000FFu) << "the exclamation mark is red";
    EXPECT_EQ(At(x + 6 * f, y + 12 * f), 0x0000FFu);
    EXPECT_NE(At(x + 6 * f, y + 10 * f), 0x0000FFu);
    EXPECT_EQ(At(x + 3 * f, y + 10 * f), background);

    strip.syncMark = SyncMark::none;
    Paint();
    EXPECT_EQ(Strip().pixels, plain.pixels);
    TearDown();
  }
}

// The clock is the two-digit 24-hour one unless the settings force the 12-hour clock: then it
// is the locale's time with its marker.
TEST_F(StripTest, TheClockTakesTheForcedTwelveHours) {
  Open(240, 26);
  Paint();
  const Picture plain = Strip();
  SetClockChoice(ClockChoice::twentyFourHour);
  Paint();
  EXPECT_EQ(Strip().pixels, plain.pixels);
  SetClockChoice(ClockChoice::twelveHour);
  Paint();
  const Picture twelve = Strip();
  SetClockChoice(ClockChoice::locale);
  EXPECT_NE(twelve.pixels, plain.pixels);
}

TEST_F(StripTest, ShadowsFollowTheirSwitches) {
  Open(240, 26);
  strip.signalPercent = 100;
  strip.batteryPercent = 50;
  // The last bar covers x 23-26; its shadow, one pixel right and down, reaches x 27.
  Paint();
  EXPECT_EQ(At(27, 12), kBlack);
  strip.colors.metersShadowOn = 0;
  // The text shadow has no single pixel to probe here; the picture below is what covers it.
  strip.colors.textShadowOn = 0;
  Paint();
  EXPECT_NE(At(27, 12), kBlack);
  EXPECT_TRUE(pelmora::test::MatchesGolden("app/strip_240_noshadow", Strip(),
                                           {.maxChannelDiff = 64, .maxDifferingPixels = 40}));
}

TEST_F(StripTest, Pictures) {
  struct Case {
    int width, height;
    int signal, battery;
    const char* name;
  };
  // The second case also takes in the battery at 0, which is painted as 1.
  for (Case c : {Case{240, 26, 59, 50, "app/strip_240"}, Case{480, 52, 100, 0, "app/strip_480"}}) {
    SCOPED_TRACE(c.name);
    Open(c.width, c.height);
    lstrcpyW(strip.operatorName, u"Vodafone");
    strip.signalPercent = c.signal;
    strip.batteryPercent = c.battery;
    Paint();
    EXPECT_TRUE(pelmora::test::MatchesGolden(c.name, Strip(), {.maxChannelDiff = 64, .maxDifferingPixels = 40}));
    TearDown();
  }
}

class CellularLineTest : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so it is removed before another test can look for
  // this fixture's bus.
  void TearDown() override { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
  pelmora_test::PrivateBus bus;
};

TEST_F(CellularLineTest, ReadsOperatorAndSignalOrLeavesThem) {
  ASSERT_TRUE(bus.Start());
  struct Case {
    const char* what;
    std::vector<std::string> modems;  // empty: no service; {"-"}: no bus at all
    int result;
    std::u16string name;
    int signal;
  };
  const Case cases[] = {
      {"no bus", {"-"}, 0, u"...", 7},
      {"no ModemManager", {}, 0, u"...", 7},
      {"one modem", {"O2 - de:59"}, 1, u"O2 - de", 59},
      {"full signal", {"Vodafone:100"}, 1, u"Vodafone", 100},
      {"unreadable signal", {"Telekom:x"}, 1, u"Telekom", -1},
      {"not registered", {":40"}, 1, u"...", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ends the service of the previous case, so that its modems cannot answer for this one.
    bus.StopModemManager();
    if (c.modems.size() == 1 && c.modems[0] == "-") {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pelmora-bus", 1);
    } else {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
      if (!c.modems.empty()) {
        ASSERT_TRUE(bus.StartModemManager(c.modems)) << bus.Failure();
      }
    }
    // The name and the 7 below are starting values that show whether the query wrote anything.
    // Without a bus or service both must survive. A modem without an operator name leaves the name
    // alone but still sets the signal, and an unreadable signal becomes -1.
    WCHAR name[StatusStrip::kOperatorNameLength + 1] = u"...";
    int signal = 7;
    EXPECT_EQ(QueryCellularLine(name, &signal), c.result);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(signal, c.signal);
    // Nothing stays open: outside a query there is no device.
    EXPECT_EQ(FindLineDevice(u"Cellular Line"), -1);
  }
}

}  // namespace
