#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/Settings.h"
#include "base/AppSettings.h"
#include "base/Language.h"
#include "calendar/CalendarCtrl.h"
#include "platform/wm/Headless.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Counts the keys the poller forwards to the main window.
class CountingMainWindow : public CMainWindow {
 public:
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_APP_FORWARDKEY) ++forwarded;
    return CMainWindow::WindowProc(window, message, wParam, lParam);
  }
  int forwarded = 0;
};

// Rectangles as (left, top, right, bottom), which gtest compares and prints.
using Box = std::tuple<LONG, LONG, LONG, LONG>;
Box BoxOf(const RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; }
Box WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return BoxOf(r);
}

// A private settings folder (PELMORA_HOME), an empty store, a battery at 50 % and no modem.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "home");
    fs::create_directories(root / "store");
    fs::create_directories(root / "power" / "BAT0");
    SetBattery(50);
    ::setenv("PELMORA_HOME", (root / "home").c_str(), 1);
    ::setenv("PELMORA_STORE", (root / "store").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("POWER_SUPPLY_ROOT", (root / "power").c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pelmora-bus", 1);
    ::setenv("LC_ALL", "en_GB.UTF-8", 1);
    ::setenv("TZ", "Europe/Berlin", 1);
  }
  void TearDown() override {
    Stop();
  }

  void SetBattery(int percent) {
    std::ofstream(root / "power" / "BAT0" / "type") << "Battery\n";
    std::ofstream(root / "power" / "BAT0" / "capacity") << percent << "\n";
  }
  void WriteHomeFile(const std::string& name, const std::string& text) {
    std::ofstream(root / "home" / name, std::ios::binary) << text;
  }
  // A language file: UTF-16LE lines ending in CR LF.
  void WriteLanguage(const std::string& name, const std::u16string& text) {
    std::ofstream out(root / "home" / name, std::ios::binary);
    for (char16_t c : text) out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
  }

  void Start(int width, int height) {
    AppSettings = AppSettingsRecord{};
    ASSERT_TRUE(HeadlessStart(width, height));
    HeadlessSetWatchdog(60);
    HeadlessSetLocalTime(SYSTEMTIME{2008, 3, 6, 15, 10, 0, 0, 0});
    main = std::make_unique<CountingMainWindow>();
    ASSERT_TRUE(main->CreateAndShow());
    HeadlessPump();
  }
  void Stop() {
    main.reset();
    HeadlessStop();
  }
  HWND CalendarWindow() { return main->GetCalendar()->GetHandle(); }

  TempDir dir;
  const fs::path root = dir.Root();
  std::unique_ptr<CountingMainWindow> main;
};

