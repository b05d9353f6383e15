#include "app/MainWindow.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/FollowedView.h"
#include "app/Settings.h"
#include "app/StartupReadAhead.h"
#include "app/SyncRunner.h"
#include "base/DateTime.h"
#include "base/Language.h"
#include "calendar/CalendarCtrl.h"
#include "pim/PimSession.h"
#include "platform/wm/Headless.h"
#include "tests/support/Golden.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"
#include "ui/TextBox.h"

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
  void TearDown() override { Stop(); }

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

TEST(ProcessState, TheKeyPollerMayRunAndNoFormIsInFrontAtFirst) {
  EXPECT_TRUE(keyPollRunning.load());
  EXPECT_EQ(foregroundForm.load(), nullptr);
}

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
      // Not hiRes, but the layout factor is already 1.5 there.
      {"own strip, 479 wide", "[config]\nuseWindowsTaskBar=0\n", 479, 800, true, 39, {0, 39, 479, 800}, false},
      {"own strip, 720 wide", "[config]\nuseWindowsTaskBar=0\n", 720, 1440, true, 78, {0, 78, 720, 1440}, true},
      {"own strip, 480 wide", "[config]\nuseWindowsTaskBar=0\n", 480, 800, true, 52, {0, 52, 480, 800}, true},
      {"task bar kept, 480 wide", "[config]\nuseWindowsTaskBar=1\n", 480, 800, false, 0, {0, 0, 480, 800}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "home" / "config.ini");
    if (c.config) WriteHomeFile("config.ini", c.config);
    SetBattery(50);
    Start(c.width, c.height);
    EXPECT_EQ(main->GetFormContext().scale.hiRes, c.hiRes);
    EXPECT_EQ(main->GetFormContext().ownStatusBar, c.ownStrip);
    EXPECT_EQ(main->HasOwnStatusBar(), c.ownStrip);
    EXPECT_EQ(main->GetFormContext().taskBarHeight, c.taskBar);
    EXPECT_EQ(main->GetFormContext().mainWindow, main->GetHandle());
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
  EXPECT_EQ(main->GetFormContext().calendarColors[1], kDefaultCalendarColors[1]);
  EXPECT_EQ(main->GetStatusStrip().colors.background, 0x800000u);
  EXPECT_EQ(std::u16string(main->GetFormContext().Translate("context.Today").GetText()), u"context.Today");
  Stop();

  // A config.ini without skin and language keys names the default files.
  WriteHomeFile("config.ini", "[config]\nshowWeekNumber=1\n");
  Start(240, 320);
  EXPECT_EQ(main->GetFormContext().calendarColors[1], 0x00FF00u);
  EXPECT_EQ(main->GetStatusStrip().colors.background, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(main->GetStatusStrip().colors.textShadowOn, 0);
  EXPECT_EQ(main->GetFormContext().showWeekNumber, 1);
  EXPECT_EQ(std::u16string(main->GetFormContext().Translate("context.Today").GetText()), u"Heute");
}

// The new appointment's length and reminder reach the forms through their context.
TEST_F(MainWindowTest, NewAppointmentDefaultsComeFromConfig) {
  Start(240, 320);
  EXPECT_EQ(main->GetFormContext().defaultDurationMinutes, 60);
  EXPECT_EQ(main->GetFormContext().defaultReminderMinutes, kNoDefaultReminder);
  Stop();

  WriteHomeFile("config.ini", "[config]\ndefaultDurationMinutes=90\ndefaultReminderMinutes=10\n");
  Start(240, 320);
  EXPECT_EQ(main->GetFormContext().defaultDurationMinutes, 90);
  EXPECT_EQ(main->GetFormContext().defaultReminderMinutes, 10);
}

TEST_F(MainWindowTest, StartDateAndToday) {
  Start(240, 320);
  EXPECT_EQ(main->GetCalendar()->GetYear(), 2008);
  EXPECT_EQ(main->GetCalendar()->GetMonth(), 3);
  EXPECT_EQ(main->GetCalendar()->GetSelectedDay(), 15);
  Stop();
  ASSERT_TRUE(HeadlessStart(240, 320));
  HeadlessSetWatchdog(60);
  main = std::make_unique<CountingMainWindow>();
  main->SetStartDate({2010, 7, 4});
  ASSERT_TRUE(main->CreateAndShow());
  EXPECT_EQ(main->GetCalendar()->GetYear(), 2010);
  EXPECT_EQ(main->GetCalendar()->GetMonth(), 7);
  EXPECT_EQ(main->GetCalendar()->GetSelectedDay(), 4);
}

