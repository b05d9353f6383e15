// A person's first use of the installed program, on a real X server (Xvfb) with input from
// xdotool: a new appointment and a new task made through the forms, the task done and the
// appointment deleted in the day view, the day view left with a swipe, the program ended from
// the menu; after each step the store is read with `pelmora --list`, and at the end by khal and
// todoman. Every step's screenshot is kept in <build>/e2e-artefacts/journey/<test>/.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"
#include "tests/e2e/Khal.h"
#include "tests/e2e/ScreenDriver.h"
#include "tests/e2e/Screenshots.h"
#include "tests/platform/device/private_bus.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pelmora::e2e;
using pelmora::test::Picture;

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

// Colours of the shipped dark skin (0xRRGGBB), checked against the installed file first.
constexpr uint32_t kGridBg = 0x121419;
constexpr uint32_t kAppointmentMark = 0x4CC38A;
constexpr uint32_t kTaskMark = 0xE5534B;

// Where things are on the 480 x 800 screen with the shipped settings (no status strip).
// Inside the 12th's cell near its top-left corner: the appointment mark covers both points when
// it is alone; with a task too the task's mark takes the upper one.
constexpr Spot kMarkLower{140, 386};
constexpr Spot kMarkUpper{152, 368};
// The menu's top is at 804 - 67 n: a point between the two tops of six and seven rows tells
// them apart.
constexpr Spot kSeventhRowProbe{240, 360};
constexpr int kMenuTextlessX = 390;  // inside the menu, right of the texts of every language
// The record forms: rows 68 high below the 56-pixel header; both forms' buttons are scaled
// (the top of OK at 708).
constexpr Spot kAppointmentOk{120, 752};
constexpr Spot kTaskOk{120, 752};
// The day view: rows 64 high from y 58: a header, the appointment, a header, the task.
constexpr Spot kDayAppointmentRow{240, 58 + 64 + 32};
constexpr Spot kDayTaskRow{240, 58 + 3 * 64 + 32};

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

class JourneyTest : public ::testing::Test, protected ScreenDriver {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import", "cmake"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const std::string build = pelmora_test::BuildDir();
    artefacts = FreshTestArtefactFolder("journey");
    ASSERT_FALSE(artefacts.empty());