TEST_F(MainWindowTest, StartUpLaysOutByTaskBarSetting) {
  struct Case {
    const char* what;
    const char* config;  // null: no config.ini
    int width, height;
    bool ownStrip;
    int taskBar;
    RECT calendar;
    bool hiRes;
  };
  const Case cases[] = {
      {"no config.ini", nullptr, 240, 320, false, 0, {0, 0, 240, 320}, false},
      {"useWindowsTaskBar absent", "[config]\nanimationSpeed=4\n", 240, 320, false, 0, {0, 0, 240, 320}, false},
      {"useWindowsTaskBar=1", "[config]\nuseWindowsTaskBar=1\n", 240, 320, false, 0, {0, 0, 240, 320}, false},
      {"useWindowsTaskBar=0", "[config]\nuseWindowsTaskBar=0\n", 240, 320, true, 26, {0, 26, 240, 320}, false},
      {"own strip, 479 wide", "[config]\nuseWindowsTaskBar=0\n", 479, 800, true, 26, {0, 26, 479, 800}, false},
      {"own strip, 480 wide", "[config]\nuseWindowsTaskBar=0\n", 480, 800, true, 52, {0, 52, 480, 800}, true},
      {"task bar kept, 480 wide", "[config]\nuseWindowsTaskBar=1\n", 480, 800, false, 0, {0, 0, 480, 800}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "home" / "config.ini");
    if (c.config) WriteHomeFile("config.ini", c.config);
    SetBattery(50);
    Start(c.width, c.height);
    EXPECT_EQ(AppSettings.hiRes, c.hiRes);
    EXPECT_EQ(AppSettings.ownStatusBar, c.ownStrip);
    EXPECT_EQ(main->HasOwnStatusBar(), c.ownStrip);
    EXPECT_EQ(AppSettings.taskBarHeight, c.taskBar);
    EXPECT_EQ(AppSettings.mainWindowHandle, main->GetHandle());
    EXPECT_EQ(HeadlessFullScreen(), c.ownStrip);
    EXPECT_EQ(WindowRect(main->GetHandle()), (Box{0, 0, c.width, c.height}));
    EXPECT_EQ(WindowRect(CalendarWindow()), BoxOf(c.calendar));
    EXPECT_EQ(main->GetStatusStrip().batteryPercent, 50);

    // Timer 1 re-reads the battery every 2 s, only with the own strip.
    SetBattery(20);
    HeadlessAdvance(1990);
    EXPECT_EQ(main->GetStatusStrip().batteryPercent, 50);
    HeadlessAdvance(20);
    EXPECT_EQ(main->GetStatusStrip().batteryPercent, c.ownStrip ? 20 : 50);
    Stop();
  }
}

