// The program on a real X server (Xvfb, input from xdotool) over a store of three calendars laid
// out as vdirsyncer lays them out: a new appointment through the menu and the form goes into the
// default calendar, the form's Calendar row puts the next one into another, and the day view
// shows each entry's calendar colour; and a store folder that does not exist is said in a box at
// start. Screenshots are kept in <build>/e2e-artefacts/calendars/<test>/.

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"
#include "tests/e2e/Eventually.h"
#include "tests/e2e/ScreenDriver.h"
#include "tests/e2e/Screenshots.h"
#include "tests/support/Golden.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pelmora::e2e;
using pelmora::test::Picture;

// The calendars' own colours (0xRRGGBB).
constexpr uint32_t kFamily = 0x33AA55;
constexpr uint32_t kPersonal = 0x3366CC;
constexpr uint32_t kWork = 0xCC3333;

// The appointment form at twice the size: a 56-pixel header, rows of 68, the Calendar row second;
// its swatch is 32 pixels square in the middle of the 52-pixel icon column.
constexpr Spot kCalendarRow{240, 56 + 68 + 34};
constexpr Spot kSwatch{11 + 16, 56 + 68 + 18 + 16};
constexpr Spot kAppointmentOk{120, 752};
// The day view at twice the size: rows of 64 from y 58, the appointments after their header row;
// the bar is the 4 pixels inside the left edge.
constexpr int DayRowY(int row) { return 58 + 64 * row + 32; }
constexpr int kBarX = 2;

class CalendarsE2eTest : public ::testing::Test, protected ScreenDriver {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string build = pelmora_test::BuildDir();
    ASSERT_FALSE(build.empty());
    program = build + "/pelmora";
    artefacts = FreshTestArtefactFolder("calendars");
    ASSERT_FALSE(artefacts.empty());
    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);

    // The three calendars of a server, each with one appointment early on 12 March.
    Calendar("family", "Family", "#33aa55", "breakfast", "20080312T235700");
    Calendar("personal", "Personal", "#3366cc", "run", "20080312T235800");
    Calendar("work", "Work", "#cc3333", "standup", "20080312T235900");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);

    std::string display;
    ASSERT_TRUE(StartXvfb(xvfb, kScreenWidth, kScreenHeight, &display));
    env = {{"DISPLAY", display},
           {"DBUS_SESSION_BUS_ADDRESS", NoSessionBus(root)},
           {"SDL_VIDEODRIVER", "x11"},
           {"HOME", root.string()},
           {"PELMORA_HOME", std::string(source) + "/resources/"},
           {"PELMORA_STORE", Store().string()},
           {"XDG_RUNTIME_DIR", (root / "runtime").string()},
           {"XDG_CACHE_HOME", (root / "cache").string()},
           {"LC_ALL", "en_GB.UTF-8"},
           {"TZ", "Europe/Berlin"}};
  }
  void TearDown() override { xvfb.Kill(); }

  fs::path Store() const { return root / "store"; }
  void Calendar(const std::string& id, const std::string& name, const std::string& color, const std::string& uid,
                const std::string& start) {
    dir.WriteFile("store/" + id + "/displayname", name);
    dir.WriteFile("store/" + id + "/color", color);
    dir.WriteFile("store/" + id + "/" + uid + ".ics", ics::Calendar(ics::Event(uid, start, start, uid)));
  }
  // The .ics files of a calendar.
  size_t Files(const std::string& id) const {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(Store() / id)) n += entry.path().extension() == ".ics" ? 1 : 0;
    return n;
  }
  // From the month: a hold on the 12th, New appointment, the subject typed; the form is left open
  // with its subject row selected.
  bool NewAppointment(const std::string& name, const std::string& subject) {
    Hold(kMarch12);
    if (!Step(name + "-menu", PixelIs({kMiddleX, MenuRowY(7, 0)}, kSelectedBg))) return false;
    Tap({kMiddleX, MenuRowY(7, 1)});
    if (!Step(name + "-form", PixelIs({kMiddleX, 10}, kHeaderBg))) return false;
    return EnterSubject(subject, name + "-");
  }

  TempDir dir;
  const fs::path root = dir.Root();
  std::string program;
  Child xvfb;
};

