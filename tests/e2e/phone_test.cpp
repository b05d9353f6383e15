// A Linux phone's own stack: the phone shell's compositor (phoc) with its on-screen keyboard
// (squeekboard) on a private session bus, the program on it through Wayland, driven by keys
// (wtype) and taps. The keyboard's D-Bus Visible property is read at every step: it rises when
// the text form takes the input and goes when the form is left. Screenshots (grim) are kept in
// <build>/e2e-artefacts/phone/<width>x<height>/.
//
// phoc runs its X11 backend inside a private Xvfb: its headless backend, having no input device,
// offers no wl_seat, and SDL 2.26's Wayland start crashes without one (inside SDL_Init, in any
// program); wtype and the keyboard need the seat as well.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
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
using namespace pelmora::e2e;
using pelmora::test::Picture;

constexpr uint32_t kFormBg = 0x16181E;  // the shipped dark skin's forms' background

struct Phone {
  int width, height, scale;  // the output in pixels and its scale
  // The layout factor the program takes for the width: 1 per 240 pixels.
  double Factor() const { return width / 240.0; }
};

struct Spot {
  int x, y;
};

// The on-screen keyboard's Return key, the one blue key in the lower half of a text form: the
// middle of its pixels' bounds; x is -1 when there is none.
Spot ReturnKey(const Picture& p) {
  int left = p.width, right = -1, top = p.height, bottom = -1;
  for (int y = p.height / 2; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const int red = static_cast<int>(p.At(x, y) >> 16), blue = static_cast<int>(p.At(x, y) & 0xFF);
      if (blue > 150 && blue - red > 100) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return {-1, -1};
  return {(left + right) / 2, (top + bottom) / 2};
}

void PrintTo(const Phone& phone, std::ostream* out) {
  *out << phone.width << "x" << phone.height << " at scale " << phone.scale;
}

enum class Keyboard { unreadable, hidden, visible };

void PrintTo(Keyboard k, std::ostream* out) {
  switch (k) {
    case Keyboard::hidden:
      *out << "hidden";
      return;
    case Keyboard::visible:
      *out << "visible";
      return;
    case Keyboard::unreadable:
      break;
  }
  *out << "unreadable";
}

class PhoneE2e : public ::testing::TestWithParam<Phone> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "dbus-daemon", "gdbus", "phoc", "squeekboard", "wtype", "grim", "xdotool"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const Phone phone = GetParam();
    program = pelmora_test::BuildDir() + "/pelmora";
    artefacts = FreshArtefactFolder("phone/" + std::to_string(phone.width) + "x" + std::to_string(phone.height));
    ASSERT_FALSE(artefacts.empty());
    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* folder : {"runtime", "store", "cache", "home", "config/glib-2.0/settings"})
      fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    // The settings live in a key file of this test, not in the user's dconf database.
    std::ofstream(root / "config/glib-2.0/settings/keyfile")
        << "[org/gnome/desktop/a11y/applications]\nscreen-keyboard-enabled=true\n";
    std::ofstream(root / "phoc.ini") << "[core]\nxwayland=false\n[output:X11-1]\nmode = " << phone.width << "x"
                                     << phone.height << "\nscale = " << phone.scale << "\n";

    ASSERT_TRUE(bus.Start()) << "dbus-daemon did not start";
    ASSERT_TRUE(StartXvfb(xvfb, phone.width, phone.height, &display));
    const std::string runtime = (root / "runtime").string();
    wayland = {{"XDG_RUNTIME_DIR", runtime},
               {"WAYLAND_DISPLAY", "wayland-0"},
               {"DBUS_SESSION_BUS_ADDRESS", bus.Address()},
               {"HOME", (root / "home").string()},
               {"XDG_CONFIG_HOME", (root / "config").string()},
               {"XDG_CACHE_HOME", (root / "cache").string()},
               {"XDG_DATA_HOME", (root / "home/data").string()},
               {"XDG_STATE_HOME", (root / "home/state").string()},
               {"GSETTINGS_BACKEND", "keyfile"},
               {"NO_AT_BRIDGE", "1"},  // no accessibility bus started on the private bus
               {"DISPLAY", ""}};
    std::map<std::string, std::string> compositor = wayland;
    compositor.erase("WAYLAND_DISPLAY");
    compositor["DISPLAY"] = display;
    compositor["WLR_BACKENDS"] = "x11";
    compositor["WLR_RENDERER"] = "pixman";
    ASSERT_TRUE(phoc.Start(LoggedTo("phoc", {"phoc", "-C", (root / "phoc.ini").string()}), compositor));
    ASSERT_TRUE(Eventually(
        "phoc's socket", [&] { return fs::exists(root / "runtime/wayland-0"); }, 5s, 50ms))
        << "see " << artefacts << "/phoc.log";

    ASSERT_TRUE(squeekboard.Start(LoggedTo("squeekboard", {"squeekboard"}), wayland));
    // It tells itself visible for a moment as it starts.
    ASSERT_EQ(KeyboardBecomes(Keyboard::hidden), Keyboard::hidden)
        << "the on-screen keyboard is not on the bus or does not hide; see " << artefacts << "/squeekboard.log";

    env = wayland;
    env["SDL_VIDEODRIVER"] = "wayland";
    env["PELMORA_HOME"] = std::string(source) + "/resources/";
    env["PELMORA_STORE"] = (root / "store").string();
    env["LC_ALL"] = "en_GB.UTF-8";
    env["TZ"] = "Europe/Berlin";
  }
  void TearDown() override {
    app.Kill();
    squeekboard.Kill();
    phoc.Kill();
    xvfb.Kill();
  }

  // `args` run by a shell that sends their output to <artefacts>/<name>.log and becomes them.
  std::vector<std::string> LoggedTo(const std::string& name, const std::vector<std::string>& args) const {
    std::string command = "exec";
    for (const std::string& a : args) command += " '" + a + "'";
    return {"sh", "-c", command + " >'" + (artefacts / (name + ".log")).string() + "' 2>&1"};
  }

  // The on-screen keyboard's Visible property.
  Keyboard KeyboardState() {
    std::string out;
    if (RunForOutput({"gdbus", "call", "--address", bus.Address(), "--dest", "sm.puri.OSK0", "--object-path",
                      "/sm/puri/OSK0", "--method", "org.freedesktop.DBus.Properties.Get", "sm.puri.OSK0", "Visible"},
                     {}, &out, true) != 0)
      return Keyboard::unreadable;
    if (out.find("<true>") != std::string::npos) return Keyboard::visible;
    if (out.find("<false>") != std::string::npos) return Keyboard::hidden;
    return Keyboard::unreadable;
  }
  // The property once it is `wanted` (10 s at most), else the last reading.
  Keyboard KeyboardBecomes(Keyboard wanted) {
    Keyboard k = KeyboardState();
    if (k != wanted)
      static_cast<void>(Eventually("the keyboard's state", [&] { return (k = KeyboardState()) == wanted; }));
    return k;
  }

  // The output once it meets `ready` and has stopped moving, kept as <artefacts>/<NN>-<name>.png.
  bool Step(const std::string& name, const ScreenTest& ready) {
    ++steps;
    const std::string path =
        (artefacts / ((steps < 10 ? "0" : "") + std::to_string(steps) + "-" + name + ".png")).string();
    if (WaitForCapture({"grim", path}, wayland, path, GetParam().width, GetParam().height, ready, &screen)) return true;
    ADD_FAILURE() << "step " << name << " did not come; see " << path;
    return false;
  }
  ScreenTest Changed() const {
    return [last = screen](const Picture& p) { return p.pixels != last.pixels; };
  }
  void Keys(const std::vector<std::string>& args) {
    std::vector<std::string> all{"wtype"};
    all.insert(all.end(), args.begin(), args.end());
    std::string ignored;
    EXPECT_EQ(RunForOutput(all, wayland, &ignored), 0) << "wtype failed";
  }
  // A tap through the compositor's pointer (its X11 window).
  void Tap(Spot at) {
    std::string ignored;
    EXPECT_EQ(RunForOutput({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"},
                           {{"DISPLAY", display}}, &ignored),
              0);
  }
  bool Rendered(const std::string& name, Picture* picture) {
    const std::string path = (artefacts / ("render-" + name + ".png")).string();
    std::string ignored;
    const Phone phone = GetParam();
    return RunForOutput({program, "--render", path, "--size",
                         std::to_string(phone.width) + "x" + std::to_string(phone.height), "--date", "2008-03-12"},
                        env, &ignored) == 0 &&
           pelmora::test::ReadPng(path, picture);
  }
  bool StoreHasAnItem() {
    for (const auto& entry : fs::recursive_directory_iterator(root / "store"))
      if (entry.path().extension() == ".ics") return true;
    return false;
  }

  TempDir dir;
  const fs::path root = dir.Root();
  pelmora_test::PrivateBus bus;  // outlives the programs on it
  Child xvfb, phoc, squeekboard, app;
  std::string program, display;
  fs::path artefacts;
  std::map<std::string, std::string> wayland;  // of any client of the compositor
  std::map<std::string, std::string> env;      // of the program
  Picture screen;                              // the last step's picture
  int steps = 0;
};