// Another start of the program sends the day it was asked for; a packed value that names no
// real day (30 February, month 13) leaves the calendar where it was.
TEST_F(MainWindowTest, AnotherStartShowsThePackedDateAndIgnoresDaysThatDoNotExist) {
  Start(240, 320);
  const struct {
    uint32_t packed;
    Date shown;
  } cases[] = {
      {PackDate({2009, 12, 31}), {2009, 12, 31}}, {20080230, {2009, 12, 31}}, {20081301, {2009, 12, 31}},
      {PackDate({2012, 2, 29}), {2012, 2, 29}},   {20110229, {2012, 2, 29}},
  };
  for (const auto& c : cases) {
    SendMessageW(main->GetHandle(), WM_APP_SHOWDATE, c.packed, 0);
    EXPECT_EQ(main->GetCalendar()->GetSelectedDate(), c.shown) << c.packed;
  }
}

// The desktop's ways through the months: the wheel (a notch towards the user is the next
// month, with Shift a year), PageDown and PageUp (with Shift a year), Home today. A day the
// month lacks becomes its last.
TEST_F(MainWindowTest, TheWheelAndThePageKeysMoveTheMonthAndHomeGoesToToday) {
  Start(240, 320);
  const std::function<void()> wheelDown = [] { HeadlessWheel(120, 200, -1); };
  const std::function<void()> wheelUp = [] { HeadlessWheel(120, 200, 1); };
  const std::function<void()> shiftWheelDown = [] { HeadlessWheel(120, 200, -1, WheelModifier::shift); };
  auto key = [](int vk) { return std::function<void()>([vk] { HeadlessKeyPress(vk); }); };
  auto shifted = [](int vk) {
    return std::function<void()>([vk] {
      HeadlessKeyDown(VK_SHIFT);
      HeadlessKeyPress(vk);
      HeadlessKeyUp(VK_SHIFT);
    });
  };
  const struct {
    const char* what;
    std::function<void()> act;
    int year, month, day;
  } steps[] = {
      {"wheel towards the user", wheelDown, 2008, 4, 15},
      {"wheel away", wheelUp, 2008, 3, 15},
      {"Shift and the wheel", shiftWheelDown, 2009, 3, 15},
      {"PageDown", key(VK_NEXT), 2009, 4, 15},
      {"PageUp", key(VK_PRIOR), 2009, 3, 15},
      {"Shift+PageUp", shifted(VK_PRIOR), 2008, 3, 15},
      {"Shift+PageDown", shifted(VK_NEXT), 2009, 3, 15},
      {"Home", key(VK_HOME), 2008, 3, 15},
      {"the 31st",
       [this] {
         main->GetCalendar()->SetDate({2008, 1, 31});
       },
       2008, 1, 31},
      {"PageDown into February", key(VK_NEXT), 2008, 2, 29},
      {"Shift+PageDown into 2009",
       [this] {
         main->GetCalendar()->SetDate({2008, 2, 29});
       },
       2008, 2, 29},
      {"a year on", shifted(VK_NEXT), 2009, 2, 28},
      {"PageUp over the year's end",
       [this] {
         main->GetCalendar()->SetDate({2009, 1, 10});
       },
       2009, 1, 10},
      {"to December", key(VK_PRIOR), 2008, 12, 10},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    HeadlessPump();
    EXPECT_EQ(main->GetCalendar()->GetYear(), step.year);
    EXPECT_EQ(main->GetCalendar()->GetMonth(), step.month);
    EXPECT_EQ(main->GetCalendar()->GetSelectedDay(), step.day);
  }
}

