// The installed program as a user meets it: a real X server (Xvfb), the SDL window, input
// made by xdotool, screenshots taken with ImageMagick's import. Screenshots are kept in
// <build>/e2e-artefacts/.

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
#include "tests/platform/device/private_bus.h"
#include "tests/support/Golden.h"

extern char** environ;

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
    root = fs::temp_directory_path() / ("pelmora-e2e-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "store");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);

    std::string displayNumber;
    ASSERT_TRUE(xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0",
                            std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24", "-nolisten",
                            "tcp"},
                           {}, &displayNumber));
    ASSERT_FALSE(displayNumber.empty()) << "Xvfb did not report its display";
    env = {{"DISPLAY", ":" + displayNumber},
           {"SDL_VIDEODRIVER", "x11"},
           {"PELMORA_HOME", std::string(source) + "/resources/"},
           {"PELMORA_STORE", (root / "store").string()},
           {"XDG_RUNTIME_DIR", (root / "runtime").string()},
           {"XDG_CACHE_HOME", (root / "cache").string()},
           {"LC_ALL", "en_GB.UTF-8"},
           {"TZ", "Europe/Berlin"}};
  }
  void TearDown() override {
    xvfb.Kill();
    if (!root.empty()) fs::remove_all(root);
  }

  // The root window (or the X window `window`) as a picture, also kept as <artefacts>/<name>.png.
  bool Screenshot(const std::string& name, Picture* picture, const std::string& window = "root") {
    std::string path = (artefacts / (name + ".png")).string();
    if (RunToEnd({"import", "-display", env["DISPLAY"], "-window", window, path}, {}) != 0) return false;
    return pelmora::test::ReadPng(path, picture);
  }
  // What the program paints for `date` at the screen's size, from its own --render.
  bool Rendered(const std::string& date, Picture* picture) {
    std::string path = (artefacts / ("render-" + date + ".png")).string();
    if (RunToEnd({program, "--render", path, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
             "--date", date},
            env) != 0)
      return false;
    return pelmora::test::ReadPng(path, picture);
  }
  // Takes screenshots for up to 10 s until one shows `expected` exactly.
  bool ScreenShows(const Picture& expected, const std::string& name, const std::string& window = "root") {
    Picture shot;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      if (Screenshot(name, &shot, window) && shot.width == expected.width && shot.height == expected.height &&
          shot.pixels == expected.pixels)
        return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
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
  fs::path root;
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

// An X screen larger than the program's window, which the window system centres on it: the
// pointer can leave the window.
class E2eLargeScreenTest : public E2eTest {
 protected:
  E2eLargeScreenTest() {
    screenWidth = kWidth + 400;
    screenHeight = kHeight + 100;
  }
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
  std::vector<std::string> drag{"mousemove", "--window", window, "300", y, "mousedown", "1",
                                "sleep", "0.05", "mousemove", "--window", window, "310", y};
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
