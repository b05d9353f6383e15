// The installed program as a user meets it: a real X server (Xvfb), the SDL window, input
// made by xdotool, screenshots taken with ImageMagick's import; and on Wayland, weston's X11
// backend inside Xvfb at an output scale of 2. Screenshots are kept in <build>/e2e-artefacts/.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"
#include "tests/e2e/Eventually.h"
#include "tests/e2e/Screenshots.h"
#include "tests/platform/device/private_bus.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelmora::test::Picture;
using namespace pelmora::e2e;

constexpr int kWidth = 480;
constexpr int kHeight = 800;

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string build = pelmora_test::BuildDir();
    ASSERT_FALSE(build.empty());
    program = build + "/pelmora";
    artefacts = fs::path(build) / "e2e-artefacts";
    fs::create_directories(artefacts);

    // A private home: the shipped settings, an empty store, its own runtime folder.
    fs::create_directories(root / "store");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);

    std::string display;
    ASSERT_TRUE(StartXvfb(xvfb, screenWidth, screenHeight, &display)) << "Xvfb did not report its display";
    env = ProgramOnDisplay(display, source, root);
  }
  void TearDown() override { xvfb.Kill(); }

  // The root window (or the X window `window`) as a picture, also kept as <artefacts>/<name>.png.
  bool Screenshot(const std::string& name, Picture* picture, const std::string& window = "root") {
    std::string path = (artefacts / (name + ".png")).string();
    if (RunToEnd({"import", "-display", env["DISPLAY"], "-window", window, path}, {}) != 0) return false;
    return pelmora::test::ReadPng(path, picture);
  }
  // What the program paints for `date` at the screen's size, from its own --render.
  bool Rendered(const std::string& date, Picture* picture) {
    // Named after the test too: ctest runs the tests at the same time, and two of them render
    // the same date.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string path = (artefacts / ("render-" + test + "-" + date + ".png")).string();
    if (RunToEnd({program, "--render", path, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--date",
                  date},
                 env) != 0)
      return false;
    return pelmora::test::ReadPng(path, picture);
  }
  // Takes screenshots for up to 10 s until one shows `expected` exactly.
  bool ScreenShows(const Picture& expected, const std::string& name, const std::string& window = "root") {
    Picture shot;
    return static_cast<bool>(Eventually(name, [&] {
      return Screenshot(name, &shot, window) && shot.width == expected.width && shot.height == expected.height &&
             shot.pixels == expected.pixels;
    }));
  }
  int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(all, env);
  }

  int screenWidth = kWidth;  // of the X screen; the program's window is kWidth x kHeight
  int screenHeight = kHeight;
  std::string program;
  fs::path artefacts;
  TempDir dir;
  const fs::path root = dir.Root();
  Child xvfb;
  std::map<std::string, std::string> env;
};

TEST_F(E2eTest, ShowsTheMonthAndASwipeSlidesToTheNext) {
  Picture march, april;
  ASSERT_TRUE(Rendered("2008-03-15", &march));
  ASSERT_TRUE(Rendered("2008-04-15", &april));

  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-15"}, env));
  EXPECT_TRUE(ScreenShows(march, "march")) << "see " << artefacts;

  // Right to left across the grid in 20 ms steps of 20 pixels, as a finger's pace is, and
  // within the 350 ms of a hold. The window system keeps only the last move of a burst, so the
  // measurement starts at whichever move is handled first; from any of them the finger still
  // travels more than a quarter of the width (120 pixels), but never twice that after a slide.
  std::string y = std::to_string(kHeight / 2);
  std::vector<std::string> swipe{"mousemove", "400", y, "mousedown", "1"};
  for (int x = 390; x >= 150; x -= 20) swipe.insert(swipe.end(), {"sleep", "0.02", "mousemove", std::to_string(x), y});
  swipe.insert(swipe.end(), {"mouseup", "1"});
  EXPECT_EQ(Xdotool(swipe), 0);
  EXPECT_TRUE(ScreenShows(april, "april")) << "see " << artefacts;
  EXPECT_TRUE(app.Running());
}