// What was read while the display opened is handed over: the first paint of its month shows
// those items without reading the store again (a file added after the read is not marked yet);
// a read of another month is not taken for the one shown.
TEST_F(MainWindowTest, TheCalendarTakesOverTheMonthReadAhead) {
  fs::create_directories(root / "store" / "calendar");
  std::ofstream(root / "store" / "calendar" / "dentist.ics", std::ios::binary)
      << ics::Calendar(ics::Event("dentist", "20080310T090000", "20080310T100000", "Dentist"));
  for (const int readMonth : {3, 4}) {
    SCOPED_TRACE(readMonth);
    fs::remove(root / "store" / "calendar" / "walk.ics");
    CStartupReadAhead readAhead;
    readAhead.Start(2008, readMonth);
    ASSERT_TRUE(HeadlessStart(240, 320));
    HeadlessSetWatchdog(60);
    main = std::make_unique<CountingMainWindow>();
    main->SetStartDate({2008, 3, 15});
    main->SetReadAhead(&readAhead);
    ASSERT_TRUE(main->CreateAndShow());
    EXPECT_EQ(readAhead.Take().session, nullptr) << "the window did not take what was read";
    std::ofstream(root / "store" / "calendar" / "walk.ics", std::ios::binary)
        << ics::Calendar(ics::Event("walk", "20080312T090000", "20080312T100000", "Walk"));
    HeadlessPump();
    EXPECT_TRUE(main->GetCalendar()->HasStore());
    EXPECT_TRUE(main->GetCalendar()->HasAppointmentStarting({2008, 3, 10}));
    EXPECT_EQ(main->GetCalendar()->HasAppointmentStarting({2008, 3, 12}), readMonth != 3);
    Stop();
  }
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

// ---- live changes: another process changes the store while the program runs ----

// Runs `script` in /bin/sh as a process of its own, to its end.
void OtherProcess(const std::string& script) {
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

std::string EventText(const std::string& uid, const std::string& start) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid +
         "\r\nDTSTART:" + start + "\r\nDTEND:" + start.substr(0, 9) + "235900\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Pumps the window system in real time until `done` holds or `limit` has passed.
void PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    HeadlessPump();
    if (done() || std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class LiveChangesTest : public MainWindowTest {
 protected:
  void StartFollowing() {
    fs::create_directories(root / "store" / "calendar");
    fs::create_directories(root / "elsewhere");
    Start(240, 320);
    main->FollowStore();
  }
  bool Marked(int day) { return main->GetCalendar()->HasAppointmentStarting({2008, 3, day}); }
  std::string Store() { return (root / "store").string(); }
  std::string Elsewhere() { return (root / "elsewhere").string(); }
  void Stage(const std::string& name, const std::string& uid, const std::string& start) {
    std::ofstream(root / "elsewhere" / name, std::ios::binary) << EventText(uid, start);
  }
};

TEST_F(LiveChangesTest, FilesWrittenMovedInAndRemovedByAnotherProcessChangeTheMarks) {
  StartFollowing();
  ASSERT_FALSE(Marked(10));
  ASSERT_FALSE(Marked(12));
  const auto screen = [] {
    int w = 0, h = 0;
    const uint32_t* p = HeadlessScreenPixels(&w, &h);
    return std::vector<uint32_t>(p, p + w * h);
  };
  const std::vector<uint32_t> empty = screen();

  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<bool()> seen;
  };
  Stage("dentist.ics", "dentist", "20080310T090000");
  Stage("walk.ics", "walk", "20080312T090000");
  const Step steps[] = {
      {"written in place (cat)",
       [&] { OtherProcess("cat " + Elsewhere() + "/dentist.ics > " + Store() + "/calendar/dentist.ics"); },
       [&] { return Marked(10); }},
      {"moved in (mv)", [&] { OtherProcess("mv " + Elsewhere() + "/walk.ics " + Store() + "/calendar/walk.ics"); },
       [&] { return Marked(12); }},
      {"removed (rm)", [&] { OtherProcess("rm " + Store() + "/calendar/dentist.ics"); }, [&] { return !Marked(10); }},
      {"removed (rm)", [&] { OtherProcess("rm " + Store() + "/calendar/walk.ics"); }, [&] { return !Marked(12); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::vector<uint32_t> before = screen();
    step.change();
    PumpUntil(step.seen, std::chrono::milliseconds(3000));
    EXPECT_TRUE(step.seen());
    PumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_NE(screen(), before) << "the month was not painted again";
  }
  EXPECT_EQ(screen(), empty) << "with both items gone the month looks as at the start";
}

// Stands in for the day view: a window that lists the store's items of one day.
struct ListingView {
  HWND window = nullptr;
  CPimSession session;
  int refills = 0;
  int shown = 0;
  void Refill() {
    AppointmentList items;
    shown = session.QueryAppointments({2008, 3, 10}, {2008, 3, 10}, items, RecordText::datesOnly);
    ++refills;
  }
};

TEST_F(LiveChangesTest, AnOpenViewRefillsAtOnceOrWhenTheFormAboveItEnds) {
  StartFollowing();
  ListingView view;
  WNDCLASSW plain{};
  plain.lpfnWndProc = DefWindowProcW;
  plain.lpszClassName = u"LISTINGVIEW";
  RegisterClassW(&plain);
  view.window = CreateWindowExW(0, u"LISTINGVIEW", u"view", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, main->GetHandle(),
                                nullptr, nullptr, nullptr);
  ASSERT_NE(view.window, nullptr);
  CFollowedView follow([&] { return view.window; }, [&] { view.Refill(); });

  Stage("a.ics", "a", "20080310T090000");
  OtherProcess("mv " + Elsewhere() + "/a.ics " + Store() + "/calendar/a.ics");
  PumpUntil([&] { return view.refills == 1; }, std::chrono::milliseconds(3000));
  EXPECT_EQ(view.refills, 1);
  EXPECT_EQ(view.shown, 1);

  // A form above the view: a modal dialog owned by it, ended by the idle hook once the change
  // has reached the view (its refill waits), or after 5 s.
  Stage("b.ics", "b", "20080310T150000");
  int refillsWhileOpen = -1;
  bool waitingWhileOpen = false;
  bool moved = false;
  const auto opened = std::chrono::steady_clock::now();
  HeadlessSetIdleHook([&] {
    if (!moved) {
      moved = true;
      OtherProcess("mv " + Elsewhere() + "/b.ics " + Store() + "/calendar/b.ics");
      return;
    }
    if (follow.RefillWaiting() || std::chrono::steady_clock::now() - opened > std::chrono::seconds(5)) {
      refillsWhileOpen = view.refills;
      waitingWhileOpen = follow.RefillWaiting();
      HeadlessSetIdleHook({});
      EndDialog(GetForegroundWindow(), IDOK);
    }
  });
  MessageBoxW(view.window, u"A form above the view", u"Form", MB_OK);
  EXPECT_TRUE(waitingWhileOpen) << "the change did not reach the view";
  EXPECT_EQ(refillsWhileOpen, 1) << "the view refilled under the open form";
  EXPECT_EQ(view.refills, 2) << "the view did not refill when the form ended";
  EXPECT_EQ(view.shown, 2);
  DestroyWindow(view.window);
}

TEST_F(LiveChangesTest, SyncRunsAtTheStartAndAfterOwnWritesAndItsMarkShowsInTheStrip) {
  const std::string runs = (root / "runs").string();
  const std::string flag = (root / "fail").string();
  ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  WriteHomeFile(
      "config.ini",
      "[config]\nuseWindowsTaskBar=0\nsyncIntervalMinutes=0\nsyncCommand=/bin/sh -c 'echo \"$PELMORA_STORE\" >> " +
          runs + " && sleep 0.3 && test ! -e " + flag + "'\n");
  const auto lines = [&] {
    std::ifstream in(runs);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const auto mark = [&] { return main->GetStatusStrip().syncMark; };
  StartFollowing();
  ASSERT_NE(main->GetSyncRunner(), nullptr);
  PumpUntil([&] { return mark() == SyncMark::running; }, std::chrono::milliseconds(3000));
  EXPECT_EQ(mark(), SyncMark::running);
  PumpUntil([&] { return mark() != SyncMark::running; }, std::chrono::milliseconds(3000));
  EXPECT_EQ(mark(), SyncMark::none);
  EXPECT_EQ(lines(), std::vector<std::string>{Store()}) << "one run at the start, with the store passed";
  EXPECT_TRUE(fs::exists(root / "state" / "pelmora" / "sync.log"));

  // The program's own write, failing this time.
  std::ofstream(flag) << "";
  {
    CPimSession session;
    AppointmentRecord record;
    record.subject = CWideString(u"Dentist");
    MakeSystemTime(record.start, 2008, 3, 10, 9, 0, 0);
    MakeSystemTime(record.end, 2008, 3, 10, 10, 0, 0);
    session.AddAppointment(record);
  }
  PumpUntil([&] { return mark() == SyncMark::failed; }, std::chrono::milliseconds(5000));
  EXPECT_EQ(mark(), SyncMark::failed);
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_TRUE(main->GetSyncRunner()->Status().lastRunFailed);
  EXPECT_TRUE(Marked(10)) << "the calendar follows its own write too";
  ::unsetenv("XDG_STATE_HOME");
}

// A first start on a store without an index: the store is read behind the first frame. The
// build is held (the test stands in for a slow disk) once the window may go on: the month is
// shown without marks, with the notice, and the store is not said to be unusable. Meanwhile
// another program puts in a file and a session on another thread (as a form's Ok would) stores
// an appointment; when the build ends the marks of all three come, each item once.
TEST_F(LiveChangesTest, AFirstStartShowsTheMonthBeforeTheStoreIsReadAndItsMarksAfter) {
  fs::create_directories(root / "store" / "calendar");
  fs::create_directories(root / "elsewhere");
  std::ofstream(root / "store" / "calendar" / "dentist.ics", std::ios::binary)
      << ics::Calendar(ics::Event("dentist", "20080310T090000", "20080310T100000", "Dentist"));
  // Enough files in April that the store writes an index of them.
  for (int i = 0; i < 70; ++i) {
    const std::string uid = "april" + std::to_string(i);
    std::ofstream(root / "store" / "calendar" / (uid + ".ics"), std::ios::binary)
        << ics::Calendar(ics::Event(uid, "20080410T090000", "20080410T100000", uid));
  }
  ASSERT_FALSE(fs::exists(root / "cache"));

  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Declared after the promises: a failed assertion lets the build go before it is waited for.
  struct Releaser {
    std::promise<void>& promise;
    bool done = false;
    void Now() {
      if (!done) promise.set_value();
      done = true;
    }
    ~Releaser() { Now(); }
  };
  CStartupReadAhead readAhead;
  Releaser releaser{release};
  readAhead.SetBuildBehindFilesForTesting(1);
  readAhead.SetBuildHoldForTesting([&] {
    held.set_value();
    released.wait();
  });
  readAhead.Start(2008, 3);
  ASSERT_TRUE(HeadlessStart(480, 800));
  HeadlessSetWatchdog(60);
  HeadlessSetLocalTime(SYSTEMTIME{2008, 3, 6, 15, 10, 0, 0, 0});
  main = std::make_unique<CountingMainWindow>();
  main->SetStartDate({2008, 3, 15});
  main->SetReadAhead(&readAhead);
  ASSERT_TRUE(main->CreateAndShow());
  HeadlessPump();
  // Bounded, as a watchdog: a window that waited for the whole read never sees the hold.
  ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the window waited for the store to be read";

  CCalendarCtrl& calendar = *main->GetCalendar();
  EXPECT_TRUE(main->IsReadingStore());
  EXPECT_FALSE(main->StoreUnusable());
  EXPECT_FALSE(calendar.HasAppointmentStarting({2008, 3, 10}));
  ASSERT_NE(main->GetReadingNotice(), nullptr);
  EXPECT_TRUE(IsWindowVisible(main->GetReadingNotice()->GetHandle()));
  EXPECT_EQ(std::u16string(main->GetReadingNotice()->GetText().GetText()),
            std::u16string(main->GetFormContext().Translate("notice.PreparingStore").GetText()));
  // The notice lies below the month, hiding none of its days, and gives its place back after.
  const Box whole = WindowRect(main->GetHandle());
  const Box notice = WindowRect(main->GetReadingNotice()->GetHandle());
  EXPECT_EQ(std::get<3>(WindowRect(CalendarWindow())), std::get<1>(notice));
  EXPECT_EQ(std::get<3>(notice), std::get<3>(whole));
  main->FollowStore();

  Stage("walk.ics", "walk", "20080312T090000");
  OtherProcess("mv " + Elsewhere() + "/walk.ics " + Store() + "/calendar/walk.ics");
  std::thread form([] {
    CPimSession session;
    AppointmentRecord record;
    record.subject = CWideString(u"Lunch");
    MakeSystemTime(record.start, 2008, 3, 20, 12, 0, 0);
    MakeSystemTime(record.end, 2008, 3, 20, 13, 0, 0);
    EXPECT_EQ(session.AddAppointment(record), 1);
  });
  releaser.Now();
  form.join();
  const auto items = [&](int day) { return calendar.SubjectsOfDay(day).size(); };
  PumpUntil([&] { return !main->IsReadingStore() && items(12) == 1 && items(20) == 1; },
            std::chrono::milliseconds(10000));
  EXPECT_FALSE(main->IsReadingStore());
  EXPECT_EQ(main->GetReadingNotice(), nullptr);
  EXPECT_EQ(WindowRect(CalendarWindow()), whole);
  EXPECT_TRUE(calendar.HasStore());
  // Settled: whatever the change feed still reports reads the same.
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  for (const int day : {10, 12, 20}) EXPECT_EQ(items(day), 1u) << day;
  EXPECT_EQ(items(15), 0u);

  // Stored once each: in the folder, and as a new session reads the month.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(root / "store" / "calendar"))
    files += entry.path().extension() == ".ics";
  EXPECT_EQ(files, 73u);
  CPimSession session;
  AppointmentList march;
  session.QueryAppointments({2008, 3, 1}, {2008, 3, 31}, march, RecordText::withSubjects);
  std::vector<std::u16string> subjects;
  for (int i = 0; i < march.GetCount(); ++i) subjects.emplace_back(march[i].subject.GetText());
  EXPECT_EQ(subjects, (std::vector<std::u16string>{u"Dentist", u"walk", u"Lunch"}));
  EXPECT_FALSE(fs::is_empty(root / "cache" / "pelmora")) << "the build wrote no index";
}
}  // namespace