// Return opens the menu, Down and Return its New appointment, Return its selected subject row:
// the text form takes the input and the on-screen keyboard rises; the subject is typed, a tap
// on the keyboard's own Return is the text form's Ok and the keyboard goes; a tap on the form's
// Ok writes the appointment.
TEST_P(PhoneE2e, TheKeyboardRisesForTheSubjectAndTheAppointmentIsStored) {
  const Phone phone = GetParam();
  const int middle = phone.width / 2;
  const int subjectRowY = static_cast<int>(45 * phone.Factor());
  Picture empty;
  ASSERT_TRUE(Rendered("empty", &empty));
  ASSERT_TRUE(app.Start({program, "--date", "2008-03-12"}, env));

  ASSERT_TRUE(Step("month", [&](const Picture& p) { return p.pixels == empty.pixels; }))
      << "the output is not what --render paints at its size";
  EXPECT_EQ(KeyboardState(), Keyboard::hidden);

  Keys({"-k", "Return"});
  ASSERT_TRUE(Step("menu", Changed()));
  Keys({"-k", "Down", "-s", "300", "-k", "Return"});
  ASSERT_TRUE(Step("appointment-form", [&](const Picture& p) { return p.At(middle, subjectRowY) == kSelectedBg; }))
      << "the form opened from the keyboard has not its subject row selected";
  EXPECT_EQ(KeyboardState(), Keyboard::hidden) << "the keyboard rose for a form without a text field";

  Keys({"-k", "Return"});
  EXPECT_EQ(KeyboardBecomes(Keyboard::visible), Keyboard::visible);
  // The keyboard covers the foot of the text form.
  EXPECT_TRUE(Step("text-form", [&](const Picture& p) { return p.At(middle, phone.height - 4) != kFormBg; }));
  Keys({"Dentist"});
  EXPECT_TRUE(Step("subject-typed", Changed()));
  EXPECT_EQ(KeyboardState(), Keyboard::visible);

  // The on-screen keyboard's own Return is the text form's Ok.
  const Spot returnKey = ReturnKey(screen);
  ASSERT_GE(returnKey.x, 0) << "no Return key on the on-screen keyboard; see " << artefacts;
  Tap(returnKey);
  EXPECT_EQ(KeyboardBecomes(Keyboard::hidden), Keyboard::hidden) << "the keyboard stayed after the text form";
  ASSERT_TRUE(Step("subject-set", [&](const Picture& p) {
    return p.At(middle, subjectRowY) == kSelectedBg && p.At(middle, phone.height - 4) == kFormBg;
  }));

  Tap({phone.width / 4, phone.height - static_cast<int>(25 * phone.Factor())});  // the form's Ok
  ASSERT_TRUE(Eventually("an item in the store", [&] { return StoreHasAnItem(); })) << "see " << artefacts;
  Picture withItem;
  ASSERT_TRUE(Rendered("stored", &withItem));
  EXPECT_NE(withItem.pixels, empty.pixels) << "the month shows no mark of the appointment";
  EXPECT_TRUE(Step("stored", [&](const Picture& p) { return p.pixels == withItem.pixels; }))
      << "the month is not what --render paints with the appointment";
  EXPECT_EQ(KeyboardState(), Keyboard::hidden);

  std::string list;
  EXPECT_EQ(RunForOutput({program, "--list", "2008-03-12"}, env, &list), 0);
  EXPECT_NE(list.find("Dentist"), std::string::npos) << list;
  EXPECT_TRUE(app.Running());
}

INSTANTIATE_TEST_SUITE_P(Phones, PhoneE2e,
                         ::testing::Values(Phone{720, 1440, 2},  // 360 x 720 at scale 2
                                           Phone{1080, 2160, 3}),
                         [](const auto& info) { return "scale" + std::to_string(info.param.scale); });

}  // namespace