// An X screen larger than the program's window, under a window manager that frames it there:
// the pointer can leave the window. (Without a manager the window would be the screen.)
class E2eLargeScreenTest : public E2eTest {
 protected:
  E2eLargeScreenTest() {
    screenWidth = kWidth + 400;
    screenHeight = kHeight + 100;
  }
  void SetUp() override {
    if (!OnPath("openbox")) GTEST_SKIP() << "openbox is not installed";
    E2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(windowManager.Start({"openbox", "--sm-disable"}, env));
    std::this_thread::sleep_for(1s);  // managing the screen before the program maps its window
  }
  void TearDown() override {
    windowManager.Kill();
    E2eTest::TearDown();
  }
  Child windowManager;
  // The program's window id, once it is mapped.
  std::string WindowId() {
    Child search;
    std::string id;
    if (!search.Start({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelmora$"}, env, &id)) return "";
    search.Wait(10s);
    return id;
  }
};

TEST_F(E2eLargeScreenTest, ADragReleasedOutsideTheWindowSlidesOnceAndLaterHoverChangesNothing) {
  Picture february, march;
  ASSERT_TRUE(Rendered("2008-02-15", &february));
  ASSERT_TRUE(Rendered("2008-03-15", &march));
  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-15"}, env));
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(ScreenShows(march, "outside-march", window)) << "see " << artefacts;

  // Left to right in 10 ms steps of 20 pixels: 120 pixels (a quarter of the width) from the
  // first move the month slides, inside the window and well within the 350 ms of a hold; the
  // finger goes on over the right edge (window x 480) and lifts 80 pixels beyond it, less than
  // another quarter after the slide.
  const std::string y = std::to_string(kHeight / 2);
  std::vector<std::string> drag{"mousemove", "--window", window,      "300",      y,      "mousedown", "1",
                                "sleep",     "0.05",     "mousemove", "--window", window, "310",       y};
  for (int x = 330; x <= 550; x += 20) {
    drag.insert(drag.end(), {"sleep", "0.01", "mousemove", "--window", window, std::to_string(x), y});
  }
  drag.insert(drag.end(), {"sleep", "0.01", "mousemove", "--window", window, "560", y, "mouseup", "1"});
  ASSERT_EQ(Xdotool(drag), 0);
  EXPECT_TRUE(ScreenShows(february, "outside-released", window)) << "see " << artefacts;

  // Without a button the pointer comes back across the whole month, right to left.
  std::vector<std::string> hover;
  for (int x = 540; x >= 20; x -= 20) {
    hover.insert(hover.end(), {"mousemove", "--window", window, std::to_string(x), y, "sleep", "0.02"});
  }
  ASSERT_EQ(Xdotool(hover), 0);
  std::this_thread::sleep_for(500ms);  // past the hold delay, should a press still count
  EXPECT_TRUE(ScreenShows(february, "outside-hovered", window)) << "see " << artefacts;
}

// Both presentation paths put the same picture on the screen: the window surface and, asked
// for, the accelerated renderer (Mesa's software OpenGL under Xvfb).
TEST_F(E2eTest, BothPresentationPathsShowTheMonth) {
  Picture march;
  ASSERT_TRUE(Rendered("2008-03-15", &march));
  for (const char* path : {"software", "gpu"}) {
    SCOPED_TRACE(path);
    auto withPath = env;
    withPath["PELMORA_PRESENTATION"] = path;
    withPath["PELMORA_DEBUG"] = "1";
    Child app;
    std::string choice;
    ASSERT_TRUE(app.Start({program, "--date", "2008-03-15"}, withPath, &choice, 2));
    EXPECT_NE(choice.find(std::string("asked for by PELMORA_PRESENTATION=") + path), std::string::npos) << choice;
    EXPECT_TRUE(ScreenShows(march, std::string("march-") + path)) << "see " << artefacts;
  }
}

// Pixels of `shot` and `expected` that differ outside the box of `radius` around (x, y), where
// the compositor draws its pointer.
int DifferingOutside(const Picture& shot, const Picture& expected, int x, int y, int radius, int rows) {
  if (shot.width != expected.width || shot.height != expected.height) return -1;
  int differing = 0;
  for (int py = 0; py < rows; ++py)
    for (int px = 0; px < shot.width; ++px)
      if ((std::abs(px - x) > radius || std::abs(py - y) > radius) && shot.At(px, py) != expected.At(px, py))
        ++differing;
  return differing;
}

// A Wayland desktop at twice the density: weston's kiosk shell gives the window its whole
// 560 x 880 output, which is 1120 x 1760 pixels. The program draws at that pixel size (the very
// picture --render makes at 1120 x 1760) and a tap lands on the day under it.
TEST_F(E2eTest, WaylandAtScaleTwoDrawsAtThePixelSize) {
  if (!OnPath("weston")) GTEST_SKIP() << "weston is not installed";
  constexpr int kPixelsWide = 1120, kPixelsHigh = 1760;
  Child bigX;
  std::string bigDisplay;
  ASSERT_TRUE(StartXvfb(bigX, kPixelsWide, kPixelsHigh, &bigDisplay));
  auto wayland = env;
  wayland["DISPLAY"] = bigDisplay;
  // No panel, no on-screen keyboard: nothing but the program's window.
  const fs::path config = root / "weston.ini";
  std::ofstream(config) << "[core]\nshell=kiosk-shell.so\nidle-time=0\n[input-method]\npath=\n";
  Child weston;
  ASSERT_TRUE(weston.Start({"weston", "--backend=x11-backend.so", "--scale=2", "--width=560", "--height=880",
                            "--socket=pelmora-e2e", "--config=" + config.string()},
                           wayland));
  const fs::path socket = root / "runtime" / "pelmora-e2e";
  ASSERT_TRUE(Eventually(
      "weston's socket", [&] { return fs::exists(socket); }, 10s, 50ms))
      << "weston did not start";
  wayland["SDL_VIDEODRIVER"] = "wayland";
  wayland["WAYLAND_DISPLAY"] = "pelmora-e2e";

  auto rendered = [&](const std::string& date, Picture* picture) {
    const std::string path = (artefacts / ("render-hidpi-" + date + ".png")).string();
    return RunToEnd({program, "--render", path, "--size",
                     std::to_string(kPixelsWide) + "x" + std::to_string(kPixelsHigh), "--date", date},
                    env) == 0 &&
           pelmora::test::ReadPng(path, picture);
  };
  // Waits up to 10 s for the screen's top `rows` to show `expected` away from the pointer at (x, y).
  auto shows = [&](const Picture& expected, int x, int y, const std::string& name, int rows) {
    const std::string path = (artefacts / (name + ".png")).string();
    Picture shot;
    int differing = -1;
    const ::testing::AssertionResult shown = Eventually(name, [&] {
      return RunToEnd({"import", "-display", wayland["DISPLAY"], "-window", "root", path}, {}) == 0 &&
             pelmora::test::ReadPng(path, &shot) && (differing = DifferingOutside(shot, expected, x, y, 48, rows)) == 0;
    });
    if (!shown) ADD_FAILURE() << shown.message() << ", " << differing << " pixels differ; see " << path;
    return static_cast<bool>(shown);
  };
  Picture march15, march18;
  ASSERT_TRUE(rendered("2008-03-15", &march15));
  ASSERT_TRUE(rendered("2008-03-18", &march18));

  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-15"}, wayland));
  // Weston draws its pointer where X has it: keep it in a corner while looking.
  auto xdotool = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(all, wayland);
  };
  ASSERT_EQ(xdotool({"mousemove", "1100", "40"}), 0);
  EXPECT_TRUE(shows(march15, 1100, 40, "hidpi-march15", kPixelsHigh));

  // Tuesday 18 March: row 3, column 1 of the Monday-first grid. The grid's geometry at 1120 x
  // 1760 pixels: bars of round(1760 / 8 * 0.75) = 165, rows of round((1760 - 330) / 6) = 238,
  // columns of 160; the cell's centre in X pixels, which weston hands on in points.
  const int x = 160 + 80, y = 330 + 3 * 238 + 119;
  // The day is empty, so the tap also opens the context menu, which rises from the bottom: the
  // rows down to the 18th's week are compared.
  ASSERT_EQ(xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "click", "1"}), 0);
  EXPECT_TRUE(shows(march18, x, y, "hidpi-march18", 330 + 4 * 238));
  EXPECT_TRUE(app.Running());
}