    for (const char* folder : {"home", "runtime", "store"}) fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all);

    // The program as installed: bin/ beside share/pelmora/ with the shipped settings.
    std::string log;
    ASSERT_EQ(RunForOutput({"cmake", "--install", build, "--prefix", (root / "prefix").string()}, {}, &log), 0) << log;
    program = (root / "prefix/bin/pelmora").string();
    ASSERT_TRUE(fs::exists(program));
    const fs::path skin = root / "prefix/share/pelmora/skin.pelmorablack.ini";
    std::ifstream skinFile(skin);
    const std::string skinText((std::istreambuf_iterator<char>(skinFile)), std::istreambuf_iterator<char>());
    for (const char* line :
         {"colorDayGridBg=#121419", "colorDayGridBgSelected=#2F6FD6", "colorAppointmentIndicator=#4CC38A",
          "colorTaskIndicator=#E5534B", "colorHeaderBg=#1D3157", "colorSelectionMark=#2F6FD6"})
      ASSERT_NE(skinText.find(line), std::string::npos) << skin << " lacks " << line;

    std::string display;
    ASSERT_TRUE(StartXvfb(xvfb, kWidth, kHeight, &display));
    // A private home: nothing of the user's settings, store or caches is seen or touched.
    env = {{"DISPLAY", display},
           {"DBUS_SESSION_BUS_ADDRESS", NoSessionBus(root)},
           {"SDL_VIDEODRIVER", "x11"},
           {"HOME", (root / "home").string()},
           {"PELMORA_HOME", ""},
           {"XDG_CONFIG_HOME", (root / "home/.config").string()},
           {"XDG_DATA_HOME", (root / "home/.local/share").string()},
           {"XDG_CACHE_HOME", (root / "home/.cache").string()},
           {"XDG_RUNTIME_DIR", (root / "runtime").string()},
           {"PELMORA_STORE", (root / "store").string()},
           {"LC_ALL", "en_GB.UTF-8"},
           {"TZ", "Europe/Berlin"}};
  }
  void TearDown() override { xvfb.Kill(); }

  // What the installed program paints for `date` (12 March unless told) over the store as it now is.
  bool Rendered(const std::string& name, Picture* picture, const std::string& date = "2008-03-12") {
    const std::string path = (artefacts / ("render-" + name + ".png")).string();
    return RunForOutput({program, "--render", path, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                         "--date", date},
                        env, &scratch) == 0 &&
           pelmora::test::ReadPng(path, picture);
  }
  // The month as the program shows it now equals its own rendering of the store: the marks
  // come from the store, not from what the program remembers.
  void ExpectMonthMatchesRendering(const std::string& name) {
    Picture expected;
    ASSERT_TRUE(Rendered(name, &expected));
    EXPECT_TRUE(screen.pixels == expected.pixels) << "the screen differs from render-" << name << ".png";
  }

  // Right to left across the screen in 20 ms steps, well within the hold delay.
  void SwipeLeft() {
    std::vector<std::string> swipe{"mousemove", "420", "400", "mousedown", "1"};
    for (int x = 400; x >= 100; x -= 50) {
      swipe.insert(swipe.end(), {"sleep", "0.02", "mousemove", std::to_string(x), "400"});
    }
    swipe.insert(swipe.end(), {"mouseup", "1"});
    Xdotool(swipe);
  }

  // `pelmora --list 2008-03-12`: the day's lines.
  std::vector<std::string> ListDay() {
    std::string out;
    EXPECT_EQ(RunForOutput({program, "--list", "2008-03-12"}, env, &out), 0);
    std::vector<std::string> lines;
    std::stringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The other programs are Python ones, which refuse a locale the C library lacks (ICU, which
  // the program uses, has them all).
  std::map<std::string, std::string> ToolEnvironment() {
    std::map<std::string, std::string> tools = env;
    tools["LC_ALL"] = "C.UTF-8";
    return tools;
  }
  // khal's events from 12 March, "date title" per line.
  std::vector<std::string> KhalEvents() {
    std::vector<std::string> lines;
    for (const std::string& line :
         KhalList(root / "store/calendar", root, "2008-03-12", "{start-date} {title}", ToolEnvironment())) {
      if (line.find("2008-03-12") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // todoman's tasks, "[X]" (done) or "[ ]" lines.
  std::vector<std::string> TodomanTasks() {
    const fs::path config = root / "todoman.py";
    std::ofstream(config) << "path = \"" << (root / "store/tasks").string() << "\"\ndate_format = \"%Y-%m-%d\"\n"
                          << "time_format = \"%H:%M\"\ncache_path = \"" << (root / "todoman.sqlite").string() << "\"\n";
    std::string out;
    EXPECT_EQ(RunForOutput({"todoman", "--config", config.string(), "--color", "never", "list", "--status", "ANY"},
                           ToolEnvironment(), &out),
              0);
    return LinesWith(out, "Buy tickets");
  }

  TempDir dir;
  const fs::path root = dir.Root();
  std::string program;
  Child xvfb;
};

TEST_F(JourneyTest, ANewAppointmentAndTaskThroughTheFormsThenDoneAndDeletedInTheDayView) {
  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-12"}, env));
  ASSERT_TRUE(Step("start", PixelIs(kMarch12, kSelectedBg)));
  EXPECT_EQ(screen.At(kMarkUpper.x, kMarkUpper.y), kSelectedBg);  // no marks yet
  ExpectMonthMatchesRendering("empty");

  // A hold on the 12th: the menu of six rows, no Details on a day without appointments.
  Hold(kMarch12);
  ASSERT_TRUE(Step("menu", PixelIs({kMiddleX, MenuRowY(6, 0)}, kSelectedBg)));
  EXPECT_EQ(screen.At(kSeventhRowProbe.x, kSeventhRowProbe.y), kGridBg);

  // New appointment: the subject typed in the text form, the end an hour later through the date
  // and time forms, then OK.
  Tap({kMiddleX, MenuRowY(6, 1)});
  ASSERT_TRUE(Step("appointment-form", PixelIs({kMiddleX, 10}, kHeaderBg)));
  ASSERT_TRUE(EnterSubject("Lunch with Anna", "appointment-"));
  PastThrottle();
  ASSERT_TRUE(EndAnHourLater());
  Tap(kAppointmentOk);
  ASSERT_TRUE(Step("appointment-saved", PixelIs(kMarkUpper, kAppointmentMark)));
  EXPECT_EQ(screen.At(kMarkLower.x, kMarkLower.y), kAppointmentMark);
  ExpectMonthMatchesRendering("appointment");

  std::vector<std::string> day = ListDay();
  ASSERT_EQ(day.size(), 1u);
  std::vector<std::string> fields = Fields(day[0]);
  ASSERT_EQ(fields.size(), 6u) << day[0];
  EXPECT_EQ(fields[0], "appointment");
  EXPECT_EQ(fields[1].substr(0, 10), "2008-03-12");
  EXPECT_EQ(fields[2].substr(0, 10), "2008-03-12");
  EXPECT_LE(fields[1], fields[2]);
  EXPECT_EQ(fields[5], "Lunch with Anna");
  if (OnPath("khal")) {
    EXPECT_EQ(KhalEvents(), std::vector<std::string>{"2008-03-12 Lunch with Anna"});
  }

  // New task the same way: now the menu has seven rows with Details.
  Hold(kMarch12);
  ASSERT_TRUE(Step("menu-with-details", PixelIs({kMiddleX, MenuRowY(7, 0)}, kSelectedBg)));
  EXPECT_EQ(screen.At(kSeventhRowProbe.x, kSeventhRowProbe.y), kSelectedBg);
  Tap({kMiddleX, MenuRowY(7, 2)});
  ASSERT_TRUE(Step("task-form", PixelIs({kMiddleX, 10}, kHeaderBg)));
  ASSERT_TRUE(EnterSubject("Buy tickets", "task-"));
  Tap(kTaskOk);
  ASSERT_TRUE(Step("task-saved", PixelIs(kMarkUpper, kTaskMark)));
  EXPECT_EQ(screen.At(kMarkLower.x, kMarkLower.y), kAppointmentMark);
  ExpectMonthMatchesRendering("appointment-and-task");
  day = ListDay();
  ASSERT_EQ(day.size(), 2u);
  EXPECT_EQ(Fields(day[1]), (std::vector<std::string>{"task", "2008-03-12", "2008-03-12", "0", "0", "Buy tickets"}));

  // A tap on the day opens the day view; the task is marked done, the appointment deleted.
  Tap(kMarch12);
  ASSERT_TRUE(Step("day-view", PixelIs({kMiddleX, 10}, kHeaderBg)));
  Tap(kDayTaskRow);
  ASSERT_TRUE(Step("task-menu", PixelIs({kMenuTextlessX, MenuRowY(6, 0)}, kSelectedBg)));
  Tap({kMiddleX, MenuRowY(6, 1)});  // Done / not done, after Edit
  ASSERT_TRUE(Step("task-done", [](const Picture& p) { return p.At(kMenuTextlessX, MenuRowY(6, 0)) != kSelectedBg; }));
  PastThrottle();
  Tap(kDayAppointmentRow);
  ASSERT_TRUE(Step("appointment-menu", PixelIs({kMiddleX, MenuRowY(5, 0)}, kSelectedBg)));
  Tap({kMiddleX, MenuRowY(5, 4)});  // Delete, the last row
  ASSERT_TRUE(
      Step("appointment-deleted", [](const Picture& p) { return p.At(kMiddleX, MenuRowY(5, 0)) != kSelectedBg; }));
  day = ListDay();
  EXPECT_EQ(day.size(), 1u);

  // A stroke to the left closes the day view; the month shows the task's mark alone.
  SwipeLeft();
  ASSERT_TRUE(Step("month-again", PixelIs(kMarkLower, kTaskMark)));
  EXPECT_EQ(screen.At(kMarkUpper.x, kMarkUpper.y), kTaskMark);
  ExpectMonthMatchesRendering("task-done");

  day = ListDay();
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(Fields(day[0]), (std::vector<std::string>{"task", "2008-03-12", "2008-03-12", "1", "0", "Buy tickets"}));
  if (OnPath("khal")) {
    EXPECT_TRUE(KhalEvents().empty());
  }
  if (OnPath("todoman")) {
    const std::vector<std::string> tasks = TodomanTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_NE(tasks[0].find("[X]"), std::string::npos) << tasks[0];
  }

  // Exit from the menu ends the program with 0.
  Hold(kMarch12);
  ASSERT_TRUE(Step("menu-to-exit", PixelIs({kMiddleX, MenuRowY(6, 0)}, kSelectedBg)));
  Tap({kMiddleX, MenuRowY(6, 4)});
  EXPECT_EQ(app.Wait(10s), 0);
}

// The keyboard alone: the arrows move the selected day across a month's end, Return opens the
// menu, and in the menu (its keys come through the key poller) Down and Up choose a row.
TEST_F(JourneyTest, TheKeyboardAloneMovesTheDayAndWorksTheMenu) {
  Picture april1;
  ASSERT_TRUE(Rendered("april-1", &april1, "2008-04-01"));
  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-31"}, env));
  ASSERT_TRUE(Step("keys-start", Changed()));
  Keys({"Right"});
  ASSERT_TRUE(Step("keys-right", [&](const Picture& p) { return p.pixels == april1.pixels; }));

  Keys({"Return"});
  ASSERT_TRUE(Step("keys-menu", PixelIs({kMiddleX, MenuRowY(6, 0)}, kSelectedBg)));
  Keys({"Down", "Down", "Down"});
  ASSERT_TRUE(Step("keys-on-cancel", PixelIs({kMiddleX, MenuRowY(6, 3)}, kSelectedBg)));
  Keys({"Return"});
  ASSERT_TRUE(Step("keys-cancelled", [&](const Picture& p) { return p.pixels == april1.pixels; }));

  // Up from the first row wraps to the last (About), once more is Exit.
  Keys({"Return"});
  ASSERT_TRUE(Step("keys-menu-again", PixelIs({kMiddleX, MenuRowY(6, 0)}, kSelectedBg)));
  Keys({"Up", "Up"});
  ASSERT_TRUE(Step("keys-on-exit", PixelIs({kMiddleX, MenuRowY(6, 4)}, kSelectedBg)));
  Keys({"Return"});
  EXPECT_EQ(app.Wait(10s), 0);
}

}  // namespace
