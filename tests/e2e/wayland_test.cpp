// The program's first steps on Wayland: Weston with its X11 backend inside Xvfb is a real
// Wayland compositor whose output is an X window, so xdotool drives it and import captures it.
// The kiosk shell gives the program's window the whole output. Screenshots are kept in
// <build>/e2e-artefacts/wayland/.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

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
using namespace pelmora::e2e;
using pelmora::test::Picture;

constexpr int kWidth = 480;
constexpr int kHeight = 800;
// The compositor draws its pointer sprite into the output; the pointer rests in this corner
// square, which the comparisons leave out.
constexpr int kPointerX = 470;
constexpr int kPointerY = 790;
constexpr int kPointerBox = 32;

// The two pictures are the same outside the pointer's corner.
bool SameOutsidePointer(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const bool underPointer = x >= kPointerX - 4 && y >= kPointerY - 4 && x < kPointerX - 4 + kPointerBox &&
                                y < kPointerY - 4 + kPointerBox;
      if (!underPointer && a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

class WaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "weston", "xdotool", "import"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    program = pelmora_test::BuildDir() + "/pelmora";
    artefacts = FreshArtefactFolder("wayland");
    ASSERT_FALSE(artefacts.empty());
    fs::create_directories(root / "runtime");
    fs::create_directories(root / "store");
    fs::permissions(root / "runtime", fs::perms::owner_all);

    ASSERT_TRUE(StartXvfb(xvfb, kWidth, kHeight, &display));
    const std::string runtime = (root / "runtime").string();
    ASSERT_TRUE(
        weston.Start({"weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so", "--socket=wayland-pelmora",
                      "--width=" + std::to_string(kWidth), "--height=" + std::to_string(kHeight), "--use-pixman",
                      "--no-config", "--log=" + (root / "weston.log").string()},
                     {{"DISPLAY", display}, {"XDG_RUNTIME_DIR", runtime}}));
    ASSERT_TRUE(Eventually(
        "weston's socket", [&] { return fs::exists(root / "runtime/wayland-pelmora"); }, 5s, 50ms))
        << "see its log";

    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // No X display for the program: it can only be seen through the compositor.
    env = {{"DISPLAY", ""},
           {"WAYLAND_DISPLAY", "wayland-pelmora"},
           {"SDL_VIDEODRIVER", "wayland"},
           {"XDG_RUNTIME_DIR", runtime},
           {"PELMORA_HOME", std::string(source) + "/resources/"},
           {"PELMORA_STORE", (root / "store").string()},
           {"XDG_CACHE_HOME", (root / "cache").string()},
           {"LC_ALL", "en_GB.UTF-8"},
           {"TZ", "Europe/Berlin"}};
    Xdotool({"mousemove", std::to_string(kPointerX), std::to_string(kPointerY)});
  }
  void TearDown() override {
    weston.Kill();
    xvfb.Kill();
  }

  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::string ignored;
    EXPECT_EQ(RunForOutput(all, {{"DISPLAY", display}}, &ignored), 0);
  }
  // A press and release at (x, y), held for `seconds`; the pointer goes back to its corner.
  void Press(int x, int y, const char* seconds) {
    Xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", seconds, "mouseup", "1",
             "mousemove", std::to_string(kPointerX), std::to_string(kPointerY)});
  }
  bool Shot(const std::string& name, const ScreenTest& ready, Picture* shot) {
    const std::string path = (artefacts / (name + ".png")).string();
    const bool ok = WaitForScreen(display, path, kWidth, kHeight, ready, shot);
    if (!ok) ADD_FAILURE() << name << " did not come; see " << path;
    return ok;
  }
  bool Rendered(const std::string& date, Picture* picture) {
    const std::string path = (artefacts / ("render-" + date + ".png")).string();
    std::string ignored;
    return RunForOutput({program, "--render", path, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                         "--date", date},
                        env, &ignored) == 0 &&
           pelmora::test::ReadPng(path, picture);
  }

  std::string program;
  fs::path artefacts;
  TempDir dir;
  const fs::path root = dir.Root();
  std::string display;
  Child xvfb;
  Child weston;
  std::map<std::string, std::string> env;
};

TEST_F(WaylandTest, StartsDrawsAnswersATapAndAHoldAndExits) {
  Picture march12, march20, shot;
  ASSERT_TRUE(Rendered("2008-03-12", &march12));
  ASSERT_TRUE(Rendered("2008-03-20", &march20));

  Child app;
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-12"}, env));
  EXPECT_TRUE(Shot(
      "1-first-frame", [&](const Picture& p) { return SameOutsidePointer(p, march12); }, &shot));

  // A tap on the empty 20th selects it and opens the menu (six rows); its Cancel row closes it.
  constexpr int kTwentiethX = 240, kTwentiethY = 528;
  constexpr int kMenuTop = 804 - 6 * 67;
  Press(kTwentiethX, kTwentiethY, "0.05");
  EXPECT_TRUE(Shot(
      "2-tap-menu", [](const Picture& p) { return p.At(240, kMenuTop + 33) == kSelectedBg; }, &shot));
  Press(240, kMenuTop + 3 * 67 + 33, "0.05");  // Cancel
  EXPECT_TRUE(Shot(
      "3-menu-cancelled", [&](const Picture& p) { return SameOutsidePointer(p, march20); }, &shot));

  // A hold on the 12th opens the menu; Exit ends the program with 0.
  Press(172, 420, "0.6");
  EXPECT_TRUE(Shot(
      "4-hold-menu", [](const Picture& p) { return p.At(240, kMenuTop + 33) == kSelectedBg; }, &shot));
  EXPECT_EQ(shot.At(172, kMenuTop - 20), kSelectedBg) << "the held day is not selected";
  Press(240, kMenuTop + 4 * 67 + 33, "0.05");  // Exit
  EXPECT_EQ(app.Wait(10s), 0);
  EXPECT_TRUE(weston.Running());
}

}  // namespace
