#pragma once
// The program on an X display driven as a user drives it: taps and holds through xdotool, and
// steps that wait until the screen shows what they expect, each step's screenshot kept.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"
#include "tests/e2e/Screenshots.h"
#include "tests/support/Golden.h"

namespace pelmora::e2e {

struct Spot {
  int x, y;
};

// On the 480 x 800 screen with the shipped settings (no status strip, the dark skin).
constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr int kMiddleX = 240;
constexpr uint32_t kHeaderBg = 0x1D3157;  // the forms' and the day view's date strip
constexpr Spot kMarch12{172, 420};        // the middle of the 12th's cell in March 2008
// The menu rows are 67 pixels high and the menu's foot lies 4 pixels below the screen.
constexpr int kMenuRowHeight = 67;
constexpr int MenuRowY(int rows, int row) { return 804 - kMenuRowHeight * rows + kMenuRowHeight * row + 33; }

class ScreenDriver {
 public:
  // The screen once it meets `ready` and has stopped moving, kept as <artefacts>/<NN>-<name>.png.
  bool Step(const std::string& name, const ScreenTest& ready) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++steps);
    const std::string path = (artefacts / (number + name + ".png")).string();
    pelmora::test::Picture shot;
    if (WaitForScreen(env["DISPLAY"], path, kScreenWidth, kScreenHeight, ready, &shot)) {
      screen = shot;
      return true;
    }
    ADD_FAILURE() << "step " << number << name << " did not come; see " << path;
    return false;
  }
  // Anything but the last step's picture.
  ScreenTest Changed() const {
    return [this](const pelmora::test::Picture& p) { return p.pixels != screen.pixels; };
  }
  static ScreenTest PixelIs(Spot at, uint32_t color) {
    return [at, color](const pelmora::test::Picture& p) { return p.At(at.x, at.y) == color; };
  }
  // The text and time forms have no date strip at their top.
  static ScreenTest NoHeaderStrip() {
    return [](const pelmora::test::Picture& p) { return p.At(kMiddleX, 10) != kHeaderBg; };
  }

  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(RunForOutput(all, env, &scratch), 0);
  }
  void Tap(Spot at) { Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}); }
  // A finger held past the 350 ms of a hold.
  void Hold(Spot at) {
    Xdotool(
        {"mousemove", std::to_string(at.x), std::to_string(at.y), "mousedown", "1", "sleep", "0.6", "mouseup", "1"});
  }
  // Keys one at a time, slower than the key poller's 160 ms between two of the same key.
  void Keys(const std::vector<std::string>& names) {
    std::vector<std::string> args;
    for (const std::string& name : names) args.insert(args.end(), {"key", name, "sleep", "0.25"});
    Xdotool(args);
  }
  void Type(const std::string& text) { Xdotool({"type", "--delay", "40", text}); }
  // The row taps of the forms count once per 500 ms.
  static void PastThrottle() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }

  // In a record form: a tap on the subject row, the subject typed into the text form (in place
  // of what it held, which the text form has selected), its OK; back in the record form the
  // subject row is selected. The steps' names start with `stepPrefix`.
  bool EnterSubject(const std::string& subject, const std::string& stepPrefix = "") {
    Tap(kSubjectRow);
    if (!Step(stepPrefix + "text-form", NoHeaderStrip())) return false;
    Type(subject);
    if (!Step(stepPrefix + "subject-typed", Changed())) return false;
    Tap(kTextOk);
    return Step(stepPrefix + "subject-set", PixelIs({400, kSubjectRow.y}, kSelectedBg));
  }

  // In the appointment form: a tap on the End row, the date form's OK, the hour raised by one
  // on the time form, its OK; back in the form the End row is selected.
  bool EndAnHourLater() {
    Tap(kFormEndRow);
    if (!Step("date-form", PixelIs({kMiddleX, 400}, kMonthGridBg))) return false;
    Tap(kDateFormOk);
    if (!Step("time-form", NoHeaderStrip())) return false;
    Tap(kTimeFormHourUnitsUp);
    if (!Step("time-raised", Changed())) return false;
    Tap(kTimeFormOk);
    return Step("end-set", PixelIs({400, kFormEndRow.y}, kSelectedBg));
  }
  // The record forms' rows are 68 high below their 56-pixel header; the input forms' buttons
  // are scaled: the text form's OK (88 to 176), the date form's OK (710 to 798), the time form's
  // hour units (upper half raises the digit, picker 10 to 190) and its OK (200 to 288).
  static constexpr Spot kSubjectRow{240, 56 + 34};
  static constexpr Spot kFormEndRow{240, 430};  // after subject, location, notes, all-day and start
  static constexpr Spot kTextOk{120, 132};
  static constexpr Spot kDateFormOk{120, 754};
  static constexpr Spot kTimeFormHourUnitsUp{180, 40};
  static constexpr Spot kTimeFormOk{120, 244};
  static constexpr uint32_t kMonthGridBg = 0x121419;

  std::filesystem::path artefacts;         // where the steps' screenshots are kept
  std::map<std::string, std::string> env;  // of the program and xdotool; DISPLAY among them
  pelmora::test::Picture screen;           // the last step's screenshot
  std::string scratch;                     // what a tool printed, unread
  int steps = 0;
};

}  // namespace pelmora::e2e
