#pragma once
// Screenshots of an X display (ImageMagick's import) taken until the screen shows what a step
// waits for and has stopped moving.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"
#include "tests/e2e/Eventually.h"
#include "tests/platform/device/private_bus.h"
#include "tests/support/Golden.h"

namespace pelmora::e2e {

using ScreenTest = std::function<bool(const pelmora::test::Picture&)>;

// The shipped dark skin's selection (0xRRGGBB): the selected day and every selected row, at
// every screen size.
constexpr uint32_t kSelectedBg = 0x2F6FD6;

// Pictures taken by `capture` (a command with `env` that writes `path`) every 100 ms until one
// of width x height meets `ready` and the next is the same picture (a slide has ended). False
// after 10 s; *shot holds the last picture.
inline bool WaitForCapture(const std::vector<std::string>& capture, const std::map<std::string, std::string>& env,
                           const std::string& path, int width, int height, const ScreenTest& ready,
                           pelmora::test::Picture* shot) {
  pelmora::test::Picture previous;
  std::string ignored;
  return static_cast<bool>(Eventually(path, [&] {
    if (RunForOutput(capture, env, &ignored) != 0 || !pelmora::test::ReadPng(path, shot) || shot->width != width ||
        shot->height != height || !ready(*shot))
      return false;
    if (shot->pixels == previous.pixels) return true;
    previous = *shot;
    return false;
  }));
}

// Screenshots of `display`'s root window, each written to `path`, as WaitForCapture takes them.
inline bool WaitForScreen(const std::string& display, const std::string& path, int width, int height,
                          const ScreenTest& ready, pelmora::test::Picture* shot) {
  return WaitForCapture({"import", "-display", display, "-window", "root", path}, {}, path, width, height, ready, shot);
}

// <build>/e2e-artefacts/<name>/, emptied; empty when the build folder is unknown.
inline std::filesystem::path FreshArtefactFolder(const std::string& name) {
  const std::string build = pelmora_test::BuildDir();
  if (build.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(build) / "e2e-artefacts" / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// <build>/e2e-artefacts/<suite>/<the running test's name>/, emptied: one folder per test, as ctest
// runs them at the same time; empty when the build folder is unknown.
inline std::filesystem::path FreshTestArtefactFolder(const std::string& suite) {
  return FreshArtefactFolder(suite + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The program's environment on the X display `display`: the shipped settings of the source
// tree `source`, and the store, runtime and cache folders under `root` (made beforehand).
// A session bus address where none listens. Without any, libdbus (through SDL) forks a
// dbus-launch on an X display; a fork while another thread holds the sanitizer's allocator lock
// leaves a child that never execs, and the program waits for it with a black window.
inline std::string NoSessionBus(const std::filesystem::path& root) {
  return "unix:path=" + (root / "no-session-bus").string();
}

inline std::map<std::string, std::string> ProgramOnDisplay(const std::string& display, const std::string& source,
                                                           const std::filesystem::path& root) {
  return {{"DISPLAY", display},
          {"DBUS_SESSION_BUS_ADDRESS", NoSessionBus(root)},
          {"SDL_VIDEODRIVER", "x11"},
          {"PELMORA_HOME", source + "/resources/"},
          {"PELMORA_STORE", (root / "store").string()},
          {"XDG_RUNTIME_DIR", (root / "runtime").string()},
          {"XDG_CACHE_HOME", (root / "cache").string()},
          {"LC_ALL", "en_GB.UTF-8"},
          {"TZ", "Europe/Berlin"}};
}

// Starts a private Xvfb of width x height; *display gets its name (":N").
inline bool StartXvfb(Child& xvfb, int width, int height, std::string* display) {
  std::string number;
  if (!xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                  {}, &number) ||
      number.empty())
    return false;
  *display = ":" + number;
  return true;
}

}  // namespace pelmora::e2e
