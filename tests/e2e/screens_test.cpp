// The window on the screen it opens on, under Xvfb: a bare kiosk without a window manager, where
// the window is the screen, and a desktop with openbox, where the window and its frame lie
// inside the screen and the desktop's wheel and keys work. Screenshots are kept in
// <build>/e2e-artefacts/screens/.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"
#include "tests/e2e/Eventually.h"
#include "tests/e2e/Screenshots.h"
#include "tests/support/ExternalProgram.h"
#include "tests/support/Golden.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelmora::test::Picture;
using pelmora::test::RunForOutput;
using namespace pelmora::e2e;

struct Geometry {
  int x = -1, y = -1, width = 0, height = 0;
};

enum class Manager { none, openbox };

class ScreensE2e : public ::testing::Test {
 protected:
  // An X screen of width x height, with `manager` running on it.
  void Open(int width, int height, Manager manager) {
    for (const char* tool : {"Xvfb", "xdotool", "import", "xprop", "xwininfo"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (manager == Manager::openbox && !OnPath("openbox")) GTEST_SKIP() << "openbox is not installed";
    screenWidth = width;
    screenHeight = height;
    const std::string build = pelmora_test::BuildDir();
    ASSERT_FALSE(build.empty());
    program = build + "/pelmora";
    artefacts = FreshTestArtefactFolder("screens");
    fs::create_directories(root / "store" / "calendar");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string display;
    ASSERT_TRUE(StartXvfb(xvfb, width, height, &display)) << "Xvfb did not report its display";
    env = ProgramOnDisplay(display, source, root);
    env["XDG_CONFIG_HOME"] = (root / "config").string();
    env["HOME"] = root.string();
    if (manager == Manager::openbox) {
      ASSERT_TRUE(windowManager.Start({"openbox", "--sm-disable"}, env));
      // The manager names its check window on the root once it manages the screen.
      ASSERT_TRUE(Eventually("openbox's check window", [&] {
        std::string out;
        RunForOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env, &out, true);
        return out.find("window id") != std::string::npos;
      })) << "openbox did not start";
    }
  }
  void TearDown() override {
    app.Kill();
    windowManager.Kill();
    xvfb.Kill();
  }

  void AddAppointment(const std::string& start, const std::string& summary) {
    std::ofstream(root / "store" / "calendar" / (summary + ".ics"))
        << ics::Calendar(ics::Event(summary, start, start.substr(0, 9) + "235900", summary));
  }
  bool Screenshot(const std::string& name, Picture* picture, const std::string& window = "root") {
    const std::string path = (artefacts / (name + ".png")).string();
    if (RunToEnd({"import", "-display", env["DISPLAY"], "-window", window, path}, {}) != 0) return false;
    return pelmora::test::ReadPng(path, picture);
  }
  bool Rendered(const std::string& date, int width, int height, Picture* picture) {
    const std::string path = (artefacts / ("render-" + date + ".png")).string();
    if (RunToEnd(
            {program, "--render", path, "--size", std::to_string(width) + "x" + std::to_string(height), "--date", date},
            env) != 0)
      return false;
    return pelmora::test::ReadPng(path, picture);
  }
  // Screenshots for up to 10 s until one passes `test`; the last one in *shot.
  bool ScreenUntil(const std::string& name, const std::function<bool(const Picture&)>& test, Picture* shot,
                   const std::string& window = "root") {
    return static_cast<bool>(Eventually(name, [&] { return Screenshot(name, shot, window) && test(*shot); }));
  }
  bool ScreenShows(const Picture& expected, const std::string& name, const std::string& window = "root") {
    Picture shot;
    return ScreenUntil(
        name,
        [&](const Picture& p) {
          return p.width == expected.width && p.height == expected.height && p.pixels == expected.pixels;
        },
        &shot, window);
  }
  int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(all, env);
  }
  std::string WindowId() {
    std::string id;
    RunForOutput({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelmora$"}, env, &id, true);
    return id.substr(0, id.find('\n'));
  }
  // The window's client area on the screen, as xwininfo tells it (xdotool's geometry counts a
  // reparented window's frame in twice).
  Geometry WindowGeometry(const std::string& window) {
    std::string out;
    RunForOutput({"xwininfo", "-id", window}, env, &out, true);
    Geometry g;
    const struct {
      const char* label;
      int* value;
    } fields[] = {{"Absolute upper-left X:", &g.x},
                  {"Absolute upper-left Y:", &g.y},
                  {"Width:", &g.width},
                  {"Height:", &g.height}};
    for (const auto& f : fields)
      if (size_t at = out.find(f.label); at != std::string::npos)
        *f.value = std::atoi(out.c_str() + at + std::strlen(f.label));
    return g;
  }
  // _NET_FRAME_EXTENTS: left, right, top, bottom; empty when the property is not set.
  std::vector<int> FrameExtents(const std::string& window) {
    std::string out;
    RunForOutput({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, env, &out, true);
    std::vector<int> values;
    const size_t eq = out.find('=');
    if (eq == std::string::npos) return values;
    std::istringstream list(out.substr(eq + 1));
    for (std::string item; std::getline(list, item, ',');) values.push_back(std::atoi(item.c_str()));
    return values;
  }

  int screenWidth = 0;
  int screenHeight = 0;
  std::string program;
  fs::path artefacts;
  TempDir dir;
  const fs::path root = dir.Root();
  Child xvfb;
  Child windowManager;
  Child app;
  std::map<std::string, std::string> env;
};

// Rows of `a` and `b` (same size) that differ, first and last; -1 when none.
std::pair<int, int> DifferingRows(const Picture& a, const Picture& b) {
  int first = -1, last = -1;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  return {first, last};
}

struct KioskCase {
  int width, height;
  int menuTop;  // the menu's line with seven rows of 34 pixels: height + 2 - (238 - 2) + ...
};

class KioskE2e : public ScreensE2e, public ::testing::WithParamInterface<KioskCase> {};

// A bare screen: the window is the screen, the month is what --render paints at that size, and
// Return's menu of seven rows (the day has an appointment, so Details is there) lies on it.
TEST_P(KioskE2e, TheWindowIsTheScreenAndTheMenuFitsOnIt) {
  const KioskCase c = GetParam();
  Open(c.width, c.height, Manager::none);
  if (IsSkipped()) return;
  AddAppointment("20080315T100000", "Dentist");
  Picture month;
  ASSERT_TRUE(Rendered("2008-03-15", c.width, c.height, &month));
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-15"}, env));
  const std::string window = WindowId();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(ScreenShows(month, "month")) << "see " << artefacts;
  const Geometry g = WindowGeometry(window);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.height, c.height);

  ASSERT_EQ(Xdotool({"key", "--window", window, "Return"}), 0);
  // The panel has risen to its line: every row above it is the month's, its top row is not.
  Picture shot;
  auto onLine = [&](const Picture& p) {
    if (p.width != month.width || p.height != month.height) return false;
    return DifferingRows(month, p).first == c.menuTop;
  };
  EXPECT_TRUE(ScreenUntil("menu", onLine, &shot))
      << "first differing row " << DifferingRows(month, shot).first << ", see " << artefacts;
  EXPECT_EQ(DifferingRows(month, shot).second, c.height - 1);  // down to the bottom edge
}

INSTANTIATE_TEST_SUITE_P(Screens, KioskE2e,
                         ::testing::Values(
                             // Seven rows of 34: 238 tall; its line is height + 2 - 236 (Menu test).
                             KioskCase{240, 320, 86}, KioskCase{320, 240, 6}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// A desktop of 1366 x 768 with openbox and the program on 15 March 2008, its window mapped.
class DesktopE2e : public ScreensE2e {
 protected:
  void SetUp() override {
    Open(1366, 768, Manager::openbox);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(app.Start({program, "--date", "2008-03-15"}, env));
    window = WindowId();
    ASSERT_FALSE(window.empty());
  }

  std::string window;  // the program's, as xdotool names it
};

// The default window, shrunk to the screen's height, and its frame lie inside the screen.
TEST_F(DesktopE2e, OnADesktopTheFramedWindowLiesInsideTheScreen) {
  // The frame is told after the window is mapped, and the window is then moved inside.
  Geometry g;
  std::vector<int> frame;
  const bool inside = static_cast<bool>(Eventually("the frame inside the screen", [&] {
    g = WindowGeometry(window);
    frame = FrameExtents(window);
    return frame.size() == 4 && frame[2] > 0 && g.x - frame[0] >= 0 && g.y - frame[2] >= 0 &&
           g.x + g.width + frame[1] <= 1366 && g.y + g.height + frame[3] <= 768;
  }));
  Picture shot;
  Screenshot("desktop", &shot);
  EXPECT_TRUE(inside) << "window " << g.x << "," << g.y << " " << g.width << "x" << g.height << ", frame "
                      << (frame.size() == 4 ? std::to_string(frame[2]) : "none") << " on top; see " << artefacts;
  EXPECT_EQ(g.width, 480);
  EXPECT_LT(g.height, 768);
}

// Today's date as --date takes it.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The wheel, PageDown, Shift+PageDown and Home move the month (the window shows what --render
// paints at its size), and Escape leaves a new appointment's form without writing it.
TEST_F(DesktopE2e, OnADesktopTheWheelAndKeysMoveTheMonthAndEscapeCancels) {
  // The window is shrunk to the screen after it is mapped; the pictures are of the shrunk size.
  Geometry g;
  static_cast<void>(Eventually("the window shrunk", [&] { return (g = WindowGeometry(window)).height < 768; }));
  const std::string date = Today();
  struct Step {
    const char* name;
    std::vector<std::string> xdotool;
    std::string shows;
  };
  const std::string mid = std::to_string(g.height / 2);
  const Step steps[] = {
      {"march", {}, "2008-03-15"},
      {"wheel", {"mousemove", "--window", window, "240", mid, "click", "5"}, "2008-04-15"},
      {"pagedown", {"key", "--window", window, "Next"}, "2008-05-15"},
      {"shift-pagedown", {"key", "--window", window, "shift+Next"}, "2009-05-15"},
      {"home", {"key", "--window", window, "Home"}, date},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!step.xdotool.empty()) {
      ASSERT_EQ(Xdotool(step.xdotool), 0);
    }
    Picture expected;
    ASSERT_TRUE(Rendered(step.shows, g.width, g.height, &expected));
    EXPECT_TRUE(ScreenShows(expected, step.name, window)) << "see " << artefacts;
  }
  // Return: the menu; Down, Return: New appointment; Escape: back to the month, nothing stored.
  ASSERT_EQ(Xdotool({"key", "--window", window, "Return"}), 0);
  std::this_thread::sleep_for(800ms);
  ASSERT_EQ(Xdotool({"key", "--window", window, "Down", "sleep", "0.3", "key", "--window", window, "Return"}), 0);
  std::this_thread::sleep_for(1500ms);
  Picture form;
  Screenshot("appointment-form", &form, window);
  ASSERT_EQ(Xdotool({"key", "--window", window, "Escape"}), 0);
  Picture month;
  ASSERT_TRUE(Rendered(date, g.width, g.height, &month));
  EXPECT_TRUE(ScreenShows(month, "escaped", window)) << "see " << artefacts;
  EXPECT_NE(form.pixels, month.pixels) << "the form did not open; see " << artefacts;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "store"))
    files += entry.path().extension() == ".ics";
  EXPECT_EQ(files, 0);
  EXPECT_TRUE(app.Running());
}

}  // namespace