// Minutes since midnight in Berlin, where the program runs.
int BerlinMinutes() {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  if (previous)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  return local.tm_hour * 60 + local.tm_min;
}

TEST_F(CalendarsE2eTest, NewAppointmentsGoToTheDefaultOrTheChosenCalendarAndTheDayViewShowsTheirColours) {
  // New appointments on another day than today start at the clock's hour: before the fixture's
  // three (23:57-23:59). The first made sorts first whether the two share an hour (by subject)
  // or the second falls in the next one; only across midnight would the second come first.
  if (BerlinMinutes() >= 23 * 60 + 59) GTEST_SKIP() << "the second new appointment could start at midnight";
  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-12"}, env));
  ASSERT_TRUE(Step("start", PixelIs(kMarch12, kSelectedBg)));

  // The form starts on the default calendar, the first in display-name order; OK stores there.
  ASSERT_TRUE(NewAppointment("first", "A lunch"));
  EXPECT_EQ(screen.At(kSwatch.x, kSwatch.y), kFamily) << "the Calendar row does not show Family";
  Tap(kAppointmentOk);
  EXPECT_TRUE(Eventually("a new file in family/", [&] { return Files("family") == 2; }));
  ASSERT_TRUE(Step("first-saved", PixelIs(kMarch12, kSelectedBg)));
  EXPECT_EQ(Files("personal"), 1u);
  EXPECT_EQ(Files("work"), 1u);

  // A tap on the Calendar row steps to Personal; OK stores there.
  ASSERT_TRUE(NewAppointment("second", "B dinner"));
  PastThrottle();
  Tap(kCalendarRow);
  ASSERT_TRUE(Step("second-personal", PixelIs(kSwatch, kPersonal)));
  Tap(kAppointmentOk);
  EXPECT_TRUE(Eventually("a new file in personal/", [&] { return Files("personal") == 2; }));
  ASSERT_TRUE(Step("second-saved", PixelIs(kMarch12, kSelectedBg)));
  EXPECT_EQ(Files("family"), 2u);
  EXPECT_EQ(Files("work"), 1u);

  // The day view: the two new ones, then the fixture's three late ones by start, each with its calendar's bar at the
  // left edge and none beyond its 4 pixels.
  Tap(kMarch12);
  ASSERT_TRUE(Step("day-view", PixelIs({kMiddleX, 10}, kHeaderBg)));
  const uint32_t bars[] = {kFamily, kPersonal, kFamily, kPersonal, kWork};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(screen.At(kBarX, DayRowY(1 + i)), bars[i]);
    EXPECT_NE(screen.At(kBarX + 4, DayRowY(1 + i)), bars[i]);
  }
  EXPECT_TRUE(app.Running());
}

// The month is shown empty then, and a box over it says why, once; its OK closes it and the
// program runs on.
TEST_F(CalendarsE2eTest, AStoreFolderThatDoesNotExistIsSaidInABoxAtStart) {
  env["PELMORA_STORE"] = (root / "no-such-store").string();
  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-12"}, env));
  // The box: white, 360 x 180 in the middle of the screen, its OK along its foot.
  const Spot insideBox{70, 480};
  ASSERT_TRUE(Step("box", PixelIs(insideBox, 0xFFFFFF)));
  Tap({kMiddleX, 470});
  ASSERT_TRUE(Step("box-closed", [&](const Picture& p) { return p.At(insideBox.x, insideBox.y) != 0xFFFFFF; }));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(Step("still-closed", [&](const Picture& p) { return p.At(insideBox.x, insideBox.y) != 0xFFFFFF; }));
  EXPECT_TRUE(app.Running());
}

}  // namespace