TEST_F(E2eTest, SecondStartRaisesTheFirstAndExits) {
  Child first;
  ASSERT_TRUE(first.Start({program}, env));
  ASSERT_EQ(Xdotool({"search", "--sync", "--name", "^Pelmora$"}), 0);

  Child second;
  ASSERT_TRUE(second.Start({program}, env));
  EXPECT_EQ(second.Wait(10s), 0);
  EXPECT_TRUE(first.Running());
}

}  // namespace

// A reminder through Debian's dunst as the real notification server: the notification is on the
// screen (kept as an artefact to look at), and a click on it ("Open") brings the running
// calendar to the reminder's day.
TEST_F(E2eTest, ReminderShowsInDunstAndOpenShowsItsDay) {
  for (const char* tool : {"dunst", "dunstctl", "dbus-daemon"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  pelmora_test::PrivateBus bus;
  ASSERT_TRUE(bus.Start({"none:0"}));  // its only service folder is the test's: dunst runs as started here
  env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
  env["XDG_STATE_HOME"] = (root / "state").string();

  // Due four seconds from now, fifteen minutes before the appointment.
  const time_t start = time(nullptr) + 4 + 15 * 60;
  char stamp[32], day[16];
  struct tm utc {
  }, local{};
  gmtime_r(&start, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  localtime_r(&start, &local);
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  fs::create_directories(root / "store" / "calendar");
  std::ofstream(root / "store" / "calendar" / "dentist.ics")
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:dentist\r\n"
         "SUMMARY:Dentist appointment\r\nLOCATION:Hauptstrasse 5\r\nDTSTART:"
      << stamp
      << "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
  std::ofstream(root / "dunstrc") << "[global]\nfont = DejaVu Sans 10\nwidth = 300\norigin = top-right\n"
                                     "offset = 10x10\nmouse_left_click = do_action, close_current\n";

  Picture march, reminderDay;
  ASSERT_TRUE(Rendered("2008-03-15", &march));
  ASSERT_TRUE(Rendered(day, &reminderDay));
  Child dunst;
  ASSERT_TRUE(dunst.Start({"dunst", "-config", (root / "dunstrc").string()}, env));
  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-15"}, env));
  ASSERT_TRUE(ScreenShows(march, "reminder-before")) << "see " << artefacts;
  Child remind;
  ASSERT_TRUE(remind.Start({program + "-remind"}, env));

  std::string displayed;
  ASSERT_TRUE(Eventually(
      "dunst's notification",
      [&] {
        Child count;
        if (!count.Start({"dunstctl", "count", "displayed"}, env, &displayed)) {
          ADD_FAILURE() << "dunstctl did not start";
          return true;
        }
        count.Wait(5s);
        return displayed == "1";
      },
      15s));
  ASSERT_EQ(displayed, "1") << "dunst shows no notification";
  Picture shot;
  ASSERT_TRUE(Screenshot("reminder-dunst", &shot));
  EXPECT_NE(shot.pixels, march.pixels) << "the notification is not on the screen";

  EXPECT_EQ(Xdotool({"mousemove", std::to_string(kWidth - 160), "35", "click", "1"}), 0);
  EXPECT_TRUE(ScreenShows(reminderDay, "reminder-opened")) << "see " << artefacts;
  EXPECT_TRUE(remind.Running());
  EXPECT_TRUE(app.Running());
}

// A calendar file opened as a file manager opens it: the question is on the screen (kept as an
// artefact), Yes adds the item to the store, and the calendar opens on its month with its mark.
TEST_F(E2eTest, OpeningACalendarFileAsksThenShowsItsMonthWithTheMark) {
  const fs::path invitation = root / "invitation.ics";
  std::ofstream(invitation) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nMETHOD:REQUEST\r\n"
                               "BEGIN:VEVENT\r\nUID:party-2008.example.org\r\nSEQUENCE:0\r\n"
                               "DTSTAMP:20080301T080000Z\r\nDTSTART:20080321T180000Z\r\nDTEND:20080321T230000Z\r\n"
                               "SUMMARY:Spring party\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  Picture empty;
  ASSERT_TRUE(Rendered("2008-03-21", &empty));
  Child app;
  ASSERT_TRUE(app.Start({program, invitation.string()}, env));
  ASSERT_EQ(Xdotool({"search", "--sync", "--name", "^Pelmora$"}), 0);
  std::this_thread::sleep_for(500ms);
  Picture question;
  ASSERT_TRUE(Screenshot("import-question", &question));
  EXPECT_FALSE(fs::exists(root / "store" / "calendar")) << "nothing is written before the answer";

  // Yes is the left half of the message box's button row, centred on the screen.
  EXPECT_EQ(Xdotool({"mousemove", "150", "468", "click", "1"}), 0);
  const fs::path added = root / "store" / "calendar" / "party-2008.example.org.ics";
  ASSERT_TRUE(Eventually("the imported file", [&] { return fs::exists(added); }));
  Picture marked;
  ASSERT_TRUE(Rendered("2008-03-21", &marked));
  EXPECT_NE(marked.pixels, empty.pixels) << "the render after the import shows no mark";
  EXPECT_TRUE(ScreenShows(marked, "import-month")) << "see " << artefacts;
  EXPECT_TRUE(app.Running());
}

// A tap on the second day of a three-day appointment, which starts on neither that day nor in
// it, opens the day view with the appointment listed (and not the menu of an empty day).
TEST_F(E2eTest, ATapOnTheSecondDayOfAThreeDayEventOpensItsDayViewWithTheEvent) {
  fs::create_directories(root / "store/calendar");
  std::ofstream(root / "store/calendar/conference.ics")
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:conference\r\n"
         "DTSTAMP:20080301T080000Z\r\nDTSTART:20080311T090000\r\nDTEND:20080313T170000\r\n"
         "SUMMARY:Conference\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  Picture month;
  ASSERT_TRUE(Rendered("2008-03-12", &month));
  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-12"}, env));
  ASSERT_TRUE(ScreenShows(month, "covered-day-month")) << "see " << artefacts;

  // The middle of the 12th's cell (Wednesday of the grid's third week).
  EXPECT_EQ(Xdotool({"mousemove", "172", "420", "click", "1"}), 0);
  // The shipped dark skin's day view: the date strip, the "Appointments" header row below it,
  // then one entry, whose bold subject and time line are light text on the entry background.
  constexpr uint32_t kHeaderBg = 0x1D3157;
  constexpr uint32_t kEntryBg = 0x16181E;
  const auto dayView = [](const Picture& p) {
    return p.At(240, 10) == kHeaderBg && p.At(240, 45) == kHeaderBg && p.At(240, 300) == kEntryBg &&
           p.At(240, 700) == kEntryBg;
  };
  const fs::path shot = artefacts / "covered-day-view.png";
  Picture view;
  ASSERT_TRUE(WaitForScreen(env["DISPLAY"], shot.string(), kWidth, kHeight, dayView, &view))
      << "no day view; see " << shot;
  const auto lightPixels = [&](int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t c = view.At(x, y);
        if (((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) > 0xA0) ++count;
      }
    }
    return count;
  };
  // Rows of 64 pixels (32 at the handheld's scale, doubled at 480 wide): the entry's below the
  // strip and the header row.
  EXPECT_GT(lightPixels(124, 186), 100) << "the entry row holds no text; see " << shot;
  EXPECT_EQ(view.At(470, 150), kEntryBg) << "see " << shot;
  EXPECT_EQ(lightPixels(188, 400), 0) << "more than one entry; see " << shot;
  EXPECT_TRUE(app.Running());
}