TEST_F(MainWindowTest, SkinAndLanguageAreReadOnlyThroughConfig) {
  WriteHomeFile("skin.pelmorablack.ini",
                "[styles.calendar]\ncolorGrid=#00ff00\n[styles.statusbar]\ncolorBg=#102030\n"
                "colorTextShadow=TRANSPARENT\n");
  WriteLanguage("lang.en.txt", u"context.Today=Heute\r\n");

  // No config.ini: neither file is read, although both are there.
  Start(240, 320);
  EXPECT_EQ(AppSettings.calendarColors[1], kDefaultCalendarColors[1]);
  EXPECT_EQ(main->GetStatusStrip().colors.background, 0x800000u);
  EXPECT_EQ(std::u16string(Translate("context.Today").GetText()), u"context.Today");
  Stop();

  // A config.ini without skin and language keys names the default files.
  WriteHomeFile("config.ini", "[config]\nshowWeekNumber=1\n");
  Start(240, 320);
  EXPECT_EQ(AppSettings.calendarColors[1], 0x00FF00u);
  EXPECT_EQ(main->GetStatusStrip().colors.background, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(main->GetStatusStrip().colors.textShadowOn, 0);
  EXPECT_EQ(AppSettings.showWeekNumber, 1);
  EXPECT_EQ(std::u16string(Translate("context.Today").GetText()), u"Heute");
}

TEST_F(MainWindowTest, StartDateAndToday) {
  Start(240, 320);
  EXPECT_EQ(main->GetCalendar()->GetYear(), 2008);
  EXPECT_EQ(main->GetCalendar()->GetMonth(), 3);
  EXPECT_EQ(main->GetCalendar()->GetSelectedDay(), 15);
  Stop();
  AppSettings = AppSettingsRecord{};
  ASSERT_TRUE(HeadlessStart(240, 320));
  HeadlessSetWatchdog(60);
  main = std::make_unique<CountingMainWindow>();
  main->SetStartDate(2010, 7, 4);
  ASSERT_TRUE(main->CreateAndShow());
  EXPECT_EQ(main->GetCalendar()->GetYear(), 2010);
  EXPECT_EQ(main->GetCalendar()->GetMonth(), 7);
  EXPECT_EQ(main->GetCalendar()->GetSelectedDay(), 4);
}

// The top-right T x T square of the own strip ends the program; right and bottom edges belong
// to their neighbours.
TEST_F(MainWindowTest, CloseSquareEndsTheLoop) {
  WriteHomeFile("config.ini", "[config]\nuseWindowsTaskBar=0\n");
  struct Case {
    int x, y;
    bool quits;
  };
  for (Case c : {Case{214, 0, true}, Case{239, 25, true}, Case{213, 0, false}, Case{120, 10, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Start(240, 320);
    HeadlessTap(c.x, c.y);
    HeadlessPump();
    int code = -1;
    EXPECT_EQ(HeadlessQuitPending(&code), c.quits);
    if (c.quits) {
      EXPECT_EQ(code, 0);
      EXPECT_FALSE(keyPollRunning);
    }
    Stop();
  }
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheLoop) {
  Start(240, 320);
  PostMessageW(main->GetHandle(), WM_CLOSE, 0, 0);
  HeadlessPump();
  EXPECT_TRUE(HeadlessQuitPending());
  EXPECT_TRUE(IsWindow(main->GetHandle()));
}

TEST_F(MainWindowTest, ScreenChangeReLaysOutAndOtherSettingsDoNot) {
  WriteHomeFile("config.ini", "[config]\nuseWindowsTaskBar=0\n");
  Start(240, 320);
  HeadlessResizeScreen(320, 240);
  HeadlessPump();
  EXPECT_EQ(WindowRect(main->GetHandle()), (Box{0, 0, 320, 240}));
  EXPECT_EQ(WindowRect(CalendarWindow()), (Box{0, 26, 320, 240}));
  EXPECT_EQ(main->GetCalendar()->Geometry().columnWidth, 46);  // round(320 / 7)
  // The strip's new back buffer spans the new width: the battery outline at W - 27.
  EXPECT_EQ(HeadlessScreenPixel(320 - 27, 13), 0xFFFFFFu);

  MoveWindow(main->GetHandle(), 0, 0, 200, 200, TRUE);
  SendMessageW(main->GetHandle(), WM_SETTINGCHANGE, 0, 0);
  HeadlessPump();
  EXPECT_EQ(WindowRect(main->GetHandle()), (Box{0, 0, 200, 200}));
  SendMessageW(main->GetHandle(), WM_SETTINGCHANGE, kScreenChangeSetting, 0);
  HeadlessPump();
  EXPECT_EQ(WindowRect(main->GetHandle()), (Box{0, 0, 320, 240}));
}

// A desktop at twice the density: the 240 x 320 window has 480 x 640 pixels, everything is laid
// out and drawn at the pixel size, and pointer positions (in the desktop's units) land on the
// pixels under them.
TEST_F(MainWindowTest, HighDensityDesktopDrawsAtThePixelSize) {
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  ::setenv("PELMORA_HOME", (std::string(source) + "/resources/").c_str(), 1);  // the shipped skin
  HeadlessSetWindowScale(2);
  struct ScaleReset {
    ~ScaleReset() { HeadlessSetWindowScale(1); }
  } reset;
  Start(240, 320);
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 480);
  EXPECT_EQ(GetDeviceCaps(nullptr, VERTRES), 640);
  EXPECT_EQ(WindowRect(main->GetHandle()), (Box{0, 0, 480, 640}));
  const MonthGeometry g = main->GetCalendar()->Geometry();
  EXPECT_EQ(g.columnWidth, 69);  // round(480 / 7), as on a 480-pixel screen

  // A tap on a day without items opens the context menu: leave it without choosing.
  HeadlessSetIdleHook([] {
    if (HWND menu = GetForegroundWindow(); menu && GetWindowLongW(menu, DWL_USER)) EndDialog(menu, IDCANCEL);
  });
  // The 26th lies in column 2 of row 4 (Monday-first); its cell's centre in desktop units.
  const RECT cell = g.Cell(g.RowOf(26), g.ColumnOf(26));
  ASSERT_EQ(g.ColumnOf(26), 2);
  HeadlessTap((cell.left + cell.right) / 4, (cell.top + cell.bottom) / 4);
  HeadlessPump();
  EXPECT_EQ(main->GetCalendar()->GetSelectedDay(), 26);
  // A point covers two pixels on each axis: the last point of the 25th's column still selects it.
  const RECT left = g.Cell(g.RowOf(25), g.ColumnOf(25));
  HeadlessTap((left.right - 1) / 2, (left.top + left.bottom) / 4);
  HeadlessPump();
  EXPECT_EQ(main->GetCalendar()->GetSelectedDay(), 25);
  HeadlessSetIdleHook({});

  int width = 0, height = 0;
  const uint32_t* pixels = HeadlessScreenPixels(&width, &height);
  ASSERT_EQ(width, 480);
  ASSERT_EQ(height, 640);
  // Text is drawn by FreeType: allow a few grey levels on the glyph edges.
  EXPECT_TRUE(pelmora::test::MatchesGolden("app/scale2_240x320", pixels, width, height, width,
                                           {.maxChannelDiff = 48, .maxDifferingPixels = 200}));

  // Resizing in desktop units doubles too.
  HeadlessResizeScreen(320, 240);
  HeadlessPump();
  EXPECT_EQ(WindowRect(main->GetHandle()), (Box{0, 0, 640, 480}));
}

// A form run as a modal dialog that notes when each key reaches its OnKeyDown.
class KeyForm : public CWindow {
 public:
  void OnKeyDown(WPARAM key, LPARAM) override { deliveries.push_back({key, HeadlessNow()}); }
  struct Delivery {
    WPARAM key;
    DWORD tick;
  };
  std::vector<Delivery> deliveries;
};

TEST_F(MainWindowTest, KeyPollerForwardsHeldKeysToTheForegroundForm) {
  Start(240, 320);
  KeyForm form;
  DWORD pressed = 0;
  HeadlessSetIdleHook([&] {
    if (pressed == 0) {
      pressed = HeadlessNow();
      HeadlessKeyDown(VK_DOWN);
    } else if (HeadlessNow() - pressed >= 1000) {
      HeadlessSetIdleHook({});
      HeadlessKeyUp(VK_DOWN);
      form.EndModal(IDOK);
    }
  });
  form.RunModal(101, main->GetHandle());
  ASSERT_GE(form.deliveries.size(), 5u);
  EXPECT_LE(form.deliveries[0].tick - pressed, kKeyPollPeriod);
  for (size_t i = 0; i < form.deliveries.size(); ++i) {
    EXPECT_EQ(form.deliveries[i].key, static_cast<WPARAM>(VK_DOWN));
    // Polled every 60 ms and held back for 160 ms: one key every third poll.
    if (i > 0) {
      EXPECT_EQ(form.deliveries[i].tick - form.deliveries[i - 1].tick, 3 * kKeyPollPeriod);
    }
  }

  // With only the main window in front nothing is forwarded.
  int before = main->forwarded;
  HeadlessKeyDown(VK_DOWN);
  HeadlessAdvance(1000);
  HeadlessKeyUp(VK_DOWN);
  HeadlessPump();
  EXPECT_EQ(main->forwarded, before);
}

// The platform's message box is a dialog but no form: keys held while it is in front are not
// forwarded to anything.
TEST_F(MainWindowTest, KeyPollerLeavesAMessageBoxAlone) {
  Start(240, 320);
  DWORD pressed = 0;
  HeadlessSetIdleHook([&] {
    if (pressed == 0) {
      pressed = HeadlessNow();
      HeadlessKeyDown(VK_DOWN);
    } else if (HeadlessNow() - pressed >= 500) {
      HeadlessSetIdleHook({});
      HeadlessKeyUp(VK_DOWN);
      HeadlessKeyPress(VK_ESCAPE);  // closes the box
    }
  });
  MessageBoxW(main->GetHandle(), u"Text", u"Caption", MB_OK);
  EXPECT_GE(HeadlessNow() - pressed, 500u);
  EXPECT_EQ(main->forwarded, 0);
}

}  // namespace
